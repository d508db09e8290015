/*
 * Connects scripts to the global cables and to OSC through two script objects. A manager reference
 * looks up or creates a cable and wraps it in a cable reference, which has a range and callbacks
 * of its own while the cable value itself is shared and normalised. Cable values reach a script
 * function either directly on the sending thread or through a timer tick that delivers the latest
 * one. OSC messages arrive on the receive thread under the manager lock, are matched against
 * patterns kept in the manager, and are queued for the script. Whatever is registered with a cable
 * or the manager by raw pointer has to be taken off before it is destroyed.
 */
#include "scripting/objects/routing/GlobalRoutingObjects.h"

#include "core/tree/Processor.h"
#include "core/tree/modulation/Modulator.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "nodes/routing/GlobalRoutingViewer.h"
#include "nodes/routing/OSCConnectionData.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/routing/GlobalCableTargets.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using nodalis::ParameterRange;

MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

bool onAudioThread (const ScriptingObject& o) noexcept
{
    // Without an owner or controller the answer is false, so callers still need their own null
    // checks for the manager, cable or controller.
    auto* mc = controllerOf (o.getScriptProcessor());
    return mc != nullptr && MainController::KillStateHandler::isAudioThread (mc);
}

// The script icon of the script-side targets (a small page with lines).
juce::Path createScriptTargetIcon()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (7.0f, 0.0f);
    p.lineTo (10.0f, 3.0f);
    p.lineTo (10.0f, 12.0f);
    p.lineTo (0.0f, 12.0f);
    p.closeSubPath();
    p.addRectangle (2.0f, 5.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 8.0f, 4.0f, 1.0f);
    // Even-odd filling makes the two text lines holes in the page.
    p.setUsingNonZeroWinding (false);
    return p;
}

// A finite double of a script value (NaN 0).
double number (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }

// A range bound kept within half the largest double, so that the distance of
// the bounds stays finite and both conversions give numbers.
double rangeBound (double v) noexcept
{
    constexpr auto limit = std::numeric_limits<double>::max() / 2.0;
    return juce::jlimit (-limit, limit, v);
}

GlobalCableReference& cableSelf (ApiClass* o) noexcept { return *static_cast<GlobalCableReference*> (o); }
GlobalRoutingManagerReference& managerSelf (ApiClass* o) noexcept { return *static_cast<GlobalRoutingManagerReference*> (o); }
} // namespace

//==============================================================================
void GlobalCableReference::SharedRange::store (double newStart, double newEnd, double newInterval, double newSkew) noexcept
{
    // Separate atomics let the thread that sets the cable read the range in load() without taking
    // a lock.
    start.store (newStart, std::memory_order_relaxed);
    end.store (newEnd, std::memory_order_relaxed);
    interval.store (newInterval, std::memory_order_relaxed);
    skew.store (newSkew, std::memory_order_relaxed);
}

ParameterRange GlobalCableReference::SharedRange::load() const noexcept
{
    ParameterRange r;
    r.rng.start = start.load (std::memory_order_relaxed);
    r.rng.end = end.load (std::memory_order_relaxed);
    r.rng.interval = interval.load (std::memory_order_relaxed);
    r.rng.skew = skew.load (std::memory_order_relaxed);
    r.rng.symmetricSkew = false;
    r.inverted = false;
    // Comes last because it judges the fields set above.
    r.checkIfIdentity();
    return r;
}

