// The script objects "GlobalRoutingManager" and "GlobalCable" in the
// product's processor with an interface script and two test tones: the
// cable reference's range and value path, its callbacks, the macro and
// module-attribute targets it attaches, a global modulator feeding a cable,
// the event data and the OSC callbacks, and a knob connected to a cable.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/LfoModulator.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/routing/GlobalCableTargets.h"
#include "scripting/objects/routing/GlobalRoutingObjects.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/objects/routing/GlobalCableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{

using ScriptingObjects::GlobalCableReference;

//==============================================================================
// Range setter, setValue input, what the cable holds and what getValue reads.
TEST (GlobalCableReference, TheInputRangeConvertsBothWays)
{
    struct Case
    {
        const char* setter;
        double input, normalised, read;
    };

    const Case cases[] = {
        { "", 0.3, 0.3, 0.3 },
        { "c.setRange(0, 100);", 150.0, 1.0, 100.0 },
        { "c.setRange(0, 100);", 25.0, 0.25, 25.0 },
        { "c.setRangeWithStep(0, 1, 0.25);", 0.3, 0.3, 0.3 },
        { "c.setRangeWithSkew(0, 1, 0.25);", 0.25, 0.5, 0.25 },
        { "c.setRangeWithSkew(0, 10, 20);", 5.0, 0.5, 5.0 },
        { "c.setRangeWithSkew(5, 5, 5);", 7.0, 0.0, 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setter);
        CableInstance f ("c.registerCallback(f, AsyncNotification);\n");
        f.runOk (juce::String (c.setter) + "c.setValue(" + juce::String (c.input) + ");");

        EXPECT_NEAR (f.cable().getValue(), c.normalised, 1.0e-9);
        EXPECT_NEAR ((double) f.eval ("c.getValueNormalised()"), c.normalised, 1.0e-9);
        const auto read = (double) f.eval ("c.getValue()");
        EXPECT_TRUE (std::isfinite (read));
        EXPECT_NEAR (read, c.read, 1.0e-6);

        // The callback hears the value in the input range (a float).
        if (c.normalised != 0.0)
        {
            ASSERT_TRUE (f.waitFor ([&] { return f.numCalls() == 1; })) << "the callback's call";
            EXPECT_NEAR ((double) f.global ("calls")[0], c.read, 1.0e-5);
        }
    }

    CableInstance f ("c.setRangeWithSkew(0, 1, 0.25);");
    EXPECT_NEAR (f.object<GlobalCableReference> ("c")->getInputRange().rng.skew, 0.5, 1.0e-12);
    f.runOk ("c.setRangeWithSkew(0, 10, 20);");
    EXPECT_EQ (f.object<GlobalCableReference> ("c")->getInputRange().rng.skew, 1.0);
    f.runOk ("c.setRange(0, 1);");
    EXPECT_TRUE (f.object<GlobalCableReference> ("c")->getInputRange().isIdentity());
}

// Bounds whose distance exceeds the largest double (a script's huge numbers,
// an infinity read as the largest double) still convert both ways to numbers.
TEST (GlobalCableReference, ARangeWiderThanADoubleStillGivesNumbers)
{
    for (const auto* setter : { "c.setRange(-1e308, 1e308);", "c.setRange(-1e308 * 10, 1e308 * 10);",
                                "c.setRangeWithSkew(-1e308, 1e308, 1e307);", "c.setRangeWithStep(-1e308, 1e308, 0.5);" })
    {
        SCOPED_TRACE (setter);
        CableInstance f ("c.registerCallback(f, AsyncNotification);\n");
        f.runOk (juce::String (setter) + "c.setValue(1e300);");

        const auto normalised = f.cable().getValue();
        EXPECT_GT (normalised, 0.0);
        EXPECT_LT (normalised, 1.0);

        f.cable().setValue (nullptr, 0.75);
        const auto read = (double) f.eval ("c.getValue()");
        EXPECT_TRUE (std::isfinite (read)) << read;
        EXPECT_GT (read, 0.0);

        ASSERT_TRUE (f.waitFor ([&] { return f.numCalls() >= 1; })) << "the callback's call";
        const auto heard = (double) f.global ("calls")[f.numCalls() - 1];
        EXPECT_TRUE (std::isfinite (heard)) << heard;
    }
}

