/*
 * Drives the real program through child processes: vorniq-cli fills and reads the library, openbox
 * manages the windows, xdotool and xprop find, place and click them, ImageMagick takes and
 * compares pictures, and the JACK tools record the sound. The constructor prepares a scratch home
 * with settings, a library folder and an empty prompt script before any start. start(), or
 * startAgent() followed by adoptAgentsStart(), brings up the window manager and then the program,
 * and waitForWindow reads the content origin from the log. Every mouse action adds that origin to
 * its point, and the mouse methods share the last pointer point, location and click time so that
 * repeated moves and clicks on one spot behave. The destructor ends the program, then the agent,
 * then the window manager.
 */
#include "AppSession.h"
#include "FilePermissions.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/syscall.h>

namespace
{
    // Full path of the tool behind every window search, move, click and key press below.
    const std::string xdotool = "/usr/bin/xdotool";

    // One integer per non-empty line of a tool's output, in order: "12\n\n15\n" gives {12, 15}.
    // std::stoi reads only a line's leading number ("7 x" gives 7) and throws on a line that does
    // not start with one.
    std::vector<int> parseIds (const std::string& text)
    {
        std::vector<int> ids;
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
            if (! line.empty())
                ids.push_back (std::stoi (line));

        return ids;
    }
}

AppSession::AppSession()
{
    // Owner-only access, replacing what the folder had, as the XDG base directory rules ask of a
    // runtime folder.
    std::filesystem::permissions (runtimeFolder.path(), std::filesystem::perms::owner_all,
                                  std::filesystem::perm_options::replace);
    std::filesystem::create_directories (libraryFolder());
    std::filesystem::create_directories (screenshotFolder());
    // An empty prompt script exists from the start, so addAnswers always has a file to read and
    // append to.
    writeTextFile (homeFolder / "prompts", "");
    // Settings with libraryPath alone.
    writeSettings();
}

AppSession::~AppSession()
{
    // An orderly end first: SIGTERM and up to 15 s, then SIGKILL only when it has not ended by
    // then.
    if (vorniq != nullptr && vorniq->isRunning())
    {
        vorniq->sendSignal (SIGTERM);

        if (! vorniq->waitForExit (15000).has_value())
            vorniq->sendSignal (SIGKILL);
    }

    vorniq.reset();

    if (agent != nullptr)
    {
        // The agent gets SIGTERM and up to 10 s, with no SIGKILL after.
        agent->sendSignal (SIGTERM);
        agent->waitForExit (10000);
        agent.reset();
    }

    // The window manager goes last, once the windows it managed are gone.
    windowManager.reset();
}

//==============================================================================
std::string AppSession::binary (const std::string& name)   { return std::string (VORNIQ_BIN_DIR) + "/" + name; }
std::string AppSession::testMedia (const std::string& name) { return std::string (VORNIQ_TEST_MEDIA_DIR) + "/" + name; }
// Dialog pictures go to the "app" subfolder whatever screenshotArea says; screenshot() builds its
// own folder.
std::string AppSession::screenshotFolder()                   { return std::string (VORNIQ_SCREENSHOT_DIR) + "/app"; }

// command.front() is the program and the rest are its arguments, so command must hold at least one
// entry. A tool that overruns the timeout adds a non-fatal failure, and what standardOutput()
// gives is still returned; the test goes on.
std::string AppSession::runTool (const std::vector<std::string>& command, int timeoutMs)
{
    ChildProgram::Options options;
    options.arguments.assign (command.begin() + 1, command.end());
    ChildProgram tool (command.front(), options);

    if (! tool.waitForExit (timeoutMs).has_value())
        ADD_FAILURE() << command.front() << " did not finish";

    return tool.standardOutput();
}

void AppSession::writeSettings (const std::map<std::string, std::string>& values)
{
    // A copy, so the caller's map stays as it was; emplace does not replace, so a libraryPath the
    // caller gave wins over the default.
    auto all = values;
    all.emplace ("libraryPath", libraryFolder());

    std::string entries;

    // std::map walks its keys in sorted order, so the entries come out sorted by key.
    for (auto& [key, value] : all)
        entries += "  <VALUE name=\"" + key + "\" val=\"" + value + "\"/>\n";

    writeTextFile (homeFolder / ".Vorniq/Vorniq.settings",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + entries + "</PROPERTIES>\n");
}

