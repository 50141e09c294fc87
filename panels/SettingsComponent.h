// The content of the "Preferences" dialog: the library folder, the two update
// notices and the interface language.
#pragma once

#include "panels/SettingsListener.h"
#include "ui/VQImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The preferences panel. The two notice switches and the language are stored the
    moment they are clicked; the library folder chosen with "Change..." is stored
    only as the panel goes (its dialog window closes and deletes it), and then the
    listener is told, once, if the folder is another one.

    The panel reads and writes the user settings store (getAppProperties()); the
    "Default path" notice, the folder chooser and the "Language" notice go through
    the prompter. Message thread.
*/
class SettingsComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener
{
public:
    /** Builds the controls from the settings store. listener (not owned, may be null)
        must outlive the panel. */
    explicit SettingsComponent (SettingsListener* listener);

    /** Stores the library folder shown, if it is another one, and tells the listener. */
    ~SettingsComponent() override;

    /** The size the owner gives the panel. */
    static constexpr int panelWidth = 600, panelHeight = 333;

    /** The folder the panel will store for a folder text, given the stored one:
        nothing when the text is empty, is no absolute path (starts with neither "/"
        nor "~") or names the stored folder; otherwise the text ending with "/". */
    static juce::String folderToStore (const juce::String& text, const juce::String& current);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    // The controls, in this order, for the owner and for tests.
    SettingsListener* listener;
    VQImageButton newVersionButton { "notifyNewApp" };
    VQImageButton newFirmwareButton { "notifyNewFirmware" };
    juce::Label folderHeading, optionsHeading, newVersionLabel, newFirmwareLabel;
    juce::TextButton changeButton { "Change" };
    juce::TextEditor folderEditor { "libraryPath" };
    juce::ToggleButton englishButton { "English" };
    juce::ToggleButton japaneseButton { "Japanese" };

private:
    void chooseFolder();
    void applyFolder();
    void showLanguageMessage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
