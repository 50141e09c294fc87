/*
 * The player's toolbar: transport, frame-step, volume and position controls laid over a picture
 * bar. Play and stop reach the Transport listeners as requests, while the other controls call the
 * player directly. A 100 ms timer, running only while the toolbar is visible, moves the position
 * slider and the time labels from the player. Every handler that needs the player does nothing
 * until setPlayer has given one.
 */
#include "playback/ToolbarComponent.h"
#include "base/ApplicationCommands.h"
#include "base/TimeText.h"
#include "ui/Artwork.h"
#include "base/ThreadRules.h"

namespace
{
    constexpr int timerIntervalMs = 100;
    // The speed passed to playAtSpeed while the forward button is on.
    constexpr int fastSpeed = 4;
    constexpr juce::uint32 positionTrackColour = 0xffbdcfd4;
    constexpr juce::uint32 timeTextColour = 0xff808080;

    // Sets all four state pictures of a button from the named artwork.
    void setPictures (VQImageButton& button, const juce::String& artworkName)
    {
        auto pictures = getButtonPictures (artworkName);
        button.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
    }
}

ToolbarComponent::ToolbarComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto& commands = getCommandManager();

    struct ButtonSetup
    {
        VQImageButton& button;
        const char* artwork;
        bool toggles;
        juce::CommandID command;
    };

    // A command of 0 means none; a null artwork means the pictures are set after the loop.
    const ButtonSetup buttons[] = {
        { infoButton,        "info",        false, CommandIds::properties },
        { playButton,        "play",        true,  0 },
        { rewindButton,      "rewind",      false, 0 },
        { forwardButton,     "forward",     true,  0 },
        { nextButton,        "next",        false, 0 },
        { previousButton,    "previous",    false, 0 },
        { fullscreenButton,  "fullscreen",  false, CommandIds::fullscreen },
        { volumeLoudButton,  nullptr,       true,  0 },
        { volumeQuietButton, nullptr,       true,  0 },
    };

    for (auto& setup : buttons)
    {
        if (setup.artwork != nullptr)
            setPictures (setup.button, setup.artwork);

        // Toggling buttons have already flipped their state when buttonClicked runs, so the
        // handlers read the new state.
        setup.button.setClickingTogglesState (setup.toggles);

        // The true asks JUCE to make the tooltip from the command's description.
        if (setup.command != 0)
            setup.button.setCommandToTrigger (&commands, setup.command, true);

        addAndMakeVisible (setup.button);
        setup.button.addListener (this);
    }

    // The volume buttons have a normal picture only.
    volumeLoudButton.setStateImages (getArtwork ("volumeLoud"), {}, {}, {});
    volumeQuietButton.setStateImages (getArtwork ("volumeQuiet"), {}, {}, {});

    volumeSlider.setName ("volume slider");
    // An interval of 0 makes the volume continuous.
    volumeSlider.setRange (0.0, 1.0, 0.0);
    volumeSlider.setSliderImages (getArtwork ("volumeSliderThumb"), getArtwork ("volumeSliderBackground"));
    volumeSlider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    volumeSlider.setSliderStyle (juce::Slider::LinearBar);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Full volume without notice; setPlayer applies it when a player comes.
    volumeSlider.setValue (1.0, juce::dontSendNotification);
    addAndMakeVisible (volumeSlider);
    volumeSlider.addListener (this);

    positionSlider.setName ("position slider");
    positionSlider.setRange (0.0, 1.0);
    positionSlider.setSliderImages (getArtwork ("positionSliderThumb"), getArtwork ("positionSliderBackground"));
    positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (positionTrackColour));
    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (positionSlider);
    positionSlider.addListener (this);

    for (auto* label : { &elapsedLabel, &remainingLabel })
    {
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        label->setJustificationType (label == &elapsedLabel ? juce::Justification::centredRight
                                                            : juce::Justification::centredLeft);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, juce::Colour (timeTextColour));
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setText ("0:0", juce::dontSendNotification);
        addAndMakeVisible (*label);
    }

    barFill = getArtwork ("toolbarFill");
    barLeft = getArtwork ("toolbarLeft");
    barRight = getArtwork ("toolbarRight");
}

