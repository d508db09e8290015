/*
 * Gives scripts an object that drives one MIDI player. Script calls enter through the function
 * table filled in the constructor, which converts the arguments and passes them to methods that
 * ask for the player anew, since it may have gone, and then answer with a neutral value. News
 * travels back by separate paths: sequence changes are queued as script jobs, playback changes run
 * the script function at once or from a UI timer, and recorded events pass through a function on
 * the audio thread. A table of the threads inside such callbacks lets the function table refuse
 * calls that would lock up or delete the running callback. Teardown follows the same dependencies:
 * notifications stop first, then timers and callbacks go, while the object they refer to is still
 * whole.
 */
#include "scripting/objects/data/ScriptedMidiPlayer.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "modules/effects/MidiMetronome.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

// The cast is unchecked. It holds because the lambdas that use it are registered by this class's
// own constructor, so the object they are handed is a ScriptedMidiPlayer.
ScriptedMidiPlayer& self (ApiClass* o) noexcept { return *static_cast<ScriptedMidiPlayer*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }

// A number as it stands, NaN and the infinities included (toDouble makes
// them finite, which would let them through the checks below).
double rawNumber (const var& v, double defaultValue) noexcept
{
    if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
        return (double) v;

    // A missing argument takes the caller's default, which lets the caller choose whether it is
    // refused: setGlobalPlaybackRatio passes NaN, which its check turns away, while
    // setPlaybackPosition passes 0.0, a valid position.
    return v.isVoid() || v.isUndefined() ? defaultValue : toDouble (v);
}

// False for 0, negative numbers, NaN and both infinities, so a value that passes can be used as a
// divisor.
bool isPositiveFinite (double x) noexcept { return std::isfinite (x) && x > 0.0; }

//==============================================================================
// The threads inside a callback that the player runs for this object: a
// synchronous playback callback or a record function (under the sequence
// list's read scope). A record function changing the sequence list would
// open a write scope under the thread's own read scope and spin for ever,
// and a playback or record callback replacing itself would delete the
// object that runs it, so the methods that do so raise a script error
// there. A fixed table of atomics: nothing is allocated, and a thread is
// found by its id (a thread past the table's size is not tracked).
enum CallbackKind
{
    // The kinds are single bits, so a mask can ask for one or for both: 1 | 2 = 3 matches a thread
    // inside either callback.
    insidePlayback = 1,
    insideRecord = 2
};

// One slot of the table. A null thread marks it as free; whoever swaps its own id in owns the slot
// until it writes null back.
struct CallbackThread
{
    // Claimed with compare-and-exchange, so two threads that try the same free slot at once can't
    // both get it.
    std::atomic<juce::Thread::ThreadID> thread { nullptr };
    std::atomic<int> kind { 0 };
};

// Slots are used up per open scope, not per thread: a callback nested in another on the same
// thread takes a second slot.
constexpr int maxCallbackThreads = 32;
CallbackThread callbackThreads[maxCallbackThreads];

// Marks the current thread as inside a callback for the lifetime of the scope. It must be created
// and destroyed on the same thread, around the script call itself, because isInsideCallback looks
// for the id of the thread that asks.
class InsideCallbackScope
{
public:
    explicit InsideCallbackScope (CallbackKind kind) noexcept
    {
        const auto id = juce::Thread::getCurrentThreadId();

        for (int i = 0; i < maxCallbackThreads; ++i)
        {
            // Reset in each round, because a failed exchange writes the id it found into expected.
            // Kept for the next round, that id would match another slot of the same foreign thread
            // and take it over.
            juce::Thread::ThreadID expected = nullptr;

            if (callbackThreads[i].thread.compare_exchange_strong (expected, id))
            {
                // For a moment the slot has an owner and kind 0. Nobody can be misled by that: the
                // one thread that searches for this id is the one still in this constructor.
                callbackThreads[i].kind.store (kind);
                slot = i;
                return;
            }
        }
    }

    ~InsideCallbackScope()
    {
        if (slot >= 0)
        {
            // The kind is cleared before the slot is given up. In the other order a new owner
            // could store its kind in between and have it wiped to 0, and its callback would no
            // longer be recognised.
            callbackThreads[slot].kind.store (0);
            callbackThreads[slot].thread.store (nullptr);
        }
    }

private:
    // Stays -1 when the table was full; the destructor then has nothing to release.
    int slot = -1;

    JUCE_DECLARE_NON_COPYABLE (InsideCallbackScope)
};

// Takes a mask of CallbackKind bits. The search goes on past a slot of this thread with another
// kind, since nested scopes hold several: with kinds 1 and 2 open, a mask of 2 misses the first
// slot and matches the second. Other threads may change their slots meanwhile, but none of them
// writes this thread's id.
bool isInsideCallback (int kinds) noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    for (const auto& t : callbackThreads)
        if (t.thread.load() == id && (t.kind.load() & kinds) != 0)
            return true;

    return false;
}

// Raises the script error for a method that would change a list the player
// holds for the callback this thread is in.
void refuseInside (int kinds, const char* method)
{
    // Throws a string such as "reset can't be called inside a record callback". The lambdas call
    // this before the method, so nothing has been changed when the error is raised. C++ code that
    // calls a method directly skips the check.
    if (isInsideCallback (kinds))
        throw juce::String (juce::String (method) + " can't be called inside a "
                            + ((kinds & insideRecord) != 0 ? "record" : "playback") + " callback");
}

