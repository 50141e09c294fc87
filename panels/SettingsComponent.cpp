/*
 * Builds the Preferences panel's controls from the user settings and writes the user's choices
 * back to them. buttonClicked stores the two notice check boxes and the language radio buttons at
 * once. The library folder is only shown in a read-only editor filled by chooseFolder. applyFolder
 * writes it when the destructor runs, after folderToStore has normalised it and dropped it if it
 * names the stored folder. Only that write calls the listener's settingsChanged. A language change
 * applies the translation right away, when one is available, and tells the user that a restart is
 * needed.
 */
#include "panels/SettingsComponent.h"
#include "base/AppFonts.h"
#include "base/DebugLog.h"
#include "base/InterfaceTranslations.h"
#include "base/ResourcePaths.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "ui/Artwork.h"
#include "ui/VQLookAndFeel.h"
#include "ui/Prompter.h"

namespace
{
    constexpr juce::uint32 backgroundColour = 0xff1a1a1a;
    constexpr juce::uint32 tickColour = 0xbbd75c3d;
    // Both language buttons share this radio group id, so turning one on turns the other off.
    constexpr int languageGroup = 1234;

    // The store is dereferenced with no null check, so the app properties must be set up before
    // any panel is built.
    juce::PropertiesFile& userSettings()
    {
        return *getAppProperties()->getUserSettings();
    }

    void setUpLanguageButton (juce::Component& parent, juce::ToggleButton& button, const juce::String& text,
                              juce::Button::Listener* listener)
    {
        button.setButtonText (text);
        button.setRadioGroupId (languageGroup, juce::dontSendNotification);
        button.addListener (listener);
        button.setColour (juce::ToggleButton::textColourId, juce::Colour (dialogTextColour));
        button.setColour (juce::ToggleButton::tickColourId, juce::Colour (tickColour));
        button.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        parent.addAndMakeVisible (button);
    }

    void setUpCheckBox (juce::Component& parent, VQImageButton& box, juce::Label& label, const char* key,
                        juce::Button::Listener* listener)
    {
        auto unchecked = getArtwork ("checkBoxUnchecked"), checked = getArtwork ("checkBoxChecked");
        box.setStateImages (unchecked, unchecked, checked, checked);
        box.setClickingTogglesState (true);
        box.addListener (listener);
        // A key that was never stored reads as true, so both notices start switched on.
        // dontSendNotification keeps this from reaching buttonClicked and writing the value back.
        box.setToggleState (userSettings().getBoolValue (key, true), juce::dontSendNotification);
        parent.addAndMakeVisible (box);
        parent.addAndMakeVisible (label);
    }
}

SettingsComponent::SettingsComponent (SettingsListener* listenerToTell)
    : listener (listenerToTell)
{
    VQ_ASSERT_MESSAGE_THREAD;

    setUpDialogLabel (*this, folderHeading, NEEDS_TRANS ("DEFAULT FOLDER LOCATION"), 2);
    setUpDialogLabel (*this, optionsHeading, NEEDS_TRANS ("OPTIONS"), 2);

    // "English" is written in English in every language.
    setUpLanguageButton (*this, englishButton, "English", this);
    setUpLanguageButton (*this, japaneseButton, juce::translate ("Japanese"), this);

    // A missing value reads as "en", and any value other than "ja" selects English.
    if (userSettings().getValue (SettingsKeys::language, "en") == "ja")
        japaneseButton.setToggleState (true, juce::dontSendNotification);
    else
        englishButton.setToggleState (true, juce::dontSendNotification);

    changeButton.setButtonText (juce::translate ("Change..."));
    changeButton.addListener (this);
    addAndMakeVisible (changeButton);

    // An unset libraryPath shows an empty editor. Passing false sends no text change message.
    folderEditor.setText (userSettings().getValue (SettingsKeys::libraryPath, {}), false);
    // Being read-only, the editor's text changes only through chooseFolder.
    folderEditor.setReadOnly (true);
    folderEditor.addListener (this);
    addAndMakeVisible (folderEditor);

    setUpDialogLabel (*this, newVersionLabel, NEEDS_TRANS ("Notify me when a new version of Vorniq is available"), 1);
    setUpDialogLabel (*this, newFirmwareLabel, NEEDS_TRANS ("Notify me when a new version of firmware is available"), 1);
    setUpCheckBox (*this, newVersionButton, newVersionLabel, SettingsKeys::notifyNewApp, this);
    setUpCheckBox (*this, newFirmwareButton, newFirmwareLabel, SettingsKeys::notifyNewFirmware, this);

    setSize (panelWidth, panelHeight);
}

