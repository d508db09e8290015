#include "modules/effects/GainEffect.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/BalanceCalculator.h"
#include "modules/generators/BasicGenerators.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// A simple gain on a test controller, rendered as the effect chain renders
// a master effect: its chains, then the whole buffer through its routing.
struct GainRig
{
    GainRig() { effect.prepareToPlay (rate, blockSize); }

    void set (int index, float value) { effect.setAttribute (index, value, dispatch::dontSendNotification); }

    // Renders the input in blocks; the input's channels become the output.
    juce::AudioSampleBuffer render (juce::AudioSampleBuffer input)
    {
        for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, input.getNumSamples() - pos);
            juce::AudioSampleBuffer block (input.getArrayOfWritePointers(), input.getNumChannels(), pos, n);
            effect.renderAllChains (block, 0, n);
            effect.renderWholeBuffer (block);
        }

        return input;
    }

    TreeTestController mc;
    GainEffect effect { &mc, "Gain" };
};

// Two channels of different noise.
juce::AudioSampleBuffer noise (int numSamples)
{
    juce::Random r (42);
    juce::AudioSampleBuffer b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

juce::AudioSampleBuffer constant (int numSamples, float left, float right)
{
    juce::AudioSampleBuffer b (2, numSamples);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, numSamples);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, numSamples);
    return b;
}

//==============================================================================
TEST (GainEffect, AnswersFromItsRowWithFourChainsAndItsInitialValues)
{
    TreeTestController mc;
    GainEffect effect (&mc, "Gain");

    const auto* row = ModuleTypeLists::findType ("SimpleGain");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (effect.getType().toString(), row->typeId);
    EXPECT_EQ (effect.getName(), row->displayName);
    EXPECT_EQ (effect.getDescription(), row->description);
    EXPECT_EQ (effect.getVoiceAmount(), 1);
    EXPECT_FALSE (effect.hasTail());
    EXPECT_FALSE (effect.isSuspendedOnSilence());

    ASSERT_EQ (effect.getNumChildProcessors(), 4);
    EXPECT_EQ (effect.getNumInternalChains(), 4);
    const char* chains[] = { "Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation" };

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE (effect.getChildProcessor (i), nullptr);
        EXPECT_EQ (effect.getChildProcessor (i)->getId(), chains[i]);
    }

    EXPECT_EQ (effect.getChildProcessor (4), nullptr);
    EXPECT_EQ (effect.getChildProcessor (-1), nullptr);
    EXPECT_EQ (dynamic_cast<ModulatorChain*> (effect.getChildProcessor (3))->getMode(), Modulation::PanMode);

    const char* ids[] = { "Gain", "Delay", "Width", "Balance", "InvertPolarity" };
    const float initial[] = { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f };

    ASSERT_EQ (effect.getNumParameters(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (effect.getIdentifierForParameterIndex (i).toString(), ids[i]);
        EXPECT_EQ (effect.getAttribute (i), initial[i]) << ids[i];
        EXPECT_EQ (effect.getDefaultValue (i), 0.0f);
    }

    // Other indexes answer 1 and take nothing.
    effect.setInternalAttribute (7, 3.0f);
    EXPECT_EQ (effect.getAttribute (7), 1.0f);
    EXPECT_EQ (effect.getAttribute (GainEffect::Gain), 0.0f);

    // The chains' texts show the modulated parameter.
    effect.setInternalAttribute (GainEffect::Delay, 100.0f);
    effect.setInternalAttribute (GainEffect::Balance, -50.0f);
    auto text = [&] (int chain, float v) { return dynamic_cast<ModulatorChain*> (effect.getChildProcessor (chain))->getTableValueConverter() (v); };
    EXPECT_EQ (text (GainEffect::GainChain, 0.5f), "-6.0 dB");
    EXPECT_EQ (text (GainEffect::GainChain, 0.0f), "-100.0 dB");
    EXPECT_EQ (text (GainEffect::DelayChain, 0.25f), "25 ms");
    EXPECT_EQ (text (GainEffect::WidthChain, 0.5f), "100%");
    EXPECT_EQ (text (GainEffect::BalanceChain, 0.5f), "25 L");
}

