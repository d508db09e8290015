/*
 * Drives a polyphonic filter effect through a small synth and checks when it filters the summed
 * signal once and when it filters each voice separately. Most tests set parameters, add modulators
 * to the filter's internal chains, render blocks and then read the frequency, gain or kind held by
 * the mono and poly banks. Adding an envelope or voice-start modulator is what flips the filter to
 * per-voice work, so the order of adding modulators, setting values and rendering matters. Filter
 * state, countdown and grid position persist between renders, and later expectations build on
 * earlier blocks. The rest covers value rules, saving and restoring, thread handover and the
 * response curve.
 */
#include "modules/effects/filters/PolyFilterEffect.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

using SvfPolyBank = FilterBank::InternalPolyBank<StateVariableFilterSubType>;
using BiquadPolyBank = FilterBank::InternalPolyBank<StaticBiquadSubType>;
using BiquadMonoBank = FilterBank::InternalMonoBank<StaticBiquadSubType>;

// A test sine generator (8 voices, held notes) with the filter in its
// effect chain.
struct FilterRig : public ::testing::Test
{
    FilterRig()
    {
        // The engine starts before any processor is built on the controller. The filter joins the
        // chain before prepareToPlay, so preparing the synth takes place with the filter already
        // in place.
        startEngine (mc);
        synth = std::make_unique<SineSynth> (&mc, "Gen", 8);
        synth->addHoldEnvelope();
        filter = new PolyFilterEffect (&mc, "Filter", 8);
        synth->getEffectChain()->getHandler()->add (filter, nullptr);
        synth->prepareToPlay (44100.0, 512);
    }

    // Gives null when the index names no internal chain, since a dynamic_cast of null stays null.
    // The tests dereference the result directly, so they pass only indices 0 to 3.
    ModulatorChain* chain (int index) { return dynamic_cast<ModulatorChain*> (filter->getChildProcessor (index)); }

    // Adding an envelope also has a side effect: the filter turns polyphonic before this returns.
    // The start value is set before the chain sees the envelope, so its first voice already uses
    // it.
    TestEnvelope& addEnvelope (int chainIndex, float startValue = 1.0f)
    {
        auto* env = new TestEnvelope (&mc, "Env" + juce::String (chainIndex), 8, Modulation::GainMode);
        env->startValue = startValue;
        chain (chainIndex)->getHandler()->add (env, nullptr);
        return *env;
    }

    // Renders the whole synth rather than the filter alone, so one call covers both the voice
    // pieces and the summed render. Each call continues from the state the previous one left.
    juce::AudioSampleBuffer render (int numSamples, std::initializer_list<VantorEvent> events = {})
    {
        return renderBlock (*synth, numSamples, events);
    }

    // Declared first so that it is destroyed last: the synth and everything in its chain hold on
    // to this controller.
    TreeTestController mc;
    std::unique_ptr<SineSynth> synth;
    // A plain observer; the module lives in the synth's effect chain. It must be cleared once the
    // module is removed from there.
    PolyFilterEffect* filter = nullptr;
};

using PolyFilter = FilterRig;

TEST_F (PolyFilter, WithOnlyAnLfoItStaysMonophonicAndFiltersTheSumOnce)
{
    // A time-variant modulator yields one value stream shared by all voices, so the filter has no
    // reason to split its work per voice.
    chain (PolyFilterEffect::FrequencyChain)->getHandler()->add (new TestTimeVariantModulator (&mc, "LFO", Modulation::GainMode), nullptr);
    EXPECT_FALSE (filter->isPolyphonic());

    filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::LowPass, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Frequency, 1000.0f, dispatch::dontSendNotification);

    // The modulator's 0.5 halves the normalised frequency (510 Hz); a
    // 3520 Hz tone (note 105) is far above it.
    render (512, { noteOnAt (105, 1, 0) });
    // (The modulator's output glides to its value.)
    for (int i = 0; i < 40; ++i)
        render (512);

    // Only the second half of this block is measured. A second-order low pass at 510 Hz weakens
    // 3520 Hz by about (3520 / 510)^2, or 48 times, so the limit leaves ample room.
    const auto out = render (2048);
    EXPECT_TRUE (filter->isMonoFilterActive());
    EXPECT_LT (out.getMagnitude (0, 1024, 1024), 0.1f);

    // Low pass belongs to the biquad family while the banks start as state variable filters, so
    // this cast succeeds only if setting the mode replaced the mono bank's kind.
    auto* mono = dynamic_cast<BiquadMonoBank*> (filter->getMonoBank().getCurrentBank());
    ASSERT_NE (mono, nullptr);
    // (1000 - 20) x 0.5 + 20 = 510 Hz: the modulation scales the distance above 20 Hz, not the
    // frequency itself.
    EXPECT_NEAR (mono->getFilter().getFrequency(), (1000.0 - 20.0) * 0.5 + 20.0, 0.5);

    // The poly bank never rendered a voice.
    auto* poly = dynamic_cast<SvfPolyBank*> (filter->getPolyBank().getCurrentBank());
    // Still the state variable kind, although the mode is now a biquad one: while monophonic, a
    // mode change leaves the poly bank alone.
    ASSERT_NE (poly, nullptr);

    // 1000 is also the parameter's value here, but a voice filter that had received the modulated
    // value would read 510.
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (poly->getVoiceFilter (v).getFrequency(), 1000.0) << v; // the engine's initial value
}

