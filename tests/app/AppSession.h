// The real program driven through its window, as a person would use it: started in a
// scratch home with a library of its own, clicked and typed at with xdotool under a
// window manager, photographed with ImageMagick, heard at its JACK ports, and its
// questions answered by the scripted prompter.
#pragma once

#include "ChildProgram.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** A point in the content component's coordinates. */
struct ContentPoint
{
    int x = 0, y = 0;
};

/**
    One run (or several, one after the other) of Vorniq in a home folder of its own.
    The test display and the JACK server are the ones tools/headless-session set up;
    each session runs its own openbox. Main test thread only.
*/
class AppSession
{
public:
    AppSession();
    ~AppSession();

    //==============================================================================
    /** The scratch home and the library folder the settings name ("<home>/Library/"). */
    std::string home() const                    { return homeFolder.path(); }
    std::string libraryFolder() const           { return homeFolder / "Library/"; }

    /** Writes the settings file with these keys (libraryPath is always added). */
    void writeSettings (const std::map<std::string, std::string>& values = {});

    /** A setting as the settings file holds it now, or "<absent>". */
    std::string setting (const std::string& key) const;

    /** Adds media files to the library with vorniq-cli; returns their ids in order. */
    std::vector<int> addToLibrary (const std::vector<std::string>& mediaFiles);

    /** Makes an album with vorniq-cli; returns its id. */
    int addAlbum (const std::string& name, const std::vector<int>& members);

    /** What `vorniq-cli library dump` prints for the library folder. */
    std::string dumpLibrary() const;

    /** Answers for the scripted prompter, appended to its script. */
    void addAnswers (const std::vector<std::string>& answers);

    /** What the scripted prompter has recorded so far. */
    std::string promptLog() const;

    /** Waits until the prompt log holds text. */
    bool waitForPrompt (const std::string& text, int timeoutMs = 20000) const;

    /** Environment entries of the next start (on top of the session's own). */
    std::map<std::string, std::string> extraEnvironment;

    //==============================================================================
    /** Starts Vorniq and waits until its window is up and placed; false (with the
        reason added to the test's failure) when it did not come up. */
    bool start (const std::vector<std::string>& arguments = {});

    /** Starts the launcher agent as a login does, its launch path set to a launcher
        that runs Vorniq as start() does (in this session's home and environment). */
    void startAgent();

    /** Waits until the agent has started Vorniq and its window is up and placed; from
        then on the session drives that copy as one of its own. */
    bool adoptAgentsStart (int timeoutMs = 60000);

    /** Starts Vorniq once more, as the desktop does beside the running copy, in the
        same environment (and workingDirectory, when given), and waits for it to end:
        its exit status, or nothing when it did not end within 30 s. */
    std::optional<int> startAgain (const std::vector<std::string>& arguments,
                                   const std::string& workingDirectory = {});

    /** Quits as the desktop does (SIGTERM) and expects an orderly end with status 0. */
    void quit();

    /** The running program, or null. */
    ChildProgram* program()                     { return vorniq.get(); }

    /** Everything the program wrote to standard error (its debug log), this run. */
    std::string log() const;

    /** Waits until the debug log of this run holds text, counting only what came after
        the mark (see markLog). */
    bool waitForLog (const std::string& text, int timeoutMs = 20000);

    /** From now on waitForLog looks only at what comes next. */
    void markLog();

    /** What the debug log got since the mark. */
    std::string logSinceMark() const;

    /** The last line of the debug log that starts with prefix (after "vorniq: "), or
        nothing. */
    std::optional<std::string> lastLogLine (const std::string& prefix) const;

    //==============================================================================
    /** The X window of the program. */
    const std::string& window() const           { return windowId; }

    /** Where the content component lies in the window, as the program logged it. */
    ContentPoint contentOrigin() const          { return origin; }

    /** Mouse actions at a point of the content. Modifiers are xdotool key names
        ("shift", "ctrl"). */
    void click (ContentPoint point, int button = 1, const std::vector<std::string>& modifiers = {});
    void doubleClick (ContentPoint point);
    void moveMouse (ContentPoint point);

    /** Drags files out of another program onto a point of the content and drops them
        there, with the X drag-and-drop protocol: vorniq-drag-source offers them, the
        mouse is pressed on it, moved over the window until the program takes the drag,
        and released. True when the drag source saw the drop answered. */
    bool dropFiles (const std::vector<std::string>& files, ContentPoint point);

