// Edits not saved yet are never lost without a question, through the real window:
// Back, the window's close button, File > Quit and its Ctrl+Q, and a recording the
// desktop hands over while editing each ask "Save", "Discard" or "Keep editing"
// (Escape keeps editing); after each answer, what is on disk and in the library.
#include "AppSession.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    constexpr int barHeight = 41, editorHeight = 600 - 41 - 50, cx = 520;
    constexpr ContentPoint backButton { 20, 20 };
    constexpr ContentPoint editButton { 1019, 20 };
    constexpr ContentPoint mixButton { cx, barHeight + 25 };
    constexpr ContentPoint reverbBox { cx - 230, barHeight + editorHeight - 30 };
    constexpr ContentPoint fileMenu { 24, -12 };

    // How often text occurs in a log.
    int occurrences (const std::string& log, const std::string& text)
    {
        int count = 0;

        for (auto at = log.find (text); at != std::string::npos; at = log.find (text, at + text.size()))
            ++count;

        return count;
    }

    class UnsavedEdits : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::filesystem::create_directories (clips());
            std::filesystem::copy_file (AppSession::testMedia ("clip-25.mov"), clips() + "/beach.mov");
            std::filesystem::copy_file (AppSession::testMedia ("clip-2997.mov"), clips() + "/dunes.mov");
            session.addToLibrary ({ clips() + "/beach.mov" });
            std::filesystem::create_directories (saved());
        }

        std::string clips() const   { return session.home() + "/clips"; }
        std::string saved() const   { return session.home() + "/Saved"; }

        // The files in the folder the saves go to.
        std::vector<std::string> savedFiles() const
        {
            std::vector<std::string> names;

            for (auto& entry : std::filesystem::directory_iterator (saved()))
                names.push_back (entry.path().filename().string());

            std::sort (names.begin(), names.end());
            return names;
        }

        // Starts (when asked), opens the clip, enters edit mode and chooses a reverb:
        // "Unsaved changes" from then on.
        void openAndChange (bool startFirst = true)
        {
            if (startFirst)
            {
                ASSERT_TRUE (session.start());
                ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
            }

            session.markLog();
            session.doubleClick (tileCentre (0));
            ASSERT_TRUE (session.waitForLog ("beach.mov in the video player")) << session.log();
            enterEditModeAndChange();
        }

        void enterEditModeAndChange()
        {
            session.markLog();

            // On a loaded machine the first click can come before the player view's
            // buttons are in place: clicked again until edit mode is on.
            for (int attempt = 0; attempt < 4 && session.logSinceMark().find ("edit mode: on") == std::string::npos; ++attempt)
            {
                session.click (editButton);
                session.waitForLog ("edit mode: on", 5000);
            }

            ASSERT_NE (session.logSinceMark().find ("edit mode: on"), std::string::npos) << session.log();
            session.markLog();
            session.click (mixButton);
            ASSERT_TRUE (session.waitForLog ("sub-mode: mix")) << session.log();
            session.markLog();

            for (int attempt = 0; attempt < 3 && session.logSinceMark().find ("preset: 1") == std::string::npos; ++attempt)
            {
                session.chooseInBox (reverbBox, 1);      // "Room"
                session.waitForLog ("preset: 1", 5000);
            }

            ASSERT_NE (session.logSinceMark().find ("preset: 1"), std::string::npos) << session.log();
        }

        // The question was put once more since the mark, and answered so.
        void expectQuestionAnswered (const std::string& answer, int questionsBefore)
        {
            EXPECT_TRUE (AppSession::waitUntil ([&] { return occurrences (session.promptLog(), "buttons\tUnsaved changes")
                                                                 > questionsBefore; }, 20000))
                << session.promptLog();
            EXPECT_TRUE (session.waitForLog ("unsaved changes: " + answer)) << session.log();
            auto offered = session.promptLog();
            EXPECT_NE (offered.find ("Would you like to save the changes you made?\tSave | Discard | Keep editing"),
                       std::string::npos) << offered;
        }

        int questionsSoFar() const  { return occurrences (session.promptLog(), "buttons\tUnsaved changes"); }

        // The program has ended by itself with status 0; the next run reads its answers
        // from the start.
        void expectEndedByItself()
        {
            auto status = session.program()->waitForExit (30000);
            ASSERT_TRUE (status.has_value()) << "Vorniq did not quit:\n" << session.log();
            EXPECT_EQ (*status, 0) << session.log();
            std::filesystem::remove (session.home() + "/prompts");
        }

        void closeWindow()
        {
            AppSession::runTool ({ "/usr/bin/wmctrl", "-i", "-c", session.window() });
        }

        AppSession session;
    };
}