TEST (GainEffect, DefaultsLeaveTheSignalBitIdentical)
{
    GainRig rig;
    const auto in = noise (blockSize * 6 + 100);
    const auto out = rig.render (in);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i)) << c << " " << i;
}

TEST (GainEffect, MinusHundredDecibelsAndBelowAreSilence)
{
    for (auto db : { -100.0f, -140.0f })
    {
        TreeTestController mc;
        GainEffect effect (&mc, "Gain");
        effect.setInternalAttribute (GainEffect::Gain, db);
        EXPECT_EQ (effect.getAttribute (GainEffect::Gain), -100.0f);
        EXPECT_EQ (effect.getGainFactor(), 0.0f);
        effect.prepareToPlay (rate, blockSize);

        auto b = noise (blockSize);
        effect.applyEffect (b, 0, blockSize);
        EXPECT_EQ (b.getMagnitude (0, blockSize), 0.0f);
        EXPECT_EQ (b.getMagnitude (1, 0, blockSize), 0.0f);
    }
}

TEST (GainEffect, AGainChangeRampsLinearlyOver50MsAndRestartsFromTheCurrentValue)
{
    GainRig rig;
    const auto ramp = (int) std::floor (rate * 0.05);
    ASSERT_EQ (ramp, 2205);

    rig.set (GainEffect::Gain, -12.0f);
    const auto target = std::pow (10.0f, -0.6f);
    const auto first = rig.render (constant (blockSize * 2, 1.0f, 1.0f));

    for (int i = 0; i < blockSize * 2; ++i)
        ASSERT_NEAR (first.getSample (0, i), 1.0f + (target - 1.0f) * (float) (i + 1) / (float) ramp, 1.0e-4f) << i;

    // Back to 0 dB while the ramp runs: a new 50 ms ramp from where it is.
    const auto from = first.getSample (0, blockSize * 2 - 1);
    rig.set (GainEffect::Gain, 0.0f);
    const auto second = rig.render (constant (ramp + 1000, 1.0f, 1.0f));

    for (int i = 0; i < ramp; ++i)
        ASSERT_NEAR (second.getSample (1, i), from + (1.0f - from) * (float) (i + 1) / (float) ramp, 1.0e-4f) << i;

    for (int i = ramp; i < ramp + 1000; ++i)
        ASSERT_EQ (second.getSample (1, i), 1.0f) << i;
}

TEST (GainEffect, WidthMixesMidAndSide)
{
    struct Case
    {
        float width, left, right;
    };

    // Input left 0.8, right 0.2: mid 0.5, side -0.3.
    for (auto c : { Case { 0.0f, 0.5f, 0.5f }, Case { 200.0f, 1.1f, -0.1f }, Case { 50.0f, 0.65f, 0.35f } })
    {
        GainRig rig;
        rig.set (GainEffect::Width, c.width);
        const auto out = rig.render (constant (blockSize, 0.8f, 0.2f));
        EXPECT_NEAR (out.getSample (0, 100), c.left, 1.0e-6f) << c.width;
        EXPECT_NEAR (out.getSample (1, 100), c.right, 1.0e-6f) << c.width;
        EXPECT_EQ (rig.effect.getAttribute (GainEffect::Width), c.width);
    }
}

