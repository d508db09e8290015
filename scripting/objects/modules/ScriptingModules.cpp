/*
 * Gives scripts reference objects for modules of the tree: modulators, effects, generators, MIDI
 * processors, table and sample modules, routing matrices and effect slots. A constructor registers
 * constants and methods by script name; a call then reaches a wrapper or lambda, which converts
 * the script's values and passes them to the member function. The member function looks its module
 * up again and has a fallback answer for a missing one, so a reference may outlive its module.
 * Adding modulators goes through treeEditor, while restoreState and setEffect hold an
 * AudioSuspension and look the module up once more after its wait. State restores and slot changes
 * are refused on the audio thread.
 */
#include "scripting/objects/modules/ScriptingModules.h"
#include "scripting/objects/data/TableEdits.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "core/tree/ProcessorStateText.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/Modulator.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/effects/EffectProcessor.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/modulators/GlobalModulators.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/ScriptedMidiPlayer.h"
#include "modules/midi/MidiPlayer.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/Table.h"
#include "scripting/objects/ScriptLockSlices.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using ThreadKind = MainController::KillStateHandler::ThreadKind;

int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
float toFloat (const var& v) noexcept { return ApiHelpers::toSanitizedFloat (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }
// Names accept values that are no strings and turn them into text, so an undefined value has to be
// caught by the caller where it matters (see ScriptingSlotFX::setEffect).
juce::String toName (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }
// State texts, unlike names, are taken from strings alone: a number or object becomes empty text
// instead of being written out and decoded as if it were a state.
juce::String toState (const var& v) { return v.isString() ? v.toString() : juce::String(); }

// The cast is unchecked. It holds because a wrapper is registered by the constructor of the class
// it casts to, or of a class derived from it; registering a lambda for S on an object of another
// class would be undefined behaviour.
template <class T>
T& self (ApiClass* o) noexcept
{
    return *static_cast<T*> (o);
}

using Base = ScriptingModuleReference;

// Without a controller or a thread guard there is nothing to ask, and the answer is false: the
// caller then takes the path for ordinary threads.
bool isAudioThread (Processor& m) noexcept
{
    auto* mc = m.getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->getCurrentThreadKind() == ThreadKind::Audio;
}

// The same length as ScriptModuleTreeEditor::voiceKillTimeoutMs, but a constant of its own:
// changing one leaves the other as it is.
constexpr int voiceKillTimeoutMs = 1000;

// Audio stays suspended while one lives: a ticket of the thread guard (when
// it hands them out), after waiting for the voices to be killed (at most
// 1000 ms, which do not count against the running script's time limit).
// refused: the guard hands out tickets but gave none (too many are out).
class AudioSuspension
{
public:
    // Without a ticket the constructor neither waits nor touches the time limit. That covers two
    // cases, a guard that hands out no tickets and one that refused; the caller tells them apart
    // with refused().
    explicit AudioSuspension (MainController* mc)
        : active (SuspendHelpers::isTicketingActive (mc)),
          ticket (mc)
    {
        if (! ticket.holdsTicket())
            return;

        // Goes into the wait as the longest time allowed and comes back as the time spent, both in
        // milliseconds.
        int waitedMs = voiceKillTimeoutMs;

        // A thread that holds the script lock in slices lets it go for the
        // wait (the caller finds its module again afterwards).
        const ScriptLockSlices::WaitScope unlocked;

        // The deadline is moved in seconds, hence the factor: a wait of 250 ms adds 0.25 s. The
        // ticket stays held whatever the wait answers, until this object is destroyed.
        if (mc->getKillStateHandler().waitForVoicesKilled (&waitedMs) && waitedMs > 0)
            ScriptDeadline::extend (waitedMs * 0.001);
    }

    // While no tickets are handed out, active is false and so is this answer, and the caller goes
    // on without a ticket. It is true just for ticketing active and no ticket held.
    bool refused() const noexcept { return active && ! ticket.holdsTicket(); }

private:
    // Has to stay declared before ticket: members are initialised in the order of their
    // declaration, and the guard's state is meant to be read before this object asks for a ticket
    // of its own.
    const bool active;
    SuspendHelpers::ScopedTicket ticket;
};
} // namespace

//==============================================================================
ScriptingModuleReference::ScriptingModuleReference (ProcessorWithScriptingContent* p, Processor* m, Constants constants,
                                                    const juce::String& invalidName, dispatch::DispatchType n)
    : ConstScriptingObject (p, getNumConstantsFor (m, constants)),
      module (m),
      treeEditor (m),
      attributeNotification (n)
{
    // The name is copied at construction, so a module renamed later still has its old id here;
    // getId and the getDisplayName overrides read the present one.
    customName = m != nullptr ? m->getId() : invalidName;

    // A reference without a module is a usable object: it keeps the methods its class registers,
    // but gets no constants, and its name says that it is invalid.
    if (m == nullptr)
        return;

    // Comes before the attribute constants and takes the one extra place that getNumConstantsFor
    // counted for it.
    if (constants == Constants::ScriptParametersAndAttributes)
        ApiHelpers::addScriptParametersConstant (*this, m);

    // Each attribute becomes a constant with its name, valued by its index, so a script can pass
    // reference.SomeName where setAttribute and getAttribute expect an index.
    for (int i = 0; i < m->getNumAttributes(); ++i)
        addConstant (m->getIdentifierForParameterIndex (i).toString(), i);
}

// Shared by the references that expose this group as one block (samples and MIDI processors).
// Modulators, effects and generators register the same wrappers one by one, because scripts see
// the methods in the order of registration and theirs differs. getId is not part of the block.
void ScriptingModuleReference::addAttributeAndBypassMethods()
{
    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction0 ("isBypassed", wrapIsBypassed);
}

ScriptingModuleReference::~ScriptingModuleReference() = default;

// Works from its arguments alone, because it runs while the base class is being constructed,
// before the module member exists; ScriptingSlotFX, which does not derive from this class, uses it
// too. A module with 5 attributes gives 6 with the script parameters and 5 without, and a null
// module gives 1 or 0. A constant added in a constructor has to be counted here as well.
int ScriptingModuleReference::getNumConstantsFor (Processor* m, Constants constants)
{
    const int extra = constants == Constants::ScriptParametersAndAttributes ? 1 : 0;
    return (m != nullptr ? juce::jmax (0, m->getNumAttributes()) : 0) + extra;
}

// On the audio thread the two kinds that may call listeners at once are replaced by the
// asynchronous one; any other kind passes through. setBypassed asks for sendNotification, for
// example, and gets sendNotificationAsync when a MIDI callback on the audio thread calls it, but
// keeps sendNotification on other threads.
dispatch::DispatchType ScriptingModuleReference::notificationOnThisThread (Processor& m, dispatch::DispatchType preferred) noexcept
{
    if (preferred == dispatch::sendNotification || preferred == dispatch::sendNotificationSync)
        if (isAudioThread (m))
            return dispatch::sendNotificationAsync;

    return preferred;
}

juce::String ScriptingModuleReference::getId() const
{
    return checkValidObject() ? getModule()->getId() : juce::String();
}

// Takes the script's raw value and converts it here, so the wrapper and the subscript assignments
// (assign) share one conversion. The kind of notification was chosen by the derived class in its
// constructor and is adapted to the calling thread.
void ScriptingModuleReference::setAttribute (int index, const juce::var& value)
{
    if (! checkValidObject())
        return;

    auto& m = *getModule();
    m.setAttribute (index, toFloat (value), notificationOnThisThread (m, attributeNotification));
}

