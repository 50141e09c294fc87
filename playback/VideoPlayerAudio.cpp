// The audio source side: the resampler for the device's rate, draining the audio
// queue into the device buffer, the audio clock, and the offline-render switches.
#include "playback/VideoPlayer.h"
#include "playback/DecoderHold.h"
#include "base/DebugLog.h"
#include "base/ThreadRules.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <chrono>

void VideoPlayer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    debugLog ("VideoPlayer::prepareToPlay samples: %d, sr: %g", samplesPerBlockExpected, sampleRate);

    // Whoever prepares the player pulls its sound from now on: the silent device waits
    // (with no device present, the caller is the offline render).
    silentDevice.stop();
    prepareForDevice (samplesPerBlockExpected, sampleRate);
}

void VideoPlayer::prepareForDevice (int samplesPerBlockExpected, double sampleRate)
{
    std::unique_lock<std::recursive_mutex> control (controlLock);
    deviceSampleRate = sampleRate;
    deviceBlockSize = samplesPerBlockExpected;

    // A device that starts again at another rate without having stopped first would
    // otherwise play sound made for the old rate, at the wrong pitch.
    if (isOpen.load() && resampler != nullptr && resamplerRate != sampleRate)
    {
        DecoderHold hold (*this, DecoderHold::AtEnd::keepRaised);
        swr_close (resampler);
        swr_free (&resampler);
    }

    auto rebuilt = false;

    if (isOpen.load() && resampler == nullptr && audioCodecContext != nullptr)
    {
        DecoderHold hold (*this, DecoderHold::AtEnd::keepRaised);
        debugLog ("SRC reinit: from %d to %d, %d to %d", audioCodecContext->sample_rate, (int) sampleRate,
                  (int) audioCodecContext->sample_fmt, 8);
        makeResampler();

        if (resampler != nullptr)
            swr_init (resampler);

        // What is queued was made for the old rate.
        emptyQueues();
        rebuilt = true;
    }

    if (failurePending.load())
        return;

    abortRequested = false;

    // The decoder stands past what was thrown away: bring it back to where playback
    // is, so that neither sound nor pictures are skipped.
    if (rebuilt)
        moveTo (position.load(), true);
}

void VideoPlayer::releaseResources()
{
    debugLog ("VideoPlayer::releaseResources");
    releaseForDevice();

    // Without a device nobody else prepares the player again: the silent device does.
    if (deviceAbsent.load())
        startSilentDevice();
}

void VideoPlayer::releaseForDevice()
{
    // Workers stay out until the next prepareToPlay or open.
    DecoderHold hold (*this, DecoderHold::AtEnd::keepRaised);

    if (resampler != nullptr)
    {
        swr_close (resampler);
        swr_free (&resampler);
    }
}

void VideoPlayer::setAudioDevicePresent (bool present)
{
    VQ_ASSERT_MESSAGE_THREAD;

    deviceAbsent = ! present;

    if (present)
        silentDevice.stop();
    else
        startSilentDevice();
}

void VideoPlayer::startSilentDevice()
{
    // As a device at the last rate the player was prepared for (the resampler's rate),
    // so that nothing is made again.
    auto rate = deviceSampleRate.load();
    prepareForDevice (SilentAudioDevice::blockSize, rate);
    silentDevice.start (rate);
}

void VideoPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    block.clearActiveBufferRegion();

    struct Inside
    {
        explicit Inside (std::atomic<int>& c) : count (c) { ++count; }
        ~Inside() { --count; }
        std::atomic<int>& count;
    } inside (consumersInside);

    if (abortRequested.load())
        return;

    auto dt = 1.0 / audioSampleRate();
    auto outputting = offlineRendering.load()
                      || (playing.load() && (audioStarted.load() || audioOnly.load()) && speed.load() == 1);

    if (outputting)
    {
        auto remaining = block.numSamples;
        auto first = true;
        auto gain = volume.load();

        while (remaining > 0)
        {
            // A render that starts before the sound does: silence first, in step
            // with the picture (the block is clear already).
            if (auto silence = silenceBeforeSound.load(); silence > 0)
            {
                auto n = (int) std::min<std::int64_t> (silence, remaining);
                silenceBeforeSound = silence - n;
                remaining -= n;
                continue;
            }

            auto* chunk = audioQueue.peek();

            if (chunk == nullptr)
            {
                if (offlineRendering.load() && ! endOfFileSeen.load() && ! abortRequested.load() && isOpen.load())
                {
                    // Rendering to a file: the caller's thread decodes the sound it
                    // needs itself, as fast as the processor allows. (Nothing else
                    // decodes meanwhile: a caller without a message loop would
                    // otherwise wait for ever for a decode-ahead that never starts.)
                    decodeSoundForRender();
                    continue;
                }

                // The silent clock lets pictures run on without sound, at the pace the
                // device plays its blocks.
                if (remaining == block.numSamples && ! videoQueue.isEmpty())
                    audioClock = audioClock.load() + block.numSamples / deviceSampleRate.load();

                break;
            }

            auto n = std::min (chunk->remainingSamples, remaining);

            if (first)
            {
                audioClock = (double) (chunk->pts + chunk->capacity - chunk->remainingSamples) * dt;
                first = false;
            }

            if (n > 0)
            {
                auto offset = block.startSample + (block.numSamples - remaining);
                block.buffer->copyFrom (0, offset, chunk->readPosition[0], n, gain);

                if (block.buffer->getNumChannels() >= 2)
                    block.buffer->copyFrom (1, offset, chunk->readPosition[1], n, gain);
            }

            chunk->advance (n);
            remaining -= n;

            if (chunk->remainingSamples == 0)
            {
                audioQueue.pop();
                chunk->recycle();
            }
        }

        if (audioOnly.load())
        {
            position = audioClock.load();

            if (playing.load())
            {
                if (audioQueue.isEmpty() && endOfFileSeen.load())
                    stopAtEnd();

                if (position.load() >= endPosition.load())
                    stopAtEnd();
            }
        }

        return;
    }

    if (audioOnly.load())
        return;

    // Paused: sound lying more than a block before the position is stale.
    while (auto* chunk = audioQueue.peek())
    {
        auto chunkTime = (double) (chunk->pts + chunk->capacity - chunk->remainingSamples) * dt;

        if (position.load() > chunkTime + deviceBlockSize.load() * dt)
        {
            audioQueue.pop();
            chunk->recycle();
        }
        else
        {
            break;
        }
    }
}

void VideoPlayer::setVolume (float gain)   { volume = gain; }
float VideoPlayer::getVolume()             { return volume.load(); }

bool VideoPlayer::setAudioOnly (bool shouldBeAudioOnly)
{
    return audioOnly.exchange (shouldBeAudioOnly);
}

bool VideoPlayer::setOfflineRendering (bool shouldRenderOffline)
{
    return offlineRendering.exchange (shouldRenderOffline);
}

void VideoPlayer::decodeSoundForRender()
{
    try
    {
        // Sound only: with audioOnly raised the decoder reads past every picture.
        // It returns once the sound ring is nearly full or the stream has ended; when
        // another thread holds the decoder (a decode-ahead run that began before the
        // render), that run is short and ends by itself.
        if (decodeNextVideoFrame (false, true) == nullptr && audioQueue.isEmpty() && ! endOfFileSeen.load())
            std::this_thread::yield();
    }
    catch (const std::exception& error)
    {
        workerFailed ("render", error);
    }
}
