/*
 * Checks how ModulatorChain::BufferedChain combines modulators into a buffer or, where nothing
 * varies, a single constant. The tests follow a render pass: prepareToPlay(), startVoice(), the
 * monophonic values of the block, the values of one voice on top of them and, if wanted, the
 * expansion to audio rate. Results are read through a pointer, and a null pointer means that the
 * constant stands for the whole block. Modulation is calculated once per 8 samples, so 64 samples
 * give 8 control values. The last test renders while another thread changes the modulators.
 */
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using BufferedChain = ModulatorChain::BufferedChain;

struct BufferedChains : public ::testing::Test
{
    // Declared before owner, which is constructed with its address and is destroyed before it.
    TreeTestController mc;
    OwnerModule owner { &mc, "Owner" };

    // Returns the chain already prepared at 44100 Hz, so its buffers have their size before a test
    // adds modulators.
    std::unique_ptr<BufferedChain> make (Modulation::Mode mode, BufferedChain::Type type = BufferedChain::Normal, int blockSize = 64)
    {
        auto b = std::make_unique<BufferedChain> (BufferedChain::ConstructionData { &owner, "Chain", type, mode });
        b->prepareToPlay (44100.0, blockSize);
        return b;
    }

    template <class T, class... Args>
    T* addTo (BufferedChain& b, const juce::String& id, Args... args)
    {
        auto* m = new T (&mc, id, args...);
        // The fixture keeps no hold on m: tests use the returned pointer while the chain is alive
        // and never delete it.
        b.getChain()->getHandler()->add (m, nullptr);
        return m;
    }

    // Returns a copy, so values can be compared by content and survive the next calculation into
    // the same buffer.
    static std::vector<float> read (const float* p, int n) { return std::vector<float> (p, p + n); }
};

//==============================================================================
TEST_F (BufferedChains, EmptyAndBypassedChainsGiveNoBuffersAndTheNeutralConstant)
{
    struct Case
    {
        const char* name;
        Modulation::Mode mode;
        bool withModulatorsButBypassed;
        float constant;
    };

    for (auto c : { Case { "empty gain", Modulation::GainMode, false, 1.0f },
                    Case { "bypassed gain", Modulation::GainMode, true, 1.0f },
                    Case { "empty pitch", Modulation::PitchMode, false, 1.0f },
                    Case { "empty pan", Modulation::PanMode, false, 0.0f },
                    Case { "bypassed pan", Modulation::PanMode, true, 0.0f } })
    {
        auto b = make (c.mode);

        if (c.withModulatorsButBypassed)
        {
            // The pending 0.3 would show up in the result of startVoice() if the bypass were not
            // respected.
            addTo<TestVoiceStartModulator> (*b, "VS", 8, c.mode)->setPending (0.3f);
            addTo<TestTimeVariantModulator> (*b, "TV", c.mode);
            addTo<TestEnvelope> (*b, "Env", 8, c.mode);
            b->getChain()->setBypassed (true, dispatch::dontSendNotification);
        }

        EXPECT_EQ (b->startVoice (0), c.constant) << c.name;

        b->calculateMonophonicModulationValues (0, 64);
        EXPECT_EQ (b->getMonophonicModulationValues (0), nullptr) << c.name;

        // Voice 1 was never started and must read as neutral too.
        for (int voice : { 0, 1 })
        {
            b->calculateModulationValuesForCurrentVoice (voice, 0, 64);
            b->expandVoiceValuesToAudioRate (voice, 0, 64);
            EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr) << c.name;
            EXPECT_EQ (b->getConstantModulationValue(), c.constant) << c.name;
            EXPECT_EQ (b->getOneModulationValue (3), c.constant) << c.name;
        }

        // Resetting goes to the neutral value of the mode, 0 for pan but 1 for gain and pitch, not
        // to a common default.
        b->resetConstantValue();
        EXPECT_EQ (b->getConstantModulationValue(), c.constant) << c.name;
    }
}

