// The program's compiled-in pictures: each one is there at its stored size, the four
// states of a button can be told apart, glyphs stand out from the bars at both pixel
// densities, the bar pieces tile without seams, and the slider pictures line up with
// the geometry the slider draws with. The editor's text buttons carry their texts in
// English and in Japanese, and the editor takes the pictures of the interface language.
#include "ui/Artwork.h"
#include "base/Settings.h"
#include "editing/MediaEditorComponent.h"

#include "ChildProgram.h"
#include "RenderedImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <vector>

namespace
{
    struct Stored
    {
        juce::String name;
        int width, height;
    };

    const char* const states[] = { "Normal", "Over", "Down", "Disabled" };

    struct Family
    {
        const char* base;
        int width, height;      // stored, at double density
        juce::uint32 background; // what the button sits on
    };

    // The buttons, by where they sit: the toolbar (39 x 39, Play 49 x 39), the top bar
    // (41 x 41) and the editor panel (81 x 31 and 61 x 31, in English and in Japanese).
    const Family families[] = {
        { "info", 78, 78, 0xff262626 }, { "previous", 78, 78, 0xff262626 }, { "rewind", 78, 78, 0xff262626 },
        { "play", 98, 78, 0xff262626 }, { "forward", 78, 78, 0xff262626 }, { "next", 78, 78, 0xff262626 },
        { "fullscreen", 78, 78, 0xff262626 },
        { "back", 82, 82, 0xff2c2c2c }, { "settings", 82, 82, 0xff2c2c2c }, { "add", 82, 82, 0xff2c2c2c },
        { "import", 82, 82, 0xff2c2c2c }, { "edit", 82, 82, 0xff2c2c2c },
        { "trim", 162, 62, 0xff1a1a1a }, { "mix", 162, 62, 0xff1a1a1a }, { "snapshot", 162, 62, 0xff1a1a1a },
        { "cancel", 122, 62, 0xff1a1a1a }, { "save", 122, 62, 0xff1a1a1a }, { "trimStart", 122, 62, 0xff1a1a1a },
        { "trimEnd", 122, 62, 0xff1a1a1a },
        { "trimJa", 162, 62, 0xff1a1a1a }, { "mixJa", 162, 62, 0xff1a1a1a }, { "snapshotJa", 162, 62, 0xff1a1a1a },
        { "cancelJa", 122, 62, 0xff1a1a1a }, { "saveJa", 122, 62, 0xff1a1a1a }, { "trimStartJa", 122, 62, 0xff1a1a1a },
        { "trimEndJa", 122, 62, 0xff1a1a1a },
    };

    // The editor's text buttons: the artwork name and the button's name.
    struct EditorButton
    {
        const char* base;
        const char* name;
    };

    const EditorButton editorButtons[] = {
        { "trim", "Trim" }, { "mix", "Mix" }, { "snapshot", "Snapshot" }, { "cancel", "Cancel" },
        { "save", "Save" }, { "trimStart", "Trim Start" }, { "trimEnd", "Trim End" },
    };

    std::vector<Stored> everyPicture()
    {
        std::vector<Stored> pictures;

        for (auto& family : families)
            for (auto* state : states)
                pictures.push_back ({ juce::String (family.base) + state, family.width, family.height });

        const Stored others[] = {
            { "volumeQuiet", 42, 42 }, { "volumeLoud", 42, 42 },
            { "checkBoxUnchecked", 36, 36 }, { "checkBoxChecked", 36, 36 },
            { "positionSliderBackground", 742, 62 }, { "positionSliderThumb", 40, 62 },
            { "volumeSliderBackground", 342, 40 }, { "volumeSliderThumb", 40, 40 },
            { "toolbarFill", 40, 100 }, { "toolbarLeft", 20, 100 }, { "toolbarRight", 20, 100 },
            { "navBarFill", 40, 82 }, { "navBarLeft", 20, 82 }, { "navBarRight", 20, 82 },
            { "modeAllMedia", 62, 62 }, { "modeRecentlyAdded", 62, 62 }, { "modeAlbums", 62, 62 }, { "modeCamera", 62, 62 },
            { "audioPlayerPicture", 2048, 1148 }, { "aboutBackground", 800, 450 },
            { "videoPlaceholder", 1024, 574 }, { "audioPlaceholder", 1024, 574 }, { "albumPlaceholder", 1024, 574 },
        };

        pictures.insert (pictures.end(), std::begin (others), std::end (others));
        return pictures;
    }

