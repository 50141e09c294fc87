// The preferences and about dialogs through the real window (the Settings button, the
// Edit and Help menus), a new library folder chosen and read, the switches and the
// language as the settings file keeps them; recordings handed over by the desktop on
// the command line and by a later start; and settings that name a library folder that
// cannot hold the library.
#include "AppSession.h"
#include "FilePermissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
    // Full path of the tool used below to read window sizes; its "--shell" output is searched for
    // the exact "WIDTH=...\nHEIGHT=..." pair, so a panel that the window manager resized fails the
    // check.
    const std::string xdotool = "/usr/bin/xdotool";
    // Points in the main window's content coordinates, passed to session.click and pickFromMenu;
    // the two menus have a negative y, so they lie above the content area.
    constexpr ContentPoint settingsButton { 1019, 20 };
    constexpr ContentPoint editMenu { 74, -12 }, helpMenu { 128, -12 };

    // The preferences panel's controls, in the panel's own coordinates.
    struct PanelPoint { int x, y; };
    // Each point is a sum worked out at compile time, for example changeButton comes to (523, 78)
    // and licenceLink to (760, 432), in the dialog's own coordinates.
    constexpr PanelPoint changeButton { 477 + 46, 68 + 10 }, newVersionBox { 68 + 9, 199 + 9 },
                         newFirmwareBox { 68 + 9, 233 + 9 }, japaneseButton { 178 + 20, 266 + 9 },
                         licenceLink { 700 + 60, 424 + 8 };

    // Lets the tests give a PanelPoint; the click is placed relative to the window named by the id
    // that waitForDialog returned.
    void clickInDialog (const std::string& window, PanelPoint point)
    {
        AppSession::clickInWindow (window, point.x, point.y);
    }

    // Adds files to the library in folder with vorniq-cli.
    void addTo (const std::string& folder, const std::vector<std::string>& files)
    {
        // Builds "vorniq-cli library add <folder> <files...>"; the callers pass the folder with a
        // trailing slash, the same form the settings file is later expected to hold for
        // libraryPath.
        std::vector<std::string> command { AppSession::binary ("vorniq-cli"), "library", "add", folder };
        command.insert (command.end(), files.begin(), files.end());
        // The tool's output is not checked here; a failed add would show later as a wrong tile
        // count.
        AppSession::runTool (command);
    }

    // gtest builds a new Panels for each TEST_F, so each test gets its own AppSession and home
    // folder.
    class Panels : public ::testing::Test
    {
    protected:
        // A name with a space, so the chooser's answer and the stored setting must carry it whole.
        std::string otherLibrary() const { return session.home() + "/Other Library"; }
        AppSession session;
    };
}

TEST_F (Panels, TheSettingsButtonChangesTheLibraryFolderAndTheGridShowsTheOtherLibrary)
{
    // Two recordings in the default library and one in the other, so "grid: 2 tiles" against
    // "grid: 1 tiles" tells which library is shown.
    session.addToLibrary ({ AppSession::testMedia ("clip-25.mov"), AppSession::testMedia ("tone-16-44100-stereo.wav") });
    fs::create_directories (otherLibrary());
    addTo (otherLibrary() + "/", { AppSession::testMedia ("app/hd-5s.mov") });
    // Kept to prove at the end that switching away left the first library unchanged.
    auto firstLibrary = session.dumpLibrary();

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    session.click (settingsButton);
    ASSERT_TRUE (session.waitForPrompt ("panel\tPreferences")) << session.promptLog();
    auto panel = AppSession::waitForDialog ("Preferences");
    ASSERT_FALSE (panel.empty()) << "no Preferences window";
    auto geometry = AppSession::runTool ({ xdotool, "getwindowgeometry", "--shell", panel });
    EXPECT_NE (geometry.find ("WIDTH=600\nHEIGHT=333"), std::string::npos) << geometry;
    AppSession::photographDialog (panel, "preferences");

    // "Change...": the notice, then the chooser, which picks the other library.
    session.addAnswers ({ otherLibrary() });
    // The answer queued just before is what the folder chooser returns, and the prompt log echoes
    // it as "answer\t<folder>".
    clickInDialog (panel, changeButton);
    ASSERT_TRUE (session.waitForPrompt ("answer\t" + otherLibrary())) << session.promptLog();
    auto prompts = session.promptLog();
    // The notice's position in the prompt log must come before the chooser's; with the notice
    // missing, find gives npos and the check fails.
    EXPECT_LT (prompts.find ("message\tDefault path\t"), prompts.find ("folder\tSelect a folder")) << prompts;

    // Nothing happens until the dialog closes.
    EXPECT_EQ (session.program()->standardOutput().find ("Settings Updated"), std::string::npos);
    // Marked before closing, so the waits below match only lines logged after the panel closes.
    session.markLog();
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, panel, "Preferences"));
    ASSERT_TRUE (session.waitForLog ("settings panel closed")) << session.log();
    // Closing the panel is what applies the new folder: the grid reloads with the other library's
    // single tile.
    EXPECT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    EXPECT_TRUE (AppSession::waitUntil ([&] { return session.program()->standardOutput().find ("Settings Updated")
                                                          != std::string::npos; }, 10000))
        << "[" << session.program()->standardOutput() << "]";
    // Reading the chosen library makes its Thumbnails folder.
    EXPECT_TRUE (fs::is_directory (otherLibrary() + "/Thumbnails"));
    session.screenshot ("preferences-other-library");
    session.quit();

    // The setting keeps the folder with a trailing slash although the chooser answered without
    // one.
    EXPECT_EQ (session.setting ("libraryPath"), otherLibrary() + "/");
    EXPECT_EQ (session.dumpLibrary(), firstLibrary);
}

