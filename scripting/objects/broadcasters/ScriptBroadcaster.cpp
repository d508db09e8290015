#include "scripting/objects/broadcasters/ScriptBroadcaster.h"

#include "core/tree/Processor.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/effects/filters/CurveEq.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/parser/CodeLocation.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/ExternalData.h"

#include <cmath>
#include <optional>

namespace vantor
{
namespace ScriptingObjects
{

using juce::var;

namespace
{

// The result of an asynchronous send whose broadcaster only jobs still hold.
const char* const danglingListenerText = "dangling listener";

bool isVoidOrUndefined (const var& v) noexcept
{
    return v.isVoid() || v.isUndefined();
}

// JUCE counts void equal to false, 0 and "": a defined value is never the
// same as a missing one, so the first false or 0 sent is not dropped.
bool isSameValue (const var& a, const var& b)
{
    return a.isVoid() == b.isVoid() && a.isUndefined() == b.isUndefined() && a == b;
}

// The broadcasters handing a message to their targets on this thread, the
// innermost first: records on the deliveries' stack frames, linked through a
// per-thread pointer of the static TLS model (nothing allocated, also on a
// thread's first delivery).
struct DeliveryRecord
{
    const ScriptBroadcaster::Core* broadcaster;
    const DeliveryRecord* outer;
};

thread_local const DeliveryRecord* innermostDelivery __attribute__ ((tls_model ("initial-exec"))) = nullptr;

struct ScopedDelivery
{
    explicit ScopedDelivery (const ScriptBroadcaster::Core* b) noexcept : record { b, innermostDelivery } { innermostDelivery = &record; }
    ~ScopedDelivery() { innermostDelivery = record.outer; }

    const DeliveryRecord record;

    JUCE_DECLARE_NON_COPYABLE (ScopedDelivery)
};

// The "colour" of an object metadata: an integer (or a whole number) as
// ARGB, -1 derived from the hash, a text as hexadecimal ARGB.
juce::uint32 readMetadataColour (const var& c, juce::int64 hash)
{
    std::optional<juce::int64> number;

    if (c.isInt() || c.isInt64())
        number = (juce::int64) c;
    else if (c.isDouble())
    {
        const auto d = (double) c;

        if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 9.0e18)
            number = (juce::int64) d;
    }

    if (number.has_value())
    {
        if (*number == -1)
            return juce::Colour ((juce::uint32) (hash & 0xFFFFFFFF)).withBrightness (0.7f).withSaturation (0.6f).getARGB();

        return (juce::uint32) (*number & 0xFFFFFFFF);
    }

    if (c.isString())
    {
        auto text = c.toString().trim();

        if (text.startsWithIgnoreCase ("0x"))
            text = text.substring (2);

        if (text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF"))
            return (juce::uint32) text.getHexValue32();
    }

    return 0;
}

} // namespace

//==============================================================================
ScriptBroadcaster::Metadata::Metadata() = default;

ScriptBroadcaster::Metadata::Metadata (const var& v, bool mustBeValid)
{
    if (v.isString())
    {
        colour = 0xFF808080;
        const auto text = v.toString();

        if (text.isNotEmpty())
        {
            id = juce::Identifier (text);
            hash = text.hashCode64();
        }
        else if (mustBeValid)
        {
            error = juce::Result::fail ("metadata string must not be empty");
        }

        return;
    }

    auto* object = v.getDynamicObject();

    if (mustBeValid)
    {
        if (object == nullptr)
            error = juce::Result::fail ("metadata must be a JSON object with `id`, [`commment` and `colour`]");
        else if (object->getProperty ("id").toString().isEmpty())
            error = juce::Result::fail ("metadata must have at least a id property");
    }

    const auto property = [object] (const char* name) { return object != nullptr ? object->getProperty (name) : var(); };

    priority = ApiHelpers::toIntArgument (property ("priority"));
    comment = property ("comment").toString();

    if (auto* tagList = property ("tags").getArray())
        for (const auto& t : *tagList)
            if (t.toString().isNotEmpty())
                tags.add (juce::Identifier (t.toString()));

    const auto idText = property ("id").toString();

    if (idText.isNotEmpty())
        id = juce::Identifier (idText);

    visible = object != nullptr && object->hasProperty ("visible") ? (bool) object->getProperty ("visible") : true;
    hash = idText.hashCode64();

    if (object == nullptr || ! object->hasProperty ("colour"))
        colour = 0xFFD3D3D3;
    else
        colour = readMetadataColour (object->getProperty ("colour"), hash);
}

var ScriptBroadcaster::Metadata::toJSON() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", id.toString());
    o->setProperty ("comment", comment);
    o->setProperty ("colour", (juce::int64) colour);

    juce::Array<var> tagTexts;

    for (const auto& t : tags)
        tagTexts.add (t.toString());

    o->setProperty ("tags", tagTexts);
    return var (o);
}

//==============================================================================
ScriptBroadcaster::TargetBase::TargetBase (const var& targetObject, const var& function, const var& metadataValue)
    : ItemBase (Metadata (metadataValue, true)),
      obj (targetObject)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (function.getObject()))
        location = d->getLocation();
}

juce::Array<var> ScriptBroadcaster::TargetBase::getChildObjects() const
{
    if (auto* a = obj.getArray())
        return *a;

    return { obj };
}

//==============================================================================
void ScriptBroadcaster::DelayedTimer::release (DelayedTimer* timer)
{
    if (timer == nullptr)
        return;

    {
        const juce::ScopedLock sl (timer->state->lock);
        timer->cancelled = true;
    }

    timer->stopTimer();

    // Deleted by the message loop (or with its queue), never inside its own
    // callback; without a message manager no callback can run any more.
    std::shared_ptr<DelayedTimer> owner (timer);

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([owner] {});
}

bool ScriptBroadcaster::DelayedTimer::isCancelled() const
{
    const juce::ScopedLock sl (state->lock);
    return cancelled;
}

// The value of sendMessageWithDelay: while it waits, it keeps the
// broadcaster alive, so that its callback never meets one being deleted.
struct ScriptBroadcaster::DelayedMessage : public ScriptBroadcaster::DelayedTimer
{
    using DelayedTimer::DelayedTimer;

    void timerCallback() override
    {
        stopTimer();

        ScriptBroadcaster::Ptr broadcaster;
        var message;

        {
            const juce::ScopedLock sl (state->lock);

            if (cancelled)
                return;

            broadcaster = std::move (keepAlive);
            message = value;
        }

        if (broadcaster != nullptr)
            broadcaster->dispatchMessage (message, false);
    }

    ScriptBroadcaster::Ptr keepAlive;
    var value;
};

//==============================================================================
// The script methods, registered in this order.
struct ScriptBroadcaster::Wrapper
{
    static ScriptBroadcaster& self (ApiClass* o) { return *static_cast<ScriptBroadcaster*> (o); }

