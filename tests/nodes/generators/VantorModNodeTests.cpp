// The module tree's modulation inside networks: the shared read position
// and change detection of the modulation readers (on a reader of a known
// buffer), extra_mod, pitch_mod and global_mod in the generators that own
// their networks, their errors elsewhere, and the pitch plotter's
// conversion.

#include "tests/nodes/generators/ModulationReaderTestSupport.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "modules/modulators/ControlModulators.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace nodalis::test
{
namespace
{

using vantor::JavascriptSynthesiser;
using vantor::VantorEvent;

// A reader of a known source buffer (-1 reads resetValue; a read outside
// the buffer is noted).
struct probe_mod : public core::vantor_mod_base
{
    // Stands in for a real modulation source: a test fills source, moves the reader, then compares
    // lastIndex and outside with what the reader asked for.
    double getModulationValue (int i) override
    {
        // Noted before the branches below, so a reset read (-1) and a read outside the buffer show
        // up here too.
        lastIndex = i;

        if (i == -1)
            return resetValue;

        // Negative indices other than -1 and indices from source.size() up both land here; with an
        // empty source that is every index but -1.
        if (! juce::isPositiveAndBelow (i, (int) source.size()))
        {
            // Stays set once raised, so one check at the end of a run of blocks covers all reads
            // before it. The -99.0 is a value that no test puts into source.
            outside = true;
            return -99.0;
        }

        return source[(size_t) i];
    }

    bool isConnected() const override { return true; }

    // Gives the tests direct control of the rates and the block length without a source module.
    // The rates decide the step per node sample, the block length decides where positions wrap.
    void timing (double sourceRate, int sourceBlock, double networkRate) { setSourceTiming (sourceRate, sourceBlock, networkRate); }

    std::vector<double> source;
    // A power of two, so it compares exactly as float and as double, and it differs from the
    // source values used in the change test (0.5 and 0.75).
    double resetValue = 0.25;
    // Neither the reset index -1 nor a sample index, so a reader that was never asked for a value
    // can be told apart.
    int lastIndex = -2;
    bool outside = false;
};


// Runs one silent mono block through a reader, which moves the current voice's position by
// numSamples times the ratio. The channel pointers lead into the local buffer and are valid only
// during the call.
void processBlock (core::vantor_mod_base& m, int numSamples)
{
    juce::AudioBuffer<float> b (1, numSamples);
    b.clear();
    float* channels[1] = { b.getWritePointer (0) };
    ProcessData d;
    d.channels = channels;
    d.numChannels = 1;
    d.numSamples = numSamples;
    m.process (d);
}

// A prepared reader with a 512-sample ramp. The handler is declared first, so it is built before
// the probe and destroyed after it; swapping the two members would let the probe outlive the
// handler it was prepared with.
struct ProbeFixture
{
    ProbeFixture()
    {
        // Each entry equals its own index, so a value read from the ramp also tells which sample
        // was read.
        for (int i = 0; i < 512; ++i)
            probe.source.push_back (i);

        probe.prepare (readerSpecs (handler));
    }

    VoiceHandler handler { true };
    probe_mod probe;
};

} // namespace

//==============================================================================
TEST (ModulationReaders, PositionsAdvanceByTheRatioFromEachVoicesNoteOffset)
{
    ProbeFixture f;

    // A network at twice the source's rate: half a source sample per node
    // sample.
    f.probe.timing (44100.0, 512, 88200.0);
    // 44100 / 88200 = 0.5 source samples per node sample.
    EXPECT_EQ (f.probe.getPositionRatio(), 0.5);

    // The handler's voice index picks whose position the following calls move and report; the
    // tests set it by hand in place of a rendering synthesiser.
    f.handler.voiceIndex = 2;
    processBlock (f.probe, 64);
    // 64 node samples * 0.5 = 32. The value belongs to the position after the block, hence index
    // 32 and not 0 below.
    EXPECT_EQ (f.probe.getPosition(), 32.0);
    EXPECT_EQ (f.probe.lastIndex, 32);

    std::array<float, 1> frame {};
    // A single frame moves the position by one step of 0.5, so a fraction is kept between calls
    // and not rounded away.
    f.probe.processFrame (frame);
    EXPECT_EQ (f.probe.getPosition(), 32.5);

    // A note-on at offset 64 with step 1 starts that voice there; other
    // voices keep theirs.
    f.probe.timing (44100.0, 512, 44100.0);
    f.handler.voiceIndex = 3;
    VantorEvent on = noteOn (60, 64);
    f.probe.handleEvent (on);
    // Offset 64 * ratio 1.0 = 64. The new timing was set after voice 2 had moved, and its 32.5
    // below shows that timing alone does not restart a voice.
    EXPECT_EQ (f.probe.getPosition(), 64.0);
    f.handler.voiceIndex = 2;
    EXPECT_EQ (f.probe.getPosition(), 32.5);

    // Positions wrap at the source's block.
    f.handler.voiceIndex = 3;
    // 64 + 500 = 564, which is 52 past the wrap length of 512.
    processBlock (f.probe, 500);
    EXPECT_EQ (f.probe.getPosition(), 52.0);
    EXPECT_FALSE (f.probe.outside);

    // Just below the wrap length the nearest sample would be one past the
    // block: the last one is read.
    f.probe.timing (44100.0, 512, 88200.0);
    f.handler.voiceIndex = 4;
    // Voice 4 has not moved yet, so it ends at 1023 * 0.5 = 511.5. That is still below 512 and
    // does not wrap, but rounding it would give index 512.
    processBlock (f.probe, 1023);
    EXPECT_EQ (f.probe.getPosition(), 511.5);
    EXPECT_EQ (f.probe.lastIndex, 511);
    EXPECT_FALSE (f.probe.outside);
}

// The wrap length can change between two prepares. These steps depend on each other: the position
// of 100 reached first is what the freeze has to preserve.
TEST (ModulationReaders, ABlockSizeMessageFreezesAndAZeroWrapLengthKeepsThePositionAtZero)
{
    ProbeFixture f;
    f.probe.timing (44100.0, 512, 44100.0);
    f.handler.voiceIndex = 0;
    processBlock (f.probe, 100);
    ASSERT_EQ (f.probe.getPosition(), 100.0);

    f.probe.blockSizeChanged (8192);
    // Without the freeze this block would take the position to 200, which is far below the new
    // wrap length but already meaningless for the 512-sample source.
    processBlock (f.probe, 100);
    EXPECT_EQ (f.probe.getPosition(), 100.0) << "frozen until the next prepare";
    EXPECT_EQ (f.probe.getWrapLength(), 8192.0);

    // A message of 0 (or a reader never timed): no NaN, always sample 0.
    f.probe.blockSizeChanged (0);
    // A remainder by a wrap length of 0 would be NaN, and a NaN cast to an index is undefined; the
    // reader has to settle on position 0 instead.
    processBlock (f.probe, 100);
    EXPECT_EQ (f.probe.getPosition(), 0.0);
    EXPECT_EQ (f.probe.lastIndex, 0);

    // Neither prepared nor timed, so it has no voice handler from this test. With one entry in the
    // source, index 0 is the sole valid sample.
    probe_mod untimed;
    untimed.source = { 7.0 };
    processBlock (untimed, 64);
    EXPECT_EQ (untimed.getPosition(), 0.0);
    EXPECT_EQ (untimed.getLastValue(), 7.0f);
}

// handleModulation returns 1 and writes the value when there is something new for the current
// voice, otherwise 0. Asking for it uses the change up.
TEST (ModulationReaders, AValueIsReportedOncePerChangeAndAResetReportsItsValueForEveryVoice)
{
    ProbeFixture f;
    f.probe.timing (44100.0, 512, 44100.0);
    // A constant source, since on the ramp every block would end on another sample and count as a
    // change.
    f.probe.source.assign (512, 0.5);
    f.handler.voiceIndex = 1;

    // Starts at a value the source never holds, so the checks on v prove that it was written.
    double v = -1.0;
    processBlock (f.probe, 64);
    EXPECT_EQ (f.probe.handleModulation (v), 1);
    EXPECT_EQ (v, 0.5);
    processBlock (f.probe, 64);
    EXPECT_EQ (f.probe.handleModulation (v), 0) << "the same value twice";

    f.probe.source.assign (512, 0.75);
    processBlock (f.probe, 64);
    EXPECT_EQ (f.probe.handleModulation (v), 1);
    EXPECT_EQ (v, 0.75);
    // No block ran since the last call: the change was already handed out, so a second question
    // gets 0.
    EXPECT_EQ (f.probe.handleModulation (v), 0);

    // With no current voice (-1) the reset reaches the state of all voices, not just that of voice
    // 1 used above.
    f.handler.voiceIndex = -1;
    f.probe.reset();

    // Voice 1 has played, 0 and 255 have not: the reset value must be pending for both kinds.
    for (int voice : { 0, 1, 255 })
    {
        f.handler.voiceIndex = voice;
        EXPECT_EQ (f.probe.handleModulation (v), 1) << voice;
        EXPECT_EQ (v, 0.25);
    }
}

//==============================================================================
TEST (ExtraModNode, IndexSelectsAChainOnlyForItsTwoValues)
{
    // Until an index is set there is no chain, shown as -1, and reads give 0.0 without asking a
    // synthesiser.
    ExtraMod m;
    EXPECT_EQ (m.getChainIndex(), -1);
    EXPECT_EQ (m.getModulationValue (0), 0.0) << "nothing read before the parameter";

    {
        // Nothing sent before the parameter, neither by a block nor by a reset.
        VoiceHandler handler { true };
        m.prepare (readerSpecs (handler));
        m.reset();
        processBlock (m, 64);

        // Covers no voice (-1) as well as single voices; v is never reported for any of them.
        for (int voice : { -1, 0, 5 })
        {
            handler.voiceIndex = voice;
            double v = -1.0;
            EXPECT_EQ (m.handleModulation (v), 0) << voice;
        }
    }

    const int e1 = JavascriptSynthesiser::Extra1Chain, e2 = JavascriptSynthesiser::Extra2Chain;
    struct Case { double value; int expected; };
    // The order of the cases matters, as a rejected value keeps the chain chosen before it. 2.0,
    // -1.0 and NaN follow 0.6 and so stay on e2, while 1e300 follows 0.0 and stays on e1. 0.4 and
    // 0.6 go to the nearer of the two values.
    const Case cases[] = { { 0.0, e1 }, { 1.0, e2 }, { 0.4, e1 }, { 0.6, e2 }, { 2.0, e2 }, { -1.0, e2 },
                           { std::nan (""), e2 }, { 0.0, e1 }, { 1e300, e1 } };

    for (const auto& c : cases)
    {
        m.setSourceIndex (c.value);
        EXPECT_EQ (m.getChainIndex(), c.expected) << c.value;
    }
}

TEST (PitchModNode, ThePlotterDrawsPitchFactorsOnALogScale)
{
    core::pitch_mod::PitchDisplayTransform t;
    // No pitch factor is negative, so the first real value cannot be mistaken for a cached one.
    // The cached result 0.5 is the middle line, where factor 1.0 lies.
    EXPECT_EQ (t.lastInput, -1.0f);
    EXPECT_EQ (t.lastResult, 0.5f);

    float values[] = { 0.5f, 1.0f, 2.0f, 4.0f, 4.0f, 1.0f };
    t (values, 6);

    // The values follow log2 (factor) / 2 + 0.5: 0.5 gives 0, 1 gives 0.5, 2 gives 1 and 4 gives
    // 1.5. Factors above 2 are not clamped. The repeated 4 and the return to 1 check the cache on
    // both a hit and a miss.
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.5f, 1.5f, 0.5f };

    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (values[i], expected[i]) << i;

    // A run of equal values is converted once: the last result is reused.
    t.lastInput = 3.0f;
    // Converting 3.0 would give about 1.29, so 42 can only come out if the stored result is
    // reused.
    t.lastResult = 42.0f;
    float run[] = { 3.0f, 3.0f };
    t (run, 2);
    EXPECT_EQ (run[0], 42.0f);
    EXPECT_EQ (run[1], 42.0f);
}

