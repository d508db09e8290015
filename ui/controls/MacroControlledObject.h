#pragma once

// MacroControlledObject: the base of the engine widgets that edit one
// attribute of one module (VaSlider, VaToggleButton, VaComboBox).
//
// - setup binds the widget to a module attribute: it follows the attribute
//   through the module's dispatch slot (asynchronously, on the message
//   thread; the whole attribute index is compared, so an interface with
//   hundreds of components is followed everywhere), listens to the macro
//   connections of the root chain and shows the attribute (updateValue).
// - setAttributeWithUndo is the widget's write: through the control undo
//   manager as one UndoableControlEvent, or directly without undo.
// - The badge (NumberTag) shows macro slot k + 1 while slot k drives the
//   attribute; a read-only macro entry locks the widget (isLocked).
// - checkLearnMode hands the attribute to the macro slot that waits in
//   macro learn mode.
// - showLearnMenu is the context menu: MIDI learn (learn, a controller
//   list with ids 401 ... 526 for controllers 1 ... 126), the removal of a
//   learned controller, the macro entries and the modulation entries of
//   the modulation data (fillModulationMenu); shown through the platform
//   dialog seam.
//
// MacroControlledObject::UndoableControlEvent: one change of a module
// attribute for the control undo manager. perform sets the new value, undo
// the old one, each through Processor::setAttribute, which sets the value
// (setInternalAttribute) and marks the attribute's dispatch slot for an
// asynchronous message. Once the module is gone both do nothing and answer
// true, so that the undo manager steps over the change and keeps the rest of
// its history (JUCE's manager clears the whole history after a step that
// answers false); an event made without a module answers false. For
// a module with script content the attribute is the component of that
// index: its value is set and its control path runs, as for a user's change.
//
// Threads: the message thread; the undo event on the thread that performs,
// undoes or redoes through the undo manager (the script thread or the
// message thread). The module is held by weak reference.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/Processor.h"
#include "ui/controls/ModulationPopupData.h"
#include "ui/controls/ValueToTextConverter.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;
class MidiControllerAutomationHandler;