    static void registerAll (ScriptBroadcaster& b)
    {
        using R = var&;
        using A = ApiClass*;
        b.addFunction3 ("addListener", [] (R r, A o, var a, var m, var f) { r = self (o).addListener (a, m, f); });
        b.addFunction4 ("addDelayedListener", [] (R r, A o, var d, var a, var m, var f)
                        { r = self (o).addDelayedListener (ApiHelpers::toIntArgument (d), a, m, f); });
        b.addFunction4 ("addComponentPropertyListener", [] (R r, A o, var c, var p, var m, var f)
                        { r = self (o).addComponentPropertyListener (c, p, m, f); });
        b.addFunction3 ("addComponentValueListener", [] (R r, A o, var c, var m, var f)
                        { r = self (o).addComponentValueListener (c, m, f); });
        b.addFunction3 ("addComponentRefreshListener", [] (R r, A o, var c, var t, var m)
                        { r = self (o).addComponentRefreshListener (c, t, m); });
        b.addFunction3 ("addModuleParameterSyncer", [] (R r, A o, var id, var p, var m)
                        { r = self (o).addModuleParameterSyncer (id, p, m); });
        b.addFunction1 ("removeListener", [] (R r, A o, var m) { r = self (o).removeListener (m); });
        b.addFunction1 ("removeSource", [] (R r, A o, var m) { r = self (o).removeSource (m); });
        b.addFunction0 ("removeAllListeners", [] (R r, A o) { self (o).removeAllListeners(); r = var::undefined(); });
        b.addFunction0 ("removeAllSources", [] (R r, A o) { self (o).removeAllSources(); r = var::undefined(); });
        b.addFunction0 ("reset", [] (R r, A o) { self (o).reset(); r = var::undefined(); });
        b.addFunction2 ("sendMessage", [] (R r, A o, var a, var s)
                        { self (o).dispatchMessage (a, ApiHelpers::toBoolArgument (s)); r = var::undefined(); });
        b.addFunction2 ("sendMessageWithDelay", [] (R r, A o, var a, var d)
                        { self (o).sendMessageWithDelay (a, ApiHelpers::toIntArgument (d)); r = var::undefined(); });
        b.addFunction1 ("sendAsyncMessage", [] (R r, A o, var a) { self (o).dispatchMessage (a, false); r = var::undefined(); });
        b.addFunction1 ("sendSyncMessage", [] (R r, A o, var a) { self (o).dispatchMessage (a, true); r = var::undefined(); });

        b.addFunction3 ("attachToComponentProperties", [] (R r, A o, var c, var p, var m)
                        { self (o).attachToComponentProperties (c, p, m); r = var::undefined(); });
        b.addFunction3 ("attachToComponentMouseEvents", [] (R r, A o, var c, var l, var m)
                        { self (o).attachToComponentMouseEvents (c, l, m); r = var::undefined(); });
        b.addFunction2 ("attachToComponentValue", [] (R r, A o, var c, var m)
                        { self (o).attachToComponentValue (c, m); r = var::undefined(); });
        b.addFunction2 ("attachToComponentVisibility", [] (R r, A o, var c, var m)
                        { self (o).attachToComponentVisibility (c, m); r = var::undefined(); });
        b.addFunction2 ("attachToRoutingMatrix", [] (R r, A o, var ids, var m)
                        { self (o).attachToRoutingMatrix (ids, m); r = var::undefined(); });
        b.addFunction1 ("attachToInterfaceSize", [] (R r, A o, var m) { self (o).attachToInterfaceSize (m); r = var::undefined(); });
        b.addFunction3 ("attachToModuleParameter", [] (R r, A o, var ids, var p, var m)
                        { self (o).attachToModuleParameter (ids, p, m); r = var::undefined(); });
        b.addFunction1 ("attachToNonRealtimeChange", [] (R r, A o, var m)
                        { self (o).attachToNonRealtimeChange (m); r = var::undefined(); });
        b.addFunction2 ("attachToRadioGroup", [] (R r, A o, var g, var m)
                        { self (o).attachToRadioGroup (ApiHelpers::toIntArgument (g), m); r = var::undefined(); });
        b.addFunction4 ("attachToComplexData", [] (R r, A o, var t, var ids, var i, var m)
                        { self (o).attachToComplexData (t, ids, i, m); r = var::undefined(); });
        b.addFunction3 ("attachToEqEvents", [] (R r, A o, var ids, var t, var m)
                        { self (o).attachToEqEvents (ids, t, m); r = var::undefined(); });
        b.addFunction5 ("attachToContextMenu", [] (R r, A o, var c, var f, var items, var m, var left)
                        { self (o).attachToContextMenu (c, f, items, m, ApiHelpers::toBoolArgument (left)); r = var::undefined(); });
        b.addFunction4 ("attachToOtherBroadcaster", [] (R r, A o, var bs, var f, var sync, var m)
                        { self (o).attachToOtherBroadcaster (bs, f, ApiHelpers::toBoolArgument (sync), m); r = var::undefined(); });
        b.addFunction1 ("attachToProcessingSpecs", [] (R r, A o, var m)
                        { self (o).attachToProcessingSpecs (m); r = var::undefined(); });
        b.addFunction3 ("attachToSampleMap", [] (R r, A o, var ids, var t, var m)
                        { self (o).attachToSampleMap (ids, t, m); r = var::undefined(); });

        b.addFunction3 ("callWithDelay", [] (R r, A o, var d, var a, var f)
                        { self (o).callWithDelay (ApiHelpers::toIntArgument (d), a, f); r = var::undefined(); });
        b.addFunction1 ("setReplaceThisReference", [] (R r, A o, var v)
                        { self (o).setReplaceThisReference ((bool) v); r = var::undefined(); });
        b.addFunction1 ("setEnableQueue", [] (R r, A o, var v) { self (o).setEnableQueue ((bool) v); r = var::undefined(); });
        b.addFunction1 ("setRealtimeMode", [] (R r, A o, var v) { self (o).setRealtimeMode ((bool) v); r = var::undefined(); });
        b.addFunction1 ("resendLastMessage", [] (R r, A o, var s) { self (o).resendLastMessage (s); r = var::undefined(); });
        b.addFunction3 ("setBypassed", [] (R r, A o, var bypass, var s, var sync)
                        { self (o).setBypassed ((bool) bypass, (bool) s, (bool) sync); r = var::undefined(); });
        b.addFunction0 ("isBypassed", [] (R r, A o) { r = self (o).isBypassed(); });
        b.addFunction0 ("refreshContextMenuState", [] (R r, A o) { self (o).refreshContextMenuState(); r = var::undefined(); });
        b.addFunction1 ("setSendMessageForUndefinedArgs", [] (R r, A o, var v)
                        { self (o).setSendMessageForUndefinedArgs ((bool) v); r = var::undefined(); });
        b.addFunction1 ("setForceSynchronousExecution", [] (R r, A o, var v)
                        { self (o).setForceSynchronousExecution ((bool) v); r = var::undefined(); });
    }
};

//==============================================================================
ScriptBroadcaster::Core::Core (ProcessorWithScriptingContent* owner, const Metadata& m, const juce::Array<var>& defaults)
    : processor (owner),
      controller (owner != nullptr ? owner->getScriptMainController() : nullptr),
      moduleTag (owner),
      metadata (m),
      numArguments (defaults.size()),
      delayState (new DelayState()),
      lastValues (defaults)
{
    // Made here, so a realtime send only assigns into them.
    for (auto& spare : spares)
        spare = defaults;
}

ScriptBroadcaster::ScriptBroadcaster (ProcessorWithScriptingContent* owner, const var& defaults)
    : ConstScriptingObject (owner, 0)
{
    const auto addNamed = [this] (const var& name, const var& defaultValue)
    {
        const auto text = name.toString();
        argumentIds.add (text.isEmpty() ? juce::Identifier() : juce::Identifier (text));
        defaultValues.add (defaultValue);
    };

    const auto addProperties = [&addNamed] (const var& o)
    {
        if (auto* d = o.getDynamicObject())
            for (const auto& p : d->getProperties())
                addNamed (p.name.toString(), p.value);
    };

    auto* object = defaults.isArray() ? nullptr : defaults.getDynamicObject();

    if (object != nullptr && object->hasProperty ("id") && object->hasProperty ("args"))
    {
        metadata = Metadata (defaults, true);
        const auto args = object->getProperty ("args");

        if (auto* list = args.getArray())
        {
            for (const auto& a : *list)
                addNamed (a, var());
        }
        else
        {
            addProperties (args);
        }
    }
    else if (object != nullptr)
    {
        addProperties (defaults);
    }
    else if (auto* list = defaults.getArray())
    {
        for (const auto& a : *list)
            addNamed (a, var());
    }
    else
    {
        defaultValues.add (defaults);
    }

    core = Core::make (owner, metadata, defaultValues);

    // The weak-reference master is made here, once: the sending threads only
    // read it.
    const juce::WeakReference<ScriptBroadcaster> makeMaster (this);

    Wrapper::registerAll (*this);

    if (auto* manager = dynamic_cast<WeakCallbackHolder::CallableObjectManager*> (owner))
        manager->registerCallableObject (this);
}