//==============================================================================

TEST (ExtraModNode, ReadsTheSelectedExtraChainOfItsSynthesiser)
{
    SynthNetwork s ("core.extra_mod");
    ASSERT_NE (s.node(), nullptr);
    EXPECT_TRUE (s.error().isEmpty()) << s.error();
    auto* cc1 = s.addController (JavascriptSynthesiser::Extra1Chain, 1);

    s.render ({ controller (1, 127), noteOn (60, 0) });

    // More blocks give the controller's value time to settle before it is compared within 0.001.
    for (int i = 0; i < 40; ++i)
        s.render();

    auto& m = s.object<ExtraMod>();
    EXPECT_TRUE (m.isConnected());
    EXPECT_NEAR (m.getLastValue(), 1.0f, 1e-3f) << "Extra1 at CC 1 = 127";
    // An exact comparison: the chain holds one modulator, and its value has to pass through the
    // chain and the reader unchanged.
    EXPECT_EQ (m.getLastValue(), cc1->getLastValue());

    s.render ({ controller (1, 32) });

    for (int i = 0; i < 40; ++i)
        s.render();

    // The note from the first block still sounds, so the new controller value reached the reader
    // during a running voice, without a new note-on.
    EXPECT_EQ (s.synth->getNumActiveVoices(), 1);
    EXPECT_NEAR (cc1->getLastValue(), 32.0f / 127.0f, 1e-3f);
    EXPECT_NEAR (m.getLastValue(), 32.0f / 127.0f, 1e-3f);

    // "Extra 2" has no modulator: its constant.
    s.node()->getParameterFromName ("Index")->setValueSync (1.0);
    // The chain index is checked after a block has been rendered with the new parameter value.
    s.render();
    EXPECT_EQ (m.getChainIndex(), (int) JavascriptSynthesiser::Extra2Chain);
    EXPECT_FLOAT_EQ (m.getLastValue(), 1.0f);

    // Samples outside the prepared block read the chain's constant.
    EXPECT_EQ (s.synth->getExtraChainValue (JavascriptSynthesiser::Extra1Chain, 512), 1.0f);
    // The block was prepared with 512 samples, so 0 to 511 are valid: 512 above is the first index
    // outside, 8192 one far beyond.
    EXPECT_EQ (s.synth->getExtraChainValue (JavascriptSynthesiser::Extra1Chain, 8192), 1.0f);
    EXPECT_EQ (s.synth->getExtraChainValue (1, 0), 1.0f);
}

