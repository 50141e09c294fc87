/*
 * Pulls the source from a high-resolution timer at the wall clock's pace. Start resets the count
 * and the clock; each wake pulls whole blocks until fewer than one are due.
 */
#include "playback/SilentAudioDevice.h"

#include <chrono>

namespace
{
    std::int64_t wallClockMicroseconds()
    {
        using namespace std::chrono;
        return duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count();
    }
}

SilentAudioDevice::SilentAudioDevice (juce::AudioSource& sourceToPull)
    : source (sourceToPull)
{
}

SilentAudioDevice::~SilentAudioDevice()
{
    stop();
}

void SilentAudioDevice::start (double sampleRate)
{
    stop();

    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    startedAtUs = wallClockMicroseconds();
    samplesPulled = 0;
    running = true;
    startTimer (wakeIntervalMs);
}

void SilentAudioDevice::stop()
{
    // Waits for the thread to end, and with it any pull in progress.
    stopTimer();
    running = false;
}

void SilentAudioDevice::hiResTimerCallback()
{
    auto elapsedSeconds = (double) (wallClockMicroseconds() - startedAtUs) / 1.0e6;
    // Example at 48000 Hz: 0.1 s after start 4800 samples are due; with 4608 already pulled, 192
    // remain, less than a block, so this wake pulls nothing.
    auto due = (std::int64_t) (elapsedSeconds * rate) - samplesPulled;
    auto longest = (std::int64_t) (longestCatchUpSeconds * rate);

    if (due > longest)
    {
        // The skipped samples count as pulled, so the pace goes on from now.
        samplesPulled += due - longest;
        due = longest;
    }

    // A remainder under one block stays due for the next wake.
    while (due >= blockSize)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        samplesPulled += blockSize;
        due -= blockSize;
    }
}
