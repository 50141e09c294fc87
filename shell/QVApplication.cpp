#include "shell/QVApplication.h"
#include "base/DebugLog.h"
#include "base/InterfaceTranslations.h"
#include "shell/InstanceChannel.h"
#include "shell/MainWindow.h"
#include "base/ResourcePaths.h"
#include "base/Settings.h"
#include "shell/TerminationSignals.h"
#include "shell/UpdateCheckers.h"
#include "base/ThreadRules.h"
#include "content/MainContentComponent.h"
#include "panels/LibraryFolderCheck.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
    std::unique_ptr<InstanceChannel>& instanceChannel()
    {
        static std::unique_ptr<InstanceChannel> channel;
        return channel;
    }

    // The update checkers live from their first start to the end of the process; a
    // check still waiting for the server is called off at shutdown, never waited for.
    VersionChecker& applicationChecker()
    {
        static VersionChecker checker;
        return checker;
    }

    FirmwareVersionChecker& startupFirmwareChecker()
    {
        static FirmwareVersionChecker checker;
        return checker;
    }

    FirmwareVersionChecker& relaunchFirmwareChecker()
    {
        static FirmwareVersionChecker checker;
        return checker;
    }

    bool applicationCheckerUsed = false, startupFirmwareCheckerUsed = false, relaunchFirmwareCheckerUsed = false;

    // JUCE's Linux run loop can lose the fact that a round of its callbacks dispatched
    // something, when one of them ran a nested round (the round's list of callbacks is
    // shared): it then sleeps until the next event. Once quit() has posted its message
    // nothing posts any more, so the loop could sleep for ever with the quit message
    // taken. A descriptor that is readable from the start gives it that next event.
    void wakeRunLoopAfterQuit()
    {
        auto fd = ::eventfd (1, EFD_CLOEXEC | EFD_NONBLOCK);

        if (fd < 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (fd, [] (int readable)
        {
            juce::LinuxEventLoop::unregisterFdCallback (readable);
            ::close (readable);
        });
    }
}

