// vorniq-cli probe, frame and trim: a recording looked at, a picture taken from it and
// a range cut from it, each through the same players the program uses.
#include "cli/JsonText.h"
#include "cli/OpenMedia.h"
#include "cli/Verb.h"

#include "base/FileIdentity.h"
#include "base/FileReplacement.h"
#include "base/MediaFiles.h"
#include "editing/MediaExport.h"
#include "playback/VideoPlayer.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    // Declared ahead so that the registrations below can name them.
    int runProbe (const juce::StringArray& arguments);
    int runFrame (const juce::StringArray& arguments);
    int runTrim (const juce::StringArray& arguments);

    // Each verb is registered during static initialisation together with its usage line, under the
    // name that Verb::find uses below.
    const Verb::Registration probeRegistration ("probe", { "probe <media file>" }, runProbe);
    const Verb::Registration frameRegistration ("frame", { "frame <media file> <seconds> <out.png|out.jpg>" }, runFrame);
    const Verb::Registration trimRegistration ("trim",
                                               { "trim <in.mov|in.mp4> <start> <end> <out.mov|out.mp4> [--audio <file.wav>] [--print-args]" },
                                               runTrim);

    juce::String number (double value)
    {
        // Six decimals, then trailing zeros and the point trimmed off: 2.5 gives "2.500000" and
        // then "2.5", 3.0 gives "3", and 0.0 gives "0".
        return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    int runProbe (const juce::StringArray& arguments)
    {
        auto& verb = *Verb::find ("probe");

        if (arguments.size() != 1)
            return reportUsageError ("probe takes one media file", verb);

        auto file = fileFromArgument (arguments[0]);
        juce::String playerName;
        std::string error;
        // The player's name is filled in through the pointer, for the "player" key.
        auto player = openInProgramsPlayer (file, error, &playerName);

        if (player == nullptr)
            return reportFailure (file.getFullPathName() + ": " + juce::String (error));

        auto info = player->getMediaInfo();
        juce::MemoryOutputStream out;
        out << "{\n"
            << "  \"file\": " << JsonText::quoted (info.file.getFullPathName()) << ",\n"
            << "  \"player\": " << JsonText::quoted (playerName) << ",\n"
            << "  \"kind\": " << info.kind << ",\n"
            << "  \"duration\": " << number (info.duration) << ",\n"
            << "  \"widthOrBitDepth\": " << number (info.widthOrBitDepth) << ",\n"
            << "  \"heightOrSampleRate\": " << number (info.heightOrSampleRate) << ",\n"
            << "  \"sampleRate\": " << number (info.sampleRate) << ",\n"
            << "  \"bitsPerSample\": " << info.bitsPerSample << ",\n"
            << "  \"numChannels\": " << info.numChannels;

        // Only a VideoPlayer adds the frame duration in microseconds and the frame rate as a
        // quoted fraction, such as "25/1".
        if (auto* video = dynamic_cast<VideoPlayer*> (player.get()))
            out << ",\n  \"frameDurationUs\": " << (juce::int64) video->getFrameDurationUs() << ",\n"
                << "  \"frameRate\": " << JsonText::quoted (juce::String (video->getFrameRateNumerator()) + "/"
                                                            + juce::String (video->getFrameRateDenominator()));

        out << "\n}\n";
        std::cout << out.toString() << std::flush;
        // The player is closed only after the JSON has been written out.
        player->close();
        return ExitStatus::success;
    }

    int runFrame (const juce::StringArray& arguments)
    {
        auto& verb = *Verb::find ("frame");
        double seconds = 0.0;

        if (arguments.size() != 3)
            return reportUsageError ("frame takes a media file, a time and an output picture", verb);

        // The time is checked before any file is looked at, so a malformed time is a usage error.
        if (! parseSeconds (arguments[1], seconds))
            return reportUsageError ("not a time in seconds: \"" + arguments[1] + "\"", verb);

        auto input = fileFromArgument (arguments[0]);
        auto output = fileFromArgument (arguments[2]);
        std::unique_ptr<juce::ImageFileFormat> format;

        // The output's extension alone selects the encoder, png or jpg/jpeg, before the recording
        // is opened.
        if (output.hasFileExtension ("png"))
            format = std::make_unique<juce::PNGImageFormat>();
        else if (output.hasFileExtension ("jpg;jpeg"))
            format = std::make_unique<juce::JPEGImageFormat>();
        else
            return reportUsageError ("the picture must be a .png or .jpg file", verb);

        VideoPlayer player;
        std::string error;

        // The checks run from cheapest to dearest: the input's extension, then whether the output
        // names the input, then opening the file.
        if (! isMovieFile (input))
            return reportFailure (input.getFullPathName() + ": pictures come from .mov and .mp4 files");

        if (isSameFile (output, input))
            return reportFailure ("the picture would overwrite the recording \"" + input.getFullPathName() + "\"");

        if (! player.open (input, &error))
            return reportFailure (input.getFullPathName() + ": " + juce::String (error));

        player.setPosition (seconds);
        player.getNextVideoFrame(); // as the display would show it
        auto image = player.getCurrentFrameImage();

        // A frame that could not be produced is reported with the time exactly as it was typed.
        if (! image.isValid())
            return reportFailure (input.getFullPathName() + ": no picture at " + arguments[1] + " s");

        // Written beside the output and renamed over it once complete: a write that
        // fails leaves an earlier picture as it was.
        FileReplacement replacement (output);
        // The replacement's own setup can fail before anything is written, so its result is the
        // first thing checked.
        auto written = replacement.getCreationResult();

        if (written.wasOk())
        {
            juce::FileOutputStream stream (replacement.getFile());

            if (! stream.openedOk() || ! format->writeImageToStream (image, stream))
            {
                written = juce::Result::fail ("the picture could not be written");
            }
            else
            {
                stream.flush();
                // The stream is flushed before its status is read, so an error in the buffered
                // tail of the picture still fails the write.
                written = stream.getStatus();
            }
        }

        if (written.wasOk())
            written = replacement.commit();

        if (written.failed())
            return reportFailure ("cannot write \"" + output.getFullPathName() + "\": " + written.getErrorMessage());

        // The player's position after the read is printed, rather than the time that was
        // requested.
        std::cout << "{ \"position\": " << number (player.getPosition()) << " }\n" << std::flush;
        player.close();
        return ExitStatus::success;
    }

    int runTrim (const juce::StringArray& arguments)
    {
        auto& verb = *Verb::find ("trim");
        juce::StringArray positional;
        juce::File audio;
        bool printArguments = false;

        // Flags may appear anywhere among the four positional arguments. "--audio" takes the
        // argument that follows it, and "--print-args" may be repeated.
        for (int i = 0; i < arguments.size(); ++i)
        {
            if (arguments[i] == "--print-args")
                printArguments = true;
            else if (arguments[i] == "--audio" && i + 1 < arguments.size())
                audio = fileFromArgument (arguments[++i]);
            else if (arguments[i] == "--audio")
                return reportUsageError ("--audio needs a file", verb);
            else
                positional.add (arguments[i]);
        }

        double start = 0.0, end = 0.0;

        if (positional.size() != 4)
            return reportUsageError ("trim takes an input, a start, an end and an output", verb);

        // An end equal to the start is accepted; only an end before the start, or a time that does
        // not parse, is refused.
        if (! parseSeconds (positional[1], start) || ! parseSeconds (positional[2], end) || end < start)
            return reportUsageError ("the range must be two times in seconds, the end not before the start", verb);

        auto input = fileFromArgument (positional[0]);
        auto output = fileFromArgument (positional[3]);

        // The output's extension is checked before the input is opened, so a wrong output type
        // costs no decoding.
        if (! isMovieFile (output))
            return reportUsageError ("the output must be a .mov or .mp4 file", verb);

        // A default File means that no "--audio" was given; a named sound file must exist.
        if (audio != juce::File() && ! audio.existsAsFile())
            return reportFailure ("no such sound file: \"" + audio.getFullPathName() + "\"");

        VideoPlayer player;
        std::string error;

        if (! isMovieFile (input))
            return reportFailure (input.getFullPathName() + ": only .mov and .mp4 files are trimmed");

        if (! player.open (input, &error))
            return reportFailure (input.getFullPathName() + ": " + juce::String (error));

        // A start past the recording is refused, while an end past it is clamped: with a 10 s
        // recording, a range from 4 to 12 becomes 4 to 10.
        if (start > player.getDuration())
            return reportFailure ("the range starts after the end of the recording");

        player.setEndPosition (juce::jmin (end, player.getDuration()));
        player.setStartPosition (start);

        // The program's save with no effect and no normalisation: the range's pictures
        // by stream copy, and their sound from the range's first picture to the sample.
        EffectsChain chain;
        MediaExport exporter (player, chain);

        if (audio != juce::File())
            exporter.setSoundFile (audio);

        // The arguments are computed on every run, since their emptiness decides whether
        // "--print-args" prints or falls through to the export.
        auto toolArguments = exporter.getToolArguments (output, NormaliseMode::off, "<sound rendered from the range>.wav");

        if (printArguments && ! toolArguments.isEmpty())
        {
            std::cout << toolArguments.joinIntoString ("\n") << "\n" << std::flush;
            return ExitStatus::success;
        }

        // (A request the save refuses, with --print-args too, ends with its message.)
        auto result = juce::Result::ok();

        // With "--print-args" the export is called directly on this thread; otherwise it runs
        // inside runWhileDispatching.
        if (printArguments)
            result = exporter.exportTo (output, NormaliseMode::off);
        else
            runWhileDispatching ([&] { result = exporter.exportTo (output, NormaliseMode::off); });

        // Once the export has returned, by either path, the player's resources are released, then
        // the chain's, and the player is closed before the result is reported.
        player.releaseResources();
        chain.release();
        player.close();

        if (result.failed())
            return reportFailure (result.getErrorMessage());

        return ExitStatus::success;
    }
}