ScriptBroadcaster::~ScriptBroadcaster()
{
    // From here on nothing is delivered for it: the jobs, sources and
    // forwarding broadcasters that hold the core find it gone. Nothing here
    // waits for another thread: a delivery running there keeps the lists it
    // began with (the core lives while it holds it) and skips what is
    // cleared here.
    core->gone.store (true);

    masterReference.clear();

    DelayedFunction* pendingCall = nullptr;
    DelayedMessage* message = nullptr;

    {
        const juce::ScopedLock sl (core->delayState->lock);
        pendingCall = std::exchange (pendingDelayedCall, nullptr);
        message = std::exchange (delayedMessage, nullptr);
    }

    DelayedTimer::release (pendingCall);
    DelayedTimer::release (message);

    // A source unregisters from what it watches as it is deleted, which
    // waits for a callback of its own running elsewhere (that callback only
    // finds the core gone).
    core->sources.clear();
    core->targets.clear();

    if (auto* manager = dynamic_cast<WeakCallbackHolder::CallableObjectManager*> (getScriptProcessor()))
        manager->deregisterCallableObject (this);
}

//==============================================================================
std::shared_ptr<ScriptBroadcaster::Core> ScriptBroadcaster::Core::make (ProcessorWithScriptingContent* owner, const Metadata& m,
                                                                      const juce::Array<var>& defaults)
{
    return std::shared_ptr<Core> (new Core (owner, m, defaults), [] (Core* c)
    {
        if (auto* mc = c->controller.get(); mc != nullptr && MainController::KillStateHandler::isAudioThread (mc))
            mc->getDeferredDeletions().push (c, c->moduleTag);
        else
            delete c;
    });
}

bool ScriptBroadcaster::Core::isOnAudioThread() const noexcept
{
    return MainController::KillStateHandler::isAudioThread (controller.get());
}

int ScriptBroadcaster::Core::newestFilledSpare() const noexcept
{
    int newest = -1;

    for (int k = 0; k < numSpares; ++k)
        if (spareStates[k].load() == spareFilled && (newest < 0 || spareOrders[k].load() - spareOrders[newest].load() < 0x80000000u))
            newest = k;

    return newest;
}

void ScriptBroadcaster::Core::settleRealtimeValues() const
{
    // The audio thread never waits for the lock: it copies in only what it
    // sends itself.
    if (newestFilledSpare() < 0 || isOnAudioThread())
        return;

    const SpinReadWriteLock::ScopedWrite sw (valueLock);
    settleRealtimeValuesHeld();
}

void ScriptBroadcaster::Core::settleRealtimeValuesHeld() const
{
    if (newestFilledSpare() < 0)
        return;

    auto& values = const_cast<juce::Array<var>&> (lastValues);

    // The audio thread may fill a spare again meanwhile (then it is newer
    // than what is copied here and waits for the next settling); one that
    // is being copied in is never written.
    for (int attempt = 0; attempt < numSpares; ++attempt)
    {
        const auto k = newestFilledSpare();

        if (k < 0)
            break;

        auto expected = (int) spareFilled;

        if (! spareStates[k].compare_exchange_strong (expected, spareCopying))
            continue;

        for (int i = 0; i < values.size() && i < spares[k].size(); ++i)
            values.getReference (i) = spares[k].getReference (i);

        const auto order = spareOrders[k].load();
        spareStates[k].store (spareFree);

        // What was filled before it is older than what was copied in. A
        // spare is claimed before its order is read: the audio thread may
        // fill it again with a newer send between a read and a free.
        for (int j = 0; j < numSpares; ++j)
        {
            auto filled = (int) spareFilled;

            if (j != k && spareStates[j].compare_exchange_strong (filled, spareCopying))
                spareStates[j].store (spareOrders[j].load() - order >= 0x80000000u ? spareFree : spareFilled);
        }

        break;
    }
}

std::optional<juce::Result> ScriptBroadcaster::Core::dispatchRealtimeOnAudioThread (const var* values)
{
    // A spare that no delivery walks and that is not being copied in, the
    // oldest of them. Taking it fails only when a settling thread began to
    // copy it in or freed it meanwhile: another one is picked then (one
    // thread settles at a time, so this ends after a few turns).
    int k = -1;

    for (int attempt = 0; attempt < 4 * numSpares && k < 0; ++attempt)
    {
        for (int j = 0; j < numSpares; ++j)
        {
            if (spareDeliveries[j].load() != 0 || spareStates[j].load() == spareCopying)
                continue;

            if (k < 0 || spareOrders[j].load() - spareOrders[k].load() >= 0x80000000u)
                k = j;
        }

        if (k < 0)
            return {};

        auto state = spareStates[k].load();

        if (state == spareCopying || ! spareStates[k].compare_exchange_strong (state, spareWriting))
            k = -1;
    }

    if (k < 0)
        return {};

    auto& spare = spares[k];

    for (int i = 0; i < spare.size(); ++i)
        spare.getReference (i) = values[i];

    spareOrders[k].store (++realtimeSends);
    spareStates[k].store (spareFilled);

    spareDeliveries[k].fetch_add (1);
    const auto r = deliverToTargets (spare);
    spareDeliveries[k].fetch_sub (1);

    // Copied in now when nobody holds the lock, else settled later by the
    // next other thread that uses the last values.
    {
        const SpinReadWriteLock::ScopedTryWrite sw (valueLock);

        if (sw.canWrite())
        {
            if (const auto newest = newestFilledSpare(); newest >= 0)
            {
                auto filled = (int) spareFilled;

                if (spareStates[newest].compare_exchange_strong (filled, spareCopying))
                {
                    for (int i = 0; i < lastValues.size() && i < spares[newest].size(); ++i)
                        lastValues.getReference (i) = spares[newest].getReference (i);

                    spareStates[newest].store (spareFree);

                    for (int j = 0; j < numSpares; ++j)
                    {
                        auto older = (int) spareFilled;
                        spareStates[j].compare_exchange_strong (older, spareFree);
                    }
                }
            }
        }
    }

    storeResult (r);
    return r;
}

juce::Array<var> ScriptBroadcaster::Core::getLastValues() const
{
    settleRealtimeValues();
    const SpinReadWriteLock::ScopedRead sr (valueLock);
    return lastValues;
}

juce::Result ScriptBroadcaster::Core::getLastResult() const
{
    // The audio thread never waits for a reader that holds the lock (the
    // debugger's copy, a value listener on the message thread): while it is
    // taken it answers success, as a delivery it did not see.
    if (isOnAudioThread())
    {
        if (! resultLock.tryEnter())
            return juce::Result::ok();

        auto r = lastResult;
        resultLock.exit();
        return r;
    }

    const BusySpinLock::ScopedLockType sl (resultLock);
    return lastResult;
}

void ScriptBroadcaster::Core::storeResult (const juce::Result& r)
{
    // On the audio thread only tried: while a reader holds the lock this
    // result is not kept (the delivery's caller had it).
    if (isOnAudioThread())
    {
        if (resultLock.tryEnter())
        {
            lastResult = r;
            resultLock.exit();
        }

        return;
    }

    const BusySpinLock::ScopedLockType sl (resultLock);
    lastResult = r;
}

void ScriptBroadcaster::Core::postError (ItemBase* item, const juce::String& text)
{
    errorChannel.sendMessage (juce::sendNotificationAsync, item, text);
}

//==============================================================================
void ScriptBroadcaster::dispatchMessage (const var& arguments, bool synchronous)
{
    // A target may let go of the script's last reference to the broadcaster:
    // the core lives until the send ends.
    const auto held = core;
    held->dispatchMessage (arguments, synchronous);
}

