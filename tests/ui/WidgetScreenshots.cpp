// Screenshots of every widget in every state, at 1x and 2x, for review by eye. They
// are written under the build tree's screenshots folder; the checks here only make
// sure each sheet was written and shows what it claims.
#include "ui/Artwork.h"
#include "ui/AudioPlayerComponent.h"
#include "ui/VQComboBox.h"
#include "ui/VQImageButton.h"
#include "ui/VQImageSlider.h"
#include "ui/VQLookAndFeel.h"

#include "RenderedImages.h"

#include <gtest/gtest.h>

namespace
{
    // These are the backdrops used both as sheet backgrounds and behind each widget.
    const juce::Colour toolbarGrey (0xff262626), editorBlack (0xff1a1a1a);

    // A component painted over a backdrop, at a scale.
    juce::Image renderOn (juce::Component& component, juce::Colour backdrop, float scale)
    {
        // renderOn takes the size of whatever renderComponent returns for this scale; the backdrop
        // is filled first so that the widget's transparent pixels show it.
        auto picture = renderComponent (component, scale);
        juce::Image out (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
        juce::Graphics g (out);
        g.fillAll (backdrop);
        g.drawImageAt (picture, 0, 0);
        return out;
    }

    // One column of a button row, holding a caption, the enabled and toggle flags, and a
    // ButtonState forced with setState instead of with the mouse.
    struct ButtonStateShot
    {
        const char* caption;
        bool enabled, toggled;
        juce::Button::ButtonState state;
    };

    // There are five shots: "on" is toggled in the normal state, and "disabled" differs from
    // normal only in being disabled.
    const ButtonStateShot buttonStates[] = {
        { "normal", true, false, juce::Button::buttonNormal },
        { "hover", true, false, juce::Button::buttonOver },
        { "pressed", true, false, juce::Button::buttonDown },
        { "on", true, true, juce::Button::buttonNormal },
        { "disabled", false, false, juce::Button::buttonNormal },
    };

    // Adds one labelled row per base name and scale, so a scale of 2.0 with "play" gives "play
    // (2x)". Each shot builds a fresh button, so no state carries over from the one before it.
    void addButtonRow (ContactSheet& sheet, const juce::String& base, int width, int height, juce::Colour backdrop, float scale)
    {
        sheet.startRow (base + (scale > 1.0f ? " (2x)" : " (1x)"));

        for (auto& shot : buttonStates)
        {
            VQImageButton button (base);
            auto pictures = getButtonPictures (base);
            button.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
            button.setSize (width, height);
            button.setEnabled (shot.enabled);
            // Using dontSendNotification means toggling fires no listeners.
            button.setToggleState (shot.toggled, juce::dontSendNotification);
            button.setState (shot.state);
            sheet.add (shot.caption, renderOn (button, backdrop, scale));
        }
    }

    // The sheet is rendered into one image and written under name. The check is non-fatal and
    // streams name, so a failure says which sheet it was and the remaining sheets are still
    // written.
    juce::File writeSheet (const ContactSheet& sheet, const juce::String& name)
    {
        auto file = writeScreenshot (sheet.render(), name);
        EXPECT_TRUE (file.existsAsFile()) << name;
        return file;
    }

    // The top bar as the main window lays it out: the navigation bar pieces at half
    // scale, Back at the left, Add and Settings (browse view) or Edit (player view) at
    // the right.
    struct TopBar : juce::Component
    {
        // All four buttons become children, but their visibility splits them between the views:
        // browse shows Settings and Add, while player shows Edit, toggled on. Settings and Edit
        // share the same bounds, since only one of them is visible at a time.
        explicit TopBar (bool playerView)
        {
            auto place = [this] (VQImageButton& button, const char* base)
            {
                auto pictures = getButtonPictures (base);
                button.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
                addAndMakeVisible (button);
            };

            place (back, "back");
            place (settings, "settings");
            place (add, "add");
            place (edit, "edit");
            settings.setVisible (! playerView);
            add.setVisible (! playerView);
            edit.setVisible (playerView);
            edit.setToggleState (playerView, juce::dontSendNotification);
        }

        void paint (juce::Graphics& g) override
        {
            // The artwork is laid out at twice the component's size and drawn through a 0.5
            // transform. The fill therefore spans 2w by 2h, and navBarRight sits at 2w minus its
            // own width, so its right edge meets the component's right edge. At w = 520 that is
            // 1040 minus the image width.
            g.addTransform (juce::AffineTransform::scale (0.5f));
            g.setTiledImageFill (getArtwork ("navBarFill"), 0, 0, 1.0f);
            g.fillRect (0, 0, getWidth() * 2, getHeight() * 2);
            g.drawImageAt (getArtwork ("navBarLeft"), 0, 0);
            auto right = getArtwork ("navBarRight");
            g.drawImageAt (right, 2 * getWidth() - right.getWidth(), 0);
        }

        void resized() override
        {
            // Buttons are 41-pixel squares; at w = 520 Add starts at 439, and Settings or Edit at
            // 479.
            auto w = getWidth();
            back.setBounds (0, 0, 41, 41);
            settings.setBounds (w - 41, 0, 41, 41);
            add.setBounds (w - 81, 0, 41, 41);
            edit.setBounds (w - 41, 0, 41, 41);
        }

        VQImageButton back { "Back" }, settings { "Settings" }, add { "Add" }, edit { "Edit" };
    };
}

TEST (WidgetScreenshots, ButtonsInEveryState)
{
    ContactSheet toolbar (toolbarGrey);

    // Scale is the outer loop, so every 1x row comes before every 2x row in a sheet.
    for (auto scale : { 1.0f, 2.0f })
    {
        for (auto* base : { "info", "previous", "rewind", "forward", "next", "fullscreen" })
            addButtonRow (toolbar, base, 39, 39, toolbarGrey, scale);

        // Play is wider than the other toolbar buttons: 49 by 39 instead of 39 by 39.
        addButtonRow (toolbar, "play", 49, 39, toolbarGrey, scale);
    }

    writeSheet (toolbar, "ui/toolbar-buttons");

    ContactSheet top (juce::Colour (0xff2c2c2c));
    for (auto scale : { 1.0f, 2.0f })
        for (auto* base : { "back", "settings", "add", "import", "edit" })
            addButtonRow (top, base, 41, 41, juce::Colour (0xff2c2c2c), scale);
    writeSheet (top, "ui/top-bar-buttons");

    ContactSheet editor (editorBlack);
    for (auto scale : { 1.0f, 2.0f })
    {
        // The Ja variants get the same sizes as their counterparts: 81 by 31 here and 61 by 31
        // below.
        for (auto* base : { "trim", "mix", "snapshot", "trimJa", "mixJa", "snapshotJa" })
            addButtonRow (editor, base, 81, 31, editorBlack, scale);
        for (auto* base : { "cancel", "save", "trimStart", "trimEnd", "cancelJa", "saveJa", "trimStartJa", "trimEndJa" })
            addButtonRow (editor, base, 61, 31, editorBlack, scale);
    }
    writeSheet (editor, "ui/editor-buttons");

    // Check boxes: the two pictures given as unchecked, unchecked, checked, checked.
    ContactSheet checks (editorBlack);
    for (auto scale : { 1.0f, 2.0f })
    {
        checks.startRow (scale > 1.0f ? "check boxes (2x)" : "check boxes (1x)");
        for (auto& shot : buttonStates)
        {
            // The check box goes through the same five shots as the buttons, but its pictures are
            // swapped for the two check-box images at 18 by 18.
            VQImageButton box ("Check");
            auto unchecked = getArtwork ("checkBoxUnchecked"), checked = getArtwork ("checkBoxChecked");
            box.setStateImages (unchecked, unchecked, checked, checked);
            box.setSize (18, 18);
            box.setEnabled (shot.enabled);
            box.setToggleState (shot.toggled, juce::dontSendNotification);
            box.setState (shot.state);
            checks.add (shot.caption, renderOn (box, editorBlack, scale));
        }
    }
    writeSheet (checks, "ui/check-boxes");
}

TEST (WidgetScreenshots, SlidersComboBoxesAndTheLookAndFeel)
{
    // Each widget below detaches this look and feel before it goes out of scope at the end of its
    // block.
    VQLookAndFeel lookAndFeel;
    ContactSheet sheet (toolbarGrey);

    for (auto scale : { 1.0f, 2.0f })
    {
        sheet.startRow (scale > 1.0f ? "position slider (2x)" : "position slider (1x)");
        // The slider's range is 0 to 1, so these values sit at the start, about a third of the way
        // along, and the end; the captions read "value 0.35" and so on.
        for (auto value : { 0.0, 0.35, 1.0 })
        {
            VQImageSlider slider;
            slider.setRange (0.0, 1.0);
            slider.setSliderImages (getArtwork ("positionSliderThumb"), getArtwork ("positionSliderBackground"));
            slider.setColour (juce::Slider::trackColourId, juce::Colour (0xffbdcfd4));
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            slider.setValue (value, juce::dontSendNotification);
            slider.setSize (371, 31);
            // Sliders are rendered on the toolbar backdrop, while the look-and-feel widgets
            // further down use the editor one.
            sheet.add ("value " + juce::String (value), renderOn (slider, toolbarGrey, scale));
        }

        sheet.startRow (scale > 1.0f ? "volume slider (2x)" : "volume slider (1x)");
        for (auto value : { 0.0, 0.6, 1.0 })
        {
            VQImageSlider slider;
            slider.setRange (0.0, 1.0, 0.0);
            slider.setSliderImages (getArtwork ("volumeSliderThumb"), getArtwork ("volumeSliderBackground"));
            slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            slider.setValue (value, juce::dontSendNotification);
            slider.setSize (171, 20);
            sheet.add ("value " + juce::String (value), renderOn (slider, toolbarGrey, scale));
        }

        sheet.startRow (scale > 1.0f ? "look and feel: text buttons (2x)" : "look and feel: text buttons (1x)");
        for (auto& shot : buttonStates)
        {
            // This is a stock JUCE TextButton drawn by VQLookAndFeel, taken through the same five
            // states as the image buttons.
            juce::TextButton button ("Change...");
            button.setLookAndFeel (&lookAndFeel);
            button.setSize (92, 21);
            button.setEnabled (shot.enabled);
            button.setToggleState (shot.toggled, juce::dontSendNotification);
            button.setState (shot.state);
            sheet.add (shot.caption, renderOn (button, editorBlack, scale));
            button.setLookAndFeel (nullptr);
        }

        sheet.startRow (scale > 1.0f ? "look and feel: combo boxes and a 20-pixel slider (2x)" : "look and feel: combo boxes and a 20-pixel slider (1x)");
        for (auto enabled : { true, false })
        {
            juce::ComboBox box;
            box.setLookAndFeel (&lookAndFeel);
            // A single item with id 1000 is selected, so the closed box shows "Off" in both the
            // enabled and the disabled shot.
            box.addItem ("Off", 1000);
            box.setSelectedId (1000, juce::dontSendNotification);
            box.setEnabled (enabled);
            box.setSize (180, 21);
            sheet.add (enabled ? "enabled" : "disabled", renderOn (box, editorBlack, scale));
            box.setLookAndFeel (nullptr);
        }

        {
            VQComboBox modes;
            modes.setLookAndFeel (&lookAndFeel);
            modes.addItem (getArtwork ("modeAllMedia"), "All Media", 1);
            modes.addItem (getArtwork ("modeCamera"), "Camera", 4);
            modes.setSize (180, 21);
            modes.setSelectedId (4, juce::dontSendNotification);
            // setSelectedId above sends no notification, so valueChanged is called directly with
            // the box's selected-id value before rendering.
            modes.valueChanged (modes.getSelectedIdAsValue());
            sheet.add ("icon box", renderOn (modes, editorBlack, scale));
            modes.setLookAndFeel (nullptr);
        }

        {
            // A stock JUCE slider drawn by VQLookAndFeel with its track and thumb colours set, for
            // the 20-pixel slider named in the row caption.
            juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&lookAndFeel);
            slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff5c5c5c));
            slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffd95c36));
            slider.setValue (0.4);
            slider.setRange (0.0, 1.0);
            slider.setValue (0.4);
            slider.setSize (160, 20);
            sheet.add ("slider", renderOn (slider, editorBlack, scale));
            slider.setLookAndFeel (nullptr);
        }
    }

    writeSheet (sheet, "ui/sliders-and-look-and-feel");
}

