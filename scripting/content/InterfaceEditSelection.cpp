/*
 * Keeps the list of selected script components for editing views and tells listeners when the
 * selection or a property changes. A change to the selection swaps or edits the list under
 * selectionLock, sets currentProcessor when a component comes in, and notifies after the lock is
 * released. Listeners are filtered by currentProcessor, so it has to be set before they are told.
 * Property writes end in setProperty, which takes the script lock; writes to the whole selection
 * also pass through the undo manager as PropertyChange actions. Components in the undo history and
 * the current component are held weakly, while the selection itself owns references.
 */
#include "scripting/content/InterfaceEditSelection.h"

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/content/components/controls/ScriptSlider.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>

namespace vantor
{

namespace
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

bool isOnMessageThread()
{
    // Asks without creating a message manager: where none exists the answer is false, and
    // emptySelection then takes its asynchronous path.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

Processor* getModuleOf (const ScriptComponent& c)
{
    return dynamic_cast<Processor*> (c.getScriptProcessor());
}

ScriptComponent* getComponent (const juce::WeakReference<ConstScriptingObject>& ref)
{
    return dynamic_cast<ScriptComponent*> (ref.get());
}

} // namespace

//==============================================================================
ScriptComponentEditListener::ScriptComponentEditListener (Processor* m) : editedModule (m) {}

ScriptComponentEditListener::~ScriptComponentEditListener()
{
    // Turns the weak references to this listener null, so callListeners skips it and drops its
    // entry at the next call.
    masterReference.clear();
}

//==============================================================================
template <typename F>
void InterfaceEditSelection::callListeners (F&& f)
{
    listeners.removeIf ([] (const juce::WeakReference<ScriptComponentEditListener>& l) { return l.get() == nullptr; });

    // A listener may add or remove listeners (itself included) while it is
    // told: the walk goes over the list as it was, skipping the ones that
    // went meanwhile.
    const auto cells = listeners;
    // Read once before the walk: a listener that selects a component of another module does not
    // change who hears the rest of this notification.
    auto* module = currentProcessor.get();

    // The cells are weak, so a listener destroyed by an earlier one reads as null here. The test
    // for a null module matters because a listener whose module is gone also returns null and
    // would otherwise match an empty currentProcessor.
    for (const auto& cell : cells)
        if (auto* l = cell.get())
            if (l->getEditedModule() == module && module != nullptr)
                f (*l);
}

//==============================================================================
// The components are held weakly: a component that went fails the action
// before anything is written, so a step is done whole or not at all.
class InterfaceEditSelection::PropertyChange : public juce::UndoableAction
{
public:
    PropertyChange (InterfaceEditSelection& o, const juce::ReferenceCountedArray<ScriptComponent>& components,
                    const juce::Identifier& id, const juce::var& value, bool shouldNotify)
        : owner (o), propertyId (id), newValue (value), notify (shouldNotify)
    {
        for (auto* c : components)
            targets.add (c);
    }

    bool perform() override
    {
        // Resolves every target before the first write. Returning false makes the undo manager
        // discard the action.
        auto live = getLiveTargets();

        if (! live.has_value())
            return false;

        // perform also runs for a redo, so the values are gathered afresh; without the clearing
        // the array would grow and the size check in undo would fail.
        oldValues.clearQuick();

        // A loop of its own: every old value is read before the first write, so a write that
        // affects another target cannot alter what undo restores.
        for (auto* c : *live)
            oldValues.add (c->getPropertyByName (propertyId));

        for (auto* c : *live)
            owner.setProperty (*c, propertyId, newValue);

        if (notify)
            owner.notifyPropertyChange (propertyId, newValue);

        return true;
    }

    bool undo() override
    {
        auto live = getLiveTargets();

        // oldValues[i] belongs to live target i, since getLiveTargets keeps the order of targets
        // and fails instead of skipping one. On false the undo manager clears its history.
        if (! live.has_value() || oldValues.size() != live->size())
            return false;

        for (int i = 0; i < live->size(); ++i)
            owner.setProperty (*live->getUnchecked (i), propertyId, oldValues[i]);

        // Each component had a value of its own: each is told with it.
        if (notify)
            for (int i = 0; i < live->size(); ++i)
                owner.callListeners ([&] (ScriptComponentEditListener& l)
                                     { l.scriptComponentPropertyChanged (live->getUnchecked (i), propertyId, oldValues[i]); });

        return true;
    }

private:
    std::optional<juce::Array<ScriptComponent*>> getLiveTargets() const
    {
        juce::Array<ScriptComponent*> live;

        for (const auto& t : targets)
        {
            auto* c = getComponent (t);

            if (c == nullptr)
                return std::nullopt;

            live.add (c);
        }

        return live;
    }

