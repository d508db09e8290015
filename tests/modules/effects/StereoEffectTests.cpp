#include "modules/effects/StereoEffect.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/BalanceCalculator.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vantor::test
{
namespace
{

// A voice-start modulator of one fixed value (0.5 is the pan centre).
class FixedStart : public TestVoiceStartModulator
{
public:
    FixedStart (MainController* mc, float v) : Modulation (Modulation::PanMode), TestVoiceStartModulator (mc, "Fixed", 8, Modulation::PanMode), value (v) {}
    float calculateVoiceStartValue (const VantorEvent&) override { return value; }
    float value;
};

// A sine generator with its hold envelope, with or without a stereo effect.
struct StereoRig
{
    explicit StereoRig (bool withEffect = true)
    {
        startEngine (mc);
        synth = std::make_unique<SineSynth> (&mc, "Gen", 8);
        synth->addHoldEnvelope();

        if (withEffect)
        {
            effect = new StereoEffect (&mc, "Stereo", 8);
            synth->getEffectChain()->getHandler()->add (effect, nullptr);
        }

        synth->prepareToPlay (44100.0, 512);
    }

    ModulatorChain* panChain() { return dynamic_cast<ModulatorChain*> (effect->getChildProcessor (0)); }
    void set (int index, float v) { effect->setAttribute (index, v, dispatch::dontSendNotification); }

    juce::AudioSampleBuffer play (int velocity = 100)
    {
        auto on = noteOnAt (69, 1, 0);
        on.setVelocity ((std::uint8_t) velocity);
        renderBlock (*synth, 512, { on });
        return renderBlock (*synth, 512);
    }

    TreeTestController mc;
    std::unique_ptr<SineSynth> synth;
    StereoEffect* effect = nullptr;
};

void expectIdentical (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

TEST (StereoEffect, VoicesStayUntouchedWithoutAModulatorOrAtAValueOfZero)
{
    StereoRig plain (false);
    const auto reference = plain.play();

    StereoRig empty;
    empty.set (StereoEffect::Pan, 50.0f);
    expectIdentical (empty.play(), reference);

    StereoRig centred;
    centred.panChain()->getHandler()->add (new FixedStart (&centred.mc, 0.5f), nullptr);
    expectIdentical (centred.play(), reference);
}

TEST (StereoEffect, VoicesPanByPanTimesTheirChainValue)
{
    StereoRig plain (false);
    const auto reference = plain.play();
    const auto level = [] (const juce::AudioSampleBuffer& b, int c) { return b.getRMSLevel (c, 0, b.getNumSamples()); };

    struct Case
    {
        float pan, left, right;
    };

    const auto g = [] (float t, bool left) { return BalanceCalculator::getChannelGain (t, left); };

    for (const auto& c : { Case { 50.0f, 0.5412f, 1.3066f }, Case { 100.0f, g (100.0f, true), g (100.0f, false) },
                           Case { -100.0f, g (100.0f, false), g (100.0f, true) } })
    {
        StereoRig rig;
        rig.set (StereoEffect::Pan, c.pan);
        rig.panChain()->getHandler()->add (new FixedStart (&rig.mc, 1.0f), nullptr);
        const auto out = rig.play();
        EXPECT_NEAR (level (out, 0) / level (reference, 0), c.left, 1.0e-3f) << c.pan;
        EXPECT_NEAR (level (out, 1) / level (reference, 1), c.right, 1.0e-3f) << c.pan;
    }
}

TEST (StereoEffect, WidthZeroMakesTheSumMono)
{
    StereoRig rig;
    rig.set (StereoEffect::Width, 0.0f);
    rig.panChain()->getHandler()->add (new FixedStart (&rig.mc, 0.8f), nullptr);
    const auto out = rig.play();
    ASSERT_GT (out.getMagnitude (0, 0, 512), 0.01f);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
}

TEST (StereoEffect, ThePropertiesRoundTripAndAMissingPanIsZero)
{
    StereoRig rig;
    EXPECT_EQ (rig.effect->getAttribute (StereoEffect::Pan), 100.0f);
    EXPECT_EQ (rig.effect->getAttribute (StereoEffect::Width), 100.0f);
    rig.set (StereoEffect::Pan, -30.0f);
    rig.set (StereoEffect::Width, 150.0f);

    auto tree = rig.effect->exportAsValueTree();
    StereoRig other;
    other.effect->restoreFromValueTree (tree);
    EXPECT_FLOAT_EQ (other.effect->getAttribute (StereoEffect::Pan), -30.0f);
    EXPECT_FLOAT_EQ (other.effect->getAttribute (StereoEffect::Width), 150.0f);

    tree.removeProperty ("Pan", nullptr);
    other.effect->restoreFromValueTree (tree);
    EXPECT_EQ (other.effect->getAttribute (StereoEffect::Pan), 0.0f);

    EXPECT_EQ (rig.panChain()->getId(), "Pan Modulation");
    EXPECT_EQ (rig.panChain()->getMode(), Modulation::PanMode);
    EXPECT_EQ (rig.panChain()->getTableValueConverter() (0.5f), "-15");
}

} // namespace
} // namespace vantor::test
