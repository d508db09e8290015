/*
 * Implements the script object through which a module's script acts on its parent synth: it plays
 * and ends notes, fades them, runs timers and finds, adds or removes modules. The constructor ties
 * script names to wrappers that convert the var arguments. Event methods check their numbers,
 * build a VantorEvent and hand it to performOrQueue, which acts at once on the audio thread and
 * queues from other threads. Lookups walk a module tree, several of them only while the init
 * window is open, and wrap the result, which may be null. The pressed keys are kept in atomics
 * because several threads read them.
 */
#include "scripting/api/ScriptingApiSynth.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/HotswappableProcessor.h"
#include "core/tree/chains/Chain.h"
#include "core/tree/effects/EffectProcessor.h"
#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "sampler/module/ModulatorSampler.h"
#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/ScriptedMidiPlayer.h"
#include "modules/midi/MidiPlayer.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/modules/ScriptBuilder.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "scripting/engine/CallDepth.h"
#include "ui/infrastructure/RegexFunctions.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace ScriptingApi
{

namespace
{
using juce::var;
using Type = VantorEvent::Type;
using Call = MidiProcessorChain::ArtificialCall;
using Kind = MidiProcessorChain::ArtificialCall::Kind;

// The largest offset that fits the 16-bit field of the event. Without the limit the cast in
// internalAddNoteOn would wrap, and 65536 would start at 0.
constexpr int maxStartOffset = 65535;

Synth& self (ApiClass* o) noexcept { return *static_cast<Synth*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }
// Event ids are 16 bits wide, so the script's int is cut to its low half: 65537 becomes 1. Methods
// that need a positive id test the int before they call this.
std::uint16_t toEventId (int v) noexcept { return (std::uint16_t) (v & 0xFFFF); }

// A finite double as a float (values beyond the float range are limited).
float toFloat (double v) noexcept
{
    // Converting a double beyond the float range is undefined in C++, so it is limited first:
    // 1e300 becomes the largest float, about 3.4e38.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, v);
}

// Strings are taken as they are and other types are turned into text, so a script may pass a
// number where a module name is expected.
juce::String toName (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }

bool isChannel (int c) noexcept { return c >= 1 && c <= 16; }
bool isSevenBit (int v) noexcept { return v >= 0 && v <= 127; }

// The failures a script has to learn of end the call as its script error:
// the interpreter locates the text at the call, and the processor hands it to
// the console (on the audio thread through its direct-callback route).
void raiseIf (const char* failure)
{
    // Null stands for success. The methods behind it return a text instead of throwing themselves,
    // which keeps them usable from C++; startTimer, setMacroControl and setClockSpeed are the ones
    // wrapped this way.
    if (failure != nullptr)
        throw juce::String (failure);
}

// One function serves both sendController and sendControllerToChildSynths, so the two script names
// behave identically.
void sendControllerWrapper (var& r, ApiClass* o, var number, var value)
{
    self (o).sendController (toInt (number), toInt (value));
    r = var::undefined();
}

// The number is the argument count and has to agree with the addFunction variant used in the
// constructor. A method added to one of the two lists needs its entry at the same position in the
// other.
const Synth::MethodInfo methodList[] = {
    { "getNumChildSynths", 0 }, { "addToFront", 1 }, { "deferCallbacks", 1 }, { "noteOff", 1 },
    { "noteOffByEventId", 1 }, { "noteOffDelayedByEventId", 2 }, { "playNote", 2 }, { "playNoteWithStartOffset", 4 },
    { "playNoteFromUI", 3 }, { "attachNote", 2 }, { "noteOffFromUI", 2 }, { "setFixNoteOnAfterNoteOff", 1 },
    { "setAttribute", 2 }, { "getAttribute", 1 }, { "addNoteOn", 4 }, { "addNoteOff", 3 },
    { "addVolumeFade", 3 }, { "addPitchFade", 4 }, { "addController", 4 }, { "addMessageFromHolder", 1 },
    { "setVoiceGainValue", 2 }, { "setVoicePitchValue", 2 }, { "startTimer", 1 }, { "stopTimer", 0 },
    { "isTimerRunning", 0 }, { "getTimerInterval", 0 }, { "setMacroControl", 2 }, { "sendController", 2 },
    { "sendControllerToChildSynths", 2 }, { "setModulatorAttribute", 4 }, { "setUseUniformVoiceHandler", 2 },
    { "addModulator", 3 }, { "addEffect", 3 }, { "getMidiPlayer", 1 }, { "removeEffect", 1 },
    { "removeModulator", 1 }, { "getModulator", 1 }, { "getAudioSampleProcessor", 1 },
    { "getDisplayBufferSource", 1 }, { "getTableProcessor", 1 }, { "getSliderPackProcessor", 1 },
    { "getSampler", 1 }, { "getSlotFX", 1 }, { "getEffect", 1 }, { "getAllEffects", 1 },
    { "getRoutingMatrix", 1 }, { "getMidiProcessor", 1 }, { "getChildSynth", 1 }, { "getChildSynthByIndex", 1 },
    { "getIdList", 1 }, { "getModulatorIndex", 2 }, { "getAllModulators", 1 }, { "getNumPressedKeys", 0 },
    { "isLegatoInterval", 0 }, { "isSustainPedalDown", 0 }, { "isKeyDown", 1 }, { "isArtificialEventActive", 1 },
    { "setClockSpeed", 1 }, { "setShouldKillRetriggeredNote", 1 }, { "createBuilder", 0 }
};

// The chain carries the call out now on the audio thread, or queues it.
bool performOrQueue (MidiProcessorChain* chain, bool onAudioThread, Kind kind, const VantorEvent& e,
                     std::uint16_t id = 0, std::uint16_t otherId = 0, std::int64_t timestamp = 0) noexcept
{
    // A synth without a MIDI chain, or no synth at all, ends here with false, so callers may pass
    // the result of getChain without a test.
    if (chain == nullptr)
        return false;

    // What the fields mean depends on the kind: StopNote reads id and the plain timestamp,
    // LinkNotes reads id and otherId, and the kinds that add an event leave these at 0.
    Call call;
    call.kind = kind;
    call.event = e;
    call.id = id;
    call.otherId = otherId;
    call.timestamp = timestamp;

    // The bool has two meanings. On the audio thread it is the outcome of the call itself; from
    // another thread it only tells about the queueing, because the call has not run yet. A caller
    // that wants to report a missing note must look at the thread as well, as addVolumeFade does.
    return onAudioThread ? chain->performArtificialCall (call) : chain->queueArtificialCall (call);
}
} // namespace

Synth::Synth (ProcessorWithScriptingContent* p, Message* m, ModulatorSynth* ownerSynth)
    : ScriptingObject (p),
      ApiClass (0),
      messageObject (m),
      owner (ownerSynth),
      treeEditor (ownerSynth)
{
    // Both casts give null when the script does not sit in such a MIDI processor or when p is
    // null. The event and timer methods test the first pointer, and whatever concerns deferred
    // mode or the interface tests the second.
    parentMidiProcessor = dynamic_cast<ScriptBaseMidiProcessor*> (p);
    scriptMidiProcessor = dynamic_cast<JavascriptMidiProcessor*> (p);

    // In the order of methodList.
    addFunction0 ("getNumChildSynths", [] (var& r, ApiClass* o) { r = self (o).getNumChildSynths(); });
    addFunction1 ("addToFront", [] (var& r, ApiClass* o, var a) { self (o).addToFront (toBool (a)); r = var::undefined(); });
    addFunction1 ("deferCallbacks", [] (var& r, ApiClass* o, var a) { self (o).deferCallbacks (toBool (a)); r = var::undefined(); });
    addFunction1 ("noteOff", [] (var& r, ApiClass* o, var a) { self (o).noteOff (toInt (a)); r = var::undefined(); });
    addFunction1 ("noteOffByEventId", [] (var& r, ApiClass* o, var a) { self (o).noteOffByEventId (toInt (a)); r = var::undefined(); });
    addFunction2 ("noteOffDelayedByEventId", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).noteOffDelayedByEventId (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction2 ("playNote", [] (var& r, ApiClass* o, var a, var b) { r = self (o).playNote (toInt (a), toInt (b)); });
    addFunction4 ("playNoteWithStartOffset", [] (var& r, ApiClass* o, var a, var b, var c, var d)
                  { r = self (o).playNoteWithStartOffset (toInt (a), toInt (b), toInt (c), toInt (d)); });
    addFunction3 ("playNoteFromUI", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).playNoteFromUI (toInt (a), toInt (b), toInt (c)); r = var::undefined(); });
    addFunction2 ("attachNote", [] (var& r, ApiClass* o, var a, var b) { r = self (o).attachNote (toInt (a), toInt (b)); });
    addFunction2 ("noteOffFromUI", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).noteOffFromUI (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction1 ("setFixNoteOnAfterNoteOff", [] (var& r, ApiClass* o, var a)
                  { self (o).setFixNoteOnAfterNoteOff (toBool (a)); r = var::undefined(); });
    // The value stays a var here, because setAttribute does its own conversion with
    // toSanitizedFloat.
    addFunction2 ("setAttribute", [] (var& r, ApiClass* o, var a, var b) { self (o).setAttribute (toInt (a), b); r = var::undefined(); });
    addFunction1 ("getAttribute", [] (var& r, ApiClass* o, var a) { r = self (o).getAttribute (toInt (a)); });
    addFunction4 ("addNoteOn", [] (var& r, ApiClass* o, var a, var b, var c, var d)
                  { r = self (o).addNoteOn (toInt (a), toInt (b), toInt (c), toInt (d)); });
    addFunction3 ("addNoteOff", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).addNoteOff (toInt (a), toInt (b), toInt (c)); r = var::undefined(); });
    addFunction3 ("addVolumeFade", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).addVolumeFade (toInt (a), toInt (b), toInt (c)); r = var::undefined(); });
    addFunction4 ("addPitchFade", [] (var& r, ApiClass* o, var a, var b, var c, var d)
                  { self (o).addPitchFade (toInt (a), toInt (b), toInt (c), toInt (d)); r = var::undefined(); });
    addFunction4 ("addController", [] (var& r, ApiClass* o, var a, var b, var c, var d)
                  { self (o).addController (toInt (a), toInt (b), toInt (c), toInt (d)); r = var::undefined(); });
    addFunction1 ("addMessageFromHolder", [] (var& r, ApiClass* o, var a) { r = self (o).addMessageFromHolder (a); });
    addFunction2 ("setVoiceGainValue", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setVoiceGainValue (toInt (a), toDouble (b)); r = var::undefined(); });
    addFunction2 ("setVoicePitchValue", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setVoicePitchValue (toInt (a), toDouble (b)); r = var::undefined(); });
    // If startTimer returns a text, raiseIf throws before r is assigned, so a failed call leaves
    // no result behind.
    addFunction1 ("startTimer", [] (var& r, ApiClass* o, var a) { raiseIf (self (o).startTimer (toDouble (a))); r = var::undefined(); });
    addFunction0 ("stopTimer", [] (var& r, ApiClass* o) { self (o).stopTimer(); r = var::undefined(); });
    addFunction0 ("isTimerRunning", [] (var& r, ApiClass* o) { r = self (o).isTimerRunning(); });
    addFunction0 ("getTimerInterval", [] (var& r, ApiClass* o) { r = self (o).getTimerInterval(); });
    addFunction2 ("setMacroControl", [] (var& r, ApiClass* o, var i, var v)
                  { raiseIf (self (o).setMacroControl (toInt (i), toDouble (v))); r = var::undefined(); });
    addFunction2 ("sendController", sendControllerWrapper);
    addFunction2 ("sendControllerToChildSynths", sendControllerWrapper);
    addFunction4 ("setModulatorAttribute", [] (var& r, ApiClass* o, var c, var i, var a, var v)
                  { self (o).setModulatorAttribute (toInt (c), toInt (i), toInt (a), v); r = var::undefined(); });
    addFunction2 ("setUseUniformVoiceHandler", [] (var& r, ApiClass* o, var id, var on)
                  { self (o).setUseUniformVoiceHandler (toName (id), toBool (on)); r = var::undefined(); });
    addFunction3 ("addModulator", [] (var& r, ApiClass* o, var c, var t, var id) { r = self (o).addModulator (toInt (c), toName (t), toName (id)); });
    addFunction3 ("addEffect", [] (var& r, ApiClass* o, var t, var id, var i) { r = self (o).addEffect (toName (t), toName (id), toInt (i)); });
    addFunction1 ("getMidiPlayer", [] (var& r, ApiClass* o, var a) { r = self (o).getMidiPlayer (toName (a)); });
    addFunction1 ("removeEffect", [] (var& r, ApiClass* o, var e) { r = self (o).removeEffect (e); });
    addFunction1 ("removeModulator", [] (var& r, ApiClass* o, var mod) { r = self (o).removeModulator (mod); });

    addFunction1 ("getModulator", [] (var& r, ApiClass* o, var a) { r = self (o).getModulator (toName (a)); });
    addFunction1 ("getAudioSampleProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getAudioSampleProcessor (toName (a)); });

    addFunction1 ("getDisplayBufferSource", [] (var& r, ApiClass* o, var a) { r = self (o).getDisplayBufferSource (toName (a)); });
    addFunction1 ("getTableProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getTableProcessor (toName (a)); });
    addFunction1 ("getSliderPackProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getSliderPackProcessor (toName (a)); });

    addFunction1 ("getSampler", [] (var& r, ApiClass* o, var a) { r = self (o).getSampler (toName (a)); });
    addFunction1 ("getSlotFX", [] (var& r, ApiClass* o, var a) { r = self (o).getSlotFX (toName (a)); });
    addFunction1 ("getEffect", [] (var& r, ApiClass* o, var a) { r = self (o).getEffect (toName (a)); });
    addFunction1 ("getAllEffects", [] (var& r, ApiClass* o, var a) { r = self (o).getAllEffects (toName (a)); });
    addFunction1 ("getRoutingMatrix", [] (var& r, ApiClass* o, var a) { r = self (o).getRoutingMatrix (toName (a)); });
    addFunction1 ("getMidiProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getMidiProcessor (toName (a)); });
    addFunction1 ("getChildSynth", [] (var& r, ApiClass* o, var a) { r = self (o).getChildSynth (toName (a)); });
    addFunction1 ("getChildSynthByIndex", [] (var& r, ApiClass* o, var a) { r = self (o).getChildSynthByIndex (toInt (a)); });
    addFunction1 ("getIdList", [] (var& r, ApiClass* o, var a) { r = self (o).getIdList (toName (a)); });

    addFunction2 ("getModulatorIndex", [] (var& r, ApiClass* o, var c, var id) { r = self (o).getModulatorIndex (toInt (c), toName (id)); });
    addFunction1 ("getAllModulators", [] (var& r, ApiClass* o, var a) { r = self (o).getAllModulators (toName (a)); });
    addFunction0 ("getNumPressedKeys", [] (var& r, ApiClass* o) { r = self (o).getNumPressedKeysValue(); });
    addFunction0 ("isLegatoInterval", [] (var& r, ApiClass* o) { r = self (o).getNumPressedKeysValue() != 1; });
    addFunction0 ("isSustainPedalDown", [] (var& r, ApiClass* o) { r = self (o).getSustainState(); });
    addFunction1 ("isKeyDown", [] (var& r, ApiClass* o, var a) { r = self (o).isKeyHeld (toInt (a)); });
    addFunction1 ("isArtificialEventActive", [] (var& r, ApiClass* o, var a) { r = self (o).isArtificialEventActive (toInt (a)); });
    addFunction1 ("setClockSpeed", [] (var& r, ApiClass* o, var a) { raiseIf (self (o).setClockSpeed (toInt (a))); r = var::undefined(); });
    addFunction1 ("setShouldKillRetriggeredNote", [] (var& r, ApiClass* o, var a)
                  { self (o).setShouldKillRetriggeredNote (toBool (a)); r = var::undefined(); });
    // The var holds a counted reference to the new builder, which therefore lives as long as the
    // script keeps a copy of it. This object keeps no pointer to it.
    addFunction0 ("createBuilder", [] (var& r, ApiClass* o)
                  { r = var (new ScriptingObjects::ScriptBuilder (self (o).getScriptProcessor())); });
}

Synth::~Synth()
{
    // JUCE's weak references to this object have to turn null before its members are destroyed.
    // Otherwise a holder that checks its reference during the destruction would still get a
    // pointer to a half-dismantled object.
    masterReference.clear();
}

const juce::Array<Synth::MethodInfo>& Synth::getMethodList()
{
    static const juce::Array<MethodInfo> list (methodList, (int) (sizeof (methodList) / sizeof (methodList[0])));
    return list;
}

//==============================================================================
void Synth::updateKeyState (const VantorEvent& e) noexcept
{
    // Only played notes count as keys. If the notes made by scripts were counted as well, a script
    // that adds one note to each key would see two keys pressed and the legato answer would
    // change.
    if (e.isArtificial())
        return;

    if (e.getType() == VantorEvent::Type::NoteOn)
    {
        numPressedKeys.fetch_add (1);
        setKeyBit (e.getNoteNumber(), true);
    }
    else if (e.getType() == VantorEvent::Type::NoteOff)
    {
        // A compare-and-swap loop rather than a decrement and a clamp: the
        // count is never stored below 0, whichever thread reads it meanwhile.
        int current = numPressedKeys.load();

        // When the exchange fails it reloads current, so the test for > 0 is made again with the
        // fresh value. With a count of 1 and two note-offs at once, one stores 0 and the other
        // reads 0 and stops.
        while (current > 0 && ! numPressedKeys.compare_exchange_weak (current, current - 1))
        {
        }

        setKeyBit (e.getNoteNumber(), false);
    }
}

void Synth::clearKeyState() noexcept
{
    // Three separate stores and not one atomic step: a reader on another thread may see a count of
    // 0 while a key bit is still set for a moment.
    numPressedKeys.store (0);
    keyDown[0].store (0, std::memory_order_relaxed);
    keyDown[1].store (0, std::memory_order_relaxed);
}

void Synth::setKeyBit (int noteNumber, bool isDown) noexcept
{
    // Only 0 ... 127 have a key: a host's note byte above 127 (its top bit
    // set) marks or frees no other key (it still counts as pressed).
    if (noteNumber < 0 || noteNumber > 127)
        return;

    const auto n = noteNumber;
    // Each of the two words holds 64 keys. Note 60 is bit 60 of word 0; note 100 is bit 100 & 63 =
    // 36 of word 1, since 100 >> 6 is 1. The 1 must be 64 bits wide, because shifting an int by 32
    // or more is undefined.
    const auto bit = std::uint64_t (1) << (n & 63);

    // The change is one atomic read-modify-write on the word. A separate load and store could lose
    // the bit of another key in the same word that changes in between.
    if (isDown)
        keyDown[n >> 6].fetch_or (bit, std::memory_order_relaxed);
    else
        keyDown[n >> 6].fetch_and (~bit, std::memory_order_relaxed);
}

bool Synth::isKeyHeld (int noteNumber) const noexcept
{
    // The range test protects the array: note 128 would select word 2, which does not exist, and a
    // negative note would index before the start.
    if (noteNumber < 0 || noteNumber >= 128)
        return false;

    // The shift brings the key's bit to the lowest place, and the & 1 removes the bits of the
    // higher keys that came down with it.
    return (keyDown[noteNumber >> 6].load (std::memory_order_relaxed) >> (noteNumber & 63)) & 1u;
}

//==============================================================================
MainController* Synth::getMainController() const noexcept
{
    // Resolved on each call through the script processor and not stored, so it turns null together
    // with the module. Callers have to test the result.
    auto* p = getScriptProcessor();
    return p != nullptr ? p->getScriptMainController() : nullptr;
}

MidiProcessorChain* Synth::getChain() const noexcept
{
    return owner != nullptr ? owner->getMidiProcessorChain() : nullptr;
}

bool Synth::isOnAudioThread() const noexcept
{
    auto* mc = getMainController();
    // Takes the handler only if it already exists, so a query never builds one. Without a handler
    // the thread counts as no audio thread, and performOrQueue then takes the queue.
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::Audio;
}

int Synth::getCurrentTimestamp() const noexcept
{
    // The time base of the events made here is the event whose callback is running. Outside a
    // callback there is no current event and the base is 0.
    const auto* e = parentMidiProcessor != nullptr ? parentMidiProcessor->getCurrentEvent() : nullptr;
    return e != nullptr ? e->getTimestamp() : 0;
}

void Synth::setArtificialTimestamp (VantorEvent& e, std::int64_t t) const noexcept
{
    // Script timestamps are relative to the current event: 100 given while the event at sample 32
    // is processed becomes 132. The artificial mark keeps updateKeyState from counting the result
    // as a pressed key.
    e.setTimestamp (t + getCurrentTimestamp());
    e.setArtificial();
}

std::int64_t Synth::withoutBlockOnAudioThread (std::int64_t t) const noexcept
{
    if (! isOnAudioThread())
        return t;

    auto* chain = getChain();
    const auto blockSize = chain != nullptr ? chain->getRenderingBlockSize() : 0;
    // With a rendering block of 512 samples a delay of 600 becomes 88, and one of 100 becomes 0
    // and not -412, so the event never lands before the current one. From other threads the delay
    // is returned unchanged.
    return juce::jmax ((std::int64_t) 0, t - blockSize);
}

//==============================================================================
int Synth::internalAddNoteOn (int channel, int noteNumber, int velocity, int timestamp, int startOffset)
{
    // The ranges are tested as ints before the casts to 8 bits below, because a note number of 256
    // would otherwise turn silently into 0. The first failing test reports and ends the call with
    // -1, before an id has been taken.
    if (! isChannel (channel)) { reportScriptError ("Channel must be between 1 and 16."); return -1; }
    if (! isSevenBit (noteNumber)) { reportScriptError ("Note number must be between 0 and 127"); return -1; }
    if (! isSevenBit (velocity)) { reportScriptError ("Velocity must be between 0 and 127"); return -1; }
    if (timestamp < 0) { reportScriptError ("Timestamp must be >= 0"); return -1; }
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return -1; }
    if (startOffset > maxStartOffset) { reportScriptError ("Max start offset is 65536 (2^16)"); return -1; }

    auto* mc = getMainController();

    if (mc == nullptr)
        return -1;

    VantorEvent e (Type::NoteOn, (std::uint8_t) noteNumber, (std::uint8_t) velocity, (std::uint8_t) channel);
    e.setStartOffset ((std::uint16_t) startOffset);

    // The thread is determined once, so the delivery at the end uses the same answer for this
    // note.
    const auto onAudioThread = isOnAudioThread();
    setArtificialTimestamp (e, withoutBlockOnAudioThread (timestamp));

    // The id is drawn here and not by the chain. The script therefore has it as the return value
    // at once, even if the note is only queued, and can use it for a later note-off or fade.
    const auto id = mc->getEventIdHandler().takeNextEventId();
    e.setEventId (id);

    // The Message object may be absent or already gone, hence the test. It has to learn of the id
    // before the note is handed to the chain, which may act on it immediately.
    if (auto* m = messageObject.get())
        m->rememberArtificialNoteOn (noteNumber, id);

    performOrQueue (getChain(), onAudioThread, Kind::AddNoteOn, e);
    return id;
}

int Synth::playNote (int noteNumber, int velocity)
{
    // In MIDI a note-on with velocity 0 means a note-off, so it is refused here. addNoteOn does
    // not make this test and lets 0 through.
    if (velocity == 0)
    {
        reportScriptError ("A velocity of 0 is not valid!");
        return -1;
    }

    return internalAddNoteOn (1, noteNumber, velocity, 0, 0);
}

int Synth::playNoteWithStartOffset (int channel, int number, int velocity, int offset)
{
    if (velocity == 0)
    {
        reportScriptError ("A velocity of 0 is not valid!");
        return -1;
    }

    // The offset is the start offset stored in the event and not a delay: the timestamp stays 0,
    // so the note begins with the current event.
    return internalAddNoteOn (channel, number, velocity, 0, offset);
}

int Synth::addNoteOn (int channel, int noteNumber, int velocity, int timeStampSamples)
{
    return internalAddNoteOn (channel, noteNumber, velocity, timeStampSamples, 0);
}

void Synth::noteOff (int noteNumber)
{
    // Uses channel 1, the same channel that playNote uses, so the two calls form a pair. The 0 is
    // raised to one sample in addNoteOff.
    addNoteOff (1, noteNumber, 0);
}

void Synth::addNoteOff (int channel, int noteNumber, int timeStampSamples)
{
    if (! isChannel (channel)) { reportScriptError ("Channel must be between 1 and 16."); return; }
    if (! isSevenBit (noteNumber)) { reportScriptError ("Note number must be between 0 and 127"); return; }
    if (timeStampSamples < 0) { reportScriptError ("Timestamp must be > 0"); return; }

    if (parentMidiProcessor == nullptr)
        return;

    VantorEvent e (Type::NoteOff, (std::uint8_t) noteNumber, 127, (std::uint8_t) channel);
    // The note-off comes at least one sample after the current event. A note played in the same
    // callback with timestamp 0 therefore starts before it ends. The block size is not taken off
    // here, unlike for a note-on.
    setArtificialTimestamp (e, juce::jmax (1, timeStampSamples));

    // Id 0: the chain takes the last artificial note-on of the key.
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddNoteOff, e);
}

void Synth::noteOffByEventId (int eventId)
{
    // A delay of 0 is the undelayed case, so both script methods share one path and the same
    // checks.
    noteOffDelayedByEventId (eventId, 0);
}

void Synth::noteOffDelayedByEventId (int eventId, int timestamp)
{
    if (parentMidiProcessor == nullptr)
    {
        reportScriptError ("Can't call this outside of MIDI script processors");
        return;
    }

    // The note-off's time; a note-on that is gone instead moves a waiting
    // event with the id to the plain timestamp.
    VantorEvent timing;
    // Two times travel with the call. With a block of 256, a current event at 10 and a timestamp
    // of 1000, the note-off is timed at 1000 - 256 + 10 = 754 on the audio thread, while the plain
    // 1000 goes along as the last argument. The timing event is just a carrier and keeps its
    // default type.
    timing.setTimestamp (withoutBlockOnAudioThread (timestamp) + getCurrentTimestamp());

    performOrQueue (getChain(), isOnAudioThread(), Kind::StopNote, timing, toEventId (eventId), 0, timestamp);
}

void Synth::addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (eventId < 1) { reportScriptError ("Event ID must be positive"); return; }
    if (fadeTimeMilliseconds < 0) { reportScriptError ("Fade time must be positive"); return; }

    const auto id = toEventId (eventId);
    // Read once for both calls below: the fade and the end of the note have to take the same way,
    // either both performed now or both queued in this order.
    const auto onAudioThread = isOnAudioThread();
    auto* chain = getChain();

    auto fade = VantorEvent::createVolumeFade (id, fadeTimeMilliseconds, targetVolume);
    // The fade starts at the time of the current event. It is not marked as artificial here.
    fade.setTimestamp (getCurrentTimestamp());
    performOrQueue (chain, onAudioThread, Kind::AddEvent, fade);

    // A target of -100 does more than fade: the note is ended as well, once the fade is over. With
    // other targets the note goes on at its new volume.
    if (targetVolume != -100)
        return;

    // Milliseconds become samples, plus one so that the end falls behind the fade: 500 ms at 48000
    // Hz give 24000 + 1 = 24001. A fade of 0 ms still leaves one sample between the two.
    const auto fadeSamples = (std::int64_t) ((double) fadeTimeMilliseconds / 1000.0 * parentMidiProcessor->getSampleRate() + 1.0);

    VantorEvent timing;
    timing.setTimestamp (fadeSamples + getCurrentTimestamp());

    const auto ended = performOrQueue (chain, onAudioThread, Kind::EndNote, timing, id);

    // Only on the audio thread has the chain already looked for the note. From another thread the
    // call is still waiting in the queue, so a false answer there says nothing about the id.
    if (onAudioThread && ! ended)
        reportScriptError ("NoteOn with ID", eventId, " wasn't found");
}

