#pragma once

// EnvelopeModulator: the base of modulators that render a value stream per
// voice block by block (AHDSR, table and simple envelopes, MPE gestures ...),
// or one shared stream when "Monophonic" is on.
//
// Attributes: 0 "Monophonic" (default off), 1 "Retrigger" (default on for a
// new envelope). A modulator chain files an envelope under its monophonic or
// polyphonic envelopes by the "Monophonic" flag when the envelope is added
// and whenever its bypass state changes; switching the flag alone does not
// move an envelope that is already in a chain.
//
// Per-voice state lives in ModulatorState objects of the subclass's kind,
// made in one block by createVoiceStates<State> in its constructor: `states`
// (one per voice) and `monophonicState` (createSubclassedState makes a
// single one on its own). In monophonic mode the envelope tracks the held keys
// (each note counted once). An all-notes-off event stops every voice.
//
// Intensity changes apply at once (no ramp), unlike time-variant modulators.
//
// Value tree: the "Processor" tree; for a plain envelope (not a modulator
// chain) "Monophonic" and "Retrigger" (as 1.0 / 0.0) and, unless the mode is
// GainMode, "Bipolar"; for every envelope and chain "Intensity". Restoring a
// tree without "Retrigger" switches retrigger off; without "Intensity" gives
// 1.0.
//
// Threads: rendering, events, voice starts and stops on the audio thread;
// attributes and restore from the message or loading thread (plain flags,
// written without a lock).

#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"

#include <atomic>
#include <bitset>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace vantor
{

class EnvelopeModulator : public Modulator,
                          public VoiceModulation,
                          public TimeModulation
{
public:
    enum Parameters
    {
        Monophonic = 0,
        Retrigger,
        numEnvelopeParameters
    };

    // The state of one voice; subclasses add what they need.
    struct ModulatorState
    {
        explicit ModulatorState (int voice) : index (voice) {}
        virtual ~ModulatorState() = default;

        int index;
    };

    EnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~EnvelopeModulator() override;

    Processor* getProcessor() override { return this; }

    //==========================================================================
    virtual bool isPlaying (int voiceIndex) const = 0;

    // Clears the second display value when the voice is the last started one.
    virtual void reset (int voiceIndex);

    // A new state object for the voice.
    virtual ModulatorState* createSubclassedState (int voiceIndex) const = 0;

    // Defaults; subclasses override both.
    float startVoice (int voiceIndex) override { return 1.0f; }
    void stopVoice (int voiceIndex) override {}

    // True when monophonic or while the newest voice is rendered.
    bool shouldUpdatePlotter() const override;

    //==========================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    // Monophonic key tracking, then all-notes-off for an all-notes-off event.
    void handleVantorEvent (const VantorEvent& e) override;

    // Renders voice v (0 for a monophonic envelope) onto
    // destination[startIndex ... startIndex + numValues) using scratch for the
    // raw values. Control-rate indexes.
    void render (int voiceIndex, float* destination, float* scratch, int startIndex, int numValues);

    // Stores both values, sets the control rate, and makes intensity changes
    // apply without a ramp.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Without skip the voice restarts its envelope.
    void resetVoiceModulation (bool skip, int voiceIndex) override;

    bool isMonophonic() const noexcept { return monophonic.load (std::memory_order_relaxed); }
    bool shouldRetrigger() const noexcept { return retrigger.load (std::memory_order_relaxed); }
    int getNumPressedKeys() const noexcept { return numPressedKeys; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    // The voices' states and the monophonic state, made together in one
    // allocation (a table of their addresses, then the states): an instance
    // makes every envelope's states for every voice, and one allocation per
    // state was a good part of an envelope's construction. Indexes
    // 0 ... size() - 1 are the voices; the count is fixed once made (the
    // generator's voice count when the envelope was built). A voice past it
    // (a sampler whose voice amount grew later) finds no state: null.
    class VoiceStates
    {
    public:
        VoiceStates() = default;
        ~VoiceStates() { release(); }

        // Makes numVoices states State (voice, args...) and the monophonic
        // State (-1, args...); the states made before are destroyed first.
        template <class State, class... Args>
        void make (int numVoices, const Args&... args)
        {
            static_assert (std::is_base_of_v<ModulatorState, State>, "a state derives from ModulatorState");

            release();

            const auto numVoiceStates = (size_t) juce::jmax (0, numVoices);
            const auto total = numVoiceStates + 1;
            const auto align = juce::jmax (alignof (State), alignof (ModulatorState*));
            const auto tableBytes = (total * sizeof (ModulatorState*) + align - 1) / align * align;

            storage = static_cast<std::byte*> (::operator new (tableBytes + total * sizeof (State), std::align_val_t (align)));
            alignment = align;
            table = reinterpret_cast<ModulatorState**> (storage);

            auto* first = reinterpret_cast<State*> (storage + tableBytes);

            // A state whose constructor throws leaves the ones before it to
            // release().
            for (size_t i = 0; i < total; ++i)
            {
                table[i] = new (first + i) State (i < numVoiceStates ? (int) i : -1, args...);
                ++numMade;
            }

            numVoicesMade = (int) numVoiceStates;
        }

        int size() const noexcept { return numVoicesMade; }
        ModulatorState* getUnchecked (int voiceIndex) const noexcept { return table[voiceIndex]; }

        // Null outside 0 ... size() - 1.
        ModulatorState* operator[] (int voiceIndex) const noexcept
        {
            return juce::isPositiveAndBelow (voiceIndex, numVoicesMade) ? table[voiceIndex] : nullptr;
        }

        // The voices' states (the monophonic one apart).
        ModulatorState* const* begin() const noexcept { return table; }
        ModulatorState* const* end() const noexcept { return table + numVoicesMade; }

        ModulatorState* getMonophonic() const noexcept { return numMade > (size_t) numVoicesMade ? table[numVoicesMade] : nullptr; }

    private:
        void release() noexcept
        {
            for (size_t i = numMade; i > 0; --i)
                table[i - 1]->~ModulatorState();

            if (storage != nullptr)
                ::operator delete (storage, std::align_val_t (alignment));

            storage = nullptr;
            table = nullptr;
            numMade = 0;
            numVoicesMade = 0;
        }

        std::byte* storage = nullptr;
        ModulatorState** table = nullptr;
        size_t alignment = alignof (ModulatorState*);
        size_t numMade = 0;
        int numVoicesMade = 0;

        JUCE_DECLARE_NON_COPYABLE (VoiceStates)
    };

    // One state per voice and the monophonic state (voice -1), each a
    // State (voice, args...) in one block; called by the subclass's
    // constructor.
    template <class State, class... Args>
    void createVoiceStates (int numVoices, const Args&... args)
    {
        states.make<State> (numVoices, args...);
        monophonicState = states.getMonophonic();
    }

    // The state a voice renders with: the monophonic state in monophonic
    // mode, else the voice's own (null outside the states).
    template <class State>
    State* getStateAs (int voiceIndex) const noexcept
    {
        if (isMonophonic())
            return static_cast<State*> (monophonicState);

        return juce::isPositiveAndBelow (voiceIndex, states.size()) ? static_cast<State*> (states.getUnchecked (voiceIndex)) : nullptr;
    }

    VoiceStates states;
    // In the states' block.
    ModulatorState* monophonicState = nullptr;

private:
    bool isPlainEnvelope() const;

    std::atomic<bool> monophonic { false };
    std::atomic<bool> retrigger { true };
    std::bitset<128> pressedKeys;
    juce::uint8 numPressedKeys = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeModulator)
};

} // namespace vantor