double ScriptingModuleReference::getAttribute (int index) const
{
    return checkValidObject() ? (double) getModule()->getAttribute (index) : 0.0;
}

// The range is checked before the module is asked: with 5 attributes the indexes 0 to 4 have a
// name, while -1 and 5 answer empty text.
juce::String ScriptingModuleReference::getAttributeId (int index) const
{
    if (! checkValidObject() || ! juce::isPositiveAndBelow (index, getModule()->getNumAttributes()))
        return {};

    return getModule()->getIdentifierForParameterIndex (index).toString();
}

// Searches the attributes from index 0 and compares the whole name with its case, so the first of
// two equal names wins. The answer is the index that the constant of that name holds, or -1 for an
// unknown name or a missing module. The subscript operators of modulators and MIDI processors
// resolve their names here.
int ScriptingModuleReference::getAttributeIndex (const juce::String& name) const
{
    if (! checkValidObject())
        return -1;

    auto& m = *getModule();

    for (int i = 0; i < m.getNumAttributes(); ++i)
        if (m.getIdentifierForParameterIndex (i).toString() == name)
            return i;

    return -1;
}

int ScriptingModuleReference::getNumAttributes() const
{
    return checkValidObject() ? getModule()->getNumAttributes() : 0;
}

// The notification does not depend on the attributeNotification of the class, as it does in
// setAttribute: bypassing asks for sendNotification on any kind of module.
void ScriptingModuleReference::setBypassed (bool shouldBeBypassed)
{
    if (! checkValidObject())
        return;

    auto& m = *getModule();
    m.setBypassed (shouldBeBypassed, notificationOnThisThread (m, dispatch::sendNotification));
}

bool ScriptingModuleReference::isBypassed() const
{
    return checkValidObject() && getModule()->isBypassed();
}

// The false asks for the module's whole state; exportScriptControls makes the same call with true
// for the control values. The two texts belong to different restore methods.
juce::String ScriptingModuleReference::exportState() const
{
    return checkValidObject() ? Processor::exportStateAsBase64 (getModule(), false) : juce::String();
}

// The checks run from cheap to costly: thread first, then the text, then the suspension. A text
// that does not fit is thereby turned down without silencing a single voice.
void ScriptingModuleReference::restoreState (const juce::String& state)
{
    if (! checkValidObject())
        return;

    auto* m = getModule();

    // A chain's restore deletes and creates its children: never while the
    // audio thread renders them, and never from it (no ticket may be taken
    // there).
    if (isAudioThread (*m))
        return;

    // A text that holds no module tree would empty a chain, and so would the
    // tree of another module type (a chain recreates the children it lists,
    // and stops, emptied, at the first one its factory cannot make): either
    // changes nothing.
    const auto tree = ProcessorStateText::read (state);

    // Just the type has to agree, not the id: a state exported from one module can be restored
    // into another of the same type, which keeps its own id.
    if (! tree.isValid() || ! tree.hasType ("Processor")
        || ValueTreeReader::toText (tree.getProperty ("Type")) != m->getType().toString())
        return;

    // Lives until the method returns, so the restore below runs suspended. Its constructor may
    // release the script lock while it waits, which is why m must not be used after this line.
    const AudioSuspension suspension (m->getMainController());

    // The guard refused a ticket (too many are out): no restore unsuspended.
    if (suspension.refused())
        return;

    // The module may have gone while the thread waited.
    if (auto* live = getModule())
        ProcessorStateText::restoreKeepingId (live, tree);
}

namespace
{
// A script processor's control values are encoded and decoded (and set with
// their control paths) off the audio thread only: both allocate, and the
// components' values are the other threads' to write.
bool isScriptOnAudioThread (Processor& m)
{
    // Both conditions are needed: a module that is no script processor answers false even on the
    // audio thread, and the call then goes on to the Processor function.
    return dynamic_cast<ProcessorWithScriptingContent*> (&m) != nullptr && isAudioThread (m);
}
} // namespace

// Checks the module before the thread, because isScriptOnAudioThread dereferences it. On the audio
// thread a script processor answers empty text, the same as a missing module does.
juce::String ScriptingModuleReference::exportScriptControls() const
{
    if (! checkValidObject() || isScriptOnAudioThread (*getModule()))
        return {};

    return Processor::exportStateAsBase64 (getModule(), true);
}

// No AudioSuspension is taken here, unlike in restoreState: the flag true limits the restore to
// control values. On the audio thread the call does nothing for a script processor.
void ScriptingModuleReference::restoreScriptControls (const juce::String& state)
{
    if (! checkValidObject() || isScriptOnAudioThread (*getModule()))
        return;

    Processor::restoreStateFromBase64 (getModule(), state, true);
}

// chainIndex counts the module's child processors. A bad index, or a child that is no modulator,
// still gives a ScriptingModulator, one named "Invalid Modulator" whose module is null; undefined
// comes back just when this reference has lost its own module. A script that tests for undefined
// therefore does not notice a wrong index.
juce::var ScriptingModuleReference::getModulatorChain (int chainIndex) const
{
    if (! checkValidObject())
        return var::undefined();

    auto* m = getModule();
    Modulator* chain = nullptr;

    if (juce::isPositiveAndBelow (chainIndex, m->getNumChildProcessors()))
        chain = dynamic_cast<Modulator*> (m->getChildProcessor (chainIndex));

    return var (new ScriptingModulator (getScriptProcessor(), chain));
}

// Stricter than getModulatorChain: the child has to be a ModulatorChain, not just a modulator,
// because the caller is about to insert into it. It composes no misuse text for a missing module;
// its two callers have already run checkValidObject.
Chain* ScriptingModuleReference::findModulatorChain (int chainIndex) const
{
    auto* m = getModule();

    if (m == nullptr || ! juce::isPositiveAndBelow (chainIndex, m->getNumChildProcessors()))
        return nullptr;

    return dynamic_cast<ModulatorChain*> (m->getChildProcessor (chainIndex));
}

// A missing chain gives undefined, but a type the chain cannot make is thrown by the tree editor
// as a script error and passes straight through here.
juce::var ScriptingModuleReference::addModulator (int chainIndex, const juce::String& type, const juce::String& id)
{
    if (! checkValidObject())
        return var::undefined();

    auto* chain = findModulatorChain (chainIndex);

    if (chain == nullptr)
        return var::undefined();

    // The index -1 lies outside the chain's list, so the modulator goes to the end. The editor
    // answers a module that already has the id instead of making a second one, and a deferred
    // insertion may still be pending when the reference is made.
    auto* added = dynamic_cast<Modulator*> (treeEditor.insertModule (chain, type, id, -1));
    return added != nullptr ? var (new ScriptingModulator (getScriptProcessor(), added)) : var::undefined();
}

