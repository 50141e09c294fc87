// The offline render through the real players and the chain into WAV files, and the
// normalisation of those files: exact copies when nothing is to change, the tail of
// an effect, silence for "mute", the normalise targets, and the failures.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "MessageLoop.h"
#include "editing/AudioRender.h"
#include "playback/AudioPlayer.h"
#include "playback/VideoPlayer.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
    juce::File testMedia (const char* name)
    {
        // Test recordings as files, for the players and readWav.
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    juce::File plugins()
    {
        // Folder the EffectsChain loads its plugins from.
        return juce::File (VORNIQ_PLUGINS_DIR);
    }

    /** A WAV file's samples as the integers stored in it (or floats for float files). */
    struct WavContents
    {
        double sampleRate = 0.0;
        int numChannels = 0, bitsPerSample = 0;
        juce::int64 length = 0;
        std::vector<std::vector<int>> samples;       // scaled to 32 bits, as JUCE reads them
        std::vector<std::vector<float>> floats;
    };

    // Reads count samples from start, or everything after start when count is negative; a file
    // that cannot be opened or read as WAV gives zero rate, channels and length and no samples.
    WavContents readWav (const juce::File& file, juce::int64 start = 0, juce::int64 count = -1)
    {
        WavContents contents;
        juce::WavAudioFormat wav;
        auto input = file.createInputStream();

        if (input == nullptr)
            return contents;

        // The reader takes ownership of the released stream (true), so the stream is deleted with
        // the reader.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));

        if (reader == nullptr)
            return contents;

        contents.sampleRate = reader->sampleRate;
        contents.numChannels = (int) reader->numChannels;
        contents.bitsPerSample = (int) reader->bitsPerSample;
        contents.length = reader->lengthInSamples;

        // Example: a 48000-sample file with start 24000 and count -1 gives n = 24000.
        auto n = (int) (count < 0 ? reader->lengthInSamples - start : count);
        // Each vector holds n + 1 zeros; both reads fill the first n, and the extra one is dropped
        // below.
        contents.samples.assign ((size_t) contents.numChannels, std::vector<int> ((size_t) n + 1, 0));
        std::vector<int*> channels;

        for (auto& channel : contents.samples)
            channels.push_back (channel.data());

        // The pointer list ends with a null entry after one pointer per channel.
        channels.push_back (nullptr);
        // Integer read: the stored values scaled to 32 bits, used where tests demand bit-exact
        // copies.
        reader->read (channels.data(), contents.numChannels, start, n, false);

        // At least one sample long even when n is 0; only n samples are copied out.
        juce::AudioBuffer<float> buffer (contents.numChannels, juce::jmax (1, n));
        // The same range again as floats, the form peaks and levels are measured in.
        reader->read (&buffer, 0, n, start, true, true);

        for (int c = 0; c < contents.numChannels; ++c)
        {
            contents.samples[(size_t) c].resize ((size_t) n);
            contents.floats.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        }

        return contents;
    }

    float peakOf (const WavContents& contents)
    {
        // Largest absolute float over every channel; 0 for empty contents.
        float peak = 0.0f;

        for (const auto& channel : contents.floats)
            for (auto x : channel)
                peak = std::max (peak, std::abs (x));

        return peak;
    }

    /** Writes a WAV file of the given samples (one vector per channel). */
    void writeWav (const juce::File& file, double rate, int bits, const std::vector<std::vector<float>>& channels)
    {
        // Deleted first because JUCE's createOutputStream positions at the end of an existing
        // file, which would leave the old bytes in front.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the released stream; the WAV header is completed when writer is
        // destroyed at the end of this function.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                              (unsigned int) channels.size(), bits, {}, 0));
        // A fatal assertion here returns from this void helper only, not from the calling test.
        ASSERT_NE (writer, nullptr);
        // Length comes from the first channel; every channel is expected to hold as many samples.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

        ASSERT_TRUE (writeRoundedSamples (*writer, buffer, buffer.getNumSamples()));
    }

    /** The audio file player on a test recording with a trim range, and a chain. */
    struct Render
    {
        Render (const char* media, double start, double end)
        {
            std::string error;
            // EXPECT, not ASSERT: a constructor cannot return early through gtest's fatal
            // assertions.
            EXPECT_TRUE (player.open (testMedia (media), &error)) << error;
            player.setEndPosition (end);
            player.setStartPosition (start);
        }

        ~Render()
        {
            // Runs before the members are destroyed in reverse order, so target and folder are
            // still alive while player and chain release.
            player.releaseResources();
            chain.release();
        }

        bool run (int mode)
        {
            auto result = renderTrimmedAudio (player, chain, target, mode);
            return result;
        }

        AudioPlayer player;
        // Inactive until a test prepares it and chooses a preset, as the copy tests rely on.
        EffectsChain chain { plugins() };
        ScratchFolder folder;
        // Declared after folder, so the scratch path exists when target is built.
        juce::File target { juce::File (folder.path()).getChildFile ("render.wav") };
    };
}

