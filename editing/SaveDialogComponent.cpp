/*
 * Builds the content of two modal dialogs: one asks how an edited recording is saved, and one
 * confirms removing files from the Library. Each constructor creates its controls with the shared
 * helpers, registers itself as the listener of every button, and sizes itself. resized then places
 * the controls at fixed positions, with the action buttons anchored to the bottom-right corner. A
 * click on the confirming or the cancel button ends the enclosing window's modal state with 1 or 0
 * through endDialog, and the caller reads the controls afterwards.
 */
#include "editing/SaveDialogComponent.h"
#include "base/AppFonts.h"
#include "base/ThreadRules.h"
#include "ui/Artwork.h"
#include "ui/VQLookAndFeel.h"

namespace
{
    constexpr juce::uint32 backgroundColour = 0xff1a1a1a;

    // The box starts unticked without a notification, so its listener hears only the user's
    // clicks, and each click flips the toggle state.
    void setUpCheckBox (juce::Component& parent, VQImageButton& box, juce::Button::Listener* listener)
    {
        auto unchecked = getArtwork ("checkBoxUnchecked"), checked = getArtwork ("checkBoxChecked");
        box.setStateImages (unchecked, unchecked, checked, checked);
        box.setClickingTogglesState (true);
        box.setToggleState (false, juce::dontSendNotification);
        box.addListener (listener);
        parent.addAndMakeVisible (box);
    }

    void setUpButton (juce::Component& parent, juce::TextButton& button, const char* text, juce::Button::Listener* listener)
    {
        button.setButtonText (juce::translate (text));
        button.addListener (listener);
        parent.addAndMakeVisible (button);
    }
}

// When the component sits in no DialogWindow nothing happens; otherwise that window's modal state
// ends with result.
void endDialog (juce::Component& component, int result)
{
    if (auto* window = component.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

//==============================================================================
SaveDialogComponent::SaveDialogComponent (bool offerSoundOnly)
    : soundOnlyOffered (offerSoundOnly)
{
    VQ_ASSERT_MESSAGE_THREAD;

    setUpDialogLabel (*this, normaliseLabel, NEEDS_TRANS ("Normalize:"), 2);

    // Item ids are the array index plus 1 (Off is 1, Mute is 5), because a ComboBox id of 0 means
    // no selection; getNormaliseMode takes the 1 off again.
    const char* modes[] = { NEEDS_TRANS ("Off"), NEEDS_TRANS ("Full Scale (0 dB)"), NEEDS_TRANS ("Broadcast (-3 dB)"),
                            NEEDS_TRANS ("Half Scale (-6 dB)"), NEEDS_TRANS ("Mute") };

    for (int i = 0; i < 5; ++i)
        normaliseBox.addItem (juce::translate (modes[i]), i + 1);

    normaliseBox.setEditableText (false);
    normaliseBox.setJustificationType (juce::Justification::centredLeft);
    // Id 1 is Off, so nothing is normalised unless the user picks a mode.
    normaliseBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (normaliseBox);

    // Without this branch the Sound Only controls are never added, so they stay hidden even though
    // resized gives them bounds, and isSoundOnly reports false.
    if (offerSoundOnly)
    {
        setUpDialogLabel (*this, soundOnlyLabel, NEEDS_TRANS ("Sound Only"), 1);
        setUpCheckBox (*this, soundOnlyButton, this);
    }

    setUpDialogLabel (*this, addToLibraryLabel, NEEDS_TRANS ("Add new file to Library"), 1);
    setUpCheckBox (*this, addToLibraryButton, this);
    setUpButton (*this, saveButton, NEEDS_TRANS ("Save"), this);
    setUpButton (*this, cancelButton, NEEDS_TRANS ("Cancel"), this);
    setSize (dialogWidth, dialogHeight);
}

void SaveDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void SaveDialogComponent::resized()
{
    auto w = getWidth(), h = getHeight();
    normaliseLabel.setBounds (16, 12, 110, 20);
    normaliseBox.setBounds (128, 12, 170, 20);
    soundOnlyButton.setBounds (20, 40, 18, 18);
    soundOnlyLabel.setBounds (45, 40, 220, 20);
    addToLibraryButton.setBounds (20, 62, 18, 18);
    addToLibraryLabel.setBounds (45, 62, 220, 20);
    // In the 320 by 120 dialog, Cancel spans x 136 to 216 and Save spans 224 to 304, both at y 88.
    // That leaves 8 pixels between them and 16 to the right edge.
    cancelButton.setBounds (w - 184, h - 32, 80, 21);
    saveButton.setBounds (w - 96, h - 32, 80, 21);
}

void SaveDialogComponent::buttonClicked (juce::Button* button)
{
    // The check boxes also call this method, but they match neither branch, so the dialog stays
    // open.
    if (button == &saveButton)
        endDialog (*this, 1);
    else if (button == &cancelButton)
        endDialog (*this, 0);
}

//==============================================================================
DeleteDialogComponent::DeleteDialogComponent (bool several)
{
    VQ_ASSERT_MESSAGE_THREAD;

    setUpDialogLabel (*this, messageLabel, NEEDS_TRANS (several ? "Are you sure you want to remove these files from the Library?"
                                                               : "Are you sure you want to remove this file from the Library?"), 1);
    setUpDialogLabel (*this, moveToTrashLabel, NEEDS_TRANS (several ? "Move original files to the Trash"
                                                                   : "Move original file to the Trash"), 1);
    setUpCheckBox (*this, moveToTrashButton, this);
    setUpButton (*this, yesButton, NEEDS_TRANS ("Yes"), this);
    setUpButton (*this, cancelButton, NEEDS_TRANS ("Cancel"), this);
    setSize (dialogWidth, dialogHeight);
}

void DeleteDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void DeleteDialogComponent::resized()
{
    auto w = getWidth(), h = getHeight();
    // The label takes the width less 20, which is 380 pixels in the 400-wide dialog, so the longer
    // plural question has room.
    messageLabel.setBounds (16, 16, w - 20, 20);
    moveToTrashButton.setBounds (24, 48, 18, 18);
    moveToTrashLabel.setBounds (48, 48, 220, 20);
    // In the 400 by 120 dialog, Yes spans x 248 to 312 and Cancel spans 320 to 384, at y 88.
    yesButton.setBounds (w - 152, h - 32, 64, 21);
    cancelButton.setBounds (w - 80, h - 32, 64, 21);
}

void DeleteDialogComponent::buttonClicked (juce::Button* button)
{
    if (button == &yesButton)
        endDialog (*this, 1);
    else if (button == &cancelButton)
        endDialog (*this, 0);
}