//==============================================================================
GlobalCableReference::GlobalCableReference (ProcessorWithScriptingContent* owner, Manager::Ptr managerToUse, Cable::Ptr cableToUse)
    : ConstScriptingObject (owner, 0),
      manager (std::move (managerToUse)),
      cable (std::move (cableToUse))
{
    // The reference itself appears on the cable through this target, also while it has no
    // callbacks. The cable is given a plain pointer, so the destructor unregisters the target
    // before deleting it.
    if (cable != nullptr)
    {
        dummyTarget = std::make_unique<DummyTarget> (*this);
        cable->registerTarget (dummyTarget.get());
    }

    // The script functions are captureless and find their object through the ApiClass argument.
    // Numbers pass through number(), so the methods below get finite values from scripts, and
    // methods without a result answer undefined.
    addFunction0 ("getValue", [] (var& r, ApiClass* o) { r = cableSelf (o).getValue(); });
    addFunction0 ("getValueNormalised", [] (var& r, ApiClass* o) { r = cableSelf (o).getValueNormalised(); });
    addFunction1 ("setValue", [] (var& r, ApiClass* o, var a) { cableSelf (o).setValue (number (a)); r = var::undefined(); });
    addFunction1 ("setValueNormalised", [] (var& r, ApiClass* o, var a) { cableSelf (o).setValueNormalised (number (a)); r = var::undefined(); });
    addFunction2 ("setRange", [] (var& r, ApiClass* o, var a, var b) { cableSelf (o).setRange (number (a), number (b)); r = var::undefined(); });
    addFunction3 ("setRangeWithSkew", [] (var& r, ApiClass* o, var a, var b, var c)
                  { cableSelf (o).setRangeWithSkew (number (a), number (b), number (c)); r = var::undefined(); });
    addFunction3 ("setRangeWithStep", [] (var& r, ApiClass* o, var a, var b, var c)
                  { cableSelf (o).setRangeWithStep (number (a), number (b), number (c)); r = var::undefined(); });
    addFunction2 ("registerCallback", [] (var& r, ApiClass* o, var f, var sync) { cableSelf (o).registerCallback (f, sync); r = var::undefined(); });
    addFunction1 ("deregisterCallback", [] (var& r, ApiClass* o, var f) { r = cableSelf (o).deregisterCallback (f); });
    addFunction3 ("connectToMacroControl", [] (var& r, ApiClass* o, var index, var isTarget, var filter)
                  {
                      cableSelf (o).connectToMacroControl (ApiHelpers::toIntArgument (index), ApiHelpers::toBoolArgument (isTarget),
                                                           ApiHelpers::toBoolArgument (filter));
                      r = var::undefined();
                  });
    addFunction2 ("connectToGlobalModulator", [] (var& r, ApiClass* o, var id, var add)
                  { cableSelf (o).connectToGlobalModulator (id.toString(), ApiHelpers::toBoolArgument (add)); r = var::undefined(); });
    addFunction3 ("connectToModuleParameter", [] (var& r, ApiClass* o, var id, var parameter, var target)
                  { cableSelf (o).connectToModuleParameter (id.toString(), parameter, target); r = var::undefined(); });
}

GlobalCableReference::~GlobalCableReference()
{
    // Each callback leaves the cable before the range goes (one whose call
    // runs on this thread goes when it returns, without this object).
    for (auto* c : callbacks)
        c->leaveCable();

    callbacks.clear();

    if (dummyTarget != nullptr && cable != nullptr)
        cable->unregisterTarget (dummyTarget.get());

    dummyTarget.reset();
}

juce::Path GlobalCableReference::DummyTarget::getTargetIcon() const { return createScriptTargetIcon(); }

juce::String GlobalCableReference::getProcessorId() const
{
    auto* p = getOwnerAsProcessor();
    return p != nullptr ? p->getId() : juce::String();
}

ParameterRange GlobalCableReference::getInputRange() const noexcept { return range.load(); }

double GlobalCableReference::getValue() const noexcept
{
    // The range belongs to this reference alone: with the cable at 0.5, a reference ranged 20 ...
    // 220 reads 120 while another ranged 0 ... 1 reads 0.5. Without a cable the normalised value
    // is 0, which gives the start of the range.
    const auto r = range.load();
    return r.convertFrom0to1 (getValueNormalised(), true);
}

double GlobalCableReference::getValueNormalised() const noexcept
{
    return cable != nullptr ? cable->getValue() : 0.0;
}

void GlobalCableReference::setValue (double inputWithinRange) noexcept
{
    // The inverse of getValue: in a linear range of 20 ... 220 the input 120 reaches the cable as
    // (120 - 20) / 200 = 0.5. Other references see that 0.5 through their own ranges.
    if (cable != nullptr)
        cable->setValue (nullptr, range.load().convertTo0to1 (inputWithinRange, true));
}

