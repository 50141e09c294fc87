// Files and links handed to the desktop: the file manager, the default
// applications and the trash.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Shows the file in the desktop's file manager, selected: through the
    org.freedesktop.FileManager1 "ShowItems" call when a file manager answers on the
    session bus, otherwise by opening its folder. Message thread. */
void revealToUser (const juce::File& file);

/** How a document handed to the desktop's opener fared. */
enum class DesktopOpening
{
    opened,     ///< the opener ended well
    failed,     ///< the opener ran and ended with a failure
    notStarted  ///< no opener could be started (xdg-open missing)
};

/** Opens a document or a folder with the desktop's default application for it:
    xdg-open, started in a session of its own and collected on the message thread
    once it ends, so none is left behind as a finished child. onEnded, when given, is
    told on the message thread how it went. Message thread. */
void openWithDesktop (const juce::File& file, std::function<void (DesktopOpening)> onEnded = {});

/** Opens a link with the desktop's browser (xdg-open); false when nothing could be
    started. Any thread. */
bool openLinkWithDesktop (const juce::URL& link);

/** Moves the file to the desktop's trash (the freedesktop.org trash, through GIO),
    from where the desktop can restore it; false, with GIO's reason in error, when
    it could not be moved (the file then stays where it was). Any thread. */
bool moveToTrash (const juce::File& file, juce::String& error);
