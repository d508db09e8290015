#include "modules/modulators/MpeModulator.h"

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/generators/BasicGenerators.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Targets pass the module's (unedited) table, whose lookup reads a value
// within this of its input.
constexpr float tableTolerance = 0.003f;

struct MpeModulators : public ::testing::Test
{
    TreeTestController mc;
    std::unique_ptr<MPEModulator> mpe;

    void SetUp() override { make (Modulation::GainMode); }

    void make (Modulation::Mode m)
    {
        mpe = std::make_unique<MPEModulator> (&mc, "mpe", 8, m);
        mpe->prepareToPlay (44100.0, 512);
    }

    void set (int index, float v) { mpe->setAttribute (index, v, dispatch::dontSendNotification); }

    // A note-on on that channel and the start of that voice; its start value.
    float start (int voice, int channel, int velocity = 127)
    {
        mpe->handleVantorEvent ({ Type::NoteOn, (std::uint8_t) (60 + voice), (std::uint8_t) velocity, (std::uint8_t) channel });
        mpe->setLastStartedVoice (voice);
        return mpe->startVoice (voice);
    }

    void send (Type t, int number, int value, int channel)
    {
        mpe->handleVantorEvent ({ t, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel });
    }

    void bend (int value14, int channel) { send (Type::PitchBend, value14 & 127, value14 >> 7, channel); }

    // The voice's raw values for n control samples.
    std::vector<float> values (int voice, int n = 8)
    {
        std::vector<float> destination ((size_t) n, 1.0f), scratch ((size_t) n, 0.0f);
        mpe->render (voice, destination.data(), scratch.data(), 0, n);
        return scratch;
    }

    float now (int voice) { return values (voice).back(); }
};

TEST_F (MpeModulators, EachGestureFollowsItsEventOnTheNotesChannel)
{
    set (MPEModulator::SmoothingTime, 0.0f);

    struct Case
    {
        int gesture;
        Type type;
        int number, value;
        float expected; // for a voice on channel 2; -1: unchanged
    };

    const Case cases[] = {
        { MPEModulator::Press, Type::Aftertouch, 64, 64, 64.0f / 127.0f },
        { MPEModulator::Press, Type::Controller, 74, 127, -1.0f },
        { MPEModulator::Slide, Type::Controller, 74, 100, 100.0f / 127.0f },
        { MPEModulator::Slide, Type::Controller, 75, 100, -1.0f },
        { MPEModulator::Glide, Type::PitchBend, 0, 64, 0.5f },          // 8192
        { MPEModulator::Glide, Type::PitchBend, 0, 80, 1.0f },          // 10240
        { MPEModulator::Glide, Type::PitchBend, 127, 127, 1.0f },
        { MPEModulator::Glide, Type::PitchBend, 0, 48, 0.0f },          // 6144
        { MPEModulator::Glide, Type::PitchBend, 0, 0, 0.0f },
        { MPEModulator::Lift, Type::NoteOff, 60, 32, 32.0f / 127.0f },
        { 0, Type::Aftertouch, 127, 127, -1.0f },                       // no gesture
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.gesture << " " << (int) c.type << " " << c.number << " " << c.value);
        set (MPEModulator::GestureCC, (float) c.gesture);
        set (MPEModulator::DefaultValue, 0.25f);

        start (0, 2);
        start (1, 3);
        const auto before = now (0);

        send (c.type, c.number, c.value, 2);
        EXPECT_NEAR (now (0), c.expected < 0.0f ? before : c.expected, tableTolerance);

        // The note on channel 3 stays where it started.
        EXPECT_FLOAT_EQ (now (1), 0.25f);

        mpe->reset (0);
        mpe->reset (1);
    }
}

TEST_F (MpeModulators, StrokeAndPressTakeTheVelocity)
{
    // Stroke: the start value, then a glide to velocity / 127.
    set (MPEModulator::GestureCC, (float) MPEModulator::Stroke);
    set (MPEModulator::DefaultValue, 0.2f);
    EXPECT_FLOAT_EQ (start (0, 2, 100), 0.2f);

    const auto v = values (0, 2000);
    EXPECT_GT (v[0], 0.2f);
    EXPECT_LT (v[0], 0.25f);
    EXPECT_NEAR (v.back(), 100.0f / 127.0f, tableTolerance);

    // Press: DefaultValue x velocity / 127 at the start.
    set (MPEModulator::GestureCC, (float) MPEModulator::Press);
    set (MPEModulator::DefaultValue, 0.5f);
    EXPECT_FLOAT_EQ (start (1, 2, 64), 0.5f * 64.0f / 127.0f);
}

