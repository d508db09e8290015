#pragma once

// MacroControlledObject: the base of the engine widgets that edit one
// attribute of one module. This header holds what the script components
// already use of it: its undoable write.
//
// MacroControlledObject::UndoableControlEvent: one change of a module
// attribute for the control undo manager. perform sets the new value, undo
// the old one, each through Processor::setAttribute, which sets the value
// (setInternalAttribute) and marks the attribute's dispatch slot for an
// asynchronous message. Both answer false and do nothing once the module is
// gone (the undo manager then drops the action). For a module with script
// content the attribute is the component of that index: its value is set and
// its control path runs, as for a user's change.
//
// Threads: the thread that performs, undoes or redoes through the undo
// manager (the script thread or the message thread); the module is held by
// weak reference.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class Processor;

class MacroControlledObject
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

        JUCE_DECLARE_NON_COPYABLE (UndoableControlEvent)
    };

    virtual ~MacroControlledObject() = default;
};

} // namespace vantor
