/*
 * Every request for a dialog takes the same path: ask the answering handler whether it can show
 * windows, then either let it run the dialog or report one line of text and return the dialog's
 * default answer. Clipboard and file drag requests go to the handler without that check. Three
 * file-level variables hold the handler, the reporter and the no-display count. The scope classes
 * change them, and each scope puts back the value it found, so scopes must end in the reverse
 * order of their creation. Nothing locks these variables, which is why the entry points that touch
 * them assert the message thread.
 */
#include "platform/dialogs/DialogSeam.h"

#include "platform/display/XErrorGuard.h"

namespace vantor::platform
{

namespace
{
    // Not owned; null means that the system's handler answers.
    DialogHandler* installedHandler = nullptr;
    ScopedReporter* currentReporter = nullptr;
    // Above zero, hasDisplay gives false whatever the desktop says.
    int noDisplayScopes = 0;

    // Reports stay one line of a readable length, whatever a script asked
    // to show.
    constexpr int maxReportedCharacters = 400;

    // A text of 500 characters comes out as its first 400, trimmed, plus "...", so the result can
    // reach 403 characters.
    juce::String oneLine (const juce::String& text)
    {
        // Cut first: a long text is not walked further than needed.
        const auto cut = text.length() > maxReportedCharacters;
        // The two character lists pair up by position and must stay equally long: each of the
        // three control characters becomes one space, so "\r\n" leaves two.
        auto line = (cut ? text.substring (0, maxReportedCharacters) : text).replaceCharacters ("\r\n\t", "   ").trim();
        return cut ? line + "..." : line;
    }
}

bool SystemDialogHandler::canShowWindows()
{
    return DialogSeam::hasDisplay();
}

int SystemDialogHandler::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    const ScopedXErrorGuard xErrors;
    // The caller's menu is const and stays untouched: a copy is shown.
    auto shown = menu;
    return shown.showMenu (options);
   #else
    juce::ignoreUnused (menu, options);
    return 0;
   #endif
}

int SystemDialogHandler::showMessageBox (MessageBoxKind kind, juce::MessageBoxIconType icon, const juce::String& title,
                                         const juce::String& message)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // Lives until the answer has been worked out, so the whole modal run is covered.
    const ScopedXErrorGuard xErrors;

    switch (kind)
    {
        case MessageBoxKind::ok:
            juce::AlertWindow::showMessageBox (icon, title, message);
            return 1;
        case MessageBoxKind::okCancel:
            // The bool becomes the seam's codes: 1 for OK, 0 for Cancel or a closed box.
            return juce::AlertWindow::showOkCancelBox (icon, title, message, {}, {}, nullptr, nullptr) ? 1 : 0;
        case MessageBoxKind::yesNoCancel:
            // JUCE's own results (1 yes, 2 no, 0 cancel) already match the seam's codes and pass
            // through unchanged.
            return juce::AlertWindow::showYesNoCancelBox (icon, title, message, {}, {}, {}, nullptr, nullptr);
    }
   #else
    juce::ignoreUnused (icon, title, message);
   #endif
    // Reached when modal loops are compiled out: the same default answers as DialogSeam gives
    // without a display.
    return kind == MessageBoxKind::ok ? 1 : 0;
}

juce::Array<juce::File> SystemDialogHandler::chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                         const juce::String& patterns, int flags)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    const ScopedXErrorGuard xErrors;
    juce::FileChooser chooser (title, initialLocation, patterns);

    if (chooser.showDialog (flags, nullptr))
        return chooser.getResults();
   #else
    juce::ignoreUnused (title, initialLocation, patterns, flags);
   #endif
    // Both a cancelled chooser and a build without modal loops end here, so a caller cannot tell
    // them apart.
    return {};
}

void DialogHandler::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String SystemDialogHandler::getTextFromClipboard()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

int SystemDialogHandler::runAlertWindow (juce::AlertWindow& window)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    const ScopedXErrorGuard xErrors;
    return window.runModalLoop();
   #else
    juce::ignoreUnused (window);
    return 0;
   #endif
}

// The system's handler is built at the first call and then kept. A returned reference to an
// installed handler holds only as long as that handler lives, so ask again for each request rather
// than storing it.
DialogHandler& DialogSeam::getHandler()
{
    JUCE_ASSERT_MESSAGE_THREAD

    static SystemDialogHandler systemHandler;
    return installedHandler != nullptr ? *installedHandler : systemHandler;
}