void Synth::addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (eventId < 1) { reportScriptError ("Event ID must be positive"); return; }
    if (fadeTimeMilliseconds < 0) { reportScriptError ("Fade time must be positive"); return; }

    // Coarse and fine pitch are passed on without a range test. As in addVolumeFade the event
    // begins at the current event's time, but no target ends the note.
    auto fade = VantorEvent::createPitchFade (toEventId (eventId), fadeTimeMilliseconds, targetCoarsePitch, targetFinePitch);
    fade.setTimestamp (getCurrentTimestamp());
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddEvent, fade);
}

void Synth::addController (int channel, int number, int value, int timeStampSamples)
{
    // These tests protect the casts to 8 bits below. They are stricter than those in
    // sendController, which takes larger numbers for pitch bend and aftertouch.
    if (! isChannel (channel)) { reportScriptError ("Channel must be between 1 and 16."); return; }
    if (! isSevenBit (number)) { reportScriptError ("CC number must be between 0 and 127"); return; }
    if (! isSevenBit (value)) { reportScriptError ("CC Value must be between 0 and 127"); return; }
    if (timeStampSamples < 0) { reportScriptError ("Timestamp must be > 0"); return; }

    if (parentMidiProcessor == nullptr)
        return;

    VantorEvent e (Type::Controller, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel);
    // The timestamp is counted from the current event, and the event is marked as artificial. This
    // is the difference from sendController, whose events carry no such mark.
    setArtificialTimestamp (e, timeStampSamples);
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddEvent, e);
}