TEST_F (UnsavedEdits, BackAsksAndEachAnswerDoesWhatItSays)
{
    openAndChange();
    auto libraryBefore = namesInLibraryDump (session.dumpLibrary(), "Assets");

    // Keep editing: still editing, the preset still on.
    session.addAnswers ({ "Keep editing" });
    auto asked = questionsSoFar();
    session.markLog();
    session.click (backButton);
    expectQuestionAnswered ("keep editing", asked);
    EXPECT_EQ (session.logSinceMark().find ("edits cancelled"), std::string::npos) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("view: browse"), std::string::npos) << session.log();

    // Shown for real and answered with Escape: still editing.
    session.addAnswers ({ "@show" });
    asked = questionsSoFar();
    session.markLog();
    session.click (backButton);
    ASSERT_TRUE (AppSession::waitUntil ([&] { return questionsSoFar() > asked; }, 20000)) << session.promptLog();
    auto question = AppSession::waitForDialog ("Unsaved changes");
    ASSERT_FALSE (question.empty());
    AppSession::photographDialog (question, "unsaved-changes-three-answers");
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, question, "Unsaved changes"));
    EXPECT_TRUE (session.waitForLog ("unsaved changes: keep editing")) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("edits cancelled"), std::string::npos) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("view: browse"), std::string::npos) << session.log();

    // Save, and the save dialog cancelled: nothing written, still editing.
    session.addAnswers ({ "Save", "result=0" });
    asked = questionsSoFar();
    session.markLog();
    session.click (backButton);
    expectQuestionAnswered ("save", asked);
    ASSERT_TRUE (session.waitForPrompt ("dialog\tSave")) << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("answer\tresult=0")) << session.promptLog();
    EXPECT_TRUE (savedFiles().empty());
    EXPECT_EQ (session.logSinceMark().find ("view: browse"), std::string::npos) << session.log();

    // Save, into the library too: saved, then back in the grid with the new file.
    auto target = saved() + "/beach reverb.mov";
    session.addAnswers ({ "Save", "Add new file to Library=on\tresult=1", target });
    asked = questionsSoFar();
    session.markLog();
    session.click (backButton);
    expectQuestionAnswered ("save", asked);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log() << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("view: browse")) << session.log();
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // Discard: the edits go, back in the grid, nothing more saved.
    openAndChange (false);
    session.addAnswers ({ "Discard" });
    asked = questionsSoFar();
    session.markLog();
    session.click (backButton);
    expectQuestionAnswered ("discard", asked);
    EXPECT_TRUE (session.waitForLog ("edits cancelled")) << session.log();
    EXPECT_TRUE (session.waitForLog ("view: browse")) << session.log();
    session.quit();

    EXPECT_EQ (savedFiles(), (std::vector<std::string> { "beach reverb.mov" }));
    auto library = namesInLibraryDump (session.dumpLibrary(), "Assets");
    libraryBefore.push_back ("beach reverb.mov");
    EXPECT_EQ (library, libraryBefore) << session.dumpLibrary();
    EXPECT_TRUE (std::filesystem::exists (clips() + "/beach.mov"));
}

