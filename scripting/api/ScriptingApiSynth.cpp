#include "scripting/api/ScriptingApiSynth.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/modules/ScriptBuilder.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "ui/infrastructure/RegexFunctions.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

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

constexpr int maxStartOffset = 65535;

Synth& self (ApiClass* o) noexcept { return *static_cast<Synth*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }
std::uint16_t toEventId (int v) noexcept { return (std::uint16_t) (v & 0xFFFF); }

// A finite double as a float (values beyond the float range are limited).
float toFloat (double v) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, v);
}

juce::String toName (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }

bool isChannel (int c) noexcept { return c >= 1 && c <= 16; }
bool isSevenBit (int v) noexcept { return v >= 0 && v <= 127; }

// Methods that act later, when their own parts of the object are built.
void notYet0 (var& r, ApiClass*) { r = var::undefined(); }
void notYet1 (var& r, ApiClass*, var) { r = var::undefined(); }
void notYet2 (var& r, ApiClass*, var, var) { r = var::undefined(); }
void notYet3 (var& r, ApiClass*, var, var, var) { r = var::undefined(); }

void sendControllerWrapper (var& r, ApiClass* o, var number, var value)
{
    self (o).sendController (toInt (number), toInt (value));
    r = var::undefined();
}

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
    if (chain == nullptr)
        return false;

    Call call;
    call.kind = kind;
    call.event = e;
    call.id = id;
    call.otherId = otherId;
    call.timestamp = timestamp;

    return onAudioThread ? chain->performArtificialCall (call) : chain->queueArtificialCall (call);
}
} // namespace

