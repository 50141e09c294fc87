// The real program, started as the desktop would start it: first start, the launch
// decision, single instance, quitting, damaged settings and the update check.
#include "ChildProgram.h"
#include "VersionServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <juce_data_structures/juce_data_structures.h>
#include <sstream>
#include <sys/stat.h>

namespace
{
    const std::string vorniq = VORNIQ_BIN_DIR "/Vorniq";

    class VorniqProgram : public ::testing::Test
    {
    protected:
        // The XDG base directory rules expect the runtime folder to be readable by its owner only;
        // the program keeps its single-instance socket there (vorniq.socket, checked in a later
        // test).
        void SetUp() override
        {
            ::chmod (runtime.path().c_str(), 0700);
        }

        // Fields are read at call time, so a test must change updateBaseUrl before it calls start
        // or optionsWith, as the update tests do.
        ChildProgram::Options optionsWith (std::vector<std::string> arguments = {})
        {
            ChildProgram::Options options;
            options.arguments = std::move (arguments);
            // Every path the program looks at points into the scratch folders, so no test reads or
            // writes the real user's settings, library or runtime socket.
            options.environment = {
                { "HOME", home.path() },
                { "XDG_RUNTIME_DIR", runtime.path() },
                { "XDG_CONFIG_HOME", home / ".config" },
                { "VORNIQ_PROMPT_SCRIPT", home / "prompts" },
                { "VORNIQ_PROMPT_LOG", home / "prompts.log" },
                { "VORNIQ_UPDATE_BASE_URL", updateBaseUrl },
            };
            return options;
        }

        std::unique_ptr<ChildProgram> start (std::vector<std::string> arguments = {})
        {
            return std::make_unique<ChildProgram> (vorniq, optionsWith (std::move (arguments)));
        }

        // Starts the program and waits until its window is up.
        std::unique_ptr<ChildProgram> startAndWait (std::vector<std::string> arguments = {})
        {
            auto program = start (std::move (arguments));
            // EXPECT rather than ASSERT, so the program is still returned and later checks on it
            // can report what it logged.
            EXPECT_TRUE (program->waitForStandardError ("vorniq: started", 20000)) << program->standardError();
            return program;
        }

        // Quits as a desktop session ending does, and expects an orderly end.
        void quit (ChildProgram& program)
        {
            // An exit status of 0 after SIGTERM is the orderly end; the optional stays empty when
            // 15 s pass without the program ending.
            program.sendSignal (SIGTERM);
            auto status = program.waitForExit (15000);
            ASSERT_TRUE (status.has_value()) << "the program did not quit";
            EXPECT_EQ (*status, 0) << program.standardError();
        }

        std::string settingsPath() const { return home / ".Vorniq/Vorniq.settings"; }

        juce::String setting (const char* key) const
        {
            juce::PropertiesFile file { juce::File (settingsPath()), juce::PropertiesFile::Options() };
            // The "<absent>" default tells a missing key apart from one stored with an empty
            // value.
            return file.getValue (key, "<absent>");
        }

        void writeSettings (const std::string& entries)
        {
            // Each call replaces the whole file, so settings from an earlier case never carry
            // over; callers pass complete VALUE lines with their own indentation and newline.
            writeTextFile (settingsPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + entries
                                               + "</PROPERTIES>\n");
        }

        ScratchFolder home, runtime;
        // A loopback address; tests that need answers start a VersionServer and put its address
        // here before starting the program.
        std::string updateBaseUrl = "http://127.0.0.1:9";
    };
}

TEST_F (VorniqProgram, FirstStartWritesLanguageAndLibraryPath)
{
    auto program = startAndWait();
    quit (*program);

    // The stored path ends in a slash, which is why "Thumbnails" is appended directly in the
    // folder check below.
    auto library = home / "Documents/QUOREL Vorniq/Media/";
    EXPECT_EQ (setting ("language"), "en");
    EXPECT_EQ (setting ("libraryPath").toStdString(), library);
    EXPECT_TRUE (std::filesystem::is_directory (library + "Thumbnails"));
    // Diagnostics go to standard error only; standard output stays empty.
    EXPECT_EQ (program->standardOutput(), "");
}

