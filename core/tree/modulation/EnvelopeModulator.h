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
// written without a lock); the states for a grown voice count are made by
// prepareVoiceStates on the loading or message thread and put in place by
// commitVoiceStates under the audio lock (see VoiceStates).

#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"

#include <atomic>
#include <bitset>
#include <cstddef>
#include <functional>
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

    // Grows the voices' states to the generator's new voice count (see
    // VoiceStates).
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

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
    // 0 ... size() - 1 are the voices; a voice past them finds no state
    // (null).
    //
    // When the generator's voice amount grows, prepareGrowth makes the
    // missing states (and a new table) in one more block while the audio
    // thread may still render with the old table; commitGrowth puts the new
    // table in place without allocating (called where the voices are
    // remade: under the audio lock, or before the envelope is on air). The
    // states of voices that keep playing stay where they are; a smaller
    // count keeps the larger set.
    class VoiceStates
    {
    public:
        VoiceStates() = default;
        ~VoiceStates() { release(); }

        // Makes numVoices states State (voice, args...) and the monophonic
        // State (-1, args...); the states made before are destroyed first.
        // The arguments are kept (copied) for states made when the count grows.
        template <class State, class... Args>
        void make (int numVoices, const Args&... args)
        {
            static_assert (std::is_base_of_v<ModulatorState, State>, "a state derives from ModulatorState");

            release();

            maker = [args...] (void* place, int voice) -> ModulatorState* { return new (place) State (voice, args...); };
            stateSize = sizeof (State);
            stateAlign = alignof (State);

            const auto numVoiceStates = (size_t) juce::jmax (0, numVoices);
            auto block = makeBlock (numVoiceStates + 1, numVoiceStates + 1);

            // A state whose constructor throws leaves the ones before it to
            // the block's release.
            for (size_t i = 0; i <= numVoiceStates; ++i)
            {
                block->table[i] = maker (block->stateAt (i), i < numVoiceStates ? (int) i : -1);
                ++block->numOwned;
            }

            blocks = std::move (block);
            table = blocks->table;
            numVoicesMade = (int) numVoiceStates;
        }

        // Loading or message thread (the audio thread may render meanwhile):
        // makes the states of voices size() ... numVoices - 1 for the next
        // commitGrowth. Nothing when the states were never made or already
        // hold numVoices voices. False when the memory was not there.
        bool prepareGrowth (int numVoices)
        {
            pending.reset();

            if (maker == nullptr || table == nullptr || numVoices <= numVoicesMade)
                return true;

            const auto oldCount = (size_t) numVoicesMade;
            const auto newCount = (size_t) numVoices;

            try
            {
                auto block = makeBlock (newCount - oldCount, newCount + 1);

                for (size_t i = 0; i < oldCount; ++i)
                    block->table[i] = table[i];

                block->firstOwned = oldCount;

                for (size_t i = oldCount; i < newCount; ++i)
                {
                    block->table[i] = maker (block->stateAt (i - oldCount), (int) i);
                    ++block->numOwned;
                }

                block->table[newCount] = table[oldCount];
                block->numVoices = (int) newCount;
                pending = std::move (block);
                return true;
            }
            catch (const std::bad_alloc&)
            {
                pending.reset();
                return false;
            }
        }

        // Under the audio lock (or off air): the prepared states take their
        // places. Never allocates.
        void commitGrowth() noexcept
        {
            if (pending == nullptr)
                return;

            pending->previous = std::move (blocks);
            blocks = std::move (pending);
            table = blocks->table;
            numVoicesMade = blocks->numVoices;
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

        ModulatorState* getMonophonic() const noexcept { return blocks != nullptr && blocks->numOwned > 0 ? table[numVoicesMade] : nullptr; }

    private:
        // A table of numSlots state addresses, then room for numStates
        // states it owns (table indexes firstOwned ...).
        struct Block
        {
            ~Block()
            {
                for (size_t i = numOwned; i > 0; --i)
                    table[firstOwned + i - 1]->~ModulatorState();

                ::operator delete (storage, std::align_val_t (alignment));
            }

            void* stateAt (size_t i) const noexcept { return storage + tableBytes + i * stateSize; }

            std::byte* storage = nullptr;
            size_t alignment = 0, tableBytes = 0, stateSize = 0;
            ModulatorState** table = nullptr;
            size_t firstOwned = 0, numOwned = 0;
            int numVoices = 0;
            // Destroyed after this block's states (a later block's table
            // points into it).
            std::unique_ptr<Block> previous;
        };

        std::unique_ptr<Block> makeBlock (size_t numStates, size_t numSlots) const
        {
            const auto align = juce::jmax (stateAlign, alignof (ModulatorState*));
            const auto tableBytes = (numSlots * sizeof (ModulatorState*) + align - 1) / align * align;

            auto block = std::make_unique<Block>();
            block->storage = static_cast<std::byte*> (::operator new (tableBytes + numStates * stateSize, std::align_val_t (align)));
            block->alignment = align;
            block->tableBytes = tableBytes;
            block->stateSize = stateSize;
            block->table = reinterpret_cast<ModulatorState**> (block->storage);
            return block;
        }

        void release() noexcept
        {
            pending.reset();

            // Newest first: each block's states go before the older blocks.
            while (blocks != nullptr)
                blocks = std::move (blocks->previous);

            table = nullptr;
            numVoicesMade = 0;
        }

        std::function<ModulatorState* (void*, int)> maker;
        size_t stateSize = 0, stateAlign = alignof (ModulatorState*);
        std::unique_ptr<Block> blocks, pending;
        ModulatorState** table = nullptr;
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
    int pendingVoices = 0;
    // In the states' first block.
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
