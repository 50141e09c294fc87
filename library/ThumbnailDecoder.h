// Turning a thumbnail file into a picture at the width it is shown at, whatever the
// size of the file.
#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Thumbnail files are full-size frames (a 4K clip gives a 3840 x 2160 JPEG), but a
    tile is at most 400 pixels wide. Holding a thumbnail at full size costs about
    33 MB, so pictures are decoded at no more than the width they are shown at.
    JPEG files are decoded with libjpeg's scaled decoding (the IDCT produces the
    smaller picture directly, so large files are also quick to load); other formats
    (PNG, GIF) go through JUCE's image formats and are scaled down afterwards.
    Pictures more than 16384 pixels on a side are refused, and so is anything
    whose header is not that of a JPEG, PNG or GIF, before anything is allocated
    for it.

    Whoever needs the full-size picture reads the thumbnail file itself.

    Any thread.
*/
namespace ThumbnailDecoder
{
    /** The width decoded at when none is given: a little more than the widest tile. */
    inline constexpr int maxWidth = 480;

    /** Decodes the picture in file at no more than maximumWidth pixels wide, keeping
        its proportions; a picture narrower than that keeps its size. Gives a null
        image when file is not a regular file or cannot be decoded. */
    juce::Image decode (const juce::File& file, int maximumWidth = maxWidth);

    /** The same for a file's content already in memory. */
    juce::Image decode (const void* data, size_t numBytes, int maximumWidth = maxWidth);
}
