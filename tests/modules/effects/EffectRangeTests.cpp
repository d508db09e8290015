// Effect parameters from stored trees and scripts at their extremes: per
// effect, a table of its parameters with their documented ranges. Each
// parameter is stored far beyond either end (restored from a tree, and set
// as a script sets it), and the effect, in the effect chain of a sine
// generator, plays a note and its tail: the output stays finite and no
// louder than with the parameter at the nearer end of its range; values
// that are no finite numbers play finite audio. The parameter reads back
// within its range.

#include "modules/effects/ChorusEffect.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/effects/shapers/SaturatorEffect.h"
#include "modules/effects/shapers/ShapeFX.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace vantor::test
{
namespace
{

using MakeEffect = std::function<EffectProcessor* (MainController*)>;

// One row of a table: the index for setAttribute, the property name in the tree, and the range the
// effect must keep to. A parameter with stored = false skips the restored half of checkTable.
struct Parameter
{
    int index;
    const char* id;
    float lowest, highest;
    bool stored = true; // restored from the tree (else only set)
};

// Each call of make returns a new effect as a raw pointer, and the caller takes charge of it: play
// adds it to a chain, treeWith puts it into a unique_ptr.
struct EffectTable
{
    const char* name;
    MakeEffect make;
    std::vector<Parameter> parameters;
};

// The effect (restored from the tree, or as made when the tree is invalid,
// then changed by `change`) in the effect chain of a sine generator: a note
// of 8 blocks, then 24 blocks of its tail.
juce::AudioSampleBuffer play (TreeTestController& mc, const EffectTable& table, const juce::ValueTree& tree,
                              const std::function<void (EffectProcessor&)>& change, float* readBack = nullptr, int index = -1)
{
    auto synth = std::make_unique<SineSynth> (&mc, "Gen", 8);
    synth->addHoldEnvelope();
    auto* effect = table.make (&mc);
    synth->getEffectChain()->getHandler()->add (effect, nullptr);
    // Preparing comes before the restore and the change, so both reach an effect that is already
    // prepared, as they would during playback.
    synth->prepareToPlay (44100.0, 512);

    if (tree.isValid())
        effect->restoreFromValueTree (tree);

    if (change)
        change (*effect);

    // Read before the first block, so this is the value as the effect took it, not one changed by
    // rendering.
    if (readBack != nullptr)
        *readBack = effect->getAttribute (index);

    juce::AudioSampleBuffer out (2, 32 * 512);
    out.clear();

    for (int b = 0; b < 32; ++b)
    {
        // The note starts at sample 0 and is released at sample 8 * 512 = 4096, which leaves 12288
        // samples for echoes, reverb and release to grow or die away.
        auto block = b == 0 ? renderBlock (*synth, 512, { noteOnAt (69, 1, 0) })
                            : (b == 8 ? renderBlock (*synth, 512, { noteOffAt (69, 1, 0) }) : renderBlock (*synth, 512));

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * 512, block, c, 0, 512);
    }

    return out;
}

// A single NaN or infinity in any channel fails; a buffer without samples passes.
bool allFinite (const juce::AudioSampleBuffer& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// Expects two channels. The peak is meaningful only for finite samples, since comparisons with NaN
// are false, so checkTable calls allFinite on a render before it takes its peak.
float peakOf (const juce::AudioSampleBuffer& b)
{
    return juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}

// The effect's own tree with one property changed.
juce::ValueTree treeWith (TreeTestController& mc, const EffectTable& table, const char* id, const juce::var& value)
{
    // A throwaway effect, deleted on return; the tree lives on because ValueTree counts its
    // references. As it comes from the table's make, settings added by `with` are in the exported
    // tree and survive the restore in play.
    std::unique_ptr<EffectProcessor> effect (table.make (&mc));
    auto v = effect->exportAsValueTree();
    v.setProperty (id, value, nullptr);
    return v;
}

// For each parameter, renders both ends of the range as references, then seven extreme values,
// each once set and once restored: 2 + 7 + 7 = 16 renders, or 9 for a parameter that is not
// stored. A failed ASSERT leaves this function only, so the table's remaining parameters are
// skipped while a later checkTable in the same test still runs.
void checkTable (const EffectTable& table)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    // One controller for all renders (each builds its own generator).
    TreeTestController mc;
    startEngine (mc);

    for (const auto& p : table.parameters)
    {
        SCOPED_TRACE (juce::String (table.name) + " " + p.id);

        // Returns a closure that holds the value by copy but the parameter by reference, so it
        // must not be kept beyond this iteration.
        const auto setTo = [&p] (float v) { return [&p, v] (EffectProcessor& e) { e.setAttribute (p.index, v, dispatch::dontSendNotification); }; };
        const auto atLowest = play (mc, table, {}, setTo (p.lowest));
        const auto atHighest = play (mc, table, {}, setTo (p.highest));
        ASSERT_TRUE (allFinite (atLowest));
        ASSERT_TRUE (allFinite (atHighest));

        // The pointer refers to one of the two reference renders above, which live as long as the
        // iteration.
        struct Extreme
        {
            float value;
            const juce::AudioSampleBuffer* end; // the nearer end's render; null: finite only
        };

        // Two finite distances past each end: for a range of 0 to 200 these are 10200 and 1.0e30
        // above it, -10000 and -1.0e30 below it. Values that are not finite have no nearer end,
        // hence the null pointers.
        const Extreme extremes[] = { { p.highest + 1.0e4f, &atHighest }, { p.lowest - 1.0e4f, &atLowest },
                                     { 1.0e30f, &atHighest },            { -1.0e30f, &atLowest },
                                     { inf, nullptr },                   { -inf, nullptr },
                                     { nan, nullptr } };

        for (const auto& x : extremes)
        {
            SCOPED_TRACE (x.value);
            // The factor allows for rounding in proportion to the peak; the added 1.0e-6 keeps the
            // limit above zero when the reference is silent, as with a gain at its lowest.
            const auto limit = x.end != nullptr ? peakOf (*x.end) * 1.0001f + 1.0e-6f : 0.0f;

            // As a script (or the host) sets it.
            float readBack = 0.0f;
            const auto set = play (mc, table, {}, setTo (x.value), &readBack, p.index);
            ASSERT_TRUE (allFinite (set));

            // Decibels read back through a gain factor: a rounding step.
            const auto slack = 1.0e-4f * (1.0f + std::abs (p.lowest) + std::abs (p.highest));

            if (x.end != nullptr)
            {
                EXPECT_LE (peakOf (set), limit) << "set";
                // The slack grows with the range: 0.0002 for 0 to 1, about 0.02 for -100 to 100,
                // about 2 for 20 to 20000.
                EXPECT_GE (readBack, p.lowest - slack) << "set";
                EXPECT_LE (readBack, p.highest + slack) << "set";
            }

            // As a stored tree brings it (what is no finite number restores
            // as a missing value).
            if (! p.stored)
                continue;

            // The empty braces leave out the change, so the value reaches the effect through the
            // tree alone. The readBack of the set render is overwritten here, after its checks are
            // done.
            const auto restored = play (mc, table, treeWith (mc, table, p.id, std::isfinite (x.value) ? juce::var ((double) x.value) : juce::var (x.value)),
                                        {}, &readBack, p.index);
            ASSERT_TRUE (allFinite (restored));

            if (x.end != nullptr)
            {
                // The same limit as for the set value: both ways in have to end at the same range.
                EXPECT_LE (peakOf (restored), limit) << "restored";
                EXPECT_GE (readBack, p.lowest - slack) << "restored";
                EXPECT_LE (readBack, p.highest + slack) << "restored";
            }
        }
    }
}

template <class Effect>
MakeEffect master()
{
    return [] (MainController* mc) -> EffectProcessor* { return new Effect (mc, "FX"); };
}

// For effects whose constructor takes a third argument; 8 is also what the generator in play is
// made with.
template <class Effect>
MakeEffect voice()
{
    return [] (MainController* mc) -> EffectProcessor* { return new Effect (mc, "FX", 8); };
}

// Each test sets its effect's other parameters to where this one can be
// heard: the delay's feedback with an echo to feed back, and so on.
MakeEffect with (MakeEffect make, std::initializer_list<std::pair<int, float>> settings)
{
    // Copied into a vector because the array behind an initializer_list is gone once the calling
    // expression ends, while the returned function is called much later.
    std::vector<std::pair<int, float>> s (settings);

    return [make, s] (MainController* mc)
    {
        auto* e = make (mc);

        // Applied on creation, in the listed order, so the value under test comes later and wins.
        // In the Saturator table, Saturation starts at 0.5 in every row, but its own row then
        // replaces it.
        for (const auto& [index, value] : s)
            e->setAttribute (index, value, dispatch::dontSendNotification);

        return e;
    };
}

TEST (EffectRanges, TheReverbsValuesStayWithinZeroAndOne)
{
    checkTable ({ "SimpleReverb", master<SimpleReverbEffect>(),
                  { { SimpleReverbEffect::RoomSize, "RoomSize", 0.0f, 1.0f },
                    { SimpleReverbEffect::Damping, "Damping", 0.0f, 1.0f },
                    { SimpleReverbEffect::WetLevel, "WetLevel", 0.0f, 1.0f },
                    { SimpleReverbEffect::Width, "Width", 0.0f, 1.0f },
                    { SimpleReverbEffect::FreezeMode, "FreezeMode", 0.0f, 1.0f } } });
}

TEST (EffectRanges, TheDelaysFeedbackStaysBelowOneAndItsMixWithinItsRange)
{
    // With feedback beyond 1 in either direction each echo would be louder than the last, and the
    // tail in play gives it room to show. The two sides have different times, so their echoes do
    // not coincide.
    const auto delay = with (master<DelayEffect>(), { { DelayEffect::TempoSync, 0.0f }, { DelayEffect::DelayTimeLeft, 20.0f },
                                                      { DelayEffect::DelayTimeRight, 30.0f } });
    checkTable ({ "Delay", delay,
                  { { DelayEffect::FeedbackLeft, "FeedbackLeft", -DelayEffect::maxFeedback, DelayEffect::maxFeedback },
                    { DelayEffect::FeedbackRight, "FeedbackRight", -DelayEffect::maxFeedback, DelayEffect::maxFeedback },
                    { DelayEffect::Mix, "Mix", 0.0f, 1.0f },
                    { DelayEffect::LowPassFreq, "LowPassFreq", 20.0f, 20000.0f },
                    { DelayEffect::HiPassFreq, "HiPassFreq", 20.0f, 20000.0f } } });
}

TEST (EffectRanges, TheChorusAndThePhasersValuesStayWithinTheirRanges)
{
    checkTable ({ "Chorus", master<ChorusEffect>(),
                  { { ChorusEffect::Rate, "Rate", 0.0f, 1.0f },
                    { ChorusEffect::Width, "Width", 0.0f, 1.0f },
                    { ChorusEffect::Feedback, "Feedback", 0.0f, 1.0f },
                    { ChorusEffect::Delay, "Delay", 0.0f, 1.0f } } });

    // Feedback runs to -1 here, unlike the chorus, so a value far below the range is compared with
    // the render at full negative feedback, not with none.
    checkTable ({ "PhaseFX", master<PhaseFX>(),
                  { { PhaseFX::Frequency1, "Frequency1", 0.0f, 20000.0f },
                    { PhaseFX::Frequency2, "Frequency2", 0.0f, 20000.0f },
                    { PhaseFX::Feedback, "Feedback", -1.0f, 1.0f },
                    { PhaseFX::Mix, "Mix", 0.0f, 1.0f } } });
}

TEST (EffectRanges, GainsWidthsAndBalancesStayWithinTheirRanges)
{
    // The gains are in decibels and -100 is their lower end, so values far below it are measured
    // against a nearly silent render, where the limit is at its tightest.
    checkTable ({ "SimpleGain", master<GainEffect>(),
                  { { GainEffect::Gain, "Gain", -100.0f, GainEffect::maxGainDecibels },
                    { GainEffect::Width, "Width", 0.0f, 200.0f },
                    { GainEffect::Balance, "Balance", -100.0f, 100.0f } } });

    checkTable ({ "Saturator", with (master<SaturatorEffect>(), { { SaturatorEffect::Saturation, 0.5f } }),
                  { { SaturatorEffect::Saturation, "Saturation", 0.0f, 1.0f },
                    { SaturatorEffect::WetAmount, "WetAmount", 0.0f, 1.0f },
                    { SaturatorEffect::PreGain, "PreGain", -100.0f, SaturatorEffect::maxGainDecibels },
                    { SaturatorEffect::PostGain, "PostGain", -100.0f, SaturatorEffect::maxGainDecibels } } });

    checkTable ({ "StereoFX", voice<StereoEffect>(),
                  { { StereoEffect::Pan, "Pan", -100.0f, 100.0f },
                    { StereoEffect::Width, "Width", 0.0f, 200.0f } } });

    // DryGain is at 0 dB in every row but its own, so the plain signal stays audible while the
    // other parameters go to their extremes.
    checkTable ({ "Convolution", with (master<ConvolutionEffect>(), { { ConvolutionEffect::DryGain, 0.0f } }),
                  { { ConvolutionEffect::DryGain, "DryGain", -100.0f, 24.0f },
                    { ConvolutionEffect::WetGain, "WetGain", -100.0f, 24.0f },
                    { ConvolutionEffect::Damping, "Damping", -100.0f, 0.0f },
                    { ConvolutionEffect::HiCut, "HiCut", 20.0f, 20000.0f } } });
}

TEST (EffectRanges, TheShapersGainsAndBiasesStayWithinTheirRanges)
{
    const auto shape = with (master<ShapeFX>(), { { ShapeFX::LimitInput, 0.0f }, { ShapeFX::Autogain, 0.0f } });
    checkTable ({ "ShapeFX", shape,
                  { { ShapeFX::BiasLeft, "BiasLeft", -1.0f, 1.0f },
                    { ShapeFX::BiasRight, "BiasRight", -1.0f, 1.0f },
                    { ShapeFX::Gain, "Gain", -100.0f, ShapeFX::maxGainDecibels },
                    { ShapeFX::Drive, "Drive", -100.0f, ShapeFX::maxGainDecibels },
                    { ShapeFX::Reduce, "Reduce", 0.0f, 16.0f },
                    { ShapeFX::Mix, "Mix", 0.0f, 1.0f } } });

    // Bias carries the false flag: it is only set, never looked for in a tree, so its row takes 9
    // renders instead of 16.
    checkTable ({ "PolyshapeFX", voice<PolyshapeFX>(),
                  { { PolyshapeFX::Drive, "Drive", -100.0f, PolyshapeFX::maxDriveDecibels },
                    { PolyshapeFX::Bias, "Bias", -1.0f, 1.0f, false } } });
}

TEST (EffectRanges, TheDynamicsThresholdsStayWithinTheirRanges)
{
    // A threshold acts only while its stage is on, and the make-ups turn a low one into gain. At
    // -100 dB and 4:1 the compressor adds 100 * 0.75 = 75 dB and the limiter 100 dB, so a
    // threshold let through below the range would be far louder than the reference.
    const auto dynamics = with (master<DynamicsEffect>(), { { DynamicsEffect::GateEnabled, 1.0f }, { DynamicsEffect::CompressorEnabled, 1.0f },
                                                            { DynamicsEffect::CompressorRatio, 4.0f }, { DynamicsEffect::CompressorMakeup, 1.0f },
                                                            { DynamicsEffect::LimiterEnabled, 1.0f }, { DynamicsEffect::LimiterMakeup, 1.0f } });
    checkTable ({ "Dynamics", dynamics,
                  { { DynamicsEffect::GateThreshold, "GateThreshold", -100.0f, 100.0f },
                    { DynamicsEffect::CompressorThreshold, "CompressorThreshold", -100.0f, 100.0f },
                    { DynamicsEffect::LimiterThreshold, "LimiterThreshold", -100.0f, 100.0f } } });
}

} // namespace
} // namespace vantor::test
