/*
 * Carries tempo, transport, signature, beat and grid changes from the engine to script functions,
 * and script commands to the master clock. A report enters through a TempoListener method, which
 * stores the values and calls notify; that reads the event's two slots and lets each Callback run
 * its function at once or raise a pooled message, which handlePooledMessage later turns into a
 * queued call. Registration builds a Callback completely before swapSlot publishes it. Each slot
 * pairs a raw pointer, read without a lock by the reporting thread, with the reference that keeps
 * it alive; both change together under slotLock. Bypass has its own slot and arrives through
 * onBypassUpdate.
 */
#include "scripting/api/TransportHandler.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>
#include <limits>

namespace vantor::ScriptingApi
{

namespace
{
using ArgumentType = TransportHandler::Callback::ArgumentType;
using Types = std::array<ArgumentType, 3>;

// One row of the event table. The first numArgs entries of types have to be used kinds and the
// rest Unused, because exactly numArgs arguments are fetched and converted for a call.
struct EventInfo
{
    const char* name;
    int numArgs;
    Types types;
};

// Per event: the holder's callback id, the argument count and the
// argument kinds.
const EventInfo& infoOf (TransportHandler::Event e) noexcept
{
    // Indexed by the Event value, so the rows must stay in the order Tempo, Transport, Signature,
    // Beat, Grid. A row in the wrong place would give a callback another event's argument count
    // and kinds.
    static const EventInfo infos[TransportHandler::numEvents] = {
        { "onTempoChange", 1, { ArgumentType::Number, ArgumentType::Unused, ArgumentType::Unused } },
        { "onTransportChange", 1, { ArgumentType::Boolean, ArgumentType::Unused, ArgumentType::Unused } },
        { "onTimeSignatureChange", 2, { ArgumentType::Integer, ArgumentType::Integer, ArgumentType::Unused } },
        { "onBeatChange", 2, { ArgumentType::Integer, ArgumentType::Boolean, ArgumentType::Unused } },
        { "onGridChange", 3, { ArgumentType::Integer, ArgumentType::Integer, ArgumentType::Boolean } },
    };

    return infos[(int) e];
}

// Bypass is no Event and has no row in the table, so setOnBypass supplies this name and its single
// Boolean argument itself.
const juce::Identifier bypassCallbackId ("onBypass");

// An integer argument slot holds a whole number that came from an int, so
// the way back is exact; the check keeps it defined for anything else.
int toIntExact (double d) noexcept
{
    return ValueTreeReader::clampToInt (d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

// A juce::var distinguishes void (default-constructed) from undefined; both count here as no
// function given.
bool isUndefinedValue (const juce::var& v) noexcept
{
    return v.isUndefined() || v.isVoid();
}

// A script's truth value (numbers other than 0, true, non-empty texts).
bool toFlag (const juce::var& v) noexcept
{
    // Borrows the conversion of notification arguments: every result other than
    // dontSendNotification counts as true.
    return ApiHelpers::getDispatchType (v, true) != dispatch::dontSendNotification;
}
} // namespace

//==============================================================================
TransportHandler::Callback::Callback (TransportHandler* h, const juce::Identifier& name, const juce::var& function,
                                      bool isSynchronous, int numArguments, Types argumentTypes)
    : numArgs (numArguments),
      types (argumentTypes),
      processor (h->getScriptProcessor()),
      handler (h),
      synchronous (isSynchronous),
      holder (h->getScriptProcessor(), h, function, numArguments)
{
    // Before C++20 a default-constructed std::atomic holds no defined value, so the slots are set
    // before anything can read them through getArgument.
    for (auto& a : arguments)
        a.store (0.0);

    holder.setSourceName (h, name);

    // The checks apply to synchronous callbacks only; a deferred one may be any function the
    // holder takes. A throw here leaves the slot meant for this callback as it was, since
    // registerCallback fills it only after construction.
    if (synchronous)
    {
        using InlineObject = VantorJavascriptEngine::RootObject::InlineFunction::Object;

        auto* inlineFunction = dynamic_cast<InlineObject*> (function.getObject());

        if (inlineFunction == nullptr)
            throw juce::String ("Must use inline functions for synchronous callback");

        // The count must match exactly: a synchronous beat callback needs two parameters, and one
        // with three is refused with "Expected 2".
        if (inlineFunction->parameters.size() != numArgs)
            throw juce::String ("Parameter amount mismatch for callback. Expected ") + juce::String (numArgs);
    }

    if (auto* mc = h->getMainController())
        setHandler (mc->getGlobalUIUpdater());

    // The handler listens to its own callbacks: a message raised in call() comes back to
    // handlePooledMessage with this object as the broadcaster, and is matched there by address.
    addPooledChangeListener (h);
    holder.incRefCount();

    // Priority matters only to callbacks that go through the script thread pool; synchronous ones
    // are run by callSync and never raise the pooled message that leads there.
    if (! synchronous)
        holder.setHighPriority (true);
}

TransportHandler::Callback::~Callback() = default;

// The values are stored first in both modes, since both deliveries read them back from the slots.
// The registrations and the bypass update force the direct path, so even a deferred function hears
// the current value straight away. A tempo of 120 is stored as 120, 0, 0, and the script receives
// just 120, because numArgs is 1.
void TransportHandler::Callback::call (double a1, double a2, double a3, bool forceSynchronous)
{
    arguments[0].store (a1);
    arguments[1].store (a2);
    arguments[2].store (a3);

    if (synchronous || forceSynchronous)
        callSyncWithStoredArguments();
    else
        sendPooledChangeMessage();
}

void TransportHandler::Callback::callSyncWithStoredArguments()
{
    // Three is the largest argument count of an event (the grid), so the array suffices for every
    // numArgs in use.
    juce::var args[3];

    for (int i = 0; i < numArgs; ++i)
        args[i] = getArgument (i);

    // On an audio thread the function gets the budget of one processing
    // block, as the audio thread's script callbacks do (the interpreter
    // keeps the earlier of two deadlines).
    double budgetSeconds = 0.0;

    // The handler is held weakly: this callback can outlive it through a reference taken by
    // onBypassUpdate. The function is then still called, with the budget left at 0.
    if (auto* h = handler.get())
    {
        if (auto* mc = h->getMainController())
        {
            auto* guard = mc->getKillStateHandlerIfBuilt();
            const auto rate = mc->getEngineSampleRate();
            const auto block = mc->getProcessingBlockSize();

            // With a block of 512 samples at 48000 Hz the budget is 512 / 48000, about 10.7 ms. On
            // other threads, or while the rate or block size is not yet positive, it stays 0.
            if (guard != nullptr && guard->isAudioThread() && rate > 0.0 && block > 0)
                budgetSeconds = (double) block / rate;
        }
    }

    // Must remain a named local: it lives until the function returns and so covers callSync,
    // whereas an unnamed temporary would end before the call began.
    const ScriptDeadline::Scope deadline (budgetSeconds);
    holder.callSync (args, numArgs);
}

// The arguments are read at delivery and not when the message was raised. If 120, 121 and 122 bpm
// are reported before the updater's tick, the function is queued once, with 122.
void TransportHandler::Callback::callAsync()
{
    juce::var args[3];

    for (int i = 0; i < numArgs; ++i)
        args[i] = getArgument (i);

    holder.callAsync (args, numArgs);
}

bool TransportHandler::Callback::matches (const juce::var& function) const
{
    return holder.matches (function);
}

// The slots hold doubles for every kind and the declared type turns them back: 4.0 becomes the
// integer 4 for a signature and 1.0 becomes true for a transport change. An index outside 0 ... 2
// gives undefined and reads no slot.
juce::var TransportHandler::Callback::getArgument (int index) const noexcept
{
    if (index < 0 || index >= 3)
        return juce::var::undefined();

    const auto d = arguments[(size_t) index].load();

    switch (types[(size_t) index])
    {
        case ArgumentType::Number:  return juce::var (d);
        case ArgumentType::Integer: return juce::var (toIntExact (d));
        case ArgumentType::Boolean: return juce::var (d != 0.0);
        case ArgumentType::Unused:
        default:                    return juce::var::undefined();
    }
}

//==============================================================================
TransportHandler::TransportHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 6),
      ControlledObject (owner != nullptr ? owner->getScriptMainController() : nullptr)
{
    // setSyncMode casts the script's number straight to MasterClock::SyncMode, so these values
    // have to agree with that enum.
    addConstant ("Inactive", 0);
    addConstant ("ExternalOnly", 1);
    addConstant ("InternalOnly", 2);
    addConstant ("PreferInternal", 3);
    addConstant ("PreferExternal", 4);
    addConstant ("SyncInternal", 5);

    // The lambdas capture nothing and receive the object as an ApiClass; the static_cast is valid
    // because each is registered on the TransportHandler itself. The digit in the registration
    // call is the script's argument count, without the result and the object.
    addFunction2 ("setOnTempoChange", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setOnTempoChange (a, b); });
    addFunction2 ("setOnBeatChange", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setOnBeatChange (a, b); });
    addFunction2 ("setOnGridChange", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setOnGridChange (a, b); });
    addFunction2 ("setOnSignatureChange", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setOnSignatureChange (a, b); });
    addFunction2 ("setOnTransportChange", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setOnTransportChange (a, b); });
    addFunction1 ("setOnBypass", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->setOnBypass (a); });
    addFunction1 ("setSyncMode", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->setSyncMode (a); });
    addFunction1 ("startInternalClock", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->startInternalClock (a); });
    addFunction1 ("stopInternalClock", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->stopInternalClock (a); });
    addFunction2 ("setEnableGrid", [] (juce::var&, ApiClass* o, juce::var a, juce::var b)
                  { static_cast<TransportHandler*> (o)->setEnableGrid (a, b); });
    addFunction0 ("sendGridSyncOnNextCallback", [] (juce::var&, ApiClass* o)
                  { static_cast<TransportHandler*> (o)->sendGridSyncOnNextCallback(); });
    addFunction1 ("stopInternalClockOnExternalStop", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->stopInternalClockOnExternalStop (a); });
    addFunction1 ("setLinkBpmToSyncMode", [] (juce::var&, ApiClass* o, juce::var a)
                  { static_cast<TransportHandler*> (o)->setLinkBpmToSyncMode (a); });
    // The one method that writes the result parameter; the others leave it untouched.
    addFunction0 ("isNonRealtime", [] (juce::var& r, ApiClass* o)
                  { r = static_cast<TransportHandler*> (o)->isNonRealtime(); });

    // Brings the stored values up to date at once (tempo, signature,
    // transport); no callback is set yet.
    if (auto* mc = getMainController())
        mc->addTempoListener (this);
}

