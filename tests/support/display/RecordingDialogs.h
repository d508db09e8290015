#pragma once

// A dialog handler for tests: every request through the platform dialog
// seam is recorded and answered from queued answers (0, an empty list or an
// empty text when none is queued), so nothing modal waits for a user.

#include "platform/dialogs/DialogSeam.h"

#include <deque>
#include <functional>

namespace vantor::test
{

class RecordingDialogs : public platform::DialogHandler
{
public:
    struct MenuRequest
    {
        juce::StringArray itemTexts;
        juce::Array<int> itemIds;      // 0 for separators
        juce::Array<bool> itemTicks;
        juce::Array<bool> itemEnabled;

        // Every item, those of sub-menus included (in menu order).
        juce::StringArray allItemTexts;
        juce::Array<int> allItemIds;
        juce::Array<bool> allItemTicks, allItemEnabled;
        juce::Rectangle<int> targetScreenArea;
        juce::Component* targetComponent = nullptr;
    };

    int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        MenuRequest request;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            request.itemTexts.add (it.getItem().text);
            request.itemIds.add (it.getItem().itemID);
            request.itemTicks.add (it.getItem().isTicked);
            request.itemEnabled.add (it.getItem().isEnabled);
        }

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            request.allItemTexts.add (it.getItem().text);
            request.allItemIds.add (it.getItem().itemID);
            request.allItemTicks.add (it.getItem().isTicked);
            request.allItemEnabled.add (it.getItem().isEnabled);
        }

        request.targetScreenArea = options.getTargetScreenArea();
        request.targetComponent = options.getTargetComponent();
        menus.push_back (request);

        if (onPopupMenu)
            onPopupMenu();

        return take (menuAnswers, 0);
    }

    int showMessageBox (MessageBoxKind, juce::MessageBoxIconType, const juce::String& title,
                        const juce::String& message) override
    {
        messageBoxes.add (title + ": " + message);
        return take (messageBoxAnswers, 0);
    }

    juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File&, const juce::String&, int) override
    {
        fileChooserTitles.add (title);

        if (onChooseFiles)
            onChooseFiles();

        return take (fileAnswers, juce::Array<juce::File>());
    }

    juce::String getTextFromClipboard() override
    {
        ++clipboardReads;
        return clipboardText;
    }

    void copyTextToClipboard (const juce::String& text) override
    {
        ++clipboardWrites;
        clipboardText = text;
    }

    // An alert window: its title, the text of its "Name" editor (when it has
    // one) and its button texts are recorded; `onAlertWindow` may look at
    // the live window (or type into it) before the queued answer is given.
    struct AlertRequest
    {
        juce::String title;
        juce::StringArray buttons;
        bool hasNameEditor = false;
        juce::String nameText;
    };

    int runAlertWindow (juce::AlertWindow& window) override
    {
        AlertRequest request;
        request.title = window.getName();

        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                request.buttons.add (b->getButtonText());

        if (onAlertWindow)
            onAlertWindow (window);

        if (auto* editor = window.getTextEditor ("Name"))
        {
            request.hasNameEditor = true;
            request.nameText = editor->getText();
        }

        alerts.push_back (request);
        return take (alertAnswers, 0);
    }

    // An external drag: the files are recorded and the drag ends at once.
    bool performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished) override
    {
        fileDrags.add (files.joinIntoString ("\n") + (canMoveFiles ? " (move)" : ""));

        if (finished)
            finished();

        return true;
    }

    juce::StringArray fileDrags;

    std::vector<AlertRequest> alerts;
    std::deque<int> alertAnswers;
    std::function<void (juce::AlertWindow&)> onAlertWindow;

    std::vector<MenuRequest> menus;

    // Called while a menu is "open", before its answer is given.
    std::function<void()> onPopupMenu;
    // Called while a file chooser is "open", before its answer is given.
    std::function<void()> onChooseFiles;
    juce::StringArray messageBoxes, fileChooserTitles;
    int clipboardReads = 0, clipboardWrites = 0;

    std::deque<int> menuAnswers, messageBoxAnswers;
    std::deque<juce::Array<juce::File>> fileAnswers;
    juce::String clipboardText;

private:
    template <typename T>
    static T take (std::deque<T>& answers, T fallback)
    {
        if (answers.empty())
            return fallback;

        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace vantor::test
