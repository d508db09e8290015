/*
 * Checks a convolution reverb by rendering signals whose result can be worked out by hand, then
 * checks its attributes and stored state. An impulse takes effect asynchronously, through a
 * rebuild on the message thread, so the audio tests load it, wait for the reload and render
 * silence to end the cross-fade before they measure. Attributes are read back from the effect, and
 * several return a converted value rather than the one set.
 */
#include "modules/effects/ConvolutionEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ConvolutionRig = MasterEffectRig<ConvolutionEffect>;

// Loads the impulse into the module's audio file: the buffer's own event
// copies it and the message thread rebuilds the impulse.
void loadImpulse (ConvolutionRig& rig, const juce::AudioSampleBuffer& h, double rate = 44100.0)
{
    // The count is taken before the load, so that even a reload which ends at once shows as an
    // increase. A timeout ends this helper alone, not the test that called it.
    const int before = rig.effect->getNumReloads();
    rig.effect->getAudioFileBuffer().loadFromEmbeddedData (h, rate);
    ASSERT_TRUE (pumpUntil ([&] { return rig.effect->getNumReloads() > before; }, 5000)) << "no reload";
}

// Silence until the cross-fade from the old impulse has ended, then the
// gains snapped to their targets (the tail reset).
void settle (ConvolutionRig& rig)
{
    // A new buffer of this size holds undefined samples, so it has to be cleared before it counts
    // as silence.
    juce::AudioSampleBuffer silence (2, 2048);
    silence.clear();
    rig.render (silence);
    rig.effect->clearTail();
}

TEST (ConvolutionEffect, AtItsDefaultsPlaysHalfTheConvolutionOfItsAudioFile)
{
    ConvolutionRig rig;
    EXPECT_EQ (rig.effect->getName(), "Convolution Reverb");
    EXPECT_EQ (rig.effect->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile), 1);

    // A single 1 at sample 100.
    juce::AudioSampleBuffer h (1, 400);
    h.clear();
    // Convolving with a lone 1 at sample 100 is a delay of 100 samples: output 100 is half of
    // input 0, and all before it is silent. The one impulse channel serves both outputs.
    h.setSample (0, 100, 1.0f);
    loadImpulse (rig, h, 44100.0);
    settle (rig);

    const auto x = noiseSignal (2, 4000);
    const auto out = rig.render (x);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (out.getSample (c, i), i >= 100 ? 0.5f * x.getSample (c, i - 100) : 0.0f, 1.0e-5f) << c << ", " << i;

    // The input's peaks are the module's input display values.
    EXPECT_GT (rig.effect->getDisplayValue (0), 0.5f);
}

TEST (ConvolutionEffect, TheAttributesReportWhatTheEngineHolds)
{
    ConvolutionRig rig;
    auto& e = *rig.effect;

    struct Default { int index; float value; };

    for (const auto& d : { Default { 0, -100.0f }, Default { 1, 0.0f }, Default { 3, 1.0f }, Default { 4, 1.0f }, Default { 7, 20000.0f },
                           Default { 9, 0.0f }, Default { 10, 1.0f } })
        EXPECT_EQ (e.getDefaultValue (d.index), d.value) << d.index;

    EXPECT_EQ (e.getAttribute (ConvolutionEffect::DryGain), -100.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::WetGain), 0.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::FFTType), 5.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::ImpulseLength), 1.0f);
    EXPECT_EQ (e.getAttribute (42), 1.0f);

    rig.set (ConvolutionEffect::DryGain, -6.0f);
    EXPECT_NEAR (e.getAttribute (ConvolutionEffect::DryGain), -6.0f, 1.0e-4f);
    // The fraction is cut off; rounding would give 18.
    rig.set (ConvolutionEffect::Latency, 17.9f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::Latency), 17.0f);
    rig.set (ConvolutionEffect::ProcessInput, 0.5f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::ProcessInput), 1.0f);
    // The 2 is accepted, but the 5 that a new module reports is not taken when set, so the 2
    // stays.
    rig.set (ConvolutionEffect::FFTType, 2.0f);
    rig.set (ConvolutionEffect::FFTType, 5.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::FFTType), 2.0f);
    rig.set (ConvolutionEffect::Damping, -100.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::Damping), -100.0f);

    // UseBackgroundThread reads whether the convolvers have the worker: 0
    // while the host renders offline.
    rig.set (ConvolutionEffect::UseBackgroundThread, 0.5f);
    // Here 0.5 counts as off, unlike ProcessInput above, where 0.5 counts as on.
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::UseBackgroundThread), 0.0f);
    rig.set (ConvolutionEffect::UseBackgroundThread, 1.0f);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::UseBackgroundThread), 1.0f);
    // Offline rendering overrides the setting without losing it: reading and export give 0, and
    // back in real time the 1 returns without being set again.
    e.nonRealtimeModeChanged (true);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::UseBackgroundThread), 0.0f);
    EXPECT_EQ (e.exportAsValueTree().getProperty ("UseBackgroundThread"), juce::var (0.0));
    e.nonRealtimeModeChanged (false);
    EXPECT_EQ (e.getAttribute (ConvolutionEffect::UseBackgroundThread), 1.0f);
}

