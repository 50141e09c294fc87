// The audio file player: what it opens, its trim range rules, its stop at the end
// position with one change message, and playback through a real JACK device.
#include "playback/AudioPlayer.h"

#include "ChildProgram.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    // Builds the path from the media folder fixed at build time by VORNIQ_TEST_MEDIA_DIR; it does
    // not check that the file exists, so a missing file shows up as a failed open.
    juce::File media (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    // Change messages reach a listener on the message thread, so this count grows only while the
    // message loop runs; that is why each test waits with runMessageLoopUntil before reading it.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    // Pulls blocks as an audio device would, pumping the message loop in between.
    void pullBlocks (AudioPlayer& player, int blocks, int blockSize = 512)
    {
        // One buffer is reused for every block and cleared first, so a block the player leaves
        // untouched reads as silence.
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            // Up to 1 ms of message dispatch per block lets any change message posted during the
            // pull be delivered between blocks, as it would be with a real device.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }
}

TEST (AudioPlayer, OpensWavFilesAndDescribesThem)
{
    struct Case { const char* name; int bits; double rate; int channels; };
    // The cases cover both bit depths, both rates and mono and stereo; each tone is expected to
    // last 3 s.
    const Case cases[] = {
        { "tone-16-44100-mono.wav", 16, 44100.0, 1 },   { "tone-16-48000-stereo.wav", 16, 48000.0, 2 },
        { "tone-24-44100-stereo.wav", 24, 44100.0, 2 }, { "tone-24-48000-mono.wav", 24, 48000.0, 1 },
    };

    for (auto& c : cases)
    {
        AudioPlayer player;
        ASSERT_TRUE (player.canOpen (media (c.name))) << c.name;
        std::string error;
        ASSERT_TRUE (player.open (media (c.name), &error)) << c.name << ": " << error;

        // For sound the two shared fields carry the bit depth and the sample rate, as the checks
        // below show.
        auto info = player.getMediaInfo();
        EXPECT_EQ (info.kind, MediaKind::audio);
        EXPECT_EQ (player.getMediaKind(), MediaKind::audio);
        EXPECT_EQ (info.file, media (c.name));
        EXPECT_NEAR (info.duration, 3.0, 1.0e-3) << c.name;
        EXPECT_EQ (info.widthOrBitDepth, c.bits);
        EXPECT_EQ (info.heightOrSampleRate, c.rate);
        EXPECT_EQ (info.sampleRate, c.rate);
        EXPECT_EQ (info.bitsPerSample, c.bits);
        EXPECT_EQ (info.numChannels, c.channels);
        // With no trim set, the end position equals the whole duration.
        EXPECT_DOUBLE_EQ (player.getEndPosition(), player.getDuration());
    }
}

TEST (AudioPlayer, RefusesWhatItCannotRead)
{
    AudioPlayer player;
    // canOpen goes by the name's extension and ignores its case: a missing ".WAV" passes, so only
    // open looks at the content.
    EXPECT_FALSE (player.canOpen (media ("clip-25.mov")));
    EXPECT_TRUE (player.canOpen (juce::File ("/nowhere/memo.WAV")));

    ScratchFolder folder;
    writeTextFile (folder / "fake.wav", "RIFF but not really a wave file");

    // A wrong format under ".mov", a text that starts like a wave header, and a file that does not
    // exist all fail with the same text, and also fail when no error string is passed.
    for (auto file : { media ("not-a-video.mov"), juce::File (folder / "fake.wav"), juce::File (folder / "missing.wav") })
    {
        std::string error;
        EXPECT_FALSE (player.open (file, &error)) << file.getFullPathName();
        EXPECT_EQ (error, "Error opening audio file.");
        EXPECT_FALSE (player.open (file, nullptr));
    }

    // A failed open leaves the file that was open in place.
    ASSERT_TRUE (player.open (media ("tone-16-48000-stereo.wav"), nullptr));
    // The 3 s duration still reported below shows that the tone opened before is kept.
    EXPECT_FALSE (player.open (juce::File (folder / "fake.wav"), nullptr));
    EXPECT_NEAR (player.getDuration(), 3.0, 1.0e-3);
}

// The steps build on each other: each one relies on the start, end and position left by the step
// before.
TEST (AudioPlayer, TrimRangeRules)
{
    AudioPlayer player;
    ASSERT_TRUE (player.open (media ("tone-16-48000-stereo.wav"), nullptr));
    player.prepareToPlay (512, 48000.0);

    player.setPosition (1.0);
    player.setStartPosition (2.0);
    EXPECT_NEAR (player.getPosition(), 2.0, 1.0e-3) << "a start after the position moves it";

    player.setPosition (2.5);
    player.setStartPosition (2.2);
    EXPECT_NEAR (player.getPosition(), 2.5, 1.0e-3) << "a start before the position leaves it";

    player.setStartPosition (3.5);
    EXPECT_DOUBLE_EQ (player.getStartPosition(), 2.2) << "a start after the end is ignored";

    player.setEndPosition (1.0);
    EXPECT_NEAR (player.getEndPosition(), 3.0, 1.0e-3) << "an end before the start is ignored";

    // 2.4 lies between the start 2.2 and the position 2.5, so the end is accepted and the position
    // is moved back to it.
    player.setEndPosition (2.4);
    EXPECT_DOUBLE_EQ (player.getEndPosition(), 2.4);
    EXPECT_NEAR (player.getPosition(), 2.4, 1.0e-3) << "an end before the position pulls it back";

    player.setVolume (0.25f);
    EXPECT_FLOAT_EQ (player.getVolume(), 0.25f);
    player.releaseResources();
}

TEST (AudioPlayer, StopsAtTheEndPositionWithOneChangeMessage)
{
    AudioPlayer player;
    ChangeCounter counter;
    player.addChangeListener (&counter);
    ASSERT_TRUE (player.open (media ("tone-16-48000-stereo.wav"), nullptr));
    player.prepareToPlay (512, 48000.0);
    // The end is set before play, so the first run already stops at 1 s.
    player.setEndPosition (1.0);

    player.play();
    EXPECT_TRUE (player.isPlaying());
    // The start message is posted asynchronously, so the loop is pumped until it arrives.
    runMessageLoopUntil ([&] { return counter.changes == 1; }, 2000);
    EXPECT_EQ (counter.changes, 1) << "start";

    // 1 s is 93.75 blocks of 512: playback stops at the first block that starts after it.
    pullBlocks (player, 120);
    // 120 blocks cover 1.28 s at 48 kHz, past the 1 s end; waiting here gives the message thread
    // time to process the stop.
    runMessageLoopUntil ([&] { return ! player.isPlaying(); }, 2000);
    EXPECT_FALSE (player.isPlaying());
    // A condition that never holds pumps messages for the full 100 ms, so a late second stop
    // message would still be counted.
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (counter.changes, 2) << "exactly one stop message";
    EXPECT_GT (player.getPosition(), 1.0);
    // 2 * 512 / 48000 is about 21 ms, two blocks past the end position.
    EXPECT_LT (player.getPosition(), 1.0 + 2 * 512 / 48000.0);

    // Nothing past the end is heard while the stop is on its way.
    juce::AudioBuffer<float> buffer (2, 512);
    // Playing again from the end position must yield silence until the next stop.
    player.play();
    buffer.clear();
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    // Waiting for that second stop leaves the player idle before the listener is removed.
    runMessageLoopUntil ([&] { return ! player.isPlaying(); }, 2000);

    player.removeChangeListener (&counter);
    player.releaseResources();
}

TEST (AudioPlayer, WithoutAFileTheBlockIsSilent)
{
    AudioPlayer player;
    player.prepareToPlay (256, 44100.0);
    juce::AudioBuffer<float> buffer (2, 256);
    // The buffer is filled with 0.7 on purpose, so a zero magnitude afterwards proves the player
    // cleared it rather than leaving it as it was.
    buffer.applyGain (0.0f);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.7f, 256);

    player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    player.releaseResources();
}