// Has two ways of failing. A source that is no modulator reference, or a chain index that finds no
// chain, answers undefined; problems with the modulator itself are thrown by the tree editor.
juce::var ScriptingModuleReference::addGlobalModulator (int chainIndex, const juce::var& source, const juce::String& id, bool isStatic)
{
    if (! checkValidObject())
        return var::undefined();

    auto* sourceReference = dynamic_cast<ScriptingModulator*> (source.getObject());

    if (sourceReference == nullptr)
        return var::undefined();

    auto* chain = findModulatorChain (chainIndex);

    if (chain == nullptr)
        return var::undefined();

    // A source reference whose module went gives null here. It is passed on deliberately
    // unchecked, since the editor throws "Global Modulator does not exist" for it.
    auto* sourceModulator = dynamic_cast<Modulator*> (sourceReference->getModule());
    auto* added = dynamic_cast<Modulator*> (treeEditor.insertGlobalModulatorReceiver (chain, sourceModulator, id, isStatic));
    return added != nullptr ? var (new ScriptingModulator (getScriptProcessor(), added)) : var::undefined();
}

// The module's display values are asked by index, 1 for the left channel and 3 for the right.
// ScriptingModulator has a version without a parameter that reads 1.
double ScriptingModuleReference::getCurrentLevel (bool leftChannel) const
{
    return checkValidObject() ? (double) getModule()->getDisplayValue (leftChannel ? 1 : 3) : 0.0;
}

// One text covers two cases, a module that went and one that holds no external data.
// composesMisuseTexts is asked before the text is built, here and in the other methods, so that no
// string is made when nobody wants it. Callers turn the null into an empty var.
ProcessorWithExternalData* ScriptingModuleReference::getDataHolder() const
{
    auto* holder = checkValidObject() ? dynamic_cast<ProcessorWithExternalData*> (getModule()) : nullptr;

    if (holder == nullptr && composesMisuseTexts())
        dropMisuseText ("Not a valid object");

    return holder;
}

//==============================================================================
void Base::wrapGetId (var& r, ApiClass* o) { r = self<Base> (o).getId(); }
// Methods without a result set r to undefined themselves, so that a script which uses the result
// does not see a leftover value. The value v goes on unconverted because setAttribute converts it.
void Base::wrapSetAttribute (var& r, ApiClass* o, var i, var v) { self<Base> (o).setAttribute (toInt (i), v); r = var::undefined(); }
void Base::wrapGetAttribute (var& r, ApiClass* o, var i) { r = self<Base> (o).getAttribute (toInt (i)); }
void Base::wrapGetAttributeId (var& r, ApiClass* o, var i) { r = self<Base> (o).getAttributeId (toInt (i)); }
void Base::wrapGetAttributeIndex (var& r, ApiClass* o, var n) { r = self<Base> (o).getAttributeIndex (toName (n)); }
void Base::wrapGetNumAttributes (var& r, ApiClass* o) { r = self<Base> (o).getNumAttributes(); }
void Base::wrapSetBypassed (var& r, ApiClass* o, var b) { self<Base> (o).setBypassed (toBool (b)); r = var::undefined(); }
void Base::wrapIsBypassed (var& r, ApiClass* o) { r = self<Base> (o).isBypassed(); }
void Base::wrapExportState (var& r, ApiClass* o) { r = self<Base> (o).exportState(); }
void Base::wrapRestoreState (var& r, ApiClass* o, var s) { self<Base> (o).restoreState (toState (s)); r = var::undefined(); }
void Base::wrapExportScriptControls (var& r, ApiClass* o) { r = self<Base> (o).exportScriptControls(); }
void Base::wrapRestoreScriptControls (var& r, ApiClass* o, var s) { self<Base> (o).restoreScriptControls (toState (s)); r = var::undefined(); }
void Base::wrapGetModulatorChain (var& r, ApiClass* o, var i) { r = self<Base> (o).getModulatorChain (toInt (i)); }
void Base::wrapAddModulator (var& r, ApiClass* o, var c, var t, var id) { r = self<Base> (o).addModulator (toInt (c), toName (t), toName (id)); }
// This wrapper and the next lead to the same method and differ in the last argument alone, which
// makes the tree editor choose between the plain and the static receiver type. A voice-start
// source ignores the difference.
void Base::wrapAddGlobalModulator (var& r, ApiClass* o, var c, var g, var id) { r = self<Base> (o).addGlobalModulator (toInt (c), g, toName (id), false); }
void Base::wrapAddStaticGlobalModulator (var& r, ApiClass* o, var c, var g, var id) { r = self<Base> (o).addGlobalModulator (toInt (c), g, toName (id), true); }
void Base::wrapGetCurrentLevel (var& r, ApiClass* o, var left) { r = self<Base> (o).getCurrentLevel (toBool (left)); }

//==============================================================================
ScriptingModulator::ScriptingModulator (ProcessorWithScriptingContent* p, Modulator* m)
    : ScriptingModuleReference (p, m, Constants::ScriptParametersAndAttributes, "Invalid Modulator", dispatch::sendNotificationAsync),
      modulation (dynamic_cast<Modulation*> (m))
{
    using S = ScriptingModulator;

    // In the order scripts see them.
    addFunction0 ("getId", wrapGetId);
    // Methods that exist just in this class are registered as lambdas, which need no declared
    // wrapper. S has to be the class under construction, because self casts without a check.
    addFunction0 ("getType", [] (var& r, ApiClass* o) { r = self<S> (o).getType(); });
    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction0 ("isBypassed", wrapIsBypassed);
    addFunction1 ("setIntensity", [] (var& r, ApiClass* o, var v) { self<S> (o).setIntensity (v); r = var::undefined(); });
    addFunction0 ("getIntensity", [] (var& r, ApiClass* o) { r = self<S> (o).getIntensity(); });
    addFunction1 ("setIsBipolar", [] (var& r, ApiClass* o, var b) { self<S> (o).setIsBipolar (toBool (b)); r = var::undefined(); });
    addFunction0 ("isBipolar", [] (var& r, ApiClass* o) { r = self<S> (o).isBipolar(); });
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    // Registered without a parameter, while effects and generators register wrapGetCurrentLevel,
    // which takes the channel. A script passes no argument for a modulator.
    addFunction0 ("getCurrentLevel", [] (var& r, ApiClass* o) { r = self<S> (o).getCurrentLevel(); });
    addFunction0 ("exportState", wrapExportState);
    addFunction1 ("restoreState", wrapRestoreState);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction1 ("restoreScriptControls", wrapRestoreScriptControls);
    addFunction0 ("exportScriptControls", wrapExportScriptControls);
    addFunction3 ("addModulator", wrapAddModulator);
    addFunction1 ("getModulatorChain", wrapGetModulatorChain);
    addFunction3 ("addGlobalModulator", wrapAddGlobalModulator);
    addFunction3 ("addStaticGlobalModulator", wrapAddStaticGlobalModulator);
    addFunction0 ("asTableProcessor", [] (var& r, ApiClass* o) { r = self<S> (o).asTableProcessor(); });
    addFunction2 ("connectToGlobalModulator", [] (var& r, ApiClass* o, var c, var id)
                  { r = self<S> (o).connectToGlobalModulator (toName (c), toName (id)); });
    // A method added to this list becomes visible to scripts at its place in the order, so new
    // ones change what scripts see unless they go to the end.
    addFunction0 ("getGlobalModulatorId", [] (var& r, ApiClass* o) { r = self<S> (o).getGlobalModulatorId(); });
}

ScriptingModulator::~ScriptingModulator() = default;

juce::String ScriptingModulator::getDisplayName() const
{
    return checkValidObject() ? getModule()->getId() : juce::String ("Invalid");
}

// Two decimals for a living module, so a level of 0.5 reads "0.50"; the text for a missing module
// is the fixed "0.0".
juce::String ScriptingModulator::getValueText() const
{
    return checkValidObject() ? juce::String (getCurrentLevel(), 2) : juce::String ("0.0");
}

