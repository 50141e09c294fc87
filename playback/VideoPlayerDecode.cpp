// The running core: reading and decoding packets, the two queues, the decode-ahead
// worker, the choice of picture against the audio clock, and the transport.
#include "playback/VideoPlayer.h"
#include "playback/DecoderHold.h"
#include "base/DebugLog.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>

namespace
{
    std::string errorText (int errorCode)
    {
        char text[512] = {};
        av_strerror (errorCode, text, sizeof (text));
        return text;
    }

    void sleepMicroseconds (int us)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (us));
    }

    // Counts a consumer (render or audio thread) as inside the queues for its scope,
    // so that a decoder holder can wait until none is.
    struct ConsumerScope
    {
        explicit ConsumerScope (std::atomic<int>& counter) : count (counter) { ++count; }
        ~ConsumerScope() { --count; }
        std::atomic<int>& count;
    };
}

//==============================================================================
bool VideoPlayer::tryTakeDecoder()
{
    std::lock_guard<std::mutex> guard (decoderLock);

    if (busy.load())
        return false;

    busy = true;
    return true;
}

void VideoPlayer::dropDecoder()
{
    {
        std::lock_guard<std::mutex> guard (decoderLock);
        busy = false;
    }

    decoderIdle.notify_all();
}

void VideoPlayer::workerEnded (std::atomic<int>& running)
{
    {
        std::lock_guard<std::mutex> guard (decoderLock);
        --running;
    }

    decoderIdle.notify_all();
}

void VideoPlayer::waitForWorkersToIdle()
{
    auto isDecodeThread = std::this_thread::get_id() == decodeThreadId.load();

    {
        // The decoder and the workers: each tells decoderIdle when it lets go.
        std::unique_lock<std::mutex> lock (decoderLock);
        decoderIdle.wait (lock, [&]
        {
            return ! busy.load() && (isDecodeThread || (decodeThreadsRunning.load() == 0 && stepThreadsRunning.load() == 0));
        });
    }

    // The render and audio threads never wait for anything, so they tell nobody: they
    // only ever stay inside for the few microseconds of taking what is queued.
    while (consumersInside.load() > 0)
        std::this_thread::yield();
}

std::int64_t VideoPlayer::toMicroseconds (std::int64_t streamTime) const
{
    if (streamTime == AV_NOPTS_VALUE)
        streamTime = 0;

    return av_rescale_q (streamTime, AVRational { streamTimeBaseNum, streamTimeBaseDen }, AVRational { 1, 1000000 });
}

double VideoPlayer::audioSampleRate() const
{
    auto rate = decoderSampleRate.load();
    return rate > 0.0 ? rate : 44100.0;
}

void VideoPlayer::pushPicture (VideoFrame* frame)
{
    if (! videoQueue.push (frame))
        frame->release();
}

void VideoPlayer::pushAudio (AudioFrame* chunk)
{
    if (! audioQueue.push (chunk))
        chunk->recycle();
}

void VideoPlayer::emptyQueues()
{
    silenceBeforeSound = 0;

    while (auto* frame = videoQueue.pop())
        frame->release();

    while (auto* chunk = audioQueue.pop())
        chunk->recycle();
}

