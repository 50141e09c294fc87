// The main window's content and the controller that ties the program together: the
// browse and player views, the players and the audio device, the command target.
#pragma once

#include "browser/AssetBrowserComponent.h"
#include "browser/NavBarComponent.h"
#include "editing/EffectsChain.h"
#include "editing/MediaEditorComponent.h"
#include "panels/LibraryFolderCheck.h"
#include "panels/SettingsListener.h"
#include "playback/AudioPlayer.h"
#include "playback/OutputDevices.h"
#include "playback/ToolbarComponent.h"
#include "playback/VideoPlayer.h"
#include "ui/VQImageButton.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Holds the device manager so that it exists before the AudioAppComponent base
    that plays through it. */
struct MainContentDevices
{
    OutputDevices outputDevices;
};

/**
    The single content component of the main window. It owns the browser, the
    navigation bar with its four buttons, the transport toolbar, the editor panel,
    both players and the effects chain, and it is the audio source of the program's
    audio device. It switches between the browse view and the player view (the
    editor's visibility is the view), opens what the user picks, follows the camera
    folder, relays the toolbar's transport requests to the current player, and is the
    only target of the application's commands.

    Its members are split by concern: this file's .cpp holds the views, the layout and
    the audio path; MainContentCommands.cpp the command table; MainContentImport.cpp
    the import; MainContentExport.cpp the save; MainContentFileOperations.cpp the
    renames, removals, snapshots and poster frames.

    Threads: the message thread, except the audio device's callbacks (prepareToPlay,
    getNextAudioBlock, releaseResources), which only reach the players and the chain.
*/
class MainContentComponent : private MainContentDevices,
                             public juce::AudioAppComponent,
                             public juce::ApplicationCommandTarget,
                             public juce::Button::Listener,
                             public Transport::Listener,
                             public AssetBrowserListener,
                             public juce::ChangeListener,
                             public SettingsListener,
                             public juce::ComponentBoundsConstrainer
{
public:
    /** The import's and the save's threads with their progress windows. */
    class FileImporter;
    class FileExporter;

    /** Builds the browser, the bars, the players and the chain, registers the
        commands and opens the audio device (two output channels); with no device the
        "No audio device found" warning is shown and the program runs silent. */
    MainContentComponent();

    /** Shuts the audio down first, then everything goes in reverse order. */
    ~MainContentComponent() override;

    /** The window this content lives in; it outlives the content. Message thread. */
    void setMainWindow (juce::DocumentWindow* window);

    /** Opens the file in the player that takes it and shows the player view; tells
        the user when no player can open it. Message thread. */
    void openFile (const juce::File& file);

    /** Opens a file the desktop handed over (the command line, a later start) in the
        player view, as no library asset: whatever the player view showed is closed
        first, as Back does. While a modal window is up (a dialog, an import or a
        save) the file waits until it has gone. Message thread. */
    void openFileFromDesktop (const juce::File& file);

    /** The "Preferences" dialog (the settings panel, with this component told of a
        new library folder) and the "About" dialog, launched without waiting. Message thread. */
    void showPreferences();
    void showAbout();

    /** Tells the user what is wrong with the library folder and offers the
        preferences; nothing when nothing is wrong. Message thread. */
    void tellLibraryFolderProblem (const LibraryFolderCheck::Outcome& outcome);

    /** Switches between the browse view (false) and the player view (true). Message thread. */
    void showPlayerView (bool show);

    /** Whether the player view is shown. */
    bool isPlayerViewShown() const              { return editor.isVisible(); }

    /** What the Back button does. Message thread. */
    void goBack();

    /** Before the open recording is left (Back, closing the window, Quit, another
        recording handed over): with unsaved edits, asks whether to save them, discard
        them or keep editing. True when the recording may be left: nothing to save,
        the edits discarded, or saved (the save dialog as the Save button opens it,
        and the save done). Message thread. */
    bool mayLeaveEdits();

    /** Quit as the user asks for it (the window's close button, File > Quit): modal
        windows are closed first, then unsaved edits are asked about; keeping them
        quits nothing. Message thread. */
    void quitAskingFirst();

    /** The camera folder (cameraFolder) changed. Message thread. */
    void cameraFolderChanged();

    /** Whether the window is in full-screen mode. Message thread. */
    bool isFullScreen() const;

    /** Enters or leaves full-screen mode. Message thread. */
    void setFullScreen (bool shouldBeFullScreen);

    /** Called as the full-screen mode changes (before JUCE's own mode when entering,
        after it when leaving), for the window to tell the window manager: JUCE's own
        mode only resizes the window. Message thread. */
    std::function<void (bool fullScreen)> onFullScreenChanged;

    //==============================================================================
    /** The Add button's menu: add or import media, new albums, albums to fill. Message thread. */
    void addMedia();

    /** Imports files (a modal progress window); tells the user what failed, saves
        unless the caller saves after changes of its own. Message thread. */
    void importFiles (const juce::StringArray& paths, bool saveAfterwards = true);

    /** Imports the files selected in the Camera view. Message thread. */
    void importCameraSelection (bool saveAfterwards = true);

    /** Imports one file, copying it into the library folder first when it lies on a
        removable drive; true when it became a library asset. The importer's thread
        (with its importer), or the message thread (importer null). */
    bool importFile (const juce::String& path, FileImporter* importer = nullptr);

    /** Offers to find the current asset's file again. Message thread. */
    void locateMissingFile();

    /** The Save command: the save dialog, the target, the export; true once saved.
        Message thread. */
    bool saveCurrentFile();

    /** Writes the current player's media to target (see MediaExport). The exporter's
        thread, with the audio device closed. */
    juce::Result exportTo (const juce::File& target, int mode, std::function<void (double)> progress = {});

    /** Rename, Delete, Export Snapshot, Set Posterframe. Message thread. */
    void renameSelection();
    void removeAsset (int assetId, bool moveToTrash);
    void exportSnapshot();
    void setPosterFrame();

    /** Saves the library; a failure (and an unreadable database kept aside) is told
        the user once. Message thread. */
    bool saveLibraryTellingFailure();

    /** The parts, for the window and for tests. */
    AssetBrowserComponent& getBrowser()         { return *browser; }
    MediaEditorComponent& getEditor()           { return editor; }
    ToolbarComponent& getToolbar()              { return toolbar; }
    IMediaPlayer* getCurrentPlayer() const      { return currentPlayer; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    void buttonClicked (juce::Button* button) override;
    void transportStateChanged (int state) override;

    void assetOpened (int assetId) override;
    void selectionChanged (int clickedId) override;
    void deleteRequested (int assetId) override;
    void filesDropped (const juce::StringArray& files) override;
    void assetDragStarted (int assetId) override;
    void isInterestedInFileDrag (const juce::StringArray& files, bool& interested) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void settingsChanged() override;

    void resizeStart() override;
    void resizeEnd() override;

private:

    bool copyIntoLibrary (const juce::File& source, juce::File& copy, FileImporter* importer);
    void removeAssets (const std::vector<int>& ids, bool moveToTrash);
    void removeFromAlbums (int assetId);
    juce::Result runWithAudioDeviceClosed (const std::function<juce::Result()>& work);
    void setUpButton (VQImageButton& button, const juce::String& text, const char* artwork, bool visible);
    void showAddPictures (bool importPictures);
    bool isVideoMedium() const;
    bool isTextBeingEdited() const;
    void showMediaInfo();
    void openHelp();
    void runTransportCommand (juce::CommandID command);
    void openDesktopFileWhenFree();
    void leaveEditMode();

    std::unique_ptr<AssetBrowserComponent> browser;
    NavBarComponent navBar;
    ToolbarComponent toolbar;
    MediaEditorComponent editor;
    VQImageButton backButton { "Back" }, settingsButton { "Settings" }, editButton { "Edit" }, addButton { "Add" };
    AudioPlayer audioPlayer;
    VideoPlayer videoPlayer;
    EffectsChain effects;

    std::atomic<IMediaPlayer*> currentPlayer { nullptr }; // one of the two players, or null; the audio thread reads it
    Asset* currentAsset = nullptr;          // owned by one of the browser's collections, or null
    juce::String importError;
    std::vector<int> importedIds;
    juce::StringArray draggedFiles;
    juce::File desktopFile;                 // handed over by the desktop, waiting for modal windows to go
    juce::Label titleLabel;
    int transportState = Transport::stopped;
    juce::DocumentWindow* mainWindow = nullptr; // owns this component
    bool audioDeviceOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
