#include "dialogs/multipage/State.h"

#include "dialogs/multipage/script/DocumentObjects.h"

#include "dialogs/multipage/DefaultStyleSheets.h"

#include "ui/infrastructure/messaging/SafeAsyncCall.h"

namespace vantor::multipage
{

namespace
{

bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The state whose job the message thread runs a handed-over call for now.
thread_local const State* handedOverCallOf = nullptr;

} // namespace

//==============================================================================
template <typename F>
void State::forEachDialog (F&& f)
{
    if (! onMessageThread())
    {
        SafeAsyncCall::call<State> (this, [f] (State& s) { s.forEachDialog (f); });
        return;
    }

    juce::Array<juce::WeakReference<Dialog>> shown;

    {
        const juce::ScopedLock sl (getLock());
        shown = dialogs;
    }

    for (auto& d : shown)
        if (auto* dialog = d.get())
            f (*dialog);
}

//==============================================================================
State::State (const juce::var& description, const juce::File& root)
    : juce::Thread ("Tasks"),
      rootDirectory (root),
      globalState (new ValueStore (sharedLock))
{
    // The weak-reference master is made here, before any thread posts for
    // this state (SafeAsyncCall).
    juce::WeakReference<State> first (this);
    juce::ignoreUnused (first);

    reset (description);
}

State::~State()
{
    clear();
    masterReference.clear();

    {
        const juce::ScopedLock sl (getLock());
        tempFiles.clear();
        writtenFiles.clear();
        customCallbacks.clear();
    }

    javascriptEngine.reset();
    registeredStore = nullptr;

    const juce::ScopedLock sl (getLock());
    finishedJobs.clear();
    failedJobs.clear();
    jobs.clear();
    eventListeners.clear();
    assets.clear();
}

//==============================================================================
void State::reset (const juce::var& description)
{
    stopJobs();
    logMessage (MessageType::ClearConsole, {});
    clear();

    auto newStore = ValueStore::fromDescription (description["GlobalState"], sharedLock);

    Asset::List newAssets;

    if (auto* list = description["Assets"].getArray())
        for (const auto& entry : *list)
            if (auto a = Asset::fromJSON (entry, rootDirectory))
                newAssets.add (a);

    ValueStore::Ptr oldStore;

    {
        const juce::ScopedLock sl (getLock());
        oldStore = globalState;
        globalState = newStore;
        assets.swapWith (newAssets);
    }

    // Writes still on their way to the old store go nowhere now.
    if (oldStore != nullptr)
        oldStore->dropPendingWrites();

    currentPageIndex.store (0);

    if (isScriptThread())
        syncScriptState();
}

void State::clear()
{
    stopJobs();

    // The jobs are released outside the lock (a task's destructor may close
    // what it had open).
    juce::ReferenceCountedArray<Job> oldJobs, oldFinishedJobs, oldFailedJobs;
    Job::Ptr oldCurrentJob;

    {
        const juce::ScopedLock sl (getLock());
        oldCurrentJob = std::move (currentJob);
        oldJobs.swapWith (jobs);
        oldFinishedJobs.swapWith (finishedJobs);
        oldFailedJobs.swapWith (failedJobs);
        runningIndex = -1;
    }

    juce::var args[2] = { false, getGlobalState() };
    callCustomCallback ("onFinish", juce::var::NativeFunctionArgs ({}, args, 2));

    juce::Array<juce::WeakReference<Dialog>> shown;
    juce::OwnedArray<juce::TemporaryFile> oldTempFiles;
    std::map<juce::Identifier, CustomCallback> oldCallbacks;

    {
        const juce::ScopedLock sl (getLock());
        shown.swapWith (dialogs);
        oldCallbacks.swap (customCallbacks);
        oldTempFiles.swapWith (tempFiles);
        currentEventGroup = {};
    }

    for (auto& d : shown)
    {
        if (onMessageThread())
        {
            if (auto* dialog = d.get())
                dialog->callFinishCallback();
        }
        else
        {
            juce::MessageManager::callAsync ([d]() mutable
            {
                if (auto* dialog = d.get())
                    dialog->callFinishCallback();
            });
        }
    }

    // The callbacks and the temporary files (deleting their files) go here,
    // outside the lock.
}

//==============================================================================
juce::var State::getGlobalState() const
{
    const juce::ScopedLock sl (getLock());
    return juce::var (globalState.get());
}

void State::replaceGlobalState (const juce::var& values)
{
    auto newStore = ValueStore::fromDescription (values, sharedLock);
    ValueStore::Ptr oldStore;

    {
        const juce::ScopedLock sl (getLock());
        oldStore = globalState;
        globalState = newStore;
    }

    if (oldStore != nullptr)
        oldStore->dropPendingWrites();

    if (isScriptThread())
        syncScriptState();
}

ValueStore::Ptr State::getValueStore() const
{
    const juce::ScopedLock sl (getLock());
    return globalState;
}

juce::var State::getValue (const juce::Identifier& id) const
{
    return getValueStore()->getValue (id);
}

void State::setValue (const juce::Identifier& id, const juce::var& value)
{
    getValueStore()->setProperty (id, value);
}

//==============================================================================
void State::addJob (Job::Ptr job, bool atFront)
{
    if (job == nullptr)
        return;

    bool start = false;

    {
        const juce::ScopedLock sl (getLock());

        if (finishedJobs.contains (job.get()))
            return;

        failedJobs.removeObject (job.get());

        if (! jobs.contains (job.get()))
        {
            if (atFront)
                jobs.insert (passRunning ? runningIndex + 1 : 0, job.get());
            else
                jobs.add (job.get());
        }

        if (! passRunning)
        {
            passRunning = true;
            start = true;
        }
    }

    if (! start)
        return;

    prepareDialogsForPass();

    // The previous pass may still be leaving its run.
    if (getCurrentThreadId() != getThreadId())
        waitForThreadToExit (-1);

    startThread (juce::Thread::Priority::normal);
}

State::Job::Ptr State::getJob (const juce::var& elementInfo) const
{
    const auto id = elementInfo["ID"];

    if (id.toString().isEmpty())
        return nullptr;

    const juce::ScopedLock sl (getLock());

    for (auto* list : { &jobs, &finishedJobs, &failedJobs })
        for (auto* j : *list)
            if (j->getInfo()["ID"] == id)
                return j;

    return nullptr;
}

State::Job::Ptr State::getCurrentJob() const
{
    const juce::ScopedLock sl (getLock());
    return currentJob;
}

int State::getNumQueuedJobs() const
{
    const juce::ScopedLock sl (getLock());
    return jobs.size();
}

int State::getNumFinishedJobs() const
{
    const juce::ScopedLock sl (getLock());
    return finishedJobs.size();
}

bool State::isFinished (const Job* job) const
{
    const juce::ScopedLock sl (getLock());
    return finishedJobs.contains (job);
}

void State::stopJobs()
{
    // A job that stops its own thread only raises the flag; so does code that
    // a job handed to the message thread and waits for (the job ends when
    // that code has returned).
    if (getCurrentThreadId() == getThreadId())
    {
        signalThreadShouldExit();
        return;
    }

    if (handedOverCallOf == this)
    {
        signalThreadShouldExit();

        if (auto job = getCurrentJob())
            job->cancel();

        return;
    }

    if (! isThreadRunning())
        return;

    signalThreadShouldExit();

    // The hook is called again while the thread has not ended: the job may
    // have set it only after the first call.
    while (! waitForThreadToExit (1))
    {
        if (auto job = getCurrentJob())
            job->cancel();

        if (waitForThreadToExit (200))
            break;
    }

    const juce::ScopedLock sl (getLock());
    passRunning = false;
}

void State::run()
{
    struct PassEnd
    {
        State& s;
        ~PassEnd() { s.passesEnded.fetch_add (1); }
    } passEnd { *this };

    for (int i = 0;; ++i)
    {
        Job::Ptr job;
        bool alreadyFinished = false;
        int numJobs = 0;

        {
            const juce::ScopedLock sl (getLock());

            // The end of the queue and the end of the pass are one step under
            // the lock: a job added in between would find the pass running,
            // start none, and be emptied out with the queue unrun.
            if (i >= jobs.size())
            {
                jobs.clear();
                runningIndex = -1;
                passRunning = false;
                break;
            }

            job = jobs[i];
            currentJob = job;
            runningIndex = i;
            alreadyFinished = finishedJobs.contains (job.get());
        }

        const auto result = alreadyFinished ? juce::Result::ok() : job->runJob();

        if (threadShouldExit())
        {
            const juce::ScopedLock sl (getLock());
            currentJob = nullptr;
            runningIndex = -1;
            passRunning = false;
            return;
        }

        {
            const juce::ScopedLock sl (getLock());

            // Only a failed job that an element can find again by its ID is
            // kept (an ID-less element makes a new job each time it is built).
            if (result.wasOk())
                finishedJobs.addIfNotAlreadyThere (job.get());
            else if (job->getInfo()["ID"].toString().isNotEmpty())
                failedJobs.addIfNotAlreadyThere (job.get());

            numJobs = jobs.size();
            currentJob = nullptr;
        }

        if (result.failed())
        {
            // The jobs behind a failure stay unrun.
            navigateWhenJobsDone.store (false);
            const juce::ScopedLock sl (getLock());
            jobs.clear();
            runningIndex = -1;
            passRunning = false;
            break;
        }

        totalProgress.store ((double) (i + 1) / (double) juce::jmax (1, numJobs));
    }

    SafeAsyncCall::call<State> (this, [] (State& s) { s.onAllJobsFinished(); });
}

juce::Result State::callOnMessageThread (std::function<juce::Result()> f)
{
    if (isScriptThread())
        return runScript (f);

    struct Call
    {
        juce::CriticalSection lock;
        juce::WaitableEvent done;
        bool abandoned = false;
        juce::Result result = juce::Result::ok();
        std::function<juce::Result()> function;
    };

    auto call = std::make_shared<Call>();
    call->function = std::move (f);

    juce::MessageManager::callAsync ([call, self = this]
    {
        const juce::ScopedLock sl (call->lock);

        if (call->abandoned)
            return;

        const juce::ScopedValueSetter<const State*> running (handedOverCallOf, self);

        try
        {
            // Any exception ends the call, not the message loop (and the
            // waiting job would wait for ever).
            call->result = runScript (call->function);
        }
        catch (...)
        {
            call->result = juce::Result::fail ("Unknown exception");
        }

        call->function = nullptr;
        call->done.signal();
    });

    auto* thread = juce::Thread::getCurrentThread();

    for (;;)
    {
        if (call->done.wait (10))
            return call->result;

        if (thread != nullptr && thread->threadShouldExit())
        {
            // Never run after this (or run to its end first).
            const juce::ScopedLock sl (call->lock);

            if (call->done.wait (0))
                return call->result;

            call->abandoned = true;
            call->function = nullptr;
            return juce::Result::fail ("Aborted");
        }
    }
}

juce::Result State::callWithMessageManagerLock (std::function<juce::Result()> f)
{
    if (isScriptThread())
        return f();

    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return juce::Result::fail ("Aborted");

    return f();
}

void State::prepareDialogsForPass()
{
    forEachDialog ([] (Dialog& d)
    {
        d.showErrorOnPage ({});
        d.repaintDialog();
        d.setNavigationButtonsEnabled (false, false);
    });
}

void State::onAllJobsFinished()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool navigate = navigateWhenJobsDone.load();