juce::Result ScriptBroadcaster::deliverToTargets (const juce::Array<var>& values)
{
    const auto held = core;
    return held->deliverToTargets (values);
}

std::optional<juce::Result> ScriptBroadcaster::Core::dispatchMessage (const var& arguments, bool synchronous)
{
    if (auto* list = arguments.getArray())
        return dispatchValues (list->begin(), list->size(), synchronous);

    return dispatchValues (&arguments, 1, synchronous);
}

std::optional<juce::Result> ScriptBroadcaster::Core::dispatchValues (const var* values, int numValues, bool synchronous)
{
    if (gone.load())
        return {};

    if (forceSynchronous.load())
        synchronous = true;

    const auto numArgs = numArguments;

    if (numValues != numArgs)
    {
        if (composesMisuseTexts())
            dropMisuseText ("argument amount mismatch. Expected: " + juce::String (numArgs));

        return {};
    }

    const auto valueAt = [values] (int i) -> const var& { return values[i]; };

    if (synchronous && realtimeMode.load())
    {
        if (isOnAudioThread())
            return dispatchRealtimeOnAudioThread (values);

        // In place: no list is made, nothing allocated.
        {
            const SpinReadWriteLock::ScopedWrite sw (valueLock);
            settleRealtimeValuesHeld();

            for (int i = 0; i < lastValues.size(); ++i)
                lastValues.getReference (i) = valueAt (i);
        }

        const auto r = deliverToTargets (lastValues);
        storeResult (r);
        return r;
    }

    // The pool drops what an audio thread hands it: nothing is made here.
    if (! synchronous && isOnAudioThread())
        return {};

    juce::Array<var> newValues;
    newValues.ensureStorageAllocated (numArgs);
    bool changed = false;
    settleRealtimeValues();

    {
        const SpinReadWriteLock::ScopedRead sr (valueLock);

        for (int i = 0; i < numArgs; ++i)
        {
            newValues.add (valueAt (i));

            if (! isSameValue (newValues.getReference (i), i < lastValues.size() ? lastValues.getReference (i) : var()))
                changed = true;
        }
    }

    const auto queue = queueEnabled.load();

    if (! changed && ! queue && ! forceSend.load())
        return {};

    juce::Array<var> queuedCopy;

    if (queue && ! synchronous)
        queuedCopy = newValues;

    const auto bypassed = delayState->bypassed.load();

    // Without the queue, one job delivers the newest values. The values and
    // the job's pending mark change together under the lock, as the job
    // clears the mark and reads the values together: a message either
    // finds the job still pending (its values go with it) or asks for a
    // job of its own, whose values the earlier job never delivered.
    bool alreadyPending = false;

    {
        const SpinReadWriteLock::ScopedWrite sw (valueLock);
        settleRealtimeValuesHeld();
        lastValues.swapWith (newValues);

        if (! bypassed && ! synchronous && ! queue)
            alreadyPending = asyncPending.exchange (true);
    }

    // The replaced values go here, after the lock.
    newValues.clear();

    if (bypassed)
        return {};

    if (synchronous)
    {
        const auto r = deliverToTargets (lastValues);
        storeResult (r);
        return r;
    }

    // With the queue each message has its own job.
    if (alreadyPending)
        return {};

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    // The job holds the core, not the broadcaster: the script may let go of
    // the broadcaster before the job runs (the job then delivers nothing),
    // and a broadcaster going on another thread during the delivery leaves
    // the lists the job walks.
    const auto hold = shared_from_this();

    const auto taken = pool != nullptr
                    && pool->addJob (JavascriptThreadPool::Task::HighPriorityCallback, dynamic_cast<JavascriptProcessor*> (owner),
                                     [hold, queuedCopy, queue] (JavascriptProcessor& p)
                                     {
                                         const auto r = hold->runPostedSend (queuedCopy, queue);

                                         if (r.wasOk() || r.getErrorMessage() != danglingListenerText)
                                             return r;

                                         // Told where the script's errors go; the pool goes on
                                         // with the other callbacks.
                                         if (auto* module = dynamic_cast<Processor*> (&p))
                                             if (auto* mc = module->getMainController())
                                                 mc->writeToConsole (hold->metadata.id.toString() + ": " + r.getErrorMessage(), 1, module);

                                         return juce::Result::ok();
                                     });

    // A refused job leaves nothing pending, so the next message can ask again.
    if (! taken && ! queue)
        asyncPending.store (false);

    return {};
}

juce::Result ScriptBroadcaster::Core::runPostedSend (const juce::Array<var>& queuedValues, bool queue)
{
    auto* b = this;

    // The script let go of the broadcaster after sending: no target hears
    // it.
    if (gone.load())
    {
        if (! queue)
            b->asyncPending.store (false);

        return juce::Result::fail (danglingListenerText);
    }

    if (queue)
        return b->deliverToTargets (queuedValues);

    // Cleared together with the copy of the values it delivers: a message
    // sent after it queues a job of its own rather than being lost, and one
    // sent before it goes with this one rather than twice.
    juce::Array<var> values;
    values.ensureStorageAllocated (b->numArguments);

    b->settleRealtimeValues();

    {
        const SpinReadWriteLock::ScopedRead sr (b->valueLock);
        b->asyncPending.store (false);
        values.addArray (b->lastValues);
    }

    return b->deliverToTargets (values);
}

void ScriptBroadcaster::Core::dispatchFromLockedCaller (const var& arguments)
{
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    // The script pool runs a job asked for on the script or sample-loading
    // thread at once: there the delivery, too, goes through the message
    // thread's queue, so that no script code runs under the caller's lock.
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    const auto kind = guard != nullptr ? guard->getCurrentThreadKind() : ThreadKind::Other;
    const auto synchronous = forceSynchronous.load();

    if (! synchronous && kind != ThreadKind::Script && kind != ThreadKind::SampleLoading)
    {
        dispatchMessage (arguments, false);
        return;
    }

    // Not on the audio thread (no data object or broadcaster calls its
    // listeners there under a lock). The message holds the core: it is
    // dropped if the broadcaster goes before it is delivered.
    const auto self = shared_from_this();
    juce::MessageManager::callAsync ([self, arguments, synchronous] { self->dispatchMessage (arguments, synchronous); });
}