    // The picture drawn on a plain background, as the widget shows it, optionally
    // halved the way the widgets draw double-density pictures.
    juce::Image onBackground (const juce::Image& picture, juce::Colour background, bool halved)
    {
        auto width = halved ? picture.getWidth() / 2 : picture.getWidth();
        auto height = halved ? picture.getHeight() / 2 : picture.getHeight();
        juce::Image out (juce::Image::RGB, width, height, false);
        juce::Graphics g (out);
        g.fillAll (background);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, 0, 0, width, height, 0, 0, picture.getWidth(), picture.getHeight());
        return out;
    }

    double luminance (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            auto s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (juce::Colour a, juce::Colour b)
    {
        auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    // The colour most pixels of an image have: the plate or bar a glyph sits on.
    juce::Colour surroundOf (const juce::Image& image)
    {
        std::map<juce::uint32, int> counts;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB() & 0xfff0f0f0];

        auto most = std::max_element (counts.begin(), counts.end(),
                                      [] (auto& a, auto& b) { return a.second < b.second; });
        return juce::Colour (most->first | 0xff000000);
    }

    // How a glyph stands out from what it sits on: the share of pixels that differ
    // clearly from the surround ("ink"), and the contrast of the strongest tenth of
    // them (the glyph's body, not its anti-aliased rim).
    struct Ink
    {
        double coverage = 0.0, contrast = 1.0;
    };

    Ink measureInk (const juce::Image& image)
    {
        auto surround = surroundOf (image);
        std::vector<double> contrasts;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto c = contrast (image.getPixelAt (x, y), surround);
                if (c > 1.5)
                    contrasts.push_back (c);
            }

        Ink ink;
        ink.coverage = (double) contrasts.size() / (double) (image.getWidth() * image.getHeight());

        if (! contrasts.empty())
        {
            std::sort (contrasts.begin(), contrasts.end());
            ink.contrast = contrasts[contrasts.size() * 9 / 10];
        }

        return ink;
    }

    // How different two pictures of a button look: the mean difference over the
    // pixels where either of them shows something other than the bar.
    double visibleDifference (const juce::Image& a, const juce::Image& b, juce::Colour background)
    {
        double total = 0.0;
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (sameColour (p, background, 3) && sameColour (q, background, 3))
                    continue;

                total += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                         + std::abs (p.getBlue() - q.getBlue());
                ++count;
            }

        return count > 0 ? total / (3.0 * count) : 0.0;
    }

    // Opaque for every purpose: JUCE fills the last column of a picture to 253 of 255.
    bool isOpaqueEverywhere (const juce::Image& image)
    {
        return countPixels (image, [] (juce::Colour c) { return c.getAlpha() < 250; }) == 0;
    }
}

TEST (Artwork, EveryPictureIsCompiledInAtItsStoredSize)
{
    for (auto& stored : everyPicture())
    {
        auto image = getArtwork (stored.name);
        ASSERT_TRUE (image.isValid()) << stored.name << " is missing";
        EXPECT_EQ (image.getWidth(), stored.width) << stored.name;
        EXPECT_EQ (image.getHeight(), stored.height) << stored.name;
        EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 128; }), image.getWidth() * image.getHeight() / 100)
            << stored.name << " is (nearly) empty";
    }

    // Fetched through the image cache: one decoded picture for everyone.
    EXPECT_EQ (getArtwork ("playNormal").getPixelData(), getArtwork ("playNormal").getPixelData());
    EXPECT_FALSE (getArtwork ("noSuchPicture").isValid());

    auto play = getButtonPictures ("play");
    EXPECT_TRUE (play.normal.isValid() && play.over.isValid() && play.down.isValid() && play.disabled.isValid());
}