TEST (GainEffect, FullRightBalanceSilencesTheLeftAndRaisesTheRightThroughTheSmoothersLag)
{
    GainRig rig;
    rig.set (GainEffect::Balance, 100.0f);

    // The first block moves by the smoother's first step only.
    const auto firstBlock = rig.render (constant (blockSize, 1.0f, 1.0f));
    EXPECT_GT (firstBlock.getSample (0, 0), 0.8f);
    EXPECT_LT (firstBlock.getSample (1, 0), 1.2f);

    // Three seconds on it has arrived.
    const auto later = rig.render (constant (blockSize * 260, 1.0f, 1.0f));
    const auto end = later.getNumSamples() - 1;
    EXPECT_LT (std::abs (later.getSample (0, end)), 1.0e-4f);
    EXPECT_NEAR (later.getSample (1, end), std::sqrt (2.0f), 1.0e-4f);

    // Each block's gains sit between the start and the target.
    for (int b = 1; b < 20; ++b)
        EXPECT_LE (later.getSample (0, b * blockSize), later.getSample (0, (b - 1) * blockSize));

    EXPECT_EQ (BalanceCalculator::getChannelGain (0.0f, true), 1.0f);
    EXPECT_EQ (BalanceCalculator::getChannelGain (0.0f, false), 1.0f);
    EXPECT_NEAR (BalanceCalculator::getChannelGain (-250.0f, true), std::sqrt (2.0f), 1.0e-6f);
    EXPECT_NEAR (BalanceCalculator::getChannelGain (-250.0f, false), 0.0f, 1.0e-6f);
}

TEST (GainEffect, AnyPolarityValueOtherThanZeroInverts)
{
    for (auto value : { 0.5f, 1.0f, -2.0f })
    {
        GainRig rig;
        rig.set (GainEffect::InvertPolarity, value);
        EXPECT_EQ (rig.effect.getAttribute (GainEffect::InvertPolarity), 1.0f);

        const auto in = noise (blockSize);
        const auto out = rig.render (in);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (out.getSample (1, i), -in.getSample (1, i)) << value;
    }
}

TEST (GainEffect, TheDelayIsCappedAt16383Samples)
{
    GainRig rig;
    rig.set (GainEffect::Delay, 1000.0f);
    EXPECT_EQ (rig.effect.getAttribute (GainEffect::Delay), 1000.0f);

    // The lines take the delay at the next block; after the change's fade
    // (one block), an impulse comes out 16383 samples later on both
    // channels.
    rig.render (constant (blockSize * 2, 0.0f, 0.0f));
    EXPECT_EQ (rig.effect.getDelayLine (0).getDelayTimeSamples(), 16383);
    EXPECT_EQ (rig.effect.getDelayLine (1).getDelayTimeSamples(), 16383);
    auto in = constant (20000, 0.0f, 0.0f);
    in.setSample (0, 10, 1.0f);
    in.setSample (1, 10, -1.0f);
    const auto out = rig.render (in);

    EXPECT_EQ (out.getSample (0, 10 + 16383), 1.0f);
    EXPECT_EQ (out.getSample (1, 10 + 16383), -1.0f);
    EXPECT_EQ (out.getMagnitude (0, 0, 10 + 16383), 0.0f);

    // 10 ms is 441 samples at this rate.
    rig.set (GainEffect::Delay, 10.0f);
    rig.render (constant (blockSize, 0.0f, 0.0f));
    EXPECT_EQ (rig.effect.getDelayLine (1).getDelayTimeSamples(), 441);
}