TEST (GlobalCableReference, ReferencesShareTheCableAndOneWithoutCableIsInert)
{
    CableInstance f ("var d = rm.getCable(\"a\");\nvar same = c == d;\n");
    EXPECT_FALSE ((bool) f.global ("same"));
    EXPECT_EQ (f.object<GlobalCableReference> ("c")->getCable(), f.object<GlobalCableReference> ("d")->getCable());
    f.runOk ("d.setValue(0.6);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("c.getValue()"), 0.6);

    // Both references list their script target on the cable.
    EXPECT_EQ (f.targetIds().joinIntoString ("|"), "Interface.GlobalCable (Script Reference)|Interface.GlobalCable (Script Reference)");

    GlobalCableReference none (f.script, &f.manager(), nullptr);
    EXPECT_EQ (none.getValue(), 0.0);
    EXPECT_EQ (none.getValueNormalised(), 0.0);
    none.setValue (0.9);
    none.setValueNormalised (0.9);
    none.connectToMacroControl (0, true, false);
    EXPECT_EQ (none.getNumCallbacks(), 0);
    EXPECT_DOUBLE_EQ (f.cable().getValue(), 0.6);
}

//==============================================================================
TEST (GlobalCableReference, AsynchronousCallbacksCoalesceOnTheNextTick)
{
    CableInstance f ("c.registerCallback(f, AsyncNotification);\n");

    // Registered at 0: nothing to deliver.
    pumpFor (150);
    EXPECT_EQ (f.numCalls(), 0);

    // Ten values between two ticks (this thread runs the ticks): the last.
    for (int i = 1; i <= 10; ++i)
        f.cable().setValue (nullptr, i / 20.0);

    ASSERT_TRUE (f.waitFor ([&] { return f.numCalls() == 1; })) << "the coalesced call";
    EXPECT_NEAR ((double) f.global ("calls")[0], 0.5, 1.0e-6);

    // An unchanged value is not delivered again.
    f.cable().setValue (nullptr, 0.5);
    pumpFor (150);
    EXPECT_EQ (f.numCalls(), 1);

    // A callback registered while the cable holds 0.4 hears it once.
    f.cable().setValue (nullptr, 0.4);
    ASSERT_TRUE (f.waitFor ([&] { return f.numCalls() == 2; })) << "the first callback's second call";
    f.runOk ("var later = []; c.registerCallback(function(v) { later.push(v); }, false);");
    ASSERT_TRUE (f.waitFor ([&] { return f.global ("later").size() == 1; })) << "the new callback's call";
    EXPECT_NEAR ((double) f.global ("later")[0], 0.4, 1.0e-6);
    pumpFor (100);
    EXPECT_EQ (f.global ("later").size(), 1);

    // Without an editor, long after start-up, values still arrive.
    pumpFor (1100);
    f.cable().setValue (nullptr, 0.9);
    ASSERT_TRUE (f.waitFor ([&] { return f.numCalls() == 3; })) << "a call more than a second after start-up";
    EXPECT_NEAR ((double) f.global ("calls")[2], 0.9, 1.0e-6);
}

TEST (GlobalCableReference, SynchronousCallbacksNeedAnInlineFunction)
{
    CableInstance f ("var syncCalls = [];\n"
                     "inline function g(v) { syncCalls.push(v); }\n"
                     "var plain = [];\n"
                     "function h(v) { plain.push(v); }\n");

    f.runOk ("c.setValue(0.25);");
    f.runOk ("c.registerCallback(g, SyncNotification);");
    EXPECT_EQ (f.json ("syncCalls"), "[0.25]") << "called inside registerCallback";

    // setValue reaches the reference's own callbacks on the sending thread.
    f.runOk ("c.setValue(0.75);");
    EXPECT_EQ (f.json ("syncCalls"), "[0.25, 0.75]");
    f.cable().setValue (nullptr, 0.5);
    EXPECT_EQ (f.json ("syncCalls"), "[0.25, 0.75, 0.5]");

    // An ordinary function is listed but never called.
    f.runOk ("c.registerCallback(h, true);");
    f.runOk ("c.setValue(0.1);");
    pumpFor (100);
    EXPECT_EQ (f.json ("plain"), "[]");
    EXPECT_EQ (f.object<GlobalCableReference> ("c")->getNumCallbacks(), 2);
    EXPECT_TRUE ((bool) f.eval ("c.deregisterCallback(h)"));
    EXPECT_FALSE ((bool) f.eval ("c.deregisterCallback(h)"));

    // A value that is no function adds nothing; the name reads module id +
    // "." + the function's name.
    f.runOk ("c.registerCallback(5, false);");
    EXPECT_EQ (f.object<GlobalCableReference> ("c")->getNumCallbacks(), 1);
    EXPECT_TRUE (f.targetIds().contains ("Interface.g")) << f.targetIds().joinIntoString ("|");

    EXPECT_TRUE ((bool) f.eval ("c.deregisterCallback(g)"));
    f.runOk ("c.setValue(0.3);");
    EXPECT_EQ (f.json ("syncCalls"), "[0.25, 0.75, 0.5, 0.1]");
}

//==============================================================================
TEST (GlobalCableTargets, AMacroSlotFollowsTheCable)
{
    CableInstance f;
    f.macro (0).setValue (50.0f);

    // Registration delivers the cable's 0 at once.
    f.runOk ("c.connectToMacroControl(0, true, false);");
    EXPECT_EQ (f.macro (0).getCurrentValue(), 0.0f);
    ASSERT_EQ (f.kept<MacroCableTarget>().size(), 1);
    EXPECT_EQ (f.kept<MacroCableTarget>()[0]->getTargetId(), "Macro 1");

    f.runOk ("c.setValue(0.5);");
    EXPECT_FLOAT_EQ (f.macro (0).getCurrentValue(), 63.5f);

    // Without filtering a repeated value is set again.
    f.macro (0).setValue (10.0f);
    f.runOk ("c.setValue(0.5);");
    EXPECT_FLOAT_EQ (f.macro (0).getCurrentValue(), 63.5f);

    // With filtering it is not.
    f.runOk ("c.connectToMacroControl(0, true, true);");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 1) << "the new target replaced the old one";
    f.macro (0).setValue (10.0f);
    f.runOk ("c.setValue(0.5);");
    EXPECT_FLOAT_EQ (f.macro (0).getCurrentValue(), 10.0f);

    // macroIsTarget false changes nothing; -1 removes all and adds none.
    f.runOk ("c.connectToMacroControl(1, false, false);");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 1);
    f.runOk ("c.connectToMacroControl(2, true, false);");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 2);
    f.runOk ("c.connectToMacroControl(-1, true, false);");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 0);

    // The targets outlive the reference that made them.
    f.runOk ("c.connectToMacroControl(3, true, false); c = undefined;");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 1);
    f.cable().setValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (f.macro (3).getCurrentValue(), 127.0f);

    // There are eight slots: slot 9 sets nothing.
    f.runOk ("var e = rm.getCable(\"a\"); e.connectToMacroControl(-1, true, false);");
    f.runOk ("e.connectToMacroControl(8, true, false); e.setValue(0.25);");
    ASSERT_EQ (f.kept<MacroCableTarget>().size(), 1);
    EXPECT_EQ (f.kept<MacroCableTarget>()[0]->getTargetId(), "Macro 9");

    for (int i = 0; i < 8; ++i)
        EXPECT_NE (f.macro (i).getCurrentValue(), 31.75f) << i;
}

