/*
 * Drives a sine generator through whole audio blocks and checks what comes out: the samples, the
 * order of events and sub-blocks, and the state of the voices afterwards. Tests on the fixture
 * share a prepared synth under a running engine, and later blocks go on from the voices that
 * earlier ones left behind. The settings, state and buffer tests build their own controller and
 * synth, since they need another start state or none prepared at all. Expected values are mostly
 * worked out from the sample rate, the block size and the raster of 8 samples, so a change to one
 * of those constants changes many numbers below.
 */
#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/chains/SynthConstrainers.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace vantor::test
{
namespace
{

// The worked numbers below rest on this rate: a kill fade of 20 ms is 882 samples.
constexpr double sampleRate = 44100.0;
// The split points and the fade checks count on 512: an event at 600 lands at 88 of the next
// block, and a fade of 882 samples ends within the second block.
constexpr int blockSize = 512;

// The expected sine of a note started at sample `start` of the first block,
// read at absolute sample index i.
float sineAt (int note, int start, int i)
{
    // The phase counts from the note's start and not from the block's, so the same call serves
    // later blocks: start 64 and index 700 give the sine 636 samples in.
    return (float) std::sin (juce::MathConstants<double>::twoPi * SineVoice::frequencyOf (note) / sampleRate * (double) (i - start));
}

// The synth is ready to play when a test body begins; a test that needs an unprepared synth or an
// idle engine makes its own.
struct Generator : public ::testing::Test
{
    Generator()
    {
        // Has to come before the first block: while the engine is not running, note events start
        // no voices.
        startEngine (mc);
        // A note gets no voice without a gain envelope. The envelope is added before the prepare,
        // so that the prepare covers it too.
        synth.addHoldEnvelope();
        synth.prepareToPlay (sampleRate, blockSize);
    }

    // Declared before the synth, which takes its address: members are built in this order and
    // destroyed in reverse, so the controller outlives the synth.
    TreeTestController mc;
    // Eight voices, and with them a first voice limit of 8, which the voice limit tests count on.
    SineSynth synth { &mc, "Sine", 8 };
};

//==============================================================================
TEST (GeneratorSettings, VoiceLimitFollowsTheVoiceAmountSetting)
{
    // The limit is the request clamped to 2 ... 256. The effective limit divides it by the
    // multiplier but does not go below 8 that way, nor above the limit itself: 64 with 4 gives 16,
    // 20 with 8 gives max (8, 2) = 8, and 4 with 2 stays 4. The multiplier 3 is expected to divide
    // nothing.
    struct Case
    {
        int multiplier;
        int requested;
        int limit;
        int effective;
    };

    const Case cases[] = {
        { 2, 4, 4, 4 },
        { 2, 8, 8, 8 },
        { 2, 64, 64, 32 },
        { 4, 64, 64, 16 },
        { 1, 64, 64, 64 },
        { 3, 64, 64, 64 },
        { 8, 20, 20, 8 },   // max (8, 2)
        { 2, 300, 256, 128 },
        { 2, 1, 2, 2 },
        { 2, 0, 2, 2 },
        { 2, -5, 2, 2 },
    };

    for (const auto& c : cases)
    {
        // A new controller for each row, so that no multiplier is left over from the row before.
        SettingsController mc;
        mc.setVoiceAmountMultiplier (c.multiplier);

        // Only four voices exist while limits up to 256 are accepted: the setting does not depend
        // on the number of voices made.
        SineSynth synth (&mc, "Sine", 4);
        synth.setAttribute (ModulatorSynth::VoiceLimit, (float) c.requested, dispatch::dontSendNotification);

        EXPECT_EQ (synth.getVoiceLimit(), c.limit) << c.requested << " with " << c.multiplier;
        EXPECT_EQ (synth.getEffectiveVoiceLimit(), c.effective) << c.requested << " with " << c.multiplier;
        // The parameter reports the clamped limit and not the effective one, so a multiplier does
        // not show in the value: a request of 300 reads back as 256 while 128 voices may play.
        EXPECT_EQ (synth.getAttribute (ModulatorSynth::VoiceLimit), (float) c.limit);
    }

    // The voice count given to the constructor is the first limit.
    SettingsController mc;
    // Four lies under the floor of 8, so the effective limit is 4 whatever the multiplier is.
    SineSynth four (&mc, "Four", 4);
    EXPECT_EQ (four.getVoiceLimit(), 4);
    EXPECT_EQ (four.getEffectiveVoiceLimit(), 4);
}

// Pins the parameter order, the names and the child order. The start values and the defaults are
// two separate sets.
TEST (GeneratorSettings, ParametersAndTheirDefaults)
{
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 4);

    struct Case
    {
        // Written as plain numbers in the table, so a reordered parameter enum shows up here.
        int index;
        const char* id;
        float value;
        float defaultValue;
    };

    // Gain and voice limit start away from their defaults: a new generator has gain 0.25 and as
    // many voices as it was built with, while the defaults are 1.0 and 64.
    for (auto c : { Case { 0, "Gain", 0.25f, 1.0f }, Case { 1, "Balance", 0.0f, 0.0f },
                    Case { 2, "VoiceLimit", 4.0f, 64.0f }, Case { 3, "KillFadeTime", 20.0f, 20.0f } })
    {
        EXPECT_EQ (synth.getIdentifierForParameterIndex (c.index).toString(), c.id);
        EXPECT_FLOAT_EQ (synth.getAttribute (c.index), c.value) << c.id;
        EXPECT_FLOAT_EQ (synth.getDefaultValue (c.index), c.defaultValue) << c.id;
    }

    // The four chains are children at fixed positions, and the index just past the last one gives
    // null instead of reading out of range.
    EXPECT_EQ (synth.getNumChildProcessors(), 4);
    EXPECT_EQ (synth.getChildProcessor (0), synth.getMidiProcessorChain());
    EXPECT_EQ (synth.getChildProcessor (1)->getId(), "GainModulation");
    EXPECT_EQ (synth.getChildProcessor (2)->getId(), "PitchModulation");
    EXPECT_EQ (synth.getChildProcessor (3)->getId(), "FX");
    EXPECT_EQ (synth.getChildProcessor (4), nullptr);
    EXPECT_EQ (synth.getMidiProcessorChain()->getId(), "Midi Processor");
    EXPECT_EQ (synth.getMidiProcessorChain()->getParentProcessor(), &synth);
    EXPECT_EQ (synth.getGainChain()->getParentProcessor (false), &synth);
    EXPECT_EQ (synth.getEditorStateForIndex (ModulatorSynth::EffectChainShown).toString(), "EffectChainShown");
    EXPECT_FALSE (synth.getMidiProcessorChain()->getEditorState (Processor::Visible));

    // 20 x log10 (0.5) is -6.02, shown with one decimal; zero has no logarithm and shows as the
    // floor of -100 dB.
    EXPECT_EQ (synth.getGainChain()->getTableValueConverter() (0.5f), "-6.0 dB");
    EXPECT_EQ (synth.getGainChain()->getTableValueConverter() (0.0f), "-100.0 dB");
    // Half the table's height reads as 6 semitones, which fits 12 semitones at full height.
    EXPECT_EQ (synth.getPitchChain()->getTableValueConverter() (0.5f), "6.00 st");

    auto doc = synth.createDocumentation();
    ASSERT_NE (doc, nullptr);
    ASSERT_EQ (doc->parameters.size(), 4);
    ASSERT_EQ (doc->chains.size(), 4);
    EXPECT_EQ (doc->chains[3].label, "FX");
}

// The two gains follow a quarter circle: the angle is (balance + 1) x pi / 4, left is its cosine
// and right its sine, both times the square root of 2.
TEST (GeneratorSettings, BalanceGains)
{
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 2);

    // This factor brings the centre to exactly 1 on both sides, as cos (pi / 4) x sqrt (2) = 1; a
    // hard side then gets about 1.414.
    const auto sqrt2 = 1.4142135f;
    const auto pi = 3.1415927f;

    struct Case
    {
        float balance;
        float left, right;
    };

    // A balance of -0.5 gives the angle pi / 8. The value 50 lies beyond the range and must sound
    // like 1.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },
        { 1.0f, std::cos (pi / 2.0f) * sqrt2, sqrt2 },
        { 50.0f, std::cos (pi / 2.0f) * sqrt2, sqrt2 },
        { -1.0f, sqrt2, std::sin (0.0f) * sqrt2 },
        { -0.5f, std::cos (pi / 8.0f) * sqrt2, std::sin (pi / 8.0f) * sqrt2 },
    };

    for (const auto& c : cases)
    {
        synth.setAttribute (ModulatorSynth::Balance, c.balance, dispatch::dontSendNotification);
        // The stored parameter stays as it was set, 50 included; the clamp works on the gains
        // alone.
        EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::Balance), c.balance);
        EXPECT_FLOAT_EQ (synth.getBalance (0), c.left) << c.balance;
        EXPECT_FLOAT_EQ (synth.getBalance (1), c.right) << c.balance;
    }

    synth.setBalance (1.0f);
    // The float cosine of pi / 2 is a tiny number and not zero, so the silent side is checked
    // against a bound.
    EXPECT_LT (std::abs (synth.getBalance (0)), 1.0e-7f);
    synth.setBalance (-0.5f);
    // cos (pi / 8) x 1.4142 = 0.9239 x 1.4142 = 1.3066 on the left, and sin (pi / 8) x 1.4142 =
    // 0.5412 on the right.
    EXPECT_NEAR (synth.getBalance (0), 1.3066f, 1.0e-4f);
    EXPECT_NEAR (synth.getBalance (1), 0.5412f, 1.0e-4f);
}