// The index comes from getIndexFor, which resolved the name in the brackets; from there an
// assignment by subscript is an ordinary setAttribute, with the same conversion and notification.
void ScriptingModulator::assign (int index, juce::var newValue)
{
    setAttribute (index, newValue);
}

juce::var ScriptingModulator::getValueAt (int) const
{
    return 1.0;
}

// A missing modulator is thrown as a script error here, whereas the version for MIDI processors
// leaves it to getAttributeIndex, which answers -1.
int ScriptingModulator::getIndexFor (const juce::var& subscript) const
{
    if (! checkValidObject())
        throw juce::String ("Modulator does not exist");

    return getAttributeIndex (toName (subscript));
}

juce::String ScriptingModulator::getType() const
{
    return checkValidObject() ? getModule()->getType().toString() : juce::String();
}

// Scripts give pitch intensities in semitones from -12 to 12, which are stored as -1 to 1: 6
// becomes 0.5, and 24 is limited to 12 and becomes 1. Gain is limited to 0 to 1, and the other
// modes to -1 to 1 unscaled.
void ScriptingModulator::setIntensityInModeUnits (Modulation& m, float value)
{
    // jlimit would let NaN through, because both of its comparisons are false for it, so values
    // that are not finite have to be replaced before the switch.
    if (! std::isfinite (value))
        value = 0.0f;

    switch (m.getMode())
    {
        case Modulation::GainMode:  m.setIntensity (juce::jlimit (0.0f, 1.0f, value)); break;
        case Modulation::PitchMode: m.setIntensity (juce::jlimit (-12.0f, 12.0f, value) / 12.0f); break;
        default:                    m.setIntensity (juce::jlimit (-1.0f, 1.0f, value)); break;
    }
}

// The inverse of the scaling above: a stored 0.5 reads 6 in pitch mode and 0.5 in the others.
// Values cut off by the limits do not come back, so setting 24 reads 12.
double ScriptingModulator::getIntensityInModeUnits (const Modulation& m)
{
    const auto i = (double) m.getIntensity();
    return m.getMode() == Modulation::PitchMode ? i * 12.0 : i;
}

// The modulation pointer is taken once in the constructor and says nothing about whether the
// module still lives, so checkValidObject has to come before it is used. It is null when the
// module is no Modulation; the call then does nothing. The three methods below keep to the same
// order.
void ScriptingModulator::setIntensity (const juce::var& newIntensity)
{
    if (checkValidObject() && modulation != nullptr)
        setIntensityInModeUnits (*modulation, toFloat (newIntensity));
}

double ScriptingModulator::getIntensity() const
{
    return checkValidObject() && modulation != nullptr ? getIntensityInModeUnits (*modulation) : 0.0;
}

void ScriptingModulator::setIsBipolar (bool shouldBeBipolar)
{
    if (checkValidObject() && modulation != nullptr)
        modulation->setBipolar (shouldBeBipolar);
}

bool ScriptingModulator::isBipolar() const
{
    return checkValidObject() && modulation != nullptr && modulation->isBipolar();
}

double ScriptingModulator::getCurrentLevel() const
{
    return checkValidObject() ? (double) getModule()->getDisplayValue (1) : 0.0;
}

// Three different answers: a missing module gives a table reference named "Invalid Processor", a
// module with lookup tables gives a working one, and a living module without tables gives
// undefined.
juce::var ScriptingModulator::asTableProcessor() const
{
    if (! checkValidObject())
        return var (new ScriptingTableProcessor (getScriptProcessor(), nullptr));

    if (auto* tables = dynamic_cast<LookupTableProcessor*> (getModule()))
        return var (new ScriptingTableProcessor (getScriptProcessor(), tables));

    return var::undefined();
}

// Joins the ids with a colon, the form the tree editor uses too: container "Globals" and modulator
// "LFO" become "Globals:LFO". A module that is no global modulator answers false.
bool ScriptingModulator::connectToGlobalModulator (const juce::String& containerId, const juce::String& modulatorId)
{
    if (! checkValidObject())
        return false;

    if (auto* g = dynamic_cast<GlobalModulator*> (getModule()))
        return g->connectToGlobalModulator (containerId + ":" + modulatorId);

    return false;
}

// The type name is tested before the cast, so an ordinary modulator answers empty text without
// being cast. The text returned is the container and modulator pair, not the id of the source
// alone.
juce::String ScriptingModulator::getGlobalModulatorId() const
{
    if (! checkValidObject() || ! getModule()->getType().toString().startsWith ("Global"))
        return {};

    if (auto* g = dynamic_cast<GlobalModulator*> (getModule()))
        return g->getConnectionText();

    return {};
}

//==============================================================================
ScriptingTableProcessor::ScriptingTableProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* holder)
    : ScriptingModuleReference (p, dynamic_cast<Processor*> (holder), Constants::AttributesOnly, "Invalid Processor",
                                dispatch::sendNotificationAsync)
{
    using S = ScriptingTableProcessor;

    // Neither the attribute and bypass methods nor getId are registered for this class; the base
    // constructor still adds the attribute names as constants.
    addFunction3 ("addTablePoint", [] (var& r, ApiClass* o, var t, var x, var y)
                  { self<S> (o).addTablePoint (toInt (t), toFloat (x), toFloat (y)); r = var::undefined(); });
    addFunction5 ("setTablePoint", [] (var& r, ApiClass* o, var t, var i, var x, var y, var c)
                  { self<S> (o).setTablePoint (toInt (t), toInt (i), toFloat (x), toFloat (y), toFloat (c)); r = var::undefined(); });
    addFunction1 ("reset", [] (var& r, ApiClass* o, var t) { self<S> (o).reset (toInt (t)); r = var::undefined(); });
    addFunction1 ("exportAsBase64", [] (var& r, ApiClass* o, var t) { r = self<S> (o).exportAsBase64 (toInt (t)); });
    addFunction2 ("restoreFromBase64", [] (var& r, ApiClass* o, var t, var s)
                  { self<S> (o).restoreFromBase64 (toInt (t), toState (s)); r = var::undefined(); });
    // Hands out a data object for the table, while the methods above edit the table directly
    // through findTable.
    addFunction1 ("getTable", [] (var& r, ApiClass* o, var t) { r = self<S> (o).getTable (toInt (t)); });
}

ScriptingTableProcessor::~ScriptingTableProcessor() = default;

// Finds the table anew for each call, so no pointer to it is kept between script calls. getModule
// answers null for a module that went and the cast keeps it null, so one text serves for a missing
// module, a module without data and an index out of range: with 2 tables, 0 and 1 are valid.
Table* ScriptingTableProcessor::findTable (int tableIndex) const
{
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (getModule());

    if (holder == nullptr || ! juce::isPositiveAndBelow (tableIndex, holder->getNumDataObjects (ostrin::ExternalData::DataType::Table)))
    {
        if (composesMisuseTexts())
            dropMisuseText ("No table");

        return nullptr;
    }

    return holder->getTable (tableIndex);
}

namespace
{
using table_edits::throwIfDropped;

Table::EditThread tableEditThread (bool audio) noexcept
{
    return table_edits::editThread (audio);
}
} // namespace

