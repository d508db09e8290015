// The built-in MIDI scripts: their creation through the factories, the
// common event dispatch and restore, and each script's events in and out of
// the MIDI chain of a generator (blocks rendered on a thread the controller
// counts as an audio thread).

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/midi/hardcoded/ControllerScripts.h"
#include "modules/midi/hardcoded/NoteScripts.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/components/controls/ScriptTable.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Number, value and channel are narrowed to bytes, so callers pass MIDI values; channels count
// from 1.
VantorEvent controllerEvent (int number, int value, int channel = 1)
{
    return VantorEvent (Type::Controller, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel);
}

// A generator in the root chain with one built-in script in its MIDI chain,
// made through the chain's factory as a preset makes it.
struct ScriptRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    // The engine runs and the root is prepared before the generator is added. With the sampler
    // both pointers name the same object; with the sine generator the sampler pointer stays null,
    // which tells the helpers below that there are no groups.
    explicit ScriptRig (bool withSampler = false, int numGroups = 6)
    {
        startEngine (mc);
        root.prepareToPlay (rate, blockSize);

        if (withSampler)
        {
            auto* s = new ModulatorSampler (&mc, "Sampler", 4);
            root.getHandler()->add (s, nullptr);
            s->setRRGroupAmount (numGroups);
            generator = sampler = s;
        }
        else
        {
            generator = &mc.addSine ("Sine", 4);
        }
    }

    MidiProcessorChain& chain() { return *generator->getMidiProcessorChain(); }

    template <class T>
    T& add (const char* type, const juce::String& id = "Script")
    {
        // The type name is turned into the index the factory expects, so a test depends on the
        // name and not on its place in the list. The processor goes into the chain, and the
        // reference returned stays usable as long as the rig keeps it there.
        auto* f = chain().getFactoryType();
        auto* p = f->createProcessor (f->getTypeIndex (juce::Identifier (type)), id);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a reference.
        EXPECT_NE (dynamic_cast<T*> (p), nullptr) << type;
        chain().getHandler()->add (p, nullptr);
        return *dynamic_cast<T*> (p);
    }

    void onAudioThread (const std::function<void()>& work)
    {
        // Each call starts a new thread, registers it as an audio thread, does the work and joins
        // it. The work may therefore capture locals by reference, and what it wrote can be read as
        // soon as the call returns. Blocks never overlap, though successive ones run on different
        // threads.
        std::thread audio ([&]
        {
            mc.getKillStateHandler().registerAudioThread();
            work();
        });
        audio.join();
    }

    // One block through the chain; the events that leave it and are not
    // ignored, in order.
    std::vector<VantorEvent> render (std::initializer_list<VantorEvent> events = {}, int numSamples = blockSize)
    {
        // The scripts change this buffer in place: they flag events as ignored, alter them or add
        // new ones. So the result is read from the same buffer after the thread has ended, and the
        // flagged events are skipped.
        VantorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        onAudioThread ([&] { chain().renderNextEventBuffer (b, numSamples); });

        std::vector<VantorEvent> out;

        for (int i = 0; i < b.getNumUsed(); ++i)
            if (! b.getEvent (i).isIgnored())
                out.push_back (b.getEvent (i));

        return out;
    }

    // Declared first, because the root reference is taken from it and the constructor adds the
    // generator to its tree.
    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
    ModulatorSynth* generator = nullptr;
    ModulatorSampler* sampler = nullptr;
};

// The note-ons and note-offs of a block as "on 60 v100" / "off 60".
std::vector<juce::String> notesOf (const std::vector<VantorEvent>& events)
{
    // Other event types are left out, so a test that also sends controllers has to count those in
    // the rendered list itself. Velocity is shown for note-ons only.
    std::vector<juce::String> v;

    for (const auto& e : events)
    {
        if (e.getType() == Type::NoteOn)
            v.push_back ("on " + juce::String (e.getNoteNumber()) + " v" + juce::String (e.getVelocity()));
        else if (e.getType() == Type::NoteOff)
            v.push_back ("off " + juce::String (e.getNoteNumber()));
    }

    return v;
}

using Notes = std::vector<juce::String>;

// A script that counts its callbacks and what onControl heard.
class CountingScript : public HardcodedScriptProcessor
{
public:
    CountingScript (MainController* mc, ModulatorSynth* parent)
        : HardcodedScriptProcessor (mc, "Counting", parent)
    {
        // Runs onInit, so it belongs in this constructor's body: during a base constructor the
        // virtual call would not reach this class, and the counters below would not exist yet.
        initialise();
    }

    juce::Identifier getType() const override { return "CountingScript"; }

    // Runs at construction and again on every restore, with the same component names each time.
    void onInit() override
    {
        ++inits;
        addComponent ("ScriptSlider", "First", 0, 0, { { "min", 0 }, { "max", 10 } });
        addComponent ("ScriptButton", "Second", 0, 50);
    }

    void onNoteOn() override { record ("noteOn"); }
    void onNoteOff() override { record ("noteOff"); }
    void onController() override { record ("controller"); }
    void onAllNotesOff() override { record ("allNotesOff"); }
    void onTimer (int timestamp) override { record ("timer " + juce::String (timestamp)); }