    // A plain reference is enough: the actions live in the owner's own undo manager, and the
    // owner's destructor clears them.
    InterfaceEditSelection& owner;
    juce::Array<juce::WeakReference<ConstScriptingObject>> targets;
    const juce::Identifier propertyId;
    const juce::var newValue;
    juce::Array<juce::var> oldValues;
    const bool notify;
};

//==============================================================================
InterfaceEditSelection::InterfaceEditSelection (MainController* mc) : controller (mc) {}

InterfaceEditSelection::~InterfaceEditSelection()
{
    // An update still pending would otherwise call into a destroyed object. The history is cleared
    // while the members its actions refer to still exist.
    cancelPendingUpdate();
    undoManager.clearUndoHistory();
}

void InterfaceEditSelection::emptySelection (juce::NotificationType notify)
{
    {
        // The components go outside the lock (their release may tell their
        // own listeners).
        juce::ReferenceCountedArray<ScriptComponent> old;

        {
            const juce::ScopedLock sl (selectionLock);
            old.swapWith (selection);
        }
    }

    if (notify == juce::dontSendNotification)
        return;

    // Off the message thread even a synchronous request is posted. Several posts before delivery
    // merge into one callback.
    if (notify != juce::sendNotificationAsync && isOnMessageThread())
        notifySelection();
    else
        triggerAsyncUpdate();
}

void InterfaceEditSelection::selectOnly (ScriptComponent* component)
{
    if (component == nullptr)
    {
        emptySelection (juce::sendNotification);
        return;
    }

    // Silent, so that the listeners hear once, from includeInSelection, with the new component
    // already in place.
    emptySelection (juce::dontSendNotification);
    includeInSelection (component);
}

void InterfaceEditSelection::replaceSelection (const juce::ReferenceCountedArray<ScriptComponent>& newSelection)
{
    {
        const juce::ScopedLock sl (selectionLock);

        auto same = newSelection.size() == selection.size();

        // Runs only while the sizes match, so both indices stay in range. The same components in
        // another order, [a, b] against [b, a], count as different.
        for (int i = 0; same && i < selection.size(); ++i)
            same = newSelection.getObjectPointerUnchecked (i) == selection.getObjectPointerUnchecked (i);

        if (same)
            return;

        selection = newSelection;
    }

    // The first component's module stands for the whole array. An empty array leaves
    // currentProcessor as it was, so the listeners of that module learn that the selection is now
    // empty.
    if (auto* first = newSelection.getFirst().get())
        currentProcessor = getModuleOf (*first);

    notifySelection();
}

void InterfaceEditSelection::includeInSelection (ScriptComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock sl (selectionLock);

        if (selection.contains (component))
            return;

        // Looks at the direct parent only: a selected grandparent does not keep the component out.
        if (auto* parent = component->getParentComponent(); parent != nullptr && selection.contains (parent))
            return;

        // Backwards, because a removal shifts the later entries down: with children at 0 and 1, a
        // forward walk would remove 0 and then step over the other.
        for (int i = selection.size(); --i >= 0;)
            if (selection.getObjectPointerUnchecked (i)->getParentComponent() == component)
                selection.remove (i);

        selection.add (component);
    }

    currentProcessor = getModuleOf (*component);
    notifySelection();
}

juce::ReferenceCountedArray<ScriptComponent> InterfaceEditSelection::getSelection() const
{
    const juce::ScopedLock sl (selectionLock);
    return selection;
}

int InterfaceEditSelection::getNumSelected() const
{
    const juce::ScopedLock sl (selectionLock);
    return selection.size();
}

bool InterfaceEditSelection::isSelected (const ScriptComponent* component) const
{
    const juce::ScopedLock sl (selectionLock);
    return selection.contains (component);
}

void InterfaceEditSelection::setProperty (ScriptComponent& component, const juce::Identifier& propertyId, const juce::var& newValue)
{
    // Properties are written by the holder of the script lock only (the
    // script reads them without a lock).
    const LockHelpers::ScopedCheckedLock sl (controller, LockHelpers::Type::ScriptLock, controller != nullptr);
    component.setComponentProperty (propertyId, newValue, true);
}

void InterfaceEditSelection::setPropertyOf (ScriptComponent* component, const juce::Identifier& propertyId,
                                            const juce::var& newValue, juce::NotificationType notify)
{
    if (component == nullptr)
        return;

    setProperty (*component, propertyId, newValue);

    if (notify != juce::dontSendNotification)
        notifyPropertyChange (propertyId, newValue);
}