// The events of the message holders in the list, in order (others skipped;
// a value that is not an array is an empty list).
juce::Array<VantorEvent> collectEvents (const var& list)
{
    juce::Array<VantorEvent> events;

    if (auto* a = list.getArray())
    {
        // Room for the whole list, so adding never reallocates; skipped entries merely leave some
        // of it unused.
        events.ensureStorageAllocated (a->size());

        for (const auto& v : *a)
            if (auto* holder = ScriptingMessageHolder::fromVar (v))
                events.add (holder->getMessageCopy());
    }

    return events;
}

var rectanglesToVar (const juce::RectangleList<float>& list)
{
    juce::Array<var> result;
    result.ensureStorageAllocated (list.getNumRectangles());

    for (const auto& r : list)
        result.add (ApiHelpers::getVarRectangle (r));

    return var (result);
}

// Queues a copy of the holder's call with the object as the one argument; the
// job runs on the script thread, where the object is released, and does
// nothing once it has gone.
void queueCallWithObject (ProcessorWithScriptingContent* sp, const WeakCallbackHolder& holder, ConstScriptingObject* object)
{
    // The pool is asked for only if it has been built already, so a notification that arrives
    // early doesn't create it; the call is dropped without an error.
    auto* mc = sp != nullptr ? sp->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    auto* jp = dynamic_cast<JavascriptProcessor*> (sp);

    if (pool == nullptr || jp == nullptr || ! holder.hasFunction())
        return;

    // Shared, because the job's function object may be copied; the copies then use one holder. It
    // is separate from the caller's holder, which may be replaced or cleared before the job runs.
    auto job = std::make_shared<WeakCallbackHolder> (holder);
    // A weak reference, so that a queued job neither keeps the object alive nor reaches a deleted
    // one.
    juce::WeakReference<ConstScriptingObject> weak (object);

    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, jp, [job, weak] (JavascriptProcessor&)
    {
        auto* o = weak.get();

        // Tested again when the job runs, since the object, the engine or the function may have
        // gone while it waited. That is an ordinary end, so it reports success and no script
        // error.
        if (o == nullptr || ! job->hasEngine() || ! job->hasFunction())
            return juce::Result::ok();

        // The var holds a counted reference, so the object can't be deleted while the script
        // function is using it.
        const var arg (o);
        return job->callSync (&arg, 1);
    });
}
} // namespace

//==============================================================================
// The playback callback: a playback listener of the player.
class ScriptedMidiPlayer::PlaybackUpdater : public PooledUIUpdater::SimpleTimer,
                                            public MidiPlayer::PlaybackListener
{
public:
    // The function is called with two arguments, the timestamp and the play state. Without a
    // script processor or main controller the timer base gets a null updater.
    PlaybackUpdater (ScriptedMidiPlayer& p, const var& f, bool isSynchronous)
        : SimpleTimer (p.getScriptProcessor() != nullptr && p.getScriptProcessor()->getScriptMainController() != nullptr
                           ? p.getScriptProcessor()->getScriptMainController()->getGlobalUIUpdater()
                           : nullptr,
                       false),
          synchronous (isSynchronous),
          callback (p.getScriptProcessor(), &p, f, 2)
    {
        callback.incRefCount();
        callback.setThisObjectRefCounted (&p);
        callback.setSourceName (&p, "onPlaybackChange");

        if (auto* player = p.getPlayer())
        {
            // The local variable hides the member of the same name, hence this->. The callback is
            // fully set up before the listener is added, because the player may call
            // playbackChanged from then on.
            this->player = player;
            player->addPlaybackListener (this);
        }

        // The timer serves the asynchronous mode alone; a synchronous callback is run by
        // playbackChanged itself.
        if (! synchronous)
            start();
    }

    ~PlaybackUpdater() override
    {
        // A tick that is running is waited for; the listener list's removal
        // waits for a state change that is calling listeners.
        detachFromUpdater();

        // Null once the player has been deleted, and then there is no list left to leave.
        if (auto* p = player.get())
            p->removePlaybackListener (this);
    }

    void playbackChanged (int timestamp, int playState) override
    {
        // The synchronous mode runs the function on the thread that reports the change, so it sees
        // every change, while the other mode may merge several into one call.
        if (synchronous)
        {
            var args[2] = { var (timestamp), var (playState) };
            // While this scope is open, a setPlaybackCallback from the script function raises an
            // error. Without it the call would delete this object and the callback being run.
            const InsideCallbackScope inside (insidePlayback);
            callback.callSync (args, 2);
            return;
        }

        // One word, so that the tick never pairs a timestamp with another
        // change's state; the latest change wins.
        latest.store ((std::uint64_t) (std::uint32_t) timestamp << 32 | (std::uint32_t) playState);
        // Set after the value, so a tick that sees the flag finds this change or a newer one,
        // never an older one.
        pending.store (true);
    }

    void timerCallback() override
    {
        // The flag is taken down before the value is read. A change that arrives in between raises
        // it again, so its value may be delivered twice but can't be lost.
        if (! pending.exchange (false))
            return;

        // Undoes the packing of playbackChanged: timestamp 480 with state 1 was stored as 480 *
        // 2^32 + 1, and the shift gives 480, the low half 1. The casts through 32-bit unsigned
        // keep the sign of a negative timestamp from spilling into the other half.
        const auto packed = latest.load();
        var args[2] = { var ((int) (std::uint32_t) (packed >> 32)), var ((int) (std::uint32_t) packed) };
        callback.callAsync (args, 2);
    }

private:
    std::atomic<bool> pending { false };
    // Timestamp in the upper 32 bits, play state in the lower 32.
    std::atomic<std::uint64_t> latest { 0 };
    const bool synchronous;
    WeakCallbackHolder callback;
    // Weak, because the player may be deleted before this listener.
    juce::WeakReference<MidiPlayer> player;
};