//==============================================================================
struct CopyCase
{
    const char* media;
    double start, end;
};

class RenderWithoutEffects : public ::testing::TestWithParam<CopyCase> {};

TEST_P (RenderWithoutEffects, IsABitExactCopyOfTheTrimRange)
{
    const auto& c = GetParam();
    Render render (c.media, c.start, c.end);
    ASSERT_TRUE (render.run (NormaliseMode::off));

    auto input = readWav (testMedia (c.media));
    // Truncated to whole samples: 0.5 s at 48 kHz gives first 24000, and 1.2 s gives count 57600.
    auto first = (juce::int64) (c.start * input.sampleRate);
    auto count = (juce::int64) (input.sampleRate * (c.end - c.start));
    auto output = readWav (render.target);
    auto expected = readWav (testMedia (c.media), first, count);

    EXPECT_EQ (output.sampleRate, input.sampleRate);
    EXPECT_EQ (output.numChannels, input.numChannels);
    EXPECT_EQ (output.bitsPerSample, input.bitsPerSample);
    EXPECT_EQ (output.length, count);    // no tail: the chain is not active
    // Integer samples compared exactly, so any gain or rounding fails the test.
    EXPECT_EQ (output.samples, expected.samples);
}

// The four mixes of 16/24 bits, 44.1/48 kHz and mono/stereo; the last range is exactly 5000
// samples at 48 kHz.
INSTANTIATE_TEST_SUITE_P (TestMedia, RenderWithoutEffects, ::testing::Values (
    CopyCase { "tone-16-48000-stereo.wav", 0.5, 1.7 },
    CopyCase { "tone-16-44100-mono.wav", 0.0, 3.0 },
    CopyCase { "tone-24-44100-stereo.wav", 1.25, 2.0 },
    CopyCase { "tone-24-48000-mono.wav", 0.1, 0.1 + 5000.0 / 48000.0 }));

TEST (RenderTrimmedAudio, ShorterThanOneSampleWritesOnlyTheFadedTailWhenAnEffectIsOn)
{
    {
        // Half a sample at 48 kHz with no active chain writes a valid file of length 0.
        Render render ("tone-16-48000-stereo.wav", 1.0, 1.0 + 0.5 / 48000.0);
        ASSERT_TRUE (render.run (NormaliseMode::off));
        EXPECT_EQ (readWav (render.target).length, 0);
    }

    Render render ("tone-16-48000-stereo.wav", 1.0, 1.0 + 0.5 / 48000.0);
    // Preparing for 512-sample blocks at 48 kHz and choosing a preset makes the chain active,
    // which brings the tail.
    render.chain.prepare (512, 48000.0);
    render.chain.setPreset (3);
    ASSERT_TRUE (render.run (NormaliseMode::off));

    auto tail = readWav (render.target);
    // The range gives no samples of its own, so the whole file is the 4096-sample tail.
    ASSERT_EQ (tail.length, 4096);
    EXPECT_GT (peakOf (tail), 0.01f);    // the player's sound and the chain's response

    // The fade: 1 at the first sample, falling by 1/4096 a sample.
    auto loudestLate = 0.0f;

    // The gain at sample 4000 is 1 - 4000/4096 ≈ 0.023, so the last 96 samples stay below 0.03 of
    // the peak, with a small absolute slack.
    for (size_t i = 4000; i < 4096; ++i)
        loudestLate = std::max (loudestLate, std::abs (tail.floats[0][i]));

    EXPECT_LT (loudestLate, 0.03f * peakOf (tail) + 1.0e-4f);
}

