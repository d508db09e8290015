/*
 * Supplies concrete modulators whose output follows directly from public fields or event data, so
 * a test can work out by hand what the base classes should deliver. The base classes drive them:
 * an event or a render call ends in calculateVoiceStartValue or calculateBlock, and the latter
 * writes into the inherited internalBuffer. Counters record how often the hooks were called. The
 * factory makes modulators with new and keeps no pointer to them, so whoever asks for one has to
 * take it over.
 */
#pragma once

// Small modulators for the modulation tests: a voice-start modulator that
// answers velocity / 127, a time-variant modulator that writes values from a
// function of the control-rate index, and an envelope whose voices play a
// settable value until stopped. A factory that creates them lets chains be
// restored from value trees; a module with an internal chain stands in for a
// modulator that owns chains.

#include "core/tree/modulation/BufferedChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <functional>
#include <vector>

namespace vantor::test
{

class TestVoiceStartModulator : public VoiceStartModulator
{
public:
    // The mode is passed twice because Modulation is a virtual base: the most derived class
    // initialises it, whatever the classes in between hand on.
    TestVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
        : Modulation (m), VoiceStartModulator (mc, id, numVoices, m)
    {
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "TestVoiceStart"; }
    juce::String getDescription() const override { return "velocity / 127"; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    float calculateVoiceStartValue (const VantorEvent& e) override
    {
        // A negative fixedValue means that none is set, so 0.0 can still be forced. Otherwise
        // velocity 127 gives 1.0, 64 gives about 0.504 and 0 gives 0.0.
        return fixedValue >= 0.0f ? fixedValue : (float) e.getVelocity() / 127.0f;
    }

    // Makes the next voice start take this value (as a note-on would).
    void setPending (float value)
    {
        // The field is set only around the event, so that calculateVoiceStartValue returns it
        // instead of 100 / 127. Putting it back to -1.0 lets later note-ons use their velocity
        // again. The value must not be negative, or the pending value becomes 100 / 127, about
        // 0.787.
        fixedValue = value;
        handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
        fixedValue = -1.0f;
    }

private:
    float fixedValue = -1.0f;
};

class TestTimeVariantModulator : public TimeVariantModulator
{
public:
    TestTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
        : Modulation (m), TimeVariantModulator (mc, id, m)
    {
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "TestTimeVariant"; }
    juce::String getDescription() const override { return "values from a function"; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    // Events are only counted and are not passed on to the base class.
    void handleVantorEvent (const VantorEvent& e) override { ++numEvents; }

    void calculateBlock (int startIndex, int numValues) override
    {
        auto* data = internalBuffer.getWritePointer (0);

        // source receives the position in the buffer, not the offset within this call. With
        // startIndex 8 and 4 values it is asked for 8 to 11, so a block rendered in pieces matches
        // one rendered whole if source depends on its index alone.
        for (int i = 0; i < numValues; ++i)
            data[startIndex + i] = source (startIndex + i);
    }

    // Called for each value, so it must hold a function: calling an empty std::function throws.
    std::function<float (int)> source = [] (int) { return 0.5f; };
    int numEvents = 0;
};

class TestEnvelope : public EnvelopeModulator
{
public:
    struct State : public ModulatorState
    {
        using ModulatorState::ModulatorState;
        float value = 0.0f;
        bool playing = false;
    };

    TestEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
        : Modulation (m), EnvelopeModulator (mc, id, numVoices, m)
    {
        // Called here because only this class knows the State type. A subclass can call it again
        // with a type of its own, which replaces these states.
        createVoiceStates<State> (numVoices);
    }

    juce::Identifier getType() const override { return "TestEnvelope"; }
    juce::Component* createEditor() override { return nullptr; }
    juce::String getDescription() const override { return "plays a value until stopped"; }

    ModulatorState* createSubclassedState (int voiceIndex) const override { return new State (voiceIndex); }

    // In monophonic mode the index is ignored. Otherwise the voice must have a state, because the
    // pointer is dereferenced without a check, so callers test for null or range first. The cast
    // is unchecked too and relies on the state being a State.
    State& stateFor (int voiceIndex)
    {
        if (isMonophonic())
            return static_cast<State&> (*monophonicState);

        return static_cast<State&> (*states[voiceIndex]);
    }