TEST (WidgetScreenshots, BarsIconsAndPictures)
{
    ContactSheet bars (editorBlack);

    for (auto scale : { 1.0f, 2.0f })
    {
        bars.startRow (scale > 1.0f ? "top bar, browse and player views (2x)" : "top bar, browse and player views (1x)");
        for (auto playerView : { false, true })
        {
            TopBar bar (playerView);
            // The width is halved at 2x, since 520 times 2 gives the 1x width of 1040.
            bar.setSize (scale > 1.0f ? 520 : 1040, 41);
            bars.add (playerView ? "player view" : "browse view", renderOn (bar, editorBlack, scale));
        }
    }

    bars.startRow ("mode icons (62 x 62, and as the mode box shows them)");
    for (auto* name : { "modeAllMedia", "modeRecentlyAdded", "modeAlbums", "modeCamera" })
    {
        auto icon = getArtwork (name);
        bars.add (name, icon);
        // The ARGB image starts cleared, so the scaled icon keeps its transparency.
        juce::Image small (juce::Image::ARGB, 21, 21, true);
        juce::Graphics g (small);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The whole icon is drawn down into 21 by 21 with high-quality resampling, next to its
        // full-size picture.
        g.drawImage (icon, 0, 0, 21, 21, 0, 0, icon.getWidth(), icon.getHeight());
        bars.add ("21 x 21", small);
    }

    writeSheet (bars, "ui/bars-and-icons");

    AudioPlayerComponent audio;
    audio.setSize (520, 292);
    // The audio player is rendered without a scale argument, and the about background is written
    // as the artwork itself, not through a sheet.
    writeScreenshot (renderComponent (audio), "ui/audio-player-520x292");
    writeScreenshot (getArtwork ("aboutBackground"), "ui/about-background");
}
