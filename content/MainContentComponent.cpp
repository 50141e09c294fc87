// The content component's construction, layout, the two views, what the browser's
// and the toolbar's events do, the camera folder and the audio path.
#include "content/MainContentComponent.h"
#include "base/ApplicationCommands.h"
#include "base/CameraFolder.h"
#include "base/DebugLog.h"
#include "base/MediaFiles.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "library/FileAsset.h"
#include "ui/Artwork.h"
#include "ui/Prompter.h"

namespace
{
    constexpr juce::uint32 titleColour = 0xff8c8c8c;
    // Tied to the nav bar's height, so the browser and the editor always start just below the bar.
    constexpr int barHeight = NavBarComponent::height;
    constexpr int toolbarHeight = 50;
    // Every corner button is a 41-pixel square; settings and edit share the top-right corner and
    // are never shown together.
    constexpr int buttonSize = 41;
}

MainContentComponent::MainContentComponent()
    : juce::AudioAppComponent (outputDevices)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The browser is made before anything listens to it; the grid's focus and the change listener
    // below both need it.
    browser = std::make_unique<AssetBrowserComponent>();
    addAndMakeVisible (*browser);
    addAndMakeVisible (navBar);
    addAndMakeVisible (toolbar);
    // The editor is added hidden and is shown only when a recording opens in the player view.
    addChildComponent (editor);
    // The editor controls the same effects chain that getNextAudioBlock runs over the device's
    // output.
    editor.setEffectsChain (&effects);
    browser->addListener (this);
    toolbar.addListener (this);
    // The toolbar belongs to the player view, so it starts hidden along with the editor.
    toolbar.setVisible (false);

    setUpButton (backButton, NEEDS_TRANS ("Back"), "back", false);
    setUpButton (settingsButton, NEEDS_TRANS ("Settings"), "settings", true);
    setUpButton (addButton, NEEDS_TRANS ("Add"), "add", true);
    setUpButton (editButton, NEEDS_TRANS ("Edit"), "edit", false);
    // The edit button toggles, and buttonClicked keeps its state in step with the editor's edit
    // mode.
    editButton.setClickingTogglesState (true);

    // The keys of the player view (Space, the arrows, Home, End) belong to its
    // commands: the buttons, sliders and boxes that would take them never hold the
    // keyboard focus.
    for (auto* parent : std::initializer_list<juce::Component*> { &toolbar, &editor })
        for (auto* child : parent->getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            {
                // Only direct children of the toolbar and the editor are changed; a control nested
                // deeper keeps its own focus behaviour.
                child->setWantsKeyboardFocus (false);
                child->setMouseClickGrabsKeyboardFocus (false);
            }

    // The editor and the browser's grid take the focus instead, so each view's keys reach the
    // command manager.
    editor.setWantsKeyboardFocus (true);
    browser->getGrid().setWantsKeyboardFocus (true);

    titleLabel.setColour (juce::Label::textColourId, juce::Colour (titleColour));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    setSize (1040, 600);

    // The command manager reads getAllCommands and getCommandInfo here, which is where the default
    // key presses get bound.
    getCommandManager().registerAllCommandsForTarget (this);

    // Both players and the browser report their changes to changeListenerCallback, which tells
    // them apart by source.
    audioPlayer.addChangeListener (this);
    videoPlayer.addChangeListener (this);
    browser->addChangeListener (this);

    // A device manager of our own is not opened by setAudioChannels: it is opened
    // here on its default device, and setAudioChannels then only connects to it.
    outputDevices.initialise (0, 2, nullptr, true);
    setAudioChannels (0, 2);
    // With no device the audio callback never runs, so the players are told to play without one
    // below.
    audioDeviceOpen = deviceManager.getCurrentAudioDevice() != nullptr;

    if (! audioDeviceOpen)
    {
        // The players then keep their own pace on the wall clock.
        videoPlayer.setAudioDevicePresent (false);
        audioPlayer.setAudioDevicePresent (false);
        debugLog ("no audio device: playing silent");
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("No audio device found"),
                                   juce::translate ("Vorniq requires an audio device to operate. Please check that an "
                                                    "audio device is correctly installed and enabled."));
    }
    else
    {
        debugLog ("audio device: %s (%s)", deviceManager.getCurrentAudioDevice()->getName().toRawUTF8(),
                  deviceManager.getCurrentAudioDeviceType().toRawUTF8());
    }
}

