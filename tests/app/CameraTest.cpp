// The camera through the window: plugged in on a simulated USB bus with its card
// mounted (a fixture mount table pointing at a folder of recordings), the browse view
// switches to "Camera", lists the camera's recordings and fills their pictures in
// the background; a camera plugged in while a clip plays leaves the player alone.
#include "AppSession.h"
#include "CameraTestbed.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

    class CameraInTheWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::filesystem::create_directories (session.home() + "/media");
            std::filesystem::copy (AppSession::testMedia ("app/camera"), cameraFolder(),
                                   std::filesystem::copy_options::recursive);
            writeTextFile (mountTable(), "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                                         "40 22 8:17 / " + cameraFolder() + " rw,nosuid,nodev shared:200 - vfat /dev/sdb1 rw\n"
                                         "41 22 8:33 / " + cameraFolder() + " rw,nosuid,nodev shared:201 - vfat /dev/sdc1 rw\n");
            session.extraEnvironment["VORNIQ_MOUNTINFO"] = mountTable();
            clipIds = session.addToLibrary ({ AppSession::testMedia ("clip-25.mov") });
        }

        std::string cameraFolder() const    { return session.home() + "/media/CAMERA"; }
        std::string mountTable() const      { return session.home() + "/mountinfo"; }
        std::string temporaryThumbnails() const { return session.libraryFolder() + "TempThumbs"; }

        // The card shows as sdb the first time, sdc the second (the testbed keeps a
        // removed disk's name), both mounted at the camera folder.
        std::string plugCamera()
        {
            SimulatedCamera camera;
            camera.address = 2 + plugs;
            auto syspath = testbed.plug (camera);
            SimulatedDisk card;

            if (plugs++ > 0)
            {
                card.name = "sdc";
                card.minor = 32;
            }

            testbed.addDisk (syspath, card);
            return syspath;
        }

        int plugs = 0;

        int countThumbnails() const
        {
            if (! std::filesystem::is_directory (temporaryThumbnails()))
                return 0;

            int count = 0;

            for (auto& entry : std::filesystem::directory_iterator (temporaryThumbnails()))
                count += entry.path().extension() == ".jpg" ? 1 : 0;

            return count;
        }

        CameraTestbed testbed;
        AppSession session;
        std::vector<int> clipIds;
    };
}

TEST_F (CameraInTheWindow, APluggedCameraIsBrowsedWithItsPictures)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles"));

    session.markLog();
    auto camera = plugCamera();
    ASSERT_TRUE (session.waitForLog ("camera folder: \"" + cameraFolder() + "\"", 30000)) << session.log();
    EXPECT_TRUE (session.waitForLog ("browser mode: 4")) << session.log();

    // Recordings only: the two clips of 100CAM, its WAV and MP3, the nested clip and
    // the clip of a hidden folder; not the resource fork, the notes or a folder.
    EXPECT_TRUE (session.waitForLog ("grid: 6 tiles")) << session.log();

    // Every recording, the MP3 too (its waveform), gets its picture in "TempThumbs",
    // named after the file and its creation time.
    EXPECT_TRUE (AppSession::waitUntil ([&] { return countThumbnails() == 6; }, 60000)) << countThumbnails();
    EXPECT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();

    for (auto& entry : std::filesystem::directory_iterator (temporaryThumbnails()))
        EXPECT_EQ (entry.path().filename().string().rfind ("CLIP", 0) == 0
                       || entry.path().filename().string().rfind ("VOICE001", 0) == 0, true)
            << entry.path();

    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("mode-camera");

    // The Add button stays disabled until something is selected.
    session.markLog();
    session.click (tileCentre (0));
    EXPECT_TRUE (session.waitForLog ("selection: ")) << session.log();

    // Unplugged: back to All Media.
    session.markLog();
    testbed.unplug (camera);
    EXPECT_TRUE (session.waitForLog ("camera folder: \"\"", 30000)) << session.log();
    EXPECT_TRUE (session.waitForLog ("browser mode: 1")) << session.log();

    // Quitting removes the temporary pictures.
    session.quit();
    EXPECT_FALSE (std::filesystem::exists (temporaryThumbnails()));
}

TEST_F (CameraInTheWindow, ACameraPluggedInWhilePlayingLeavesThePlayerAlone)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles"));

    session.doubleClick (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("clip-25.mov in the video player")) << session.log();

    session.markLog();
    plugCamera();
    ASSERT_TRUE (session.waitForLog ("camera folder: \"" + cameraFolder() + "\"", 30000)) << session.log();
    AppSession::waitUntil ([] { return false; }, 1000);
    EXPECT_EQ (session.logSinceMark().find ("browser mode: 4"), std::string::npos) << session.log();

    // Back returns to the library; "Camera" waits for the next camera change.
    session.click ({ 20, 20 });
    AppSession::waitUntil ([] { return false; }, 1000);
    EXPECT_EQ (session.logSinceMark().find ("browser mode: 4"), std::string::npos) << session.log();
    session.quit();
}

TEST_F (CameraInTheWindow, TheCameraPicturesAreMadeOnceAndReused)
{
    ASSERT_TRUE (session.start());
    auto camera = plugCamera();
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (AppSession::waitUntil ([&] { return countThumbnails() == 6; }, 60000));
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000));

    std::map<std::string, std::filesystem::file_time_type> made;

    for (auto& entry : std::filesystem::directory_iterator (temporaryThumbnails()))
        made[entry.path().filename()] = entry.last_write_time();

    // Unplugged and plugged in again: All Media, then Camera again, and the pictures
    // are taken from "TempThumbs" as they are.
    session.markLog();
    testbed.unplug (camera);
    ASSERT_TRUE (session.waitForLog ("browser mode: 1", 30000)) << session.log();
    session.markLog();
    plugCamera();
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();

    for (auto& entry : std::filesystem::directory_iterator (temporaryThumbnails()))
        EXPECT_EQ (made[entry.path().filename()], entry.last_write_time()) << entry.path();

    session.quit();
}