// Delay changes while a 0.5 sine of 100 Hz plays: the delay lines keep
// running at a delay of 0, so every change (switched off, switched on,
// another time, the delay chain's modulator removed) cross-fades over one
// block. A sample then moves at most by the sine's own largest step plus
// the largest distance of two taps over the fade length; a jump from one
// tap to the other would move by up to 1.
TEST (GainEffect, EveryDelayChangeCrossFadesFromTheLatestInput)
{
    constexpr double hz = 100.0;
    constexpr int before = 44100, after = 22050;
    const auto sineStep = 0.5 * 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const auto allowedStep = (float) (sineStep + 1.0 / blockSize + 1.0e-5);

    struct Case
    {
        const char* name;
        float fromMs;
        std::function<void (GainRig&)> setUp, change;
        int delayAfter; // samples
    };

    TestTimeVariantModulator* quarter = nullptr;

    const auto addQuarter = [&quarter] (GainRig& rig)
    {
        // A constant 0.25 on the delay chain: 5 of 20 ms.
        quarter = new TestTimeVariantModulator (&rig.mc, "Quarter", Modulation::GainMode);
        quarter->source = [] (int) { return 0.25f; };
        auto* chain = dynamic_cast<ModulatorChain*> (rig.effect.getChildProcessor (GainEffect::DelayChain));
        chain->getHandler()->add (quarter, nullptr);
    };

    const Case cases[] = {
        { "on to off", 5.0f, {}, [] (GainRig& r) { r.set (GainEffect::Delay, 0.0f); }, 0 },
        { "off to on", 0.0f, {}, [] (GainRig& r) { r.set (GainEffect::Delay, 5.0f); }, 220 },
        { "5 to 20 ms", 5.0f, {}, [] (GainRig& r) { r.set (GainEffect::Delay, 20.0f); }, 882 },
        { "the delay modulator removed", 20.0f, addQuarter,
          [&quarter] (GainRig& r)
          {
              auto* chain = dynamic_cast<ModulatorChain*> (r.effect.getChildProcessor (GainEffect::DelayChain));
              chain->getHandler()->remove (quarter, true);
          },
          882 },
        { "the delay modulator bypassed", 20.0f, addQuarter,
          [&quarter] (GainRig&) { quarter->setBypassed (true, dispatch::sendNotificationSync); }, 882 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainRig rig;

        if (c.setUp)
            c.setUp (rig);

        rig.set (GainEffect::Delay, c.fromMs);

        juce::AudioSampleBuffer in (2, before + after);

        for (int i = 0; i < in.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                in.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));

        juce::AudioSampleBuffer first (2, before), second (2, after);

        for (int ch = 0; ch < 2; ++ch)
        {
            first.copyFrom (ch, 0, in, ch, 0, before);
            second.copyFrom (ch, 0, in, ch, before, after);
        }

        const auto out1 = rig.render (first);
        c.change (rig);
        const auto out2 = rig.render (second);

        EXPECT_EQ (rig.effect.getDelayLine (0).getDelayTimeSamples(), c.delayAfter);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto largest = std::abs (out2.getSample (ch, 0) - out1.getSample (ch, before - 1));

            for (int i = 1; i < after; ++i)
                largest = juce::jmax (largest, std::abs (out2.getSample (ch, i) - out2.getSample (ch, i - 1)));

            EXPECT_LE (largest, allowedStep) << "channel " << ch;
        }

        // Once the fade is over the output is the input delayed by the new time.
        for (int i = blockSize * 2; i < after; ++i)
            ASSERT_EQ (out2.getSample (0, i), in.getSample (0, before + i - c.delayAfter)) << i;
    }
}

// Switched off, the delay keeps taking in what comes: switched on again
// after 1.2 s of silence it plays that silence, not the sine it held before.
TEST (GainEffect, ADelaySwitchedOnAgainPlaysOnlyRecentInput)
{
    GainRig rig;
    rig.set (GainEffect::Delay, 5.0f);

    juce::AudioSampleBuffer tone (2, 44100);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / rate));

    EXPECT_GT (rig.render (tone).getMagnitude (0, 0, 44100), 0.49f);

    rig.set (GainEffect::Delay, 0.0f);
    rig.render (constant ((int) (1.2 * rate), 0.0f, 0.0f));

    rig.set (GainEffect::Delay, 5.0f);
    const auto out = rig.render (constant (44100, 0.0f, 0.0f));
    EXPECT_EQ (out.getMagnitude (0, 0, 44100), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 44100), 0.0f);
}