bool DialogSeam::hasDisplay()
{
    // The count is tested first, so the desktop is not even queried while a ScopedNoDisplay lives.
    return noDisplayScopes == 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool DialogSeam::canShowWindows()
{
    // Not the same question as hasDisplay: an installed handler that keeps the base class's answer
    // says true even without a display.
    return getHandler().canShowWindows();
}

// Lists the top level only: a submenu appears by its own text, without its items.
juce::String DialogSeam::describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    int length = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator || item.text.isEmpty())
            continue;

        // Tested before adding, so the item that crosses the limit is still listed in full, and
        // "..." appears only if another item with text follows. With texts of 198 characters the
        // length runs 200, 400, 600: three are listed and the fourth becomes "...".
        if (length > maxReportedCharacters)
        {
            items.add ("...");
            break;
        }

        items.add (item.text);
        // The 2 stands for the ", " that joins the items.
        length += item.text.length() + 2;
    }

    return items.joinIntoString (", ");
}

// Empty parts are left out with their punctuation. A menu gives "Not shown (no display): popup
// menu: Cut, Copy (answered dismissed)". Only title and text go through oneLine, so kind and
// answer must already be short single lines.
juce::String DialogSeam::describeNotShown (const juce::String& kind, const juce::String& title, const juce::String& text,
                                           const juce::String& answer)
{
    auto line = "Not shown (no display): " + kind;

    if (title.isNotEmpty())
        line << " " << oneLine (title).quoted();

    if (text.isNotEmpty())
        line << ": " << oneLine (text);

    if (answer.isNotEmpty())
        line << " (answered " << answer << ")";

    return line;
}

// A reporter holding an empty function counts as none: the text then goes to the logger, not to an
// outer reporter.
void DialogSeam::reportNotShown (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (currentReporter != nullptr && currentReporter->report)
        currentReporter->report (text);
    else
        juce::Logger::writeToLog (text);
}

int DialogSeam::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    if (! canShowWindows())
    {
        reportNotShown (describeNotShown ("popup menu", {}, describeMenu (menu), "dismissed"));
        return 0;
    }

    return getHandler().showPopupMenu (menu, options);
}

int DialogSeam::showMessageBox (DialogHandler::MessageBoxKind kind, juce::MessageBoxIconType icon,
                                const juce::String& title, const juce::String& message)
{
    if (! canShowWindows())
    {
        const auto ok = kind == DialogHandler::MessageBoxKind::ok;
        // An OK box has just one possible answer, so its report names none.
        reportNotShown (describeNotShown ("message box", title, message, ok ? juce::String() : juce::String ("Cancel")));
        return ok ? 1 : 0;
    }

    return getHandler().showMessageBox (kind, icon, title, message);
}

juce::Array<juce::File> DialogSeam::chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, int flags)
{
    if (! canShowWindows())
    {
        // The file patterns take the place of the message text in the report.
        reportNotShown (describeNotShown ("file chooser", title, patterns, "no file"));
        return {};
    }

    return getHandler().chooseFiles (title, initialLocation, patterns, flags);
}

juce::String DialogSeam::getTextFromClipboard()
{
    return getHandler().getTextFromClipboard();
}

void DialogSeam::copyTextToClipboard (const juce::String& text)
{
    getHandler().copyTextToClipboard (text);
}

int DialogSeam::runAlertWindow (juce::AlertWindow& window)
{
    // The engine's windows ask canShowWindows before they build one; a
    // window built all the same is not run.
    if (! canShowWindows())
    {
        // An alert window's component name is its title.
        reportNotShown (describeNotShown ("alert window", window.getName(), {}, "dismissed"));
        return 0;
    }

    return getHandler().runAlertWindow (window);
}

bool DialogSeam::performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished)
{
    return getHandler().performExternalFileDrag (files, canMoveFiles, std::move (finished));
}

bool DialogHandler::performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished)
{
    // Null names no source component, which leaves JUCE to find the one the drag starts from.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr, std::move (finished));
}

// The initialiser saves the old pointer before the body replaces it. Only the address is kept;
// ownership stays with the caller.
ScopedDialogHandler::ScopedDialogHandler (DialogHandler& handler) : previous (installedHandler)
{
    JUCE_ASSERT_MESSAGE_THREAD
    installedHandler = &handler;
}

ScopedDialogHandler::~ScopedDialogHandler()
{
    installedHandler = previous;
}

// Reports reach this object through its address, so it has to stay in place until its scope ends.
ScopedReporter::ScopedReporter (std::function<void (const juce::String&)> r)
    : report (std::move (r)), previous (currentReporter)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentReporter = this;
}

ScopedReporter::~ScopedReporter()
{
    currentReporter = previous;
}

// Saves the count before raising it. Two nested scopes take it from 0 to 1 to 2, and their ends
// set it back to 1 and then 0.
ScopedNoDisplay::ScopedNoDisplay() : previous (noDisplayScopes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++noDisplayScopes;
}

ScopedNoDisplay::~ScopedNoDisplay()
{
    noDisplayScopes = previous;
}

} // namespace vantor::platform