// The key goes into the pattern as given, so any regex characters in it act as pattern; the first
// match wins. With key "volume" and the entry name="volume" val="0.5" the result is "0.5".
std::string AppSession::setting (const std::string& key) const
{
    auto text = readTextFile (homeFolder / ".Vorniq/Vorniq.settings");
    std::smatch found;

    if (std::regex_search (text, found, std::regex ("name=\"" + key + "\" val=\"([^\"]*)\"")))
        return found[1];

    return "<absent>";
}

// vorniq-cli library add <library> <files...>; its output is read as one id per line.
std::vector<int> AppSession::addToLibrary (const std::vector<std::string>& mediaFiles)
{
    std::vector<std::string> command { binary ("vorniq-cli"), "library", "add", libraryFolder() };
    command.insert (command.end(), mediaFiles.begin(), mediaFiles.end());
    return parseIds (runTool (command));
}

int AppSession::addAlbum (const std::string& name, const std::vector<int>& members)
{
    std::vector<std::string> command { binary ("vorniq-cli"), "library", "album", libraryFolder(), name };

    for (auto id : members)
        command.push_back (std::to_string (id));

    auto ids = parseIds (runTool (command));
    // The first id printed is the album's; 0 when vorniq-cli printed none.
    return ids.empty() ? 0 : ids.front();
}

std::string AppSession::dumpLibrary() const
{
    return runTool ({ binary ("vorniq-cli"), "library", "dump", libraryFolder() });
}

void AppSession::addAnswers (const std::vector<std::string>& answers)
{
    // The whole script is read and written back with the new answers after it, one per line, so
    // answers from earlier calls stay in front.
    auto script = readTextFile (homeFolder / "prompts");

    for (auto& answer : answers)
        script += answer + "\n";

    writeTextFile (homeFolder / "prompts", script);
}

std::string AppSession::promptLog() const
{
    return readTextFile (homeFolder / "prompts.log");
}

bool AppSession::waitForPrompt (const std::string& text, int timeoutMs) const
{
    // Each look reads the whole prompt log again, every 50 ms.
    return waitUntil ([&] { return promptLog().find (text) != std::string::npos; }, timeoutMs);
}

//==============================================================================
void AppSession::startWindowManager()
{
    // One openbox per session: a running one is kept.
    if (windowManager != nullptr && windowManager->isRunning())
        return;

    // A window manager is there when the check window the root names exists: a
    // window manager that was killed leaves the root's property behind.
    auto hasWindowManager = []
    {
        std::smatch found;
        auto root = runTool ({ "/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK" });

        if (! std::regex_search (root, found, std::regex ("window id # (0x[0-9a-fA-F]+)")))
            return false;

        // The check window must also be named Openbox, so another window manager's property does
        // not count.
        return runTool ({ "/usr/bin/xprop", "-id", found[1].str(), "_NET_WM_NAME" }).find ("Openbox") != std::string::npos;
    };

    // --replace: the window manager of an earlier run may not have let go of the
    // screen yet (its end reaches the X server a moment later), and a second try when
    // the first one never took over, which a loaded machine has seen.
    ChildProgram::Options options { { "--sm-disable", "--replace" }, { { "HOME", home() } }, {}, {}, true };

    // Two attempts of up to 20 s each; each drops the openbox of the attempt before it.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        windowManager.reset();
        windowManager = std::make_unique<ChildProgram> ("/usr/bin/openbox", options);

        if (waitUntil (hasWindowManager, 20000))
            return;
    }

    // After both tries the last openbox is kept, and what it wrote to standard error goes into the
    // failure.
    ADD_FAILURE() << "openbox did not take the screen over: " << windowManager->standardError();
}

std::map<std::string, std::string> AppSession::programEnvironment() const
{
    // Every program run (start, startAgain, the agent) gets this home, runtime folder and prompt
    // script and log.
    std::map<std::string, std::string> environment {
        { "HOME", home() },
        { "XDG_RUNTIME_DIR", runtimeFolder.path() },
        { "XDG_CONFIG_HOME", homeFolder / ".config" },
        { "VORNIQ_PROMPT_SCRIPT", homeFolder / "prompts" },
        { "VORNIQ_PROMPT_LOG", homeFolder / "prompts.log" },
        { "VORNIQ_UPDATE_BASE_URL", "http://127.0.0.1:9" },
    };

    // operator[] replaces, so an extraEnvironment entry overrides even the session's own, HOME
    // included.
    for (auto& [name, value] : extraEnvironment)
        environment[name] = value;

    return environment;
}

