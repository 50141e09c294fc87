/*
 * Supplies the program's Prompter. WindowPrompter shows JUCE alert windows, file choosers and
 * dialog windows. ScriptedPrompter, chosen when VORNIQ_PROMPT_SCRIPT is set, answers each prompt
 * from the next line of a script file, appends the question and answer to a tab-separated log, and
 * hands a prompt to its WindowPrompter when the line is "@show". getPrompter creates the default
 * on first use in a function-static slot, and setPrompter replaces it. describe and findControl
 * walk a dialog's component tree, to log what it shows and to set controls named in a script line.
 */
#include "ui/Prompter.h"
#include "base/ThreadRules.h"

namespace
{
    class WindowPrompter : public Prompter
    {
    public:
        void showInfoAsync (const juce::String& title, const juce::String& message) override
        {
            // The call returns at once: there is no callback, and nothing waits for OK.
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message,
                                                    juce::translate ("OK"), nullptr);
        }

        void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
        {
            juce::AlertWindow::showMessageBox (icon, title, message, juce::translate ("OK"));
        }

        int askButtons (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                        const juce::StringArray& buttons) override
        {
            juce::AlertWindow window (title, message, icon);

            // Result 0 is what Escape gives, so the buttons count from 1.
            for (int i = 0; i < buttons.size(); ++i)
                window.addButton (buttons[i], i + 1);

            // With three buttons, clicking the second gives 2, which becomes index 1; Escape's 0
            // becomes -1.
            return window.runModalLoop() - 1;
        }

        std::optional<juce::String> askText (const TextQuestion& question) override
        {
            juce::AlertWindow window (question.title, question.message, juce::MessageBoxIconType::NoIcon);
            window.addTextEditor (question.editorName, question.initialText, question.editorLabel);
            // OK gives 1 and Cancel gives 0; Return confirms only when the question asks for it,
            // while Escape always cancels.
            window.addButton (question.okText, 1,
                              question.returnKeyConfirms ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress());
            window.addButton (question.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

            // Selecting all the text means typing replaces the initial text instead of adding to
            // it.
            if (auto* editor = window.getTextEditor (question.editorName))
                editor->selectAll();

            // Cancel, Escape or closing the window all give something other than 1, and so no
            // text.
            if (window.runModalLoop() != 1)
                return std::nullopt;

            return window.getTextEditorContents (question.editorName);
        }

        juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                                   bool several) override
        {
            // JUCE's own chooser: the desktop's native ones are not JUCE's to drive.
            juce::FileChooser chooser (title, juce::File(), patterns, false);

            // Either kind of browse returning false gives an empty array.
            if (! (several ? chooser.browseForMultipleFilesToOpen() : chooser.browseForFileToOpen()))
                return {};

            return chooser.getResults();
        }

