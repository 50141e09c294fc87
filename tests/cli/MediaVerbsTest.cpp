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

            for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                names.add (file.getFileName());

            names.sort (false);
            return names;
        }

        ScratchFolder scratch;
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
    EXPECT_GT (psnr (decodePicture (output, 0), decodePicture (testMedia ("clip-2997.mov"), 75)), 45.0);
    EXPECT_GT (psnr (decodePicture (output, 89), decodePicture (testMedia ("clip-2997.mov"), 164)), 45.0);
    EXPECT_NEAR (decodeSound (output).frames() / 48000.0, 3.003, 1.0 / 48000.0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("cut.mov"));
}

TEST_F (MediaVerbsTest, NoWriteReplacesTheRecordingItselfHoweverItIsNamed)
{
    auto movie = copyOf ("clip-25.mov");
    auto sound = copyOf ("tone-16-48000-stereo.wav");
    auto movieBytes = readTextFile (movie.getFullPathName().toStdString());
    auto soundBytes = readTextFile (sound.getFullPathName().toStdString());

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
    auto earlier = folder.getChildFile ("out.mov");
    ASSERT_TRUE (earlier.replaceWithText ("an earlier cut"));
    auto notSound = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notSound.replaceWithText ("not a recording"));
    ScratchFolder noTool;
    juce::File (noTool.path()).getChildFile ("Plugins").createDirectory();

    struct Case
    {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        const char* message;
    };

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
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
    }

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
    EXPECT_EQ (frame.status, 1) << frame.err;
    EXPECT_TRUE (frame.out.empty()) << "no position for a picture that was not written: " << frame.out;

    auto render = runCliWithFileSizeLimit (64, { "render", testMedia ("clip-25.mov"), sound.getFullPathName().toStdString() });
    EXPECT_EQ (render.status, 1) << render.err;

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
    makeClip (shortSound, { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "pcm_s16le" });

    auto output = path ("mux.mov");
    auto kept = runCli ({ "trim", testMedia ("clip-25.mov"), "0", "3", output, "--audio", shortSound });
    ASSERT_EQ (kept.status, 0) << kept.err;
    EXPECT_EQ (countShownPictures (output), 75);
    EXPECT_EQ (codecOf (output, "a:0"), "pcm_s16le");
    EXPECT_EQ (decodeSound (output).frames(), 48000u) << "all the sound it was given, and no more";

    // The sound file ends before the range starts: nothing to give.
    auto refused = runCli ({ "trim", testMedia ("clip-25.mov"), "2", "3", path ("none.mov"), "--audio", shortSound });
    EXPECT_EQ (refused.status, 1);
    EXPECT_NE (refused.err.find ("short.wav"), std::string::npos) << refused.err;
    EXPECT_FALSE (folder.getChildFile ("none.mov").exists());
}

TEST_F (MediaVerbsTest, ATimeThatIsNotAPlainNumberIsAWrongCommandLine)
{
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

    for (auto* time : { "2", "2.", ".5", "2.50" })
        EXPECT_EQ (runCli ({ "trim", testMedia ("clip-25.mov"), time, "3", path ("out.mov"), "--print-args" }).status, 0) << time;
}