bool AppSession::start (const std::vector<std::string>& arguments)
{
    // The window manager comes first, so the window gets framed and placed.
    startWindowManager();

    // As an ordinary user: file permissions hold for the program also when the tests
    // run as root.
    auto command = withFilePermissionsEnforced (binary ("Vorniq"), arguments);
    ChildProgram::Options options;
    options.arguments.assign (command.begin() + 1, command.end());
    options.environment = programEnvironment();

    vorniq = std::make_unique<ChildProgram> (command.front(), options);
    // waitForWindow resets the log mark and reads the content origin for this run.
    return waitForWindow();
}

void AppSession::startAgent()
{
    startWindowManager();

    // The agent starts its launch path without arguments; the launcher runs Vorniq as
    // start() would and tells the test its pid, log and exit status.
    auto stem = homeFolder / "launched";
    auto launcher = homeFolder / "launch-vorniq";
    // The launcher runs Vorniq as start() does and writes what it reports under the stem named by
    // VORNIQ_TEST_LAUNCH_STEM.
    writeTextFile (launcher, ChildProgram::launcherScript ("VORNIQ_TEST_LAUNCH_STEM",
                                                           withFilePermissionsEnforced (binary ("Vorniq"), {})));
    // permissions replaces by default, leaving the launcher readable, writable and executable by
    // its owner alone.
    std::filesystem::permissions (launcher, std::filesystem::perms::owner_all);

    // Files of an earlier launch are removed, so whatever appears under the stem comes from this
    // one.
    for (auto* ending : { ".pid", ".status", ".stderr", ".stdout" })
        std::filesystem::remove (stem + ending);

    ChildProgram::Options options;
    options.environment = programEnvironment();
    options.environment["VORNIQ_LAUNCH_PATH"] = launcher;
    options.environment["VORNIQ_TEST_LAUNCH_STEM"] = stem;
    agent = std::make_unique<ChildProgram> (binary ("VorniqStartupApp"), options);

    // Settled once it waits for signals, which it reaches only after its camera
    // watcher is set up: a camera plugged in before then would pass unseen.
    auto waiting = std::to_string (SYS_rt_sigtimedwait) + " ";
    auto syscallFile = "/proc/" + std::to_string (agent->getPid()) + "/syscall";
    // The look also ends when the agent is gone, so an agent that died fails at once rather than
    // after 30 s.
    auto settled = waitUntil ([&] { return readTextFile (syscallFile).rfind (waiting, 0) == 0 || ! agent->isRunning(); },
                              30000);
    EXPECT_TRUE (settled && agent->isRunning()) << "the agent did not settle: " << agent->standardError();
}

bool AppSession::adoptAgentsStart (int timeoutMs)
{
    // The same stem startAgent put in the agent's environment.
    vorniq = ChildProgram::adopt (homeFolder / "launched", timeoutMs);

    if (vorniq == nullptr)
    {
        ADD_FAILURE() << "the agent started no Vorniq:\n" << (agent != nullptr ? agent->standardError() : std::string());
        return false;
    }

    return waitForWindow();
}

bool AppSession::waitForWindow()
{
    // Each run's standard error starts afresh, so the mark goes back to its start and waitForLog
    // sees the whole of this run.
    logMark = 0;

    if (! vorniq->waitForStandardError ("vorniq: started", 60000))
    {
        ADD_FAILURE() << "Vorniq did not start:\n" << vorniq->standardError();
        return false;
    }

    if (! findWindow())
    {
        ADD_FAILURE() << "no Vorniq window appeared:\n" << vorniq->standardError();
        return false;
    }

    std::smatch found;
    auto text = log();

    // "window: content at 12,34" gives origin {12, 34}; without that line the origin keeps its
    // earlier value, {0, 0} at first.
    if (std::regex_search (text, found, std::regex ("window: content at (\\d+),(\\d+)")))
        origin = { std::stoi (found[1]), std::stoi (found[2]) };

    return true;
}

// Neither the window manager nor a window is waited for, and the running copy is left alone; the
// second copy is a local object, gone on return.
std::optional<int> AppSession::startAgain (const std::vector<std::string>& arguments, const std::string& workingDirectory)
{
    auto command = withFilePermissionsEnforced (binary ("Vorniq"), arguments);
    ChildProgram::Options options;
    options.arguments.assign (command.begin() + 1, command.end());
    options.environment = programEnvironment();
    options.workingDirectory = workingDirectory;
    ChildProgram later (command.front(), options);
    return later.waitForExit (30000);
}

