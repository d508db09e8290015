/*
 * Turns incoming keys into different notes: one processor makes playing monophonic, one moves
 * notes to the key release and one filters them. Each keeps its key state in members that the
 * note-on callback writes and the note-off callback reads. They swallow the current event through
 * the Message object, and the first two start or end notes through the Synth object. Settings,
 * where there are any, arrive through onControl and are read from atomics in the note callbacks,
 * so a change counts from the next note event.
 */
#include "modules/midi/hardcoded/NoteScripts.h"

#include "frontend/controller/MainController.h"
#include "scripting/content/components/controls/ScriptTable.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"

#include <cmath>

namespace vantor
{

//==============================================================================
LegatoProcessor::LegatoProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    initialise();
}

void LegatoProcessor::onInit()
{
    lastNote = lastEventId = lastChannel = -1;
    lastVelocity = 0;
    retriggerNote = retriggerChannel = -1;
}

// With 60, 64 and 67 pressed in turn and held, 64 ends the note 60 and remembers it; 67 then ends
// 64 and remembers that one, and 60 is forgotten.
void LegatoProcessor::onNoteOn()
{
    auto& e = currentEvent();
    // The returned id is what ends this note later, from onNoteOn or onNoteOff.
    const auto id = getMessageObject().makeArtificialEvent (false);

    if (lastNote != -1)
    {
        getSynthObject().noteOffByEventId (lastEventId);
        retriggerNote = lastNote;
        retriggerChannel = lastChannel;
    }

    lastEventId = id;
    lastNote = e.getNoteNumber();
    lastVelocity = e.getVelocity();
    lastChannel = e.getChannel();
}

void LegatoProcessor::onNoteOff()
{
    auto& e = currentEvent();
    const auto n = e.getNoteNumber();
    const auto c = e.getChannel();

    if (n == lastNote && c == lastChannel)
    {
        // The sounding note is ended by its id on the next line, so the key's own note-off is
        // swallowed.
        getMessageObject().ignoreEvent (true);
        getSynthObject().noteOffByEventId (lastEventId);
    }

    // A remembered key that comes up must not sound again: with 64 sounding and 60 remembered,
    // releasing 60 clears the memory and leaves 64 playing.
    if (n == retriggerNote && c == retriggerChannel)
        retriggerNote = retriggerChannel = -1;

    if (n != lastNote)
        return;

    if (retriggerNote != -1 && retriggerChannel != -1)
    {
        // Releasing 64 in that example starts 60 with the velocity of 64. The new id replaces the
        // old one, so that the release of 60 can end this note.
        lastEventId = getSynthObject().addNoteOn (retriggerChannel, retriggerNote, lastVelocity, 0);
        lastNote = retriggerNote;
        lastChannel = retriggerChannel;
        retriggerNote = retriggerChannel = -1;
    }
    else
    {
        // onNoteOn looks at lastNote alone to decide whether a note sounds, so the id and the
        // channel may keep their old values.
        lastNote = -1;
    }
}

//==============================================================================
namespace
{
const juce::Identifier timeAttenuateId ("TimeAttenuate"), timeId ("Time"), timeTableId ("TimeTable");
const juce::Identifier ignoreButtonId ("ignoreButton"), fixStuckNotesId ("fixStuckNotes");
}

ReleaseTriggerScriptProcessor::ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    // Made once: a restore runs onInit again and keeps these.
    releaseHolder = juce::var (new ScriptingObjects::ScriptingMessageHolder (this));
    noteOnHolders.reserve (128);

    for (int i = 0; i < 128; ++i)
        noteOnHolders.emplace_back (new ScriptingObjects::ScriptingMessageHolder (this));

    initialise();

    if (mc != nullptr)
    {
        // Runs after initialise(), so a visibility message finds the components it shows or hides.
        visibilityBroadcaster.setHandler (mc->getControlChangeUpdater());
        visibilityBroadcaster.addPooledChangeListener (&visibilityListener);
        mc->getMidiControlAutomationHandler().getMPEData().addListener (this);
    }
}

ReleaseTriggerScriptProcessor::~ReleaseTriggerScriptProcessor()
{
    // Both registrations end before the members are destroyed, since the MPE data and the
    // broadcaster would otherwise keep pointers into this object.
    if (auto* mc = getMainController())
        mc->getMidiControlAutomationHandler().getMPEData().removeListener (this);

    visibilityBroadcaster.removeAllPooledChangeListeners();
    visibilityBroadcaster.setHandler (nullptr);
}

void ReleaseTriggerScriptProcessor::onInit()
{
    auto& content = getContent();
    content.setHeight (100);
    content.setColour (0x8c, 0x78, 0xc8);
    content.setName ("Release Trigger");

    // The same components again on a restore: the pointers stay as they are.
    auto* button = addComponent ("ScriptButton", timeAttenuateId, 0, 0);
    auto* knob = addComponent ("ScriptSlider", timeId, 0, 50, { { "min", 0.0 }, { "max", 20.0 }, { "stepSize", 0.1 } });
    auto* table = addComponent ("ScriptTable", timeTableId, 140, 0);

    // A null table pointer marks the first run, so the table is registered at its parent once and
    // a restore skips this block.
    if (timeTable == nullptr)
    {
        if (auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (table))
            t->registerAtParent (0);

        timeAttenuateButton = button;
        timeKnob = knob;
        timeTable = table;
    }

    if (table != nullptr)
        for (const auto& [name, value] : { std::pair<const char*, int> { "x", 140 }, { "y", 0 }, { "width", 480 }, { "height", 100 } })
            table->setComponentProperty (juce::Identifier (name), value, true);

    releaseGain = 1.0f;
    noteOnTimes.fill (0.0);
}

