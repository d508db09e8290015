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
// Threads: the message thread (every dialog is modal on it; the clipboard
// is read and written there too).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::platform
{

class DialogHandler
{
public:
    virtual ~DialogHandler() = default;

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