    void onControl (ScriptComponent* c, const juce::var& value) override
    {
        controls.push_back (c->getName().toString() + "=" + value.toString());
    }

    // Notes whether the event still carried its ignored flag while the callback ran, which shows
    // on which side of the callback the flag was changed.
    void record (const juce::String& what)
    {
        calls.push_back (what + (currentEvent().isIgnored() ? " ignored" : ""));
    }

    int inits = 0;
    std::vector<juce::String> calls, controls;
};

//==============================================================================
TEST (HardcodedScripts, TheFactoryMakesEightTypesWithTheirTextsAndRefusesOtherIndexes)
{
    ScriptRig rig;
    // The factory is used on its own here, without a chain; it passes the generator on to what it
    // makes, which the owner checks below rely on.
    HardcodedScriptFactoryType factory (rig.generator);

    struct Case
    {
        int index;
        const char* type;
        const char* name;
        const char* description;
    };

    const Case cases[] = {
        { 4, "LegatoWithRetrigger", "Legato with Retrigger", "Enables monophonic mode and retriggers the pressed key if there was a key release. " },
        { 5, "CCSwapper", "CC Swapper", "Swaps two control change numbers." },
        { 6, "ReleaseTrigger", "Release Trigger", "Allows release trigger functionality with a time variant decrease of the velocity. " },
        { 7, "CC2Note", "MIDI CC to Note Generator", "deprecated" },
        { 8, "ChannelFilter", "MIDI Channel Filter", "Filters messages that do not fit the given channel." },
        { 9, "ChannelSetter", "MIDI Channel Setter", "Changes the MIDI channel of every incoming message." },
        { 10, "MidiMuter", "MidiMuter", "Mutes the incoming note-on messages, but leaves everything else through." },
        { 11, "Arpeggiator", "Arpeggiator", "A arpeggiator module" },
    };

    for (const auto& c : cases)
    {
        // These processors never enter a chain, so the test owns and deletes them.
        std::unique_ptr<Processor> p (factory.createProcessor (c.index, "S"));
        ASSERT_NE (p, nullptr) << c.index;
        EXPECT_EQ (p->getType().toString(), c.type);
        // The name is the type's display name, not the "S" given at creation.
        EXPECT_EQ (p->getName(), c.name);
        EXPECT_EQ (p->getDescription(), c.description);
        EXPECT_EQ (dynamic_cast<MidiProcessor&> (*p).getOwnerSynth(), rig.generator) << c.type;
        EXPECT_EQ (dynamic_cast<HardcodedScriptProcessor&> (*p).getSynthObject().getOwner(), rig.generator) << c.type;
    }

    // One below the first index, one above the last, and a negative one: each gives null and not a
    // neighbouring type.
    for (int index : { 3, 12, -1 })
        EXPECT_EQ (factory.createProcessor (index, "S"), nullptr) << index;

    // The MIDI processor factory hands index 5 on and lists the eight names
    // in its sub-menu after its own four.
    MidiProcessorFactoryType midi (rig.generator);
    std::unique_ptr<Processor> swapper (midi.createProcessor (5, "Swap"));
    ASSERT_NE (dynamic_cast<CCSwapper*> (swapper.get()), nullptr);
    EXPECT_EQ (dynamic_cast<MidiProcessor&> (*swapper).getOwnerSynth(), rig.generator);

    juce::PopupMenu menu;
    midi.fillTypeMenu (menu);
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray top;
    // A map also sorts by id, so the comparison below does not depend on the order in which the
    // menu shows its entries.
    std::map<int, juce::String> sub; // the menu lists them by name: here by id

    while (it.next())
    {
        top.add (it.getItem().text);

        // Only an entry that opens a sub-menu has one; plain entries give null here.
        if (auto* m = it.getItem().subMenu.get())
        {
            juce::PopupMenu::MenuItemIterator subIt (*m);

            while (subIt.next())
                sub[subIt.getItem().itemID] = subIt.getItem().text;
        }
    }

    EXPECT_EQ (top, juce::StringArray ({ "Script Processor", "Transposer", "MIDI Player", "Choke Group Processor", "Hardcoded Scripts" }));
    // The ids in the sub-menu are the same indexes the factory takes, 4 ... 11, so a chosen id can
    // be passed to createProcessor as it is.
    const std::map<int, juce::String> expectedScripts { { 4, "Legato with Retrigger" }, { 5, "CC Swapper" }, { 6, "Release Trigger" },
                                                        { 7, "MIDI CC to Note Generator" }, { 8, "MIDI Channel Filter" },
                                                        { 9, "MIDI Channel Setter" }, { 10, "MidiMuter" }, { 11, "Arpeggiator" } };
    EXPECT_EQ (sub, expectedScripts);
}

