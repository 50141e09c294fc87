/*
 * Reads screen pixels and resizes windows through a separate X display connection that each call
 * opens and closes for itself, so neither call depends on the caller's thread. captureScreenArea
 * takes a ZPixmap image of part of the root window and copies it into an RGB juce::Image pixel by
 * pixel, masking out each channel and shifting it down by the position of that mask's lowest set
 * bit. The handler that tolerateXErrorsLikeTheApplication installs is process-wide in Xlib, so it
 * also covers these connections.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace
{
    int ignoreError (Display*, XErrorEvent*)
    {
        // Returning, rather than exiting as Xlib's default handler does, lets the program go on
        // after a failed request.
        return 0;
    }

    // Counts the zero bits below the lowest set bit: a mask of 0xff00 gives 8, so a masked value
    // shifted right by it falls in 0..255. A zero mask gives 0.
    int shiftOf (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }
}

void tolerateXErrorsLikeTheApplication()
{
    XSetErrorHandler (ignoreError);
}

juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    XSync (display, False);
    auto root = DefaultRootWindow (display);
    // If the rectangle is not wholly on the screen the request fails and returns null, and the
    // function then returns the null image.
    auto* ximage = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                              (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image image;

    if (ximage != nullptr)
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        auto redShift = shiftOf (ximage->red_mask), greenShift = shiftOf (ximage->green_mask),
             blueShift = shiftOf (ximage->blue_mask);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // XGetPixel unpacks each pixel by the image's own depth and byte order, so the
                // loop needs no format cases.
                auto value = XGetPixel (ximage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & ximage->red_mask) >> redShift),
                                                           (juce::uint8) ((value & ximage->green_mask) >> greenShift),
                                                           (juce::uint8) ((value & ximage->blue_mask) >> blueShift)));
            }

        // Frees the X image and its pixel data; the juce::Image already holds its own copy.
        XDestroyImage (ximage);
    }

    XCloseDisplay (display);
    return image;
}

void resizeWindowFromOutside (void* nativeWindow, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // The native handle carries the X window ID as its pointer value, so it goes through uintptr_t
    // to become a Window.
    XResizeWindow (display, (Window) reinterpret_cast<std::uintptr_t> (nativeWindow), (unsigned) width, (unsigned) height);
    // Waits until the server has handled the resize, so it has been applied by the time the call
    // returns.
    XSync (display, False);
    XCloseDisplay (display);
}