TEST (RenderTrimmedAudio, AnActiveEffectAddsAFadedTailOfOneBlock)
{
    Render render ("tone-16-48000-stereo.wav", 0.0, 1.0);
    render.chain.prepare (512, 48000.0);
    render.chain.setPreset (5);
    ASSERT_TRUE (render.run (NormaliseMode::off));

    auto output = readWav (render.target);
    // One second is 48000 samples, then the 4096-sample tail.
    ASSERT_EQ (output.length, 48000 + 4096);
    // The last sample's gain is 1 - 4095/4096 = 1/4096 of a level at most full scale.
    EXPECT_LE (std::abs (output.floats[0].back()), 1.0f / 4096.0f + 1.0e-4f);
}

TEST (RenderTrimmedAudio, MuteWritesSilenceOfTheExactLength)
{
    struct Case { int preset; juce::int64 expectedLength; };

    // Preset 0 leaves the chain unprepared, so no tail; preset 7 adds one. 1.2 s at 48 kHz is
    // 57600 samples.
    for (const auto& c : { Case { 0, 57600 }, Case { 7, 57600 + 4096 } })
    {
        Render render ("tone-16-48000-stereo.wav", 0.5, 1.7);

        if (c.preset != 0)
        {
            render.chain.prepare (512, 48000.0);
            render.chain.setPreset (c.preset);
        }

        ASSERT_TRUE (render.run (NormaliseMode::mute));
        auto output = readWav (render.target);
        EXPECT_EQ (output.length, c.expectedLength);
        // Exactly zero everywhere, tail included.
        EXPECT_EQ (peakOf (output), 0.0f);
    }
}

TEST (RenderTrimmedAudio, NormalisesThePeakToTheModesTarget)
{
    struct Case { int mode; double targetDb; };

    // No chain is prepared, so only the recording's own peak is moved to 0, -3 or -6 dB.
    for (const auto& c : { Case { NormaliseMode::fullScale, 0.0 }, Case { NormaliseMode::broadcast, -3.0 },
                           Case { NormaliseMode::halfScale, -6.0 } })
    {
        Render render ("tone-24-48000-stereo.wav", 0.25, 2.5);
        ASSERT_TRUE (render.run (c.mode));
        auto peak = peakOf (readWav (render.target));
        EXPECT_NEAR (20.0 * std::log10 (peak), c.targetDb, 0.01) << c.mode;
    }
}

TEST (RenderTrimmedAudio, NormalisesTheRenderedSoundAlsoWhenTheLastBlockIsShort)
{
    // 1.3 s at 48 kHz is 15 blocks and 976 samples. With effects that raise the level,
    // the short last block must not be measured through the chain twice.
    Render render ("tone-16-48000-stereo.wav", 0.2, 1.5);
    render.chain.prepare (512, 48000.0);
    render.chain.setPreset (9);
    render.chain.setPreset (7);
    ASSERT_TRUE (render.run (NormaliseMode::broadcast));

    // The first 62400 samples (1.3 s) are the recording part; the tail after them is not measured,
    // and the source's 16 bits must be kept.
    auto recordingPart = readWav (render.target, 0, 62400);
    EXPECT_EQ (recordingPart.bitsPerSample, 16);
    EXPECT_NEAR (20.0 * std::log10 (peakOf (recordingPart)), -3.0, 0.01);
}

TEST (RenderTrimmedAudio, TheNormalisedPeakIsExactForEveryPresetOnMonoAndStereoRecordings)
{
    // A reverb makes a stereo block of a mono recording; the side that is never
    // written must not count towards the peak ("Concert Hall" at 0 dB peaked at -2 dB).
    for (auto* media : { "tone-16-48000-mono.wav", "tone-24-44100-stereo.wav" })
    {
        // Every preset from 1 to 10, each in a fresh Render.
        for (int preset = 1; preset <= 10; ++preset)
        {
            Render render (media, 0.5, 2.0);
            render.chain.prepare (512, 48000.0);
            render.chain.setPreset (preset);
            ASSERT_TRUE (render.run (NormaliseMode::fullScale));

            // 1.5 s in source samples, e.g. 66150 at 44.1 kHz, so the tail is left out of the
            // measure.
            auto samples = (juce::int64) (1.5 * readWav (testMedia (media)).sampleRate);
            auto recordingPart = readWav (render.target, 0, samples);
            EXPECT_NEAR (20.0 * std::log10 (peakOf (recordingPart)), 0.0, 0.05) << media << ", preset " << preset;
        }
    }
}