// Leaves the listener lists before it empties the slots, because a notification arriving in
// between would work on a handler that is being taken apart.
TransportHandler::~TransportHandler()
{
    if (auto* mc = getMainController())
    {
        // The bypass detector delivers from a copy of its list, so this
        // never waits for a delivery that waits for the script lock.
        mc->getPluginBypassHandler().getBypassBroadcaster().removeListener (*this);
        mc->removeTempoListener (this);
        mc->removeMusicalUpdateListener (this);
    }

    // Turns every weak reference to this handler null while its members still exist, so a callback
    // that someone still holds finds no handler instead of one half destroyed.
    masterReference.clear();

    // Room for 2 * 5 slots and the bypass callback, 11 references. The array is declared outside
    // the locked block, so the callbacks are released after slotLock is left.
    std::array<Callback::Ptr, 2 * numEvents + 1> released;
    size_t n = 0;

    {
        const juce::ScopedLock sl (slotLock);

        for (auto* slots : { &syncSlots, &asyncSlots })
        {
            for (auto& slot : *slots)
            {
                // The raw pointer is cleared before its reference moves away, so it never points
                // to a callback the slot no longer owns.
                slot.live.store (nullptr);
                released[n++] = std::move (slot.owned);
            }
        }

        bypassCallback.store (nullptr);
        released[n++] = std::move (bypassOwned);
    }
}