TEST_F (VorniqProgram, TheLaunchDecisionEndsCameraEventsWithStatusOne)
{
    struct Case { const char* name; const char* autoLaunch; std::vector<std::string> arguments; };
    const Case cases[] = {
        { "disconnected, autoLaunch on", "1", { "-disconnected:" } },
        { "disconnected, autoLaunch off", "0", { "-disconnected:" } },
        { "connected, autoLaunch off", "0", { "-connected:\"/media/user/CAM\"" } },
    };

    for (auto& c : cases)
    {
        // Rewriting the settings for each case means only this case's autoLaunch value is in
        // force.
        writeSettings (std::string ("  <VALUE name=\"autoLaunch\" val=\"") + c.autoLaunch + "\"/>\n");
        auto program = start (c.arguments);
        auto status = program->waitForExit (20000);
        ASSERT_TRUE (status.has_value()) << c.name;
        // Status 1 together with no "started" line shows the program decided and ended before
        // opening its window.
        EXPECT_EQ (*status, 1) << c.name;
        EXPECT_EQ (program->standardError().find ("vorniq: started"), std::string::npos) << c.name;
    }
}

TEST_F (VorniqProgram, CameraFolderFromTheCommandLine)
{
    struct Case { const char* name; std::string argument; std::string logged; };
    const Case cases[] = {
        { "quoted path with spaces and letters", "-connected:\"/media/user/My Cam (2) \xc3\xa9\"",
          "camera folder: \"/media/user/My Cam (2) \xc3\xa9\"" },
        { "no camera, no arguments", "", "camera folder: \"\"" },
        { "no quotes", "-connected:/media/user/CAM", "" },
        { "no closing quote", "-connected:\"/media/user/CAM", "" },
    };

    for (auto& c : cases)
    {
        // An empty argument means starting with no arguments at all, not with one empty argument.
        auto program = startAndWait (c.argument.empty() ? std::vector<std::string>() : std::vector<std::string> { c.argument });
        quit (*program);
        auto log = program->standardError();

        if (c.logged.empty())
        {
            // A malformed camera argument produces no camera-folder line at all, not an empty
            // folder.
            EXPECT_EQ (log.find ("camera folder:"), std::string::npos) << c.name << "\n" << log;
        }
        else
        {
            EXPECT_NE (log.find (c.logged), std::string::npos) << c.name << "\n" << log;
        }
    }
}

TEST_F (VorniqProgram, ASecondStartHandsOverAndEnds)
{
    auto running = startAndWait();

    // The second start carries a camera path; it must hand that over to the running copy and end
    // with status 0 without ever starting its own window.
    auto second = start ({ "-connected:\"/media/user/Second Cam\"" });
    auto status = second->waitForExit (20000);
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (*status, 0);
    EXPECT_EQ (second->standardError().find ("vorniq: started"), std::string::npos);

    // The running copy first logs the whole handed-over argument text, then the folder it parsed
    // from it.
    EXPECT_TRUE (running->waitForStandardError ("another start handed over: \"-connected:\"/media/user/Second Cam\"\n", 10000))
        << running->standardError();
    EXPECT_TRUE (running->waitForStandardError ("camera folder: \"/media/user/Second Cam\"", 10000));
    quit (*running);
}

TEST_F (VorniqProgram, ACrashedCopyNeverBlocksTheNextStart)
{
    auto crashed = startAndWait();
    crashed->sendSignal (SIGKILL);
    crashed->waitForExit (10000);
    // Confirms the killed copy really left its socket behind, so the next start is tested against
    // a stale socket rather than a clean folder.
    ASSERT_TRUE (std::filesystem::exists (runtime / "vorniq.socket"));

    auto next = startAndWait();
    EXPECT_TRUE (next->isRunning());
    quit (*next);
}