void GlobalCableReference::setValueNormalised (double normalisedInput) noexcept
{
    if (cable != nullptr)
        cable->setValue (nullptr, normalisedInput);
}

void GlobalCableReference::setRange (double min, double max) noexcept
{
    // Replaces the whole range: a step or skew set earlier is gone afterwards. The cable's value
    // stays as it is, so getValue can answer differently right after this call.
    range.store (rangeBound (min), rangeBound (max), 0.0, 1.0);
}

void GlobalCableReference::setRangeWithSkew (double min, double max, double midPoint) noexcept
{
    // The bounds are limited before the skew is computed, so that the skew belongs to the range
    // that is stored. Any earlier step is reset to 0.
    min = rangeBound (min);
    max = rangeBound (max);

    // A mid point outside the open range, or a range without span, stays
    // linear: the skew formula gives no number there.
    range.store (min, max, 0.0, ParameterRange::getSkewForMidpoint (min, max, midPoint));
}

void GlobalCableReference::setRangeWithStep (double min, double max, double stepSize) noexcept
{
    // A step that is zero, negative or not finite is stored as 0, the same interval that setRange
    // uses. The skew returns to 1, so step and skew are not combined.
    range.store (rangeBound (min), rangeBound (max), std::isfinite (stepSize) && stepSize > 0.0 ? stepSize : 0.0, 1.0);
}

bool GlobalCableReference::refusedOnAudioThread() const noexcept
{
    return onAudioThread (*this);
}

int GlobalCableReference::getNumCallbacks() const { return callbacks.size(); }

void GlobalCableReference::registerCallback (const juce::var& callbackFunction, const juce::var& synchronous)
{
    if (refusedOnAudioThread() || cable == nullptr)
        return;

    // Anything that is no callable object is ignored here, before a callback is made or listed.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (callbackFunction.getObject()) == nullptr)
        return;

    // Listed before it joins the cable: the current value reaches it then,
    // and the function may deregister it (or others) in that call.
    const Callback::Ptr c (new Callback (*this, callbackFunction, ApiHelpers::isSyncNotification (synchronous)));
    // The list accepts the same function more than once; each registration is a callback of its
    // own with its own timer and pending value.
    callbacks.add (c);
    c->joinCable();
}

bool GlobalCableReference::deregisterCallback (const juce::var& callbackFunction)
{
    if (refusedOnAudioThread())
        return false;

    // Removes the first match only, so a function registered twice needs two calls. The loop
    // returns right after the removal and never goes on with shifted indexes.
    for (int i = 0; i < callbacks.size(); ++i)
    {
        if (callbacks[i]->matches (callbackFunction))
        {
            // Off the cable first (no other thread calls it afterwards), then
            // released: a call of it on this thread holds it until it ends.
            const Callback::Ptr c (callbacks[i]);
            c->leaveCable();
            callbacks.remove (i);
            return true;
        }
    }

    return false;
}

void GlobalCableReference::connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions)
{
    if (cable == nullptr || manager == nullptr || ! macroIsTarget || refusedOnAudioThread())
        return;

    // Earlier targets for this slot go first, so connecting macro 2 again replaces its target, for
    // instance to change the repetition filter, instead of sending each value twice. Index -1
    // matches every macro target of the cable and adds none.
    manager->removeKeptTargets (*cable, [macroIndex] (Manager::CableTargetBase& t)
    {
        auto* m = dynamic_cast<MacroCableTarget*> (&t);
        return m != nullptr && (macroIndex == -1 || m->macroIndex == macroIndex);
    });

    // The manager takes ownership, so the connection outlives this script reference; it stays
    // until a matching removal.
    if (macroIndex != -1)
        manager->keepTarget (*cable, std::make_unique<MacroCableTarget> (controllerOf (getScriptProcessor()), macroIndex, filterRepetitions));
}

