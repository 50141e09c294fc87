// The effect plug-ins in a third-party host: Debian's Ardour 7 takes the built
// module as a user's workstation would. Its scanner finds the eight plug-ins, its
// windowless session tool (ardour7-lua) lists them, puts the Compressor, the Room
// and the Hall reverbs on a stereo track with every parameter set, and exports
// what the track makes of an input this test writes; the export must equal what
// the DSP library makes of the same input with the same settings.
//
// Everything happens in a scratch home (Ardour's plug-in cache, its settings and
// the export preset live there) with a copy of the bundle in a plug-in folder of
// its own (VST3_PATH). The session, its track and its export are set up so that
// nothing but the plug-ins touches the samples: see tests/plugins/ardour/.
#include <gtest/gtest.h>

#include "ChildProgram.h"

#include "plugins/dsp/EffectCatalogue.h"
#include "plugins/dsp/ScopedNoDenormals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    const std::string luaTool = "/usr/bin/ardour7-lua";
    const std::string ardourLibraries = "/usr/lib/ardour7";
    const std::string scanner = ardourLibraries + "/ardour-vst3-scanner";
    const std::string scripts = VORNIQ_ARDOUR_SCRIPTS_DIR;
    const std::string exportPresetId = "65d6c56f-ff03-4a54-ad70-c350cd5397a6";    // float-wav.preset

    constexpr int sampleRate = 48000;
    constexpr int programFrames = sampleRate * 9 / 4;       // 2.25 s of sound,
    constexpr int totalFrames = sampleRate * 3;             // then 0.75 s of silence for the tail
    // The dummy backend's period. The Hall's modulation is kept exact once a block,
    // so the reference cuts the sound into the blocks Ardour processes.
    constexpr int ardourBlockSize = 1024;

    // Each generous: a loaded two-core machine; Ardour starts in about two seconds.
    constexpr int childTimeoutMs = 180000;

    /** One plug-in of the chain and the values of all its parameters, by index. */
    struct Insert
    {
        std::string name;
        std::vector<double> values;
    };

    // The Compressor with a partial stereo link (so each channel has its own
    // detector), a fast attack and a middle release, then the Room reverb, then
    // the Hall, whose modulation follows Ardour's timeline. The values are exact
    // binary fractions, so Ardour's single-precision controls hold them unchanged.
    const std::vector<Insert> chain
    {
        { "Compressor", { 1.0, 0.5, 0.625, 0.25, 0.5 } },
        { "Room",       { 1.0, 0.5, 0.75, 0.25, 0.5 } },
        { "Hall",       { 1.0, 0.25, 0.5, 0.5, 0.375 } },
    };

    std::string chainText()
    {
        std::ostringstream text;

        for (const auto& insert : chain)
        {
            text << (&insert == &chain.front() ? "" : ";") << insert.name << "=";

            for (size_t i = 0; i < insert.values.size(); ++i)
                text << (i > 0 ? "," : "") << insert.values[i];
        }

        return text.str();
    }

    /** The input: loud and quiet stretches (so the compressor attacks and
        releases), a click, different sounds on the two sides, then silence. */
    juce::AudioBuffer<float> makeInput()
    {
        juce::AudioBuffer<float> input (2, totalFrames);
        input.clear();
        uint32_t noise = 12345;
        constexpr auto pi = juce::MathConstants<double>::pi;

        for (int i = 0; i < programFrames; ++i)
        {
            auto t = (double) i / sampleRate;
            auto loud = ((int) (t * 4.0) % 2) == 0;
            noise = noise * 1664525u + 1013904223u;
            auto hiss = ((double) (noise >> 8) / (double) (1u << 24) - 0.5) * 0.02;

            auto left = (loud ? 0.8 : 0.05) * (0.7 * std::sin (2.0 * pi * 220.0 * t) + 0.3 * std::sin (2.0 * pi * 3100.0 * t));
            auto right = 0.9 * (t / 2.25) * std::sin (2.0 * pi * 330.0 * t + 0.4) + hiss;

            input.setSample (0, i, (float) left);
            input.setSample (1, i, (float) right);
        }

        input.setSample (0, sampleRate / 10, 0.95f);
        input.setSample (1, sampleRate / 10, -0.95f);
        return input;
    }

    /** What the plug-ins do to the input in a host that runs them in single
        precision, as Ardour does: each plug-in takes the float samples as doubles,
        processes them in the DSP library and hands back floats; the next plug-in
        takes those floats. Parameter values reach the plug-ins through Ardour's
        float controls. */
    juce::AudioBuffer<float> referenceOutput (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> sound (input);
        effects::ScopedNoDenormals noDenormals;    // as the plug-ins process
        std::vector<double> left ((size_t) ardourBlockSize), right ((size_t) ardourBlockSize);

        for (const auto& insert : chain)
        {
            auto effect = effects::EffectCatalogue::create (insert.name);
            effect->prepare (sampleRate, ardourBlockSize);

            for (size_t i = 0; i < insert.values.size(); ++i)
                effect->setParameter ((int) i, (double) (float) insert.values[i]);

            for (int start = 0; start < sound.getNumSamples(); start += ardourBlockSize)
            {
                auto n = std::min (ardourBlockSize, sound.getNumSamples() - start);

                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = sound.getSample (0, start + i);
                    right[(size_t) i] = sound.getSample (1, start + i);
                }

                double* channels[] = { left.data(), right.data() };
                effect->process (channels, 2, n);

                for (int i = 0; i < n; ++i)
                {
                    sound.setSample (0, start + i, (float) left[(size_t) i]);
                    sound.setSample (1, start + i, (float) right[(size_t) i]);
                }
            }
        }

        return sound;
    }

    void writeMonoFloatWav (const fs::path& path, const juce::AudioBuffer<float>& buffer, int channel)
    {
        juce::File file (path.string());
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr) << path;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr) << path;
        stream.release();    // the writer owns it now

        const float* samples[] = { buffer.getReadPointer (channel) };
        ASSERT_TRUE (writer->writeFromFloatArrays (samples, 1, buffer.getNumSamples()));
    }

    /** A WAV file's samples, or an empty buffer. */
    juce::AudioBuffer<float> readWav (const fs::path& path, double& rate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path.string()).createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        double sum = 0.0;

        for (int i = start; i < end; ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

        return std::sqrt (sum / std::max (1, end - start));
    }

    std::set<std::string> linesAfter (const std::string& text, const std::string& prefix)
    {
        std::set<std::string> found;
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
            if (auto at = line.find (prefix); at != std::string::npos)
                found.insert (line.substr (at + prefix.size()));

        return found;
    }

    std::string describe (ChildProgram& child)
    {
        return "\n--- standard output ---\n" + child.standardOutput() + "\n--- standard error ---\n" + child.standardError();
    }

    /** How one run of an ardour7-lua script ended. */
    struct LuaRun
    {
        std::optional<int> status;    ///< nothing when it did not end in time
        std::string output;           ///< standard output
        std::string description;      ///< both outputs, for a failure message
    };

    /** Runs a script of tests/plugins/ardour with ardour7-lua. Ardour 7.3's session
        tool now and then dies of a damaged heap (malloc's checks abort it, or it
        crashes dropping its ports or its export profile at the end), on a session
        without any plug-in as much as with ours (valgrind finds nothing in the
        plug-ins, and the crashed stacks are all Ardour's own), so a
        run that ends by a signal is made again from a clean start (prepare clears
        what a run leaves), up to eight times. A script's own error or a hang
        fails at once. */
    LuaRun runLuaScript (const std::string& script, const std::map<std::string, std::string>& environment,
                         const std::function<void()>& prepare)
    {
        LuaRun run;

        for (int attempt = 1; attempt <= 8; ++attempt)
        {
            prepare();
            ChildProgram child (luaTool, { { scripts + "/" + script }, environment });
            run = { child.waitForExit (childTimeoutMs), child.standardOutput(), describe (child) };

            if (! run.status.has_value() || *run.status < 128)
                break;

            std::cout << script << ": Ardour ended by signal " << *run.status - 128 << " (run " << attempt
                      << "), once more" << std::endl;
        }

        return run;
    }
}