MainContentComponent::~MainContentComponent()
{
    // The audio callback is stopped first, so getNextAudioBlock can no longer reach the players
    // while they are closed.
    shutdownAudio();

    // The display and the toolbar must let go of the players before those go.
    if (currentPlayer != nullptr)
    {
        currentPlayer.load()->stop();
        currentPlayer.load()->close();
    }

    // The editor and the toolbar hold raw player pointers, which are cleared before the players
    // are destroyed with this component.
    editor.setPlayer (nullptr);
    toolbar.setPlayer (nullptr);
    audioPlayer.removeChangeListener (this);
    videoPlayer.removeChangeListener (this);
    browser->removeChangeListener (this);
}

void MainContentComponent::setMainWindow (juce::DocumentWindow* window)
{
    VQ_ASSERT_MESSAGE_THREAD;
    mainWindow = window;
}

void MainContentComponent::setUpButton (VQImageButton& button, const juce::String& text, const char* artwork, bool visible)
{
    auto pictures = getButtonPictures (artwork);
    button.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
    button.setButtonText (juce::translate (text));
    button.setTooltip (juce::translate (text));
    button.addListener (this);

    // A hidden button is still a child, so showPlayerView can reveal it later without adding it
    // again.
    if (visible)
        addAndMakeVisible (button);
    else
        addChildComponent (button);
}

void MainContentComponent::showAddPictures (bool importPictures)
{
    auto pictures = getButtonPictures (importPictures ? "import" : "add");
    // In camera mode the add button shows the import pictures; changeListenerCallback switches
    // between the two sets.
    addButton.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void MainContentComponent::resized()
{
    auto w = getWidth(), h = getHeight();

    navBar.setBounds (0, 0, w, barHeight);

    // While the player view is shown the hidden browser keeps its old bounds; showPlayerView sizes
    // it again when it returns.
    if (! editor.isVisible())
        browser->setBounds (0, barHeight, w, h - barHeight);

    toolbar.setBounds (0, h - toolbarHeight, w, toolbarHeight);
    editor.setBounds (0, barHeight, w, h - barHeight - toolbarHeight);
    backButton.setBounds (0, 0, buttonSize, buttonSize);
    settingsButton.setBounds (w - buttonSize, 0, buttonSize, buttonSize);
    // At w - 81 the add button sits just left of the settings button; with w = 1040 they start at
    // x = 959 and 999.
    addButton.setBounds (w - 81, 0, buttonSize, buttonSize);
    editButton.setBounds (w - buttonSize, 0, buttonSize, buttonSize);
    // The title keeps a 100-pixel margin on each side: with w = 1040 it starts at 520 - 420 = 100
    // and is 840 wide.
    titleLabel.setBounds (w / 2 - (w - 200) / 2, 10, w - 200, 20);

    // Command states are refreshed after each resize, for instance the Fullscreen tick, which
    // reads the window's own state.
    getCommandManager().commandStatusChanged();
}

void MainContentComponent::moved()
{
    editor.moved();
}

void MainContentComponent::resizeStart()
{
    editor.beginLiveResize();
}

void MainContentComponent::resizeEnd()
{
    editor.endLiveResize();
}

//==============================================================================
void MainContentComponent::showPlayerView (bool show)
{
    VQ_ASSERT_MESSAGE_THREAD;
    debugLog ("view: %s", show ? "player" : "browse");

    if (! show)
    {
        if (! browser->isVisible())
            browser->setBounds (0, barHeight, getWidth(), getHeight() - barHeight);

        browser->setVisible (true);
        // In the browser the back button appears only outside the all-media mode; the player view
        // always shows it.
        backButton.setVisible (browser->getMode() != AssetBrowserComponent::modeAllMedia);
    }
    else
    {
        browser->setVisible (false);
        backButton.setVisible (true);
    }

    // The edit button, toolbar, editor and title appear only with the player view, and settings
    // and add only without it.
    for (auto* component : std::initializer_list<juce::Component*> { &editButton, &toolbar, &editor, &titleLabel })
        component->setVisible (show);

    settingsButton.setVisible (! show);
    addButton.setVisible (! show);

    // The keys go to the view that is shown.
    if (show)
        editor.grabKeyboardFocus();
    else
        browser->getGrid().grabKeyboardFocus();

    // Most commands depend on which view is shown, so the menus and key bindings are told to ask
    // again.
    getCommandManager().commandStatusChanged();
}

void MainContentComponent::openFile (const juce::File& file)
{
    VQ_ASSERT_MESSAGE_THREAD;

    titleLabel.setText (file.getFileNameWithoutExtension(), juce::dontSendNotification);
    // The preset message is the one shown when neither player accepts the file, since open is then
    // never called to replace it.
    std::string error = juce::translate ("Could not open file.").toStdString();
    bool opened = false;

    // The asset's own picture (a waveform) stands for a sound in the player view.
    juce::Image audioPicture;

    if (currentAsset != nullptr)
    {
        auto path = ThumbnailCache::getPathToShow (*currentAsset);
        // A waveform picture on disk is loaded at once, at the size given by 1024; without one the
        // asset's thumbnail is used. With no current asset the picture stays empty.
        audioPicture = path.isNotEmpty() ? browser->getGrid().getPictureCache().getPictureNow (juce::File (path), 1024)
                                         : currentAsset->getThumbnail();
    }

    // The video player is tried first; a file it cannot take, or fails to open, falls through to
    // the audio player.
    if (videoPlayer.canOpen (file) && videoPlayer.open (file, &error))
    {
        currentPlayer = &videoPlayer;
        editor.setPlayer (&videoPlayer);

        // The video player can also open a recording without pictures, and the waveform then
        // stands in for the frames.
        if (videoPlayer.getMediaInfo().kind == MediaKind::audio)
            editor.setAudioPicture (audioPicture);

        opened = true;
    }
    else if (audioPlayer.canOpen (file) && audioPlayer.open (file, &error))
    {
        currentPlayer = &audioPlayer;
        editor.setPlayer (&audioPlayer);
        editor.setAudioPicture (audioPicture);
        opened = true;
    }

    // On failure the player, the view and the current player are left as they were; only the title
    // has changed.
    if (! opened)
    {
        debugLog ("could not open %s: %s", file.getFullPathName().toRawUTF8(), error.c_str());
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Error opening file."),
                                   juce::String (error));
        return;
    }

    debugLog ("opened %s in the %s player", file.getFullPathName().toRawUTF8(),
              currentPlayer == &videoPlayer ? "video" : "audio");
    // The toolbar gets the player only once the file has opened, so it never points at a player
    // that failed.
    toolbar.setPlayer (currentPlayer.load());
    showPlayerView (true);
}

