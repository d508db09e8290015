// The Synth object's clock speed, macro control and key queries as scripts
// call them, the failures a script learns of (the call's script error,
// located in the console), the front-interface flag and the deferred
// callbacks' thread.

#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "scripting/content/ScriptingContent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingApi::Synth;
using P = JavascriptMidiProcessor;

// The script error a call raised (empty when it raised none).
juce::String failureOf (const std::function<void()>& call)
{
    // A failing call throws its error as a juce::String, so just that type is caught. An exception
    // of another type passes through and fails the test instead of being taken for a script error.
    try
    {
        call();
    }
    catch (const juce::String& text)
    {
        // An empty result stands for a call that succeeded, so an error thrown with no text gets a
        // placeholder here. Without it such a failure would compare equal to success.
        return text.isEmpty() ? juce::String ("(an empty error)") : text;
    }

    return {};
}

} // namespace

TEST (SynthKeysClockMacros, ClockSpeedMacrosAndKeyQueriesAnswerAsTheScriptAsks)
{
    SynthRig rig;

    // A Synth whose owner is the container (the macros' owner); the rig's
    // own is bound to the sine, which is no container.
    Synth::Ptr onChain = new Synth (rig.module, nullptr, &rig.root);
    // Macro data counts from 0 while scripts count from 1, so index 7 is the macro that
    // setMacroControl (8, ...) moves.
    auto* eighth = rig.root.getMacroControlData (7);
    ASSERT_NE (eighth, nullptr);
    // The parameter's range is 0 to 1, so a macro value of 64 out of 127 should set the gain to 64
    // / 127, about 0.504. One of the cases below checks exactly that.
    eighth->addParameter (rig.sine, ModulatorSynth::Gain, "Gain", juce::NormalisableRange<double> (0.0, 1.0), false);
    // The gain starts at 1.0, so that the 0.504 expected later can only come from the macro having
    // moved it.
    rig.sine->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);

    const auto clock = [&] { return rig.sine->getClockGrid(); };
    // Joins the eight macro values into one string, so a single comparison shows both the value
    // that moved and that the other seven stayed at 0.
    const auto macros = [&]
    {
        juce::String s;

        for (int i = 0; i < 8; ++i)
            s << rig.root.getMacroControlData (i)->getCurrentValue() << " ";

        return s.trimEnd();
    };

    // The calls and checks are closures over the one rig above. A case therefore starts from the
    // state the case before it left behind.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* failure; // "" when the call succeeds
        std::function<bool()> holds;
    };

    // The order of the rows matters. The row for 0 leaves the grid off, which the refused speeds 3
    // and -4 then expect to find unchanged, and the 127 that the row for 300 leaves is what the
    // refused macro calls are compared with. The stored codes fit log2 (speed) - 2: 16 gives 4 - 2
    // = 2, 1 gives 0 - 2 = -2 and 32 gives 5 - 2 = 3.
    const Case cases[] = {
        { "setClockSpeed (16) stores code 2", [&] { rig.call ("setClockSpeed", { 16 }); }, "", [&] { return clock() == 2; } },
        { "setClockSpeed (1) stores code -2", [&] { rig.call ("setClockSpeed", { 1 }); }, "", [&] { return clock() == -2; } },
        { "setClockSpeed (32) stores code 3", [&] { rig.call ("setClockSpeed", { 32 }); }, "", [&] { return clock() == 3; } },
        { "setClockSpeed (0) switches the grid off", [&] { rig.call ("setClockSpeed", { 0 }); }, "",
          [&] { return clock() == ModulatorSynth::noClockGrid; } },
        { "setClockSpeed (3) changes nothing", [&] { rig.call ("setClockSpeed", { 3 }); }, "Unknown clockspeed. Use 1,2,4,8,16 or 32",
          [&] { return clock() == ModulatorSynth::noClockGrid; } },
        { "setClockSpeed (-4) changes nothing", [&] { rig.call ("setClockSpeed", { -4 }); }, "Unknown clockspeed. Use 1,2,4,8,16 or 32",
          [&] { return clock() == ModulatorSynth::noClockGrid; } },
        { "setMacroControl (8, 64) moves the eighth macro and its parameter",
          [&] { callApiMethod (*onChain, "setMacroControl", { 8, 64 }); }, "",
          [&] { return macros() == "0 0 0 0 0 0 0 64" && std::abs (rig.sine->getAttribute (ModulatorSynth::Gain) - 64.0f / 127.0f) < 1.0e-6f; } },
        { "setMacroControl (8, 300) is limited to 127", [&] { callApiMethod (*onChain, "setMacroControl", { 8, 300 }); }, "",
          [&] { return macros() == "0 0 0 0 0 0 0 127"; } },
        { "setMacroControl (0, 64) changes nothing", [&] { callApiMethod (*onChain, "setMacroControl", { 0, 64 }); },
          "macroIndex must be between 1 and 8!", [&] { return macros() == "0 0 0 0 0 0 0 127"; } },
        { "setMacroControl (9, 64) changes nothing", [&] { callApiMethod (*onChain, "setMacroControl", { 9, 64 }); },
          "macroIndex must be between 1 and 8!", [&] { return macros() == "0 0 0 0 0 0 0 127"; } },
        { "setMacroControl on an owner that is no container changes nothing", [&] { rig.call ("setMacroControl", { 1, 64 }); },
          "setMacroControl() can only be called on ModulatorSynthChains", [&] { return macros() == "0 0 0 0 0 0 0 127"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // This line is what makes the call, so it has to stand before the check of the state the
        // call leaves.
        EXPECT_EQ (failureOf (c.call), juce::String (c.failure));
        EXPECT_TRUE (c.holds());
    }
}

TEST (SynthKeysClockMacros, TheKeyQueriesFollowTheEventsThatReachTheProcessor)
{
    SynthRig rig;
    auto& synth = *rig.module->synth;
    // The queries go through the method table as a script's would, while the key events below are
    // handed straight to updateKeyState, with no block rendered.
    const auto keys = [&] { return (int) rig.call ("getNumPressedKeys"); };
    const auto down = [&] (int n) { return (bool) rig.call ("isKeyDown", { n }); };
    const auto legato = [&] { return (bool) rig.call ("isLegatoInterval"); };

    EXPECT_EQ (keys(), 0);
    EXPECT_TRUE (legato()) << "no key held is no single key";

    synth.updateKeyState (noteOnAt (60, 1, 0));
    EXPECT_TRUE (down (60));
    EXPECT_EQ (keys(), 1);
    // Exactly one held key is the case that answers false. The answer is true with 0 keys above
    // and with 2 keys below.
    EXPECT_FALSE (legato());

    synth.updateKeyState (noteOnAt (64, 2, 0));
    EXPECT_EQ (keys(), 2);
    EXPECT_TRUE (legato());

    // Numbers outside 0 to 127 name no key, and the query answers false for them instead of
    // raising an error.
    for (const int outside : { -1, 128, 200 })
        EXPECT_FALSE (down (outside)) << outside;

    // A host's note byte above 127 (its top bit set) is no key: the note-on
    // of byte 200 marks no key 72 and the note-off of byte 188 leaves key 60
    // held, though both still count.
    const std::uint8_t wideOn[] = { 0x90, 200, 100 }, wideOff[] = { 0x80, 188, 0 };
    // Without its top bit, byte 200 would be 200 - 128 = 72 and byte 188 would be 188 - 128 = 60.
    // That is why keys 72 and 60 are the ones asked about, while the count goes from 2 to 3 and
    // back to 2.
    synth.updateKeyState (VantorEvent::fromRawMidi (wideOn, 3, 0.0));
    EXPECT_FALSE (down (72)) << "key 72 was never pressed";
    EXPECT_EQ (keys(), 3);
    synth.updateKeyState (VantorEvent::fromRawMidi (wideOff, 3, 0.0));
    EXPECT_TRUE (down (60)) << "key 60 is still held";
    EXPECT_EQ (keys(), 2);

    // A note that playNote makes is artificial: it changes nothing.
    rig.module->onEvent = [&] (VantorEvent&) { rig.call ("playNote", { 67, 100 }); };
    auto made = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (50, 0, 3) }));
    // The note made by playNote can be in the rendered block or still wait among the chain's
    // delayed events, so both lists are searched.
    const auto later = rig.delayed();
    made.insert (made.end(), later.begin(), later.end());
    int numArtificial = 0;

    for (const auto& e : made)
    {
        // The host's own note 50 is in the list as well and is passed over, since the made note is
        // the one whose effect on the keys is tested.
        if (! e.isArtificial())
            continue;

        ASSERT_EQ (e.getNoteNumber(), 67);
        synth.updateKeyState (e);
        ++numArtificial;
    }

    // Guards the checks that follow: had no artificial note turned up, the loop would have fed
    // nothing to updateKeyState and the unchanged count would prove nothing.
    ASSERT_EQ (numArtificial, 1) << "the note playNote made";

    EXPECT_EQ (keys(), 2);
    EXPECT_FALSE (down (67));

    synth.updateKeyState (noteOffAt (60, 1, 0));
    synth.updateKeyState (noteOffAt (64, 2, 0));
    // The second note-off for key 64 finds no key held. The count goes 2, 1, 0 and then stays at 0
    // instead of reaching -1.
    synth.updateKeyState (noteOffAt (64, 2, 0));
    EXPECT_EQ (keys(), 0) << "a note-off with no key held leaves the count at 0";
    EXPECT_FALSE (down (60));
}

