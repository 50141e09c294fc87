// A day with the camera, lived through the window from end to end: the camera is
// plugged in and the login agent starts Vorniq; two of its clips go into a new album;
// one is opened, stepped, trimmed, given a reverb and a mastering preset and saved as
// a movie into the library; the new clip is renamed, gets a poster frame and a
// snapshot; an old clip goes to the desktop's trash; the language becomes Japanese;
// and the next start finds everything where it was left, in Japanese. Its log and
// screenshots go to <build>/screenshots/acceptance.
#include "AppSession.h"
#include "CameraTestbed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace
{
    constexpr int barHeight = 41, editorHeight = 600 - 41 - 50, cx = 520;

    constexpr ContentPoint backButton { 20, 20 }, addButton { 979, 20 }, editButton { 1019, 20 }, settingsButton { 1019, 20 };
    constexpr ContentPoint modeBox { 120, barHeight + 24 };
    constexpr ContentPoint mixButton { cx, barHeight + 25 }, saveButton { 999, barHeight + 25 };
    constexpr ContentPoint trimStartButton { 40, barHeight + editorHeight - 35 };
    constexpr ContentPoint trimEndButton { 999, barHeight + editorHeight - 35 };
    constexpr ContentPoint reverbBox { cx - 230, barHeight + editorHeight - 30 };
    constexpr ContentPoint masteringBox { cx, barHeight + editorHeight - 30 };
    constexpr ContentPoint fileMenu { 24, -12 }, editMenu { 74, -12 };

    class ADayWithTheCamera : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            session.screenshotArea = "acceptance";
            std::filesystem::create_directories (session.home() + "/media");
            std::filesystem::create_directories (session.home() + "/Pictures");
            std::filesystem::copy (AppSession::testMedia ("app/camera"), cameraFolder(), std::filesystem::copy_options::recursive);
            std::filesystem::copy_file (AppSession::testMedia ("clip-25.mov"), oldClip());
            writeTextFile (session.home() + "/mountinfo",
                           "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                           "40 22 8:17 / " + cameraFolder() + " rw,nosuid,nodev shared:200 - vfat /dev/sdb1 rw\n");
            session.extraEnvironment["VORNIQ_MOUNTINFO"] = session.home() + "/mountinfo";
            oldClipId = session.addToLibrary ({ oldClip() }).at (0);
        }

        void TearDown() override
        {
            // The whole story's log beside its pictures.
            if (story.rfind (session.log()) == std::string::npos)
                keepLog();

            writeTextFile (std::string (VORNIQ_SCREENSHOT_DIR) + "/acceptance/log.txt",
                           story + "\n--- prompts\n" + session.promptLog());
        }

        std::string cameraFolder() const    { return session.home() + "/media/CAMERA"; }
        std::string oldClip() const         { return session.home() + "/media/harbour.mov"; }

        void pause (int ms)                 { AppSession::waitUntil ([] { return false; }, ms); }

        // Keeps what this run of the program logged before the next run starts.
        void keepLog()                      { story += session.log(); }

        // Steps forward picture by picture; each step is waited for in the log.
        void stepForward (int pictures)
        {
            for (int i = 0; i < pictures; ++i)
            {
                session.key ("Right");
                pause (80);
            }

            pause (600);
        }

        void selectTile (int index, int id)
        {
            session.markLog();
            session.click (tileCentre (index));
            ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (id))) << session.log();
        }

        CameraTestbed testbed;
        AppSession session;
        int oldClipId = 0;
        std::string story;
    };
}

