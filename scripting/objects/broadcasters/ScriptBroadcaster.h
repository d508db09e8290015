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
// newest values); a job holds the broadcaster until it has run, and a job
// that finds only jobs holding it (the script let go of the broadcaster
// after the send) delivers nothing and writes "dangling listener" to the
// console, named by the script module, without failing the pool's pass (a
// failed job would cost the callbacks queued after it). The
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
// asynchronous sends, which it drops). The target and source lists are
// CalloutLists: every delivering thread walks them without a lock, and a
// target that adds, removes or clears targets or sources (itself too)
// during a delivery changes what the next delivery reaches; the targets and
// sources a delivery began with are not freed under it (a removed one is
// skipped from then on). A delivery keeps the broadcaster alive until it
// ends, also when a target lets go of the script's last reference to it.
// The last values are guarded by a
// reader-writer spin lock: every writer takes its write side (the realtime
// path too: the lock allocates nothing), the delivery and the debugger
// read under the read side, except the realtime delivery, which hands the
// list itself to the targets without the lock (so a realtime broadcaster is
// sent to from one thread at a time). Delayed calls are juce::Timers on the message
// thread; a replaced or cancelled one is marked under the shared delay lock
// and deleted on the message thread, so no timer is deleted while its
// callback runs. sendMessageWithDelay's timer runs on the message thread and
// keeps the broadcaster alive while its message waits. sendMessageWithDelay
// (unless synchronous delivery is forced) and callWithDelay do nothing on
// the audio thread, which makes and starts no timer.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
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

        // The map display's own views of the item; none here.
        virtual void registerSpecialBodyItems (void* bodyFactory) { juce::ignoreUnused (bodyFactory); }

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

    // The sources (ScriptBroadcasterSources.h).
    struct ComponentPropertyListener;
    struct ComponentVisibilityListener;
    struct ComponentValueListener;
    struct MouseEventListener;
    struct ContextMenuListener;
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

    // A counted reference to the broadcaster a source (or an item) refers to
    // weakly, or null once it has begun to go. Any thread; the source's own
    // callbacks keep the broadcaster's memory while they run (its destructor
    // removes the sources first, which waits for them). JUCE's count has no
    // conditional increment: a reference is refused while the count reads 0
    // or the destructor has begun, under a lock that the destructor takes
    // first; what is left is the moment between another thread's last
    // release and the destructor's first line.
    static Ptr retain (const juce::WeakReference<ScriptBroadcaster>& weak);

    juce::Identifier getObjectName() const override { return "Broadcaster"; }

    //==========================================================================
    // Delivery.

    // arguments: an array of one value per argument, or the value of the
    // only argument.
    void dispatchMessage (const juce::var& arguments, bool synchronous);

    juce::Result deliverToTargets (const juce::Array<juce::var>& values);

    // The hold of one asynchronous send's job on its broadcaster. The
    // broadcaster counts its job holds apart from its other holders (the
    // script's variables, sources, delayed calls), so a job tells whether
    // only jobs still hold it, however many are queued. A hold is made and
    // given up under the broadcaster's hold lock; its reference goes after
    // the lock (it may be the last). Any thread but the audio thread.
    class JobHold
    {
    public:
        explicit JobHold (ScriptBroadcaster& b);
        ~JobHold();

        ScriptBroadcaster& get() const noexcept { return *broadcaster; }

        // Whether nothing but job holds keeps the broadcaster.
        bool isHeldOnlyByJobs() const;

    private:
        Ptr broadcaster;

        JUCE_DECLARE_NON_COPYABLE (JobHold)
    };

    // The body of an asynchronous send's job (script thread): the captured
    // values when queueing, else the current ones, to every target; fails
    // with "dangling listener" and delivers nothing when only jobs still
    // hold the broadcaster (the script let go of it after sending).
    static juce::Result runPostedSend (const JobHold& hold, const juce::Array<juce::var>& queuedValues, bool queue);

    // The asynchronous send of a source whose object calls it under a lock
    // of its own (a data object's event lock, a broadcaster's listener
    // list, an equaliser's audio lock): when the broadcaster forces
    // synchronous delivery, or the caller is the script or sample-loading
    // thread (where the script pool runs a job at once), the message is
    // delivered from the message thread's queue instead, so that no target
    // takes the script lock under that lock (the script thread takes the
    // two the other way round when it attaches a source).
    void dispatchFromLockedCaller (const juce::var& arguments);

    // Hands the sources' initial messages to the targets (after a source
    // was appended).
    void initialiseSource (ItemBase* source);

    // The sources' states or the last values to a new target (before it is
    // inserted).
    void initialiseTarget (TargetBase* target);

    void resendLastMessage (const juce::var& isSync);
    void setBypassed (bool shouldBeBypassed, bool sendIfEnabled, bool synchronous);
    bool isBypassed() const noexcept { return delayState->bypassed.load(); }
    void sendMessageWithDelay (const juce::var& arguments, int delayMs);
    void reset();

    // Posts (item, text) on the error channel.
    void postError (ItemBase* item, const juce::String& text);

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

    // Whether this broadcaster's targets are being handed a message on the
    // calling thread (a message forwarded to it now came back round a
    // cycle).
    bool isDeliveringOnThisThread() const noexcept;

    // The source at the index (null beyond the list). The thread that runs
    // the script.
    ListenerBase* getSource (int index) const noexcept { return sources.get (index); }

    // f (first context-menu source or null) inside a walk of the sources:
    // the message thread's menu functions read the sources through it, and
    // no source is freed while f runs.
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

    // The module with that id in this broadcaster's instrument, or null.
    Processor* findModule (const juce::String& id) const;

    // The script components of a component, a component name or an array
    // of those (of this broadcaster's interface).
    juce::Array<juce::var> getComponentsFromVar (const juce::var& componentIds) const;

    //==========================================================================
    // Flags.
    void setForceSynchronousExecution (bool v) noexcept { forceSynchronous.store (v); }
    void setSendMessageForUndefinedArgs (bool v) noexcept { sendForUndefinedArgs.store (v); }
    void setRealtimeMode (bool v) noexcept { realtimeMode.store (v); }
    void setEnableQueue (bool v) noexcept { queueEnabled.store (v); }
    void setReplaceThisReference (bool v) noexcept { replaceThisReference.store (v); }

    bool isForceSynchronous() const noexcept { return forceSynchronous.load(); }
    bool isRealtimeMode() const noexcept { return realtimeMode.load(); }
    bool isQueueEnabled() const noexcept { return queueEnabled.load(); }

    //==========================================================================
    int getNumArguments() const noexcept { return defaultValues.size(); }
    const juce::Array<juce::Identifier>& getArgumentIds() const noexcept { return argumentIds; }
    const Metadata& getMetadata() const noexcept { return metadata; }

    // A copy of the last values (under the read side).
    juce::Array<juce::var> getLastValues() const;

    juce::Result getLastResult() const;

    // The thread that runs the script.
    int getNumTargets() const noexcept { return targets.size(); }
    TargetBase* getTarget (int index) const noexcept { return targets.get (index); }
    int getNumSources() const noexcept { return sources.size(); }

    // (item, text) of every failure, for the map display.
    LambdaBroadcaster<ItemBase*, juce::String>& getErrorChannel() noexcept { return errorChannel; }

    // The state shared with the delayed calls.
    DelayState::Ptr getDelayState() const noexcept { return delayState; }

    // Whether a call of callWithDelay waits.
    bool hasPendingDelayedCall() const;

    //==========================================================================
    // WeakCallbackHolder::CallableObject: the broadcaster as a callback.
    juce::Result call (VantorJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                       juce::var* returnValue) override;
    bool isRealtimeSafe() const override { return realtimeMode.load(); }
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

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBroadcaster)

