/*
 * Hands files and links to the desktop. revealToUser first tries the FileManager1 ShowItems call
 * over the session bus through GIO, and otherwise falls back to openWithDesktop on the folder.
 * openWithDesktop starts xdg-open through a single DesktopOpeners object, which polls each child
 * with waitpid from a 200 ms timer on the message thread and then tells the caller's callback how
 * it ended. moveToTrash goes through GIO's g_file_trash, and links go to JUCE's
 * launchInDefaultBrowser.
 */
#include "ui/DesktopFiles.h"
#include "base/DebugLog.h"
#include "base/ThreadRules.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// posix_spawnp is passed this so that xdg-open inherits the program's environment.
extern char** environ;

#include <gio/gio.h>

namespace
{
    // Asks a file manager on the session bus to show the file; false when none answers.
    bool showItemsOverSessionBus (const juce::File& file)
    {
        GError* error = nullptr;
        // This is a blocking connect; on failure the GError is freed and the caller falls back to
        // opening the folder.
        auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

        if (bus == nullptr)
        {
            g_clear_error (&error);
            return false;
        }

        // The "^as" part of the call's format takes a null-terminated string array, hence the
        // trailing nullptr; the final "s" is passed as an empty string.
        auto* uri = g_filename_to_uri (file.getFullPathName().toRawUTF8(), nullptr, nullptr);
        const gchar* uris[] = { uri, nullptr };

        // A file manager that is not running is started by the bus, which can take a
        // while; a bus without one answers at once.
        auto* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                   "org.freedesktop.FileManager1", "ShowItems",
                                                   g_variant_new ("(^ass)", uris, ""), nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        // The URI and the bus are released before the reply is checked, so both return paths leave
        // nothing held.
        g_free (uri);
        g_object_unref (bus);

        if (reply == nullptr)
        {
            // When error is null, an empty string stands in for its message.
            debugLog ("reveal: no file manager on the session bus (%s)", error != nullptr ? error->message : "");
            g_clear_error (&error);
            return false;
        }

        // Only the fact that a reply came back matters; its contents are dropped.
        g_variant_unref (reply);
        return true;
    }
}

void revealToUser (const juce::File& file)
{
    // The fallback opens a directory itself, or else the file's parent folder, so the file is not
    // selected in that case.
    if (! showItemsOverSessionBus (file))
        openWithDesktop (file.isDirectory() ? file : file.getParentDirectory());
}

namespace
{
    /** The openers started and not yet ended, collected from a timer on the message
        thread (one for the program, gone with the message thread at shutdown). */
    class DesktopOpeners : private juce::Timer, private juce::DeletedAtShutdown
    {
    public:
        DesktopOpeners() = default;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DesktopOpeners)

        void open (const juce::File& document, std::function<void (DesktopOpening)> onEnded)
        {
            // The path's buffer must outlive posix_spawnp because arguments points into it;
            // program is a writable array because spawn arguments are non-const char pointers.
            auto path = document.getFullPathName().toStdString();
            char program[] = "xdg-open";
            char* arguments[] = { program, path.data(), nullptr };

            // In a session of its own, holding none of the program's descriptors.
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // Closes descriptors 3 and above in the child, keeping stdin, stdout and stderr.
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);

            pid_t pid = 0;
            // posix_spawnp searches PATH and returns an error number instead of setting errno,
            // which is why strerror takes error.
            auto error = posix_spawnp (&pid, program, &actions, &attributes, arguments, environ);
            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);

            if (error != 0)
            {
                debugLog ("xdg-open could not be started: %s", std::strerror (error));

                // The callback runs before open returns, not later from the timer.
                if (onEnded != nullptr)
                    onEnded (DesktopOpening::notStarted);

                return;
            }

            debugLog ("xdg-open %s (process %d)", path.c_str(), (int) pid);
            running.push_back ({ pid, std::move (onEnded) });
            // Calling startTimer while the timer already runs restarts its 200 ms interval.
            startTimer (200);
        }

        ~DesktopOpeners() override
        {
            // Children still listed in running are not waited for here.
            stopTimer();
            clearSingletonInstance();
        }

    private:

        // A pid still running (0) or a wait cut short by EINTR is kept for the next tick. Any
        // other result removes the entry, whether the child was reaped or waitpid failed (for
        // example ECHILD). Only a reaped pid that exited with 0 counts as opened; an exit code of
        // 2 or a waitpid error both give failed.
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

                // The callback is moved out before the entry is erased, so it survives the erase
                // and runs after the vector has been updated.
                auto onEnded = std::move (i->onEnded);
                auto opened = ended == i->pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
                i = running.erase (i);

                if (onEnded != nullptr)
                    onEnded (opened ? DesktopOpening::opened : DesktopOpening::failed);
            }

            // With no children left the timer stops; the next open starts it again.
            if (running.empty())
                stopTimer();
        }

        struct Opening
        {
            pid_t pid;
            std::function<void (DesktopOpening)> onEnded;
        };

        std::vector<Opening> running;
    };

    JUCE_IMPLEMENT_SINGLETON (DesktopOpeners)
}

void openWithDesktop (const juce::File& file, std::function<void (DesktopOpening)> onEnded)
{
    VQ_ASSERT_MESSAGE_THREAD;
    DesktopOpeners::getInstance()->open (file, std::move (onEnded));
}

bool openLinkWithDesktop (const juce::URL& link)
{
    return link.launchInDefaultBrowser();
}

bool moveToTrash (const juce::File& file, juce::String& error)
{
    // On failure, GIO's message is copied into error, with "unknown error" when no GError came
    // back; the GError and the handle are released on both paths.
    auto* handle = g_file_new_for_path (file.getFullPathName().toRawUTF8());
    GError* failure = nullptr;
    auto moved = g_file_trash (handle, nullptr, &failure) != FALSE;

    if (! moved)
        error = failure != nullptr ? juce::String::fromUTF8 (failure->message) : juce::String ("unknown error");

    g_clear_error (&failure);
    g_object_unref (handle);
    return moved;
}