//==============================================================================
// The record callback: runs the function over each recorded event on the
// audio thread, through one message holder made with the processor.
class ScriptedMidiPlayer::ScriptEventRecordProcessor : public MidiPlayer::EventRecordProcessor
{
public:
    ScriptEventRecordProcessor (ScriptedMidiPlayer& p, const var& f)
        : recordCallback (p.getScriptProcessor(), &p, f, 1)
    {
        player = p.getPlayer();
        recordCallback.incRefCount();
        recordCallback.setThisObjectRefCounted (&p);
        recordCallback.setSourceName (&p, "onRecordEvent");

        // One holder serves all recorded events, so the audio thread needn't make one per event. A
        // script that keeps a reference to it will find a later event inside; it has to copy what
        // it wants to keep.
        messageHolder = new ScriptingMessageHolder (p.getScriptProcessor());
        // This reference owns the holder; the raw pointer is a shortcut to the same object.
        messageHolderValue = var (messageHolder);

        // Registered last: the audio thread may call it from now on.
        if (auto* pl = player.get())
            pl->addEventRecordProcessor (this);
    }

    ~ScriptEventRecordProcessor() override
    {
        // The removal waits for an audio thread inside the walk, so nothing
        // below is in use once it returns.
        if (auto* pl = player.get())
            pl->removeEventRecordProcessor (this);
    }

    void processRecordedEvent (VantorEvent& e) override
    {
        // Without a function or an engine the event stays as it was recorded.
        if (! recordCallback.hasFunction() || ! recordCallback.hasEngine())
            return;

        // The event goes in, the script function edits the holder, and the content is copied back
        // over the event. The function's return value isn't looked at: whatever the holder
        // contains after the call is what gets recorded.
        messageHolder->setMessage (e);
        // Makes the methods that change the sequence list, and setRecordEventCallback, raise an
        // error if the function calls them during this event.
        const InsideCallbackScope inside (insideRecord);
        recordCallback.callSync (&messageHolderValue, 1);
        e = messageHolder->getMessageCopy();
    }

private:
    WeakCallbackHolder recordCallback;
    var messageHolderValue;
    // Not owned; valid as long as messageHolderValue, which nothing reassigns after the
    // constructor.
    ScriptingMessageHolder* messageHolder = nullptr;
    juce::WeakReference<MidiPlayer> player;
};

//==============================================================================
ScriptedMidiPlayer::RepaintTimer::RepaintTimer (ScriptedMidiPlayer& p)
    : SimpleTimer (p.getScriptProcessor() != nullptr && p.getScriptProcessor()->getScriptMainController() != nullptr
                       ? p.getScriptProcessor()->getScriptMainController()->getGlobalUIUpdater()
                       : nullptr,
                   false),
      parent (p)
{
}

void ScriptedMidiPlayer::RepaintTimer::timerCallback()
{
    // The flag is tested as well as the timer being stopped, so a tick already on its way when the
    // script switches repainting off has no effect.
    if (! parent.repaintOnPlaybackChange.load())
        return;

    const auto position = parent.getPlaybackPosition();
    // Stores the new position and fetches the previous one in one step. A player that stands still
    // gives equal values and costs no repaint.
    const auto last = parent.lastPlaybackPosition.exchange (position);

    if (position != last || std::isnan (position))
        parent.repaintPanel();
}

