// Thumbnail pictures: at most the width asked for whatever the file, colours and
// sides intact, and nothing but null for what is not a picture.
#include "library/ThumbnailDecoder.h"

#include "ChildProgram.h"
#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>

namespace
{
    // Each test gets its own scratch folder. ScratchFolder is declared before folder because
    // members are built in declaration order, so the scratch path already exists when folder is
    // built from it.
    class ThumbnailDecoderTest : public ::testing::Test
    {
    private:
        ScratchFolder scratch;

    protected:
        juce::File folder { juce::String (scratch.path()) };
    };

    // Resolves a name in the media directory that the build passes in as VORNIQ_TEST_MEDIA_DIR.
    // The grayscale, progressive and CMYK JPEGs come from there, not from the fixture writers.
    juce::File testMedia (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    // Compares red, green and blue separately, allowing 24 out of 255 for JPEG loss and
    // resampling; alpha is not compared. The where text labels each failure.
    void expectNear (juce::Colour actual, juce::Colour expected, const std::string& where)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 24) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 24) << where;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 24) << where;
    }
}

// The rule traced by the cases: the width is capped at 480 and the height scales in proportion.
// For example, 4000x100 becomes 480 x (100*480/4000) = 12. Pictures already at most 480 wide keep
// their size, and height is never capped, so 90x1600 stays 90x1600.
TEST_F (ThumbnailDecoderTest, JpegsAreDecodedAtMostTileWidthKeepingTheirShape)
{
    struct Case { int width, height, expectedWidth, expectedHeight; };
    const Case cases[] = {
        { 3840, 2160, 480, 270 },   // 1/8 exactly
        { 1920, 1080, 480, 270 },   // 2/8
        { 1280,  720, 480, 270 },   // 3/8
        { 1024,  576, 480, 270 },   // 4/8 gives 512, then resampled
        { 7680, 4320, 480, 270 },   // 1/8 gives 960, then resampled
        {  640,  360, 480, 270 },
        {  480,  270, 480, 270 },
        {  400,  300, 400, 300 },   // narrower already: full size
        { 4000,  100, 480,  12 },
        {   90, 1600,  90, 1600 },
    };

    for (const auto& c : cases)
    {
        // The file is named after its size, so each case writes its own file and a failing one can
        // be found in the scratch folder.
        auto file = folder.getChildFile (juce::String (c.width) + "x" + juce::String (c.height) + ".jpg");
        writeTestJpeg (file, c.width, c.height);
        auto picture = ThumbnailDecoder::decode (file);

        // ASSERT ends the whole test at the first undecodable case, since the size checks would
        // mean nothing on a null image.
        ASSERT_TRUE (picture.isValid()) << c.width << "x" << c.height;
        EXPECT_EQ (picture.getWidth(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ (picture.getHeight(), c.expectedHeight) << c.width << "x" << c.height;
    }
}

// 3840x2160 divides by 8 exactly to 480x270. The samples sit at a quarter and three quarters of
// the width at mid-height, far from the seam where JPEG blurring mixes the two colours.
TEST_F (ThumbnailDecoderTest, ColoursAndSidesSurviveTheScaledDecode)
{
    auto file = folder.getChildFile ("split.jpg");
    writeTestJpeg (file, 3840, 2160);
    auto picture = ThumbnailDecoder::decode (file);
    ASSERT_EQ (picture.getWidth(), 480);

    expectNear (picture.getPixelAt (60, 135), juce::Colour (0xffd02020), "left half");
    expectNear (picture.getPixelAt (420, 135), juce::Colour (0xff2040d0), "right half");

    // The same as JUCE's own full-size decode, scaled.
    auto reference = juce::ImageFileFormat::loadFrom (file);
    // The reference points are the thumbnail points times 8 (60, 420 and 135 become 480, 3360 and
    // 1080), so the same spot is compared in both decodes.
    expectNear (picture.getPixelAt (60, 135), reference.getPixelAt (480, 1080), "left, against JUCE");
    expectNear (picture.getPixelAt (420, 135), reference.getPixelAt (3360, 1080), "right, against JUCE");
}

// The PNG is 1000x500, so the 2:1 shape must survive as 480x240.
TEST_F (ThumbnailDecoderTest, OtherJpegFormsAndOtherPictureFormats)
{
    auto png = folder.getChildFile ("wide.png");
    writeTestPng (png, 1000, 500);

    struct Case { juce::File file; int expectedWidth, expectedHeight; };
    const Case cases[] = {
        { testMedia ("thumb-gray.jpg"),        480, 270 },
        { testMedia ("thumb-progressive.jpg"), 480, 270 },
        { png,                                 480, 240 },
    };

    for (const auto& c : cases)
    {
        auto picture = ThumbnailDecoder::decode (c.file);
        ASSERT_TRUE (picture.isValid()) << c.file.getFileName();
        EXPECT_EQ (picture.getWidth(), c.expectedWidth) << c.file.getFileName();
        EXPECT_EQ (picture.getHeight(), c.expectedHeight) << c.file.getFileName();
    }

    // libjpeg turns no CMYK into RGB; JUCE's own reader gives null for it as well.
    auto cmyk = ThumbnailDecoder::decode (testMedia ("thumb-cmyk.jpg"));
    // Only agreement with JUCE's reader is required, whichever way it goes. The width bound also
    // holds for a null image, whose width is 0.
    EXPECT_EQ (cmyk.isValid(), juce::ImageFileFormat::loadFrom (testMedia ("thumb-cmyk.jpg")).isValid());
    EXPECT_LE (cmyk.getWidth(), 480);
}

// None of these inputs may give a picture. /dev/zero never ends, so the five-second bound checks
// that each input is given up on rather than read forever.
TEST_F (ThumbnailDecoderTest, WhatIsNoPictureGivesNull)
{
    auto text = folder.getChildFile ("notes.jpg");
    text.replaceWithText ("hello");
    auto empty = folder.getChildFile ("empty.jpg");
    empty.create();
    auto whole = folder.getChildFile ("whole.jpg");
    writeTestJpeg (whole, 800, 450);
    juce::MemoryBlock wholeBytes;
    whole.loadFileAsData (wholeBytes);
    auto headerOnly = folder.getChildFile ("header-only.jpg");
    // A valid JPEG cut to its first 200 bytes.
    headerOnly.replaceWithData (wholeBytes.getData(), 200);

    for (const auto& file : { text, empty, headerOnly, folder, folder.getChildFile ("missing.jpg"),
                              juce::File ("/dev/zero"), juce::File ("/dev/null") })
    {
        // steady_clock is used so that the measured time is not moved by changes to the wall
        // clock.
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE (ThumbnailDecoder::decode (file).isNull()) << file.getFullPathName();
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << file.getFullPathName();
    }
}

TEST_F (ThumbnailDecoderTest, DamagedJpegsAreSurvived)
{
    auto whole = folder.getChildFile ("whole.jpg");
    writeTestJpeg (whole, 1920, 1080);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);

    // Cut anywhere after the header: libjpeg fills in what is missing, or gives up.
    for (size_t length = 300; length < bytes.getSize(); length += bytes.getSize() / 7)
    {
        // Lengths start at 300 and step by a seventh of the file, giving about seven cuts. Any cut
        // that still decodes must be 1920/4 = 480 wide.
        auto picture = ThumbnailDecoder::decode (bytes.getData(), length);
        if (picture.isValid())
        {
            EXPECT_EQ (picture.getWidth(), 480);
        }
    }

    // A header claiming a picture of 60000 x 60000 is refused before anything is
    // allocated for it. The frame size follows the SOF0 marker (FF C0).
    juce::MemoryBlock huge (bytes);
    auto* data = static_cast<juce::uint8*> (huge.getData());

    // i + 8 < size keeps data[i + 8] in bounds. After FF C0 the JPEG frame header holds two length
    // bytes, one precision byte, then the height and width as big-endian 16-bit numbers, which is
    // why offsets 5 to 8 are patched.
    for (size_t i = 0; i + 8 < huge.getSize(); ++i)
    {
        if (data[i] == 0xff && data[i + 1] == 0xc0)
        {
            data[i + 5] = 0xea; data[i + 6] = 0x60;   // height 60000
            data[i + 7] = 0xea; data[i + 8] = 0x60;   // width 60000
            // Only the first FF C0 is patched, so the header of the frame is changed and nothing
            // after it.
            break;
        }
    }

    EXPECT_TRUE (ThumbnailDecoder::decode (huge.getData(), huge.getSize()).isNull());

    // The fixed seed makes the 200 damaged copies the same on every run, so a failure can be
    // repeated.
    juce::Random random (5);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock changed (bytes);
        // Eight bytes anywhere in the file, header included, are overwritten. The same byte may be
        // hit twice or get its own value back.
        for (int n = 0; n < 8; ++n)
            static_cast<juce::uint8*> (changed.getData())[random.nextInt ((int) changed.getSize())] = (juce::uint8) random.nextInt (256);

        auto picture = ThumbnailDecoder::decode (changed.getData(), changed.getSize());
        // The result may be null or a picture; a null image passes with width 0. What matters is
        // that decoding returns at all and never exceeds the tile width.
        EXPECT_LE (picture.getWidth(), 480);
    }
}

