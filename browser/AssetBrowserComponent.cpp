/*
 * Builds the library pane: it loads the library collections through LibraryDatabase, chooses which
 * collection, open album or recent list the grid reads through getNumAssets and getAsset, and
 * writes the library back on request. Mode changes arrive from the mode box as comboBoxChanged,
 * then setMode, then refresh, which rebuilds the grid. In Camera mode it scans the camera folder
 * into cameraAssets and starts thumbnail jobs whose results come back on the message thread. A
 * CameraFolderWatch thread polls for the folder while Camera is shown. It shares cameraPath and
 * watchedMode with the browser only under folderLock, and posts refreshes back through the message
 * queue.
 */
#include "browser/AssetBrowserComponent.h"
#include "browser/ThumbnailUpdater.h"
#include "base/DebugLog.h"
#include "base/MediaFiles.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "library/FileAsset.h"
#include "library/LibraryDatabase.h"
#include "ui/Artwork.h"

namespace
{
    constexpr juce::uint32 backgroundColour = 0xff1a1a1a;
    constexpr juce::uint32 zoomMarkColour = 0xff808080;
    constexpr juce::uint32 zoomTrackColour = 0xff545454;
    constexpr juce::uint32 zoomThumbColour = 0xff808080;

    // Looked up on every call, so the zoom and mode settings are read and written through the
    // application's current user settings file.
    juce::PropertiesFile& userSettings()
    {
        return *getAppProperties()->getUserSettings();
    }
}

//==============================================================================
/** Checks every second whether the camera folder exists, while the browser shows
    the Camera mode; a change is handed to the message thread as a refresh. */
class AssetBrowserComponent::CameraFolderWatch : public juce::Thread
{
public:
    /** The watch starts from what the refresh that came with it saw, so that a
        folder appearing before the thread first runs still counts as a change. */
    CameraFolderWatch (AssetBrowserComponent& browserToWatch, bool folderExistedAtRefresh)
        : juce::Thread ("CameraFolderWatch"), browser (browserToWatch), existed (folderExistedAtRefresh)
    {
    }

    // Waits up to 2000 ms for run to return; stopCameraFolderWatch has already asked it to exit
    // and woken it.
    ~CameraFolderWatch() override
    {
        stopThread (2000);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Returns early when notify is called, so a stop does not have to wait out the full
            // second.
            wait (1000);

            // Leaving Camera mode ends the thread for good; a later return to Camera starts a new
            // watch.
            if (threadShouldExit() || ! stillCameraMode())
                return;

            auto exists = folderExists();

            // Only a change posts a refresh. For example, existed is false and a card is inserted:
            // the next tick sees true and posts once, and later ticks that also see true post
            // nothing.
            if (exists == existed)
                continue;

            // Updated before posting, so a single change never queues two refreshes.
            existed = exists;
            // The SafePointer turns the posted call into nothing if the browser is deleted before
            // the message thread runs it.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AssetBrowserComponent> (&browser)]
            {
                // The mode is checked again on the message thread, because it may have changed
                // after the watch looked.
                if (safe != nullptr && safe->getMode() == modeCamera)
                    safe->refresh();
            });
        }
    }

    bool folderExists() const
    {
        std::lock_guard<std::mutex> guard (browser.folderLock);
        // An empty path counts as no folder.
        return browser.cameraPath.isNotEmpty() && juce::File (browser.cameraPath).exists();
    }

    bool stillCameraMode() const
    {
        std::lock_guard<std::mutex> guard (browser.folderLock);
        return browser.watchedMode == modeCamera;
    }

    // The browser owns this watch and stops it before it goes.
    AssetBrowserComponent& browser;
    // The folder's existence as last seen, either by the watch or by the refresh that started it.
    bool existed;
};