// A killed voice is multiplied by this factor once per sample and is down to 0.001 (-60 dB) when
// the fade time is over.
TEST (GeneratorSettings, KillFadeFactorReachesEveryVoice)
{
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 3);

    synth.setKillFadeTime (20.0f);
    EXPECT_EQ (synth.getKillFadeFactor(), 0.0f) << "no sample rate yet: killed voices end at once";

    // The time set earlier is kept and turned into a factor once the rate is known: 20 ms x 44100
    // = 882 samples.
    synth.prepareToPlay (44100.0, 256);
    EXPECT_NEAR (synth.getKillFadeFactor(), 0.992199f, 1.0e-6f) << "0.001^(1/882)";

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (synth.voice (i)->getKillFadeFactor(), synth.getKillFadeFactor());

    // A time of zero gives the factor 0, and the change reaches the voices without another
    // prepare.
    synth.setAttribute (ModulatorSynth::KillFadeTime, 0.0f, dispatch::dontSendNotification);
    EXPECT_EQ (synth.voice (2)->getKillFadeFactor(), 0.0f);

    // A voice's index is its position in the generator's list.
    EXPECT_EQ (synth.voice (2)->getVoiceIndex(), 2);
}

TEST (GeneratorSettings, VoicesMadeLaterAndEveryChangeHoldTheKillFadeFactor)
{
    // Every voice fades with the generator's factor of the moment, a voice
    // made after a change too; a voice of another kind is left alone.
    struct OtherVoice : public juce::SynthesiserVoice
    {
        // The overrides make this a complete plain JUCE voice. It is no ModulatorSynthVoice, so it
        // holds no kill-fade factor that could be set.
        bool canPlaySound (juce::SynthesiserSound*) override { return true; }
        void startNote (int, float, juce::SynthesiserSound*, int) override {}
        void stopNote (float, bool) override {}
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    };

    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 2);
    // JUCE's synthesiser owns the voices added to it, so the raw pointer needs no delete here. It
    // takes index 2, between the voices of the constructor and those added in the loop.
    synth.addVoice (new OtherVoice());
    synth.prepareToPlay (44100.0, 256);

    // The expected factor is worked out apart from the generator: 10 ms at 44100 is 441 samples,
    // which gives about 0.98446; at 96000 it is 960 samples and about 0.99283.
    const auto factorOf = [] (double rate, float ms) { return std::pow (0.001f, 1.0f / (float) (ms * 0.001 * rate)); };

    // The steps run on one synth, and each starts from the state that the one before left, so
    // their order matters.
    struct Step
    {
        const char* what;
        double rate;
        float ms;
        bool addVoice;
    };

    for (const auto& step : { Step { "a voice made after the prepare", 44100.0, 20.0f, true },
                              Step { "the same time set again", 44100.0, 20.0f, false },
                              Step { "a new time", 44100.0, 10.0f, false },
                              Step { "a voice made after the new time", 44100.0, 10.0f, true },
                              Step { "a new rate", 96000.0, 10.0f, false },
                              Step { "a time that is no number", 96000.0, std::numeric_limits<float>::quiet_NaN(), false } })
    {
        SCOPED_TRACE (step.what);

        // Prepares only for the step with the new rate; in the others the factor has to follow
        // from the new time or the new voice alone.
        if (step.rate != synth.getSampleRate())
            synth.prepareToPlay (step.rate, 256);

        synth.setAttribute (ModulatorSynth::KillFadeTime, step.ms, dispatch::dontSendNotification);

        // Added after the time was set, so no later setter call hands this voice the factor:
        // adding it must do that.
        if (step.addVoice)
            synth.addVoice (new SineVoice (&synth));

        // A time that is no number counts as no fade: the factor is 0, and a NaN never gets into
        // the voices' gain.
        const auto expected = std::isnan (step.ms) ? 0.0f : factorOf (step.rate, step.ms);
        EXPECT_NEAR (synth.getKillFadeFactor(), expected, 1.0e-6f);

        // The cast gives null for the voice of the other kind, which is skipped. The comparison is
        // exact, so a voice with a factor from an earlier step fails.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSynthVoice*> (synth.getVoice (i)))
                EXPECT_EQ (v->getKillFadeFactor(), synth.getKillFadeFactor()) << "voice " << i;
    }

    // Two from the constructor, the voice of the other kind and the two made in the loop.
    EXPECT_EQ (synth.getNumVoices(), 5);
}