//==============================================================================
class QVApplication::AsyncQuitRetrier : private juce::Timer
{
public:
    AsyncQuitRetrier() { startTimer (200); }

private:
    void timerCallback() override
    {
        stopTimer();
        delete this;

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
};

//==============================================================================
QVApplication::QVApplication() = default;

QVApplication::~QVApplication()
{
    mainWindow.reset();
    settings.reset();
}

const juce::String QVApplication::getApplicationName()    { return "Vorniq"; }
const juce::String QVApplication::getApplicationVersion() { return "9.0.0.39"; }
// One copy per user is kept by the instance channel (Main.cpp), before the framework
// starts. JUCE's own check on Linux is a lock file shared by every user of the machine
// that cannot hand the command line over, so it is left out.
bool QVApplication::moreThanOneInstanceAllowed()          { return true; }

QVApplication* QVApplication::getRunningApplication()
{
    return dynamic_cast<QVApplication*> (juce::JUCEApplicationBase::getInstance());
}

void QVApplication::adoptInstanceChannel (std::unique_ptr<InstanceChannel> channel)
{
    instanceChannel() = std::move (channel);
}

void QVApplication::initialise (const juce::String& commandLine)
{
    // 1. The settings store.
    settings.reset (getAppProperties());
    settings->setStorageParameters (getSettingsFileOptions());
    auto* userSettings = settings->getUserSettings();

    // 2. Language, always written back so the key exists after the first start.
    auto language = userSettings->getValue (SettingsKeys::language, SettingsDefaults::languageUnset);

    if (language == SettingsDefaults::languageUnset)
        language = getDefaultLanguage();

    userSettings->setValue (SettingsKeys::language, language);

    // 3. Translations, for Japanese only.
    auto translationPath = getTranslationFilePath();
    applyInterfaceLanguage (language, translationPath.isNotEmpty() ? juce::File (translationPath) : juce::File());

    // 4. and 5. Update checks.
    if (userSettings->getBoolValue (SettingsKeys::notifyNewApp, SettingsDefaults::notifyNewApp))
    {
        applicationCheckerUsed = true;
        applicationChecker().startThread();
    }

    startupFirmwareCheckerUsed = true;
    startFirmwareCheck (startupFirmwareChecker());

    // 6. Library path.
    juce::String libraryPath;
    auto firstStart = ! userSettings->containsKey (SettingsKeys::libraryPath);

    if (! firstStart)
    {
        libraryPath = userSettings->getValue (SettingsKeys::libraryPath);
    }
    else
    {
        libraryPath = getDefaultLibraryPath();
        userSettings->setValue (SettingsKeys::libraryPath, libraryPath);
    }

    // 7. Thumbnail folder (and the library folder, when it is missing); a folder
    // that cannot hold the library is told once the window is up.
    auto libraryFolder = LibraryFolderCheck::prepare (libraryPath, firstStart);

    // 8. Launch decision.
    auto autoLaunch = userSettings->getBoolValue (SettingsKeys::autoLaunch, SettingsDefaults::autoLaunch);

    if ((! autoLaunch && commandLine.contains ("-connected:")) || commandLine.contains ("-disconnected:"))
    {
        debugLog ("launch declined by the command line");
        juce::Process::terminate();
    }

    // 9. to 11.
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    if (libraryFolder.isProblem())
        juce::MessageManager::callAsync ([libraryFolder]
        {
            if (auto* app = getRunningApplication(); app != nullptr && app->mainWindow != nullptr)
                app->mainWindow->getContent()->tellLibraryFolderProblem (libraryFolder);
        });

    handleCommandLine (commandLine);
    cameraWatcher.addListener (this);

    if (auto& channel = instanceChannel())
        channel->startReceiving ([channelPtr = channel.get()] (const std::string& received)
        {
            auto text = juce::String::fromUTF8 (received.data(), (int) received.size());

            // The later start is told it was taken only once the message thread ran it;
            // a copy that is shutting down never does, and the later start then runs.
            auto taken = std::make_shared<std::atomic<bool>>();
            auto posted = juce::MessageManager::callAsync ([text, taken]
            {
                if (auto* app = getRunningApplication(); app != nullptr && app->mainWindow != nullptr)
                {
                    app->anotherInstanceStarted (text);
                    *taken = true;
                }
            });

            auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (posted && ! *taken && ! channelPtr->isClosing() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);

            return taken->load();
        });

    TerminationSignals::startHandling ([]
    {
        juce::MessageManager::callAsync ([]
        {
            debugLog ("termination signal: quit requested");

            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    });

    debugLog ("started");
}

void QVApplication::startFirmwareCheck (FirmwareVersionChecker& checker)
{
    auto* userSettings = getAppProperties()->getUserSettings();

    if (! userSettings->getBoolValue (SettingsKeys::notifyNewFirmware, SettingsDefaults::notifyNewFirmware)
        || ! cameraWatcher.isConnected())
        return;

    checker.setRequest (getFirmwareVersionUrl (getUpdateServerBaseUrl(), juce::String (cameraWatcher.getModelName())),
                        juce::String (cameraWatcher.getFirmwareVersion()));
    checker.startThread();
}

bool QVApplication::handleCommandLine (const juce::String& commandLine)
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto connected = commandLine.indexOf ("-connected:");

    if (connected >= 0)
    {
        auto p = connected + (int) std::strlen ("-connected:");

        if (commandLine[p] == '"')
        {
            auto closing = commandLine.indexOfChar (p + 1, '"');

            if (closing >= 0)
                mainWindow->setCameraFolder (juce::File (commandLine.substring (p + 1, closing)));
        }
    }
    else if (commandLine.contains ("-disconnected:"))
    {
        mainWindow->setCameraFolder (juce::File());
    }
    else
    {
        mainWindow->setCameraFolder (juce::File (juce::String (cameraWatcher.getVolumePath())));
    }

    // A recording handed over by the desktop ("Open With", a double-click, a later
    // start): the first one opens in the player view.
    auto files = findMediaArguments (commandLine);

    if (! files.isEmpty())
    {
        auto file = files.getReference (0);
        juce::MessageManager::callAsync ([file]
        {
            if (auto* app = getRunningApplication(); app != nullptr && app->mainWindow != nullptr)
                app->mainWindow->getContent()->openFileFromDesktop (file);
        });
    }

    return true;
}

juce::Array<juce::File> QVApplication::findMediaArguments (const juce::String& commandLine)
{
    juce::Array<juce::File> files;

    for (auto& argument : juce::StringArray::fromTokens (commandLine, true))
    {
        auto text = argument.unquoted();

        // Options ("-connected:", "--anything") are no files; a relative name is
        // taken from where the program was started.
        if (text.isEmpty() || text.startsWithChar ('-'))
            continue;

        if (text.startsWithIgnoreCase ("file://"))
            text = juce::URL (text).getLocalFile().getFullPathName();

        files.add (juce::File::getCurrentWorkingDirectory().getChildFile (text));
    }

    return files;
}

void QVApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    debugLog ("another start handed over: %s", commandLine.toRawUTF8());
    cameraWatcher.rescan();

    if (mainWindow != nullptr)
    {
        handleCommandLine (commandLine);

        // A later start that brings a recording brings the window forward too.
        if (! findMediaArguments (commandLine).isEmpty())
            mainWindow->toFront (true);
    }

    relaunchFirmwareCheckerUsed = true;
    startFirmwareCheck (relaunchFirmwareChecker());
}

void QVApplication::systemRequestedQuit()
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        debugLog ("quit: modal windows dismissed, trying again in 200 ms");
        new AsyncQuitRetrier();
        return;
    }

    debugLog ("quit");
    quit();
    wakeRunLoopAfterQuit();
}

bool QVApplication::perform (const InvocationInfo& info)
{
    if (info.commandID == juce::StandardApplicationCommandIDs::quit && mainWindow != nullptr)
        if (auto* content = mainWindow->getContent())
        {
            content->quitAskingFirst();
            return true;
        }

    return juce::JUCEApplication::perform (info);
}

void QVApplication::cameraConnected()
{
    applyCameraChange (true);
}

void QVApplication::cameraDisconnected()
{
    applyCameraChange (false);
}

void QVApplication::applyCameraChange (bool connected)
{
    auto apply = [connected]
    {
        auto* app = getRunningApplication();

        if (app == nullptr || app->mainWindow == nullptr)
            return;

        app->mainWindow->setCameraFolder (connected ? juce::File (juce::String (app->cameraWatcher.getVolumePath()))
                                                    : juce::File());
    };

    // A rescan on the message thread (a second start) reports in order, at once; one
    // on a watcher thread is handed over rather than making that thread wait for the
    // message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

void QVApplication::shutdown()
{
    debugLog ("shutting down");
    cameraWatcher.removeListener (this);
    TerminationSignals::stopHandling();
    instanceChannel().reset();

    if (applicationCheckerUsed)
        applicationChecker().cancel();

    if (startupFirmwareCheckerUsed)
        startupFirmwareChecker().cancel();

    if (relaunchFirmwareCheckerUsed)
        relaunchFirmwareChecker().cancel();

    mainWindow.reset();
    settings.reset();
    releaseAppProperties();
}
