// The browser's modes over a real library folder: what each mode shows, Recently
// Added and its 5-day boundary, albums, the camera scan's filters, the camera folder
// watch, and what the browser leaves behind.
#include "browser/AssetBrowserComponent.h"
#include "base/Settings.h"
#include "library/FileAsset.h"
#include "library/LibraryDatabase.h"

#include "ChildProgram.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    class BrowserTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The overwrite flag of 1 replaces HOME for the rest of the process, and it is set
            // before the storage parameters are applied to the settings.
            setenv ("HOME", home.path().c_str(), 1);
            getAppProperties()->setStorageParameters (getSettingsFileOptions());
            // library() ends in a slash; the thumbnails test at the end shows what a path without
            // that slash names.
            settings().setValue (SettingsKeys::libraryPath, juce::String (library()));
            std::filesystem::create_directories (library());
        }

        void TearDown() override
        {
            // closeFiles saves the settings and releases them, so the next test starts from its
            // own HOME.
            getAppProperties()->closeFiles();
        }

        static juce::PropertiesFile& settings() { return *getAppProperties()->getUserSettings(); }
        // The trailing slash is kept so the stored path names the folder with its separator.
        std::string library() const { return home / "Library/"; }

        // A library file imported at a given time, as the database stores it.
        void addImported (AssetCollection& collection, const juce::String& name, juce::int64 importMs)
        {
            // The asset goes out to a tree and is read back, so importms, set in between, reaches
            // it the way a loaded library supplies it; the /media/ path need not exist.
            FileAsset made (juce::File ("/media/" + name));
            juce::ValueTree node ("Asset");
            made.writeTo (node);
            node.setProperty ("importms", importMs, nullptr);
            auto asset = std::make_unique<FileAsset>();
            asset->readFrom (node);
            collection.add (std::move (asset));
        }

        void writeLibrary (const AssetCollection& files, const AssetCollection& albumList)
        {
            // An ASSERT failing inside a helper returns only from this function; the calling test
            // goes on.
            ASSERT_TRUE (LibraryDatabase::saveLibrary (juce::File (library()), files, albumList).wasOk());
        }

        // Names in the order the browser presents them; an index for which getAsset returns null
        // is skipped.
        std::vector<juce::String> shownNames (AssetBrowserComponent& browser)
        {
            std::vector<juce::String> names;

            for (int i = 0; i < browser.getNumAssets(); ++i)
                if (auto* asset = browser.getAsset (i))
                    names.push_back (asset->getName());

            return names;
        }

        ScratchFolder home;
    };
}

TEST_F (BrowserTest, RecentlyAddedShowsTheNewestRunOfImportsNewestFirst)
{
    // Every time is an offset from one reading of the clock. The inside case keeps a minute of
    // margin and the edge case is a second past, so only a run slower than a minute could move
    // them across the 5-day line.
    auto now = juce::Time::currentTimeMillis();
    const juce::int64 hour = 3600 * 1000, day = 24 * hour;

    struct Case { const char* what; std::vector<std::pair<const char*, juce::int64>> library; std::vector<juce::String> shown; };
    // The walk goes from the end of the library toward its start and stops at the first asset more
    // than 5 days old. In the first case new (1 hour) and two (2 days) are taken and old (6 days)
    // stops it. In the second case late is taken, old stops the walk, and early is never reached.
    const Case cases[] = {
        { "1 hour, 2 days and 6 days ago from the end",
          { { "old.mov", now - 6 * day }, { "two.mov", now - 2 * day }, { "new.mov", now - hour } },
          { "new.mov", "two.mov" } },
        { "an old asset between recent ones ends the walk",
          { { "early.mov", now - hour }, { "old.mov", now - 6 * day }, { "late.mov", now - 2 * hour } },
          { "late.mov" } },
        { "just over 5 days ago is not recent, just under is",
          { { "edge.mov", now - 5 * day - 1000 }, { "inside.mov", now - 5 * day + 60000 } },
          { "inside.mov" } },
        { "nothing recent", { { "old.mov", now - 30 * day } }, {} },
    };

    for (auto& c : cases)
    {
        // Each case saves its own library over the last one and builds a new browser to read it.
        AssetCollection files, albumList;

        for (auto& [name, time] : c.library)
            addImported (files, name, time);

        writeLibrary (files, albumList);
        AssetBrowserComponent browser;
        browser.setMode (AssetBrowserComponent::modeRecentlyAdded);
        EXPECT_EQ (shownNames (browser), c.shown) << c.what;
        // The grid's tile count has to match what the browser lists, not only its data source.
        EXPECT_EQ (browser.getGrid().getNumTiles(), (int) c.shown.size()) << c.what;
    }
}