class MacroControlledObject : public MacroControlBroadcaster::MacroConnectionListener,
                              public dispatch::ListenerOwner
{
public:
    class UndoableControlEvent : public juce::UndoableAction
    {
    public:
        UndoableControlEvent (Processor* p, int parameterIndex, float newValue, float oldValue);
        ~UndoableControlEvent() override;

        bool perform() override;
        bool undo() override;

        int getParameterIndex() const noexcept { return parameterIndex; }
        float getNewValue() const noexcept { return newValue; }
        float getOldValue() const noexcept { return oldValue; }

    private:
        bool setValue (float value);

        juce::WeakReference<Processor> processor;
        const int parameterIndex;
        const float newValue, oldValue;
        const bool hadModule;

        JUCE_DECLARE_NON_COPYABLE (UndoableControlEvent)
    };

    // The ids of the learn menu.
    enum MenuItems
    {
        learnItem = 1,
        removeMidiItem = 2,
        removeMacroItem = 5,
        connectMacroOffset = 50,
        controllerOffset = 400,
        editConnectionsItem = 999,
        modulationSourceOffset = 1000
    };

    // The modulation entries of the context menu (see ModulationPopupData.h).
    using ModulationPopupData = vantor::ModulationPopupData;

    MacroControlledObject();
    ~MacroControlledObject() override;

    //==========================================================================
    void macroConnectionChanged (int macroIndex, Processor* module, int parameterIndex, bool wasAdded) override;

    // Binds the widget (see the header comment). With index -1 the module is
    // bound without following an attribute and the index stays.
    virtual void setup (Processor* p, int parameterIndex, const juce::String& parameterName);

    virtual void addToMacroController (int newMacroIndex);
    virtual void removeFromMacroController();

    // Shows the attribute's value; never writes back.
    virtual void updateValue (juce::NotificationType n) = 0;
    virtual juce::NormalisableRange<double> getRange() const = 0;
    virtual ValueToTextConverter getValueToTextConverter() const = 0;

    //==========================================================================
    // The write: with the undo manager one UndoableControlEvent from the old
    // value (the given one or the attribute's) to the new one, the manager's
    // answer returned; without it setInternalAttribute alone. False and
    // nothing done when the module is gone.
    bool setAttributeWithUndo (float newValue, bool useCustomOldValue = false, float customOldValue = -1.0f);

    // The macro slot that drives the control, or -1 (also when the module
    // is gone).
    int getMacroIndex() const;

    // True while the driving slot's entry is read-only (or it has none for
    // the control); false when no slot drives it.
    bool isReadOnly() const;

    // Not editable, or driven by a read-only macro entry.
    bool isLocked() const;

    // The attribute index (the index of the custom automation slot of that
    // id for a custom-automation control; -1 while there is none).
    int getAutomationIndex() const;

    // In macro learn mode: hands the attribute to the waiting slot and
    // answers true (the widget then writes nothing for this gesture).
    bool checkLearnMode();

    // The context menu (nothing while the learn menu is disabled).
    void showLearnMenu();

    // The controller items: 400 + n for each allowed controller n of
    // 1 ... 126, ticked for the one learned for this control, disabled in
    // exclusive mode while n has mappings.
    void fillMidiControllerMenu (juce::PopupMenu& menu) const;

    //==========================================================================
    void setMidiLearnEnabled (bool shouldBeEnabled) noexcept { midiLearnEnabled = shouldBeEnabled; }
    bool isMidiLearnEnabled() const noexcept { return midiLearnEnabled; }
    void setUseUndoManager (bool shouldUseUndo) noexcept { useUndoManager = shouldUseUndo; }
    void setEditable (bool shouldBeEditable) noexcept { enabled = shouldBeEditable; }
    bool isEditable() const noexcept { return enabled; }

    // Stores the id and shows the macro state that belongs to it.
    void setCustomAutomationId (const juce::String& newId);

    Processor* getProcessor() const noexcept { return processor.get(); }
    int getParameter() const noexcept { return parameterIndex; }
    const juce::String& getDisplayName() const noexcept { return name; }
    int getShownMacroIndex() const noexcept { return macroIndex; }
    NumberTag& getNumberTag() noexcept { return *numberTag; }

    // The modulation entries, when the widget has modulation data: a
    // separator, the header "Modulation for <target>", one entry
    // "Connect to <source>" per source (1000 + index; ticked when connected,
    // enabled when it can connect or is connected) and, with an edit
    // callback, a separator and "Edit connections" (999).
    void fillModulationMenu (juce::PopupMenu& menu) const;

    // Runs a modulation entry: a source toggles its connection, "Edit
    // connections" calls the edit callback. False for other results.
    bool handleModulationResult (int result);

    // The modulation entries offered for the target (null: none).
    void setModulationData (ModulationPopupData::Ptr newData) { modulationData = std::move (newData); }
    ModulationPopupData* getModulationData() const noexcept { return modulationData.get(); }

protected:
    MainController* getMainController() const;
    MacroControlBroadcaster* getMacroBroadcaster() const;

    // Drives the macro slot that holds this attribute (when it is not
    // read-only) with a value of 0 ... 127.
    void setMacroValueIfConnected (double normalisedValue);

    // Gives the widget the controller's global look-and-feel (once a module
    // is bound; the widget's colours stay its own), which it keeps through
    // the controller's later swaps.
    static void useGlobalLookAndFeel (juce::Component& widget, Processor* p);

    // The component the widget is (badge colours, repaint, menus).
    juce::Component* asComponent() noexcept { return dynamic_cast<juce::Component*> (this); }

    int parameterIndex = -1;
    std::unique_ptr<NumberTag> numberTag;
    juce::String customAutomationId;
    bool midiLearnEnabled = true;
    bool useUndoManager = true;
    juce::WeakReference<Processor> processor;
    int macroIndex = -1;
    juce::String name;
    bool enabled = true;
    ModulationPopupData::Ptr modulationData;

private:
    struct AttributeFollower : public Processor::AttributeListener
    {
        AttributeFollower (MacroControlledObject& o, dispatch::RootObject& root)
            : Processor::AttributeListener (root, &o), owner (o) {}

        void onAttributeUpdate (Processor* p, uint16_t index) override { owner.attributeChanged (p, index); }

        MacroControlledObject& owner;
    };

    void attributeChanged (Processor* p, int attributeIndex);
    void handleMenuResult (int result, bool wasLearnTarget);

    std::unique_ptr<AttributeFollower> attributeListener;
    juce::WeakReference<MacroControlBroadcaster> registeredBroadcaster;

    JUCE_DECLARE_NON_COPYABLE (MacroControlledObject)
};

} // namespace vantor