// Finds the program's own visible window, then waits for the window manager to have framed and
// placed it before giving it the keys.
bool AppSession::findWindow()
{
    auto pid = std::to_string (vorniq->getPid());

    auto found = waitUntil ([&]
    {
        // Only visible windows of this pid titled exactly "Vorniq"; the first listed id is kept,
        // empty when none.
        auto text = runTool ({ xdotool, "search", "--onlyvisible", "--pid", pid, "--name", "^Vorniq$" });
        windowId = text.substr (0, text.find ('\n'));
        return ! windowId.empty();
    }, 30000);

    if (! found)
    {
        // What the display holds, for the failure message.
        auto any = runTool ({ xdotool, "search", "--pid", pid, "--name", "^Vorniq$" });
        ADD_FAILURE() << "no visible window of the program; its windows: [" << any << "]; "
                      << runTool ({ "/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK" })
                      << (any.empty() ? std::string() : runTool ({ "/usr/bin/xwininfo", "-id", any.substr (0, any.find ('\n')) }));
        return false;
    }

    // The window manager frames the window, then places it; clicks wait for both.
    waitUntil ([&] { return runTool ({ "/usr/bin/xprop", "-id", windowId, "_NET_FRAME_EXTENTS" }).find ("=") != std::string::npos; },
               10000);

    // Settled when x, y and width match two looks in a row, 50 ms apart, and the width is not 0;
    // the height is not compared, and running out of the 5 s is not reported.
    auto settled = windowGeometry();
    waitUntil ([&]
    {
        auto now = windowGeometry();
        auto same = now.x == settled.x && now.y == settled.y && now.width == settled.width;
        settled = now;
        return same && now.width > 0;
    }, 5000);

    // --sync waits until the window is active.
    runTool ({ xdotool, "windowactivate", "--sync", windowId }, 10000);
    return true;
}

void AppSession::quit()
{
    // An ASSERT in a void function ends quit() only, not the test that called it.
    ASSERT_NE (vorniq, nullptr);
    vorniq->sendSignal (SIGTERM);
    auto status = vorniq->waitForExit (30000);

    // Where each of its threads waits, for the failure.
    if (! status.has_value() && std::filesystem::exists ("/usr/bin/gdb"))
        ADD_FAILURE() << runTool ({ "/usr/bin/gdb", "-p", std::to_string (vorniq->getPid()), "-batch", "-ex",
                                    "thread apply all bt" }, 120000);

    ASSERT_TRUE (status.has_value()) << "Vorniq did not quit:\n" << vorniq->standardError();
    EXPECT_EQ (*status, 0) << vorniq->standardError();

    // The answers belong to the run that ended: the next run reads its script from
    // the start.
    std::filesystem::remove (homeFolder / "prompts");
}

std::string AppSession::log() const
{
    return vorniq != nullptr ? vorniq->standardError() : std::string();
}

void AppSession::markLog()
{
    // The mark is a byte offset into this run's standard error.
    logMark = log().size();
}

std::string AppSession::logSinceMark() const
{
    auto all = log();
    // Empty when nothing has come since the mark.
    return all.size() > logMark ? all.substr (logMark) : std::string();
}

bool AppSession::waitForLog (const std::string& text, int timeoutMs)
{
    return waitUntil ([&]
    {
        auto all = log();
        // The search starts at the mark, so a text that begins before the mark and ends after it
        // is not found.
        return all.size() > logMark && all.find (text, logMark) != std::string::npos;
    }, timeoutMs);
}

std::optional<std::string> AppSession::lastLogLine (const std::string& prefix) const
{
    std::istringstream lines (log());
    std::optional<std::string> last;

    // The last match wins; substr (8) drops "vorniq: ", so prefix "volume" and the line "vorniq:
    // volume 3" give "volume 3".
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("vorniq: " + prefix, 0) == 0)
            last = line.substr (8);

    return last;
}

void AppSession::activateWindow (const std::string& window)
{
    // Without --sync; the loop below checks the active window instead, and a timeout there is
    // silent.
    runTool ({ xdotool, "windowactivate", window });
    waitUntil ([&]
    {
        auto active = runTool ({ xdotool, "getactivewindow" });
        return active.substr (0, active.find ('\n')) == window;
    }, 10000);
}

