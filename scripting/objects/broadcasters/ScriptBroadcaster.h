#pragma once

// ScriptingObjects::ScriptBroadcaster: the script object "Broadcaster"
// (Engine.createBroadcaster). It has a fixed list of arguments (a message is
// one value per argument) and hands each message to its targets in priority
// order, highest first.
//
// Construction from the one argument of createBroadcaster:
//   {id, args: [..]}  metadata (id, comment, colour, tags, priority) and one
//                     void argument per element, named by its text
//   {id, args: {..}}  metadata and one argument per property (name, default)
//   any other object  one argument per property ({"id": "a"} has "id")
//   an array          one void argument per element, named by its text
//   anything else     one unnamed argument with that default
// The argument count never changes afterwards.
//
// Delivery (dispatchMessage): a message that does not fit the argument count
// (an array of another length; a non-array for more than one argument) is
// dropped. Realtime mode with synchronous delivery assigns the values in
// place and hands the list itself to the targets (no allocation, no equality
// filter, bypass not consulted). Otherwise values equal to the last ones are
// dropped (unless the queue is on or a resend forces them), the last values
// are replaced, and a bypassed broadcaster stops there. Synchronous delivery
// runs the targets on the calling thread; asynchronous delivery is one
// high-priority job of the script thread pool (with the queue: one job per
// message with its own values; without: one pending job that delivers the
// newest values); a job holds the broadcaster's core (see Threads), not the
// broadcaster, and a job that finds the broadcaster gone (the script let go
// of it after the send) delivers nothing and writes "dangling listener" to
// the console, named by the script module, without failing the pool's pass
// (a failed job would cost the callbacks queued after it). The
// audio thread's asynchronous messages are dropped at
// once (the pool refuses its jobs), without a heap call and without leaving
// a job marked pending. A list holding a void or undefined value delivers
// nothing. The first target that fails stops the delivery; its error goes
// to the error channel ("<id>: <error>" outside realtime mode). A message
// forwarded to a broadcaster while it hands a message to its targets on the
// same thread (it came back round a cycle of broadcasters, or to itself) is
// dropped, with "recursive message" on its error channel outside realtime
// mode. Other nested deliveries (a target sending again) count with the
// script calls and end in "Maximum call depth exceeded" rather than a stack
// overflow. A defined value never counts as equal to a missing one (JUCE's
// void equals false, 0 and "").
//
// Targets (ScriptBroadcasterTargets.h): script callbacks, delayed callbacks,
// component properties, values and refreshes, other broadcasters and module
// parameters. Sources (ListenerBase, ScriptBroadcasterSources.h: interface
// components, context menus, radio groups, the interface size, call sites,
// callback owners, other broadcasters, complex data, the non-realtime state,
// the processing specs, module parameters, routing matrices, sample maps and
// equalisers) hand their initial messages to every target when
// attached; an initial message of another length than the
// argument count is not delivered ("<id> - argument amount mismatch" on the
// error channel). A new target receives the sources' states, or the last
// values when there is no source.
//
// The broadcaster as a callback (a component's control callback): with the
// broadcaster's argument count it dispatches the call's arguments
// (synchronously without sources), else it answers
// "<id> - argument amount mismatch for connected callback. Expected: <n>".
//
// Named arguments: bc.x reads the last value of argument x; bc.x = v
// replaces it and delivers all values at once (nothing when equal and the
// queue is off). Debugger: one child per argument ("%PARENT%.x", or
// "%PARENT%.argN" without a name), read on request.
//
// Threads: the script methods from the thread that runs the script (not
// the audio thread, except dispatchMessage in realtime mode and the
// asynchronous sends, which it drops). What a delivery needs (the target
// and source lists, the last values, the flags, the error channel) lives in
// the broadcaster's Core, which the broadcaster shares (std::shared_ptr)
// with everything that delivers for it from elsewhere: the jobs of its
// asynchronous sends, the messages a locked caller posts to the message
// thread, its sources, its delayed targets, the broadcasters forwarding to
// it and the debugger's getters. These hold the core, never the
// broadcaster: JUCE's reference count has no conditional increment, so a
// counted reference taken from a weak one on a thread that holds none could
// revive a broadcaster whose count had reached 0 (it was deleted twice).
// The weak holders take the core with std::weak_ptr::lock, a proper
// try-retain. The broadcaster's destructor marks the core gone and clears
// its lists without waiting for any other thread: a delivery that finds the
// core gone does nothing (an asynchronous send's job says "dangling
// listener"), one in progress finishes the target it is calling, skips the
// rest and touches nothing of the broadcaster; the cleared entries go once
// no walk holds them, with the core at the latest. The lists are
// CalloutLists: every delivering thread walks them without a lock, and a
// target that adds, removes or clears targets or sources (itself too)
// during a delivery changes what the next delivery reaches; the targets and
// sources a delivery began with are not freed under it (a removed one is
// skipped from then on). The last values are guarded by a reader-writer
// spin lock: every writer off the audio thread takes its write side, the
// delivery and the debugger read under the read side, except the realtime
// delivery, which hands the list itself to the targets without the lock (so
// a realtime broadcaster is sent to from one thread at a time). A realtime
// send on an audio thread never waits for the lock: it delivers a spare
// list of its own and only tries the write side to copy it in; what it
// could not copy is settled by the next other thread that reads or writes
// (Core::settleRealtimeValues). The last result is kept under a small spin lock
// that the audio thread only tries (it never waits for a reader there).
// Delayed calls are juce::Timers on the message
// thread; a replaced or cancelled one is marked under the shared delay lock
// and deleted on the message thread, so no timer is deleted while its
// callback runs. sendMessageWithDelay's timer runs on the message thread and
// keeps the broadcaster alive while its message waits (a counted reference
// taken by the script, which holds one). sendMessageWithDelay (unless
// synchronous delivery is forced), callWithDelay and a delayed listener
// reached by a realtime send do nothing on the audio thread, which makes and
// starts no timer.

