// The X11 declarations of JUCE's window system, in this file only: the X headers
// define names (None, Bool, Status) that the rest of the program must not see.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "shell/NativeWindowLimits.h"

void giveNativeWindowHints (juce::ComponentPeer& peer, const juce::ComponentBoundsConstrainer& constrainer)
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x11 = juce::X11Symbols::getInstance();

    if (windows == nullptr || windows->getDisplay() == nullptr)
        return;

    // The same numbers JUCE gives: physical pixels, the limits less the frame.
    auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds());
    juce::BorderSize<int> frame;

    if (const auto& known = peer.getFrameSizeIfPresent())
        frame = *known;

    auto factor = peer.getPlatformScaleFactor();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = bounds.getWidth();
        hints->height = bounds.getHeight();
        hints->min_width  = juce::jmax (1, (int) (factor * constrainer.getMinimumWidth())  - frame.getLeftAndRight());
        hints->max_width  = juce::jmax (1, (int) (factor * constrainer.getMaximumWidth())  - frame.getLeftAndRight());
        hints->min_height = juce::jmax (1, (int) (factor * constrainer.getMinimumHeight()) - frame.getTopAndBottom());
        hints->max_height = juce::jmax (1, (int) (factor * constrainer.getMaximumHeight()) - frame.getTopAndBottom());
        x11->xSetWMNormalHints (windows->getDisplay(), (::Window) peer.getNativeHandle(), hints);
        x11->xFree (hints);
    }
}

void askForNativeFullScreen (juce::ComponentPeer& peer, bool fullScreen)
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x11 = juce::X11Symbols::getInstance();

    if (windows == nullptr || windows->getDisplay() == nullptr)
        return;

    auto* display = windows->getDisplay();

    // The request of the window manager specification: _NET_WM_STATE with "add" (1)
    // or "remove" (0) and the state, sent to the root window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer.getNativeHandle();
    event.xclient.format = 32;
    event.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_STATE");
    event.xclient.data.l[0] = fullScreen ? 1 : 0;
    event.xclient.data.l[1] = (long) juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_STATE_FULLSCREEN");
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;    // a request from a normal application

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    x11->xSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x11->xFlush (display);
}