void GlobalCableReference::connectToGlobalModulator (const juce::String& lfoId, bool addToMod)
{
    auto* mc = controllerOf (getScriptProcessor());

    if (cable == nullptr || mc == nullptr || refusedOnAudioThread())
        return;

    // Three things must hold, else nothing is connected: the id names a processor, that processor
    // is a modulator, and its parent is a global modulator container. The casts turn each failure
    // into a null pointer.
    auto* modulator = dynamic_cast<Modulator*> (Processor::findProcessorWithId (mc->getMainSynthChain(), lfoId));
    auto* container = modulator != nullptr ? dynamic_cast<GlobalModulatorContainer*> (modulator->getParentProcessor (true)) : nullptr;

    if (container != nullptr)
        container->connectToGlobalCable (modulator, cable, addToMod);
}

void GlobalCableReference::connectToModuleParameter (const juce::String& processorId, const juce::var& parameterIndexOrId,
                                                     const juce::var& targetObject)
{
    auto* mc = controllerOf (getScriptProcessor());

    if (cable == nullptr || manager == nullptr || mc == nullptr || refusedOnAudioThread())
        return;

    const auto isParameterTarget = [] (Manager::CableTargetBase& t) { return dynamic_cast<ProcessorParameterTarget*> (&t) != nullptr; };

    // An empty id with the number -1 clears the parameter targets of all modules from this cable.
    // The text "-1" does not count, since a text is taken as an attribute name. The call then goes
    // on to the lookup and usually ends there for want of a module.
    if (processorId.isEmpty() && ! parameterIndexOrId.isString() && ApiHelpers::toIntArgument (parameterIndexOrId) == -1)
        manager->removeKeptTargets (*cable, isParameterTarget);

    auto* module = Processor::findProcessorWithId (mc->getMainSynthChain(), processorId);

    if (module == nullptr)
        return;

    auto index = -1;

    if (parameterIndexOrId.isString())
    {
        // An empty text must not become a juce::Identifier, which has to have a name. It gives -1
        // instead, which below removes this module's targets and adds none.
        const auto name = parameterIndexOrId.toString();
        index = name.isNotEmpty() ? module->getParameterIndexForIdentifier (juce::Identifier (name)) : -1;
    }
    else
        index = ApiHelpers::toIntArgument (parameterIndexOrId);

    // Takes off the old target for the same module and attribute before the new one is added, so a
    // second call with another range leaves one target, not two. Targets of other modules stay.
    manager->removeKeptTargets (*cable, [module, index] (Manager::CableTargetBase& t)
    {
        auto* p = dynamic_cast<ProcessorParameterTarget*> (&t);
        return p != nullptr && p->getModule() == module && (index == -1 || p->parameterIndex == index);
    });

    if (index == -1)
        return;

    // The index is not checked against the module here; the target itself ignores values for an
    // index outside the attributes. A missing SmoothingTime stays 0, which applies values at once.
    const auto targetRange = ParameterRange::fromJSON (targetObject, ParameterRange::RangeIdentifier::nodalis);
    auto smoothing = 0.0;

    if (auto* o = targetObject.getDynamicObject(); o != nullptr && o->hasProperty ("SmoothingTime"))
        smoothing = number (o->getProperty ("SmoothingTime"));

    manager->keepTarget (*cable, std::make_unique<ProcessorParameterTarget> (module, index, targetRange, smoothing));
}

//==============================================================================
GlobalCableReference::Callback::Callback (GlobalCableReference& p, const juce::var& function, bool sync)
    : SimpleTimer (controllerOf (p.getScriptProcessor()) != nullptr ? controllerOf (p.getScriptProcessor())->getControlChangeUpdater() : nullptr,
                   false),
      parent (p),
      callback (p.getScriptProcessor(), &p, function, 1),
      synchronous (sync),
      name (p.getProcessorId() + ".")
{
    // Leaving early here or below keeps registered false and the timer unstarted. Such a callback
    // never joins the cable, as joinCable checks the flag.
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject());

    if (callable == nullptr)
        return;

    name << callable->getCallableName().toString();

    // The sending thread may be the audio thread: only a callable that is
    // safe there is called synchronously.
    if (synchronous && ! callable->isRealtimeSafe())
        return;

    // Setup ends before the timer starts, so a tick finds the callback complete. Joining the cable
    // is left to joinCable, because a value may arrive during that call and the callback has to be
    // in the reference's list by then.
    callback.incRefCount();
    callback.setHighPriority (true);
    registered = true;

    // A synchronous callback ticks as well, for the values that found the
    // script lock busy.
    start();
}

