#pragma once

// Threads: the global script object "Threads" of every scripted module. It
// tells a script on which of the engine's threads it runs, whether the audio
// runs or an offline render is under way, answers questions about the
// controller's numbered locks, names threads and runs a function on the
// sample-loading thread once the voices are killed.
//
// Constants (a thread, and the controller's lock of the same number,
// LockHelpers): "Audio" 4, "Scripting" 1, "Loading" 2, "UI" 0, "Unknown" 5,
// "Free" 6 (no thread: unlocked). Number 3 is the iterator lock and has no
// constant.
//
// The thread guard's kinds (KillStateHandler::ThreadKind) and the constants
// map onto each other: constant to kind 0 -> Message, 1 -> Script,
// 2 -> SampleLoading, 4 -> Audio, 6 -> None, anything else -> Other; kind to
// constant Message -> 0, SampleLoading -> 2, Audio (and 3) -> 4, Script -> 1,
// None -> 6, anything else -> 5.
//
// Methods (argument count): getCurrentThread (0), isAudioRunning (0),
// isCurrentlyExporting (0: an offline renderer has named its export thread
// to the guard, whichever thread asks), isLockedByCurrentThread (1: the owner record of that
// lock number names the calling thread's kind; numbers outside 0 ... 4 give
// false), getLockerThread (1) and isLocked (1), which depend on their
// argument only (through both mappings), killVoicesAndCall (1), toString (1)
// and getCurrentThreadName (0).
//
// killVoicesAndCall hands the function to the guard's killVoicesAndCall with
// the sample-loading thread as target; when it runs it holds the script
// lock, and a function whose script engine went meanwhile (a recompilation)
// is not called. The lock is only tried: while another thread holds it the
// call stays queued (the voices killed) and is tried again after a pause,
// since the loading thread runs it inside its pool's job lock. The answer: true when it ran before the method returned,
// false when it was queued.
//
// Threads: the queries on any thread that runs a script; they only read the
// guard's atomic records (the answer may be out of date when the script
// uses it). killVoicesAndCall off the audio thread: there it calls nothing
// and answers false. An error of the function goes to the console.

#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor::ScriptingApi
{

class Threads : public ApiClass,
                public ScriptingObject
{
public:
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    enum Constant : int
    {
        UI = 0,
        Scripting = 1,
        Loading = 2,
        Iterator = 3,
        Audio = 4,
        Unknown = 5,
        Free = 6
    };

    // owner may be null (then every query answers as for another thread).
    explicit Threads (ProcessorWithScriptingContent* owner);

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Threads"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    static ThreadKind toThreadKind (int constant) noexcept;
    static int toConstant (ThreadKind kind) noexcept;

    // "Message Thread", "Scripting Thread", "Sample Thread", "Iterator Thread
    // (never used)", "Audio Thread", "Unknown Thread", "Free (unlocked)";
    // "Unknown Thread" for any other number.
    static juce::String toString (int constant);

    int getCurrentThread() const noexcept;
    juce::String getCurrentThreadName() const { return toString (getCurrentThread()); }
    bool isAudioRunning() const noexcept;
    bool isCurrentlyExporting() const noexcept;
    bool isLockedByCurrentThread (int lockNumber) const noexcept;
    static int getLockerThread (int threadThatIsLocked) noexcept;
    static bool isLocked (int thread) noexcept;
    bool killVoicesAndCall (const juce::var& functionToExecute);

private:
    MainController* getMainController() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (Threads)
};

} // namespace vantor::ScriptingApi