//==============================================================================
TEST_F (Generator, SubBlocksSplitAtEventTimestamps)
{
    // Both callbacks write to one list, so the order between events and rendered pieces can be
    // checked and not just their numbers. They hold the list by reference and stay set, so the
    // synth must not render after the test body.
    std::vector<std::string> order;
    synth.onEvent = [&] (const VantorEvent& e) { order.push_back ("event " + std::to_string (e.getTimestamp())); };
    synth.onSubBlock = [&] (int start, int length) { order.push_back ("render " + std::to_string (start) + "+" + std::to_string (length)); };

    // An ignored event must neither arrive nor split the block: the second piece runs from 96 to
    // 512, straight across 200.
    auto ignored = noteOnAt (64, 3, 200);
    ignored.ignoreEvent (true);

    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), noteOnAt (62, 2, 100), ignored, noteOffAt (60, 1, 600) });

    // 100 lies on the raster at 96. The MIDI processor chain delays the
    // note-off at 600 into the next block (at 88).
    EXPECT_EQ (order, (std::vector<std::string> { "event 0", "render 0+96", "event 96", "render 96+416" }));

    order.clear();
    // No new events are given: the note-off is the one kept from the block before, at 600 - 512 =
    // 88.
    renderBlock (synth, blockSize);
    EXPECT_EQ (order, (std::vector<std::string> { "render 0+88", "event 88", "render 88+424" }));

    // Without the MIDI processor chain an event beyond the block is lowered
    // by one raster step only (592) and handled after the last sub-block.
    synth.disableChain (ModulatorSynth::MidiProcessorChainIndex, true);
    order.clear();
    // 600 - 8 = 592 still lies beyond the block, so the whole block is rendered first and the
    // event comes last.
    renderBlock (synth, blockSize, { noteOffAt (62, 2, 600) });
    EXPECT_EQ (order, (std::vector<std::string> { "render 0+512", "event 592" }));

    // The generator's own preparation puts what reaches it on the raster
    // inside the block: 509 rounds to the block's end and comes back to 504.
    order.clear();
    renderBlock (synth, blockSize, { noteOnAt (70, 4, 509) });
    // The last raster step inside the block begins at 512 - 8 = 504, which leaves a final piece of
    // 8 samples.
    EXPECT_EQ (order, (std::vector<std::string> { "render 0+504", "event 504", "render 504+8" }));
}

TEST_F (Generator, BlocksWithoutEventsRenderInOnePiece)
{
    std::vector<std::pair<int, int>> subBlocks;
    synth.onSubBlock = [&] (int start, int length) { subBlocks.emplace_back (start, length); };

    // Shorter than the prepared 512: the piece follows the length of the block and not that of the
    // buffers.
    renderBlock (synth, 256);
    EXPECT_EQ (subBlocks, (std::vector<std::pair<int, int>> { { 0, 256 } }));

    // A block longer than the prepared size renders only as far as the
    // buffers reach.
    subBlocks.clear();
    // Rendering past the 512 prepared samples would write beyond the internal buffers.
    renderBlock (synth, 2048);
    EXPECT_EQ (subBlocks, (std::vector<std::pair<int, int>> { { 0, blockSize } }));
}

TEST_F (Generator, TheSineLeavesThroughTheRoutingMatrixAtTheGeneratorGain)
{
    // 64 lies on the raster, so the note starts at exactly that sample and the expected phase
    // needs no shift.
    auto out = renderBlock (synth, blockSize, { noteOnAt (69, 1, 64) });

    ASSERT_EQ (synth.getNumActiveVoices(), 1);

    // The first sample and the last one before the note are exactly zero, so the voice writes
    // nothing ahead of its start.
    for (int i : { 0, 63 })
        EXPECT_EQ (out.getSample (0, i), 0.0f) << "before the note";

    // 0.25 is the gain of a new generator, and at balance 0 both channels get it unchanged.
    for (int i : { 64, 65, 100, 300, 511 })
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (out.getSample (c, i), 0.25f * sineAt (69, 64, i), 1.0e-4f) << "sample " << i << ", channel " << c;

    // Output peaks: gain x balance gain x the internal peak.
    EXPECT_NEAR (synth.getDisplayValue (1), 0.25f * synth.getInternalBuffer().getMagnitude (0, 0, blockSize), 1.0e-6f);

    // Crossed routing, gain 0.5 and a balance to the right.
    auto& matrix = synth.getMatrix();
    matrix.setNumAllowedConnections (-1);
    // Both straight connections go before the crossed one is added. Source 0 then leads to channel
    // 1 alone, and source 1 leads nowhere.
    matrix.removeConnection (0, 0);
    matrix.removeConnection (1, 1);
    matrix.addConnection (0, 1);
    synth.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);
    synth.setBalance (0.5f);

    // No new note: the voice of the first block plays on, and its phase has to run on without a
    // jump at the block border.
    out = renderBlock (synth, blockSize);

    // The note started at 64, so this sample is 636 samples into the sine.
    const auto i = 700; // absolute index of sample 188 of the second block
    // The balance gain belongs to the source channel and is applied before the routing: channel 1
    // gets the left gain cos (3 pi / 8) x 1.4142 = 0.5412, times the gain of 0.5.
    EXPECT_NEAR (out.getSample (1, i - blockSize), 0.5f * synth.getBalance (0) * sineAt (69, 64, i), 1.0e-4f)
        << "source 0 (left gain) arrives on channel 1";
    EXPECT_EQ (out.getSample (0, i - blockSize), 0.0f) << "source 1 has no destination";
}

