#pragma once

// What the installer's page reaches outside itself, bound into its web view
// (platform/webview): the command bridge onto the CommandDispatcher and the
// window's shell services, each answered asynchronously.
//
// attach() gives the view a document-creation script that defines
//   window.corvane.bridge.invoke(command, args)      a promise
//   window.corvane.shell.{version, pickFolder, message, setResizable,
//                         setSize, startDrag, close} each a promise
//   window.corvaneFolders = { library, vst3, aax }
// and binds two functions, "corvaneInvoke" (call id, command, args) and
// "corvaneShell" (call id, service, arguments). Both return at once; the
// answer reaches the page later by the code
//   window.corvane.__settle(<id>, <true: resolved | false: rejected>, <JSON>)
// evaluated in the view on the message thread. The call's argument list goes
// through the checked JSON reader with its key check (a key given twice
// anywhere refuses the call before its command runs) and is bounded in
// size; a call without a whole-number id in the range the page's counter
// uses is dropped (there is nobody to answer). An unknown command is
// refused with "Unknown command: <name>", an unknown service with "Unknown
// shell service: <name>".
//
// "install_plugins" answers from the dispatcher's installation thread: the
// answer is posted to the message thread and dropped when the bridge has
// gone meanwhile.
//
// Threads: the message thread for every call, including the page's calls
// of the bound functions.

#include "installer/program/InstallerCommands.h"
#include "platform/webview/WebViewLayer.h"

#include <memory>

namespace vantor::installer
{

// The fixed folders the page starts from.
struct InstallerFolders
{
    juce::File library, vst3, aax;

    // The plug-in's own default sample folder, ~/.vst3 and ~/.aax.
    static InstallerFolders forThisUser();
};

// The window's side of the shell services. Each asynchronous one answers
// through done exactly once, on the message thread.
class InstallerShell
{
public:
    virtual ~InstallerShell() = default;

    using Done = std::function<void (const CommandOutcome&)>;

    // The chosen folder's path, or null when the chooser was cancelled.
    virtual void pickFolder (const juce::String& defaultPath, Done done) = 0;

    // Null once the dialog was closed; kind is "error", "warning" or "info".
    virtual void showMessage (const juce::String& text, const juce::String& title, const juce::String& kind, Done done) = 0;

    virtual void setResizableFlag (bool shouldBeResizable) = 0;
    virtual void setWindowSize (int width, int height) = 0;

    // Moves the window with the pointer while its button is held.
    virtual void startDrag() = 0;

    // Ends the program (with exit status 0) once the call has returned: the
    // bridge must outlive the call.
    virtual void closeWindow() = 0;
};

class InstallerBridge
{
public:
    // The largest argument list of one call that is read (UTF-8 bytes).
    static constexpr int maxCallBytes = 1 << 20;

    // The largest window side that setSize takes (logical pixels).
    static constexpr int maxWindowSide = 4096;

    InstallerBridge (CommandDispatcher& dispatcher, InstallerShell& shell, InstallerFolders folders);
    ~InstallerBridge();

    // Adds the script and binds the functions; call it before the view's
    // window is made (the page loads then).
    void attach (platform::webview::View& view);

    // The document-creation script for the folders.
    static juce::String createPageScript (const InstallerFolders& folders);

    // The code that settles the page's call.
    static juce::String createSettleCode (juce::int64 callId, const CommandOutcome& outcome);

private:
    struct Target;

    void invoke (const juce::String& argumentsJson);
    void callShell (const juce::String& argumentsJson);
    CommandOutcome runShell (const juce::String& service, const juce::var& arguments, juce::int64 callId);

    // The call's id and its list, or false when nobody can be answered.
    bool readCall (const juce::String& argumentsJson, juce::int64& callId, juce::var& list);

    // An answer from any thread: settles the call on the message thread.
    static void post (const std::weak_ptr<Target>& target, juce::int64 callId, const CommandOutcome& outcome);

    CommandDispatcher& commands;
    InstallerShell& shell;
    const InstallerFolders folders;
    std::shared_ptr<Target> target;

    JUCE_DECLARE_NON_COPYABLE (InstallerBridge)
};

} // namespace vantor::installer