void MainContentComponent::goBack()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Three cases: leave the player view, step out of an open album, or return the browser to all
    // media.
    if (editor.isVisible())
    {
        if (currentPlayer != nullptr)
        {
            currentPlayer.load()->stop();
            // The player is stopped and closed but stays the current player, so getNextAudioBlock
            // keeps calling it.
            currentPlayer.load()->close();
        }

        showPlayerView (false);
    }
    else if (browser->getMode() == AssetBrowserComponent::modeAlbums && browser->getOpenAlbumId() != 0)
    {
        // Album id 0 stands for the list of albums, the same value getOpenAlbumId reports when no
        // album is open.
        browser->openAlbum (0);
        currentAsset = nullptr;
        return;
    }
    else
    {
        browser->setMode (AssetBrowserComponent::modeAllMedia);
        backButton.setVisible (false);
    }

    currentAsset = nullptr;
}

bool MainContentComponent::mayLeaveEdits()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Nothing is asked unless the player view is shown, in edit mode and modified; in every other
    // case the caller may go on.
    if (! editor.isVisible() || ! editor.editing || ! editor.modified)
        return true;

    switch (editor.askAboutUnsavedChanges())
    {
        case MediaEditorComponent::UnsavedChoice::save:
            // The save leaves edit mode itself once it is done.
            return saveCurrentFile();

        case MediaEditorComponent::UnsavedChoice::discard:
            editor.cancelEdits();
            return true;

        case MediaEditorComponent::UnsavedChoice::keepEditing:
            break;
    }

    // Keep editing leads here, and so does any choice the switch does not name: the caller must
    // stay.
    return false;
}

void MainContentComponent::leaveEditMode()
{
    // setEditing is called only when editing, while the button is always untoggled;
    // dontSendNotification keeps buttonClicked from running again.
    if (editor.editing)
        editor.setEditing (false, false);

    editButton.setToggleState (false, juce::dontSendNotification);
}

void MainContentComponent::quitAskingFirst()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The question is not put under a dialog that is still open: those go first, as
    // the application's own quit closes them.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // cancelAllModalComponents returns true when it closed any, so the question waits 200 ms
        // for them to go and is then asked again.
        debugLog ("quit: modal windows dismissed, asking again in 200 ms");
        juce::Timer::callAfterDelay (200, [safe = juce::Component::SafePointer<MainContentComponent> (this)]
        {
            // The SafePointer turns the delayed call into nothing if the component has been
            // deleted by then.
            if (safe != nullptr)
                safe->quitAskingFirst();
        });
        return;
    }

    if (! mayLeaveEdits())
    {
        debugLog ("quit: editing goes on");
        return;
    }

    // The application's own quit follows only once edits are saved, discarded or absent.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