        std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                    const juce::String& patterns) override
        {
            juce::FileChooser chooser (title, initialFile, patterns, false);

            // The true argument makes JUCE ask before overwriting an existing file.
            if (! chooser.browseForFileToSave (true))
                return std::nullopt;

            return chooser.getResult();
        }

        std::optional<juce::File> chooseFolder (const juce::String& title) override
        {
            juce::FileChooser chooser (title, juce::File(), {}, false);

            if (! chooser.browseForDirectory())
                return std::nullopt;

            return chooser.getResult();
        }

        int runDialog (const juce::String& title, juce::Component& content) override
        {
            // The content stays the caller's; the window is modal, is deleted when dismissed, and
            // the loop returns its exit value.
            return openDialog (title, &content, false)->runModalLoop();
        }

        void showPanel (const juce::String& title, std::unique_ptr<juce::Component> content) override
        {
            // Ownership passes to the window, and the call returns without waiting.
            openDialog (title, content.release(), true);
        }

    private:
        // A dialog window as JUCE's LaunchOptions::launchAsync opens one (modal, deleted
        // when dismissed, not resizable), but with the window manager's title bar from
        // the start: JUCE's own window sizes itself for a title bar and border of its
        // own before it switches, and the content is then stretched over the rest.
        class PanelWindow : public juce::DialogWindow
        {
        public:
            // The colour is LaunchOptions' default dialog background; Escape triggers the close
            // button and the window is added to the desktop.
            PanelWindow (const juce::String& title, juce::Component* content, bool owned)
                : juce::DialogWindow (title, juce::DialogWindow::LaunchOptions().dialogBackgroundColour, true, true)
            {
                // The native title bar is set before the content, so fitting the window to the
                // content already counts that frame.
                setUsingNativeTitleBar (true);

                if (owned)
                    setContentOwned (content, true);
                else
                    setContentNonOwned (content, true);

                // Passing nullptr centres the window on the screen.
                centreAroundComponent (nullptr, getWidth(), getHeight());
                setResizable (false, false);
                // asked stays empty until here, so resizes that happen during construction return
                // early in resized.
                asked = getBounds();
            }

            // Now and then the window manager takes a new window over at a size of its
            // own (openbox: 128 x 128 in the screen's corner) before it reads the one
            // asked for. A dialog cannot be resized, so any other size is that: it goes
            // back to the size and place it asked for, a few times at most.
            void resized() override
            {
                juce::DialogWindow::resized();

                auto sizeKept = getWidth() == asked.getWidth() && getHeight() == asked.getHeight();

                // Restoring is queued rather than done here, at most three times per window; for
                // example, asked is 400 by 300 and the window manager gives 128 by 128.
                // SafePointer drops the call if the window was deleted first.
                if (asked.isEmpty() || sizeKept || restorations >= maxRestorations)
                    return;

                ++restorations;
                juce::MessageManager::callAsync ([window = SafePointer<PanelWindow> (this)]
                {
                    if (window != nullptr)
                        window->setBounds (window->asked);
                });
            }

            void closeButtonPressed() override
            {
                setVisible (false);
            }

        private:
            static constexpr int maxRestorations = 3;
            juce::Rectangle<int> asked;
            int restorations = 0;
        };

        static juce::DialogWindow* openDialog (const juce::String& title, juce::Component* content, bool owned)
        {
            // The window is allocated with no owner: the third argument of enterModalState makes
            // it deleted when dismissed.
            auto* window = new PanelWindow (title, content, owned);
            window->enterModalState (true, nullptr, true);
            return window;
        }
    };

    std::unique_ptr<Prompter> makeDefaultPrompter()
    {
        // An unset or empty variable gives the window prompter; the log defaults to the script's
        // path with ".log" added.
        auto script = juce::SystemStats::getEnvironmentVariable ("VORNIQ_PROMPT_SCRIPT", {});

        if (script.isEmpty())
            return makeWindowPrompter();

        auto log = juce::SystemStats::getEnvironmentVariable ("VORNIQ_PROMPT_LOG", script + ".log");
        return std::make_unique<ScriptedPrompter> (juce::File (script), juce::File (log));
    }

    std::unique_ptr<Prompter>& currentPrompter()
    {
        // The slot starts empty, getPrompter fills it on first use, and setPrompter replaces it,
        // destroying the old prompter.
        static std::unique_ptr<Prompter> prompter;
        return prompter;
    }

    // One line of the log holds one field per tab.
    juce::String escapeField (const juce::String& text)
    {
        // Backslashes are escaped first so the escapes added afterwards are not doubled; a title
        // holding "a", a tab and "b" becomes a, backslash, t, b.
        return text.replace ("\\", "\\\\").replace ("\t", "\\t").replace ("\n", "\\n").replace ("\r", "\\r");
    }

    // What a dialog or a panel shows, in child order: the labels' texts and the
    // controls' states, for the log.
    void describeControls (juce::Component& component, juce::StringArray& out)
    {
        // Invisible children are skipped along with their subtrees. Labels, combo boxes and
        // buttons are reported without descending into them, giving entries such as "Mute=on" or
        // "Quality=2"; any other component is searched recursively.
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* label = dynamic_cast<juce::Label*> (child))
                out.add (label->getText());
            else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                out.add (box->getName() + "=" + juce::String (box->getSelectedId()));
            else if (auto* button = dynamic_cast<juce::Button*> (child))
                out.add (button->getName() + "=" + (button->getToggleState() ? "on" : "off"));
            else
                describeControls (*child, out);
        }
    }

    juce::String describe (juce::Component& component)
    {
        juce::StringArray texts;
        describeControls (component, texts);
        return texts.joinIntoString (" | ");
    }

    // Finds a control of the dialog by component name or by button text.
    juce::Component* findControl (juce::Component& component, const juce::String& name)
    {
        // The search is depth-first and returns the first match in child order: a component's
        // name, or for buttons their text as well.
        for (auto* child : component.getChildren())
        {
            auto* button = dynamic_cast<juce::Button*> (child);

            if (child->getName() == name || (button != nullptr && button->getButtonText() == name))
                return child;

            if (auto* found = findControl (*child, name))
                return found;
        }

        return nullptr;
    }
}