TEST_F (Generator, NotesOnChannelsBeyondOneToSixteenStartOnTheNearestChannel)
{
    // The synthesiser's table of pitch-wheel positions has one entry per
    // channel 1 ... 16; marked entries show which one a voice starts with.
    struct MarkedSynth : public SineSynth
    {
        // The table is a protected member of JUCE's synthesiser, so only a derived class can mark
        // it.
        MarkedSynth (MainController* c) : SineSynth (c, "Marked", 4)
        {
            // Entry i belongs to channel i + 1 and holds 1000 plus that channel: the entry for
            // channel 16 is 1016.
            for (int i = 0; i < 16; ++i)
                lastPitchWheelValues[i] = 1000 + i + 1;
        }
    } marked (&mc);

    // The envelope of the fixture belongs to the other synth; without one of its own this synth
    // would start no voice.
    marked.addHoldEnvelope();
    marked.prepareToPlay (sampleRate, blockSize);

    const struct
    {
        // Channels are clamped to 1 ... 16 and do not wrap around: 17 plays on 16, not on 1.
        int channel, playsOn;
    } cases[] = { { 0, 1 }, { 17, 16 }, { 255, 16 }, { 5, 5 } };

    for (const auto& c : cases)
    {
        renderBlock (marked, blockSize, { noteOnAt (60, 1, 0, c.channel) });

        // The first idle voice is taken, and the reset at the end of each pass makes that voice 0
        // again.
        auto* v = marked.voice (0);
        ASSERT_TRUE (v->isActive()) << c.channel;
        // An unclamped channel would read outside the 16 entries and give some other number than
        // 1000 plus the channel.
        EXPECT_EQ (v->startPitchWheel, 1000 + c.playsOn) << c.channel;
        EXPECT_TRUE (v->isPlayingChannel (c.playsOn)) << c.channel;

        // The note-off of the same note (same channel, same event id) ends it.
        renderBlock (marked, blockSize, { noteOffAt (60, 1, 0, c.channel) });
        // The note-off carries the same channel beyond the range and needs the same clamp as the
        // note-on; otherwise it would look for channel 17 while the voice plays on 16.
        EXPECT_EQ (marked.getNumActiveVoices(), 0) << "the voice of channel " << c.channel << " is left hanging";

        // Also keeps a case that failed from leaving a voice to the next one.
        marked.resetAllVoices();
    }
}