TEST_F (PolyFilter, TheBipolarChainOffsetsTheNormalisedFrequencyByTheSmoothedIntensity)
{
    auto* lfo = new TestTimeVariantModulator (&mc, "Bipolar", Modulation::PanMode);
    // A constant full-scale source makes the final offset depend on the intensity alone once the
    // output has settled.
    lfo->source = [] (int) { return 1.0f; };
    chain (PolyFilterEffect::BipolarFrequencyChain)->getHandler()->add (lfo, nullptr);
    ASSERT_FALSE (filter->isPolyphonic());

    filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::LowPass, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Frequency, 1000.0f, dispatch::dontSendNotification);
    // Fetched after the mode is set, because a mode of another family builds a different bank and
    // an earlier pointer would not refer to the current one.
    auto* mono = dynamic_cast<BiquadMonoBank*> (filter->getMonoBank().getCurrentBank());
    ASSERT_NE (mono, nullptr);

    // Without intensity the chain has no effect.
    render (512, { noteOnAt (60, 1, 0) });
    EXPECT_NEAR (mono->getFilter().getFrequency(), 1000.0, 1e-6);

    // The intensity ramps in over 50 ms (one step per 64-sample piece).
    filter->setAttribute (PolyFilterEffect::BipolarIntensity, 0.5f, dispatch::dontSendNotification);
    // 512 samples last about 11.6 ms, eight grid pieces, so the 50 ms ramp must still be between
    // its ends.
    render (512);
    EXPECT_GT (filter->getCurrentBipolarIntensity(), 0.0f);
    EXPECT_LT (filter->getCurrentBipolarIntensity(), 0.5f);

    // Another 20 blocks last about 232 ms, well past the ramp, and also give the modulator's own
    // glide time to settle.
    for (int i = 0; i < 20; ++i)
        render (512);

    // Exact equality is intended: the ramp has to land on its target, not merely approach it.
    EXPECT_EQ (filter->getCurrentBipolarIntensity(), 0.5f);

    // The settled chain output is read back instead of being assumed to be 1, so the expectation
    // uses what the filter itself received.
    const auto value = (double) filter->getModulationChains()[PolyFilterEffect::BipolarFrequencyChain].getMonophonicValuesBuffer()[0];
    // Keeps the next check meaningful: with a value near zero, the expected frequency would equal
    // the unmodulated one.
    ASSERT_GT (value, 0.1);
    // The offset is added in the normalised range and then mapped back. With a value of 1 this
    // gives 1000 + 0.5 x 19980 = 10990 Hz.
    const auto expected = juce::jlimit (20.0, 20000.0, ((1000.0 - 20.0) / 19980.0 + 0.5 * value) * 19980.0 + 20.0);
    EXPECT_NEAR (mono->getFilter().getFrequency(), expected, 0.5);
}