//==============================================================================
ScriptedMidiPlayer::ScriptedMidiPlayer (ProcessorWithScriptingContent* owner, MidiPlayer* p)
    : MidiPlayerBaseType (p),
      ConstScriptingObject (owner, 0),
      updateCallback (owner, this, {}, 1),
      repaintTimer (*this)
{
    using S = ScriptedMidiPlayer;

    // All entries follow one pattern: a lambda without captures gets the object, converts the
    // arguments and calls the method of that name. Entries for methods without a result set
    // undefined. Where refuseInside appears, it has to stay in front of the call.
    addFunction0 ("getPlaybackPosition", [] (var& r, ApiClass* o) { r = self (o).getPlaybackPosition(); });
    // Passed raw, so that the method itself decides about NaN and infinity.
    addFunction1 ("setPlaybackPosition", [] (var& r, ApiClass* o, var a) { self (o).setPlaybackPosition (rawNumber (a, 0.0)); r = var::undefined(); });
    addFunction1 ("getNoteRectangleList", [] (var& r, ApiClass* o, var a) { r = self (o).getNoteRectangleList (a); });
    addFunction1 ("connectToPanel", [] (var& r, ApiClass* o, var a) { self (o).connectToPanel (a); r = var::undefined(); });
    addFunction1 ("setRepaintOnPositionChange", [] (var& r, ApiClass* o, var a) { self (o).setRepaintOnPositionChange (toBool (a)); r = var::undefined(); });
    addFunction0 ("getEventList", [] (var& r, ApiClass* o) { r = self (o).getEventList(); });
    addFunction1 ("getEventListFromSequence", [] (var& r, ApiClass* o, var a) { r = self (o).getEventListFromSequence (toInt (a)); });
    // The guard sits here and not in the method, so each script name that leads to a change of the
    // sequences needs its own. flushMessageList calls flushMessageListToSequence in C++ and would
    // not meet the guard of that entry.
    addFunction1 ("flushMessageList", [] (var& r, ApiClass* o, var a) { refuseInside (insideRecord, "flushMessageList"); self (o).flushMessageList (a); r = var::undefined(); });
    addFunction2 ("flushMessageListToSequence", [] (var& r, ApiClass* o, var a, var b) { refuseInside (insideRecord, "flushMessageListToSequence"); self (o).flushMessageListToSequence (a, toInt (b)); r = var::undefined(); });
    addFunction0 ("reset", [] (var& r, ApiClass* o) { refuseInside (insideRecord, "reset"); self (o).reset(); r = var::undefined(); });
    addFunction0 ("undo", [] (var& r, ApiClass* o) { refuseInside (insideRecord, "undo"); self (o).undo(); r = var::undefined(); });
    addFunction0 ("redo", [] (var& r, ApiClass* o) { refuseInside (insideRecord, "redo"); self (o).redo(); r = var::undefined(); });
    addFunction1 ("play", [] (var& r, ApiClass* o, var a) { r = self (o).play (toInt (a)); });
    addFunction2 ("convertEventListToNoteRectangles", [] (var& r, ApiClass* o, var a, var b) { r = self (o).convertEventListToNoteRectangles (a, b); });
    addFunction1 ("stop", [] (var& r, ApiClass* o, var a) { r = self (o).stop (toInt (a)); });
    addFunction1 ("record", [] (var& r, ApiClass* o, var a) { r = self (o).record (toInt (a)); });
    addFunction3 ("setFile", [] (var& r, ApiClass* o, var a, var b, var c) { refuseInside (insideRecord, "setFile"); r = self (o).setFile (a, toBool (b), toBool (c)); });
    addFunction2 ("saveAsMidiFile", [] (var& r, ApiClass* o, var a, var b) { r = self (o).saveAsMidiFile (a, toInt (b)); });
    addFunction0 ("getMidiFileList", [] (var& r, ApiClass* o) { r = self (o).getMidiFileList(); });
    addFunction1 ("setTrack", [] (var& r, ApiClass* o, var a) { self (o).setTrack (toInt (a)); r = var::undefined(); });
    addFunction1 ("setSequence", [] (var& r, ApiClass* o, var a) { self (o).setSequence (toInt (a)); r = var::undefined(); });
    addFunction0 ("isEmpty", [] (var& r, ApiClass* o) { r = self (o).isEmpty(); });
    addFunction3 ("create", [] (var& r, ApiClass* o, var a, var b, var c) { refuseInside (insideRecord, "create"); self (o).create (rawNumber (a, 0.0), rawNumber (b, 0.0), rawNumber (c, 0.0)); r = var::undefined(); });
    addFunction0 ("getNumTracks", [] (var& r, ApiClass* o) { r = self (o).getNumTracks(); });
    addFunction0 ("getNumSequences", [] (var& r, ApiClass* o) { r = self (o).getNumSequences(); });
    addFunction0 ("getPlayState", [] (var& r, ApiClass* o) { r = self (o).getPlayState(); });
    addFunction0 ("getTimeSignature", [] (var& r, ApiClass* o) { r = self (o).getTimeSignature(); });
    addFunction1 ("setTimeSignature", [] (var& r, ApiClass* o, var a) { r = self (o).setTimeSignature (a); });
    addFunction1 ("getTimeSignatureFromSequence", [] (var& r, ApiClass* o, var a) { r = self (o).getTimeSignatureFromSequence (toInt (a)); });
    addFunction2 ("setTimeSignatureToSequence", [] (var& r, ApiClass* o, var a, var b) { r = self (o).setTimeSignatureToSequence (toInt (a), b); });
    addFunction1 ("setSyncToMasterClock", [] (var& r, ApiClass* o, var a) { self (o).setSyncToMasterClock (toBool (a)); r = var::undefined(); });
    addFunction1 ("setUseTimestampInTicks", [] (var& r, ApiClass* o, var a) { self (o).setUseTimestampInTicks (toBool (a)); r = var::undefined(); });
    // A static value that needs neither the object nor a player.
    addFunction0 ("getTicksPerQuarter", [] (var& r, ApiClass*) { r = S::getTicksPerQuarter(); });
    addFunction0 ("getLastPlayedNotePosition", [] (var& r, ApiClass* o) { r = self (o).getLastPlayedNotePosition(); });
    addFunction1 ("setAutomationHandlerConsumesControllerEvents", [] (var& r, ApiClass* o, var a) { self (o).setAutomationHandlerConsumesControllerEvents (toBool (a)); r = var::undefined(); });
    addFunction1 ("setSequenceCallback", [] (var& r, ApiClass* o, var a) { self (o).setSequenceCallback (a); r = var::undefined(); });
    addFunction0 ("asMidiProcessor", [] (var& r, ApiClass* o) { r = self (o).asMidiProcessor(); });
    // NaN stands for a missing argument, so a call without a ratio is refused instead of being
    // read as a number.
    addFunction1 ("setGlobalPlaybackRatio", [] (var& r, ApiClass* o, var a) { self (o).setGlobalPlaybackRatio (rawNumber (a, std::numeric_limits<double>::quiet_NaN())); r = var::undefined(); });
    // Refused inside a playback callback only, as the record function doesn't run from the object
    // that this call deletes. The next entry is the mirror image.
    addFunction2 ("setPlaybackCallback", [] (var& r, ApiClass* o, var a, var b) { refuseInside (insidePlayback, "setPlaybackCallback"); self (o).setPlaybackCallback (a, b); r = var::undefined(); });
    addFunction1 ("setRecordEventCallback", [] (var& r, ApiClass* o, var a) { refuseInside (insideRecord, "setRecordEventCallback"); self (o).setRecordEventCallback (a); r = var::undefined(); });
    addFunction1 ("setUseGlobalUndoManager", [] (var& r, ApiClass* o, var a) { self (o).setUseGlobalUndoManager (toBool (a)); r = var::undefined(); });
    addFunction1 ("connectToMetronome", [] (var& r, ApiClass* o, var a) { self (o).connectToMetronome (a); r = var::undefined(); });
    addFunction1 ("isSequenceEmpty", [] (var& r, ApiClass* o, var a) { r = self (o).isSequenceEmpty (toInt (a)); });
    addFunction0 ("clearAllSequences", [] (var& r, ApiClass* o) { refuseInside (insideRecord, "clearAllSequences"); self (o).clearAllSequences(); r = var::undefined(); });

    // Last: the player may tell the object of its sequences from now on.
    attachToPlayer();
}