TEST_F (VorniqProgram, DamagedOrUnwritableSettingsStillStart)
{
    struct Case { const char* name; std::function<void()> damage; };
    const Case cases[] = {
        { "random bytes", [this] { writeTextFile (settingsPath(), std::string ("\x00\xff<PROP\x13", 9) + "garbage"); } },
        { "truncated XML", [this] { writeTextFile (settingsPath(), "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"lang"); } },
        { "settings folder is a file", [this] { writeTextFile (home / ".Vorniq", "not a folder"); } },
    };

    for (auto& c : cases)
    {
        // Clearing the settings folder before each case stops one case's damage from masking the
        // next.
        std::filesystem::remove_all (home / ".Vorniq");
        c.damage();
        auto program = startAndWait();
        EXPECT_TRUE (program->isRunning()) << c.name;
        quit (*program);
    }

    // A readable file again gets every key's default and the two start-up keys.
    std::filesystem::remove_all (home / ".Vorniq");
    writeTextFile (settingsPath(), "garbage");
    // The temporary program object lives until the end of this statement, so quit runs on a live
    // program.
    quit (*startAndWait());
    EXPECT_EQ (setting ("language"), "en");
}

TEST_F (VorniqProgram, QuittingWithAModalWindowOpenClosesItFirst)
{
    // The update notice is a modal alert window of the real prompter.
    VersionServer server ("{\"/archive/vorniq/Vorniq_Mac.txt\": {\"body\": \"9.0.0.40\"}}");
    // Set before optionsWith so the program asks this server.
    updateBaseUrl = server.baseUrl();
    auto options = optionsWith();
    // The prompt-script variable is dropped so the real prompter shows the notice as a modal
    // window, per the comment above.
    options.unsetEnvironment = { "VORNIQ_PROMPT_SCRIPT" };
    options.environment.erase ("VORNIQ_PROMPT_SCRIPT");
    ChildProgram program (vorniq, options);

    ASSERT_TRUE (program.waitForStandardError ("vorniq: update notice: New version available:", 20000))
        << program.standardError();

    program.sendSignal (SIGTERM);
    auto status = program.waitForExit (15000);
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (*status, 0);

    auto log = program.standardError();
    auto dismissed = log.find ("quit: modal windows dismissed, trying again in 200 ms");
    auto quitLine = log.find ("vorniq: quit\n");
    ASSERT_NE (dismissed, std::string::npos) << log;
    ASSERT_NE (quitLine, std::string::npos) << log;
    // The dismissal line must come before the quit line: the modal window is closed first, and
    // quitting only finishes afterwards.
    EXPECT_LT (dismissed, quitLine);
}

TEST_F (VorniqProgram, UpdateCheckShowsOnlyNewerVersions)
{
    struct Case { const char* body; bool shown; };
    const Case cases[] = { { "9.0.0.40", true }, { "9.1", true }, { "9.0.0.39", false }, { "8.9.9.99", false },
                           { "9.0.0.40\\n", false } };

    for (auto& c : cases)
    {
        VersionServer server (std::string ("{\"/archive/vorniq/Vorniq_Mac.txt\": {\"body\": \"") + c.body + "\"}}");
        updateBaseUrl = server.baseUrl();
        // The prompts log is removed so that it holds only this case's prompts.
        std::filesystem::remove (home / "prompts.log");

        auto program = startAndWait();
        // The check has ended once the server was asked and the answer handled.
        for (int i = 0; i < 100 && server.requestedPaths().empty(); ++i)
            program->waitForExit (50);
        // waitForExit serves as a pause that ends early if the program exits; up to 100 × 50 ms
        // for the request to arrive, then one second more for the answer to be handled.
        program->waitForExit (1000);
        quit (*program);

        auto prompts = readTextFile (home / "prompts.log");
        // One tab-separated line per prompt: kind, title, then the message carrying the served
        // version.
        auto expected = std::string ("info\tNew version available:\tVersion ") + (c.shown ? c.body : "") + " is now available\n";

        if (c.shown)
        {
            EXPECT_EQ (prompts, expected) << c.body;
        }
        else
        {
            EXPECT_EQ (prompts, "") << c.body;
        }

        // Without a camera no firmware file is asked for.
        EXPECT_EQ (server.requestedPaths(), std::vector<std::string> { "/archive/vorniq/Vorniq_Mac.txt" }) << c.body;
    }
}

TEST_F (VorniqProgram, AWaitingUpdateCheckNeverDelaysQuitting)
{
    // The server holds its answer back; quit must still end the program with status 0 within its
    // 15 s wait, and no notice may be logged.
    VersionServer server ("{\"/archive/vorniq/Vorniq_Mac.txt\": {\"body\": \"9.9\", \"delay\": 120}}");
    updateBaseUrl = server.baseUrl();

    auto program = startAndWait();
    for (int i = 0; i < 100 && server.requestedPaths().empty(); ++i)
        program->waitForExit (50);
    ASSERT_FALSE (server.requestedPaths().empty());

    quit (*program);
    EXPECT_EQ (readTextFile (home / "prompts.log"), "");
}

TEST_F (VorniqProgram, NotificationsCanBeSwitchedOff)
{
    VersionServer server ("{\"/archive/vorniq/Vorniq_Mac.txt\": {\"body\": \"9.9\"}}");
    updateBaseUrl = server.baseUrl();
    // With notifyNewApp off, no request at all may reach the server during the 1.5 s wait.
    writeSettings ("  <VALUE name=\"notifyNewApp\" val=\"0\"/>\n");

    auto program = startAndWait();
    program->waitForExit (1500);
    quit (*program);
    EXPECT_TRUE (server.requestedPaths().empty());
}

namespace
{
    // Runs a desktop tool (xdotool, xprop) against the test display and returns what it printed.
    std::string runTool (std::vector<std::string> command)
    {
        ChildProgram::Options options;
        // The first element is the tool's path and the rest are its arguments; the exit status is
        // not checked, and only standard output is returned.
        auto program = command.front();
        options.arguments.assign (command.begin() + 1, command.end());
        ChildProgram tool (program, options);
        tool.waitForExit (10000);
        return tool.standardOutput();
    }

    struct WindowGeometry { int x = -1, y = -1, width = -1, height = -1; };

    WindowGeometry geometryOf (const std::string& window)
    {
        WindowGeometry geometry;
        auto text = runTool ({ "/usr/bin/xdotool", "getwindowgeometry", "--shell", window });
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
        {
            // rfind with position 0 is a prefix test; e.g. "WIDTH=1040" gives width 1040, and any
            // field not printed stays -1.
            auto value = [&] { return std::stoi (line.substr (line.find ('=') + 1)); };
            if (line.rfind ("X=", 0) == 0) geometry.x = value();
            if (line.rfind ("Y=", 0) == 0) geometry.y = value();
            if (line.rfind ("WIDTH=", 0) == 0) geometry.width = value();
            if (line.rfind ("HEIGHT=", 0) == 0) geometry.height = value();
        }

        return geometry;
    }
}

TEST_F (VorniqProgram, TheWindowOpensCentredAt1040By600WithItsSizeLimits)
{
    // A window manager, as on a desktop: it draws the title bar and applies the limits.
    // It is there once the check window the root names is openbox's (a killed one
    // leaves the root's property behind); --replace, and a second try, because an
    // earlier run's may not have let go of the screen yet on a loaded machine.
    auto hasWindowManager = []
    {
        auto root = runTool ({ "/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK" });
        auto id = root.find ("window id # ");

        if (id == std::string::npos)
            return false;

        // 12 is the length of "window id # ", so check holds the id up to the next space or
        // newline.
        auto check = root.substr (id + 12);
        check = check.substr (0, check.find_first_of (" \n"));
        return runTool ({ "/usr/bin/xprop", "-id", check, "_NET_WM_NAME" }).find ("Openbox") != std::string::npos;
    };

    std::unique_ptr<ChildProgram> windowManager;

    // At most two attempts; reset ends an earlier openbox before another one is started. Each
    // attempt polls up to 200 × 100 ms.
    for (int attempt = 0; attempt < 2 && ! hasWindowManager(); ++attempt)
    {
        windowManager.reset();
        windowManager = std::make_unique<ChildProgram> ("/usr/bin/openbox",
            ChildProgram::Options { { "--sm-disable", "--replace" }, { { "HOME", home.path() } }, {}, {}, true });

        for (int i = 0; i < 200 && ! hasWindowManager(); ++i)
            windowManager->waitForExit (100);
    }

    auto program = startAndWait();
    std::string window;
    for (int i = 0; i < 300 && window.empty(); ++i)
    {
        // The anchored name matches a title of exactly "Vorniq", and only the first window id
        // printed is kept.
        window = runTool ({ "/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string (program->getPid()), "--name", "^Vorniq$" });
        window = window.substr (0, window.find ('\n'));
        if (window.empty())
            program->waitForExit (100);
    }
    ASSERT_FALSE (window.empty()) << "no visible window titled Vorniq";

    // Wait until the window manager has taken the window over (it sets the frame's extents).
    auto managed = [&] { return runTool ({ "/usr/bin/xprop", "-id", window, "_NET_FRAME_EXTENTS" }).find ("=") != std::string::npos; };

    // _NET_FRAME_EXTENTS shows an "=" only once the window manager has framed the window.
    for (int i = 0; i < 600 && ! managed(); ++i)
        program->waitForExit (50);

    if (! managed())
    {
        // Another test's window manager may hold the display (openbox then refuses to start).
        quit (*program);
        GTEST_SKIP() << "no window manager took the window over";
    }

    // Centred on the 1920 x 1200 test screen, give or take the window manager's frame.
    // The window manager frames the window at the corner of the screen first and then
    // moves it where it asked to be, so on a busy machine that can take a moment.
    auto screen = runTool ({ "/usr/bin/xdotool", "getdisplaygeometry" });
    // getdisplaygeometry prints width and height separated by a space; stoi reads the first
    // number, then the part after the space.
    auto screenWidth = std::stoi (screen), screenHeight = std::stoi (screen.substr (screen.find (' ') + 1));
    auto centred = [&] (const WindowGeometry& g)
    {
        // Centre tolerances are 30 px across and 50 px down for the frame; e.g. on 1920 × 1200, a
        // 1040-wide window at x = 440 has its centre at 440 + 520 = 960.
        return std::abs (g.x + g.width / 2 - screenWidth / 2) <= 30 && std::abs (g.y + g.height / 2 - screenHeight / 2) <= 50;
    };
    auto opened = geometryOf (window);

    for (int i = 0; i < 100 && ! centred (opened); ++i)
    {
        program->waitForExit (50);
        opened = geometryOf (window);
    }

    // The content is 1040 x 600 below the window's menu bar.
    auto log = program->standardError();
    auto content = log.find ("window: content at 0,");
    ASSERT_NE (content, std::string::npos) << log;
    // The height is read from the log line itself; e.g. "window: content at 0,24, 1040x600" gives
    // 24, so the window is expected to be 624 high.
    auto menuBarHeight = std::stoi (log.substr (content + std::strlen ("window: content at 0,")));
    EXPECT_NE (log.find ("window: content at 0," + std::to_string (menuBarHeight) + ", 1040x600"), std::string::npos) << log;
    EXPECT_GT (menuBarHeight, 0);

    EXPECT_EQ (opened.width, 1040);
    EXPECT_EQ (opened.height, 600 + menuBarHeight);
    EXPECT_NEAR (opened.x + opened.width / 2, screenWidth / 2, 30);
    EXPECT_NEAR (opened.y + opened.height / 2, screenHeight / 2, 50);

    // The window gives the window manager its size limits as it is configured, and
    // dragging it smaller than 1040 x 400 is refused (the limits include the frame).
    auto limited = [&] { return runTool ({ "/usr/bin/xprop", "-id", window, "WM_NORMAL_HINTS" }).find ("minimum size") != std::string::npos; };

    for (int i = 0; i < 300 && ! limited(); ++i)
        program->waitForExit (50);

    ASSERT_TRUE (limited()) << "the window never gave its size limits";
    // Asks for 500 × 300, below the limits; the loop waits until the height changes at all before
    // checking that it was clamped near 1040 × 400.
    runTool ({ "/usr/bin/xdotool", "windowsize", window, "500", "300" });
    auto shrunk = geometryOf (window);
    for (int i = 0; i < 100 && shrunk.height == opened.height; ++i)
    {
        program->waitForExit (50);
        shrunk = geometryOf (window);
    }
    EXPECT_GE (shrunk.width, 1040 - 30);
    EXPECT_GE (shrunk.height, 400 - 30);
    // The height must still drop, showing the resize request was applied rather than ignored.
    EXPECT_LT (shrunk.height, opened.height);

    // The close button asks the application to quit, which ends the program in order.
    runTool ({ "/usr/bin/wmctrl", "-i", "-c", window });
    auto status = program->waitForExit (15000);
    ASSERT_TRUE (status.has_value()) << "closing the window did not quit";
    EXPECT_EQ (*status, 0);
    EXPECT_NE (program->standardError().find ("vorniq: quit\n"), std::string::npos);
}

TEST_F (VorniqProgram, AnotherUsersCopyDoesNotStopThisOne)
{
    // JUCE's machine-wide lock, as a copy run by someone else on the machine holds it.
    juce::InterProcessLock machineWide ("juceAppLock_Vorniq");
    // enter (0) takes the lock without waiting; while the test holds it, the program must still
    // start, so its single-instance check does not depend on this machine-wide lock.
    ASSERT_TRUE (machineWide.enter (0));

    auto program = startAndWait();
    EXPECT_TRUE (program->isRunning());
    quit (*program);
    // The lock is released only after the program has quit, so it stays held for the program's
    // whole run.
    machineWide.exit();
}