TEST_F (PolyFilter, AnEnvelopeInTheFrequencyChainSwitchesToPolyphonicAndPushesTheValues)
{
    filter->setAttribute (PolyFilterEffect::Frequency, 500.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Q, 2.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Gain, 6.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::Peak, dispatch::dontSendNotification);

    // Monophonic: only the mono bank follows.
    auto& polyBank = filter->getPolyBank();
    // The poly bank still shows its starting values, which differ from everything set above, so
    // the later matches can come only from the switch.
    EXPECT_EQ (polyBank.getMode(), FilterBank::StateVariableLP);
    EXPECT_EQ (polyBank.getFrequency(), 20000.0);
    EXPECT_EQ (filter->getMonoBank().getMode(), FilterBank::Peak);

    // No render happens between this line and the checks below: the values must arrive as part of
    // adding the envelope.
    auto& env = addEnvelope (PolyFilterEffect::FrequencyChain);
    EXPECT_TRUE (filter->isPolyphonic());
    EXPECT_EQ (polyBank.getMode(), FilterBank::Peak);
    EXPECT_EQ (polyBank.getFrequency(), 500.0);
    EXPECT_EQ (polyBank.getQ(), 2.0);
    // The bank stores a linear factor, not decibels: 6 dB becomes about 1.995.
    EXPECT_NEAR (polyBank.getGain(), std::pow (10.0, 6.0 / 20.0), 1e-6);
    EXPECT_NE (dynamic_cast<BiquadPolyBank*> (polyBank.getCurrentBank()), nullptr);

    // Voices now render through their own states.
    render (512, { noteOnAt (69, 1, 0) });
    const auto voice = synth->getLastStartedVoice()->getVoiceIndex();
    auto* poly = dynamic_cast<BiquadPolyBank*> (polyBank.getCurrentBank());
    // The envelope starts at 1, which leaves the frequency unmodulated, so the voice's filter
    // holds exactly the parameter.
    EXPECT_EQ (poly->getVoiceFilter (voice).getFrequency(), 500.0);

    chain (PolyFilterEffect::FrequencyChain)->getHandler()->remove (&env);
    EXPECT_FALSE (filter->isPolyphonic());

    // A voice-start modulator counts as well; a time-variant one does not.
    auto* vs = new TestVoiceStartModulator (&mc, "VS", 8, Modulation::GainMode);
    // Uses the resonance chain this time, showing that the switch reacts to a voice-based
    // modulator in a chain other than the frequency one.
    chain (PolyFilterEffect::ResonanceChain)->getHandler()->add (vs, nullptr);
    EXPECT_TRUE (filter->isPolyphonic());
}

// Records what the poly bank holds when the first value is pushed after the
// switch: from the moment the flag reads polyphonic the audio thread renders
// voices through the poly bank, so it must already hold the current values.
struct SwitchWatchingFilter : public PolyFilterEffect
{
    using PolyFilterEffect::PolyFilterEffect;

    // Takes its snapshot before forwarding to the base class, so it shows the bank as it was
    // before this push. Only the first call made while polyphonic is kept; later pushes would hide
    // a bank that was filled too late.
    void setInternalAttribute (int index, float newValue) override
    {
        if (isPolyphonic() && ! seenPolyphonic)
        {
            seenPolyphonic = true;
            kindAtSwitch = getPolyBank().getCurrentKind();
            frequencyAtSwitch = getPolyBank().getFrequency();
            qAtSwitch = getPolyBank().getQ();
            gainAtSwitch = getPolyBank().getGain();
        }

        PolyFilterEffect::setInternalAttribute (index, newValue);
    }

    // The starting values match none of the expected ones, so a snapshot that was never taken
    // cannot pass.
    bool seenPolyphonic = false;
    int kindAtSwitch = -1;
    double frequencyAtSwitch = 0.0, qAtSwitch = 0.0, gainAtSwitch = 0.0;
};

TEST_F (PolyFilter, ThePolyBankHoldsTheCurrentValuesBeforeTheFlagTurnsPolyphonic)
{
    // A second filter beside the rig's own. The addEnvelope helper reaches only the rig's filter,
    // which is why the envelope is added by hand further down.
    auto* watched = new SwitchWatchingFilter (&mc, "Watched", 8);
    synth->getEffectChain()->getHandler()->add (watched, nullptr);

    watched->setAttribute (PolyFilterEffect::Frequency, 500.0f, dispatch::dontSendNotification);
    watched->setAttribute (PolyFilterEffect::Q, 2.0f, dispatch::dontSendNotification);
    watched->setAttribute (PolyFilterEffect::Gain, 6.0f, dispatch::dontSendNotification);
    // High pass is a biquad mode, so the kind recorded at the switch also tells whether the right
    // bank was built in time.
    watched->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::HighPass, dispatch::dontSendNotification);
    // Setting values while monophonic must not count as the switch, or the snapshot would be taken
    // too early.
    ASSERT_FALSE (watched->seenPolyphonic);

    auto* env = new TestEnvelope (&mc, "Env", 8, Modulation::GainMode);
    dynamic_cast<ModulatorChain*> (watched->getChildProcessor (PolyFilterEffect::FrequencyChain))->getHandler()->add (env, nullptr);

    // Guards the checks below: at least one value was pushed after the flag changed.
    ASSERT_TRUE (watched->seenPolyphonic);
    EXPECT_EQ (watched->kindAtSwitch, StaticBiquadSubType::bankIndex);
    EXPECT_EQ (watched->frequencyAtSwitch, 500.0);
    EXPECT_EQ (watched->qAtSwitch, 2.0);
    EXPECT_NEAR (watched->gainAtSwitch, std::pow (10.0, 6.0 / 20.0), 1e-6);
}

