/*
 * Builds small networks of envelope and voice-ending nodes, sends them notes and parameter values,
 * renders short blocks and checks samples, voice states, list outputs and voice resets. With a
 * constant input of 1, a rendered sample is the envelope value itself, so expectations can be
 * written as plain curves. In polyphonic networks a test picks a voice with renderVoice before
 * sending its events and blocks, and passes -1 to leave that voice again. An OutputLog records
 * (output index, value) pairs in sending order, and a RecordingResetter records (all voices, voice
 * index) pairs. Both accumulate, so later checks either clear the log or count from the earlier
 * size.
 */
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nodalis;
using namespace nodalis::test;
using namespace nodalis::envelope;
using Type = vantor::VantorEvent::Type;
using State = pimpl::ahdsr_base::State;

namespace
{
using PolyAhdsr = ahdsr<256, list>;
using MonoAhdsr = ahdsr<1, list>;
using PolySimpleAr = simple_ar<256, list>;
using MonoSimpleAr = simple_ar<1, list>;

// Returns the ids in the node's own iteration order, so comparing the result checks the order of
// the parameters as well as their names.
juce::StringArray parameterNames (NodeBase* n)
{
    juce::StringArray names;

    for (auto* p : *n)
        names.add (p->getId());

    return names;
}
} // namespace

//==============================================================================
TEST (EnvelopeNodes, TheLibraryCreatesEachTypeWithItsWrapperPolyphonyAndRegistryEntries)
{
    struct Case
    {
        const char* type;
        // True for types wrapped as an InterpretedModNode, false for those wrapped as an
        // InterpretedNode; the two are checked as exclusive.
        bool modNode;
        // Expected polyphony inside a polyphonic network. In a monophonic one the expectation is
        // false for each type, because the check combines this flag with the network's own.
        bool polyInPolyNetwork;
        bool processesEvents;
        const char* description;
        // Properties that must be registered. An empty list checks nothing, so the missing
        // "IsPolyphonic" of the voice manager has its own check at the end of the test.
        std::vector<const char*> registry;
    };

    const std::vector<Case> cases {
        { "simple_ar", true, true, true, "A simple attack / release envelope", { "IsPolyphonic", "IsProcessingVantorEvent", "IsControlNode" } },
        { "ahdsr", true, true, true, "The AHDSR envelope from Vantor", { "IsPolyphonic", "IsProcessingVantorEvent", "IsControlNode" } },
        { "voice_manager", false, false, false, "Sends a voice reset message when `Value < 0.5`", {} },
        { "silent_killer", false, true, false, "Send a voice reset message as soon when silence is detected", { "IsPolyphonic" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);

        // Each type is created in both kinds of network, since the factory may pick a different
        // build for each.
        for (const auto poly : { true, false })
        {
            EnvelopeNetwork net ({ envelopeNode ("n", c.type) }, poly);
            auto* n = net["n"];
            ASSERT_NE (n, nullptr);

            EXPECT_EQ (dynamic_cast<InterpretedModNode*> (n) != nullptr, c.modNode);
            EXPECT_EQ (dynamic_cast<InterpretedNode*> (n) != nullptr, ! c.modNode);
            EXPECT_EQ (n->isPolyphonic(), poly && c.polyInPolyNetwork);
            EXPECT_EQ (n->isProcessingEvents(), c.processesEvents);
            EXPECT_EQ (n->getNodeDescription(), juce::String (c.description));

            for (auto* property : c.registry)
                EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.type, property)) << property;

            if (auto* mod = dynamic_cast<InterpretedModNode*> (n))
            {
                // The outputs are the list's: the modulation slot never
                // reports a value.
                auto& opaque = mod->getOpaqueNode();
                // A marker value: handleModulation must return false and also leave its argument
                // untouched, which a start value of 0 could not show.
                double v = -1.0;
                EXPECT_FALSE (opaque.hasModOutput);
                EXPECT_FALSE (opaque.handleModulation (v));
                EXPECT_EQ (v, -1.0);
            }
        }
    }

    // The voice manager is registered for one voice only: a polyphonic
    // network finds it there.
    EnvelopeNetwork net ({}, true);
    // A factory made directly on the network exposes its separate list of polyphonic types, which
    // holds three of the four modules.
    envelope::Factory factory (net.network.get());
    juce::StringArray polyIds;

    for (const auto& item : factory.polyNodes)
        polyIds.add (item.id.toString());

    EXPECT_EQ (polyIds, juce::StringArray ({ "simple_ar", "ahdsr", "silent_killer" }));
    EXPECT_EQ (factory.getModuleList(),
               juce::StringArray ({ "envelope.simple_ar", "envelope.ahdsr", "envelope.voice_manager", "envelope.silent_killer" }));
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("voice_manager", "IsPolyphonic"));
}