// Decides how the four editing methods below hand their change to the table. A missing module
// answers false, though findTable has then already stopped the edit.
bool ScriptingTableProcessor::editsFromAudioThread() const noexcept
{
    auto* m = getModule();
    return m != nullptr && isAudioThread (*m);
}

// A new point starts with the curve 0.5; setTablePoint is the method that takes a curve. What the
// table answers goes through throwIfDropped, so an edit the table did not take reaches the script
// as an error rather than being lost silently.
void ScriptingTableProcessor::addTablePoint (int tableIndex, float x, float y)
{
    if (auto* t = findTable (tableIndex))
        throwIfDropped (t->addTablePoint (x, y, 0.5f, tableEditThread (editsFromAudioThread())));
}

void ScriptingTableProcessor::setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve)
{
    if (auto* t = findTable (tableIndex))
        throwIfDropped (t->setTablePoint (pointIndex, x, y, curve, tableEditThread (editsFromAudioThread())));
}

void ScriptingTableProcessor::reset (int tableIndex)
{
    if (auto* t = findTable (tableIndex))
        throwIfDropped (t->reset (tableEditThread (editsFromAudioThread())));
}

juce::String ScriptingTableProcessor::exportAsBase64 (int tableIndex) const
{
    auto* t = findTable (tableIndex);
    return t != nullptr ? t->toBase64String() : juce::String();
}

// A state that was no string arrives here as empty text (see toState) and is still passed to the
// table; nothing in this method filters it.
void ScriptingTableProcessor::restoreFromBase64 (int tableIndex, const juce::String& state)
{
    auto* t = findTable (tableIndex);

    if (t == nullptr)
        return;

    // From the audio thread the text is decoded into the table's stage.
    throwIfDropped (t->restorePointData (state, tableEditThread (editsFromAudioThread())));
}

// Uses getDataHolder instead of findTable, so the index is not checked here but passed to the
// ScriptTableData, and the misuse text is the one for a missing holder.
juce::var ScriptingTableProcessor::getTable (int tableIndex) const
{
    auto* holder = getDataHolder();
    return holder != nullptr ? var (new ScriptTableData (getScriptProcessor(), tableIndex, holder)) : var();
}

//==============================================================================
ScriptingAudioSampleProcessor::ScriptingAudioSampleProcessor (ProcessorWithScriptingContent* p, Processor* m)
    : ScriptingModuleReference (p, m, Constants::AttributesOnly, "Invalid Processor", dispatch::sendNotification)
{
    using S = ScriptingAudioSampleProcessor;

    addAttributeAndBypassMethods();
    addFunction1 ("setFile", [] (var& r, ApiClass* o, var f) { self<S> (o).setFile (toState (f)); r = var::undefined(); });
    addFunction0 ("getFilename", [] (var& r, ApiClass* o) { r = self<S> (o).getFilename(); });
    addFunction2 ("setSampleRange", [] (var& r, ApiClass* o, var s, var e)
                  { self<S> (o).setSampleRange (toInt (s), toInt (e)); r = var::undefined(); });
    addFunction0 ("getSampleStart", [] (var& r, ApiClass* o) { r = self<S> (o).getSampleStart(); });
    addFunction0 ("getSampleLength", [] (var& r, ApiClass* o) { r = self<S> (o).getSampleLength(); });
    addFunction1 ("getAudioFile", [] (var& r, ApiClass* o, var i) { r = self<S> (o).getAudioFile (toInt (i)); });
}

ScriptingAudioSampleProcessor::~ScriptingAudioSampleProcessor() = default;

// Serves the file and range methods below, which work on slot 0 alone; getAudioFile is the way to
// other slots. Apart from what checkValidObject does, a missing buffer stays silent and the
// callers answer empty text or 0.
MultiChannelAudioBuffer* ScriptingAudioSampleProcessor::findAudioFile() const
{
    if (! checkValidObject())
        return nullptr;

    auto* holder = dynamic_cast<ProcessorWithExternalData*> (getModule());

    if (holder == nullptr || holder->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile) < 1)
        return nullptr;

    return holder->getAudioFile (0);
}

// The reference text goes through fromBase64String, the counterpart of the toBase64String that
// getFilename returns.
void ScriptingAudioSampleProcessor::setFile (const juce::String& reference)
{
    if (auto* b = findAudioFile())
        b->fromBase64String (reference);
}

juce::String ScriptingAudioSampleProcessor::getFilename() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->toBase64String() : juce::String();
}

// An end before the start is raised to the start, giving an empty range there: 100 and 40 become
// 100 to 100. Negative values are not corrected here but passed on to the buffer.
void ScriptingAudioSampleProcessor::setSampleRange (int start, int end)
{
    if (auto* b = findAudioFile())
        b->setRange ({ start, juce::jmax (start, end) });
}

int ScriptingAudioSampleProcessor::getSampleStart() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

// The length is that of the current range, not of the whole file: after setSampleRange (100, 500),
// if the buffer takes it unchanged, this is 400 and getSampleStart is 100.
int ScriptingAudioSampleProcessor::getSampleLength() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->getCurrentRange().getLength() : 0;
}

// As in getTable, the slot index is passed on unchecked to the data object, and a module without
// external data gives an empty var.
juce::var ScriptingAudioSampleProcessor::getAudioFile (int slotIndex) const
{
    auto* holder = getDataHolder();
    return holder != nullptr ? var (new ScriptAudioFile (getScriptProcessor(), slotIndex, holder)) : var();
}

//==============================================================================
ScriptingEffect::ScriptingEffect (ProcessorWithScriptingContent* p, EffectProcessor* effect)
    : ScriptingModuleReference (p, effect, Constants::ScriptParametersAndAttributes, "Invalid Effect", dispatch::sendNotificationAsync)
{
    using S = ScriptingEffect;

    // In the order scripts see them.
    addFunction0 ("getId", wrapGetId);
    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    addFunction0 ("isBypassed", wrapIsBypassed);
    addFunction0 ("isSuspended", [] (var& r, ApiClass* o) { r = self<S> (o).isSuspended(); });
    addFunction1 ("getCurrentLevel", wrapGetCurrentLevel);
    addFunction0 ("exportState", wrapExportState);
    addFunction1 ("restoreState", wrapRestoreState);
    addFunction1 ("restoreScriptControls", wrapRestoreScriptControls);
    addFunction0 ("exportScriptControls", wrapExportScriptControls);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction3 ("addModulator", wrapAddModulator);
    addFunction1 ("getModulatorChain", wrapGetModulatorChain);
    addFunction3 ("addGlobalModulator", wrapAddGlobalModulator);
    addFunction3 ("addStaticGlobalModulator", wrapAddStaticGlobalModulator);
}

ScriptingEffect::~ScriptingEffect() = default;

// True needs both answers from the effect: that it is of the kind that suspends on silence, and
// that it is suspended now. An effect that never suspends answers false, and so does a missing
// one.
bool ScriptingEffect::isSuspended() const
{
    auto* fx = checkValidObject() ? dynamic_cast<EffectProcessor*> (getModule()) : nullptr;
    return fx != nullptr && fx->isSuspendedOnSilence() && fx->isCurrentlySuspended();
}

