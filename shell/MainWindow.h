// The program's one document window: its look, size limits, title bar and menus,
// the command keys, and the relay of the camera folder to the content component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/**
    The main window. Its menu bar, inside the window (Linux desktops have no global
    one), holds "File", "Edit" and "Help " with the application's commands; the
    command manager's key mappings listen to every key the window gets. Message
    thread, except setCameraFolder, which the application also calls from there.
*/
class MainWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel
{
public:
    /** Builds, centres and shows the window with its content. Message thread. */
    explicit MainWindow (const juce::String& name);

    ~MainWindow() override;

    /** Stores folder as the camera folder and tells the content component. Message thread. */
    void setCameraFolder (const juce::File& folder);

    /** Remembers the position and tells the content component, which children are
        not told by the framework when only the top-level window moves. */
    void moved() override;

    /** The first time after the window is shown, lets the native window keep its
        size limits from then on. */
    void broughtToFront() override;

    /** Paints the background; the first time, gives the window manager the window's
        placement and limits once more. */
    void paint (juce::Graphics& g) override;

    /** Asks the application to quit as File > Quit does: modal windows closed
        first, then unsaved edits asked about. */
    void closeButtonPressed() override;

    /** The content component, which lives as long as the window. */
    MainContentComponent* getContent() const;

    /** "File", "Edit" and "Help " (translated). */
    juce::StringArray getMenuBarNames() override;

    /** The commands of a menu: File: Export Snapshot, Properties, then Quit; Edit: Set
        Posterframe, Rename, then Preferences...; Help: the help, then About. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Nothing: the command manager runs the commands of the items. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The menu bar stays at the top in full-screen mode too, above the content (JUCE
        hides it): the menus and their ticks remain where they were. */
    void resized() override;
    juce::BorderSize<int> getContentComponentBorder() override;

private:
    // Placement and size limits, together, for the window manager.
    void giveWindowManagerHints();

    // A window that has just appeared elsewhere than it asked to be (placed by a
    // window manager that read the hints too early, or moved by JUCE to a position it
    // read while the window was being set up) goes where it asked. Called only as the
    // window first appears, never after the user can have moved it.
    void returnToOpeningPlace();

    juce::Rectangle<int> openingBounds;
    juce::String fileMenuTitle, editMenuTitle, helpMenuTitle;

    bool shown = false, placed = false, painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