//==============================================================================
bool TransportHandler::isCalledOnAudioThread() const noexcept
{
    // The const_cast is there only to call getMainController from a const method. Without a
    // controller or a guard the answer is false, and the registrations then go ahead.
    auto* mc = const_cast<TransportHandler*> (this)->getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

// Returns a bare pointer and takes no reference: it may dangle once a later registration replaces
// the callback, so it should not be kept.
TransportHandler::Callback* TransportHandler::getCallback (Event e, bool synchronous) const noexcept
{
    const auto& slots = synchronous ? syncSlots : asyncSlots;
    return slots[(size_t) e].live.load();
}

// Takes slotLock first and the AudioLock second; code that needs both must keep this order or risk
// a deadlock. After the swap newCallback holds the previous callback, so returning it lets the
// caller run its destructor with both locks released. A null argument empties the slot.
TransportHandler::Callback::Ptr TransportHandler::swapSlot (Slot& slot, Callback::Ptr newCallback)
{
    const juce::ScopedLock sl (slotLock);
    const LockHelpers::ScopedCheckedLock audio (getMainController(), LockHelpers::Type::AudioLock);

    slot.live.store (newCallback.get());
    std::swap (slot.owned, newCallback);
    return newCallback;
}

// Example: a function registered deferred for the tempo and then again as synchronous is found in
// the deferred slot, taken out there and wrapped in a new synchronous Callback. Without that step
// one tempo change would call it twice. A different function in the deferred slot does not match
// and stays.
TransportHandler::Callback::Ptr TransportHandler::registerCallback (Event e, const juce::var& sync, const juce::var& f)
{
    const bool synchronous = ApiHelpers::getDispatchType (sync, false) == dispatch::sendNotificationSync;
    const auto& info = infoOf (e);

    auto& ownSlot = (synchronous ? syncSlots : asyncSlots)[(size_t) e];
    auto& otherSlot = (synchronous ? asyncSlots : syncSlots)[(size_t) e];

    // The same function in the other slot moves here.
    Callback::Ptr removed;

    if (auto* other = otherSlot.live.load(); other != nullptr && other->matches (f))
        removed = swapSlot (otherSlot, nullptr);

    // Built before the slot is touched, because the constructor may throw a script error. The
    // local reference also outlasts the swap, so the caller can use the callback for its first
    // call.
    Callback::Ptr callback (new Callback (this, info.name, f, synchronous, info.numArgs, info.types));
    auto previous = swapSlot (ownSlot, callback);

    // The previous callbacks go here, outside the locks.
    previous = nullptr;
    removed = nullptr;
    return callback;
}

void TransportHandler::setOnTempoChange (const juce::var& sync, const juce::var& f)
{
    if (isCalledOnAudioThread())
        return;

    // The returned reference keeps the callback alive during this first call, even if the script
    // function registers another one for the same event and so replaces it in the slot.
    if (auto cb = registerCallback (Event::Tempo, sync, f))
        cb->call (lastTempo.load(), 0.0, 0.0, true);
}

void TransportHandler::setOnTransportChange (const juce::var& sync, const juce::var& f)
{
    if (isCalledOnAudioThread())
        return;

    // The argument slots hold doubles, so the state travels as 1.0 or 0.0 and becomes a Boolean
    // again in getArgument.
    if (auto cb = registerCallback (Event::Transport, sync, f))
        cb->call (playing.load() ? 1.0 : 0.0, 0.0, 0.0, true);
}

void TransportHandler::setOnSignatureChange (const juce::var& sync, const juce::var& f)
{
    if (isCalledOnAudioThread())
        return;

    if (auto cb = registerCallback (Event::Signature, sync, f))
        cb->call ((double) numerator.load(), (double) denominator.load(), 0.0, true);
}

void TransportHandler::setOnBeatChange (const juce::var& sync, const juce::var& f)
{
    setMusicalCallback (Event::Beat, sync, f);
}

void TransportHandler::setOnGridChange (const juce::var& sync, const juce::var& f)
{
    setMusicalCallback (Event::Grid, sync, f);
}

// Unlike the tempo, transport and signature registrations, this one makes no first call: the
// function waits for the next beat or grid tick.
void TransportHandler::setMusicalCallback (Event e, const juce::var& sync, const juce::var& f)
{
    if (isCalledOnAudioThread())
        return;

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // Beats and grid share the list: an undefined function silences both
    // (their callbacks stay).
    if (isUndefinedValue (f))
    {
        // Since both slots keep their callbacks, setting only a beat function later brings the
        // earlier grid function back to life as well.
        mc->removeMusicalUpdateListener (this);
        return;
    }

    // The constructor joins only the tempo list; beats and grid ticks need this second
    // registration.
    mc->addMusicalUpdateListener (this);
    registerCallback (e, sync, f);
}

void TransportHandler::setOnBypass (const juce::var& f)
{
    if (isCalledOnAudioThread())
        return;

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    const Types types { ArgumentType::Boolean, ArgumentType::Unused, ArgumentType::Unused };
    // Created as deferred, so that any script function is accepted and not only an inline one,
    // although onBypassUpdate later forces the direct call.
    Callback::Ptr callback (new Callback (this, bypassCallbackId, f, false, 1, types));

    {
        // slotLock is enough here, without the AudioLock of swapSlot: notify never reads the
        // bypass callback, and onBypassUpdate copies it under this same lock.
        const juce::ScopedLock sl (slotLock);
        bypassCallback.store (callback.get());
        std::swap (bypassOwned, callback);
    }

    // After the swap this variable holds the previous bypass callback, which is released here,
    // outside the lock.
    callback = nullptr;

    // Every call adds one more entry (each calls the latest callback); the
    // new entry hears the current state at once.
    mc->getPluginBypassHandler().getBypassBroadcaster().addListener (*this, [] (TransportHandler& h, bool state)
    {
        onBypassUpdate (h, state);
    });
}

void TransportHandler::onBypassUpdate (TransportHandler& h, bool state)
{
    Callback::Ptr callback;

    {
        const juce::ScopedLock sl (h.slotLock);
        // Copying the reference under the lock keeps the callback alive through the call, even if
        // a new registration replaces it or the handler goes away.
        callback = h.bypassOwned;
    }

    // The handler is not touched after this: a recompilation may delete
    // it while the call waits for the script lock.
    if (callback != nullptr)
        callback->call (state ? 1.0 : 0.0, 0.0, 0.0, true);
}

//==============================================================================
void TransportHandler::setSyncMode (const juce::var& syncMode)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto& clock = mc->getMasterClock();
    // The number is limited to 0 ... 5 before the cast, so 7 selects mode 5. The current mode is
    // the fallback for an argument that yields no number.
    const auto mode = ValueTreeReader::toInt (syncMode, 0, 5, (int) clock.getSyncMode());
    clock.setSyncMode ((MasterClock::SyncMode) mode);
}