    float startVoice (int voiceIndex) override
    {
        // Counted before the check for a state, so starting a voice that has none still raises the
        // counter.
        ++numStarts;

        // A voice without a state stays silent, as a real envelope's does.
        if (! isMonophonic() && states[voiceIndex] == nullptr)
            return 0.0f;

        auto& s = stateFor (voiceIndex);
        s.playing = true;
        s.value = startValue;
        return startValue;
    }

    void stopVoice (int voiceIndex) override
    {
        // Counts every call, including those for an index outside the voices, which then change no
        // state.
        ++numStops;

        if (juce::isPositiveAndBelow (voiceIndex, states.size()))
            stateFor (voiceIndex).playing = false;
    }

    bool isPlaying (int voiceIndex) const override
    {
        // The range check comes first because the state is dereferenced right after it. An index
        // past the voices simply counts as not playing.
        return juce::isPositiveAndBelow (voiceIndex, states.size())
               && static_cast<const State&> (*states[voiceIndex]).playing;
    }

    void calculateBlock (int startIndex, int numValues) override
    {
        auto* data = internalBuffer.getWritePointer (0);
        // The current voice is -1 when no voice is being rendered, and is raised to 0 so that it
        // can serve as an index.
        const auto voice = juce::jmax (0, getCurrentVoice());
        // The monophonic test has to come first: that mode works without a state for the voice. A
        // polyphonic voice without a state renders 0.0 instead of dereferencing null.
        const auto v = isMonophonic() || states[voice] != nullptr ? stateFor (voice).value : 0.0f;

        for (int i = 0; i < numValues; ++i)
            data[startIndex + i] = v;
    }

    // Copied into the state at each start, so changing it later affects only voices started
    // afterwards. To change a running voice, write to its state through stateFor.
    float startValue = 1.0f;
    int numStarts = 0;
    int numStops = 0;
};

// Creates "TestVoiceStart" (0), "TestTimeVariant" (1) and "TestEnvelope" (2)
// with the chain's voice count and mode.
class TestModulatorFactory : public FactoryType
{
public:
    TestModulatorFactory (Processor* owner, int numVoices, Modulation::Mode m)
        : FactoryType (owner), voices (numVoices), mode (m)
    {
        // The position in this list is the index that createProcessor switches on, so both must
        // keep the same order. An entry inserted in the middle would make a name create the wrong
        // modulator.
        types.add ({ "TestVoiceStart", "Test Voice Start" });
        types.add ({ "TestTimeVariant", "Test Time Variant" });
        types.add ({ "TestEnvelope", "Test Envelope" });
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        // Without an owner there is no controller to ask for, and the modulators are then made
        // with a null one.
        auto* mc = getOwner() != nullptr ? getOwner()->getMainController() : nullptr;

        switch (typeIndex)
        {
            case 0: return new TestVoiceStartModulator (mc, id, voices, mode);
            case 1: return new TestTimeVariantModulator (mc, id, mode);
            case 2: return new TestEnvelope (mc, id, voices, mode);
            // An index outside the list creates nothing, so callers have to expect null.
            default: return nullptr;
        }
    }

    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

private:
    juce::Array<TypeEntry> types;
    const int voices;
    const Modulation::Mode mode;
};

// A time-variant modulator with one internal modulator chain (its child).
class ModulatorWithChain : public TestTimeVariantModulator
{
public:
    // The internal chain has one voice and works in gain mode whatever m is. It is a member, so it
    // is built after the bases, and the pointer to this that it receives refers to an object whose
    // constructor has not finished.
    ModulatorWithChain (MainController* mc, const juce::String& id, Modulation::Mode m)
        : Modulation (m),
          TestTimeVariantModulator (mc, id, m),
          internalChain (mc, id + " Intensity", 1, Modulation::GainMode, this)
    {
        internalChain.setParentProcessor (this);
    }

    // Points to a member, so the caller must not delete it. The const overload and the two counts
    // below have to agree with it: index 0 is the one valid child.
    Processor* getChildProcessor (int index) override { return index == 0 ? &internalChain : nullptr; }
    const Processor* getChildProcessor (int index) const override { return index == 0 ? &internalChain : nullptr; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    ModulatorChain internalChain;
};

// The module that owns buffered chains: a module with 8 voices.
class OwnerModule : public Processor
{
public:
    // The voice count can be overridden for tests that need another number. The module reports no
    // children, so a walk through the child processors ends here.
    OwnerModule (MainController* mc, const juce::String& id, int numVoices = 8) : Processor (mc, id, numVoices) {}

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "OwnerModule"; }
    juce::String getDescription() const override { return "owns modulation chains"; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
};

} // namespace vantor::test
