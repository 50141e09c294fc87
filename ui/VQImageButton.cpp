/*
 * Draws one of four state images for an image button, picked by whether it is enabled, pressed or
 * toggled, and hovered, and placed at its natural size, stretched, or fitted with its proportions
 * kept. The setters only store their inputs and repaint; paintButton picks the image with
 * chooseImage, sizes it with placeImage, keeps that rectangle in imageBounds and draws it.
 */
#include "ui/VQImageButton.h"
#include "base/ThreadRules.h"

VQImageButton::VQImageButton (const juce::String& name)
    : juce::ImageButton (name)
{
    VQ_ASSERT_MESSAGE_THREAD;

}

void VQImageButton::setStateImages (const juce::Image& normal, const juce::Image& over,
                                    const juce::Image& down, const juce::Image& disabled)
{
    VQ_ASSERT_MESSAGE_THREAD;

    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void VQImageButton::setImagePlacement (bool shouldScaleToFit, bool shouldKeepProportions)
{
    VQ_ASSERT_MESSAGE_THREAD;

    scaleToFit = shouldScaleToFit;
    keepProportions = shouldKeepProportions;
    repaint();
}

juce::Image VQImageButton::chooseImage (bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) const
{
    // A disabled button shows only disabledImage, so without a valid one nothing is painted.
    // Pressed or toggled falls back from down to over to normal; hover uses over only when it is
    // valid.
    if (! isEnabled())
        return disabledImage;

    if (shouldDrawButtonAsDown || getToggleState())
    {
        if (downImage.isValid())
            return downImage;

        return overImage.isValid() ? overImage : normalImage;
    }

    if (shouldDrawButtonAsHighlighted && overImage.isValid())
        return overImage;

    return normalImage;
}

juce::Rectangle<int> VQImageButton::placeImage (int imageWidth, int imageHeight, int buttonWidth, int buttonHeight,
                                                bool scaleToFit, bool keepProportions)
{
    // Unscaled images are centred at their own size; an image larger than the button gets negative
    // offsets and is clipped at its edges.
    if (! scaleToFit)
        return { (buttonWidth - imageWidth) / 2, (buttonHeight - imageHeight) / 2, imageWidth, imageHeight };

    if (! keepProportions)
        return { 0, 0, buttonWidth, buttonHeight };

    // Empty sizes give an empty rectangle at the centre and avoid dividing by zero below.
    if (imageWidth <= 0 || imageHeight <= 0 || buttonWidth <= 0 || buttonHeight <= 0)
        return { buttonWidth / 2, buttonHeight / 2, 0, 0 };

    auto aspect = (double) imageHeight / (double) imageWidth;
    int width, height;

    // Images taller in proportion than the button fill its height, the rest its width. Example:
    // 100x50 in a 40x40 button gives aspect 0.5, not above 1, so width 40, height 20, placed at
    // (0, 10).
    if (aspect > (double) buttonHeight / (double) buttonWidth)
    {
        height = buttonHeight;
        width = juce::roundToInt ((double) buttonHeight / aspect);
    }
    else
    {
        width = buttonWidth;
        height = juce::roundToInt (aspect * (double) buttonWidth);
    }

    return { (buttonWidth - width) / 2, (buttonHeight - height) / 2, width, height };
}

void VQImageButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto image = chooseImage (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! image.isValid())
        return;

    imageBounds = placeImage (image.getWidth(), image.getHeight(), getWidth(), getHeight(), scaleToFit, keepProportions);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, imageBounds.getX(), imageBounds.getY(), imageBounds.getWidth(), imageBounds.getHeight(),
                 0, 0, image.getWidth(), image.getHeight());
}