void TransportHandler::startInternalClock (const juce::var& timestamp)
{
    startOrStopInternalClock (timestamp, true);
}

void TransportHandler::stopInternalClock (const juce::var& timestamp)
{
    startOrStopInternalClock (timestamp, false);
}

void TransportHandler::startOrStopInternalClock (const juce::var& timestamp, bool start)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto& clock = mc->getMasterClock();

    // A sample offset inside the block the change applies to.
    const auto blockSize = juce::jmax (1, mc->getCurrentBlockSize());
    // With a block of 512 samples a timestamp of 600 becomes 511. The lower bound of 1 on the
    // block size keeps the range valid while the size is still 0; the offset is then 0.
    const auto offset = ValueTreeReader::toInt (timestamp, 0, blockSize - 1, 0);

    // Tested before the running flag is set, so a start or stop in this mode leaves no trace in
    // the clock.
    if (clock.getSyncMode() == MasterClock::SyncMode::Inactive)
        return;

    // Set ahead of changeState, so the flag is recorded even when the change itself is refused.
    clock.setInternalClockRunning (start);

    // Refused when the clock is in that state already, or (ExternalOnly,
    // PreferExternal) while the host has the transport.
    if (! clock.changeState (offset, true, start))
        return;

    // Outside the rendering there is no current block to correct, so the notification is left to
    // the block processing.
    if (! mc->isInsideAudioRendering())
        return;

    // Inside the rendering the change applies to the current block at once
    // and the listeners hear of it before this returns. The record carries
    // the engine's tempo, so that the clock keeps it.
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.bpm = TempoSyncer::sanitiseTempo (mc->getBpm());
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.isPlaying = false;

    // The record filled above only feeds the grid check. It is then overwritten with the clock's
    // own play head, taken after the clock has processed the block, so the listeners do not
    // receive the fixed 4/4 and stopped state. They are called from here, which means synchronous
    // script callbacks can run inside the script's own start or stop call.
    const auto grid = clock.processAndCheckGrid (juce::jmax (0, mc->getCurrentBlockSize()), info);
    info = clock.createInternalPlayHead();
    mc->handleTransportCallbacks (info, grid);
}