TEST_F (PolyFilter, TheMonoFilterRunsOnFor32SubBlocksAfterTheLastVoicePiece)
{
    // The block's voice piece refills the countdown to 32, its summed render
    // takes one.
    render (512, { noteOnAt (69, 1, 0) });
    EXPECT_TRUE (filter->isMonoFilterActive());
    EXPECT_EQ (filter->getMonoCountdown(), 31);

    // The hold envelope ends the voice at the note-off: no more pieces.
    render (512, { noteOffAt (69, 1, 0) });
    EXPECT_EQ (synth->getNumActiveVoices(), 0);
    // The note-off block above already counts as the first one without a voice piece and lowers
    // the countdown from 31 to 30.
    int blocksAfterLastPiece = 1;

    // Each block lowers the countdown by one, leaving 31 - n after n blocks. The limit of 100
    // turns a countdown that never ends into a failed check instead of a hang.
    while (filter->isMonoFilterActive() && blocksAfterLastPiece < 100)
    {
        render (512);
        ++blocksAfterLastPiece;
    }

    EXPECT_EQ (blocksAfterLastPiece, 31);
    EXPECT_EQ (filter->getMonoCountdown(), 0);

    // Stopped: the summed render only updates the display; a new voice
    // starts it again from a reset with a full countdown.
    render (512);
    EXPECT_FALSE (filter->isMonoFilterActive());
    VantorEvent on = noteOnAt (60, 2, 0);
    // Called directly, without a render, so no summed render has yet taken its one from the fresh
    // countdown.
    filter->startVoice (0, on);
    EXPECT_TRUE (filter->isMonoFilterActive());
    EXPECT_EQ (filter->getMonoCountdown(), 32);
}

TEST_F (PolyFilter, AHalfGainChainValueGivesHalfTheGainInDecibels)
{
    // Added before the attributes are set, so mode and gain reach the poly bank through the
    // ordinary setters rather than through the switch.
    addEnvelope (PolyFilterEffect::GainChain, 0.5f);
    ASSERT_TRUE (filter->isPolyphonic());

    filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::Peak, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Gain, 12.0f, dispatch::dontSendNotification);
    render (512, { noteOnAt (69, 1, 0) });

    auto* poly = dynamic_cast<BiquadPolyBank*> (filter->getPolyBank().getCurrentBank());
    ASSERT_NE (poly, nullptr);
    const auto voice = synth->getLastStartedVoice()->getVoiceIndex();

    // 10^(12/20) x 10^(-0.3): 6 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (poly->getVoiceFilter (voice).getGain()), 6.0, 1e-3);
    EXPECT_NEAR (PolyFilterEffect::decibelsToGainFactor (12.0 * (0.5 - 1.0)), std::pow (10.0, -0.3), 1e-9);
    // Decibel values this low are cut to true silence; the plain power would give 0.00001.
    EXPECT_EQ (PolyFilterEffect::decibelsToGainFactor (-100.0), 0.0);
}

