/*
 * Shows a loaded media player's view and, in edit mode, the controls that trim its play range and
 * pick effect presets. setPlayer() swaps the content component (an audio picture view, a video
 * display or an empty placeholder) and resets any edits. In the trim sub-mode, a two-thumb slider
 * working in fractions of the duration, plus start and end buttons, write the player's start and
 * end positions. In the mix sub-mode, three preset boxes drive the EffectsChain given by
 * setEffectsChain(). Any trim or preset change calls markModified(); cancelEdits() undoes all of
 * them, and setEditing() asks what to do with them when edit mode closes.
 */
#include "editing/MediaEditorComponent.h"
#include "base/AppFonts.h"
#include "base/DebugLog.h"
#include "base/Settings.h"
#include "base/ApplicationCommands.h"
#include "base/ThreadRules.h"
#include "playback/VideoPlayerComponent.h"
#include "ui/Artwork.h"
#include "ui/AudioPlayerComponent.h"
#include "ui/Prompter.h"

namespace
{
    constexpr juce::uint32 panelColour = 0xff1a1a1a;
    constexpr juce::uint32 separatorColour = 0xff5c5c5c;
    constexpr juce::uint32 captionColour = 0xff8c8c8c;
    constexpr juce::uint32 trimmerThumbColour = 0xffd95c36;

    // The buttons' texts are drawn into their pictures, so a Japanese interface
    // takes the Japanese pictures ("trimJa" beside "trim").
    void setPictures (VQImageButton& button, const char* artwork)
    {
        auto pictures = getButtonPictures (juce::String (artwork) + (isJapaneseLanguage() ? "Ja" : ""));
        button.setStateImages (pictures.normal, pictures.over, pictures.down, pictures.disabled);
    }
}

