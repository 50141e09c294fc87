// Opening and closing: the container, the streams, the decoders, the picture
// converter, the resampler and the timing values derived from the streams.
#include "playback/VideoPlayer.h"
#include "playback/DecoderHold.h"
#include "base/DebugLog.h"
#include "base/MediaFiles.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <thread>

namespace
{
    std::string errorText (int errorCode)
    {
        char text[512] = {};
        av_strerror (errorCode, text, sizeof (text));
        return text;
    }
}

void VideoPlayer::throwError (int errorCode)
{
    throw std::runtime_error (errorText (errorCode));
}

VideoPlayer::VideoPlayer()
{
    startPts = 0;
    lastPts = 0;
    avformat_network_init();
    av_log_set_level (AV_LOG_ERROR);
}

VideoPlayer::~VideoPlayer()
{
    // The silent device pulls from this player: it goes first.
    silentDevice.stop();
    cancelPendingUpdate();
    closeVideo();
}

bool VideoPlayer::canOpen (const juce::File& file)
{
    return isMovieFile (file) || isDecodedSoundFile (file);
}

MediaInfo VideoPlayer::getMediaInfo()   { return mediaInfo; }
int VideoPlayer::getMediaKind()         { return mediaInfo.kind; }

double VideoPlayer::getDuration()
{
    return getVideoInfo().durationMs / 1000.0;
}

VideoPlayer::VideoInfo VideoPlayer::getVideoInfo() const
{
    std::lock_guard<std::mutex> guard (videoInfoLock);
    return videoInfo;
}

bool VideoPlayer::open (const juce::File& file, std::string* errorMessage)
{
    // Opening is one of the operations that own the decoder: no resize meanwhile.
    std::unique_lock<std::recursive_mutex> control (controlLock);
    audioOnly = isDecodedSoundFile (file);

    try
    {
        if (formatContext != nullptr)
            throw std::runtime_error ("Cannot load video because another video is still open. Please close and try again.");

        path = file.getFullPathName().toStdString();
        openStream();
        initStream();
        endPosition = getDuration();

        mediaInfo = {};
        mediaInfo.kind = audioOnly ? MediaKind::audio : MediaKind::video;
        mediaInfo.file = file;
        mediaInfo.duration = endPosition.load();

        if (audioCodecContext != nullptr)
        {
            mediaInfo.bitsPerSample = av_get_bytes_per_sample (audioCodecContext->sample_fmt) * 8;

            // Compressed sound has no depth of its own (its decoders give float): it
            // is described, and saved, as the 16 bits it was most likely made from.
            if (audioCodecName.find ("AAC") != std::string::npos || audioCodecName.find ("MP3") != std::string::npos)
                mediaInfo.bitsPerSample = 16;
            else if (audioCodecName.find ("24-bit") != std::string::npos)
                mediaInfo.bitsPerSample = 24;

            mediaInfo.sampleRate = audioCodecContext->sample_rate;
            mediaInfo.numChannels = audioCodecContext->ch_layout.nb_channels;
        }

        mediaInfo.widthOrBitDepth = audioOnly ? (double) mediaInfo.bitsPerSample : (double) sourceWidth;
        mediaInfo.heightOrSampleRate = audioOnly ? mediaInfo.sampleRate : (double) sourceHeight;

        isOpen = true;
        return true;
    }
    catch (const std::exception& error)
    {
        debugLog ("EXCEPTION in open: %s", error.what());
        closeVideo();

        if (errorMessage != nullptr)
            *errorMessage = error.what();

        return false;
    }
}

