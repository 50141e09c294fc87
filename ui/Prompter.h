// Every question or notice the program puts to the user goes through one Prompter,
// so that a test can answer from a script while the rest of the flow runs for real.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    Shows alerts, asks questions, picks files and runs dialog windows. The installed
    prompter is JUCE's own windows, unless the environment variable
    VORNIQ_PROMPT_SCRIPT names a script of answers (tests).

    Every member but showInfoAsync is modal: it returns once the user has answered.
    Texts arrive translated; the prompter translates nothing itself. Message thread.
*/
class Prompter
{
public:
    virtual ~Prompter() = default;

    /** A non-blocking information box with a single "OK" button, attached to no
        component. Message thread (or any thread holding the MessageManagerLock). */
    virtual void showInfoAsync (const juce::String& title, const juce::String& message) = 0;

    /** A modal box with one "OK" button. */
    virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message) = 0;

    /** A modal box with the given buttons, left to right, none with a shortcut key;
        returns the index of the button chosen, or -1 when the box was dismissed
        (Escape, or the program quitting). */
    virtual int askButtons (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                            const juce::StringArray& buttons) = 0;

    /** What askText shows. */
    struct TextQuestion
    {
        juce::String title, message;
        juce::String editorName;            ///< the text editor's component name
        juce::String editorLabel;           ///< the caption beside the editor
        juce::String initialText;
        juce::String okText, cancelText;
        bool returnKeyConfirms = true;      ///< false leaves the Return key to the input method
    };

    /** A modal box with a text editor, OK (result 1) and Cancel (Escape); the
        editor's text when OK was chosen, nothing otherwise. */
    virtual std::optional<juce::String> askText (const TextQuestion& question) = 0;

    /** A file chooser for existing files matching patterns ("*.wav;*.mov"): the
        files chosen (one at most unless several), or none when cancelled. */
    virtual juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                                       bool several) = 0;

    /** A file chooser for a file to write, starting at initialFile, that asks before
        an existing file is replaced; nothing when cancelled. */
    virtual std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                        const juce::String& patterns) = 0;

    /** A folder chooser starting from no particular folder: the folder chosen, or
        nothing when cancelled. */
    virtual std::optional<juce::File> chooseFolder (const juce::String& title) = 0;

    /** Runs content (not owned; it stays the caller's) in a modal dialog window with
        the title, of the content's size, not resizable, closed by Escape; returns the result the content
        ended the modal state with, or 0 when the window was closed. */
    virtual int runDialog (const juce::String& title, juce::Component& content) = 0;

    /** Shows content in a modal dialog window with the title, of the content's size,
        not resizable, closed by Escape or its close button, and returns at once; the window owns the content
        and deletes itself when closed. */
    virtual void showPanel (const juce::String& title, std::unique_ptr<juce::Component> content) = 0;
};

/** The process's prompter. Message thread (or a thread holding the MessageManagerLock). */
Prompter& getPrompter();

/** Replaces the process's prompter (tests). Passing null restores the default. Message thread. */
void setPrompter (std::unique_ptr<Prompter> replacement);

/** The prompter of JUCE's own windows. */
std::unique_ptr<Prompter> makeWindowPrompter();

/**
    A prompter that answers from a script instead of asking a person. Every prompt
    is appended as one line to the log file named by VORNIQ_PROMPT_LOG (or the
    script file's name plus ".log"): the kind ("info", "message", "buttons", "text",
    "open", "save", "folder", "dialog", "panel"), the title and the message, separated by tabs,
    then for some kinds what was offered (the buttons, the initial text, the
    patterns; for dialogs and panels the texts of their labels and the state of
    their controls, "<name>=<value>" separated by " | "). Panels are then shown for
    real; messages and information boxes are only recorded.
    Then, for the prompts that ask, one more line: "answer<TAB>" and what it answered.

    The prompts that ask take their answers in order from the script, one a line;
    the script is read again at every prompt, so a test may append answers while the
    program runs. A prompt without an answer left is dismissed (Cancel). Answers:
    - buttons: the text of a button offered, or its index;
    - text: the text to enter (an empty line enters nothing), or "@cancel";
    - open: paths separated by tabs, or an empty line to cancel;
    - save: a path, or an empty line to cancel;
    - folder: a path, or an empty line to cancel;
    - dialog: tab-separated settings of the dialog's controls, each "<name>=<value>":
      a combo box or button found by its component name or its text (a combo box
      takes an item id, a button "on" or "off"), and "result=<n>" for the result the
      dialog ends with (default 0);
    - "@show", for any kind: the real window is shown instead (a test can then look
      at it and answer it with the mouse and keys).
*/
class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter (const juce::File& script, const juce::File& log);

    void showInfoAsync (const juce::String& title, const juce::String& message) override;
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    int askButtons (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                    const juce::StringArray& buttons) override;
    std::optional<juce::String> askText (const TextQuestion& question) override;
    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                               bool several) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                const juce::String& patterns) override;
    std::optional<juce::File> chooseFolder (const juce::String& title) override;
    int runDialog (const juce::String& title, juce::Component& content) override;
    void showPanel (const juce::String& title, std::unique_ptr<juce::Component> content) override;

    /** The next answer of the script, or nothing when it has none left. */
    std::optional<juce::String> nextAnswer();

private:
    void record (const juce::String& kind, const juce::String& title, const juce::String& message,
                 const juce::String& offered = {});
    void recordAnswer (const juce::String& answer);
    static bool isShowRequest (const std::optional<juce::String>& answer);

    juce::File scriptFile, logFile;
    int nextAnswerIndex = 0;
    std::unique_ptr<Prompter> windows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedPrompter)
};
