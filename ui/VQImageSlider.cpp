/*
 * Paints a slider from a background picture and a thumb picture, both drawn at half their pixel
 * size, with a rounded track in trackColourId filling the groove up to the thumb. getThumbX gives
 * the x position that the track and the thumb both use.
 */
#include "ui/VQImageSlider.h"
#include "base/ThreadRules.h"

namespace
{
    // Where the background pictures put the groove that the filled track lies in.
    constexpr float trackX = 10.0f, trackY = 13.0f, trackHeight = 5.0f, trackCornerSize = 2.5f;
}

VQImageSlider::VQImageSlider() = default;

void VQImageSlider::setSliderImages (const juce::Image& thumb, const juce::Image& background)
{
    VQ_ASSERT_MESSAGE_THREAD;

    thumbImage = thumb;
    backgroundImage = background;
    repaint();
}

float VQImageSlider::getThumbX()
{
    // Travel is the width less half the thumb image's width, which is the thumb's drawn width at
    // half scale. Example: width 200 and a 40-pixel thumb give travel 180, so at the maximum the
    // 20-wide thumb ends at 200.
    auto travel = (float) getWidth() - (float) thumbImage.getWidth() * 0.5f;
    return (float) valueToProportionOfLength (getValue()) * travel;
}

void VQImageSlider::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (backgroundImage.isValid())
        g.drawImageTransformed (backgroundImage, juce::AffineTransform::scale (0.5f));

    auto x = getThumbX();
    auto track = findColour (juce::Slider::trackColourId);

    // A track colour that is not fully opaque leaves the track unfilled.
    if (track.isOpaque())
    {
        g.setColour (track);
        g.fillRoundedRectangle (trackX, trackY, x, trackHeight, trackCornerSize);
    }

    if (thumbImage.isValid())
        g.drawImageTransformed (thumbImage, juce::AffineTransform::scale (0.5f).translated (x, 0.0f));
}

void VQImageSlider::mouseDown (const juce::MouseEvent& event)
{
    // Set before the base class handles the press, so anything that press triggers already sees
    // the flag.
    userIsDragging = true;
    juce::Slider::mouseDown (event);
}

void VQImageSlider::mouseUp (const juce::MouseEvent& event)
{
    userIsDragging = false;
    juce::Slider::mouseUp (event);
}