ScriptedMidiPlayer::~ScriptedMidiPlayer()
{
    // No notification reaches the members below once this returns.
    detachFromPlayer();
    // The timer holds a plain reference to this object and reads its members, so it has to leave
    // the updater before they are destroyed.
    repaintTimer.detach();
    // Both are destroyed here, explicitly, because their destructors wait for calls in progress,
    // and those calls may still use this object.
    recordEventProcessor.reset();
    playbackUpdater.reset();

    const juce::ScopedLock sl (callbackLock);
    updateCallback.clear();
}

//==============================================================================
VantorMidiSequence::Ptr ScriptedMidiPlayer::getCurrentSequence() const
{
    // Returned as a counted pointer, so the caller can go on using the sequence even if the player
    // drops it meanwhile.
    auto* p = getPlayer();
    return p != nullptr ? p->getCurrentSequence() : nullptr;
}

// The index counts from 1. Callers have to test for null, which also stands for a player that has
// gone.
VantorMidiSequence::Ptr ScriptedMidiPlayer::getSequence (int indexOneBased) const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getSequenceWithIndex (indexOneBased) : nullptr;
}

double ScriptedMidiPlayer::getTempoOrDefault() const
{
    auto* p = getPlayer();
    const auto bpm = p != nullptr ? p->getMainController()->getBpm() : 0.0;
    // A tempo of 0, a negative one, NaN or a missing player gives 120, so timestamp conversion has
    // a usable tempo to work with.
    return std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0;
}

juce::String ScriptedMidiPlayer::getValueText() const
{
    if (getCurrentSequence() == nullptr)
        return {};

    // Two decimals: a position of 0.256 is shown as 0.26. Without a sequence the text is empty,
    // which tells it apart from position 0.
    return juce::String (getPlaybackPosition(), 2);
}

//==============================================================================
void ScriptedMidiPlayer::sequenceLoaded (VantorMidiSequence::Ptr)
{
    callSequenceCallback();
}

void ScriptedMidiPlayer::sequencesCleared()
{
    callSequenceCallback();
    // Repaints a connected panel even if setRepaintOnPositionChange is off, since that flag is
    // tested by the timer and not by repaintPanel.
    repaintPanel();
}

void ScriptedMidiPlayer::callSequenceCallback()
{
    // Copied under the lock (the script thread may replace it), queued
    // outside it: a job may run at once on the script thread.
    std::unique_ptr<WeakCallbackHolder> copy;

    {
        const juce::ScopedLock sl (callbackLock);

        if (updateCallback.hasFunction())
            copy = std::make_unique<WeakCallbackHolder> (updateCallback);
    }

    // The object itself is the function's argument, so the script can query the new state through
    // it.
    if (copy != nullptr)
        queueCallWithObject (getScriptProcessor(), *copy, this);
}

void ScriptedMidiPlayer::repaintPanel()
{
    juce::WeakReference<ConstScriptingObject> panel;

    {
        // The spin lock covers just the copy of the weak reference. The repaint runs after it is
        // released, so other threads never spin while a panel works.
        const juce::SpinLock::ScopedLockType sl (panelLock);
        panel = connectedPanel;
    }

    // Null if no panel was connected or the panel has been deleted; then nothing happens.
    if (auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (panel.get()))
        p->repaintOrDefer();
}

//==============================================================================
double ScriptedMidiPlayer::getPlaybackPosition() const
{
    auto* p = getPlayer();

    if (p == nullptr || getCurrentSequence() == nullptr)
        return 0.0;

    // Drops whole passes: 2.25 becomes 0.25 and exactly 1.0 becomes 0.0. An infinite position
    // turns into NaN in fmod and ends as 0.0 in the next line.
    const auto position = std::fmod (p->getPlaybackPosition(), 1.0);
    return std::isfinite (position) ? position : 0.0;
}

void ScriptedMidiPlayer::setPlaybackPosition (double newPosition)
{
    auto* p = getPlayer();

    if (p == nullptr || getCurrentSequence() == nullptr)
        return;

    // NaN would pass a clamp as NaN.
    const auto position = std::isnan (newPosition) ? 0.0 : juce::jlimit (0.0, 1.0, newPosition);
    // With the clamp above, -0.5 arrives as 0.0, and 1.5 or infinity as 1.0. The change is sent
    // synchronously, unlike those of setTrack and setSequence.
    p->setAttribute (MidiPlayer::CurrentPosition, (float) position, dispatch::sendNotificationSync);
}

juce::var ScriptedMidiPlayer::getNoteRectangleList (const juce::var& targetBounds) const
{
    auto s = getCurrentSequence();

    // An empty array rather than undefined, so a script can loop over the result without a test.
    if (s == nullptr)
        return var (juce::Array<var>());

    return rectanglesToVar (s->getRectangleList (ApiHelpers::getRectangleFromVar (targetBounds)));
}

