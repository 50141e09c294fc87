// vorniq-cli trim, render and frame run as a new user would run them: a cut as exact
// as the program's save, and every way a write can go wrong ending with a message, a
// status and the recording and any earlier output as they were.
#include "ChildProgram.h"
#include "MediaProbe.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

namespace
{
    using namespace mediaProbe;

    struct Run
    {
        int status;
        std::string out, err;
    };

    Run runProgram (const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {})
    {
        ChildProgram::Options options;
        options.arguments = arguments;
        options.environment = environment;
        ChildProgram child (program, options);
        auto status = child.waitForExit (180000);
        // A child still running after the 180-second wait has no status and shows as -1, which no
        // expectation here accepts; its captured output is returned either way.
        return { status.value_or (-1), child.standardOutput(), child.standardError() };
    }

    Run runCli (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {})
    {
        return runProgram (std::string (VORNIQ_BIN_DIR) + "/vorniq-cli", arguments, environment);
    }

    // The tool under a shell that limits the size of files it may write, with the
    // signal for that ignored, so that writing past the limit fails with EFBIG.
    Run runCliWithFileSizeLimit (int limitKiB, const std::vector<std::string>& arguments)
    {
        // sh -c takes the word after the command as $0 and the rest as $@, so exec replaces the
        // shell with vorniq-cli, which keeps the limit and gets each argument unsplit, spaces
        // included.
        std::string command = "trap '' XFSZ; ulimit -f " + std::to_string (limitKiB) + "; exec \"$0\" \"$@\"";
        std::vector<std::string> shellArguments { "-c", command, std::string (VORNIQ_BIN_DIR) + "/vorniq-cli" };
        shellArguments.insert (shellArguments.end(), arguments.begin(), arguments.end());
        return runProgram ("/bin/sh", shellArguments);
    }

    std::string testMedia (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name).getFullPathName().toStdString();
    }

    class MediaVerbsTest : public ::testing::Test
    {
    protected:
        /** A copy of a test recording in the scratch folder, which a wrong write could harm. */
        juce::File copyOf (const char* name)
        {
            // EXPECT rather than ASSERT: gtest's fatal assertions only work in functions returning
            // void, and this one returns the copy.
            auto copy = folder.getChildFile (name);
            EXPECT_TRUE (juce::File (testMedia (name)).copyFileTo (copy));
            return copy;
        }

        std::string path (const juce::String& name) const
        {
            return folder.getChildFile (name).getFullPathName().toStdString();
        }

        juce::StringArray namesInFolder() const
        {
            juce::StringArray names;

            // Only files directly in the folder are listed, so the "sub" directory and anything
            // under it never appear.
            for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                names.add (file.getFileName());

            // Sorted case-sensitively so comparisons with a StringArray written in alphabetical
            // order do not depend on the order the file system lists them in.
            names.sort (false);
            return names;
        }

        ScratchFolder scratch;
        // Declared after scratch, so scratch exists before its path is read here.
        juce::File folder { juce::String (scratch.path()) };
    };
}

TEST_F (MediaVerbsTest, TrimCutsExactlyTheRangesPicturesAndSaysNothing)
{
    auto output = path ("cut.mov");
    auto run = runCli ({ "trim", testMedia ("clip-2997.mov"), "2.5", "5.5", output });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (run.out.empty()) << run.out;

    // From the picture at 2.5025 s, 90 of them: the tool's own cut held 92.
    EXPECT_EQ (countShownPictures (output), 90);
    // Source picture 75 is the first at or after 2.5 s: at 30000/1001 pictures a second it starts
    // at 75 × 1001 / 30000 = 2.5025 s.
    EXPECT_GT (psnr (decodePicture (output, 0), decodePicture (testMedia ("clip-2997.mov"), 75)), 45.0);
    // The cut's last picture, 89, matches source picture 75 + 89 = 164.
    EXPECT_GT (psnr (decodePicture (output, 89), decodePicture (testMedia ("clip-2997.mov"), 164)), 45.0);
    // 90 pictures last 90 × 1001 / 30000 = 3.003 s; the sound must match that to within one sample
    // at 48 kHz.
    EXPECT_NEAR (decodeSound (output).frames() / 48000.0, 3.003, 1.0 / 48000.0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("cut.mov"));
}