void TransportHandler::setEnableGrid (const juce::var& shouldBeEnabled, const juce::var& tempoFactor)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // Not clamped, unlike the sync mode: a bad index is rejected as a whole, including the enable
    // flag. A call with false and index 30 therefore does not switch the grid off.
    const auto index = ValueTreeReader::toInt (tempoFactor, -1);

    if (index < 0 || index >= TempoSyncer::numTempos)
        return;

    mc->getMasterClock().setClockGrid (toFlag (shouldBeEnabled), index);
}

void TransportHandler::sendGridSyncOnNextCallback()
{
    if (auto* mc = getMainController())
        mc->getMasterClock().sendGridSyncOnNextCallback();
}

void TransportHandler::stopInternalClockOnExternalStop (const juce::var& shouldStop)
{
    if (auto* mc = getMainController())
        mc->getMasterClock().setStopInternalClockOnExternalStop (toFlag (shouldStop));
}

void TransportHandler::setLinkBpmToSyncMode (const juce::var& shouldPrefer)
{
    if (auto* mc = getMainController())
        mc->getMasterClock().setLinkBpmToSyncMode (toFlag (shouldPrefer));
}

bool TransportHandler::isNonRealtime() const
{
    // Asks the sample manager afresh on each call, so the answer follows a switch between live and
    // offline rendering; without a controller it is false.
    auto* mc = const_cast<TransportHandler*> (this)->getMainController();
    return mc != nullptr && mc->getSampleManager().isNonRealtime();
}

