#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"

#include "core/tree/Processor.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingObjects
{

using juce::var;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{

bool isVoidOrUndefined (const var& v) noexcept
{
    return v.isVoid() || v.isUndefined();
}

std::unique_ptr<WeakCallbackHolder> makeValueFunction (ScriptBroadcaster& b, const var& function)
{
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return {};

    auto f = std::make_unique<WeakCallbackHolder> (b.getScriptProcessor(), &b, function, b.getNumArguments() + 1);
    f->setHighPriority (true);
    f->incRefCount();
    return f;
}

// Each element of an array target object with its position, or the one
// object with -1; stops at the first failure.
template <typename F>
juce::Result forEachComponent (const var& targetObject, F&& f)
{
    if (auto* list = targetObject.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
        {
            auto r = f (list->getReference (i), i);

            if (r.failed())
                return r;
        }

        return juce::Result::ok();
    }

    return f (targetObject, -1);
}

// Calls the value function once per component (index, then every message
// value) and hands each script component the answer; an undefined answer is
// an error.
template <typename Apply>
juce::Result callValueFunctionForEach (WeakCallbackHolder& f, const var& targetObject, const juce::Array<var>& arguments,
                                       Apply&& apply)
{
    juce::Array<var> callArgs;
    callArgs.ensureStorageAllocated (arguments.size() + 1);
    callArgs.add (var());
    callArgs.addArray (arguments);

    return forEachComponent (targetObject, [&] (const var& element, int index)
    {
        callArgs.set (0, index);
        var value;
        auto r = f.callSync (callArgs.getRawDataPointer(), callArgs.size(), &value);

        if (r.wasOk() && isVoidOrUndefined (value))
            r = juce::Result::fail ("You need to return a value");

        if (r.wasOk())
            if (auto* sc = dynamic_cast<ScriptComponent*> (element.getObject()))
                r = apply (*sc, value);

        return r;
    });
}

juce::Result setProperties (ScriptComponent& sc, const juce::Array<juce::Identifier>& ids, const var& value)
{
    for (const auto& id : ids)
    {
        if (sc.getIndexOfId (id) < 0)
            return juce::Result::fail ("illegal property " + id.toString());

        sc.setComponentProperty (id, value, true);
    }

    return juce::Result::ok();
}

} // namespace

//==============================================================================
WeakCallbackHolder ScriptBroadcaster::DelayedFunction::makeCall (ScriptBroadcaster& b, const var& function, const var& thisObject)
{
    WeakCallbackHolder call (b.getScriptProcessor(), &b, function, 0);
    call.setHighPriority (true);
    call.incRefCount();

    if (thisObject.isObject() && thisObject.getObject() != static_cast<juce::ReferenceCountedObject*> (&b))
        call.setThisObject (thisObject);
    else
        call.setThisObjectRefCounted (&b);

    call.setSourceName (&b, "delayedFunction");
    return call;
}

ScriptBroadcaster::DelayedFunction::DelayedFunction (DelayState::Ptr s, const WeakCallbackHolder& call,
                                                     const juce::Array<var>& arguments, int delayMs)
    : DelayedTimer (std::move (s)),
      f (call),
      args (arguments)
{
    startTimer (juce::jmax (1, delayMs));
}

void ScriptBroadcaster::DelayedFunction::timerCallback()
{
    stopTimer();

    // f reads its module and function through weak references, which a
    // thread deleting the broadcaster may be clearing: that thread cancels
    // this call under the delay lock before the broadcaster (and its
    // module's script) goes, so the call is queued under the same lock. It
    // is only queued, never run here: running takes the script lock, which
    // a thread replacing this call may hold while it waits for the delay
    // lock. Only the message thread touches f and deletes this object.
    const juce::ScopedLock sl (state->lock);

    if (cancelled || state->bypassed.load())
        return;

    f.callQueued (args.getRawDataPointer(), args.size());
}

//==============================================================================
ScriptTarget::ScriptTarget (ScriptBroadcaster& b, const var& object, const var& function, const var& metadataValue)
    : TargetBase (object, function, metadataValue),
      callback (b.getScriptProcessor(), &b, function, b.getNumArguments())
{
    callback.incRefCount();
    callback.setThisObject (object);
}

juce::Array<var> ScriptTarget::getChildObjects() const
{
    if (auto* list = obj.getArray())
        for (const auto& v : *list)
            if (v.isObject())
                return *list;

    return { obj };
}

juce::Result ScriptTarget::deliver (const juce::Array<var>& arguments)
{
    return callback.callSync (arguments.getRawDataPointer(), arguments.size());
}

//==============================================================================
DelayedItem::DelayedItem (ScriptBroadcaster& b, int delay, const var& object, const var& f, const var& metadataValue)
    : TargetBase (object, f, metadataValue),
      delayMs (delay),
      call (ScriptBroadcaster::DelayedFunction::makeCall (b, f, object)),
      core (b.getCore()),
      state (b.getDelayState())
{
}

DelayedItem::~DelayedItem()
{
    ScriptBroadcaster::DelayedFunction* replaced = nullptr;

    {
        const juce::ScopedLock sl (state->lock);
        replaced = std::exchange (pending, nullptr);
    }

    ScriptBroadcaster::DelayedTimer::release (replaced);
}

juce::Result DelayedItem::deliver (const juce::Array<var>&)
{
    const auto c = core.lock();

    // The audio thread (a realtime send) makes and starts no timer.
    if (c == nullptr || c->isGone() || c->isOnAudioThread())
        return juce::Result::ok();

    auto* newCall = new ScriptBroadcaster::DelayedFunction (state, call, c->getLastValues(), delayMs);
    ScriptBroadcaster::DelayedFunction* replaced = nullptr;

    {
        const juce::ScopedLock sl (state->lock);
        replaced = std::exchange (pending, newCall);
    }

    ScriptBroadcaster::DelayedTimer::release (replaced);
    return juce::Result::ok();
}

//==============================================================================
ComponentPropertyItem::ComponentPropertyItem (ScriptBroadcaster& b, const var& components, const juce::Array<juce::Identifier>& ids,
                                              const var& function, const var& metadataValue)
    : TargetBase (components, function, metadataValue),
      propertyIds (ids),
      valueFunction (makeValueFunction (b, function))
{
    if (valueFunction != nullptr)
        valueFunction->setThisObject (components);
}

juce::Array<var> ComponentPropertyItem::getChildObjects() const
{
    juce::Array<var> children;
    const auto ids = ApiHelpers::idListToVar (propertyIds);

    forEachComponent (obj, [&] (const var& c, int)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("component", c);
        o->setProperty ("properties", ids);
        children.add (var (o));
        return juce::Result::ok();
    });

    return children;
}

