/*
 * Draws the trim slider's track, the dimmed parts outside its range and a handled frame around it,
 * and turns a thumb's fraction of the duration into a time for the value pop-up.
 */
#include "editing/MediaTrimmerComponent.h"
#include "base/ThreadRules.h"
#include "base/TimeText.h"

namespace
{
    constexpr juce::uint32 trackColour = 0xff808090;
    constexpr juce::uint32 outsideColour = 0x88111111;
}

MediaTrimmerComponent::MediaTrimmerComponent()
    : juce::Slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox)
{
    VQ_ASSERT_MESSAGE_THREAD;
}

void MediaTrimmerComponent::setPlayer (IMediaPlayer* newPlayer)
{
    VQ_ASSERT_MESSAGE_THREAD;
    player = newPlayer;
}

void MediaTrimmerComponent::paint (juce::Graphics& g)
{
    auto w = getWidth(), h = getHeight();
    // The range travels over the width less 20 pixels, leaving room for a 10-pixel handle on each
    // side: at a width of 220, with values 0.25 and 0.75, the frame spans x 50 to 170 and its open
    // window x 60 to 160.
    auto length = (float) (w - 20);
    auto low = (float) getMinValue(), high = (float) getMaxValue();

    g.setColour (juce::Colour (trackColour));
    g.fillRect (11, 2, (int) length - 2, h - 4);

    g.setColour (juce::Colour (outsideColour));
    g.fillRect (11, 2, (int) (low * length), h - 4);
    g.fillRect ((int) (high * length) + 10, 2, (int) (length - high * length), h - 4);

    // The window cut out of the rounded frame leaves a handle at each end.
    juce::Path frame;
    // Even-odd filling makes the inner rectangle a hole in the rounded one.
    frame.setUsingNonZeroWinding (false);
    frame.addRoundedRectangle (low * length, 0.0f, 20.0f + (high - low) * length, (float) h, 4.0f);
    frame.addRectangle (low * length + 10.0f, 1.0f, (high - low) * length, (float) h - 2.0f);

    g.setColour (findColour (juce::Slider::thumbColourId, false));
    g.fillPath (frame);
}

juce::String MediaTrimmerComponent::getTextFromValue (double value)
{
    if (player == nullptr)
        return "0:00:00";

    // The value is a fraction of the duration: 0.5 of a 120-second recording formats 60 seconds.
    return formatTime (player->getDuration() * value);
}
