// The camera's thumbnail thread while the message thread does what the browser does
// during its runs: clears and refills the camera collection at every refresh and
// restarts the updater, stops it at an unplug, deletes camera files, and removes the
// "TempThumbs" folder after a stop. Run under ThreadSanitizer by
// tools/run-thread-sanitizer.
#include "browser/ThumbnailUpdater.h"
#include "library/FileAsset.h"

#include "ChildProgram.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
    juce::File testMedia (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    class CountingListener : public AssetCollectionListener
    {
    public:
        void collectionChanged() override  {}
        void assetChanged (Asset*) override { ++changes; }

        int changes = 0;
    };
}

TEST (ThumbnailUpdaterStress, RefreshesUnplugsAndDeletionsDuringRunsOnlyEverTouchLiveAssets)
{
    ScratchFolder scratch;
    const juce::File root (juce::String (scratch.path()));
    const auto camera = root.getChildFile ("CAMERA/DCIM/100VORNQ");
    const juce::String libraryPath = root.getChildFile ("Media").getFullPathName() + "/";
    const juce::File tempThumbs (libraryPath + "TempThumbs");
    camera.createDirectory();

    // The camera's recordings: what each name is made from.
    struct Recording { juce::String name; const char* medium; };
    std::vector<Recording> recordings;

    for (int i = 0; i < 4; ++i)
    {
        recordings.push_back ({ "CLIP000" + juce::String (i) + ".MOV", i % 2 == 0 ? "clip-offset.mov" : "clip-25.mov" });
        recordings.push_back ({ "TONE000" + juce::String (i) + ".WAV", "tone-16-44100-stereo.wav" });
    }

    for (int i = 0; i < 3; ++i)
        recordings.push_back ({ "MEMO000" + juce::String (i) + ".M4A", "audio.m4a" });

    auto place = [&] (const Recording& recording)
    {
        auto file = camera.getChildFile (recording.name);

        if (! file.exists())
            testMedia (recording.medium).copyFileTo (file);
    };

    for (const auto& recording : recordings)
        place (recording);

    camera.getChildFile ("SONG0001.MP3").replaceWithText ("a damaged MP3: no picture");

    AssetCollection cameraAssets;
    CountingListener grid;
    cameraAssets.addListener (&grid);
    ThumbnailUpdater updater;
    int delivered = 0, applied = 0, forGoneAssets = 0;

    // What the browser does with a result: only for an asset that still exists.
    auto apply = [&] (int id, const juce::File& thumbnail)
    {
        ++delivered;

        if (auto* asset = cameraAssets.findById (id))
        {
            asset->setThumbnailFile (thumbnail);
            cameraAssets.notifyAssetChanged (id);
            ++applied;
        }
        else
        {
            ++forGoneAssets;
        }
    };

    auto refresh = [&]
    {
        cameraAssets.clear();

        // (JUCE's wildcards are case-sensitive on Linux; camera files have upper-case names.)
        for (const auto& entry : juce::RangedDirectoryIterator (camera, true, "*", juce::File::findFiles))
            if (entry.getFile().hasFileExtension ("wav;mp3;mov;m4a"))
                cameraAssets.add (new FileAsset (entry.getFile()));

        updater.start (libraryPath, ThumbnailUpdater::jobsFor (cameraAssets), apply);
    };

    juce::Random random (20240611);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (15);
    int refreshes = 0, unplugs = 0, deletions = 0, folderRemovals = 0, rounds = 0;

    while (std::chrono::steady_clock::now() < end || rounds < 60)
    {
        ++rounds;

        // Mostly the runs go on while the message thread handles its messages; now and
        // then the browser acts in the middle of one.
        switch (random.nextInt (12))
        {
            case 0: case 1:
                refresh();
                ++refreshes;
                break;

            case 2:
                // The camera goes: the browser leaves Camera mode.
                cameraAssets.clear();
                updater.stop (200);
                ++unplugs;
                break;

            case 3: case 4:
            {
                // The user deletes a camera file: its asset goes, the run goes on.
                const auto& recording = recordings[(size_t) random.nextInt ((int) recordings.size())];
                auto file = camera.getChildFile (recording.name);

                for (int i = 0; i < cameraAssets.size(); ++i)
                    if (auto* asset = dynamic_cast<FileAsset*> (cameraAssets.get (i)); asset != nullptr && asset->getFile() == file)
                        cameraAssets.remove (asset->getId());

                file.deleteFile();
                ++deletions;
                break;
            }

            case 5:
                for (const auto& recording : recordings)
                    place (recording);
                break;

            case 6:
                if (random.nextInt (3) == 0)
                {
                    // The browser goes: the updater is stopped, then the folder removed.
                    cameraAssets.clear();
                    updater.stop (200);
                    tempThumbs.deleteRecursively();
                    ++folderRemovals;
                }
                break;

            default:
                break;
        }

        runMessageLoopUntil ([] { return false; }, 1 + random.nextInt (150));
    }

    updater.stop (200);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! updater.isRunning(); }, 120000));
    runMessageLoopUntil ([] { return false; }, 100);

    std::cout << rounds << " rounds: " << refreshes << " refreshes, " << unplugs << " unplugs, " << deletions
              << " deletions, " << folderRemovals << " folder removals; " << delivered << " results, " << applied
              << " applied, " << forGoneAssets << " for assets that had gone" << std::endl;

    EXPECT_GT (applied, 0) << "the runs got somewhere";
    EXPECT_EQ (grid.changes, applied);

    // What is in the folder is whole: every thumbnail there is a picture.
    for (const auto& entry : juce::RangedDirectoryIterator (tempThumbs, false, "*", juce::File::findFiles))
    {
        EXPECT_FALSE (entry.getFile().getFileName().startsWithChar ('.')) << "a temporary file left: " << entry.getFile().getFileName();
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (entry.getFile()).isValid()) << entry.getFile().getFileName();
    }

    cameraAssets.removeListener (&grid);
}