MediaEditorComponent::MediaEditorComponent()
    : content (std::make_unique<juce::Component>())
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The placeholder and every control start hidden; setPlayer() makes the content visible and
    // setEditing() shows the controls.
    addChildComponent (*content);

    struct ButtonSetUp { VQImageButton& button; const char* artwork; };
    const ButtonSetUp buttons[] = { { trimButton, "trim" }, { mixButton, "mix" }, { snapshotButton, "snapshot" },
                                    { cancelButton, "cancel" }, { saveButton, "save" },
                                    { trimStartButton, "trimStart" }, { trimEndButton, "trimEnd" } };

    for (auto& setUp : buttons)
    {
        setUp.button.setButtonText (setUp.button.getName());
        setPictures (setUp.button, setUp.artwork);
        addChildComponent (setUp.button);
        setUp.button.addListener (this);
    }

    // Trim starts selected, so the first setEditing(true) opens the trim sub-mode: it reads this
    // toggle state.
    trimButton.setClickingTogglesState (true);
    mixButton.setClickingTogglesState (true);
    trimButton.setToggleState (true, juce::dontSendNotification);

    auto& commands = getCommandManager();
    // These two buttons run application commands instead of being handled here; buttonClicked()
    // has no branch for them. Only the snapshot button gets a tooltip generated from its command.
    snapshotButton.setCommandToTrigger (&commands, CommandIds::exportSnapshot, true);
    saveButton.setCommandToTrigger (&commands, CommandIds::save, false);

    trimmer.setName ("Trimmer");
    // The trimmer holds fractions of the player's duration, from 0 to 1, with a continuous step;
    // its minimum thumb is the start and its maximum thumb the end.
    trimmer.setRange (0.0, 1.0, 0.0);
    trimmer.setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
    trimmer.setMaxValue (1.0, juce::dontSendNotification);
    trimmer.setMinValue (0.0, juce::dontSendNotification);
    trimmer.setColour (juce::Slider::thumbColourId, juce::Colour (trimmerThumbColour));
    trimmer.setPopupDisplayEnabled (true, false, nullptr);
    addChildComponent (trimmer);
    trimmer.addListener (this);

    // The box item IDs 1 to 10 go straight to EffectsChain::setPreset(). Each Off item carries
    // offItemId, which comboBoxChanged() turns into switching that box's category off.
    struct BoxSetUp { juce::ComboBox& box; std::vector<std::pair<const char*, int>> items; };
    // The preset names, translated where the boxes are filled.
    const BoxSetUp boxes[] = {
        { reverbBox, { { NEEDS_TRANS ("Off"), offItemId }, { NEEDS_TRANS ("Room"), 1 }, { NEEDS_TRANS ("Jazz Club"), 2 },
                       { NEEDS_TRANS ("Concert Hall"), 3 }, { NEEDS_TRANS ("Arena"), 4 }, { NEEDS_TRANS ("Stadium"), 5 } } },
        { masteringBox, { { NEEDS_TRANS ("Off"), offItemId }, { NEEDS_TRANS ("Maximize"), 6 },
                          { NEEDS_TRANS ("Ultra Maximize"), 7 }, { NEEDS_TRANS ("Clear & Power"), 8 } } },
        { stereoBox, { { NEEDS_TRANS ("Off"), offItemId }, { NEEDS_TRANS ("Wide"), 9 }, { NEEDS_TRANS ("Mono"), 10 } } },
    };

    for (auto& setUp : boxes)
    {
        for (auto& [text, id] : setUp.items)
            setUp.box.addItem (juce::translate (text), id);

        setUp.box.setEditableText (false);
        setUp.box.setJustificationType (juce::Justification::centredLeft);
        addChildComponent (setUp.box);
        setUp.box.addListener (this);
        // Index 0 is Off in every list. It is selected without notification, so nothing reaches
        // the chain during construction.
        setUp.box.setSelectedItemIndex (0, juce::dontSendNotification);
        setUp.box.setName ("Fx Selector");
    }

    struct LabelSetUp { juce::Label& label; const char* text; };
    const LabelSetUp labels[] = { { reverbLabel, NEEDS_TRANS ("REVERB") }, { masteringLabel, NEEDS_TRANS ("MASTERING") },
                                  { stereoLabel, NEEDS_TRANS ("STEREO") } };

    for (auto& setUp : labels)
    {
        setUp.label.setText (juce::translate (setUp.text), juce::dontSendNotification);
        addChildComponent (setUp.label);
        setUp.label.setFont (getAppFont (1));
        setUp.label.setJustificationType (juce::Justification::centredLeft);
        setUp.label.setEditable (false, false, false);
        setUp.label.setColour (juce::Label::textColourId, juce::Colour (captionColour));
        setUp.label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    }
}

MediaEditorComponent::~MediaEditorComponent() = default;

// The chain is not owned here. While it is null, changing a box alters only what the box shows.
void MediaEditorComponent::setEffectsChain (EffectsChain* effectsChain)
{
    VQ_ASSERT_MESSAGE_THREAD;
    chain = effectsChain;
}

//==============================================================================
void MediaEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));

    // Separators are drawn only in the mix sub-mode, when the trimmer is hidden. For a width of
    // 800, cx is 400 and the lines fall at 60, 280, 520 and 740, framing boxes that span 80–260,
    // 310–490 and 540–720.
    if (editing && ! trimmer.isVisible())
    {
        auto h = (float) getHeight();
        auto cx = (float) (getWidth() / 2);
        g.setColour (juce::Colour (separatorColour));

        for (auto x : { cx - 120.0f, cx - 340.0f, cx + 120.0f, cx + 340.0f })
            g.drawLine (x, h - 70.0f, x, h - 10.0f);
    }
}

