#pragma once

// The scripts' access to the instrument's global routing manager
// (nodes/routing/GlobalRoutingManager.h).
//
// ScriptingObjects::GlobalRoutingManagerReference, "GlobalRoutingManager"
// (Engine.getGlobalRoutingManager() makes one per call; every object shares
// the controller's one manager, which it keeps alive). Methods, in this
// order:
//   getCable (id)             a new "GlobalCable" reference on the value
//                             cable of that id (made when missing)
//   connectToOSC (data, f)    f (a function) becomes the error function and
//                             this object the manager's error handler (no
//                             function clears both); the data is read as
//                             OSCConnectionData and applied; on success
//                             every OSC callback's address is rebuilt for
//                             the new domain. Always answers false.
//   sendOSCMessage (sub, v)   through the manager: false without output;
//                             "illegal var type for OSC data" for a value
//                             (or element) that is no number, bool or text
//   addOSCCallback (sub, f)   f (sub, value) for every message to domain +
//                             sub (trailing "/" dropped, wildcards allowed);
//                             an address that is no OSC pattern raises the
//                             OSC format error's text
//   removeOSCCallback (sub)   removes the first callback of exactly that
//                             sub-address; true when one went
//   setEventData (e, s, v), getEventData (e, s)   the manager's event-data
//                             table (16-bit event id, slot modulo 16; event
//                             0 and entries another event wrote read empty)
// Its debug popup is the Global Routing Viewer
// (nodes/routing/GlobalRoutingViewer.h).
// Incoming messages (the receive thread): a message whose address has
// wildcards, or that has no arguments, reaches no callback; one argument is
// the value, several an array; float32 reads as a double, int32 as an int,
// a text as a text, anything else as undefined. Each matching callback is
// queued as a high-priority job of the script thread pool with its own
// sub-address (not the incoming address) and the value. Receiver errors
// reach the error function as a low-priority job.
//
// ScriptingObjects::GlobalCableReference, "GlobalCable": a handle on one
// cable, which it keeps alive, with an input range of its own (default
// 0 ... 1, the identity: a 0 ... 1 range with a step does not snap).
// Methods, in this order: getValue, getValueNormalised, setValue (v),
// setValueNormalised (v) (no source: every target hears it, this object's
// callbacks included), setRange (min, max), setRangeWithSkew (min, max,
// mid) (a mid point outside the open range gives skew 1; a range without
// span reads its minimum), setRangeWithStep (min, max, step) (the range
// setters hold the bounds within half the largest double, so that their
// distance stays finite),
// registerCallback (f, sync), deregisterCallback (f), connectToMacroControl
// (index, macroIsTarget, filterRepetitions), connectToGlobalModulator (id,
// add), connectToModuleParameter (id, indexOrName, rangeObject). Without
// a cable reads give 0 and writes do nothing. No method raises an error.
//
// Callbacks (GlobalCableReference::Callback): registerCallback adds one for
// a callable argument (anything else adds nothing). Synchronous (the
// argument reads as SyncNotification) ones call an inline function on the
// thread that set the cable, the audio thread included (without the script
// lock, as the MIDI callbacks); another thread calls under the script lock
// when it can take it at once, and otherwise leaves the value to the next
// tick (it never waits for the script lock inside the cable's walk). An
// ordinary function is listed (deregisterCallback finds it) but never
// called. A callback may deregister itself or others, register another one
// or set the cable again: the cable's walk in progress skips a callback
// deregistered meanwhile and reaches a new one from the next value on; a
// callback running on the deregistering thread goes once its call returns.
// Asynchronous ones keep the latest value converted into the input range
// (atomics; only a value that differs from the last one counts) and hand it
// to the script thread pool at the next tick of the controller's control
// change updater, which never rests, so values arrive with or without an
// editor. Registration delivers the current value (an asynchronous callback
// gets no call for 0, the initial last value).
//
// Targets the connect methods attach (macro slots, module attributes: see
// GlobalCableTargets.h) belong to the routing manager and stay after the
// reference is gone, until a connect call of any reference to that cable
// removes them (index -1 or an empty module id with parameter -1 removes all
// of a kind). connectToGlobalModulator makes the modulator's global
// modulator container send its output to the cable (false stops it); an id
// outside a container changes nothing.
//
// Threads: the methods on the thread that runs the script. getValue,
// getValueNormalised, setValue, setValueNormalised and the event data also
// on the audio thread (no allocation, no lock); the other methods allocate
// and do nothing there. The input range is a set of atomics that the
// sending threads read. The OSC callback list changes under the manager's
// lock, which the receive thread holds while it walks it.

#include "nodes/core/ParameterRange.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/objects/handlers/WeakErrorHandler.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <atomic>
#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

class GlobalCableReference : public ConstScriptingObject
{
public:
    using Manager = nodalis::routing::GlobalRoutingManager;
    using Cable = Manager::Cable;

    GlobalCableReference (ProcessorWithScriptingContent* owner, Manager::Ptr manager, Cable::Ptr cable);
    ~GlobalCableReference() override;

    juce::Identifier getObjectName() const override { return "GlobalCable"; }

    double getValue() const noexcept;
    double getValueNormalised() const noexcept;
    void setValue (double inputWithinRange) noexcept;
    void setValueNormalised (double normalisedInput) noexcept;

    void setRange (double min, double max) noexcept;
    void setRangeWithSkew (double min, double max, double midPoint) noexcept;
    void setRangeWithStep (double min, double max, double stepSize) noexcept;