TEST (AudioPlayer, PlaysThroughARealJackDevice)
{
    juce::AudioDeviceManager devices;
    devices.setCurrentAudioDeviceType ("JACK", true);
    // No inputs and two outputs; on failure the returned text explains why, and the device stays
    // null.
    auto error = devices.initialise (0, 2, nullptr, false);
    auto* device = devices.getCurrentAudioDevice();

    // Without a JACK server the test is skipped rather than failed.
    if (device == nullptr)
        GTEST_SKIP() << "no JACK server: run inside tools/headless-session (" << error << ")";

    AudioPlayer player;
    ChangeCounter counter;
    player.addChangeListener (&counter);
    ASSERT_TRUE (player.open (media ("tone-16-44100-stereo.wav"), nullptr));
    player.setEndPosition (1.0);

    // The source player drives the player from the device callback and prepares it at the device's
    // rate and block size, so the test does not call prepareToPlay itself.
    juce::AudioSourcePlayer sourcePlayer;
    sourcePlayer.setSource (&player);
    devices.addAudioCallback (&sourcePlayer);

    auto started = juce::Time::getMillisecondCounterHiRes();
    player.play();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return counter.changes >= 2; }, 10000)) << "no stop at the end position";
    auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // The device's clock drove the file (at 48 kHz, resampled from 44.1 kHz) to its end position.
    EXPECT_GT (elapsed, 0.8);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_NEAR (player.getPosition(), 1.0, 0.1);
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (counter.changes, 2);

    // The callback is removed before the source is cleared and the listener detached, while the
    // player still exists.
    devices.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
    player.removeChangeListener (&counter);
}

TEST (AudioPlayer, WithoutAnAudioDeviceThePositionRunsOnTheWallClock)
{
    AudioPlayer player;
    ChangeCounter counter;
    player.addChangeListener (&counter);
    // Without a device, the transport's callback still runs, and the position follows real time.
    player.setAudioDevicePresent (false);
    ASSERT_TRUE (player.open (media ("tone-16-44100-stereo.wav"), nullptr));
    player.setEndPosition (1.5);

    // Pausing needs the transport's callback to run: it does, without a device too.
    player.play();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return player.getPosition() > 0.3; }, 5000)) << "the position does not move";
    player.stop();
    EXPECT_FALSE (player.isPlaying());
    auto paused = player.getPosition();
    // A condition that never holds waits the full 200 ms, long enough to see a paused position
    // drift.
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_NEAR (player.getPosition(), paused, 1.0e-3) << "paused, it stays";

    // From the start it plays to the end position at the file's own pace, and stops there
    // with one message.
    player.setPosition (0.0);
    // Messages from the pause and the seek are delivered before the counter is reset, so they are
    // not counted as part of this run.
    runMessageLoopUntil ([] { return false; }, 50);
    counter.changes = 0;
    auto started = juce::Time::getMillisecondCounterHiRes();
    player.play();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return counter.changes >= 2; }, 10000)) << "no stop at the end position";
    auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    runMessageLoopUntil ([] { return false; }, 100);

    EXPECT_EQ (counter.changes, 2);
    EXPECT_FALSE (player.isPlaying());
    // The tolerance is 3 % of 1.5 s plus 150 ms, 0.195 s in all, to cover the rate error and the
    // time for the start and stop messages.
    EXPECT_NEAR (elapsed, 1.5, 0.03 * 1.5 + 0.15);
    EXPECT_NEAR (player.getPosition(), 1.5, 0.05);
    player.removeChangeListener (&counter);
}