Synth::Synth (ProcessorWithScriptingContent* p, Message* m, ModulatorSynth* ownerSynth)
    : ScriptingObject (p),
      ApiClass (0),
      messageObject (m),
      owner (ownerSynth)
{
    parentMidiProcessor = dynamic_cast<ScriptBaseMidiProcessor*> (p);
    scriptMidiProcessor = dynamic_cast<JavascriptMidiProcessor*> (p);

    // In the order of methodList.
    addFunction0 ("getNumChildSynths", notYet0);
    addFunction1 ("addToFront", notYet1);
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
    addFunction1 ("startTimer", notYet1);
    addFunction0 ("stopTimer", notYet0);
    addFunction0 ("isTimerRunning", notYet0);
    addFunction0 ("getTimerInterval", notYet0);
    addFunction2 ("setMacroControl", notYet2);
    addFunction2 ("sendController", sendControllerWrapper);
    addFunction2 ("sendControllerToChildSynths", sendControllerWrapper);
    addFunction4 ("setModulatorAttribute", [] (var& r, ApiClass* o, var c, var i, var a, var v)
                  { self (o).setModulatorAttribute (toInt (c), toInt (i), toInt (a), v); r = var::undefined(); });
    addFunction2 ("setUseUniformVoiceHandler", notYet2);
    addFunction3 ("addModulator", notYet3);
    addFunction3 ("addEffect", notYet3);

    for (auto* name : { "getMidiPlayer", "removeEffect", "removeModulator" })
        addFunction1 (name, notYet1);

    addFunction1 ("getModulator", [] (var& r, ApiClass* o, var a) { r = self (o).getModulator (toName (a)); });
    addFunction1 ("getAudioSampleProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getAudioSampleProcessor (toName (a)); });

    addFunction1 ("getDisplayBufferSource", [] (var& r, ApiClass* o, var a) { r = self (o).getDisplayBufferSource (toName (a)); });
    addFunction1 ("getTableProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getTableProcessor (toName (a)); });
    addFunction1 ("getSliderPackProcessor", [] (var& r, ApiClass* o, var a) { r = self (o).getSliderPackProcessor (toName (a)); });

    for (auto* name : { "getSampler", "getSlotFX", "getEffect", "getAllEffects", "getRoutingMatrix", "getMidiProcessor",
                        "getChildSynth", "getChildSynthByIndex", "getIdList" })
        addFunction1 (name, notYet1);

    addFunction2 ("getModulatorIndex", [] (var& r, ApiClass* o, var c, var id) { r = self (o).getModulatorIndex (toInt (c), toName (id)); });
    addFunction1 ("getAllModulators", [] (var& r, ApiClass* o, var a) { r = self (o).getAllModulators (toName (a)); });
    addFunction0 ("getNumPressedKeys", notYet0);
    addFunction0 ("isLegatoInterval", notYet0);
    addFunction0 ("isSustainPedalDown", notYet0);
    addFunction1 ("isKeyDown", notYet1);
    addFunction1 ("isArtificialEventActive", [] (var& r, ApiClass* o, var a) { r = self (o).isArtificialEventActive (toInt (a)); });
    addFunction1 ("setClockSpeed", notYet1);
    addFunction1 ("setShouldKillRetriggeredNote", [] (var& r, ApiClass* o, var a)
                  { self (o).setShouldKillRetriggeredNote (toBool (a)); r = var::undefined(); });
    addFunction0 ("createBuilder", [] (var& r, ApiClass* o)
                  { r = var (new ScriptingObjects::ScriptBuilder (self (o).getScriptProcessor())); });
}

Synth::~Synth()
{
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
    if (e.isArtificial())
        return;

    if (e.getType() == VantorEvent::Type::NoteOn)
    {
        numPressedKeys.fetch_add (1);
        keyDown.set ((size_t) (e.getNoteNumber() & 127));
    }
    else if (e.getType() == VantorEvent::Type::NoteOff)
    {
        int current = numPressedKeys.load();

        while (current > 0 && ! numPressedKeys.compare_exchange_weak (current, current - 1))
        {
        }

        keyDown.reset ((size_t) (e.getNoteNumber() & 127));
    }
}

void Synth::clearKeyState() noexcept
{
    numPressedKeys.store (0);
    keyDown.reset();
}

bool Synth::isKeyHeld (int noteNumber) const noexcept
{
    return noteNumber >= 0 && noteNumber < 128 && keyDown.test ((size_t) noteNumber);
}

//==============================================================================
MainController* Synth::getMainController() const noexcept
{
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
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::Audio;
}

int Synth::getCurrentTimestamp() const noexcept
{
    const auto* e = parentMidiProcessor != nullptr ? parentMidiProcessor->getCurrentEvent() : nullptr;
    return e != nullptr ? e->getTimestamp() : 0;
}

void Synth::setArtificialTimestamp (VantorEvent& e, std::int64_t t) const noexcept
{
    e.setTimestamp (t + getCurrentTimestamp());
    e.setArtificial();
}

std::int64_t Synth::withoutBlockOnAudioThread (std::int64_t t) const noexcept
{
    if (! isOnAudioThread())
        return t;

    auto* chain = getChain();
    const auto blockSize = chain != nullptr ? chain->getRenderingBlockSize() : 0;
    return juce::jmax ((std::int64_t) 0, t - blockSize);
}

//==============================================================================
int Synth::internalAddNoteOn (int channel, int noteNumber, int velocity, int timestamp, int startOffset)
{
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

    const auto onAudioThread = isOnAudioThread();
    setArtificialTimestamp (e, withoutBlockOnAudioThread (timestamp));

    const auto id = mc->getEventIdHandler().takeNextEventId();
    e.setEventId (id);

    if (auto* m = messageObject.get())
        m->rememberArtificialNoteOn (noteNumber, id);

    performOrQueue (getChain(), onAudioThread, Kind::AddNoteOn, e);
    return id;
}

int Synth::playNote (int noteNumber, int velocity)
{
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

    return internalAddNoteOn (channel, number, velocity, 0, offset);
}

int Synth::addNoteOn (int channel, int noteNumber, int velocity, int timeStampSamples)
{
    return internalAddNoteOn (channel, noteNumber, velocity, timeStampSamples, 0);
}

void Synth::noteOff (int noteNumber)
{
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
    setArtificialTimestamp (e, juce::jmax (1, timeStampSamples));

    // Id 0: the chain takes the last artificial note-on of the key.
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddNoteOff, e);
}

void Synth::noteOffByEventId (int eventId)
{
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
    timing.setTimestamp (withoutBlockOnAudioThread (timestamp) + getCurrentTimestamp());

    performOrQueue (getChain(), isOnAudioThread(), Kind::StopNote, timing, toEventId (eventId), 0, timestamp);
}

void Synth::addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (eventId < 1) { reportScriptError ("Event ID must be positive"); return; }
    if (fadeTimeMilliseconds < 0) { reportScriptError ("Fade time must be positive"); return; }

    const auto id = toEventId (eventId);
    const auto onAudioThread = isOnAudioThread();
    auto* chain = getChain();

    auto fade = VantorEvent::createVolumeFade (id, fadeTimeMilliseconds, targetVolume);
    fade.setTimestamp (getCurrentTimestamp());
    performOrQueue (chain, onAudioThread, Kind::AddEvent, fade);

    if (targetVolume != -100)
        return;

    const auto fadeSamples = (std::int64_t) ((double) fadeTimeMilliseconds / 1000.0 * parentMidiProcessor->getSampleRate() + 1.0);

    VantorEvent timing;
    timing.setTimestamp (fadeSamples + getCurrentTimestamp());

    const auto ended = performOrQueue (chain, onAudioThread, Kind::EndNote, timing, id);

    if (onAudioThread && ! ended)
        reportScriptError ("NoteOn with ID", eventId, " wasn't found");
}

