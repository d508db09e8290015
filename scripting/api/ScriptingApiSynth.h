#pragma once

// Synth: the global script object through which a script reaches the sound
// generator that holds its processor (the owner) and the stream of engine
// events that passes through that processor ("Synth.playNote(60, 100)" ...).
// The script MIDI processor (and later the scripted modulators and built-in
// MIDI scripts) makes one each time it registers its script objects.
//
// Methods: 60, registered in a fixed order (getMethodList; 8 without an
// argument, 30 with one, 12 with two, 5 with three, 5 with four). Every
// method acts.
//
// Failures a script must learn of (the timer's "Timers only work in MIDI
// processors!" and "All 4 timers are used", setClockSpeed's "Unknown
// clockspeed. Use 1,2,4,8,16 or 32", setMacroControl's "macroIndex must be
// between 1 and 8!" and "setMacroControl() can only be called on
// ModulatorSynthChains") end the call as its script error, located at the
// call by the interpreter: onInit's reach the console with the compilation,
// a direct callback's through the processor's error reporter (handed to the
// message thread without a lock or heap call; the error's own text is made
// as every script error's is). The C++ forms answer the text instead.
//
// addToFront (on): a scripted MIDI processor's front-interface flag, which
// MainController::findInterfaceScriptProcessor (the editor) follows; its
// content's update dispatcher ticks again (from an audio thread at the
// processor's next message-thread tick).
// setClockSpeed (n): the owner's clock grid, n ticks per whole note (0 off).
// setMacroControl (1 to 8, value): the container owner's macro slot, value
// limited to 0 ... 127, its change posted asynchronously to the container's
// "other" slot 1 (no heap call, no wait: an audio thread may call it).
// Key queries: getNumPressedKeys, isLegatoInterval (count not 1),
// isSustainPedalDown, isKeyDown (false outside 0 ... 127).
//
// Timers (startTimer, stopTimer, isTimerRunning, getTimerInterval; only in
// MIDI processors, elsewhere "Timers only work in MIDI processors!" and
// nothing happens): a processor uses one of the owner's four timer slots
// (ModulatorSynth), whose index it keeps (MidiProcessor::getTimerIndex, -1
// for none). startTimer takes the first free slot when it holds none ("All
// 4 timers are used" when none is free), schedules nothing below 0.004 s
// (the slot then stays free for others), and otherwise sets the slot's
// interval and its first call that long after the current event. stopTimer
// frees the slot and the index. A deferred script processor runs its own
// message-thread timer instead (whole milliseconds, at least 1), and stops
// the slot it held. isTimerRunning and getTimerInterval (seconds) answer
// for whichever timer the processor uses. The built-in scripts call the same
// operations from C++. Slot fields are atomics: no lock, no allocation (the
// deferred timer is a JUCE timer, started on the calling thread).
//
// Module access (ScriptingObjects module references,
// scripting/objects/modules/ScriptingModules.h):
// - getModulator (name) and getTableProcessor (name), onInit only (elsewhere
//   an illegal call and an empty reference): the first modulator / module
//   with tables of the owner's subtree with that id, as a "Modulator" /
//   "TableProcessor". getAudioSampleProcessor (name), in any callback: the
//   first module with that id that holds an audio file (others with the id
//   are skipped). Not found: "<id> was not found. " and an empty reference.
// - getSampler (name), onInit only: a "Sampler" object
//   (ScriptingApiSampler.h) bound to the first sampler of the owner's
//   subtree with that id; elsewhere, or not found ("<id> was not found. "),
//   an unbound one.
// - getAllModulators (regex): a "Modulator" for every modulator of the whole
//   tree whose id the expression matches as a whole, in tree order (an
//   invalid expression matches nothing).
// - getModulatorIndex (chainId, id): the index of the first module with the
//   id in the owner's gain (1) or pitch (2) chain; -1 after a report
//   ("No valid chainType - 1= GainModulation, 2=PitchModulation", or
//   "Modulator <id> was not found in <chain>").
// - setModulatorAttribute (chainId, index, attribute, value): attribute -12
//   sets the intensity in the units of the modulator's mode (the pitch
//   chain's in semitones, -12 ... 12, stored as a fraction of 12; the gain
//   chain's as it is, 0 ... 1), -13 bypasses exactly at 1.0, any other index
//   sets the attribute without a notification. A modulator index the chain
//   lacks reports "No Modulator found in <chain> at index <i>".
// - getEffect, getMidiProcessor, getChildSynth (name), getChildSynthByIndex
//   (index), getSlotFX (name), onInit only (elsewhere an illegal call and an
//   empty reference): the first effect / MIDI processor / generator of the
//   owner's subtree with that id, as "Effect" / "MidiProcessor" /
//   "ChildSynth"; getMidiProcessor of the processor's own id reports "You
//   can't get a reference to yourself!"; getChildSynthByIndex the owner's
//   child when the owner is a chain or group; getSlotFX the slot effect with
//   the id, the search ending (not found) at the first hot-swappable module
//   that is no effect. getAllEffects (regex) and getIdList (module type
//   name) in onInit an array (effects of the owner's subtree whose id the
//   expression matches; ids of modules of that type name, the processor
//   itself left out), elsewhere an empty value without a report.
// - getRoutingMatrix (id): a "RoutingMatrix" for the module of the whole
//   tree with the id ("<id> was not found", "<id> does not have a routing
//   matrix": one without module). setUseUniformVoiceHandler (id, on): the
//   first container of the whole tree with the id makes (or drops) its
//   uniform voice handler ("Can't find Container with ID <id>"). Both walk
//   the tree: on an audio thread they answer undefined and do nothing.
// - getNumChildSynths: the child count of an owner that is a chain or group,
//   else -1 ("getNumChildSynths() can only be called on Chains!").
// - addModulator (chainId 1 or 2, type, id), addEffect (type, id, index):
//   through the module tree editor (ScriptModuleTreeEditor), which answers
//   the chain's module with that id or inserts a new one and throws its
//   errors; removeEffect / removeModulator hand an Effect / Modulator
//   reference's module to the editor's removal (true; it throws on an audio
//   thread), anything else false.
// - setAttribute / getAttribute: the owner's attribute, announced with the
//   default notification (asynchronously on an audio thread, where the
//   synchronous delivery would wait for the dispatch's lock); getAttribute
//   is -1 without an owner. A value that is no finite number arrives as 0.
// The two walks of whole-tree lists (getAllModulators, and the subtree walk
// of getAudioSampleProcessor) take the iterator lock and allocate: on an
// audio thread they answer undefined without walking.
//
// Complex-data getters (onInit only: elsewhere an illegal call and an empty
// reference): getSliderPackProcessor (name) the first module of the owner's
// subtree with that id that holds complex data, as a "SliderPackProcessor";
// getDisplayBufferSource (name) the first module with that id that holds a
// display buffer ("No display buffer available" for one with the id but
// none, and the search goes on), as a "DisplayBufferSource". Not found:
// "<id> was not found. " and an empty reference.
//
// Note and event methods: notes played with an id (playNote, addNoteOn ...,
// answering the id or -1), note-offs by id or by key, volume and pitch
// fades, controllers, attached notes and the note-off fix of the owner's
// MIDI processor chain, per-voice gain and pitch values, and notes queued as
// if played on the on-screen keyboard. Timestamps count from the start of
// the current event (the event whose callback runs in the processor, none
// in onInit); on the audio thread the timestamp of a note-on and of a
// note-off by id first loses the length of the block being rendered. Wrong
// arguments are reported (ScriptingObject::reportScriptError) and answered
// with the method's fallback (undefined, -1, 0 or false).
//
// Key state: the processor (and the built-in MIDI scripts) hand every
// event that reaches them to updateKeyState before their callbacks run
// (note-ons and note-offs that are not artificial count the held keys; an
// all-notes-off from outside clears them), and the processor sets the
// sustain-pedal state from controller 64 (down above 64).
//
// Threads:
// - On the audio thread (direct MIDI callbacks) the note and event methods
//   change the owner chain's delayed events, its linked-note table and the
//   event-id handler's note tables at once.
// - On any other thread (deferred callbacks, onInit) they only compute the
//   event and take its id from the event-id handler's atomic counter; the
//   change itself is queued in the owner chain's lock-free queue and carried
//   out by the audio thread at the start of the next block (a full queue
//   drops it; the id stays used up). A queued attachNote answers true; a
//   queued fade that ends a note reports no missing note-on.
// - setFixNoteOnAfterNoteOff (true) makes the linked-note table on its
//   first call, which allocates: call it from onInit. On the audio thread it
//   makes none (attachNote then reports the missing table).
// - isArtificialEventActive reads the handler's atomic in-use mark of the
//   id's slot: exact on the audio thread, a snapshot elsewhere (a note-on
//   queued from another thread counts once the next block stored it).
// - playNoteFromUI and noteOffFromUI go through the keyboard state's
//   lock-free queue from any thread.
// - updateKeyState, the sustain state and the key queries on the thread
//   that runs the processor's event callbacks, or any other: the count and
//   the key bits are atomics (a note-off never takes the count below 0, even
//   from two threads at once). addToFront on an audio thread leaves its
//   dispatcher's restart to the message thread (JUCE's timer list takes a
//   lock). None of the methods
//   allocates or locks apart from the table noted above and the failures
//   raised as script errors (their exception and located text); report
//   texts are only composed while a test sink listens. Construction on the
//   compiling thread.