TEST (RenderTrimmedAudio, NormalisesSoundThatTheEffectsTookPastFullScaleWithoutClipping)
{
    // A reverb after the limiter takes a loud recording past full scale; normalised,
    // it must come down intact, in the recording's own bit depth, not clipped first.
    ScratchFolder folder;
    auto loud = juce::File (folder.path()).getChildFile ("loud.wav");
    // Two seconds of two sines at 0.95, with different frequencies, one per channel, written as
    // 24-bit at 48 kHz.
    std::vector<float> left (96000), right (96000);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.95f * std::sin (0.05f * (float) i);
        right[i] = 0.95f * std::sin (0.031f * (float) i);
    }

    writeWav (loud, 48000.0, 24, { left, right });

    AudioPlayer player;
    ASSERT_TRUE (player.open (loud, nullptr));
    EffectsChain chain { plugins() };
    chain.prepare (512, 48000.0);
    chain.setPreset (4);     // "Arena"
    chain.setPreset (6);     // "Maximize"
    auto target = juce::File (folder.path()).getChildFile ("render.wav");

    ASSERT_TRUE (renderTrimmedAudio (player, chain, target, NormaliseMode::halfScale));
    // The first 96000 samples: the recording part before any tail.
    auto rendered = readWav (target, 0, 96000);
    EXPECT_EQ (rendered.bitsPerSample, 24);
    EXPECT_NEAR (20.0 * std::log10 (peakOf (rendered)), -6.0, 0.01);

    // Nothing sits flat at the top, as clipped sound would.
    auto peak = peakOf (rendered);
    int atPeak = 0;

    // Counts left-channel samples within 0.1% of the peak; clipped sound would hold long flat runs
    // there, where a sine only touches it briefly.
    for (auto x : rendered.floats[0])
        if (std::abs (x) > 0.999f * peak)
            ++atPeak;

    EXPECT_LT (atPeak, 20);
    // Released by hand, as no Render owns these.
    player.releaseResources();
    chain.release();
}

TEST (RenderTrimmedAudio, AnUnwritableTargetFailsAndLeavesThePlayerStopped)
{
    Render render ("tone-16-48000-stereo.wav", 0.0, 1.0);
    // A target inside a folder that does not exist, so the file cannot be created.
    auto target = juce::File (render.folder.path()).getChildFile ("no such folder").getChildFile ("render.wav");
    EXPECT_FALSE (renderTrimmedAudio (render.player, render.chain, target, NormaliseMode::fullScale));
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (render.player.isPlaying());
}

TEST (RenderTrimmedAudio, ThroughTheVideoPlayerWaitsForEverySampleAndRestoresItsModes)
{
    // The video player decodes from its timer on the message thread, so the render
    // runs on a worker thread while this (the message) thread dispatches, as the
    // program's exporter thread does.
    VideoPlayer player;
    std::string error;
    ASSERT_TRUE (player.open (testMedia ("audio.m4a"), &error)) << error;
    player.setEndPosition (6.0);
    player.setStartPosition (2.0);

    // An ".m4a" file is opened in audio-only mode already; offline rendering is off.
    auto audioOnlyBefore = player.setAudioOnly (false);
    player.setAudioOnly (audioOnlyBefore);

    EffectsChain chain { plugins() };
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("render.wav");
    // Shared between the worker and this thread, hence atomic.
    std::atomic<bool> finished { false }, written { false };

    std::thread worker ([&]
    {
        written = renderTrimmedAudio (player, chain, target, NormaliseMode::off);
        finished = true;
    });

    // Dispatches messages here, for up to 60 s, until the worker reports it is done.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return finished.load(); }, 60000));
    // Joined before the shared objects are released or read.
    worker.join();
    player.releaseResources();
    chain.release();

    ASSERT_TRUE (written.load());
    auto output = readWav (target);
    // The range from 2 to 6 s is 4 s in the file's own sample rate.
    EXPECT_EQ (output.length, (juce::int64) (4.0 * player.getMediaInfo().sampleRate));

    // Sound all the way: no block lost while the decoder caught up.
    auto quietest = 1.0f;

    // Windows of 4800 samples (0.1 s at 48 kHz); the quietest window's peak must stay above 0.05,
    // so no window fell silent.
    for (size_t start = 0; start + 4800 <= output.floats[0].size(); start += 4800)
    {
        auto loudest = 0.0f;

        for (size_t i = start; i < start + 4800; ++i)
            loudest = std::max (loudest, std::abs (output.floats[0][i]));

        quietest = std::min (quietest, loudest);
    }

    EXPECT_GT (quietest, 0.05f);
    // The render put the audio-only mode back and left offline rendering off.
    EXPECT_EQ (player.setAudioOnly (audioOnlyBefore), audioOnlyBefore);
    EXPECT_FALSE (player.setOfflineRendering (false));
}