bool InterfaceEditSelection::setPropertyOfSelection (const juce::Identifier& propertyId, const juce::var& newValue)
{
    const auto components = getSelection();

    if (components.isEmpty())
        return false;

    // Makes each call an undo step of its own; otherwise the undo manager would add the action to
    // the previous transaction.
    undoManager.beginNewTransaction();
    // The undo manager owns the action from here on, also when perform fails.
    return undoManager.perform (new PropertyChange (*this, components, propertyId, newValue, true));
}

void InterfaceEditSelection::setCurrentComponent (ScriptComponent* component)
{
    currentComponent = component;
}

InterfaceEditSelection::ScriptComponent* InterfaceEditSelection::getCurrentComponent() const
{
    return getComponent (currentComponent);
}

Processor* InterfaceEditSelection::getCurrentProcessor() const
{
    return currentProcessor.get();
}

std::optional<double> InterfaceEditSelection::getMiddlePositionForSkew (double minimum, double maximum, double skewFactor)
{
    // A factor of 0 would put the middle at the minimum, a negative one
    // beyond the maximum and NaN nowhere: all of them would be saved with
    // the interface.
    if (! std::isfinite (skewFactor) || skewFactor <= 0.0 || skewFactor == 1.0)
        return std::nullopt;

    // Solves proportion = ((v - minimum) / (maximum - minimum)) ^ skew for a proportion of 0.5,
    // the exponential being 0.5 ^ (1 / skew). For 0 to 100, a skew of 0.5 gives 0.25 and so 25; a
    // skew of 2 gives about 70.7.
    const auto middle = std::exp (std::log (0.5) / skewFactor) * (maximum - minimum) + minimum;

    // Catches bounds that are infinite or NaN, which the check of the factor does not cover.
    if (! std::isfinite (middle))
        return std::nullopt;

    return middle;
}

void InterfaceEditSelection::applyParameterDescription (const ParameterDescription& d)
{
    auto* c = getCurrentComponent();

    if (c == nullptr)
        return;

    // Held over the calls below: a component that a compilation releases
    // meanwhile stays whole until the description is applied.
    ScriptComponent::Ptr keep (c);

    auto* slider = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (c);

    // The mode goes first, so the range and middle position written below have the last word over
    // anything the mode sets.
    if (slider != nullptr && d.sliderMode.isNotEmpty())
        setProperty (*c, "mode", d.sliderMode);

    if (dynamic_cast<ScriptingApi::Content::ScriptComboBox*> (c) != nullptr)
        setProperty (*c, "items", d.items.joinIntoString ("\n"));

    setProperty (*c, "text", d.text);
    setProperty (*c, "min", d.minimum);
    setProperty (*c, "max", d.maximum);

    if (slider != nullptr)
        if (const auto middle = getMiddlePositionForSkew (d.minimum, d.maximum, d.skewFactor))
            setProperty (*c, "middlePosition", *middle);

    // Set after "min" and "max", so the new range is in place when the value arrives.
    c->setValue (d.value);

    setProperty (*c, "processorId", d.processorId);
    setProperty (*c, "parameterId", d.parameterId);
}

void InterfaceEditSelection::addListener (ScriptComponentEditListener* listener)
{
    if (listener == nullptr)
        return;

    // A listener added twice would be told twice. Dead entries read as null and never match here.
    for (const auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add (listener);
}

void InterfaceEditSelection::removeListener (ScriptComponentEditListener* listener)
{
    listeners.removeIf ([listener] (const juce::WeakReference<ScriptComponentEditListener>& l)
                        { return l.get() == listener || l.get() == nullptr; });
}

void InterfaceEditSelection::notifySelection()
{
    callListeners ([] (ScriptComponentEditListener& l) { l.scriptComponentSelectionChanged(); });
}

void InterfaceEditSelection::notifyPropertyChange (const juce::Identifier& propertyId, const juce::var& newValue)
{
    // One copy serves the whole notification: a listener that changes the selection does not
    // change which components the next ones hear about. With an empty selection nothing is
    // reported.
    const auto components = getSelection();

    callListeners ([&] (ScriptComponentEditListener& l)
    {
        for (auto* c : components)
            l.scriptComponentPropertyChanged (c, propertyId, newValue);
    });
}

void InterfaceEditSelection::handleAsyncUpdate()
{
    // The listeners find the selection as it is at delivery, which may already hold components
    // added since the update was posted.
    notifySelection();
}

} // namespace vantor
