#pragma once

// TimeVariantModulator: the base of monophonic modulators whose values are
// computed block by block (LFOs, controller and pitch-wheel followers, macro
// modulators). It is a modulator with one voice and a time modulation: the
// buffered chain that owns it (core/tree/modulation/BufferedChain.h) calls
// render once per block with control-rate indexes; the subclass writes its
// raw values in calculateBlock and the base combines them into the chain's
// monophonic values by mode, intensity (ramped over 50 ms after a change)
// and bipolar flag.
//
// Value tree: the "Processor" tree of the module base plus "Intensity" and,
// unless the mode is GainMode, "Bipolar". Restoring a tree without
// "Intensity" gives 1.0 (also in PitchMode); without "Bipolar" gives true,
// false in ReplaceMode.
//
// Threads: render and handleVantorEvent on the audio thread; prepareToPlay
// while the module does not render; export and restore on the thread that
// loads or saves a state.

#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"

namespace vantor
{

class TimeVariantModulator : public Modulator,
                             public TimeModulation
{
public:
    TimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m);
    ~TimeVariantModulator() override;

    Processor* getProcessor() override { return this; }

    // Stores both values, sets the control rate and restarts the intensity
    // ramp.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Fills scratch from startIndex on (calculateBlock), applies it to
    // destination[startIndex ... startIndex + numValues) and keeps the first
    // combined value. Control-rate indexes.
    void render (float* destination, float* scratch, int startIndex, int numValues);

    // The first combined value of the last rendered block (initially the
    // neutral value).
    float getLastValue() const noexcept { return lastValue; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    float lastValue;
};

} // namespace vantor