void VideoPlayer::openStream()
{
    decodeTiming.reset();
    conversionTiming.reset();
    framePathTiming.reset();
    busy = false;
    abortRequested = false;
    failurePending = false;

    if (auto result = avformat_open_input (&formatContext, path.c_str(), nullptr, nullptr); result < 0)
        throwError (result);

    decodedFrame = av_frame_alloc();
    packet = av_packet_alloc();

    if (decodedFrame == nullptr || packet == nullptr)
        throw std::runtime_error ("Unable to open video. Out of memory.");

    if (auto result = avformat_find_stream_info (formatContext, nullptr); result < 0)
        throwError (result);

    const AVCodec* videoDecoder = nullptr;
    videoStreamIndex = av_find_best_stream (formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);

    if (videoStreamIndex < 0 && ! audioOnly)
        throwError (videoStreamIndex);

    if (videoStreamIndex >= 0 && ! audioOnly)
    {
        auto* stream = formatContext->streams[videoStreamIndex];
        videoCodecContext = avcodec_alloc_context3 (videoDecoder);

        if (videoCodecContext == nullptr || avcodec_parameters_to_context (videoCodecContext, stream->codecpar) < 0)
            throw std::runtime_error ("Error opening video. Incorrect format.");

        videoCodecContext->pkt_timebase = stream->time_base;
        videoCodecContext->thread_count = (int) std::max (1u, std::thread::hardware_concurrency());
        debugLog ("MaxThreads = %d", videoCodecContext->thread_count);

        storedWidth = videoCodecContext->width;
        storedHeight = videoCodecContext->height;
        readDisplayMatrix();

        if (outputWidth.load() == 0)
        {
            outputWidth = sourceWidth;
            outputHeight = sourceHeight;
        }

        if (auto result = avcodec_open2 (videoCodecContext, videoDecoder, nullptr); result < 0)
            throwError (result);

        if (outputWidth.load() != 0)
        {
            makeScaler (outputWidth, outputHeight);

            if (scaler == nullptr)
                throw std::runtime_error ("Error opening video. Incorrect format.");
        }
    }

    const AVCodec* audioDecoder = nullptr;
    audioStreamIndex = chooseSoundStream (formatContext);

    if (audioStreamIndex >= 0)
        audioDecoder = avcodec_find_decoder (formatContext->streams[audioStreamIndex]->codecpar->codec_id);

    if (audioStreamIndex >= 0 && audioDecoder == nullptr)
        throwError (AVERROR_DECODER_NOT_FOUND);

    readCarriedAlong();

    if (audioStreamIndex < 0)
    {
        if (audioOnly)
            throwError (audioStreamIndex);

        noAudioStream = true;
    }
    else
    {
        auto* stream = formatContext->streams[audioStreamIndex];
        audioCodecContext = avcodec_alloc_context3 (audioDecoder);

        if (audioCodecContext == nullptr || avcodec_parameters_to_context (audioCodecContext, stream->codecpar) < 0)
            throw std::runtime_error ("Error opening audio stream. Incorrect format.");

        audioCodecContext->pkt_timebase = stream->time_base;

        if (auto result = avcodec_open2 (audioCodecContext, audioDecoder, nullptr); result < 0)
            throwError (result);

        decoderSampleRate = audioCodecContext->sample_rate;

        // A packet's worth of samples, as the decoder states it (PCM states none: then
        // one chunk of the sound ring).
        auto packetSamples = audioCodecContext->frame_size > 0 ? audioCodecContext->frame_size : 1024;
        soundPacketUs = audioCodecContext->sample_rate > 0
                            ? (std::int64_t) packetSamples * 1000000 / audioCodecContext->sample_rate
                            : 0;
        makeResampler();

        if (resampler == nullptr)
            throw std::runtime_error ("Error: unable to initialize audio processor.");

        if (auto result = swr_init (resampler); result < 0)
            throwError (result);
    }

    // The frame rate as the timing decoder states it: its time base inverted, per
    // frame rather than per tick. The decoding API no longer fills the decoder's time
    // base, so it is taken as the old one was: one tick of the stream's frame rate
    // for video, one sample for audio.
    if (videoCodecContext != nullptr)
    {
        auto rate = formatContext->streams[videoStreamIndex]->r_frame_rate;
        auto ticks = std::max (1, videoCodecContext->ticks_per_frame);
        frameRateNum = rate.num * ticks;
        frameRateDen = ticks * rate.den;
    }
    else if (audioCodecContext != nullptr)
    {
        frameRateNum = audioCodecContext->sample_rate;
        frameRateDen = 1;
    }

    while (frameRateDen >= 2 && frameRateNum % 2 == 0 && frameRateDen % 2 == 0)
    {
        frameRateNum /= 2;
        frameRateDen /= 2;
    }

    if (frameRateDen == 0)
    {
        frameRateNum = 30;
        frameRateDen = 1;
    }

    auto timingStreamIndex = videoStreamIndex >= 0 ? videoStreamIndex : audioStreamIndex;
    auto* timingStream = formatContext->streams[timingStreamIndex];
    auto timeBase = timingStream->time_base;

    if (timingStream->duration != AV_NOPTS_VALUE)
        durationUs = timingStream->duration * timeBase.num * 1000000 / (timeBase.den != 0 ? timeBase.den : 1);
    else
        durationUs = formatContext->duration;

    audioCodecName = audioDecoder != nullptr && audioCodecContext != nullptr && audioDecoder->long_name != nullptr
                         ? audioDecoder->long_name
                         : "";
    debugLog ("Audio codec: %s", audioCodecName.c_str());

    startPts = AV_NOPTS_VALUE;
    lastPts = AV_NOPTS_VALUE;
    streamTimeBaseNum = timeBase.num;
    streamTimeBaseDen = timeBase.den;

    pictureRateNum = 0;
    pictureRateDen = 1;
    pictureCount = 0;
    containerStartUs = formatContext->start_time != AV_NOPTS_VALUE ? formatContext->start_time : 0;

    if (audioOnly)
    {
        frameDurationUs = 3000000;
    }
    else
    {
        auto average = timingStream->avg_frame_rate;

        if (average.num != 0)
            frameDurationUs = (std::int64_t) average.den * 1000000 / average.num;
        else if (frameRateNum != 0)
            frameDurationUs = (std::int64_t) frameRateDen * 1000000 / frameRateNum;
        else
            frameDurationUs = 1000000 / 30;

        // The same rate exactly, for the picture grid of the trim range: at 29.97
        // pictures a second the whole microseconds of frameDurationUs fall behind the
        // pictures by half a picture in 14 minutes.
        if (average.num > 0 && average.den > 0)
        {
            pictureRateNum = average.num;
            pictureRateDen = average.den;
        }
        else if (frameRateNum > 0 && frameRateDen > 0)
        {
            pictureRateNum = frameRateNum;
            pictureRateDen = frameRateDen;
        }
        else
        {
            pictureRateNum = 30;
        }

        // From the duration, not the count of stored pictures: an edit list may hide
        // some of those (an exported file keeps pictures that its last ones need).
        pictureCount = (durationUs * pictureRateNum + 500000ll * pictureRateDen) / (1000000ll * pictureRateDen);

        // The pictures' own times where the movie header states them: a phone's clip
        // changes its rate as the light changes.
        pictureTimes = PictureTimes::read (juce::File (juce::String::fromUTF8 (path.c_str())),
                                           formatContext->streams[videoStreamIndex]->id);

        if (pictureTimes != nullptr)
            pictureCount = pictureTimes->count();
    }

    endOfFile = decoderDrained = drainRequested = false;
    endOfFileSeen = streamExhausted = false;
    videoPacketPending = false;
}