TEST (HardcodedScripts, ParameterNamesAreTheComponentsInContentOrder)
{
    ScriptRig rig;

    // The position of a name is its parameter index, and the tests below set attributes by these
    // numbers: for the release trigger 0 is "TimeAttenuate" and 1 is "Time". A component added in
    // another place would shift them.
    struct Case
    {
        const char* type;
        juce::StringArray names;
    };

    const Case cases[] = {
        { "LegatoWithRetrigger", {} },
        { "ReleaseTrigger", { "TimeAttenuate", "Time", "TimeTable" } },
        { "MidiMuter", { "ignoreButton", "fixStuckNotes" } },
        { "CCSwapper", { "FirstCC", "SecondCC" } },
        { "CC2Note", { "Bypass", "ccSelector" } },
        { "ChannelFilter", { "channelNumber", "mpeStart", "mpeEnd" } },
        { "ChannelSetter", { "channelNumber" } },
    };

    for (const auto& c : cases)
    {
        // The type name doubles as the id, so the scripts that gather in this one chain have
        // different ids.
        auto& p = rig.add<HardcodedScriptProcessor> (c.type, c.type);
        juce::StringArray names;

        for (int i = 0; i < p.getNumParameters(); ++i)
            names.add (p.getIdentifierForParameterIndex (i).toString());

        EXPECT_EQ (names, c.names) << c.type;
    }
}

TEST (HardcodedScripts, EventsAreDispatchedByTypeWithTheIgnoredFlagClearedFirst)
{
    ScriptRig rig;
    auto* script = new CountingScript (&rig.mc, rig.generator);
    rig.chain().getHandler()->add (script, nullptr);
    // Of the timer events the script should now take those with index 2 and leave the others
    // alone.
    script->setTimerIndex (2);

    // Arrives already flagged. The script must still get its callback, with the flag cleared
    // before it runs.
    auto ignoredNote = noteOnAt (60, 1, 0);
    ignoredNote.ignoreEvent (true);

    VantorEvent bend (Type::PitchBend, 0, 64, 1), touch (Type::Aftertouch, 60, 30, 1), allOff (Type::AllNotesOff, 0, 0, 1);
    VantorEvent program (Type::ProgramChange, 3, 0, 1);
    auto otherTimer = VantorEvent::createTimerEvent (1, 40);
    auto ownTimer = VantorEvent::createTimerEvent (2, 0);
    // A large timestamp, 0x0FFFFFF0 = 268435440, must reach onTimer unchanged.
    ownTimer.setTimestamp (0x0FFFFFF0);

    rig.onAudioThread ([&]
    {
        // Processed by reference, so that the flags can be read afterwards; the events of the
        // second loop are copies, where only the callbacks count.
        for (auto* e : { &ignoredNote, &otherTimer, &ownTimer })
            script->processEvent (*e);

        for (auto e : { noteOffAt (60, 1, 5), controllerEvent (1, 20), bend, touch, allOff, program })
            script->processEvent (e);
    });

    // Pitch bend and aftertouch arrive in onController, hence three entries for three different
    // types. The foreign timer and the program change cause no callback. No entry ends in
    // "ignored": the flag was gone before the note-on's callback, and the timer's callback did not
    // see the flag its event has afterwards.
    EXPECT_EQ (script->calls, (std::vector<juce::String> { "noteOn", "timer 268435440", "noteOff", "controller", "controller", "controller",
                                                           "allNotesOff" }));
    EXPECT_FALSE (ignoredNote.isIgnored());
    EXPECT_FALSE (otherTimer.isIgnored()) << "another module's timer event stays for it";
    EXPECT_TRUE (ownTimer.isIgnored());
}

TEST (HardcodedScripts, ARestoreRunsOnControlOncePerComponentInOrderAndAddsNothing)
{
    ScriptRig rig;
    auto* script = new CountingScript (&rig.mc, rig.generator);
    rig.chain().getHandler()->add (script, nullptr);

    script->setAttribute (0, 7.0f, dispatch::dontSendNotification);
    script->setAttribute (1, 1.0f, dispatch::dontSendNotification);
    const auto state = script->exportAsValueTree();

    // Not part of the chain; declared after the rig, so it is destroyed before the generator and
    // controller it points to.
    CountingScript copy (&rig.mc, rig.generator);
    EXPECT_EQ (copy.inits, 1);
    copy.restoreFromValueTree (state);

    EXPECT_EQ (copy.controls, (std::vector<juce::String> { "First=7.0", "Second=1.0" }));
    // One run at construction and one from the restore.
    EXPECT_EQ (copy.inits, 2);

    auto& release = rig.add<ReleaseTriggerScriptProcessor> ("ReleaseTrigger");
    const auto releaseState = release.exportAsValueTree();

    for (int i = 0; i < 3; ++i)
    {
        copy.restoreFromValueTree (state);
        release.restoreFromValueTree (releaseState);
    }

    // onInit has run five times for the copy, yet it has two components: a name that exists
    // already gets no second component.
    EXPECT_EQ (copy.getNumParameters(), 2);
    EXPECT_EQ (copy.getContent().getNumComponents(), 2);
    // Two calls from the first restore and two from each of the three in the loop: 2 + 3 * 2 = 8.
    EXPECT_EQ (copy.controls.size(), 8u);
    EXPECT_EQ (release.getNumParameters(), 3);
    EXPECT_EQ (release.getContent().getNumComponents(), 3);
    EXPECT_EQ (release.getNumMessageHolders(), 129);
}

