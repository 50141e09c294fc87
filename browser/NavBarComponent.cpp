/*
 * Paints the navigation bar from three artwork images drawn at half scale: a tiled fill, then left
 * and right end pieces; it takes no clicks.
 */
#include "browser/NavBarComponent.h"
#include "base/ThreadRules.h"
#include "ui/Artwork.h"

NavBarComponent::NavBarComponent()
    : fill (getArtwork ("navBarFill")), leftEnd (getArtwork ("navBarLeft")), rightEnd (getArtwork ("navBarRight"))
{
    VQ_ASSERT_MESSAGE_THREAD;
    setInterceptsMouseClicks (false, false);
}

void NavBarComponent::paint (juce::Graphics& g)
{
    // The pictures are made at double density.
    g.addTransform (juce::AffineTransform::scale (0.5f));
    g.setTiledImageFill (fill, 0, 0, 1.0f);
    g.fillRect (0, 0, getWidth() * 2, getHeight() * 2);
    g.drawImageAt (leftEnd, 0, 0);
    // In the doubled coordinates, the right end's right edge meets the bar's.
    g.drawImageAt (rightEnd, 2 * getWidth() - rightEnd.getWidth(), 0);
}