TEST_F (MediaVerbsTest, NoWriteReplacesTheRecordingItselfHoweverItIsNamed)
{
    // Copies in the scratch folder, so a write that wrongly lands on them harms no shared test
    // media; their bytes are kept to compare at the end.
    auto movie = copyOf ("clip-25.mov");
    auto sound = copyOf ("tone-16-48000-stereo.wav");
    auto movieBytes = readTextFile (movie.getFullPathName().toStdString());
    auto soundBytes = readTextFile (sound.getFullPathName().toStdString());

    // Each target names a recording another way: a symbolic link with a movie name, one with a
    // picture name, a hard link to the sound, and a folder for a path through "..".
    ASSERT_TRUE (movie.createSymbolicLink (folder.getChildFile ("link.mov"), true));
    ASSERT_TRUE (movie.createSymbolicLink (folder.getChildFile ("link.png"), true));
    ASSERT_EQ (::link (sound.getFullPathName().toRawUTF8(), path ("hard.wav").c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

    struct Case { std::vector<std::string> arguments; const char* what; };
    const Case cases[] =
    {
        { { "trim", movie.getFullPathName().toStdString(), "1", "2", path ("link.mov") }, "a cut through a link" },
        { { "trim", movie.getFullPathName().toStdString(), "1", "2", path ("sub/../clip-25.mov") }, "a cut through \"..\"" },
        { { "render", sound.getFullPathName().toStdString(), path ("hard.wav") }, "a render over a hard link" },
        { { "frame", movie.getFullPathName().toStdString(), "1", path ("link.png") }, "a picture through a link" },
    };

    // Each case must exit with status 1 and say the output is in use or would be overwritten;
    // either wording passes.
    for (const auto& c : cases)
    {
        auto run = runCli (c.arguments);
        EXPECT_EQ (run.status, 1) << c.what << ": " << run.err;
        EXPECT_TRUE (juce::String (run.err).containsIgnoreCase ("in use") || juce::String (run.err).contains ("overwrite"))
            << c.what << ": " << run.err;
    }

    EXPECT_TRUE (readTextFile (movie.getFullPathName().toStdString()) == movieBytes) << "the recording is whole";
    EXPECT_TRUE (readTextFile (sound.getFullPathName().toStdString()) == soundBytes) << "the recording is whole";
}

TEST_F (MediaVerbsTest, ACutThatFailsSaysSoAndLeavesAnEarlierOutputAsItWas)
{
    // out.mov is the earlier output most cases aim at; notes.wav is text named like a WAV, given
    // as --audio so that ffmpeg fails on it.
    auto earlier = folder.getChildFile ("out.mov");
    ASSERT_TRUE (earlier.replaceWithText ("an earlier cut"));
    auto notSound = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notSound.replaceWithText ("not a recording"));
    // A resources folder holding only an empty Plugins folder; pointed to by VORNIQ_RESOURCES, it
    // makes the tool report ffmpeg missing.
    ScratchFolder noTool;
    juce::File (noTool.path()).getChildFile ("Plugins").createDirectory();

    struct Case
    {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        const char* message;
    };

    // Failures covered: ffmpeg failing, ffmpeg missing, a missing folder, a range starting at a
    // recording's end, and a range of zero length, for trim and render alike.
    const Case cases[] =
    {
        { { "trim", testMedia ("clip-25.mov"), "1", "2", path ("out.mov"), "--audio", notSound.getFullPathName().toStdString() },
          {}, "ffmpeg tool failed" },
        { { "trim", testMedia ("clip-25.mov"), "1", "2", path ("out.mov") }, { { "VORNIQ_RESOURCES", noTool.path() } },
          "ffmpeg tool is missing" },
        { { "trim", testMedia ("clip-25.mov"), "1", "2", path ("no such folder/out.mov") }, {}, "cannot be written" },
        { { "trim", testMedia ("clip-25.mov"), "8", "9", path ("out.mov") }, {}, "starts at the end of the recording" },
        { { "trim", testMedia ("clip-25.mov"), "3", "3", path ("out.mov") }, {}, "is empty" },
        { { "render", testMedia ("clip-25.mov"), path ("out.wav"), "--start", "8" }, {}, "starts at the end of the recording" },
        { { "render", testMedia ("tone-16-48000-stereo.wav"), path ("out.wav"), "--start", "3" }, {}, "starts at the end of the recording" },
        { { "render", testMedia ("clip-25.mov"), path ("out.wav"), "--start", "2", "--end", "2" }, {}, "is empty" },
    };

    for (const auto& c : cases)
    {
        auto run = runCli (c.arguments, c.environment);
        EXPECT_EQ (run.status, 1) << c.message << ": " << run.err;
        // Matched as a substring of standard error, so wording around the message may change.
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
    }

    // After all eight failures the earlier out.mov still holds its text, and no out.wav or working
    // file was left.
    EXPECT_EQ (earlier.loadFileAsString(), "an earlier cut");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("notes.wav", "out.mov")) << "nothing else written, nothing left behind";
}