TEST (EnvelopeNodes, ParameterDeclarationsKeepTheirRangesDefaultsAndIndexes)
{
    EnvelopeNetwork net ({ envelopeNode ("ahdsr", "ahdsr"), envelopeNode ("ar", "simple_ar"), envelopeNode ("vm", "voice_manager"),
                           envelopeNode ("sk", "silent_killer") },
                         true);

    EXPECT_EQ (parameterNames (net["ahdsr"]), juce::StringArray ({ "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release",
                                                                   "AttackCurve", "Retrigger", "Gate" }));
    // Listed in index order, matching the names above: Attack is 10, Sustain 0.5 at index 4, and
    // both Retrigger and Gate start at 0.
    const double ahdsrDefaults[] = { 10, 1, 20, 300, 0.5, 20, 0.5, 0, 0 };

    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ (net["ahdsr"]->getParameterFromIndex (i)->getValue(), ahdsrDefaults[i]) << i;

    for (auto* name : { "Attack", "Hold", "Decay", "Release" })
    {
        // The range is read back from the parameter's tree, so this covers what was stored there
        // and not just the declaration in the code.
        const auto range = ParameterRange::fromValueTree (net["ahdsr"]->getParameterFromName (name)->getTreeWithValue());
        // For a range from 0 to 10000, this skew puts the midpoint at 300: log (0.5) / log (300 /
        // 10000) = 0.19767.
        EXPECT_NEAR (range.rng.skew, 0.19767, 1e-5) << name;
        EXPECT_DOUBLE_EQ (range.rng.end, 10000.0);
        EXPECT_NEAR (range.rng.interval, 0.1, 1e-6);
    }

    // simple_ar's times use the library's mid-point 100.
    EXPECT_EQ (parameterNames (net["ar"]), juce::StringArray ({ "Attack", "Release", "Gate", "AttackCurve" }));
    const auto arRange = ParameterRange::fromValueTree (net["ar"]->getParameterFromName ("Attack")->getTreeWithValue());
    // The 0.1 is the midpoint over the range's end, 100 / 1000, giving a skew of about 0.301.
    EXPECT_NEAR (arRange.rng.skew, std::log (0.5) / std::log (0.1), 1e-5);
    EXPECT_DOUBLE_EQ (arRange.rng.end, 1000.0);

    EXPECT_EQ (parameterNames (net["vm"]), juce::StringArray ({ "Kill Voice" }));
    EXPECT_DOUBLE_EQ (net["vm"]->getParameterFromIndex (0)->getValue(), 1.0);

    // The silent killer declares "Active" (index 1) before "Threshold"
    // (index 0); the node sorts them by index.
    ParameterDataList declared;
    // Asking the object itself shows the declaration order; the node's list, checked below, has
    // already been sorted.
    net.object<silent_killer<256>> ("sk").createParameters (declared);
    ASSERT_EQ (declared.size(), 2);
    EXPECT_EQ (declared[0].getId(), "Active");
    EXPECT_EQ (declared[0].index, 1);
    EXPECT_FLOAT_EQ (declared[0].defaultValue, 1.0f);
    EXPECT_EQ (declared[1].getId(), "Threshold");
    EXPECT_EQ (declared[1].index, 0);
    EXPECT_FLOAT_EQ (declared[1].min, -120.0f);
    EXPECT_FLOAT_EQ (declared[1].max, -60.0f);
    EXPECT_FLOAT_EQ (declared[1].defaultValue, -100.0f);
    EXPECT_EQ (parameterNames (net["sk"]), juce::StringArray ({ "Threshold", "Active" }));

    // The threshold is kept as a gain, 0 at -100 dB and below.
    auto& sk = net.object<silent_killer<256>> ("sk");
    // An exact comparison is intended: at the default of -100 dB the gain is cut to 0, where a
    // plain conversion would give 1e-5.
    EXPECT_EQ (sk.getThresholdGain(), 0.0f);
    net.setValue ("sk", "Threshold", -80.0);
    // 10 ^ (-80 / 20) = 1e-4.
    EXPECT_NEAR (sk.getThresholdGain(), 1e-4, 1e-9);
}

TEST (EnvelopeNodes, InitialiseGivesTheEnvelopesTwoOutputsAndADisplayBuffer)
{
    for (auto* type : { "ahdsr", "simple_ar" })
    {
        SCOPED_TRACE (type);
        auto tree = envelopeNode ("env", type);
        // The tree comes with a ModulationTargets child already in it; the node must still end up
        // with two switch targets and NumParameters at 2.
        tree.appendChild (juce::ValueTree (ids::ModulationTargets), nullptr);

        EnvelopeNetwork net ({ tree }, true);
        auto t = net["env"]->getValueTree();

        EXPECT_EQ (t.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, "NumParameters")[ids::Value], juce::var (2));
        EXPECT_EQ (t.getChildWithName (ids::SwitchTargets).getNumChildren(), 2);

        // Both branches have to yield the same list type as an lvalue, or the reference could not
        // bind. The wrapped object types themselves differ, hence the choice by name.
        auto& l = std::string (type) == "ahdsr" ? net.object<PolyAhdsr> ("env").getParameter()
                                                 : net.object<PolySimpleAr> ("env").getParameter();
        EXPECT_EQ (l.getNumOutputs(), 2);

        // The display buffer is the object's own slot, bound into the
        // node's tree, and the envelope writes to what it holds.
        auto* rb = std::string (type) == "ahdsr" ? net.displayBuffer<PolyAhdsr> ("env") : net.displayBuffer<PolySimpleAr> ("env");
        ASSERT_NE (rb, nullptr);
        ASSERT_NE (rb->getPropertyObject(), nullptr);
        // The class index tells the two property objects apart: 2002 goes with the AHDSR and 2001
        // with the attack/release envelope.
        EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), std::string (type) == "ahdsr" ? 2002 : 2001);
        EXPECT_EQ (t.getChildWithName ("ComplexData").getChildWithName ("DisplayBuffers").getNumChildren(), 1);

        const auto& written = std::string (type) == "ahdsr" ? net.object<PolyAhdsr> ("env").ringBuffer : net.object<PolySimpleAr> ("env").ringBuffer;
        // Compares addresses: the envelope must write to the very buffer the slot holds, since a
        // second buffer of equal size would leave the display unchanged.
        EXPECT_EQ (written.get(), rb);
    }
}

