// The preferences panel over a real settings store, its questions answered by the
// scripted prompter: what it stores when, what it tells its listener, the language
// switch; the about panel's texts, links and layout.
#include "panels/AboutComponent.h"
#include "panels/SettingsComponent.h"
#include "base/Settings.h"
#include "ui/Prompter.h"

#include "ChildProgram.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    // Reads the stored library path at each notification, so libraryPaths holds what was stored
    // when the listener was told, and its size is the number of notifications.
    struct RecordingListener : public SettingsListener
    {
        void settingsChanged() override
        {
            libraryPaths.add (getAppProperties()->getUserSettings()->getValue (SettingsKeys::libraryPath));
        }

        juce::StringArray libraryPaths;
    };

    class SettingsPanel : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Points HOME at the scratch folder and the resources at a private copy of the
            // translation file, so that a test can delete the copy without touching the source
            // tree.
            setenv ("HOME", home.path().c_str(), 1);
            setenv ("VORNIQ_RESOURCES", (home / "Resources").c_str(), 1);
            std::filesystem::create_directories (home / "Resources/Localize");
            std::filesystem::copy_file (VORNIQ_SOURCE_DIR "/resources/Localize/strings.trans",
                                        home / "Resources/Localize/strings.trans");
            std::filesystem::create_directories (home / "Old");
            std::filesystem::create_directories (home / "New");
            getAppProperties()->setStorageParameters (getSettingsFileOptions());
            // Every test starts with Old/ stored, in the trailing-slash form the panel itself
            // stores.
            settings().setValue (SettingsKeys::libraryPath, oldFolder());
            writeTextFile (home / "prompts", "");
            // Answers are read from prompts and each question is written to prompts.log. answer()
            // and prompts() use these two files.
            setPrompter (std::make_unique<ScriptedPrompter> (juce::File (home / "prompts"), juce::File (home / "prompts.log")));
        }

        // Dropping the translations keeps later tests in English. HOME is left set, and the next
        // SetUp overwrites it.
        void TearDown() override
        {
            setPrompter (nullptr);
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            getAppProperties()->closeFiles();
            unsetenv ("VORNIQ_RESOURCES");
        }

        static juce::PropertiesFile& settings()    { return *getAppProperties()->getUserSettings(); }
        juce::String oldFolder() const              { return home / "Old/"; }
        std::string prompts() const                 { return readTextFile (home / "prompts.log"); }

        // The search resumes one character after each match, so overlapping matches count. For
        // example, "aaa" holds "aa" twice.
        static int count (const std::string& text, const std::string& part)
        {
            int n = 0;

            for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
                ++n;

            return n;
        }

        // Clicks as a person does (the click reaches the panel from the message loop)
        // and waits until the prompt log holds one more of the prompt expected.
        void click (juce::Button& button, const std::string& expectedPrompt)
        {
            // The count before the click is the baseline, so copies of the same prompt from
            // earlier in the log cannot end the wait.
            auto before = count (prompts(), expectedPrompt);
            button.triggerClick();
            ASSERT_TRUE (runMessageLoopUntil ([&] { return count (prompts(), expectedPrompt) > before; })) << prompts();
        }

        // The same for a click that asks nothing: waits until done() holds.
        static void click (juce::Button& button, const std::function<bool()>& done)
        {
            // Used for clicks that ask nothing. done is polled while the message loop runs until
            // it holds.
            button.triggerClick();
            ASSERT_TRUE (runMessageLoopUntil (done)) << button.getName();
        }

        void answer (const std::string& line)
        {
            // Rewrites the whole file with one more line, giving one answer for the next question
            // asked.
            writeTextFile (home / "prompts", readTextFile (home / "prompts") + line + "\n");
        }

        ScratchFolder home;
        RecordingListener listener;
    };
}