std::string AppSession::waitForDialog (const std::string& title)
{
    std::string id;
    waitUntil ([&]
    {
        // The title is anchored as a regex, so regex characters in it act as pattern; after 20 s
        // the id stays empty and the steps below are skipped.
        auto found = runTool ({ xdotool, "search", "--onlyvisible", "--name", "^" + title + "$" });
        id = found.substr (0, found.find ('\n'));
        return ! id.empty();
    }, 20000);

    if (! id.empty())
    {
        // Placed by the window manager, given the keys, and painted before it is
        // clicked or pictured.
        waitUntil ([&] { return runTool ({ "/usr/bin/xprop", "-id", id, "_NET_FRAME_EXTENTS" }).find ("=") != std::string::npos; },
                   10000);

        // A dialog's window can show before its content has sized it: its size must
        // hold for a few looks in a row.
        std::string lastSize;
        int sameLooks = 0;
        waitUntil ([&]
        {
            auto size = runTool ({ xdotool, "getwindowgeometry", id });
            // Only the text from "Geometry:" on is compared, so a move alone does not break the
            // streak.
            size = size.substr (size.find ("Geometry:") == std::string::npos ? 0 : size.find ("Geometry:"));
            sameLooks = size == lastSize ? sameLooks + 1 : 0;
            lastSize = size;
            // Three equal looks after the first: four matching reads, at least 150 ms apart in
            // all.
            return sameLooks >= 3;
        }, 10000);

        activateWindow (id);
    }

    return id;
}

void AppSession::pickFromMenu (ContentPoint title, int downs)
{
    // Only a menu line logged after the click counts.
    auto before = log().size();
    click (title);
    waitUntil ([&] { return log().find ("vorniq: menu ", before) != std::string::npos; }, 10000);
    // The menu bar also makes its menus when it refreshes, so that line is a floor; the
    // menu's window appears a moment after.
    waitUntil ([] { return false; }, 400);

    // The never-true wait above is a plain pause of 400 ms; waitUntil with such a condition
    // returns false after the time.
    for (int i = 0; i < downs; ++i)
        key ("Down");

    key ("Return");
}

void AppSession::chooseInBox (ContentPoint box, int downs)
{
    click (box);
    // A pause of at least 500 ms between the click and the keys, and 300 ms after the Return.
    waitUntil ([] { return false; }, 500);

    for (int i = 0; i < downs; ++i)
        key ("Down");

    key ("Return");
    waitUntil ([] { return false; }, 300);
}

std::string AppSession::photographDialog (const std::string& window, const std::string& name)
{
    auto path = screenshotFolder() + "/" + name + ".png";
    // Retaken until the picture's standard deviation, on ImageMagick's 0 to 1 scale, is above
    // 0.05; a flat picture gives 0. After 10 s the last picture stays whatever its spread, and
    // std::stod throws on output that is not a number.
    waitUntil ([&]
    {
        runTool ({ "/usr/bin/import", "-window", window, path });
        auto spread = runTool ({ "/usr/bin/convert", path, "-format", "%[fx:standard_deviation]", "info:" });
        return ! spread.empty() && std::stod (spread) > 0.05;
    }, 10000);
    return path;
}

void AppSession::clickInWindow (const std::string& window, int x, int y)
{
    // One xdotool call: move relative to the window, wait for the move, press and release button
    // 1.
    runTool ({ xdotool, "mousemove", "--window", window, "--sync", std::to_string (x), std::to_string (y), "click", "1" });
}

bool AppSession::closeDialogWithEscape (AppSession& session, const std::string& window, const std::string& title)
{
    // The dialog is activated first so the Escape goes to it; the program's window gets the keys
    // back even when the dialog stayed.
    activateWindow (window);
    session.key ("Escape");
    auto closed = waitUntil ([&]
    {
        return runTool ({ xdotool, "search", "--onlyvisible", "--name", "^" + title + "$" }).empty();
    }, 10000);
    activateWindow (session.window());
    return closed;
}

// Returns true at once when the condition holds at first look; past the deadline it is tried once
// more, so a condition that became true during the last 50 ms sleep still counts.
bool AppSession::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return true;
}

//==============================================================================
void AppSession::moveMouse (ContentPoint point)
{
    // The pointer's location is noted after the move, for the next move's check.
    runTool (mouseMoveTo (point));
    notePointer();
}

std::vector<std::string> AppSession::mouseMoveTo (ContentPoint point)
{
    // Positions relative to the program's window: origin {0, 41} and point {70, 20} give 70,61.
    auto x = std::to_string (origin.x + point.x), y = std::to_string (origin.y + point.y);

    // xdotool's --sync waits for the pointer to move, and so waits out its own timeout
    // (15 s) when it is already there, as for a second click on the same button: then
    // it moves without waiting, which is still a move in order before the click.
    auto pointer = runTool ({ xdotool, "getmouselocation", "--shell" });
    // Only the text before "SCREEN", which keeps X= and Y=, so the comparison rests on the
    // position alone.
    pointer = pointer.substr (0, pointer.find ("SCREEN"));
    // The first move has no last point and always uses --sync; later ones skip it only for the
    // same point with the pointer still where it was left.
    auto there = lastPointerPoint.has_value() && lastPointerPoint->x == point.x && lastPointerPoint->y == point.y
                 && pointer == lastPointerLocation;
    lastPointerPoint = point;

    if (there)
        return { xdotool, "mousemove", "--window", windowId, x, y };

    return { xdotool, "mousemove", "--window", windowId, "--sync", x, y };
}