void MediaEditorComponent::resized()
{
    auto w = getWidth(), h = getHeight(), cx = w / 2;

    // When editing, 50 px are kept at the top for the mode buttons. The bottom keeps 70 px for the
    // trim controls or 80 px for the mix controls. Example: with h = 600 the content spans 50–530
    // in trim and 50–520 in mix.
    if (! editing)
        content->setBounds (0, 0, w, h);
    else
        content->setBounds (0, 50, w, trimmer.isVisible() ? h - 120 : h - 130);

    // Hidden controls are laid out too. Only the content's height depends on the sub-mode, which
    // is why callers run resized() after showing or hiding controls.
    trimButton.setBounds (cx - 131, 10, 81, 31);
    mixButton.setBounds (cx - 40, 10, 81, 31);
    snapshotButton.setBounds (cx + 51, 10, 81, 31);
    cancelButton.setBounds (w - 142, 10, 61, 31);
    saveButton.setBounds (w - 71, 10, 61, 31);
    trimmer.setBounds (80, h - 55, w - 160, 40);
    trimStartButton.setBounds (10, h - 50, 61, 31);
    trimEndButton.setBounds (w - 71, h - 50, 61, 31);
    reverbBox.setBounds (cx - 320, h - 40, 180, 21);
    masteringBox.setBounds (cx - 90, h - 40, 180, 21);
    stereoBox.setBounds (cx + 140, h - 40, 180, 21);
    reverbLabel.setBounds (cx - 320, h - 70, 120, 21);
    masteringLabel.setBounds (cx - 90, h - 70, 120, 21);
    stereoLabel.setBounds (cx + 140, h - 70, 120, 21);
}

void MediaEditorComponent::moved()
{
    // Window moves and live resizes are forwarded only when the content is a video display; other
    // content ignores them.
    if (auto* display = dynamic_cast<VideoPlayerComponent*> (content.get()))
        display->moved();
}

void MediaEditorComponent::beginLiveResize()
{
    if (auto* display = dynamic_cast<VideoPlayerComponent*> (content.get()))
        display->beginLiveResize();
}

void MediaEditorComponent::endLiveResize()
{
    if (auto* display = dynamic_cast<VideoPlayerComponent*> (content.get()))
        display->endLiveResize();
}

//==============================================================================
void MediaEditorComponent::setPlayer (IMediaPlayer* newPlayer)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The old content stays alive until the new one has been added, and is then removed and
    // destroyed.
    auto old = std::move (content);

    if (newPlayer != nullptr)
    {
        // A media kind of 1 gets the audio view. Any other kind gets a video display, which is
        // handed the player only when the player is a VideoPlayer.
        if (newPlayer->getMediaInfo().kind == 1)
        {
            content = std::make_unique<AudioPlayerComponent>();
        }
        else
        {
            auto display = std::make_unique<VideoPlayerComponent>();

            if (auto* video = dynamic_cast<VideoPlayer*> (newPlayer))
                display->setPlayer (video);

            content = std::move (display);
        }
    }
    else
    {
        content = std::make_unique<juce::Component>();
    }

    // The range reset reaches the player held so far.
    cancelEdits();

    player = newPlayer;
    trimmer.setPlayer (player);

    // Index 0 puts the content behind the buttons, boxes and trimmer, so they draw over it.
    addAndMakeVisible (*content, 0);
    removeChildComponent (old.get());
    old.reset();
    resized();
}

void MediaEditorComponent::setAudioPicture (const juce::Image& picture)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (auto* view = dynamic_cast<AudioPlayerComponent*> (content.get()))
        view->setImage (picture);
}

void MediaEditorComponent::showTrimControls (bool show)
{
    trimmer.setVisible (show);
    trimStartButton.setVisible (show);
    trimEndButton.setVisible (show);
}

void MediaEditorComponent::showMixControls (bool show)
{
    for (auto* component : std::initializer_list<juce::Component*> { &reverbBox, &reverbLabel, &masteringBox,
                                                                     &masteringLabel, &stereoBox, &stereoLabel })
        component->setVisible (show);
}

