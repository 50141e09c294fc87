// The camera's thumbnail thread: the names in "TempThumbs/", the picture of each kind
// of file, reuse without a second decode, results handed back in order on the message
// thread, and stops and restarts.
#include "browser/ThumbnailUpdater.h"
#include "library/AlbumAsset.h"
#include "library/FileAsset.h"

#include "ChildProgram.h"
#include "MessageLoop.h"
#include "../playback/ReferenceFrames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::File testMedia (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    struct Result
    {
        int id;
        juce::File thumbnail;
        bool onMessageThread;
    };

    class ThumbnailUpdaterTest : public ::testing::Test
    {
    protected:
        // A camera file made from a test medium under the camera's kind of name.
        juce::File cameraFile (const char* name, const char* medium)
        {
            auto file = camera.getChildFile (name);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (testMedia (medium).copyFileTo (file)) << medium;
            return file;
        }

        juce::File tempThumbs() const    { return juce::File (libraryPath + "TempThumbs"); }

        // Starts a run over files with ids 1, 2, ... and records what comes back.
        void start (const std::vector<juce::File>& files)
        {
            std::vector<ThumbnailUpdater::Job> jobs;

            for (size_t i = 0; i < files.size(); ++i)
                jobs.push_back ({ (int) i + 1, files[i] });

            updater.start (libraryPath, jobs, [this] (int id, const juce::File& thumbnail)
            {
                results.push_back ({ id, thumbnail, juce::MessageManager::getInstance()->isThisTheMessageThread() });
            });
        }

        bool runUntilResults (size_t count, int timeoutMs = 120000)
        {
            return runMessageLoopUntil ([&] { return results.size() >= count; }, timeoutMs);
        }

        bool runUntilIdle (int timeoutMs = 120000)
        {
            return runMessageLoopUntil ([&] { return ! updater.isRunning(); }, timeoutMs);
        }

        void TearDown() override
        {
            updater.stop (200);
            runUntilIdle();
        }

        ScratchFolder scratch;
        juce::File root { juce::String (scratch.path()) };
        juce::File camera { root.getChildFile ("CAMERA/DCIM") };
        juce::String libraryPath { root.getChildFile ("Media").getFullPathName() + "/" };
        ThumbnailUpdater updater;
        std::vector<Result> results;
    };
}