TEST (Artwork, TheFourStatesOfEveryButtonCanBeToldApart)
{
    for (auto& family : families)
    {
        auto pictures = getButtonPictures (family.base);
        const juce::Image images[] = { pictures.normal, pictures.over, pictures.down, pictures.disabled };
        juce::Colour background (family.background);

        for (auto halved : { false, true })
        {
            auto where = juce::String (family.base) + (halved ? " at 1x: " : " at 2x: ");
            juce::Image shown[4];
            for (int i = 0; i < 4; ++i)
                shown[i] = onBackground (images[i], background, halved);

            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                    EXPECT_GT (visibleDifference (shown[i], shown[j], background), 15.0)
                        << where << states[i] << " and " << states[j] << " look alike";

            // Hover and pressed are the two a person must never confuse.
            EXPECT_GT (visibleDifference (shown[1], shown[2], background), 30.0) << where << "hover and pressed";
        }
    }
}

TEST (Artwork, GlyphsStandOutAtBothDensitiesAndDisabledOnesRecede)
{
    for (auto& family : families)
    {
        auto pictures = getButtonPictures (family.base);
        juce::Colour background (family.background);

        for (auto halved : { false, true })
        {
            auto where = juce::String (family.base) + (halved ? " at 1x" : " at 2x");
            auto normal = measureInk (onBackground (pictures.normal, background, halved));
            auto over = measureInk (onBackground (pictures.over, background, halved));
            auto down = measureInk (onBackground (pictures.down, background, halved));
            auto disabled = measureInk (onBackground (pictures.disabled, background, halved));

            EXPECT_GE (normal.contrast, 3.0) << where << ": normal";
            EXPECT_GE (over.contrast, 4.5) << where << ": mouse over";
            EXPECT_GE (down.contrast, 3.0) << where << ": pressed";
            EXPECT_GT (normal.coverage, 0.04) << where << ": the glyph is too slight to see";
            EXPECT_LT (disabled.contrast, normal.contrast) << where << ": disabled must look weaker";
            EXPECT_GT (over.contrast, normal.contrast) << where << ": hover must lift the glyph";
        }
    }

    for (auto* name : { "volumeQuiet", "volumeLoud", "modeAllMedia", "modeRecentlyAdded", "modeAlbums", "modeCamera" })
    {
        auto ink = measureInk (onBackground (getArtwork (name), juce::Colour (0xff262626), false));
        EXPECT_GE (ink.contrast, 3.0) << name;
    }

    // Checked and unchecked boxes differ plainly at 18 x 18.
    juce::Colour dialog (0xff1a1a1a);
    auto unchecked = onBackground (getArtwork ("checkBoxUnchecked"), dialog, true);
    auto checked = onBackground (getArtwork ("checkBoxChecked"), dialog, true);
    EXPECT_GT (visibleDifference (unchecked, checked, dialog), 30.0);
    EXPECT_GE (measureInk (unchecked).contrast, 2.0) << "an unchecked box is still visible";
}

TEST (Artwork, BarPiecesAreOpaqueAndTileWithoutSeams)
{
    for (auto* bar : { "toolbar", "navBar" })
    {
        auto fill = getArtwork (juce::String (bar) + "Fill");
        auto left = getArtwork (juce::String (bar) + "Left");
        auto right = getArtwork (juce::String (bar) + "Right");

        for (auto* piece : { &fill, &left, &right })
            EXPECT_TRUE (isOpaqueEverywhere (*piece)) << bar;

        // JUCE fills a path that ends on the picture's right edge to 253 of 255 in the
        // last column, so tiles may differ there by two levels, which no eye sees.
        for (int y = 0; y < fill.getHeight(); ++y)
        {
            auto fillColour = fill.getPixelAt (0, y);
            EXPECT_TRUE (sameColour (fill.getPixelAt (fill.getWidth() - 1, y), fillColour, 2)) << bar << ": tiles meet at row " << y;
            EXPECT_TRUE (sameColour (left.getPixelAt (left.getWidth() - 1, y), fillColour, 3)) << bar << ": left end meets the fill at row " << y;
            EXPECT_TRUE (sameColour (right.getPixelAt (0, y), fillColour, 3)) << bar << ": right end meets the fill at row " << y;
        }
    }

    for (auto* name : { "aboutBackground", "audioPlayerPicture" })
        EXPECT_TRUE (isOpaqueEverywhere (getArtwork (name))) << name;
}

