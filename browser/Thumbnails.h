// The two picture makers behind the thumbnail files: the waveform of a sound file,
// and the writing of a library item's thumbnail into the library's "Thumbnails"
// folder.
#pragma once

#include "library/Asset.h"

#include <juce_graphics/juce_graphics.h>

/** The waveform picture's size and colour: a frame-like 1024 x 570 on black. */
namespace Waveform
{
    inline constexpr int width = 1024;
    inline constexpr int height = 570;

    /** Full scale reaches the top and the bottom edge: half the height. */
    inline constexpr float levelScale = 285.0f;

    inline constexpr juce::uint32 levelColour = 0xff5c5c5c;
}

/** The waveform of a WAV file: an RGB picture of Waveform::width x height, black,
    with one grey column (Waveform::levelColour) a run of samples, centred, as tall
    as the highest level of both channels above the middle plus the lowest below it
    (full scale is the whole height). A file of at least 1024 samples gives each
    column length / 1024 samples (whole runs only: what is left after 1024 of them
    would lie beyond the right edge and is not drawn); a shorter file is spread over
    the whole width, each sample over the columns that fall to it, as tall as a run
    swinging to the sample's level on both sides would be. A silent file, or one
    without samples, is all black. A null image when the file cannot be read as
    WAV. Any thread. */
juce::Image makeWaveformImage (const juce::File& wavFile);

/** The library's thumbnail file of an asset: libraryPath (which ends with a path
    separator) + "Thumbnails/img" + the id in decimal (with a minus sign for a
    negative id) + ".jpg". Any thread. */
juce::File getLibraryThumbnailFile (const juce::String& libraryPath, int assetId);

/** Writes image as the asset's library thumbnail (getLibraryThumbnailFile of the
    "libraryPath" setting), a JPEG at JUCE's default quality, making the
    "Thumbnails" folder when it is missing, and on success points the asset at it
    (setThumbnailFile) and has every thumbnail cache forget what it held of the file
    (a poster frame set twice rewrites the same file).

    The JPEG is written beside the old thumbnail and renamed over it, so a write
    that fails leaves the previous thumbnail whole and the asset unchanged. Returns
    false when the JPEG could not be written (the caller tells the user); a null
    image writes nothing and returns true. Shows no message. Message thread. */
bool storeLibraryThumbnail (Asset& asset, const juce::Image& image);

/** The same for the library in libraryPath (ending with a path separator). */
bool storeLibraryThumbnail (const juce::String& libraryPath, Asset& asset, const juce::Image& image);