void GlobalCableReference::Callback::joinCable()
{
    if (! registered || registeredCable != nullptr)
        return;

    // Stored before registerTarget, which may deliver the current value at once. If the function
    // deregisters itself in that call, leaveCable already finds the cable to leave; set
    // afterwards, the pointer would name a cable this callback is no longer on.
    registeredCable = parent.getCable();

    if (registeredCable != nullptr)
        registeredCable->registerTarget (this);
}

GlobalCableReference::Callback::~Callback()
{
    // Leaving the cable stops new values and detaching stops the ticks, both while the members
    // they use still exist.
    leaveCable();
    detachFromUpdater();
}

void GlobalCableReference::Callback::leaveCable()
{
    // May be called repeatedly: the pointer is cleared, so the destructor does nothing more after
    // deregisterCallback or the reference's destructor has already taken the callback off.
    if (registeredCable != nullptr)
        registeredCable->unregisterTarget (this);

    registeredCable = nullptr;
}

juce::Path GlobalCableReference::Callback::getTargetIcon() const { return createScriptTargetIcon(); }

void GlobalCableReference::Callback::sendValue (double v)
{
    // The script may deregister this callback (or drop its reference object)
    // in the call: it lives until the call returns and reads nothing of the
    // reference afterwards.
    const Ptr keep (this);
    // Read before the script is called, since the reference and its range may be gone afterwards.
    const auto converted = parent.range.load().convertFrom0to1 (v, false);

    if (synchronous)
    {
        auto* mc = controllerOf (parent.getScriptProcessor());
        auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
        // Without a controller there is no lock to take, so that case is handled like the audio
        // thread and calls directly.
        const auto onAudio = mc == nullptr || (guard != nullptr && guard->isAudioThread());

        // The audio thread calls without the script lock, as its MIDI
        // callbacks do. Any other thread calls under it but never waits for
        // it: this runs under the cable's read side, and the script thread
        // may hold the script lock while it waits for the write side to
        // attach a target. A busy lock defers the value to the next tick.
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, ! onAudio, LockHelpers::ScopedCheckedLock::onlyTry);

        if (onAudio || (! sl.wasBusy() && ! sl.wasRefused()))
        {
            // The return directly after the call matters: a value delivered here must not be
            // queued for the tick as well.
            const var arg (converted);
            callback.callSync (&arg, 1);
            return;
        }
    }

    // Limited in double first, as a conversion to float beyond its range is undefined. Values
    // between two ticks collapse into the last one: 0.2, 0.5, 0.5 sent in a row lead to one queued
    // call with 0.5.
    const auto f = (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), converted);
    const auto previous = lastValue.exchange (f, std::memory_order_relaxed);

    // An unordered comparison counts as a change.
    if (! (previous == f))
        pending.store (true, std::memory_order_release);
}

void GlobalCableReference::Callback::timerCallback()
{
    // The flag is cleared before the value is read. A value that arrives in between sets it again
    // and gets the next tick; clearing it afterwards could lose that value. Acquire pairs with the
    // release in sendValue, so the value stored before the flag is visible here.
    if (! pending.exchange (false, std::memory_order_acquire))
        return;

    const var arg ((double) lastValue.load (std::memory_order_relaxed));
    callback.callAsync (&arg, 1);
}

//==============================================================================
GlobalRoutingManagerReference::OSCCallback::OSCCallback (GlobalRoutingManagerReference& parent, const juce::String& sub,
                                                         const juce::var& function)
    : callback (parent.getScriptProcessor(), &parent, function, 2),
      subAddress (sub)
{
    // The function takes two arguments, the sub-address and the value. The pattern is not set
    // here; addOSCCallback assigns it under the manager lock.
    callback.incRefCount();
    callback.setHighPriority (true);
}

