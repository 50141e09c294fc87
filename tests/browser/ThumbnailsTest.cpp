// The picture makers: the waveform's columns, and the library thumbnail's file, its
// replacement in place and a write that fails.
#include "browser/ThumbnailCache.h"
#include "browser/Thumbnails.h"
#include "library/AssetPlaceholders.h"
#include "library/ThumbnailDecoder.h"

#include "ChildProgram.h"
#include "FilePermissions.h"
#include "LibraryFixtures.h"
#include "MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
    // A 32-bit float WAV whose sample i of each channel is what level gives.
    void writeWav (const juce::File& file, int numChannels, juce::int64 numSamples,
                   const std::function<float (int channel, juce::int64 sample)>& level)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_TRUE (stream != nullptr);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned int) numChannels, 32, {}, 0));
        ASSERT_TRUE (writer != nullptr);
        stream.release();

        juce::AudioBuffer<float> block (numChannels, 4096);

        for (juce::int64 start = 0; start < numSamples; start += block.getNumSamples())
        {
            auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), numSamples - start);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, level (c, start + i));

            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, n));
        }
    }

    // How many pixels of column x are the waveform's grey.
    int greyHeight (const juce::Image& picture, int x)
    {
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            if (picture.getPixelAt (x, y).getARGB() == Waveform::levelColour)
                ++count;

        return count;
    }

    bool isBlack (const juce::Image& picture, int x)
    {
        for (int y = 0; y < picture.getHeight(); ++y)
            if (picture.getPixelAt (x, y).getARGB() != 0xff000000)
                return false;

        return true;
    }

    class ThumbnailsTest : public ::testing::Test
    {
    private:
        ScratchFolder scratch;

    protected:
        juce::File folder { juce::String (scratch.path()) };
        juce::String libraryPath { folder.getChildFile ("Media").getFullPathName() + "/" };
    };
}