void AppSession::notePointer()
{
    // Called after each move and click, so lastPointerLocation is where the pointer ended.
    auto pointer = runTool ({ xdotool, "getmouselocation", "--shell" });
    lastPointerLocation = pointer.substr (0, pointer.find ("SCREEN"));
}

void AppSession::separateFromLastClick (ContentPoint point)
{
    // Two clicks on the same spot within the double-click time are a double click to
    // JUCE: a test's separate clicks wait that long apart, as a person's would be.
    if (lastClickPoint.has_value() && lastClickPoint->x == point.x && lastClickPoint->y == point.y)
        std::this_thread::sleep_until (lastClickTime + std::chrono::milliseconds (800));

    lastClickPoint = point;
}

void AppSession::noteClick()
{
    lastClickTime = std::chrono::steady_clock::now();
    notePointer();
}

// One xdotool chain: move, keydown each modifier, click, keyup each in the same order; {"shift"}
// gives ... keydown shift click 1 keyup shift.
void AppSession::click (ContentPoint point, int button, const std::vector<std::string>& modifiers)
{
    separateFromLastClick (point);
    auto command = mouseMoveTo (point);

    for (auto& modifier : modifiers)
        command.insert (command.end(), { "keydown", modifier });

    command.insert (command.end(), { "click", std::to_string (button) });

    for (auto& modifier : modifiers)
        command.insert (command.end(), { "keyup", modifier });

    runTool (command);
    noteClick();
}

void AppSession::doubleClick (ContentPoint point)
{
    separateFromLastClick (point);
    auto command = mouseMoveTo (point);
    // Button 1 twice, 80 ms apart, in one call; separateFromLastClick still holds it off from an
    // earlier single click on the spot.
    command.insert (command.end(), { "click", "--repeat", "2", "--delay", "80", "1" });
    runTool (command);
    noteClick();
}

bool AppSession::dropFiles (const std::vector<std::string>& files, ContentPoint point)
{
    ChildProgram::Options options;
    options.arguments = files;
    // The drag source is a local object, ended when this returns, whichever way.
    ChildProgram source (binary ("vorniq-drag-source"), options);
    std::string sourceWindow;

    if (! waitUntil ([&]
        {
            auto text = runTool ({ xdotool, "search", "--onlyvisible", "--pid", std::to_string (source.getPid()),
                                   "--name", "^Drag Source$" });
            sourceWindow = text.substr (0, text.find ('\n'));
            return ! sourceWindow.empty();
        }, 30000))
    {
        ADD_FAILURE() << "no drag source window:\n" << source.standardError();
        return false;
    }

    // Beside the program's window, not over it: the drop goes to the top window under
    // the mouse, and the press raises the drag source.
    auto target = windowGeometry();
    // To the right with a 40 px gap when that leaves 220 px up to 1920: window x 100 and width
    // 1400 give 1540, at the window's y. Width 1700 gives 1840, so x 0 and y below the window, at
    // most 980.
    auto x = target.x + target.width + 40 <= 1920 - 220 ? target.x + target.width + 40 : 0;
    auto y = x == 0 ? std::min (target.y + target.height + 40, 1200 - 220) : target.y;
    runTool ({ xdotool, "windowmove", "--sync", sourceWindow, std::to_string (x), std::to_string (y) });

    auto printed = [&source] (const std::string& text) { return source.standardOutput().find (text) != std::string::npos; };

    runTool ({ xdotool, "mousemove", "--window", sourceWindow, "--sync", "100", "100", "mousedown", "1" });
    // Each look moves the pointer 3 px more to the right of 100: after four looks it is at 112.
    auto step = 0;

    if (! waitUntil ([&]
        {
            ++step;
            runTool ({ xdotool, "mousemove", "--window", sourceWindow, "--sync", std::to_string (100 + 3 * step), "100" });
            return printed ("drag started");
        }, 10000))
    {
        // The button is released, so it is not left held for what follows.
        runTool ({ xdotool, "mouseup", "1" });
        ADD_FAILURE() << "the drag did not start:\n" << source.standardError();
        return false;
    }

    // Over the window, moving a pixel at a time until the program has looked at the
    // files and taken the drag; its answer reaches the drag source before the release.
    auto logged = log().size();
    // wiggle alternates the x offset 0, 1, 0, 1, so each look is a real move over the same spot.
    auto wiggle = 0;
    auto taken = waitUntil ([&]
    {
        runTool ({ xdotool, "mousemove", "--window", windowId, "--sync", std::to_string (origin.x + point.x + (wiggle++ % 2)),
                   std::to_string (origin.y + point.y) });
        // Both texts must come after the offset taken before the moves, but not on the same line.
        return log().find ("file drag of", logged) != std::string::npos
               && log().find (": taken", logged) != std::string::npos;
    }, 15000);

    // A last move 2 px right and down of the point, then the release.
    runTool ({ xdotool, "mousemove", "--window", windowId, "--sync", std::to_string (origin.x + point.x + 2),
               std::to_string (origin.y + point.y + 2) });
    runTool ({ xdotool, "mouseup", "1" });

    if (! taken)
    {
        ADD_FAILURE() << "the program did not take the drag:\n" << log();
        return false;
    }

    // Up to 30 s for the drag source to print that the drop was answered.
    if (! waitUntil ([&] { return printed ("drag finished"); }, 30000))
    {
        ADD_FAILURE() << "the drop was not answered:\n" << source.standardOutput() << source.standardError();
        return false;
    }

    return true;
}