bool MainContentComponent::isFullScreen() const
{
    // JUCE's full-screen mode on Linux only sizes the window to the screen, so the
    // window's own state is asked too, not instead.
    return juce::Desktop::getInstance().getKioskModeComponent() != nullptr
           || (mainWindow != nullptr && mainWindow->isFullScreen());
}

void MainContentComponent::setFullScreen (bool shouldBeFullScreen)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Nothing happens when kiosk mode already matches the request, so the callback and live resize
    // run only on a real change.
    if (shouldBeFullScreen == (juce::Desktop::getInstance().getKioskModeComponent() != nullptr))
        return;

    // The editor is told that a live resize begins, and resizeEnd below closes the bracket once
    // the kiosk change is done.
    resizeStart();

    // The window manager is asked before JUCE sizes the window to the screen, so that
    // it keeps the window's own size to give back afterwards.
    if (shouldBeFullScreen && onFullScreenChanged)
        onFullScreenChanged (true);

    juce::Desktop::getInstance().setKioskModeComponent (shouldBeFullScreen ? getTopLevelComponent() : nullptr, true);

    // On leaving, the window manager is told only after JUCE has let go of the screen.
    if (! shouldBeFullScreen && onFullScreenChanged)
        onFullScreenChanged (false);

    resizeEnd();
    debugLog ("full screen: %s", shouldBeFullScreen ? "on" : "off");
    getCommandManager().commandStatusChanged();
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
    {
        if (editor.isVisible())
        {
            if (! mayLeaveEdits())
                return;

            // A save that added its file to the library has gone back already.
            if (! editor.isVisible())
                return;
        }

        // Leaving the player view always leaves full screen and edit mode before goBack closes the
        // player.
        setFullScreen (false);
        leaveEditMode();
        goBack();
    }
    else if (button == &settingsButton)
    {
        // Through the command manager, so the button and the preferences key press run the same
        // perform case.
        getCommandManager().invokeDirectly (CommandIds::preferences, false);
    }
    else if (button == &addButton)
    {
        addMedia();
    }
    else if (button == &editButton)
    {
        // Entering edit mode needs no question; leaving it goes through mayLeaveEdits, which may
        // save, discard or refuse.
        if (! editor.editing)
            editor.setEditing (true, true);
        else if (mayLeaveEdits())
            leaveEditMode();

        // Kept editing (or a save not made): the button says so again.
        editButton.setToggleState (editor.editing, juce::dontSendNotification);
    }
}

void MainContentComponent::transportStateChanged (int state)
{
    // Repeated states are ignored, which ends the loop in which play() makes the player broadcast
    // and changeListenerCallback reports the new state back here.
    if (state == transportState)
        return;

    transportState = state;
    debugLog ("transport: %d", state);
    toolbar.showTransportState (state);

    if (currentPlayer == nullptr)
        return;

    // Only the requested states drive the player: startRequested calls play(), and the player's
    // broadcast then arrives here as playing.
    if (state == Transport::startRequested)
        currentPlayer.load()->play();
    else if (state == Transport::stopRequested)
        currentPlayer.load()->stop();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioPlayer || source == &videoPlayer)
    {
        // Either player's broadcast is read from the current player alone, so a change from the
        // other player reports the current one's state.
        if (currentPlayer != nullptr)
            transportStateChanged (currentPlayer.load()->isPlaying() ? Transport::playing : Transport::stopped);

        return;
    }

    if (source == browser.get())
    {
        auto mode = browser->getMode();

        if (! editor.isVisible())
            backButton.setVisible (mode != AssetBrowserComponent::modeAllMedia);

        // In camera mode the add button imports and stays disabled until selectionChanged sees a
        // selection.
        showAddPictures (mode == AssetBrowserComponent::modeCamera);
        addButton.setEnabled (mode != AssetBrowserComponent::modeCamera);
        getCommandManager().commandStatusChanged();
    }
}

