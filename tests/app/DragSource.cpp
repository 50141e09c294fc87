// vorniq-drag-source: a small window that drags files out to another program with the
// X drag-and-drop protocol (XDND), as a file manager does. The window tests press the
// mouse on it with xdotool, move the mouse over the program's window and release it
// there: the drop the program gets is a real one.
//
//   vorniq-drag-source <file>...
//
// The window is titled "Drag Source" and fills a 200 x 200 square at the top left of
// the screen. It prints "drag started" when the drag begins and "drag finished" when
// the target has answered, then quits.
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    class DragArea : public juce::Component
    {
    public:
        explicit DragArea (const juce::StringArray& filesToDrag) : files (filesToDrag)
        {
            setSize (200, 200);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkslategrey);
            g.setColour (juce::Colours::white);
            g.drawFittedText (files.joinIntoString ("\n"), getLocalBounds().reduced (8), juce::Justification::centred, 8);
        }

        void mouseDrag (const juce::MouseEvent& event) override
        {
            if (started || event.getDistanceFromDragStart() < 4)
                return;

            started = true;
            std::cout << "drag started" << std::endl;

            juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, []
            {
                std::cout << "drag finished" << std::endl;
                juce::JUCEApplication::getInstance()->systemRequestedQuit();
            });
        }

    private:
        juce::StringArray files;
        bool started = false;
    };

    class DragWindow : public juce::DocumentWindow
    {
    public:
        explicit DragWindow (const juce::StringArray& files)
            : juce::DocumentWindow ("Drag Source", juce::Colours::black, 0, true)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new DragArea (files), true);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }
    };

    class DragSourceApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override       { return "vorniq-drag-source"; }
        const juce::String getApplicationVersion() override    { return "1"; }
        bool moreThanOneInstanceAllowed() override             { return true; }

        void initialise (const juce::String&) override
        {
            juce::StringArray files;

            for (auto& argument : getCommandLineParameterArray())
                files.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());

            if (files.isEmpty())
            {
                std::cerr << "usage: vorniq-drag-source <file>..." << std::endl;
                setApplicationReturnValue (2);
                quit();
                return;
            }

            window = std::make_unique<DragWindow> (files);
        }

        void shutdown() override        { window.reset(); }
        void systemRequestedQuit() override { quit(); }

    private:
        std::unique_ptr<DragWindow> window;
    };
}

START_JUCE_APPLICATION (DragSourceApplication)
