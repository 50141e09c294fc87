// Files and links handed to the desktop: the file manager, the default
// applications and the trash.
#pragma once

#include <juce_core/juce_core.h>

/** Shows the file in the desktop's file manager, selected: through the
    org.freedesktop.FileManager1 "ShowItems" call when a file manager answers on the
    session bus, otherwise by opening its folder. Message thread. */
void revealToUser (const juce::File& file);

/** Opens a document or a folder with the desktop's default application for it
    (xdg-open); false when nothing could be started. Any thread. */
bool openWithDesktop (const juce::File& file);

/** Opens a link with the desktop's browser (xdg-open); false when nothing could be
    started. Any thread. */
bool openLinkWithDesktop (const juce::URL& link);

/** Moves the file to the desktop's trash (the freedesktop.org trash, through GIO),
    from where the desktop can restore it; false, with GIO's reason in error, when
    it could not be moved (the file then stays where it was). Any thread. */
bool moveToTrash (const juce::File& file, juce::String& error);
