#pragma once

// Modulator: the module base of every modulator (voice-start, time-variant
// and envelope modulators, and the modulator chains that hold them). It adds
// a colour and the event entry to the module base; the modulation itself
// comes from the Modulation mix-in (core/tree/modulation/Modulation.h) that every
// concrete modulator also carries.
//
// A modulator has no child modules unless it has internal modulator chains
// (it then answers those chains as its children). Setting its colour gives
// every child chain the colour with 80 % of its alpha, so nested chains are
// drawn progressively more transparent.
//
// Threads: handleVantorEvent on the audio thread; setColour and the colour
// query on the message thread (or the thread that builds the tree).

#include "core/tree/Processor.h"
#include "frontend/events/VantorEvent.h"

namespace vantor
{

class Modulator : public Processor
{
public:
    Modulator (MainController* mc, const juce::String& id, int numVoices);
    ~Modulator() override;

    // Sees every engine event of the block before rendering.
    virtual void handleVantorEvent (const VantorEvent& e) = 0;

    // Stores the colour and hands it, with 80 % of its alpha, to every child
    // module that is a modulator.
    virtual void setColour (juce::Colour c);

    juce::Colour getColour() const override { return juce::Colour (colour); }

    // The per-voice states when the generator's voice amount grows: first
    // prepareVoiceStates (loading or message thread, the audio thread may
    // still render with the old states) makes what a count of numVoices
    // needs, then commitVoiceStates (under the audio lock, where the voices
    // are remade, or before the modulator is on air) puts it in place without
    // allocating. The states of voices that keep playing are kept; a smaller
    // count keeps the larger set. prepare answers false when the memory was
    // not there (commit then changes nothing).
    virtual bool prepareVoiceStates (int /*numVoices*/) { return true; }
    virtual void commitVoiceStates() noexcept {}

    // Both steps for every modulator in root's tree (root included), down to
    // but not into generators below root.
    static bool prepareVoiceStatesInTree (Processor& root, int numVoices);
    static void commitVoiceStatesInTree (Processor& root) noexcept;

    // No children unless a subclass has internal chains.
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

protected:
    // After a restore: the chain holding this modulator renders it as its
    // restored bypass and monophonic flags say (the restore sets them
    // without notification, so the chain would hear of them only at a later
    // dispatch). Nothing when the parent is no modulator chain.
    void updateActiveStateInChain();

    // The stored colour as ARGB (0 when never set).
    juce::uint32 getStoredColour() const noexcept { return colour; }

private:
    juce::uint32 colour = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Modulator)
};

} // namespace vantor