// The owner here is a plain test object, so none of the readers finds its source. Preparing must
// record an error and leave the network usable, not fail.
TEST (ModulationReaders, OutsideTheirSourcesPrepareRecordsTheirErrorAndTheNetworkIsSilent)
{
    struct Case { const char* path; const char* text; };
    const Case cases[] = {
        { "core.extra_mod", "the extra_mod node must only be used in a nodalis synthesiser" },
        { "core.pitch_mod", "the pitch_mod node must only be used in a sound generator with a pitch chain" },
        { "core.global_mod", "You need a global modulator container in your signal path" },
    };

    for (const auto& c : cases)
    {
        // Built anew for each case, so errors cannot carry over. The network is declared after its
        // owner and controller and is therefore released before them.
        vantor::test::ScriptTestController mc;
        TestOwner owner (&mc);
        auto root = node ("net", "container.chain", { node ("m", c.path) });
        DspNetwork::Ptr n (new DspNetwork (&owner, networkTree ("net", root), true));
        n->setNumChannels (1);
        n->prepareToPlay (44100.0, 512);

        auto* m = n->getNodeForId ("m");
        ASSERT_NE (m, nullptr) << c.path;
        // All three readers share this code; the message is what tells them apart.
        EXPECT_EQ (n->getErrorList().getErrorsFor (m).getFirst().code, 23) << c.path;
        // The message starts with the node's id, for example "m - the extra_mod node must only be
        // used in a nodalis synthesiser".
        EXPECT_EQ (n->getErrorList().getErrorMessageForNode (m), juce::String ("m - ") + c.text);

        juce::AudioBuffer<float> b (1, 512);
        b.clear();
        // One sample in a silent block: cleared or scaled audio would show up at this index.
        b.setSample (0, 3, 0.5f);
        float* channels[1] = { b.getWritePointer (0) };
        ProcessData d;
        d.channels = channels;
        d.numChannels = 1;
        d.numSamples = 512;
        n->process (d);
        EXPECT_EQ (b.getSample (0, 3), 0.5f) << "the block passes unprocessed";
    }
}