TEST_F (BrowserTest, AlbumsOpenWithTheModeBoxDisabledAndCloseOnReload)
{
    AssetCollection files, albumList;
    addImported (files, "a.mov", 1);
    addImported (files, "b.wav", 2);
    auto* album = new AlbumAsset ("Trip");
    // Members are added b, then a, and the open album shows them in that order, not in library
    // order.
    album->addMember (files.get (1)->getId());
    album->addMember (files.get (0)->getId());
    album->addMember (12345);   // gone: not shown
    albumList.add (album);
    writeLibrary (files, albumList);

    AssetBrowserComponent browser;
    browser.setMode (AssetBrowserComponent::modeAlbums);
    EXPECT_EQ (shownNames (browser), std::vector<juce::String> { "Trip" });

    auto albumId = browser.albums.get (0)->getId();
    // Opening an album disables the mode box until the album is closed.
    browser.openAlbum (albumId);
    EXPECT_FALSE (browser.getModeBox().isEnabled());
    EXPECT_EQ (browser.getOpenAlbumId(), albumId);
    EXPECT_EQ (shownNames (browser), (std::vector<juce::String> { "b.wav", "a.mov" }));
    EXPECT_EQ (browser.getGrid().getNumTiles(), 2);

    // The open album's changes rebuild the grid; another album's do not matter.
    dynamic_cast<AlbumAsset*> (browser.albums.get (0))->addMember (browser.libraryAssets.get (0)->getId());
    // No turn of the message loop runs before this count, so the album's change reaches the grid
    // at once.
    EXPECT_EQ (browser.getGrid().getNumTiles(), 3);

    // A reload deletes every album: the open one is closed first.
    browser.loadLibrary();
    // 0 means no album is open.
    EXPECT_EQ (browser.getOpenAlbumId(), 0);
    EXPECT_TRUE (browser.getModeBox().isEnabled());
    EXPECT_EQ (shownNames (browser), std::vector<juce::String> { "Trip" });
}

TEST_F (BrowserTest, TheCameraScanListsOnlyRecordings)
{
    ScratchFolder camera;
    struct File { const char* path; bool listed; };
    // Names beginning with a dot are left out, but a dotted folder is still searched; subfolders
    // are searched at any depth; M4V and a .part suffix are not recordings.
    const File files[] = {
        { "DCIM/100CAM/CLIP0001.MOV", true },
        { "DCIM/100CAM/CLIP0002.mov", true },
        { "DCIM/100CAM/VOICE001.WAV", true },
        { "DCIM/100CAM/CLIP.MP3", true },
        { "DCIM/100CAM/SOUND.M4A", true },
        { "DCIM/100CAM/song.mp3", true },
        { "Movies/VID_20240101_120000.mp4", true },     // a phone's
        { "Movies/CLIP0005.MP4", true },
        { "Movies/CLIP0006.M4V", false },
        { "DCIM/100CAM/._CLIP0001.MOV", false },
        { "DCIM/100CAM/.CLIP0009.MOV", false },
        { "DCIM/100CAM/NOTES.TXT", false },
        { "DCIM/100CAM/CLIP0003.MOV.part", false },
        { "DCIM/101CAM/NESTED/CLIP0003.MOV", true },
        { ".hidden/CLIP0004.MOV", true },
    };

    for (auto& file : files)
        writeTextFile (camera / file.path, "not really a recording");

    // A folder whose name matches is not a file.
    std::filesystem::create_directories (camera / "DCIM/FOLDER.MOV");

    // An empty library is saved so the browser has one to load.
    writeLibrary ({}, {});
    AssetBrowserComponent browser;
    browser.setCameraPath (juce::String (camera.path()));
    browser.setMode (AssetBrowserComponent::modeCamera);

    std::set<juce::String> listed;

    for (auto& name : shownNames (browser))
        listed.insert (name);

    for (auto& file : files)
        EXPECT_EQ (listed.count (juce::File (juce::String (camera / file.path)).getFileName()) > 0, file.listed) << file.path;

    // Ten entries above are marked listed; a set of exactly ten names shows nothing else, such as
    // the folder, was listed.
    EXPECT_EQ (listed.size(), 10u);
    EXPECT_EQ (listed.count ("FOLDER.MOV"), 0u);
}