#include "frontend/events/VantorEvent.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/modules/ScriptModuleTreeEditor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace ostrin
{
class ExternalDataHolder;
}

namespace vantor
{

namespace ScriptingObjects
{
class ScriptingMessageHolder;
}

class JavascriptMidiProcessor;
class MainController;
class MidiProcessorChain;
class ModulatorChain;
class ModulatorSynth;
class ProcessorWithScriptingContent;
class ScriptBaseMidiProcessor;

namespace ScriptingApi
{

class Message;

class Synth : public ScriptingObject,
              public ApiClass
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Synth>;

    // owner: the generator whose MIDI processor chain holds the processor
    // (may be null); messageObject: the processor's Message object (may be
    // null).
    Synth (ProcessorWithScriptingContent* p, Message* messageObject, ModulatorSynth* owner);
    ~Synth() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Synth"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    //==========================================================================
    // Key state, on the thread that runs the event callbacks.

    // Counts a note-on or note-off that is not artificial.
    void updateKeyState (const VantorEvent& e) noexcept;

    // An all-notes-off that is not artificial: no key is held.
    void clearKeyState() noexcept;

    void setSustainState (bool isDown) noexcept { sustainState.store (isDown, std::memory_order_relaxed); }
    bool getSustainState() const noexcept { return sustainState.load (std::memory_order_relaxed); }