std::unique_ptr<Prompter> makeWindowPrompter()
{
    return std::make_unique<WindowPrompter>();
}

Prompter& getPrompter()
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    auto& prompter = currentPrompter();

    if (prompter == nullptr)
        prompter = makeDefaultPrompter();

    return *prompter;
}

void setPrompter (std::unique_ptr<Prompter> replacement)
{
    VQ_ASSERT_MESSAGE_THREAD;
    currentPrompter() = std::move (replacement);
}

//==============================================================================
ScriptedPrompter::ScriptedPrompter (const juce::File& script, const juce::File& log)
    : scriptFile (script), logFile (log), windows (makeWindowPrompter())
{
}

void ScriptedPrompter::showInfoAsync (const juce::String& title, const juce::String& message)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;
    // Only the prompt is logged: no answer line is read and nothing is shown.
    record ("info", title, message);
}

void ScriptedPrompter::showMessage (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("message", title, message);
}

int ScriptedPrompter::askButtons (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::StringArray& buttons)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("buttons", title, message, buttons.joinIntoString (" | "));
    auto answer = nextAnswer();

    if (isShowRequest (answer))
    {
        auto chosen = windows->askButtons (icon, title, message, buttons);
        // For -1 (Escape), buttons[-1] is JUCE's empty string, so an empty answer is logged.
        recordAnswer (buttons[chosen]);
        return chosen;
    }

    // An answer matching a button's text wins. Otherwise an all-digit line is taken as an index
    // clamped to -1 up to size minus 1. With buttons OK | Cancel, "Cancel" gives 1, "7" clamps to
    // 1, and "x" or a script with no lines left gives -1, logged as dismissed.
    auto chosen = answer.has_value() ? buttons.indexOf (*answer) : -1;

    if (chosen < 0 && answer.has_value() && answer->containsOnly ("0123456789") && answer->isNotEmpty())
        chosen = juce::jlimit (-1, buttons.size() - 1, answer->getIntValue());

    recordAnswer (chosen >= 0 ? buttons[chosen] : juce::String ("(dismissed)"));
    return chosen;
}

std::optional<juce::String> ScriptedPrompter::askText (const TextQuestion& question)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("text", question.title, question.message, question.initialText);
    auto answer = nextAnswer();

    if (isShowRequest (answer))
    {
        auto text = windows->askText (question);
        recordAnswer (text.value_or ("(cancelled)"));
        return text;
    }

    // A missing line or "@cancel" cancels; any other line, even an empty one, is the typed text.
    if (! answer.has_value() || *answer == "@cancel")
    {
        recordAnswer ("(cancelled)");
        return std::nullopt;
    }

    recordAnswer (*answer);
    return answer;
}

juce::Array<juce::File> ScriptedPrompter::chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                                             bool several)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("open", title, {}, patterns);
    auto answer = nextAnswer();

    // A chooser shown through "@show" returns its own choice, and that answer is not logged.
    if (isShowRequest (answer))
        return windows->chooseFilesToOpen (title, patterns, several);

    juce::Array<juce::File> files;

    // Paths are separated by tabs and resolved against the working directory; empty ones are
    // skipped, and only the first is kept unless several is set.
    if (answer.has_value())
        for (auto& path : juce::StringArray::fromTokens (*answer, "\t", {}))
            if (path.isNotEmpty() && (several || files.isEmpty()))
                files.add (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    juce::StringArray chosen;

    for (auto& file : files)
        chosen.add (file.getFullPathName());

    recordAnswer (chosen.isEmpty() ? juce::String ("(cancelled)") : chosen.joinIntoString ("\t"));
    return files;
}

