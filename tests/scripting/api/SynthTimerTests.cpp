// The Synth object's timer methods: the generator's four timer slots that
// script MIDI processors take and give back, the deferred processor's own
// message-thread timer, and modules that are no MIDI processor.

#include "scripting/processors/JavascriptMasterEffect.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

using ScriptingApi::Synth;

// The script error that a call raised (empty for none).
template <class Call>
juce::String raisedBy (Call&& call)
{
    try
    {
        call();
    }
    catch (const juce::String& text)
    {
        return text;
    }

    return {};
}

// A further script processor in the rig's generator.
SynthTestModule& addModule (SynthRig& rig, const juce::String& id)
{
    auto* m = new SynthTestModule (&rig.mc, id);
    rig.chain().getHandler()->add (m, nullptr);
    m->makeObjects (rig.sine);
    return *m;
}

} // namespace

TEST (SynthTimers, ProcessorsTakeTheFirstFreeOfFourSlotsAndGiveItBack)
{
    SynthRig rig;

    std::vector<SynthTestModule*> modules { rig.module };

    for (int i = 1; i < 5; ++i)
        modules.push_back (&addModule (rig, "Script" + juce::String (i)));

    for (int i = 0; i < 4; ++i)
    {
        modules[(size_t) i]->call ("startTimer", { 0.5 });
        EXPECT_EQ (modules[(size_t) i]->getTimerIndex(), i);
        EXPECT_TRUE ((bool) modules[(size_t) i]->call ("isTimerRunning"));
        EXPECT_EQ ((double) modules[(size_t) i]->call ("getTimerInterval"), 0.5);
    }

    // A fifth gets none (the call's script error); the four keep theirs.
    EXPECT_EQ (raisedBy ([&] { modules[4]->call ("startTimer", { 0.5 }); }), "All 4 timers are used");
    EXPECT_EQ (modules[4]->getTimerIndex(), -1);
    EXPECT_FALSE ((bool) modules[4]->call ("isTimerRunning"));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.sine->getTimerInterval (i), 0.5) << i;

    // 0.1, then stopTimer: the slot is free, not running, interval 0.
    modules[1]->call ("startTimer", { 0.1 });
    EXPECT_EQ (rig.sine->getTimerInterval (1), 0.1);
    modules[1]->call ("stopTimer");
    EXPECT_FALSE ((bool) modules[1]->call ("isTimerRunning"));
    EXPECT_EQ ((double) modules[1]->call ("getTimerInterval"), 0.0);
    EXPECT_EQ (modules[1]->getTimerIndex(), -1);
    EXPECT_EQ (rig.sine->getFreeTimerSlot(), 1);

    // 0.003 takes a slot but schedules nothing: another may take it.
    modules[4]->call ("startTimer", { 0.003 });
    EXPECT_EQ (modules[4]->getTimerIndex(), 1);
    EXPECT_FALSE ((bool) modules[4]->call ("isTimerRunning"));
    EXPECT_EQ (rig.sine->getNextTimerCallTime (1), 0.0);
    EXPECT_EQ (rig.sine->getFreeTimerSlot(), 1);

    modules[1]->call ("startTimer", { 0.2 });
    EXPECT_EQ (modules[1]->getTimerIndex(), 1);
    EXPECT_TRUE ((bool) modules[1]->call ("isTimerRunning"));
}

TEST (SynthTimers, TheFirstCallFallsOneIntervalAfterTheCurrentEvent)
{
    SynthRig rig;

    rig.module->onEvent = [&] (VantorEvent&) { rig.call ("startTimer", { 0.25 }); };
    rig.renderBlock ({ playedNoteOn (60, 96) });

    const auto expected = rig.mc.getUptime() + 96.0 / SynthRig::rate + 0.25;
    EXPECT_NEAR (rig.sine->getNextTimerCallTime (0), expected, 1.0e-9);
}

TEST (SynthTimers, ADeferredProcessorRunsItsOwnMessageThreadTimer)
{
    SynthRig rig;
    rig.call ("startTimer", { 0.5 });
    ASSERT_EQ (rig.module->getTimerIndex(), 0);

    rig.call ("deferCallbacks", { true });
    rig.call ("startTimer", { 0.25 });

    EXPECT_TRUE (rig.module->juce::Timer::isTimerRunning());
    EXPECT_EQ (rig.module->juce::Timer::getTimerInterval(), 250);
    EXPECT_EQ ((double) rig.call ("getTimerInterval"), 0.25);
    EXPECT_TRUE ((bool) rig.call ("isTimerRunning"));
    EXPECT_EQ (rig.module->getTimerIndex(), -1) << "the slot it held is given back";
    EXPECT_EQ (rig.sine->getTimerInterval (0), 0.0);

    // Below a millisecond it runs every millisecond.
    rig.call ("startTimer", { 0.0001 });
    EXPECT_EQ (rig.module->juce::Timer::getTimerInterval(), 1);

    rig.call ("stopTimer");
    EXPECT_FALSE ((bool) rig.call ("isTimerRunning"));
    EXPECT_EQ ((double) rig.call ("getTimerInterval"), 0.0);
}

TEST (SynthTimers, ModulesThatAreNoMidiProcessorGetNoTimer)
{
    SynthRig rig;

    JavascriptMasterEffect fx (&rig.mc, "FX");
    Synth::Ptr synth = new Synth (&fx, nullptr, rig.sine);

    EXPECT_EQ (raisedBy ([&] { callApiMethod (*synth, "startTimer", { 0.5 }); }), "Timers only work in MIDI processors!");
    EXPECT_FALSE ((bool) callApiMethod (*synth, "isTimerRunning", {}));
    EXPECT_EQ ((double) callApiMethod (*synth, "getTimerInterval", {}), 0.0);
    callApiMethod (*synth, "stopTimer", {});

    for (int i = 0; i < ModulatorSynth::numTimers; ++i)
        EXPECT_EQ (rig.sine->getTimerInterval (i), 0.0) << i;
}

} // namespace vantor::test