int VideoPlayer::chooseSoundStream (const AVFormatContext* context)
{
    // The one the recording marks as its default, else the first: a camera's second
    // track is a safety copy recorded lower, or another microphone.
    int first = -1;

    for (unsigned int i = 0; i < context->nb_streams; ++i)
    {
        auto* stream = context->streams[i];

        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;

        if ((stream->disposition & AV_DISPOSITION_DEFAULT) != 0)
            return (int) i;

        if (first < 0)
            first = (int) i;
    }

    return first >= 0 ? first : AVERROR_STREAM_NOT_FOUND;
}

void VideoPlayer::readCarriedAlong()
{
    // What a cut must carry along besides the picture and the sound heard.
    carried = {};

    for (unsigned int i = 0; i < formatContext->nb_streams; ++i)
        if ((int) i != audioStreamIndex && formatContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            carried.otherSoundStreams.push_back ((int) i);

    if (auto* created = av_dict_get (formatContext->metadata, "creation_time", nullptr, 0))
        carried.creationTime = juce::String::fromUTF8 (created->value);

    // A camera's timecode track: its start, as the demuxer hands it on the track or
    // on the pictures it belongs to.
    for (unsigned int i = 0; i < formatContext->nb_streams && carried.startTimecode.isEmpty(); ++i)
    {
        auto* stream = formatContext->streams[i];

        if (auto* timecode = av_dict_get (stream->metadata, "timecode", nullptr, 0))
        {
            carried.startTimecode = juce::String::fromUTF8 (timecode->value);
            auto rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            carried.timecodeRateNum = rate.num;
            carried.timecodeRateDen = rate.den;
        }
    }

    if (carried.startTimecode.isEmpty())
        if (auto* timecode = av_dict_get (formatContext->metadata, "timecode", nullptr, 0))
            carried.startTimecode = juce::String::fromUTF8 (timecode->value);

    if (carried.startTimecode.isNotEmpty() && (carried.timecodeRateNum <= 0 || carried.timecodeRateDen <= 0)
        && videoStreamIndex >= 0)
    {
        auto rate = formatContext->streams[videoStreamIndex]->avg_frame_rate;
        carried.timecodeRateNum = rate.num;
        carried.timecodeRateDen = rate.den;
    }
}

void VideoPlayer::makeResampler()
{
    AVChannelLayout outputLayout = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inputLayout {};

    if (audioCodecContext->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy (&inputLayout, &audioCodecContext->ch_layout);
    else
        av_channel_layout_from_mask (&inputLayout, (1ull << std::max (1, audioCodecContext->ch_layout.nb_channels)) - 1);

    resampler = nullptr;
    auto result = swr_alloc_set_opts2 (&resampler, &outputLayout, AV_SAMPLE_FMT_FLTP, (int) deviceSampleRate.load(),
                                       &inputLayout, audioCodecContext->sample_fmt, audioCodecContext->sample_rate,
                                       0, nullptr);
    auto mono = inputLayout.nb_channels == 1;
    av_channel_layout_uninit (&inputLayout);

    if (result < 0)
    {
        swr_free (&resampler);
    }
    else if (mono)
    {
        // A mono recording goes to both sides as it is, as the audio file player plays
        // one: the resampler's own mix would put it 3 dB lower on each.
        const double bothSidesAtUnity[] = { 1.0, 1.0 };

        if (swr_set_matrix (resampler, bothSidesAtUnity, 1) < 0)
            swr_free (&resampler);
    }

    resamplerRate = deviceSampleRate.load();
}

void VideoPlayer::initStream()
{
    debugLog ("initStream: %s", path.c_str());
    position = 0.0;
    audioClock = 0.0;

    {
        std::lock_guard<std::mutex> guard (videoInfoLock);
        videoInfo = { sourceWidth, sourceHeight, frameDurationUs, (int) (durationUs / 1000) };
    }

    videoPool = std::make_unique<FrameFactory> (outputWidth, outputHeight, 3);
    audioPool = std::make_unique<AudioFrameFactory> (1024);

    try
    {
        if (audioOnly)
        {
            decodeNextVideoFrame (false, true);
        }
        else
        {
            for (int i = 0; i < 6; ++i)
            {
                auto* frame = decodeNextVideoFrame (false, false);

                if (frame == nullptr)
                    throw std::runtime_error ("Player failed decoding next frame");

                frame->release();
            }
        }
    }
    catch (const std::exception& error)
    {
        debugLog ("EXCEPTION in initStream: %s", error.what());
    }

    {
        DecoderHold hold (*this, DecoderHold::AtEnd::restore);
        emptyQueues();
    }

    seekTo (startPts);
    addToQueue();

    if (audioOnly)
        startTimer (33);
    else
        startTimer (std::max (1, (int) (frameDurationUs / 1500)));
}

void VideoPlayer::close()
{
    // A stop at the end that the timer had not announced yet is still owed.
    announceStop();

    // The workers are stopped first, so the figures are read while nobody adds to them.
    closeVideo();

    debugLog ("Decode timing - avg: %gms, min: %gms, max: %gms", decodeTiming.average(), decodeTiming.minimum(), decodeTiming.maximum());
    debugLog ("Conversion timing - avg: %gms, min: %gms, max: %gms", conversionTiming.average(), conversionTiming.minimum(), conversionTiming.maximum());

    std::lock_guard<std::mutex> guard (framePathTimingLock);
    debugLog ("Frame path - avg: %gms, min: %gms, max: %gms", framePathTiming.average(), framePathTiming.minimum(), framePathTiming.maximum());
}

void VideoPlayer::closeVideo()
{
    debugLog ("closeVideo");
    stopTimer();

    std::unique_lock<std::recursive_mutex> control (controlLock);
    playing = false;
    abortRequested = true;
    waitForWorkersToIdle();
    isOpen = false;
    failurePending = false;

    releaseShownPicture();
    emptyQueues();

    av_frame_free (&decodedFrame);
    av_packet_free (&packet);
    avcodec_free_context (&videoCodecContext);
    avcodec_free_context (&audioCodecContext);
    avformat_close_input (&formatContext);
    sws_freeContext (scaler);
    scaler = nullptr;

    if (resampler != nullptr)
        swr_close (resampler);

    swr_free (&resampler);
    videoPool.reset();
    audioPool.reset();

    videoStreamIndex = audioStreamIndex = -1;
    pictureTimes.reset();
    carried = {};
    position = 0.0;
    startPosition = 0.0;
    audioOnly = false;
    noAudioStream = false;
    decoderSampleRate = 0.0;
    soundPacketUs = 0;
    videoPacketPending = false;
    endOfFile = decoderDrained = drainRequested = false;
    endOfFileSeen = streamExhausted = false;
}

//==============================================================================
void VideoPlayer::Stopwatch::toggle (std::int64_t start)
{
    auto now = steadyClockMicroseconds();

    if (start != 0)
    {
        durationsMs.push_back ((double) (now - start) / 1000.0);
    }
    else if (startedAt == 0)
    {
        startedAt = now;
    }
    else
    {
        durationsMs.push_back ((double) (now - startedAt) / 1000.0);
        startedAt = 0;
    }
}

void VideoPlayer::Stopwatch::reset()
{
    startedAt = 0;
    durationsMs.clear();
}

double VideoPlayer::Stopwatch::average() const
{
    if (durationsMs.empty())
        return 0.0;

    double sum = 0.0;

    for (auto d : durationsMs)
        sum += d;

    return sum / (double) durationsMs.size();
}

double VideoPlayer::Stopwatch::minimum() const
{
    return durationsMs.empty() ? 0.0 : *std::min_element (durationsMs.begin(), durationsMs.end());
}

double VideoPlayer::Stopwatch::maximum() const
{
    return durationsMs.empty() ? 0.0 : *std::max_element (durationsMs.begin(), durationsMs.end());
}