juce::Result ComponentPropertyItem::deliver (const juce::Array<var>& arguments)
{
    if (! enabled.load())
        return juce::Result::ok();

    if (valueFunction != nullptr)
        return callValueFunctionForEach (*valueFunction, obj, arguments, [this] (ScriptComponent& sc, const var& value)
                                         { return setProperties (sc, propertyIds, value); });

    // (component, property, value): the component that sent it is skipped.
    const auto source = arguments[0];
    const auto value = arguments[2];

    return forEachComponent (obj, [&] (const var& element, int)
    {
        if (element.getObject() != nullptr && element.getObject() == source.getObject())
            return juce::Result::ok();

        if (auto* sc = dynamic_cast<ScriptComponent*> (element.getObject()))
            return setProperties (*sc, propertyIds, value);

        return juce::Result::ok();
    });
}

//==============================================================================
ComponentValueItem::ComponentValueItem (ScriptBroadcaster& b, const var& components, const var& function, const var& metadataValue)
    : TargetBase (components, function, metadataValue),
      valueFunction (makeValueFunction (b, function))
{
    if (valueFunction != nullptr)
        valueFunction->setThisObject (components);
}

juce::Result ComponentValueItem::deliver (const juce::Array<var>& arguments)
{
    // The index and every message value, however many there are.
    // A published control's host parameter hears of the value as of any
    // change the interface makes, so that the host and a saved state agree.
    const auto setValue = [] (ScriptComponent& sc, const var& value)
    {
        sc.setValue (value);

        if (auto* owner = sc.getScriptProcessor())
            owner->tellHostParametersOfFollower (&sc, value);
    };

    if (valueFunction != nullptr)
        return callValueFunctionForEach (*valueFunction, obj, arguments, [&setValue] (ScriptComponent& sc, const var& value)
                                         {
                                             setValue (sc, value);
                                             return juce::Result::ok();
                                         });

    const auto value = arguments.isEmpty() ? var() : arguments.getLast();

    return forEachComponent (obj, [&] (const var& element, int)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (element.getObject()))
            setValue (*sc, value);

        return juce::Result::ok();
    });
}