void Synth::sendController (int controllerNumber, int controllerValue)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (controllerNumber <= 0) { reportScriptError ("CC number must be positive"); return; }
    if (controllerValue < 0) { reportScriptError ("CC value must be positive"); return; }

    VantorEvent e;

    // Two numbers above the 7-bit controller range select other message types: 128 is pitch bend
    // and 129 is channel pressure. They have to be sorted out before the last branch, which would
    // send them as ordinary controllers.
    if (controllerNumber == 128)
    {
        e = VantorEvent (Type::PitchBend, 0, 0, 1);
        // The wheel value is set separately because a MIDI pitch bend has 14 bits, with 8192 as
        // its centre, and would not fit the 8-bit value given to the constructor. For this reason
        // the checks above set no upper limit of 127.
        e.setPitchWheelValue (controllerValue);
    }
    else if (controllerNumber == 129)
    {
        e = VantorEvent (Type::Aftertouch, 0, (std::uint8_t) controllerValue, 1);
    }
    else
    {
        e = VantorEvent (Type::Controller, (std::uint8_t) controllerNumber, (std::uint8_t) controllerValue, 1);
    }

    // Not artificial: it reaches the modules as a played controller would.
    e.setTimestamp (getCurrentTimestamp());
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddEvent, e);
}