TEST (PitchModNode, ReadsItsGeneratorsPitchAndRefusesAContainer)
{
    SynthNetwork s ("core.pitch_mod");
    ASSERT_NE (s.node(), nullptr);
    EXPECT_TRUE (s.error().isEmpty()) << s.error();

    auto* wheel = new vantor::PitchwheelModulator (&s.mc, "Wheel", vantor::Modulation::PitchMode);
    // No smoothing, so the bend arrives in full within the few blocks rendered below.
    wheel->setAttribute (vantor::PitchwheelModulator::SmoothTime, 0.0f, vantor::dispatch::dontSendNotification);
    wheel->setIntensity (1.0f);
    s.synth->getPitchChain()->getHandler()->add (wheel, nullptr);
    // The wheel joined the pitch chain after the fixture was set up, so the tree is prepared again
    // before it renders.
    s.mc.getRootChain()->prepareToPlay (44100.0, 512);

    VantorEvent bend (VantorEvent::Type::PitchBend, 0, 0, 1);
    // The largest 14-bit wheel value, 2^14 - 1, is a full bend up.
    bend.setPitchWheelValue (16383);
    s.render ({ bend, noteOn (60, 0) });
    s.render();
    s.render();
    // Twelve semitones are 2^(12 / 12) = 2. The reader reports the pitch factor, not semitones.
    EXPECT_NEAR (s.object<PitchMod>().getLastValue(), 2.0f, 0.01f) << "full bend up of 12 semitones";

}

