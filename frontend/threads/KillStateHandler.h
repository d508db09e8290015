#pragma once

// MainController::KillStateHandler, the thread guard.
//
// It knows which kind of thread is calling (message, sample loading, audio,
// script, other), keeps the owner records of the engine locks (LockHelpers),
// and lets worker threads change the module tree while the audio thread keeps
// running: a worker asks for a ticket; while any ticket is outstanding the
// audio callback kills all voices, lets them fade out and then outputs
// silence (the engine is suspended); when the last ticket is returned the
// voices are reset and rendering resumes. killVoicesAndCall routes a tree
// change to the thread that should make it and runs it there once the voices
// are silent.
//
// States: Uninitialised until the first audio block, Running, KillingVoices
// (a ticket arrived, voices fade out), Suspended (silence until the last
// ticket is returned), ShuttingDown (set by the owner's destructor, waits for
// the voices) and ShutDown (final).
//
// Tickets are 16-bit numbers, never 0; at most 4095 are outstanding at once.
// A request beyond that is refused (0): callers then defer their work instead
// of running it unsuspended. Requests and returns exclude each other; the
// audio thread only tries to read the list and, when a writer is busy, counts
// the engine as having tickets.
//
// Audio threads register themselves on their first block. The registry has
// 32 places; when a further thread arrives, the place of the thread that was
// seen longest ago is given to it, so hosts that create audio threads freely
// are served as long as at most 32 render at the same time. A host's call
// that must keep to the audio thread's rules on whatever thread it comes
// (a host parameter change: a VST3 host hands a block's changes over before
// the block, so on a thread the engine has not seen render yet) raises a
// ScopedRealtimeCall: meanwhile that thread counts as an audio thread,
// unless it is the message thread or one of the engine's own.
//
// Threads: checkBeforeBlock on the audio thread (never allocates or waits);
// requestTicket, removeTicket and killVoicesAndCall from any thread except the
// audio thread; waitForVoicesKilled from the script or sample-loading thread
// (it returns false at once elsewhere); the getters from any thread.
// setRootVoices, setShuttingDown and setRestoringHostState belong to the
// owner.
//
// The voices the guard kills, resets and waits for are those of the root
// chain (the controller's getRootChain(), which implements RootVoiceControl).
// An owner without a root chain may hand the guard another RootVoiceControl
// with setRootVoices; one set that way takes the root chain's place.