void MediaEditorComponent::setEditing (bool on, bool askToSave)
{
    VQ_ASSERT_MESSAGE_THREAD;
    bool showBoxes = false;

    if (on)
    {
        editing = true;
        // Entering edit mode restores whichever sub-mode was selected last: the boxes show only
        // when trim is not selected.
        auto trim = trimButton.getToggleState();
        showTrimControls (trim);
        showBoxes = ! trim;
    }
    else
    {
        if (modified)
        {
            // With askToSave false, unsaved edits are discarded without asking.
            auto choice = askToSave ? askAboutUnsavedChanges() : UnsavedChoice::discard;

            if (choice == UnsavedChoice::keepEditing)
                return;

            if (choice == UnsavedChoice::save)
            {
                // Saving goes through the save button's command, and the call returns with editing
                // still on; this call itself does not leave edit mode.
                saveButton.setEnabled (true);
                saveButton.triggerClick();
                return;
            }

            cancelEdits();
        }

        editing = false;
        showTrimControls (false);
    }

    showMixControls (showBoxes);

    // The cancel button is left out of this list because its visibility follows the modified flag
    // instead.
    for (auto* button : { &trimButton, &mixButton, &snapshotButton, &saveButton })
        button->setVisible (on);

    resized();
    debugLog ("edit mode: %s", editing ? "on" : "off");

    // The content's bounds changed in resized(), so the video display recomputes its output size.
    if (auto* display = dynamic_cast<VideoPlayerComponent*> (content.get()))
        display->refreshOutputSize();
}

MediaEditorComponent::UnsavedChoice MediaEditorComponent::askAboutUnsavedChanges()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The answer is the index of the button pressed, in the order Save, Discard, Keep editing.
    auto answer = getPrompter().askButtons (juce::MessageBoxIconType::NoIcon, juce::translate ("Unsaved changes"),
                                            juce::translate ("Would you like to save the changes you made?"),
                                            { juce::translate ("Save"), juce::translate ("Discard"),
                                              juce::translate ("Keep editing") });

    // Escape, or a question dismissed, loses nothing.
    auto choice = answer == 0 ? UnsavedChoice::save : answer == 1 ? UnsavedChoice::discard : UnsavedChoice::keepEditing;
    debugLog ("unsaved changes: %s", choice == UnsavedChoice::save      ? "save"
                                     : choice == UnsavedChoice::discard ? "discard"
                                                                        : "keep editing");
    return choice;
}

void MediaEditorComponent::cancelEdits()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // A box that changes switches its category off through comboBoxChanged.
    for (auto* box : { &reverbBox, &masteringBox, &stereoBox })
        box->setSelectedItemIndex (0, juce::sendNotificationSync);

    // The slider and the player's range are reset together to the whole duration. Resetting the
    // boxes to Off does not mark anything modified, because the Off branch of comboBoxChanged()
    // returns first.
    trimmer.setMaxValue (1.0, juce::dontSendNotification);
    trimmer.setMinValue (0.0, juce::dontSendNotification);

    if (player != nullptr)
    {
        player->setEndPosition (player->getDuration());
        player->setStartPosition (0.0);
    }

    modified = false;
    cancelButton.setVisible (false);
    debugLog ("edits cancelled");
}

void MediaEditorComponent::markModified()
{
    // Only the first change shows the cancel button; later calls do nothing.
    if (! modified)
    {
        modified = true;
        cancelButton.setVisible (true);
    }
}

//==============================================================================
double MediaEditorComponent::getShortestRange() const
{
    // The shortest range is one video frame for a media kind of 2 (microseconds to seconds, e.g.
    // 41708 µs gives 0.041708 s). Otherwise it is one sample period (1/48000 s at 48 kHz), or 1 ms
    // when no rate is known.
    if (auto* video = dynamic_cast<VideoPlayer*> (player); video != nullptr && video->getMediaInfo().kind == 2)
        return (double) video->getFrameDurationUs() / 1000000.0;

    auto rate = player != nullptr ? player->getMediaInfo().sampleRate : 0.0;
    return rate > 0.0 ? 1.0 / rate : 0.001;
}