TEST_F (PolyFilter, AttributesAreStoredAsTheirRulesSay)
{
    struct Case
    {
        int index;
        float value;
        float stored;
    };

    // The cases share one filter and run in order, so later ones rely on earlier ones: the NaN
    // mode keeps the 4 stored just before it. Mode 4.9 is truncated rather than rounded, an
    // intensity of 3 is limited to 1, and the unknown index 9 reads as 1.
    for (auto c : { Case { PolyFilterEffect::Quality, 300.0f, 256.0f },
                    Case { PolyFilterEffect::Quality, 0.0f, 256.0f },
                    Case { PolyFilterEffect::Quality, 512.0f, 512.0f },
                    Case { PolyFilterEffect::BipolarIntensity, 3.0f, 1.0f },
                    Case { PolyFilterEffect::BipolarIntensity, -0.25f, -0.25f },
                    Case { PolyFilterEffect::Mode, 4.9f, 4.0f },
                    Case { PolyFilterEffect::Mode, std::nanf (""), 4.0f },
                    Case { PolyFilterEffect::Frequency, 440.0f, 440.0f },
                    Case { 9, 5.0f, 1.0f } })
    {
        filter->setAttribute (c.index, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (filter->getAttribute (c.index), c.stored) << c.index << " " << c.value;
    }

    // The last accepted quality is still in force, untouched by the cases for other parameters.
    EXPECT_EQ (filter->getRenderQuality(), 512);
    EXPECT_EQ (filter->getMonoBank().getMode(), 4);

    // The seventh entry lies past the six saved properties and reads as 1, like the unknown index
    // above.
    const float defaults[] = { 0.0f, 20000.0f, 1.0f, 6.0f, 256.0f, 0.0f, 1.0f };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (filter->getDefaultValue (i), defaults[i]) << i;
}

// A value that is no number (a script, automation) keeps what is stored; an
// infinity becomes the largest float, so the stored and saved value stays a
// number with the same meaning.
TEST_F (PolyFilter, GainFrequencyAndQStayNumbers)
{
    const auto largest = std::numeric_limits<float>::max();
    const auto inf = std::numeric_limits<float>::infinity();

    // All three differ from the defaults of 0, 20000 and 1, so keeping the stored value can be
    // told apart from falling back to the default.
    filter->setAttribute (PolyFilterEffect::Gain, -6.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Frequency, 1000.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Q, 2.0f, dispatch::dontSendNotification);

    struct Case
    {
        int index;
        float value;
        float stored;
    };

    for (auto c : { Case { PolyFilterEffect::Gain, std::nanf (""), -6.0f },
                    Case { PolyFilterEffect::Frequency, std::nanf (""), 1000.0f },
                    Case { PolyFilterEffect::Q, std::nanf (""), 2.0f },
                    Case { PolyFilterEffect::Frequency, inf, largest },
                    Case { PolyFilterEffect::Gain, -inf, -largest } })
    {
        filter->setAttribute (c.index, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (filter->getAttribute (c.index), c.stored) << c.index << " " << c.value;
    }

    // -inf dB stays silent after a save and a restore; the frequency stays
    // at the top of the range.
    const auto tree = filter->exportAsValueTree();
    // Moves the live gain away from the saved one, so the checks below can pass only if the
    // restore writes it back.
    filter->setAttribute (PolyFilterEffect::Gain, 0.0f, dispatch::dontSendNotification);
    filter->restoreFromValueTree (tree);
    EXPECT_EQ (filter->getAttribute (PolyFilterEffect::Gain), -largest);
    EXPECT_EQ (filter->getMonoBank().getGain(), 0.0);
    EXPECT_EQ (filter->getAttribute (PolyFilterEffect::Frequency), largest);
    EXPECT_EQ (filter->getAttribute (PolyFilterEffect::Q), 2.0f);
}

// Needs no engine: the splitting depends only on the position passed in, which is updated in place
// and carried from call to call.
TEST (PolyFilterGrid, PiecesFollowTheRunning64SampleGrid)
{
    std::vector<std::pair<int, int>> pieces;
    auto collect = [&] (int start, int length) { pieces.emplace_back (start, length); };

    int position = 40;
    PolyFilterEffect::forEachGridPiece (position, 0, 100, collect);
    // From position 40 there are 24 samples to the next boundary, then a full 64, then the
    // remaining 12, which add up to 100.
    EXPECT_EQ (pieces, (std::vector<std::pair<int, int>> { { 0, 24 }, { 24, 64 }, { 88, 12 } }));
    EXPECT_EQ (position, 12);

    pieces.clear();
    PolyFilterEffect::forEachGridPiece (position, 8, 52, collect);
    // The position of 12 left by the first call plus 52 reaches 64 exactly and wraps to 0. Piece
    // starts count within the block, hence 8 and not 0.
    EXPECT_EQ (pieces, (std::vector<std::pair<int, int>> { { 8, 52 } }));
    EXPECT_EQ (position, 0);

    pieces.clear();
    PolyFilterEffect::forEachGridPiece (position, 0, 128, collect);
    // Starting on a boundary yields no empty leading piece.
    EXPECT_EQ (pieces, (std::vector<std::pair<int, int>> { { 0, 64 }, { 64, 64 } }));
    EXPECT_EQ (position, 0);

    pieces.clear();
    position = 10;
    PolyFilterEffect::forEachGridPiece (position, 0, 20, collect);
    // 10 + 20 stays below 64, so one short piece comes out and the position simply moves on.
    EXPECT_EQ (pieces, (std::vector<std::pair<int, int>> { { 0, 20 } }));
    EXPECT_EQ (position, 30);
}

TEST_F (PolyFilter, TheSummedRenderMovesTheGridAcrossBlocks)
{
    render (40, { noteOnAt (69, 1, 0) });
    // The playing voice must not move the grid as well: a second advance of 40 would leave 80 - 64
    // = 16 here.
    EXPECT_EQ (filter->getGridPosition(), 40);
    render (104);
    // 40 + 104 = 144, which is two full grid steps of 64 and 16 more.
    EXPECT_EQ (filter->getGridPosition(), 16);
}

TEST_F (PolyFilter, TheSixPropertiesRoundTripInOrderAndMissingOnesCountAsZero)
{
    filter->setAttribute (PolyFilterEffect::Gain, -3.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Frequency, 1234.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Q, 2.5f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Mode, 13.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Quality, 1024.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::BipolarIntensity, 0.5f, dispatch::dontSendNotification);

    const auto v = filter->exportAsValueTree();
    EXPECT_EQ (v.getProperty ("Type").toString(), "PolyphonicFilter");

    const char* names[] = { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };
    // Starts at -1, the same value the search returns for an absent property, so a missing name
    // fails the strict comparison just as a wrong order does.
    int previous = -1;

    for (auto* name : names)
    {
        const auto index = v.getPropertyPointer (name) != nullptr ? [&] {
            for (int i = 0; i < v.getNumProperties(); ++i)
                if (v.getPropertyName (i) == juce::Identifier (name))
                    return i;
            return -1;
        }() : -1;

        EXPECT_GT (index, previous) << name;
        previous = index;
    }

    // Never added to a chain or prepared for playback, so restoring has to work on a module
    // standing alone.
    PolyFilterEffect copy (&mc, "Copy", 8);
    copy.restoreFromValueTree (v);

    for (int i = 0; i < PolyFilterEffect::numParameters; ++i)
        EXPECT_EQ (copy.getAttribute (i), filter->getAttribute (i)) << names[i];

    EXPECT_EQ (copy.getMonoBank().getMode(), 13);

    // Without the properties: 0 for each; quality 0 is ignored.
    auto bare = v.createCopy();

    for (auto* name : names)
        bare.removeProperty (name, nullptr);

    // The copy still holds the values restored above, so the zeros are actively written, while the
    // 1024 seen below is the earlier quality kept.
    copy.restoreFromValueTree (bare);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Frequency), 0.0f);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Mode), 0.0f);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Q), 0.0f);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Quality), 1024.0f);
    EXPECT_EQ (copy.getMonoBank().getFrequency(), 0.0);
    EXPECT_EQ (copy.getMonoBank().getCurrentKind(), StaticBiquadSubType::bankIndex);

    // Stored numbers that are no numbers give the fallback of 0.
    auto odd = v.createCopy();
    odd.setProperty ("Mode", "abc", nullptr);
    odd.setProperty ("Gain", std::numeric_limits<double>::quiet_NaN(), nullptr);
    copy.restoreFromValueTree (odd);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Mode), 0.0f);
    EXPECT_EQ (copy.getAttribute (PolyFilterEffect::Gain), 0.0f);
}

