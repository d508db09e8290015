#pragma once

// The installer's window: 500 x 400 logical pixels, no frame, a transparent
// background, always on top, not resizable by the user, titled "Corvane
// Installer". It shows the page in a view of the web-view layer
// (platform/webview: the real WebKit view in a build with CORVANE_WEBKIT,
// else the headless one, through which tests act as the page), serves the
// page's files from the program by path (servePageAsset) and binds the
// command bridge and the shell services (InstallerBridge), which it
// provides: the folder chooser and the message dialog (through the dialog
// seam, platform/dialogs, shown after the page's call has returned),
// the window's size and resizable flag, the drag (the window follows the
// pointer while its main button stays down: the press itself lands in the
// view's own process) and close.
//
// runInstallerWindow shows the window and runs the message loop until the
// page closes it (or the window manager does), then waits for a running
// installation; its result is the exit status, 0 (1, with a message on
// standard error, when the build has the real view but its program is
// missing: the window would stay empty).
//
// Threads: the message thread.

#include "installer/program/InstallerBridge.h"

namespace vantor::installer
{

class InstallerWindow : public juce::DocumentWindow,
                        public InstallerShell,
                        private juce::Timer
{
public:
    static constexpr int defaultWidth = 500, defaultHeight = 400;

    // onClose runs (posted to the message thread) when the page or the
    // window manager closes the window.
    InstallerWindow (CommandDispatcher& dispatcher, InstallerFolders folders, std::function<void()> onClose);
    ~InstallerWindow() override;

    platform::webview::View& getView() const noexcept { return *view; }
    bool isResizableFlagSet() const noexcept { return resizableFlag; }

    // InstallerShell
    void pickFolder (const juce::String& defaultPath, Done done) override;
    void showMessage (const juce::String& text, const juce::String& title, const juce::String& kind, Done done) override;
    void setResizableFlag (bool shouldBeResizable) override;
    void setWindowSize (int width, int height) override;
    void startDrag() override;
    void closeWindow() override;

    void closeButtonPressed() override;

    // No frame: the page fills the window.
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

private:
    void timerCallback() override;

    InstallerBridge bridge;
    std::unique_ptr<platform::webview::View> view;
    std::unique_ptr<juce::Component> viewWindow;
    std::function<void()> closed;
    bool resizableFlag = false;
    bool closing = false;
    juce::Point<int> dragStart, windowStart;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InstallerWindow)
    JUCE_DECLARE_NON_COPYABLE (InstallerWindow)
};

// Shows the window with the dispatcher's commands and runs until it closes.
// Needs the message manager's thread (the caller's) and a display.
int runInstallerWindow (CommandDispatcher& dispatcher, const InstallerFolders& folders);

} // namespace vantor::installer