//==============================================================================
VideoFrame* VideoPlayer::decodeNextVideoFrame (bool convert, bool honourAbort)
{
    if (! tryTakeDecoder())
        return nullptr;

    if (abortRequested.load() && honourAbort)
    {
        dropDecoder();
        return nullptr;
    }

    // Reads in a row that failed without reaching the end (see below).
    constexpr int maxFailedReadsInARow = 2000;
    int failedReads = 0;

    try
    {
        for (;;)
        {
            // A picture the decoder already holds comes first.
            if (videoCodecContext != nullptr && ! audioOnly.load())
            {
                decodeTiming.toggle();
                auto received = avcodec_receive_frame (videoCodecContext, decodedFrame);
                decodeTiming.toggle();

                if (received == 0)
                {
                    auto* frame = receivePicture (convert);
                    dropDecoder();
                    return frame;
                }

                if (received == AVERROR_EOF)
                {
                    decoderDrained = true;
                    streamExhausted = true;
                    dropDecoder();
                    return nullptr;
                }

                if (videoPacketPending)
                {
                    auto sent = avcodec_send_packet (videoCodecContext, packet);

                    if (sent == AVERROR (EAGAIN))
                        continue;

                    videoPacketPending = false;
                    av_packet_unref (packet);
                    continue;
                }
            }

            if (endOfFile)
            {
                // Draining: the decoder gives up the pictures it still holds, one a call.
                if (decoderDrained || audioOnly.load() || videoCodecContext == nullptr || drainRequested)
                {
                    decoderDrained = true;
                    streamExhausted = true;
                    dropDecoder();
                    return nullptr;
                }

                avcodec_send_packet (videoCodecContext, nullptr);
                drainRequested = true;
                continue;
            }

            auto result = av_read_frame (formatContext, packet);

            if (result >= 0)
            {
                failedReads = 0;

                if (packet->stream_index == audioStreamIndex)
                {
                    decodeAudioPacket (*packet);

                    if (audioQueue.size() > soundLimitWhileSearching)
                    {
                        dropDecoder();
                        return nullptr;
                    }

                    continue;
                }

                if (audioOnly.load() || packet->stream_index != videoStreamIndex || videoCodecContext == nullptr)
                {
                    av_packet_unref (packet);
                    continue;
                }

                decodeTiming.toggle();
                auto sent = avcodec_send_packet (videoCodecContext, packet);
                decodeTiming.toggle();

                if (sent == AVERROR (EAGAIN))
                {
                    // The decoder wants its pictures taken first; the packet waits.
                    videoPacketPending = true;
                    continue;
                }

                // A damaged packet is skipped; the decoder goes on with the next one.
                av_packet_unref (packet);
                continue;
            }

            if (result == AVERROR_EOF)
            {
                endOfFile = true;
                endOfFileSeen = true;
                continue;
            }

            if (! audioOnly.load() && avio_feof (formatContext->pb))
            {
                endOfFile = true;
                endOfFileSeen = true;
                continue;
            }

            if (formatContext->pb != nullptr && formatContext->pb->error != 0)
                throw std::runtime_error (errorText (result));

            // A read that fails without an end or an error of the file's own (the
            // demuxer lost in damaged data) is tried again a while; one that never gets
            // anywhere ends the recording there. A holder waiting meanwhile goes first.
            if (honourAbort && abortRequested.load())
            {
                dropDecoder();
                return nullptr;
            }

            if (++failedReads > maxFailedReadsInARow)
            {
                debugLog ("The recording cannot be read past here (%s): taken as its end", errorText (result).c_str());
                endOfFile = true;
                endOfFileSeen = true;
                continue;
            }

            sleepMicroseconds (100);
        }
    }
    catch (...)
    {
        av_packet_unref (packet);
        dropDecoder();
        throw;
    }
}

VideoFrame* VideoPlayer::receivePicture (bool convert)
{
    auto* frame = videoPool->acquire();

    if (frame == nullptr)
    {
        av_frame_unref (decodedFrame);
        throw std::runtime_error ("Player unable to get a new frame from factory");
    }

    frame->keyFrame = decodedFrame->key_frame != 0;

    // Picture times are presentation times. The first picture fixes the origin.
    auto pts = toMicroseconds (decodedFrame->best_effort_timestamp);

    if (startPts.load() == AV_NOPTS_VALUE)
    {
        startPts = pts;
        debugLog ("upts0 == %lld (decode time %lld)", (long long) pts, (long long) toMicroseconds (decodedFrame->pkt_dts));
    }
    else if (lastPts.load() != AV_NOPTS_VALUE && pts < lastPts.load())
    {
        pts = lastPts.load() + frameDurationUs;
    }

    frame->pts = pts;
    lastPts = pts;

    // Positioning drops the pictures before its target unseen: no need to convert them.
    if (convert && pts >= convertFromUs)
    {
        if (scaler == nullptr)
        {
            frame->release();
            av_frame_unref (decodedFrame);
            throw std::runtime_error ("Player unable to create scaling context");
        }

        auto width = outputWidth.load(), height = outputHeight.load();

        // Never write more than the frame holds: a frame made before a resize is smaller.
        if ((size_t) width * 4 * (size_t) height > frame->getAllocatedBytes())
        {
            frame->release();
            av_frame_unref (decodedFrame);
            throw std::runtime_error ("Player unable to get a new frame from factory");
        }

        try
        {
            conversionTiming.toggle();
            convertPicture (frame->data, width, height);
            conversionTiming.toggle();
        }
        catch (...)
        {
            frame->release();
            av_frame_unref (decodedFrame);
            throw;
        }
        frame->width = width;
        frame->height = height;
        frame->stride = width * 4;
    }

    av_frame_unref (decodedFrame);
    return frame;
}