TEST_F (ADayWithTheCamera, FromThePluggedCameraToAJapaneseRestart)
{
    auto library = session.libraryFolder();

    // The agent runs from login; the camera is plugged in and the agent starts Vorniq,
    // which opens on the camera's clips with their pictures.
    session.startAgent();
    SimulatedCamera camera;
    auto cameraSyspath = testbed.plug (camera);
    testbed.addDisk (cameraSyspath, SimulatedDisk());
    ASSERT_TRUE (session.adoptAgentsStart (60000));
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();
    pause (500);
    session.screenshot ("01-camera");

    // Two clips into a new album "Beach" (listed in the order of their paths: the
    // hidden folder's clip, the MP3, then CLIP0001.MOV and CLIP0002.MOV).
    session.click (tileCentre (2));
    session.click (tileCentre (3), 1, { "ctrl" });
    pause (300);
    session.addAnswers ({ "Beach", "OK" });
    session.markLog();
    session.click (addButton);
    ASSERT_TRUE (session.waitForLog ("add menu offers: Import Media..., Import to Album (New Album...")) << session.log();
    pause (300);
    session.key ("Down");
    session.key ("Down");
    session.key ("Right");
    pause (400);
    session.key ("Return");
    ASSERT_TRUE (session.waitForLog ("import done: 2 added", 60000)) << session.log() << session.promptLog();
    EXPECT_EQ (readFile (library + "CLIP0001.MOV"), readFile (cameraFolder() + "/DCIM/100CAM/CLIP0001.MOV"));

    // All Media: the old clip and the two copies.
    session.markLog();
    session.click (modeBox);
    pause (500);

    for (int i = 0; i < 3; ++i)
        session.key ("Up");

    session.key ("Return");
    ASSERT_TRUE (session.waitForLog ("browser mode: 1")) << session.log();
    ASSERT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();
    pause (500);
    session.screenshot ("02-all-media");

    // CLIP0001 opened, stepped, trimmed, "Jazz Club" and "Maximize", saved as a movie
    // into the library.
    session.markLog();
    session.doubleClick (tileCentre (1));
    ASSERT_TRUE (session.waitForLog ("CLIP0001.MOV in the video player")) << session.log();
    stepForward (5);
    session.markLog();

    for (int attempt = 0; attempt < 4 && session.logSinceMark().find ("edit mode: on") == std::string::npos; ++attempt)
    {
        session.click (editButton);
        session.waitForLog ("edit mode: on", 5000);
    }

    ASSERT_NE (session.logSinceMark().find ("edit mode: on"), std::string::npos) << session.log();
    session.key ("Home");
    pause (400);
    stepForward (10);
    session.click (trimStartButton);
    stepForward (30);
    session.markLog();
    session.click (trimEndButton);
    ASSERT_TRUE (session.waitForLog ("trim: ")) << session.log();

    session.click (mixButton);
    pause (300);
    session.markLog();
    session.chooseInBox (reverbBox, 2);
    EXPECT_TRUE (session.waitForLog ("preset: 2")) << session.log();
    session.chooseInBox (masteringBox, 1);
    EXPECT_TRUE (session.waitForLog ("preset: 6")) << session.log();
    session.screenshot ("03-edit-mix");

    auto saved = library + "Beach walk.mov";
    session.addAnswers ({ "Add new file to Library=on\tNormalize Selector=1\tresult=1", saved });
    session.markLog();
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + saved, 120000)) << session.log() << session.promptLog();
    ASSERT_TRUE (session.waitForLog ("import: added " + saved + " as ")) << session.log();
    ASSERT_TRUE (session.waitForLog ("grid: 4 tiles")) << session.log();
    auto addedLine = session.lastLogLine ("import: added " + saved + " as ").value_or ("");
    std::smatch found;
    ASSERT_TRUE (std::regex_search (addedLine, found, std::regex ("as (-?\\d+)$"))) << session.log();
    auto savedId = std::stoi (found[1]);
    pause (500);
    session.screenshot ("04-saved-into-the-library");

    // Renamed; a poster frame of its third picture; a snapshot exported.
    selectTile (3, savedId);
    session.addAnswers ({ "Sunset" });
    session.markLog();
    session.key ("F2");
    ASSERT_TRUE (session.waitForLog ("renamed " + saved + " to " + library + "Sunset.mov")) << session.log();

    session.markLog();
    session.doubleClick (tileCentre (3));
    ASSERT_TRUE (session.waitForLog ("Sunset.mov in the video player")) << session.log();
    stepForward (2);
    auto thumbnail = library + "Thumbnails/img" + std::to_string (savedId) + ".jpg";
    auto thumbnailBefore = readFile (thumbnail);
    session.markLog();
    session.pickFromMenu (editMenu, 1);
    ASSERT_TRUE (session.waitForLog ("poster frame: " + thumbnail)) << session.log();
    EXPECT_NE (readFile (thumbnail), thumbnailBefore);

    auto snapshot = session.home() + "/Pictures/sunset.jpg";
    session.addAnswers ({ snapshot });
    session.markLog();
    session.pickFromMenu (fileMenu, 1);
    ASSERT_TRUE (session.waitForLog ("snapshot: " + snapshot)) << session.log() << session.promptLog();
    session.screenshot ("05-player");
    session.markLog();
    session.click (backButton);
    ASSERT_TRUE (session.waitForLog ("closeVideo")) << session.log();
    pause (500);

    // The old clip removed, its file to the desktop's trash.
    selectTile (0, oldClipId);
    session.addAnswers ({ "Move to Trash=on\tresult=1" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForLog ("moved " + oldClip() + " to the trash")) << session.log();
    ASSERT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();
    pause (500);
    session.screenshot ("06-after-the-removal");

    // Japanese, chosen in the Preferences (the Settings button), for the next start.
    session.markLog();
    session.click (settingsButton);
    ASSERT_TRUE (session.waitForLog ("preferences shown")) << session.log();
    auto panel = AppSession::waitForDialog ("Preferences");
    ASSERT_FALSE (panel.empty()) << session.promptLog();
    AppSession::clickInWindow (panel, 178 + 20, 266 + 9);
    ASSERT_TRUE (session.waitForLog ("settings: language ja")) << session.log();
    EXPECT_TRUE (session.waitForPrompt ("info\t")) << session.promptLog();
    AppSession::runTool ({ "/usr/bin/import", "-window", panel, std::string (VORNIQ_SCREENSHOT_DIR) + "/acceptance/07-preferences.png" });
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, panel, "Preferences"));
    ASSERT_TRUE (session.waitForLog ("settings panel closed")) << session.log();

    session.quit();
    keepLog();
    testbed.unplug (cameraSyspath);
    EXPECT_EQ (session.setting ("language"), "ja");

    // The next start: everything where it was left, in Japanese.
    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();
    pause (800);
    session.screenshot ("08-the-next-start");
    session.markLog();
    session.click (editMenu);
    EXPECT_TRUE (session.waitForLog ("menu 編集: ")) << session.log();
    pause (300);
    session.screenshot ("09-the-edit-menu-in-japanese");
    session.key ("Escape");
    session.quit();
    keepLog();

    auto dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "CLIP0001.MOV", "CLIP0002.MOV", "Sunset.mov" })) << dump;
    EXPECT_EQ (namesInLibraryDump (dump, "Albums"), (std::vector<std::string> { "Beach" })) << dump;
    EXPECT_NE (dump.find ("\"thumburl\": \"" + thumbnail + "\""), std::string::npos) << dump;
    EXPECT_TRUE (std::filesystem::exists (library + "Sunset.mov"));
    EXPECT_FALSE (std::filesystem::exists (saved));
    EXPECT_EQ (AppSession::runTool ({ "/usr/bin/identify", "-format", "%m", snapshot }), "JPEG");
    EXPECT_FALSE (std::filesystem::exists (oldClip()));
    auto trash = session.home() + "/.local/share/Trash";
    EXPECT_NE (readFile (trash + "/info/harbour.mov.trashinfo").find ("Path=" + oldClip()), std::string::npos);
    EXPECT_EQ (readFile (trash + "/files/harbour.mov"), readFile (AppSession::testMedia ("clip-25.mov")));
}