TEST (SynthKeysClockMacros, TheSustainPedalFollowsController64AsAScriptReadsIt)
{
    ScriptProcessorFixture f;
    // The variables start at -1, a value no callback writes to pedal or sixty and no count can
    // have, so a callback that did not run shows up as a failed comparison.
    f.setCallback (P::onInit, "var pedal = -1;\nvar keys = -1;\nvar sixty = -1;");
    f.setCallback (P::onController, "pedal = Synth.isSustainPedalDown() ? 1 : 0;");
    f.setCallback (P::onNoteOn, "keys = Synth.getNumPressedKeys();\nsixty = Synth.isKeyDown(60) ? 1 : 0;");
    ASSERT_TRUE (f.compile().r.wasOk());
    startEngine (f.mc);

    struct Case
    {
        int value, pedal;
    };

    // The pedal counts as down above 64, not at 64: 65 answers 1 and 64 answers 0. The expected
    // answers alternate, so a callback that was missed would leave the previous answer behind and
    // fail.
    for (const auto c : { Case { 65, 1 }, Case { 64, 0 }, Case { 127, 1 }, Case { 0, 0 } })
    {
        f.render ({ VantorEvent (VantorEvent::Type::Controller, 64, (std::uint8_t) c.value, 1) });
        EXPECT_EQ (f.global ("pedal"), c.pedal) << "controller 64 at " << c.value;
    }

    // The count includes the key of the callback's own event.
    f.render ({ noteOnAt (60, 1, 0) });
    EXPECT_EQ (f.global ("keys"), 1);
    EXPECT_EQ (f.global ("sixty"), 1);
}

