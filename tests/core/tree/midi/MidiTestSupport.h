#pragma once

// Small MIDI processors and a sound generator that owns a MIDI processor
// chain (as its child 0), for the tests of the MIDI processor chain.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor::test
{

// A MIDI processor whose behaviour is given by the test: it remembers every
// event it handled (and, with a shared log, its id in handling order) and
// runs the test's functions on events and whole buffers.
class TestMidiProcessor : public MidiProcessor
{
public:
    TestMidiProcessor (MainController* mc, const juce::String& id, bool processesWholeBuffer = false)
        : MidiProcessor (mc, id), wholeBuffer (processesWholeBuffer)
    {
    }

    static juce::Identifier getClassType() { return juce::Identifier ("TestMidiProcessor"); }

    juce::Identifier getType() const override { return getClassType(); }
    juce::String getDescription() const override { return "A MIDI processor for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    bool isProcessingWholeBuffer() const override { return wholeBuffer; }

    void processEvent (VantorEvent& e) override
    {
        seen.push_back (e);

        if (log != nullptr)
            log->push_back (getId());

        if (onEvent)
            onEvent (e, *this);
    }

    void preprocessBuffer (VantorEventBuffer& buffer, int numSamples) override
    {
        ++numPreprocessCalls;

        if (onBuffer)
            onBuffer (buffer, numSamples);
    }

    bool catchUpBuffer (VantorEventBuffer& lateEvents, int numSamples) override
    {
        if (onCatchUp)
            onCatchUp (lateEvents, numSamples);

        return ! lateEvents.isEmpty();
    }

    std::function<void (VantorEvent&, TestMidiProcessor&)> onEvent;
    std::function<void (VantorEventBuffer&, int)> onBuffer;
    // Fills the events a whole-buffer processor adds after the per-event pass.
    std::function<void (VantorEventBuffer&, int)> onCatchUp;
    std::vector<VantorEvent> seen;
    std::vector<juce::String>* log = nullptr;
    int numPreprocessCalls = 0;

private:
    const bool wholeBuffer;
};

// Creates "TestMidiProcessor" (index 0) for its owner's controller and gives
// it the owner as its generator, as the MIDI processor factory does.
class TestMidiFactoryType : public FactoryType
{
public:
    explicit TestMidiFactoryType (Processor* owner) : FactoryType (owner)
    {
        types.add ({ TestMidiProcessor::getClassType(), "Test MIDI Processor" });
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        if (typeIndex != 0 || getOwner() == nullptr)
            return nullptr;

        auto* p = new TestMidiProcessor (getOwner()->getMainController(), id);
        p->setOwnerSynth (dynamic_cast<ModulatorSynth*> (getOwner()));
        return p;
    }

    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

private:
    juce::Array<TypeEntry> types;
};

// A sound generator whose only child is its MIDI processor chain.
class MidiTestSynth : public ModulatorSynth
{
public:
    MidiTestSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 8),
          midiChain (std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this))
    {
        midiChain->setParentProcessor (this);
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return juce::Identifier ("MidiTestSynth"); }
    juce::String getDescription() const override { return "A sound generator for MIDI tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override { return index == 0 ? midiChain.get() : nullptr; }
    const Processor* getChildProcessor (int index) const override { return index == 0 ? midiChain.get() : nullptr; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    MidiProcessorChain& getMidiChain() noexcept { return *midiChain; }

private:
    std::unique_ptr<MidiProcessorChain> midiChain;
};

inline VantorEvent makeNote (bool on, int note, std::uint16_t eventId, int timestamp, int channel = 1)
{
    VantorEvent e (on ? VantorEvent::Type::NoteOn : VantorEvent::Type::NoteOff, (std::uint8_t) note,
                   (std::uint8_t) (on ? 100 : 0), (std::uint8_t) channel);
    e.setEventId (eventId);
    e.setTimestamp (timestamp);
    return e;
}

// The buffer's events in order.
inline std::vector<VantorEvent> eventsOf (const VantorEventBuffer& b)
{
    std::vector<VantorEvent> result;

    for (int i = 0; i < b.getNumUsed(); ++i)
        result.push_back (b.getEvent (i));

    return result;
}

} // namespace vantor::test