    int getNumPressedKeysValue() const noexcept { return numPressedKeys.load(); }
    bool isKeyHeld (int noteNumber) const noexcept;

    ModulatorSynth* getOwner() const noexcept { return owner; }

    //==========================================================================
    // The operations that the built-in scripts call directly too.

    // A new artificial note-on; its event id, or -1 after a report.
    int internalAddNoteOn (int channel, int noteNumber, int velocity, int timestamp, int startOffset);

    // Ends the artificial note with that id (see the class comment).
    void noteOffDelayedByEventId (int eventId, int timestamp);

    // A note-on on channel 1 now; -1 for a velocity of 0.
    int playNote (int noteNumber, int velocity);

    // The processor's timer (see the class comment). startTimer answers
    // its failure text ("Timers only work in MIDI processors!", "All 4
    // timers are used"), null when it did what was asked; the script method
    // raises it as the call's script error.
    const char* startTimer (double seconds);
    void stopTimer();
    bool isTimerRunning() const;
    double getTimerInterval() const;

    // Adds a copy of the holder's event, made artificial, at the timestamp
    // the holder stores: a note-on gets a new id (stored as addNoteOn stores
    // its note-ons) and answers it; a note-off with id 0 takes the id of the
    // last artificial note-on of its channel and number and answers its
    // timestamp; any other type answers 0. A value that is no holder ("Not
    // a message holder") or an Empty event ("Event is empty") is reported
    // and adds nothing (0).
    int addMessageFromHolder (const juce::var& messageHolder);
    int addMessageFromHolder (const ScriptingObjects::ScriptingMessageHolder* holder);