//==============================================================================
TEST (LegatoWithRetrigger, PlaysOneKeyAtATimeAndTheReplacedOneAgainOnRelease)
{
    ScriptRig rig;
    rig.add<LegatoProcessor> ("LegatoWithRetrigger");

    // A, then B: B ends A.
    EXPECT_EQ (notesOf (rig.render ({ noteOnAt (60, 1, 0) })), (Notes { "on 60 v100" }));

    // A velocity other than A's 100, so that the retrigger below shows whose velocity it takes.
    auto b = noteOnAt (64, 2, 0);
    b.setVelocity (90);
    // The new note starts before the replaced one ends, within the same block.
    EXPECT_EQ (notesOf (rig.render ({ b })), (Notes { "on 64 v90", "off 60" }));

    // Releasing B ends it and plays A with B's velocity; releasing A then
    // ends A, and nothing follows.
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (64, 2, 0) })), (Notes { "off 64", "on 60 v90" }));
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (60, 1, 0) })), (Notes { "off 60" }));
    // An empty block, in case something was put off until later.
    EXPECT_EQ (notesOf (rig.render()), Notes {});

    // A, B, release A (forgets the retrigger), release B: silence.
    rig.render ({ noteOnAt (60, 3, 0) });
    rig.render ({ noteOnAt (64, 4, 0) });
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (60, 3, 0) })), (Notes { "off 60" })) << "it passes and plays nothing";
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (64, 4, 0) })), (Notes { "off 64" }));

    // Three keys: the newest released plays the second, then nothing.
    rig.render ({ noteOnAt (60, 5, 0) });
    rig.render ({ noteOnAt (62, 6, 0) });
    rig.render ({ noteOnAt (64, 7, 0) });
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (64, 7, 0) })), (Notes { "off 64", "on 62 v100" }));
    EXPECT_EQ (notesOf (rig.render ({ noteOffAt (62, 6, 0) })), (Notes { "off 62" }));
}

//==============================================================================
struct ReleaseTriggerRig : public ScriptRig
{
    // The base has built the generator and its chain by the time this initialiser adds the script.
    ReleaseTriggerRig() : script (add<ReleaseTriggerScriptProcessor> ("ReleaseTrigger")) {}

    // A linear table from 1 at 0 to 0 at 1.
    void useFallingTable()
    {
        // The script hands out its table under a more general type, hence the cast. The assertion
        // may be fatal here because the function returns nothing.
        auto* t = dynamic_cast<Table*> (script.getTable (0));
        ASSERT_NE (t, nullptr);
        t->setTablePoint (0, 0.0f, 1.0f, 0.5f);
        t->setTablePoint (1, 1.0f, 0.0f, 0.5f);
    }

    // A note held that many seconds: its note-on and note-off in one long
    // block (the uptime at an event counts its position); what leaves it.
    std::vector<VantorEvent> holdFor (VantorEvent on, double seconds)
    {
        // One second is 48000 samples. The block is one block size longer than the note-off's
        // position, so the note-off lies inside it.
        const auto length = (int) (seconds * rate);
        auto off = noteOffAt (on.getNoteNumber(), on.getEventId(), length);
        return render ({ on, off }, length + blockSize);
    }

    ReleaseTriggerScriptProcessor& script;
};