void AppSession::key (const std::string& keys)
{
    // --clearmodifiers releases modifiers held at the time for the keys and presses them again
    // after.
    runTool ({ xdotool, "key", "--clearmodifiers", keys });
}

void AppSession::type (const std::string& text)
{
    // 20 ms between characters.
    runTool ({ xdotool, "type", "--clearmodifiers", "--delay", "20", text });
}

AppSession::Geometry AppSession::windowGeometry() const
{
    Geometry geometry;
    // Lines X=, Y=, WIDTH= and HEIGHT= of the --shell output; one that is missing leaves its field
    // 0, so empty output gives all four 0, which findWindow's width check relies on.
    std::istringstream lines (runTool ({ xdotool, "getwindowgeometry", "--shell", windowId }));

    for (std::string line; std::getline (lines, line);)
    {
        auto value = [&] { return std::stoi (line.substr (line.find ('=') + 1)); };
        if (line.rfind ("X=", 0) == 0) geometry.x = value();
        if (line.rfind ("Y=", 0) == 0) geometry.y = value();
        if (line.rfind ("WIDTH=", 0) == 0) geometry.width = value();
        if (line.rfind ("HEIGHT=", 0) == 0) geometry.height = value();
    }

    return geometry;
}

std::string AppSession::screenshot (const std::string& name)
{
    // The screen where the window and its frame are, so that menus and pop-ups (windows
    // of their own) are in the picture too.
    auto folder = std::string (VORNIQ_SCREENSHOT_DIR) + "/" + screenshotArea;
    std::filesystem::create_directories (folder);
    auto path = folder + "/" + name + ".png";
    auto client = windowGeometry();
    int left = 0, right = 0, top = 0, bottom = 0;
    auto extents = runTool ({ "/usr/bin/xprop", "-id", windowId, "_NET_FRAME_EXTENTS" });
    std::smatch found;

    // _NET_FRAME_EXTENTS lists left, right, top, bottom; without the property the frame counts as
    // 0 on every side and the crop is the window's inside.
    if (std::regex_search (extents, found, std::regex ("= (\\d+), (\\d+), (\\d+), (\\d+)")))
    {
        left = std::stoi (found[1]);
        right = std::stoi (found[2]);
        top = std::stoi (found[3]);
        bottom = std::stoi (found[4]);
    }

    // Client at 10,30 of size 800x600 with extents 1, 1, 24, 1 gives the crop 802x625+9+6.
    auto x = std::max (0, client.x - left), y = std::max (0, client.y - top);
    auto crop = std::to_string (client.width + left + right) + "x" + std::to_string (client.height + top + bottom)
                + "+" + std::to_string (x) + "+" + std::to_string (y);
    // Taken from the root window so windows above it (menus, pop-ups) show; +repage drops the
    // crop's offset from the PNG.
    runTool ({ "/usr/bin/import", "-window", "root", "-crop", crop, "+repage", path });
    return path;
}