//==============================================================================
AssetBrowserComponent::AssetBrowserComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    loadLibrary();

    grid = std::make_unique<GridComponent> (&listeners, this);
    addAndMakeVisible (*grid);

    modeBox = std::make_unique<VQComboBox>();
    modeBox->setName ("Browser Mode Dropdown");
    modeBox->setEditableText (false);
    modeBox->setJustificationType (juce::Justification::centredLeft);
    modeBox->addListener (this);
    addAndMakeVisible (*modeBox);

    zoomSlider = std::make_unique<juce::Slider> ("zoom slider");
    addAndMakeVisible (*zoomSlider);
    // Steps of 20 give tile sizes 100, 120 and so on up to 400.
    zoomSlider->setRange (100.0, 400.0, 20.0);
    zoomSlider->setColour (juce::Slider::trackColourId, juce::Colour (zoomTrackColour));
    zoomSlider->setColour (juce::Slider::thumbColourId, juce::Colour (zoomThumbColour));
    zoomSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    zoomSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
    zoomSlider->addListener (this);
    // Sent asynchronously, so sliderValueChanged runs later; the next line sizes the grid at once.
    zoomSlider->setValue (userSettings().getDoubleValue (SettingsKeys::assetZoom, SettingsDefaults::assetZoom),
                          juce::sendNotificationAsync);

    // A stored zoom the slider already had (its lowest value) sends no change.
    grid->setTileSize ((int) zoomSlider->getValue());

    // The grid listens to the library from the start; the camera and album collections are
    // attached only while their modes are shown.
    libraryAssets.addListener (grid.get());

    modeBox->addItem (getArtwork ("modeAllMedia"), juce::translate ("All Media"), modeAllMedia);
    modeBox->addItem (getArtwork ("modeRecentlyAdded"), juce::translate ("Recently Added"), modeRecentlyAdded);
    modeBox->addItem (getArtwork ("modeAlbums"), juce::translate ("Albums"), modeAlbums);
    modeBox->addItem (getArtwork ("modeCamera"), juce::translate ("Camera"), modeCamera);

    auto stored = userSettings().getIntValue (SettingsKeys::assetLibMode, SettingsDefaults::assetLibMode);

    // A setting outside 1 to 4, such as 0 or a damaged value, falls back to All Media.
    if (stored < modeAllMedia || stored > modeCamera)
        stored = modeAllMedia;

    // The camera path is still empty here, so a stored Camera mode starts as All Media.
    if (stored == modeCamera)
        stored = juce::File (getCameraPath()).exists() ? modeCamera : modeAllMedia;

    debugLog ("browser: starting in mode %d", stored);
    // The asynchronous notification reaches setMode through comboBoxChanged after construction has
    // finished.
    modeBox->setSelectedId (stored, juce::sendNotificationAsync);
}

AssetBrowserComponent::~AssetBrowserComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Saved before the controls are destroyed below, since the values are read from them.
    userSettings().setValue (SettingsKeys::assetZoom, zoomSlider->getValue());
    userSettings().setValue (SettingsKeys::assetLibMode, modeBox->getSelectedId());

    // Both camera activities stop before the collections and the grid go, so no thread or posted
    // thumbnail result works on them afterwards.
    stopCameraFolderWatch();
    stopCameraThumbnails();

    if (openAlbumPtr != nullptr)
        openAlbumPtr->removeListener (grid.get());

    // The listeners are removed before grid.reset, so no collection keeps a pointer to a deleted
    // grid.
    libraryAssets.removeListener (grid.get());
    cameraAssets.removeListener (grid.get());
    albums.removeListener (grid.get());

    grid.reset();
    modeBox.reset();
    zoomSlider.reset();

    deleteTemporaryThumbnails();
}