TEST_F (MediaVerbsTest, RenderAndFrameThatFailPartWayLeaveTheEarlierOutputWhole)
{
    auto picture = folder.getChildFile ("picture.png");
    auto sound = folder.getChildFile ("sound.wav");
    ASSERT_TRUE (picture.replaceWithText ("an earlier picture"));
    ASSERT_TRUE (sound.replaceWithText ("an earlier render"));

    // clip-1080's picture is a PNG of several megabytes, its sound none; clip-25's
    // sound is 1.5 MB: both run into a limit of 64 KiB.
    auto frame = runCliWithFileSizeLimit (64, { "frame", testMedia ("clip-1080.mov"), "1", picture.getFullPathName().toStdString() });
    // Under the limit the write fails part way, and the frame verb must report status 1.
    EXPECT_EQ (frame.status, 1) << frame.err;
    EXPECT_TRUE (frame.out.empty()) << "no position for a picture that was not written: " << frame.out;

    auto render = runCliWithFileSizeLimit (64, { "render", testMedia ("clip-25.mov"), sound.getFullPathName().toStdString() });
    EXPECT_EQ (render.status, 1) << render.err;

    // Both earlier outputs keep their text, and no partial or working file remains beside them.
    EXPECT_EQ (picture.loadFileAsString(), "an earlier picture");
    EXPECT_EQ (sound.loadFileAsString(), "an earlier render");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("picture.png", "sound.wav"));

    // Without the limit both replace their earlier output.
    auto whole = runCli ({ "frame", testMedia ("clip-1080.mov"), "1", picture.getFullPathName().toStdString() });
    ASSERT_EQ (whole.status, 0) << whole.err;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture).isValid());
}

TEST_F (MediaVerbsTest, AMuxKeepsTheSoundItWasGivenOrRefusesWhenThereIsNone)
{
    // One second of sound for a recording of eight.
    auto shortSound = path ("short.wav");
    // One second of a 440 Hz sine at 48 kHz, written by ffmpeg as 16-bit PCM.
    makeClip (shortSound, { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "pcm_s16le" });

    auto output = path ("mux.mov");
    // A 3-second cut given the 1-second sound: 3 s at 25 pictures a second is 75 pictures.
    auto kept = runCli ({ "trim", testMedia ("clip-25.mov"), "0", "3", output, "--audio", shortSound });
    ASSERT_EQ (kept.status, 0) << kept.err;
    EXPECT_EQ (countShownPictures (output), 75);
    EXPECT_EQ (codecOf (output, "a:0"), "pcm_s16le");
    // 48000 frames is exactly the second given: not padded to the cut's 3 s, not shortened.
    EXPECT_EQ (decodeSound (output).frames(), 48000u) << "all the sound it was given, and no more";

    // The sound file ends before the range starts: nothing to give.
    auto refused = runCli ({ "trim", testMedia ("clip-25.mov"), "2", "3", path ("none.mov"), "--audio", shortSound });
    EXPECT_EQ (refused.status, 1);
    EXPECT_NE (refused.err.find ("short.wav"), std::string::npos) << refused.err;
    EXPECT_FALSE (folder.getChildFile ("none.mov").exists());
}

TEST_F (MediaVerbsTest, ATimeThatIsNotAPlainNumberIsAWrongCommandLine)
{
    // Each string is refused as a trim start, a render end and a frame time alike: ranges,
    // repeated points, exponents, signs, hex, a lone point and an empty string all give status 2,
    // and none of the thirty runs writes a file.
    for (auto* time : { "1-2", "1..5", "1.2.3", "e", ".", "1e2", "-1", "+1", "0x10", "" })
    {
        auto trim = runCli ({ "trim", testMedia ("clip-25.mov"), time, "5", path ("out.mov") });
        EXPECT_EQ (trim.status, 2) << "\"" << time << "\": " << trim.err;
        auto render = runCli ({ "render", testMedia ("clip-25.mov"), path ("out.wav"), "--end", time });
        EXPECT_EQ (render.status, 2) << "\"" << time << "\": " << render.err;
        auto frame = runCli ({ "frame", testMedia ("clip-25.mov"), time, path ("out.png") });
        EXPECT_EQ (frame.status, 2) << "\"" << time << "\": " << frame.err;
    }

    EXPECT_TRUE (namesInFolder().isEmpty());

    // Accepted forms: a bare integer, a trailing point, a leading point and a trailing zero.
    for (auto* time : { "2", "2.", ".5", "2.50" })
        EXPECT_EQ (runCli ({ "trim", testMedia ("clip-25.mov"), time, "3", path ("out.mov"), "--print-args" }).status, 0) << time;
}