void Synth::addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (eventId < 1) { reportScriptError ("Event ID must be positive"); return; }
    if (fadeTimeMilliseconds < 0) { reportScriptError ("Fade time must be positive"); return; }

    auto fade = VantorEvent::createPitchFade (toEventId (eventId), fadeTimeMilliseconds, targetCoarsePitch, targetFinePitch);
    fade.setTimestamp (getCurrentTimestamp());
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddEvent, fade);
}

void Synth::addController (int channel, int number, int value, int timeStampSamples)
{
    if (! isChannel (channel)) { reportScriptError ("Channel must be between 1 and 16."); return; }
    if (! isSevenBit (number)) { reportScriptError ("CC number must be between 0 and 127"); return; }
    if (! isSevenBit (value)) { reportScriptError ("CC Value must be between 0 and 127"); return; }
    if (timeStampSamples < 0) { reportScriptError ("Timestamp must be > 0"); return; }

    if (parentMidiProcessor == nullptr)
        return;

    VantorEvent e (Type::Controller, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel);
    setArtificialTimestamp (e, timeStampSamples);
    performOrQueue (getChain(), isOnAudioThread(), Kind::AddEvent, e);
}

void Synth::sendController (int controllerNumber, int controllerValue)
{
    if (parentMidiProcessor == nullptr) { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (controllerNumber <= 0) { reportScriptError ("CC number must be positive"); return; }
    if (controllerValue < 0) { reportScriptError ("CC value must be positive"); return; }

    VantorEvent e;

    if (controllerNumber == 128)
    {
        e = VantorEvent (Type::PitchBend, 0, 0, 1);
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

    auto e = holder->getMessageCopy();

    if (e.getType() == Type::Empty)
    {
        reportScriptError ("Event is empty");
        return 0;
    }

    // The timestamp stays as the holder stores it.
    e.setArtificial();
    const auto onAudioThread = isOnAudioThread();

    if (e.getType() == Type::NoteOn)
    {
        auto* mc = getMainController();

        if (mc == nullptr)
            return 0;

        const auto id = mc->getEventIdHandler().takeNextEventId();
        e.setEventId (id);

        if (auto* m = messageObject.get())
            m->rememberArtificialNoteOn (e.getNoteNumber(), id);

        performOrQueue (getChain(), onAudioThread, Kind::AddNoteOn, e);
        return id;
    }

    if (e.getType() == Type::NoteOff)
    {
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

    if (chain == nullptr || ! chain->isCancellingDelayedNotes() || chain->getLinkedNoteTable() == nullptr)
    {
        reportScriptError ("You must call setFixNoteOnAfterNoteOff() before calling this method");
        return false;
    }

    return performOrQueue (chain, isOnAudioThread(), Kind::LinkNotes, VantorEvent(), toEventId (originalNoteId),
                           toEventId (artificialNoteId));
}

void Synth::setFixNoteOnAfterNoteOff (bool shouldBeFixed)
{
    auto* chain = getChain();

    if (parentMidiProcessor == nullptr || chain == nullptr)
        return;

    const auto onAudioThread = isOnAudioThread();
    const auto hadTable = chain->getLinkedNoteTable() != nullptr;

    // The table is made once and kept (the audio thread may read it); an
    // existing one is emptied in its turn.
    if (shouldBeFixed && ! hadTable && ! onAudioThread)
        chain->createLinkedNoteTable();

    if (hadTable)
        performOrQueue (chain, onAudioThread, Kind::ClearLinkedNotes, VantorEvent());

    chain->setCancelDelayedNotes (shouldBeFixed);
}

bool Synth::isArtificialEventActive (int eventId) const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getEventIdHandler().isArtificialEventId (toEventId (eventId));
}

void Synth::setVoiceGainValue (int voiceIndex, double gainValue)
{
    if (owner == nullptr || voiceIndex >= owner->getNumVoices())
        return;

    if (auto* v = owner->getVoiceUnlocked (juce::jmax (0, voiceIndex)))
        v->setScriptGainValue (toFloat (gainValue));
}

void Synth::setVoicePitchValue (int voiceIndex, double pitchValue)
{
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
    const juce::MidiMessage m (statusByte, (juce::uint8) (noteNumber & 127), (juce::uint8) velocity);

    // Stamped with the millisecond counter; the merge drops what is older
    // than 500 ms before the newest message.
    mc->getKeyboardState().queueMessage (m);
}

void Synth::playNoteFromUI (int channel, int noteNumber, int velocity)
{
    queueKeyboardMessage (0x90, channel, noteNumber, juce::jmin (127, velocity & 0xFF));
}

void Synth::noteOffFromUI (int channel, int noteNumber)
{
    queueKeyboardMessage (0x80, channel, noteNumber, 0);
}

void Synth::deferCallbacks (bool makeAsynchronous)
{
    if (scriptMidiProcessor != nullptr)
        scriptMidiProcessor->setDeferredMode (makeAsynchronous);
}

//==============================================================================
bool Synth::checkInOnInit (const char* callName) const
{
    auto* p = getScriptProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

    if (content != nullptr && content->isInitWindowOpen())
        return true;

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
    Processor::Iterator<T> it (nullptr);

    if (owner == nullptr || mc == nullptr)
        return it;

    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock, owner->isOnAir());
    it = Processor::Iterator<T> (owner);
    return it;
}

juce::String notFound (const juce::String& name) { return name + " was not found. "; }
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
        auto* m = dynamic_cast<Processor*> (holder);

        if (m == nullptr || m->getId() != name)
            continue;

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
    return owner != nullptr ? (double) owner->getAttribute (attributeIndex) : -1.0;
}