TEST (GainEffect, StoresItsFiveValuesInOrderAndRestoresMissingOnesAsZero)
{
    TreeTestController mc;
    GainEffect effect (&mc, "Gain");
    effect.setInternalAttribute (GainEffect::Gain, -6.0f);
    effect.setInternalAttribute (GainEffect::Delay, 12.5f);
    effect.setInternalAttribute (GainEffect::Width, 150.0f);
    effect.setInternalAttribute (GainEffect::Balance, -30.0f);
    effect.setInternalAttribute (GainEffect::InvertPolarity, 1.0f);

    const auto tree = effect.exportAsValueTree();
    const juce::StringArray names { "Gain", "Delay", "Width", "Balance", "InvertPolarity" };
    auto first = 0;

    while (first < tree.getNumProperties() && tree.getPropertyName (first) != juce::Identifier ("Gain"))
        ++first;

    ASSERT_LE (first + names.size(), tree.getNumProperties());

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (tree.getPropertyName (first + i).toString(), names[i]);

    EXPECT_TRUE (tree.getChildWithName ("RoutingMatrix").isValid());

    GainEffect copy (&mc, "Gain");
    copy.restoreFromValueTree (tree);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (copy.getAttribute (i), effect.getAttribute (i), 1.0e-4f) << names[i];

    // Without "Width" the restored effect is mono; without "Gain" 0 dB; a
    // stored value that is no number counts as missing.
    auto partial = tree.createCopy();
    partial.removeProperty ("Width", nullptr);
    partial.removeProperty ("Gain", nullptr);
    partial.setProperty ("Delay", "not a number", nullptr);
    partial.setProperty ("Balance", std::numeric_limits<double>::infinity(), nullptr);
    copy.restoreFromValueTree (partial);
    EXPECT_EQ (copy.getAttribute (GainEffect::Width), 0.0f);
    EXPECT_EQ (copy.getAttribute (GainEffect::Gain), 0.0f);
    EXPECT_EQ (copy.getAttribute (GainEffect::Delay), 0.0f);
    EXPECT_EQ (copy.getAttribute (GainEffect::Balance), 0.0f);
    EXPECT_EQ (copy.getAttribute (GainEffect::InvertPolarity), 1.0f);
}

// A value that is no finite number (from a script or a host) or a level too
// high for a float neither reaches the signal nor stays in the effect's
// state once a usable value follows.
TEST (GainEffect, ValuesThatAreNoFiniteNumbersNeitherReachTheSignalNorStick)
{
    struct Case
    {
        int index;
        float value, usable;
    };

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (auto c : { Case { GainEffect::Gain, inf, 0.0f }, Case { GainEffect::Gain, 1000.0f, 0.0f },
                    Case { GainEffect::Delay, nan, 0.0f }, Case { GainEffect::Width, nan, 100.0f },
                    Case { GainEffect::Width, inf, 100.0f }, Case { GainEffect::Balance, nan, 0.0f },
                    Case { GainEffect::Balance, inf, 0.0f }, Case { GainEffect::Balance, -inf, 0.0f } })
    {
        GainRig rig;
        rig.set (c.index, c.value);
        EXPECT_TRUE (std::isfinite (rig.effect.getAttribute (c.index))) << c.index << " " << c.value;

        const auto out = rig.render (noise (blockSize * 4));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.index << " " << c.value << " " << ch << " " << i;

        // Three seconds after a usable value the signal passes again.
        rig.set (c.index, c.usable);
        const auto later = rig.render (constant (blockSize * 260, 0.5f, 0.25f));
        const auto end = later.getNumSamples() - 1;
        EXPECT_NEAR (later.getSample (0, end), 0.5f, 1.0e-3f) << c.index << " " << c.value;
        EXPECT_NEAR (later.getSample (1, end), 0.25f, 1.0e-3f) << c.index << " " << c.value;
    }
}