TEST_F (BufferedChains, AVoiceStartOnlyChainAnswersVoiceStartsOnly)
{
    auto b = make (Modulation::GainMode, BufferedChain::VoiceStartOnly);
    auto* chain = b->getChain();

    EXPECT_TRUE (chain->isVoiceStartOnly());
    EXPECT_NE (dynamic_cast<VoiceStartModulatorFactoryType*> (chain->getFactoryType()), nullptr);
    EXPECT_EQ (chain->getDisplayValue (1), 1.0f);
    // The result is one number per voice start, so no buffer is needed and none is allocated.
    EXPECT_EQ (b->getAllocatedSize(), 0);
    EXPECT_EQ (b->getScratchBuffer(), nullptr);

    // A new mode keeps the factory restricted to voice-start modulators.
    chain->setMode (Modulation::PitchMode);
    EXPECT_NE (dynamic_cast<VoiceStartModulatorFactoryType*> (chain->getFactoryType()), nullptr);
    // Back to gain, because the modulators added next are made for gain and 0.25 is expected as a
    // factor.
    chain->setMode (Modulation::GainMode);

    auto* vs = addTo<TestVoiceStartModulator> (*b, "VS", 8, Modulation::GainMode);
    // Added to show that it has no effect: there is still no monophonic buffer, and the constant
    // stays at the 0.25 of the voice start.
    auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", Modulation::GainMode);
    juce::ignoreUnused (tv);
    vs->setPending (0.25f);

    EXPECT_FLOAT_EQ (b->startVoice (0), 0.25f);

    b->calculateMonophonicModulationValues (0, 64);
    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    EXPECT_EQ (b->getMonophonicModulationValues (0), nullptr);
    EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 0.25f);
}

TEST_F (BufferedChains, BuffersShareOneAlignedBlockThatOnlyGrows)
{
    auto b = make (Modulation::GainMode, BufferedChain::Normal, 512);

    struct Case
    {
        int blockSize;
        int allocated;
    };

    const auto aligned = [] (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % 16 == 0; };

    // The order of the sizes matters, as one chain is prepared again and again: 256 after 512
    // keeps the 3 * 512 + 48 = 1584 values, 1024 grows them to 3120, and 72 stays at 3120.
    for (auto c : { Case { 512, 3 * 512 + 48 }, Case { 256, 3 * 512 + 48 }, Case { 1024, 3 * 1024 + 48 }, Case { 72, 3 * 1024 + 48 } })
    {
        b->prepareToPlay (44100.0, c.blockSize);
        EXPECT_EQ (b->getAllocatedSize(), c.allocated) << c.blockSize;

        // Fetched anew for each size, since growing may move the block.
        const auto* voice = b->getVoiceValuesBuffer();
        const auto* mono = b->getMonophonicValuesBuffer();
        const auto* scratch = b->getScratchBuffer();

        EXPECT_TRUE (aligned (voice) && aligned (mono) && aligned (scratch)) << c.blockSize;
        // The voice, monophonic and scratch values follow one another without overlap for the
        // current block size, and the last of them ends inside the allocation.
        EXPECT_GE (mono, voice + c.blockSize);
        EXPECT_GE (scratch, mono + c.blockSize);
        EXPECT_LE (scratch + c.blockSize, voice + b->getAllocatedSize());
    }

    EXPECT_DOUBLE_EQ (b->getChain()->getControlRate(), 44100.0 / 8.0);
    // The block size follows the last call although the memory keeps its larger size.
    EXPECT_EQ (b->getChain()->getBlockSize(), 72);
}

TEST_F (BufferedChains, VoiceStartValuesArePerVoiceAndGlideWhenTheyChange)
{
    auto b = make (Modulation::GainMode);
    auto* vs = addTo<TestVoiceStartModulator> (*b, "VS", 8, Modulation::GainMode);

    vs->setPending (0.5f);
    EXPECT_FLOAT_EQ (b->startVoice (0), 0.5f);
    // The second start must not disturb voice 0, whose 0.5 is checked again below.
    vs->setPending (0.25f);
    EXPECT_FLOAT_EQ (b->startVoice (1), 0.25f);

    // Unchanged values are constants.
    for (auto voice : { 0, 1 })
    {
        b->calculateModulationValuesForCurrentVoice (voice, 0, 64);
        EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
        EXPECT_FLOAT_EQ (b->getConstantModulationValue(), voice == 0 ? 0.5f : 0.25f);
    }

    // A new intensity changes voice 0's value from 0.5 to 0.75: it glides over
    // the 8 control values of the next block, then holds.
    vs->setIntensity (0.5f);
    // In gain mode the value is 1 - intensity + intensity * raw, here 0.5 + 0.5 * 0.5 = 0.75.
    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    const auto* values = b->getReadPointerForVoiceValues (0);
    ASSERT_NE (values, nullptr);

    // The glide begins at the old value and stops one step short of the new one: the last control
    // value is 0.5 + 0.25 * 7 / 8 = 0.71875, while the constant already gives the target.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (values[k], 0.5f + 0.25f * (float) k / 8.0f, 1.0e-6f) << k;

    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 0.75f);

    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 0.75f);

    // Changes below 0.01 do not glide.
    vs->setIntensity (0.49f);
    // The new value is 0.51 + 0.49 * 0.5 = 0.755, only 0.005 away from the last one.
    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
}

