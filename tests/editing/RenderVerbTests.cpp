// vorniq-cli render run as a child process, as a person or a batch script would run
// it: the same render as the program's save, and clear failures.
#include <gtest/gtest.h>

#include "ChildProgram.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    // Path of the command-line program in the build's binary folder; every test here runs it as a
    // separate process.
    const std::string tool = std::string (VORNIQ_BIN_DIR) + "/vorniq-cli";

    // Absolute path of a file in the test media folder.
    std::string testMedia (const char* name)
    {
        return std::string (VORNIQ_TEST_MEDIA_DIR) + "/" + name;
    }

    // What one run left behind: its exit status and all it wrote to standard output and standard
    // error.
    struct Run
    {
        // Stays -1 when the child gives no exit status, so a run that never finished fails any
        // status check.
        int status = -1;
        std::string out, err;
    };

    // Runs the program's render verb with the given arguments, then waits for it to end and
    // collects its status and both output streams. Environment entries go to the child, as the
    // plug-in test does with VORNIQ_RESOURCES.
    Run render (std::vector<std::string> arguments, std::map<std::string, std::string> environment = {})
    {
        arguments.insert (arguments.begin(), "render");
        ChildProgram child (tool, { arguments, environment, {}, {} });
        Run run;
        // A wait that yields no status is recorded as -1.
        run.status = child.waitForExit (120000).value_or (-1);
        run.out = child.standardOutput();
        run.err = child.standardError();
        return run;
    }

    // Decoded samples of a WAV file; length stays -1 and channels empty when the file cannot be
    // opened or read as WAV.
    struct Samples
    {
        juce::int64 length = -1;
        std::vector<std::vector<int>> channels;
        // Largest absolute sample, scaled so that full scale is 1.0.
        float peak = 0.0f;
    };

    // Reads count samples from start on every channel as 32-bit integers; a negative count reads
    // from start to the end. Two calls over the same range of two files can then be compared
    // channel by channel.
    Samples readSamples (const std::string& path, juce::int64 start = 0, juce::int64 count = -1)
    {
        Samples samples;
        juce::File file (path);
        auto input = file.createInputStream();

        if (input == nullptr)
            return samples;

        juce::WavAudioFormat wav;
        // The reader is given ownership of the stream, hence the release.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));

        if (reader == nullptr)
            return samples;

        samples.length = reader->lengthInSamples;
        auto n = (int) (count < 0 ? reader->lengthInSamples - start : count);
        // Each buffer holds one sample more than is read; the extra one is cut off below, before
        // comparing or measuring.
        samples.channels.assign (reader->numChannels, std::vector<int> ((size_t) n + 1, 0));
        std::vector<int*> pointers;

        for (auto& channel : samples.channels)
            pointers.push_back (channel.data());

        // The list of channel pointers passed to read ends with a null entry after the last
        // channel.
        pointers.push_back (nullptr);
        reader->read (pointers.data(), (int) reader->numChannels, start, n, false);

        for (auto& channel : samples.channels)
        {
            // Trims each channel to exactly n samples, so equality checks cover only what was
            // read.
            channel.resize ((size_t) n);

            // Dividing by 2^31 maps the integer range onto -1 to 1; a peak of about 0.708 is -3
            // dB.
            for (auto x : channel)
                samples.peak = std::max (samples.peak, std::abs ((float) x / 2147483648.0f));
        }

        return samples;
    }
}