    forEachDialog ([navigate] (Dialog& d)
    {
        const auto& error = d.getErrorElementInfo();
        const bool nextOk = error.isVoid() || error["EventTrigger"].toString() == "OnCall";
        d.setNavigationButtonsEnabled (nextOk, true);

        if (navigate)
            d.navigate (true);
    });

    navigateWhenJobsDone.store (false);
}

void State::addDialog (Dialog* d)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (getLock());
    dialogs.addIfNotAlreadyThere (d);
}

void State::removeDialog (Dialog* d)
{
    // A dialog leaves from its destructor, after its weak references were
    // cleared: its entry is the one that reads null (or still d), found
    // without making a new reference to the dying dialog.
    const juce::ScopedLock sl (getLock());
    dialogs.removeIf ([d] (const auto& entry) { return entry.get() == nullptr || entry.get() == d; });
}

int State::getNumDialogs() const
{
    const juce::ScopedLock sl (getLock());
    return dialogs.size();
}

juce::Array<Dialog*> State::getDialogs() const
{
    const juce::ScopedLock sl (getLock());
    juce::Array<Dialog*> live;

    for (auto& d : dialogs)
        if (auto* dialog = d.get())
            live.add (dialog);

    return live;
}

void State::repaintDialogs()
{
    forEachDialog ([] (Dialog& d) { d.repaintDialog(); });
}