TEST_F (ThumbnailUpdaterTest, TheThumbnailIsNamedAfterTheFileAndItsCreationTime)
{
    struct Case { const char* name; const char* stem; };
    const Case cases[] = { { "CLIP0001.MOV", "CLIP0001" }, { "memo.m4a", "memo" }, { "a.b.WAV", "a.b" }, { "NOEXT", "NOEXT" } };

    for (const auto& c : cases)
    {
        auto file = camera.getChildFile (c.name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        auto created = file.getCreationTime().toMilliseconds();
        ASSERT_GT (created, 0);

        EXPECT_EQ (ThumbnailUpdater::getThumbnailName (file), c.stem + juce::String (created) + ".jpg") << c.name;
    }
}

TEST_F (ThumbnailUpdaterTest, EachKindOfFileGetsItsPictureAndTheResultsComeInOrder)
{
    auto clip = cameraFile ("CLIP0001.MOV", "clip-25.mov");
    auto tone = cameraFile ("TONE0001.WAV", "tone-16-48000-stereo.wav");
    auto memo = cameraFile ("MEMO0001.M4A", "audio.m4a");
    auto song = cameraFile ("SONG0001.MP3", "audio.mp3");
    auto phone = cameraFile ("VID_0001.MP4", "clip-2997.mp4");
    auto fake = camera.getChildFile ("FAKE0001.MOV");
    fake.replaceWithText ("a text file named like a video");
    auto noise = cameraFile ("NOISE001.MP3", "garbage.mp3");
    auto soundOnly = cameraFile ("SOUND001.MP4", "sound-only.mp4");
    auto gone = camera.getChildFile ("GONE0001.MOV");

    start ({ clip, tone, memo, song, phone, fake, noise, soundOnly, gone });
    ASSERT_TRUE (runUntilResults (9));
    ASSERT_TRUE (runUntilIdle());
    ASSERT_EQ (results.size(), 9u);

    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_EQ (results[i].id, (int) i + 1) << "in job order";
        EXPECT_TRUE (results[i].onMessageThread);
    }

    // The first picture of each movie at its own size, as FFmpeg's tool decodes it.
    for (auto [i, movie] : { std::pair<size_t, juce::File> { 0, clip }, { 4, phone } })
    {
        EXPECT_EQ (results[i].thumbnail, tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (movie)));
        auto picture = juce::ImageFileFormat::loadFrom (results[i].thumbnail);
        ASSERT_EQ (picture.getWidth(), 640) << i;
        ASSERT_EQ (picture.getHeight(), 360) << i;
        auto first = psnr (picture, referenceFrame (movie, 0));
        EXPECT_GT (first, 25.0) << "the picture, through JPEG, " << i;
        EXPECT_GT (first, psnr (picture, referenceFrame (movie, 12)) + 3.0) << "the first picture, not a later one, " << i;
    }

    // Waveforms of the three sounds, the ".m4a" and ".mp3" ones decoded by the player.
    for (size_t i : { (size_t) 1, (size_t) 2, (size_t) 3 })
    {
        auto waveform = juce::ImageFileFormat::loadFrom (results[i].thumbnail);
        ASSERT_EQ (waveform.getWidth(), 1024) << i;
        EXPECT_EQ (waveform.getHeight(), 570);
        auto middle = waveform.getPixelAt (512, 285);
        EXPECT_NEAR (middle.getRed(), 0x5c, 12) << "a tone fills its columns, " << i;
        EXPECT_LT (waveform.getPixelAt (512, 2).getRed(), 12) << "at about half scale it leaves the edges black, " << i;
    }

    // What is no recording of its kind, or is gone, keeps its placeholder.
    for (size_t i : { (size_t) 5, (size_t) 6, (size_t) 7, (size_t) 8 })
        EXPECT_EQ (results[i].thumbnail, juce::File()) << "no picture for " << i;

    // Nothing else in the folder: no half-written or temporary files.
    EXPECT_EQ (tempThumbs().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 5);
    EXPECT_EQ (tempThumbs().getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F (ThumbnailUpdaterTest, ThumbnailsOfEarlierRunsAreTakenWithoutASecondDecode)
{
    auto clip = cameraFile ("CLIP0001.MOV", "clip-25.mov");
    auto tone = cameraFile ("TONE0001.WAV", "tone-16-48000-stereo.wav");

    // One thumbnail is there already, and is not what a decode would make.
    auto existing = tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (clip));
    existing.getParentDirectory().createDirectory();
    existing.replaceWithText ("left by an earlier run");

    start ({ clip, tone });
    ASSERT_TRUE (runUntilResults (2));
    EXPECT_EQ (results[0].thumbnail, existing);
    EXPECT_EQ (existing.loadFileAsString(), "left by an earlier run") << "not decoded again";

    // Entering Camera mode again: neither file is decoded or written again.
    auto made = results[1].thumbnail;
    ASSERT_TRUE (made.existsAsFile());
    auto madeBytes = readTextFile (made.getFullPathName().toStdString());
    made.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
    auto stamp = made.getLastModificationTime();

    ASSERT_TRUE (runUntilIdle());
    results.clear();
    start ({ clip, tone });
    ASSERT_TRUE (runUntilResults (2));
    EXPECT_EQ (results[0].thumbnail, existing);
    EXPECT_EQ (results[1].thumbnail, made);
    EXPECT_EQ (made.getLastModificationTime(), stamp);
    EXPECT_EQ (readTextFile (made.getFullPathName().toStdString()), madeBytes);
}

TEST_F (ThumbnailUpdaterTest, AStopDuringALongDecodeAbandonsItBetweenTwoBlocksOfSound)
{
    auto tone = cameraFile ("TONE0001.WAV", "tone-16-48000-stereo.wav");
    auto longMemo = cameraFile ("MEMO0001.M4A", "audio-20min.m4a");
    auto after = cameraFile ("TONE0002.WAV", "tone-16-44100-stereo.wav");

    // Once the first result is in, the thread is on the long item.
    start ({ tone, longMemo, after });
    ASSERT_TRUE (runUntilResults (1));
    ASSERT_TRUE (updater.isRunning());

    // Whether it is out within the time or a little after depends on whether the
    // player had sound decoded ahead; either way it ends by itself, and nothing more
    // is written or delivered.
    updater.stop (200);
    auto resultsAtStop = results.size();
    ASSERT_TRUE (runUntilIdle (120000));
    runMessageLoopUntil ([] { return false; }, 100);

    EXPECT_EQ (results.size(), resultsAtStop) << "nothing delivered after the stop";
    EXPECT_FALSE (tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (longMemo)).exists());
    EXPECT_FALSE (tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (after)).exists()) << "no further item";

    // The updater starts again as before.
    results.clear();
    start ({ after });
    ASSERT_TRUE (runUntilResults (1));
    EXPECT_TRUE (results[0].thumbnail.existsAsFile());
    EXPECT_TRUE (updater.stop (10000));
    EXPECT_FALSE (updater.isRunning());
}