TEST_F (PolyFilter, TheChainsCarryTheirNamesModesAndValueTexts)
{
    const char* names[] = { "Frequency Modulation", "Gain Modulation", "Bipolar Freq Modulation", "Q Modulation" };
    const Modulation::Mode modes[] = { Modulation::GainMode, Modulation::GainMode, Modulation::PanMode, Modulation::GainMode };

    ASSERT_EQ (filter->getNumChildProcessors(), 4);
    EXPECT_EQ (filter->getNumInternalChains(), 4);
    // Indices just outside either end give null instead of a neighbouring chain.
    EXPECT_EQ (filter->getChildProcessor (4), nullptr);
    EXPECT_EQ (filter->getChildProcessor (-1), nullptr);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chain (i)->getId(), names[i]);
        EXPECT_EQ (chain (i)->getMode(), modes[i]);
    }

    filter->setAttribute (PolyFilterEffect::Frequency, 1020.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Gain, 12.0f, dispatch::dontSendNotification);
    // (1020 - 20) x 0.5 + 20 = 520, the same mapping above 20 Hz that rendering uses.
    EXPECT_EQ (chain (0)->getTableValueConverter() (0.5f), "520 Hz");
    EXPECT_EQ (chain (2)->getTableValueConverter() (1.0f), "1.0 kHz");
    EXPECT_EQ (chain (1)->getTableValueConverter() (0.75f), "6.0 dB");

    // A converter that outlives its module prints a percentage.
    auto converter = chain (1)->getTableValueConverter();
    synth->getEffectChain()->getHandler()->remove (filter);
    filter = nullptr;
    // The text is polled while messages are pumped, since it need not change at the moment of
    // removal.
    pumpUntil ([&] { return converter (0.25f) == "25%"; }, 10000);
    EXPECT_EQ (converter (0.25f), "25%");
}