void AssetBrowserComponent::addListener (AssetBrowserListener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

//==============================================================================
juce::File AssetBrowserComponent::getLibraryFolder()
{
    // A setting that is no full path names no folder: nothing is read or made
    // relative to wherever the program was started from.
    auto path = userSettings().getValue (SettingsKeys::libraryPath);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::Result AssetBrowserComponent::loadLibrary()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The albums are about to be deleted: an open one must not stay shown.
    if (openAlbumPtr != nullptr)
        openAlbum (0);

    auto result = LibraryDatabase::loadLibrary (getLibraryFolder(), libraryAssets, albums);
    // Recorded even when the load fails, so the next save sets the unreadable file aside instead
    // of overwriting it.
    databaseUnreadable = result.isUnreadable();

    if (result.failed())
    {
        debugLog ("library: %s", result.getErrorMessage().toRawUTF8());
        return juce::Result::fail (result.getErrorMessage());
    }

    return juce::Result::ok();
}

juce::Result AssetBrowserComponent::saveLibrary()
{
    VQ_ASSERT_MESSAGE_THREAD;
    auto folder = getLibraryFolder();

    // What could not be read is kept beside, never written over.
    if (databaseUnreadable)
    {
        juce::File keptAs;
        auto setAside = LibraryDatabase::setAsideUnreadable (folder, keptAs);

        // On failure databaseUnreadable stays true, nothing is saved, and the next save tries
        // again.
        if (setAside.failed())
        {
            debugLog ("library: %s", setAside.getErrorMessage().toRawUTF8());
            return setAside;
        }

        databaseUnreadable = false;
        // Kept until takeSetAsideDatabase hands it out.
        setAsideDatabase = keptAs;
        debugLog ("library: the unreadable database is kept as %s", keptAs.getFullPathName().toRawUTF8());
    }

    auto result = LibraryDatabase::saveLibrary (folder, libraryAssets, albums);

    if (result.failed())
        debugLog ("library: %s", result.getErrorMessage().toRawUTF8());

    return result;
}

juce::File AssetBrowserComponent::takeSetAsideDatabase()
{
    // Returns the stored file and leaves File() behind, so a second call without another set-aside
    // gets File().
    return std::exchange (setAsideDatabase, juce::File());
}

void AssetBrowserComponent::deleteTemporaryThumbnails()
{
    // Only the library's own folder, whether or not the setting ends with a separator.
    auto folder = getLibraryFolder().getChildFile ("TempThumbs");

    // A symbolic link named TempThumbs is not followed, so nothing outside the library folder is
    // deleted.
    if (folder.isDirectory() && ! folder.isSymbolicLink())
        folder.deleteRecursively();
}

//==============================================================================
void AssetBrowserComponent::setMode (int newMode)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (newMode == mode)
        return;

    // The grid is detached from the collection it leaves. Thumbnails stop before the watch, and
    // both stop before the mode changes.
    if (mode == modeCamera)
    {
        cameraAssets.removeListener (grid.get());
        stopCameraThumbnails();
        stopCameraFolderWatch();
    }
    else if (mode == modeAlbums)
    {
        albums.removeListener (grid.get());
    }

    mode = newMode;
    {
        std::lock_guard<std::mutex> guard (folderLock);
        // Written under the lock because the watch thread reads it to decide whether to keep
        // running.
        watchedMode = newMode;
    }
    // dontSendNotification keeps comboBoxChanged from calling setMode again.
    modeBox->setSelectedId (newMode, juce::dontSendNotification);
    debugLog ("browser mode: %d", newMode);
    sendChangeMessage();

    if (newMode == modeCamera)
    {
        // Cleared before it is shown, so the grid never reads the files of an earlier camera
        // session.
        cameraAssets.clear();
        shownCollection = &cameraAssets;

        // Looked at before the scan: a folder that appears meanwhile gives one more
        // refresh rather than none.
        auto existedBeforeScan = juce::File (getCameraPath()).exists();
        refresh();
        startCameraFolderWatch (existedBeforeScan);
        // Attached only after refresh has filled the collection.
        cameraAssets.addListener (grid.get());
        return;
    }

    // Recently Added leaves shownCollection as it was; findAsset, getNumAssets and getAsset handle
    // that mode before they look at shownCollection.
    if (newMode == modeAlbums)
    {
        albums.addListener (grid.get());
        shownCollection = &albums;
    }
    else if (newMode == modeAllMedia)
    {
        shownCollection = &libraryAssets;
    }

    refresh();
}