//==============================================================================
TEST (NormaliseWavFile, AppliesTheTargetOverThePeak)
{
    struct Case { float peak, targetDb, expectedGain; };

    // The gain is the target level over the peak: 10^(-3/20) = 0.70795 divided by 0.5 gives
    // 1.4159; with peak 0 the target level alone is the gain.
    const Case cases[] =
    {
        { 0.5f,  -3.0f, 1.4159f },      // -3 dB is 0.70795: 0.70795 / 0.5
        { 1.0f,   0.0f, 1.0f },
        { 0.25f,  0.0f, 4.0f },
        { 0.0f,  -6.0f, 0.50119f },     // silence: the target gain itself
        { 2.0f,  -6.0f, 0.25059f },
    };

    for (const auto& c : cases)
    {
        ScratchFolder folder;
        auto file = juce::File (folder.path()).getChildFile ("take.wav");
        // Three 32-bit float samples per channel; a sample's ratio after to before is the gain
        // applied.
        writeWav (file, 48000.0, 32, { { 0.1f, -0.2f, 0.05f }, { 0.0f, 0.15f, -0.1f } });

        normaliseWavFile (file, c.peak, c.targetDb);
        auto result = readWav (file);
        ASSERT_EQ (result.length, 3);
        EXPECT_NEAR (result.floats[0][1] / -0.2f, c.expectedGain, 1.0e-4f) << c.peak << " / " << c.targetDb;
        EXPECT_NEAR (result.floats[1][2] / -0.1f, c.expectedGain, 1.0e-4f);
    }
}

TEST (NormaliseWavFile, WithAGainOfExactlyOneLeavesEverySampleAsItIs)
{
    // Extremes included: JUCE's own float writer would turn 32767 into 32766.
    for (auto bits : { 16, 24 })
    {
        ScratchFolder folder;
        auto file = juce::File (folder.path()).getChildFile ("take.wav");
        // One step of the integer format: 1/32768 at 16 bits, 1/8388608 at 24.
        auto step = 1.0f / (float) (1 << (bits - 1));
        // Zero, single steps, values near mid-scale and both extremes: 1 - step is the largest
        // positive value and -1 the most negative.
        std::vector<float> left { 0.0f, step, -step, 0.5f, 0.5f + step, 1.0f - step, -1.0f, 0.61f, -0.999f };
        // The right channel is the left reversed, so each value also sits at another position.
        std::vector<float> right (left.rbegin(), left.rend());
        writeWav (file, 44100.0, bits, { left, right });
        auto before = readWav (file);

        normaliseWavFile (file, 1.0f, 0.0f);
        auto after = readWav (file);
        EXPECT_EQ (after.bitsPerSample, bits);
        // Compared as stored integers, so even one step of change fails.
        EXPECT_EQ (after.samples, before.samples) << bits << " bits";
        EXPECT_EQ (after.floats[0][5], 1.0f - step);
        EXPECT_EQ (after.floats[0][6], -1.0f);
    }
}

TEST (NormaliseWavFile, LeavesAFileItCannotReadUntouched)
{
    ScratchFolder folder;
    auto file = juce::File (folder.path()).getChildFile ("notes.wav");
    ASSERT_TRUE (file.replaceWithText ("not a wave file"));
    // The text named .wav must stay as it was, with no second file left beside it.
    normaliseWavFile (file, 0.5f, 0.0f);
    EXPECT_EQ (file.loadFileAsString(), "not a wave file");
    EXPECT_EQ (juce::File (folder.path()).getNumberOfChildFiles (juce::File::findFiles), 1);
}