TEST_F (BufferedChains, TimeVariantModulatorsFillTheMonophonicValues)
{
    struct Case
    {
        Modulation::Mode mode;
        float expected;
    };

    // Raw 0.5, intensity 0.5, not bipolar: gain 0.75, pan 0.25 added to 0.
    for (auto c : { Case { Modulation::GainMode, 0.75f }, Case { Modulation::PanMode, 0.25f } })
    {
        auto b = make (c.mode);
        auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", c.mode);
        tv->setBipolar (false);
        tv->setIntensity (0.5f);

        // Skip the intensity fade-in of a freshly prepared modulator.
        tv->prepareToPlay (44100.0, 64);
        // Rendered into vectors of the test and not through the chain, so the chain's own buffers
        // stay untouched while the modulator's fade-in runs out.
        std::vector<float> warmUp (300, 0.0f), scratch (300, 0.0f);
        tv->render (warmUp.data(), scratch.data(), 0, 300);

        // Starts at sample 16, which is control index 2, and covers 48 samples or 6 values.
        // Indices 0 and 1 are not part of this call, hence the loop from 2.
        b->calculateMonophonicModulationValues (16, 48);
        const auto* mono = b->getMonophonicModulationValues (0);
        ASSERT_NE (mono, nullptr);

        for (int k = 2; k < 8; ++k)
            EXPECT_FLOAT_EQ (mono[k], c.expected) << c.mode << " " << k;

        EXPECT_FLOAT_EQ (b->getCurrentMonophonicValue(), c.expected);
        EXPECT_FLOAT_EQ (tv->getLastValue(), c.expected);

        // Shared: the voice reads the monophonic values themselves.
        b->calculateModulationValuesForCurrentVoice (0, 16, 48);
        // The same address, not just equal values: the pointer counts in control values, so sample
        // 16 is mono + 2. The constant stays neutral because the modulation is already in the
        // buffer.
        EXPECT_EQ (b->getReadPointerForVoiceValues (16), mono + 2);
        EXPECT_EQ (b->getConstantModulationValue(), c.mode == Modulation::PanMode ? 0.0f : 1.0f);

        // Not shared: a copy in the voice values.
        b->setShareMonophonicBuffer (false);
        b->calculateModulationValuesForCurrentVoice (0, 16, 48);
        const auto* voice = b->getReadPointerForVoiceValues (16);
        ASSERT_NE (voice, nullptr);
        EXPECT_NE (voice, mono + 2);
        EXPECT_EQ (read (voice, 6), read (mono + 2, 6));

        // Without the monophonic values the voice is constant.
        b->options.includeMonophonicValues = false;
        b->calculateModulationValuesForCurrentVoice (0, 16, 48);
        EXPECT_EQ (b->getReadPointerForVoiceValues (16), nullptr);

        // The bypass shows in the pointer at once, without a new calculation.
        tv->setBypassed (true, dispatch::sendNotification);
        EXPECT_EQ (b->getMonophonicModulationValues (0), nullptr);
    }
}

