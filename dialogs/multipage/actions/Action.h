#pragma once

// The page elements that act instead of asking (namespace
// multipage::factory):
// - Action: the base of every action. It decides when the action runs (its
//   trigger, "EventTrigger": "OnPageLoad" when the page is built or the
//   element refreshed, "OnPageLoadAsync" by a call posted to the message
//   thread then, "OnSubmit" at each check of the element, "OnCall" only when
//   a script calls it), whether it is active (the value stored under its ID,
//   true when missing, inverted by "SkipIfTrue"; an "OnCall" action is
//   always active), logs "Skip deactivated action: ..." or "Perform ..."
//   (type 4), runs its callback with the dialog's value store and keeps the
//   result, which every later check answers: a failed action keeps the user
//   on its page until it succeeds or the page is built anew. The older
//   flags "CallOnNext" and "ManualAction" are turned into "EventTrigger"
//   when the element is initialised.
// - ImmediateAction: the base of the actions whose work runs at once on the
//   calling thread (ImmediateActions.h). It hides the element
//   ("display:none;") and skips the work ("Skip because value is false")
//   when the element has an ID whose value in the value store is missing or
//   false (true with "SkipIfTrue").
//
// Threads: construction, initialisation, checks and painting on the message
// thread; perform on whatever thread calls it (a background task performs
// immediate actions on the job thread with the message-manager lock held).

#include "dialogs/multipage/PageBase.h"

#include <functional>

namespace vantor::multipage::factory
{

class Action : public Dialog::PageBase
{
public:
    enum class TriggerType
    {
        OnPageLoad,
        OnPageLoadAsync,
        OnSubmit,
        OnCall
    };

    using ActionCallback = std::function<juce::Result (Dialog::PageBase*, juce::var)>;

    // Writes "EventTrigger": "OnPageLoad" into a description that has none.
    Action (Dialog& dialog, int width, const juce::var& description);
    ~Action() override;

    static juce::StringArray getTriggerTypeNames() { return { "OnPageLoad", "OnPageLoadAsync", "OnSubmit", "OnCall" }; }

    // The trigger from the description: the older flags when "CallOnNext"
    // is there (then replaced by "EventTrigger"), else the exact name of
    // "EventTrigger" ("OnPageLoad" for anything else).
    void updateTriggerType();
    TriggerType getTriggerType() const noexcept { return triggerType; }

    void refreshFromState() override;

    // Performs an "OnSubmit" action; answers the last result for any trigger.
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    // Runs the action now if it is active (see the file comment).
    void perform();

    virtual juce::String getDescription() const = 0;
    virtual void setActive (bool /*active*/) {}
    virtual bool usesValueCondition() const { return true; }

    // "Action: " + "if (ID) { " + description + "; }" (or the description
    // alone without an ID): the text paint draws.
    juce::String getPaintedText() const;
    void paint (juce::Graphics& g) override;

    juce::Result getLastResult() const { return lastResult; }
    void setActionCallback (ActionCallback f) { actionCallback = std::move (f); }
    bool hasActionCallback() const noexcept { return actionCallback != nullptr; }

protected:
    // The rounded box every action draws behind its text.
    void paintBox (juce::Graphics& g) const;

    juce::Result lastResult = juce::Result::ok();
    ActionCallback actionCallback;
    TriggerType triggerType = TriggerType::OnPageLoad;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Action)
    JUCE_DECLARE_NON_COPYABLE (Action)
};

class ImmediateAction : public Action
{
public:
    ImmediateAction (Dialog& dialog, int width, const juce::var& description);

    // The callback of every immediate action: the value check, then onAction.
    juce::Result checkAndRun (Dialog::PageBase* element, juce::var valueStore);

    virtual juce::Result onAction() = 0;
};

} // namespace vantor::multipage::factory