int Synth::addMessageFromHolder (const juce::var& messageHolder)
{
    // fromVar turns the script value into a holder pointer, and the overload below reports a null
    // one. Both entry points therefore share the same checks.
    return addMessageFromHolder (ScriptingObjects::ScriptingMessageHolder::fromVar (messageHolder));
}

int Synth::addMessageFromHolder (const ScriptingObjects::ScriptingMessageHolder* holder)
{
    if (parentMidiProcessor == nullptr)
    {
        reportScriptError ("Only valid in MidiProcessors");
        return 0;
    }

    if (holder == nullptr)
    {
        reportScriptError ("Not a message holder");
        return 0;
    }

    // Works on a copy, so the artificial mark and the new id do not reach the holder. A script can
    // add the same holder again and again and gets a fresh note each time.
    auto e = holder->getMessageCopy();

    if (e.getType() == Type::Empty)
    {
        reportScriptError ("Event is empty");
        return 0;
    }

    // The timestamp stays as the holder stores it.
    e.setArtificial();
    const auto onAudioThread = isOnAudioThread();

    // The return value depends on the type: a note-on answers its new id, a note-off its timestamp
    // and other events 0. The refused cases above answer 0 too.
    if (e.getType() == Type::NoteOn)
    {
        auto* mc = getMainController();

        if (mc == nullptr)
            return 0;

        // An id stored in the holder is replaced, since two notes added from one holder would
        // otherwise share it and could not be ended separately.
        const auto id = mc->getEventIdHandler().takeNextEventId();
        e.setEventId (id);

        if (auto* m = messageObject.get())
            m->rememberArtificialNoteOn (e.getNoteNumber(), id);

        performOrQueue (getChain(), onAudioThread, Kind::AddNoteOn, e);
        return id;
    }

    if (e.getType() == Type::NoteOff)
    {
        // A note-off keeps the id that came with the holder; only note-ons are given a new one.
        performOrQueue (getChain(), onAudioThread, Kind::AddNoteOff, e);
        return e.getTimestamp();
    }

    performOrQueue (getChain(), onAudioThread, Kind::AddEvent, e);
    return 0;
}