ToolbarComponent::~ToolbarComponent()
{
    stopTimer();
}

void ToolbarComponent::setPlayer (IMediaPlayer* newPlayer)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // A null player only clears the pointer: buttons and labels keep what they showed.
    player = newPlayer;

    if (player == nullptr)
        return;

    auto info = player->getMediaInfo();
    auto isVideo = info.kind == MediaKind::video;
    nextButton.setEnabled (isVideo);
    previousButton.setEnabled (isVideo);
    // Forward and the frame steps only work for video; for sound they stay disabled.
    forwardButton.setEnabled (isVideo);

    remainingLabel.setText (formatTime (info.duration), juce::dontSendNotification);
    elapsedLabel.setText (formatTime (0.0), juce::dontSendNotification);

    auto volume = (float) volumeSlider.getValue();
    // The gain is the slider value squared: 0.5 on the slider gives 0.25.
    player->setVolume (volume * volume);
}

void ToolbarComponent::addListener (Transport::Listener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Null and duplicate listeners are ignored.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ToolbarComponent::removeListener (Transport::Listener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    listeners.removeAllInstancesOf (listener);
}

void ToolbarComponent::showTransportState (int state)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Only the stopped state is shown. Play and forward are turned off without notification, so no
    // request goes back to the listeners.
    if (state != Transport::stopped)
        return;

    for (auto* button : { &playButton, &forwardButton })
        if (button->getToggleState())
            button->setToggleState (false, juce::dontSendNotification);
}

void ToolbarComponent::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    // The timer runs only while the toolbar is shown.
    if (shouldBeVisible)
        startTimer (timerIntervalMs);
    else
        stopTimer();
}

void ToolbarComponent::paint (juce::Graphics& g)
{
    // The bar pictures are made for double pixel density.
    g.addTransform (juce::AffineTransform::scale (0.5f));

    if (barFill.isValid())
    {
        g.setTiledImageFill (barFill, 0, 0, 1.0f);
        g.fillRect (0, 0, getWidth() * 2, getHeight() * 2);
    }

    if (barLeft.isValid())
        g.drawImageAt (barLeft, 0, 0);

    if (barRight.isValid())
        g.drawImageAt (barRight, 2 * getWidth() - barRight.getWidth(), 0);
}

void ToolbarComponent::resized()
{
    auto w = getWidth();
    auto cx = w / 2;

    // The transport buttons sit at fixed places from the left, the position group is centred on cx
    // (the slider runs from cx - 185 to cx + 186), and the volume group and fullscreen are placed
    // from the right edge.
    infoButton.setBounds (6, 5, 39, 39);
    previousButton.setBounds (46, 5, 39, 39);
    rewindButton.setBounds (86, 5, 39, 39);
    playButton.setBounds (126, 5, 49, 39);
    forwardButton.setBounds (176, 5, 39, 39);
    nextButton.setBounds (216, 5, 39, 39);
    elapsedLabel.setBounds (cx - 255, 18, 70, 15);
    positionSlider.setBounds (cx - 185, 10, 371, 31);
    remainingLabel.setBounds (cx + 185, 18, 70, 15);
    volumeQuietButton.setBounds (w - 265, 15, 21, 21);
    volumeSlider.setBounds (w - 245, 15, 171, 20);
    volumeLoudButton.setBounds (w - 75, 15, 21, 21);
    fullscreenButton.setBounds (w - 45, 5, 39, 39);
}

void ToolbarComponent::sendTransportRequest (int state)
{
    // Last added first; a listener may delete the toolbar.
    juce::Component::BailOutChecker checker (this);

    // Walks from the end, and after each call clamps the index to the current size, so listeners
    // removed during a call are not read past the end.
    for (auto i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->transportStateChanged (state);

        if (checker.shouldBailOut())
            return;

        i = juce::jmin (i, listeners.size());
    }
}

