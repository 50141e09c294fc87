// Reading back what the test display shows, the way a screenshot tool would, and
// changing a window from outside the program, the way a window manager does.
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Makes X errors non-fatal, as the application does for itself: JUCE installs its
    forgiving X error handler only in a JUCE application, and without a window manager
    some of its window-state queries fail harmlessly. Call before adding a window to
    the desktop. Message thread. */
void tolerateXErrorsLikeTheApplication();

/** The pixels the X server shows in an area of the screen (physical pixels), read
    from the root window so that OpenGL child windows are included; a null image when
    there is no display. Any thread. */
juce::Image captureScreenArea (juce::Rectangle<int> area);

/** Resizes a native window (physical pixels) through the X server, as a window manager
    does when it maximises or resizes a window: the program hears of it only from the
    server. Any thread. */
void resizeWindowFromOutside (void* nativeWindow, int width, int height);