TEST_F (ThumbnailsTest, WaveformColumnsFollowTheSamples)
{
    // Each column's level in tenths of full scale, for the samples that fall to it.
    auto tenthsOf = [] (juce::int64 column) { return (float) (1 + column % 9) / 10.0f; };

    struct Case
    {
        const char* label;
        int numChannels;
        juce::int64 numSamples;
        std::function<float (int, juce::int64)> level;
        std::function<float (int)> expectedLevel;   // of column x; 0 for a black column
    };

    const Case cases[] = {
        // 100 samples a column, the level changing at every run boundary: a column
        // that took one sample of its neighbour would show it.
        { "1024 x 100 samples", 1, 1024 * 100,
          [&] (int, juce::int64 i) { return (i % 2 == 0 ? 1.0f : -1.0f) * tenthsOf (i / 100); },
          [&] (int x) { return tenthsOf (x); } },
        { "every other column silent", 2, 1024 * 100,
          [] (int, juce::int64 i) { return (i / 100) % 2 == 0 ? 0.5f * (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f; },
          [] (int x) { return x % 2 == 0 ? 0.5f : 0.0f; } },
        { "the louder channel counts", 2, 1024 * 10,
          [] (int c, juce::int64 i) { return (c == 1 ? 0.8f : 0.2f) * (i % 2 == 0 ? 1.0f : -1.0f); },
          [] (int) { return 0.8f; } },
        { "the remainder past 1024 runs is not drawn", 1, 1024 * 100 + 99,
          [&] (int, juce::int64 i) { return i >= 1024 * 100 ? 1.0f : 0.3f * (i % 2 == 0 ? 1.0f : -1.0f); },
          [] (int) { return 0.3f; } },
        { "silent", 2, 1024 * 50, [] (int, juce::int64) { return 0.0f; }, [] (int) { return 0.0f; } },
        // Shorter than 1024 samples: each sample over its share of the width, as a
        // run swinging to its level would be drawn.
        { "ten samples", 1, 10,
          [] (int, juce::int64 i) { return i == 3 ? 0.0f : (i == 7 ? -0.9f : 0.6f); },
          [] (int x) { auto i = x * 10 / 1024; return i == 3 ? 0.0f : (i == 7 ? 0.9f : 0.6f); } },
        { "one sample", 2, 1, [] (int c, juce::int64) { return c == 0 ? -0.4f : 0.1f; }, [] (int) { return 0.4f; } },
        { "no samples", 2, 0, [] (int, juce::int64) { return 0.0f; }, [] (int) { return 0.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto file = folder.getChildFile ("sound.wav");
        writeWav (file, c.numChannels, c.numSamples, c.level);

        auto picture = makeWaveformImage (file);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), 1024);
        EXPECT_EQ (picture.getHeight(), 570);
        EXPECT_EQ (picture.getFormat(), juce::Image::RGB);

        for (int x = 0; x < 1024; ++x)
        {
            auto expected = c.expectedLevel (x);

            if (expected == 0.0f)
            {
                EXPECT_TRUE (isBlack (picture, x)) << "column " << x;
                continue;
            }

            // A symmetrical level l reaches l x 285 above and below the middle; the
            // edge pixels of the column are blended.
            auto height = greyHeight (picture, x);
            EXPECT_NEAR (height, 2.0f * 285.0f * expected, 2.0f) << "column " << x;
            EXPECT_EQ (picture.getPixelAt (x, 285).getARGB(), Waveform::levelColour) << "column " << x;
        }
    }
}

TEST_F (ThumbnailsTest, AWaveformOfARecordingCutShortSpreadsWhatItHoldsOverTheWidth)
{
    // A recorder that lost its power: the data chunk says 102400 samples, the file
    // holds half of them (and part of one more). Read by its header, the second half
    // of the picture would be empty.
    auto file = folder.getChildFile ("cut.wav");
    writeWav (file, 1, 1024 * 100, [] (int, juce::int64 i) { return 0.5f * (i % 2 == 0 ? 1.0f : -1.0f); });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    bytes.setSize (bytes.getSize() - 1024 * 50 * 4 - 2);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto picture = makeWaveformImage (file);
    ASSERT_TRUE (picture.isValid());

    for (int x = 0; x < picture.getWidth(); x += 31)
        EXPECT_NEAR (greyHeight (picture, x), 2.0f * 285.0f * 0.5f, 2.0f) << "column " << x;
}

TEST_F (ThumbnailsTest, AWaveformIsNullForWhatIsNoWav)
{
    auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not a sound");

    for (const auto& file : { text, folder.getChildFile ("missing.wav"), folder })
        EXPECT_TRUE (makeWaveformImage (file).isNull()) << file.getFullPathName();
}

TEST_F (ThumbnailsTest, LibraryThumbnailsAreNamedAfterTheAssetsId)
{
    struct Case { int id; const char* expected; };
    const Case cases[] = { { -42, "img-42.jpg" }, { 7, "img7.jpg" }, { 0, "img0.jpg" },
                           { std::numeric_limits<int>::min(), "img-2147483648.jpg" } };

    for (const auto& c : cases)
    {
        auto file = getLibraryThumbnailFile (libraryPath, c.id);
        EXPECT_EQ (file.getFileName(), c.expected);
        EXPECT_EQ (file.getParentDirectory(), folder.getChildFile ("Media/Thumbnails"));
    }
}

TEST_F (ThumbnailsTest, StoringWritesTheJpegAndPointsTheAssetAtIt)
{
    auto asset = makeStoredFileAsset (-42, "clip.MOV", "/media/clip.MOV", "", 1);
    ASSERT_TRUE (storeLibraryThumbnail (libraryPath, *asset, makeTestPicture (640, 360)));

    auto file = folder.getChildFile ("Media/Thumbnails/img-42.jpg");
    EXPECT_TRUE (file.existsAsFile()) << "the folder is made when missing";
    EXPECT_EQ (asset->getThumbnailUrl(), file.getFullPathName());
    EXPECT_TRUE (asset->getThumbnail() == AssetPlaceholders::getVideo()) << "the asset itself decodes nothing";

    auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (written.getWidth(), 640);
    EXPECT_EQ (written.getHeight(), 360);
    EXPECT_GT (written.getPixelAt (100, 180).getRed(), 180) << "left half red";
    EXPECT_GT (written.getPixelAt (540, 180).getBlue(), 180) << "right half blue";
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "nothing left beside it";

    // A null picture writes nothing and changes nothing.
    auto other = makeStoredFileAsset (5, "memo.wav", "/media/memo.wav", "", 1);
    EXPECT_TRUE (storeLibraryThumbnail (libraryPath, *other, {}));
    EXPECT_FALSE (getLibraryThumbnailFile (libraryPath, 5).exists());
    EXPECT_TRUE (other->getThumbnailUrl().isEmpty());
}

TEST_F (ThumbnailsTest, APosterFrameSetTwiceReplacesTheSameFileAndTheShownPicture)
{
    auto asset = makeStoredFileAsset (9, "clip.MOV", "/media/clip.MOV", "", 1);
    ThumbnailCache cache (ThumbnailCache::defaultByteBudget, 1);

    ASSERT_TRUE (storeLibraryThumbnail (libraryPath, *asset, makeTestPicture (640, 360)));
    auto path = asset->getThumbnailUrl();
    cache.setNeeded ({ path }, 320);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (path, 320); }));
    EXPECT_EQ (cache.getPicture (path, 320).getHeight(), 180);

    // The second picture: all green, and of another shape.
    juce::Image green (juce::Image::RGB, 800, 800, false);
    green.clear (green.getBounds(), juce::Colour (0xff20c020));
    ASSERT_TRUE (storeLibraryThumbnail (libraryPath, *asset, green));

    EXPECT_EQ (asset->getThumbnailUrl(), path) << "the same file, replaced in place";
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (juce::File (path)).getHeight(), 800);

    // The cache forgot the old picture and decodes the new one, which is still needed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (path, 320); }));
    auto shown = cache.getPicture (path, 320);
    EXPECT_EQ (shown.getHeight(), 320);
    EXPECT_GT (shown.getPixelAt (160, 160).getGreen(), 150);
    EXPECT_LT (shown.getPixelAt (160, 160).getRed(), 80);
}