//==============================================================================
ScriptingSynth::ScriptingSynth (ProcessorWithScriptingContent* p, ModulatorSynth* synth)
    : ScriptingModuleReference (p, synth, Constants::ScriptParametersAndAttributes, "Invalid Effect", dispatch::sendNotificationAsync)
{
    using S = ScriptingSynth;

    // In the order scripts see them.
    addFunction0 ("getId", wrapGetId);
    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction0 ("isBypassed", wrapIsBypassed);
    addFunction1 ("getChildSynthByIndex", [] (var& r, ApiClass* o, var i) { r = self<S> (o).getChildSynthByIndex (toInt (i)); });
    addFunction1 ("getCurrentLevel", wrapGetCurrentLevel);
    addFunction0 ("exportState", wrapExportState);
    addFunction1 ("restoreState", wrapRestoreState);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction3 ("addModulator", wrapAddModulator);
    addFunction1 ("getModulatorChain", wrapGetModulatorChain);
    addFunction3 ("addGlobalModulator", wrapAddGlobalModulator);
    addFunction3 ("addStaticGlobalModulator", wrapAddStaticGlobalModulator);
    // The Sampler object comes with its own reference class.
    addFunction0 ("asSampler", [] (var& r, ApiClass*) { r = var::undefined(); });
    addFunction0 ("getRoutingMatrix", [] (var& r, ApiClass* o) { r = self<S> (o).getRoutingMatrix(); });
}

ScriptingSynth::~ScriptingSynth() = default;

// Casts the module directly, so a generator that went shows "0 voices" rather than a text of its
// own.
juce::String ScriptingSynth::getValueText() const
{
    auto* synth = dynamic_cast<ModulatorSynth*> (getModule());
    return juce::String (synth != nullptr ? synth->getNumActiveVoices() : 0) + " voices";
}

ModulatorSynth* ScriptingSynth::getChildSynthOf (Processor* chainOwner, int index)
{
    // A chain of generators (container or group) hands out its children
    // through its handler; a modulator chain is no generator.
    if (dynamic_cast<ModulatorSynth*> (chainOwner) == nullptr)
        return nullptr;

    // Generator and chain are separate base classes, so the owner is cast a second time: a
    // generator that holds no children fails here and answers null.
    auto* chain = dynamic_cast<Chain*> (chainOwner);

    if (chain == nullptr || index < 0 || index >= chain->getHandler()->getNumProcessors())
        return nullptr;

    // The index counts the handler's list. Null may still come back when the entry there is no
    // generator, and the caller turns it into an invalid reference.
    return dynamic_cast<ModulatorSynth*> (chain->getHandler()->getProcessor (index));
}

juce::var ScriptingSynth::getChildSynthByIndex (int index) const
{
    auto* sp = getScriptProcessor();
    auto* content = sp != nullptr ? sp->getScriptingContent() : nullptr;

    // Child generators can be fetched just while onInit is running; a missing script processor or
    // content counts as outside it. The answer is then an invalid reference instead of undefined,
    // so the script's calls on it still find their methods.
    if (content == nullptr || ! content->isInitWindowOpen())
    {
        if (composesMisuseTexts())
            reportIllegalCall ("getChildSynth()", "onInit");

        return var (new ScriptingSynth (sp, nullptr));
    }

    // An index without a child gives null here as well, so a script sees the same invalid
    // reference for a wrong index as for a call outside onInit.
    return var (new ScriptingSynth (sp, getChildSynthOf (getModule(), index)));
}

// Any generator gets a matrix object, even a missing one: ScriptRoutingMatrix copes with a null
// module and shows it by channel constants of -1.
juce::var ScriptingSynth::getRoutingMatrix() const
{
    return var (new ScriptRoutingMatrix (getScriptProcessor(), getModule()));
}

//==============================================================================
ScriptingMidiProcessor::ScriptingMidiProcessor (ProcessorWithScriptingContent* p, Processor* m)
    : ScriptingModuleReference (p, m, Constants::ScriptParametersAndAttributes, "Invalid MidiProcessor", dispatch::sendNotificationAsync)
{
    using S = ScriptingMidiProcessor;

    addAttributeAndBypassMethods();
    addFunction0 ("getId", wrapGetId);
    addFunction0 ("exportState", wrapExportState);
    addFunction1 ("restoreState", wrapRestoreState);
    // These two are bound to exportControls and restoreControls instead of the shared wrappers,
    // because a MIDI processor need not be a script processor and the script is told so.
    addFunction0 ("exportScriptControls", [] (var& r, ApiClass* o) { r = self<S> (o).exportControls(); });
    addFunction1 ("restoreScriptControls", [] (var& r, ApiClass* o, var s) { self<S> (o).restoreControls (toState (s)); r = var::undefined(); });
    addFunction0 ("asMidiPlayer", [] (var& r, ApiClass* o)
    {
        // The module is looked up when the script calls, not when the reference is made. A
        // processor that is no MIDI player gives undefined, as does one that went.
        auto& ref = self<S> (o);
        auto* player = ref.checkValidObject() ? dynamic_cast<MidiPlayer*> (ref.getModule()) : nullptr;
        r = player != nullptr ? var (new ScriptedMidiPlayer (ref.getScriptProcessor(), player)) : var::undefined();
    });
}

ScriptingMidiProcessor::~ScriptingMidiProcessor() = default;

juce::String ScriptingMidiProcessor::getDisplayName() const
{
    return checkValidObject() ? getModule()->getId() : juce::String ("Invalid");
}

void ScriptingMidiProcessor::assign (int index, juce::var newValue)
{
    setAttribute (index, newValue);
}

juce::var ScriptingMidiProcessor::getValueAt (int) const
{
    return 1.0;
}

int ScriptingMidiProcessor::getIndexFor (const juce::var& subscript) const
{
    return getAttributeIndex (toName (subscript));
}

// The cast also fails for a null module, so a processor that went gets the same misuse text as one
// that is no script processor. The work and the check for the audio thread are left to
// exportScriptControls.
juce::String ScriptingMidiProcessor::exportControls() const
{
    if (dynamic_cast<ProcessorWithScriptingContent*> (getModule()) == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("exportScriptControls can only be used on Script Processors");

        return {};
    }

    return exportScriptControls();
}

void ScriptingMidiProcessor::restoreControls (const juce::String& state)
{
    if (dynamic_cast<ProcessorWithScriptingContent*> (getModule()) == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("restoreScriptControls can only be used on Script Processors");

        return;
    }

    restoreScriptControls (state);
}

//==============================================================================
namespace
{
// Has to equal the number of addConstant calls in the ScriptRoutingMatrix constructor, since it is
// the size handed to the base class.
constexpr int routingMatrixConstants = 2;

// The -1 marks a module that is missing or not routable, which keeps it apart from a matrix that
// really has 0 channels.
int channelCount (Processor* m, bool sources)
{
    auto* r = dynamic_cast<RoutableProcessor*> (m);

    if (r == nullptr)
        return -1;

    return sources ? r->getMatrix().getNumSourceChannels() : r->getMatrix().getNumDestinationChannels();
}
} // namespace

