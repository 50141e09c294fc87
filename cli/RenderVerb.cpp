// vorniq-cli render: a recording's trim range through the effect presets into a WAV
// file, with the player the program would use and the same render as the program's
// save, so that recordings can be processed in batches.
#include "cli/JsonText.h"
#include "cli/OpenMedia.h"
#include "cli/Verb.h"

#include "base/FileIdentity.h"
#include "base/ResourcePaths.h"
#include "editing/MediaExport.h"

#include <iostream>

namespace
{
    // Declared ahead so that the registration below can name it before its definition.
    int runRender (const juce::StringArray& arguments);

    // Registered during static initialisation, before main. The help and this verb's usage errors
    // print each usage line with the tool's name in front, so the second line's leading spaces
    // keep its options under the first line's.
    const Verb::Registration renderRegistration ("render",
        { "render <in> <out.wav> [--start <s>] [--end <s>] [--reverb <1..5>] [--mastering <6..8>]",
          "       [--stereo <9|10>] [--normalise <0..4>]   (0 off, 1 0 dB, 2 -3 dB, 3 -6 dB, 4 mute)" },
        runRender);

    // Only unsigned decimal digits pass after trimming, so "-1", "+3" and "2.0" fail while " 07 "
    // gives 7. value is written before the range check, so on a false return it may hold a number
    // outside low..high.
    bool parseWhole (const juce::String& text, int low, int high, int& value)
    {
        auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
            return false;

        value = trimmed.getIntValue();
        return value >= low && value <= high;
    }