TEST (PitchModNode, ANetworkOfAScriptInTheRootChainIsInAContainer)
{
    vantor::test::ScriptTestController mc;
    auto* script = new vantor::JavascriptMidiProcessor (&mc, "Script");
    // The script's owner is the root chain, itself a container, which is why the message below
    // differs from the one for an owner without any generator.
    script->setOwnerSynth (mc.getRootChain());
    mc.getRootChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    auto root = node ("net", "container.chain", { node ("p", "core.pitch_mod") });
    DspNetwork::Ptr n (new DspNetwork (script, networkTree ("net", root), true));
    n->setNumChannels (1);
    n->prepareToPlay (44100.0, 512);

    auto* p = n->getNodeForId ("p");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (n->getErrorList().getErrorMessageForNode (p), "p - the pitch_mod node cannot be used in a container");
    // Lets go of the network while the script that owns it still exists.
    n = nullptr;
}

// Walks one reader through its whole life: a voice-start selection, a time-variant one, a changed
// block size, an invalid index and a deleted container. Each stage builds on the state left by the
// one before.
TEST (GlobalModNode, ReadsTheSelectedModulatorOfTheContainerPerNote)
{
    GlobalModulators gms;
    SynthNetwork s ("core.global_mod", [&] (SynthNetwork& f) { gms.addTo (f); });
    auto* container = gms.container;
    auto* velocity = gms.velocity;
    auto* cc = gms.cc;

    auto* g = s.node();
    ASSERT_NE (g, nullptr);
    EXPECT_TRUE (s.network->getErrorList().getErrorMessageForNode (g).isEmpty()) << s.network->getErrorList().getErrorMessageForNode (g);

    // The reference cast throws if the node is of another kind, but the cast from the object
    // pointer is unchecked: it holds only because the network was built with core.global_mod.
    auto& gm = *static_cast<GlobalMod*> (dynamic_cast<InterpretedModNode&> (*g).getOpaqueNode().getObjectPtr());
    EXPECT_EQ (gm.getSelectedModulator(), velocity);
    EXPECT_TRUE (gm.isVoiceStartSelection());

    VantorEvent loud (VantorEvent::Type::NoteOn, 127, 127, 1);
    loud.setEventId (5);
    s.render ({ loud });
    s.render();
    // Voice-start values are stored per note number. Velocity 127 of 127 gives 1.0 for entry 127.
    const auto stored127 = container->getVoiceStartValue (velocity, 127);
    EXPECT_FLOAT_EQ (stored127, 1.0f);

    VantorEvent soft (VantorEvent::Type::NoteOn, 60, 64, 1);
    soft.setEventId (6);
    s.render ({ soft });
    s.render();
    // 64 / 127 is about 0.504, stored for note 60 without touching entry 127.
    EXPECT_NEAR (container->getVoiceStartValue (velocity, 60), 64.0f / 127.0f, 0.02f);

    // Note 127 transposed +12 reads entry 127 (not an index past the notes).
    s.network->getVoiceHandler().voiceIndex = 7;
    // 127 + 12 = 139 would lie past the last note, 127, so the index has to be limited. The event
    // goes to the reader directly, for the voice set above.
    VantorEvent transposed = noteOn (127, 0, 9, 12);
    gm.handleEvent (transposed);
    EXPECT_EQ (gm.getModulationValue (0), (double) stored127);
    VantorEvent sixty = noteOn (60, 0, 10);
    gm.handleEvent (sixty);
    EXPECT_EQ (gm.getModulationValue (0), (double) container->getVoiceStartValue (velocity, 60));
    // Back to no current voice before rendering goes on, so the manual choice does not leak into
    // it.
    s.network->getVoiceHandler().voiceIndex = -1;

    // Child 1, a time-variant modulator: its stored values at i / 8.
    g->getParameterFromName ("Index")->setValueSync (1.0);
    s.render ({ controller (1, 32) });
    s.render();
    EXPECT_EQ (gm.getSelectedModulator(), cc);
    EXPECT_FALSE (gm.isVoiceStartSelection());
    const auto* values = container->getTimeVariantData (cc, 0);
    // Asserted because the next lines read through the pointer.
    ASSERT_NE (values, nullptr);
    // Integer division: 17 / 8 = 2. The reset index -1 below falls back to the first stored value.
    EXPECT_EQ (gm.getModulationValue (17), (double) values[2]);
    EXPECT_EQ (gm.getModulationValue (-1), (double) values[0]);

    // Outside the container's block there are no values; a block-size
    // message of 8192 after the prepare at 512 keeps every read inside it.
    EXPECT_EQ (gm.getModulationValue (512), 0.0);
    EXPECT_EQ (gm.getModulationValue (8191), 0.0);
    // The reader's wrap length grows to 8192 while the container still holds 512 samples;
    // advancing on that basis would run out of its data.
    gm.blockSizeChanged (8192);
    s.render ({ noteOn (61, 100, 11) });
    s.render();
    EXPECT_EQ (gm.getWrapLength(), 8192.0);

    // Looks at voices that may have been started by the note and at voice 7, which was driven by
    // hand.
    for (int voice : { 0, 1, 7 })
    {
        s.network->getVoiceHandler().voiceIndex = voice;
        EXPECT_LT (gm.getPosition(), 512.0) << voice;
    }

    s.network->getVoiceHandler().voiceIndex = -1;
    s.synth->prepareToPlay (44100.0, 512);
    EXPECT_EQ (gm.getWrapLength(), 512.0) << "the next prepare times the reader again";
    // The network and the container run at the same rate again: 44100 / 44100 = 1.
    EXPECT_EQ (gm.getPositionRatio(), 1.0);

    // An index with no such child keeps the selection and its flag.
    g->getParameterFromName ("Index")->setValueSync (5.0);
    s.render();
    EXPECT_EQ (gm.getSelectedModulator(), cc);
    EXPECT_FALSE (gm.isVoiceStartSelection());

    // The container deleted: 0 from the next block on.
    s.container = nullptr;
    // After this the local container pointer dangles, so the checks below ask the reader alone.
    s.mc.getRootChain()->getHandler()->remove (container);
    s.render();
    EXPECT_FALSE (gm.isConnected());
    EXPECT_EQ (gm.getModulationValue (0), 0.0);
}

} // namespace nodalis::test