std::unique_ptr<juce::Component> GlobalRoutingManagerReference::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return Manager::createDebugComponent (controllerOf (getScriptProcessor()));
}

GlobalRoutingManagerReference::GlobalRoutingManagerReference (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      manager (controllerOf (owner) != nullptr ? Manager::getOrCreate (controllerOf (owner)) : Manager::Ptr())
{
    // Without a controller the manager stays null, and each of these functions then gives its
    // neutral answer.
    addFunction1 ("getCable", [] (var& r, ApiClass* o, var id) { r = managerSelf (o).getCable (id.toString()); });
    addFunction2 ("connectToOSC", [] (var& r, ApiClass* o, var data, var f) { r = managerSelf (o).connectToOSC (data, f); });
    addFunction2 ("sendOSCMessage", [] (var& r, ApiClass* o, var sub, var data) { r = managerSelf (o).sendOSCMessage (sub.toString(), data); });
    addFunction2 ("addOSCCallback", [] (var& r, ApiClass* o, var sub, var f) { managerSelf (o).addOSCCallback (sub.toString(), f); r = var::undefined(); });
    addFunction1 ("removeOSCCallback", [] (var& r, ApiClass* o, var sub) { r = managerSelf (o).removeOSCCallback (sub.toString()); });
    addFunction3 ("setEventData", [] (var& r, ApiClass* o, var e, var s, var v)
                  { managerSelf (o).setEventData (ApiHelpers::toIntArgument (e), ApiHelpers::toIntArgument (s), number (v)); r = var::undefined(); });
    addFunction2 ("getEventData", [] (var& r, ApiClass* o, var e, var s)
                  { r = managerSelf (o).getEventData (ApiHelpers::toIntArgument (e), ApiHelpers::toIntArgument (s)); });
}

GlobalRoutingManagerReference::~GlobalRoutingManagerReference()
{
    if (manager == nullptr)
        return;

    // After these no receive-thread call reaches this object: both run
    // under the manager lock, which the receive thread holds while calling.
    manager->removeOSCScriptListener (this);
    manager->removeErrorHandler (this);

    // The patterns live in the manager's list, which can outlast this object, so they are taken
    // out here. Counting down keeps the remaining indexes valid while entries are removed.
    const juce::ScopedLock sl (manager->getManagerLock());

    for (int i = oscCallbacks.size(); --i >= 0;)
        removeCallbackLocked (i);
}

juce::var GlobalRoutingManagerReference::getCable (const juce::String& cableId)
{
    if (manager == nullptr || onAudioThread (*this))
        return var::undefined();

    // Asking for an unknown id creates the cable. Each call makes a new reference, so two scripts
    // asking for the same id share the value but not range or callbacks. A slot of another type
    // would give a null cable, which the reference's methods check for.
    auto slot = manager->getOrCreateSlot (cableId, Manager::SlotType::Cable);
    Manager::Cable::Ptr cable (dynamic_cast<Manager::Cable*> (slot.get()));
    return var (new GlobalCableReference (getScriptProcessor(), manager, cable));
}

bool GlobalRoutingManagerReference::getDomain (juce::String& domain) const
{
    auto data = manager != nullptr ? manager->getOSCConnectionData() : nullptr;

    if (data == nullptr)
        return false;

    domain = data->domain;
    return true;
}

juce::OSCAddressPattern GlobalRoutingManagerReference::makePattern (const juce::String& domain, const juce::String& subAddress)
{
    // Trailing slashes are dropped, but a lone "/" is kept: "/synth" with "/cutoff/" becomes
    // "/synth/cutoff", and "/synth" with "/" becomes "/synth".
    auto text = domain + subAddress;

    while (text.length() > 1 && text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);

    try
    {
        return juce::OSCAddressPattern (text);
    }
    catch (const juce::OSCFormatError& e)
    {
        // The format error leaves as a juce::String, the same form that sendOSCMessage throws.
        throw juce::String (e.description);
    }
}

bool GlobalRoutingManagerReference::connectToOSC (const juce::var& connectionData, const juce::var& errorFunction)
{
    if (manager == nullptr || onAudioThread (*this))
        return false;

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (errorFunction.getObject()) != nullptr)
    {
        // The holder is complete before the lock is taken, so errorLock covers only the exchange
        // with handleErrorMessage.
        auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, errorFunction, 1);
        holder->incRefCount();

        {
            const juce::ScopedLock sl (errorLock);
            errorCallback = std::move (holder);
        }

        // Called without errorLock held. The receive thread holds the manager lock when it calls
        // handleErrorMessage, which then takes errorLock; entering the manager with errorLock held
        // would reverse that order and could deadlock. The branch below keeps to the same rule.
        manager->setErrorHandler (this);
    }
    else
    {
        // Passing no function drops the one from an earlier call. The handler is removed first, so
        // errors stop coming in before the holder goes.
        manager->removeErrorHandler (this);
        const juce::ScopedLock sl (errorLock);
        errorCallback.reset();
    }

    nodalis::OSCConnectionData::Ptr data (new nodalis::OSCConnectionData (connectionData));

    if (manager->connectToOSC (data))
    {
        manager->addOSCScriptListener (this);

        juce::String domain;

        // The domain may differ from the one the callbacks were added under, or there was none
        // yet, so each pattern is built anew from its sub-address.
        if (getDomain (domain))
        {
            // Built first: a pattern that fails leaves the others as they were.
            juce::Array<juce::OSCAddressPattern> patterns;

            {
                const juce::ScopedLock sl (manager->getManagerLock());

                for (auto* c : oscCallbacks)
                    patterns.add (makePattern (domain, c->subAddress));

                // Assigned into the existing objects rather than replaced by new ones: the
                // manager's list and the callback point to the same pattern, and
                // removeCallbackLocked finds it by that pointer.
                for (int i = 0; i < oscCallbacks.size(); ++i)
                    *oscCallbacks[i]->pattern = patterns.getReference (i);
            }
        }
    }

    return false;
}