//==============================================================================
// The node's envelope (a constant input of 1 on one channel, through the
// network) against the state machine ticked by itself with the same
// settings.
TEST (AhdsrNode, RenderedEnvelopesFollowTheStateMachineForEachAttackCurve)
{
    // The attack has a different shape at each end of the curve range and in its middle, so the
    // whole comparison is repeated for the three values.
    for (const auto curve : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (curve);
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);

        const float attack = 30.0f, hold = 10.0f, decay = 50.0f, sustain = 0.4f, release = 40.0f;
        net.setValue ("env", "Attack", attack);
        net.setValue ("env", "AttackLevel", 0.9);
        net.setValue ("env", "Hold", hold);
        net.setValue ("env", "Decay", decay);
        net.setValue ("env", "Sustain", sustain);
        net.setValue ("env", "Release", release);
        net.setValue ("env", "AttackCurve", curve);

        // The settings are split in two: the base holds the ones shared by voices, while the state
        // below has its own levels and times. Both need the same figures as the node or the
        // samples drift apart.
        pimpl::ahdsr_base reference;
        PrepareSpecs specs { 44100.0, 64, 1, nullptr };
        reference.prepare (specs);
        reference.setAttackCurve ((float) curve);
        reference.setHoldTime (hold);
        reference.setDecayTime (decay);
        reference.setReleaseTime (release);

        pimpl::ahdsr_base::state_base voice;
        // The state refers to the base by address, so the base is declared first and outlives it.
        voice.env = &reference;
        voice.sustainLevelMod = sustain;
        voice.voiceAttackLevel = 0.9f;
        voice.setAttackTime (attack);
        voice.setDecayTime (decay);
        voice.setReleaseTime (release);

        auto& env = net.object<MonoAhdsr> ("env");
        std::vector<int> visited;

        // Renders a block through the node and ticks the lone voice once per sample in lockstep.
        // An ASSERT failing in here leaves just this lambda, so the calls after it still run.
        auto compare = [&] (int numBlocks)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                const auto out = net.process (64);

                for (int i = 0; i < 64; ++i)
                {
                    // Each tick advances the voice, so it must be called exactly once per rendered
                    // sample, before its state is read below.
                    const auto expected = voice.tick();
                    ASSERT_FLOAT_EQ (out[(size_t) i], expected) << "block " << b << " sample " << i;

                    // Stores a state only when it differs from the last one, which reduces
                    // thousands of samples to the sequence of stages.
                    if (visited.empty() || visited.back() != voice.state)
                        visited.push_back (voice.state);
                }

                // The node's state can be seen only between blocks, so it is compared once per
                // block, after both sides have advanced 64 samples.
                EXPECT_EQ (env.getState().state, voice.state);
            }
        };

        net.event (Type::NoteOn);
        // The lone voice receives no events, so its stage is set by hand at the same point where
        // the node gets the note.
        voice.state = State::ATTACK;
        // 200 blocks are 12800 samples, about 290 ms at 44.1 kHz, which leaves room for the 30 +
        // 10 + 50 ms before the sustain.
        compare (200);
        net.event (Type::NoteOff);
        voice.state = State::RELEASE;
        // 100 blocks are about 145 ms, enough for the 40 ms release to run out and reach the idle
        // state expected below.
        compare (100);

        EXPECT_EQ (visited, (std::vector<int> { State::ATTACK, State::HOLD, State::DECAY, State::SUSTAIN, State::RELEASE, State::IDLE }));
    }
}