TEST_F (UnsavedEdits, ClosingTheWindowAsksAndEachAnswerDoesWhatItSays)
{
    // Keep editing: the program goes on; Discard: it ends, nothing saved.
    openAndChange();
    session.addAnswers ({ "Keep editing" });
    auto asked = questionsSoFar();
    session.markLog();
    closeWindow();
    expectQuestionAnswered ("keep editing", asked);
    EXPECT_TRUE (session.waitForLog ("quit: editing goes on")) << session.log();
    EXPECT_TRUE (session.program()->isRunning());

    session.addAnswers ({ "Discard" });
    asked = questionsSoFar();
    session.markLog();
    closeWindow();
    expectQuestionAnswered ("discard", asked);
    expectEndedByItself();
    EXPECT_TRUE (savedFiles().empty());

    // Save: the program ends once the file is saved, and only then.
    openAndChange();
    auto target = saved() + "/closing.mov";
    session.addAnswers ({ "Save", "result=1", target });
    asked = questionsSoFar();
    session.markLog();
    closeWindow();
    expectQuestionAnswered ("save", asked);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log() << session.promptLog();
    expectEndedByItself();
    EXPECT_EQ (savedFiles(), (std::vector<std::string> { "closing.mov" }));
    EXPECT_GT (std::filesystem::file_size (target), 10000u);

    // Without "Add to Library" the library is as it was.
    EXPECT_EQ (namesInLibraryDump (session.dumpLibrary(), "Assets"), (std::vector<std::string> { "beach.mov" }))
        << session.dumpLibrary();
}

TEST_F (UnsavedEdits, QuitFromTheFileMenuAndCtrlQ)
{
    struct Case { const char* language; const char* menu; };
    const Case cases[] = { { "en", "menu File: Export Snapshot (disabled), Properties (disabled), Quit" },
                           { "ja", "menu ファイル: スナップショットを書き出す (disabled), プロパティ (disabled), 終了" } };

    // The File menu ends with Quit, which quits at once when nothing is being edited.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        session.writeSettings ({ { "language", c.language } });
        ASSERT_TRUE (session.start());
        ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
        session.markLog();
        session.click (fileMenu);
        ASSERT_TRUE (session.waitForLog (c.menu)) << session.log();
        // The menu bar makes its menus when it refreshes too: the menu's window
        // appears a moment after that line (as pickFromMenu allows).
        AppSession::waitUntil ([] { return false; }, 400);
        session.screenshot (std::string ("file-menu-quit-") + c.language);
        session.key ("Up");
        session.key ("Return");
        expectEndedByItself();
        EXPECT_TRUE (session.promptLog().empty()) << session.promptLog();
    }

    // Ctrl+Q with changes asks: kept, then discarded, which ends the program.
    session.writeSettings ({ { "language", "en" } });
    openAndChange();
    session.addAnswers ({ "Keep editing" });
    auto asked = questionsSoFar();
    session.markLog();
    session.key ("ctrl+q");
    expectQuestionAnswered ("keep editing", asked);
    EXPECT_TRUE (session.waitForLog ("quit: editing goes on")) << session.log();
    EXPECT_TRUE (session.program()->isRunning());

    session.addAnswers ({ "Discard" });
    asked = questionsSoFar();
    session.markLog();
    session.key ("ctrl+q");
    expectQuestionAnswered ("discard", asked);
    expectEndedByItself();
    EXPECT_TRUE (savedFiles().empty());
}

TEST_F (UnsavedEdits, ARecordingHandedOverWhileEditingAsksFirst)
{
    openAndChange();

    // Kept editing: the recording handed over is not opened.
    session.addAnswers ({ "Keep editing" });
    auto asked = questionsSoFar();
    session.markLog();
    EXPECT_EQ (session.startAgain ({ clips() + "/dunes.mov" }), 0);
    expectQuestionAnswered ("keep editing", asked);
    EXPECT_TRUE (session.waitForLog ("desktop file not opened: editing goes on")) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("dunes.mov in the video player"), std::string::npos) << session.log();

    // Discarded: it opens in place of the one edited.
    session.addAnswers ({ "Discard" });
    asked = questionsSoFar();
    session.markLog();
    EXPECT_EQ (session.startAgain ({ clips() + "/dunes.mov" }), 0);
    expectQuestionAnswered ("discard", asked);
    EXPECT_TRUE (session.waitForLog ("edits cancelled")) << session.log();
    EXPECT_TRUE (session.waitForLog ("dunes.mov in the video player")) << session.log();
    session.quit();
    EXPECT_TRUE (savedFiles().empty());
}