// Note and channel are equal in both note-offs; the event id alone decides which voice they
// release.
TEST_F (Generator, NoteOffsReleaseOnlyTheVoicesOfTheirOwnNoteOn)
{
    renderBlock (synth, blockSize, { noteOnAt (60, 7, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 1);

    // Event 8 has the right key but did not start this voice, so the voice is not even marked as
    // released.
    renderBlock (synth, blockSize, { noteOffAt (60, 8, 0) });
    EXPECT_EQ (synth.getNumActiveVoices(), 1) << "another event id";
    EXPECT_FALSE (synth.voice (0)->isReleased());

    renderBlock (synth, blockSize, { noteOffAt (60, 7, 0) });
    EXPECT_EQ (synth.getNumActiveVoices(), 0) << "the hold envelope stops, the voice ends";
    // The last started voice is still known after it has ended; it becomes null with
    // resetAllVoices(), as a later test shows.
    EXPECT_EQ (synth.getLastStartedVoice(), synth.voice (0));
}

TEST_F (Generator, EventsAreOnlyHandledWhileTheEngineRuns)
{
    // A second controller that is never started. The envelope and the prepare below are as in the
    // fixture, so the engine's state is the only difference.
    TreeTestController idle;
    SineSynth other (&idle, "Idle", 2);
    other.addHoldEnvelope();
    other.prepareToPlay (sampleRate, blockSize);

    renderBlock (other, blockSize, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (other.getNumActiveVoices(), 0);
}

TEST_F (Generator, VoicesNeedTheirGainEnvelope)
{
    // Shares the fixture's running controller, so the missing envelope is what keeps the note from
    // starting.
    SineSynth bare (&mc, "Bare", 2);
    bare.prepareToPlay (sampleRate, blockSize);

    renderBlock (bare, blockSize, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (bare.getNumActiveVoices(), 0) << "no gain envelope: no voice";

    // Without the requirement a voice starts and ends after its first
    // sub-block.
    bare.needsGainEnvelope = false;
    // Prepared again after the requirement was changed, before the next block is rendered.
    bare.prepareToPlay (sampleRate, blockSize);

    // The note splits the block at 128. The voice renders the piece from there to the end, and is
    // gone when the block is over.
    const auto out = renderBlock (bare, blockSize, { noteOnAt (60, 1, 128) });
    EXPECT_EQ (bare.getNumActiveVoices(), 0);
    // Sample 128 itself would prove nothing, as the sine begins at zero there; two samples later
    // it must differ from zero.
    EXPECT_NE (out.getSample (0, 130), 0.0f) << "it sounded for one sub-block";
    EXPECT_FALSE (bare.voice (0)->isActive());
}

TEST_F (Generator, KilledVoicesFadeOutAndTheMasterEffectsFollow)
{
    auto* reverb = new TestMasterEffect (&mc, "Reverb");
    // An effect with a tail makes the chain count down after the voices end.
    reverb->tail = true;
    // At 1.0 the effect leaves the level alone, while the probes in the test of the effect order
    // halve it.
    reverb->factor = 1.0f;
    synth.getEffectChain()->getHandler()->add (reverb, nullptr);

    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), noteOnAt (64, 2, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 2);
    EXPECT_TRUE (synth.hasActiveVoicesOrTail());

    // Only marks the voices and starts the fades; they stay active until their gain has run down
    // in the following blocks.
    synth.killAllVoices();
    EXPECT_TRUE (synth.voice (0)->isBeingKilled());
    EXPECT_TRUE (synth.voice (1)->isBeingKilled());
    // 44100 x 0.12 is about 5292 samples, a little more than ten blocks of 512.
    EXPECT_EQ (synth.getEffectChain()->getTailCountdown(), (std::int64_t) (sampleRate * 0.12));
    EXPECT_TRUE (reverb->isFadingOut());

    // 20 ms at 44.1 kHz is 882 samples: the voices are gone within the
    // second block.
    renderBlock (synth, blockSize);
    // 512 of the 882 fade samples have passed, so both voices still count as active.
    EXPECT_EQ (synth.getNumActiveVoices(), 2);
    // 0.992199 to the power of 512 is about 0.018, the gain after one block.
    EXPECT_LT (std::abs (synth.voice (0)->getKillGain() - std::pow (0.992199f, 512.0f)), 1.0e-3f);

    // Reaches 1024 samples after the kill, which is past the 882 of the fade but far from the end
    // of the countdown.
    renderBlock (synth, blockSize);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
    EXPECT_TRUE (synth.hasActiveVoicesOrTail()) << "the tail still counts down";

    // Twelve blocks since the kill make 6144 samples, more than the 5292 of the countdown.
    for (int k = 0; k < 10; ++k)
        renderBlock (synth, blockSize);

    EXPECT_FALSE (synth.hasActiveVoicesOrTail());
    EXPECT_FALSE (reverb->isSoftBypassed()) << "the effect returned to its own state";
}

// A new kill-fade time (a script, the message thread) reaches a voice that
// is already fading at its next block.
TEST_F (Generator, ANewKillFadeTimeReachesAFadingVoiceAtItsNextBlock)
{
    // The fade is under way when the time changes: one block starts the note, the next one fades
    // it at the old factor.
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
    synth.killAllVoices();
    renderBlock (synth, blockSize);
    // Kept as the base for the second check, which looks at the change of the gain from here on.
    const auto after20ms = synth.voice (0)->getKillGain();
    EXPECT_NEAR (after20ms, std::pow (0.992199f, 512.0f), 1.0e-3f);

    synth.setKillFadeTime (200.0f);
    // 200 ms at 44.1 kHz are 8820 samples.
    const auto factor200ms = std::pow (0.001f, 1.0f / 8820.0f);
    EXPECT_EQ (synth.voice (0)->getKillFadeFactor(), synth.getKillFadeFactor());

    // With the old 20 ms the voice would end in this block.
    renderBlock (synth, blockSize);
    ASSERT_EQ (synth.getNumActiveVoices(), 1) << "200 ms from now on: still fading";
    // The fade goes on from the level reached and does not start again at 1: one block at the new
    // factor multiplies the gain by about 0.67.
    EXPECT_NEAR (synth.voice (0)->getKillGain() / after20ms, std::pow (factor200ms, 512.0f), 1.0e-3f);
}

TEST_F (Generator, ResetAllVoicesEndsEverythingAtOnce)
{
    auto* reverb = new TestMasterEffect (&mc, "Reverb");
    reverb->tail = true;
    synth.getEffectChain()->getHandler()->add (reverb, nullptr);

    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), noteOnAt (62, 2, 0), noteOnAt (64, 3, 0) });
    // Starts the fades and the tail countdown first, so that the reset has both to clear.
    synth.killAllVoices();

    synth.resetAllVoices();
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
    EXPECT_TRUE (synth.getActiveVoices().isEmpty());
    EXPECT_EQ (synth.getLastStartedVoice(), nullptr);
    // -1 stands for no countdown running, unlike 0 or a rest of samples.
    EXPECT_EQ (synth.getEffectChain()->getTailCountdown(), -1);
    EXPECT_FALSE (synth.hasActiveVoicesOrTail());

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (synth.voice (i)->isActive());
}

TEST (GeneratorRate, ANewRateEndsThePlayingNotesAndLeavesTheIdleVoicesAlone)
{
    // Each case compares how many notes play with how many voices the prepare ends, so a prepare
    // that stops idle voices too shows up in the count.
    struct Case
    {
        const char* name;
        int notes;
        double newRate;
        int expectedStops; // the hold envelope's stops: one per voice ended
        int expectedActiveAfter;
    };

    for (const auto& c : { Case { "nothing plays", 0, 48000.0, 0, 0 },
                           Case { "three of eight play", 3, 48000.0, 3, 0 },
                           Case { "every voice plays", 8, 96000.0, 8, 0 },
                           Case { "the same rate again ends nothing", 3, sampleRate, 0, 3 } })
    {
        SCOPED_TRACE (c.name);

        // Everything is new for each case: the rate, the voices and the stop counter carry over
        // otherwise.
        TreeTestController mc;
        startEngine (mc);
        SineSynth synth { &mc, "Sine", 8 };
        // The reference is kept for its stop counter.
        auto& hold = synth.addHoldEnvelope();
        synth.prepareToPlay (sampleRate, blockSize);

        // The number of notes differs per case, so the buffer is filled in a loop and handed to
        // the synth directly.
        VantorEventBuffer events;

        // Every note has its own key and event id, so none of them retriggers another.
        for (int n = 0; n < c.notes; ++n)
            events.addEvent (noteOnAt (60 + n, (std::uint16_t) (n + 1), 0));

        juce::AudioSampleBuffer out (2, blockSize);
        out.clear();
        synth.renderNextBlockWithModulators (out, events);
        ASSERT_EQ (synth.getNumActiveVoices(), c.notes);

        // Cleared right before the prepare, so that only the stops it causes are counted.
        hold.numStops = 0;
        synth.prepareToPlay (c.newRate, blockSize);

        // Three notes on eight voices must give 3 and not 8; the same rate again must give 0.
        EXPECT_EQ (hold.numStops, c.expectedStops);
        EXPECT_EQ (synth.getNumActiveVoices(), c.expectedActiveAfter);

        for (int i = 0; i < 8; ++i)
        {
            // The idle voices get the new rate as well, though they are not stopped.
            EXPECT_EQ (synth.voice (i)->getSampleRate(), c.newRate) << "voice " << i << " at the new rate";

            // Left out for the case with the same rate, where three voices are meant to play on.
            if (c.expectedActiveAfter == 0)
                EXPECT_FALSE (synth.voice (i)->isVoiceActive()) << "voice " << i;
        }

        // A note after the change plays at the new rate.
        const auto after = renderBlock (synth, blockSize, { noteOnAt (72, 100, 0) });
        // One voice after a change of rate, and four where the three notes were kept. With eight
        // notes this also shows that the ended voices are free again.
        EXPECT_EQ (synth.getNumActiveVoices(), c.expectedActiveAfter + 1);
        EXPECT_GT (after.getMagnitude (0, 0, blockSize), 0.0f);
    }
}

