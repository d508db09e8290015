#pragma once

// ScriptBaseMidiProcessor: a MIDI processor whose parameters are its script
// content's components: attribute i is component i's value (1.0 outside the
// list), setting it sets the component's value and runs its control path
// (ProcessorWithScriptingContent::writeControlValue), the default value is
// the component's "defaultValue" (0 without a component), the parameter
// names are the components' names. Its state is the module's own, then the
// content's "Content" tree of saved values. The base of the script MIDI
// processor.
//
// Current event: while a MIDI callback of the processor handles an event,
// a ScopedCurrentEvent names it; getCurrentEvent answers it on the thread
// that handles it (null outside a MIDI callback and on every other thread,
// which could not read the event safely).
//
// Threads: the current event is set and read on the thread that runs the
// MIDI callback (any other thread reads null; no lock, no allocation). The
// attribute calls, ids and indexes from any thread (the
// content keeps them safe while a compilation adds components); the default
// value reads the component's properties under the design's read side (any
// thread but the audio thread); export and restore on the thread that saves
// or loads a state.

#include "core/tree/midi/MidiProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>

namespace vantor
{

class ScriptBaseMidiProcessor : public MidiProcessor,
                                public ProcessorWithScriptingContent
{
public:
    ScriptBaseMidiProcessor (MainController* mc, const juce::String& id);
    ~ScriptBaseMidiProcessor() override;

    float getAttribute (int index) const override { return readControlValue (index); }
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override { writeControlValue (index, newValue); }

    // The range of the control at the index (ScriptComponent::getValueRange).
    std::optional<juce::Range<double>> getAttributeRange (int index) const override { return controlRange (index); }

    juce::Identifier getIdentifierForParameterIndex (int index) const override { return parameterName (index); }
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override { return indexOfParameter (id); }
    int getNumParameters() const override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The event whose MIDI callback runs on the calling thread, or null.
    const VantorEvent* getCurrentEvent() const noexcept
    {
        return currentEventThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId()
                   ? currentEvent.load (std::memory_order_relaxed)
                   : nullptr;
    }

    // Names the event while its MIDI callback runs; the previous one (a
    // nested callback's caller) comes back at the end.
    class ScopedCurrentEvent
    {
    public:
        ScopedCurrentEvent (ScriptBaseMidiProcessor& p, const VantorEvent& e) noexcept
            : processor (p),
              previousEvent (p.currentEvent.load (std::memory_order_relaxed)),
              previousThread (p.currentEventThread.load (std::memory_order_relaxed))
        {
            processor.currentEvent.store (&e, std::memory_order_relaxed);
            processor.currentEventThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
        }

        ~ScopedCurrentEvent()
        {
            processor.currentEventThread.store (previousThread, std::memory_order_release);
            processor.currentEvent.store (previousEvent, std::memory_order_relaxed);
        }

    private:
        ScriptBaseMidiProcessor& processor;
        const VantorEvent* const previousEvent;
        const juce::Thread::ThreadID previousThread;

        JUCE_DECLARE_NON_COPYABLE (ScopedCurrentEvent)
    };

private:
    std::atomic<const VantorEvent*> currentEvent { nullptr };
    std::atomic<juce::Thread::ThreadID> currentEventThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ScriptBaseMidiProcessor)
};

} // namespace vantor
