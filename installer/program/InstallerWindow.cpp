#include "installer/program/InstallerWindow.h"

#include "installer/program/PageAssets.h"
#include "platform/dialogs/DialogSeam.h"
#include "project/ProjectInfo.h"

#include <iostream>

// Last: Xlib's macros clash with JUCE's names.
#include <X11/Xlib.h>

namespace vantor::installer
{

namespace
{

constexpr int dragPollMs = 15;

// A JUCE application ignores the X server's errors; this program is none
// (JUCE installs its handler only for one), and Xlib's own handler would end
// it on the first: a display without a window manager lacks the atoms JUCE
// sets on a new window, and a window that went while JUCE asked about it is
// an error too. Neither harms the window.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// Holds the view's window and keeps it filling the window's content.
class ViewHolder : public juce::Component
{
public:
    explicit ViewHolder (juce::Component& child) : viewWindow (child)
    {
        setOpaque (false);
        addAndMakeVisible (viewWindow);
    }

    void resized() override { viewWindow.setBounds (getLocalBounds()); }

private:
    juce::Component& viewWindow;
};

} // namespace

InstallerWindow::InstallerWindow (CommandDispatcher& dispatcher, InstallerFolders folders, std::function<void()> onClose)
    : juce::DocumentWindow (ProjectInfo::getProductName() + " Installer", juce::Colours::transparentBlack, 0, false),
      bridge (dispatcher, *this, std::move (folders)),
      closed (std::move (onClose))
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setDropShadowEnabled (false);
    setOpaque (false);
    setResizable (false, false);
    setAlwaysOnTop (true);

    platform::webview::Options options;
    options.fetchResource = [] (const juce::String& path) { return servePageAsset (path); };
    view = platform::webview::create (options);

    // The page loads once the view's window exists: everything it calls is
    // bound before that.
    bridge.attach (*view);
    viewWindow = view->createWindow();
    setContentOwned (new ViewHolder (*viewWindow), false);
    centreWithSize (defaultWidth, defaultHeight);

    // A window of its own on the desktop (made with the settings above),
    // shown by setVisible.
    addToDesktop();
}

InstallerWindow::~InstallerWindow()
{
    stopTimer();
    clearContentComponent();
    viewWindow.reset();
    view.reset();
}

void InstallerWindow::pickFolder (const juce::String& defaultPath, Done done)
{
    const auto start = juce::File::isAbsolutePath (defaultPath) ? juce::File (defaultPath) : juce::File();

    // Modal, after the page's call has returned.
    juce::MessageManager::callAsync ([start, done]
                                     {
                                         const auto chosen = platform::DialogSeam::chooseFiles (
                                             "Choose the library folder", start, {},
                                             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
                                         done (CommandOutcome::success (chosen.isEmpty() ? juce::var() : juce::var (chosen[0].getFullPathName())));
                                     });
}

void InstallerWindow::showMessage (const juce::String& text, const juce::String& title, const juce::String& kind, Done done)
{
    const auto icon = kind == "error"     ? juce::MessageBoxIconType::WarningIcon
                      : kind == "warning" ? juce::MessageBoxIconType::QuestionIcon
                                          : juce::MessageBoxIconType::InfoIcon;

    juce::MessageManager::callAsync ([text, title, icon, done]
                                     {
                                         platform::DialogSeam::showMessageBox (platform::DialogHandler::MessageBoxKind::ok, icon, title, text);
                                         done (CommandOutcome::success());
                                     });
}

void InstallerWindow::setResizableFlag (bool shouldBeResizable)
{
    // The window has no frame: the user cannot resize it either way, and the
    // page sizes it through setWindowSize.
    resizableFlag = shouldBeResizable;
}

void InstallerWindow::setWindowSize (int width, int height)
{
    setSize (width, height);
}

void InstallerWindow::startDrag()
{
    dragStart = juce::Desktop::getMousePosition();
    windowStart = getPosition();
    startTimer (dragPollMs);
}

void InstallerWindow::timerCallback()
{
    if (! juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown())
        return stopTimer();

    setTopLeftPosition (windowStart + (juce::Desktop::getMousePosition() - dragStart));
}

void InstallerWindow::closeWindow()
{
    if (closing)
        return;

    closing = true;
    setVisible (false);

    // After the page's call has returned.
    juce::MessageManager::callAsync ([cb = closed] { if (cb) cb(); });
}

void InstallerWindow::closeButtonPressed()
{
    closeWindow();
}

//==============================================================================
int runInstallerWindow (CommandDispatcher& dispatcher, const InstallerFolders& folders)
{
    // JUCE's windowing does not survive a missing X server (DISPLAY unset
    // or unreachable): say so before any window is made.
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
    }
    else
    {
        std::cerr << "corvane-installer: no display to show the window on (DISPLAY is not set or cannot be reached);"
                     " --headless runs the installer without a window\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI gui;

    struct IgnoredXErrors
    {
        IgnoredXErrors() : previous (XSetErrorHandler (ignoreXError)) {}
        ~IgnoredXErrors() { XSetErrorHandler (previous); }
        XErrorHandler previous;
    } ignoredXErrors;

    {
        InstallerWindow window (dispatcher, folders, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });

        // Without its program the real view falls back to the headless one,
        // which would show an empty window nobody can close.
        if (platform::webview::isRealViewBuilt() && dynamic_cast<platform::webview::HeadlessView*> (&window.getView()) != nullptr)
        {
            std::cerr << "corvane-installer: the web view program corvane-webview is missing beside the installer\n";
            return 1;
        }

        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    dispatcher.waitForInstallation();
    return 0;
}

} // namespace vantor::installer
