// The questions before an edited recording is saved: normalisation, sound only, and
// whether the new file joins the library.
#pragma once

#include "ui/VQImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the "Save" dialog. Save ends the dialog window's modal state with
    1, Cancel with 0; the caller reads the controls afterwards. Message thread.
*/
class SaveDialogComponent : public juce::Component,
                            public juce::Button::Listener
{
public:
    /** The controls; the "Sound Only" check box only when offerSoundOnly (a video). */
    explicit SaveDialogComponent (bool offerSoundOnly);

    /** The normalise mode chosen: the selected item id less 1 (0 off .. 4 mute). */
    int getNormaliseMode() const                { return normaliseBox.getSelectedId() - 1; }

    /** Whether "Sound Only" is ticked (false when it is not offered). */
    bool isSoundOnly() const                    { return soundOnlyOffered && soundOnlyButton.getToggleState(); }

    /** Whether "Add new file to Library" is ticked. */
    bool isAddToLibrary() const                 { return addToLibraryButton.getToggleState(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The dialog's size. */
    static constexpr int dialogWidth = 320, dialogHeight = 120;

    juce::Label normaliseLabel, soundOnlyLabel, addToLibraryLabel;
    VQImageButton soundOnlyButton { "Sound Only" }, addToLibraryButton { "Add new file to Library" };
    juce::TextButton saveButton, cancelButton;
    juce::ComboBox normaliseBox { "Normalize Selector" };

private:
    bool soundOnlyOffered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialogComponent)
};

/**
    The content of the "Delete file" / "Delete files" dialog: whether to remove the
    files from the library, and whether to move the media files to the trash too.
    Yes ends the modal state with 1, Cancel with 0. Message thread.
*/
class DeleteDialogComponent : public juce::Component,
                              public juce::Button::Listener
{
public:
    /** The singular or the plural texts. */
    explicit DeleteDialogComponent (bool several);

    /** Whether the media files go to the trash too. */
    bool isMoveToTrash() const                  { return moveToTrashButton.getToggleState(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The dialog's size. */
    static constexpr int dialogWidth = 400, dialogHeight = 120;

    juce::Label messageLabel, moveToTrashLabel;
    VQImageButton moveToTrashButton { "Move to Trash" };
    juce::TextButton yesButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteDialogComponent)
};

/** Ends the modal state of the dialog window that holds component with result. */
void endDialog (juce::Component& component, int result);