void ScriptedMidiPlayer::connectToPanel (const juce::var& panel)
{
    // Anything that isn't a panel is ignored and leaves an earlier connection in place.
    if (auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (panel.getObject()))
    {
        const juce::SpinLock::ScopedLockType sl (panelLock);
        connectedPanel = p;
    }
}

void ScriptedMidiPlayer::setRepaintOnPositionChange (bool shouldRepaintPanel)
{
    // The exchange answers with the old setting, so repeating the same value neither restarts the
    // timer nor raises the counter of starts.
    if (repaintOnPlaybackChange.exchange (shouldRepaintPanel) == shouldRepaintPanel)
        return;

    if (shouldRepaintPanel)
    {
        numRepaintTimerStarts.fetch_add (1);
        repaintTimer.start();
    }
    else
    {
        repaintTimer.stop();
    }
}

juce::var ScriptedMidiPlayer::getEventListFromSequence (int sequenceIndexOneBased) const
{
    juce::Array<var> result;
    auto* p = getPlayer();
    auto s = getSequence (sequenceIndexOneBased);

    if (p == nullptr || s == nullptr)
        return var (result);

    // Writes this object's timestamp format into the player's own sequence before reading, so the
    // events come out in the unit the script has chosen. The method is const, yet the sequence is
    // changed by it.
    s->setTimestampFormat (getTimestampFormat());
    const auto events = s->getEventList (p->getSampleRate(), getTempoOrDefault());
    result.ensureStorageAllocated (events.size());

    for (const auto& e : events)
    {
        // A new holder for each event, so a script can edit them one by one. The edits reach the
        // sequence when the list is handed to flushMessageList.
        auto* holder = new ScriptingMessageHolder (getScriptProcessor());
        holder->setMessage (e);
        result.add (var (holder));
    }

    return var (result);
}

void ScriptedMidiPlayer::flushMessageList (const juce::var& messageList)
{
    // The attribute is stored as a float and counts sequences from 1, as getSequence expects.
    if (auto* p = getPlayer())
        flushMessageListToSequence (messageList, (int) p->getAttribute (MidiPlayer::CurrentSequence));
}

void ScriptedMidiPlayer::flushMessageListToSequence (const juce::var& messageList, int sequenceIndexOneBased)
{
    auto* p = getPlayer();
    auto s = getSequence (sequenceIndexOneBased);

    if (p == nullptr || s == nullptr)
        return;

    // The same format goes to the sequence and to the edit, so that the list is read in the unit
    // getEventListFromSequence wrote it in.
    s->setTimestampFormat (getTimestampFormat());
    // A value that isn't an array isn't refused here: it goes to the player as an edit with no
    // events.
    p->applyEdit (collectEvents (messageList), getTimestampFormat(), sequenceIndexOneBased);
}

void ScriptedMidiPlayer::reset()
{
    if (auto* p = getPlayer(); p != nullptr && getCurrentSequence() != nullptr)
        p->resetCurrentSequence();
}

void ScriptedMidiPlayer::undo()
{
    // Needs a player, a current sequence and an undo manager; if one is missing, the call does
    // nothing. The manager is asked for at each call, so a switch through setUseGlobalUndoManager
    // needs no further step here.
    if (auto* p = getPlayer(); p != nullptr && getCurrentSequence() != nullptr)
        if (auto* um = p->getUndoManager())
            ControlUndoManager::undo (um);
}

void ScriptedMidiPlayer::redo()
{
    if (auto* p = getPlayer(); p != nullptr && getCurrentSequence() != nullptr)
        if (auto* um = p->getUndoManager())
            ControlUndoManager::redo (um);
}

bool ScriptedMidiPlayer::play (int timestamp)
{
    auto* p = getPlayer();
    return p != nullptr && p->play (timestamp);
}

juce::var ScriptedMidiPlayer::convertEventListToNoteRectangles (const juce::var& eventList, const juce::var& targetBounds) const
{
    // Undefined for a wrong argument, whereas an empty list gives an array.
    if (! eventList.isArray())
        return var::undefined();

    // Without a current sequence the list's timestamps are samples.
    auto current = getCurrentSequence();
    const auto format = current != nullptr ? current->getTimestampFormat() : (int) VantorMidiSequence::Samples;

    // A scratch sequence that is released when the method returns, so the player's sequences and
    // its undo history stay out of it. The same format is given to the sequence and to the events,
    // with a fixed tempo of 120 and a sample rate of 44100.
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    s->setTimestampFormat (format);
    s->createEmptyTrack();
    s->setEvents (collectEvents (eventList), 120.0, 44100.0, format);

    return rectanglesToVar (s->getRectangleList (ApiHelpers::getRectangleFromVar (targetBounds)));
}

bool ScriptedMidiPlayer::stop (int timestamp)
{
    auto* p = getPlayer();
    return p != nullptr && p->stop (timestamp);
}

bool ScriptedMidiPlayer::record (int timestamp)
{
    if (auto* p = getPlayer())
        p->record (timestamp);

    return false;
}