TEST (AhdsrNode, EdgeStagesAndChannels)
{
    // Attack 0 reaches the attack level on the first sample.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
        net.setValue ("env", "Attack", 0.0);
        net.setValue ("env", "AttackLevel", 0.8);
        net.setValue ("env", "Hold", 0.0);
        net.setValue ("env", "Sustain", 0.5);
        net.event (Type::NoteOn);
        // A block of one sample shows the very first envelope value: the full 0.8, with no ramp
        // before it.
        EXPECT_FLOAT_EQ (net.process (1)[0], 0.8f);
    }

    // Sustain 0: the decay ends idle at 0.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
        net.setValue ("env", "Attack", 1.0);
        net.setValue ("env", "Hold", 0.0);
        net.setValue ("env", "Decay", 5.0);
        net.setValue ("env", "Sustain", 0.0);
        net.event (Type::NoteOn);

        // 3200 samples, about 73 ms, against 1 ms of attack and 5 ms of decay.
        for (int i = 0; i < 50; ++i)
            net.process (64);

        auto& s = net.object<MonoAhdsr> ("env").getState();
        EXPECT_EQ (s.state, State::IDLE);
        // Must be exactly 0, not a small remainder of the decay, so that the idle voice is truly
        // silent.
        EXPECT_EQ (s.value, 0.0f);
        EXPECT_EQ (net.process (64).back(), 0.0f);
    }

    // Three channels: the third passes unchanged.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false, 3);
        net.event (Type::NoteOn);
        juce::AudioBuffer<float> b (3, 64);

        for (int c = 0; c < 3; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 64);

        // The block is set up by hand because the process helper returns a single run of samples,
        // which cannot show the channels apart.
        ProcessData d;
        // JUCE returns the array of channel pointers as const; the cast drops that qualifier, and
        // the samples are processed in place.
        d.channels = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = 3;
        d.numSamples = 64;
        net->process (d);

        EXPECT_LT (b.getSample (0, 10), 1.0f);
        // One envelope value per frame serves both channels. Ticking once per channel would make
        // these two differ.
        EXPECT_EQ (b.getSample (0, 10), b.getSample (1, 10));
        EXPECT_EQ (b.getSample (2, 10), 1.0f);
        EXPECT_EQ (b.getSample (2, 63), 1.0f);
    }
}

TEST (AhdsrNode, PolyphonicVoicesRetriggerFromTheirValueAndTheGateStartsEveryIdleVoice)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, true);
    auto& env = net.object<PolyAhdsr> ("env");
    net.setValue ("env", "Attack", 100.0);

    // From here to renderVoice (-1), notes and blocks belong to voice 3.
    net.renderVoice (3);
    net.event (Type::NoteOn);
    const auto before = net.process (64).back();
    ASSERT_GT (before, 0.0f);

    // A second note-on for the busy voice continues from its value.
    net.event (Type::NoteOn);
    // RETRIGGER is a waiting state: the event sets it and the next rendered sample turns it into
    // ATTACK, as the check after the one-sample block shows.
    EXPECT_EQ (env.getStates()[3].state, State::RETRIGGER);
    EXPECT_GE (net.process (1)[0], before);
    EXPECT_EQ (env.getStates()[3].state, State::ATTACK);

    // Other voices were not touched.
    EXPECT_EQ (env.getStates()[4].state, State::IDLE);
    net.renderVoice (-1);

    // "Gate" 1 set outside the rendering starts every idle voice and
    // retriggers the busy one.
    net.setValue ("env", "Gate", 1.0);

    // Voices from the start, the inside and the end of the 256, so a loop that stops short is
    // noticed.
    for (int v : { 0, 4, 255 })
        EXPECT_EQ (env.getStates()[v].state, State::ATTACK) << v;

    EXPECT_EQ (env.getStates()[3].state, State::RETRIGGER);

    // "Gate" 0 releases them all.
    net.setValue ("env", "Gate", 0.0);

    // No block was rendered in between, so the release must be reachable directly from both ATTACK
    // and RETRIGGER.
    for (int v : { 0, 3, 255 })
        EXPECT_EQ (env.getStates()[v].state, State::RELEASE) << v;
}

TEST (AhdsrNode, TheMonophonicBuildCountsKeysRetriggersAndWaitsForThePedal)
{
    // Brings a monophonic envelope to its sustain and leaves key 60 held, which the cases below
    // count on. The 20 blocks last about 29 ms, well beyond the attack and decay of 1 ms each.
    auto sustained = [] (EnvelopeNetwork& net)
    {
        net.setValue ("env", "Attack", 1.0);
        net.setValue ("env", "Hold", 0.0);
        net.setValue ("env", "Decay", 1.0);
        net.event (Type::NoteOn, 60);

        for (int i = 0; i < 20; ++i)
            net.process (64);

        EXPECT_EQ (net.object<MonoAhdsr> ("env").getState().state, State::SUSTAIN);
    };

    // Retrigger off: a second key while one is held changes nothing, and the
    // envelope releases with the last key.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
        sustained (net);
        auto& s = net.object<MonoAhdsr> ("env").getState();
        // The held keys go from 1 to 2 here, then back to 1 and to 0 with the two note-offs; only
        // the step to 0 releases.
        net.event (Type::NoteOn, 62);
        EXPECT_EQ (s.state, State::SUSTAIN);
        net.event (Type::NoteOff, 60);
        EXPECT_EQ (s.state, State::SUSTAIN);
        net.event (Type::NoteOff, 62);
        EXPECT_EQ (s.state, State::RELEASE);
    }

    // Retrigger on: every note-on restarts the attack.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
        // Set before the first note, which still has to reach the sustain normally; the setting
        // shows its effect on the second key.
        net.setValue ("env", "Retrigger", 1.0);
        sustained (net);
        net.event (Type::NoteOn, 62);
        EXPECT_EQ (net.object<MonoAhdsr> ("env").getState().state, State::RETRIGGER);
    }

    // A held pedal defers the release until it goes up with no key left;
    // all-notes-off releases at once.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
        sustained (net);
        auto& s = net.object<MonoAhdsr> ("env").getState();
        // MIDI controller 64 is the sustain pedal: 127 presses it and 0 lifts it.
        net.event (Type::Controller, 64, 127);
        // No key is held after this, so the pedal alone keeps the envelope in its sustain.
        net.event (Type::NoteOff, 60);
        EXPECT_EQ (s.state, State::SUSTAIN);
        net.event (Type::Controller, 64, 0);
        EXPECT_EQ (s.state, State::RELEASE);

        // Two keys are held again, so the release that follows cannot come from the key count
        // reaching 0 through a single note-off.
        net.event (Type::NoteOn, 60);
        net.event (Type::NoteOn, 61);
        net.process (64);
        net.event (Type::AllNotesOff);
        EXPECT_EQ (s.state, State::RELEASE);
    }
}