//==============================================================================
void MainContentComponent::assetOpened (int assetId)
{
    auto mode = browser->getMode();

    // At the level of the album list an opened id is looked up among the albums, and anything that
    // is not an album is ignored.
    if (mode == AssetBrowserComponent::modeAlbums && browser->getOpenAlbumId() == 0)
    {
        if (dynamic_cast<AlbumAsset*> (browser->albums.findById (assetId)) != nullptr)
        {
            browser->openAlbum (assetId);
            backButton.setVisible (true);
        }

        return;
    }

    // Camera items come from the browser's camera listing, everything else from the library.
    auto* asset = mode == AssetBrowserComponent::modeCamera ? browser->findAsset (assetId)
                                                             : browser->libraryAssets.findById (assetId);
    auto* fileAsset = dynamic_cast<FileAsset*> (asset);

    if (fileAsset == nullptr)
        return;

    currentAsset = fileAsset;

    // The asset stays current even when its file is missing, since locateMissingFile runs with it.
    if (fileAsset->getFile().existsAsFile())
        openFile (fileAsset->getFile());
    else
        locateMissingFile();
}

void MainContentComponent::selectionChanged (int)
{
    {
        std::vector<int> ids;
        browser->getSelectedIds (ids);
        juce::String text;

        // Ids are logged space-separated, such as " 3 7" for a selection of 3 and 7.
        for (auto id : ids)
            text << " " << id;

        debugLog ("selection:%s", text.toRawUTF8());
    }

    if (browser->getMode() == AssetBrowserComponent::modeCamera)
    {
        std::vector<int> selected;
        browser->getSelectedIds (selected);
        // Outside camera mode the add button's state is left to changeListenerCallback.
        addButton.setEnabled (! selected.empty());
    }

    getCommandManager().commandStatusChanged();
}

void MainContentComponent::assetDragStarted (int assetId)
{
    auto mode = browser->getMode();

    // Albums in the list of albums cannot be dragged out as files.
    if (mode == AssetBrowserComponent::modeAlbums && browser->getOpenAlbumId() == 0)
        return;

    auto* asset = mode == AssetBrowserComponent::modeCamera ? browser->findAsset (assetId)
                                                             : browser->libraryAssets.findById (assetId);

    if (auto* fileAsset = dynamic_cast<FileAsset*> (asset))
    {
        // The path is remembered so that isInterestedInFileDrag can refuse the same file dropped
        // back onto this window.
        draggedFiles = juce::StringArray (fileAsset->getFile().getFullPathName());
        juce::DragAndDropContainer::performExternalDragDropOfFiles (draggedFiles, false, this);
    }
}

void MainContentComponent::isInterestedInFileDrag (const juce::StringArray& files, bool& interested)
{
    interested = false;

    // A file dragged out of this window is not taken back; the first recording decides.
    for (auto& file : files)
    {
        // The path is compared ignoring case. Example: dragging in ["a.txt", "b.mp4"] is taken
        // when b.mp4 is a recording, but ["own.mp4", "b.mp4"] is refused when own.mp4 was dragged
        // out of this window.
        if (draggedFiles.contains (file, true))
            break;

        if (isRecordingFile (juce::File (file)))
        {
            interested = true;
            break;
        }
    }

    debugLog ("file drag of %d files: %s", files.size(), interested ? "taken" : "refused");
}

//==============================================================================
void MainContentComponent::cameraFolderChanged()
{
    VQ_ASSERT_MESSAGE_THREAD;
    debugLog ("camera folder: \"%s\"", cameraFolder.getFullPathName().toRawUTF8());

    auto& modeBox = browser->getModeBox();

    if (cameraFolder.exists())
    {
        // A camera folder that exists enables the camera mode and points the browser at it.
        modeBox.setItemEnabled (AssetBrowserComponent::modeCamera, true);
        browser->setCameraPath (cameraFolder.getFullPathName());

        // An open album is closed first, so the album view is at its list when it is next shown.
        if (browser->getMode() == AssetBrowserComponent::modeAlbums && browser->getOpenAlbumId() != 0)
            browser->openAlbum (0);

        // The browser switches to the camera only while it is shown; an open recording is not
        // disturbed.
        if (! editor.isVisible())
            browser->setMode (AssetBrowserComponent::modeCamera);
    }
    else
    {
        // The mode is moved away from the camera before that item is disabled, so the box never
        // shows a disabled selection.
        if (browser->getMode() == AssetBrowserComponent::modeCamera)
            browser->setMode (AssetBrowserComponent::modeAllMedia);

        modeBox.setItemEnabled (AssetBrowserComponent::modeCamera, false);
    }
}