std::string AppSession::grabWindow (const std::string& path)
{
    // The window alone, without the frame.
    runTool ({ "/usr/bin/import", "-window", windowId, path });
    return path;
}

//==============================================================================
std::vector<std::string> AppSession::jackPorts() const
{
    std::vector<std::string> ports;
    std::istringstream lines (runTool ({ "/usr/bin/jack_lsp" }));

    // jack_lsp prints one port name per line; only those starting with "Vorniq:" are kept, in the
    // order printed.
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("Vorniq:", 0) == 0)
            ports.push_back (line);

    return ports;
}

double AppSession::recordOutputLevel (double seconds)
{
    auto ports = jackPorts();

    if (ports.empty())
        return -1.0;

    auto recording = homeFolder / "recording.wav";
    // The old recording goes first, so a failed recording cannot be read in place of a new one.
    std::filesystem::remove (recording);

    std::vector<std::string> command { "/usr/bin/jack_rec", "-f", recording, "-d", std::to_string (seconds) };
    command.insert (command.end(), ports.begin(), ports.end());
    // Timeout of the recording time plus 30 s: 2.5 s gives 32500 ms.
    runTool (command, (int) (seconds * 1000) + 30000);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (recording)), true));

    // -1 also when the file holds no samples.
    if (reader == nullptr || reader->lengthInSamples == 0)
        return -1.0;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);

    // RMS over every sample of every channel: the square root of the mean square. Silence gives 0,
    // a full-scale square wave 1.
    double sum = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return std::sqrt (sum / (double) (buffer.getNumChannels() * buffer.getNumSamples()));
}

//==============================================================================
double picturePsnr (const std::string& a, const std::string& b)
{
    ChildProgram::Options options;
    options.arguments = { "-metric", "PSNR", a, b, "null:" };
    ChildProgram compare ("/usr/bin/compare", options);
    // compare exits non-zero when the pictures differ, so its status is not checked, and a timeout
    // leaves whatever it printed.
    compare.waitForExit (30000);

    // compare prints the figure on standard error; "inf" for identical pictures.
    auto text = compare.standardError();

    // A fixed large value stands for identical pictures.
    if (text.rfind ("inf", 0) == 0)
        return 1000.0;

    try
    {
        // std::stod reads the leading number and ignores what follows; -1 when the text does not
        // start with one.
        return std::stod (text);
    }
    catch (...)
    {
        return -1.0;
    }
}

bool cropAndScale (const std::string& in, int x, int y, int w, int h, int outWidth, int outHeight,
                   const std::string& out)
{
    // ImageMagick geometry WxH+X+Y: x 10, y 20, w 100, h 50 give "100x50+10+20".
    auto geometry = std::to_string (w) + "x" + std::to_string (h) + "+" + std::to_string (x) + "+" + std::to_string (y);
    // "!" forces the exact size, whatever the aspect ratio.
    auto size = std::to_string (outWidth) + "x" + std::to_string (outHeight) + "!";
    ChildProgram::Options options;
    options.arguments = { in, "-crop", geometry, "+repage", "-filter", "box", "-resize", size, "-alpha", "off", out };
    ChildProgram convert ("/usr/bin/convert", options);
    auto status = convert.waitForExit (30000);
    // False also when convert did not end within 30 s.
    return status.has_value() && *status == 0;
}

//==============================================================================
ContentPoint tileCentre (int index)
{
    constexpr int gridTop = 41 + 50;
    // Eight tiles a row, 130 px apart, rows 96 px apart: index 0 gives (70, 144), index 9 (column
    // 1, row 1) gives (200, 240).
    return { 10 + 130 * (index % 8) + 60, gridTop + 10 + 96 * (index / 8) + 43 };
}

std::string readFile (const std::string& path)
{
    return readTextFile (path);
}

std::vector<std::string> namesInLibraryDump (const std::string& dump, const std::string& section)
{
    // The section is found by its quoted name; none gives an empty list.
    auto start = dump.find ("\"" + section + "\"");

    if (start == std::string::npos)
        return {};

    // "Assets" ends where "Albums" begins, or at the end of the dump when there is none; any other
    // section runs to the end.
    auto end = section == "Assets" ? dump.find ("\"Albums\"") : std::string::npos;
    auto part = dump.substr (start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> names;
    std::regex name ("\"name\": \"([^\"]*)\"");

    // Every "name" entry in that part, in the order the dump has them.
    for (std::sregex_iterator it (part.begin(), part.end(), name), last; it != last; ++it)
        names.push_back ((*it)[1]);

    return names;
}