bool GlobalRoutingManagerReference::sendOSCMessage (const juce::String& oscSubAddress, const juce::var& data)
{
    if (manager == nullptr || onAudioThread (*this))
        return false;

    try
    {
        return manager->sendOSCMessage (oscSubAddress, data);
    }
    catch (const juce::OSCFormatError& e)
    {
        throw juce::String (e.description);
    }
}

void GlobalRoutingManagerReference::addOSCCallback (const juce::String& oscSubAddress, const juce::var& callback)
{
    if (manager == nullptr || onAudioThread (*this))
        return;

    juce::String domain;
    const auto connected = getDomain (domain);

    // Checked before anything is added: an invalid address adds nothing.
    auto pattern = std::make_unique<juce::OSCAddressPattern> (connected ? makePattern (domain, oscSubAddress) : juce::OSCAddressPattern ("/*"));

    OSCCallback::Ptr c (new OSCCallback (*this, oscSubAddress, callback));

    const juce::ScopedLock sl (manager->getManagerLock());
    // The manager's list takes over the pattern and the callback keeps a plain pointer to it. Both
    // lists change under one lock, so the receive thread sees either both entries or neither.
    c->pattern = manager->scriptCallbackPatterns.add (pattern.release());
    oscCallbacks.add (c);
}

void GlobalRoutingManagerReference::removeCallbackLocked (int index)
{
    // The caller holds the manager lock. The pattern goes first, while the callback that knows its
    // pointer is still in the list.
    if (auto* c = oscCallbacks[index].get())
        manager->scriptCallbackPatterns.removeObject (c->pattern);

    oscCallbacks.remove (index);
}

bool GlobalRoutingManagerReference::removeOSCCallback (const juce::String& oscSubAddress)
{
    if (manager == nullptr || onAudioThread (*this))
        return false;

    // Declared outside the locked block, so the last reference to the callback, and with it the
    // script function, is released after the manager lock is free.
    OSCCallback::Ptr removed;

    {
        const juce::ScopedLock sl (manager->getManagerLock());

        for (int i = 0; i < oscCallbacks.size(); ++i)
        {
            // Compares the text exactly as it was added: "/cutoff/" does not remove "/cutoff".
            // Only the first match goes.
            if (oscCallbacks[i]->subAddress == oscSubAddress)
            {
                removed = oscCallbacks[i];
                removeCallbackLocked (i);
                break;
            }
        }
    }

    return removed != nullptr;
}