TEST_F (ThumbnailUpdaterTest, AStopThatCannotWaitForTheItemInHandLeavesItToEndAndWriteNothing)
{
    // A camera file that cannot be read until this test writes it: the thread sits
    // in the read as it would on a slow card.
    auto tone = cameraFile ("TONE0001.WAV", "tone-16-48000-stereo.wav");
    auto slow = camera.getChildFile ("SLOW0001.WAV");
    ASSERT_EQ (::mkfifo (slow.getFullPathName().toRawUTF8(), 0600), 0);
    auto after = cameraFile ("TONE0002.WAV", "tone-16-44100-stereo.wav");

    start ({ tone, slow, after });
    ASSERT_TRUE (runUntilResults (1));

    // The write end opens once the thread has the file open for reading; from then
    // on the thread waits in its read for what this test writes.
    int feed = -1;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        feed = ::open (slow.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        return feed >= 0;
    }, 60000)) << "the thread reads the slow file";
    ::fcntl (feed, F_SETFL, 0);

    EXPECT_FALSE (updater.stop (200)) << "the item in hand has not ended";
    EXPECT_TRUE (updater.isRunning());

    // Now the item can end: a whole sound, whose picture would be written if the run
    // had not been called off. (The reader may stop reading early and close its end:
    // no SIGPIPE for that.)
    auto sound = readTextFile (testMedia ("tone-16-48000-mono.wav").getFullPathName().toStdString());
    auto previousHandler = ::signal (SIGPIPE, SIG_IGN);
    juce::ignoreUnused (::write (feed, sound.data(), sound.size()));
    ::close (feed);
    ::signal (SIGPIPE, previousHandler);

    ASSERT_TRUE (runUntilIdle (120000)) << "it ended by itself";
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (results.size(), 1u) << "nothing delivered after the stop";
    EXPECT_FALSE (tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (slow)).exists()) << "nothing written after the stop";
    EXPECT_FALSE (tempThumbs().getChildFile (ThumbnailUpdater::getThumbnailName (after)).exists()) << "no further item";
    EXPECT_EQ (tempThumbs().getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "no temporary file left";
}

TEST_F (ThumbnailUpdaterTest, ANewRunReplacesTheOneGoingAndOnlyItsResultsArrive)
{
    std::vector<juce::File> first, second;

    for (int i = 0; i < 6; ++i)
        first.push_back (cameraFile (("CLIP000" + juce::String (i) + ".MOV").toRawUTF8(), "clip-25.mov"));

    second.push_back (cameraFile ("TONE0001.WAV", "tone-16-48000-mono.wav"));

    std::vector<ThumbnailUpdater::Job> firstJobs;

    for (size_t i = 0; i < first.size(); ++i)
        firstJobs.push_back ({ 100 + (int) i, first[i] });

    std::vector<int> fromFirst;
    updater.start (libraryPath, firstJobs, [&] (int id, const juce::File&) { fromFirst.push_back (id); });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! fromFirst.empty(); }, 120000));

    start (second);
    auto deliveredBefore = fromFirst.size();
    ASSERT_TRUE (runUntilResults (1));
    ASSERT_TRUE (runUntilIdle());

    EXPECT_EQ (fromFirst.size(), deliveredBefore) << "the replaced run delivers nothing more";
    EXPECT_LT (fromFirst.size(), first.size());
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].id, 1);
    EXPECT_TRUE (results[0].thumbnail.existsAsFile());
}

TEST_F (ThumbnailUpdaterTest, JobsAreTheFileAssetsOfACollectionInOrder)
{
    AssetCollection cameraAssets;
    auto* clip = new FileAsset (camera.getChildFile ("CLIP0001.MOV"));
    auto* tone = new FileAsset (camera.getChildFile ("TONE0001.WAV"));
    cameraAssets.add (clip);
    cameraAssets.add (new AlbumAsset ("not a file"));
    cameraAssets.add (tone);

    auto jobs = ThumbnailUpdater::jobsFor (cameraAssets);
    ASSERT_EQ (jobs.size(), 2u);
    EXPECT_EQ (jobs[0].assetId, clip->getId());
    EXPECT_EQ (jobs[0].media, clip->getFile());
    EXPECT_EQ (jobs[1].assetId, tone->getId());
    EXPECT_EQ (jobs[1].media, tone->getFile());
}