namespace nodalis::test
{

// The three readers in their generators: rendering blocks with notes,
// controllers and the pitch wheel calls no heap function.
TEST (ModulationReaders, RenderingTheirGeneratorsCallsNoHeapFunction)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";
#else
    for (const auto* path : { "core.extra_mod", "core.pitch_mod", "core.global_mod" })
    {
        SCOPED_TRACE (path);
        GlobalModulators gms;
        SynthNetwork s (path, [&] (SynthNetwork& f) { gms.addTo (f, false); });
        auto* container = gms.container;

        ASSERT_NE (s.node(), nullptr);
        // Each of the three networks gets the same modulators, so every reader has a live source
        // whichever path is under test.
        s.addController (JavascriptSynthesiser::Extra1Chain, 1);
        s.synth->getPitchChain()->getHandler()->add (new vantor::PitchwheelModulator (&s.mc, "Wheel", vantor::Modulation::PitchMode), nullptr);
        s.mc.getRootChain()->prepareToPlay (44100.0, 512);
        // Prepared again after the modulators were added, so what preparing allocates falls before
        // the counted part.
        s.synth->prepareToPlay (44100.0, 512);
        ASSERT_TRUE (s.error().isEmpty()) << s.error();

        VantorEvent bend (VantorEvent::Type::PitchBend, 0, 0, 1);
        bend.setPitchWheelValue (12000);

        // Warm up: the first voices and values.
        s.render ({ noteOn (60, 0, 1), controller (1, 100) });
        s.render();

        // Buffers and events made before counting starts.
        juce::AudioSampleBuffer out (2, 512);
        std::vector<vantor::VantorEventBuffer> blocks (8);

        for (int i = 0; i < 8; ++i)
        {
            // Notes 62 to 69 with event ids 10 to 17, each at sample 64, so every counted block
            // starts a new note in mid-block.
            blocks[(size_t) i].addEvent (noteOn (62 + i, 64, (std::uint16_t) (10 + i)));
            blocks[(size_t) i].addEvent (controller (1, 10 * i));
            blocks[(size_t) i].addEvent (bend);
        }

        const int before = vantor::test::getHeapOperationCount();

        {
            // Counting ends with this scope, before the checks below, since the test macros may
            // allocate themselves.
            const vantor::test::ScopedCounting counting;

            for (auto& events : blocks)
            {
                out.clear();
                // The container renders first, as the synthesiser's reader takes its values for
                // this block from it.
                container->renderNextBlockWithModulators (out, events);
                s.synth->renderNextBlockWithModulators (out, events);
            }
        }

        EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
        // Guards against a vacuous pass: zero heap calls would mean nothing if no voice had been
        // rendering.
        EXPECT_GT (s.synth->getNumActiveVoices(), 0);
    }
#endif
}

} // namespace nodalis::test