void GlobalRoutingManagerReference::setEventData (int eventId, int dataSlot, double value)
{
    if (manager == nullptr)
        return;

    // Listeners hear of it on the writing thread; the audio thread only
    // stores it.
    const auto n = onAudioThread (*this) ? juce::dontSendNotification : juce::sendNotificationSync;
    // The id wraps to 16 bits and the slot to a signed 8-bit number: id 65537 addresses event 1,
    // slot 200 becomes -56. getEventData narrows in the same way, so a value is found under the
    // numbers it was written with.
    manager->eventData.write ((juce::uint16) eventId, (int) (juce::int8) dataSlot, value, n);
}

juce::var GlobalRoutingManagerReference::getEventData (int eventId, int dataSlot) const
{
    if (manager == nullptr)
        return {};

    // The read gives an optional, so a stored 0 stays distinct from no value, which answers an
    // empty var.
    if (const auto v = manager->eventData.read ((juce::uint16) eventId, (int) (juce::int8) dataSlot))
        return *v;

    return {};
}

void GlobalRoutingManagerReference::handleErrorMessage (const juce::String& error)
{
    // Keeps connectToOSC from replacing or deleting the holder during the call. The function is
    // only queued here and does not run on the thread that reports the error.
    const juce::ScopedLock sl (errorLock);

    if (errorCallback != nullptr && errorCallback->hasEngine())
    {
        const var arg (error);
        errorCallback->callAsync (&arg, 1);
    }
}

void GlobalRoutingManagerReference::oscMessageReceived (const juce::OSCMessage& message)
{
    const auto& address = message.getAddressPattern();

    // The incoming address has to be a concrete one, because the wildcards belong to the
    // callbacks' patterns. Messages without arguments are dropped, as there is no value to pass
    // on.
    if (address.containsWildcards() || message.isEmpty())
        return;

    const auto convert = [] (const juce::OSCArgument& a) -> var
    {
        if (a.isFloat32())
            return (double) a.getFloat32();
        if (a.isString())
            return a.getString();
        if (a.isInt32())
            return (int) a.getInt32();
        // Other argument types, such as blobs, become undefined but keep their place, so the
        // positions in a list still match the message.
        return var::undefined();
    };

    var value;

    // One argument arrives as a plain value, several as an array: a single 0.5 gives 0.5, while 1
    // and "a" give [1, "a"].
    if (message.size() == 1)
        value = convert (message[0]);
    else
    {
        juce::Array<var> list;

        for (const auto& a : message)
            list.add (convert (a));

        value = var (list);
    }

    std::optional<juce::OSCAddress> incoming;

    try
    {
        incoming.emplace (address.toString());
    }
    catch (const juce::OSCFormatError&)
    {
        // A malformed address drops the message, so the exception does not escape into the receive
        // thread.
        return;
    }

    // Called under the manager lock, which guards the list and the patterns.
    for (auto* c : oscCallbacks)
    {
        if (c->pattern == nullptr || ! c->pattern->matches (*incoming))
            continue;

        // The script gets the sub-address it registered, not the full incoming address. The loop
        // does not stop at a match, so several callbacks can receive the same message.
        const var args[] = { var (c->subAddress), value };
        c->callback.callAsync (args, 2);
    }
}

void GlobalRoutingManagerReference::oscBundleReceived (const juce::OSCBundle& bundle)
{
    // Elements are handled in their order, nested bundles by recursion. The bundle's time tag is
    // not read, so its messages are queued at once.
    for (const auto& element : bundle)
    {
        if (element.isMessage())
            oscMessageReceived (element.getMessage());
        else if (element.isBundle())
            oscBundleReceived (element.getBundle());
    }
}

} // namespace ScriptingObjects
} // namespace vantor