void MediaEditorComponent::buttonClicked (juce::Button* button)
{
    if (button == &trimButton)
    {
        // Trim and mix act like radio buttons. The clicked one is forced on, so clicking the
        // selected one again keeps it selected.
        trimButton.setToggleState (true, juce::dontSendNotification);
        mixButton.setToggleState (false, juce::dontSendNotification);
        showTrimControls (true);
        showMixControls (false);
        resized();
        repaint();
        debugLog ("sub-mode: trim");
    }
    else if (button == &mixButton)
    {
        mixButton.setToggleState (true, juce::dontSendNotification);
        trimButton.setToggleState (false, juce::dontSendNotification);
        showTrimControls (false);
        showMixControls (true);
        resized();
        repaint();
        debugLog ("sub-mode: mix");
    }
    else if (button == &cancelButton)
    {
        cancelEdits();
    }
    else if ((button == &trimStartButton || button == &trimEndButton) && player != nullptr)
    {
        // The start and end buttons cut the range at the playhead.
        auto d = player->getDuration(), p = player->getPosition();

        // Nothing to trim in a recording without duration; and the range never closes.
        if (! (d > 0.0))
            return;

        if (button == &trimStartButton)
        {
            // A start point is refused unless it lies at least the shortest range before the end.
            // Example: end 10 s and shortest 0.04 s accept playheads up to 9.96 s; then p = 3 with
            // d = 12 sets the minimum thumb to 0.25.
            if (p > player->getEndPosition() - getShortestRange())
                return;

            player->setStartPosition (p);
            trimmer.setMinValue (p / d, juce::dontSendNotification);
        }
        else
        {
            if (p < player->getStartPosition() + getShortestRange())
                return;

            player->setEndPosition (p);
            trimmer.setMaxValue (p / d, juce::dontSendNotification);
        }

        debugLog ("trim: %.6f to %.6f", player->getStartPosition(), player->getEndPosition());
        markModified();
    }
}

void MediaEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &trimmer || player == nullptr)
        return;

    auto d = player->getDuration();

    if (! (d > 0.0))
        return;

    // In JUCE, thumb 1 is the minimum thumb, so a dragged start is detected here; any other value
    // is treated as the end.
    auto draggingStart = trimmer.getThumbBeingDragged() == 1;
    // The shortest range is turned into a slider fraction and capped at 1. Example: 0.04 s in a 10
    // s file gives 0.004.
    auto shortest = juce::jmin (1.0, getShortestRange() / d);

    // The thumb being dragged stops one picture short of the other.
    if (trimmer.getMaxValue() - trimmer.getMinValue() < shortest)
    {
        // Only the dragged thumb is pushed back, clamped to 0..1, so the other edge keeps its
        // place.
        if (draggingStart)
            trimmer.setMinValue (juce::jmax (0.0, trimmer.getMaxValue() - shortest), juce::dontSendNotification, true);
        else
            trimmer.setMaxValue (juce::jmin (1.0, trimmer.getMinValue() + shortest), juce::dontSendNotification, true);
    }

    auto start = trimmer.getMinValue() * d, end = trimmer.getMaxValue() * d;

    if (draggingStart)
    {
        // The playhead follows the dragged edge, so the view shows the frame at that edge.
        player->setEndPosition (end);
        player->setStartPosition (start);
        player->setPosition (start);
    }
    else
    {
        player->setStartPosition (start);
        player->setEndPosition (end);
        player->setPosition (end);
    }

    debugLog ("trim: %.6f to %.6f", player->getStartPosition(), player->getEndPosition());
    markModified();
}

int MediaEditorComponent::categoryOf (const juce::ComboBox* box) const
{
    if (box == &reverbBox)
        return EffectCategory::reverb;

    if (box == &masteringBox)
        return EffectCategory::mastering;

    // Any box other than reverb or mastering counts as stereo.
    return EffectCategory::stereo;
}

void MediaEditorComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (chain == nullptr)
        return;

    auto id = box->getSelectedId();

    // Off only switches the category off. It does not mark the edit modified, which is why
    // cancelEdits() can reset the boxes this way.
    if (id == offItemId)
    {
        chain->setCategoryEnabled (categoryOf (box), false);
        return;
    }

    debugLog ("preset: %d", id);
    // Any other ID is passed on unchanged as a preset number from 1 to 10.
    chain->setPreset (id);
    markModified();
}