// The 16385 cases, where the other side is 1, show that each side is bounded on its own, not only
// the area. The negative PNG's width has its top bit set, so it is negative if read as a signed
// 32-bit number.
TEST_F (ThumbnailDecoderTest, PngsAndGifsClaimingHugePicturesAreRefusedBeforeDecoding)
{
    struct Case { const char* name; std::function<bool (const juce::File&)> write; bool decodes; };
    const Case cases[] = {
        { "small.png",        [] (const juce::File& f) { return writePngClaiming (f, 40, 30); },                true },
        { "huge.png",         [] (const juce::File& f) { return writePngClaiming (f, 100000, 100000); },        false },
        { "wide.png",         [] (const juce::File& f) { return writePngClaiming (f, 16385, 1); },              false },
        { "negative.png",     [] (const juce::File& f) { return writePngClaiming (f, 0x80000010u, 30); },       false },
        { "pixel.gif",        [] (const juce::File& f) { return writeGifClaiming (f, 1, 1, 1, 1); },            true },
        { "huge-screen.gif",  [] (const juce::File& f) { return writeGifClaiming (f, 65535, 65535, 1, 1); },    false },
        { "huge-image.gif",   [] (const juce::File& f) { return writeGifClaiming (f, 1, 1, 65535, 65535); },    false },
        { "tall-image.gif",   [] (const juce::File& f) { return writeGifClaiming (f, 1, 1, 1, 16385); },        false },
    };

    for (const auto& c : cases)
    {
        auto file = folder.getChildFile (c.name);
        // A failed write stops the test, so that it is not mistaken for the decoder refusing the
        // file.
        ASSERT_TRUE (c.write (file)) << c.name;
        auto picture = ThumbnailDecoder::decode (file);
        EXPECT_EQ (picture.isValid(), c.decodes) << c.name;
    }

    // Patched back to its own size, the PNG is whole again: the checksum is right.
    auto small = ThumbnailDecoder::decode (folder.getChildFile ("small.png"));
    // The small PNG is decoded again to check its content. The samples at 5 and 35 of 40 fall a
    // quarter and three quarters across, inside each half.
    ASSERT_TRUE (small.isValid());
    EXPECT_EQ (small.getWidth(), 40);
    EXPECT_EQ (small.getHeight(), 30);
    expectNear (small.getPixelAt (5, 15), juce::Colour (0xffd02020), "left of the small PNG");
    expectNear (small.getPixelAt (35, 15), juce::Colour (0xff2040d0), "right of the small PNG");

    // A one-pixel GIF must come back as exactly one pixel, not scaled up to the tile width.
    auto pixel = ThumbnailDecoder::decode (folder.getChildFile ("pixel.gif"));
    EXPECT_EQ (pixel.getWidth(), 1);
    EXPECT_EQ (pixel.getHeight(), 1);
}