TEST (GlobalCableTargets, AModuleAttributeFollowsTheCableThroughItsRange)
{
    CableInstance f;

    f.runOk ("c.connectToModuleParameter(\"Sine\", \"Gain\", { \"MinValue\": 20, \"MaxValue\": 20000 });");
    ASSERT_EQ (f.kept<ProcessorParameterTarget>().size(), 1);
    EXPECT_EQ (f.kept<ProcessorParameterTarget>()[0]->getTargetId(), "Sine::Gain");
    f.runOk ("c.setValue(0.5);");
    EXPECT_FLOAT_EQ (f.gain(), 10010.0f);

    // A minimum above the maximum inverts the range.
    f.runOk ("c.connectToModuleParameter(\"Sine\", \"Gain\", { \"MinValue\": 1, \"MaxValue\": 0 });");
    ASSERT_EQ (f.kept<ProcessorParameterTarget>().size(), 1);
    f.runOk ("c.setValue(0.25);");
    EXPECT_FLOAT_EQ (f.gain(), 0.75f);

    // Equal bounds widen the maximum by 0.01.
    f.runOk ("c.connectToModuleParameter(\"Sine\", 0, { \"MinValue\": 0.5, \"MaxValue\": 0.5 });");
    ASSERT_EQ (f.kept<ProcessorParameterTarget>().size(), 1);
    EXPECT_NEAR (f.kept<ProcessorParameterTarget>()[0]->range.rng.end, 0.51, 1.0e-9);

    // Smoothing times that are no positive finite number apply at once.
    for (const auto* time : { "-50", "Math.sqrt(-1)" })
    {
        SCOPED_TRACE (time);
        f.runOk (juce::String ("c.connectToModuleParameter(\"Sine\", \"Gain\", { \"SmoothingTime\": ") + time + " });");
        f.runOk ("c.setValue(0.4);");
        EXPECT_FLOAT_EQ (f.gain(), 0.4f);
    }

    // An unknown module or name changes nothing; an empty id with -1
    // removes every attribute target of the cable.
    f.runOk ("c.connectToModuleParameter(\"Sine2\", \"Gain\", {});");
    f.runOk ("c.connectToModuleParameter(\"Nope\", \"Gain\", {});");
    f.runOk ("c.connectToModuleParameter(\"Sine\", \"Nope\", {});");
    EXPECT_EQ (f.kept<ProcessorParameterTarget>().size(), 1) << "the Sine target went with the unknown name's -1";
    f.runOk ("c.connectToModuleParameter(\"Sine\", \"Gain\", {});");
    EXPECT_EQ (f.kept<ProcessorParameterTarget>().size(), 2);
    f.runOk ("c.connectToModuleParameter(\"\", -1, {});");
    EXPECT_EQ (f.kept<ProcessorParameterTarget>().size(), 0);
}