std::optional<juce::File> ScriptedPrompter::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                              const juce::String& patterns)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("save", title, initialFile.getFullPathName(), patterns);
    auto answer = nextAnswer();

    if (isShowRequest (answer))
        return windows->chooseFileToSave (title, initialFile, patterns);

    // A missing or empty line cancels; otherwise the path is resolved against the working
    // directory, as are the folder answers below.
    if (! answer.has_value() || answer->isEmpty())
    {
        recordAnswer ("(cancelled)");
        return std::nullopt;
    }

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (*answer);
    recordAnswer (file.getFullPathName());
    return file;
}

std::optional<juce::File> ScriptedPrompter::chooseFolder (const juce::String& title)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("folder", title, {});
    auto answer = nextAnswer();

    if (isShowRequest (answer))
        return windows->chooseFolder (title);

    if (! answer.has_value() || answer->isEmpty())
    {
        recordAnswer ("(cancelled)");
        return std::nullopt;
    }

    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (*answer);
    recordAnswer (folder.getFullPathName());
    return folder;
}

int ScriptedPrompter::runDialog (const juce::String& title, juce::Component& content)
{
    VQ_ASSERT_MESSAGE_THREAD;
    record ("dialog", title, {}, describe (content));
    auto answer = nextAnswer();

    if (isShowRequest (answer))
    {
        auto result = windows->runDialog (title, content);
        recordAnswer ("result=" + juce::String (result) + " | " + describe (content));
        return result;
    }

    // The result is 0 when no line is left. Settings such as "result=1", a tab, "Mute=on" set the
    // return value and then the controls; names that match no control are ignored. Notifications
    // are synchronous, so the dialog's own listeners react as they would to a user, before the
    // state is logged.
    int result = 0;

    if (answer.has_value())
    {
        for (auto& setting : juce::StringArray::fromTokens (*answer, "\t", {}))
        {
            auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
            auto value = setting.fromFirstOccurrenceOf ("=", false, false).trim();

            if (name == "result")
            {
                result = value.getIntValue();
                continue;
            }

            if (auto* control = findControl (content, name))
            {
                if (auto* box = dynamic_cast<juce::ComboBox*> (control))
                    box->setSelectedId (value.getIntValue(), juce::sendNotificationSync);
                else if (auto* button = dynamic_cast<juce::Button*> (control))
                    button->setToggleState (value == "on", juce::sendNotificationSync);
            }
        }
    }

    recordAnswer ("result=" + juce::String (result) + " | " + describe (content));
    return result;
}

void ScriptedPrompter::showPanel (const juce::String& title, std::unique_ptr<juce::Component> content)
{
    VQ_ASSERT_MESSAGE_THREAD;
    // No answer line is read: the real panel is always shown.
    record ("panel", title, {}, describe (*content));
    windows->showPanel (title, std::move (content));
}

std::optional<juce::String> ScriptedPrompter::nextAnswer()
{
    // Read afresh: a test may have added answers since the last prompt.
    juce::StringArray answers;

    // The index survives between calls even though the file is reread; a missing file or an
    // exhausted script gives no answer and leaves the index where it was.
    if (scriptFile.existsAsFile())
        answers.addLines (scriptFile.loadFileAsString());

    if (nextAnswerIndex >= answers.size())
        return std::nullopt;

    return answers[nextAnswerIndex++];
}

bool ScriptedPrompter::isShowRequest (const std::optional<juce::String>& answer)
{
    return answer.has_value() && *answer == "@show";
}

void ScriptedPrompter::record (const juce::String& kind, const juce::String& title, const juce::String& message,
                               const juce::String& offered)
{
    auto line = kind + "\t" + escapeField (title) + "\t" + escapeField (message);

    // The offered field is left out when empty, so a prompt line has three or four fields.
    if (offered.isNotEmpty())
        line << "\t" << escapeField (offered);

    // The text is appended as plain 8-bit text with no byte-order mark and "\n" line ends.
    logFile.appendText (line + "\n", false, false, "\n");
}

void ScriptedPrompter::recordAnswer (const juce::String& answer)
{
    logFile.appendText ("answer\t" + escapeField (answer) + "\n", false, false, "\n");
}
