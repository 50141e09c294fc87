#include "shell/MainWindow.h"
#include "base/ApplicationCommands.h"
#include "base/DebugLog.h"
#include "base/CameraFolder.h"
#include "shell/NativeWindowLimits.h"
#include "content/MainContentComponent.h"
#include "ui/VQLookAndFeel.h"
#include "base/ThreadRules.h"

namespace
{
    VQLookAndFeel& getApplicationLookAndFeel()
    {
        static VQLookAndFeel lookAndFeel;
        return lookAndFeel;
    }
}

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    VQ_ASSERT_MESSAGE_THREAD;

    fileMenuTitle = juce::translate ("File");
    editMenuTitle = juce::translate ("Edit");
    helpMenuTitle = juce::translate ("Help ");

    auto& lookAndFeel = getApplicationLookAndFeel();
    lookAndFeel.setUsingNativeAlertWindows (true);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    setUsingNativeTitleBar (true);

    auto* content = new MainContentComponent();
    content->setMainWindow (this);
    content->onFullScreenChanged = [this] (bool fullScreen)
    {
        if (auto* peer = getPeer())
            askForNativeFullScreen (*peer, fullScreen);
    };
    setContentOwned (content, true);

    // Menus inside the window, above the content, which keeps its 1040 x 600.
    setMenuBar (this);
    setContentComponentSize (content->getWidth(), 600);

    setResizable (true, true);
    content->setSizeLimits (1040, 400, 32768, 32768);
    setConstrainer (content);

    // JUCE gives the native window its limits on every configure event, replacing
    // the placement it asked for; before the window manager has placed the window
    // only the placement counts, so the native window has no constrainer until then.
    if (auto* peer = getPeer())
        peer->setConstrainer (nullptr);

    centreWithSize (getWidth(), getHeight());
    openingBounds = getBounds();
    giveWindowManagerHints();
    setVisible (true);
    shown = true;

    setApplicationCommandManagerToWatch (&getCommandManager());
    addKeyListener (getCommandManager().getKeyMappings());

    auto contentArea = content->getBoundsInParent();
    debugLog ("window: content at %d,%d, %dx%d", contentArea.getX(), contentArea.getY(), contentArea.getWidth(),
              contentArea.getHeight());
}

void MainWindow::returnToOpeningPlace()
{
    // Give or take the window manager's frame.
    constexpr int frameAllowance = 64;

    if (std::abs (getX() - openingBounds.getX()) > frameAllowance || std::abs (getY() - openingBounds.getY()) > frameAllowance)
        setBounds (openingBounds);
}

void MainWindow::giveWindowManagerHints()
{
    if (auto* peer = getPeer())
        if (auto* constrainer = getConstrainer())
            giveNativeWindowHints (*peer, *constrainer);
}

void MainWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();

    // The first time after showing (not the call from inside setVisible) is when the
    // window manager has mapped, and so placed, the window: from now on the native
    // window keeps its limits itself.
    if (shown && ! placed)
    {
        if (auto* peer = getPeer(); peer != nullptr && peer->getConstrainer() == nullptr)
            peer->setConstrainer (getConstrainer());

        placed = true;
        giveWindowManagerHints();
        returnToOpeningPlace();
    }
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);

    // JUCE moves a new window once more just before its first picture, handing over
    // only its placement; the limits go with it again.
    if (! painted)
    {
        painted = true;
        giveWindowManagerHints();

        // Not from inside the paint: moving the window repaints it.
        if (placed)
            juce::MessageManager::callAsync ([window = SafePointer<MainWindow> (this)]
            {
                if (window != nullptr)
                    window->returnToOpeningPlace();
            });
    }
}

MainWindow::~MainWindow()
{
    removeKeyListener (getCommandManager().getKeyMappings());
    setMenuBar (nullptr);
    setConstrainer (nullptr);
    clearContentComponent();
    setApplicationCommandManagerToWatch (nullptr);
    deleteCommandManager();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    return { fileMenuTitle, editMenuTitle, helpMenuTitle };
}

juce::PopupMenu MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    auto& commands = getCommandManager();
    juce::PopupMenu menu;

    switch (topLevelMenuIndex)
    {
        case 0:
            menu.addCommandItem (&commands, CommandIds::exportSnapshot);
            menu.addCommandItem (&commands, CommandIds::properties);
            menu.addSeparator();
            menu.addCommandItem (&commands, juce::StandardApplicationCommandIDs::quit);
            break;

        case 1:
            menu.addCommandItem (&commands, CommandIds::setPosterframe);
            menu.addCommandItem (&commands, CommandIds::rename);
            menu.addSeparator();
            // The menu shows whether the window is full screen.
            menu.addCommandItem (&commands, CommandIds::fullscreen);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIds::preferences);
            break;

        case 2:
            menu.addCommandItem (&commands, CommandIds::help);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIds::about);
            break;

        default:
            break;
    }

    // What the menu offers, for the debug log.
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        if (! item.getItem().isSeparator)
            items.add (item.getItem().text + (item.getItem().isEnabled ? "" : " (disabled)")
                       + (item.getItem().isTicked ? " (ticked)" : ""));

    debugLog ("menu %s: %s", getMenuBarNames()[topLevelMenuIndex].toRawUTF8(), items.joinIntoString (", ").toRawUTF8());
    return menu;
}

void MainWindow::menuItemSelected (int, int)
{
}

juce::BorderSize<int> MainWindow::getContentComponentBorder()
{
    auto border = juce::DocumentWindow::getContentComponentBorder();

    if (isKioskMode() && getMenuBarComponent() != nullptr)
        border.setTop (border.getTop() + getLookAndFeel().getDefaultMenuBarHeight());

    return border;
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();

    if (auto* menuBar = getMenuBarComponent(); menuBar != nullptr && isKioskMode())
        menuBar->setBounds (0, 0, getWidth(), getLookAndFeel().getDefaultMenuBarHeight());
}

MainContentComponent* MainWindow::getContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void MainWindow::setCameraFolder (const juce::File& folder)
{
    VQ_ASSERT_MESSAGE_THREAD;

    cameraFolder = folder;

    if (auto* content = getContent())
        content->cameraFolderChanged();
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();

    if (auto* child = getContentComponent())
        child->moved();
}

void MainWindow::closeButtonPressed()
{
    // Unsaved edits are asked about first.
    if (auto* content = getContent())
        content->quitAskingFirst();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