//==============================================================================
void State::logMessage (MessageType type, const juce::String& text)
{
    eventLog.log (type, text);
}

void State::addFileLogger (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (logFile != juce::File() || file == juce::File())
        return;

    logFile = file;
    logMessage (MessageType::PageNavigation, "Added file logger " + file.getFullPathName());

    const auto appendLine = [] (const juce::File& f, const juce::String& text)
    {
        juce::FileOutputStream out (f, 16384);

        if (! out.openedOk())
            return;

        out.writeText (text, false, false, nullptr);
        out.flush();
    };

    appendLine (logFile, "Logfile " + juce::Time::getCurrentTime().toISO8601 (true) + "\n\n");

    // Adding delivers the last message (normally the one above) at once.
    eventLog.addListener (*this, [appendLine] (State& s, MessageType, juce::String text)
    {
        appendLine (s.logFile, text + "\n");
    });
}

//==============================================================================
bool State::isScriptThread() noexcept
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

juce::Result State::runScript (const std::function<juce::Result()>& use)
{
    try
    {
        return use();
    }
    catch (const juce::Result& r)
    {
        return r;
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("out of memory");
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (juce::String (e.what()));
    }
}

juce::JavascriptEngine& State::createJavascriptEngine()
{
    if (! isScriptThread())
        throw juce::Result::fail ("The dialog script runs only on the message thread");

    if (javascriptEngine == nullptr)
    {
        logMessage (MessageType::ScriptLog, "Prepare Javascript execution...");
        javascriptEngine = std::make_unique<juce::JavascriptEngine>();
        javascriptEngine->registerNativeObject ("Console", new LogFunction (*this));
        javascriptEngine->registerNativeObject ("document", new Dom (*this));
    }

    syncScriptState();
    return *javascriptEngine;
}

