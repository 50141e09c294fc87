// The sound of an offline render: positioned to the sample, so that a saved file's
// sound starts exactly at the trim start, in step with its first picture.
#include "playback/VideoPlayer.h"
#include "playback/DecoderHold.h"
#include "base/DebugLog.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <optional>

namespace
{
    // How far before the first sample the decoder starts: the first packet decoded
    // after a seek lacks what its predecessors would have given it (AAC overlaps
    // each packet with the one before), so its samples are not the recording's.
    constexpr double soundPrerollSeconds = 0.2;
}

double VideoPlayer::originSeconds() const
{
    // What position 0 stands for on the container's clock: the first picture, or for
    // a sound file the first sample (whose time the decoder gives in the sound
    // stream's own units).
    auto origin = startPts.load();

    if (origin == AV_NOPTS_VALUE)
        return 0.0;

    if (mediaInfo.kind == MediaKind::audio && audioStreamIndex >= 0 && formatContext != nullptr)
        return (double) origin * av_q2d (formatContext->streams[audioStreamIndex]->time_base);

    return (double) origin / 1000000.0;
}

void VideoPlayer::positionSoundForRender (double seconds)
{
    if (! isOpen.load())
        return;

    try
    {
        DecoderHold hold (*this, DecoderHold::AtEnd::clear);

        if (! isOpen.load())
            return;

        audioStarted = false;
        emptyQueues();
        position = seconds;
        audioClock = seconds;

        if (audioCodecContext == nullptr || resampler == nullptr || audioStreamIndex < 0)
            return;

        auto* stream = formatContext->streams[audioStreamIndex];
        auto timeBase = stream->time_base;
        auto rate = resamplerRate > 0.0 ? resamplerRate : audioSampleRate();
        auto targetTime = seconds + originSeconds();
        auto target = (std::int64_t) std::llround (targetTime * rate);

        if (! tryTakeDecoder())
            return;

        // A little before the target. Near the start that is before the first sample:
        // the seek then lands on the first packet, also one that only primes the
        // decoder (an AAC encoder's first packet is not presented but shapes the next).
        auto seekTarget = av_rescale_q ((std::int64_t) std::floor ((targetTime - soundPrerollSeconds) * 1000000.0),
                                        AVRational { 1, 1000000 }, timeBase);

        if (av_seek_frame (formatContext, audioStreamIndex, seekTarget, AVSEEK_FLAG_BACKWARD) < 0)
        {
            debugLog ("Error seeking the sound to %lld", (long long) seekTarget);

            // A target before the stream's clock starts is its first packet: an MP3's
            // demuxer finds nothing at or before a negative time.
            avformat_seek_file (formatContext, audioStreamIndex, INT64_MIN, seekTarget, std::max<std::int64_t> (seekTarget, 0), 0);
        }

        endOfFile = decoderDrained = drainRequested = false;
        endOfFileSeen = streamExhausted = false;
        videoPacketPending = false;
        av_packet_unref (packet);
        lastPts = AV_NOPTS_VALUE;

        // A decoder of its own from here: a flushed one still remembers the shape of
        // the last window it used, which shapes the first packet it decodes next.
        if (auto* decoder = avcodec_find_decoder (stream->codecpar->codec_id))
        {
            auto* fresh = avcodec_alloc_context3 (decoder);

            if (fresh != nullptr && avcodec_parameters_to_context (fresh, stream->codecpar) >= 0)
            {
                fresh->pkt_timebase = timeBase;

                if (avcodec_open2 (fresh, decoder, nullptr) >= 0)
                    std::swap (fresh, audioCodecContext);
            }

            avcodec_free_context (&fresh);
        }

        avcodec_flush_buffers (audioCodecContext);

        if (videoCodecContext != nullptr)
            avcodec_flush_buffers (videoCodecContext);

        dropDecoder();

        // Decode forward and drop what lies before the target. The decoder's samples
        // follow each other without gaps, so the first chunk's time places them all
        // (the chunks cut from one decoded frame share its time).
        std::optional<std::int64_t> headSample;

        for (;;)
        {
            while (auto* chunk = audioQueue.peek())
            {
                if (! headSample.has_value())
                    headSample = chunk->pts != AV_NOPTS_VALUE ? (std::int64_t) std::llround ((double) chunk->pts * av_q2d (timeBase) * rate)
                                                              : target;

                if (*headSample + chunk->remainingSamples <= target)
                {
                    *headSample += chunk->remainingSamples;
                    audioQueue.pop();
                    chunk->recycle();
                    continue;
                }

                if (*headSample < target)
                {
                    chunk->advance ((int) (target - *headSample));
                    headSample = target;
                }

                // The sound starts after the target: silence until it does.
                silenceBeforeSound = *headSample - target;
                return;
            }

            if (endOfFile)
                return; // the sound ends before the target: the render is silence

            decodeNextVideoFrame (false, false);
        }
    }
    catch (const std::exception& error)
    {
        workerFailed ("setPosition", error);
    }
}
