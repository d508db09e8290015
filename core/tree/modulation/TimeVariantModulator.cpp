/*
 * Combines the block values a subclass computes into the chain's values, and saves and restores
 * the shared intensity and bipolar settings. render lends the caller's scratch buffer to the time
 * modulation, has calculateBlock fill it and then applies it to the destination, so prepareToPlay
 * must have set the control rate first.
 */
#include "core/tree/modulation/TimeVariantModulator.h"

#include "frontend/controller/MainController.h"

namespace vantor
{

//==============================================================================
TimeVariantModulator::TimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m),
      Modulator (mc, id, 1),
      TimeModulation (m),
      lastValue (Modulation::getNeutralValue (m))
{
    // The intensity is set from the audio thread too (a modulation slot, a
    // script's control callback): its listeners hear of it through a pooled
    // timer's flag, never a posted message.
    if (auto* controller = getMainController())
        getIntensityBroadcaster().enableLockFreeUpdate (controller->getGlobalUIUpdater());
}

TimeVariantModulator::~TimeVariantModulator() = default;

void TimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);
    TimeModulation::prepareToPlay (sampleRate);
}

void TimeVariantModulator::render (float* destination, float* scratch, int startIndex, int numValues)
{
    if (destination == nullptr || scratch == nullptr || numValues <= 0)
        return;

    // Has to precede calculateBlock, which writes into this buffer. Indexes count from the
    // buffer's start, so startIndex 16 with 8 values needs a size of 24.
    setScratchBuffer (scratch, startIndex + numValues);
    calculateBlock (startIndex, numValues);
    applyTimeModulation (destination, startIndex, numValues);

    // Read after the modulation was applied, so it is the combined value, whereas the display
    // value below comes from scratch.
    lastValue = destination[startIndex];

    pushPlotterValues (scratch, startIndex, numValues);
    setDisplayValue (1, scratch[startIndex]);
}

juce::ValueTree TimeVariantModulator::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();
    ModulatorStateHelpers::exportIntensityAndBipolar (*this, v);
    return v;
}

void TimeVariantModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    Processor::restoreFromValueTree (v);
    ModulatorStateHelpers::restoreIntensity (*this, v);
    ModulatorStateHelpers::restoreBipolar (*this, v);
    // Comes last, because the restore above can set flags without notification and the chain's
    // active lists have to follow them.
    updateActiveStateInChain();
}

} // namespace vantor