void ToolbarComponent::buttonClicked (juce::Button* button)
{
    if (button == &playButton)
    {
        // Turning forward off with a notification re-enters buttonClicked, which sets the speed
        // back to 1 before the stop request goes out. This happens only when forward was on,
        // because an unchanged toggle state sends no notification.
        auto on = playButton.getToggleState();

        // A fast playback falls back to normal speed before it stops.
        if (! on)
            forwardButton.setToggleState (false, juce::sendNotification);

        sendTransportRequest (on ? Transport::startRequested : Transport::stopRequested);
        return;
    }

    if (button == &volumeQuietButton)
    {
        // Asynchronous: the volume reaches the player later through sliderValueChanged, which
        // needs a player.
        volumeSlider.setValue (0.0, juce::sendNotificationAsync);
        return;
    }

    if (button == &volumeLoudButton)
    {
        volumeSlider.setValue (1.0, juce::sendNotificationAsync);
        return;
    }

    // The remaining buttons act on the player directly.
    if (player == nullptr)
        return;

    if (button == &forwardButton)
    {
        auto on = forwardButton.getToggleState();

        // This also sends the start request through play's branch, unless play was already on,
        // before the speed is set.
        if (on)
            playButton.setToggleState (true, juce::sendNotification);

        // Play's listener may have taken the player away meanwhile.
        if (player != nullptr)
            player->playAtSpeed (on ? fastSpeed : 1);
    }
    else if (button == &rewindButton)
    {
        // Rewinds to the player's start position, which need not be zero.
        player->setPosition (player->getStartPosition());
    }
    else if (button == &nextButton)
    {
        player->oneFrameIncrement();
    }
    else if (button == &previousButton)
    {
        player->oneFrameDecrement();
    }
}

void ToolbarComponent::sliderValueChanged (juce::Slider* slider)
{
    if (player == nullptr)
        return;

    if (slider == &volumeSlider)
    {
        auto volume = (float) volumeSlider.getValue();
        player->setVolume (volume * volume);
    }
    else if (slider == &positionSlider)
    {
        auto start = player->getStartPosition();
        auto range = player->getEndPosition() - start;
        // Maps the slider's 0 to 1 onto the player's start-to-end range. For example, start 10 s,
        // end 70 s and value 0.5 give 40 s. The remaining time counts down from the player's
        // duration and never shows below zero.
        auto t = positionSlider.getValue() * range + start;
        player->setPosition (t);
        remainingLabel.setText (formatTime (juce::jmax (0.0, player->getDuration() - t)), juce::dontSendNotification);
        elapsedLabel.setText (formatTime (t), juce::dontSendNotification);
    }
}

void ToolbarComponent::sliderDragStarted (juce::Slider* slider)
{
    if (slider != &positionSlider || player == nullptr)
        return;

    // A drag pauses the player directly. The play button stays on, and the listeners receive no
    // stop request.
    if (playButton.getToggleState())
    {
        wasPlayingBeforeDrag = true;
        player->stop();
    }
}

void ToolbarComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider != &positionSlider || player == nullptr)
        return;

    if (wasPlayingBeforeDrag)
    {
        wasPlayingBeforeDrag = false;
        // Playback resumes only when the drag paused it, again without telling the listeners.
        player->play();
        playButton.setToggleState (true, juce::dontSendNotification);
    }
}

void ToolbarComponent::timerCallback()
{
    // While the mouse is down on the position slider, the player is not asked for its position, so
    // the timer does not move the slider under the user.
    if (positionSlider.isMouseButtonDown() || player == nullptr)
        return;

    auto start = player->getStartPosition();
    auto range = player->getEndPosition() - start;
    // An empty range divides by 1 instead of 0.
    auto fraction = (player->getPosition() - start) / (range > 0.0 ? range : 1.0);
    auto shown = positionSlider.getValue() * range + start;

    if (! positionSlider.isUserDragging())
        positionSlider.setValue (fraction, juce::dontSendNotification);

    remainingLabel.setText (formatTime (juce::jmax (0.0, player->getDuration() - shown)), juce::dontSendNotification);
    elapsedLabel.setText (formatTime (shown), juce::dontSendNotification);

    if (player->getMediaKind() == MediaKind::video)
    {
        // For video, previous is disabled at the start and next at the end.
        previousButton.setEnabled (fraction > 0.0);
        nextButton.setEnabled (fraction < 1.0);
    }
}
