// The stand-in for the audio device when none could be opened: a player's sound is
// pulled into nothing at the pace of the wall clock, so its clock and position run.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/**
    Pulls an audio source's blocks into nothing, as many as the wall clock says a
    device would have played since start, so that a player whose clock follows the
    sound it hands out plays on at the media's own pace without any device.

    Threads: start and stop come from the owner (the player, on the message thread or
    the offline render's thread); the pulls run on the device's own thread (JUCE's
    high-resolution timer thread), which is the source's audio thread meanwhile. stop
    waits for a pull in progress, so after it no pull runs until the next start. The
    pace (rate, start time, samples pulled) is written by start before the thread
    runs and read only by that thread.
*/
class SilentAudioDevice : private juce::HighResolutionTimer
{
public:
    /** Pulls from source, which is not owned and outlives this device. */
    explicit SilentAudioDevice (juce::AudioSource& source);

    /** Stops first. */
    ~SilentAudioDevice() override;

    /** Starts pulling blocks of blockSize samples at sampleRate, counted from now. The
        owner prepares the source for that rate and block size first. Restarts when
        already running. Not from the pulling thread. */
    void start (double sampleRate);

    /** Stops pulling and waits for a pull in progress. Not from the pulling thread. */
    void stop();

    /** Whether it pulls. */
    bool isRunning() const { return running.load(); }

    /** The block size of every pull: about 5 ms at the usual rates, close to the pace
        of the thread, so the player's clock moves in small steps. */
    static constexpr int blockSize = 256;

private:
    void hiResTimerCallback() override;

    // How often the thread wakes to pull what is due.
    static constexpr int wakeIntervalMs = 4;
    // After a longer stall (the machine was suspended, say) the rest is skipped, as a
    // device that lost blocks would: the clock must not race to catch up.
    static constexpr double longestCatchUpSeconds = 0.5;

    juce::AudioSource& source;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    double rate = 44100.0;
    std::int64_t startedAtUs = 0, samplesPulled = 0;
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentAudioDevice)
};
