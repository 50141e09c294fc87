#include "ui/DesktopFiles.h"
#include "base/DebugLog.h"

#include <gio/gio.h>

namespace
{
    // Asks a file manager on the session bus to show the file; false when none answers.
    bool showItemsOverSessionBus (const juce::File& file)
    {
        GError* error = nullptr;
        auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

        if (bus == nullptr)
        {
            g_clear_error (&error);
            return false;
        }

        auto* uri = g_filename_to_uri (file.getFullPathName().toRawUTF8(), nullptr, nullptr);
        const gchar* uris[] = { uri, nullptr };

        // A file manager that is not running is started by the bus, which can take a
        // while; a bus without one answers at once.
        auto* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                   "org.freedesktop.FileManager1", "ShowItems",
                                                   g_variant_new ("(^ass)", uris, ""), nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_free (uri);
        g_object_unref (bus);

        if (reply == nullptr)
        {
            debugLog ("reveal: no file manager on the session bus (%s)", error != nullptr ? error->message : "");
            g_clear_error (&error);
            return false;
        }

        g_variant_unref (reply);
        return true;
    }
}

void revealToUser (const juce::File& file)
{
    if (! showItemsOverSessionBus (file))
        openWithDesktop (file.isDirectory() ? file : file.getParentDirectory());
}

bool openWithDesktop (const juce::File& file)
{
    // JUCE hands the file to xdg-open, detached.
    return file.exists() && file.startAsProcess();
}

bool openLinkWithDesktop (const juce::URL& link)
{
    return link.launchInDefaultBrowser();
}

bool moveToTrash (const juce::File& file, juce::String& error)
{
    auto* handle = g_file_new_for_path (file.getFullPathName().toRawUTF8());
    GError* failure = nullptr;
    auto moved = g_file_trash (handle, nullptr, &failure) != FALSE;

    if (! moved)
        error = failure != nullptr ? juce::String::fromUTF8 (failure->message) : juce::String ("unknown error");

    g_clear_error (&failure);
    g_object_unref (handle);
    return moved;
}