TEST_F (ThumbnailsTest, AThumbnailThatCannotBeWrittenLeavesThePreviousOneWhole)
{
    auto asset = makeStoredFileAsset (3, "clip.MOV", "/media/clip.MOV", "", 1);
    ASSERT_TRUE (storeLibraryThumbnail (libraryPath, *asset, makeTestPicture (640, 360)));
    auto file = getLibraryThumbnailFile (libraryPath, 3);
    auto before = readTextFile (file.getFullPathName().toStdString());

    // A folder where nothing may be written; and a library where "Thumbnails" is a
    // file, so the folder cannot be made.
    auto thumbnails = file.getParentDirectory();
    ::chmod (thumbnails.getFullPathName().toRawUTF8(), 0555);
    bool stored = true;

    {
        const FilePermissionsEnforced asAnyUser;
        stored = storeLibraryThumbnail (libraryPath, *asset, makeTestPicture (1280, 720));
    }

    ::chmod (thumbnails.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (stored);
    EXPECT_EQ (readTextFile (file.getFullPathName().toStdString()), before) << "the previous thumbnail is whole";
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), 640);
    EXPECT_EQ (asset->getThumbnailUrl(), file.getFullPathName());
    EXPECT_EQ (thumbnails.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "nothing left beside it";

    auto blocked = folder.getChildFile ("Blocked");
    blocked.createDirectory();
    blocked.getChildFile ("Thumbnails").replaceWithText ("a file, not a folder");
    auto other = makeStoredFileAsset (4, "memo.wav", "/media/memo.wav", "", 1);
    EXPECT_FALSE (storeLibraryThumbnail (blocked.getFullPathName() + "/", *other, makeTestPicture (64, 36)));
    EXPECT_TRUE (other->getThumbnailUrl().isEmpty()) << "the asset is left as it was";
    EXPECT_TRUE (other->getThumbnail() == AssetPlaceholders::getAudio());
}