bool ScriptedMidiPlayer::setFile (const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return false;

    // Happens before the name is looked at, so clearing takes effect even when no file follows: an
    // empty name with this flag on is a way to empty the player.
    if (clearExistingSequences)
        p->clearSequences (false);

    juce::String name;

    // A string is used as it stands, a file object by its full path. Any other value leaves the
    // name empty and is handled like an empty string.
    if (fileName.isString())
        name = fileName.toString();
    else if (auto* f = dynamic_cast<ScriptFile*> (fileName.getObject()))
        name = f->getFile().getFullPathName();

    if (name.isEmpty())
    {
        // Nothing was loaded, so no attribute changes that would inform the listeners; the update
        // is sent by hand.
        if (selectNewSequence)
            p->sendSequenceUpdateMessage (dispatch::sendNotificationAsync);

        return true;
    }

    const PoolReference reference (p->getMainController(), name, FileHandlerBase::MidiFiles);
    p->loadMidiFile (reference);

    // Sequences count from 1, so the count is the index of the last one: if two were there and the
    // file adds one, 3 is selected.
    if (selectNewSequence)
        p->setAttribute (MidiPlayer::CurrentSequence, (float) p->getNumSequences(), dispatch::sendNotificationAsync);

    // Tells whether the name led to a valid reference. The outcome of the load itself isn't part
    // of the answer.
    return reference.isValid();
}

bool ScriptedMidiPlayer::saveAsMidiFile (const juce::var& file, int trackIndex)
{
    auto* p = getPlayer();
    juce::String name;

    if (file.isString())
        name = file.toString();
    else if (auto* f = dynamic_cast<ScriptFile*> (file.getObject()))
        name = f->getFile().getFullPathName();

    // An argument that is neither a string nor a file object leaves the name empty and so gives
    // false.
    return p != nullptr && name.isNotEmpty() && p->saveAsMidiFile (name, trackIndex);
}

juce::var ScriptedMidiPlayer::getMidiFileList() const
{
    juce::Array<var> result;
    auto* sp = getScriptProcessor();
    auto* mc = sp != nullptr ? sp->getScriptMainController() : nullptr;
    auto* handler = mc != nullptr ? mc->getProjectHandler() : nullptr;

    // Each link of the chain may be null, and the script then gets an empty array.
    if (auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr)
        for (const auto& r : pools->getMidiFilePool().getListOfAllReferences())
            result.add (r.getReferenceString());

    return var (result);
}

void ScriptedMidiPlayer::setTrack (int trackIndex)
{
    // The index isn't checked here; it is passed on as a float, the type attributes have.
    if (auto* p = getPlayer())
        p->setAttribute (MidiPlayer::CurrentTrack, (float) trackIndex, dispatch::sendNotificationAsync);
}

void ScriptedMidiPlayer::setSequence (int sequenceIndex)
{
    if (auto* p = getPlayer())
        p->setAttribute (MidiPlayer::CurrentSequence, (float) sequenceIndex, dispatch::sendNotificationAsync);
}

void ScriptedMidiPlayer::create (double nominator, double denominator, double barLength)
{
    auto* p = getPlayer();

    // A metre of 0 or one that is not finite would make an infinite length.
    if (p == nullptr || ! isPositiveFinite (nominator) || ! isPositiveFinite (denominator) || ! std::isfinite (barLength))
        return;

    // Counted, so the sequence is released by itself if the player doesn't keep it.
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    VantorMidiSequence::TimeSignature sig;
    sig.numBars = barLength;
    sig.nominator = nominator;
    sig.denominator = denominator;
    sig.bpm = 120.0;
    // The loop range 0 to 1 is also what setTimeSignatureToSequence uses when the script names
    // none.
    sig.loopStart = 0.0;
    sig.loopEnd = 1.0;
    s->setLengthFromTimeSignature (sig);
    s->createEmptyTrack();
    p->addSequence (s, true);
}

int ScriptedMidiPlayer::getNumTracks() const
{
    auto s = getCurrentSequence();
    return s != nullptr ? s->getNumTracks() : 0;
}

int ScriptedMidiPlayer::getNumSequences() const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getNumSequences() : 0;
}

int ScriptedMidiPlayer::getPlayState() const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getPlayState() : 0;
}

juce::var ScriptedMidiPlayer::getTimeSignatureFromSequence (int index) const
{
    auto s = getSequence (index);

    if (s == nullptr)
        return var::undefined();

    return s->getTimeSignature().getAsJSON();
}

bool ScriptedMidiPlayer::setTimeSignatureToSequence (int index, const juce::var& timeSignatureObject)
{
    auto s = getSequence (index);

    if (s == nullptr)
        return false;

    // Reads one property. If the argument isn't an object, or the property is missing or
    // undefined, the default is used; NaN and infinity come through for the checks below.
    auto read = [&timeSignatureObject] (const char* name, double defaultValue)
    {
        if (auto* o = timeSignatureObject.getDynamicObject(); o != nullptr && o->hasProperty (name))
            return rawNumber (o->getProperty (name), defaultValue);

        return defaultValue;
    };

    // The default 0 makes the first three properties compulsory, because the check below refuses
    // it. The loop points have usable defaults: with nominator 3, denominator 4 and 2 bars alone,
    // the loop runs from 0 to 1.
    const auto nominator = read ("Nominator", 0.0);
    const auto denominator = read ("Denominator", 0.0);
    const auto numBars = read ("NumBars", 0.0);
    const auto loopStart = read ("LoopStart", 0.0);
    const auto loopEnd = read ("LoopEnd", 1.0);

    // All checks come before the sequence is touched, so a refused object leaves it as it was.
    if (! isPositiveFinite (numBars) || ! isPositiveFinite (nominator) || ! isPositiveFinite (denominator))
        return false;

    VantorMidiSequence::TimeSignature sig;
    sig.numBars = numBars;
    sig.nominator = nominator;
    sig.denominator = denominator;
    sig.bpm = 120.0;
    sig.loopStart = std::isfinite (loopStart) ? loopStart : 0.0;
    // The end can't lie before a finite start: start 0.5 with end 0.25 gives 0.5 for both. An end
    // that isn't finite becomes 1.0.
    sig.loopEnd = std::isfinite (loopEnd) ? juce::jmax (loopEnd, sig.loopStart.get()) : 1.0;
    s->setLengthFromTimeSignature (sig);
    return true;
}