// What a script learns of a failed call: the compilation's error for onInit,
// the console's located line for a callback on the audio thread.
TEST (SynthKeysClockMacros, FailuresEndTheCallAsLocatedScriptErrors)
{
    {
        // This fixture lives in a scope of its own, so it is gone before the second one, which has
        // the same name, is built.
        ScriptProcessorFixture f;
        f.setCallback (P::onInit, "var after = 0;\nSynth.setMacroControl(1, 64);\nafter = 1;");
        const auto result = f.compile();
        ASSERT_TRUE (result.r.failed());
        // The failing call is the second line of the onInit text, and onInit has no function
        // header above it, so the line number is that of the text itself.
        EXPECT_TRUE (result.r.getErrorMessage().contains ("Line 2")) << result.r.getErrorMessage();
        EXPECT_TRUE (result.r.getErrorMessage().contains ("setMacroControl() can only be called on ModulatorSynthChains"))
            << result.r.getErrorMessage();
    }

    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var after = 0;");
    // The failing call comes first and the assignment after it, so the variable keeps its 0 if the
    // error really ends the callback there.
    f.setCallback (P::onNoteOn, "Synth.setClockSpeed(3);\nafter = 1;");
    ASSERT_TRUE (f.compile().r.wasOk());
    startEngine (f.mc);

    const auto reached = f.render ({ noteOnAt (60, 1, 0) });
    EXPECT_EQ (reached.size(), 1u) << "the event goes on as the script left it";
    EXPECT_EQ (f.global ("after"), 0) << "the call's error ends the callback";
    EXPECT_EQ (f.synth.getClockGrid(), ModulatorSynth::noClockGrid);
    EXPECT_FALSE (f.script->areDirectCallbacksStopped()) << "a script error stops no later callback";

    juce::String console;
    // The error's console line is waited for, not expected straight after the block. Each pass
    // replaces the text, so the string that ends the wait is the one the two checks below read.
    EXPECT_TRUE (pumpUntil ([&]
    {
        console = flushConsole (f.mc);
        return console.contains ("Unknown clockspeed");
    })) << "waited for the callback's error in the console: " << console;
    EXPECT_TRUE (console.contains ("Line 3")) << console; // the callback's body starts on its third line
    EXPECT_TRUE (console.contains ("Unknown clockspeed. Use 1,2,4,8,16 or 32")) << console;
}

