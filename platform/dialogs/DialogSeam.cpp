#include "platform/dialogs/DialogSeam.h"

namespace vantor::platform
{

namespace
{
    DialogHandler* installedHandler = nullptr;
}

int SystemDialogHandler::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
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
    switch (kind)
    {
        case MessageBoxKind::ok:
            juce::AlertWindow::showMessageBox (icon, title, message);
            return 1;
        case MessageBoxKind::okCancel:
            return juce::AlertWindow::showOkCancelBox (icon, title, message, {}, {}, nullptr, nullptr) ? 1 : 0;
        case MessageBoxKind::yesNoCancel:
            return juce::AlertWindow::showYesNoCancelBox (icon, title, message, {}, {}, {}, nullptr, nullptr);
    }
   #else
    juce::ignoreUnused (icon, title, message);
   #endif
    return kind == MessageBoxKind::ok ? 1 : 0;
}

juce::Array<juce::File> SystemDialogHandler::chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                         const juce::String& patterns, int flags)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (title, initialLocation, patterns);

    if (chooser.showDialog (flags, nullptr))
        return chooser.getResults();
   #else
    juce::ignoreUnused (title, initialLocation, patterns, flags);
   #endif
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
    return window.runModalLoop();
   #else
    juce::ignoreUnused (window);
    return 0;
   #endif
}

DialogHandler& DialogSeam::getHandler()
{
    JUCE_ASSERT_MESSAGE_THREAD

    static SystemDialogHandler systemHandler;
    return installedHandler != nullptr ? *installedHandler : systemHandler;
}

int DialogSeam::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    return getHandler().showPopupMenu (menu, options);
}

int DialogSeam::showMessageBox (DialogHandler::MessageBoxKind kind, juce::MessageBoxIconType icon,
                                const juce::String& title, const juce::String& message)
{
    return getHandler().showMessageBox (kind, icon, title, message);
}

juce::Array<juce::File> DialogSeam::chooseFiles (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, int flags)
{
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
    return getHandler().runAlertWindow (window);
}

bool DialogSeam::performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished)
{
    return getHandler().performExternalFileDrag (files, canMoveFiles, std::move (finished));
}

bool DialogHandler::performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr, std::move (finished));
}

ScopedDialogHandler::ScopedDialogHandler (DialogHandler& handler) : previous (installedHandler)
{
    JUCE_ASSERT_MESSAGE_THREAD
    installedHandler = &handler;
}

ScopedDialogHandler::~ScopedDialogHandler()
{
    installedHandler = previous;
}

} // namespace vantor::platform
