/*
 * A black panel whose child ImageComponent shows the program's audio picture, or an image given
 * through setImage, inset one pixel so a black border frames it; the constructor and setImage
 * assert the message thread.
 */
#include "ui/AudioPlayerComponent.h"
#include "ui/Artwork.h"
#include "base/ThreadRules.h"

AudioPlayerComponent::AudioPlayerComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    picture.setImage (getArtwork ("audioPlayerPicture"));
    addAndMakeVisible (picture);
}

void AudioPlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void AudioPlayerComponent::resized()
{
    picture.setBounds (1, 1, getWidth() - 2, getHeight() - 2);
}

void AudioPlayerComponent::setImage (const juce::Image& image)
{
    VQ_ASSERT_MESSAGE_THREAD;
    picture.setImage (image.isValid() ? image : getArtwork ("audioPlayerPicture"));
}