// The delay is kept in milliseconds: a delay set before the effect is
// prepared, or before the rate changes, plays at the rate it is prepared with.
TEST (GainEffect, PreparingTurnsTheDelayIntoSamplesAtTheNewRate)
{
    TreeTestController mc;
    GainEffect effect (&mc, "Gain");
    effect.setInternalAttribute (GainEffect::Delay, 10.0f);

    for (auto [r, samples] : { std::pair<double, int> { 48000.0, 480 }, { 96000.0, 960 }, { 44100.0, 441 } })
    {
        effect.prepareToPlay (r, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (effect.getDelayLine (ch).getDelayTimeSamples(), samples) << r << " " << ch;
    }
}

TEST (GainEffect, WithOneRoutedChannelOnlyThatChannelIsProcessed)
{
    GainRig rig;
    auto& matrix = rig.effect.getMatrix();
    matrix.setNumAllowedConnections (1);
    matrix.removeConnection (1, 1);
    ASSERT_EQ (rig.effect.getRightSourceChannel(), -1);

    rig.set (GainEffect::Gain, -100.0f);
    rig.set (GainEffect::Width, 0.0f);
    rig.set (GainEffect::Balance, 100.0f);
    rig.set (GainEffect::Delay, 5.0f);
    rig.effect.prepareToPlay (rate, blockSize);

    const auto in = noise (blockSize * 4);
    const auto out = rig.render (in);

    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);

    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), in.getSample (1, i)) << i;

    // A one-channel buffer handed over directly works the same way.
    auto mono = juce::AudioSampleBuffer (1, blockSize);
    mono.copyFrom (0, 0, in, 0, 0, blockSize);
    rig.effect.applyEffect (mono, 0, blockSize);
    EXPECT_EQ (mono.getMagnitude (0, 0, blockSize), 0.0f);
}

// A parameter thread changes all five values while the audio thread renders:
// the output stays finite and bounded by the largest gains asked for.
TEST (GainEffectThreads, ParametersChangeWhileTheEffectRenders)
{
    GainRig rig;
    std::atomic<bool> done { false };

    std::thread parameters ([&]
    {
        for (int i = 0; i < 400 && ! done.load(); ++i)
        {
            rig.set (GainEffect::Gain, (float) (i % 12) - 12.0f);
            rig.set (GainEffect::Delay, (float) (i % 7));
            rig.set (GainEffect::Width, (float) (i % 3) * 50.0f);
            rig.set (GainEffect::Balance, (float) (i % 5) * 50.0f - 100.0f);
            rig.set (GainEffect::InvertPolarity, (float) (i % 2));
            std::this_thread::yield();
        }
    });

    auto worst = 0.0f;

    for (int b = 0; b < 200; ++b)
    {
        const auto out = rig.render (constant (blockSize, 0.5f, -0.25f));

        for (int ch = 0; ch < 2; ++ch)
            worst = juce::jmax (worst, out.getMagnitude (ch, 0, blockSize));
    }

    done = true;
    parameters.join();

    // Gains below 0 dB, widths up to 100 % and full balance: at most
    // 0.5 x sqrt 2.
    EXPECT_TRUE (std::isfinite (worst));
    EXPECT_LT (worst, 0.71f);
}

TEST (GainEffect, AGeneratorsPresetNamingItRestoresItThroughTheFactory)
{
    TreeTestController mc;
    SineSynth source (&mc, "Sine", 8);
    auto* gain = new GainEffect (&mc, "Out");
    gain->setInternalAttribute (GainEffect::Gain, -6.0f);
    source.getEffectChain()->getHandler()->add (gain, nullptr);

    SineSynth target (&mc, "Sine", 8);
    target.restoreFromValueTree (source.exportAsValueTree());

    ASSERT_EQ (target.getEffectChain()->getHandler()->getNumProcessors(), 1);
    auto* restored = dynamic_cast<GainEffect*> (target.getEffectChain()->getHandler()->getProcessor (0));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getId(), "Out");
    EXPECT_NEAR (restored->getAttribute (GainEffect::Gain), -6.0f, 1.0e-4f);
}

} // namespace
} // namespace vantor::test
