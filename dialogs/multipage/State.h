#pragma once

// State: the model behind every multi-page dialog, shared by the dialogs,
// popups and script objects that show or edit one description. It holds
//  - the value store (ValueStore.h; "state" in the dialog script) and the
//    index of the page on display,
//  - the assets of the description (Asset.h) and their look-ups,
//  - the dialogs that show it (Dialog.h),
//  - a queue of jobs (Job.h) run one after another on its own thread,
//    "Tasks", with the share of the queue already run,
//  - the event log (EventLog.h) that every part of the framework writes to,
//  - the dialog script engine (one juce::JavascriptEngine per state) with
//    "Console", "document" and "state", the host's named callbacks and the
//    scripts' global event listeners.
//
// Names that other descriptions of this class use: bindCallback is
// setCustomCallback, navigateOnFinish is navigateWhenJobsDone,
// onJobsFinished is onAllJobsFinished, eventLogger is eventLog,
// currentRootDirectory is rootDirectory, loadAssetImage is loadImage.
//
// Jobs. addJob queues a job once (a finished job is not queued again until
// clear) and starts the job thread when it is idle. A pass runs the queue in
// order (jobs added meanwhile run in the same pass; one added at the front
// runs right after the running one); a failure ends the pass and the jobs
// behind it stay unrun. At the end the queue is emptied and
// onAllJobsFinished runs on the message thread.
//
// Stopping (reset, clear, stopJobs, the destructor): the thread's exit flag
// is raised, the running job's cancel hook is called and the caller waits
// until the thread has ended by itself; the thread is never killed. A
// stopped pass leaves the queue as it was; the next addJob runs it again
// from the first unfinished job. Called by a job on its own thread, or by
// code that a job handed to the message thread (callOnMessageThread) and
// waits for, the stop only raises the flag and calls the hook: the job ends
// after that code has returned.
//
// The state's lock (getLock) guards the job lists, the dialog list, the
// callback map, the asset list and the value store. It is held only for the read or write
// itself, never while a job, a script or a callback runs (a callback is
// copied under the lock and called outside it).
//
// The dialog script runs only on the message thread or on a thread that
// holds the message-manager lock: createJavascriptEngine throws a failed
// juce::Result anywhere else. A job that runs dialog script hands it to the
// message thread with callOnMessageThread, which fails "Aborted" when the
// job thread is stopped meanwhile.
//
// Threads: construction, reset, clear and destruction on the message thread
// or the plug-in's script thread (never on the job thread; the state is
// deleted on the message thread); addJob, logMessage, the value store,
// callCustomCallback, setCustomCallback and the asset look-ups from any
// thread but the audio thread; the dialog list, onAllJobsFinished and the
// script engine on the message thread.