void VideoPlayer::decodeAudioPacket (AVPacket& audioPacket)
{
    if (resampler == nullptr || audioCodecContext == nullptr)
    {
        av_packet_unref (&audioPacket);
        return;
    }

    auto sent = avcodec_send_packet (audioCodecContext, &audioPacket);
    av_packet_unref (&audioPacket);

    // A damaged packet is skipped, as damaged pictures are.
    if (sent < 0 && sent != AVERROR (EAGAIN) && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF)
        throw std::runtime_error (errorText (sent));

    receiveAudioFrames();
}

void VideoPlayer::receiveAudioFrames()
{
    auto* avFrame = av_frame_alloc();

    if (avFrame == nullptr)
        throw std::runtime_error ("Unable to open video. Out of memory.");

    try
    {
        for (;;)
        {
            auto received = avcodec_receive_frame (audioCodecContext, avFrame);

            if (received == AVERROR (EAGAIN) || received == AVERROR_EOF)
                break;

            if (received == AVERROR_INVALIDDATA)
                continue;

            if (received < 0)
                throw std::runtime_error (errorText (received));

            auto* chunk = audioPool->acquire();
            auto n = swr_convert (resampler, (std::uint8_t**) chunk->readPosition, chunk->validSamples,
                                  (const std::uint8_t**) avFrame->extended_data, avFrame->nb_samples);

            for (;;)
            {
                if (n < 0)
                {
                    chunk->recycle();
                    throw std::runtime_error (errorText (n));
                }

                chunk->pts = avFrame->best_effort_timestamp;

                if (audioOnly.load() && startPts.load() == AV_NOPTS_VALUE)
                    startPts = avFrame->best_effort_timestamp;

                if (n <= 0)
                {
                    chunk->recycle();
                    break;
                }

                chunk->remainingSamples = chunk->validSamples = n;
                pushAudio (chunk);
                chunk = audioPool->acquire();
                n = swr_convert (resampler, (std::uint8_t**) chunk->readPosition, chunk->validSamples, nullptr, 0);
            }

            av_frame_unref (avFrame);
        }
    }
    catch (...)
    {
        av_frame_free (&avFrame);
        throw;
    }

    av_frame_free (&avFrame);
}

//==============================================================================
bool VideoPlayer::addToQueue()
{
    try
    {
        if ((! audioOnly.load() && videoQueue.size() > pictureRunLimit) || audioQueue.size() > soundRunLimit)
            return false;

        auto current = speed.load();
        auto n = std::abs (current);

        for (int i = 0; i < n; ++i)
        {
            // Decoded and queued in one go, so a step thread's picture cannot come between.
            std::lock_guard<std::mutex> producer (pictureProducerLock);
            auto* frame = current > 0 ? decodeNextVideoFrame (true, true) : decodeFrameNear (-1);

            if (frame == nullptr)
                continue;

            if (current > 0)
                frame->pts -= startPts.load();

            {
                std::lock_guard<std::mutex> guard (framePathTimingLock);
                framePathTiming.toggle (frame->acquireTime);
            }

            pushPicture (frame);
        }

        return true;
    }
    catch (const std::exception& error)
    {
        workerFailed ("addToQueue", error);
        return false;
    }
}

void VideoPlayer::workerFailed (const char* where, const std::exception& error)
{
    debugLog ("EXCEPTION in %s: %s", where, error.what());

    // Nothing decodes any more; the media is closed on the message thread.
    abortRequested = true;
    failurePending = true;
    setPlaying (false);
    triggerAsyncUpdate();
}

void VideoPlayer::handleAsyncUpdate()
{
    if (failurePending.load())
        closeVideo();
}

