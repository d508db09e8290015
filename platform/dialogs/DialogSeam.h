#pragma once

// The seam through which the engine's modal dialogs and clipboard use go:
// popup menus shown modally, message boxes, file choosers, alert windows
// that the engine builds itself, drags of files into the system and the
// text of the system clipboard (read and written). The engine asks
// DialogSeam; DialogSeam hands the
// request to the current DialogHandler. Without an installed handler the
// system's own (JUCE's modal popup menu, alert windows, file choosers and
// clipboard) answers. A test installs a handler of its own for a scope
// (ScopedDialogHandler) that records every request and answers it, so that
// nothing modal ever waits for a user.
//
// No window without a display: canShowWindows is the one check that comes
// before any window is made (the seam's dialogs below, and the engine's
// message windows, ui/dialogs/MessageWindows.h, before they build theirs).
// The system's handler can show windows only while there is a display (a
// render farm, CI or a command-line renderer has none: JUCE would crash
// building the window); a handler installed by a test answers itself and
// so can always. Asked for a dialog that cannot show, the seam makes no
// window: it reports what would have been shown (reportNotShown) and
// answers at once as the dialog's default: a popup menu 0 (dismissed), an
// OK box 1, any question 0 (Cancel, No), a file chooser no file, an alert
// window 0 (dismissed). ScopedNoDisplay lets a test take the display away
// for its scope.
//
// The system's dialogs run inside a ScopedXErrorGuard
// (platform/display/XErrorGuard.h): an X server without a window manager
// refuses some of the window's properties, and the refusal must not end
// the host.
//
// Threads: the message thread (every dialog is modal on it; the clipboard
// is read and written there too).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::platform
{

class DialogHandler
{
public:
    virtual ~DialogHandler() = default;

    // Whether this handler can show its dialogs now. A handler of a test
    // answers without any window: always.
    virtual bool canShowWindows() { return true; }

    // Shows the menu modally with the options; the chosen item id, 0 when
    // the menu was dismissed.
    virtual int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;

    enum class MessageBoxKind { ok, okCancel, yesNoCancel };

    // A modal message box; the button pressed: 1 for OK or Yes, 0 for Cancel
    // (or the box closed), 2 for No. An ok box always gives 1.
    virtual int showMessageBox (MessageBoxKind kind, juce::MessageBoxIconType icon, const juce::String& title,
                                const juce::String& message) = 0;

    // A modal file chooser: the files chosen (empty when cancelled). `flags`
    // are juce::FileBrowserComponent's flags (open or save, files or folders).
    virtual juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                 const juce::String& patterns, int flags) = 0;

    virtual juce::String getTextFromClipboard() = 0;

    // Replaces the system clipboard's text (the system's clipboard unless a
    // handler answers it itself).
    virtual void copyTextToClipboard (const juce::String& text);

    // Runs a ready-made alert window (title, custom components, text
    // editors, buttons) modally; the result of the button pressed, 0 when
    // the window was dismissed.
    virtual int runAlertWindow (juce::AlertWindow& window) = 0;

    // Starts a drag of the files out of the plug-in into the system (JUCE's
    // external drag); finished runs once the drag has ended. Whether it
    // started. The system's drag unless a handler answers itself.
    virtual bool performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished);
};

// The system's dialogs.
class SystemDialogHandler : public DialogHandler
{
public:
    // While the system has a display (and no ScopedNoDisplay lives).
    bool canShowWindows() override;

    int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
    int showMessageBox (MessageBoxKind kind, juce::MessageBoxIconType icon, const juce::String& title,
                        const juce::String& message) override;
    juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                         const juce::String& patterns, int flags) override;
    juce::String getTextFromClipboard() override;
    int runAlertWindow (juce::AlertWindow& window) override;
};

struct DialogSeam
{
    static int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);
    static int showMessageBox (DialogHandler::MessageBoxKind kind, juce::MessageBoxIconType icon,
                               const juce::String& title, const juce::String& message);
    static juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, int flags);
    static juce::String getTextFromClipboard();
    static void copyTextToClipboard (const juce::String& text);
    static int runAlertWindow (juce::AlertWindow& window);
    static bool performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished);

    // The handler that answers now (the system's when none is installed).
    static DialogHandler& getHandler();

    // The one check before any window is made: whether the answering
    // handler can show windows now.
    static bool canShowWindows();

    // Whether the system has a display (false while a ScopedNoDisplay
    // lives).
    static bool hasDisplay();

    // Tells what a dialog would have shown, one line: to the innermost
    // ScopedReporter, else to JUCE's logger (the host's log, or standard
    // error).
    static void reportNotShown (const juce::String& text);

    // The texts of reportNotShown for the seam's own dialogs (also used by
    // the engine's message windows, so that every report reads alike).
    static juce::String describeNotShown (const juce::String& kind, const juce::String& title, const juce::String& text,
                                          const juce::String& answer);

    // A menu's item texts as its reports list them ("Cut, Copy"; separators
    // and empty items left out, a long list cut short with "...").
    static juce::String describeMenu (const juce::PopupMenu& menu);
};

// Sends the reports of dialogs not shown during its scope to a function
// (the console of the instance that asks, for example); nested scopes
// restore the one they replaced. Message thread.
class ScopedReporter
{
public:
    explicit ScopedReporter (std::function<void (const juce::String&)> report);
    ~ScopedReporter();

    std::function<void (const juce::String&)> report;

private:
    ScopedReporter* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedReporter)
};

// Makes the system's dialogs find no display for its scope (tests).
// Message thread.
class ScopedNoDisplay
{
public:
    ScopedNoDisplay();
    ~ScopedNoDisplay();

private:
    int previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedNoDisplay)
};

// Installs a handler for its lifetime (nested scopes restore the handler
// they replaced). The handler must outlive the scope.
class ScopedDialogHandler
{
public:
    explicit ScopedDialogHandler (DialogHandler& handler);
    ~ScopedDialogHandler();

private:
    DialogHandler* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedDialogHandler)
};

} // namespace vantor::platform