//==============================================================================
int ComponentRefreshItem::getRefreshKind (const juce::String& refreshType)
{
    static const char* const names[] = { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus",
                                         "resetValueToDefault" };

    for (int i = 0; i < 5; ++i)
        if (refreshType == names[i])
            return i;

    return 5;
}

ComponentRefreshItem::ComponentRefreshItem (const var& components, const juce::String& type, const var& metadataValue)
    : TargetBase (components, var(), metadataValue),
      refreshType (type),
      refreshKind (getRefreshKind (type))
{
    for (int i = 0; i < obj.size(); ++i)
        timestamps.add (new RefCountedTime());
}

juce::Array<var> ComponentRefreshItem::getChildObjects() const
{
    juce::Array<var> children;

    for (int i = 0; i < obj.size(); ++i)
        children.add (var (juce::Array<var> { obj[i], var (timestamps[i].get()), refreshType }));

    return children;
}

juce::Result ComponentRefreshItem::deliver (const juce::Array<var>&)
{
    for (int i = 0; i < obj.size(); ++i)
    {
        if (auto* t = timestamps[i].get())
            t->lastTime.store (juce::Time::getMillisecondCounter());

        auto* sc = dynamic_cast<ScriptComponent*> (obj[i].getObject());

        if (sc == nullptr)
            continue;

        switch (refreshKind)
        {
            case 0: sc->sendRepaintMessage(); break;
            case 1: sc->changed(); break;
            case 2: sc->updateValueFromProcessorConnection(); break;
            case 3: sc->loseFocus(); break;
            case 4: sc->resetValueToDefault(); break;
            default: break;
        }
    }

    return juce::Result::ok();
}

//==============================================================================
OtherBroadcasterTarget::OtherBroadcasterTarget (ScriptBroadcaster& p, ScriptBroadcaster& t, const var& transformFunction,
                                                bool synchronous, const var& metadataValue)
    : TargetBase (var(), transformFunction, metadataValue),
      target (t.getCore()),
      isSync (synchronous),
      argTransform (p.getScriptProcessor(), &p, transformFunction, p.getNumArguments())
{
    argTransform.incRefCount();
    argTransform.setThisObjectRefCounted (&p);
}

juce::Result OtherBroadcasterTarget::deliver (const juce::Array<var>& arguments)
{
    const auto receiver = target.lock();

    if (receiver == nullptr || receiver->isGone())
        return juce::Result::fail ("no broadcaster");

    // Back round a cycle (or to itself): the receiver is handing a message
    // to its targets on this thread already, so this one is dropped rather
    // than forwarded until the stack ends.
    if (receiver->isDeliveringOnThisThread())
    {
        if (! receiver->realtimeMode.load())
            receiver->postError (this, "recursive message");

        return juce::Result::ok();
    }

    // The values go on as they came (no array is made for them) unless a
    // transform function gives others. The result is this message's when it
    // was delivered now, not what another thread's delivery left meanwhile.
    std::optional<juce::Result> result;

    if (argTransform.hasFunction() && argTransform.hasEngine())
    {
        var transformed;
        const auto r = argTransform.callSync (arguments.getRawDataPointer(), arguments.size(), &transformed);

        if (r.failed())
            return r;

        if (! transformed.isArray())
            return juce::Result::ok();

        result = receiver->dispatchMessage (transformed, isSync);
    }
    else
    {
        result = receiver->dispatchValues (arguments.begin(), arguments.size(), isSync);
    }

    return result.has_value() ? *result : receiver->getLastResult();
}

//==============================================================================
ModuleParameterSyncer::ModuleParameterSyncer (Processor* m, int index, const var& metadataValue)
    : TargetBase (var(), var(), metadataValue),
      module (m),
      parameterIndex (index)
{
}

juce::Result ModuleParameterSyncer::deliver (const juce::Array<var>& arguments)
{
    // Not a normal finite float (NaN, infinities, denormals): 0.
    const auto value = arguments.isEmpty() ? 0.0f : ApiHelpers::toSanitizedFloat (arguments.getLast());

    if (auto* m = module.get())
        m->setAttribute (parameterIndex, value, dispatch::sendNotificationAsync);

    return juce::Result::ok();
}

} // namespace ScriptingObjects
} // namespace vantor
