/*
 * Gives the app's widgets a fixed colour palette, its own typefaces, and custom drawing for
 * buttons, combo boxes and linear sliders, deferring to LookAndFeel_V3 where it does not handle a
 * case. A helper at the end sets up plain caption labels for dialogs.
 */
#include "ui/VQLookAndFeel.h"
#include "ui/VQComboBox.h"
#include "base/AppFonts.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"

namespace
{
    constexpr float buttonCornerSize = 4.0f;
    constexpr juce::uint32 thumbDiscColour = 0xff212121;
}

const std::vector<VQLookAndFeel::PaletteEntry>& VQLookAndFeel::getPalette()
{
    using namespace juce;

    // Built once on first use and shared by every instance; each entry pairs a JUCE colour id with
    // the ARGB value the constructor applies.
    static const std::vector<PaletteEntry> palette {
        { PopupMenu::backgroundColourId,             0xff262626 },
        { PopupMenu::textColourId,                   0xff8c8c8c },
        { PopupMenu::highlightedTextColourId,        0xffdedede },
        { PopupMenu::highlightedBackgroundColourId,  0xff5273b6 },
        { TextEditor::backgroundColourId,            0xff262626 },
        { TextEditor::outlineColourId,               0xff8c8c8c },
        { TextEditor::textColourId,                  0xff8c8c8c },
        { TextEditor::highlightColourId,             0xff5273b6 },
        { TextEditor::highlightedTextColourId,       0xffdedede },
        { TextEditor::focusedOutlineColourId,        0xff8c8c8c },
        { CaretComponent::caretColourId,             0xff8c8c8c },
        { TextButton::buttonColourId,                0xff262626 },
        { TextButton::textColourOffId,               0xff8c8c8c },
        { ComboBox::buttonColourId,                  0xff262626 },
        { ComboBox::textColourId,                    0xff8c8c8c },
        { ComboBox::arrowColourId,                   0xff8c8c8c },
        { ComboBox::outlineColourId,                 0xff5c5c5c },
        { AlertWindow::backgroundColourId,           0xff1a1a1a },
        { AlertWindow::textColourId,                 0xff8c8c8c },
        { AlertWindow::outlineColourId,              0xff000000 },
        { ProgressBar::backgroundColourId,           0xff262626 },
        { ProgressBar::foregroundColourId,           0xff8c8c8c },
        { BubbleComponent::backgroundColourId,       0xff3d527d },
        { TooltipWindow::textColourId,               0xffe6faff },
    };

    return palette;
}

VQLookAndFeel::VQLookAndFeel()
{
    VQ_ASSERT_MESSAGE_THREAD;

    for (auto& entry : getPalette())
        setColour (entry.colourId, juce::Colour (entry.argb));
}

juce::Typeface::Ptr VQLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto& defaults = getDefaultTypefaceNames();
    auto name = font.getTypefaceName();
    juce::String face;

    // JUCE's placeholder names for its default sans-serif, serif and monospaced faces map to the
    // app's defaults; any other name goes through findInstalledTypeface, which is told whether the
    // language is Japanese.
    if (name == juce::Font::getDefaultSansSerifFontName())
        face = defaults.sansSerif;
    else if (name == juce::Font::getDefaultSerifFontName())
        face = defaults.serif;
    else if (name == juce::Font::getDefaultMonospacedFontName())
        face = defaults.monospaced;
    else
        face = findInstalledTypeface (name, isJapaneseLanguage());

    // A face from the font collection, chosen by boldness, wins; otherwise a copy of the font
    // keeps its size and style and only swaps the name before asking the system.
    if (auto collectionFace = findCollectionTypeface (face, font.isBold()))
        return collectionFace;

    juce::Font mapped (font);
    mapped.setTypefaceName (face);
    return juce::Typeface::createSystemTypefaceFor (mapped);
}

void VQLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Saturation rises to 1.3 when the button or a child has keyboard focus and drops to 0.9
    // otherwise; disabled buttons get half alpha. Pressed contrasts more than hovered, and pressed
    // wins when both hold.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        base = base.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.1f);

    // One pixel less, drawn from 0.5, puts the 1-pixel stroke on pixel centres inside the bounds:
    // an 80x24 button gets a 79x23 path. Buttons too small for that draw nothing.
    auto width = (float) button.getWidth() - 1.0f;
    auto height = (float) button.getHeight() - 1.0f;

    if (width <= 0.0f || height <= 0.0f)
        return;

    auto flatOnLeft = button.isConnectedOnLeft();
    auto flatOnRight = button.isConnectedOnRight();
    auto flatOnTop = button.isConnectedOnTop();
    auto flatOnBottom = button.isConnectedOnBottom();

    juce::Path outline;
    // A corner stays rounded only when neither of its two sides is connected; a button connected
    // on the left alone has square top-left and bottom-left corners.
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, buttonCornerSize, buttonCornerSize,
                                 ! (flatOnLeft || flatOnTop),
                                 ! (flatOnRight || flatOnTop),
                                 ! (flatOnLeft || flatOnBottom),
                                 ! (flatOnRight || flatOnBottom));

    g.setColour (base);
    g.fillPath (outline);

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void VQLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                  int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    auto area = juce::Rectangle<int> (0, 0, width, height).toFloat();

    g.setColour (box.findColour (juce::ComboBox::buttonColourId));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, 6.0f, 2.0f);

    auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // A downward-pointing triangle whose tip sits at the middle of the button area, 70% down, with
    // its base spanning 30% to 70% across at 40% down; disabled boxes dim it to 30% alpha.
    arrow.addTriangle (bx + 0.5f * bw, by + 0.7f * bh,
                       bx + 0.7f * bw, by + 0.4f * bh,
                       bx + 0.3f * bw, by + 0.4f * bh);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrow);
}

void VQLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Only a VQComboBox, which draws its selected item's icon in a square at its left, gets this
    // layout. Example: a 200x24 box puts the label at (30, 1), 156 wide and 22 high.
    if (dynamic_cast<VQComboBox*> (&box) == nullptr)
    {
        LookAndFeel_V3::positionComboBoxText (box, label);
        return;
    }

    // The icon square takes the left of the box.
    label.setBounds (30, 1, box.getWidth() - box.getHeight() - 20, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void VQLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                float /*sliderPos*/, float /*minSliderPos*/, float /*maxSliderPos*/,
                                                juce::Slider::SliderStyle /*style*/, juce::Slider& slider)
{
    // The track is 4 thinner than the thumb radius and reaches half its thickness past each end of
    // the range, so its rounded ends sit under the thumb at either extreme; a radius of 10 gives a
    // 6-thick track 6 longer than the range.
    auto thickness = (float) (getSliderThumbRadius (slider) - 4);
    juce::Rectangle<float> track;

    if (slider.isHorizontal())
        track = { (float) x - thickness / 2.0f, (float) y + (float) height / 2.0f - thickness / 2.0f,
                  (float) width + thickness, thickness };
    else
        track = { (float) x + (float) width / 2.0f - thickness / 2.0f, (float) y - thickness / 2.0f,
                  thickness, (float) height + thickness };

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (track, 2.5f);
}

void VQLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only single-value linear sliders get the ring thumb; every other style falls back to the
    // base drawing.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V3::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    auto centre = style == juce::Slider::LinearHorizontal
                      ? juce::Point<float> (sliderPos, (float) y + (float) height / 2.0f)
                      : juce::Point<float> ((float) x + (float) width / 2.0f, sliderPos);
    auto radius = (float) getSliderThumbRadius (slider);

    g.setColour (juce::Colour (thumbDiscColour));
    // A filled disc of radius r-1 sits behind a 4-thick ring of radius r-4 in the thumb colour;
    // with r = 10 the ring spans radii 4 to 8, inside the disc's 9.
    g.fillEllipse (juce::Rectangle<float> (2.0f * (radius - 1.0f), 2.0f * (radius - 1.0f)).withCentre (centre));

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.drawEllipse (juce::Rectangle<float> (2.0f * (radius - 4.0f), 2.0f * (radius - 4.0f)).withCentre (centre), 4.0f);
}

//==============================================================================
void setUpDialogLabel (juce::Component& parent, juce::Label& label, const char* text, int sizeKind)
{
    // The raw text is translated here; the label is added to parent and shown but stays owned by
    // the caller, is never editable, and gets a transparent editor background.
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (getAppFont (sizeKind));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (dialogTextColour));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    parent.addAndMakeVisible (label);
}
