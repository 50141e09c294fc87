// The picture upright: a phone held upright stores its pictures on their side with a
// display matrix that turns them; every picture the player hands out is turned so.
#include "playback/VideoPlayer.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

void VideoPlayer::readDisplayMatrix()
{
    quarterTurns = 0;
    mirrored = false;

    auto* stream = formatContext->streams[videoStreamIndex];
    size_t size = 0;
    auto* stored = reinterpret_cast<const std::int32_t*> (av_stream_get_side_data (stream, AV_PKT_DATA_DISPLAYMATRIX, &size));

    if (stored != nullptr && size >= 9 * sizeof (std::int32_t))
    {
        std::int32_t matrix[9];
        std::memcpy (matrix, stored, sizeof (matrix));

        // A negative determinant mirrors the picture: undone first (as stored, left
        // to right), then the rest of the matrix is a plain turn.
        if ((double) matrix[0] * matrix[4] - (double) matrix[1] * matrix[3] < 0.0)
        {
            mirrored = true;
            av_display_matrix_flip (matrix, 1, 0);
        }

        // The matrix turns counter-clockwise by this; showing it upright turns the
        // stored picture clockwise by as much. Only quarter turns are pictures' own.
        auto angle = av_display_rotation_get (matrix);

        if (std::isfinite (angle))
            quarterTurns = (((int) std::lround (-angle / 90.0)) % 4 + 4) % 4;
    }

    auto sideways = (quarterTurns % 2) != 0;
    sourceWidth = sideways ? storedHeight : storedWidth;
    sourceHeight = sideways ? storedWidth : storedHeight;
}

namespace
{
    // The converter for a picture of this size and form into BGRA of the given size,
    // or null for one it cannot take (damaged data can name any form, and the
    // converter's set-up aborts the process on one it does not know).
    SwsContext* converterFor (SwsContext* previous, int sourceWidth, int sourceHeight, int sourceFormat,
                              int width, int height)
    {
        auto format = (AVPixelFormat) sourceFormat;

        if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0
            || av_pix_fmt_desc_get (format) == nullptr || sws_isSupportedInput (format) == 0)
        {
            sws_freeContext (previous);
            return nullptr;
        }

        return sws_getCachedContext (previous, sourceWidth, sourceHeight, format, width, height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    }
}

void VideoPlayer::makeScaler (int width, int height)
{
    // The converter writes the stored orientation at the size that turns into the
    // output size.
    auto sideways = (quarterTurns % 2) != 0;
    scaler = converterFor (scaler, storedWidth, storedHeight, videoCodecContext->pix_fmt,
                           sideways ? height : width, sideways ? width : height);
}

void VideoPlayer::convertPicture (std::uint8_t* destination, int width, int height)
{
    // The picture's own size and form: damaged data can change them in mid-stream, and
    // a converter made for others would read past the picture.
    auto sideways = (quarterTurns % 2) != 0;
    scaler = converterFor (scaler, decodedFrame->width, decodedFrame->height, decodedFrame->format,
                           sideways ? height : width, sideways ? width : height);

    if (scaler == nullptr)
        throw std::runtime_error ("Player unable to create scaling context");

    if (quarterTurns == 0 && ! mirrored)
    {
        std::uint8_t* planes[4] = { destination, nullptr, nullptr, nullptr };
        int strides[4] = { width * 4, 0, 0, 0 };
        sws_scale (scaler, decodedFrame->data, decodedFrame->linesize, 0, decodedFrame->height, planes, strides);
        return;
    }

    // Converted as stored first, then turned into place pixel by pixel.
    auto convertedWidth = sideways ? height : width;
    auto convertedHeight = sideways ? width : height;
    turnScratch.resize ((size_t) convertedWidth * (size_t) convertedHeight);

    std::uint8_t* planes[4] = { reinterpret_cast<std::uint8_t*> (turnScratch.data()), nullptr, nullptr, nullptr };
    int strides[4] = { convertedWidth * 4, 0, 0, 0 };
    sws_scale (scaler, decodedFrame->data, decodedFrame->linesize, 0, decodedFrame->height, planes, strides);

    const auto* source = turnScratch.data();
    auto* target = reinterpret_cast<std::uint32_t*> (destination);
    auto lastX = convertedWidth - 1, lastY = convertedHeight - 1;

    for (int y = 0; y < height; ++y)
    {
        auto* row = target + (size_t) y * (size_t) width;

        for (int x = 0; x < width; ++x)
        {
            // Where the upright picture's (x, y) lies in the stored one.
            int sx, sy;

            switch (quarterTurns)
            {
                case 1:  sx = y;         sy = lastY - x; break;
                case 2:  sx = lastX - x; sy = lastY - y; break;
                case 3:  sx = lastX - y; sy = x;         break;
                default: sx = x;         sy = y;         break;
            }

            if (mirrored)
                sx = lastX - sx;

            row[x] = source[(size_t) sy * (size_t) convertedWidth + (size_t) sx];
        }
    }
}
