// The content component as the application's command target: the command table,
// when each command is offered, and what the commands of the window itself do.
#include "content/MainContentComponent.h"
#include "base/ApplicationCommands.h"
#include "base/DebugLog.h"
#include "base/ResourcePaths.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "browser/MediaInfoComponent.h"
#include "panels/AboutComponent.h"
#include "panels/SettingsComponent.h"
#include "ui/DesktopFiles.h"
#include "ui/Prompter.h"

namespace
{
    // The ids this target reports to the command manager, in this order. Each has a case in
    // getCommandInfo and in perform, and perform returns false for any other id.
    constexpr juce::CommandID allCommands[] = {
        CommandIds::fullscreen, CommandIds::about, CommandIds::preferences, CommandIds::help,
        CommandIds::properties, CommandIds::setPosterframe, CommandIds::rename, CommandIds::exportSnapshot,
        CommandIds::save,
        CommandIds::playPause, CommandIds::nextFrame, CommandIds::previousFrame, CommandIds::goToTrimStart,
        CommandIds::goToTrimEnd,
        juce::StandardApplicationCommandIDs::quit
    };
}

// Commands that this component does not handle go on to the nearest parent component that is
// itself a command target.
juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (allCommands, (int) std::size (allCommands));
}

bool MainContentComponent::isVideoMedium() const
{
    // The atomic is loaded once, so the null check and the kind query use the same player.
    auto* player = currentPlayer.load();
    return player != nullptr && player->getMediaKind() == MediaKind::video;
}

bool MainContentComponent::isTextBeingEdited() const
{
    // While a text box holds the keyboard focus the transport commands are made inactive, so
    // Space, the arrows, Home and End reach the text instead.
    return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
}

void MainContentComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String general ("General");
    // The editor's visibility stands for the player view: most commands below are active only in
    // it, and rename only outside it.
    auto playerView = editor.isVisible();
    auto command = juce::ModifierKeys::commandModifier;
    auto shift = juce::ModifierKeys::shiftModifier;

    switch (commandID)
    {
        case CommandIds::fullscreen:
            result.setInfo (juce::translate ("Fullscreen"), "Full screen toggle", general, 0);
            result.addDefaultKeypress (juce::KeyPress::F11Key, juce::ModifierKeys::noModifiers);
            // The tick comes from isFullScreen, which also asks the window, while perform decides
            // the toggle's direction from JUCE's kiosk mode alone.
            result.setTicked (isFullScreen());
            break;

        case CommandIds::about:
            result.setInfo (juce::translate ("About"), "Shows about box", general, 0);
            break;

        case CommandIds::preferences:
            result.setInfo (juce::translate ("Preferences..."), "Shows the settings window", general, 0);
            result.addDefaultKeypress ('/', command);
            break;

        case CommandIds::help:
            // Without an application instance, as when no JUCEApplication runs, the title is just
            // the translated word.
            result.setInfo (juce::JUCEApplication::getInstance() != nullptr
                                ? juce::JUCEApplication::getInstance()->getApplicationName() + " " + juce::translate ("Help")
                                : juce::translate ("Help"),
                            "Shows help docs", general, 0);
            // Shift and "/" gives "?" on most keyboards.
            result.addDefaultKeypress ('/', shift);
            result.addDefaultKeypress ('?', shift);
            break;

        case CommandIds::properties:
            result.setInfo (juce::translate ("Properties"), "Shows the file properties", general, 0);
            result.addDefaultKeypress ('i', command);
            result.setActive (playerView);
            break;

        case CommandIds::setPosterframe:
            result.setInfo (juce::translate ("Set Posterframe"), "Assigns the current frame as the file display icon",
                            general, 0);
            // Only a recording of the library has a picture of its own to set.
            result.setActive (playerView && isVideoMedium()
                              && browser->getMode() != AssetBrowserComponent::modeCamera
                              && currentAsset != nullptr
                              && browser->libraryAssets.findById (currentAsset->getId()) == currentAsset);
            break;

        case CommandIds::rename:
        {
            std::vector<int> selected;
            browser->getSelectedIds (selected);
            result.setInfo (juce::translate ("Rename"), "Allows renaming files or albums", general, 0);
            // Rename is offered only in the browser and only while at least one item is selected.
            result.setActive (! playerView && ! selected.empty());
            // F2, as file managers rename.
            result.addDefaultKeypress (juce::KeyPress::F2Key, juce::ModifierKeys::noModifiers);
            break;
        }

        case CommandIds::exportSnapshot:
            result.setInfo (juce::translate ("Export Snapshot"), "Exports the current frame as an image", general, 0);
            result.setActive (playerView && isVideoMedium());
            break;

        case CommandIds::save:
            result.setInfo (juce::translate ("Save"), "Saves the current file trimming and printing any fx present",
                            general, 0);
            // Save is offered whenever a recording is shown in the player view, whether or not it
            // has been edited.
            result.setActive (playerView);
            break;

        case CommandIds::playPause:
            result.setInfo (juce::translate ("Play/Pause"), "Plays or pauses the open file", general, 0);
            result.addDefaultKeypress (juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers);
            result.setActive (playerView && ! isTextBeingEdited());
            break;

        case CommandIds::nextFrame:
            result.setInfo (juce::translate ("Next Frame"), "Shows the next frame", general, 0);
            result.addDefaultKeypress (juce::KeyPress::rightKey, juce::ModifierKeys::noModifiers);
            result.setActive (playerView && ! isTextBeingEdited());
            break;

        case CommandIds::previousFrame:
            result.setInfo (juce::translate ("Previous Frame"), "Shows the previous frame", general, 0);
            result.addDefaultKeypress (juce::KeyPress::leftKey, juce::ModifierKeys::noModifiers);
            result.setActive (playerView && ! isTextBeingEdited());
            break;

        case CommandIds::goToTrimStart:
            result.setInfo (juce::translate ("Go to Trim Start"), "Goes to the start of the trim range", general, 0);
            result.addDefaultKeypress (juce::KeyPress::homeKey, juce::ModifierKeys::noModifiers);
            result.setActive (playerView && ! isTextBeingEdited());
            break;

        case CommandIds::goToTrimEnd:
            result.setInfo (juce::translate ("Go to Trim End"), "Goes to the end of the trim range", general, 0);
            result.addDefaultKeypress (juce::KeyPress::endKey, juce::ModifierKeys::noModifiers);
            result.setActive (playerView && ! isTextBeingEdited());
            break;

        case juce::StandardApplicationCommandIDs::quit:
            result.setInfo (juce::translate ("Quit"), "Quits the application", general, 0);
            result.addDefaultKeypress ('q', command);
            break;

        default:
            break;
    }
}

bool MainContentComponent::perform (const InvocationInfo& info)
{
    VQ_ASSERT_MESSAGE_THREAD;

    switch (info.commandID)
    {
        case CommandIds::fullscreen:
            // Kiosk mode alone decides the direction: with no kiosk component the window goes full
            // screen, otherwise it leaves full screen.
            setFullScreen (juce::Desktop::getInstance().getKioskModeComponent() == nullptr);
            return true;

        case CommandIds::about:
            showAbout();
            return true;

        case CommandIds::preferences:
            showPreferences();
            return true;

        case CommandIds::help:
            openHelp();
            return true;

        case CommandIds::properties:
            showMediaInfo();
            return true;

        case CommandIds::setPosterframe:
            setPosterFrame();
            return true;

        case CommandIds::rename:
            renameSelection();
            return true;

        case CommandIds::exportSnapshot:
            exportSnapshot();
            return true;

        case CommandIds::save:
            saveCurrentFile();
            return true;

        case CommandIds::playPause:
        case CommandIds::nextFrame:
        case CommandIds::previousFrame:
        case CommandIds::goToTrimStart:
        case CommandIds::goToTrimEnd:
            // The five transport commands share one handler, which ignores them when no recording
            // is shown.
            runTransportCommand (info.commandID);
            return true;

        case juce::StandardApplicationCommandIDs::quit:
            // Quit goes through dismissing open dialogs and asking about unsaved edits rather than
            // ending the application at once.
            quitAskingFirst();
            return true;

        default:
            return false;
    }
}