    //==========================================================================
    // Script methods (results as scripts see them).
    void noteOff (int noteNumber);
    void noteOffByEventId (int eventId);
    int playNoteWithStartOffset (int channel, int number, int velocity, int offset);
    int addNoteOn (int channel, int noteNumber, int velocity, int timeStampSamples);
    void addNoteOff (int channel, int noteNumber, int timeStampSamples);
    void addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume);
    void addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch);
    void addController (int channel, int number, int value, int timeStampSamples);
    void sendController (int controllerNumber, int controllerValue);
    bool attachNote (int originalNoteId, int artificialNoteId);
    void setFixNoteOnAfterNoteOff (bool shouldBeFixed);
    bool isArtificialEventActive (int eventId) const;
    void setVoiceGainValue (int voiceIndex, double gainValue);
    void setVoicePitchValue (int voiceIndex, double pitchValue);
    void setShouldKillRetriggeredNote (bool killNote);
    void playNoteFromUI (int channel, int noteNumber, int velocity);
    void noteOffFromUI (int channel, int noteNumber);
    void deferCallbacks (bool makeAsynchronous);

    // Marks a scripted MIDI processor's content as the front interface (or
    // no longer) and starts its update dispatcher's ticks again; nothing in
    // other modules.
    void addToFront (bool addToFront);

    // The owner's clock grid from ticks per whole note (0 off, 1 to 32 in
    // powers of two). Other values change nothing and answer "Unknown
    // clockspeed. Use 1,2,4,8,16 or 32" (null when it was set).
    const char* setClockSpeed (int clockSpeed);

    // Moves macro slot macroIndex (1 to 8) of an owner that is a container
    // to newValue (0 ... 127; its parameters get newValue / 127) and posts
    // the macro change to the container's "other" slot 1. Answers
    // "setMacroControl() can only be called on ModulatorSynthChains" or
    // "macroIndex must be between 1 and 8!" when it changed nothing, else
    // null.
    const char* setMacroControl (int macroIndex, double newValue);

    juce::var getSliderPackProcessor (const juce::String& name);
    juce::var getDisplayBufferSource (const juce::String& name);

    // Module access (see the class comment).
    void setAttribute (int attributeIndex, const juce::var& newValue);
    double getAttribute (int attributeIndex) const;
    void setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, const juce::var& newValue);
    int getModulatorIndex (int chainId, const juce::String& id) const;
    juce::var getModulator (const juce::String& name);
    juce::var getAllModulators (const juce::String& regex);
    juce::var getTableProcessor (const juce::String& name);
    juce::var getAudioSampleProcessor (const juce::String& name);
    juce::var getSampler (const juce::String& name);
    juce::var getEffect (const juce::String& name);
    juce::var getAllEffects (const juce::String& regex);
    juce::var getMidiProcessor (const juce::String& name);
    // A "MidiPlayer" object for the module of the tree with that id (no
    // player when there is none or it is no MIDI player).
    juce::var getMidiPlayer (const juce::String& playerId);
    juce::var getChildSynth (const juce::String& name);
    juce::var getChildSynthByIndex (int index);
    juce::var getSlotFX (const juce::String& name);
    juce::var getIdList (const juce::String& typeName);
    juce::var getRoutingMatrix (const juce::String& processorId);
    int getNumChildSynths() const;
    juce::var addModulator (int chainId, const juce::String& type, const juce::String& id);
    juce::var addEffect (const juce::String& type, const juce::String& id, int index);
    bool removeEffect (const juce::var& effect);
    bool removeModulator (const juce::var& modulator);
    void setUseUniformVoiceHandler (const juce::String& containerId, bool shouldUseUniformVoiceHandling);

private:
    // Whether the owning module's onInit runs (its object creation is open);
    // reports the illegal call otherwise.
    bool checkInOnInit (const char* callName) const;

    // The owner subtree's first module with complex data and that id; null
    // after the not-found report.
    ostrin::ExternalDataHolder* findDataHolder (const juce::String& name) const;

    // The owner's gain (1) or pitch (2) chain; null without an owner, or
    // after the chain-type report.
    ModulatorChain* getModulatorChainFor (int chainId) const;
    MainController* getMainController() const noexcept;
    MidiProcessorChain* getChain() const noexcept;
    bool isOnAudioThread() const noexcept;

    // The timestamp of the current event (0 without one).
    int getCurrentTimestamp() const noexcept;

    // t plus the current event's timestamp, limited, with the artificial flag.
    void setArtificialTimestamp (VantorEvent& e, std::int64_t t) const noexcept;

    // t less the block being rendered (not below 0) on the audio thread.
    std::int64_t withoutBlockOnAudioThread (std::int64_t t) const noexcept;

    void queueKeyboardMessage (int status, int channel, int noteNumber, int velocity) const noexcept;

    juce::WeakReference<Message> messageObject;
    ModulatorSynth* const owner;

    std::atomic<int> numPressedKeys { 0 };
    // The held keys, a bit per note number in two words, set and cleared
    // atomically (note-offs may come from two threads at once).
    std::atomic<std::uint64_t> keyDown[2] {};
    void setKeyBit (int noteNumber, bool isDown) noexcept;
    std::atomic<bool> sustainState { false };

    // Adds and removes the modules of addModulator, addEffect and the
    // removals (the owner as its parent).
    ScriptModuleTreeEditor treeEditor;

    ScriptBaseMidiProcessor* parentMidiProcessor = nullptr;
    JavascriptMidiProcessor* scriptMidiProcessor = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Synth)
    JUCE_DECLARE_NON_COPYABLE (Synth)
};

} // namespace ScriptingApi
} // namespace vantor
