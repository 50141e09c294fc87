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
#include "ui/Prompter.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** Hands documents to the desktop's opener (xdg-open) and collects each opener's
        end on the message thread, so that none is left behind as a finished child;
        an opener that could not be started or that failed is told through onFailure. */
    class DesktopOpener : public juce::Timer
    {
    public:
        explicit DesktopOpener (std::function<void (const juce::File&, bool started)> failureHandler)
            : onFailure (std::move (failureHandler)) {}

        ~DesktopOpener() override
        {
            // Still opening as the window goes: each is collected once it ends, by
            // nobody; the process ends soon after anyway.
            stopTimer();
        }

        void open (const juce::File& document)
        {
            auto path = document.getFullPathName().toStdString();
            char program[] = "xdg-open";
            char* arguments[] = { program, path.data(), nullptr };

            // In a session of its own, holding none of the program's descriptors.
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);

            pid_t pid = 0;
            auto error = posix_spawnp (&pid, program, &actions, &attributes, arguments, environ);
            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);

            if (error != 0)
            {
                debugLog ("help: xdg-open could not be started: %s", std::strerror (error));
                onFailure (document, false);
                return;
            }

            debugLog ("help: xdg-open %s (process %d)", path.c_str(), (int) pid);
            running.push_back ({ pid, document });
            startTimer (200);
        }

        void timerCallback() override
        {
            for (auto i = running.begin(); i != running.end();)
            {
                int status = 0;
                auto ended = ::waitpid (i->pid, &status, WNOHANG);

                if (ended == 0 || (ended < 0 && errno == EINTR))
                {
                    ++i;
                    continue;
                }

                auto document = i->document;
                auto succeeded = ended == i->pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
                i = running.erase (i);
                debugLog ("help: xdg-open ended (%s)", succeeded ? "opened" : "failed");

                if (! succeeded)
                    onFailure (document, true);
            }

            if (running.empty())
                stopTimer();
        }

    private:
        struct Opening { pid_t pid; juce::File document; };
        std::vector<Opening> running;
        std::function<void (const juce::File&, bool started)> onFailure;
    };

    constexpr juce::CommandID allCommands[] = {
        CommandIds::fullscreen, CommandIds::about, CommandIds::preferences, CommandIds::help,
        CommandIds::properties, CommandIds::setPosterframe, CommandIds::rename, CommandIds::exportSnapshot,
        CommandIds::save,
        CommandIds::playPause, CommandIds::nextFrame, CommandIds::previousFrame, CommandIds::goToTrimStart,
        CommandIds::goToTrimEnd,
        juce::StandardApplicationCommandIDs::quit
    };
}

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
    auto* player = currentPlayer.load();
    return player != nullptr && player->getMediaKind() == MediaKind::video;
}

bool MainContentComponent::isTextBeingEdited() const
{
    return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
}

void MainContentComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String general ("General");
    auto playerView = editor.isVisible();
    auto command = juce::ModifierKeys::commandModifier;
    auto shift = juce::ModifierKeys::shiftModifier;

    switch (commandID)
    {
        case CommandIds::fullscreen:
            result.setInfo (juce::translate ("Fullscreen"), "Full screen toggle", general, 0);
            result.addDefaultKeypress (juce::KeyPress::F11Key, juce::ModifierKeys::noModifiers);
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
            runTransportCommand (info.commandID);
            return true;

        case juce::StandardApplicationCommandIDs::quit:
            quitAskingFirst();
            return true;

        default:
            return false;
    }
}

void MainContentComponent::runTransportCommand (juce::CommandID command)
{
    auto* player = currentPlayer.load();

    if (player == nullptr || ! editor.isVisible())
        return;

    // The keys do what the toolbar's buttons do, through the same buttons.
    switch (command)
    {
        case CommandIds::playPause:     toolbar.getPlayButton().triggerClick(); break;
        case CommandIds::nextFrame:     toolbar.getNextButton().triggerClick(); break;
        case CommandIds::previousFrame: toolbar.getPreviousButton().triggerClick(); break;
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
    auto language = getAppProperties()->getUserSettings()->getValue (SettingsKeys::language, "en");
    auto path = getManualPath (language);

    // A manual that is not there does nothing.
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
    {
        debugLog ("help: no manual at %s", path.toRawUTF8());
        return;
    }

    if (manualOpener == nullptr)
        manualOpener = std::make_unique<DesktopOpener> ([] (const juce::File& manual, bool started)
        {
            getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Help"),
                                       (started ? juce::translate ("The desktop could not open the manual.")
                                                : juce::translate ("The manual could not be opened: the desktop's "
                                                                   "opener (xdg-open) was not found."))
                                           + "\n\n" + juce::translate ("You can open it yourself:") + "\n"
                                           + manual.getFullPathName());
        });

    static_cast<DesktopOpener&> (*manualOpener).open (juce::File (path));
}