// A key held for 0.5 s with a time of 2 s gives 0.25, and one held for 3 s gives 1. The negated
// comparison also catches NaN, since NaN > 0 is false.
double ReleaseTriggerScriptProcessor::timeRatio (double heldSeconds, double timeSeconds) noexcept
{
    // A time of 0 would divide by zero: any key held has reached the end.
    if (! (timeSeconds > 0.0) || ! std::isfinite (timeSeconds))
        return 1.0;

    const auto ratio = heldSeconds / timeSeconds;
    return std::isfinite (ratio) ? juce::jlimit (0.0, 1.0, ratio) : 1.0;
}

VantorEvent ReleaseTriggerScriptProcessor::getReleaseMessage() const noexcept
{
    auto* h = ScriptingObjects::ScriptingMessageHolder::fromVar (releaseHolder);
    return h != nullptr ? h->getMessageCopy() : VantorEvent();
}

void ReleaseTriggerScriptProcessor::onNoteOn()
{
    auto& e = currentEvent();
    getMessageObject().ignoreEvent (true);

    // Keeps the index inside the 128 holders and times.
    const auto n = juce::jmin (127, (int) e.getNoteNumber());
    // A further note-on of the same number replaces the stored event and its time, so the release
    // plays the newest one.
    noteOnHolders[(size_t) n]->setMessage (e);
    noteOnTimes[(size_t) n] = getEngineObject().getUptime();
}

void ReleaseTriggerScriptProcessor::onNoteOff()
{
    const auto& noteOff = currentEvent();
    getMessageObject().ignoreEvent (true);

    // No holder and no time beyond note 127: such a note-off plays nothing.
    const auto n = (int) noteOff.getNoteNumber();

    if (n < 0 || n > 127)
        return;

    releaseGain = 1.0f;

    if (attenuate.load())
    {
        lastRatio = timeRatio (getEngineObject().getUptime() - noteOnTimes[(size_t) n], timeSeconds.load());

        if (auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (timeTable.get()))
            releaseGain = (float) t->getTableValue ((float) lastRatio);
    }

    const auto e = noteOnHolders[(size_t) n]->getMessageCopy();
    const auto baseVelocity = mpeEnabled.load() ? noteOff.getVelocity() : e.getVelocity();
    // Cut off and not rounded: 100 at a gain of 0.5 gives 50, and 1 at a gain of 0.9 gives 0,
    // which plays nothing.
    const auto v = (int) ((float) baseVelocity * releaseGain);

    if (v < 1)
        return;

    // The note-on with the new velocity at the note-off's time, keeping its
    // artificial flag only.
    auto release = e;
    release.setVelocity ((std::uint8_t) juce::jmin (127, v));
    // onNoteOn marks the event as ignored before it stores it, so the flag is cleared on the copy
    // that is to sound.
    release.ignoreEvent (false);
    release.setTimestamp (noteOff.getTimestamp());

    // One holder is refilled for each release, so no new object is made on the audio thread.
    auto* holder = ScriptingObjects::ScriptingMessageHolder::fromVar (releaseHolder);
    holder->setMessage (release);
    getSynthObject().addMessageFromHolder (holder);
}

void ReleaseTriggerScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == timeKnob.get())
    {
        timeSeconds.store (juce::jlimit (0.0, 20.0, toNumber (value)));
        return;
    }

    if (component != timeAttenuateButton.get())
        return;

    // Stored before the message below goes out, because the listener reads attenuate when it runs
    // and not when the message was sent.
    attenuate.store (toNumber (value) > 0.5);

    // The visibility is a design change: not on an audio thread.
    if (isOnAudioThread())
        visibilityBroadcaster.sendPooledChangeMessage();
    else
        showTimeControls (attenuate.load());
}

void ReleaseTriggerScriptProcessor::showTimeControls (bool shouldBeVisible)
{
    for (auto* c : { timeKnob.get(), timeTable.get() })
        if (c != nullptr)
            c->setComponentProperty ("visible", shouldBeVisible, true);
}

//==============================================================================
MuteAllScriptProcessor::MuteAllScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    initialise();
}

void MuteAllScriptProcessor::onInit()
{
    addComponent ("ScriptButton", ignoreButtonId, 10, 0, { { "text", "Ignore all events" } });
    addComponent ("ScriptButton", fixStuckNotesId, 140, 0, { { "text", "Fix stuck notes" } });
}

void MuteAllScriptProcessor::onNoteOn()
{
    const auto n = (int) currentEvent().getNoteNumber();

    if (ignoreAll.load())
        getMessageObject().ignoreEvent (true);

    // Recorded whatever the two options say, so that a key already down when muting is switched on
    // is known when it comes up.
    if (n < 128)
        pressedNotes.set ((size_t) n);
}

void MuteAllScriptProcessor::onNoteOff()
{
    const auto n = (int) currentEvent().getNoteNumber();
    // Read before the bit is cleared below. With both options on, the first note-off of a held 60
    // passes, and a second one without a new note-on is ignored.
    const auto pressed = n < 128 && pressedNotes.test ((size_t) n);

    if (ignoreAll.load() && ! (fixStuck.load() && pressed))
        getMessageObject().ignoreEvent (true);

    if (n < 128)
        pressedNotes.reset ((size_t) n);
}

void MuteAllScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    const auto on = toNumber (value) > 0.5;

    // Matched by name, so no component pointers have to be kept across a restore.
    if (component->getName() == ignoreButtonId)
        ignoreAll.store (on);
    else if (component->getName() == fixStuckNotesId)
        fixStuck.store (on);
}

} // namespace vantor