TEST_F (Generator, TheVoiceLimitMakesRoomBeforeANoteStarts)
{
    // One block per note, so the voices differ in age and the oldest one is clear. The ids 1 ... 7
    // are not used again below.
    for (int i = 0; i < 7; ++i)
        renderBlock (synth, 64, { noteOnAt (40 + i, (std::uint16_t) (i + 1), 0) });

    // Without this the test would say nothing: room is made because the next note would fill the
    // limit of 8.
    ASSERT_EQ (synth.getEffectiveVoiceLimit(), 8);
    ASSERT_EQ (synth.getNumActiveVoices(), 7);

    // 7 of 8 used: one voice is faded out, the note starts.
    renderBlock (synth, 64, { noteOnAt (50, 20, 0) });

    // Counted over the whole synth, so that a limit check that kills more than it needs is
    // noticed.
    int numKilled = 0;

    for (int i = 0; i < 8; ++i)
        numKilled += synth.voice (i)->isBeingKilled() ? 1 : 0;

    EXPECT_EQ (numKilled, 1);
    EXPECT_TRUE (synth.voice (0)->isBeingKilled()) << "the oldest voice goes";
    // The faded voice counts as active until its fade is over: six untouched ones, the fading one
    // and the new one.
    EXPECT_EQ (synth.getNumActiveVoices(), 8);

    // Retriggering a key that sounds with another event kills that voice.
    renderBlock (synth, 64, { noteOnAt (45, 30, 0) });
    // Key 45 was started in pass i = 5 and so sounds on voice 5, with event id 6; the new note has
    // id 30.
    EXPECT_TRUE (synth.voice (5)->isBeingKilled());
}

TEST_F (Generator, WithoutAFreeSlotTheOldestVoiceIsResetAtOnce)
{
    // Eight notes fit under a limit of 20 (10 effective)...
    synth.setVoiceLimit (20);

    // The higher limit keeps the eight notes from pushing one another out, so voice i plays the
    // note i.
    for (int i = 0; i < 8; ++i)
        renderBlock (synth, 64, { noteOnAt (40 + i, (std::uint16_t) (i + 1), 0) });

    ASSERT_EQ (synth.getNumActiveVoices(), 8);

    // ... and leave no free slot under a limit of 8: the first pass resets
    // the oldest voice at once, the second fades the next one out.
    synth.setVoiceLimit (8);

    // Called directly, without a note, so that what it does to the voices is not mixed with a new
    // voice. It reports true here, where it had to end voices.
    EXPECT_TRUE (synth.checkVoiceLimit (1));
    EXPECT_FALSE (synth.voice (0)->isActive());
    EXPECT_TRUE (synth.voice (1)->isBeingKilled());
    // The reset voice is gone at once while the fading one still counts: 8 - 1 = 7, which leaves
    // one slot free.
    EXPECT_EQ (synth.getNumActiveVoices(), 7);
    EXPECT_EQ (synth.getNumFreeVoices(), 1);
}