TEST (AhdsrNode, DisplayIntervalAndTheOutputsOfGateChangesAndResets)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false, 1, 44100.0, 512);
    auto& env = net.object<MonoAhdsr> ("env");
    EXPECT_EQ (env.getDisplayInterval(), 3);

    OutputLog log;
    // Attached once the network is built, so the log begins with the note-on and holds nothing
    // from the setup.
    log.attach (env.getParameter());

    // The block in which the envelope starts: its value, then the gate 1,
    // then 0 to the value output.
    net.event (Type::NoteOn);
    net.process (64);
    // Stops the test here if the count is wrong, since the lines below index into the entries.
    ASSERT_EQ (log.entries.size(), 3u);
    EXPECT_EQ (log.entries[0].first, 0);
    EXPECT_GT (log.entries[0].second, 0.0);
    EXPECT_EQ (log.entries[1], std::make_pair (1, 1.0));
    EXPECT_EQ (log.entries[2], std::make_pair (0, 0.0));

    // While active, one value per block.
    log.entries.clear();
    net.process (64);
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].first, 0);
    EXPECT_DOUBLE_EQ (env.getParameter().getLastValue (0), log.entries[0].second);

    // The reset of the 1-voice build: gate output first.
    log.entries.clear();
    net->reset();
    // The order matters to whatever is connected: the gate falls before the value output is set to
    // 0.
    EXPECT_EQ (log.entries, (std::vector<std::pair<int, double>> { { 1, 0.0 }, { 0, 0.0 } }));
    EXPECT_EQ (env.getState().state, State::IDLE);

    // An idle voice after a reset is silent.
    EXPECT_EQ (net.process (64).back(), 0.0f);

    // The 256-voice build sends nothing on reset.
    EnvelopeNetwork poly ({ envelopeNode ("env", "ahdsr") }, true);
    OutputLog polyLog;
    polyLog.attach (poly.object<PolyAhdsr> ("env").getParameter());
    // Unlike the attack/release envelope, whose 256-voice build does send its two zeros on reset.
    poly->reset();
    EXPECT_TRUE (polyLog.entries.empty());
}

TEST (AhdsrNode, NonFiniteParameterValuesCountAsZero)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr") }, false);
    auto& env = net.object<MonoAhdsr> ("env");

    // Besides NaN and infinity, 1e-310 is subnormal as a double and 1e300 lies beyond the range of
    // a float. The same network is used throughout, so a bad value that stuck in the state would
    // also show in later rounds.
    for (auto bad : { std::nan (""), std::numeric_limits<double>::infinity(), 1e-310, 1e300 })
    {
        // Indexes 0 to 6 run from Attack to AttackCurve; Retrigger and Gate are left out. The
        // value goes straight to the parameter's callback.
        for (int i = 0; i < 7; ++i)
            net["env"]->getParameterFromIndex (i)->getDynamicParameter()->call (bad);

        net.event (Type::NoteOn);
        const auto out = net.process (64);
        net.event (Type::NoteOff);

        for (auto v : out)
            ASSERT_TRUE (std::isfinite (v));

        // The values for the display are checked as well as the audio, because they are stored
        // separately from the rendered samples.
        for (auto d : env.displayValues)
            ASSERT_TRUE (std::isfinite (d));
    }
}