void MainContentComponent::runTransportCommand (juce::CommandID command)
{
    auto* player = currentPlayer.load();

    // A key can arrive after the view has changed, so both the player and the player view are
    // checked again here.
    if (player == nullptr || ! editor.isVisible())
        return;

    // The keys do what the toolbar's buttons do, through the same buttons.
    switch (command)
    {
        // triggerClick goes through the button's own click handling, so a key reaches the player
        // through the same listeners as a mouse click.
        case CommandIds::playPause:     toolbar.getPlayButton().triggerClick(); break;
        case CommandIds::nextFrame:     toolbar.getNextButton().triggerClick(); break;
        case CommandIds::previousFrame: toolbar.getPreviousButton().triggerClick(); break;
        // The trim ends have no button, so the player is moved straight to its stored start or end
        // position.
        case CommandIds::goToTrimStart: player->setPosition (player->getStartPosition()); break;
        case CommandIds::goToTrimEnd:   player->setPosition (player->getEndPosition()); break;
        default: break;
    }
}

void MainContentComponent::showMediaInfo()
{
    auto* player = currentPlayer.load();

    if (player == nullptr)
        return;

    auto panel = std::make_unique<MediaInfoComponent>();
    // The panel is filled from the player's media info at the moment of the command and given the
    // fixed size that MediaInfoComponent declares.
    auto info = player->getMediaInfo();
    panel->showMediaInfo (&info);
    panel->setSize (MediaInfoComponent::panelWidth, MediaInfoComponent::panelHeight);
    getPrompter().showPanel (juce::translate ("Info"), std::move (panel));
}

void MainContentComponent::showPreferences()
{
    VQ_ASSERT_MESSAGE_THREAD;
    debugLog ("preferences shown");
    getPrompter().showPanel (juce::translate ("Preferences"), std::make_unique<SettingsComponent> (this));
}

void MainContentComponent::showAbout()
{
    VQ_ASSERT_MESSAGE_THREAD;
    debugLog ("about shown");
    getPrompter().showPanel (juce::translate ("About"), std::make_unique<AboutComponent>());
}

void MainContentComponent::openHelp()
{
    // The manual is chosen by the language setting, with "en" when none is stored.
    auto language = getAppProperties()->getUserSettings()->getValue (SettingsKeys::language, "en");
    auto path = getManualPath (language);

    // A manual that is not there does nothing.
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
    {
        debugLog ("help: no manual at %s", path.toRawUTF8());
        return;
    }

    // The callback runs only after xdg-open has ended, so it keeps its own copy of the file to
    // name in the message.
    openWithDesktop (juce::File (path), [manual = juce::File (path)] (DesktopOpening outcome)
    {
        debugLog ("help: xdg-open ended (%s)", outcome == DesktopOpening::opened ? "opened" : "failed");

        if (outcome == DesktopOpening::opened)
            return;

        // Any outcome other than failed, such as the opener not being found, gets the second text;
        // both end with the manual's full path so that it can be opened by hand.
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Help"),
                                   (outcome == DesktopOpening::failed
                                        ? juce::translate ("The desktop could not open the manual.")
                                        : juce::translate ("The manual could not be opened: the desktop's "
                                                           "opener (xdg-open) was not found."))
                                       + "\n\n" + juce::translate ("You can open it yourself:") + "\n"
                                       + manual.getFullPathName());
    });
}