TEST (ReleaseTrigger, PlaysTheNoteAtItsReleaseWithTheNoteOnsVelocityOrTheTablesShare)
{
    ReleaseTriggerRig rig;

    // TimeAttenuate off: the note-on is swallowed, the release note is the
    // note-on at the note-off's time.
    auto on = noteOnAt (69, 1, 64);
    on.setVelocity (80);
    EXPECT_EQ (notesOf (rig.render ({ on })), Notes {});

    const auto released = rig.render ({ noteOffAt (69, 1, 200) });
    ASSERT_EQ (notesOf (released), (Notes { "on 69 v80" }));
    EXPECT_EQ (released[0].getTimestamp(), 200);

    // The script's own copy of the event it sent last. The swallowed note-on was flagged as
    // ignored, and this copy must not inherit that flag or the release note would be dropped.
    const auto held = rig.script.getReleaseMessage();
    EXPECT_FALSE (held.isArtificial());
    EXPECT_FALSE (held.isIgnored());

    // An artificial note-on keeps its flag in the release note.
    auto artificial = noteOnAt (70, 2, 0);
    artificial.setArtificial();
    rig.render ({ artificial });
    rig.render ({ noteOffAt (70, 2, 0) });
    EXPECT_TRUE (rig.script.getReleaseMessage().isArtificial());

    // TimeAttenuate on, Time 2 s, a table falling from 1 to 0: 1 s held is
    // half the velocity, 3 s held reads the table at 1 and plays nothing.
    rig.useFallingTable();
    rig.script.setAttribute (0, 1.0f, dispatch::dontSendNotification);
    rig.script.setAttribute (1, 2.0f, dispatch::dontSendNotification);

    // The note-on is at sample 64 and the note-off at 48000: 47936 samples are 0.9987 s, divided
    // by 2 s about 0.499. The falling table gives about 0.501, and 101 * 0.501 is about 50.6,
    // hence 50 with a tolerance of 1.
    on.setVelocity (101);
    const auto half = rig.holdFor (on, 1.0);
    EXPECT_NEAR (rig.script.getLastTimeRatio(), 0.5, 0.01);
    ASSERT_EQ (notesOf (half).size(), 1u);
    EXPECT_NEAR (half[0].getVelocity(), 50, 1);

    // Nearly 3 s over 2 s would be 1.5; the ratio stops at 1, where the table is 0, and a velocity
    // of 0 sends no note.
    EXPECT_EQ (notesOf (rig.holdFor (on, 3.0)), Notes {});
    EXPECT_EQ (rig.script.getLastTimeRatio(), 1.0);

    // Time 0: the ratio is 1 (the table's end), so nothing plays here.
    rig.script.setAttribute (1, 0.0f, dispatch::dontSendNotification);
    EXPECT_EQ (notesOf (rig.holdFor (on, 0.5)), Notes {});
    EXPECT_EQ (rig.script.getLastTimeRatio(), 1.0);

    // A note-off above 127 has no note-on to play.
    VantorEvent high (Type::NoteOff, 130, 0, 1);
    EXPECT_EQ (notesOf (rig.render ({ high })), Notes {});

    // The held seconds come first, then the "Time" value. A negative or NaN time cannot divide and
    // counts as run out, ratio 1; a negative held time counts as none, ratio 0.
    EXPECT_EQ (ReleaseTriggerScriptProcessor::timeRatio (1.0, -3.0), 1.0);
    EXPECT_EQ (ReleaseTriggerScriptProcessor::timeRatio (1.0, std::nan ("")), 1.0);
    EXPECT_EQ (ReleaseTriggerScriptProcessor::timeRatio (-1.0, 2.0), 0.0);
}

TEST (ReleaseTrigger, TimeAttenuateShowsAndHidesTheTimeControls)
{
    ReleaseTriggerRig rig;
    auto& content = rig.script.getContent();

    // Ends with the controls visible, which the audio thread part below starts from.
    for (bool on : { true, false, true })
    {
        rig.script.setAttribute (0, on ? 1.0f : 0.0f, dispatch::dontSendNotification);

        for (const char* name : { "Time", "TimeTable" })
            EXPECT_EQ ((bool) content.getComponentWithName (name)->getPropertyByName ("visible"), on) << name;
    }

    // A host's automation on an audio thread changes no property there: the
    // controls follow at the control-change updater's next tick on the
    // message thread, with the latest value.
    rig.onAudioThread ([&]
    {
        // Three changes before one tick: only the last, off, may take effect. The first alone
        // would give the same result, but the second would leave the controls visible.
        rig.script.setAttribute (0, 0.0f, dispatch::dontSendNotification);
        rig.script.setAttribute (0, 1.0f, dispatch::dontSendNotification);
        rig.script.setAttribute (0, 0.0f, dispatch::dontSendNotification);
    });

    // Read on the test's thread after the audio thread has ended and before a tick has run.
    for (const char* name : { "Time", "TimeTable" })
        EXPECT_TRUE ((bool) content.getComponentWithName (name)->getPropertyByName ("visible")) << name << " changed on the audio thread";

    // Called by hand in place of the timer, so that the test decides when the tick happens.
    rig.mc.getControlChangeUpdater()->timerCallback();

    for (const char* name : { "Time", "TimeTable" })
        EXPECT_FALSE ((bool) content.getComponentWithName (name)->getPropertyByName ("visible")) << name << " after the tick";

    // The table is the module's table 0, 480 x 100 at (140, 0).
    auto* table = content.getComponentWithName ("TimeTable");
    EXPECT_EQ (rig.script.getNumDataObjects (ostrin::ExternalData::DataType::Table), 1);
    EXPECT_EQ (table->getPosition(), juce::Rectangle<int> (140, 0, 480, 100));
    EXPECT_EQ (content.getContentHeight(), 100);
    EXPECT_EQ (content.getContentColour(), 0xff8c78c8u);
    EXPECT_EQ (content.getContentName(), "Release Trigger");
}

TEST (ReleaseTrigger, WithMpeTheReleaseTakesTheNoteOffsVelocity)
{
    ReleaseTriggerRig rig;
    // Held by reference, because the switch has to reach the controller's own data that the script
    // looks at.
    auto& mpe = rig.mc.getMidiControlAutomationHandler().getMPEData();
    mpe.setEnabled (true);

    rig.render ({ noteOnAt (69, 1, 0) });
    auto off = noteOffAt (69, 1, 0);
    // Differs from the note-on's 100, so the 33 in the result can only come from the note-off.
    off.setVelocity (33);
    EXPECT_EQ (notesOf (rig.render ({ off })), (Notes { "on 69 v33" }));

    // A note-off without a note-on hands the holder's empty event on, which
    // the Synth object refuses.
    auto lone = noteOffAt (50, 9, 0);
    // A velocity above 0, so that the silence comes from the empty event and not from a velocity
    // of 0.
    lone.setVelocity (40);
    EXPECT_EQ (notesOf (rig.render ({ lone })), Notes {});

    mpe.setEnabled (false);
}