TEST_F (BrowserTest, TheCameraViewFollowsTheFolderAppearingAndGoing)
{
    ScratchFolder mounts;
    // The camera folder does not exist yet; the watch has to notice it appearing.
    auto cameraPath = mounts / "CAMERA";

    writeLibrary ({}, {});
    AssetBrowserComponent browser;
    browser.setCameraPath (juce::String (cameraPath));
    browser.setMode (AssetBrowserComponent::modeCamera);
    EXPECT_EQ (browser.getGrid().getNumTiles(), 0);

    // The watch looks every second and refreshes on the message thread.
    writeTextFile (cameraPath + "/DCIM/CLIP0001.MOV", "x");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.getGrid().getNumTiles() == 1; }, 10000));

    std::filesystem::remove_all (cameraPath);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.getGrid().getNumTiles() == 0; }, 10000));

    // Leaving the mode ends the watch.
    browser.setMode (AssetBrowserComponent::modeAllMedia);
    writeTextFile (cameraPath + "/DCIM/CLIP0001.MOV", "x");
    // The loop runs for 1.5 s, past one watch interval, with a condition that never holds, so that
    // a stray refresh has time to happen.
    runMessageLoopUntil ([] { return false; }, 1500);
    // The camera collection stays empty, so no scan ran after the mode changed.
    EXPECT_EQ (browser.cameraAssets.size(), 0);
}

TEST_F (BrowserTest, TheZoomAndTheModeAreStoredAndACameraModeStartsAsAllMedia)
{
    writeLibrary ({}, {});
    {
        AssetBrowserComponent browser;
        runMessageLoopUntil ([] { return false; }, 100);
        EXPECT_EQ (browser.getGrid().getTileWidth(), 120) << "the default zoom";
        // sendNotificationSync runs the slider's listeners before setValue returns, so the zoom is
        // stored before the browser is destroyed.
        browser.getZoomSlider().setValue (260.0, juce::sendNotificationSync);
        browser.setMode (AssetBrowserComponent::modeAlbums);
    }

    // 3 is the stored number of the albums mode, as the next browser's restored mode shows.
    EXPECT_EQ (settings().getDoubleValue (SettingsKeys::assetZoom), 260.0);
    EXPECT_EQ (settings().getIntValue (SettingsKeys::assetLibMode), 3);

    {
        AssetBrowserComponent browser;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.getMode() == AssetBrowserComponent::modeAlbums; }));
        EXPECT_EQ (browser.getGrid().getTileWidth(), 260);
    }

    // A stored camera mode is not restored: the next browser starts in All Media, while the stored
    // zoom of 100 is still used.
    settings().setValue (SettingsKeys::assetLibMode, 4);
    settings().setValue (SettingsKeys::assetZoom, 100.0);
    AssetBrowserComponent browser;
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (browser.getMode(), AssetBrowserComponent::modeAllMedia);
    EXPECT_EQ (browser.getGrid().getTileWidth(), 100);
}

TEST_F (BrowserTest, OnlyTheLibrarysOwnTemporaryThumbnailsAreDeleted)
{
    // A library path without its separator names "<home>/Library"; the folder beside
    // it, "<home>/LibraryTempThumbs", is somebody else's.
    settings().setValue (SettingsKeys::libraryPath, juce::String (home / "Library"));
    writeTextFile (home / "Library/TempThumbs/CLIP00011700000000000.jpg", "x");
    writeTextFile (home / "LibraryTempThumbs/keep.jpg", "keep");
    writeLibrary ({}, {});

    // Creating a browser and destroying it at once is enough to run the cleanup of the library's
    // temporary thumbnails.
    std::make_unique<AssetBrowserComponent>().reset();

    EXPECT_FALSE (std::filesystem::exists (home / "Library/TempThumbs"));
    // The neighbour begins with the same text as the library path, so only a comparison by folder,
    // not by text prefix, leaves it alone.
    EXPECT_TRUE (std::filesystem::exists (home / "LibraryTempThumbs/keep.jpg"));
}