    void registerCallback (const juce::var& callbackFunction, const juce::var& synchronous);
    bool deregisterCallback (const juce::var& callbackFunction);

    void connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions);
    void connectToGlobalModulator (const juce::String& lfoId, bool addToMod);
    void connectToModuleParameter (const juce::String& processorId, const juce::var& parameterIndexOrId,
                                   const juce::var& targetObject);

    Cable* getCable() const noexcept { return cable.get(); }

    // A copy of the input range (identity flag set).
    nodalis::ParameterRange getInputRange() const noexcept;

    int getNumCallbacks() const;

    // The id of the script's module ("" without one).
    juce::String getProcessorId() const;

    struct Callback;

private:
    struct DummyTarget : public Manager::CableTargetBase
    {
        explicit DummyTarget (GlobalCableReference& r) : parent (r) {}

        void sendValue (double) override {}
        juce::Path getTargetIcon() const override;
        juce::String getTargetId() const override { return parent.getProcessorId() + ".GlobalCable (Script Reference)"; }

        GlobalCableReference& parent;
    };

    // The input range as atomics, read by the sending threads.
    struct SharedRange
    {
        std::atomic<double> start { 0.0 }, end { 1.0 }, interval { 0.0 }, skew { 1.0 };

        void store (double newStart, double newEnd, double newInterval, double newSkew) noexcept;
        nodalis::ParameterRange load() const noexcept;
    };

    bool refusedOnAudioThread() const noexcept;

    const Manager::Ptr manager;
    const Cable::Ptr cable;
    SharedRange range;
    std::unique_ptr<DummyTarget> dummyTarget;
    // Counted: a synchronous call holds its callback until it returns (the
    // script may deregister it inside the call).
    juce::ReferenceCountedArray<Callback> callbacks;

    JUCE_DECLARE_NON_COPYABLE (GlobalCableReference)
};

struct GlobalCableReference::Callback : public Manager::CableTargetBase,
                                        public PooledUIUpdater::SimpleTimer,
                                        public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<Callback>;

    Callback (GlobalCableReference& parent, const juce::var& function, bool synchronous);
    ~Callback() override;

    // Registers with the reference's cable (a callable that may be called
    // there), which sends it the current value; the callback is counted by
    // its caller.
    void joinCable();

    // Unregisters from the cable: once it returns, no other thread calls
    // sendValue (a call on this thread may still be running). The thread
    // that runs the script.
    void leaveCable();

    void sendValue (double v) override;
    juce::Path getTargetIcon() const override;
    juce::String getTargetId() const override { return name; }

    void timerCallback() override;

    bool matches (const juce::var& function) const { return callback.matches (function); }

    // Whether the cable delivers to this callback (false for an inert one).
    bool isRegistered() const noexcept { return registered; }

    GlobalCableReference& parent;
    WeakCallbackHolder callback;
    const bool synchronous;
    juce::String name;

private:
    std::atomic<bool> pending { false };
    std::atomic<float> lastValue { 0.0f };
    bool registered = false;
    Cable::Ptr registeredCable;
};

//==============================================================================
class GlobalRoutingManagerReference : public ConstScriptingObject,
                                      public WeakErrorHandler,
                                      public nodalis::routing::GlobalRoutingManager::OSCScriptListener
{
public:
    using Manager = nodalis::routing::GlobalRoutingManager;

    explicit GlobalRoutingManagerReference (ProcessorWithScriptingContent* owner);
    ~GlobalRoutingManagerReference() override;

    juce::Identifier getObjectName() const override { return "GlobalRoutingManager"; }

    juce::var getCable (const juce::String& cableId);
    bool connectToOSC (const juce::var& connectionData, const juce::var& errorFunction);
    bool sendOSCMessage (const juce::String& oscSubAddress, const juce::var& data);
    void addOSCCallback (const juce::String& oscSubAddress, const juce::var& callback);
    bool removeOSCCallback (const juce::String& oscSubAddress);
    void setEventData (int eventId, int dataSlot, double value);
    juce::var getEventData (int eventId, int dataSlot) const;

    Manager* getManager() const noexcept { return manager.get(); }

    // The debug popup: the Global Routing Viewer (message thread).
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

    // WeakErrorHandler: the receive thread or a script thread.
    void handleErrorMessage (const juce::String& error) override;

    // The receive thread, under the manager lock.
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

private:
    struct OSCCallback : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<OSCCallback>;

        OSCCallback (GlobalRoutingManagerReference& parent, const juce::String& subAddress, const juce::var& function);

        WeakCallbackHolder callback;
        const juce::String subAddress;
        // Owned by the manager's scriptCallbackPatterns; under its lock.
        juce::OSCAddressPattern* pattern = nullptr;
    };

    // The pattern of domain + sub-address; throws the format error's text.
    static juce::OSCAddressPattern makePattern (const juce::String& domain, const juce::String& subAddress);

    // The manager's domain, or nothing before a connection.
    bool getDomain (juce::String& domain) const;

    // Under the manager lock.
    void removeCallbackLocked (int index);

    const Manager::Ptr manager;

    juce::CriticalSection errorLock;
    std::unique_ptr<WeakCallbackHolder> errorCallback;

    // Changed and walked under the manager lock.
    juce::ReferenceCountedArray<OSCCallback> oscCallbacks;

    JUCE_DECLARE_NON_COPYABLE (GlobalRoutingManagerReference)
};

} // namespace ScriptingObjects
} // namespace vantor