// New is stored with a slash appended and told once. Old without a slash counts as the same
// folder. A cancelled chooser, given an empty answer, keeps Old. Nothing is stored until the panel
// is destroyed.
TEST_F (SettingsPanel, TheFolderChosenIsStoredAsThePanelGoesAndOnlyWhenItIsAnotherOne)
{
    struct Case { const char* what; std::string chosen; juce::String stored; int told; };
    const Case cases[] = {
        { "another folder, stored with \"/\" appended", home / "New", home / "New/", 1 },
        { "the same folder as before", home / "Old", oldFolder(), 0 },
        { "the chooser cancelled", "", oldFolder(), 0 },
    };

    for (auto& c : cases)
    {
        settings().setValue (SettingsKeys::libraryPath, oldFolder());
        // A fresh listener for each case keeps the notification counts from carrying over between
        // cases.
        RecordingListener told;
        auto panel = std::make_unique<SettingsComponent> (&told);
        EXPECT_EQ (panel->folderEditor.getText(), oldFolder()) << c.what;

        // "Default path" comes first, then the chooser.
        answer (c.chosen);
        click (panel->changeButton, "folder\tSelect a folder");
        auto log = prompts();
        auto notice = log.rfind ("message\tDefault path\tIf you change the Default Folder Location, the files currently in "
                                 "Vorniq's Library will no longer be visible until you add them again.");
        ASSERT_NE (notice, std::string::npos) << log;
        // rfind compares the last copy of each prompt, so the notice asked in this case must
        // precede this case's chooser.
        EXPECT_LT (notice, log.rfind ("folder\tSelect a folder")) << c.what;

        // The editor shows the chosen path without a trailing slash, or the old stored text when
        // the chooser was cancelled.
        auto shown = c.chosen.empty() ? oldFolder() : juce::File (c.chosen).getFullPathName();
        EXPECT_EQ (panel->folderEditor.getText(), shown) << c.what;

        // Nothing is stored while the panel is open.
        EXPECT_EQ (settings().getValue (SettingsKeys::libraryPath), oldFolder()) << c.what;
        // Destroying the panel is what stores the folder and tells the listener.
        panel.reset();

        EXPECT_EQ (settings().getValue (SettingsKeys::libraryPath), c.stored) << c.what;
        EXPECT_EQ (told.libraryPaths.size(), c.told) << c.what;

        if (c.told > 0)
        {
            EXPECT_EQ (told.libraryPaths[0], c.stored) << c.what;
        }
    }
}

// An empty result means nothing is stored. Empty or relative text gives nothing, and so does the
// current folder with or without its slash. Otherwise a slash is appended unless the text already
// ends in "/" or "\\". "~/Media" counts as a full path, and with no current folder any full path
// is stored.
TEST_F (SettingsPanel, AFolderTextIsStoredOnlyAsAFullPathThatChangesTheFolder)
{
    struct Case { const char* text; const char* current; const char* stored; };
    const Case cases[] = {
        { "", "/a/", "" },
        { "Music/Library", "/a/", "" },
        { "/a/", "/a/", "" },
        { "/a", "/a/", "" },
        { "/b", "/a/", "/b/" },
        { "/b/", "/a/", "/b/" },
        { "/b\\", "/a/", "/b\\" },
        { "~/Media", "/a/", "~/Media/" },
        { "/b", "", "/b/" },
    };

    for (auto& c : cases)
        EXPECT_EQ (SettingsComponent::folderToStore (c.text, c.current), juce::String (c.stored))
            << "\"" << c.text << "\" over \"" << c.current << "\"";
}

TEST_F (SettingsPanel, WithoutAListenerANewFolderIsStillStored)
{
    auto panel = std::make_unique<SettingsComponent> (nullptr);
    // false asks JUCE's setText not to send a change message, so only the value in the editor at
    // destruction matters.
    panel->folderEditor.setText (home / "New", false);
    panel.reset();
    EXPECT_EQ (settings().getValue (SettingsKeys::libraryPath), juce::String (home / "New/"));
}

// A value never written shows as on, because getBoolValue defaults to true here. Each click flips
// its switch and writes the setting without waiting for the panel to close, and the done condition
// waits for that write.
TEST_F (SettingsPanel, TheNoticeSwitchesShowAndStoreTheirSettingsAtOnce)
{
    struct Case { const char* what; std::optional<bool> app, firmware; bool shownApp, shownFirmware; };
    const Case cases[] = {
        { "never written: both on", std::nullopt, std::nullopt, true, true },
        { "both off", false, false, false, false },
        { "only the firmware notice", false, true, false, true },
    };

    for (auto& c : cases)
    {
        settings().removeValue (SettingsKeys::notifyNewApp);
        settings().removeValue (SettingsKeys::notifyNewFirmware);

        if (c.app) settings().setValue (SettingsKeys::notifyNewApp, *c.app);
        if (c.firmware) settings().setValue (SettingsKeys::notifyNewFirmware, *c.firmware);

        SettingsComponent panel (&listener);
        EXPECT_EQ (panel.newVersionButton.getToggleState(), c.shownApp) << c.what;
        EXPECT_EQ (panel.newFirmwareButton.getToggleState(), c.shownFirmware) << c.what;

        click (panel.newVersionButton, [&] { return settings().getBoolValue (SettingsKeys::notifyNewApp, true) != c.shownApp; });
        EXPECT_EQ (panel.newVersionButton.getToggleState(), ! c.shownApp) << c.what;
        click (panel.newFirmwareButton,
               [&] { return settings().getBoolValue (SettingsKeys::notifyNewFirmware, true) != c.shownFirmware; });
        EXPECT_EQ (panel.newFirmwareButton.getToggleState(), ! c.shownFirmware) << c.what;
    }

    // Neither switch tells the listener.
    EXPECT_TRUE (listener.libraryPaths.isEmpty());
}