void State::syncScriptState()
{
    if (javascriptEngine == nullptr)
        return;

    auto store = getValueStore();

    if (store.get() != registeredStore)
    {
        javascriptEngine->registerNativeObject ("state", store.get());
        registeredStore = store.get();
    }
}

//==============================================================================
void State::setCustomCallback (const juce::Identifier& id, CustomCallback f)
{
    CustomCallback old;

    {
        const juce::ScopedLock sl (getLock());

        auto it = customCallbacks.find (id);

        if (it != customCallbacks.end())
        {
            old = std::move (it->second);
            customCallbacks.erase (it);
        }

        if (f)
            customCallbacks[id] = std::move (f);
    }
}

bool State::hasCustomCallback (const juce::Identifier& id) const
{
    const juce::ScopedLock sl (getLock());
    return customCallbacks.count (id) > 0;
}

bool State::callCustomCallback (const juce::Identifier& id, const juce::var::NativeFunctionArgs& args, juce::var* result)
{
    CustomCallback f;

    {
        const juce::ScopedLock sl (getLock());
        auto it = customCallbacks.find (id);

        if (it != customCallbacks.end())
            f = it->second;
    }

    if (f)
    {
        auto r = f (args);

        if (result != nullptr)
            *result = r;

        return true;
    }

    juce::StringArray texts;

    for (int i = 0; i < args.numArguments; ++i)
        texts.add (juce::JSON::toString (args.arguments[i], true, 15));

    logMessage (MessageType::ActionLog, "Firing custom callback: " + id.toString() + " - args: " + texts.joinIntoString (", "));
    return false;
}

//==============================================================================
void State::addEventListener (const juce::String& eventName, const juce::var& function)
{
    const juce::ScopedLock sl (getLock());
    auto& list = eventListeners[currentEventGroup];

    for (const auto& p : list)
        if (p.first == eventName && p.second == function)
            return;

    list.add ({ eventName, function });
}