TEST (SynthKeysClockMacros, AddToFrontMakesTheContentTheInterfaceAndItsUpdatesTickAgain)
{
    SynthRig rig;
    auto* content = rig.module->getScriptingContent();
    ASSERT_NE (content, nullptr);
    auto* dispatcher = content->getUpdateDispatcher();
    ASSERT_NE (dispatcher, nullptr);
    // The dispatcher is suspended first, so that a running timer after addToFront shows that the
    // call restarted it.
    dispatcher->suspend (true);
    ASSERT_EQ (rig.mc.findInterfaceScriptProcessor(), nullptr);

    rig.call ("addToFront", { true });
    EXPECT_EQ (rig.mc.findInterfaceScriptProcessor(), rig.module) << "the processor the editor shows";
    EXPECT_TRUE (dispatcher->isTimerRunning());
    EXPECT_EQ (dispatcher->getTimerInterval(), UpdateDispatcher::intervalMs);

    // Passing false takes the flag back, and the search for an interface processor then finds none
    // again.
    rig.call ("addToFront", { false });
    EXPECT_EQ (rig.mc.findInterfaceScriptProcessor(), nullptr);

    // A module that is no scripted MIDI processor: nothing happens.
    Synth::Ptr plain = new Synth (nullptr, nullptr, rig.sine);
    callApiMethod (*plain, "addToFront", { true });
    EXPECT_EQ (rig.mc.findInterfaceScriptProcessor(), nullptr);
}

// From a direct callback: the audio thread leaves the dispatcher's restart
// to the message thread, which carries it out within its next ticks.
TEST (SynthKeysClockMacros, AddToFrontOnTheAudioThreadStartsTheUpdatesFromTheMessageThread)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onNoteOn, "Synth.addToFront(true);");
    ASSERT_TRUE (f.compile().r.wasOk());
    auto* dispatcher = f.script->getScriptingContent()->getUpdateDispatcher();
    // Suspended before the audio thread exists, so the timer seen running at the end was started
    // by the script's call.
    dispatcher->suspend (true);
    startEngine (f.mc);

    std::thread audio ([&]
    {
        // The thread has to register before it renders. The script's call is then treated as
        // coming from the audio thread, which is the path under test.
        f.mc.getKillStateHandler().registerAudioThread();
        f.render ({ noteOnAt (60, 1, 0) });
    });
    audio.join();

    // The flag is already set once the thread has been joined, with no message handled in between.
    // The timer, on the other hand, needs the message loop and is waited for.
    EXPECT_TRUE (f.script->isFrontInterface());
    EXPECT_TRUE (pumpUntil ([&] { return dispatcher->isTimerRunning(); }))
        << "waited for the message thread to start the content's update dispatcher";
    EXPECT_EQ (dispatcher->getTimerInterval(), UpdateDispatcher::intervalMs);
}