//==============================================================================
TEST (MidiMuter, MutesNoteOnsAndLetsStuckNotesEndOnRequest)
{
    ScriptRig rig;
    auto& muter = rig.add<MuteAllScriptProcessor> ("MidiMuter");
    VantorEvent bend (Type::PitchBend, 0, 64, 1);

    for (bool fix : { false, true })
    {
        // Muting is switched off at the start of each round, so that key 60 sounds before the
        // muter is switched on again: it is the note that could get stuck.
        muter.setAttribute (0, 0.0f, dispatch::dontSendNotification);
        muter.setAttribute (1, fix ? 1.0f : 0.0f, dispatch::dontSendNotification);
        EXPECT_EQ (notesOf (rig.render ({ noteOnAt (60, 1, 0) })), (Notes { "on 60 v100" }));

        muter.setAttribute (0, 1.0f, dispatch::dontSendNotification);
        EXPECT_EQ (notesOf (rig.render ({ noteOnAt (62, 2, 0) })), Notes {}) << fix;
        // Without the second option the note-off is swallowed as well; with it the note begun
        // before muting gets its end.
        EXPECT_EQ (notesOf (rig.render ({ noteOffAt (60, 1, 0) })), fix ? Notes { "off 60" } : Notes {}) << fix;
        // A controller and a pitch bend pass whatever the options say.
        EXPECT_EQ (rig.render ({ controllerEvent (1, 5), bend }).size(), 2u) << fix;
    }
}

//==============================================================================
TEST (CCSwapper, SwapsTheTwoControllerNumbersOnly)
{
    ScriptRig rig;
    auto& swapper = rig.add<CCSwapper> ("CCSwapper");
    swapper.setAttribute (0, 1.0f, dispatch::dontSendNotification);
    swapper.setAttribute (1, 11.0f, dispatch::dontSendNotification);

    struct Case
    {
        VantorEvent in;
        // The number expected afterwards. The channel and the value must come through unchanged.
        int number;
    };

    // Pitch bend and aftertouch carry 1 and 11 in their number byte, the two numbers being
    // swapped, but report themselves as controllers 128 and 129. They must not be taken for the
    // real controllers 1 and 11.
    const Case cases[] = {
        { controllerEvent (1, 40, 3), 11 },
        { controllerEvent (11, 41, 3), 1 },
        { controllerEvent (7, 42, 3), 7 },
        { VantorEvent (Type::PitchBend, 1, 64, 3), 128 },
        { VantorEvent (Type::Aftertouch, 11, 20, 3), 129 },
    };

    for (const auto& c : cases)
    {
        const auto out = rig.render ({ c.in });
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].getControllerNumber(), c.number) << c.in.getControllerNumber();
        EXPECT_EQ (out[0].getType(), c.in.getType());
        EXPECT_EQ (out[0].getChannel(), 3);
        EXPECT_EQ (out[0].getControllerValue(), c.in.getControllerValue());

        if (c.in.getType() != Type::Controller)
        {
            // getControllerNumber gives a fixed number for these two types, so the byte itself is
            // compared here.
            EXPECT_EQ (out[0].getNoteNumber(), c.in.getNoteNumber());
        }
    }
}

//==============================================================================
struct CCToNoteRig : public ScriptRig
{
    explicit CCToNoteRig (int numGroups, bool withSampler = true)
        : ScriptRig (withSampler, numGroups),
          script (add<CCToNoteProcessor> ("CC2Note"))
    {
        // A fixed seed makes the drawn groups the same in each run. The attribute set next is
        // "ccSelector", so that controller 1 plays the notes.
        script.setRandomSeed (1234);
        script.setAttribute (1, 1.0f, dispatch::dontSendNotification);
    }

    // -1 stands for no sampler, so the comparisons also work with the sine generator.
    int currentGroup() const { return sampler != nullptr ? sampler->getCurrentRRGroup() : -1; }

    CCToNoteProcessor& script;
};