// Starts a thread that the controller counts as an audio thread.
using PolyFilterThreads = FilterRig;

TEST_F (PolyFilterThreads, AModeSetOnTheAudioThreadIsBuiltOnTheMessageThread)
{
    auto& bank = filter->getMonoBank();
    // The count taken beforehand shows later that the audio thread built nothing itself.
    const auto built = bank.getNumBanksBuilt();

    std::thread audio ([&]
    {
        // Must come first: the setter decides how to apply the mode by the thread it runs on, and
        // an unregistered thread would not count as audio.
        mc.getKillStateHandler().registerAudioThread();
        filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::LowPass, dispatch::dontSendNotification);
    });
    // Joining before the checks makes the thread's writes visible here, and no messages have been
    // pumped yet, so the bank is still unchanged.
    audio.join();

    // The stored value changes at once, even though the bank follows later; 0 is the low pass
    // mode.
    EXPECT_EQ (filter->getAttribute (PolyFilterEffect::Mode), 0.0f);
    EXPECT_EQ (bank.getNumBanksBuilt(), built);
    EXPECT_EQ (bank.getCurrentKind(), StateVariableFilterSubType::bankIndex);

    // Pumping messages lets the postponed build run; the timeout bounds the wait.
    EXPECT_TRUE (pumpUntil ([&] { return bank.getCurrentKind() == StaticBiquadSubType::bankIndex; }, 10000));
    EXPECT_EQ (bank.getMode(), FilterBank::LowPass);
}

TEST_F (PolyFilter, TheCurveFollowsTheMonoBankOrTheLastStartedVoice)
{
    filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::LowPass, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Frequency, 2000.0f, dispatch::dontSendNotification);
    render (512);

    // Compares all five coefficients with a low pass of fixed Q 1 / sqrt(2). The filter's Q
    // parameter, still at its default of 1, does not enter this mode.
    auto expectLowPass = [] (const CurveCoefficients& c, double frequency)
    {
        const auto expected = juce::IIRCoefficients::makeLowPass (44100.0, frequency, 1.0 / std::sqrt (2.0));

        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (c.coefficients[i], expected.coefficients[i], 1e-4) << frequency << " " << i;
    };

    // Display-only while no voice plays: the unmodulated frequency.
    expectLowPass (filter->getCurrentCoefficients(), 2000.0);

    // Polyphonic with a playing voice: the first call picks that voice, the
    // next block writes its values (the envelope's 0.5 on the frequency).
    addEnvelope (PolyFilterEffect::FrequencyChain, 0.5f);
    render (512, { noteOnAt (69, 1, 0) });
    filter->getCurrentCoefficients();
    EXPECT_EQ (filter->getPolyBank().getDisplayVoice(), synth->getLastStartedVoice()->getVoiceIndex());
    render (512);
    // (2000 - 20) x 0.5 + 20 = 1010 Hz, so the curve now shows the voice's modulated value instead
    // of the 2000 Hz parameter.
    expectLowPass (filter->getCurrentCoefficients(), (2000.0 - 20.0) * 0.5 + 20.0);
}

} // namespace
} // namespace vantor::test