TEST_F (Generator, VoicesStartedByOneNoteOnAreKilledTogether)
{
    synth.addSound (new SineSound()); // every note-on starts two voices

    // The two notes come in separate blocks: voices 0 and 1 belong to the older note, 2 and 3 to
    // the newer.
    renderBlock (synth, 64, { noteOnAt (60, 1, 0) });
    renderBlock (synth, 64, { noteOnAt (62, 2, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 4);

    // Returns the number of voices killed. It takes the oldest note first, and both voices of that
    // note go, so no half of it goes on sounding.
    EXPECT_EQ (synth.killLastVoice (true), 2);
    EXPECT_TRUE (synth.voice (0)->isBeingKilled());
    EXPECT_TRUE (synth.voice (1)->isBeingKilled());
    // The newer note is left alone; ending two voices that do not belong together would break
    // this.
    EXPECT_FALSE (synth.voice (2)->isBeingKilled());
}

TEST_F (Generator, VoiceAndMasterEffectsRunInTheirPlaces)
{
    // One log for the three effects, so that their order against each other can be compared.
    EffectLog log;
    auto* voiceFx = new TestVoiceEffect (&mc, "V", 8);
    // Made for 8 voices, as many as the synth has.
    auto* monoFx = new TestMonoEffect (&mc, "X");
    auto* masterFx = new TestMasterEffect (&mc, "M");

    // The three have different types, so the casts give the list one common element type.
    for (EffectProbe* p : { (EffectProbe*) voiceFx, (EffectProbe*) monoFx, (EffectProbe*) masterFx })
        p->log = &log;

    // The effects are added in the reverse of the order in which a voice passes through them; the
    // expected log shows that their kind and not the order of adding decides.
    auto* handler = synth.getEffectChain()->getHandler();
    handler->add (masterFx, nullptr);
    handler->add (monoFx, nullptr);
    handler->add (voiceFx, nullptr);

    // Drops what adding the effects may have logged; the list below begins with the block itself.
    log.clear();
    // The note at 64 splits the 128 samples in two. Each of the three effects halves the signal,
    // so 0.5 x 0.5 x 0.5 = 0.125 of the generator's level is left.
    const auto out = renderBlock (synth, 128, { noteOnAt (69, 1, 64) });

    // Before the note: the sub-block passes; the note-on starts the voice in
    // every effect; then the voice renders through its voice effect.
    const std::vector<std::string> expected {
        "V:block", "M:chains", "X:chains", "X:apply", "V:chains",          // [0, 64)
        "M:event", "X:event", "V:event",                                   // the note-on reaches the effects
        "V:start", "X:start", "M:start",                                   // voice start
        "V:block", "V:apply", "M:chains", "X:chains", "X:apply", "V:chains", // [64, 128)
        "M:apply",                                                         // the whole block
    };

    EXPECT_EQ (log, expected);
    // Voice 0 passes the voice effect once: it was not yet playing in the first sub-block.
    EXPECT_EQ (voiceFx->voicesApplied, std::vector<int> { 0 });

    // 0.25 gain x 0.5 per effect
    EXPECT_NEAR (out.getSample (0, 100), 0.25f * 0.125f * sineAt (69, 64, 100), 1.0e-4f);
}

TEST (GeneratorState, ExportedKeysAndTheirRestore)
{
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 8);

    // Each value differs from what a new generator holds, so a key that is not restored cannot
    // pass unnoticed.
    synth.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);
    synth.setAttribute (ModulatorSynth::Balance, -0.25f, dispatch::dontSendNotification);
    synth.setAttribute (ModulatorSynth::VoiceLimit, 6.0f, dispatch::dontSendNotification);
    synth.setAttribute (ModulatorSynth::KillFadeTime, 35.0f, dispatch::dontSendNotification);
    synth.setIconColour (juce::Colour (0x0a0b0c0d));
    synth.getMatrix().setNumSourceChannels (4);

    const auto v = synth.exportAsValueTree();

    EXPECT_EQ ((double) v.getProperty ("Gain"), 0.5);
    EXPECT_EQ ((double) v.getProperty ("Balance"), -0.25);
    EXPECT_EQ ((double) v.getProperty ("VoiceLimit"), 6.0);
    EXPECT_EQ ((double) v.getProperty ("KillFadeTime"), 35.0);
    // Stored as hexadecimal text without the leading zero, and the full colour 0x0a0b0c0d must
    // come back from it below.
    EXPECT_EQ (v.getProperty ("IconColour").toString(), "a0b0c0d");
    EXPECT_TRUE (v.getChildWithName ("RoutingMatrix").isValid());
    // The four built-in chains are stored as children even when they are empty.
    EXPECT_EQ (v.getChildWithName ("ChildProcessors").getNumChildren(), 4);

    SineSynth restored (&mc, "Sine", 8);
    // Gives the restore something to undo, as the exported generator was not bypassed.
    restored.setBypassed (true, dispatch::dontSendNotification);
    restored.restoreFromValueTree (v);

    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::Gain), 0.5f);
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::Balance), -0.25f);
    EXPECT_EQ (restored.getVoiceLimit(), 6);
    EXPECT_FLOAT_EQ (restored.getKillFadeTime(), 35.0f);
    EXPECT_EQ (restored.getIconColour().getARGB(), 0x0a0b0c0du);
    EXPECT_EQ (restored.getMatrix().getNumSourceChannels(), 4);
    EXPECT_FALSE (restored.isBypassed()) << "the module part is restored too";

    // Missing keys restore as 0; a missing colour as the highlight colour.
    juce::ValueTree bare ("Processor");
    // Has the type and the ID but none of the generator's own keys.
    bare.setProperty ("Type", "TestSineSynth", nullptr);
    bare.setProperty ("ID", "Sine", nullptr);

    // The same object again, which now holds 0.5, -0.25, 6 and 35: a missing key must overwrite
    // the old value and not leave it.
    restored.restoreFromValueTree (bare);
    EXPECT_EQ (restored.getAttribute (ModulatorSynth::Gain), 0.0f);
    EXPECT_EQ (restored.getAttribute (ModulatorSynth::Balance), 0.0f);
    // The missing key reads as 0, and the setter raises that to the smallest limit.
    EXPECT_EQ (restored.getVoiceLimit(), 2);
    EXPECT_EQ (restored.getKillFadeTime(), 0.0f);
    EXPECT_EQ (restored.getIconColour().getARGB(), ModulatorSynth::highlightColour);

    // A damaged state: values that are no finite number give the defaults;
    // the gain and the balance come within 0 ... 1 and -1 ... 1, the other
    // numbers within the range of float (the setters limit them further).
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // The range of float ends here; a larger finite double such as 1.0e300 is brought down to it
    // before the cast.
    constexpr auto largest = std::numeric_limits<float>::max();

    // Infinity and too large a number differ: -inf for the gain gives the default 1, while -0.5 is
    // clamped to 0. For the voice limit, 1.0e300 first becomes the largest float and then 256 in
    // the setter. The last row also sets up the checks after the loop, so it has to stay last.
    const struct
    {
        const char* key;
        double stored;
        int index;
        float expected;
    } damagedCases[] = {
        { "Gain", nan, ModulatorSynth::Gain, 1.0f },
        { "Gain", -inf, ModulatorSynth::Gain, 1.0f },
        { "Gain", 1.0e300, ModulatorSynth::Gain, 1.0f },
        { "Gain", 1.5, ModulatorSynth::Gain, 1.0f },
        { "Gain", -0.5, ModulatorSynth::Gain, 0.0f },
        { "Gain", 0.25, ModulatorSynth::Gain, 0.25f },
        { "Balance", inf, ModulatorSynth::Balance, 0.0f },
        { "Balance", -1.0e300, ModulatorSynth::Balance, -1.0f },
        { "Balance", 1.0e9, ModulatorSynth::Balance, 1.0f },
        { "Balance", -0.5, ModulatorSynth::Balance, -0.5f },
        { "VoiceLimit", nan, ModulatorSynth::VoiceLimit, 64.0f },
        { "VoiceLimit", 1.0e300, ModulatorSynth::VoiceLimit, 256.0f },
        { "VoiceLimit", -1.0e300, ModulatorSynth::VoiceLimit, 2.0f },
        { "KillFadeTime", inf, ModulatorSynth::KillFadeTime, 20.0f },
        { "KillFadeTime", 1.0e300, ModulatorSynth::KillFadeTime, largest },
    };

    for (const auto& c : damagedCases)
    {
        // A ValueTree shares its data with its plain copies, so a real copy is needed to keep one
        // row's key out of the next.
        auto damaged = bare.createCopy();
        damaged.setProperty (c.key, c.stored, nullptr);
        restored.restoreFromValueTree (damaged);

        EXPECT_EQ (restored.getAttribute (c.index), c.expected) << c.key << " " << c.stored;
    }

    // The longest kill fade that a stored time can ask for: killed voices
    // keep their level (the sample count is clamped, not cast out of range).
    restored.prepareToPlay (sampleRate, blockSize);
    // Left from the last row of the table, and not changed by the prepare.
    EXPECT_EQ (restored.getKillFadeTime(), largest);
    // With so many samples the exponent is almost zero, and 0.001 to that power rounds to exactly
    // 1 in float.
    EXPECT_EQ (restored.getKillFadeFactor(), 1.0f);
}