TEST_F (Panels, TheEditMenuOpensThePreferencesWhoseSwitchesAndLanguageAreKept)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();

    // Edit: Set Posterframe and Rename are off in the browser; Fullscreen, then Preferences....
    session.markLog();
    // Opens the Edit menu and picks the item at index 2, the pick that leads to the Preferences
    // panel here.
    session.pickFromMenu (editMenu, 2);
    ASSERT_TRUE (session.waitForLog ("preferences shown")) << session.log();
    ASSERT_TRUE (session.waitForPrompt ("panel\tPreferences")) << session.promptLog();
    auto offered = session.promptLog();
    // The panel's first prompt lists the switch states as loaded: both notices on and English
    // chosen.
    EXPECT_NE (offered.find ("notifyNewApp=on | notifyNewFirmware=on"), std::string::npos) << offered;
    EXPECT_NE (offered.find ("English=on | Japanese=off"), std::string::npos) << offered;
    auto panel = AppSession::waitForDialog ("Preferences");
    ASSERT_FALSE (panel.empty());

    // Marked so each waitForLog below matches only the change made by its own click.
    session.markLog();
    clickInDialog (panel, newVersionBox);
    ASSERT_TRUE (session.waitForLog ("settings: notifyNewApp 0")) << session.log();
    clickInDialog (panel, newFirmwareBox);
    ASSERT_TRUE (session.waitForLog ("settings: notifyNewFirmware 0")) << session.log();
    clickInDialog (panel, japaneseButton);
    ASSERT_TRUE (session.waitForLog ("settings: language ja")) << session.log();
    // Choosing Japanese also raises an info prompt, which the wait only checks for, not its text.
    EXPECT_TRUE (session.waitForPrompt ("info\t")) << session.promptLog();
    AppSession::photographDialog (panel, "preferences-switched");
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, panel, "Preferences"));
    ASSERT_TRUE (session.waitForLog ("settings panel closed")) << session.log();

    // Written at once, not at the end of the run.
    EXPECT_TRUE (AppSession::waitUntil ([&] { return session.setting ("language") == "ja"; }, 10000));
    // Read after the panel closed but before quit, so these values were written when they changed.
    EXPECT_EQ (session.setting ("notifyNewApp"), "0");
    EXPECT_EQ (session.setting ("notifyNewFirmware"), "0");

    // No new folder: nothing reloaded.
    EXPECT_EQ (session.program()->standardOutput().find ("Settings Updated"), std::string::npos);
    session.quit();
    // With no new folder chosen, libraryPath still equals the session's library folder.
    EXPECT_EQ (session.setting ("libraryPath"), session.libraryFolder());
}