void ScriptedMidiPlayer::setSyncToMasterClock (bool shouldSyncToMasterClock)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    // Switching on is ignored while the master clock's grid is disabled; switching off isn't tied
    // to the grid.
    if (shouldSyncToMasterClock && ! p->getMainController()->getMasterClock().isGridEnabled())
        return;

    // Stops at timestamp 0 whether or not the flag changed.
    p->setSyncToMasterClock (shouldSyncToMasterClock);
}

juce::var ScriptedMidiPlayer::getLastPlayedNotePosition() const
{
    auto* p = getPlayer();

    // -1 means that nothing is playing, or that there is no player. While the player runs without
    // a sequence the answer is 0.
    if (p == nullptr || p->getPlayState() == MidiPlayer::Stop)
        return -1;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return 0;

    return s->getLastPlayedNotePosition();
}

void ScriptedMidiPlayer::setAutomationHandlerConsumesControllerEvents (bool shouldBeEnabled)
{
    if (auto* p = getPlayer())
        p->setAutomationHandlerConsumesControllerEvents (shouldBeEnabled);
}

void ScriptedMidiPlayer::setSequenceCallback (const juce::var& updateFunction)
{
    // Something that isn't a function is ignored, and the earlier callback stays.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (updateFunction.getObject()) == nullptr)
        return;

    // Prepared in full before the lock is taken, so the lock covers no more than the swap. The old
    // callback ends up in this local and is destroyed after the lock has been released.
    WeakCallbackHolder replacement (getScriptProcessor(), this, updateFunction, 1);
    replacement.incRefCount();
    replacement.setSourceName (this, "onMidiSequenceUpdate");

    {
        const juce::ScopedLock sl (callbackLock);
        std::swap (updateCallback, replacement);
    }

    // The new function is called once without waiting for a change, so the script can set itself
    // up from the present state.
    callSequenceCallback();
}

juce::var ScriptedMidiPlayer::asMidiProcessor()
{
    auto* p = getPlayer();

    if (p == nullptr)
        return var::undefined();

    // A new wrapper at each call, so two results are different script objects for the same player.
    return var (new ScriptingMidiProcessor (getScriptProcessor(), p));
}

void ScriptedMidiPlayer::setGlobalPlaybackRatio (double globalRatio)
{
    // A ratio of 0 would divide by zero where a note-off is placed.
    if (! isPositiveFinite (globalRatio))
        return;

    if (auto* sp = getScriptProcessor())
        if (auto* mc = sp->getScriptMainController())
            mc->setGlobalMidiPlaybackRatio (globalRatio);
}

void ScriptedMidiPlayer::setPlaybackCallback (const juce::var& playbackCallback, const juce::var& synchronous)
{
    // The old updater goes whatever the argument is, so passing something that isn't a function
    // removes the callback. It goes before the new one is made; otherwise both would be registered
    // with the player for a moment.
    playbackUpdater.reset();

    const auto isSync = ApiHelpers::getDispatchType (synchronous, false) == dispatch::sendNotificationSync;

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (playbackCallback.getObject()) != nullptr)
        playbackUpdater = std::make_unique<PlaybackUpdater> (*this, playbackCallback, isSync);
}

void ScriptedMidiPlayer::setRecordEventCallback (const juce::var& recordEventCallback)
{
    // Without a player no processor is made: it would never run.
    if (getPlayer() == nullptr || dynamic_cast<WeakCallbackHolder::CallableObject*> (recordEventCallback.getObject()) == nullptr)
        return;

    // The old processor leaves the player (waiting for an audio thread that
    // walks the list) before it goes.
    recordEventProcessor.reset();
    // The reset above can't be folded into this assignment: the new processor registers itself
    // while it is being made, so an event could run through both functions.
    recordEventProcessor = std::make_unique<ScriptEventRecordProcessor> (*this, recordEventCallback);
}

void ScriptedMidiPlayer::setUseGlobalUndoManager (bool shouldUseGlobalUndoManager)
{
    // False passes null, which takes the global manager away from the player again.
    if (auto* p = getPlayer())
        p->setExternalUndoManager (shouldUseGlobalUndoManager ? p->getMainController()->getControlUndoManager() : nullptr);
}

void ScriptedMidiPlayer::connectToMetronome (const juce::var& metronome)
{
    if (! metronome.isString())
        return;

    auto* sp = getScriptProcessor();
    auto* mc = sp != nullptr ? sp->getScriptMainController() : nullptr;
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return;

    // The name may belong to another kind of processor; the cast then gives null and the call does
    // nothing.
    if (auto* m = dynamic_cast<MidiMetronome*> (Processor::findProcessorWithId (root, metronome.toString())))
    {
        m->connectToPlayer (getPlayer());
        m->sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
    }
}

bool ScriptedMidiPlayer::isSequenceEmpty (int indexOneBased) const
{
    auto s = getSequence (indexOneBased);
    // A sequence that doesn't exist counts as empty.
    return s == nullptr || s->getNumEvents() == 0;
}

void ScriptedMidiPlayer::clearAllSequences()
{
    // The listeners hear of it from the player's next tick on the message
    // thread (no current sequence: sequencesCleared).
    if (auto* p = getPlayer())
    {
        p->clearSequences (false);
        p->sendSequenceUpdateMessage (dispatch::sendNotificationAsync);
    }
}

} // namespace ScriptingObjects
} // namespace vantor