//==============================================================================
void TransportHandler::notify (Event e, double a1, double a2, double a3) noexcept
{
    // Both slots may be filled with different functions, and then the synchronous one runs first.
    // The pointers are read without slotLock, which the reporting thread must not wait for; the
    // AudioLock taken in swapSlot keeps them from changing during a block.
    if (auto* s = syncSlots[(size_t) e].live.load())
        s->call (a1, a2, a3, false);

    if (auto* a = asyncSlots[(size_t) e].live.load())
        a->call (a1, a2, a3, false);
}

void TransportHandler::tempoChanged (double newTempo)
{
    // The host's tempo reaches here checked; kept finite and in the
    // engine's range all the same.
    const auto tempo = ValueTreeReader::clampToDouble (newTempo, 0.0, TempoSyncer::maxTempo, lastTempo.load());
    // Stored before the notification, so a callback that asks for the last tempo, or registers
    // another tempo function, already gets the new value.
    lastTempo.store (tempo);
    notify (Event::Tempo, tempo, 0.0, 0.0);
}

void TransportHandler::onTransportChange (bool isPlaying, double)
{
    // Only the play state is kept and passed on; the position that comes with it is ignored.
    playing.store (isPlaying);
    notify (Event::Transport, isPlaying ? 1.0 : 0.0, 0.0, 0.0);
}

void TransportHandler::onBeatChange (int beatIndex, bool isNewBar)
{
    lastBeat.store (beatIndex);
    lastBeatWasNewBar.store (isNewBar);
    // Beat 3 inside a bar travels as 3.0 and 0.0 and reaches the script as 3 and false.
    notify (Event::Beat, (double) beatIndex, isNewBar ? 1.0 : 0.0, 0.0);
}

void TransportHandler::onGridChange (int gridIndex, std::uint16_t timestamp, bool firstGridEventInPlayback)
{
    lastGridIndex.store (gridIndex);
    lastGridTimestamp.store ((int) timestamp);
    lastGridWasFirst.store (firstGridEventInPlayback);
    // A tick with index 2 at sample 128 that is not the first of the playback reaches the script
    // as 2, 128, false.
    notify (Event::Grid, (double) gridIndex, (double) timestamp, firstGridEventInPlayback ? 1.0 : 0.0);
}

void TransportHandler::onSignatureChange (int newNumerator, int newDenominator)
{
    numerator.store (newNumerator);
    denominator.store (newDenominator);
    notify (Event::Signature, (double) newNumerator, (double) newDenominator, 0.0);
}

//==============================================================================
void TransportHandler::handlePooledMessage (PooledUIUpdater::Broadcaster* b)
{
    // Filled under slotLock and used after it: the reference keeps the callback alive if a
    // registration replaces it between the search and the queueing.
    Callback::Ptr callback;

    {
        // Compared before anything is read: a callback that was replaced
        // meanwhile is no slot's any more and its message is dropped.
        const juce::ScopedLock sl (slotLock);

        // The broadcaster is only compared by address and never dereferenced, since it may belong
        // to a callback no slot owns any more. The cast yields the address of the Broadcaster
        // base, which can differ from that of the Callback because the class has two bases.
        for (auto* slots : { &syncSlots, &asyncSlots })
            for (auto& slot : *slots)
                if (slot.owned != nullptr && static_cast<PooledUIUpdater::Broadcaster*> (slot.owned.get()) == b)
                    callback = slot.owned;

        if (bypassOwned != nullptr && static_cast<PooledUIUpdater::Broadcaster*> (bypassOwned.get()) == b)
            callback = bypassOwned;
    }

    // Queued on the script thread pool outside the slot lock (a pool that
    // runs it at once takes the script lock).
    if (callback != nullptr)
        callback->callAsync();
}

} // namespace vantor::ScriptingApi
