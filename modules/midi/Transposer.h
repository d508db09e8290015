#pragma once

// Transposer ("Transposer"): a MIDI processor that adds its one parameter,
// 0 "TransposeAmount" (whole semitones), to the transpose amount of every
// note-on it sees. The note number stays; the sum wraps as the event's
// signed 8-bit transpose amount does (the amount's low 8 bits are added, so
// 200 adds -56). Note-offs find their note-on by event id and are left
// alone, as is every other event. Every attribute index reads and writes the
// amount; the value tree adds "TransposeAmount" (a missing one reads 0).
//
// Threads: processEvent on the audio thread; the amount is an atomic that
// any thread sets.

#include "core/tree/midi/MidiProcessor.h"

#include <atomic>

namespace vantor
{

class Transposer : public MidiProcessor
{
public:
    Transposer (MainController* mc, const juce::String& id);

    static juce::Identifier getClassType() { return juce::Identifier ("Transposer"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int) const override { return (float) amount.load (std::memory_order_relaxed); }
    void setInternalAttribute (int, float newValue) override;

    void processEvent (VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    std::atomic<int> amount { 0 };
};

} // namespace vantor