TEST (ConvolutionEffect, TheStateRoundTripsAndMissingPropertiesTakeTheirRestoreDefaults)
{
    ConvolutionRig source;
    source.set (ConvolutionEffect::DryGain, -12.0f);
    source.set (ConvolutionEffect::WetGain, -3.0f);
    source.set (ConvolutionEffect::Predelay, 30.0f);
    source.set (ConvolutionEffect::HiCut, 8000.0f);
    source.set (ConvolutionEffect::Damping, -20.0f);
    source.set (ConvolutionEffect::FFTType, 3.0f);
    source.set (ConvolutionEffect::ProcessInput, 0.0f);

    auto v = source.effect->exportAsValueTree();
    const char* order[] = { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput", "UseBackgroundThread",
                            "Predelay", "HiCut", "Damping", "FFTType", "FileName", "min", "max", "loopStart", "loopEnd" };

    // After the module's own properties, in this order.
    int first = 0;

    // Without a DryGain the loop ends at the property count, and the fatal check after it then
    // stops the test before an index runs past the end.
    while (first < v.getNumProperties() && v.getPropertyName (first) != juce::Identifier ("DryGain"))
        ++first;

    ASSERT_LE (first + (int) std::size (order), v.getNumProperties());

    for (int i = 0; i < (int) std::size (order); ++i)
        EXPECT_EQ (v.getPropertyName (first + i).toString(), order[i]);

    ConvolutionRig target;
    target.effect->restoreFromValueTree (v);

    for (int i = 0; i < ConvolutionEffect::numParameters; ++i)
        EXPECT_NEAR (target.effect->getAttribute (i), source.effect->getAttribute (i), 1.0e-3f) << i;

    // Missing: DryGain 0 dB (not its -100 dB default), HiCut 20000, FFTType 0.
    // Out of range or no number: limited, or as missing.
    for (const char* id : { "DryGain", "HiCut", "FFTType" })
        v.removeProperty (id, nullptr);

    // A number that is too large is held at the end of the range, 1000, while NaN is handled as if
    // the property were absent and gives 0 dB.
    v.setProperty ("Predelay", 1.0e9, nullptr);
    v.setProperty ("WetGain", std::nan (""), nullptr);

    // A new rig, so no value restored earlier can pass for a restore default. FFTType 0 differs
    // from both the stored 3 and the 5 of a fresh module.
    ConvolutionRig restored;
    restored.effect->restoreFromValueTree (v);
    EXPECT_EQ (restored.effect->getAttribute (ConvolutionEffect::DryGain), 0.0f);
    EXPECT_EQ (restored.effect->getAttribute (ConvolutionEffect::WetGain), 0.0f);
    EXPECT_EQ (restored.effect->getAttribute (ConvolutionEffect::HiCut), 20000.0f);
    EXPECT_EQ (restored.effect->getAttribute (ConvolutionEffect::FFTType), 0.0f);
    EXPECT_EQ (restored.effect->getAttribute (ConvolutionEffect::Predelay), 1000.0f);
}

TEST (ConvolutionEffect, DryAtZeroDecibelsWithoutWetReturnsTheInputAndTheTailResetClearsTheReverb)
{
    ConvolutionRig rig;
    loadImpulse (rig, juce::AudioSampleBuffer (noiseSignal (2, 3000)));
    settle (rig);

    rig.set (ConvolutionEffect::DryGain, 0.0f);
    rig.set (ConvolutionEffect::WetGain, -100.0f);
    // This noise fills the reverb and gives the gains time to reach their new values before the
    // next render is compared.
    rig.render (noiseSignal (2, 4096, 3));

    const auto x = noiseSignal (2, 2048, 4);
    const auto out = rig.render (x);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (out.getSample (c, i), x.getSample (c, i), 1.0e-5f) << c << ", " << i;

    // Wet only: after a tail reset the reverb of the earlier input is gone.
    rig.set (ConvolutionEffect::DryGain, -100.0f);
    rig.set (ConvolutionEffect::WetGain, 0.0f);
    // Comes after the gain changes because it also snaps the gains to their targets. The wet path
    // is open now, so a remainder of the reverb would show up in the silence, which must come out
    // as exact zero.
    rig.effect->clearTail();
    juce::AudioSampleBuffer silence (2, 1024);
    silence.clear();
    EXPECT_EQ (rig.render (silence).getMagnitude (0, 1024), 0.0f);
}

} // namespace
} // namespace vantor::test