bool Synth::attachNote (int originalNoteId, int artificialNoteId)
{
    if (parentMidiProcessor == nullptr)
        return false;

    auto* chain = getChain();

    // Both the switch and the table are needed. The switch can be on without a table, because
    // setFixNoteOnAfterNoteOff does not create one on the audio thread.
    if (chain == nullptr || ! chain->isCancellingDelayedNotes() || chain->getLinkedNoteTable() == nullptr)
    {
        reportScriptError ("You must call setFixNoteOnAfterNoteOff() before calling this method");
        return false;
    }

    // The first id is the note that was played and the second the one made by the script. From
    // another thread true only means that the link was queued.
    return performOrQueue (chain, isOnAudioThread(), Kind::LinkNotes, VantorEvent(), toEventId (originalNoteId),
                           toEventId (artificialNoteId));
}

void Synth::setFixNoteOnAfterNoteOff (bool shouldBeFixed)
{
    auto* chain = getChain();

    if (parentMidiProcessor == nullptr || chain == nullptr)
        return;

    const auto onAudioThread = isOnAudioThread();
    // Remembered before the table may be created below, so that a table just made is not sent a
    // pointless clearing. On an audio thread no table is created, because that would allocate
    // memory there.
    const auto hadTable = chain->getLinkedNoteTable() != nullptr;

    // The table is made once and kept (the audio thread may read it); an
    // existing one is emptied in its turn.
    if (shouldBeFixed && ! hadTable && ! onAudioThread)
        chain->createLinkedNoteTable();

    if (hadTable)
        performOrQueue (chain, onAudioThread, Kind::ClearLinkedNotes, VantorEvent());

    // Set last, so that on the creating path the table already stands when the switch turns on.
    // Switching off empties the table but does not remove it.
    chain->setCancelDelayedNotes (shouldBeFixed);
}

bool Synth::isArtificialEventActive (int eventId) const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getEventIdHandler().isArtificialEventId (toEventId (eventId));
}

void Synth::setVoiceGainValue (int voiceIndex, double gainValue)
{
    // Only the upper bound is refused; a negative index is raised to voice 0 below. The voice is
    // fetched without a lock and may be null, so the pointer is tested before use.
    if (owner == nullptr || voiceIndex >= owner->getNumVoices())
        return;

    if (auto* v = owner->getVoiceUnlocked (juce::jmax (0, voiceIndex)))
        v->setScriptGainValue (toFloat (gainValue));
}

void Synth::setVoicePitchValue (int voiceIndex, double pitchValue)
{
    // Follows the same index rules as setVoiceGainValue: -1 reaches voice 0, and an index equal to
    // the number of voices changes nothing.
    if (owner == nullptr || voiceIndex >= owner->getNumVoices())
        return;

    if (auto* v = owner->getVoiceUnlocked (juce::jmax (0, voiceIndex)))
        v->setScriptPitchValue (toFloat (pitchValue));
}

void Synth::setShouldKillRetriggeredNote (bool killNote)
{
    if (owner != nullptr)
        owner->setKillRetriggeredNote (killNote);
}

void Synth::queueKeyboardMessage (int status, int channel, int noteNumber, int velocity) const noexcept
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // Limited before the 1 is taken off: the lowest int has no predecessor.
    const auto statusByte = (juce::uint8) (status | (juce::jlimit (1, 16, channel) - 1));
    // The channel sits in the low four bits of the status byte: 0x90 on channel 2 gives 0x91, and
    // a channel of 20 is treated as 16. The note number is wrapped and not refused, so 130 becomes
    // 130 & 127 = 2.
    const juce::MidiMessage m (statusByte, (juce::uint8) (noteNumber & 127), (juce::uint8) velocity);

    // Stamped with the millisecond counter; the merge drops what is older
    // than 500 ms before the newest message.
    mc->getKeyboardState().queueMessage (m);
}

void Synth::playNoteFromUI (int channel, int noteNumber, int velocity)
{
    // The velocity is first cut to a byte and then limited: 200 becomes 127 and 256 becomes 0. The
    // note goes in as a keyboard message and not through the chain's artificial calls, so there is
    // no event id to return.
    queueKeyboardMessage (0x90, channel, noteNumber, juce::jmin (127, velocity & 0xFF));
}

void Synth::noteOffFromUI (int channel, int noteNumber)
{
    // Works through the same queue as playNoteFromUI, so the release follows its note-on in order.
    // The velocity of a release is fixed at 0.
    queueKeyboardMessage (0x80, channel, noteNumber, 0);
}

//==============================================================================
const char* Synth::startTimer (double seconds)
{
    if (parentMidiProcessor == nullptr)
        return "Timers only work in MIDI processors!";

    // A deferred script runs its timer as a JUCE timer on the message thread, while other scripts
    // use one of the synth's timer slots.
    if (scriptMidiProcessor != nullptr && scriptMidiProcessor->isDeferredMode())
    {
        const auto slot = scriptMidiProcessor->getTimerIndex();

        // A slot from the time before the script was deferred has to stop first, otherwise both
        // timers would run side by side.
        if (owner != nullptr && slot >= 0)
            owner->stopSynthTimer (slot);

        // Whole milliseconds; JUCE's timer runs at least every millisecond.
        const auto ms = std::isfinite (seconds) ? juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), seconds * 1000.0) : 1.0;
        // The cast cuts off the fraction: 0.0125 s are 12.5 ms and run as 12 ms. The limit before
        // it keeps the value within an int, and a value that is not finite runs at 1 ms.
        scriptMidiProcessor->juce::Timer::startTimer ((int) ms);
        // The index -1 means that no slot is held, so a later start outside deferred mode asks for
        // a free one.
        scriptMidiProcessor->setTimerIndex (-1);
        return nullptr;
    }

    if (owner == nullptr)
        return nullptr;

    // A slot already held is used again, so a script that restarts its timer in every callback
    // does not use up the four slots shared by the synth's scripts.
    auto slot = parentMidiProcessor->getTimerIndex();

    if (slot < 0)
    {
        slot = owner->getFreeTimerSlot();

        if (slot < 0)
            return "All 4 timers are used";

        parentMidiProcessor->setTimerIndex (slot);
    }

    // Below 0.004 s (and for a value that is no number) the slot schedules
    // nothing; its interval stays as it was.
    if (! std::isfinite (seconds) || seconds < 0.004)
    {
        owner->setTimerInterval (slot, 0.0);
        return nullptr;
    }

    // The position of the current event goes along, so the synth can place the ticks relative to
    // the event that started the timer and not to the start of the block.
    owner->setTimerInterval (slot, seconds, getCurrentTimestamp());
    return nullptr;
}