juce::Result ScriptBroadcaster::Core::deliverToTargets (const juce::Array<var>& values)
{
    if (gone.load())
        return juce::Result::ok();

    // A broadcaster forwarding to itself, a cycle of broadcasters or a
    // target that sends again nests deliveries on this thread: counted with
    // the script calls, so that it ends in an error rather than overflowing
    // the stack (thread-local counts, nothing allocated on the way in).
    const ScopedCallDepth depth;

    if (depth.exceeded())
    {
        auto r = juce::Result::fail (depth.getErrorMessage());
        postError (nullptr, metadata.id.toString() + ": " + r.getErrorMessage());
        return r;
    }

    const auto numArgs = numArguments;

    {
        // Only the last values themselves are shared (an audio thread's
        // realtime send hands a spare list that only it writes).
        std::optional<SpinReadWriteLock::ScopedRead> sr;

        if (&values == &lastValues)
            sr.emplace (valueLock);

        for (int i = 0; i < numArgs; ++i)
            if (i >= values.size() || isVoidOrUndefined (values.getReference (i)))
                return juce::Result::ok();
    }

    // A target may let go of the script's last reference to the broadcaster
    // (the script drops it in the callback): its destructor clears the lists
    // and marks the core gone, so the targets after that one are skipped,
    // and the walk touches nothing of the broadcaster. The caller holds the
    // core.
    const ScopedDelivery delivering (this);
    auto result = juce::Result::ok();
    messageCounter.fetch_add (1, std::memory_order_relaxed);

    // The targets the delivery began with: a target that adds, removes or
    // clears targets changes what the next delivery reaches (a removed one
    // is skipped from then on), and nothing is freed under the walk.
    if (realtimeMode.load())
    {
        targets.forEach ([&] (TargetBase& t)
        {
            result = t.deliver (values);

            if (result.wasOk())
                return true;

            postError (&t, result.getErrorMessage());
            return false;
        });
    }
    else
    {
        targets.forEach ([&] (TargetBase& t)
        {
            juce::Array<var> copy;
            copy.ensureStorageAllocated (numArgs);

            {
                const SpinReadWriteLock::ScopedRead sr (valueLock);
                copy.addArray (values);
            }

            result = t.deliver (copy);

            if (result.wasOk())
                return true;

            postError (&t, metadata.id.toString() + ": " + result.getErrorMessage());
            return false;
        });
    }

    if (result.failed())
        return result;

    // values may be the last values themselves, which another thread's send
    // replaces under the write side (and frees the replaced texts): the
    // sources read a copy made under the read side. The realtime delivery
    // has one sender at a time and makes nothing.
    if (realtimeMode.load())
    {
        sources.forEach ([&values] (ListenerBase& s) { s.refreshAfterDelivery (values); });
    }
    else if (! sources.isEmpty())
    {
        juce::Array<var> copy;
        copy.ensureStorageAllocated (numArgs);

        {
            const SpinReadWriteLock::ScopedRead sr (valueLock);
            copy.addArray (values);
        }

        sources.forEach ([&copy] (ListenerBase& s) { s.refreshAfterDelivery (copy); });
    }

    return juce::Result::ok();
}

void ScriptBroadcaster::initialiseSource (ItemBase* item)
{
    if (item == nullptr)
        return;

    if (item->metadata.error.failed())
        postError (item, item->metadata.error.getErrorMessage());

    auto* source = dynamic_cast<ListenerBase*> (item);

    if (source == nullptr)
        return;

    const ScopedDelivery delivering (core.get());

    for (int i = 0; i < source->getNumInitialMessages(); ++i)
    {
        auto message = source->getInitialMessage (i);

        // The argument count never changes: a message of another length is
        // not delivered.
        if (message.size() != defaultValues.size())
        {
            postError (source, metadata.id.toString() + " - argument amount mismatch");
            continue;
        }

        {
            const SpinReadWriteLock::ScopedWrite sw (core->valueLock);
            core->settleRealtimeValuesHeld();
            core->lastValues.swapWith (message);
        }

        const auto current = getLastValues();
        core->targets.forEach ([&current] (TargetBase& t) { t.deliver (current); });
    }
}

void ScriptBroadcaster::initialiseTarget (TargetBase* target)
{
    initialiseSource (target);

    if (! core->sources.isEmpty())
    {
        core->sources.forEach ([this, target] (ListenerBase& s)
        {
            const auto r = s.sendStateTo (*target);

            if (r.failed())
                postError (target, r.getErrorMessage());
        });

        return;
    }

    const auto current = getLastValues();
    bool allDefined = true;

    for (const auto& v : current)
        allDefined = allDefined && ! isVoidOrUndefined (v);

    if (current.isEmpty() || allDefined || core->sendForUndefinedArgs.load())
    {
        const auto r = target->deliver (current);

        if (r.failed())
            postError (target, r.getErrorMessage());
    }
}

void ScriptBroadcaster::resendLastMessage (const var& isSync)
{
    const auto synchronous = ApiHelpers::isSyncNotification (isSync);

    // The flag a mouse source set stays set.
    const auto wasForced = core->forceSend.exchange (true);
    dispatchMessage (var (getLastValues()), synchronous);
    core->forceSend.store (wasForced);
}

void ScriptBroadcaster::setBypassed (bool shouldBeBypassed, bool sendIfEnabled, bool synchronous)
{
    if (core->delayState->bypassed.exchange (shouldBeBypassed) == shouldBeBypassed)
        return;

    if (! shouldBeBypassed && sendIfEnabled)
        resendLastMessage (synchronous);
}

void ScriptBroadcaster::sendMessageWithDelay (const var& arguments, int delayMs)
{
    if (core->forceSynchronous.load())
    {
        dispatchMessage (arguments, true);
        return;
    }

    // A timer is neither made nor started on the audio thread (a heap call
    // and the timer thread's lock): dropped as its asynchronous sends are.
    if (core->isOnAudioThread())
        return;

    const juce::ScopedLock sl (core->delayState->lock);

    if (delayedMessage == nullptr)
        delayedMessage = new DelayedMessage (core->delayState);

    delayedMessage->value = arguments;
    delayedMessage->keepAlive = this;
    delayedMessage->startTimer (juce::jmax (1, delayMs));
}

void ScriptBroadcaster::reset()
{
    deliverToTargets (defaultValues);
}

//==============================================================================
juce::Array<var> ScriptBroadcaster::getComponentsFromVar (const var& componentIds) const
{
    juce::Array<var> components;
    auto* owner = getScriptProcessor();
    auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    ApiHelpers::callForEachInVar (componentIds, [&] (const var& v)
    {
        if (dynamic_cast<ScriptingApi::Content::ScriptComponent*> (v.getObject()) != nullptr)
            components.add (v);
        else if (v.isString() && v.toString().isNotEmpty() && content != nullptr)
            if (auto* c = content->getComponentWithName (juce::Identifier (v.toString())))
                components.add (var (c));

        return true;
    });

    return components;
}

void ScriptBroadcaster::insertTarget (std::unique_ptr<TargetBase> target)
{
    // Higher priorities first; equal ones in the order they came.
    core->targets.insertSorted (std::move (target), [] (const TargetBase& a, const TargetBase& b)
                          { return a.metadata.priority > b.metadata.priority; });
}

void ScriptBroadcaster::addTarget (TargetBase* newTarget)
{
    std::unique_ptr<TargetBase> target (newTarget);
    initialiseTarget (target.get());
    insertTarget (std::move (target));
}

void ScriptBroadcaster::appendTargetUnsorted (TargetBase* target)
{
    core->targets.add (std::unique_ptr<TargetBase> (target));
}

void ScriptBroadcaster::appendSource (ListenerBase* source)
{
    core->sources.add (std::unique_ptr<ListenerBase> (source));
}

void ScriptBroadcaster::addSource (ListenerBase* source)
{
    appendSource (source);
    initialiseSource (source);
}

ScriptBroadcaster::ContextMenuListener* ScriptBroadcaster::asContextMenu (ListenerBase& s) noexcept
{
    return dynamic_cast<ContextMenuListener*> (&s);
}

bool ScriptBroadcaster::Core::isDeliveringOnThisThread() const noexcept
{
    for (auto* r = innermostDelivery; r != nullptr; r = r->outer)
        if (r->broadcaster == this)
            return true;

    return false;
}