TEST_F (Panels, BothPanelsInEnglishAndInJapanese)
{
    // Both languages run in one fixture: each round writes the language, starts, checks both
    // dialogs and quits.
    for (auto language : { "en", "ja" })
    {
        session.writeSettings ({ { "language", language } });
        ASSERT_TRUE (session.start());
        ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();
        // Only used to name the photographs, so the two languages' pictures don't overwrite each
        // other.
        std::string suffix = language == std::string ("ja") ? "-ja" : "-en";

        session.markLog();
        session.click (settingsButton);
        ASSERT_TRUE (session.waitForLog ("preferences shown")) << session.log();
        // The window is found by its title, which is itself in the chosen language.
        auto title = language == std::string ("ja") ? "環境設定" : "Preferences";
        auto panel = AppSession::waitForDialog (title);
        ASSERT_FALSE (panel.empty()) << language;
        // Its own size, whatever size the window manager took the window over at.
        EXPECT_NE (AppSession::runTool ({ xdotool, "getwindowgeometry", "--shell", panel }).find ("WIDTH=600\nHEIGHT=333"),
                   std::string::npos) << language;
        AppSession::photographDialog (panel, "panel-preferences" + suffix);
        ASSERT_TRUE (AppSession::closeDialogWithEscape (session, panel, title));

        // Help: the manual, then About.
        session.markLog();
        session.pickFromMenu (helpMenu, 2);
        ASSERT_TRUE (session.waitForLog ("about shown")) << session.log();
        auto aboutTitle = language == std::string ("ja") ? "Vorniq について" : "About";
        auto about = AppSession::waitForDialog (aboutTitle);
        ASSERT_FALSE (about.empty()) << language;
        // The About dialog must keep 800 by 450 in both languages.
        EXPECT_NE (AppSession::runTool ({ xdotool, "getwindowgeometry", "--shell", about }).find ("WIDTH=800\nHEIGHT=450"),
                   std::string::npos);
        AppSession::photographDialog (about, "panel-about" + suffix);
        ASSERT_TRUE (AppSession::closeDialogWithEscape (session, about, aboutTitle));

        auto prompts = session.promptLog();
        EXPECT_NE (prompts.find ("\tVersion 9.0.0.39 | "), std::string::npos) << prompts;
        // The About prompt lists these two entries, both reported off when the dialog opens.
        EXPECT_NE (prompts.find ("FFmpeg Source=off | LGPL v2.1=off"), std::string::npos) << prompts;
        session.quit();
        // Removed so the next language's prompt checks see only that round's prompts.
        fs::remove (session.home() + "/prompts.log");
    }
}