SettingsComponent::~SettingsComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;
    // Because the folder is stored here, the listener hears of a new folder once, after the dialog
    // has closed, and not for each choice made.
    applyFolder();
    debugLog ("settings panel closed");
}

juce::String SettingsComponent::folderToStore (const juce::String& text, const juce::String& current)
{
    if (text.isEmpty() || ! (text.startsWith ("/") || text.startsWith ("~")) || text == current)
        return {};

    // A trailing backslash is kept as it is and counts as an ending separator too.
    auto folder = text.endsWith ("/") || text.endsWith ("\\") ? text : text + "/";
    return folder == current ? juce::String() : folder;
}

void SettingsComponent::applyFolder()
{
    // A missing stored value compares as an empty string.
    auto folder = folderToStore (folderEditor.getText(), userSettings().getValue (SettingsKeys::libraryPath, {}));

    if (folder.isEmpty())
        return;

    userSettings().setValue (SettingsKeys::libraryPath, folder);
    debugLog ("settings: libraryPath %s", folder.toRawUTF8());

    // The listener may be null, in which case the setting is stored and nobody is told.
    if (listener != nullptr)
        listener->settingsChanged();
}

//==============================================================================
void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void SettingsComponent::resized()
{
    // The layout uses fixed pixel positions within panelWidth by panelHeight (600 by 333).
    folderHeading.setBounds (54, 35, 320, 20);
    folderEditor.setBounds (67, 68, 395, 21);
    changeButton.setBounds (477, 68, 92, 21);
    optionsHeading.setBounds (54, 130, 200, 20);
    newVersionButton.setBounds (68, 199, 18, 18);
    newVersionLabel.setBounds (88, 198, 320, 20);
    newFirmwareButton.setBounds (68, 233, 18, 18);
    newFirmwareLabel.setBounds (88, 232, 320, 20);
    englishButton.setBounds (68, 266, 100, 18);
    japaneseButton.setBounds (178, 266, 100, 18);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The box has already flipped its toggle state, so the value stored is the new one.
    if (button == &newVersionButton || button == &newFirmwareButton)
    {
        auto key = button == &newVersionButton ? SettingsKeys::notifyNewApp : SettingsKeys::notifyNewFirmware;
        userSettings().setValue (key, button->getToggleState());
        debugLog ("settings: %s %d", key, button->getToggleState() ? 1 : 0);
    }
    else if (button == &changeButton)
    {
        chooseFolder();
    }
    else if (button == &englishButton && englishButton.getToggleState())
    {
        // The toggle test makes only the button being turned on act.
        userSettings().setValue (SettingsKeys::language, "en");
        // An empty File means no translation file, which leaves the interface untranslated.
        applyInterfaceLanguage ("en", {});
        debugLog ("settings: language en");
        showLanguageMessage();
    }
    else if (button == &japaneseButton && japaneseButton.getToggleState())
    {
        userSettings().setValue (SettingsKeys::language, "ja");
        auto path = getTranslationFilePath();

        // Without the file, "ja" is still stored and the restart message still shown, but no
        // translation is applied now.
        if (path.isNotEmpty() && juce::File (path).existsAsFile())
            applyInterfaceLanguage ("ja", juce::File (path));

        debugLog ("settings: language ja");
        showLanguageMessage();
    }
}

void SettingsComponent::chooseFolder()
{
    getPrompter().showMessage (juce::MessageBoxIconType::InfoIcon, juce::translate ("Default path"),
                               juce::translate ("If you change the Default Folder Location, the files currently in "
                                                "Vorniq's Library will no longer be visible until you add them again."));

    // Cancelling gives no folder and leaves the editor as it was. true sends a change message,
    // which the empty textEditorTextChanged ignores.
    if (auto folder = getPrompter().chooseFolder (juce::translate ("Select a folder")))
        folderEditor.setText (folder->getFullPathName(), true);
}

void SettingsComponent::showLanguageMessage()
{
    getPrompter().showInfoAsync (juce::translate ("Language"),
                                 juce::translate ("Changing language requires application restart to take affect"));
}