private:
    struct AsyncJob;
    struct Wrapper;

    bool isOnAudioThread() const noexcept;
    void appendSource (ListenerBase* source);

    // Appends, posts the text for the source when the broadcaster has
    // another argument count, initialises.
    void addSourceWithArgumentCheck (ListenerBase* source, int expectedArguments, const juce::String& text);
    static ContextMenuListener* asContextMenu (ListenerBase& s) noexcept;

    // The modules of an id or an array of ids that are a T, in order; for
    // every other id missText (id) is composed (not reported).
    template <typename T, typename MissText>
    juce::Array<T*> findModulesOfType (const juce::var& moduleIds, MissText&& missText) const;
    void insertTarget (std::unique_ptr<TargetBase> target);

    std::atomic<bool> forceSynchronous { false };
    std::atomic<bool> sendForUndefinedArgs { false };
    Metadata metadata;
    std::atomic<bool> realtimeMode { false };
    std::atomic<bool> queueEnabled { false };
    std::atomic<bool> forceSend { false };
    DelayState::Ptr delayState;
    DelayedFunction* pendingDelayedCall = nullptr;
    std::atomic<bool> asyncPending { false };
    DelayedMessage* delayedMessage = nullptr;

    juce::Array<juce::Identifier> argumentIds;
    mutable SpinReadWriteLock valueLock;
    juce::Array<juce::var> defaultValues;
    juce::Array<juce::var> lastValues;
    std::atomic<bool> replaceThisReference { true };
    LambdaBroadcaster<ItemBase*, juce::String> errorChannel;
    // Changed by the thread that runs the script (also from inside a
    // delivery); walked by every delivering thread, the message thread's
    // menu functions and a component's value listener.
    mutable CalloutList<ListenerBase, true> sources;
    CalloutList<TargetBase, true> targets;

    mutable BusySpinLock resultLock;
    juce::Result lastResult = juce::Result::ok();

    // The job holds (JobHold) among the broadcaster's references.
    mutable BusySpinLock jobHoldLock;
    int numJobHolds = 0;

    // Set by the destructor first, under the lock retain takes.
    BusySpinLock retainLock;
    bool dying = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptBroadcaster)
};

} // namespace ScriptingObjects
} // namespace vantor