void AssetBrowserComponent::refresh()
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (mode == modeCamera)
    {
        // Jobs for the assets about to be cleared are stopped first. An absent folder leaves the
        // collection empty.
        stopCameraThumbnails();
        cameraAssets.clear();

        if (juce::File (getCameraPath()).exists())
        {
            scanCamera();
            startCameraThumbnails();
        }
    }
    else if (mode == modeRecentlyAdded)
    {
        fillRecentList();
    }

    // Done in every mode, including All Media and Albums, whose contents need no recomputing.
    grid->rebuild();
}

void AssetBrowserComponent::fillRecentList()
{
    recentList.clearMembers();
    // recentPeriodMs is 432,000,000 ms. With now at T, an asset imported at T minus 432,000,001 ms
    // ends the walk, and one imported at T minus 1000 ms is added.
    auto limit = juce::Time::currentTimeMillis() - recentPeriodMs;

    // The run of newest imports at the end of the library, newest first: an older
    // asset ends the walk even if newer ones lie before it.
    for (int i = libraryAssets.size(); --i >= 0;)
    {
        auto* asset = libraryAssets.get (i);

        if (asset->getImportTime() <= limit)
            break;

        recentList.addMember (asset->getId());
    }
}

void AssetBrowserComponent::scanCamera()
{
    auto folder = juce::File (getCameraPath());
    juce::Array<juce::File> found;

    // Recursive: files in subfolders of the camera folder are found too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        auto file = entry.getFile();
        auto name = file.getFileName();

        // Names starting with a dot are skipped.
        if (name.startsWithChar ('.'))
            continue;

        // The recordings a camera or a phone writes, whatever the case of their names.
        if (isRecordingFile (file))
            found.add (file);
    }

    // In the order of their paths (the folder's own order is whatever the file system
    // keeps): the camera's numbering, folder by folder.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Natural comparison puts DSC_2.MP4 before DSC_10.MP4, where a plain string order would
        // not.
        return a.getFullPathName().compareNatural (b.getFullPathName()) < 0;
    });

    for (auto& file : found)
        cameraAssets.add (std::make_unique<FileAsset> (file));
}

void AssetBrowserComponent::startCameraThumbnails()
{
    auto jobs = ThumbnailUpdater::jobsFor (cameraAssets);

    if (jobs.empty())
        return;

    // Shared so that every copy of the callback counts down the same totals. For example, with 3
    // jobs and one asset already gone, the third result brings remaining to 0 and logs 2 pictures.
    auto remaining = std::make_shared<size_t> (jobs.size());
    auto made = std::make_shared<int> (0);

    // The results come on the message thread; an asset the camera collection no
    // longer holds (a refresh, a deleted file) is passed over.
    ThumbnailUpdater::getInstance().start (getLibraryFolder().getFullPathName() + "/", std::move (jobs),
        [safe = juce::Component::SafePointer<AssetBrowserComponent> (this), remaining, made] (int assetId, const juce::File& thumbnail)
        {
            if (safe == nullptr)
                return;

            // The thumbnail is attached only if the file was actually written.
            if (auto* asset = safe->cameraAssets.findById (assetId); asset != nullptr && thumbnail.existsAsFile())
            {
                asset->setThumbnailFile (thumbnail);
                safe->cameraAssets.notifyAssetChanged (assetId);
                ++*made;
            }

            if (--*remaining == 0)
                debugLog ("camera thumbnails: done, %d pictures", *made);
        });
}

void AssetBrowserComponent::stopCameraThumbnails()
{
    ThumbnailUpdater::getInstance().stop (200);
}

void AssetBrowserComponent::startCameraFolderWatch (bool folderExisted)
{
    // A watch that is still running is stopped first, so at most one watch exists at a time.
    stopCameraFolderWatch();
    folderWatch = std::make_unique<CameraFolderWatch> (*this, folderExisted);
    folderWatch->startThread();
}