TEST (CCToNote, PlaysTheHeldKeyPerMovementAndWalksPairsOfGroups)
{
    CCToNoteRig rig (6);
    EXPECT_FALSE (rig.sampler->isRoundRobinEnabled()) << "onInit switches it off";

    // Without a held key nothing plays.
    EXPECT_EQ (notesOf (rig.render ({ controllerEvent (1, 50) })), Notes {});

    EXPECT_EQ (notesOf (rig.render ({ noteOnAt (60, 1, 0) })), Notes {}) << "the note-on is swallowed";

    std::vector<int> groups;

    // The controller's value becomes the velocity of the note.
    for (int value : { 50, 60, 70 })
    {
        EXPECT_EQ (notesOf (rig.render ({ controllerEvent (1, value) })), (Notes { "on 60 v" + juce::String (value) }));
        groups.push_back (rig.currentGroup());
    }

    ASSERT_EQ (groups.size(), 3u);
    // Groups go in pairs, (1, 2), (3, 4) and (5, 6). The first movement plays the upper half of a
    // pair, the next draws another pair and plays its lower half, the third plays that pair's
    // upper half: 2, 5, 6 would be such a walk.
    EXPECT_EQ (groups[0] % 2, 0);
    EXPECT_EQ (groups[1] % 2, 1);
    EXPECT_EQ (groups[2], groups[1] + 1);
    // The index of a pair from either half: group 2 gives (2 - 2) / 2 = 0, group 5 gives (5 - 1) /
    // 2 = 2.
    EXPECT_NE ((groups[1] - 1) / 2, (groups[0] - 2) / 2) << "a new pair";

    for (auto g : groups)
        EXPECT_TRUE (g >= 1 && g <= 6) << g;

    // A value of 0, another controller and a pitch bend play nothing.
    const auto before = rig.currentGroup();
    // Key 60 is still held, so the silence is due to the value.
    EXPECT_EQ (notesOf (rig.render ({ controllerEvent (1, 0) })), Notes {});
    EXPECT_EQ (notesOf (rig.render ({ controllerEvent (2, 40), VantorEvent (Type::PitchBend, 1, 1, 1) })), Notes {});
    EXPECT_NE (rig.currentGroup(), before) << "the value of 0 still moved the group";

    // The released key ends the playing.
    rig.render ({ noteOffAt (60, 1, 0) });
    EXPECT_EQ (notesOf (rig.render ({ controllerEvent (1, 50) })), Notes {});
}

TEST (CCToNote, WithTwoGroupsOrFewerThePairStaysAndNothingIsRedrawn)
{
    {
        // With two groups there is a single pair, so the halves just alternate, beginning with the
        // upper one.
        CCToNoteRig rig (2);
        rig.render ({ noteOnAt (60, 1, 0) });
        std::vector<int> groups;

        for (int i = 0; i < 3; ++i)
        {
            rig.render ({ controllerEvent (1, 50) });
            groups.push_back (rig.currentGroup());
        }

        EXPECT_EQ (groups, (std::vector<int> { 2, 1, 2 }));
    }

    // One group, or no sampler at all: the notes still play, and the group stays where it was, or
    // at -1.
    for (bool withSampler : { true, false })
    {
        CCToNoteRig rig (1, withSampler);
        const auto start = rig.currentGroup();
        rig.render ({ noteOnAt (60, 1, 0) });

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (notesOf (rig.render ({ controllerEvent (1, 50) })), (Notes { "on 60 v50" })) << withSampler;
            EXPECT_EQ (rig.currentGroup(), start) << withSampler;
        }
    }
}

//==============================================================================
TEST (ChannelFilter, PassesItsChannelOrTheMpeRange)
{
    ScriptRig rig;
    auto& mpe = rig.mc.getMidiControlAutomationHandler().getMPEData();
    // Switched on before the filter is added: with MPE on, the range decides and not the single
    // channel.
    mpe.setEnabled (true);
    auto& filter = rig.add<ChannelFilterScriptProcessor> ("ChannelFilter");

    // Sends one note-on per channel, each in a block of its own, and lists the channels that got
    // through.
    const auto passing = [&]
    {
        juce::String channels;

        for (int c = 1; c <= 16; ++c)
            if (! rig.render ({ noteOnAt (60, 1, 0, c) }).empty())
                channels << c << " ";

        return channels.trim();
    };

    // A new filter has the range 2 ... 16, still without channel 1.
    EXPECT_EQ (passing(), "2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");

    // Once the range has been set, channel 1 passes as well, next to 2 ... 5.
    filter.setAttribute (1, 2.0f, dispatch::dontSendNotification);
    filter.setAttribute (2, 5.0f, dispatch::dontSendNotification);
    EXPECT_EQ (passing(), "1 2 3 4 5");

    // With the start above the end the range is empty, and only channel 1 is left.
    filter.setAttribute (1, 9.0f, dispatch::dontSendNotification);
    filter.setAttribute (2, 4.0f, dispatch::dontSendNotification);
    EXPECT_EQ (passing(), "1");

    mpe.setEnabled (false);
    filter.setAttribute (0, 3.0f, dispatch::dontSendNotification);

    for (int c : { 3, 4 })
    {
        const auto out = rig.render ({ noteOnAt (60, 1, 0, c), noteOffAt (60, 1, 10, c), controllerEvent (1, 5, c),
                                       VantorEvent (Type::ProgramChange, 2, 0, (std::uint8_t) c) });
        // All four events pass on the chosen channel 3. On channel 4 only the program change does,
        // since the filter leaves that type alone.
        EXPECT_EQ (out.size(), c == 3 ? 4u : 1u) << c;
        EXPECT_EQ (std::count_if (out.begin(), out.end(), [] (const VantorEvent& e) { return e.getType() == Type::ProgramChange; }), 1) << c;
    }
}

