/*
 * Draws one grid tile, a picture above a one-line name, and forwards each mouse event to the
 * tile's listener. The picture and the label both let clicks through, so every press reaches the
 * tile itself. The selected flag only changes what paint() draws, and show() lets the grid point a
 * reused tile at another asset.
 */
#include "browser/AssetComponent.h"
#include "base/AppFonts.h"
#include "base/ThreadRules.h"

namespace
{
    constexpr juce::uint32 nameColour = 0xff8c8c8c;
    constexpr juce::uint32 selectionColour = 0xffff8811;
}

AssetComponent::AssetComponent (const juce::String& name, const juce::Image& thumbnail, int id)
    : assetId (id)
{
    VQ_ASSERT_MESSAGE_THREAD;

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setFont (getAppFont (1));
    nameLabel.setMinimumHorizontalScale (0.9f);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setEditable (false);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (nameColour));
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    // Without this, a press on the name would go to the label and never reach mouseDown.
    nameLabel.setInterceptsMouseClicks (false, false);

    picture.setImage (thumbnail);
    picture.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (picture);
    addAndMakeVisible (nameLabel);
}

void AssetComponent::show (const juce::String& name, const juce::Image& thumbnail, int newAssetId, bool isSelected)
{
    // Sets the flag directly rather than through setSelected, then repaints unconditionally,
    // because a reused tile may keep its flag but still need the new asset drawn.
    assetId = newAssetId;
    nameLabel.setText (name, juce::dontSendNotification);
    picture.setImage (thumbnail);
    selected = isSelected;
    repaint();
}

void AssetComponent::setImage (const juce::Image& thumbnail)
{
    picture.setImage (thumbnail);
}

void AssetComponent::toggleSelected()
{
    selected = ! selected;
    repaint();
}

void AssetComponent::setSelected (bool shouldBeSelected)
{
    // Unchanged state does nothing, so repeated calls cause no repaint.
    if (selected != shouldBeSelected)
        toggleSelected();
}

void AssetComponent::paint (juce::Graphics& g)
{
    if (! selected)
        return;

    g.setColour (juce::Colour (selectionColour));
    // Inset by one pixel with a 2-pixel line, e.g. a 120x86 tile gets the frame rectangle (1, 1,
    // 118, 84); jmax keeps the size non-negative on tiles under 2 pixels.
    g.drawRect (juce::Rectangle<int> (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2)), 2);
}

void AssetComponent::resized()
{
    // The picture is 4 pixels narrower than the tile, matching the grid's getPictureWidth; an
    // 86-high tile gives a 116x66 picture and a label from y 68 to 86.
    picture.setBounds (2, 2, getWidth() - 4, getHeight() - 20);
    nameLabel.setBounds (0, getHeight() - 18, getWidth(), 18);
}

void AssetComponent::mouseDown (const juce::MouseEvent& event)
{
    if (listener != nullptr)
        listener->tileMouseDown (*this, event);
}

void AssetComponent::mouseUp (const juce::MouseEvent& event)
{
    if (listener != nullptr)
        listener->tileMouseUp (*this, event);
}

void AssetComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (listener != nullptr)
        listener->tileDoubleClicked (*this, event);
}

void AssetComponent::mouseDrag (const juce::MouseEvent& event)
{
    // No dragging mouse source means no button is held.
    if (listener == nullptr || juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        return;

    // The cast truncates, so 10.9 pixels is not a drag but 11 is; once past the threshold, every
    // further drag event reports again.
    if ((int) event.getMouseDownPosition().getDistanceFrom (event.getPosition()) > dragThreshold)
        listener->tileDragged (*this, event);
}