void AssetBrowserComponent::stopCameraFolderWatch()
{
    if (folderWatch != nullptr)
    {
        folderWatch->signalThreadShouldExit();
        // Wakes the thread out of its wait; the reset that follows joins it through the watch's
        // destructor.
        folderWatch->notify();
        folderWatch.reset();
    }
}

//==============================================================================
void AssetBrowserComponent::openAlbum (int albumId)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (openAlbumPtr != nullptr)
        openAlbumPtr->removeListener (grid.get());

    openAlbumPtr = nullptr;

    if (albumId != 0)
    {
        // An id that is not found, or that is not an album, leaves openAlbumPtr null, and the
        // album list stays shown.
        openAlbumPtr = dynamic_cast<AlbumAsset*> (albums.findById (albumId));

        if (openAlbumPtr != nullptr)
            openAlbumPtr->addListener (grid.get());
    }

    // The mode box is locked while an album is open, so the mode cannot change under it;
    // openAlbum(0) unlocks it.
    modeBox->setEnabled (openAlbumPtr == nullptr);
    grid->rebuild();
}

int AssetBrowserComponent::getOpenAlbumId() const
{
    return openAlbumPtr != nullptr ? openAlbumPtr->getId() : 0;
}

Asset* AssetBrowserComponent::findAsset (int id) const
{
    // Recently Added shows library files, whatever collection was shown before it.
    if (mode == modeRecentlyAdded)
        return libraryAssets.findById (id);

    return shownCollection->findById (id);
}

void AssetBrowserComponent::getSelectedIds (std::vector<int>& ids)
{
    grid->getSelectedIds (ids);
}

void AssetBrowserComponent::setCameraPath (const juce::String& path)
{
    VQ_ASSERT_MESSAGE_THREAD;
    std::lock_guard<std::mutex> guard (folderLock);
    cameraPath = path;
}

juce::String AssetBrowserComponent::getCameraPath() const
{
    std::lock_guard<std::mutex> guard (folderLock);
    return cameraPath;
}

bool AssetBrowserComponent::handleKeyPress (const juce::KeyPress& key)
{
    // False once the destructor has reset the grid.
    return grid != nullptr && grid->handleKeyPress (key);
}

//==============================================================================
int AssetBrowserComponent::getNumAssets()
{
    // Recently Added comes before the open-album check, so it shows the recent list even if an
    // album pointer is set.
    if (mode == modeRecentlyAdded)
        return recentList.getNumMembers();

    if (openAlbumPtr != nullptr)
        return openAlbumPtr->getNumMembers();

    return shownCollection->size();
}

Asset* AssetBrowserComponent::getAsset (int index)
{
    if (mode == modeRecentlyAdded)
        return libraryAssets.findById (recentList.getMember (index));

    if (openAlbumPtr != nullptr)
        return libraryAssets.findById (openAlbumPtr->getMember (index));

    return shownCollection->get (index);
}

//==============================================================================
void AssetBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (zoomMarkColour));
    // Two frames in the zoom mark colour beside the slider, which spans from getWidth() minus 220
    // to minus 48. At a width of 800, the small one is at x 560 and the larger one at x 759.
    g.drawRect (getWidth() - 240, 20, 11, 11, 1);
    g.drawRect (getWidth() - 41, 16, 21, 19, 2);
}

void AssetBrowserComponent::resized()
{
    // The top 50 pixels hold the mode box and the zoom slider; the grid fills the rest.
    grid->setBounds (0, 50, getWidth(), getHeight() - 50);
    modeBox->setBounds (11, 9, 240, 31);
    zoomSlider->setBounds (getWidth() - 220, 15, 172, 20);
}

void AssetBrowserComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == modeBox.get())
        setMode (modeBox->getSelectedId());
}

void AssetBrowserComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == zoomSlider.get())
        grid->setTileSize ((int) zoomSlider->getValue());
}