    // Reads the written file back to report its length in sample frames, or -1 when it cannot be
    // opened or read as WAV. The stream is released to the reader, and the true argument has it
    // deleted when no reader is made.
    juce::int64 lengthOfWav (const juce::File& file)
    {
        auto input = file.createInputStream();

        if (input == nullptr)
            return -1;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    int runRender (const juce::StringArray& arguments)
    {
        auto& verb = *Verb::find ("render");
        juce::StringArray positional;
        // An end of -1 means that no --end was given; it is replaced by the recording's duration
        // once the player has opened it.
        double start = 0.0, end = -1.0;
        int normaliseMode = NormaliseMode::off;
        juce::Array<int> presets;

        // Options and positional arguments may come in any order. Each option takes the next
        // argument as its value whatever it looks like, so "--start --end" reads "--end" as a time
        // and fails.
        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if (! argument.startsWith ("--"))
            {
                positional.add (argument);
                continue;
            }

            if (i + 1 >= arguments.size())
                return reportUsageError (argument + " needs a value", verb);

            const auto& value = arguments[++i];
            int number = 0;

            if (argument == "--start")
            {
                if (! parseSeconds (value, start))
                    return reportUsageError ("not a time in seconds: \"" + value + "\"", verb);
            }
            else if (argument == "--end")
            {
                if (! parseSeconds (value, end))
                    return reportUsageError ("not a time in seconds: \"" + value + "\"", verb);
            }
            else if (argument == "--reverb" || argument == "--mastering" || argument == "--stereo")
            {
                // Each effect group has its own range of preset numbers: reverb 1 to 5, mastering
                // 6 to 8, stereo 9 to 10.
                auto low = argument == "--reverb" ? 1 : argument == "--mastering" ? 6 : 9;
                auto high = argument == "--reverb" ? 5 : argument == "--mastering" ? 8 : 10;

                if (! parseWhole (value, low, high, number))
                    return reportUsageError (argument + " takes a preset from " + juce::String (low) + " to "
                                             + juce::String (high), verb);

                // Presets are kept in the order given and handed to the chain in that order; a
                // repeated option adds its preset again.
                presets.add (number);
            }
            else if (argument == "--normalise")
            {
                if (! parseWhole (value, 0, 4, normaliseMode))
                    return reportUsageError ("--normalise takes a mode from 0 to 4", verb);
            }
            else
            {
                return reportUsageError ("unknown option " + argument, verb);
            }
        }

        if (positional.size() != 2)
            return reportUsageError ("render takes an input and an output file", verb);

        auto input = fileFromArgument (positional[0]);
        auto output = fileFromArgument (positional[1]);

        if (! output.hasFileExtension ("wav"))
            return reportUsageError ("the output must be a .wav file", verb);

        if (! input.existsAsFile())
            return reportFailure ("no such file: \"" + input.getFullPathName() + "\"");

        if (isSameFile (output, input))
            return reportFailure ("the output would overwrite the input \"" + input.getFullPathName() + "\"");

        std::string error;
        auto player = openInProgramsPlayer (input, error);

        if (player == nullptr)
            return reportFailure (input.getFullPathName() + ": " + juce::String (error));

        // A video without a sound stream opens like any other, and the render would
        // then fail on a WAV file of no channels.
        auto info = player->getMediaInfo();

        if (info.numChannels <= 0 || info.sampleRate <= 0.0)
            return reportFailure (input.getFullPathName() + ": the recording has no sound, so there is nothing to render");

        auto duration = player->getDuration();

        // Example: for a 12.5 s recording with no --end the range is 0 to 12.5 s, and --start 13
        // then fails as outside the recording.
        if (end < 0.0)
            end = duration;

        // The 1e-9 s tolerance accepts an end a hair past the duration: with 12.5 s, 12.5000000001
        // passes while 12.5001 fails.
        if (start > duration || end > duration + 1.0e-9)
            return reportFailure ("the range " + juce::String (start) + " to " + juce::String (end)
                                  + " s lies outside the recording (" + juce::String (duration) + " s)");

        // Reached only once both times are known to lie inside the recording.
        if (end < start)
            return reportUsageError ("the end comes before the start", verb);

        player->setEndPosition (end);
        player->setStartPosition (start);

        // The chain of the program's own plug-in folder, prepared as a device would
        // be before the presets are chosen.
        EffectsChain chain;
        // 4096 goes in as the block size, the argument through which the program's audio path
        // passes the device's samples per block; the sample rate is the recording's own.
        chain.prepare (4096, info.sampleRate);

        // Without plug-ins the render still runs with the sound passing through; the missing
        // effects change only the exit status at the end, and only when presets were asked for.
        auto pluginsMissing = ! chain.isInitialised();

        if (pluginsMissing)
            std::cerr << "vorniq-cli: no effect plug-ins found in \"" << getPluginsPath()
                      << "\": the sound passes unchanged\n" << std::flush;

        for (auto preset : presets)
            chain.setPreset (preset);

        // The program's save, on a worker thread as the program's exporter runs it.
        MediaExport exporter (*player, chain);
        auto result = juce::Result::ok();
        // result is written on the worker thread and read here only after runWhileDispatching has
        // joined that thread.
        runWhileDispatching ([&] { result = exporter.exportTo (output, normaliseMode); });
        // The player and the chain are released and the player is closed before the result is
        // looked at, so the same clean-up follows a failed render.
        player->releaseResources();
        chain.release();
        player->close();

        if (result.failed())
            return reportFailure (result.getErrorMessage());

        // The JSON report is written only after a successful render. "samples" is read back from
        // the file just written, so it is -1 when that file cannot be read as WAV.
        std::cout << "{\n"
                  << "  \"output\": " << JsonText::quoted (output.getFullPathName()) << ",\n"
                  << "  \"samples\": " << lengthOfWav (output) << ",\n"
                  << "  \"sampleRate\": " << info.sampleRate << ",\n"
                  << "  \"channels\": " << info.numChannels << ",\n"
                  << "  \"bitsPerSample\": " << info.bitsPerSample << ",\n"
                  << "  \"effects\": " << (chain.isActive() ? "true" : "false") << ",\n"
                  << "  \"normalise\": " << normaliseMode << "\n"
                  << "}\n" << std::flush;

        // By now the report has been printed, yet the exit status still says that the presets
        // asked for were not applied.
        if (pluginsMissing && ! presets.isEmpty())
            return reportFailure ("the effects were not applied");

        return ExitStatus::success;
    }
}
