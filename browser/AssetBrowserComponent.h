// The library pane: the mode box, the zoom slider and the grid, over the library's
// collections, its albums and a connected camera's files.
#pragma once

#include "browser/AssetBrowserListener.h"
#include "browser/GridComponent.h"
#include "library/AlbumAsset.h"
#include "library/AssetCollection.h"
#include "library/AssetDataSource.h"
#include "ui/VQComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>

/**
    The browser. It owns the library's collections (loaded from and saved to the
    library folder's database), decides what the grid shows in each of its four
    modes, opens albums, scans a connected camera's folder and starts the camera
    thumbnails, and passes the user's actions on the tiles to its listeners (the
    main content component).

    Threads: everything on the message thread, except the camera folder watch, a
    thread of the browser's own that notices the camera folder appearing and going
    while the Camera mode is shown and hands a refresh to the message thread; it
    reads the mode and the camera path under folderLock and is stopped before the
    browser goes.
*/
class AssetBrowserComponent : public juce::Component,
                              public juce::Button::Listener,
                              public juce::ComboBox::Listener,
                              public juce::Slider::Listener,
                              public AssetDataSource,
                              public juce::ChangeBroadcaster
{
public:
    /** The modes, as the mode box's item ids and the "assetLibMode" setting. */
    enum Mode
    {
        modeAllMedia = 1,
        modeRecentlyAdded = 2,
        modeAlbums = 3,
        modeCamera = 4
    };

    /** Loads the library, builds the grid, the mode box and the zoom slider, and
        selects the stored mode (a stored Camera mode starts as All Media). */
    AssetBrowserComponent();

    /** Stores the zoom and the mode, stops the camera threads and deletes the
        library's "TempThumbs" folder. */
    ~AssetBrowserComponent() override;

    /** Adds a listener unless it is null or already added; not owned. */
    void addListener (AssetBrowserListener* listener);

    /** Switches the mode (Algorithms of the mode switch); sends a change message. */
    void setMode (int newMode);
    int getMode() const noexcept                { return mode; }

    /** Recomputes the current mode's contents and rebuilds the grid. */
    void refresh();

    /** Shows the members of that album (0 shows the albums again); the mode box is
        disabled while an album is open. */
    void openAlbum (int albumId);

    /** The id of the open album, or 0. */
    int getOpenAlbumId() const;

    /** The asset with that id in the collection the browser shows (the camera's
        files in Camera mode, the library's files in Recently Added). */
    Asset* findAsset (int id) const;

    /** Appends the selected tiles' asset ids, in the order they were selected. */
    void getSelectedIds (std::vector<int>& ids);

    /** The folder of the connected camera's storage, or empty; nothing else. */
    void setCameraPath (const juce::String& path);
    juce::String getCameraPath() const;

    /** Forwarded to the grid. */
    bool handleKeyPress (const juce::KeyPress& key);

    /** Reads the library from the folder of the "libraryPath" setting; an open album
        is closed first. The result says why nothing could be read. */
    juce::Result loadLibrary();

    /** Writes the library to the folder of the "libraryPath" setting; on failure the
        previous database stays as it was and the result says why. After a load that
        could not read the database, the unreadable file is first kept beside under
        a new name (takeSetAsideDatabase tells it); when that fails nothing is saved. */
    juce::Result saveLibrary();

    /** The name an unreadable database was kept under by the last save, once; then
        File() until another is set aside. */
    juce::File takeSetAsideDatabase();

    /** The library folder: the "libraryPath" setting. */
    static juce::File getLibraryFolder();

    //==============================================================================
    int getNumAssets() override;
    Asset* getAsset (int index) override;

    AssetCollection libraryAssets;
    AssetCollection cameraAssets;
    AssetCollection albums;
    AlbumAsset recentList { {} };

    /** The controls, for the owner and for tests. */
    VQComboBox& getModeBox()                    { return *modeBox; }
    juce::Slider& getZoomSlider()               { return *zoomSlider; }
    GridComponent& getGrid()                    { return *grid; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** How recent an import must be for "Recently Added": 5 days, in milliseconds. */
    static constexpr juce::int64 recentPeriodMs = 5 * 86400 * 1000ll;

private:
    class CameraFolderWatch;

    void scanCamera();
    void startCameraThumbnails();
    void stopCameraThumbnails();
    void startCameraFolderWatch (bool folderExisted);
    void stopCameraFolderWatch();
    void fillRecentList();
    void deleteTemporaryThumbnails();

    AssetCollection* shownCollection = &libraryAssets;
    AlbumAsset* openAlbumPtr = nullptr;     // one of albums, or null
    int mode = modeAllMedia;
    bool databaseUnreadable = false;    // the last load could not read what is there
    juce::File setAsideDatabase;

    mutable std::mutex folderLock;          // guards cameraPath and watchedMode
    juce::String cameraPath;
    int watchedMode = modeAllMedia;

    juce::Array<AssetBrowserListener*> listeners;   // not owned
    std::unique_ptr<GridComponent> grid;
    std::unique_ptr<VQComboBox> modeBox;
    std::unique_ptr<juce::Slider> zoomSlider;
    std::unique_ptr<CameraFolderWatch> folderWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssetBrowserComponent)
};