void State::removeEventListener (const juce::String& eventName, const juce::var& function)
{
    const juce::ScopedLock sl (getLock());

    for (auto& [group, list] : eventListeners)
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).first == eventName && list.getReference (i).second == function)
                list.remove (i);
}

void State::clearEventListeners (const juce::String& group)
{
    juce::Array<std::pair<juce::String, juce::var>> old;
    const juce::ScopedLock sl (getLock());
    currentEventGroup = group;
    old.swapWith (eventListeners[group]);
}

juce::Array<std::pair<juce::String, juce::var>> State::getEventListeners (const juce::String& group) const
{
    const juce::ScopedLock sl (getLock());
    auto it = eventListeners.find (group);
    return it != eventListeners.end() ? it->second : juce::Array<std::pair<juce::String, juce::var>>();
}

//==============================================================================
Asset::List State::getAssets() const
{
    const juce::ScopedLock sl (getLock());
    return assets;
}

void State::replaceAssets (Asset::List newAssets)
{
    {
        const juce::ScopedLock sl (getLock());
        assets.swapWith (newAssets);
    }

    // The old list is let go outside the lock.
    newAssets.clear();
}

juce::String State::referenceId (const juce::String& reference)
{
    // "${" + ID + "}": the characters between the first two and the last.
    return reference.substring (2, reference.length() - 1);
}

Asset::Ptr State::findAsset (const juce::String& id) const
{
    const juce::ScopedLock sl (getLock());

    for (auto* a : assets)
        if (a->id == id)
            return a;

    return nullptr;
}

juce::Image State::loadImage (const juce::String& reference) const
{
    if (reference.isEmpty() || reference == "None")
        return {};

    if (auto a = findAsset (referenceId (reference)))
        return a->toImage();

    return {};
}

juce::Font State::loadFont (const juce::String& reference) const
{
    if (reference.startsWith ("${"))
        if (auto a = findAsset (referenceId (reference)))
            return a->toFont();

    return juce::Font (13.0f);
}

juce::String State::loadAssetText (const juce::String& reference, bool reload) const
{
    if (reference.isEmpty() || reference == "None")
        return {};

    const auto id = referenceId (reference);

    for (auto& a : getAssets())
        if ((a->type == Asset::Type::Text || a->type == Asset::Type::CSS)
            && (a->id == id || a->filename.endsWith (reference)))
            return a->toText (reload);

    return reference;
}

simple_css::StyleSheet::Collection State::getStyleSheet (const juce::String& name, const juce::String& additionalCss) const
{
    if (name.startsWith ("${"))
        if (auto a = findAsset (referenceId (name)))
            return a->toStyleSheet (additionalCss);

    // A built-in sheet by its exact name; any other name gives none.
    const auto index = DefaultStyleSheets::indexOf (name);

    if (index < 0)
        return {};

    return DefaultStyleSheets::getCollection ((DefaultStyleSheets::Template) index, additionalCss);
}

juce::String State::getAssetReferenceList (Asset::Type type) const
{
    juce::String list ("None\n");

    for (auto& a : getAssets())
        if (a->type == type)
            list << "${" << a->id << "}\n";

    return list;
}

Asset::Ptr State::getAssetFromProperty (const juce::var& elementInfo) const
{
    const auto source = elementInfo["Source"].toString();

    if (source.startsWith ("${"))
        return findAsset (referenceId (source));

    return nullptr;
}

juce::var State::getAssetsAsJSON() const
{
    juce::Array<juce::var> list;

    for (auto& a : getAssets())
        list.add (a->toJSON (rootDirectory));

    return list;
}

//==============================================================================
void State::addWrittenFile (const juce::File& file, bool created)
{
    const juce::ScopedLock sl (getLock());
    writtenFiles.add ({ file, created });
}

void State::addTempFile (std::unique_ptr<juce::TemporaryFile> f)
{
    const juce::ScopedLock sl (getLock());
    tempFiles.add (f.release());
}

int State::getNumTempFiles() const
{
    const juce::ScopedLock sl (getLock());
    return tempFiles.size();
}

} // namespace vantor::multipage