TEST_F (BufferedChains, PolyphonicEnvelopesRenderEachVoiceCombinedWithTheRest)
{
    auto b = make (Modulation::GainMode);
    auto* vs = addTo<TestVoiceStartModulator> (*b, "VS", 8, Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*b, "Env", 8, Modulation::GainMode);
    auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", Modulation::GainMode);

    // Settle the time-variant modulator's fade-in.
    std::vector<float> warmUp (300, 1.0f), scratch (300, 0.0f);
    tv->render (warmUp.data(), scratch.data(), 0, 300);
    tv->source = [] (int) { return 0.5f; };

    std::vector<int> callbackVoices;
    b->setEnvelopeRenderCallback ([&] (int voice, EnvelopeModulator* e, float*, int start, int count)
                                  {
                                      EXPECT_EQ (e, env);
                                      // Positions in the callback count control values, so the 64
                                      // samples arrive as 0 and 8.
                                      EXPECT_EQ (start, 0);
                                      EXPECT_EQ (count, 8);
                                      callbackVoices.push_back (voice);
                                  });

    vs->setPending (0.5f);
    env->startValue = 0.8f;
    // What startVoice() returns leaves the envelope out; its 0.8 goes into the remembered start
    // value instead, checked below as 0.4.
    const auto constant = b->startVoice (3);
    EXPECT_FLOAT_EQ (constant, 0.5f);

    b->calculateMonophonicModulationValues (0, 64);
    // Replaces the 0.8 the envelope started with, so the block comes to 0.5 * 0.4 * 0.5 = 0.1 from
    // voice start, envelope and time-variant modulator.
    env->stateFor (3).value = 0.4f;
    b->calculateModulationValuesForCurrentVoice (3, 0, 64);

    const auto* values = b->getReadPointerForVoiceValues (0);
    ASSERT_NE (values, nullptr);

    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ (values[k], 0.5f * 0.4f * 0.5f) << k;

    // One envelope and one calculation for voice 3, so the callback ran once.
    EXPECT_EQ (callbackVoices, (std::vector<int> { 3 }));
    EXPECT_FLOAT_EQ (b->getChain()->getDisplayValue (1), 0.5f * 0.4f * 0.5f);
    EXPECT_FLOAT_EQ (b->getOneModulationValue (2), 0.5f * 0.4f * 0.5f);

    // The voice start value combined the monophonic constant (neutral until
    // expanded), the chain's start (constant x envelope start) and the
    // monophonic envelope start.
    EXPECT_FLOAT_EQ (b->getVoiceStartValue (3), 0.5f * 0.8f);

    // Stopping passes the voice to the envelope.
    b->stopVoice (3);
    EXPECT_FALSE (env->isPlaying (3));
}

TEST_F (BufferedChains, ExpandedVoiceValuesRampFromTheRememberedValue)
{
    auto b = make (Modulation::GainMode, BufferedChain::Normal, 128);
    b->options.expandToAudioRate = true;
    auto* env = addTo<TestEnvelope> (*b, "Env", 8, Modulation::GainMode);

    env->startValue = 0.5f;
    b->startVoice (0);
    EXPECT_FLOAT_EQ (b->getVoiceStartValue (0), 0.5f);

    // Constant at the start value: reported constant.
    env->stateFor (0).value = 0.5f;
    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    b->expandVoiceValuesToAudioRate (0, 0, 64);
    EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 0.5f);

    // A jump in the second half of the block ramps from the remembered value
    // over its first 8 samples; the read pointer then counts in samples.
    env->stateFor (0).value = 1.0f;
    b->calculateModulationValuesForCurrentVoice (0, 64, 64);
    b->expandVoiceValuesToAudioRate (0, 64, 64);
    EXPECT_TRUE (b->areValuesAtAudioRate());

    const auto* values = b->getReadPointerForVoiceValues (64);
    ASSERT_NE (values, nullptr);
    // At control rate the same position would be 8 values into the buffer, not 64.
    EXPECT_EQ (values, b->getVoiceValuesBuffer() + 64);

    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (values[j], 0.5f + 0.5f * (float) j / 8.0f, 1.0e-6f) << j;

    for (int j = 8; j < 64; ++j)
        EXPECT_EQ (values[j], 1.0f) << j;

    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 1.0f);
    // The end of this block becomes the remembered value; otherwise the next block, which holds
    // 1.0, would ramp up from 0.5 again.
    EXPECT_FLOAT_EQ (b->getVoiceStartValue (0), 1.0f);

    // Holding the new value is constant again.
    b->calculateModulationValuesForCurrentVoice (0, 0, 64);
    b->expandVoiceValuesToAudioRate (0, 0, 64);
    EXPECT_EQ (b->getReadPointerForVoiceValues (0), nullptr);
    EXPECT_FALSE (b->areValuesAtAudioRate());
    EXPECT_FLOAT_EQ (b->getConstantModulationValue(), 1.0f);
}