#include "dialogs/multipage/Asset.h"
#include "dialogs/multipage/Dialog.h"
#include "dialogs/multipage/EventLog.h"
#include "dialogs/multipage/Job.h"
#include "dialogs/multipage/ValueStore.h"
#include "sampler/vlac/VlacArchiver.h"
#include "scripting/engine/debug/ApiProviderBase.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace vantor::multipage
{

class State : public juce::Thread,
              public ApiProviderBase::Holder,
              public juce::ReferenceCountedObject,
              public vlac::VlacArchiver::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<State>;
    using Job = multipage::Job;
    using CustomCallback = std::function<juce::var (const juce::var::NativeFunctionArgs&)>;

    State (const juce::var& description, const juce::File& rootDirectory);
    ~State() override;

    //==========================================================================
    // Stops the jobs, logs the clear command (type 0), clears, takes a deep
    // copy of the description's "GlobalState" (an empty store when it holds
    // no object), builds the assets from "Assets" and goes to page 0. The
    // script engine, the event log's listeners and the global event
    // listeners stay; "state" names the new store in the engine.
    void reset (const juce::var& description);

    // Stops the jobs and empties the queue and the finished jobs; calls
    // "onFinish" with (false, the value store); calls every dialog's finish
    // callback once (on the message thread); forgets the callbacks, the
    // dialogs, the current event group and the temporary files.
    void clear();

    //==========================================================================
    // The value store: the current store object (replaced by every reset).
    juce::var getGlobalState() const;
    ValueStore::Ptr getValueStore() const;

    // A new store with a deep copy of the object's properties (empty for a
    // value that holds no object) replaces the current one; writes still
    // on their way to the old store go nowhere. Nothing else changes. The
    // message thread or the plug-in's script thread.
    void replaceGlobalState (const juce::var& values = {});

    // Shortcuts through the current store (see ValueStore.h for threads).
    juce::var getValue (const juce::Identifier& id) const;
    void setValue (const juce::Identifier& id, const juce::var& value);

    juce::CriticalSection& getLock() const noexcept { return sharedLock->lock; }

    // -1 before the first page.
    std::atomic<int> currentPageIndex { 0 };

    //==========================================================================
    // Jobs (see the class comment). atFront puts the job right after the
    // running one (at the front when idle).
    void addJob (Job::Ptr job, bool atFront = false);

    // The queued, finished or last failed job made for an element with the
    // same non-empty "ID" (an element without an ID always gets a new job);
    // null when none. A failed job with an ID is kept for this until it is
    // queued again or the state is cleared (a page built again shows the
    // failure); an ID-less one is not kept.
    Job::Ptr getJob (const juce::var& elementInfo) const;

    Job::Ptr getCurrentJob() const;
    int getNumQueuedJobs() const;
    int getNumFinishedJobs() const;
    bool isFinished (const Job* job) const;

    // Raises the exit flag, calls the running job's cancel hook and waits
    // until the job thread has ended by itself.
    void stopJobs();

    // How many passes the job thread ended from its own run (stopped,
    // failed or done).
    int getNumPassesEnded() const noexcept { return passesEnded.load(); }

    // Runs f on the message thread and waits for its result. On the message
    // thread (or with its lock held) f runs at once; on the job thread the
    // wait ends with "Aborted" when the thread is asked to exit first (f is
    // then never run, or has finished). What f throws comes back as its
    // failed result, as runScript gives it.
    juce::Result callOnMessageThread (std::function<juce::Result()> f);

    // Runs f on the calling thread while it holds the message-manager lock
    // (the dialog script may run there). On the job thread the lock is taken
    // with the thread's exit flag as the check: a stop refuses it and the
    // answer is "Aborted".
    juce::Result callWithMessageManagerLock (std::function<juce::Result()> f);

    // Message thread: after a pass, re-enables the dialogs' buttons and moves
    // them on when navigateWhenJobsDone is set, then clears it.
    void onAllJobsFinished();

    // Set by the navigation when the page may change only after the pass.
    std::atomic<bool> navigateWhenJobsDone { false };

    // The share of the queue run so far in this pass: (jobs done) / (jobs
    // queued), 1 after the last one.
    std::atomic<double> totalProgress { 0.0 };

    //==========================================================================
    // The event log (any thread; see EventLog.h).
    void logMessage (MessageType type, const juce::String& text);
    EventLog& getEventLog() noexcept { return eventLog; }

    // Message thread: turns the file logger on. The first file of a state
    // wins (a later call does nothing at all); it logs "Added file logger "
    // + the path (type 2) at once, appends "Logfile " + the ISO 8601 time +
    // "\n\n" to the file and then appends every message of the log to it,
    // one line each, until the state goes (a reset's clear command becomes
    // an empty line). Write errors are not reported.
    void addFileLogger (const juce::File& file);
    juce::File getLogFile() const noexcept { return logFile; }

    //==========================================================================
    // Dialogs (message thread; Dialog registers itself).
    void addDialog (Dialog* d);
    void removeDialog (Dialog* d);
    int getNumDialogs() const;

    // The dialogs that still exist, in the order they registered.
    juce::Array<Dialog*> getDialogs() const;

    // Repaints every dialog (posted when called elsewhere).
    void repaintDialogs();

    //==========================================================================
    // The dialog script engine, made on the first call (logging "Prepare
    // Javascript execution..." as type 64) with "Console", "document" and
    // "state". Message thread or message-manager lock only (see above).
    juce::JavascriptEngine& createJavascriptEngine();
    bool hasJavascriptEngine() const noexcept { return javascriptEngine != nullptr; }

    // Whether the calling thread may run the dialog script.
    static bool isScriptThread() noexcept;

    // Runs a use of the dialog script engine (its execute or a call) and
    // gives back its result, with what it throws as a failed result: the
    // juce::Result that createJavascriptEngine throws off the message
    // thread, "out of memory" for an allocation that failed inside the
    // script (as the engine's own script processors name it) and the text of
    // any other exception. The engine ends its run when an exception passes
    // through it; the caller shows the text where it shows the script's
    // errors, and the host lives on.
    static juce::Result runScript (const std::function<juce::Result()>& use);

    //==========================================================================
    // Named callbacks of the host. An empty function removes the name.
    void setCustomCallback (const juce::Identifier& id, CustomCallback f);
    bool hasCustomCallback (const juce::Identifier& id) const;

    // Calls the bound function (its result into result when given) and
    // answers true; unbound, logs "Firing custom callback: " + id +
    // " - args: " + the arguments as one-line JSON joined by ", " (type 4)
    // and answers false. Exceptions of the function reach the caller.
    bool callCustomCallback (const juce::Identifier& id, const juce::var::NativeFunctionArgs& args, juce::var* result = nullptr);

    //==========================================================================
    // Global event listeners of the dialog scripts (any thread). They
    // survive resets and clears; nothing calls them here.
    void addEventListener (const juce::String& eventName, const juce::var& function);
    void removeEventListener (const juce::String& eventName, const juce::var& function);
    void clearEventListeners (const juce::String& group);
    juce::Array<std::pair<juce::String, juce::var>> getEventListeners (const juce::String& group) const;

    //==========================================================================
    // Assets. A reference is "${" + ID + "}".
    Asset::List getAssets() const;

    // The given list replaces the assets (a dialog data file's asset
    // records, DataFile.h); the value store, the jobs and the rest stay.
    // Swapped under the lock, so a reader on another thread sees the old
    // or the new list whole, and an asset it already holds lives on. The
    // message thread or the plug-in's script thread.
    void replaceAssets (Asset::List newAssets);
    juce::Image loadImage (const juce::String& reference) const;
    juce::Font loadFont (const juce::String& reference) const;
    juce::String loadAssetText (const juce::String& reference, bool reload = false) const;
    simple_css::StyleSheet::Collection getStyleSheet (const juce::String& name, const juce::String& additionalCss) const;
    juce::String getAssetReferenceList (Asset::Type type) const;
    Asset::Ptr getAssetFromProperty (const juce::var& elementInfo) const;
    juce::var getAssetsAsJSON() const;

    const juce::File rootDirectory;

    //==========================================================================
    // Files that actions created (kept; nothing reads them back) and
    // temporary download targets that live as long as the state's
    // description (deleted by clear).
    void addWrittenFile (const juce::File& file, bool created = true);
    void addTempFile (std::unique_ptr<juce::TemporaryFile> f);
    int getNumTempFiles() const;

    ApiProviderBase* getProviderBase() override { return nullptr; }

    // The archive extractor's reports go to the event log as type 15.
    void reportStatus (const juce::String& text) override { logMessage (MessageType::ArchiveLog, text); }
    void reportDetail (const juce::String& text) override { logMessage (MessageType::ArchiveLog, text); }
    void reportError (const juce::String& text) override { logMessage (MessageType::ArchiveLog, text); }

private:
    void run() override;
    void prepareDialogsForPass();
    void syncScriptState();

    template <typename F>
    void forEachDialog (F&& f);

    Asset::Ptr findAsset (const juce::String& id) const;
    static juce::String referenceId (const juce::String& reference);

    SharedLock::Ptr sharedLock { new SharedLock() };

    // Guarded by the lock.
    Job::Ptr currentJob;
    int runningIndex = -1;
    bool passRunning = false;
    juce::Array<juce::WeakReference<Dialog>> dialogs;
    ValueStore::Ptr globalState;
    juce::ReferenceCountedArray<Job> jobs;
    juce::ReferenceCountedArray<Job> finishedJobs;
    juce::ReferenceCountedArray<Job> failedJobs;
    std::map<juce::Identifier, CustomCallback> customCallbacks;
    juce::Array<std::pair<juce::File, bool>> writtenFiles;
    juce::OwnedArray<juce::TemporaryFile> tempFiles;
    Asset::List assets;
    juce::String currentEventGroup;
    std::map<juce::String, juce::Array<std::pair<juce::String, juce::var>>> eventListeners;

    // Message thread.
    EventLog eventLog;
    juce::File logFile;
    std::unique_ptr<juce::JavascriptEngine> javascriptEngine;
    juce::DynamicObject* registeredStore = nullptr;

    std::atomic<int> passesEnded { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (State)
    JUCE_DECLARE_NON_COPYABLE (State)
};

} // namespace vantor::multipage