TEST (ArdourHost, ScansListsAndRunsThePluginsAsTheDspLibraryDoes)
{
    ASSERT_TRUE (fs::exists (luaTool) && fs::exists (scanner))
        << "Debian's ardour package is not installed (tools/install-deps installs it)";

    ScratchFolder scratch;
    const fs::path home = scratch / "home";
    const fs::path pluginFolder = scratch / "vst3";
    const fs::path bundle = pluginFolder / "VorniqEffects.vst3";
    const fs::path sessionDir = scratch / "host";
    const fs::path exportDir = scratch / "export";

    fs::create_directories (home / ".config/ardour7/export");
    fs::create_directories (exportDir);
    fs::create_directories (pluginFolder);
    fs::copy (fs::path (VORNIQ_PLUGINS_DIR) / "VorniqEffects.vst3", bundle, fs::copy_options::recursive);

    // Ardour keeps a plug-in's cache entry only while the cache file is newer than
    // the module, and stamps the cache in whole seconds: a module copied within the
    // second of the scan would count as changed since, and the session tool would
    // not offer it. So the copy is dated a few seconds back.
    const auto before = fs::file_time_type::clock::now() - std::chrono::seconds (5);

    for (const auto& entry : fs::recursive_directory_iterator (bundle))
        fs::last_write_time (entry.path(), before);

    for (auto* file : { "float-wav.format", "float-wav.preset" })
        fs::copy_file (fs::path (scripts) / file, home / ".config/ardour7/export" / file);

    const std::map<std::string, std::string> environment
    {
        { "HOME", home.string() },
        { "XDG_CONFIG_HOME", (home / ".config").string() },
        { "XDG_CACHE_HOME", (home / ".cache").string() },
        { "XDG_DATA_HOME", (home / ".local/share").string() },
        { "VST3_PATH", pluginFolder.string() },
        { "LD_LIBRARY_PATH", ardourLibraries },
        { "VQ_SESSION_DIR", sessionDir.string() },
        { "VQ_RATE", std::to_string (sampleRate) },
        { "VQ_FRAMES", std::to_string (totalFrames) },
        { "VQ_CHAIN", chainText() },
        { "VQ_INPUTS", "input-left.wav;input-right.wav" },
        { "VQ_PRESET", exportPresetId },
        { "VQ_EXPORT_DIR", exportDir.string() },
    };

    std::set<std::string> eight;

    for (auto name : effects::EffectCatalogue::names)
        eight.insert (std::string (name));

    // 1. Ardour's scanner: the eight plug-ins, into the scratch home's cache.
    {
        ChildProgram scan (scanner, { { "-v", bundle.string() }, environment });
        ASSERT_EQ (scan.waitForExit (childTimeoutMs), 0) << describe (scan);
        EXPECT_EQ (linesAfter (scan.standardError() + scan.standardOutput(), "Found Plugin: "), eight) << describe (scan);
        ASSERT_TRUE (fs::exists (home / ".cache/ardour7/vst")) << describe (scan);
    }

    // 2. The session: Ardour's plug-in manager lists the eight from its cache; the
    //    chain goes onto a stereo track.
    {
        auto make = runLuaScript ("make-session.lua", environment, [&] { fs::remove_all (sessionDir); });
        ASSERT_EQ (make.status, 0) << make.description;
        EXPECT_EQ (linesAfter (make.output, "plugin: "), eight) << make.description;
        ASSERT_NE (make.output.find ("session saved"), std::string::npos) << make.description;
    }

    // 3. The input, where the session's region looks for it.
    const auto input = makeInput();
    const auto audioFiles = sessionDir / "interchange" / sessionDir.filename() / "audiofiles";
    ASSERT_TRUE (fs::is_directory (audioFiles)) << audioFiles;
    writeMonoFloatWav (audioFiles / "input-left.wav", input, 0);
    writeMonoFloatWav (audioFiles / "input-right.wav", input, 1);

    // 4. Ardour exports the master bus.
    {
        auto render = runLuaScript ("export-session.lua", environment, [&]
        {
            fs::remove_all (exportDir);
            fs::create_directories (exportDir);
        });
        ASSERT_EQ (render.status, 0) << render.description;
        ASSERT_NE (render.output.find ("exported"), std::string::npos) << render.description;
    }

    std::vector<fs::path> exported;

    for (const auto& entry : fs::directory_iterator (exportDir))
        if (entry.path().extension() == ".wav")
            exported.push_back (entry.path());

    ASSERT_EQ (exported.size(), 1u) << "the export folder holds " << exported.size() << " WAV files";

    double exportRate = 0.0;
    const auto output = readWav (exported.front(), exportRate);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), totalFrames);
    ASSERT_EQ (exportRate, (double) sampleRate);

    // 5. The same input through the DSP library.
    const auto expected = referenceOutput (input);

    // The plug-ins did their work in Ardour: the sound is not the input, and the
    // room goes on sounding after the input has stopped.
    for (int c = 0; c < 2; ++c)
    {
        double changed = 0.0;

        for (int i = 0; i < programFrames; ++i)
            changed += std::pow ((double) output.getSample (c, i) - (double) input.getSample (c, i), 2.0);

        EXPECT_GT (std::sqrt (changed / programFrames), 0.5 * rms (input, c, 0, programFrames)) << "channel " << c;
        EXPECT_GT (rms (output, c, programFrames, programFrames + sampleRate / 10), 1.0e-3) << "channel " << c;
    }

    // Both sides run the same compiled DSP code in double precision on the same
    // float samples, with the same parameter values, and round to float at the
    // same places (each plug-in's output), so nothing may differ: the samples must
    // be identical, bit for bit. A difference means Ardour changed the sound around
    // the plug-ins (a gain, a fade, a pan law, dither, resampling, a delay for
    // latency) or handed them something else than it was told to.
    int worstChannel = 0, worstSample = 0, differing = 0;
    double largest = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < totalFrames; ++i)
        {
            auto difference = std::abs ((double) output.getSample (c, i) - (double) expected.getSample (c, i));

            if (difference > 0.0)
                ++differing;

            if (difference > largest)
            {
                largest = difference;
                worstChannel = c;
                worstSample = i;
            }
        }
    }

    std::cout << "Ardour against the DSP library: " << differing << " of " << 2 * totalFrames
              << " samples differ, the largest difference is " << largest << std::endl;

    EXPECT_EQ (differing, 0) << "the largest difference, " << largest << ", at channel " << worstChannel
                             << ", sample " << worstSample << ": Ardour " << output.getSample (worstChannel, worstSample)
                             << ", the DSP library " << expected.getSample (worstChannel, worstSample)
                             << ", input " << input.getSample (worstChannel, worstSample);
}