TEST_F (BufferedChains, MonophonicValuesExpandToAudioRateWithALag)
{
    auto b = make (Modulation::GainMode);
    auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", Modulation::GainMode);

    std::vector<float> warmUp (300, 1.0f), scratch (300, 0.0f);
    tv->render (warmUp.data(), scratch.data(), 0, 300);

    // Control values 0, 0.125, ... 0.875 for the 8 control periods.
    tv->source = [] (int index) { return (float) index / 8.0f; };
    b->calculateMonophonicModulationValues (0, 64);
    b->expandMonophonicValuesToAudioRate (0, 64);

    // The pointer is taken once and read again after the later blocks, which are written to the
    // same place.
    const auto* mono = b->getMonophonicModulationValues (0);
    ASSERT_NE (mono, nullptr);

    // Period k runs from control value k - 1 (the remembered 1.0 for k = 0)
    // towards control value k.
    for (int k = 0; k < 8; ++k)
    {
        // For k = 3 and j = 4 this gives 0.25 + 0.125 * 0.5 = 0.3125. The last control value,
        // 0.875, is not reached within the block and is the one remembered for the next.
        const auto previous = k == 0 ? 1.0f : (float) (k - 1) / 8.0f;
        const auto current = (float) k / 8.0f;

        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR (mono[8 * k + j], previous + (current - previous) * (float) j / 8.0f, 1.0e-6f) << k << ":" << j;
    }

    EXPECT_FLOAT_EQ (b->getMonophonicConstant(), 0.875f);

    // A block that varies by less than 0.001 and includes the remembered
    // value is constant: it is filled with its first value.
    tv->source = [] (int index) { return 0.8749f + 0.0003f * (float) (index % 3); };
    // The control values are 0.8749, 0.8752 and 0.8755 in turn, a spread of 0.0006 that encloses
    // the remembered 0.875.
    b->calculateMonophonicModulationValues (0, 64);
    b->expandMonophonicValuesToAudioRate (0, 64);

    for (int s = 0; s < 64; ++s)
        EXPECT_FLOAT_EQ (mono[s], 0.8749f) << s;

    // The next varying block ramps from that value.
    tv->source = [] (int) { return 0.5f; };
    b->calculateMonophonicModulationValues (0, 64);
    b->expandMonophonicValuesToAudioRate (0, 64);
    // The ramp starts at the value the constant block was filled with, not at its last control
    // value, and is halfway at 0.68745 after 4 samples.
    EXPECT_NEAR (mono[0], 0.8749f, 1.0e-6f);
    EXPECT_NEAR (mono[4], 0.8749f + (0.5f - 0.8749f) * 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (mono[8], 0.5f);
}

// Two voices without voice modulation share the monophonic values; each
// expands them to audio rate for itself, and the block's monophonic values
// stay as they were.
TEST_F (BufferedChains, VoicesSharingTheMonophonicValuesExpandTheirOwnCopies)
{
    auto b = make (Modulation::GainMode);
    b->options.expandToAudioRate = true;
    ASSERT_TRUE (b->options.shareMonophonicBuffer);
    auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", Modulation::GainMode);

    std::vector<float> warmUp (300, 1.0f), scratch (300, 0.0f);
    tv->render (warmUp.data(), scratch.data(), 0, 300);
    tv->source = [] (int index) { return (float) index / 8.0f; };

    b->startVoice (0);
    b->startVoice (1);
    b->calculateMonophonicModulationValues (0, 64);
    // Copied before the voices run; a pointer would show a later change on both sides of the
    // comparison.
    const auto mono = read (b->getMonophonicModulationValues (0), 8);

    std::vector<std::vector<float>> voices;

    for (int voice : { 0, 1 })
    {
        b->calculateModulationValuesForCurrentVoice (voice, 0, 64);
        b->expandVoiceValuesToAudioRate (voice, 0, 64);
        // ASSERT, because the 64 values read next exist at audio rate only; at control rate the
        // block has 8.
        ASSERT_TRUE (b->areValuesAtAudioRate()) << voice;
        voices.push_back (read (b->getReadPointerForVoiceValues (0), 64));
        // An expansion in place would leave samples here, and voice 1 would then expand those a
        // second time.
        EXPECT_EQ (read (b->getMonophonicModulationValues (0), 8), mono) << voice;
    }

    EXPECT_EQ (voices[1], voices[0]);

    // Sample 8k + j ramps from control value k - 1 to k.
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR (voices[1][(size_t) (8 * k + 4)], ((float) k - 0.5f) / 8.0f, 1.0e-6f) << k;
}

TEST_F (BufferedChains, ACollectionBuildsItsChainsInOrderOnce)
{
    ModulatorChain::Collection collection;
    // Adding an entry only queues its construction data; the chains are built in finalise(), so
    // the size is 0 until then.
    collection += { &owner, "GainModulation", BufferedChain::Normal, Modulation::GainMode };
    collection += { &owner, "PitchModulation", BufferedChain::Normal, Modulation::PitchMode };
    EXPECT_EQ (collection.size(), 0);

    collection.finalise();
    EXPECT_TRUE (collection.isFinalised());
    ASSERT_EQ (collection.size(), 2);
    EXPECT_EQ (collection[0].getChain()->getId(), "GainModulation");
    EXPECT_EQ (collection[1].getChain()->getMode(), Modulation::PitchMode);
    EXPECT_EQ (collection[1].getChain()->getIntensity(), 0.0f);
    EXPECT_EQ (collection.getChain (1)->getParentProcessor(), &owner);
    EXPECT_EQ (collection.getChain (1)->getParentProcessor (false), &owner);
    // getChain() gives null for an index past the end.
    EXPECT_EQ (collection.getChain (2), nullptr);

    // Data after finalising are ignored.
    collection += { &owner, "Late", BufferedChain::Normal, Modulation::GainMode };
    // A second call must not build the late entry.
    collection.finalise();
    EXPECT_EQ (collection.size(), 2);

    int n = 0;

    for (auto* b : collection)
        n += b != nullptr ? 1 : 0;

    EXPECT_EQ (n, 2);
}

using BufferedChainThreads = BufferedChains;

//==============================================================================
// The audio thread renders while the message thread bypasses modulators and
// changes intensities: the active lists and the intensity ramp are read
// without locks, so this runs in the thread sanitizer build.
TEST_F (BufferedChainThreads, RenderingToleratesBypassAndIntensityChangesFromAnotherThread)
{
    auto b = make (Modulation::GainMode, BufferedChain::Normal, 256);
    b->options.expandToAudioRate = true;

    // All modulators are added before the thread starts: the test covers bypassing and
    // intensities, not a chain whose contents change while it renders.
    auto* vs = addTo<TestVoiceStartModulator> (*b, "VS", 8, Modulation::GainMode);
    auto* tv = addTo<TestTimeVariantModulator> (*b, "TV", Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*b, "Env", 8, Modulation::GainMode);
    juce::ignoreUnused (vs);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    StartGate gate;

    std::thread audio ([&]
                       {
                           gate.arriveAndWait();

                           // Cycles through 8 voices and runs the whole render pass for each, from
                           // voice start to stop.
                           for (int voice = 0; ! stop.load(); voice = (voice + 1) % 8)
                           {
                               b->startVoice (voice);
                               b->calculateMonophonicModulationValues (0, 256);
                               b->calculateModulationValuesForCurrentVoice (voice, 0, 256);
                               b->expandVoiceValuesToAudioRate (voice, 0, 256);

                               // A null pointer is a valid result for a block without varying
                               // values, so it is skipped. The flag can turn false but is never
                               // set back.
                               if (auto* v = b->getReadPointerForVoiceValues (0))
                                   for (int s = 0; s < 256; ++s)
                                       if (! std::isfinite (v[s]))
                                           finite = false;

                               b->stopVoice (voice);
                               blocks.fetch_add (1);
                           }
                       });

    // Waits until the audio thread has arrived, so its start-up time does not use up the changes
    // below.
    ASSERT_TRUE (gate.openWhenArrived (1));

    for (int i = 0; i < 200; ++i)
    {
        // i % 3 picks the modulator and i % 2 the state, so within six steps each of the three is
        // bypassed once and enabled once.
        Modulator* m = i % 3 == 0 ? static_cast<Modulator*> (tv) : (i % 3 == 1 ? static_cast<Modulator*> (env) : static_cast<Modulator*> (vs));
        m->setBypassed (i % 2 == 0, dispatch::sendNotification);
        tv->setIntensity ((float) (i % 10) / 10.0f);
        env->setIntensity ((float) (i % 7) / 7.0f);
    }

    // At least 21 blocks, more than two rounds of the 8 voices, have to be rendered before the
    // thread is told to stop.
    EXPECT_TRUE (waitFor ([&] { return blocks.load() > 20; }));
    stop = true;
    // Joined before the result is read and before the chain goes out of scope, as the thread uses
    // both by reference.
    audio.join();

    EXPECT_TRUE (finite.load());
}

} // namespace
} // namespace vantor::test