void Synth::stopTimer()
{
    if (scriptMidiProcessor != nullptr && scriptMidiProcessor->isDeferredMode())
    {
        // A slot may be left from before the script became deferred, so it is stopped along with
        // the JUCE timer.
        if (owner != nullptr && scriptMidiProcessor->getTimerIndex() >= 0)
            owner->stopSynthTimer (scriptMidiProcessor->getTimerIndex());

        scriptMidiProcessor->juce::Timer::stopTimer();
        return;
    }

    if (parentMidiProcessor == nullptr)
        return;

    if (owner != nullptr && parentMidiProcessor->getTimerIndex() >= 0)
        owner->stopSynthTimer (parentMidiProcessor->getTimerIndex());

    // Gives the slot up, but only after stopSynthTimer has used the index above. The next start
    // looks for a free slot again.
    parentMidiProcessor->setTimerIndex (-1);
}

bool Synth::isTimerRunning() const
{
    // JUCE answers an interval of 0 for a timer that is stopped, so the interval doubles as the
    // running state.
    if (scriptMidiProcessor != nullptr && scriptMidiProcessor->isDeferredMode())
        return scriptMidiProcessor->juce::Timer::getTimerInterval() > 0;

    // Holding a slot is not enough: after a start with too short an interval the script keeps its
    // slot, so the interval decides.
    return parentMidiProcessor != nullptr && owner != nullptr && parentMidiProcessor->getTimerIndex() >= 0
           && owner->getTimerInterval (parentMidiProcessor->getTimerIndex()) != 0.0;
}

double Synth::getTimerInterval() const
{
    // JUCE counts in milliseconds and the script in seconds: 250 ms are answered as 0.25, and a
    // stopped timer as 0.
    if (scriptMidiProcessor != nullptr && scriptMidiProcessor->isDeferredMode())
        return (double) scriptMidiProcessor->juce::Timer::getTimerInterval() / 1000.0;

    if (parentMidiProcessor == nullptr || owner == nullptr || parentMidiProcessor->getTimerIndex() < 0)
        return 0.0;

    return owner->getTimerInterval (parentMidiProcessor->getTimerIndex());
}

void Synth::deferCallbacks (bool makeAsynchronous)
{
    if (scriptMidiProcessor != nullptr)
        scriptMidiProcessor->setDeferredMode (makeAsynchronous);
}

void Synth::addToFront (bool addToFront)
{
    // The front interface belongs to the Javascript processor, so for another kind of script the
    // call has no effect and no report.
    if (scriptMidiProcessor == nullptr)
        return;

    scriptMidiProcessor->setFrontInterface (addToFront);

    // The content's updates follow at once: its dispatcher's 30 ms ticks
    // start again (JUCE's timer list takes a lock, so an audio thread hands
    // the restart to the message thread).
    if (isOnAudioThread())
    {
        scriptMidiProcessor->requestContentUpdatesRestart();
        return;
    }

    if (auto* content = scriptMidiProcessor->getScriptingContent())
        if (auto* dispatcher = content->getUpdateDispatcher())
            dispatcher->suspend (false);
}

const char* Synth::setClockSpeed (int clockSpeed)
{
    // n ticks per whole note: 2^code ticks per quarter note.
    int code = 0;

    // A quarter note is a quarter of a whole note, so 16 ticks per whole note are 4 = 2^2 per
    // quarter, code 2, and 1 tick per whole note is 2^-2, code -2. Zero switches the grid off.
    // Other numbers return before the owner is touched, so the old grid stays.
    switch (clockSpeed)
    {
        case 0:  code = ModulatorSynth::noClockGrid; break;
        case 1:  code = -2; break;
        case 2:  code = -1; break;
        case 4:  code = 0; break;
        case 8:  code = 1; break;
        case 16: code = 2; break;
        case 32: code = 3; break;
        default: return "Unknown clockspeed. Use 1,2,4,8,16 or 32";
    }

    if (owner != nullptr)
        owner->setClockGrid (code);

    return nullptr;
}

const char* Synth::setMacroControl (int macroIndex, double newValue)
{
    // The macros belong to the container type. The cast gives null for another kind of synth and
    // also for a missing owner, so both end with the same text.
    auto* chain = dynamic_cast<ModulatorSynthChain*> (owner);

    if (chain == nullptr)
        return "setMacroControl() can only be called on ModulatorSynthChains";

    if (macroIndex < 1 || macroIndex > 8)
        return "macroIndex must be between 1 and 8!";

    // Scripts count the macros from 1 to 8 and the slots from 0 to 7, so macro 1 is slot 0. A
    // value of 150 is stored as 127.
    if (auto* slot = chain->getMacroControlData (macroIndex - 1))
        slot->setValue ((float) juce::jlimit (0.0, 127.0, newValue));

    // What the macro-connected controls follow (restoring the macros sends
    // the same), delivered later by the dispatch.
    chain->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
    return nullptr;
}

//==============================================================================
bool Synth::checkInOnInit (const char* callName) const
{
    auto* p = getScriptProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

    // The window is open while onInit runs. Outside it the callers still build their wrapper
    // object, but around a null module, so the script gets an object of the expected kind.
    if (content != nullptr && content->isInitWindowOpen())
        return true;

    // The text is only built when misuse texts are wanted. The result is false in both cases, so
    // callers never depend on the report.
    if (composesMisuseTexts())
        reportIllegalCall (callName, "onInit");

    return false;
}

namespace
{
// The modules of the owner's subtree that are a T, owner first (collected
// under the iterator lock, then read without it).
template <class T>
Processor::Iterator<T> ownerSubtree (Processor* owner, MainController* mc)
{
    // Starts as an iterator over nothing, which is also the answer without an owner or controller.
    // The loops of the callers then end at once and need no extra test.
    Processor::Iterator<T> it (nullptr);

    if (owner == nullptr || mc == nullptr)
        return it;

    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock, owner->isOnAir());
    // The list is gathered while the lock is held, and the lock goes when this function returns.
    // The long part, comparing names or building script objects, then runs without blocking other
    // threads.
    it = Processor::Iterator<T> (owner);
    return it;
}

juce::String notFound (const juce::String& name) { return name + " was not found. "; }

// The first module of the owner's subtree that is a T with the id; null
// after the not-found report (when reportMissing) otherwise.
template <class T>
T* findInOwnerSubtree (const ScriptingObject& reporter, Processor* owner, MainController* mc, const juce::String& name,
                       bool reportMissing)
{
    auto it = ownerSubtree<T> (owner, mc);

    while (auto* m = it.getNextProcessor())
        if (m->getId() == name)
            return m;

    // The flag has two uses: callers pass composesMisuseTexts to follow the general setting, and
    // setUseUniformVoiceHandler passes false because it reports with a text of its own.
    if (reportMissing)
        reporter.reportScriptError (notFound (name).toRawUTF8());

    return nullptr;
}
} // namespace

// The first module of the owner's subtree with the id that holds complex
// data; null after the not-found report.
ostrin::ExternalDataHolder* Synth::findDataHolder (const juce::String& name) const
{
    auto it = ownerSubtree<Processor> (owner, getMainController());

    while (auto* m = it.getNextProcessor())
        if (auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (m); holder != nullptr && m->getId() == name)
            return holder;

    if (composesMisuseTexts())
        reportScriptError (notFound (name).toRawUTF8());

    return nullptr;
}

juce::var Synth::getSliderPackProcessor (const juce::String& name)
{
    auto* p = getScriptProcessor();
    // Outside onInit the tree is not searched at all, so there is one report about the illegal
    // call and none about a missing module.
    auto* holder = checkInOnInit ("getSliderPackProcessor") ? findDataHolder (name) : nullptr;
    return var (new ScriptingObjects::ScriptSliderPackProcessor (p, holder));
}

juce::var Synth::getTableProcessor (const juce::String& name)
{
    auto* p = getScriptProcessor();
    auto* holder = checkInOnInit ("getTableProcessor") ? findDataHolder (name) : nullptr;
    return var (new ScriptingObjects::ScriptingTableProcessor (p, holder));
}