TEST (ChannelSetter, MovesNotesAndControllersToItsChannel)
{
    ScriptRig rig;
    auto& setter = rig.add<ChannelSetterScriptProcessor> ("ChannelSetter");
    setter.setAttribute (0, 10.0f, dispatch::dontSendNotification);

    const auto out = rig.render ({ noteOnAt (60, 1, 0), noteOffAt (60, 1, 10), controllerEvent (1, 5),
                                   VantorEvent (Type::ProgramChange, 2, 0, 1) });
    ASSERT_EQ (out.size(), 4u);

    for (const auto& e : out)
        EXPECT_EQ (e.getChannel(), e.getType() == Type::ProgramChange ? 1 : 10) << e.getTypeString();
}

//==============================================================================
// A damaged state reaches the modules as whole numbers within the
// components' ranges.
TEST (HardcodedScripts, BadStoredValuesAreUsedWithinTheComponentsRanges)
{
    ScriptRig rig;
    auto& filter = rig.add<ChannelFilterScriptProcessor> ("ChannelFilter", "Filter");
    auto& setter = rig.add<ChannelSetterScriptProcessor> ("ChannelSetter", "Setter");
    // Chains of their own: the channel filter and setter would otherwise alter the events sent to
    // the swapper and the release trigger.
    ScriptRig playing, releasing;
    auto& swapper = playing.add<CCSwapper> ("CCSwapper", "Swapper");
    auto& release = releasing.add<ReleaseTriggerScriptProcessor> ("ReleaseTrigger", "Release");

    // The state with the value of one component replaced.
    const auto withValue = [] (const HardcodedScriptProcessor& p, const char* name, const juce::var& value)
    {
        // A deep copy, and the child found in it is a handle to the same data, so setting its
        // property changes the state that is returned.
        auto state = p.exportAsValueTree().createCopy();
        auto child = state.getChildWithName ("Content").getChildWithProperty ("id", name);
        EXPECT_TRUE (child.isValid()) << name;
        child.setProperty ("value", value, nullptr);
        return state;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double stored;
        int channel;
    };

    // Too low gives the lowest channel, too high the highest, NaN the lowest, and a fraction is
    // cut to a whole number.
    for (const auto& c : { Case { 0.0, 1 }, Case { 300.0, 16 }, Case { nan, 1 }, Case { 7.4, 7 } })
    {
        setter.restoreFromValueTree (withValue (setter, "channelNumber", c.stored));
        EXPECT_EQ (setter.getTargetChannel(), c.channel) << c.stored;
        filter.restoreFromValueTree (withValue (filter, "channelNumber", c.stored));
        EXPECT_EQ (filter.getFilterChannel(), c.channel) << c.stored;
    }

    filter.restoreFromValueTree (withValue (filter, "mpeEnd", 2000000000.0));
    // One bit per channel. The end is brought down to 16, so all sixteen low bits are set and none
    // above them.
    EXPECT_EQ (filter.getMpeChannels(), 0xFFFFu) << "channel 1 and 2 ... 16";
    EXPECT_EQ (filter.getMpeChannels() >> 16, 0u);

    // -5 becomes controller 0 and 999 becomes 127. The second number is 64, so an event with the
    // limited number must come out as 64.
    for (const auto& [stored, number] : { std::pair<double, int> { -5.0, 0 }, { 999.0, 127 } })
    {
        swapper.restoreFromValueTree (withValue (swapper, "FirstCC", stored));
        swapper.setAttribute (1, 64.0f, dispatch::dontSendNotification);
        const auto out = playing.render ({ controllerEvent (number, 1) });
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].getControllerNumber(), 64) << stored;
    }

    // "Time" -3 gives the ratio 1.
    release.restoreFromValueTree (withValue (release, "Time", -3.0));
    // The ratio counts only with "TimeAttenuate" on. The note is held for one block of 512
    // samples, about 0.01 s, so a ratio of 1 comes from the bad time and not from a long hold.
    release.setAttribute (0, 1.0f, dispatch::dontSendNotification);
    releasing.render ({ noteOnAt (69, 1, 0) });
    releasing.render ({ noteOffAt (69, 1, 0) });
    EXPECT_EQ (release.getLastTimeRatio(), 1.0);

    // Without a "Content" child every component takes its default.
    for (auto* p : { static_cast<HardcodedScriptProcessor*> (&setter), static_cast<HardcodedScriptProcessor*> (&filter) })
    {
        auto state = p->exportAsValueTree().createCopy();
        state.removeChild (state.getChildWithName ("Content"), nullptr);
        p->restoreFromValueTree (state);
    }

    // Both modules held channel 7 from the last stored case, so 1 shows that the default was
    // applied and the old value not kept.
    EXPECT_EQ (setter.getTargetChannel(), 1);
    EXPECT_EQ (filter.getFilterChannel(), 1);
    EXPECT_EQ (filter.getMpeChannels(), 0xFFFFu);
}

} // namespace
} // namespace vantor::test