void MainContentComponent::settingsChanged()
{
    VQ_ASSERT_MESSAGE_THREAD;
    // Written to standard output on every settings change, before the library is reloaded.
    std::fputs ("Settings Updated", stdout);
    std::fflush (stdout);

    // A recording opened from the old library stays open, but as no asset: the old
    // library's assets go with the load.
    if (currentAsset != nullptr && browser->libraryAssets.findById (currentAsset->getId()) == currentAsset)
        currentAsset = nullptr;

    auto libraryPath = getAppProperties()->getUserSettings()->getValue (SettingsKeys::libraryPath);
    // The false argument is passed through to the check unchanged; its outcome is kept so that a
    // problem can be reported after the reload.
    auto folder = LibraryFolderCheck::prepare (libraryPath, false);
    browser->loadLibrary();
    debugLog ("library reloaded from %s", libraryPath.toRawUTF8());

    // The panel that called is being deleted with its window: the message comes after.
    if (folder.isProblem())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainContentComponent> (this), folder]
        {
            if (safe != nullptr)
                safe->tellLibraryFolderProblem (folder);
        });
}

void MainContentComponent::tellLibraryFolderProblem (const LibraryFolderCheck::Outcome& outcome)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (! outcome.isProblem())
        return;

    // The Preferences button comes first, so a choice of 0 opens the settings again.
    auto choice = getPrompter().askButtons (juce::MessageBoxIconType::WarningIcon, juce::translate ("Library Folder"),
                                            LibraryFolderCheck::messageFor (outcome),
                                            { juce::translate ("Preferences..."), juce::translate ("OK") });

    if (choice == 0)
        showPreferences();
}

void MainContentComponent::openFileFromDesktop (const juce::File& file)
{
    VQ_ASSERT_MESSAGE_THREAD;
    debugLog ("desktop hands over %s", file.getFullPathName().toRawUTF8());
    // A later hand-over replaces a file still waiting, so only the newest file is opened.
    desktopFile = file;
    openDesktopFileWhenFree();
}

void MainContentComponent::openDesktopFileWhenFree()
{
    // An empty File means that nothing is waiting.
    if (desktopFile == juce::File())
        return;

    // Not under a dialog, an import or a save: the file waits for them.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        // The check repeats every 200 ms until no dialog is open, through a SafePointer in case
        // the component goes first.
        juce::Timer::callAfterDelay (200, [safe = juce::Component::SafePointer<MainContentComponent> (this)]
        {
            if (safe != nullptr)
                safe->openDesktopFileWhenFree();
        });
        return;
    }

    // The waiting file is taken and cleared at once, so a later retry or hand-over cannot open it
    // twice.
    auto file = std::exchange (desktopFile, juce::File());

    // What Back does: unsaved edits are asked about (kept, the new file is not
    // opened), then the open recording is closed.
    if (editor.isVisible())
    {
        if (! mayLeaveEdits())
        {
            debugLog ("desktop file not opened: editing goes on");
            return;
        }

        // A save may already have left the player view, so visibility is checked again before
        // going back.
        if (editor.isVisible())
        {
            setFullScreen (false);
            leaveEditMode();
            goBack();
        }
    }

    // The file is opened as no asset, so a sound opened this way shows no waveform picture.
    currentAsset = nullptr;
    openFile (file);
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    // The browser gets the keys first, but only while it is shown.
    if (! editor.isVisible() && browser->handleKeyPress (key))
        return true;

    // Escape leaves full screen; in any other case it is passed on unhandled.
    if (key == juce::KeyPress::escapeKey && isFullScreen())
    {
        setFullScreen (false);
        return true;
    }

    return false;
}

//==============================================================================
void MainContentComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    audioPlayer.prepareToPlay (samplesPerBlockExpected, sampleRate);
    videoPlayer.prepareToPlay (samplesPerBlockExpected, sampleRate);
    // Both players and the chain are prepared whatever is current, so a switch of player needs no
    // new preparation.
    effects.prepare (samplesPerBlockExpected, sampleRate);
}

void MainContentComponent::releaseResources()
{
    audioPlayer.releaseResources();
    videoPlayer.releaseResources();
    effects.release();
}

void MainContentComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (currentPlayer == nullptr)
    {
        // With no player the block is filled with silence and the chain does not run.
        bufferToFill.clearActiveBufferRegion();
        return;
    }

    currentPlayer.load()->getNextAudioBlock (bufferToFill);

    // The chain runs over the whole buffer of the block.
    juce::MidiBuffer noMidi;
    effects.process (*bufferToFill.buffer, noMidi);
}