juce::var Synth::getDisplayBufferSource (const juce::String& name)
{
    auto* p = getScriptProcessor();

    if (! checkInOnInit ("getDisplayBufferSource"))
        return var (new ScriptingObjects::ScriptDisplayBufferSource (p, nullptr));

    auto it = ownerSubtree<ProcessorWithExternalData> (owner, getMainController());

    while (auto* holder = it.getNextProcessor())
    {
        // ProcessorWithExternalData has no id of its own, so the module is reached by a cast
        // across the class hierarchy, which may fail.
        auto* m = dynamic_cast<Processor*> (holder);

        if (m == nullptr || m->getId() != name)
            continue;

        // The number of display buffers is tested before the object is made. A module with the
        // name but no buffer is reported and the loop goes on to the next match.
        if (holder->getNumDataObjects (ostrin::ExternalData::DataType::DisplayBuffer) > 0)
            return var (new ScriptingObjects::ScriptDisplayBufferSource (p, holder));

        reportScriptError ("No display buffer available");
    }

    if (composesMisuseTexts())
        reportScriptError (notFound (name).toRawUTF8());

    return var (new ScriptingObjects::ScriptDisplayBufferSource (p, nullptr));
}

//==============================================================================
namespace
{
const char* const noValidChainType = "No valid chainType - 1= GainModulation, 2=PitchModulation";
} // namespace

ModulatorChain* Synth::getModulatorChainFor (int chainId) const
{
    if (owner == nullptr)
        return nullptr;

    // Scripts name the chain by number, 1 for gain and 2 for pitch. Other numbers are reported
    // here, so the callers only have to stop on null. A missing owner gives null without a report.
    switch (chainId)
    {
        case 1: return owner->getGainChain();
        case 2: return owner->getPitchChain();
        default: break;
    }

    reportScriptError (noValidChainType);
    return nullptr;
}

void Synth::setAttribute (int attributeIndex, const juce::var& newValue)
{
    if (owner == nullptr)
        return;

    const auto n = ScriptingObjects::ScriptingModuleReference::notificationOnThisThread (*owner, dispatch::sendNotification);
    owner->setAttribute (attributeIndex, ApiHelpers::toSanitizedFloat (newValue), n);
}

double Synth::getAttribute (int attributeIndex) const
{
    // Without an owner the answer is -1, which a script cannot tell from an attribute that has
    // this value.
    return owner != nullptr ? (double) owner->getAttribute (attributeIndex) : -1.0;
}

void Synth::setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, const juce::var& newValue)
{
    if (owner == nullptr)
        return;

    auto* chain = getModulatorChainFor (chainId);

    if (chain == nullptr)
        return;

    // The cast covers two cases at once: an index without a module and a module that is no
    // modulator both give null and lead to the report.
    auto* m = dynamic_cast<Modulator*> (chain->getHandler()->getProcessor (modulatorIndex));

    if (m == nullptr)
    {
        reportScriptError (chainId == 1 ? "No Modulator found in GainModulation at index "
                                        : "No Modulator found in PitchModulation at index ",
                           modulatorIndex, "");
        return;
    }

    using Reference = ScriptingObjects::ScriptingModuleReference;

    // Two negative numbers are not attributes of the module itself: -12 sets the intensity and -13
    // the bypass state. The rest go to the module's own setAttribute without a notification.
    switch (attributeIndex)
    {
        case -12:
            // The intensity belongs to the Modulation base and is given in the units of its mode,
            // hence the cast and the helper. A modulator without that base is left unchanged.
            if (auto* modulation = dynamic_cast<Modulation*> (m))
                ScriptingObjects::ScriptingModulator::setIntensityInModeUnits (*modulation, ApiHelpers::toSanitizedFloat (newValue));
            break;

        case -13:
            // The chain follows its modulators' bypass through the
            // notification: without one it would render the modulator on.
            m->setBypassed (ApiHelpers::toDoubleArgument (newValue) == 1.0, Reference::notificationOnThisThread (*m, dispatch::sendNotification));
            break;

        default:
            m->setAttribute (attributeIndex, ApiHelpers::toSanitizedFloat (newValue), dispatch::dontSendNotification);
            break;
    }
}

int Synth::getModulatorIndex (int chainId, const juce::String& id) const
{
    auto* chain = getModulatorChainFor (chainId);

    if (chain == nullptr)
        return -1;

    auto* handler = chain->getHandler();

    // The position in the handler is the same index that setModulatorAttribute takes, so the
    // answer can be passed straight on. With duplicate ids the first one wins.
    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* p = handler->getProcessor (i); p != nullptr && p->getId() == id)
            return i;

    if (composesMisuseTexts())
        reportScriptError (("Modulator " + id + " was not found in " + chain->getId()).toRawUTF8());

    return -1;
}

juce::var Synth::getModulator (const juce::String& name)
{
    auto* p = getScriptProcessor();

    // The init test comes first and skips the search when it fails. The wrapper is made in both
    // cases and holds null if there is no match.
    auto* m = checkInOnInit ("getModulator")
                  ? findInOwnerSubtree<Modulator> (*this, owner, getMainController(), name, composesMisuseTexts())
                  : nullptr;

    return var (new ScriptingObjects::ScriptingModulator (p, m));
}

juce::var Synth::getSampler (const juce::String& name)
{
    auto* p = getScriptProcessor();

    auto* s = checkInOnInit ("getSampler")
                  ? findInOwnerSubtree<ModulatorSampler> (*this, owner, getMainController(), name, composesMisuseTexts())
                  : nullptr;

    return var (new Sampler (p, s));
}

juce::var Synth::getAllModulators (const juce::String& regex)
{
    auto* mc = getMainController();

    // Unlike getAllEffects this is not tied to onInit; just the audio thread is refused, since
    // building the list allocates.
    if (mc == nullptr || isOnAudioThread())
        return var::undefined();

    juce::Array<var> list;
    // Starts at the root chain, so the list covers the modulators of the whole instrument and not
    // only those below the owner.
    auto it = ownerSubtree<Modulator> (mc->getRootChain(), mc);

    while (auto* m = it.getNextProcessor())
    {
        // A search that stopped at the run's deadline ends the run with the
        // time-out error, never a short list.
        bool finished = true;

        if (RegexFunctions::matchesWildcard (regex, m->getId(), &finished))
            list.add (var (new ScriptingObjects::ScriptingModulator (getScriptProcessor(), m)));

        if (! finished)
            ScriptDeadline::throwTimedOut();
    }

    return var (list);
}

juce::var Synth::getAudioSampleProcessor (const juce::String& name)
{
    // This lookup also works outside onInit. On an audio thread it answers undefined instead of a
    // wrapper.
    if (isOnAudioThread())
        return var::undefined();

    auto* p = getScriptProcessor();
    auto it = ownerSubtree<ProcessorWithExternalData> (owner, getMainController());

    while (auto* holder = it.getNextProcessor())
    {
        auto* m = dynamic_cast<Processor*> (holder);

        // The name alone is not enough: a module without an audio file slot is skipped, and the
        // search goes on to a later one with the same id.
        if (m != nullptr && m->getId() == name && holder->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile) > 0)
            return var (new ScriptingObjects::ScriptingAudioSampleProcessor (p, m));
    }

    if (composesMisuseTexts())
        reportScriptError (notFound (name).toRawUTF8());

    return var (new ScriptingObjects::ScriptingAudioSampleProcessor (p, nullptr));
}

//==============================================================================
namespace
{
namespace Refs = ScriptingObjects;
} // namespace

juce::var Synth::getEffect (const juce::String& name)
{
    auto* p = getScriptProcessor();

    // Returns early with an empty wrapper, so a call outside onInit never walks the tree.
    if (! checkInOnInit ("getEffect"))
        return var (new Refs::ScriptingEffect (p, nullptr));

    auto* fx = findInOwnerSubtree<EffectProcessor> (*this, owner, getMainController(), name, composesMisuseTexts());
    return var (new Refs::ScriptingEffect (p, fx));
}

juce::var Synth::getAllEffects (const juce::String& regex)
{
    auto* p = getScriptProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

    // Answers an empty var without a report, in contrast to getEffect, which reports the call and
    // returns a wrapper.
    if (content == nullptr || ! content->isInitWindowOpen())
        return var();

    juce::Array<var> list;
    auto it = ownerSubtree<EffectProcessor> (owner, getMainController());

    while (auto* fx = it.getNextProcessor())
    {
        bool finished = true;

        if (RegexFunctions::matchesWildcard (regex, fx->getId(), &finished))
            list.add (var (new Refs::ScriptingEffect (p, fx)));

        // As in getAllModulators, a match cut short by the deadline ends the script run, because
        // its negative answer could be wrong.
        if (! finished)
            ScriptDeadline::throwTimedOut();
    }

    return var (list);
}