#include "frontend/threads/AudioGuardHandler.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/ScriptLockHandOver.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vantor
{

class Processor;

// What the thread guard needs of the root of the module tree: its voices.
// The root module chain implements it. Called on the audio thread (never
// allocate or wait there).
class RootVoiceControl
{
public:
    virtual ~RootVoiceControl() = default;

    // Starts the fade-out of every sounding voice.
    virtual void killAllVoices() = 0;

    // Stops and resets every voice at once.
    virtual void resetAllVoices() = 0;

    // Whether a voice (or an effect tail) still sounds.
    virtual bool hasActiveVoices() const = 0;

    // Whether the tree is built and rendering.
    virtual bool isActive() const = 0;
};

class MainController::KillStateHandler : public AudioGuardHandler
{
public:
    enum class ThreadKind : int
    {
        Message = 0,
        SampleLoading = 1,
        Audio = 2,
        Script = 4,
        Other = 6,
        None = 7 // only in lock owner records: nobody holds the lock
    };

    enum class KillState : int
    {
        Uninitialised = 0,
        Running = 2,
        KillingVoices = 3,
        Suspended = 5,
        ShuttingDown = 7,
        ShutDown = 8
    };

    using ProcessorFunction = SafeFunctionCall::Function;

    static constexpr int maxNumTickets = 4095;
    static constexpr int numAudioThreadSlots = 32;

    explicit KillStateHandler (MainController* mc);
    ~KillStateHandler() override;

    //==========================================================================
    // Audio threads (registered), the sample-loading thread, the script
    // thread, the message thread, in this order; Other for any other thread
    // and for every thread while no message manager exists.
    ThreadKind getCurrentThreadKind() const noexcept;

    // The kind through the controller's guard; without a controller or a
    // guard the message thread or Other. Any thread.
    static ThreadKind getCurrentThreadKind (MainController* mc) noexcept;

    // Whether the calling thread is one of the controller's audio threads
    // (false without a controller or before its guard exists). Any thread.
    static bool isAudioThread (const MainController* mc) noexcept;

    // Enters the calling thread in the audio-thread registry (nothing on the
    // message thread or when it is there already). Audio thread.
    void registerAudioThread() noexcept;

    // Takes the calling thread out of the registry (an offline renderer's
    // thread while it hands a report to the script thread pool, which drops
    // what audio threads hand it). Any thread.
    void unregisterAudioThread() noexcept { removeAudioThread (juce::Thread::getCurrentThreadId()); }

    // Remembers the calling thread as the message thread, so that the audio
    // thread can tell it without the message manager's lock (a plug-in's
    // message thread may change when the host attaches its run loop). The
    // owner calls it from a message-thread timer. Message thread.
    void refreshMessageThread() noexcept;

    // Whether the calling thread is the message thread: the one known here
    // answers without the message manager's lock (JUCE takes one to tell);
    // only while none is known yet is the message manager asked. Any
    // thread.
    bool isMessageThread() const noexcept;

    // Whether the calling thread is a registered audio thread (or counts as
    // one inside a ScopedRealtimeCall).
    bool isAudioThread() const noexcept
    {
        return findAudioThread (juce::Thread::getCurrentThreadId()) >= 0
               || (ScopedRealtimeCall::isActiveOnThisThread() && getCurrentThreadKind() == ThreadKind::Audio);
    }

    // While one lives on a thread that is neither the message thread nor the
    // sample-loading or script thread, the thread counts as an audio thread
    // (getCurrentThreadKind, isAudioThread) without entering the registry.
    // Nested scopes end with the outermost one. Any thread; no allocation.
    class ScopedRealtimeCall
    {
    public:
        ScopedRealtimeCall() noexcept { ++depth(); }
        ~ScopedRealtimeCall() { --depth(); }

        static bool isActiveOnThisThread() noexcept { return depth() > 0; }

    private:
        static int& depth() noexcept;

        JUCE_DECLARE_NON_COPYABLE (ScopedRealtimeCall)
    };

    // The thread that may render while the engine is suspended (an offline
    // renderer); it is registered as an audio thread. Its blocks before the
    // host's first one render without initialising the guard. nullptr
    // clears it.
    void setExportThread (juce::Thread::ThreadID threadId) noexcept;
    juce::Thread::ThreadID getExportThread() const noexcept { return exportThread.load(); }

    // Offline renders and whole-preset work (preset loads, controller
    // resets) exclude each other: a render runs only while no such work
    // does, and such work only while no render does. Each claim is tried,
    // never waited for: the one who finds the other running waits outside
    // the claim (a render on its own thread, a load or reset by running
    // again later on the sample-loading thread). Preset work nests (a load
    // resets the controller) and may run on several threads at once; one
    // render at a time. Any thread but the audio thread.
    bool tryBeginOfflineRender() noexcept;
    void endOfflineRender() noexcept;
    bool tryBeginPresetWork() noexcept;
    void endPresetWork() noexcept;

    void setSampleLoadingThread (juce::Thread::ThreadID threadId) noexcept { sampleLoadingThread.store (threadId); }
    void setScriptThread (juce::Thread::ThreadID threadId) noexcept { scriptThread.store (threadId); }
    juce::Thread::ThreadID getSampleLoadingThread() const noexcept { return sampleLoadingThread.load(); }
    juce::Thread::ThreadID getScriptThread() const noexcept { return scriptThread.load(); }

    //==========================================================================
    // A new ticket, or 0 when 4095 are outstanding (refused).
    uint16_t requestTicket();

    // Returns a ticket; false (nothing changed) for a ticket that is not out.
    bool removeTicket (uint16_t ticket);

    // Whether no ticket is outstanding. Never waits: while another thread
    // writes the list the answer is false.
    bool hasNoTickets() const noexcept;

    int getNumTickets() const noexcept { return numTickets.load(); }

    //==========================================================================
    // The per-block check of the audio callback: true renders the block,
    // false outputs silence. Never allocates, never waits. It touches the
    // voices only while it can take the AudioLock (a busy lock gives a
    // silent block and leaves the state as it is), so never while an offline
    // render holds them; the render's own thread (the export thread) always
    // renders and leaves the state alone.
    bool checkBeforeBlock() noexcept;

    // Initialised, not restoring host state, and Running or KillingVoices.
    bool isAudioRunning() const noexcept;

    // Initialised (the first block has run) and neither shutting down nor
    // shut down: the instrument has started and is not going away.
    bool isEngineRunning() const noexcept;

    // Script or sample-loading thread: waits in 20 ms steps while audio runs,
    // at most timeout / 20 + 10 steps (null: 1000 ms). On success the time
    // waited goes into *timeoutMs and the result is true. Other threads get
    // false at once.
    bool waitForVoicesKilled (int* timeoutMs = nullptr);

    // Runs a tree change once the voices are silent, on the target thread
    // (SampleLoading or Script). Returns true when the function was called
    // before returning: at once while the guard is not running yet (holding
    // a ticket meanwhile, so that a host block arriving while it runs stays
    // silent until it ends), restores host state or is shut down, or while
    // audio is suspended and the caller is the target; on the target thread while audio runs, after a ticket
    // silenced the voices. Otherwise the call is deferred to the target
    // thread (the sample manager's queue; for the script thread a
    // compilation task of the script thread pool, which holds a ticket until
    // it ran and fails when the function answers another status than Done)
    // and the result is false. A call that cannot be deferred
    // (Message, Audio or Other target, a missing service, or a script-thread
    // call for a module without a script) is dropped and reported on the
    // console; the result is false then as well. A function called here that
    // answers Pending is deferred in the same way (the result is false); the
    // sample-loading thread runs such a function again until it answers
    // otherwise (see SampleManager).
    bool killVoicesAndCall (Processor* p, const ProcessorFunction& f, ThreadKind targetThread);

    // Removals: runs the function through killVoicesAndCall on the
    // sample-loading thread and then tells the controller that the module
    // was removed (notifyModuleTreeChange). While the controller is being
    // deleted both happen at once; an empty function only sends the
    // notification. Returns whether the change was made before returning.
    bool callProcessorTreeChange (Processor* p, const ProcessorFunction& f);

    // Additions: on the script thread the function and the notification
    // (added) happen at once; elsewhere both go through killVoicesAndCall to
    // the sample-loading thread. The function must not be empty.
    bool callTreeChangeOnScriptThread (Processor* p, const ProcessorFunction& f);

    // Whether the calling thread may change the module tree directly.
    static bool isAudioThreadAccessAllowed (const MainController* mc);

    //==========================================================================
    KillState getState() const noexcept { return state.load(); }
    bool isInitialised() const noexcept { return initialised.load(); }

    // Owner: any state becomes ShuttingDown (the next blocks wait for the
    // voices, then the guard shuts down); a script sleeping in the script
    // thread pool gives way.
    void setShuttingDown() noexcept;

    // Owner: set for the time the host's state is restored.
    void setRestoringHostState (bool isRestoring) noexcept { restoringHostState.store (isRestoring); }
    bool isRestoringHostState() const noexcept { return restoringHostState.load(); }

    // Owner: voices that take the root chain's place (null: the root chain).
    void setRootVoices (RootVoiceControl* voices) noexcept { rootVoices.store (voices); }

    // The voices set with setRootVoices, else the controller's root chain,
    // else null.
    RootVoiceControl* getRootVoices() const noexcept;

    //==========================================================================
    // Lock owner records (LockHelpers).
    ThreadKind getLockOwnerKind (LockHelpers::Type type) const noexcept;
    bool isLockOwnedByCurrentThread (LockHelpers::Type type) const noexcept;
    void setLockOwnedByCurrentThread (LockHelpers::Type type) noexcept;
    void clearLockOwner (LockHelpers::Type type) noexcept;

    // The script lock's hand-over from a thread that holds it in slices to
    // threads that only try it. Any thread.
    ScriptLockHandOver& getScriptLockHandOver() noexcept { return scriptLockHandOver; }

    //==========================================================================
    // AudioGuardHandler
    bool isGuardActive() const override;
    void warnIllegalCall (int reason) override;
    juce::String getReasonText (int reason) const override;

    // "Illegal call in audio thread detected: \n" + the reason's text.
    juce::String composeIllegalCallWarning (int reason) const;

    void setWarningsEnabled (bool shouldWarn) noexcept { warningsEnabled.store (shouldWarn); }

private:
    struct AudioThreadSlot
    {
        std::atomic<juce::Thread::ThreadID> id { nullptr };
        std::atomic<uint32_t> lastSeen { 0 };
    };

    struct LockOwner
    {
        std::atomic<int> kind { (int) ThreadKind::None };
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
    };

    int findAudioThread (juce::Thread::ThreadID id) const noexcept;
    void addAudioThread (juce::Thread::ThreadID id) noexcept;
    void removeAudioThread (juce::Thread::ThreadID id) noexcept;

    bool transition (KillState from, KillState to) noexcept;
    void completeShutDown() noexcept;

    // Hands a call that cannot run here to its target thread; false when it
    // had to be dropped.
    bool deferCall (Processor* p, const ProcessorFunction& f, ThreadKind targetThread);

    MainController* const mc;

    std::array<LockOwner, LockHelpers::numLockTypes> lockOwners;
    ScriptLockHandOver scriptLockHandOver;

    std::atomic<bool> warningsEnabled { true };
    std::atomic<bool> initialised { false };

    // The ticket a call made before the first block holds while it runs.
    struct FirstBlockTicket
    {
        explicit FirstBlockTicket (KillStateHandler& h);
        ~FirstBlockTicket();

        KillStateHandler& handler;
        const uint16_t ticket;

        JUCE_DECLARE_NON_COPYABLE (FirstBlockTicket)
    };
    std::atomic<bool> restoringHostState { false };

    std::array<uint16_t, maxNumTickets + 1> tickets {};
    std::atomic<int> numTickets { 0 };
    uint16_t lastTicket = 0;
    mutable SpinReadWriteLock ticketLock;

    std::atomic<KillState> state { KillState::Uninitialised };

    std::atomic<juce::Thread::ThreadID> sampleLoadingThread { nullptr };
    std::atomic<juce::Thread::ThreadID> exportThread { nullptr };
    std::atomic<juce::Thread::ThreadID> scriptThread { nullptr };

    // The message thread as last seen here (asking the message manager takes
    // its lock, which the audio thread must not).
    mutable std::atomic<juce::Thread::ThreadID> knownMessageThread { nullptr };

    std::array<AudioThreadSlot, numAudioThreadSlots> audioThreads;
    std::atomic<uint32_t> audioBlockCounter { 0 };

    std::atomic<RootVoiceControl*> rootVoices { nullptr };

    // The number of preset works running, or -1 while an offline render runs.
    std::atomic<int> presetWorkState { 0 };

    JUCE_DECLARE_NON_COPYABLE (KillStateHandler)
};

} // namespace vantor