TEST_F (MediaVerbsTest, ProbeTellsAPhonesMp4FromAnMp3AndNamesWhatCannotBeRead)
{
    // status is the expected exit code; kind is the value expected under "kind" in the printed
    // JSON, and null marks a file that must be refused with its name in standard error.
    struct Case { const char* name; int status; const char* kind; };
    const Case cases[] = {
        { "clip-2997.mp4", 0, "2" },
        { "audio.mp3", 0, "1" },
        { "truncated-headerlast.mp4", 1, nullptr },
        { "garbage.mp3", 1, nullptr },
        { "sound-only.mp4", 1, nullptr },
    };

    for (auto& c : cases)
    {
        auto run = runCli ({ "probe", testMedia (c.name) });
        ASSERT_EQ (run.status, c.status) << c.name << ": " << run.err;

        if (c.kind == nullptr)
        {
            EXPECT_NE (run.err.find (c.name), std::string::npos) << run.err;
            continue;
        }

        // On success standard output is one JSON object; both readable files go to the "video"
        // player and differ only by kind.
        auto parsed = juce::JSON::parse (juce::String (run.out));
        EXPECT_EQ (parsed["kind"].toString(), c.kind) << run.out;
        EXPECT_EQ (parsed["player"].toString(), "video") << run.out;
    }
}

TEST_F (MediaVerbsTest, TrimWritesTheKindOfMovieItIsAsked)
{
    // The range's sound is rendered (as PCM) and goes into a MOV as it is, into an MP4,
    // which holds no PCM, as AAC; a whole recording keeps its own sound.
    struct Case { const char* input; double start, end; const char* output; const char* brand; const char* sound; };
    // "qt  " is the four-character major brand of a MOV, padded with two spaces; 0 to 20 s reaches
    // past the clip's end, and the upper-case extension must still give MP4.
    const Case cases[] = {
        { "clip-2997.mp4", 2.5, 5.5, "cut.mp4", "isom", "aac" },
        { "clip-2997.mp4", 2.5, 5.5, "cut.mov", "qt  ", "pcm_s16le" },
        { "pcm24.mov", 1.0, 3.0, "pcm.mp4", "isom", "aac" },
        { "clip-2997.mp4", 0.0, 20.0, "whole.MP4", "isom", "aac" },
    };

    for (auto& c : cases)
    {
        auto output = path (c.output);
        auto run = runCli ({ "trim", testMedia (c.input), juce::String (c.start).toStdString(),
                             juce::String (c.end).toStdString(), output });
        ASSERT_EQ (run.status, 0) << c.output << ": " << run.err;

        // ffprobe prints the major brand alone on a line, hence the newline in the expectation.
        auto brand = runTool ("ffprobe", { "-v", "error", "-show_entries", "format_tags=major_brand", "-of", "csv=p=0", output });
        EXPECT_EQ (brand.out, std::string (c.brand) + "\n") << c.output;

        // The end is clamped to the source's video length, so a range past the end counts only
        // pictures that exist.
        auto duration = std::min (c.end, probeSeconds (testMedia (c.input), "v:0", "duration")) - c.start;
        auto rate = probe (testMedia (c.input), "v:0", "avg_frame_rate") == "25/1" ? 25.0 : 30000.0 / 1001.0;
        // For clip-2997 from 2.5 to 5.5: first = round(74.93) = 75, end = round(164.84) = 165, so
        // 90 pictures, as in the first test.
        auto first = std::llround (c.start * rate);
        auto pictures = std::llround ((c.start + duration) * rate) - first;
        EXPECT_EQ (countShownPictures (output), pictures) << c.output;
        EXPECT_GT (psnr (decodePicture (output, 0), decodePicture (testMedia (c.input), first)), 45.0) << c.output;
        EXPECT_GT (psnr (decodePicture (output, pictures - 1), decodePicture (testMedia (c.input), first + pictures - 1)), 45.0)
            << c.output;
        EXPECT_EQ (codecOf (output, "a:0"), c.sound) << c.output;

        // The pictures' sound, or a whole recording's own; FFmpeg decodes AAC to the end
        // of the packet (1024 samples) in which the movie's edit ends.
        auto whole = first == 0 && pictures == countShownPictures (testMedia (c.input));
        // Otherwise the pictures' span in 48 kHz samples: 90 / 29.97 × 48000 = 144144.
        auto expected = whole ? (double) decodeSound (testMedia (c.input)).frames() : (double) pictures / rate * 48000.0;
        auto frames = (double) decodeSound (output).frames();
        EXPECT_GE (frames, expected - 1.0) << c.output;
        // One sample of slack either way; a cut with AAC may also run up to one 1024-sample packet
        // long.
        EXPECT_LE (frames, expected + (std::string (c.sound) == "aac" && ! whole ? 1024.0 : 1.0)) << c.output;
    }

    // A sound is no movie to cut, and a movie is cut into a movie.
    EXPECT_EQ (runCli ({ "trim", testMedia ("audio.mp3"), "0", "1", path ("x.mp4") }).status, 1);
    EXPECT_EQ (runCli ({ "trim", testMedia ("clip-2997.mp4"), "0", "1", path ("x.mp3") }).status, 2);
    EXPECT_FALSE (folder.getChildFile ("x.mp4").exists());
}