TEST (RenderVerb, WithoutEffectsCopiesTheTrimRangeExactly)
{
    ScratchFolder folder;
    auto output = folder / "copy.wav";
    // At 48000 Hz, 0.5 s and 1.7 s select samples 24000 up to 81600, which is 1.2 × 48000 = 57600
    // samples: the count the program reports and the length checked below.
    auto run = render ({ testMedia ("tone-16-48000-stereo.wav"), output, "--start", "0.5", "--end", "1.7" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("\"samples\": 57600"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("\"effects\": false"), std::string::npos) << run.out;

    auto rendered = readSamples (output);
    EXPECT_EQ (rendered.length, 57600);
    // With no effects the output must equal, sample for sample, the same 57600 samples read from
    // offset 24000 in the source.
    EXPECT_EQ (rendered.channels, readSamples (testMedia ("tone-16-48000-stereo.wav"), 24000, 57600).channels);
}

TEST (RenderVerb, AppliesPresetsAddsTheTailAndNormalises)
{
    ScratchFolder folder;
    auto output = folder / "hall.wav";
    auto run = render ({ testMedia ("tone-24-44100-stereo.wav"), output, "--reverb", "3", "--mastering", "6",
                         "--stereo", "9", "--normalise", "2" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("\"effects\": true"), std::string::npos) << run.out;

    // The effects add a tail of 4096 samples after three seconds of recording at 44100 Hz: 132300
    // + 4096 = 136396.
    EXPECT_EQ (readSamples (output).length, 3 * 44100 + 4096);

    // The recording's part (the tail is not measured for the peak) peaks at -3 dB.
    auto recordingPart = readSamples (output, 0, 3 * 44100);
    // 20·log10(peak) = -3 means a peak of about 0.708 of full scale, checked to within 0.01 dB.
    EXPECT_NEAR (20.0 * std::log10 (recordingPart.peak), -3.0, 0.01);
}

TEST (RenderVerb, RendersTheSoundOfAVideoPlayersFile)
{
    ScratchFolder folder;
    auto output = folder / "clip.wav";
    // Cutting the clip's sound from 1 s to 4 s leaves three seconds. At 48000 Hz that is 144000
    // samples, plus the same 4096-sample tail.
    auto run = render ({ testMedia ("clip-25.mov"), output, "--start", "1", "--end", "4", "--mastering", "7" });
    ASSERT_EQ (run.status, 0) << run.err;

    auto rendered = readSamples (output);
    EXPECT_EQ (rendered.length, 3 * 48000 + 4096);
    EXPECT_GT (rendered.peak, 0.5f);
    EXPECT_LE (rendered.peak, 0.9f);    // the limiter's ceiling
}

TEST (RenderVerb, WithoutPluginsPassesTheSoundUnchangedAndSaysSo)
{
    ScratchFolder resources, folder;
    // A resources folder whose Plugins folder holds only an empty file, so the program finds no
    // plug-ins there.
    writeTextFile (resources / "Plugins/.keep", "");
    auto output = folder / "plain.wav";
    auto run = render ({ testMedia ("tone-16-48000-mono.wav"), output, "--mastering", "8" },
                       { { "VORNIQ_RESOURCES", resources.path() } });

    // The run ends with status 1 and a warning, yet the output is still written and must match the
    // input sample for sample.
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.err.find ("no effect plug-ins found"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("passes unchanged"), std::string::npos) << run.err;
    EXPECT_EQ (readSamples (output).channels, readSamples (testMedia ("tone-16-48000-mono.wav")).channels);
}

TEST (RenderVerb, FailuresEndWithAMessageAndAStatus)
{
    ScratchFolder folder;
    writeTextFile (folder / "notes.wav", "not a recording");
    auto copy = folder / "take.wav";
    // The input is a copy, so the case that names it as both input and output cannot touch the
    // shared test media.
    ASSERT_TRUE (juce::File (testMedia ("tone-16-48000-stereo.wav")).copyFileTo (juce::File (copy)));
    auto original = readSamples (copy);

    struct Case { std::vector<std::string> arguments; int status; std::string message; };

    // Status 1 marks a run that failed on its files or the recording, and status 2 marks arguments
    // the verb refuses. Each case's message must appear on standard error.
    const Case cases[] =
    {
        { { folder / "missing.wav", folder / "out.wav" },                     1, "no such file" },
        { { folder / "notes.wav", folder / "out.wav" },                       1, "notes.wav" },
        { { copy, folder / "no folder/out.wav" },                             1, "Could not save" },
        { { copy, copy },                                                     1, "overwrite the input" },
        { { copy, folder / "out.wav", "--start", "9" },                       1, "outside the recording" },
        { { copy, folder / "out.wav", "--start", "2", "--end", "1" },         2, "end comes before the start" },
        { { copy, folder / "out.wav", "--reverb", "6" },                      2, "--reverb takes a preset from 1 to 5" },
        { { copy, folder / "out.wav", "--stereo", "8" },                      2, "--stereo takes a preset from 9 to 10" },
        { { copy, folder / "out.wav", "--normalise", "loud" },                2, "--normalise takes a mode" },
        { { copy, folder / "out.mp3" },                                       2, "must be a .wav file" },
        { { copy },                                                           2, "an input and an output" },
        { { copy, folder / "out.wav", "--wet" , "1" },                        2, "unknown option" },
    };

    for (const auto& c : cases)
    {
        auto run = render (c.arguments);
        EXPECT_EQ (run.status, c.status) << c.message;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
    }

    // No case, not even the one writing onto the input, may change the input copy.
    EXPECT_EQ (readSamples (copy).channels, original.channels);
}