    /** Opens the menu of the window's menu bar whose title is at a point and picks the
        item downs below its first with the keys, once the program has made a menu
        after the click (it logs what a menu offers) and a moment more. */
    void pickFromMenu (ContentPoint title, int downs);

    /** Opens the combo box at a point and picks the item downs below the chosen one
        with the keys. */
    void chooseInBox (ContentPoint box, int downs);

    /** Presses and releases keys (xdotool names: "space", "Right", "ctrl+i", "F11"). */
    void key (const std::string& keys);

    /** Types text into whatever holds the keyboard focus. */
    void type (const std::string& text);

    /** The window's geometry on the screen. */
    struct Geometry { int x = 0, y = 0, width = 0, height = 0; };
    Geometry windowGeometry() const;

    /** Saves a picture of the window (with the frame the window manager drew) under
        <build>/screenshots/<screenshotArea>/<name>.png and returns its path. */
    std::string screenshot (const std::string& name);

    /** The folder below <build>/screenshots that screenshot() writes to. */
    std::string screenshotArea = "app";

    /** Saves a picture of the window's inside only, to a path. */
    std::string grabWindow (const std::string& path);

    /** Dialog windows of the program (panels, the save dialog, questions shown for
        real): the visible window with that title once it is placed by the window
        manager and has the keys, or nothing after 20 s. */
    static std::string waitForDialog (const std::string& title);

    /** A picture of a dialog window alone, under <build>/screenshots/app/<name>.png,
        taken once it has drawn its content (a window not yet drawn is one flat
        colour); returns its path. */
    static std::string photographDialog (const std::string& window, const std::string& name);

    /** Asks the window manager to give window the keys, and waits until it has. */
    static void activateWindow (const std::string& window);

    /** A click at a point of a window's own coordinates. */
    static void clickInWindow (const std::string& window, int x, int y);

    /** Escape in the dialog, as a person would press it; true once it has gone. The
        program's window gets the keys back. */
    static bool closeDialogWithEscape (AppSession& session, const std::string& window, const std::string& title);

    /** Waits until condition() holds, looking every 50 ms. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

    //==============================================================================
    /** The program's JACK output ports ("Vorniq:out_1" ...), empty when it has none. */
    std::vector<std::string> jackPorts() const;

    /** Records the program's output ports for seconds and returns the RMS level of the
        recording (both channels), or a negative value when nothing could be recorded. */
    double recordOutputLevel (double seconds);

    /** Runs a tool and returns what it printed on standard output. */
    static std::string runTool (const std::vector<std::string>& command, int timeoutMs = 30000);

    /** The build's programs and test media. */
    static std::string binary (const std::string& name);
    static std::string testMedia (const std::string& name);
    static std::string screenshotFolder();

private:
    std::map<std::string, std::string> programEnvironment() const;
    std::vector<std::string> mouseMoveTo (ContentPoint point);
    void notePointer();
    void separateFromLastClick (ContentPoint point);
    void noteClick();
    bool waitForWindow();
    bool findWindow();
    void startWindowManager();

    ScratchFolder homeFolder, runtimeFolder;
    std::unique_ptr<ChildProgram> windowManager;
    std::unique_ptr<ChildProgram> vorniq, agent;
    std::string windowId;
    ContentPoint origin;
    std::optional<ContentPoint> lastPointerPoint;   ///< where the last move went, and
    std::string lastPointerLocation;               ///< where the pointer was after it
    std::optional<ContentPoint> lastClickPoint;
    std::chrono::steady_clock::time_point lastClickTime;
    size_t logMark = 0;
};

/** The centre of the index-th tile of the grid at its first zoom (120 wide, eight a
    row), in the content's coordinates. */
ContentPoint tileCentre (int index);

/** A file's bytes, or nothing when it cannot be read. */
std::string readFile (const std::string& path);

/** The names of a library's files ("Assets") or albums ("Albums"), in order, as
    `vorniq-cli library dump` lists them. */
std::vector<std::string> namesInLibraryDump (const std::string& dump, const std::string& section);

/** The PSNR of two pictures of the same size in dB (ImageMagick's compare); a large
    value for identical pictures, a negative one when they cannot be compared. */
double picturePsnr (const std::string& a, const std::string& b);

/** Crops a picture to a rectangle and scales it to width x height with an area
    filter, writing out; false when ImageMagick failed. */
bool cropAndScale (const std::string& in, int x, int y, int w, int h, int outWidth, int outHeight,
                   const std::string& out);