//==============================================================================
TEST (SimpleArNode, CoefficientsAndStepsFollowTheRate)
{
    EnvelopeNetwork unprepared ({ envelopeNode ("env", "simple_ar") }, false, 0);
    const auto& before = unprepared.object<MonoSimpleAr> ("env").getStates()[0];
    // Before a prepare the coefficients hold -1, which cannot be mistaken for a computed one, as
    // those lie between 0 and 1.
    EXPECT_EQ (before.attackCoef, -1.0);
    EXPECT_EQ (before.releaseCoef, -1.0);

    EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, false);
    auto& env = net.object<MonoSimpleAr> ("env");
    const auto& s = env.getStates()[0];
    // 10 ms at 44.1 kHz are 441 samples, so a linear rise from 0 to 1 takes steps of 1 / 441.
    EXPECT_DOUBLE_EQ (s.attackDelta, 1.0 / 441.0);
    // The release step is scaled by 0.9, so a full linear fall takes 441 / 0.9 = 490 samples.
    EXPECT_DOUBLE_EQ (s.releaseDelta, 0.9 / 441.0);
    // exp (log (0.01) / 441): after 441 samples, 1 % of the distance to the target is left.
    EXPECT_NEAR (s.attackCoef, 0.98961, 1e-5);
    EXPECT_NEAR (s.releaseCoef, 0.98961, 1e-5);

    net.setValue ("env", "Attack", 0.0);
    // With no attack time, the linear step covers the whole range at once and a coefficient of 0
    // keeps nothing of the old value, so both curves jump to the top.
    EXPECT_EQ (s.attackDelta, 1.0);
    EXPECT_EQ (s.attackCoef, 0.0);
}

TEST (SimpleArNode, AttackCurvesShapeTheRiseAndTheLinearReleaseLastsLonger)
{
    // The factor by which the remaining distance shrinks per sample; its 441st power is 0.01.
    const auto c = std::exp (std::log (0.01) / 441.0);

    struct Case
    {
        double curve;
        std::function<double (int)> expected; // the n-th sample (from 1) of the attack
    };

    // Exponential at 0, linear at 0.5, and the linear ramp raised to the power of pi at 1. At n =
    // 100 these give about 0.648, 0.227 and 0.009, so a mixed-up curve fails clearly.
    const std::vector<Case> cases {
        { 0.0, [c] (int n) { return 1.0 - std::pow (c, n); } },
        { 0.5, [] (int n) { return juce::jmin (1.0, n / 441.0); } },
        { 1.0, [] (int n) { return std::pow (juce::jmin (1.0, n / 441.0), juce::MathConstants<double>::pi); } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.curve);
        EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, false);
        net.setValue ("env", "AttackCurve", k.curve);
        net.event (Type::NoteOn);

        // Exactly one attack time, so the last sample checked is the end of the attack.
        const auto out = net.process (441);

        // The formulas count samples from 1 and the buffer from 0, hence the n - 1.
        for (int n : { 1, 100, 300, 441 })
            EXPECT_NEAR (out[(size_t) n - 1], k.expected (n), 1e-4) << n;

        if (k.curve == 0.5)
        {
            // The 440th step is still at 440 / 441, about 0.998; the 441st reaches 1.
            EXPECT_LT (out[439], 1.0f);
            EXPECT_FLOAT_EQ (out[440], 1.0f);
        }
    }

    // A gate on while on changes nothing.
    {
        EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, false);
        net.setValue ("env", "AttackCurve", 0.5);
        net.setValue ("env", "Gate", 1.0);
        const auto a = net.process (100).back();
        net.setValue ("env", "Gate", 1.0);
        // A restart from 0 would give 1 / 441 here, far below the value of about 100 / 441 reached
        // before the second gate on.
        EXPECT_GT (net.process (1)[0], a);
    }

    // The linear release falls by 0.9 / samples: 0 after about 1.11 times
    // the release time (490 samples for 10 ms).
    EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, false);
    net.setValue ("env", "AttackCurve", 0.5);
    net.event (Type::NoteOn);
    // 500 samples exceed the 441 of the attack, so the release starts from the full level of 1.
    net.process (500);
    net.event (Type::NoteOff);
    const auto out = net.process (600);
    int end = 0;

    // Finds the index of the first sample at 0. Adding 1 turns it into the number of release
    // steps, and the bound ends the search if the envelope never gets there.
    while (end < 600 && out[(size_t) end] > 0.0f)
        ++end;

    EXPECT_NEAR (end + 1, 441.0 / 0.9, 1.0);
    EXPECT_FALSE (net.object<MonoSimpleAr> ("env").getState().gateOut);
}

TEST (SimpleArNode, PrepareAndResetSendZeroToBothOutputsGateFirst)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, true);
    auto& env = net.object<PolySimpleAr> ("env");
    OutputLog log;
    log.attach (env.getParameter());

    net->reset();
    EXPECT_EQ (log.entries, (std::vector<std::pair<int, double>> { { 1, 0.0 }, { 0, 0.0 } }));

    log.entries.clear();
    // Called directly on the object at another rate, with the network's voice handler passed
    // along.
    env.prepare ({ 48000.0, 64, 1, &net->getVoiceHandler() });
    // A minimum, not an exact count: only the first two entries and their order are fixed here.
    ASSERT_GE (log.entries.size(), 2u);
    EXPECT_EQ (log.entries[0], std::make_pair (1, 0.0));
    EXPECT_EQ (log.entries[1], std::make_pair (0, 0.0));
    // 10 ms at 48 kHz are 480 samples. Voice 17 stands for the voices that never rendered, whose
    // steps must follow the new rate too.
    EXPECT_DOUBLE_EQ (env.getStates()[17].attackDelta, 1.0 / 480.0);

    // Gate changes: on, value, off.
    log.entries.clear();
    net.renderVoice (0);
    net.event (Type::NoteOn);
    net.process (64);
    ASSERT_EQ (log.entries.size(), 3u);
    // Only the middle entry is checked: the gate output rises between the two entries around it.
    EXPECT_EQ (log.entries[1], std::make_pair (1, 1.0));
    net.renderVoice (-1);
}

