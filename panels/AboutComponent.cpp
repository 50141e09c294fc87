/*
 * Builds the about panel on the message thread. The constructor styles and fills the labels and
 * links, adds them as children, loads the background artwork and fixes the panel's size. paint
 * draws that picture at the top left, and resized places the children against the bottom and right
 * edges.
 */
#include "panels/AboutComponent.h"
#include "base/AppFonts.h"
#include "base/ThreadRules.h"
#include "ui/Artwork.h"

namespace
{
    constexpr juce::uint32 textColour = 0xff4d4c4c;

    juce::String runningVersion()
    {
        // Without a running application, for example in tests, the instance is null and the label
        // reads "Version " with nothing after it.
        auto* application = juce::JUCEApplicationBase::getInstance();
        return application != nullptr ? application->getApplicationVersion() : juce::String();
    }

    void setUpLink (juce::HyperlinkButton& link)
    {
        link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (textColour));
        // Arial, or the installed face that stands in for it.
        link.setFont (juce::Font (findInstalledTypeface ("Arial", false), 12.0f, juce::Font::underlined), false,
                      juce::Justification::centredRight);
    }
}

AboutComponent::AboutComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The version line is the same in every language.
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (textColour));
    versionLabel.setFont (getAppFont (0));
    versionLabel.setText (versionText (runningVersion()), juce::dontSendNotification);

    setUpLink (sourceLink);
    setUpLink (licenceLink);

    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (textColour));
    noticeLabel.setFont (getAppFont (0));
    noticeLabel.setText (juce::translate ("This software uses libraries from the FFmpeg project under LGPL v2.1"),
                         juce::dontSendNotification);

    addAndMakeVisible (versionLabel);
    addAndMakeVisible (noticeLabel);
    addAndMakeVisible (sourceLink);
    addAndMakeVisible (licenceLink);

    background = getArtwork ("aboutBackground");
    setSize (panelWidth, panelHeight);
}

juce::String AboutComponent::versionText (const juce::String& version)
{
    // Every "{version}" is replaced, so "1.2" gives "Version 1.2".
    return juce::String ("Version {version}").replace ("{version}", version);
}

void AboutComponent::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
}

void AboutComponent::resized()
{
    // Positions count from the bottom and right edges. At 800 x 450 the labels sit at y 420, and
    // the links at x 700 with y 408 and 424.
    auto w = getWidth(), h = getHeight();
    versionLabel.setBounds (20, h - 30, 100, 16);
    noticeLabel.setBounds (130, h - 30, 400, 16);
    sourceLink.setBounds (w - 100, h - 42, 90, 16);
    licenceLink.setBounds (w - 100, h - 26, 90, 16);
}