TEST (GlobalCableTargets, SmoothingCountsStepsInTheModulesControlPeriod)
{
    CableInstance f;

    // Made before the module is prepared: values apply at once until then.
    f.runOk ("c.connectToModuleParameter(\"Sine\", \"Gain\", { \"SmoothingTime\": 100 });");
    auto* target = f.kept<ProcessorParameterTarget>()[0];
    EXPECT_EQ (target->getNumSteps(), 0);
    f.runOk ("c.setValue(0.3);");
    EXPECT_FLOAT_EQ (f.gain(), 0.3f);

    f.processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (target->getNumSteps(), 9) << "round (100 / (1000 / 86.13))";

    // Ten steps: each delivered value applies the current one, then moves
    // it a tenth of the way (0 ... 1 from a current 0).
    f.runOk ("c.setValue(0); c.connectToModuleParameter(\"Sine\", \"Gain\", { \"SmoothingTime\": 116.1 });");
    target = f.kept<ProcessorParameterTarget>()[0];
    ASSERT_EQ (target->getNumSteps(), 10);

    std::vector<float> applied;

    for (int i = 0; i < 3; ++i)
    {
        f.cable().setValue (nullptr, 1.0);
        applied.push_back (f.gain());
    }

    EXPECT_NEAR (applied[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (applied[1], 0.1f, 1.0e-6f);
    EXPECT_NEAR (applied[2], 0.19f, 1.0e-6f);

    // Prepared again at another rate and block size: the steps follow.
    f.processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (target->getNumSteps(), 22) << "round (116.1 / (1000 * 256 / 48000))";
}

TEST (GlobalCableTargets, AttributeFortyIsAnnouncedInTheSecondAttributeSender)
{
    TreeTestController mc;
    TestModule m (&mc, "Big", 64);

    RecordingSlotListener raw (mc.getRootDispatcher(), nullptr);

    const uint8_t secondAttributeSender = dispatch::library::Processor::attributeSender + 1;
    ASSERT_TRUE (raw.connectToSingleSlot (m.getDispatcher(), secondAttributeSender, 8, dispatch::sendNotificationSync));

    ProcessorParameterTarget target (&m, 40, {}, 0.0);
    EXPECT_EQ (target.getTargetId(), "Big::P40");
    target.sendValue (0.5);
    EXPECT_EQ (m.getAttribute (40), 0.5f);

    ASSERT_TRUE (pumpUntil ([&] { return ! raw.events.empty(); }, 5000)) << "the change of attribute 40";
    EXPECT_EQ (raw.events[0].senderIndex, secondAttributeSender);
    EXPECT_TRUE (raw.events[0].bits.isBitSet (8));
}

TEST (GlobalCableTargets, ADeletedModuleIgnoresValues)
{
    CableInstance f;
    auto module = std::make_unique<SineSynth> (f.processor.get(), "Loose", 1);
    ProcessorParameterTarget target (module.get(), ModulatorSynth::Gain, {}, 0.0);
    target.sendValue (0.5);
    EXPECT_FLOAT_EQ (module->getAttribute (ModulatorSynth::Gain), 0.5f);

    module.reset();
    target.sendValue (0.7);
    EXPECT_EQ (target.getModule(), nullptr);
}

//==============================================================================
TEST (GlobalCableReference, AGlobalModulatorFeedsTheCable)
{
    CableInstance f;
    auto& container = addGenerator<GlobalModulatorContainer> (*f.processor, "Global", 16);
    auto* lfo = dynamic_cast<LfoModulator*> (addByType (container.getGlobalModulatorChain(), "LFO", "LFO"));
    ASSERT_NE (lfo, nullptr);
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);

    f.runOk ("c.connectToGlobalModulator(\"LFO\", true);");
    EXPECT_EQ (container.getNumCableConnections (1), 1);

    // An id outside a container changes nothing.
    f.runOk ("c.connectToGlobalModulator(\"Sine\", true); c.connectToGlobalModulator(\"Nope\", true);");
    EXPECT_EQ (container.getNumCableConnections (0) + container.getNumCableConnections (1) + container.getNumCableConnections (2), 1);

    f.processor->prepareToPlay (44100.0, 512);
    juce::AudioSampleBuffer audio (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
    {
        f.processor->processBlock (audio, midi);
        EXPECT_NEAR (f.cable().getValue(), (double) lfo->getLastValue(), 1.0e-6) << "block " << i;
    }

    f.runOk ("c.connectToGlobalModulator(\"LFO\", false);");
    EXPECT_EQ (container.getNumCableConnections (1), 0);
}

//==============================================================================
TEST (GlobalRoutingManagerReference, EventDataSharesRecordsByEventModulo1024)
{
    CableInstance f;
    f.runOk ("rm.setEventData(5, 2, 0.5);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("rm.getEventData(5, 2)"), 0.5);
    EXPECT_TRUE (f.eval ("rm.getEventData(1029, 2)").isVoid());
    EXPECT_TRUE (f.eval ("rm.getEventData(7, 2)").isVoid());

    f.runOk ("rm.setEventData(1029, 2, 0.25);");
    EXPECT_TRUE (f.eval ("rm.getEventData(5, 2)").isVoid());
    EXPECT_DOUBLE_EQ ((double) f.eval ("rm.getEventData(1029, 2)"), 0.25);

    f.runOk ("rm.setEventData(9, 18, 0.75);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("rm.getEventData(9, 2)"), 0.75);

    f.runOk ("rm.setEventData(0, 3, 0.5);");
    EXPECT_TRUE (f.eval ("rm.getEventData(0, 3)").isVoid());

    // Every call makes a new object on the one manager.
    f.runOk ("var rm2 = Engine.getGlobalRoutingManager();");
    EXPECT_DOUBLE_EQ ((double) f.eval ("rm2.getEventData(9, 2)"), 0.75);
    EXPECT_FALSE ((bool) f.eval ("rm == rm2"));
}

TEST (GlobalRoutingManagerReference, OSCMessagesReachTheScriptCallbacks)
{
    juce::DatagramSocket target (false), out (false);
    ASSERT_TRUE (target.bindToPort (0, "127.0.0.1"));

    CableInstance f ("var osc = [];\nvar errors = [];\nvar marks = 0;\n"
                     "function onFilter(sub, v) { osc.push([sub, v]); }\n"
                     "function onMark(sub, v) { marks++; }\n"
                     "function onError(e) { errors.push(e); }\n");

    // Before a connection the callbacks wait with "/*".
    f.runOk ("rm.addOSCCallback(\"/filter\", onFilter);");
    const auto connectCode = "var connected = rm.connectToOSC({ \"Domain\": \"/synth\", \"SourceURL\": \"127.0.0.1\", \"SourcePort\": 0, "
                             "\"TargetURL\": \"127.0.0.1\", \"TargetPort\": " + juce::String (target.getBoundPort()) + " }, onError);";
    f.runOk (connectCode);
    EXPECT_FALSE ((bool) f.global ("connected")) << "connectToOSC always answers false";
    f.runOk ("rm.addOSCCallback(\"/mark/\", onMark);");

    const auto port = f.manager().getOSCReceiverPort();
    ASSERT_GT (port, 0);
    juce::OSCSender peer;
    ASSERT_TRUE (peer.connectToSocket (out, "127.0.0.1", port));

    // Messages are handled in order: once a mark arrived, everything sent
    // before it was.
    int expectedMarks = 0;
    const auto sync = [&]
    {
        peer.send ("/synth/mark", 1.0f);
        ++expectedMarks;
        return f.waitFor ([&] { return (int) f.global ("marks") == expectedMarks; });
    };

    peer.send ("/synth/filter", 0.25f);
    peer.send (juce::OSCMessage (juce::OSCAddressPattern ("/synth/filter"), (juce::int32) 1, juce::String ("a")));
    peer.send ("/synth/f*");
    peer.send (juce::OSCMessage (juce::OSCAddressPattern ("/synth/filter")));
    ASSERT_TRUE (sync()) << "the mark message";
    EXPECT_EQ (f.json ("osc"), "[[\"/filter\", 0.25], [\"/filter\", [1, \"a\"]]]");

    // The receiver's errors (a text for a cable) reach the error function.
    ASSERT_TRUE (f.waitFor ([&] { return f.global ("errors").size() >= 1; })) << "the receiver's error";
    EXPECT_TRUE (f.global ("errors")[0].toString().startsWith ("Illegal OSC type")) << f.json ("errors");

    EXPECT_TRUE ((bool) f.eval ("rm.removeOSCCallback(\"/filter\")"));
    EXPECT_FALSE ((bool) f.eval ("rm.removeOSCCallback(\"/filter\")"));
    peer.send ("/synth/filter", 0.5f);
    ASSERT_TRUE (sync()) << "the mark after the removal";
    EXPECT_EQ (f.global ("osc").size(), 2);

    // An address that is no pattern raises the format error's text; a value
    // of no OSC type raises its own text.
    juce::String formatError;

    try
    {
        juce::OSCAddressPattern ("/synth/a#b");
    }
    catch (const juce::OSCFormatError& e)
    {
        formatError = e.description;
    }

    ASSERT_TRUE (formatError.isNotEmpty());
    const auto bad = f.run ("rm.addOSCCallback(\"/a#b\", onFilter);");
    EXPECT_TRUE (bad.failed());
    EXPECT_TRUE (bad.getErrorMessage().contains (formatError)) << bad.getErrorMessage();

    const auto illegal = f.run ("rm.sendOSCMessage(\"/x\", {});");
    EXPECT_TRUE (illegal.failed());
    EXPECT_TRUE (illegal.getErrorMessage().contains ("illegal var type for OSC data")) << illegal.getErrorMessage();
    EXPECT_TRUE ((bool) f.eval ("rm.sendOSCMessage(\"/x\", 0.5)"));
}

//==============================================================================
TEST (GlobalCableReference, AKnobSendsItsValueToItsCable)
{
    CableInstance f ("var k = Content.addKnob(\"K\", 0, 0);\n"
                     "k.set(\"processorId\", \"GlobalCable\");\n"
                     "k.set(\"parameterId\", \"level\");\n"
                     "var lc = rm.getCable(\"level\");\n"
                     "var heard = [];\n"
                     "inline function onLevel(v) { heard.push(v); }\n"
                     "lc.registerCallback(onLevel, SyncNotification);\n");

    auto* knob = f.object<ScriptingApi::Content::ScriptComponent> ("k");
    ASSERT_NE (knob, nullptr);
    EXPECT_TRUE (knob->isConnectedToGlobalCable());
    EXPECT_TRUE (f.targetIds ("level").contains ("Control: Interface.K")) << f.targetIds ("level").joinIntoString ("|");

    // Moving the knob: the cable's other targets hear it.
    f.script->setAttribute (0, 0.3f, dispatch::sendNotificationSync);
    EXPECT_NEAR (f.cable ("level").getValue(), 0.3, 1.0e-6);
    const auto heard = f.global ("heard");
    ASSERT_GE (heard.size(), 2);
    EXPECT_NEAR ((double) heard[heard.size() - 1], 0.3, 1.0e-6) << f.json ("heard");

    f.script->setAttribute (0, std::numeric_limits<float>::quiet_NaN(), dispatch::sendNotificationSync);
    EXPECT_EQ (f.cable ("level").getValue(), 0.0);

    // The knob does not follow a value set elsewhere.
    f.cable ("level").setValue (nullptr, 0.8);
    EXPECT_NE ((double) knob->getValue(), 0.8);

    // A module id deletes the connection, which leaves the cable.
    f.runOk ("k.set(\"processorId\", \"Sine\");");
    EXPECT_FALSE (knob->isConnectedToGlobalCable());
    EXPECT_FALSE (f.targetIds ("level").contains ("Control: Interface.K"));
}

} // namespace vantor::test
