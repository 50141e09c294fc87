// Help through the real window: the operation manual of the interface's language goes
// to the desktop's document viewer (xdg-open), by the Help menu and by its key, and a
// manual that is not there opens nothing. A document viewer cannot run here: an
// xdg-open of the test's own, first on the program's PATH, records what it is given.
#include "AppSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace
{
    const std::string englishManual = "documentation/en/Vorniq Operation Manual English.pdf";
    const std::string japaneseManual = "documentation/jp/Vorniq Operation Manual Japanese.pdf";

    // The resources folder of the build tree, which the program finds beside itself.
    std::string buildResources()
    {
        return AppSession::binary ("Resources");
    }

    class Help : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The desktop's opener, replaced: each argument on a line of its own.
            auto bin = session.home() + "/desktop-bin";
            writeTextFile (bin + "/xdg-open", "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >>'"
                                                  + openedLog() + "'\n");
            std::filesystem::permissions (bin + "/xdg-open", std::filesystem::perms (0755));
            auto* path = std::getenv ("PATH");
            session.extraEnvironment["PATH"] = bin + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        }

        std::string openedLog() const   { return session.home() + "/xdg-open.log"; }

        // The program's children that have ended and were not collected (zombies).
        int finishedChildren()
        {
            auto parent = std::to_string (session.program()->getPid());
            int count = 0;

            for (auto& entry : std::filesystem::directory_iterator ("/proc"))
            {
                auto stat = readTextFile (entry.path().string() + "/stat");
                auto close = stat.rfind (')');

                if (close == std::string::npos)
                    continue;

                std::istringstream rest (stat.substr (close + 1));
                std::string state, parentPid;
                rest >> state >> parentPid;
                count += parentPid == parent && state == "Z" ? 1 : 0;
            }

            return count;
        }
        std::string opened() const      { return readTextFile (openedLog()); }

        // Help from the Help menu: its first item.
        void helpFromTheMenu()
        {
            session.markLog();
            session.click ({ 128, -12 });
            ASSERT_TRUE (session.waitForLog ("menu Help : Vorniq Help, About")) << session.log();
            session.key ("Down");
            session.key ("Return");
        }

        // Help by its key, Shift and "/".
        void helpFromTheKey()
        {
            session.key ("shift+slash");
        }

        AppSession session;
    };
}

TEST_F (Help, OpensTheManualOfTheLanguageWithTheDesktopsViewer)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> settings;
        bool fromTheMenu;
        std::string manual;
    };

    const Case cases[] = {
        { "English, from the Help menu", { { "language", "en" } }, true, englishManual },
        { "Japanese, from the key", { { "language", "ja" } }, false, japaneseManual },
        { "no language stored: English", {}, false, englishManual },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto manual = buildResources() + "/" + c.manual;
        ASSERT_TRUE (std::filesystem::is_regular_file (manual)) << "the build made no " << manual;

        std::filesystem::remove (openedLog());
        session.writeSettings (c.settings);
        ASSERT_TRUE (session.start());

        if (c.fromTheMenu)
            helpFromTheMenu();
        else
            helpFromTheKey();

        EXPECT_TRUE (AppSession::waitUntil ([&] { return ! opened().empty(); }, 20000)) << session.log();
        EXPECT_EQ (opened(), manual + "\n");

        // The opener's end is collected: no finished child stays behind.
        EXPECT_TRUE (session.waitForLog ("help: xdg-open ended (opened)")) << session.log();
        EXPECT_TRUE (AppSession::waitUntil ([&] { return finishedChildren() == 0; }, 10000));
        EXPECT_TRUE (session.promptLog().empty()) << session.promptLog();
        session.quit();
    }
}

TEST_F (Help, AMissingManualOpensNothing)
{
    // A resources folder of its own without the manuals: the translations only.
    ScratchFolder resources;
    std::filesystem::create_directories (resources / "Localize");
    std::filesystem::copy_file (buildResources() + "/Localize/strings.trans", resources / "Localize/strings.trans");
    session.extraEnvironment["VORNIQ_RESOURCES"] = resources.path();

    for (auto* language : { "en", "ja" })
    {
        SCOPED_TRACE (language);
        session.writeSettings ({ { "language", language } });
        ASSERT_TRUE (session.start());

        // The program says where it looked in the same step in which it would have
        // opened the manual, so after that line nothing can be opened any more.
        session.markLog();
        helpFromTheKey();
        EXPECT_TRUE (session.waitForLog ("help: no manual at " + resources.path() + "/"
                                         + (std::string (language) == "en" ? englishManual : japaneseManual)))
            << session.log();
        EXPECT_EQ (opened(), "");
        EXPECT_TRUE (session.promptLog().empty()) << session.promptLog();
        session.quit();
    }
}

TEST_F (Help, AManualTheDesktopCannotOpenIsToldAndLeavesNoProcessBehind)
{
    struct Case
    {
        const char* name;
        const char* opener;         // the xdg-open on the PATH, or none
        const char* told;
    };

    const Case cases[] = {
        { "no xdg-open on the PATH", nullptr, "The manual could not be opened: the desktop's opener (xdg-open) was not found." },
        { "an xdg-open that fails", "#!/bin/sh\necho \"$1\" >>'%s'\nexit 3\n", "The desktop could not open the manual." },
    };

    auto manual = buildResources() + "/" + englishManual;
    ASSERT_TRUE (std::filesystem::is_regular_file (manual)) << "the build made no " << manual;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::remove (openedLog());
        std::filesystem::remove (session.home() + "/prompts.log");
        auto bin = session.home() + "/opener-bin";
        std::filesystem::remove_all (bin);
        std::filesystem::create_directories (bin);

        if (c.opener != nullptr)
        {
            auto script = std::string (c.opener);
            script.replace (script.find ("%s"), 2, openedLog());
            writeTextFile (bin + "/xdg-open", script);
            std::filesystem::permissions (bin + "/xdg-open", std::filesystem::perms (0755));
        }

        // Only that folder: no xdg-open of the system's is found either.
        session.extraEnvironment["PATH"] = bin;
        session.writeSettings ({ { "language", "en" } });
        ASSERT_TRUE (session.start());

        session.markLog();
        helpFromTheKey();
        ASSERT_TRUE (session.waitForPrompt (std::string ("message\tHelp\t") + c.told)) << session.promptLog() << session.log();
        EXPECT_NE (session.promptLog().find (manual), std::string::npos) << "the manual's place is told";
        EXPECT_EQ (opened(), c.opener != nullptr ? manual + "\n" : "");
        EXPECT_TRUE (AppSession::waitUntil ([&] { return finishedChildren() == 0; }, 10000));
        session.quit();
    }

    // Told in Japanese too.
    std::filesystem::remove (session.home() + "/prompts.log");
    session.writeSettings ({ { "language", "ja" } });
    ASSERT_TRUE (session.start());
    helpFromTheKey();
    EXPECT_TRUE (session.waitForPrompt ("message\tヘルプ\tデスクトップで説明書を開けませんでした。")) << session.promptLog();
    session.quit();
}