TEST_F (Panels, TheLicenceLinkGoesToTheDesktopsBrowser)
{
    // xdg-open as the desktop has it, but writing down what it was asked to open.
    auto bin = session.home() + "/bin";
    // A script named xdg-open that appends its arguments to a file in home, in place of opening
    // anything.
    writeTextFile (bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + session.home() + "/opened\"\n");
    // Executable by owner, group and others; without the exec bit the program could not run it.
    fs::permissions (bin + "/xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                            | fs::perms::others_read | fs::perms::others_exec);
    // The script's folder goes first, so it is found before the system's xdg-open.
    session.extraEnvironment["PATH"] = bin + ":" + std::string (std::getenv ("PATH"));

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();
    session.markLog();
    session.pickFromMenu (helpMenu, 2);
    auto about = AppSession::waitForDialog ("About");
    ASSERT_FALSE (about.empty());
    AppSession::photographDialog (about, "about-link");
    clickInDialog (about, licenceLink);
    // The file appears only once the script has run, so this waits up to 20 s for any text.
    EXPECT_TRUE (AppSession::waitUntil ([&] { return ! readTextFile (session.home() + "/opened").empty(); }, 20000));
    // Exactly one line: the link was opened once, with that address alone as its argument.
    EXPECT_EQ (readTextFile (session.home() + "/opened"), "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html\n");
    AppSession::closeDialogWithEscape (session, about, "About");
    session.quit();
}

TEST_F (Panels, ARecordingOnTheCommandLineOpensInThePlayerWithoutJoiningTheLibrary)
{
    // One recording in the library, hence "grid: 1 tiles" while a desktop file plays.
    session.addToLibrary ({ AppSession::testMedia ("clip-25.mov") });
    auto media = session.home() + "/Desktop files";
    fs::create_directories (media);
    fs::copy_file (AppSession::testMedia ("app/hd-5s.mov"), media + "/holiday clip.mov");
    fs::copy_file (AppSession::testMedia ("tone-16-44100-stereo.wav"), media + "/voice.wav");
    fs::copy_file (AppSession::testMedia ("audio.m4a"), media + "/song.m4a");
    // Snapshot to show that opening files from the desktop added nothing to the library.
    auto library = session.dumpLibrary();

    // Several files: the first opens.
    ASSERT_TRUE (session.start ({ media + "/holiday clip.mov", media + "/voice.wav" }));
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    ASSERT_TRUE (session.waitForLog ("opened " + media + "/holiday clip.mov in the video player")) << session.log();
    // Only the first of the files given opens; the second never reaches a player.
    EXPECT_EQ (session.log().find ("voice.wav in the"), std::string::npos) << session.log();
    // A condition that never holds turns waitUntil into a plain 500 ms pause before the
    // screenshot.
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("desktop-file-opened");

    // Not the library's: no poster frame to set.
    session.markLog();
    session.click ({ 74, -12 });
    // With a file from outside the library playing, Set Posterframe and Rename are disabled.
    EXPECT_TRUE (session.waitForLog ("menu Edit: Set Posterframe (disabled), Rename (disabled), Fullscreen, Preferences..."))
        << session.log();
    session.key ("Escape");

    // A later start hands its file (named from its own folder) to this copy and ends.
    session.markLog();
    // The second start gets a bare file name and media as its folder; it must exit with status 0
    // and the running copy logs the file with its full path.
    auto status = session.startAgain ({ "song.m4a" }, media);
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (*status, 0);
    EXPECT_TRUE (session.waitForLog ("opened " + media + "/song.m4a in the video player")) << session.log();

    // The library is the one it was.
    session.quit();
    // Quit first so the library is read as the program left it on exit.
    EXPECT_EQ (session.dumpLibrary(), library);
}

TEST_F (Panels, ALibraryFolderThatCannotHoldTheLibraryIsToldAndLeftAsItIs)
{
    auto home = session.home();
    writeTextFile (home + "/notes", "my notes\n");
    fs::create_directories (home + "/Locked");
    addTo (home + "/Locked/", { AppSession::testMedia ("clip-25.mov"), AppSession::testMedia ("clip-2997.mov") });
    // Kept to prove that a library folder it cannot write is never rewritten.
    auto lockedLibrary = readTextFile (home + "/Locked/Assets.db");
    // Left empty and later made read-only, so no Library folder can be created inside it.
    fs::create_directories (home + "/Sealed");

    struct Case
    {
        const char* what;
        std::string folder;
        const char* says;
        const char* tiles;
    };

    // Each case pairs a libraryPath with words the notice must hold and the tile count expected;
    // only the locked folder, which holds two recordings, still loads them.
    const Case cases[] = {
        { "a file", home + "/notes/", "is not a folder", "grid: 0 tiles" },
        { "missing where nothing can be made", home + "/Sealed/Library/", "may be on a drive that is not connected",
          "grid: 0 tiles" },
        { "a folder that cannot be written", home + "/Locked/", "cannot be written to", "grid: 2 tiles" },
        { "missing, made empty", home + "/Moved/Library/", "a new, empty one was made", "grid: 0 tiles" },
    };

    ::chmod ((home + "/Locked").c_str(), 0555);
    ::chmod ((home + "/Sealed").c_str(), 0555);

    for (auto& c : cases)
    {
        session.writeSettings ({ { "libraryPath", c.folder } });
        // Answers the notice's buttons prompt so start-up can go on.
        session.addAnswers ({ "OK" });
        ASSERT_TRUE (session.start()) << c.what;
        EXPECT_TRUE (session.waitForLog (c.tiles)) << c.what << "\n" << session.log();
        // Every case must raise a notice titled "Library Folder".
        ASSERT_TRUE (session.waitForPrompt ("buttons\tLibrary Folder\t")) << c.what << "\n" << session.promptLog();
        auto prompts = session.promptLog();
        EXPECT_NE (prompts.find (c.says), std::string::npos) << c.what << "\n" << prompts;
        // The notice names the folder in double quotes, trailing slash included.
        EXPECT_NE (prompts.find ("\"" + c.folder + "\""), std::string::npos) << c.what << "\n" << prompts;
        EXPECT_NE (prompts.find ("\tPreferences... | OK"), std::string::npos) << c.what << "\n" << prompts;

        session.quit();
        // The program does not replace a folder it could not use; the setting stays as written.
        EXPECT_EQ (session.setting ("libraryPath"), c.folder) << c.what;
        fs::remove (home + "/prompts.log");
    }

    // The same told after the preferences chose such a folder, whose offer opens them again.
    session.writeSettings();
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();
    session.click (settingsButton);
    auto panel = AppSession::waitForDialog ("Preferences");
    ASSERT_FALSE (panel.empty());
    // The chooser gets Locked without a slash; the notice raised after closing gets
    // "Preferences...", which opens the panel again.
    session.addAnswers ({ home + "/Locked", "Preferences..." });
    clickInDialog (panel, changeButton);
    ASSERT_TRUE (session.waitForPrompt ("answer\t" + home + "/Locked")) << session.promptLog();
    session.markLog();
    // Focus is put back on the panel so that the Escape key reaches it.
    AppSession::activateWindow (panel);
    session.key ("Escape");
    ASSERT_TRUE (session.waitForLog ("settings panel closed")) << session.log();
    // The unwritable folder still loads its two recordings.
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    ASSERT_TRUE (session.waitForPrompt ("buttons\tLibrary Folder\t")) << session.promptLog();
    EXPECT_NE (session.promptLog().find ("cannot be written to"), std::string::npos) << session.promptLog();
    // Picking "Preferences..." on the notice shows the panel again.
    ASSERT_TRUE (session.waitForLog ("preferences shown")) << session.log();
    panel = AppSession::waitForDialog ("Preferences");
    ASSERT_FALSE (panel.empty());
    AppSession::photographDialog (panel, "library-folder-preferences");
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, panel, "Preferences"));
    session.quit();
    // Stored with a trailing slash, though chosen without.
    EXPECT_EQ (session.setting ("libraryPath"), home + "/Locked/");

    ::chmod ((home + "/Locked").c_str(), 0755);
    ::chmod ((home + "/Sealed").c_str(), 0755);

    // Nothing that was there was replaced; nothing was made where nothing could be.
    EXPECT_EQ (readTextFile (home + "/notes"), "my notes\n");
    // The database text must be unchanged, character for character.
    EXPECT_EQ (readTextFile (home + "/Locked/Assets.db"), lockedLibrary);
    EXPECT_FALSE (fs::exists (home + "/Sealed/Library"));
    // The missing folder that could be made got a new, empty library with its Thumbnails folder.
    EXPECT_TRUE (fs::is_directory (home + "/Moved/Library/Thumbnails"));
}

