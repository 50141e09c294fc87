/*
 * Runs two background version checks, each on its own thread, that fetch one small text file from
 * the update server and compare it with a local version text. fetch() publishes its open stream in
 * activeStream under streamLock, so cancel() from another thread can break off a blocking connect
 * or read. A newer remote version is announced by queuing an info box onto the message thread. The
 * application check compares against the running app's version; the firmware check compares
 * against a request set beforehand with setRequest().
 */
#include "shell/UpdateCheckers.h"
#include "base/DebugLog.h"
#include "ui/Prompter.h"

#include <juce_events/juce_events.h>

#ifndef VORNIQ_UPDATE_BASE_URL
 #define VORNIQ_UPDATE_BASE_URL "http://updates.vorniq.invalid"
#endif

juce::String getUpdateServerBaseUrl()
{
    // The environment variable, when set, takes precedence over the compiled-in base.
    return juce::SystemStats::getEnvironmentVariable ("VORNIQ_UPDATE_BASE_URL", VORNIQ_UPDATE_BASE_URL);
}

juce::String getFirmwareVersionUrl (const juce::String& baseUrl, const juce::String& modelName)
{
    // No separator precedes "ver.txt": base "B" and model "X1" give "B/archive/vorniq/X1ver.txt".
    return baseUrl + "/archive/vorniq/" + juce::URL::addEscapeChars (modelName, false, false) + "ver.txt";
}

//==============================================================================
namespace VersionTexts
{
    std::string withoutDots (std::string text)
    {
        text.erase (std::remove (text.begin(), text.end(), '.'), text.end());
        return text;
    }

    juce::uint32 leadingNumber (const std::string& text)
    {
        // atoi stops at the first NUL, as the C string it reads would.
        return (juce::uint32) std::atoi (text.c_str());
    }

    bool isNewerApplicationVersion (const std::string& local, const std::string& remote)
    {
        auto localDigits = withoutDots (local);
        auto remoteDigits = withoutDots (remote);

        // Padding lines up digit positions: local "1.2.3" gives 123, remote "1.3" gives "13"
        // padded to "130", so 123 < 130 reports newer.
        if (localDigits.size() < remoteDigits.size())
            localDigits.append (remoteDigits.size() - localDigits.size(), '0');

        if (remoteDigits.size() < localDigits.size())
            remoteDigits.append (localDigits.size() - remoteDigits.size(), '0');

        return leadingNumber (localDigits) < leadingNumber (remoteDigits);
    }

    bool isNewerFirmwareVersion (const std::string& current, const std::string& remote)
    {
        // Unpadded: current "12" against remote "1.3" compares 12 < 13, which is newer.
        return leadingNumber (current) < leadingNumber (withoutDots (remote));
    }
}

//==============================================================================
UpdateCheck::UpdateCheck (const juce::String& threadName)
    : juce::Thread (threadName)
{
}

UpdateCheck::~UpdateCheck()
{
    cancel();
    // cancel() first breaks a blocking read, so the thread can end within the 10 s wait.
    stopThread (10000);
}

void UpdateCheck::cancel()
{
    // The flag is raised before the lock is taken; fetch() checks it under the same lock before
    // publishing its stream, so either fetch() sees the flag or this sees the stream.
    signalThreadShouldExit();

    std::lock_guard<std::mutex> guard (streamLock);

    if (activeStream != nullptr)
        activeStream->cancel();
}

std::optional<std::string> UpdateCheck::fetch (const juce::URL& url)
{
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (5000).withNumRedirectsToFollow (5);

    {
        std::lock_guard<std::mutex> guard (streamLock);

        if (threadShouldExit())
            return {};

        activeStream = &stream;
    }

    std::optional<std::string> body;

    if (stream.connect (nullptr) && ! threadShouldExit())
    {
        std::string text;
        char buffer[1024];

        // Each read is capped by the remaining room: after 4000 bytes, at most 96 more are read.
        while (! threadShouldExit() && (int) text.size() < maxVersionFileBytes)
        {
            auto wanted = juce::jmin ((int) sizeof (buffer), maxVersionFileBytes - (int) text.size());
            auto got = stream.read (buffer, wanted);

            if (got <= 0)
                break;

            text.append (buffer, (size_t) got);
        }

        // A cancelled fetch returns nothing rather than a partial text.
        if (! threadShouldExit())
            body = std::move (text);
    }

    std::lock_guard<std::mutex> guard (streamLock);
    // The pointer is cleared under the lock before the stream is destroyed at scope end, so
    // cancel() never reaches a destroyed stream.
    activeStream = nullptr;
    return body;
}

void UpdateCheck::announce (const juce::String& title, const std::string& versionText)
{
    // The version text goes in as received; bytes that are not UTF-8 are taken one
    // character each (as Latin-1) rather than dropped.
    juce::String version;

    if (juce::CharPointer_UTF8::isValidString (versionText.data(), (int) versionText.size()))
        version = juce::String::fromUTF8 (versionText.data(), (int) versionText.size());
    else
        for (auto byte : versionText)
            version += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);

    auto message = juce::translate ("Version") + " " + version + " " + juce::translate ("is now available");

    // Passing this thread lets the lock attempt give up once the thread is asked to exit.
    const juce::MessageManagerLock lock (this);

    if (! lock.lockWasGained())
        return;

    // The box itself is opened by the message thread: opening a window from here,
    // even with the lock held, would wait for the message thread we are blocking.
    juce::MessageManager::callAsync ([title, message]
    {
        debugLog ("update notice: %s", title.toRawUTF8());
        getPrompter().showInfoAsync (title, message);
    });
}

//==============================================================================
VersionChecker::VersionChecker()
    : UpdateCheck ("AsyncURL")
{
}

VersionChecker::~VersionChecker()
{
    cancel();
    stopThread (10000);
}

void VersionChecker::run()
{
    auto remote = fetch (juce::URL (getUpdateServerBaseUrl() + "/archive/vorniq/Vorniq_Mac.txt"));

    if (! remote.has_value())
        return;

    auto* app = juce::JUCEApplicationBase::getInstance();
    // With no application object, the local text is empty and its leading number is 0.
    auto local = app != nullptr ? app->getApplicationVersion().toStdString() : std::string();

    if (VersionTexts::isNewerApplicationVersion (local, *remote))
        announce (juce::translate ("New version available:"), *remote);
}

//==============================================================================
FirmwareVersionChecker::FirmwareVersionChecker()
    : UpdateCheck ("AsyncURL2")
{
}

FirmwareVersionChecker::~FirmwareVersionChecker()
{
    // Stopping here, before the derived members are destroyed, keeps run() from reading
    // requestLock or the request fields after they are gone.
    cancel();
    stopThread (10000);
}

void FirmwareVersionChecker::setRequest (const juce::String& versionFileUrl, const juce::String& currentVersion)
{
    std::lock_guard<std::mutex> guard (requestLock);
    url = versionFileUrl;
    firmwareVersion = currentVersion;
}

void FirmwareVersionChecker::run()
{
    juce::String requestUrl, current;

    {
        std::lock_guard<std::mutex> guard (requestLock);
        // Copies are taken under the lock, so a concurrent setRequest() cannot change them
        // mid-check.
        requestUrl = url;
        current = firmwareVersion;
    }

    auto remote = fetch (juce::URL (requestUrl));

    if (! remote.has_value())
        return;

    if (VersionTexts::isNewerFirmwareVersion (current.toStdString(), *remote))
        announce (juce::translate ("New firmware version available:"), *remote);
}