TEST (SimpleArNode, ThePreviewObjectRendersTheCurveIntoItsBuffer)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "simple_ar") }, false);
    net.setValue ("env", "Attack", 50.0);
    net.setValue ("env", "Release", 100.0);

    auto* rb = net.displayBuffer<MonoSimpleAr> ("env");
    ASSERT_NE (rb, nullptr);
    auto properties = rb->getPropertyObject();
    ASSERT_NE (properties, nullptr);
    ASSERT_EQ (properties->getClassIndex(), 2001);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 1024);

    juce::AudioSampleBuffer b (1, 1024);
    b.clear();
    // Draws into the caller's buffer. That buffer was cleared first, so the levels found below
    // come from this call.
    properties->transformReadBuffer (b);

    const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (0), 1024);
    EXPECT_GT (range.getEnd(), 0.99f);
    EXPECT_GE (range.getStart(), 0.0f);
    EXPECT_GT (b.getSample (0, 10), 0.0f);
    // The preview has to include the whole release, so its last point must have fallen almost to
    // 0.
    EXPECT_LT (b.getSample (0, 1023), 0.01f);
}

//==============================================================================
TEST (VoiceEndingNodes, TheVoiceManagerResetsTheRenderedVoiceOnly)
{
    EnvelopeNetwork net ({ envelopeNode ("vm", "voice_manager") }, true);
    RecordingResetter resetter;
    net->setVoiceKillerToUse (&resetter);
    // Calling the parameter directly acts for the voice that is rendering, while net.setValue
    // further down stands for a change meant for all voices.
    auto killVoice = net["vm"]->getParameterFromName ("Kill Voice")->getDynamicParameter();

    // No voice rendering: nothing.
    killVoice->call (0.0);
    EXPECT_TRUE (resetter.calls.empty());

    net.renderVoice (5);
    killVoice->call (1.0);
    // 0.5 itself does not end the voice; the value has to be below it.
    killVoice->call (0.5);
    EXPECT_TRUE (resetter.calls.empty());
    killVoice->call (0.0);
    EXPECT_EQ (resetter.calls, (std::vector<std::pair<bool, int>> { { false, 5 } }));

    // The voice the resetter is starting is left alone.
    resetter.startingVoiceIndex = 5;
    killVoice->call (0.0);
    EXPECT_EQ (resetter.calls.size(), 1u);

    // From a value set for all voices: nothing.
    resetter.startingVoiceIndex = -1;
    // The starting voice was set back to -1 first, so that exception cannot be the reason why the
    // count stays at 1.
    net.setValue ("vm", "Kill Voice", 0.0);
    EXPECT_EQ (resetter.calls.size(), 1u);
}

TEST (VoiceEndingNodes, TheSilentKillerEndsAReleasedVoiceAtItsFirstSilentBlock)
{
    EnvelopeNetwork net ({ envelopeNode ("sk", "silent_killer") }, true);
    RecordingResetter resetter;
    net->setVoiceKillerToUse (&resetter);
    net.renderVoice (2);

    net.event (Type::NoteOn);
    // The second argument is the input level. Silence alone is not enough to end a voice, because
    // a note may be held through a quiet passage.
    net.process (64, 0.0f);
    EXPECT_TRUE (resetter.calls.empty()) << "the key is held";

    net.event (Type::NoteOff);
    // About -89.9 dB; the next block, at 1e-5, is at -100 dB, so the silence level is bracketed
    // between the two.
    net.process (64, 3.2e-5f);
    EXPECT_TRUE (resetter.calls.empty()) << "3.2e-5 is above the silence level";

    const auto out = net.process (64, 1e-5f);
    EXPECT_EQ (resetter.calls, (std::vector<std::pair<bool, int>> { { false, 2 } }));
    EXPECT_EQ (out[0], 1e-5f) << "the audio passes unchanged";

    // Frames do nothing.
    std::array<float, 2> frame { 0.0f, 0.0f };
    // The voice is released and the frame is silent, so a frame that was tested for silence would
    // add a second call.
    net["sk"]->processStereoFrame (frame);
    EXPECT_EQ (resetter.calls.size(), 1u);

    // Inactive: never.
    net.setValue ("sk", "Active", 0.0);
    net.process (64, 0.0f);
    EXPECT_EQ (resetter.calls.size(), 1u);

    // Another voice whose key is still held is left alone.
    net.setValue ("sk", "Active", 1.0);
    net.renderVoice (3);
    net.event (Type::NoteOn);
    net.process (64, 0.0f);
    EXPECT_EQ (resetter.calls.size(), 1u);
    net.renderVoice (-1);

    // The silence test: a block without channels is silent.
    ProcessData none;
    // With no channel to look at, no sample can be above the level, so the answer has to be true.
    EXPECT_TRUE (isSilent (none));
}