// Only "ja" selects Japanese. A missing or unknown value leaves English selected.
TEST_F (SettingsPanel, TheStoredLanguageIsTheOneSelected)
{
    struct Case { const char* what; const char* stored; bool japanese; };
    const Case cases[] = {
        { "never written", nullptr, false },
        { "en", "en", false },
        { "ja", "ja", true },
        { "something else", "fr", false },
    };

    for (auto& c : cases)
    {
        if (c.stored != nullptr)
            settings().setValue (SettingsKeys::language, c.stored);
        else
            settings().removeValue (SettingsKeys::language);

        SettingsComponent panel (&listener);
        EXPECT_EQ (panel.japaneseButton.getToggleState(), c.japanese) << c.what;
        EXPECT_EQ (panel.englishButton.getToggleState(), ! c.japanese) << c.what;
    }
}

TEST_F (SettingsPanel, JapaneseClickedTwiceLoadsTheTextsAndSaysSoEachTimeAndEnglishTakesThemAway)
{
    settings().removeValue (SettingsKeys::language);
    SettingsComponent panel (&listener);
    const std::string message = "info\tLanguage\tChanging language requires application restart to take affect";

    // The texts are loaded before the message, which then comes in Japanese.
    click (panel.japaneseButton, "info\t");
    EXPECT_EQ (settings().getValue (SettingsKeys::language), "ja");
    EXPECT_TRUE (panel.japaneseButton.getToggleState());
    EXPECT_FALSE (panel.englishButton.getToggleState());
    // Checks that the translation file's mappings are now in use.
    EXPECT_EQ (juce::translate ("Japanese"), juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")));

    // A radio button that is on stays on and still reports its click: the texts are
    // loaded again and the message shown again.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    click (panel.japaneseButton, "info\t");
    EXPECT_TRUE (panel.japaneseButton.getToggleState());
    EXPECT_EQ (settings().getValue (SettingsKeys::language), "ja");
    EXPECT_NE (juce::translate ("Japanese"), "Japanese");
    auto log = prompts();
    EXPECT_EQ (count (log, "info\t"), 2) << log;
    // The last info prompt carries the translated title, so the texts were loaded before the
    // message was shown.
    EXPECT_EQ (log.rfind ("info\t"), log.rfind ("info\t" + juce::translate ("Language").toStdString())) << log;
    EXPECT_NE (juce::translate ("Language"), "Language");

    // Waiting for the English message means the translations were removed before it was shown.
    click (panel.englishButton, message);
    EXPECT_EQ (settings().getValue (SettingsKeys::language), "en");
    EXPECT_EQ (juce::translate ("Japanese"), "Japanese");
    EXPECT_FALSE (panel.japaneseButton.getToggleState());
    // Three messages for three clicks: the Japanese button turned off by the radio group added
    // none.
    EXPECT_EQ (count (prompts(), "info\t"), 3) << prompts();

    // The button switched off by the group did nothing: one message per click.
    EXPECT_TRUE (listener.libraryPaths.isEmpty());
}

// With the translation file gone, "ja" is still stored but every text stays English.
TEST_F (SettingsPanel, JapaneseWithoutATranslationFileIsStoredAndLeavesEnglish)
{
    std::filesystem::remove (home / "Resources/Localize/strings.trans");
    SettingsComponent panel (&listener);
    click (panel.japaneseButton, "info\tLanguage");
    EXPECT_EQ (settings().getValue (SettingsKeys::language), "ja");
    EXPECT_EQ (juce::translate ("Japanese"), "Japanese");
}

TEST_F (SettingsPanel, TheControlsSitWhereTheLayoutPutsThemInTheirColours)
{
    SettingsComponent panel (&listener);
    // The panel's size comes from its own constants, while the controls are checked against fixed
    // pixel rectangles.
    EXPECT_EQ (panel.getWidth(), SettingsComponent::panelWidth);
    EXPECT_EQ (panel.getHeight(), SettingsComponent::panelHeight);

    struct Place { juce::Component* control; juce::Rectangle<int> bounds; };
    const Place places[] = {
        { &panel.folderHeading, { 54, 35, 320, 20 } },   { &panel.folderEditor, { 67, 68, 395, 21 } },
        { &panel.changeButton, { 477, 68, 92, 21 } },    { &panel.optionsHeading, { 54, 130, 200, 20 } },
        { &panel.newVersionButton, { 68, 199, 18, 18 } }, { &panel.newVersionLabel, { 88, 198, 320, 20 } },
        { &panel.newFirmwareButton, { 68, 233, 18, 18 } }, { &panel.newFirmwareLabel, { 88, 232, 320, 20 } },
        { &panel.englishButton, { 68, 266, 100, 18 } },  { &panel.japaneseButton, { 178, 266, 100, 18 } },
    };

    for (auto& place : places)
    {
        EXPECT_EQ (place.control->getBounds(), place.bounds) << place.control->getName();
        EXPECT_TRUE (place.control->isVisible()) << place.control->getName();
    }

    EXPECT_EQ (panel.folderHeading.getText(), "DEFAULT FOLDER LOCATION");
    EXPECT_EQ (panel.optionsHeading.getText(), "OPTIONS");
    EXPECT_EQ (panel.newVersionLabel.getText(), "Notify me when a new version of Vorniq is available");
    EXPECT_EQ (panel.newFirmwareLabel.getText(), "Notify me when a new version of firmware is available");
    EXPECT_EQ (panel.changeButton.getButtonText(), "Change...");
    // The folder text is meant to change through the chooser, so the editor is read-only to the
    // user.
    EXPECT_TRUE (panel.folderEditor.isReadOnly());
    EXPECT_EQ (panel.folderHeading.findColour (juce::Label::textColourId), juce::Colour (0xff8c8c8c));
    EXPECT_EQ (panel.japaneseButton.findColour (juce::ToggleButton::tickColourId), juce::Colour (0xbbd75c3d));
    EXPECT_EQ (panel.englishButton.findColour (juce::ToggleButton::textColourId), juce::Colour (0xff8c8c8c));

    auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
    // A point in the margin, away from every control, shows the panel's background.
    EXPECT_EQ (picture.getPixelAt (10, 10), juce::Colour (0xff1a1a1a));
}

TEST_F (SettingsPanel, InJapaneseEnglishStaysEnglish)
{
    settings().setValue (SettingsKeys::language, "ja");
    // The Japanese mappings are installed before the panel is built, so its labels are taken from
    // them.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::File (home / "Resources/Localize/strings.trans"), false));
    SettingsComponent panel (&listener);
    // The English button keeps its English name even while the other texts are translated.
    EXPECT_EQ (panel.englishButton.getButtonText(), "English");
    EXPECT_NE (panel.japaneseButton.getButtonText(), "Japanese");
    EXPECT_NE (panel.optionsHeading.getText(), "OPTIONS");
}

//==============================================================================
TEST (AboutPanel, TheVersionLineNamesTheVersion)
{
    // Prefixes "Version " to whatever is given, so an empty version leaves a trailing space.
    struct Case { const char* version; const char* text; };
    const Case cases[] = { { "1.2.3", "Version 1.2.3" }, { "9.0.0.39", "Version 9.0.0.39" }, { "", "Version " } };

    for (auto& c : cases)
        EXPECT_EQ (AboutComponent::versionText (c.version), c.text);
}

TEST (AboutPanel, TheTextsAndLinksSitOverThePicture)
{
    AboutComponent panel;
    // The about panel is fixed at 800x450. The version and notice share a line at y 420, while the
    // two links are stacked at the right edge.
    EXPECT_EQ (panel.getWidth(), 800);
    EXPECT_EQ (panel.getHeight(), 450);
    EXPECT_EQ (panel.noticeLabel.getText(), "This software uses libraries from the FFmpeg project under LGPL v2.1");
    EXPECT_EQ (panel.sourceLink.getButtonText(), "FFmpeg Source");
    EXPECT_EQ (panel.licenceLink.getButtonText(), "LGPL v2.1");
    EXPECT_EQ (panel.licenceLink.getURL().toString (false), "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html");
    EXPECT_TRUE (panel.sourceLink.getURL().toString (false).startsWith ("https://"));

    EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (20, 420, 100, 16));
    EXPECT_EQ (panel.noticeLabel.getBounds(), juce::Rectangle<int> (130, 420, 400, 16));
    EXPECT_EQ (panel.sourceLink.getBounds(), juce::Rectangle<int> (700, 408, 90, 16));
    EXPECT_EQ (panel.licenceLink.getBounds(), juce::Rectangle<int> (700, 424, 90, 16));

    // The version line and the notice share one text colour with the source link.
    for (auto* control : std::initializer_list<juce::Component*> { &panel.versionLabel, &panel.noticeLabel })
        EXPECT_EQ (control->findColour (juce::Label::textColourId), juce::Colour (0xff4d4c4c));

    EXPECT_EQ (panel.sourceLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xff4d4c4c));

    // The picture fills the panel: no corner is left unpainted.
    auto picture = panel.createComponentSnapshot (panel.getLocalBounds());

    // Corners inset by one pixel must be opaque, which shows that the picture covers the whole
    // panel.
    for (auto corner : { juce::Point<int> (1, 1), juce::Point<int> (798, 1), juce::Point<int> (1, 448), juce::Point<int> (798, 448) })
        EXPECT_EQ (picture.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
}