ScriptRoutingMatrix::ScriptRoutingMatrix (ProcessorWithScriptingContent* p, Processor* m)
    : ConstScriptingObject (p, routingMatrixConstants),
      module (m)
{
    using S = ScriptRoutingMatrix;

    // Both constants are taken when the object is made. A later setNumChannels does not change
    // them, so a script has to fetch a new matrix object to see the new count.
    addConstant ("NumInputs", channelCount (m, true));
    addConstant ("NumOutputs", channelCount (m, false));

    addFunction2 ("addConnection", [] (var& r, ApiClass* o, var s, var d) { r = self<S> (o).addConnection (toInt (s), toInt (d)); });
    addFunction2 ("removeConnection", [] (var& r, ApiClass* o, var s, var d) { r = self<S> (o).removeConnection (toInt (s), toInt (d)); });
    addFunction2 ("addSendConnection", [] (var& r, ApiClass* o, var s, var d) { r = self<S> (o).addSendConnection (toInt (s), toInt (d)); });
    addFunction2 ("removeSendConnection", [] (var& r, ApiClass* o, var s, var d) { r = self<S> (o).removeSendConnection (toInt (s), toInt (d)); });
    addFunction0 ("clear", [] (var& r, ApiClass* o) { self<S> (o).clear(); r = var::undefined(); });
    addFunction1 ("setNumChannels", [] (var& r, ApiClass* o, var n) { self<S> (o).setNumChannels (toInt (n)); r = var::undefined(); });
    addFunction1 ("getSourceGainValue", [] (var& r, ApiClass* o, var c) { r = self<S> (o).getSourceGainValue (toInt (c)); });
    // The two channel queries receive the raw value instead of an int, because a script may pass
    // an array of channels and gets an array back.
    addFunction1 ("getDestinationChannelForSource", [] (var& r, ApiClass* o, var s) { r = self<S> (o).getDestinationChannelForSource (s); });
    addFunction1 ("getSourceChannelsForDestination", [] (var& r, ApiClass* o, var d) { r = self<S> (o).getSourceChannelsForDestination (d); });
}

ScriptRoutingMatrix::~ScriptRoutingMatrix() = default;

juce::String ScriptRoutingMatrix::getDisplayName() const
{
    auto* m = module.get();
    return m != nullptr ? m->getId() : juce::String ("Invalid");
}

// Looks the matrix up for each call, so nothing is kept that could dangle once the module goes.
// The null for a missing or unroutable module makes the connection methods below answer false.
RoutableProcessor::MatrixData* ScriptRoutingMatrix::getMatrixData() const
{
    auto* r = dynamic_cast<RoutableProcessor*> (module.get());
    return r != nullptr ? &r->getMatrix() : nullptr;
}

bool ScriptRoutingMatrix::addConnection (int source, int destination)
{
    auto* m = getMatrixData();
    return m != nullptr && m->addConnection (source, destination);
}

bool ScriptRoutingMatrix::removeConnection (int source, int destination)
{
    auto* m = getMatrixData();
    return m != nullptr && m->removeConnection (source, destination);
}

bool ScriptRoutingMatrix::addSendConnection (int source, int destination)
{
    auto* m = getMatrixData();
    return m != nullptr && m->addSendConnection (source, destination);
}

bool ScriptRoutingMatrix::removeSendConnection (int source, int destination)
{
    auto* m = getMatrixData();
    return m != nullptr && m->removeSendConnection (source, destination);
}

void ScriptRoutingMatrix::clear()
{
    if (auto* m = getMatrixData())
    {
        // The reset has to come before the two removals: done the other way round, it could bring
        // back the straight connections 0 to 0 and 1 to 1.
        m->resetToDefault();
        m->removeConnection (0, 0);
        m->removeConnection (1, 1);
    }
}

void ScriptRoutingMatrix::setNumChannels (int numSourceChannels)
{
    // The unsigned comparison checks both ends at once: -1 turns into a huge number and is refused
    // together with counts above maxChannels, while 0 and maxChannels itself pass. It runs before
    // the matrix is looked up, so a wrong count is reported even when the module is gone.
    if ((unsigned int) numSourceChannels > (unsigned int) RoutableProcessor::MatrixData::maxChannels)
    {
        if (composesMisuseTexts())
            dropMisuseText ("illegal channel amount: " + juce::String (numSourceChannels));

        return;
    }

    auto* m = getMatrixData();

    if (m == nullptr)
        return;

    if (! m->isResizingAllowed())
    {
        if (composesMisuseTexts())
            dropMisuseText ("Can't resize this matrix");

        return;
    }

    // Both settings follow the one argument: 4 gives four source channels and four allowed
    // connections. Setting the first alone would leave the old connection limit in place.
    m->setNumSourceChannels (numSourceChannels);
    m->setNumAllowedConnections (numSourceChannels);
}

double ScriptRoutingMatrix::getSourceGainValue (int channel) const
{
    auto* m = getMatrixData();

    // Again an unsigned comparison, so a negative channel counts as too large and answers 0, like
    // a missing matrix does.
    if (m == nullptr || (unsigned int) channel >= (unsigned int) m->getNumSourceChannels())
        return 0.0;

    return (double) m->getGainValue (channel, true);
}

// Reads one source's connection and answers -1 for three cases: a source out of range, no
// connection, and a connection to a channel the matrix does not have. With 2 destination channels,
// a stored 5 reads as -1.
int ScriptRoutingMatrix::destinationOf (const RoutableProcessor::MatrixData& m, int source) noexcept
{
    if (! juce::isPositiveAndBelow (source, m.getNumSourceChannels()))
        return -1;

    const auto d = m.getConnectionForSourceChannel (source);
    return juce::isPositiveAndBelow (d, m.getNumDestinationChannels()) ? d : -1;
}

namespace
{
// Arrays nest at most this deep in the channel queries (a script's array
// may hold itself), and one query answers at most this many elements in
// all: an array that holds the same array many times over, level by level,
// would otherwise multiply into more answers than memory holds. Elements
// past the bound are left out (their arrays end there).
constexpr int maxChannelListDepth = 8;
// Counted over the whole query, not for each array, so it bounds the total however the arrays
// nest.
constexpr int maxChannelListElements = 4096;

// Rebuilds the shape of the input with each number replaced by its answer: [0, [1, 2]] becomes [a,
// [b, c]]. depth is passed by value and counts the nesting of one branch, while elementsLeft is a
// reference shared by all branches. The example uses up 4 elements, since the inner array counts
// as well as its contents.
template <class Fn>
var mapChannelList (const var& x, int depth, int& elementsLeft, Fn&& single)
{
    if (auto* list = x.getArray())
    {
        juce::Array<var> results;

        // Arrays at depth 0 to 7 are walked, and one at depth 8 answers an empty array. An array
        // that holds nothing but itself thus ends as eight nested arrays around an empty one.
        if (depth < maxChannelListDepth)
        {
            for (const auto& element : *list)
            {
                if (elementsLeft <= 0)
                    break;

                // Counted before the recursion, so that the nested call already works with the
                // reduced rest and an array of empty arrays uses up the bound too.
                --elementsLeft;
                results.add (mapChannelList (element, depth + 1, elementsLeft, single));
            }
        }

        return var (results);
    }

    return single (toInt (x));
}

template <class Fn>
var mapChannelList (const var& x, Fn&& single)
{
    int elementsLeft = maxChannelListElements;
    return mapChannelList (x, 0, elementsLeft, single);
}
} // namespace

// A missing matrix answers -1 for each number instead of failing, so the result keeps the shape of
// the question and a script can index it the same way.
juce::var ScriptRoutingMatrix::getDestinationChannelForSource (const juce::var& source) const
{
    auto* m = getMatrixData();

    return mapChannelList (source, [m] (int s) -> var { return m != nullptr ? destinationOf (*m, s) : -1; });
}

