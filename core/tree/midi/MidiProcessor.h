#pragma once

// MidiProcessor: the base of every module that sees a sound generator's
// events before its voices do (script MIDI processors, the built-in
// processors, the MIDI player). A processor changes, ignores or adds events in
// place, one event at a time (processEvent); a whole-buffer processor also
// sees the whole block before the per-event pass (preprocessBuffer). Events
// that belong to a later block are handed to the owning generator's MIDI
// processor chain (addEventToFutureBuffer), which delivers them when their
// block comes.
//
// A MIDI processor has no child modules and no editor. Timer events whose
// channel equals the processor's timer index are addressed to it; while it is
// bypassed the chain drops them.
//
// Whole-buffer processors are called by the chain also while they (or the
// chain) are bypassed: they check their own bypass state, so that they can
// keep track of held notes meanwhile.
//
// The owning generator's MIDI processor chain is its child module 0 (every
// sound generator keeps it there).
//
// Threads:
// - processEvent, preprocessBuffer, catchUpBuffer, addEventToFutureBuffer and
//   setFutureEventTimestamp: the audio thread (or a script's deferred event
//   handling under the audio lock); none of them allocates or locks.
// - setOwnerSynth, setTimerIndex: the thread that builds or changes the
//   module tree; getOwnerSynth, getTimerIndex: any thread.
// - everything else: as Processor.

#include "core/tree/Processor.h"
#include "frontend/events/VantorEvent.h"
#include "frontend/events/VantorEventBuffer.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

class MidiProcessorChain;
class ModulatorSynth;

class MidiProcessor : public Processor
{
public:
    MidiProcessor (MainController* mc, const juce::String& id);
    ~MidiProcessor() override;

    //==========================================================================
    // Whether the processor wants the whole block first (preprocessBuffer).
    virtual bool isProcessingWholeBuffer() const { return false; }

    // Handles one event in place.
    virtual void processEvent (VantorEvent& e) = 0;

    // Whole-buffer processors: sees (and may change) the block's events before
    // the per-event pass; afterwards the chain puts the timestamps back on the
    // 8-sample raster. The base does nothing.
    virtual void preprocessBuffer (VantorEventBuffer& buffer, int numSamples) {}

    // Whole-buffer processors: called after the per-event pass, for what an
    // event of this block started after preprocessBuffer had run (a player
    // started from a note callback at that note's sample). Adds the events of
    // the rest of the block into `lateEvents` (empty when called) and answers
    // whether it added any. The base adds nothing.
    virtual bool catchUpBuffer (VantorEventBuffer& lateEvents, int numSamples) { return false; }

    // Stores the generator whose chain holds this processor (null for none).
    virtual void setOwnerSynth (ModulatorSynth* synth);

    //==========================================================================
    ModulatorSynth* getOwnerSynth() const noexcept;

    int getTimerIndex() const noexcept { return timerIndex.load (std::memory_order_relaxed); }
    void setTimerIndex (int index) noexcept { timerIndex.store (index, std::memory_order_relaxed); }

    // Hands the event to the owner's MIDI processor chain, which delivers it
    // in the block its timestamp (counted from the start of the current
    // block) falls into. Dropped when there is no owner or chain.
    void addEventToFutureBuffer (const VantorEvent& e) noexcept;

    // Moves a delayed event of the owner's chain (see
    // MidiProcessorChain::setFutureEventTimestamp); false when there is no
    // owner chain or no such event.
    bool setFutureEventTimestamp (std::uint16_t eventId, std::int64_t timestamp) noexcept;

    //==========================================================================
    // Module interface shared by every MIDI processor.
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

    // Opaque 198, 86, 56.
    juce::Colour getColour() const override;

    // A five-pin MIDI socket.
    juce::Path getSymbol() const override;

protected:
    // The owning generator's MIDI processor chain (its child 0), or null.
    MidiProcessorChain* getOwnerChain() const noexcept;

private:
    std::atomic<int> timerIndex { -1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiProcessor)

    juce::WeakReference<Processor> owner;

    JUCE_DECLARE_NON_COPYABLE (MidiProcessor)
};

} // namespace vantor