void VideoPlayer::stopAtEnd()
{
    // On the render or audio thread: posting the change message from here would take
    // the message queue's lock and might allocate. The timer announces it.
    if (! playing.exchange (false))
        return;

    audioStarted = false;
    speed = 1;
    stopToAnnounce = true;
}

void VideoPlayer::announceStop()
{
    if (stopToAnnounce.exchange (false))
        sendChangeMessage();
}

void VideoPlayer::timerCallback()
{
    announceStop();

    auto queuesFull = [this]
    {
        return (! audioOnly.load() && videoQueue.size() > pictureRefillLevel) || audioQueue.size() > soundRefillLevel;
    };

    // An offline render decodes on its own thread (decodeSoundForRender).
    if (! isOpen.load() || abortRequested.load() || queuesFull() || streamExhausted.load() || offlineRendering.load())
        return;

    {
        std::lock_guard<std::mutex> guard (decoderLock);

        if (decodeThreadsRunning.load() > 0)
            return;

        ++decodeThreadsRunning;
    }

    std::thread ([this, queuesFull]
    {
        decodeThreadId = std::this_thread::get_id();

        while (isOpen.load())
        {
            if (abortRequested.load() || queuesFull() || streamExhausted.load())
                break;

            addToQueue();
        }

        decodeThreadId = std::thread::id();
        workerEnded (decodeThreadsRunning);
    }).detach();
}

//==============================================================================
VideoFrame* VideoPlayer::getNextVideoFrame()
{
    ConsumerScope inside (consumersInside);

    if (abortRequested.load())
        return nullptr;

    auto n = std::abs (speed.load());

    for (int pass = 0; pass < n; ++pass)
    {
        auto* frame = videoQueue.peek();

        if (frame == nullptr)
            break;

        // The shown picture holds a reference of its own: a picture that stays at the
        // head of the queue while paused is held by both, so emptying the queue can
        // never hand the shown picture back to the pool.
        auto makeCurrent = [this] (VideoFrame* shown, bool takenFromQueue)
        {
            VideoFrame* previous;

            {
                std::lock_guard<std::mutex> guard (shownLock);
                previous = currentFrame.exchange (shown);

                if (previous != shown && ! takenFromQueue)
                    shown->addRef();
            }

            if (previous == shown)
            {
                if (takenFromQueue)
                    shown->release();
            }
            else if (previous != nullptr)
            {
                previous->release();
            }

            position = (double) shown->pts / 1000000.0;
        };

        if (n == 1 && playing.load())
        {
            audioStarted = true;
            auto blockSeconds = deviceBlockSize.load() / deviceSampleRate.load();
            auto origin = startPts.load() == AV_NOPTS_VALUE ? 0 : startPts.load();
            bool shown = false;

            while (frame != nullptr)
            {
                auto framePts = (double) (origin + frame->pts) / 1000000.0;
                auto clock = audioClock.load();

                if (framePts > clock + 0.5 * blockSeconds)
                    return currentFrame.load();

                if (clock > framePts + (double) getVideoInfo().frameDurationUs / 1000000.0)
                {
                    // More than a frame late: never shown.
                    videoQueue.pop();
                    position = (double) frame->pts / 1000000.0;
                    frame->release();
                    frame = videoQueue.peek();
                    continue;
                }

                videoQueue.pop();
                makeCurrent (frame, true);
                shown = true;
                break;
            }

            if (! shown)
                break;

            continue;
        }

        // Fast playback, or paused.
        auto stepWasPending = stepPending.exchange (false);

        if (n > 1 || stepWasPending)
        {
            videoQueue.pop();
            makeCurrent (frame, true);
        }
        else
        {
            makeCurrent (frame, false);
        }
    }

    // In audio-only mode there are no pictures; the sound ends playback there.
    if (playing.load() && ! audioOnly.load())
    {
        if (videoQueue.isEmpty() && streamExhausted.load())
            stopAtEnd();

        if (position.load() >= endPosition.load())
            stopAtEnd();
    }

    return currentFrame.load();
}

//==============================================================================
void VideoPlayer::play()
{
    if (position.load() < endPosition.load())
    {
        if (playing.load())
            return;

        playing = true;
    }

    sendChangeMessage();
}

