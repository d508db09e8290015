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
// It also holds what the page elements (PageBase.h) share: the undo manager
// their value writes go through, the refresh broadcaster they listen to, the
// current error element (marked with the class ".error"), the state-change
// callback that makes every value change check its element at once, and the
// flag that keeps elements from re-applying the style sheets while a
// container rebuilds. PageInfo and PageBase are declared in PageBase.h.
//
// Threads: message thread only (the state posts its calls there); made
// and deleted there.

#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor::multipage
{

class State;

class Dialog
{
public:
    class PageInfo;
    class PageBase;

    explicit Dialog (State& state);
    virtual ~Dialog();

    // Null once the state is gone (a dialog holds its state weakly).
    State* getState() const noexcept { return state.get(); }

    // The element whose error the page shows, by its description (void: no
    // error shown, and the current error element loses its mark).
    virtual void showErrorOnPage (const juce::var& elementInfo);
    const juce::var& getErrorElementInfo() const noexcept { return errorElementInfo; }

    // Makes the element the current error element (null: none): the
    // previous one loses the class ".error", the new one gets it, and its
    // description becomes the error shown. Nothing happens for the current
    // element or an invisible wrapper.
    void showErrorOnPage (PageBase* element);
    PageBase* getCurrentErrorElement() const noexcept;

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

    //==========================================================================
    // What the page elements share (message thread).

    // Every element's value write is one undoable action here.
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Elements outside modal popups listen to it (PageBase::onRefreshBroadcast).
    // Delivered from a copy of the list: a listener may subscribe again or
    // delete elements (itself included) while it runs.
    LambdaBroadcaster<bool> refreshBroadcaster;

    // When set, every value change checks its element at once and then calls it.
    std::function<void()> stateChangeCallback;

    // While set, elements whose class or style changed do not ask for the
    // style sheets to be applied again (containers set it while they rebuild).
    bool suppressStyleRefresh = false;

    // Applies the dialog's style sheets to its content again (the dialog
    // component does; nothing without a window). Counted for the tests of
    // the elements that ask for it.
    virtual void applyStyleSheetsAgain() { ++styleSheetApplications; }
    int getNumStyleSheetApplications() const noexcept { return styleSheetApplications; }

    // The page elements that exist for this dialog (containers build no
    // more children past a bound of them).
    int getNumElements() const noexcept { return numElements; }

private:
    juce::WeakReference<State> state;
    juce::var errorElementInfo;
    bool nextEnabled = true;
    bool previousEnabled = true;
    juce::UndoManager undoManager;
    juce::Component::SafePointer<juce::Component> currentErrorElement;
    int styleSheetApplications = 0;
    int numElements = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dialog)
    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

} // namespace vantor::multipage