namespace
{
// Records on which thread the script's onNoteOn last ran.
struct ThreadProbe : public ApiClass
{
    ThreadProbe() : ApiClass (0)
    {
        addFunction0 ("note", [] (juce::var& r, ApiClass*)
        {
            // The thread id is stored before the count goes up. The test waits for the count and
            // then reads the id, so the other order could let it read an old one.
            lastThread.store (std::this_thread::get_id());
            ++calls;
            r = juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override { return "Probe"; }

    // The processor makes the probe itself while registering its objects, and the test holds no
    // pointer to it. Static members let the test read the results through the type, but they keep
    // their values until they are reset.
    static inline std::atomic<std::thread::id> lastThread {};
    static inline std::atomic<int> calls { 0 };
};

struct ProbedProcessor : public JavascriptMidiProcessor
{
    using JavascriptMidiProcessor::JavascriptMidiProcessor;

    void registerApiObjects() override
    {
        // The base class registers its objects first, so the script keeps Synth, which its onInit
        // needs, and gains Probe on top.
        JavascriptMidiProcessor::registerApiObjects();
        getEngine()->registerApiObject (new ThreadProbe());
    }
};
} // namespace

TEST (SynthKeysClockMacros, DeferredCallbacksRunOffTheAudioThreadUntilTheyAreDirectAgain)
{
    ScriptTestController mc;
    SineSynth sine (&mc, "Sine", 8);
    // The chain is put together by hand in this test because the script has to be a
    // ProbedProcessor.
    auto* script = new ProbedProcessor (&mc, "Script");
    script->setOwnerSynth (&sine);
    sine.getMidiProcessorChain()->getHandler()->add (script, nullptr);
    sine.prepareToPlay (44100.0, 512);

    script->getCallbackDocument (P::onInit)->setTextNow ("Synth.deferCallbacks(true);");
    script->getCallbackDocument (P::onNoteOn)->setTextNow ("function onNoteOn()\n{\n\tProbe.note();\n}\n");

    // The optional stays empty until the compilation's callback has delivered a result, which
    // tells "not finished yet" apart from a failed compilation.
    std::optional<JavascriptProcessor::SnippetResult> compiled;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
    ASSERT_TRUE (pumpUntil ([&] { return compiled.has_value(); })) << "waited for the compilation";
    ASSERT_TRUE (compiled->r.wasOk()) << compiled->r.getErrorMessage();
    ASSERT_TRUE (script->isDeferredMode());
    startEngine (mc);

    // The count is static and is set to 0 here, so that the expected 1 and 2 below count just the
    // two notes of this test.
    ThreadProbe::calls.store (0);
    const auto renderingThread = std::this_thread::get_id();
    renderBlock (sine, 512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (ThreadProbe::calls.load(), 0) << "nothing ran inside the block";
    ASSERT_TRUE (pumpUntil ([&] { return ThreadProbe::calls.load() == 1; })) << "waited for the deferred onNoteOn";
    // The test's own thread renders the block and also pumps the messages. A different id means
    // that the deferred callback ran on neither of those paths but on another thread.
    EXPECT_NE (ThreadProbe::lastThread.load(), renderingThread);

    // deferCallbacks (false): the callbacks run inside the block again.
    {
        // The mode is changed from the test's thread and not by a script, so the script thread
        // pool's lock is held during the change to keep it apart from script work done under that
        // lock.
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        script->getSynthObject()->deferCallbacks (false);
    }

    renderBlock (sine, 512, { noteOnAt (62, 2, 0) });
    // Read straight after the block with no waiting, so the second call must have happened inside
    // renderBlock. The thread id below confirms it.
    EXPECT_EQ (ThreadProbe::calls.load(), 2);
    EXPECT_EQ (ThreadProbe::lastThread.load(), renderingThread);
}

} // namespace vantor::test