void Synth::setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, const juce::var& newValue)
{
    if (owner == nullptr)
        return;

    auto* chain = getModulatorChainFor (chainId);

    if (chain == nullptr)
        return;

    auto* m = dynamic_cast<Modulator*> (chain->getHandler()->getProcessor (modulatorIndex));

    if (m == nullptr)
    {
        reportScriptError (chainId == 1 ? "No Modulator found in GainModulation at index "
                                        : "No Modulator found in PitchModulation at index ",
                           modulatorIndex, "");
        return;
    }

    using Reference = ScriptingObjects::ScriptingModuleReference;

    switch (attributeIndex)
    {
        case -12:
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

    if (checkInOnInit ("getModulator"))
    {
        auto it = ownerSubtree<Modulator> (owner, getMainController());

        while (auto* m = it.getNextProcessor())
            if (m->getId() == name)
                return var (new ScriptingObjects::ScriptingModulator (p, m));

        if (composesMisuseTexts())
            reportScriptError (notFound (name).toRawUTF8());
    }

    return var (new ScriptingObjects::ScriptingModulator (p, nullptr));
}

juce::var Synth::getAllModulators (const juce::String& regex)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread())
        return var::undefined();

    juce::Array<var> list;
    auto it = ownerSubtree<Modulator> (mc->getRootChain(), mc);

    while (auto* m = it.getNextProcessor())
        if (RegexFunctions::matchesWildcard (regex, m->getId()))
            list.add (var (new ScriptingObjects::ScriptingModulator (getScriptProcessor(), m)));

    return var (list);
}

juce::var Synth::getAudioSampleProcessor (const juce::String& name)
{
    if (isOnAudioThread())
        return var::undefined();

    auto* p = getScriptProcessor();
    auto it = ownerSubtree<ProcessorWithExternalData> (owner, getMainController());

    while (auto* holder = it.getNextProcessor())
    {
        auto* m = dynamic_cast<Processor*> (holder);

        if (m != nullptr && m->getId() == name && holder->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile) > 0)
            return var (new ScriptingObjects::ScriptingAudioSampleProcessor (p, m));
    }

    if (composesMisuseTexts())
        reportScriptError (notFound (name).toRawUTF8());

    return var (new ScriptingObjects::ScriptingAudioSampleProcessor (p, nullptr));
}

} // namespace ScriptingApi
} // namespace vantor