juce::var Synth::getMidiPlayer (const juce::String& playerId)
{
    // Any module of the tree with that id; one that is no player gives an
    // object without a player.
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    // The cast of a null result is null again, so a missing module and one of another type are
    // treated alike. There is no init test and no report here.
    auto* player = root != nullptr ? dynamic_cast<MidiPlayer*> (Processor::findProcessorWithId (root, playerId)) : nullptr;
    return var (new ScriptingObjects::ScriptedMidiPlayer (getScriptProcessor(), player));
}

juce::var Synth::getMidiProcessor (const juce::String& name)
{
    auto* p = getScriptProcessor();

    if (! checkInOnInit ("getMidiProcessor"))
        return var (new Refs::ScriptingMidiProcessor (p, nullptr));

    // Tested before the search, because the script's own processor is itself a MIDI processor
    // below the owner and the search would find it.
    if (auto* itself = getOwnerAsProcessor(); itself != nullptr && itself->getId() == name)
    {
        reportScriptError ("You can't get a reference to yourself!");
        return var (new Refs::ScriptingMidiProcessor (p, nullptr));
    }

    auto* mp = findInOwnerSubtree<MidiProcessor> (*this, owner, getMainController(), name, composesMisuseTexts());
    return var (new Refs::ScriptingMidiProcessor (p, mp));
}

juce::var Synth::getChildSynth (const juce::String& name)
{
    auto* p = getScriptProcessor();

    if (! checkInOnInit ("getChildSynth"))
        return var (new Refs::ScriptingSynth (p, nullptr));

    auto* synth = findInOwnerSubtree<ModulatorSynth> (*this, owner, getMainController(), name, composesMisuseTexts());
    return var (new Refs::ScriptingSynth (p, synth));
}

juce::var Synth::getChildSynthByIndex (int index)
{
    auto* p = getScriptProcessor();

    if (! checkInOnInit ("getChildSynthByIndex"))
        return var (new Refs::ScriptingSynth (p, nullptr));

    // The index is resolved by the same function that the synth wrapper offers. No not-found
    // report is made here for an index without a synth.
    return var (new Refs::ScriptingSynth (p, Refs::ScriptingSynth::getChildSynthOf (owner, index)));
}

juce::var Synth::getSlotFX (const juce::String& name)
{
    auto* p = getScriptProcessor();

    if (! checkInOnInit ("getSlotFX"))
        return var (new Refs::ScriptingSlotFX (p, nullptr));

    auto it = ownerSubtree<HotswappableProcessor> (owner, getMainController());

    while (auto* slot = it.getNextProcessor())
    {
        // The search ends at the first hot-swappable module that is no effect.
        auto* fx = dynamic_cast<EffectProcessor*> (slot);

        if (fx == nullptr)
            break;

        if (fx->getId() == name)
            return var (new Refs::ScriptingSlotFX (p, fx));
    }

    if (composesMisuseTexts())
        reportScriptError (notFound (name).toRawUTF8());

    return var (new Refs::ScriptingSlotFX (p, nullptr));
}

juce::var Synth::getIdList (const juce::String& typeName)
{
    auto* p = getScriptProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

    if (content == nullptr || ! content->isInitWindowOpen())
        return var();

    juce::Array<var> ids;
    auto* itself = getOwnerAsProcessor();
    auto it = ownerSubtree<Processor> (owner, getMainController());

    // Compares the type name and collects the ids, two different texts of a module. The calling
    // script leaves itself out, so it never finds itself among modules of its own type.
    while (auto* m = it.getNextProcessor())
        if (m != itself && m->getName() == typeName)
            ids.add (m->getId());

    return var (ids);
}

juce::var Synth::getRoutingMatrix (const juce::String& processorId)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread())
        return var::undefined();

    // Searched from the root chain, so a script can reach the routing of modules outside its own
    // synth.
    auto* found = Processor::findProcessorWithId (mc->getRootChain(), processorId);

    if (found == nullptr && composesMisuseTexts())
        reportScriptError ((processorId + " was not found").toRawUTF8());

    if (dynamic_cast<RoutableProcessor*> (found) == nullptr)
    {
        if (composesMisuseTexts())
            reportScriptError ((processorId + " does not have a routing matrix").toRawUTF8());

        // Cleared so that the wrapper is not given a module without a routing matrix, which the
        // cast above has just ruled out.
        found = nullptr;
    }

    return var (new Refs::ScriptRoutingMatrix (getScriptProcessor(), found));
}

int Synth::getNumChildSynths() const
{
    // A cast across the hierarchy from the synth to its Chain side. A synth that holds no children
    // is no Chain and gives null.
    auto* chain = dynamic_cast<Chain*> (owner);

    if (owner == nullptr || chain == nullptr)
    {
        reportScriptError ("getNumChildSynths() can only be called on Chains!");
        return -1;
    }

    return chain->getHandler()->getNumProcessors();
}

juce::var Synth::addModulator (int chainId, const juce::String& type, const juce::String& id)
{
    auto* chain = getModulatorChainFor (chainId);

    // For a bad chain number the script gets a plain empty object and not a modulator wrapper.
    if (chain == nullptr)
        return var (new juce::DynamicObject());

    // The index is fixed at -1, since this script method takes no position, unlike addEffect. The
    // cast gives null both when nothing was inserted and when the module is no modulator.
    auto* m = dynamic_cast<Modulator*> (treeEditor.insertModule (chain, type, id, -1));

    if (m == nullptr && composesMisuseTexts())
        reportScriptError (("Processor with id " + id + " could not be generated").toRawUTF8());

    return var (new Refs::ScriptingModulator (getScriptProcessor(), m));
}

juce::var Synth::addEffect (const juce::String& type, const juce::String& id, int index)
{
    // The effects live in a fixed child of the synth, and the script's index is a position within
    // that chain. A missing owner, chain or module ends in a wrapper around null, without a
    // report.
    auto* chain = owner != nullptr ? dynamic_cast<Chain*> (owner->getChildProcessor (ModulatorSynth::EffectChainIndex)) : nullptr;
    auto* fx = chain != nullptr ? dynamic_cast<EffectProcessor*> (treeEditor.insertModule (chain, type, id, index)) : nullptr;
    return var (new Refs::ScriptingEffect (getScriptProcessor(), fx));
}

bool Synth::removeEffect (const juce::var& effect)
{
    auto* reference = dynamic_cast<Refs::ScriptingEffect*> (effect.getObject());
    // Takes the wrapper object and not an id. A value that is no object, or a wrapper of another
    // kind, makes the cast null and the answer false before the editor is asked.
    return reference != nullptr && treeEditor.detachModule (reference->getModule());
}

bool Synth::removeModulator (const juce::var& modulator)
{
    auto* reference = dynamic_cast<Refs::ScriptingModulator*> (modulator.getObject());
    // The type test keeps the two methods apart: an effect wrapper passed here is refused and its
    // module stays in the tree.
    return reference != nullptr && treeEditor.detachModule (reference->getModule());
}

void Synth::setUseUniformVoiceHandler (const juce::String& containerId, bool shouldUseUniformVoiceHandling)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread())
        return;

    // The search starts at the root chain and accepts containers alone, so another module with the
    // same id is passed over. False switches off the general not-found report in favour of the one
    // below.
    if (auto* container = findInOwnerSubtree<ModulatorSynthChain> (*this, mc->getRootChain(), mc, containerId, false))
    {
        container->setUniformVoiceHandler (shouldUseUniformVoiceHandling, nullptr);
        return;
    }

    if (composesMisuseTexts())
        reportScriptError (("Can't find Container with ID " + containerId).toRawUTF8());
}

} // namespace ScriptingApi
} // namespace vantor
