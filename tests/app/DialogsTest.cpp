// The Save and Delete dialogs as a person meets them: the real windows (the scripted
// prompter told to show them), photographed, and dismissed with Escape, which saves
// nothing and removes nothing. The pictures are the operation manuals' too.
#include "AppSession.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    // barHeight shifts every point measured below the window's top bar, so changing it moves the
    // tiles and the Save button together.
    constexpr int barHeight = 41;
    // Both tiles sit on one row, at y = 41 + 50 + 10 + 43 = 144, and differ only in x. The Save
    // test pairs firstTile with the video player and secondTile with the audio player.
    constexpr ContentPoint firstTile { 70, barHeight + 50 + 10 + 43 }, secondTile { 200, barHeight + 50 + 10 + 43 };
    constexpr ContentPoint backButton { 20, 20 }, editButton { 1019, 20 };
    constexpr ContentPoint saveButton { 999, barHeight + 25 };

    class Dialogs : public ::testing::Test
    {
    protected:
        // The clip is copied into the session's home so the Delete test can check it still exists
        // at the end. Desktop is created empty so the Save test can check nothing was written
        // there.
        void SetUp() override
        {
            clip = session.home() + "/clips/clip-2997.mov";
            std::filesystem::create_directories (session.home() + "/clips");
            std::filesystem::create_directories (session.home() + "/Desktop");
            std::filesystem::copy_file (AppSession::testMedia ("clip-2997.mov"), clip);
            ids = session.addToLibrary ({ clip, AppSession::testMedia ("tone-16-48000-stereo.wav") });
            // The tests index ids[0] and ids[1], so a library that did not take both files stops
            // the test before its body runs.
            ASSERT_EQ (ids.size(), 2u);
        }

        AppSession session;
        std::string clip;
        std::vector<int> ids;
    };
}

TEST_F (Dialogs, SavingOffersSoundOnlyForAVideoAloneAndEscapeSavesNothing)
{
    struct Case { ContentPoint tile; const char* player; bool offersSoundOnly; const char* picture; };
    // Each case gives the tile to open, the log text naming the player, whether Sound Only must be
    // offered, and the name the dialog's photograph is saved under.
    const Case cases[] = { { firstTile, "in the video player", true, "save-dialog" },
                           { secondTile, "in the audio player", false, "save-dialog-sound" } };

    ASSERT_TRUE (session.start());
    // Two tiles in the grid means both library entries are laid out, so the tile clicks land on
    // something.
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles"));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.picture);
        session.markLog();
        session.doubleClick (c.tile);
        ASSERT_TRUE (session.waitForLog (c.player)) << session.log();

        // A first click can come before the player view's buttons are placed.
        session.markLog();

        // There are up to four clicks, each waiting 5 s for "edit mode: on" since the mark. The
        // loop stops at the first success, and the assertion after it fails the case if no click
        // took.
        for (int attempt = 0; attempt < 4 && session.logSinceMark().find ("edit mode: on") == std::string::npos; ++attempt)
        {
            session.click (editButton);
            session.waitForLog ("edit mode: on", 5000);
        }

        ASSERT_NE (session.logSinceMark().find ("edit mode: on"), std::string::npos) << session.log();

        // The prompt log's length is recorded so the checks below read only what this case's
        // dialog wrote, not the previous case's.
        auto promptsBefore = session.promptLog().size();
        // "@show" has the scripted prompter put up the real window instead of answering it itself.
        session.addAnswers ({ "@show" });
        session.click (saveButton);
        auto dialog = AppSession::waitForDialog ("Save");
        ASSERT_FALSE (dialog.empty()) << "no Save dialog\n" << session.promptLog();
        AppSession::photographDialog (dialog, c.picture);

        // Only the dialog of a video offers its sound alone.
        auto asked = session.promptLog().substr (promptsBefore);
        EXPECT_EQ (asked.find ("Sound Only") != std::string::npos, c.offersSoundOnly) << asked;
        EXPECT_NE (asked.find ("Add new file to Library"), std::string::npos) << asked;

        ASSERT_TRUE (AppSession::closeDialogWithEscape (session, dialog, "Save"));
        // Escape must show up in the prompt log as "result=0", polled for up to 20 s.
        EXPECT_TRUE (AppSession::waitUntil ([&] { return session.promptLog().substr (promptsBefore).find ("answer\tresult=0")
                                                             != std::string::npos; }, 20000)) << session.promptLog();

        // No file chooser followed, and nothing was written.
        EXPECT_EQ (session.promptLog().find ("save\t"), std::string::npos) << session.promptLog();
        // This holds only because SetUp made the folder empty.
        EXPECT_TRUE (std::filesystem::is_empty (session.home() + "/Desktop"));

        // Leaving edit mode and going back to browse returns the next case to the grid, where its
        // tile can be double-clicked.
        session.markLog();
        session.click (editButton);
        ASSERT_TRUE (session.waitForLog ("edit mode: off")) << session.log();
        session.markLog();
        session.click (backButton);
        ASSERT_TRUE (session.waitForLog ("view: browse")) << session.log();
    }

    session.quit();
}

TEST_F (Dialogs, RemovingFromTheLibraryAsksForOneOrSeveralAndEscapeRemovesNothing)
{
    struct Case { bool several; const char* title; const char* trashText; const char* picture; };
    // Each case chooses one selected tile or two, with the dialog title and trash wording expected
    // for that count.
    const Case cases[] = { { false, "Delete file", "Move original file to the Trash", "delete-dialog" },
                           { true, "Delete files", "Move original files to the Trash", "delete-dialog-plural" } };

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles"));
    // The library is dumped before any dialog and compared after quitting, to show that Escape
    // removed nothing.
    auto before = session.dumpLibrary();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.picture);
        session.markLog();
        session.click (firstTile);
        // A plain click replaces the selection, so each case starts from ids[0] alone even after
        // the previous case selected both.
        ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();

        if (c.several)
        {
            session.markLog();
            // A ctrl-click adds the second tile, and the selection is then logged as both ids,
            // first one first.
            session.click (secondTile, 1, { "ctrl" });
            ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]) + " " + std::to_string (ids[1])))
                << session.log();
        }

        auto promptsBefore = session.promptLog().size();
        session.addAnswers ({ "@show" });
        // The Delete key opens the dialog for the current selection, so its title depends on how
        // many tiles are selected.
        session.key ("Delete");
        auto dialog = AppSession::waitForDialog (c.title);
        ASSERT_FALSE (dialog.empty()) << "no " << c.title << " dialog\n" << session.promptLog();
        AppSession::photographDialog (dialog, c.picture);
        EXPECT_NE (session.promptLog().substr (promptsBefore).find (c.trashText), std::string::npos) << session.promptLog();

        ASSERT_TRUE (AppSession::closeDialogWithEscape (session, dialog, c.title));
        EXPECT_TRUE (AppSession::waitUntil ([&] { return session.promptLog().substr (promptsBefore).find ("answer\tresult=0")
                                                             != std::string::npos; }, 20000)) << session.promptLog();
    }

    session.quit();
    EXPECT_EQ (session.dumpLibrary(), before);
    // The copied clip still being there shows the trash wording was only shown, not acted on.
    EXPECT_TRUE (std::filesystem::exists (clip));
}