TEST (Artwork, SliderPicturesLineUpWithTheTrackTheSliderFills)
{
    // The position slider fills (10, 13), 5 high, from its left end to the thumb's
    // centre; in the double-density background that band must lie in the groove.
    auto groove = getArtwork ("positionSliderBackground");
    for (int x = 20; x < 722; x += 7)
        for (int y = 26; y < 36; ++y)
            ASSERT_EQ (groove.getPixelAt (x, y).getAlpha(), 255) << "the groove is missing at " << x << ", " << y;
    EXPECT_EQ (groove.getPixelAt (300, 4).getAlpha(), 0) << "the groove leaves the toolbar visible around it";

    // The thumbs are centred on their picture, so the thumb's middle is where the fill ends.
    for (auto* name : { "positionSliderThumb", "volumeSliderThumb" })
    {
        auto thumb = getArtwork (name);
        auto body = boundsOfPixels (thumb, [] (juce::Colour c) { return c.getAlpha() > 128; });
        EXPECT_NEAR (body.getCentreX(), thumb.getWidth() / 2, 1) << name;
        EXPECT_NEAR (body.getCentreY(), thumb.getHeight() / 2, 2) << name;
    }

    // The volume groove widens from left to right.
    auto volume = getArtwork ("volumeSliderBackground");
    auto heightAt = [&volume] (int x)
    {
        return boundsOfPixels (volume.getClippedImage ({ x, 0, 1, volume.getHeight() }),
                               [] (juce::Colour c) { return c.getAlpha() > 128; }).getHeight();
    };
    EXPECT_LT (heightAt (40), heightAt (300));
}

TEST (Artwork, TheAboutBackgroundKeepsTheDarkTextsReadable)
{
    // The version line, the notice and the two links sit at h - 42 to h - 10 in
    // 0xff4d4c4c.
    auto about = getArtwork ("aboutBackground");
    const juce::Colour text (0xff4d4c4c);

    for (int y = 450 - 44; y < 450 - 8; y += 3)
        for (int x = 10; x < 790; x += 20)
            ASSERT_GE (contrast (about.getPixelAt (x, y), text), 4.5) << "at " << x << ", " << y;
}

namespace
{
    // The letters of a text button's picture: inside its face (clear of the rounded
    // border and the top highlight), the pixels that differ clearly from the face
    // beside them, the face being taken at the row's left end, where no letter is.
    // That holds for light letters on the dark face and for the dim disabled ones.
    struct Letters
    {
        juce::Rectangle<int> area;
        std::vector<bool> mask;
        int count = 0;
        juce::Rectangle<int> bounds;
    };

    Letters lettersOf (const juce::Image& picture)
    {
        Letters letters;
        letters.area = { 10, 7, picture.getWidth() - 20, picture.getHeight() - 14 };
        letters.mask.assign ((size_t) (letters.area.getWidth() * letters.area.getHeight()), false);
        int left = picture.getWidth(), top = picture.getHeight(), right = 0, bottom = 0;

        for (int y = letters.area.getY(); y < letters.area.getBottom(); ++y)
        {
            auto face = picture.getPixelAt (letters.area.getX(), y);

            for (int x = letters.area.getX(); x < letters.area.getRight(); ++x)
            {
                auto p = picture.getPixelAt (x, y);
                auto difference = (std::abs (p.getRed() - face.getRed()) + std::abs (p.getGreen() - face.getGreen())
                                   + std::abs (p.getBlue() - face.getBlue())) / 3;

                if (difference > 20)
                {
                    letters.mask[(size_t) ((y - letters.area.getY()) * letters.area.getWidth() + x - letters.area.getX())] = true;
                    ++letters.count;
                    left = std::min (left, x), right = std::max (right, x + 1);
                    top = std::min (top, y), bottom = std::max (bottom, y + 1);
                }
            }
        }

        if (letters.count > 0)
            letters.bounds = { left, top, right - left, bottom - top };

        return letters;
    }

    // The pixels that are letter in one picture and not in the other.
    int lettersApart (const Letters& a, const Letters& b)
    {
        int apart = 0;

        for (size_t i = 0; i < a.mask.size() && i < b.mask.size(); ++i)
            apart += a.mask[i] != b.mask[i] ? 1 : 0;

        return apart;
    }
}

