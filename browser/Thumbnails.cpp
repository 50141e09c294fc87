#include "browser/Thumbnails.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"

#include "browser/ThumbnailCache.h"
#include "library/LibraryDatabase.h"
#include "playback/AudioPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::Image makeWaveformImage (const juce::File& wavFile)
{
    // As the player reads it: a field recorder's file cut short, or with a damaged
    // trailing chunk, draws what it holds.
    auto reader = AudioPlayer::createRecordingReader (wavFile);

    if (reader == nullptr)
        return {};

    juce::RectangleList<float> levels;

    auto addColumn = [&levels] (int x, float h)
    {
        if (h > 0.0f)
            levels.addWithoutMerging ({ (float) x, ((float) Waveform::height - h) / 2.0f, 1.0f, h });
    };

    const auto length = reader->lengthInSamples;
    const auto perColumn = length / Waveform::width;
    float lowestLeft = 0, highestLeft = 0, lowestRight = 0, highestRight = 0;

    if (perColumn > 0)
    {
        // Columns past the right edge would only be clipped: they are not read.
        for (int x = 0; x < Waveform::width; ++x)
        {
            reader->readMaxLevels (x * perColumn, perColumn, lowestLeft, highestLeft, lowestRight, highestRight);
            addColumn (x, juce::jmax (highestLeft, highestRight) * Waveform::levelScale
                          - juce::jmin (lowestLeft, lowestRight) * Waveform::levelScale);
        }
    }
    else if (length > 0)
    {
        // Fewer samples than columns: each sample is spread over the columns that
        // fall to it, as tall as a run of samples swinging to its level would be (a
        // single sample spans no range of its own, and would draw nothing).
        for (int x = 0; x < Waveform::width; ++x)
        {
            reader->readMaxLevels (x * length / Waveform::width, 1, lowestLeft, highestLeft, lowestRight, highestRight);
            auto level = juce::jmax (std::abs (lowestLeft), std::abs (highestLeft), std::abs (lowestRight), std::abs (highestRight));
            addColumn (x, 2.0f * level * Waveform::levelScale);
        }
    }

    juce::Image picture (juce::Image::RGB, Waveform::width, Waveform::height, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colour (Waveform::levelColour));
    g.fillRectList (levels);
    return picture;
}

juce::File getLibraryThumbnailFile (const juce::String& libraryPath, int assetId)
{
    return juce::File (libraryPath + "Thumbnails/img" + juce::String (assetId) + ".jpg");
}

bool storeLibraryThumbnail (Asset& asset, const juce::Image& image)
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto* settings = getAppProperties()->getUserSettings();
    return storeLibraryThumbnail (settings->getValue (SettingsKeys::libraryPath), asset, image);
}

bool storeLibraryThumbnail (const juce::String& libraryPath, Asset& asset, const juce::Image& image)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (image.isNull())
        return true;

    juce::File folder (libraryPath + "Thumbnails");

    // A folder that cannot be made shows in the write below.
    if (! folder.isDirectory())
        folder.createDirectory();

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;

    if (! format.writeImageToStream (image, jpeg))
        return false;

    auto file = getLibraryThumbnailFile (libraryPath, asset.getId());

    if (LibraryDatabase::replaceFileContent (file, jpeg.getData(), jpeg.getDataSize()).failed())
        return false;

    asset.setThumbnailFile (file);
    ThumbnailCache::forgetEverywhere (file);
    return true;
}