//==============================================================================
void ScriptBroadcaster::attachToComponentProperties (const var& componentIds, const var& propertyIds, const var& metadataValue)
{
    if (defaultValues.size() != 3 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to property events, it needs three parameters (component, propertyId, value)");

    // It sends its state while it is built: no initialisation.
    auto* source = new ComponentPropertyListener (*this, componentIds, propertyIds, metadataValue);
    appendSource (source);

    if (source->illegalId.isNotEmpty())
        postError (source, "Illegal property id: " + source->illegalId);
}

void ScriptBroadcaster::attachToComponentMouseEvents (const var& componentIds, const var& callbackLevel, const var& metadataValue)
{
    if (defaultValues.size() != 2 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to mouse events, it needs two parameters (component, event)");

    const auto levelText = callbackLevel.toString();
    const auto level = MouseEventListener::getLevelNames().indexOf (levelText);

    if (level < 0 && composesMisuseTexts())
        dropMisuseText ("illegal callback level: " + levelText);

    core->forceSend.store (true);
    addSource (new MouseEventListener (*this, componentIds, level, metadataValue));
}

void ScriptBroadcaster::addSourceWithArgumentCheck (ListenerBase* source, int expectedArguments, const juce::String& text)
{
    appendSource (source);

    if (defaultValues.size() != expectedArguments)
        postError (source, text);

    initialiseSource (source);
}

void ScriptBroadcaster::attachToComponentValue (const var& componentIds, const var& metadataValue)
{
    addSourceWithArgumentCheck (new ComponentValueListener (*this, componentIds, metadataValue), 2,
                                "If you want to attach a broadcaster to value events, it needs two parameters (component, value)");
}

void ScriptBroadcaster::attachToComponentVisibility (const var& componentIds, const var& metadataValue)
{
    addSourceWithArgumentCheck (new ComponentVisibilityListener (*this, componentIds, metadataValue), 2,
                                "If you want to attach a broadcaster to visibility events, it needs two parameters (id, isVisible)");
}

void ScriptBroadcaster::attachToInterfaceSize (const var& metadataValue)
{
    addSourceWithArgumentCheck (new InterfaceSizeListener (*this, metadataValue), 2,
                                "If you want to attach a broadcaster to the interface size, it needs two parameters (width, height)");
}

void ScriptBroadcaster::attachToRadioGroup (int radioGroupIndex, const var& metadataValue)
{
    auto* source = new RadioGroupListener (*this, radioGroupIndex, metadataValue);

    if (composesMisuseTexts())
    {
        if (radioGroupIndex == 0)
            dropMisuseText ("illegal radio group index " + juce::String (radioGroupIndex));
        else if (source->buttons.size() == 0)
            dropMisuseText ("No buttons with radio group " + juce::String (radioGroupIndex) + " found");
    }

    addSource (source);
}

void ScriptBroadcaster::attachToContextMenu (const var& componentIds, const var& stateFunction, const var& itemList,
                                             const var& metadataValue, bool useLeftClick)
{
    if (defaultValues.size() != 2 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to context menu events, it needs to parameters (component, menuItemIndex)");

    juce::StringArray items;

    if (auto* list = itemList.getArray())
    {
        for (const auto& item : *list)
            items.add (item.toString());
    }
    else if (itemList.isString())
    {
        items.add (itemList.toString());
    }

    core->queueEnabled.store (true);
    addSource (new ContextMenuListener (*this, componentIds, stateFunction, items, metadataValue, useLeftClick));
}

void ScriptBroadcaster::attachToOtherBroadcaster (const var& broadcasters, const var& transformFunction, bool synchronous,
                                                  const var& metadataValue)
{
    juce::Array<juce::WeakReference<ScriptBroadcaster>> others;

    ApiHelpers::callForEachInVar (broadcasters, [&] (const var& v)
    {
        auto* other = dynamic_cast<ScriptBroadcaster*> (v.getObject());

        // Itself: its own messages would come back to it.
        if (other == nullptr || other == this)
        {
            if (composesMisuseTexts())
                dropMisuseText ("not a broadcaster");
        }
        else
        {
            others.add (other);
        }

        return true;
    });

    if (others.isEmpty())
        return;

    const auto receiverMetadata = metadata.toJSON();

    for (auto& other : others)
        other->appendTargetUnsorted (new OtherBroadcasterTarget (*other, *this, transformFunction, synchronous, receiverMetadata));

    addSource (new OtherBroadcasterListener (others, metadataValue));
}

void ScriptBroadcaster::attachToComplexData (const var& dataTypeAndEvent, const var& moduleIds, const var& indexes,
                                             const var& metadataValue)
{
    if (defaultValues.size() != 3 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to complex data events, it needs three parameters (processorId, index, value)");

    const auto text = dataTypeAndEvent.toString();
    const auto typeName = text.upToFirstOccurrenceOf (".", false, false);
    const auto eventName = text.fromFirstOccurrenceOf (".", false, false);

    // The type is found by its exact name; a type outside the five yields no
    // data object (no item is made) and is told like a text without one.
    const auto typeIndex = ComplexDataListener::getTypeNames().indexOf (typeName);

    if ((typeName.isEmpty() || eventName.isEmpty() || typeIndex < 0) && composesMisuseTexts())
        dropMisuseText ("dataTypeAndEvent must be formatted like `AudioFile.Content`");
    const auto isDisplay = eventName == "Display";

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    juce::Array<std::pair<juce::String, ostrin::ExternalDataHolder*>> modules;

    ApiHelpers::callForEachInVar (moduleIds, [&] (const var& v)
    {
        const auto id = v.toString();
        auto* module = root != nullptr && id.isNotEmpty() ? Processor::findProcessorWithId (root, id) : nullptr;

        if (auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (module))
            modules.add ({ id, holder });
        else if (composesMisuseTexts())
            dropMisuseText (id + " is not a complex data module");

        return true;
    });

    juce::Array<int> indexList;

    ApiHelpers::callForEachInVar (indexes, [&] (const var& v)
    {
        indexList.add (ApiHelpers::toIntArgument (v));
        return true;
    });

    juce::Array<ComplexDataListener::Slot> slots;

    for (const auto& [id, holder] : modules)
    {
        for (const auto index : indexList)
        {
            if (typeIndex < 0)
                continue;

            const auto type = (ostrin::ExternalData::DataType) typeIndex;

            // Asked only below the count: some holders make an object when
            // asked for one beyond it.
            if (! juce::isPositiveAndBelow (index, holder->getNumDataObjects (type)))
            {
                if (composesMisuseTexts())
                    dropMisuseText ("illegal index: " + juce::String (index));

                continue;
            }

            if (auto* data = holder->getComplexBaseType (type, index))
                slots.add ({ id, data, index });
        }
    }

    addSource (new ComplexDataListener (*this, slots, isDisplay, text, metadataValue));
    core->queueEnabled.store (modules.size() > 1 || indexList.size() > 1);
}

void ScriptBroadcaster::attachToNonRealtimeChange (const var& metadataValue)
{
    if (defaultValues.size() != 1 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to non realtime change events, it needs a single parameter (bool isNonRealtime)");

    auto* source = new NonRealtimeSource (*this, metadataValue);
    appendSource (source);
    core->realtimeMode.store (true);
    initialiseSource (source);
}

void ScriptBroadcaster::attachToProcessingSpecs (const var& metadataValue)
{
    if (defaultValues.size() != 2 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to processing specs, it needs two parameters (sampleRate, blockSize)");

    addSource (new ProcessingSpecSource (*this, metadataValue));
    core->queueEnabled.store (false);
}

Processor* ScriptBroadcaster::findModule (const juce::String& id) const
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    return root != nullptr && id.isNotEmpty() ? Processor::findProcessorWithId (root, id) : nullptr;
}

void ScriptBroadcaster::attachToModuleParameter (const var& moduleIds, const var& parameterIds, const var& metadataValue)
{
    const auto misuse = composesMisuseTexts();

    if (defaultValues.size() != 3 && misuse)
        dropMisuseText ("If you want to attach a broadcaster to module parameters, it needs three parameters (processorId, parameterId, value)");

    // Ids that name no module are skipped (the text stays).
    juce::Array<Processor*> modules;

    ApiHelpers::callForEachInVar (moduleIds, [&] (const var& v)
    {
        if (v.isObject() && misuse)
            dropMisuseText ("The module list parameter must be a list of ID strings, not object references...");

        const auto id = v.toString();
        auto* module = findModule (id);

        if (module == nullptr)
        {
            if (misuse)
                dropMisuseText ("Can't find module with ID " + id);
        }
        else
        {
            if (! modules.isEmpty() && modules.getFirst()->getType() != module->getType() && misuse)
                dropMisuseText ("the modules must have the same type");

            modules.add (module);
        }

        return true;
    });

    auto* first = modules.getFirst();
    juce::String specialName;
    juce::Array<juce::uint16> indexes;
    bool idsAsNumbers = false;

    // An index the first module does not have is dropped: it would read and
    // register an attribute that does not exist.
    const auto addIndex = [&] (int index)
    {
        if (first != nullptr && juce::isPositiveAndBelow (index, juce::jmin (65536, juce::jmax (first->getNumParameters(), first->getNumAttributes()))))
            indexes.add ((juce::uint16) index);
    };

    ApiHelpers::callForEachInVar (parameterIds, [&] (const var& v)
    {
        if (v.isInt() || v.isInt64() || v.isDouble())
        {
            idsAsNumbers = true;

            // A number that is no whole, finite index (NaN, 1.5) names no
            // parameter; read as an integer it would watch index 0 or 1.
            const auto d = (double) v;

            if (! v.isDouble() || (std::isfinite (d) && d == std::floor (d)))
                addIndex (ApiHelpers::toIntArgument (v));

            return true;
        }

        const auto text = v.toString();

        if (text == "Bypassed" || text == "Enabled" || (text == "Intensity" && dynamic_cast<Modulation*> (first) != nullptr))
        {
            specialName = text;
            return true;
        }

        const auto index = first != nullptr && text.isNotEmpty() ? first->getParameterIndexForIdentifier (juce::Identifier (text)) : -1;

        if (index < 0 && misuse)
            dropMisuseText ("unknown parameter ID: " + text);

        addIndex (index);
        return true;
    });

    addSource (new ModuleParameterListener (*this, modules, indexes, metadataValue, specialName, idsAsNumbers));
    core->queueEnabled.store (true);
}

template <typename T, typename MissText>
juce::Array<T*> ScriptBroadcaster::findModulesOfType (const var& moduleIds, MissText&& missText) const
{
    juce::Array<T*> found;

    ApiHelpers::callForEachInVar (moduleIds, [&] (const var& v)
    {
        if (auto* m = dynamic_cast<T*> (findModule (v.toString())))
            found.add (m);
        else if (composesMisuseTexts())
            dropMisuseText (missText (v.toString()));

        return true;
    });

    return found;
}

void ScriptBroadcaster::attachToRoutingMatrix (const var& moduleIds, const var& metadataValue)
{
    if (defaultValues.size() != 2 && composesMisuseTexts())
        dropMisuseText ("If you want to attach a broadcaster to a routing matrix, it needs two parameters (processorId, matrix)");

    juce::Array<Processor*> modules;

    for (auto* routable : findModulesOfType<RoutableProcessor> (moduleIds, [] (const juce::String&) { return "the modules must have a routing matrix"; }))
        if (auto* m = dynamic_cast<Processor*> (routable))
            modules.add (m);

    addSource (new RoutingMatrixListener (*this, modules, metadataValue));
    core->queueEnabled.store (true);
}

void ScriptBroadcaster::attachToSampleMap (const var& samplerIds, const var& eventTypes, const var& metadataValue)
{
    const auto misuse = composesMisuseTexts();

    if (defaultValues.size() != 3 && misuse)
        dropMisuseText ("If you want to attach a broadcaster to a samplemap, it needs three parameters (samplerId, eventType, data)");

    const auto samplers = findModulesOfType<ModulatorSampler> (samplerIds, [] (const juce::String&) { return "the modules must be samplers"; });

    const auto events = SamplemapListener::parseEventList (eventTypes);

    if (events.isEmpty() && misuse)
        dropMisuseText ("unknown eventTypes: " + juce::JSON::toString (eventTypes, true));

    addSource (new SamplemapListener (*this, samplers, events, metadataValue));
    core->queueEnabled.store (samplers.size() > 1 || events.size() > 1 || (events.size() == 1 && events.getFirst().kind == 2));
}

void ScriptBroadcaster::attachToEqEvents (const var& moduleIds, const var& eventTypes, const var& metadataValue)
{
    const auto misuse = composesMisuseTexts();

    if (defaultValues.size() != 2 && misuse)
        dropMisuseText ("If you want to attach a broadcaster to an EQ, it needs two parameters (eventType, value)");

    const auto eqs = findModulesOfType<CurveEq> (moduleIds, [] (const juce::String& id) { return id + " is not an EQ"; });

    const auto& supported = EqListener::getEventTypes();
    juce::StringArray types;

    ApiHelpers::callForEachInVar (eventTypes, [&] (const var& v)
    {
        if (v.isVoid() || v.isUndefined())
            return true;

        const auto type = v.toString();

        if (! supported.contains (type) && misuse)
            dropMisuseText (type + " is not a valid EQ event type. Supported Types: " + supported.joinIntoString (", "));

        types.add (type);
        return true;
    });

    if (types.isEmpty())
        types = supported;

    addSource (new EqListener (*this, eqs, types, metadataValue));
}

void ScriptBroadcaster::refreshContextMenuState()
{
    core->sources.forEach ([] (ListenerBase& s)
    {
        if (auto* menu = dynamic_cast<ContextMenuListener*> (&s))
            menu->refreshState();
    });
}

bool ScriptBroadcaster::addCallSite (const juce::Identifier& method, const DebugableObjectBase::Location& location)
{
    if (method != juce::Identifier ("sendMessage") && ! argumentIds.contains (method))
        return false;

    ScriptCallListener* calls = nullptr;

    core->sources.forEach ([&calls] (ListenerBase& s)
    {
        calls = dynamic_cast<ScriptCallListener*> (&s);
        return calls == nullptr;
    });

    if (calls != nullptr)
    {
        if (calls->hasItemAt (location))
            return false;

        calls->items.add (new ScriptCallListener::ScriptCallItem (dynamic_cast<Processor*> (getScriptProcessor()), method, location));
        return true;
    }

    addSource (new ScriptCallListener (*this, method, location));
    return true;
}

void ScriptBroadcaster::addAsSource (DebugableObjectBase* object, const juce::Identifier& callbackId)
{
    addSource (new DebugableObjectListener (*this, var(), object, callbackId));
}

void ScriptBroadcaster::setCallOwner (DebugableObjectBase* owner, const juce::Identifier& callbackId)
{
    if (owner != nullptr)
        addAsSource (owner, callbackId);
}

bool ScriptBroadcaster::registerCallLocation (const juce::Identifier& method, const VantorJavascriptEngine::RootObject::CodeLocation& location)
{
    // The audio thread adds no item (a heap call).
    if (core->isOnAudioThread())
        return false;

    DebugableObjectBase::Location l;
    l.fileName = location.externalFile;
    l.charNumber = location.getCharIndex();
    return addCallSite (method, l);
}

bool ScriptBroadcaster::addListener (const var& object, const var& metadataValue, const var& function)
{
    if (core->realtimeMode.load())
        if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject());
            callable != nullptr && ! callable->isRealtimeSafe() && composesMisuseTexts())
            dropMisuseText ("You need to use inline functions in order to ensure realtime safe execution");

    addTarget (new ScriptTarget (*this, object, function, metadataValue));
    return true;
}

bool ScriptBroadcaster::addDelayedListener (int delayMs, const var& object, const var& metadataValue, const var& function)
{
    if (delayMs == 0)
        return addListener (object, metadataValue, function);

    insertTarget (std::make_unique<DelayedItem> (*this, delayMs, object, function, metadataValue));
    return true;
}

bool ScriptBroadcaster::addComponentPropertyListener (const var& componentIds, const var& propertyIds, const var& metadataValue,
                                                      const var& function)
{
    const auto components = getComponentsFromVar (componentIds);
    const auto ids = ApiHelpers::getIdListFromVar (propertyIds);

    if (composesMisuseTexts())
    {
        for (const auto& c : components)
            if (auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (c.getObject()))
                for (const auto& id : ids)
                    if (sc->getIndexOfId (id) < 0)
                    {
                        dropMisuseText ("illegal property: " + id.toString());
                        break;
                    }

        if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr && defaultValues.size() != 3)
            dropMisuseText ("A Component property target must be added to a broadcaster with three arguments (component, property, value)");
    }

    const auto targetObject = components.size() == 1 ? components.getFirst() : var (components);
    addTarget (new ComponentPropertyItem (*this, targetObject, ids, function, metadataValue));
    return true;
}

bool ScriptBroadcaster::addComponentValueListener (const var& componentIds, const var& metadataValue, const var& function)
{
    const auto components = getComponentsFromVar (componentIds);
    const auto targetObject = components.size() == 1 ? components.getFirst() : var (components);
    addTarget (new ComponentValueItem (*this, targetObject, function, metadataValue));
    return true;
}

bool ScriptBroadcaster::addComponentRefreshListener (const var& componentIds, const var& refreshType, const var& metadataValue)
{
    const auto components = getComponentsFromVar (componentIds);

    if (composesMisuseTexts())
    {
        if (components.isEmpty())
            dropMisuseText ("Can't find components for the given componentId object");

        if (ComponentRefreshItem::getRefreshKind (refreshType.toString()) == 5)
            dropMisuseText ("Unknown refresh mode: " + refreshType.toString());
    }

    addTarget (new ComponentRefreshItem (var (components), refreshType.toString(), metadataValue));
    return true;
}

bool ScriptBroadcaster::addModuleParameterSyncer (const var& moduleId, const var& parameter, const var& metadataValue)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* module = mc != nullptr ? Processor::findProcessorWithId (mc->getMainSynthChain(), moduleId.toString()) : nullptr;

    if (module == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Can't find module with ID " + moduleId.toString());

        return false;
    }

    const auto index = parameter.isString() ? (parameter.toString().isEmpty()
                                                    ? -1
                                                    : module->getParameterIndexForIdentifier (juce::Identifier (parameter.toString())))
                                            : ApiHelpers::toIntArgument (parameter);

    if (! juce::isPositiveAndBelow (index, module->getNumParameters()))
    {
        if (composesMisuseTexts())
            dropMisuseText ("Can't find parameter " + parameter.toString());

        return false;
    }

    addTarget (new ModuleParameterSyncer (module, index, metadataValue));
    core->forceSynchronous.store (true);
    return true;
}

namespace
{

// Removes (and deletes) the first item whose metadata has the hash of the
// given one.
template <typename List>
bool removeFirstWithMetadata (List& items, const var& metadataValue)
{
    const ScriptBroadcaster::Metadata m (metadataValue, true);
    return items.removeFirst ([&m] (const ScriptBroadcaster::ItemBase& item) { return item.metadata == m; });
}

} // namespace

bool ScriptBroadcaster::removeListener (const var& metadataValue)
{
    return removeFirstWithMetadata (core->targets, metadataValue);
}

bool ScriptBroadcaster::removeSource (const var& metadataValue)
{
    // A source unregisters from what it watches when it is deleted: at once,
    // or after the walks of the sources that run now.
    return removeFirstWithMetadata (core->sources, metadataValue);
}

void ScriptBroadcaster::removeAllListeners()
{
    core->targets.clear();
}

void ScriptBroadcaster::removeAllSources()
{
    core->sources.clear();
}

void ScriptBroadcaster::callWithDelay (int delayMs, const var& argArray, const var& function)
{
    // Nothing is made, started or released on the audio thread.
    if (core->isOnAudioThread())
        return;

    DelayedFunction* newCall = nullptr;

    if (auto* args = argArray.getArray())
    {
        if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) != nullptr)
            newCall = new DelayedFunction (core->delayState, DelayedFunction::makeCall (*this, function, var()), *args, delayMs);
    }
    else if (composesMisuseTexts())
    {
        dropMisuseText ("argArray must be an array");
    }

    DelayedFunction* replaced = nullptr;

    {
        const juce::ScopedLock sl (core->delayState->lock);
        replaced = std::exchange (pendingDelayedCall, newCall);
    }

    DelayedTimer::release (replaced);
}