TEST_F (MpeModulators, MonophonicModeCombinesTheChannels)
{
    set (MPEModulator::SmoothingTime, 0.0f);
    set (EnvelopeModulator::Monophonic, 1.0f);

    struct Case
    {
        int gesture;
        std::vector<std::pair<int, int>> events; // (channel, 14-bit or 7-bit value)
        float expected;
    };

    const Case cases[] = {
        { MPEModulator::Press, { { 2, 38 }, { 3, 102 } }, 102.0f / 127.0f },
        { MPEModulator::Press, { { 3, 102 }, { 2, 38 } }, 102.0f / 127.0f },
        { MPEModulator::Glide, { { 2, 7782 }, { 3, 9830 } }, (9830.0f - 8192.0f) / 4096.0f + 0.5f },
        { MPEModulator::Glide, { { 2, 7372 }, { 3, 8602 } }, (7372.0f - 8192.0f) / 4096.0f + 0.5f },
        { MPEModulator::Lift, { { 2, 10 } }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        set (MPEModulator::GestureCC, (float) c.gesture);
        start (0, 2);

        for (auto [channel, value] : c.events)
        {
            if (c.gesture == MPEModulator::Press)
                send (Type::Aftertouch, value, value, channel);
            else if (c.gesture == MPEModulator::Glide)
                bend (value, channel);
            else
                send (Type::NoteOff, 60, value, channel);
        }

        EXPECT_NEAR (now (0), c.expected, tableTolerance);
        mpe->reset (0);
    }
}

TEST_F (MpeModulators, ModeUnitsAndTheGesturesDefault)
{
    make (Modulation::PitchMode);
    EXPECT_EQ (mpe->getAttribute (MPEModulator::GestureCC), (float) MPEModulator::Glide);
    set (MPEModulator::DefaultValue, 6.0f);
    EXPECT_FLOAT_EQ (mpe->getAttribute (MPEModulator::DefaultValue), 6.0f);
    EXPECT_FLOAT_EQ (start (0, 2), 0.75f);

    set (MPEModulator::SmoothedIntensity, 6.0f);
    EXPECT_FLOAT_EQ (mpe->getIntensity(), 0.5f);
    EXPECT_FLOAT_EQ (mpe->getAttribute (MPEModulator::SmoothedIntensity), 6.0f);

    // Gain mode: a new gesture brings its own default value ...
    make (Modulation::GainMode);
    set (MPEModulator::DefaultValue, 0.9f);
    set (MPEModulator::GestureCC, (float) MPEModulator::Slide);
    EXPECT_FLOAT_EQ (mpe->getAttribute (MPEModulator::DefaultValue), 0.5f);

    // ... while a restore sets the gesture first and keeps a stored value.
    set (MPEModulator::DefaultValue, 0.2f);
    set (MPEModulator::SmoothingTime, 40.0f);
    const auto tree = mpe->exportAsValueTree();
    EXPECT_TRUE (tree.hasProperty ("Table"));

    MPEModulator copy (&mc, "copy", 8, Modulation::GainMode);
    copy.restoreFromValueTree (tree);

    for (int i = MPEModulator::GestureCC; i < MPEModulator::numParameters; ++i)
        EXPECT_FLOAT_EQ (copy.getAttribute (i), mpe->getAttribute (i)) << i;

    // A stored gesture 0 (or a missing one) follows nothing.
    auto bare = tree.createCopy();
    bare.removeProperty ("GestureCC", nullptr);
    copy.restoreFromValueTree (bare);
    EXPECT_EQ (copy.getAttribute (MPEModulator::GestureCC), 0.0f);
}

TEST_F (MpeModulators, BypassedUnlessMPEIsOnAndTheModuleConnected)
{
    auto& data = mc.getMidiControlAutomationHandler().getMPEData();
    EXPECT_TRUE (mpe->isBypassed());

    data.setEnabled (true);
    EXPECT_TRUE (mpe->isBypassed());

    data.addConnection (mpe.get());
    EXPECT_FALSE (mpe->isBypassed());

    data.setEnabled (false);
    EXPECT_TRUE (mpe->isBypassed());

    data.setEnabled (true);
    EXPECT_FALSE (mpe->isBypassed());

    // A deleted module leaves the list.
    mpe.reset();
    EXPECT_EQ (data.getNumConnections(), 0);
}

TEST_F (MpeModulators, AReleasedVoiceEndsOnlyFromAZeroTarget)
{
    set (MPEModulator::SmoothingTime, 0.0f);
    set (MPEModulator::DefaultValue, 0.0f);

    // Pressure above 0 at the release: the voice keeps playing.
    start (0, 2);
    send (Type::Aftertouch, 50, 50, 2);
    now (0);
    mpe->stopVoice (0);
    send (Type::Aftertouch, 0, 0, 2); // no longer followed
    EXPECT_GT (now (0), 0.0f);
    EXPECT_TRUE (mpe->isPlaying (0));

    // Released at 0 with the output at 0: done.
    start (1, 3);
    now (1);
    mpe->stopVoice (1);
    EXPECT_TRUE (mpe->getState (1)->released);
    EXPECT_FALSE (mpe->isPlaying (1));

    // An intensity below 1 keeps every voice for this module.
    set (MPEModulator::SmoothedIntensity, 0.5f);
    EXPECT_TRUE (mpe->isPlaying (1));
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
namespace
{

// The settings of the message thread (gesture, mode, smoothing, MPE on and
// off) against the audio thread's notes, gestures and blocks: every value
// stays within 0 ... 1 and neither side stalls the other.
TEST (MpeModulatorThreads, SettingsChangeWhileVoicesPlay)
{
    TreeTestController mc;
    auto& data = mc.getMidiControlAutomationHandler().getMPEData();
    MPEModulator mpe (&mc, "mpe", 8, Modulation::GainMode);
    mpe.prepareToPlay (44100.0, 512);
    data.setEnabled (true);
    data.addConnection (&mpe);

    std::atomic<bool> audioDone { false }, outOfRange { false };
    std::atomic<int> settingRounds { 0 };
    const Deadline deadline (20000);

    std::thread audio ([&]
    {
        std::vector<float> destination (16), scratch (16);

        for (int k = 0; k < 4000 && ! deadline.hasPassed(); ++k)
        {
            const auto voice = k % 8;
            const auto channel = (std::uint8_t) (2 + k % 3);
            const auto v = (std::uint8_t) ((k * 37) % 128);

            mpe.handleVantorEvent ({ Type::NoteOn, (std::uint8_t) (60 + voice), 100, channel });
            mpe.setLastStartedVoice (voice);
            mpe.startVoice (voice);

            for (const auto& e : { VantorEvent (Type::Aftertouch, v, v, channel), VantorEvent (Type::Controller, 74, v, channel),
                                   VantorEvent (Type::PitchBend, v, v, channel), VantorEvent (Type::NoteOff, 60, v, channel) })
                mpe.handleVantorEvent (e);

            for (int rendered = 0; rendered < 2; ++rendered)
            {
                std::fill (destination.begin(), destination.end(), 1.0f);
                mpe.render (voice, destination.data(), scratch.data(), 0, 16);

                for (auto x : scratch)
                    if (! (x >= 0.0f && x <= 1.0f))
                        outOfRange = true;
            }

            mpe.stopVoice (voice);

            if (k % 2 == 1)
                mpe.reset ((voice + 4) % 8);

            // Every few notes the audio thread waits for a round of settings,
            // so that both sides interleave on a single core too.
            if (k % 500 == 499)
            {
                const auto seen = settingRounds.load();
                waitFor ([&] { return settingRounds.load() > seen; }, deadline);
            }
        }

        audioDone = true;
    });

    for (int round = 0; ! audioDone.load() && ! deadline.hasPassed(); ++round)
    {
        mpe.setAttribute (MPEModulator::GestureCC, (float) (1 + round % 5), dispatch::dontSendNotification);
        mpe.setAttribute (EnvelopeModulator::Monophonic, (float) ((round / 5) % 2), dispatch::dontSendNotification);
        mpe.setAttribute (MPEModulator::SmoothingTime, round % 3 == 0 ? 0.0f : 20.0f, dispatch::dontSendNotification);

        if (round % 7 == 0)
            data.setEnabled (round % 14 != 0);

        ++settingRounds;
        std::this_thread::yield();
    }

    audio.join();

    EXPECT_TRUE (audioDone.load()) << "the audio thread's 4000 notes before the deadline";
    EXPECT_FALSE (outOfRange.load());
    EXPECT_LE (mpe.getNumActiveStates(), 8);
}

// Clearing the MPE connections refreshes every MPE modulator of the tree
// from its parameters: an edited table is the straight line again, the
// parameters keep their values.
TEST (MpeModulatorRefresh, ClearingTheConnectionsStraightensAnEditedTable)
{
    TreeTestController mc;
    auto* sine = new SineSynth (&mc, "sine", 8);
    mc.getRoot().getHandler()->add (sine, nullptr);
    auto* mpe = new MPEModulator (&mc, "mpe", sine->getVoiceAmount(), Modulation::GainMode);
    sine->getGainChain()->getHandler()->add (mpe, nullptr);
    ASSERT_EQ (mpe->getParentProcessor (false), sine->getGainChain());
    mpe->setAttribute (MPEModulator::SmoothingTime, 50.0f, dispatch::dontSendNotification);
    mpe->setAttribute (MPEModulator::DefaultValue, 0.25f, dispatch::dontSendNotification);

    auto* table = mpe->getTable (0);
    ASSERT_NE (table, nullptr);
    table->addTablePoint (0.5f, 0.9f);
    table->refreshLookupTable();
    ASSERT_EQ (table->getNumPoints(), 3);

    mc.getMidiControlAutomationHandler().getMPEData().clearConnections();

    const auto points = table->getPointsCopy();
    ASSERT_EQ (points.size(), 2);
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[0].y, 0.0f);
    EXPECT_EQ (points[1].x, 1.0f);
    EXPECT_EQ (points[1].y, 1.0f);
    EXPECT_EQ (points[1].curve, 0.5f);
    EXPECT_EQ (mpe->getAttribute (MPEModulator::SmoothingTime), 50.0f);
    EXPECT_FLOAT_EQ (mpe->getAttribute (MPEModulator::DefaultValue), 0.25f);
    EXPECT_EQ (mpe->getAttribute (MPEModulator::GestureCC), (float) MPEModulator::Press);
}

} // namespace
} // namespace vantor::test