TEST (Artwork, JapaneseTextButtonsCarryTheirTextsDrawnCentredAndUnclipped)
{
    for (auto& button : editorButtons)
        for (auto* state : states)
        {
            auto base = juce::String (button.base);
            auto where = base + " " + state;
            auto english = getArtwork (base + state), japanese = getArtwork (base + "Ja" + state);
            ASSERT_TRUE (japanese.isValid()) << where;
            ASSERT_EQ (japanese.getBounds(), english.getBounds()) << where;

            auto letters = lettersOf (japanese);
            auto& text = letters.bounds;

            // Real letters, not an empty face or a row of empty boxes: enough ink, in
            // strokes that cover only part of the text's own box.
            EXPECT_GT (letters.count, letters.area.getWidth() * letters.area.getHeight() / 25) << where << ": no text drawn";
            EXPECT_LT (letters.count, text.getWidth() * text.getHeight() * 3 / 4) << where << ": the text is a solid block";

            // Centred across and up and down (pressed sinks by a pixel), clear of the ends.
            EXPECT_NEAR (text.getCentreX(), japanese.getWidth() / 2, 3) << where;
            EXPECT_NEAR (text.getCentreY(), japanese.getHeight() / 2, 4) << where;
            EXPECT_GE (text.getX(), 13) << where << ": the text reaches the left end";
            EXPECT_LE (text.getRight(), japanese.getWidth() - 13) << where << ": the text reaches the right end";
            EXPECT_GE (text.getHeight(), 16) << where << ": the text is too small to read at 1x";

            // Other letters than the English picture of the same button and state.
            EXPECT_GT (lettersApart (letters, lettersOf (english)), letters.count / 2) << where << ": looks like the English picture";
        }

    // Every button has a text of its own.
    for (size_t i = 0; i < std::size (editorButtons); ++i)
        for (size_t j = i + 1; j < std::size (editorButtons); ++j)
        {
            auto a = lettersOf (getArtwork (juce::String (editorButtons[i].base) + "JaNormal"));
            auto b = lettersOf (getArtwork (juce::String (editorButtons[j].base) + "JaNormal"));

            if (a.area == b.area)
            {
                EXPECT_GT (lettersApart (a, b), std::min (a.count, b.count) / 2)
                    << editorButtons[i].base << " and " << editorButtons[j].base << " look alike";
            }
        }
}

TEST (Artwork, TheEditorTakesTheButtonPicturesOfTheInterfaceLanguage)
{
    ScratchFolder home;
    setenv ("HOME", home.path().c_str(), 1);
    getAppProperties()->setStorageParameters (getSettingsFileOptions());
    auto& settings = *getAppProperties()->getUserSettings();

    struct Case { const char* language; const char* suffix; };
    const Case cases[] = { { "ja", "Ja" }, { "en", "" }, { nullptr, "" } };

    for (auto& c : cases)
    {
        if (c.language != nullptr)
            settings.setValue (SettingsKeys::language, c.language);
        else
            settings.removeValue (SettingsKeys::language);

        MediaEditorComponent editor;
        auto where = juce::String (c.language != nullptr ? c.language : "no language");

        for (auto& expected : editorButtons)
        {
            VQImageButton* button = nullptr;

            for (auto* child : editor.getChildren())
                if (child->getName() == expected.name)
                    button = dynamic_cast<VQImageButton*> (child);

            ASSERT_NE (button, nullptr) << expected.name;
            EXPECT_EQ (button->getButtonText(), expected.name) << where << ": the name stays English";

            auto pictures = juce::String (expected.base) + c.suffix;
            button->setEnabled (true);
            EXPECT_EQ (button->chooseImage (false, true).getPixelData(), getArtwork (pictures + "Down").getPixelData())
                << where << ": " << expected.name;
            button->setEnabled (false);
            EXPECT_EQ (button->chooseImage (false, false).getPixelData(), getArtwork (pictures + "Disabled").getPixelData())
                << where << ": " << expected.name;
        }
    }

    settings.removeValue (SettingsKeys::language);
    getAppProperties()->closeFiles();
}