bool ScriptBroadcaster::hasPendingDelayedCall() const
{
    const juce::ScopedLock sl (core->delayState->lock);
    return pendingDelayedCall != nullptr && ! pendingDelayedCall->cancelled && pendingDelayedCall->isTimerRunning();
}

//==============================================================================
juce::Result ScriptBroadcaster::call (VantorJavascriptEngine*, const juce::var::NativeFunctionArgs& args, var*)
{
    const auto held = core;
    return held->deliverCallbackCall (args);
}

void ScriptBroadcaster::Core::componentValueChanged (ScriptingApi::Content::ScriptComponent& component, const var& value)
{
    var args[] = { var (&component), value };
    deliverCallbackCall (juce::var::NativeFunctionArgs (var(), args, 2));
}

juce::Result ScriptBroadcaster::Core::deliverCallbackCall (const juce::var::NativeFunctionArgs& args)
{
    // A component's value listener calls this on the message thread while
    // the script thread may add a source: the list is walked (nothing of it
    // is freed meanwhile, no lock is taken, also on the audio thread for a
    // realtime broadcaster), and the message is sent after the walk (a
    // delivery runs script code).
    bool radioGroup = false, hasSources = false;
    int radioIndex = -1;

    sources.forEach ([&] (ListenerBase& s)
    {
        hasSources = true;

        if (! s.isRadioGroup())
            return true;

        radioGroup = true;

        if (args.numArguments > 1 && (bool) args.arguments[1])
            radioIndex = s.getIndexOfCaller (args.arguments[0]);

        return false;
    });

    if (radioGroup)
    {
        if (radioIndex >= 0)
            dispatchMessage (radioIndex, false);

        return getLastResult();
    }

    if (args.numArguments != numArguments)
        return juce::Result::fail (metadata.id.toString() + " - argument amount mismatch for connected callback. Expected: "
                                   + juce::String (numArguments));

    const auto r = dispatchValues (args.arguments, args.numArguments, ! hasSources);
    return r.has_value() ? *r : getLastResult();
}