// The gate output of an AHDSR drives the voice manager: each voice ends once,
// in the block where its release is over.
TEST (VoiceEndingNodes, AnEnvelopesGateOutputEndsEachVoiceAtTheEndOfItsRelease)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr"), envelopeNode ("vm", "voice_manager") }, true);
    RecordingResetter resetter;
    net->setVoiceKillerToUse (&resetter);

    net.setValue ("env", "Attack", 1.0);
    net.setValue ("env", "Hold", 0.0);
    net.setValue ("env", "Decay", 1.0);
    net.setValue ("env", "Release", 100.0);

    // Connected with the descriptor {"ID", "ParameterId", "SwitchTarget"}.
    auto* killVoice = net["vm"]->getParameterFromName ("Kill Voice");
    juce::DynamicObject::Ptr descriptor (new juce::DynamicObject());
    descriptor->setProperty ("ID", "env");
    descriptor->setProperty ("ParameterId", 1);
    descriptor->setProperty ("SwitchTarget", true);
    auto target = connection::getTargetTree (net["env"], juce::var (descriptor.get()));
    // ParameterId 1 selects the second switch target, the gate output; output 0 would carry the
    // envelope's value instead.
    ASSERT_EQ (target, net["env"]->getValueTree().getChildWithName (ids::SwitchTargets).getChild (1));
    net["env"]->addModulationConnection (1, killVoice);
    // Preparing again with the connection in place sends the gate's state nowhere that ends a
    // voice: the resetter must not have been called.
    net->prepareToPlay (44100.0, 64);
    ASSERT_TRUE (resetter.calls.empty());

    auto& env = net.object<PolyAhdsr> ("env");
    const int voices[] = { 0, 7 };

    for (auto v : voices)
    {
        net.renderVoice (v);
        net.event (Type::NoteOn, 60 + v);
        net.process (64);
    }

    // Both voices are rendered in turn for ten blocks, about 14.5 ms, which takes them past the
    // attack and decay. The gate stays up during this, so no voice may end.
    for (int b = 0; b < 10; ++b)
    {
        for (auto v : voices)
        {
            net.renderVoice (v);
            net.process (64);
        }
    }

    ASSERT_TRUE (resetter.calls.empty());

    for (auto v : voices)
    {
        net.renderVoice (v);
        net.event (Type::NoteOff, 60 + v);
    }

    // Each voice is reset in the block in which its release ends, once.
    std::vector<int> resetBlocks (2, -1);

    // 6400 samples, about 145 ms, so the 100 ms release can finish and some blocks are left to
    // catch a second reset.
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto v = voices[i];
            // Comparing the count before and after the block ties a new reset to this voice and
            // this block.
            const auto before = resetter.calls.size();
            net.renderVoice (v);
            net.process (64);

            const auto wasReset = resetter.calls.size() > before;
            const auto idle = env.getStates()[v].state == State::IDLE;

            if (resetBlocks[(size_t) i] == -1)
            {
                // Checks both directions: no reset while the release runs, and none delayed past
                // the block that ends idle. On that change the gate output falls to 0, which the
                // voice manager receives as a Kill Voice below 0.5.
                EXPECT_EQ (wasReset, idle) << "voice " << v << " block " << b;

                if (wasReset)
                    resetBlocks[(size_t) i] = b;
            }
            else
            {
                EXPECT_FALSE (wasReset) << "voice " << v << " was reset again in block " << b;
            }
        }
    }

    net.renderVoice (-1);
    // Voice 0 comes first because both were released together and it is rendered first in each
    // round.
    EXPECT_EQ (resetter.calls, (std::vector<std::pair<bool, int>> { { false, 0 }, { false, 7 } }));
    EXPECT_GT (resetBlocks[0], 10) << "a 100 ms release lasts longer than ten blocks";
}

// Binding the display buffer again (a slot that changes its object) only
// sizes the buffer: envelopes that run keep running.
TEST (EnvelopeNodes, ABufferRebindingLeavesRunningVoicesAlone)
{
    for (auto* type : { "ahdsr", "simple_ar" })
    {
        SCOPED_TRACE (type);
        EnvelopeNetwork net ({ envelopeNode ("env", type) }, false);
        // Long enough for the envelope to be still rising after 64 of its 4410 attack samples, so
        // the next sample can show whether it carried on.
        net.setValue ("env", "Attack", 100.0);
        net.event (Type::NoteOn);
        const auto before = net.process (64).back();
        ASSERT_GT (before, 0.0f);

        // What the slot does when it binds an object.
        auto rebind = [] (auto& w) { w.setExternalData (ostrin::ExternalData (w.slot.getCurrentData()), 0); };

        if (std::string (type) == "ahdsr")
            rebind (net.wrapped<MonoAhdsr> ("env"));
        else
            rebind (net.wrapped<MonoSimpleAr> ("env"));

        // An envelope cleared by the rebinding would be back near 0 and fall below the value of
        // the previous block.
        EXPECT_GT (net.process (1)[0], before);
    }
}