#include "editor/debug/ComponentWithPreferredSize.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "frontend/threads/DeferredDeletions.h"
#include "ui/infrastructure/lockfree/CalloutList.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>

namespace vantor
{
class Processor;

namespace ScriptingObjects
{

class ScriptBroadcaster : public ConstScriptingObject,
                          public WeakCallbackHolder::CallableObject,
                          public AssignableDotObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptBroadcaster>;

    //==========================================================================
    // The record that names a broadcaster or one of its items, orders the
    // targets (priority, highest first) and identifies items for removal
    // (equal when the hashes are equal).
    struct Metadata
    {
        Metadata();

        // A text names the item (grey 0xFF808080); an object gives "id",
        // "comment", "priority", "tags", "visible" (true when absent) and
        // "colour" (absent: 0xFFD3D3D3; -1: derived from the hash; an
        // integer as ARGB; a text as hexadecimal ARGB, "0x" allowed). With
        // mustBeValid an empty text, a value that is no object or an object
        // without "id" leave their reason in error.
        Metadata (const juce::var& value, bool mustBeValid);

        // {"id", "comment", "colour" (a 64-bit integer), "tags"}.
        juce::var toJSON() const;

        bool operator== (const Metadata& other) const noexcept { return hash == other.hash; }
        bool operator!= (const Metadata& other) const noexcept { return hash != other.hash; }

        juce::Result error = juce::Result::ok();
        juce::String comment;
        juce::Identifier id;
        juce::int64 hash = 0;
        juce::uint32 colour = 0;
        int priority = 0;
        juce::Array<juce::Identifier> tags;
        bool visible = true;
    };

    //==========================================================================
    // The base of every source and target.
    struct ItemBase
    {
        explicit ItemBase (const Metadata& m) : metadata (m) {}
        virtual ~ItemBase() = default;

        virtual juce::Identifier getTypeId() const = 0;

        // The map display's own views of the item's child objects (the
        // creators this item adds to the map's body factory); none here.
        virtual void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) { juce::ignoreUnused (factory); }

        virtual juce::Array<juce::var> getChildObjects() const = 0;

        const Metadata metadata;
    };

    struct TargetBase;

