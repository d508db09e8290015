#pragma once

// InterfaceEditSelection: the script interface components an editing view
// works on. The main controller owns one (MainController::
// getInterfaceEditSelection); it holds
// - the selection: the selected components, in the order they were added
//   (each kept alive while selected);
// - the module that owns the components last added (currentProcessor) and
//   the component that parameter descriptions are applied to
//   (currentComponent), both by weak reference;
// - the listeners (ScriptComponentEditListener, by weak reference): only
//   those whose module is currentProcessor hear of changes; a listener that
//   is gone is dropped at the next notification;
// - an undo manager (30000 units, at least 30 transactions) for property
//   changes made through setPropertyOfSelection.
//
// Every script compilation, and every script module that releases its
// engine, empties the selection and tells the listeners, so that no view
// keeps components of an old script. The plug-in has no view that selects
// components; the selection exists in every instance all the same.
//
// Threads: the message thread, with one exception: emptySelection may be
// called on any thread but the audio thread (a module whose engine goes on
// the sample-loading thread): the selection is then emptied at once and
// the listeners are told on the message thread. Properties are written
// under the script lock, which the calls that write take (the message
// thread never holds it for long).

#include "scripting/content/ScriptComponent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vantor
{

class MainController;
class Processor;

// A view that shows or edits the selection of the module it edits.
class ScriptComponentEditListener
{
public:
    // The module whose interface the listener edits (by weak reference).
    explicit ScriptComponentEditListener (Processor* editedModule);
    virtual ~ScriptComponentEditListener();

    virtual void scriptComponentSelectionChanged() = 0;
    virtual void scriptComponentPropertyChanged (ScriptingApi::Content::ScriptComponent* component,
                                                 const juce::Identifier& propertyId, const juce::var& newValue) = 0;

    // Told when a selected component was changed as a whole; nothing here.
    virtual void scriptComponentChanged (ScriptingApi::Content::ScriptComponent* component) {}

    Processor* getEditedModule() const noexcept { return editedModule.get(); }

private:
    juce::WeakReference<Processor> editedModule;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponentEditListener)
};

class InterfaceEditSelection : private juce::AsyncUpdater
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    // What a module parameter looks like to a control that shows it.
    struct ParameterDescription
    {
        juce::String processorId, parameterId;
        double value = 0.0;
        juce::String text;
        double minimum = 0.0, maximum = 1.0;
        double skewFactor = 1.0; // 1 is linear
        juce::String sliderMode; // may be empty
        juce::StringArray items;
    };

    explicit InterfaceEditSelection (MainController* controller);
    ~InterfaceEditSelection() override;

    // Empties the selection; when notify is set, the listeners are told
    // (also when the selection was empty): at once on the message thread,
    // later on the message thread for sendNotificationAsync or when called
    // on another thread.
    void emptySelection (juce::NotificationType notify);

    // Null: empties with notification; else the component alone.
    void selectOnly (ScriptComponent* component);

    // Takes the array over when it differs from the selection (in length or
    // any element, order included) and tells the listeners; else nothing.
    void replaceSelection (const juce::ReferenceCountedArray<ScriptComponent>& newSelection);

    // Adds the component unless it or its parent is selected; selected
    // children of it leave the selection. The component's module becomes
    // currentProcessor.
    void includeInSelection (ScriptComponent* component);

    // The selected components (a copy).
    juce::ReferenceCountedArray<ScriptComponent> getSelection() const;
    int getNumSelected() const;
    bool isSelected (const ScriptComponent* component) const;

    // Calls f for every selected component (on a copy of the selection, so
    // f may change it).
    template <typename F>
    void forEachSelected (F&& f) const
    {
        for (auto* c : getSelection())
            f (*c);
    }

    // Sets the property through the component's setter with a change
    // message; when notify is set the listeners hear of it.
    void setPropertyOf (ScriptComponent* component, const juce::Identifier& propertyId, const juce::var& newValue,
                        juce::NotificationType notify);

    // One undoable step that sets the property of every selected component;
    // false when nothing was done (an empty selection, or a component that
    // no longer exists).
    bool setPropertyOfSelection (const juce::Identifier& propertyId, const juce::var& newValue);

    // The component descriptions are applied to (null when none or gone).
    void setCurrentComponent (ScriptComponent* component);
    ScriptComponent* getCurrentComponent() const;
    Processor* getCurrentProcessor() const;

    // Fills currentComponent from the description (nothing when it is gone):
    // a slider's "mode" (when the mode is not empty), a combo box's "items",
    // "text", "min", "max", a slider's "middlePosition" (only for a skew
    // factor that is positive, finite and not 1, which places the middle
    // inside the range), the value, "processorId" and "parameterId".
    void applyParameterDescription (const ParameterDescription& description);

    void addListener (ScriptComponentEditListener* listener);
    void removeListener (ScriptComponentEditListener* listener);

    // The entries of the listener list (dead ones until the next
    // notification drops them).
    int getNumListeners() const noexcept { return listeners.size(); }

    // Tells the live listeners of currentProcessor that the selection
    // changed; drops the dead ones.
    void notifySelection();

    // Tells the live listeners of currentProcessor of the property, once per
    // selected component; drops the dead ones.
    void notifyPropertyChange (const juce::Identifier& propertyId, const juce::var& newValue);

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // The middle position a skew factor gives a range, or nothing for a
    // factor that is 1, not positive or not finite.
    static std::optional<double> getMiddlePositionForSkew (double minimum, double maximum, double skewFactor);

private:
    class PropertyChange;

    void handleAsyncUpdate() override;
    void setProperty (ScriptComponent& component, const juce::Identifier& propertyId, const juce::var& newValue);

    template <typename F>
    void callListeners (F&& f);

    MainController* const controller;

    mutable juce::CriticalSection selectionLock;
    juce::ReferenceCountedArray<ScriptComponent> selection;
    juce::WeakReference<Processor> currentProcessor;
    juce::WeakReference<ConstScriptingObject> currentComponent; // a ScriptComponent

    juce::Array<juce::WeakReference<ScriptComponentEditListener>> listeners;
    juce::UndoManager undoManager { 30000, 30 };

    JUCE_DECLARE_NON_COPYABLE (InterfaceEditSelection)
};

} // namespace vantor