void VideoPlayer::playAtSpeed (int newSpeed)
{
    if (position.load() < endPosition.load())
    {
        speed = newSpeed;

        if (playing.load())
            return;

        playing = true;
    }

    sendChangeMessage();
}

void VideoPlayer::stop()
{
    if (! playing.load())
        return;

    playing = false;
    audioStarted = false;
    speed = 1;
    sendChangeMessage();
}

void VideoPlayer::setPlaying (bool shouldPlay)
{
    if (playing.exchange (shouldPlay) == shouldPlay)
        return;

    if (! shouldPlay)
    {
        audioStarted = false;
        speed = 1;
    }

    sendChangeMessage();
}

bool VideoPlayer::isPlaying()
{
    return playing.load();
}

double VideoPlayer::getPosition()
{
    if (isOpen.load() && ! playing.load() && streamExhausted.load() && videoQueue.size() <= 1 && ! audioOnly.load())
        return endPosition.load();

    return position.load();
}

double VideoPlayer::snapToPictureGrid (double seconds) const
{
    // Trim points of a video fall on picture times: the nearest one, half up. The
    // grid is the exact rate: whole microseconds a picture would drift off the
    // pictures (and the sound of a save off its picture) in a long recording.
    if (audioOnly.load() || pictureRateNum <= 0)
        return seconds;

    // Of a clip whose rate changes, the nearest of its own pictures' times.
    if (pictureTimes != nullptr)
        return pictureTimes->secondsOf (pictureTimes->indexAt (seconds, std::numeric_limits<double>::infinity()));

    auto index = std::floor (seconds * pictureRateNum / pictureRateDen + 0.5);
    return index * pictureRateDen / pictureRateNum;
}

std::int64_t VideoPlayer::pictureIndexAt (double seconds) const
{
    // The picture on screen at a time; a time within half an average picture before
    // the next one names that one (times rounded to the average rate, as positions
    // on a fixed-rate clip are, still name the picture meant).
    if (pictureTimes != nullptr)
        return pictureTimes->indexAt (seconds, 0.5 * (double) pictureRateDen / pictureRateNum);

    auto index = (std::int64_t) std::ceil (seconds * pictureRateNum / pictureRateDen - 0.5 - 1.0e-9);
    return juce::jlimit<std::int64_t> (0, pictureCount, index);
}

std::int64_t VideoPlayer::earliestTimeOfPictureAt (std::int64_t targetUs) const
{
    // Halfway from the picture before: the first picture decoded at or after this
    // time is the one on screen at the target, however long each picture lasts.
    if (pictureTimes != nullptr && pictureCount > 0)
    {
        auto index = std::min (pictureIndexAt ((double) targetUs / 1000000.0), pictureCount - 1);

        if (index > 0)
            return (std::int64_t) std::llround (0.5e6 * (pictureTimes->secondsOf (index - 1) + pictureTimes->secondsOf (index)));

        return (std::int64_t) std::llround (1.0e6 * pictureTimes->secondsOf (0)) - (frameDurationUs >> 1);
    }

    return targetUs - (frameDurationUs >> 1);
}

std::int64_t VideoPlayer::earliestTimeOfPictureBefore (std::int64_t shownUs) const
{
    // The picture before the shown one: a step back lands on it, whatever its length.
    if (pictureTimes != nullptr && pictureCount > 0)
    {
        auto shown = std::min (pictureIndexAt ((double) shownUs / 1000000.0), pictureCount - 1);
        return shown > 0 ? earliestTimeOfPictureAt ((std::int64_t) std::llround (1.0e6 * pictureTimes->secondsOf (shown - 1)))
                         : std::numeric_limits<std::int64_t>::min();
    }

    return shownUs - (3 * frameDurationUs) / 2;
}

void VideoPlayer::setStartPosition (double seconds)
{
    if (seconds > endPosition.load())
        return;

    seconds = snapToPictureGrid (seconds);

    startPosition = seconds;
}

double VideoPlayer::getStartPosition() { return startPosition.load(); }

void VideoPlayer::setEndPosition (double seconds)
{
    if (seconds < startPosition.load())
        return;

    seconds = snapToPictureGrid (seconds);

    endPosition = seconds;
}

double VideoPlayer::getEndPosition() { return endPosition.load(); }