    // A source: what it watches sends its messages to the broadcaster.
    struct ListenerBase : public ItemBase
    {
        explicit ListenerBase (const juce::var& metadataValue) : ItemBase (Metadata (metadataValue, false)) {}
        explicit ListenerBase (const Metadata& m) : ItemBase (m) {}
        ~ListenerBase() override { masterReference.clear(); }

        virtual int getNumInitialMessages() const { return 0; }
        virtual juce::Array<juce::var> getInitialMessage (int index) const { juce::ignoreUnused (index); return {}; }
        virtual juce::Result sendStateTo (TargetBase& target) = 0;

        // Hooks of the delivery's end: a radio group's buttons and a context
        // menu's item states follow the last values.
        virtual void refreshAfterDelivery (const juce::Array<juce::var>& lastValues) { juce::ignoreUnused (lastValues); }

        // Whether a callback call's second argument true selects the
        // position of its first argument (a radio group), and that position.
        virtual bool isRadioGroup() const { return false; }
        virtual int getIndexOfCaller (const juce::var& component) const { juce::ignoreUnused (component); return -1; }

        JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerBase)
    };

    // A target: what it does with a message.
    struct TargetBase : public ItemBase
    {
        TargetBase (const juce::var& targetObject, const juce::var& function, const juce::var& metadataValue);
        ~TargetBase() override { masterReference.clear(); }

        // Handles one message (on the delivering thread).
        virtual juce::Result deliver (const juce::Array<juce::var>& arguments) = 0;

        // The target object's elements, or the target object alone.
        juce::Array<juce::var> getChildObjects() const override;

        juce::var obj;
        std::atomic<bool> enabled { true };
        DebugableObjectBase::Location location;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TargetBase)
    };

    // Shared by the broadcaster and its delayed calls: the lock under which
    // a call's cancelled flag is set and read, and the bypass state that a
    // firing call reads. A call firing on the message thread needs nothing
    // of a broadcaster that another thread may be deleting.
    struct DelayState : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<DelayState>;
        juce::CriticalSection lock;
        std::atomic<bool> bypassed { false };
    };

    // A timer on the message thread that fires once, cancelled under its
    // state's lock and deleted on the message thread (release), so that no
    // timer is deleted while its callback runs.
    struct DelayedTimer : public juce::Timer
    {
        explicit DelayedTimer (DelayState::Ptr s) : state (std::move (s)) {}

        // Marks it cancelled (under the lock), stops it and deletes it on
        // the message thread. Any thread but the audio thread.
        static void release (DelayedTimer* timer);

        bool isCancelled() const;

        DelayState::Ptr state;
        bool cancelled = false;
    };

    struct DelayedFunction;
    struct DelayedMessage;
    struct ContextMenuListener;

    //==========================================================================
    // The delivery state of a broadcaster (see Threads above). Made by the
    // broadcaster; every call from any thread unless said otherwise, on a
    // core that the caller holds (a std::shared_ptr).
    struct Core : public std::enable_shared_from_this<Core>,
                  public DeferredDeletions::Item,
                  public ScriptingApi::Content::ScriptComponent::ValueListener
    {
        Core (ProcessorWithScriptingContent* owner, const Metadata& m, const juce::Array<juce::var>& defaults);

        // A new core behind its shared pointer, whose last release on an
        // audio thread (a forwarding target or a source holding it while the
        // script lets go of the broadcaster) hands it to the main
        // controller's deferred deletions (the module's own entries go with
        // the module): its destructor frees memory. The shared pointer's own
        // block is freed with the core (the core's weak reference to itself
        // keeps it until then).
        static std::shared_ptr<Core> make (ProcessorWithScriptingContent* owner, const Metadata& m,
                                           const juce::Array<juce::var>& defaults);

        // The broadcaster has begun to go: nothing is delivered any more.
        bool isGone() const noexcept { return gone.load(); }

        // arguments: an array of one value per argument, or the value of the
        // only argument. The result of the delivery when it ran on the
        // calling thread now (a synchronous send), else nothing.
        std::optional<juce::Result> dispatchMessage (const juce::var& arguments, bool synchronous);

        // The same for numValues values (a forwarded list, which needs no
        // array made for it: nothing is allocated on a realtime path).
        std::optional<juce::Result> dispatchValues (const juce::var* values, int numValues, bool synchronous);

        // The realtime send of an audio thread (see settleRealtimeValues).
        std::optional<juce::Result> dispatchRealtimeOnAudioThread (const juce::var* values);

        // The newest filled spare list, or -1.
        int newestFilledSpare() const noexcept;

        // The asynchronous send of a source whose object calls it under a
        // lock of its own (a data object's event lock, a broadcaster's
        // listener list, an equaliser's audio lock): when the broadcaster
        // forces synchronous delivery, or the caller is the script or
        // sample-loading thread (where the script pool runs a job at once),
        // the message is delivered from the message thread's queue instead,
        // so that no target takes the script lock under that lock (the
        // script thread takes the two the other way round when it attaches
        // a source).
        void dispatchFromLockedCaller (const juce::var& arguments);

        juce::Result deliverToTargets (const juce::Array<juce::var>& values);

        // The body of an asynchronous send's job (script thread): the
        // captured values when queueing, else the current ones, to every
        // target; fails with "dangling listener" and delivers nothing once
        // the broadcaster has gone (the script let go of it after sending).
        juce::Result runPostedSend (const juce::Array<juce::var>& queuedValues, bool queue);

        // Posts (item, text) on the error channel.
        void postError (ItemBase* item, const juce::String& text);

        // A copy of the last values (under the read side).
        juce::Array<juce::var> getLastValues() const;

        // The last values of a realtime send from an audio thread, which
        // never waits for the value lock: the send writes its values into a
        // spare list of its own (one of numSpares, made with the core) and
        // delivers that list; it then tries the write side once and, when it
        // is free, copies the newest spare into the last values. While a
        // reader or another writer holds the lock the spare waits, marked
        // filled: every other thread settles it (copies it in under the
        // write side) before it reads or writes the last values, so no value
        // is lost and none replaces a newer one. A spare being copied in is
        // marked so and never written meanwhile; one being delivered (a send
        // nested in its own delivery) is not reused. A realtime send nested
        // deeper than the spares allow is dropped, as the realtime mode
        // drops recursive messages. Not on the audio thread.
        void settleRealtimeValues() const;

        // The same for a writer that holds the write side: a send that waited
        // while a reader held the lock is settled before what the writer
        // writes, never over it.
        void settleRealtimeValuesHeld() const;

        // The result of the last synchronous delivery. The audio thread only
        // tries the lock: while a reader holds it, getLastResult answers
        // success and storeResult keeps nothing.
        juce::Result getLastResult() const;
        void storeResult (const juce::Result& r);

        // The broadcaster as a callback (see above): a radio group's button
        // sends its position, else the call's arguments are sent
        // (synchronously without sources). A component's value listener
        // calls it on the message or script thread, holding the core.
        juce::Result deliverCallbackCall (const juce::var::NativeFunctionArgs& args);
        void componentValueChanged (ScriptingApi::Content::ScriptComponent& component, const juce::var& value) override;

        // Whether this broadcaster's targets are being handed a message on
        // the calling thread (a message forwarded to it now came back round
        // a cycle).
        bool isDeliveringOnThisThread() const noexcept;

        bool isOnAudioThread() const noexcept;

        ProcessorWithScriptingContent* getScriptProcessor() const noexcept { return processor.get(); }

        // f (first context-menu source or null) inside a walk of the
        // sources: the message thread's menu functions read the sources
        // through it, and no source is freed while f runs.
        template <typename F>
        auto withFirstContextMenu (F&& f) const
        {
            ContextMenuListener* menu = nullptr;
            std::optional<decltype (f (menu))> answer;

            sources.forEach ([&] (ListenerBase& s)
            {
                menu = asContextMenu (s);

                if (menu == nullptr)
                    return true;

                answer.emplace (f (menu));
                return false;
            });

            return answer.has_value() ? std::move (*answer) : f (nullptr);
        }

        const juce::WeakReference<ProcessorWithScriptingContent> processor;
        // The module's controller, which outlives every audio thread that
        // renders the module (read there instead of the module), and the
        // module's address, which names the core's deferred deletion.
        const juce::WeakReference<MainController> controller;
        const void* const moduleTag;
        const Metadata metadata;
        const int numArguments;

        std::atomic<bool> gone { false };
        std::atomic<bool> forceSynchronous { false };
        std::atomic<bool> sendForUndefinedArgs { false };
        std::atomic<bool> realtimeMode { false };
        std::atomic<bool> queueEnabled { false };
        std::atomic<bool> forceSend { false };
        std::atomic<bool> asyncPending { false };

        // Shared with the delayed calls.
        const DelayState::Ptr delayState;

        mutable SpinReadWriteLock valueLock;
        juce::Array<juce::var> lastValues;

        // The realtime sends' spare lists (see settleRealtimeValues): their
        // states, the order of the send that filled each one, and how many
        // deliveries on the sending thread walk each one.
        enum SpareState : int { spareFree, spareWriting, spareFilled, spareCopying };
        static constexpr int numSpares = 3;
        juce::Array<juce::var> spares[numSpares];
        mutable std::atomic<int> spareStates[numSpares] {};
        std::atomic<juce::uint32> spareOrders[numSpares] {};
        std::atomic<int> spareDeliveries[numSpares] {};
        std::atomic<juce::uint32> realtimeSends { 0 };
        LambdaBroadcaster<ItemBase*, juce::String> errorChannel;

        // Changed by the thread that runs the script (also from inside a
        // delivery) and by the broadcaster's destructor; walked by every
        // delivering thread, the message thread's menu functions and a
        // component's value listener. Declared after what their entries'
        // destructors use (the delay state).
        mutable CalloutList<ListenerBase, true> sources;
        CalloutList<TargetBase, true> targets;

        mutable BusySpinLock resultLock;
        juce::Result lastResult = juce::Result::ok();

        // Counts the messages handed to the targets (the debug display
        // flashes on a change); the breakpoint flag the display sets.
        std::atomic<int> messageCounter { 0 };
        std::atomic<bool> breakpointSet { false };

        JUCE_DECLARE_NON_COPYABLE (Core)
    };

    // The debug popup (ScriptBroadcasterDisplay.h).
    struct Display;

    // The sources (ScriptBroadcasterSources.h).
    struct ComponentPropertyListener;
    struct ComponentVisibilityListener;
    struct ComponentValueListener;
    struct MouseEventListener;
    struct RadioGroupListener;
    struct InterfaceSizeListener;
    struct ScriptCallListener;
    struct DebugableObjectListener;
    struct OtherBroadcasterListener;
    struct ComplexDataListener;
    struct NonRealtimeSource;
    struct ProcessingSpecSource;
    struct ModuleParameterListener;
    struct RoutingMatrixListener;
    struct SamplemapListener;
    struct EqListener;

    //==========================================================================
    ScriptBroadcaster (ProcessorWithScriptingContent* owner, const juce::var& defaultValues);
    ~ScriptBroadcaster() override;

    // The broadcaster's delivery state, for what delivers for it from
    // elsewhere (held, or weakly held, instead of the broadcaster).
    const std::shared_ptr<Core>& getCore() const noexcept { return core; }

    juce::Identifier getObjectName() const override { return "Broadcaster"; }

    //==========================================================================
    // Delivery.

    // The core's, on a core held for the call (a target may let go of the
    // script's last reference to the broadcaster).
    void dispatchMessage (const juce::var& arguments, bool synchronous);
    juce::Result deliverToTargets (const juce::Array<juce::var>& values);

    // Hands the sources' initial messages to the targets (after a source
    // was appended).
    void initialiseSource (ItemBase* source);

    // The sources' states or the last values to a new target (before it is
    // inserted).
    void initialiseTarget (TargetBase* target);

    void resendLastMessage (const juce::var& isSync);
    void setBypassed (bool shouldBeBypassed, bool sendIfEnabled, bool synchronous);
    bool isBypassed() const noexcept { return core->delayState->bypassed.load(); }
    void sendMessageWithDelay (const juce::var& arguments, int delayMs);
    void reset();

    // Posts (item, text) on the error channel.
    void postError (ItemBase* item, const juce::String& text) { core->postError (item, text); }

    //==========================================================================
    // Targets and sources.
    bool addListener (const juce::var& object, const juce::var& metadata, const juce::var& function);
    bool addDelayedListener (int delayMs, const juce::var& object, const juce::var& metadata, const juce::var& function);
    bool addComponentPropertyListener (const juce::var& componentIds, const juce::var& propertyIds,
                                       const juce::var& metadata, const juce::var& function);
    bool addComponentValueListener (const juce::var& componentIds, const juce::var& metadata, const juce::var& function);
    bool addComponentRefreshListener (const juce::var& componentIds, const juce::var& refreshType, const juce::var& metadata);
    bool addModuleParameterSyncer (const juce::var& moduleId, const juce::var& parameter, const juce::var& metadata);
    bool removeListener (const juce::var& metadata);
    bool removeSource (const juce::var& metadata);
    void removeAllListeners();
    void removeAllSources();
    void callWithDelay (int delayMs, const juce::var& argArray, const juce::var& function);

    // A target built elsewhere: initialised and inserted by its priority.
    void addTarget (TargetBase* target);

    // Appended at the end without initialisation (another broadcaster's
    // forwarding target).
    void appendTargetUnsorted (TargetBase* target);

    // A source built elsewhere: appended and initialised.
    void addSource (ListenerBase* source);

    // The sources of the script methods (see ScriptBroadcasterSources.h for
    // what each watches and sends).
    void attachToComponentProperties (const juce::var& componentIds, const juce::var& propertyIds, const juce::var& metadata);
    void attachToComponentMouseEvents (const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& metadata);
    void attachToComponentValue (const juce::var& componentIds, const juce::var& metadata);
    void attachToComponentVisibility (const juce::var& componentIds, const juce::var& metadata);
    void attachToInterfaceSize (const juce::var& metadata);
    void attachToRadioGroup (int radioGroupIndex, const juce::var& metadata);
    void attachToContextMenu (const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList,
                              const juce::var& metadata, bool useLeftClick);
    void attachToOtherBroadcaster (const juce::var& broadcasters, const juce::var& transformFunction, bool synchronous,
                                   const juce::var& metadata);
    void attachToComplexData (const juce::var& dataTypeAndEvent, const juce::var& moduleIds, const juce::var& indexes,
                              const juce::var& metadata);
    void attachToNonRealtimeChange (const juce::var& metadata);
    void attachToProcessingSpecs (const juce::var& metadata);
    void attachToModuleParameter (const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& metadata);
    void attachToRoutingMatrix (const juce::var& moduleIds, const juce::var& metadata);
    void attachToSampleMap (const juce::var& samplerIds, const juce::var& eventTypes, const juce::var& metadata);
    void attachToEqEvents (const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& metadata);

    // Every context-menu source asks its state function again.
    void refreshContextMenuState();

    // Records a call of "sendMessage" or an assignment of a named argument
    // at the location; false when that place was recorded before (or the
    // method is another one).
    bool addCallSite (const juce::Identifier& method, const DebugableObjectBase::Location& location);

    // A script object uses the broadcaster as its callback of that name.
    void addAsSource (DebugableObjectBase* object, const juce::Identifier& callbackId);

    bool isDeliveringOnThisThread() const noexcept { return core->isDeliveringOnThisThread(); }

    // The source at the index (null beyond the list). The thread that runs
    // the script.
    ListenerBase* getSource (int index) const noexcept { return core->sources.get (index); }

    // The source as a context-menu source, or null.
    static ContextMenuListener* asContextMenu (ListenerBase& s) noexcept;

    // The module with that id in this broadcaster's instrument, or null.
    Processor* findModule (const juce::String& id) const;

    // The script components of a component, a component name or an array
    // of those (of this broadcaster's interface).
    juce::Array<juce::var> getComponentsFromVar (const juce::var& componentIds) const;

    //==========================================================================
    // Flags.
    void setForceSynchronousExecution (bool v) noexcept { core->forceSynchronous.store (v); }
    void setSendMessageForUndefinedArgs (bool v) noexcept { core->sendForUndefinedArgs.store (v); }
    void setRealtimeMode (bool v) noexcept { core->realtimeMode.store (v); }
    void setEnableQueue (bool v) noexcept { core->queueEnabled.store (v); }
    void setReplaceThisReference (bool v) noexcept { replaceThisReference.store (v); }

    bool isForceSynchronous() const noexcept { return core->forceSynchronous.load(); }
    bool isRealtimeMode() const noexcept { return core->realtimeMode.load(); }
    bool isQueueEnabled() const noexcept { return core->queueEnabled.load(); }

    //==========================================================================
    int getNumArguments() const noexcept { return defaultValues.size(); }
    const juce::Array<juce::Identifier>& getArgumentIds() const noexcept { return argumentIds; }
    const Metadata& getMetadata() const noexcept { return metadata; }
    const juce::Array<juce::var>& getDefaultValues() const noexcept { return defaultValues; }

    // The number of messages handed to the targets so far.
    int getMessageCounter() const noexcept { return core->messageCounter.load(); }

    // The debug display's breakpoint flag (only stored).
    bool isBreakpointSet() const noexcept { return core->breakpointSet.load(); }

    // A copy of the last values (under the read side).
    juce::Array<juce::var> getLastValues() const { return core->getLastValues(); }

    juce::Result getLastResult() const { return core->getLastResult(); }

    // The thread that runs the script.
    int getNumTargets() const noexcept { return core->targets.size(); }
    TargetBase* getTarget (int index) const noexcept { return core->targets.get (index); }
    int getNumSources() const noexcept { return core->sources.size(); }

    // (item, text) of every failure, for the map display.
    LambdaBroadcaster<ItemBase*, juce::String>& getErrorChannel() noexcept { return core->errorChannel; }

    // The state shared with the delayed calls.
    DelayState::Ptr getDelayState() const noexcept { return core->delayState; }

    // Whether a call of callWithDelay waits.
    bool hasPendingDelayedCall() const;

    //==========================================================================
    // WeakCallbackHolder::CallableObject: the broadcaster as a callback.
    juce::Result call (VantorJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                       juce::var* returnValue) override;
    bool isRealtimeSafe() const override { return core->realtimeMode.load(); }
    bool allowsStrongReference() const override { return true; }
    juce::Identifier getCallableName() const override { return metadata.id; }

    // A callback holder stores the broadcaster for an object: a source.
    void setCallOwner (DebugableObjectBase* owner, const juce::Identifier& callbackId) override;

    // The interpreter tells where "sendMessage" is called and named
    // arguments are assigned (not recorded on the audio thread).
    bool registerCallLocation (const juce::Identifier& method, const VantorJavascriptEngine::RootObject::CodeLocation& location) override;

    // AssignableDotObject: the named arguments.
    bool assign (const juce::Identifier& name, const juce::var& newValue) override;
    juce::var getDotProperty (const juce::Identifier& name) const override;

    // Debugger.
    int getNumChildren() const override { return defaultValues.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    // The broadcaster's Display (message thread).
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBroadcaster)

private:
    struct Wrapper;

    void appendSource (ListenerBase* source);

    // Appends, posts the text for the source when the broadcaster has
    // another argument count, initialises.
    void addSourceWithArgumentCheck (ListenerBase* source, int expectedArguments, const juce::String& text);

    // The modules of an id or an array of ids that are a T, in order; for
    // every other id missText (id) is composed (not reported).
    template <typename T, typename MissText>
    juce::Array<T*> findModulesOfType (const juce::var& moduleIds, MissText&& missText) const;
    void insertTarget (std::unique_ptr<TargetBase> target);

    Metadata metadata;
    juce::Array<juce::Identifier> argumentIds;
    juce::Array<juce::var> defaultValues;
    std::atomic<bool> replaceThisReference { true };

    // Made once the metadata and the arguments are known; never replaced.
    std::shared_ptr<Core> core;

    // Under the delay state's lock.
    DelayedFunction* pendingDelayedCall = nullptr;
    DelayedMessage* delayedMessage = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScriptBroadcaster)
};

} // namespace ScriptingObjects
} // namespace vantor
