// Recordings as phones, cameras and voice recorders write them, dropped on the real
// window: each is imported with its picture (a phone clip held upright gets an
// upright one; a voice memo of ten minutes its waveform) and the library read back
// from disk holds them all.
#include "AppSession.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <filesystem>

namespace
{
    // Runs ffmpeg with the given arguments after fixed flags that silence the banner and routine
    // output, keep it from reading stdin and let it overwrite. The test then fails unless the last
    // argument, taken as the output path, exists.
    void make (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { "/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
        command.insert (command.end(), arguments.begin(), arguments.end());
        AppSession::runTool (command, 120000);
        ASSERT_TRUE (std::filesystem::exists (arguments.back())) << arguments.back();
    }
}

TEST (RealRecordingsImport, PhoneCameraAndVoiceRecordingsDroppedOnTheGridAreImportedWithTheirPictures)
{
    AppSession session;
    auto media = session.home() + "/media";
    std::filesystem::create_directories (media);

    // Four seconds of a 320x180 test picture at 30 frames a second. These are lavfi inputs that
    // the clips below reuse.
    const std::vector<std::string> pictures { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4" };
    const std::vector<std::string> sound { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4" };
    // Takes the first list by value, so joining never changes the shared pictures and sound lists.
    auto with = [] (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    // Both inputs run 4 seconds, so -shortest gives a 4-second clip with picture and sound.
    make (with (with (pictures, sound), { "-c:v", "libx264", "-c:a", "aac", "-shortest", media + "/landscape.mov" }));
    // Copies the streams without re-encoding and only tags the video as rotated by 90. A reader
    // that honours the tag sees a 180x320 picture.
    make ({ "-i", media + "/landscape.mov", "-c", "copy", "-metadata:s:v:0", "rotate=90", media + "/upright.mov" });
    // The filter keeps the first second, the last second and every third frame between them. With
    // vfr, the frames keep those uneven times.
    make ({ "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4,select='lt(t\\,1)+gte(t\\,3)+not(mod(n\\,3))'",
            "-c:v", "libx264", "-fps_mode", "vfr", media + "/dark.mov" });
    // All three inputs are mapped: one video track and two sound tracks, at 440 and 550 Hz.
    make (with (with (with (pictures, sound), { "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=48000:duration=4" }),
                { "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "aac", "-shortest", media + "/two-tracks.mov" }));
    make ({ "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=30", "-c:a", "aac", media + "/memo-30s.m4a" });
    // Ten minutes of sound only, encoded at 64k.
    make ({ "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=600", "-c:a", "aac", "-b:a", "64k",
            media + "/memo-10min.m4a" });
    // The landscape clip served only as the source for upright.mov, so it is not among the files
    // dropped.
    std::filesystem::remove (media + "/landscape.mov");

    const std::vector<std::string> names { "upright.mov", "dark.mov", "two-tracks.mov", "memo-30s.m4a", "memo-10min.m4a" };
    std::vector<std::string> files;

    for (auto& name : names)
        files.push_back (media + "/" + name);

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();
    // Queues an "OK" answer for any question the import puts.
    session.addAnswers ({ "OK" });
    session.markLog();
    ASSERT_TRUE (session.dropFiles (files, { 400, 300 }));
    // The ten-minute memo's waveform is part of the import, hence the longer wait.
    ASSERT_TRUE (session.waitForLog ("import done: 5 added", 120000)) << session.log() << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("grid: 5 tiles")) << session.log();
    EXPECT_EQ (session.promptLog().find ("Error importing file."), std::string::npos) << session.promptLog();
    // The condition is never true, so this is a plain pause of 800 before the screenshot.
    AppSession::waitUntil ([] { return false; }, 800);
    session.screenshot ("real-recordings-imported");
    session.quit();

    // Read back from disk: every file, each with its picture, the upright clip's upright.
    auto library = juce::JSON::parse (juce::String (session.dumpLibrary()));
    auto* assets = library["Assets"].getArray();
    ASSERT_NE (assets, nullptr);
    ASSERT_EQ (assets->size(), 5);

    // A picture matches when its width and height keep the expected ratio. For example, 90x160
    // passes the upright check, since 90*320 = 160*180 = 28800. The landscape clips need 320:180,
    // and the memo waveforms need 1024:570.
    for (int i = 0; i < 5; ++i)
    {
        auto& asset = assets->getReference (i);
        SCOPED_TRACE (asset["name"].toString());
        // The assets are expected in the same order as the files were dropped.
        EXPECT_EQ (asset["url"].toString().toStdString(), files[(size_t) i]);
        auto picture = juce::ImageFileFormat::loadFrom (juce::File (asset["thumburl"].toString()));
        ASSERT_TRUE (picture.isValid());

        // (The upright clip comes first: a picture of a later one must not keep its size.)
        if (i == 0)
            EXPECT_EQ (picture.getWidth() * 320, picture.getHeight() * 180) << picture.getWidth() << " x " << picture.getHeight();
        else if (i < 3)
            EXPECT_EQ (picture.getWidth() * 180, picture.getHeight() * 320) << picture.getWidth() << " x " << picture.getHeight();
        else
            EXPECT_EQ (picture.getWidth() * 570, picture.getHeight() * 1024) << picture.getWidth() << " x " << picture.getHeight();
    }
}
