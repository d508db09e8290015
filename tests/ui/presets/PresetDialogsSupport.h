#pragma once

// Scripted answers for the preset browser's questions and messages: every
// message window and question (the engine's alert windows through the
// platform dialog seam) is recorded as "title: message"; a question (a
// window with "OK" and "Cancel") takes the next queued answer (true for
// "OK"; "OK" when none is queued), a message is closed with "OK". File
// choosers, the clipboard and menus answer as RecordingDialogs does.

#include "tests/support/display/RecordingDialogs.h"
#include "ui/dialogs/MessageWindows.h"

#include <deque>

namespace vantor::test
{

class PresetDialogs : public RecordingDialogs
{
public:
    PresetDialogs() : scope (*this) {}

    int runAlertWindow (juce::AlertWindow& window) override
    {
        juce::String message;
        int numButtons = 0;

        for (auto* child : window.getChildren())
        {
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                ++numButtons;

            if (auto* body = dynamic_cast<MessageWithIcon*> (child))
                message = body->getMessage();
        }

        windows.add (window.getName() + ": " + message);

        if (numButtons < 2)
            return 1;

        questions.add (window.getName() + ": " + message);

        if (answers.empty())
            return 1;

        const auto ok = answers.front();
        answers.pop_front();
        return ok ? 1 : 0;
    }

    // The message windows only (questions left out).
    juce::StringArray messages() const
    {
        juce::StringArray result;

        for (const auto& w : windows)
            if (! questions.contains (w))
                result.add (w);

        return result;
    }

    juce::StringArray windows, questions;
    std::deque<bool> answers;

private:
    platform::ScopedDialogHandler scope;
};

} // namespace vantor::test