juce::var ScriptRoutingMatrix::getSourceChannelsForDestination (const juce::var& destination) const
{
    auto* m = getMatrixData();

    // Runs once for each number asked for and goes through all sources each time. The answer has
    // three forms: with 0 to 0, 1 to 1 and 2 to 0 connected, channel 0 gives the array [0, 2],
    // channel 1 gives the plain number 1, and channel 3 gives -1.
    return mapChannelList (destination, [m] (int d) -> var
    {
        if (m == nullptr)
            return -1;

        juce::Array<var> sources;

        for (int i = 0; i < m->getNumSourceChannels(); ++i)
            if (destinationOf (*m, i) == d)
                sources.add (i);

        if (sources.isEmpty())
            return -1;

        return sources.size() == 1 ? sources.getFirst() : var (sources);
    });
}

//==============================================================================
ScriptingSlotFX::ScriptingSlotFX (ProcessorWithScriptingContent* p, Processor* m)
    : ConstScriptingObject (p, ScriptingModuleReference::getNumConstantsFor (m, ScriptingModuleReference::Constants::ScriptParametersAndAttributes)),
      module (m)
{
    using S = ScriptingSlotFX;

    // Repeats the naming and the constants of ScriptingModuleReference, because this class does
    // not derive from it; a change to the layout there has to be made here too, as both use
    // getNumConstantsFor for the size.
    customName = m != nullptr ? m->getId() : juce::String ("Invalid Effect");

    if (m != nullptr)
    {
        ApiHelpers::addScriptParametersConstant (*this, m);

        for (int i = 0; i < m->getNumAttributes(); ++i)
            addConstant (m->getIdentifierForParameterIndex (i).toString(), i);
    }

    addFunction1 ("setEffect", [] (var& r, ApiClass* o, var name) { r = self<S> (o).setEffect (name); });
    addFunction0 ("getCurrentEffect", [] (var& r, ApiClass* o) { r = self<S> (o).getCurrentEffect(); });
    addFunction0 ("getCurrentEffectId", [] (var& r, ApiClass* o) { r = self<S> (o).getCurrentEffectId(); });
    addFunction0 ("clear", [] (var& r, ApiClass* o) { self<S> (o).clear(); r = var::undefined(); });
    addFunction1 ("swap", [] (var& r, ApiClass* o, var other) { r = self<S> (o).swap (other); });
    addFunction0 ("getModuleList", [] (var& r, ApiClass* o) { r = self<S> (o).getModuleList(); });
    addFunction0 ("getParameterProperties", [] (var& r, ApiClass* o) { r = self<S> (o).getParameterProperties(); });
}

ScriptingSlotFX::~ScriptingSlotFX() = default;

juce::String ScriptingSlotFX::getDisplayName() const
{
    auto* m = module.get();
    return m != nullptr ? m->getId() : juce::String ("Invalid");
}

// Null both for a module that went and for one that is no slot. When it is not null the module
// lives at that moment, which is what allows the methods below to dereference module.get() after
// this check.
HotswappableProcessor* ScriptingSlotFX::getSlot() const
{
    return dynamic_cast<HotswappableProcessor*> (module.get());
}

// Null, or a module that is no effect, gives the reference named "Invalid Effect", so setEffect
// answers the same kind of object whether it succeeds or not.
juce::var ScriptingSlotFX::makeEffectReference (Processor* effect) const
{
    return var (new ScriptingEffect (getScriptProcessor(), dynamic_cast<EffectProcessor*> (effect)));
}

juce::var ScriptingSlotFX::setEffect (const juce::var& effectName)
{
    const auto name = toName (effectName);

    // toName turns any value into text, so an undefined argument is caught on the raw value, and
    // the plain text "undefined" is refused as well.
    if (effectName.isUndefined() || name == "undefined")
    {
        if (composesMisuseTexts())
            dropMisuseText ("Invalid effectName");

        return makeEffectReference (nullptr);
    }

    auto* slot = getSlot();

    if (slot == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Invalid Slot");

        return makeEffectReference (nullptr);
    }

    auto* m = module.get();

    // The audio thread renders the slot's effect: it is neither made nor
    // deleted there (and no ticket may be taken there).
    if (isAudioThread (*m))
    {
        if (composesMisuseTexts())
            dropMisuseText ("Slots can't be changed from the audio thread");

        return makeEffectReference (nullptr);
    }

    {
        // The inner block ends the suspension as soon as the effect is changed, so the reference
        // below is made with audio no longer held by this call. The pointers slot and m date from
        // before the wait and are not used after this line.
        const AudioSuspension suspension (m->getMainController());

        if (suspension.refused())
            return makeEffectReference (nullptr);

        // The slot may have gone while the thread waited.
        if (auto* live = getSlot())
            live->setEffect (name, false);
    }

    // Reports what the slot holds now, whatever the change did: an effect name the slot did not
    // accept shows up here as the effect that is really there, or as an invalid reference for
    // none.
    auto* live = getSlot();
    return makeEffectReference (live != nullptr ? live->getCurrentEffect() : nullptr);
}

// A slot without an effect answers a plain empty object, not the invalid effect reference that
// setEffect gives. Such an object has no isBypassed or getId to call.
juce::var ScriptingSlotFX::getCurrentEffect() const
{
    auto* slot = getSlot();
    auto* effect = slot != nullptr ? dynamic_cast<EffectProcessor*> (slot->getCurrentEffect()) : nullptr;

    if (effect == nullptr)
        return var (new juce::DynamicObject());

    return makeEffectReference (effect);
}

juce::String ScriptingSlotFX::getCurrentEffectId() const
{
    auto* slot = getSlot();
    return slot != nullptr ? slot->getCurrentEffectId() : juce::String();
}

void ScriptingSlotFX::clear()
{
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Invalid Slot");

        return;
    }

    // getSlot has just answered, so the module is known to exist and may be dereferenced for the
    // thread check.
    if (isAudioThread (*module.get()))
    {
        if (composesMisuseTexts())
            dropMisuseText ("Slots can't be changed from the audio thread");

        return;
    }

    slot->clearEffect();
}

// Checks this slot, then the argument, then the argument's module, and last the thread, each with
// its own text. false therefore means either refused here or declined by the slot's own swap.
bool ScriptingSlotFX::swap (const juce::var& otherSlot)
{
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Source Slot is invalid");

        return false;
    }

    // The argument has to be another slot reference; the effect held by a slot, or a module id,
    // fails the cast and is reported as not existing. A reference whose module went passes here
    // and is caught by the next check.
    auto* other = dynamic_cast<ScriptingSlotFX*> (otherSlot.getObject());

    if (other == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Target Slot does not exist");

        return false;
    }

    auto* otherHolder = other->getSlot();

    if (otherHolder == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Target Slot is invalid");

        return false;
    }

    if (isAudioThread (*module.get()))
    {
        if (composesMisuseTexts())
            dropMisuseText ("Slots can't be changed from the audio thread");

        return false;
    }

    return slot->swap (otherHolder);
}

// Copies the slot's names into an array of script values. A missing slot gives an empty array, so
// a script can loop over the result without testing it first.
juce::var ScriptingSlotFX::getModuleList() const
{
    juce::Array<var> names;

    if (auto* slot = getSlot())
        for (const auto& n : slot->getModuleList())
            names.add (n);

    return var (names);
}

juce::var ScriptingSlotFX::getParameterProperties() const
{
    auto* slot = getSlot();
    return slot != nullptr ? slot->getParameterProperties() : var();
}

} // namespace ScriptingObjects
} // namespace vantor