TEST_F (Panels, JapaneseWithAMissingOrDamagedTextFileStartsInEnglish)
{
    // The program's resources, but for the text file.
    auto resources = session.home() + "/Resources";
    fs::create_directories (resources + "/Localize");
    // The real Plugins and ffmpeg folders are linked in, so only the text file differs from the
    // installed resources.
    fs::create_directory_symlink (AppSession::binary ("Resources/Plugins"), resources + "/Plugins");
    fs::create_directory_symlink (AppSession::binary ("Resources/ffmpeg"), resources + "/ffmpeg");
    // Points the program at this resources folder in place of its own.
    session.extraEnvironment["VORNIQ_RESOURCES"] = resources;

    // An empty optional means no text file at all.
    struct Case { const char* what; std::optional<std::string> text; };
    // The second text is built with an explicit length of 12, so the zero byte inside it is kept.
    const Case cases[] = {
        { "missing", std::nullopt },
        { "not text", std::string ("\xff\xfe\x00\x01 \"Settings\" = \"\xe8\xa8", 12) },
        { "cut short", std::string ("language: Japanese\ncountries: jp\n\n\"Preferences\" = \"\xe7\x92") },
    };

    for (auto& c : cases)
    {
        // Removed first so that the missing case has no file even after an earlier case wrote one.
        fs::remove (resources + "/Localize/strings.trans");

        if (c.text)
            writeTextFile (resources + "/Localize/strings.trans", *c.text);

        session.writeSettings ({ { "language", "ja" } });
        ASSERT_TRUE (session.start()) << c.what;
        ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << c.what << "\n" << session.log();
        session.click (settingsButton);
        auto panel = AppSession::waitForDialog ("Preferences");
        EXPECT_FALSE (panel.empty()) << c.what;
        // The panel's English text in the prompt shows that the program fell back to English even
        // with Japanese set.
        EXPECT_TRUE (session.waitForPrompt ("panel\tPreferences\t\tDEFAULT FOLDER LOCATION | ")) << c.what << "\n"
                                                                                              << session.promptLog();
        AppSession::closeDialogWithEscape (session, panel, "Preferences");
        session.quit();
        // Cleared so that the next case's prompt checks see only its own prompts.
        fs::remove (session.home() + "/prompts.log");
    }
}