TEST_F (Generator, AGroupAcceptsOnlyPolyphonicEffects)
{
    // Any other generator serves as the group here, since the test looks only at what membership
    // changes in the member.
    SineSynth group (&mc, "Group", 8);
    synth.setGroup (&group);

    // Joining changes three things at once: the own MIDI chain is switched off, the gain
    // modulation includes its monophonic values, and the effect chain takes fewer types.
    EXPECT_TRUE (synth.isInGroup());
    EXPECT_TRUE (synth.isChainDisabled (ModulatorSynth::MidiProcessorChainIndex));
    EXPECT_TRUE (synth.getModulationChains()[ModulatorSynth::GainEntry].options.includeMonophonicValues);

    auto* factory = synth.getEffectChain()->getFactoryType();
    EXPECT_EQ (factory->getConstrainer()->getDescription(), "Only Polyphonic FX");

    std::vector<juce::String> allowed;

    for (const auto& t : factory->getAllowedTypes())
        allowed.push_back (t.type.toString());

    // The order of the list is compared too, not only its content.
    EXPECT_EQ (allowed, (std::vector<juce::String> { "PolyphonicFilter", "StereoFX", "PolyScriptFX", "PolyshapeFX", "HardcodedPolyphonicFX" }));

    // A grouped generator's own MIDI chain is not used.
    auto* transposer = new TestMidiProcessor (&mc, "Drop");
    // Would swallow each event, and its list of seen events shows whether the chain ran at all.
    transposer->onEvent = [] (VantorEvent& e, TestMidiProcessor&) { e.ignoreEvent (true); };
    synth.getMidiProcessorChain()->getHandler()->add (transposer, nullptr);

    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
    // An empty list means the chain was skipped, not that it ran and let the note through.
    EXPECT_TRUE (transposer->seen.empty());
}

TEST (GeneratorBypass, TheRendererFollowsOnceTheVoicesAreGone)
{
    // The engine is left unstarted on purpose, unlike in the fixture.
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 2);
    auto* reverb = new TestMasterEffect (&mc, "Reverb");
    reverb->tail = true;
    synth.getEffectChain()->getHandler()->add (reverb, nullptr);
    synth.prepareToPlay (sampleRate, blockSize);

    // The thread guard is not running yet: the change reaches the renderer
    // at once.
    synth.setBypassed (true, dispatch::dontSendNotification);
    EXPECT_TRUE (synth.isRenderBypassed());
    EXPECT_TRUE (reverb->isFadingOut());
    // No voice was playing, so the effect's tail must not keep a bypassed generator rendering.
    EXPECT_FALSE (synth.hasActiveVoicesOrTail());

    // Switching back has to undo each step: the render bypass, the effect's fade and the
    // countdown.
    synth.setBypassed (false, dispatch::dontSendNotification);
    EXPECT_FALSE (synth.isRenderBypassed());
    EXPECT_FALSE (reverb->isFadingOut());
    EXPECT_EQ (synth.getEffectChain()->getTailCountdown(), -1);
}

TEST (GeneratorBuffers, PrepareSizesTheBuffersWhichOnlyGrow)
{
    TreeTestController mc;
    SineSynth synth (&mc, "Sine", 2);

    // Has to come first, while the buffers are still empty, to show that the call sizes nothing.
    synth.prepareToPlay (-1.0, 256);
    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 0) << "an unknown rate prepares nothing";

    synth.prepareToPlay (48000.0, 256);
    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 256);
    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 2);
    EXPECT_EQ (synth.voice (1)->getVoiceBuffer().getNumSamples(), 256);

    // A smaller block keeps the buffers of 256 samples, but the reported block size follows the
    // latest prepare: 128.
    synth.prepareToPlay (48000.0, 128);
    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 256);
    EXPECT_EQ (synth.voice (0)->getVoiceBuffer().getNumSamples(), 256);
    EXPECT_EQ (synth.getLargestBlockSize(), 128);
    EXPECT_EQ (synth.getEffectChain()->getSampleRate(), 48000.0);
    EXPECT_EQ (synth.getGainChain()->getSampleRate(), 48000.0);

    // The channel count of the matrix reaches the internal buffer with the next prepare.
    synth.getMatrix().setNumSourceChannels (6);
    synth.prepareToPlay (48000.0, 512);
    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 6);
    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 512);
}

TEST (GeneratorEvents, MidiActivityFadesOutInFiftyBlocks)
{
    TreeTestController mc;
    startEngine (mc);
    SineSynth synth (&mc, "Sine", 2);
    synth.prepareToPlay (sampleRate, 64);

    // A controller event is enough to light the display, so the synth needs no envelope and no
    // voice.
    renderBlock (synth, 64, { VantorEvent (VantorEvent::Type::Controller, 1, 1, 1) });
    EXPECT_EQ (synth.getMidiActivity(), 1.0f);

    // Each block without events takes one fiftieth off, so 50 blocks bring 1 down to about 0.
    for (int k = 0; k < 50; ++k)
        renderBlock (synth, 64);

    // Fifty subtractions of 0.02 in float leave a tiny positive rest instead of zero.
    EXPECT_GT (synth.getMidiActivity(), 0.0f);
    EXPECT_LT (synth.getMidiActivity(), 1.0e-5f);

    renderBlock (synth, 64);
    // The next step is larger than the rest and must stop at exactly 0, not go below it.
    EXPECT_EQ (synth.getMidiActivity(), 0.0f);
}

} // namespace
} // namespace vantor::test