bool ScriptBroadcaster::assign (const juce::Identifier& name, const var& newValue)
{
    const auto index = argumentIds.indexOf (name);

    if (index < 0 || index >= defaultValues.size())
    {
        if (composesMisuseTexts())
            dropMisuseText ("This broadcaster doesn't have a " + name.toString() + " property");

        return false;
    }

    {
        const SpinReadWriteLock::ScopedWrite sw (core->valueLock);
        core->settleRealtimeValuesHeld();

        if (isSameValue (core->lastValues.getReference (index), newValue) && ! core->queueEnabled.load())
            return true;

        core->lastValues.set (index, newValue);
    }

    core->storeResult (deliverToTargets (core->lastValues));
    return true;
}

var ScriptBroadcaster::getDotProperty (const juce::Identifier& name) const
{
    const auto index = argumentIds.indexOf (name);

    if (index < 0)
    {
        if (composesMisuseTexts())
            dropMisuseText ("This broadcaster doesn't have a " + name.toString() + " property");

        return {};
    }

    core->settleRealtimeValues();
    const SpinReadWriteLock::ScopedRead sr (core->valueLock);
    return core->lastValues[index];
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptBroadcaster::getChild (int index)
{
    if (! juce::isPositiveAndBelow (index, defaultValues.size()))
        return nullptr;

    const auto name = juce::isPositiveAndBelow (index, argumentIds.size()) && argumentIds[index].isValid()
                    ? argumentIds[index].toString()
                    : "arg" + juce::String (index);

    const std::weak_ptr<Core> weak (core);

    return new LambdaValueInformation ([weak, index]() -> var
    {
        if (const auto c = weak.lock(); c != nullptr && ! c->isGone())
        {
            c->settleRealtimeValues();
            const SpinReadWriteLock::ScopedRead sr (c->valueLock);
            return c->lastValues[index];
        }

        return {};
    }, juce::Identifier (name), "%PARENT%", 0, {});
}

} // namespace ScriptingObjects
} // namespace vantor
