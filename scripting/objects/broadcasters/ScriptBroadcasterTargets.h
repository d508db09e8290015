#pragma once

// The targets of a script broadcaster (ScriptBroadcaster.h): what each does
// with one message (an argument list) and what it answers.
//
//   ScriptTarget            "Script Callback": calls a script function now
//                           (the target object as this)
//   DelayedItem             "Delayed Callback": one call after its delay with
//                           the broadcaster's last values; a newer message
//                           replaces a pending call; no call while bypassed
//   ComponentPropertyItem   "ComponentProperties": sets properties of script
//                           components, to a value function's answer or to
//                           the message's value (never on the component that
//                           sent it); the only target that honours `enabled`
//   ComponentValueItem      "ComponentValue": sets components' values
//   ComponentRefreshItem    "ComponentRefreshItem": "repaint", "changed",
//                           "updateValueFromProcessorConnection",
//                           "loseFocus", "resetValueToDefault" (exact texts;
//                           any other does nothing)
//   OtherBroadcasterTarget  "Other Broadcaster": forwards the message (or a
//                           transform function's array) to another
//                           broadcaster
//   ModuleParameterSyncer   "ModuleParameterSyncer": the last value as a
//                           module attribute (no normal float: 0)
//
// A value function gets the component's index (-1 for a single component)
// and every message value; an answer of undefined is "You need to return a
// value". A missing property is "illegal property <id>" (the properties
// before it stay set).
//
// Threads: deliver on the broadcaster's delivering thread, touching nothing
// of a broadcaster (its own or a receiver) but its core. DelayedFunction
// timers fire on the message thread, read their cancelled flag and queue
// their call to the script thread pool under the shared delay lock (only
// queued, never run there), so a broadcaster going on another thread, which
// cancels its calls under that lock first, is never read meanwhile.

#include "scripting/objects/broadcasters/ScriptBroadcaster.h"

namespace vantor
{
class Processor;

namespace ScriptingObjects
{

// One delayed call of a script function with fixed arguments.
struct ScriptBroadcaster::DelayedFunction : public ScriptBroadcaster::DelayedTimer
{
    // The call of the function for the broadcaster, made on the thread that
    // runs the script: thisObject, an object other than the broadcaster,
    // becomes the call's this, else the broadcaster (held weakly).
    static WeakCallbackHolder makeCall (ScriptBroadcaster& broadcaster, const juce::var& function, const juce::var& thisObject);

    // A copy of the call with the arguments, fired after the delay (a
    // negative or zero one: after 1 ms). Touches nothing of the broadcaster,
    // so a delivering thread makes one while the broadcaster may be going.
    DelayedFunction (DelayState::Ptr state, const WeakCallbackHolder& call, const juce::Array<juce::var>& args, int delayMs);

    void timerCallback() override;

    WeakCallbackHolder f;
    juce::Array<juce::var> args;
};

struct ScriptTarget : public ScriptBroadcaster::TargetBase
{
    ScriptTarget (ScriptBroadcaster& b, const juce::var& object, const juce::var& function, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "Script Callback"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override;
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    WeakCallbackHolder callback;
};

struct DelayedItem : public ScriptBroadcaster::TargetBase
{
    DelayedItem (ScriptBroadcaster& b, int delayMs, const juce::var& object, const juce::var& function,
                 const juce::var& metadata);
    ~DelayedItem() override;

    juce::Identifier getTypeId() const override { return "Delayed Callback"; }

    // Whether a call waits for its delay (under the delay lock).
    bool hasWaitingCall() const;
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    const int delayMs;

    // Made with the target (DelayedFunction::makeCall); each delivery starts
    // a copy with the last values of the core.
    const WeakCallbackHolder call;
    const std::weak_ptr<ScriptBroadcaster::Core> core;
    ScriptBroadcaster::DelayState::Ptr state;
    ScriptBroadcaster::DelayedFunction* pending = nullptr;
};

struct ComponentPropertyItem : public ScriptBroadcaster::TargetBase
{
    ComponentPropertyItem (ScriptBroadcaster& b, const juce::var& components, const juce::Array<juce::Identifier>& propertyIds,
                           const juce::var& function, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "ComponentProperties"; }
    juce::Array<juce::var> getChildObjects() const override;
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    juce::Array<juce::Identifier> propertyIds;
    std::unique_ptr<WeakCallbackHolder> valueFunction;
};

struct ComponentValueItem : public ScriptBroadcaster::TargetBase
{
    ComponentValueItem (ScriptBroadcaster& b, const juce::var& components, const juce::var& function, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "ComponentValue"; }
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    std::unique_ptr<WeakCallbackHolder> valueFunction;
};

struct ComponentRefreshItem : public ScriptBroadcaster::TargetBase
{
    struct RefCountedTime : public juce::ReferenceCountedObject
    {
        std::atomic<juce::uint32> lastTime { 0 };
    };

    // The refresh kinds by their type texts (5: unknown, does nothing).
    static int getRefreshKind (const juce::String& refreshType);

    ComponentRefreshItem (const juce::var& components, const juce::String& refreshType, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "ComponentRefreshItem"; }
    juce::Array<juce::var> getChildObjects() const override;
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    const juce::String refreshType;
    const int refreshKind;
    juce::ReferenceCountedArray<RefCountedTime> timestamps;
};

struct OtherBroadcasterTarget : public ScriptBroadcaster::TargetBase
{
    // parent sends, target receives; the metadata is the receiver's.
    OtherBroadcasterTarget (ScriptBroadcaster& parent, ScriptBroadcaster& target, const juce::var& transformFunction,
                            bool synchronous, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "Other Broadcaster"; }
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    // The receiver's core, held weakly (not the target object): two
    // broadcasters forwarding to each other would keep each other alive.
    const std::weak_ptr<ScriptBroadcaster::Core> target;
    const bool isSync;
    WeakCallbackHolder argTransform;
};

struct ModuleParameterSyncer : public ScriptBroadcaster::TargetBase
{
    ModuleParameterSyncer (Processor* module, int parameterIndex, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "ModuleParameterSyncer"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    juce::Result deliver (const juce::Array<juce::var>& arguments) override;

    juce::WeakReference<Processor> module;
    const int parameterIndex;
};

} // namespace ScriptingObjects
} // namespace vantor
