#pragma once

// Dialog: what a dialog state asks of a dialog that shows it. A dialog
// registers with its state when it is made and leaves the state's list when
// it is deleted; the state enables and disables its "Next" and "Previous"
// buttons around a pass of jobs, clears or reads the error shown on its page,
// asks it to repaint, moves it on when a pass that the navigation waited for
// succeeded, and calls its finish callback once when the state is cleared.
// The dialog component builds its pages, buttons and drawing on these hooks;
// without them (no window at all) the class keeps the states the hooks set.
//
// Threads: message thread only (the state posts its calls there); made
// and deleted there.

#include <juce_events/juce_events.h>

#include <functional>

namespace vantor::multipage
{

class State;

class Dialog
{
public:
    explicit Dialog (State& state);
    virtual ~Dialog();

    // Null once the state is gone (a dialog holds its state weakly).
    State* getState() const noexcept { return state.get(); }

    // The element whose error the page shows, by its description (void: no
    // error shown).
    virtual void showErrorOnPage (const juce::var& elementInfo) { errorElementInfo = elementInfo; }
    const juce::var& getErrorElementInfo() const noexcept { return errorElementInfo; }

    virtual void setNavigationButtonsEnabled (bool next, bool previous)
    {
        nextEnabled = next;
        previousEnabled = previous;
    }

    bool isNextEnabled() const noexcept { return nextEnabled; }
    bool isPreviousEnabled() const noexcept { return previousEnabled; }

    virtual void repaintDialog() {}

    // Moves to the next (or previous) page.
    virtual void navigate (bool forward) { juce::ignoreUnused (forward); }

    // Taken out and called once (nothing when it is empty).
    void callFinishCallback();

    std::function<void()> finishCallback;

private:
    juce::WeakReference<State> state;
    juce::var errorElementInfo;
    bool nextEnabled = true;
    bool previousEnabled = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dialog)
    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

} // namespace vantor::multipage