namespace nodalis::test
{

// A selected modulator deleted while the network renders: choosing another
// one afterwards frees nothing on the rendering thread (the dead selection's
// record is kept until the next prepare), and the new one is read.
TEST (GlobalModNode, ChoosingAnotherModulatorAfterTheSelectedOneWasDeletedCallsNoHeapFunction)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";
#else
    GlobalModulators gms;
    SynthNetwork s ("core.global_mod", [&] (SynthNetwork& f) { gms.addTo (f); });
    ASSERT_NE (s.node(), nullptr);
    auto& gm = s.object<GlobalMod>();
    auto* index = s.node()->getParameterFromName ("Index");

    index->setValueSync (1.0);
    s.render ({ noteOn (60, 0, 1) });
    ASSERT_EQ (gm.getSelectedModulator(), gms.cc);

    // Removes the modulator while the reader still has it selected. The reader must notice this by
    // itself and report no selection, not a dangling pointer.
    gms.container->getGlobalModulatorChain()->getHandler()->remove (gms.cc);
    gms.cc = nullptr;
    s.render();
    EXPECT_EQ (gm.getSelectedModulator(), nullptr);
    EXPECT_EQ (gm.getModulationValue (0), 0.0);

    // Changed before counting starts, so the count covers just the block rendered with the new
    // index.
    index->setValueSync (0.0);
    juce::AudioSampleBuffer out (2, 512);
    vantor::VantorEventBuffer events;
    // The count is compared as a difference, so earlier heap calls do not matter.
    const int before = vantor::test::getHeapOperationCount();

    {
        const vantor::test::ScopedCounting counting;
        out.clear();
        gms.container->renderNextBlockWithModulators (out, events);
        s.synth->renderNextBlockWithModulators (out, events);
    }

    EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
    EXPECT_EQ (gm.getSelectedModulator(), gms.velocity);
    EXPECT_TRUE (gm.isVoiceStartSelection());

    // The next prepare lets the kept record go and keeps the selection.
    s.synth->prepareToPlay (44100.0, 512);
    // Letting go of the old record must not disturb the selection made after it.
    EXPECT_EQ (gm.getSelectedModulator(), gms.velocity);
#endif
}

} // namespace nodalis::test
