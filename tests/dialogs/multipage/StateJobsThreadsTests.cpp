// The job thread, the event log, the value store and the dialog script
// across threads, on the real "Tasks" thread with the message loop pumped.

#include "tests/dialogs/multipage/MultipageTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <chrono>
#include <future>
#include <thread>

namespace vantor::multipage::test
{

namespace
{

using namespace std::chrono_literals;

// A dialog stub that counts the ends of passes (the buttons re-enabled).
struct PassDialog : public DialogStub
{
    using DialogStub::DialogStub;

    void setNavigationButtonsEnabled (bool next, bool previous) override
    {
        DialogStub::setNavigationButtonsEnabled (next, previous);

        if (previous)
            ++passesFinished;
        else
            ++passesStarted;
    }

    int passesStarted = 0;
    int passesFinished = 0;
};

// Waits (bounded, sleeping: the other thread may share one core) for a flag
// another thread sets.
bool waitFor (const std::atomic<bool>& flag)
{
    return vantor::test::sleepUntil ([&] { return flag.load(); }, 20000);
}

struct MultipageJobsThreads : public ::testing::Test
{
    MultipageJobsThreads() : state (makeState()), dialog (std::make_unique<PassDialog> (*state)) {}

    ~MultipageJobsThreads() override
    {
        dialog = nullptr;
        state->stopJobs();
    }

    juce::ReferenceCountedObjectPtr<RecordingJob> job (const juce::String& name, const juce::String& id = {})
    {
        return new RecordingJob (*state, record, name, makeInfo (id));
    }

    // Queues the jobs as one: the job thread's first look at the queue waits
    // for the state's lock until all are in (on one core the thread may
    // otherwise run a pass to its end between two addJob calls).
    void addJobs (std::initializer_list<Job::Ptr> list)
    {
        const juce::ScopedLock sl (state->getLock());

        for (auto& j : list)
            state->addJob (j);
    }

    // Waits until the job thread has ended its pass and the end reached the
    // message thread.
    void waitForPassEnd (int passes)
    {
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return dialog->passesFinished >= passes; }, 20000))
            << "waited for the end of pass " << passes << " to reach the dialog";
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! state->isThreadRunning(); }, 20000))
            << "waited for the job thread to end";
    }

    State::Ptr state;
    RunRecord record;
    std::unique_ptr<PassDialog> dialog;
};

struct Scenario
{
    const char* name;
    std::function<void (MultipageJobsThreads&)> run;
};

} // namespace

TEST_F (MultipageJobsThreads, Scenarios)
{
    // Each scenario runs on a fresh state and dialog.
    const Scenario scenarios[] = {
        { "the same job added twice runs once", [] (MultipageJobsThreads& f)
          {
              auto a = f.job ("A", "a");
              f.state->addJob (a);
              f.state->addJob (a);
              f.waitForPassEnd (1);
              EXPECT_EQ (f.record.joined(), "A");
              EXPECT_EQ (f.state->getNumFinishedJobs(), 1);
          } },
        { "a finished job added again does nothing until clear", [] (MultipageJobsThreads& f)
          {
              auto a = f.job ("A", "a");
              f.state->addJob (a);
              f.waitForPassEnd (1);
              f.state->addJob (a);
              EXPECT_EQ (f.state->getNumQueuedJobs(), 0);
              EXPECT_FALSE (f.state->isThreadRunning());
              EXPECT_EQ (f.state->getJob (makeInfo ("a")).get(), a.get()) << "an element built again finds its job";
              f.state->clear();
              f.dialog = std::make_unique<PassDialog> (*f.state);
              f.state->addJob (a);
              f.waitForPassEnd (1);
              EXPECT_EQ (f.record.joined(), "A,A");
          } },
        { "three successes end the pass once", [] (MultipageJobsThreads& f)
          {
              f.state->navigateWhenJobsDone = true;
              f.addJobs ({ f.job ("A"), f.job ("B"), f.job ("C") });
              f.waitForPassEnd (1);
              vantor::test::pumpFor (20);
              EXPECT_EQ (f.record.joined(), "A,B,C");
              EXPECT_EQ (f.dialog->passesFinished, 1);
              EXPECT_EQ (f.state->getNumQueuedJobs(), 0);
              EXPECT_EQ (f.state->getNumFinishedJobs(), 3);
              EXPECT_EQ (f.state->totalProgress.load(), 1.0);
              EXPECT_EQ (f.dialog->forwardMoves, 1);
              EXPECT_FALSE (f.state->navigateWhenJobsDone.load());
              EXPECT_TRUE (f.dialog->isNextEnabled());
          } },
        { "the second of three failing stops the pass", [] (MultipageJobsThreads& f)
          {
              f.state->navigateWhenJobsDone = true;
              auto b = f.job ("B", "b");
              b->result = juce::Result::fail ("no");
              juce::WeakReference<Dialog> d (f.dialog.get());
              b->onRun = [d] (RecordingJob& j)
              {
                  // What a task element does with its failure.
                  juce::var info = j.getInfo();
                  juce::MessageManager::callAsync ([d, info] { if (auto* x = d.get()) x->showErrorOnPage (info); });
              };
              f.addJobs ({ f.job ("A"), b, f.job ("C") });
              f.waitForPassEnd (1);
              EXPECT_EQ (f.record.joined(), "A,B");
              EXPECT_FALSE (f.state->navigateWhenJobsDone.load());
              EXPECT_FALSE (f.dialog->isNextEnabled());
              EXPECT_TRUE (f.dialog->isPreviousEnabled());
              EXPECT_EQ (f.dialog->forwardMoves, 0);
              EXPECT_EQ (f.state->getNumQueuedJobs(), 0);
              EXPECT_EQ (f.state->getNumFinishedJobs(), 1);
          } },
        { "a failed manual action does not block the page", [] (MultipageJobsThreads& f)
          {
              auto info = makeInfo ("b");
              info.getDynamicObject()->setProperty ("EventTrigger", "OnCall");
              auto b = juce::ReferenceCountedObjectPtr<RecordingJob> (new RecordingJob (*f.state, f.record, "B", info));
              b->result = juce::Result::fail ("no");
              juce::WeakReference<Dialog> d (f.dialog.get());
              b->onRun = [d] (RecordingJob& j)
              {
                  juce::var i = j.getInfo();
                  juce::MessageManager::callAsync ([d, i] { if (auto* x = d.get()) x->showErrorOnPage (i); });
              };
              f.state->addJob (b);
              f.waitForPassEnd (1);
              EXPECT_TRUE (f.dialog->isNextEnabled());
          } },
        { "a failed job is kept only where its ID finds it again", [] (MultipageJobsThreads& f)
          {
              // A page built again makes a new job for an ID-less task each
              // time: the state keeps none of the failed ones.
              auto a = f.job ("A");
              a->result = juce::Result::fail ("no");
              f.state->addJob (a);
              f.waitForPassEnd (1);
              EXPECT_EQ (a->getReferenceCount(), 1) << "the state holds no failed ID-less job";

              auto b = f.job ("B", "b");
              b->result = juce::Result::fail ("no");
              f.state->addJob (b);
              f.waitForPassEnd (2);
              EXPECT_EQ (f.state->getJob (makeInfo ("b")).get(), b.get()) << "a page built again shows the failure";
          } },
        { "a job added during a pass runs in the same pass", [] (MultipageJobsThreads& f)
          {
              auto c = f.job ("C");
              auto a = f.job ("A");
              a->onRun = [&f, c] (RecordingJob&) { f.state->addJob (c); };
              f.addJobs ({ a, f.job ("B") });
              f.waitForPassEnd (1);
              EXPECT_EQ (f.record.joined(), "A,B,C");
              EXPECT_EQ (f.dialog->passesStarted, 1);
          } },
        { "a thrown result is logged as an error", [] (MultipageJobsThreads& f)
          {
              LogCollector log (*f.state);
              auto a = f.job ("A");
              a->result = juce::Result::fail ("broken pipe");
              a->throwResult = true;
              f.addJobs ({ a, f.job ("B") });
              f.waitForPassEnd (1);
              ASSERT_TRUE (vantor::test::pumpUntil ([&] { return log.texts.contains ("ERROR: broken pipe"); }))
                  << "waited for the error line";
              EXPECT_EQ (log.types[log.texts.indexOf ("ERROR: broken pipe")], 16);
              EXPECT_EQ (f.record.joined(), "A");
          } },
        { "ID-less tasks each get a job that runs", [] (MultipageJobsThreads& f)
          {
              EXPECT_EQ (f.state->getJob (makeInfo ({})), nullptr);
              f.state->addJob (f.job ("A"));
              f.waitForPassEnd (1);
              EXPECT_EQ (f.state->getJob (makeInfo ({})), nullptr) << "a finished ID-less job is never handed out again";
              f.state->addJob (f.job ("B"));
              f.waitForPassEnd (2);
              EXPECT_EQ (f.record.joined(), "A,B");
          } },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        dialog = nullptr;
        state = makeState();
        record.names.clear();
        dialog = std::make_unique<PassDialog> (*state);
        s.run (*this);
        state->stopJobs();
    }
}

// A pass that is stopped, and a retry put at the front while a job runs.
TEST_F (MultipageJobsThreads, StopAndRetry)
{
    std::atomic<bool> started { false }, release { false };

    auto a = job ("A", "a");
    a->onRun = [&] (RecordingJob&)
    {
        started = true;
        // Ends when released or when the thread is asked to exit.
        for (int i = 0; i < 20000 && ! release.load() && ! state->threadShouldExit(); ++i)
            std::this_thread::sleep_for (1ms);
    };

    state->addJob (a);
    state->addJob (job ("B"));
    state->addJob (job ("C"));
    ASSERT_TRUE (waitFor (started)) << "waited for job A to start";

    state->stopJobs();
    EXPECT_FALSE (state->isThreadRunning());
    EXPECT_EQ (state->getNumQueuedJobs(), 3) << "a stopped pass leaves the queue";
    EXPECT_EQ (state->getNumFinishedJobs(), 0);

    // The next addJob runs the queue again from its first unfinished job;
    // a retry while A runs goes right after A.
    started = false;
    state->addJob (job ("D"));
    ASSERT_TRUE (waitFor (started)) << "waited for job A to start again";
    state->addJob (job ("R"), true);
    release = true;
    waitForPassEnd (1);
    EXPECT_EQ (record.joined(), "A,A,R,B,C,D");
}

// Jobs added from another thread while passes end (the job thread between
// its last job and its look at the queue) all run: in the same pass or in a
// new one, never emptied out with the queue.
TEST_F (MultipageJobsThreads, JobsAddedAsPassesEndAllRun)
{
    constexpr int numJobs = 1000;
    std::atomic<int> runs { 0 };

    std::thread producer ([&]
    {
        for (int k = 0; k < numJobs; ++k)
        {
            auto j = job ("J");
            j->onRun = [&] (RecordingJob&) { runs.fetch_add (1); };
            state->addJob (j);

            // Gaps of varying length let the queue run dry at every point of
            // the job thread's loop.
            std::this_thread::sleep_for (std::chrono::microseconds (k % 40));
        }
    });

    producer.join();

    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return runs.load() == numJobs && ! state->isThreadRunning(); }, 20000))
        << "waited for all " << numJobs << " jobs to run, " << runs.load() << " ran";
    EXPECT_EQ (state->getNumQueuedJobs(), 0);
}

// A job that blocks on a condition and polls nothing is ended by its cancel
// hook, whether the reset comes from the message thread or another thread.
TEST_F (MultipageJobsThreads, ResetEndsABlockedJob)
{
    for (const bool fromOtherThread : { false, true })
    {
        SCOPED_TRACE (fromOtherThread ? "reset from a second thread" : "reset on the message thread");

        struct Blocker
        {
            std::mutex m;
            std::condition_variable cv;
            bool cancelled = false;
        };

        auto blocker = std::make_shared<Blocker>();
        std::atomic<bool> started { false }, woken { false };
        auto result = std::make_shared<juce::Result> (juce::Result::ok());

        auto a = job ("A");
        a->setCancelHook ([blocker]
        {
            const std::lock_guard<std::mutex> l (blocker->m);
            blocker->cancelled = true;
            blocker->cv.notify_all();
        });
        a->onRun = [&, blocker] (RecordingJob& j)
        {
            started = true;
            std::unique_lock<std::mutex> l (blocker->m);
            woken = blocker->cv.wait_for (l, 10s, [&] { return blocker->cancelled; });
            j.result = juce::Result::fail ("Cancelled");
        };

        const auto passesBefore = state->getNumPassesEnded();
        state->addJob (a);
        ASSERT_TRUE (waitFor (started)) << "waited for the blocking job to start";

        if (fromOtherThread)
        {
            auto done = std::async (std::launch::async, [this] { state->reset (juce::var (new juce::DynamicObject())); });
            ASSERT_EQ (done.wait_for (20s), std::future_status::ready) << "waited for the reset on the second thread";
        }
        else
        {
            state->reset (juce::var (new juce::DynamicObject()));
        }

        EXPECT_TRUE (woken.load()) << "the job was woken by its hook, not by its own time-out";
        EXPECT_FALSE (state->isThreadRunning());
        EXPECT_EQ (state->getNumPassesEnded(), passesBefore + 1) << "the thread left its run by itself";
        EXPECT_FALSE (state->isFinished (a.get()));
        EXPECT_EQ (a->result.getErrorMessage(), "Cancelled");

        dialog = std::make_unique<PassDialog> (*state);
    }
}

// Messages from the message thread and the job thread at once all arrive,
// each once, on the message thread, each thread's in its order. Together
// they fit the log's queue: a message of the job thread that finds it full
// is dropped by design, which a loaded machine (the message thread held off
// its core while the job logs) would make happen.
TEST_F (MultipageJobsThreads, EventLogFromTwoThreads)
{
    LogCollector log (*state);
    std::atomic<bool> go { false }, ready { false };
    const int count = (int) state->getEventLog().getCapacity() / 2;
    ASSERT_GE (count, 500);

    auto a = job ("logger");
    a->onRun = [&] (RecordingJob&)
    {
        ready = true;
        waitFor (go);

        for (int i = 0; i < count; ++i)
            state->logMessage (MessageType::ActionLog, "job " + juce::String (i));
    };

    state->addJob (a);
    ASSERT_TRUE (waitFor (ready)) << "waited for the logging job to start";
    go = true;

    for (int i = 0; i < count; ++i)
        state->logMessage (MessageType::FileLog, "main " + juce::String (i));

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return log.texts.size() >= 2 * count; }, 20000))
        << "waited for " << 2 * count << " messages, got " << log.texts.size();
    vantor::test::pumpFor (20);

    EXPECT_EQ (log.texts.size(), 2 * count);
    EXPECT_TRUE (log.onMessageThread);

    int nextJob = 0, nextMain = 0;

    for (int i = 0; i < log.texts.size(); ++i)
    {
        const auto& t = log.texts[i];

        if (t.startsWith ("job "))
        {
            EXPECT_EQ (t, "job " + juce::String (nextJob++));
            EXPECT_EQ (log.types[i], 4);
        }
        else
        {
            EXPECT_EQ (t, "main " + juce::String (nextMain++));
        }
    }

    EXPECT_EQ (nextJob, count);
    EXPECT_EQ (nextMain, count);
}

// A full queue drops the message, which still becomes the last message.
TEST_F (MultipageJobsThreads, FullEventLogKeepsTheLastMessage)
{
    LogCollector log (*state);
    const auto capacity = (int) state->getEventLog().getCapacity();

    std::thread writer ([&]
    {
        for (int i = 0; i < capacity + 10; ++i)
            state->logMessage (MessageType::ActionLog, juce::String (i));
    });
    writer.join();

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return log.texts.size() >= capacity; })) << "waited for the queued messages";
    vantor::test::pumpFor (20);
    EXPECT_EQ (log.texts.size(), capacity);
    EXPECT_EQ (log.texts[capacity - 1], juce::String (capacity - 1));
    EXPECT_EQ (state->getEventLog().getLast().text, juce::String (capacity + 9));

    LogCollector late (*state, true);
    ASSERT_EQ (late.texts.size(), 1);
    EXPECT_EQ (late.texts[0], juce::String (capacity + 9));

    // The message thread's own message, logged while the queue is full, is
    // delivered after the queued ones.
    std::thread filler ([&]
    {
        for (int i = 0; i < capacity; ++i)
            state->logMessage (MessageType::ActionLog, "queued");
    });
    filler.join();

    log.texts.clear();
    state->logMessage (MessageType::ActionLog, "mine");
    ASSERT_EQ (log.texts.size(), capacity + 1);
    EXPECT_EQ (log.texts[capacity - 1], "queued");
    EXPECT_EQ (log.texts[capacity], "mine");
}

// Another thread's writes wait for the message thread one per property, the
// last of each, and land as if applied in turn.
TEST_F (MultipageJobsThreads, PendingWritesKeepTheLastOfEachProperty)
{
    auto store = state->getValueStore();
    store->setProperty ("gone", "old");

    std::thread writer ([&]
    {
        for (int i = 0; i < 100000; ++i)
            store->setProperty ("progress", i);

        store->setProperty ("gone", 1);
        store->removeProperty ("gone");
        store->removeProperty ("back");
        store->setProperty ("back", "again");
        EXPECT_EQ ((int) store->getValue ("progress"), 99999) << "the writing thread reads its last write";
    });
    writer.join();

    EXPECT_EQ (store->getNumPendingWrites(), 3) << "one pending write per property";

    // The message thread's references into the store name their own values.
    const auto& progress = store->getProperty ("progress");
    const auto& back = store->getProperty ("back");
    EXPECT_EQ ((int) progress, 99999);
    EXPECT_EQ (back.toString(), "again");
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return store->getNumPendingWrites() == 0; }))
        << "waited for the message thread to apply the writes";
    EXPECT_EQ ((int) store->getValue ("progress"), 99999);
    EXPECT_FALSE (store->hasProperty ("gone"));
    EXPECT_EQ (store->getValue ("back").toString(), "again");
}

// Job writes of the value store beside element writes on the message thread.
TEST_F (MultipageJobsThreads, ValueStoreWrites)
{
    std::atomic<bool> go { false }, ready { false };
    constexpr int count = 1000;

    auto a = job ("writer");
    a->onRun = [&] (RecordingJob&)
    {
        ready = true;
        waitFor (go);

        for (int i = 0; i < count; ++i)
        {
            state->setValue ("j" + juce::String (i), i);
            EXPECT_EQ ((int) state->getValue ("j" + juce::String (i)), i) << "a thread reads its own write at once";
        }
    };

    state->addJob (a);
    ASSERT_TRUE (waitFor (ready)) << "waited for the writing job";
    go = true;

    auto store = state->getGlobalState();

    for (int i = 0; i < count; ++i)
    {
        store.getDynamicObject()->setProperty ("m" + juce::String (i), i);
        juce::ignoreUnused (store["m0"]);
    }

    waitForPassEnd (1);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return state->getValueStore()->getNumPendingWrites() == 0; }))
        << "waited for the job's writes to reach the store";

    auto& props = store.getDynamicObject()->getProperties();
    EXPECT_EQ (props.size(), 2 * count);

    for (int i = 0; i < count; i += 97)
    {
        EXPECT_EQ ((int) props["j" + juce::String (i)], i);
        EXPECT_EQ ((int) props["m" + juce::String (i)], i);
    }
}

// Dialog script from a job runs on the message thread; the engine is never
// used on two threads at once; the engine refuses another thread.
TEST_F (MultipageJobsThreads, ScriptRunsOnTheMessageThread)
{
    struct Probe : public juce::DynamicObject
    {
        Probe()
        {
            setMethod ("enter", [this] (const juce::var::NativeFunctionArgs&)
            {
                const auto now = ++inside;
                maxInside = juce::jmax (maxInside.load(), now);
                wrongThread = wrongThread || ! State::isScriptThread();
                ++calls;
                --inside;
                return juce::var();
            });
        }

        std::atomic<int> inside { 0 }, maxInside { 0 }, calls { 0 };
        std::atomic<bool> wrongThread { false };
    };

    auto* probe = new Probe();
    state->createJavascriptEngine().registerNativeObject ("probe", probe);

    constexpr int count = 200;
    std::atomic<bool> jobDone { false };
    juce::String refusal;

    auto a = job ("onResponse");
    a->onRun = [&] (RecordingJob& j)
    {
        for (int i = 0; i < count; ++i)
        {
            auto r = state->callOnMessageThread ([&]
            {
                return state->createJavascriptEngine().execute ("probe.enter();");
            });

            if (r.failed())
            {
                j.result = r;
                break;
            }
        }

        try
        {
            state->createJavascriptEngine();
        }
        catch (const juce::Result& r)
        {
            refusal = r.getErrorMessage();
        }

        jobDone = true;
    };

    state->addJob (a);

    // Element code on the message thread meanwhile.
    ASSERT_TRUE (vantor::test::pumpUntil ([&]
    {
        EXPECT_TRUE (state->createJavascriptEngine().execute ("probe.enter();").wasOk());
        return jobDone.load();
    }, 30000)) << "waited for the job's script calls";

    waitForPassEnd (1);
    EXPECT_TRUE (a->result.wasOk()) << a->result.getErrorMessage();
    EXPECT_GE (probe->calls.load(), count);
    EXPECT_EQ (probe->maxInside.load(), 1);
    EXPECT_FALSE (probe->wrongThread.load());
    EXPECT_EQ (refusal, "The dialog script runs only on the message thread");
}

// A job waiting for the message thread, through a handed-over call or for the
// message-manager lock, fails "Aborted" when the state is reset on the
// message thread; the handed-over code never runs.
TEST_F (MultipageJobsThreads, WaitForTheMessageThreadIsAborted)
{
    for (const bool throughLock : { false, true })
    {
        SCOPED_TRACE (throughLock ? "message-manager lock" : "handed-over call");

        std::atomic<bool> waiting { false }, ran { false };
        auto result = std::make_shared<juce::Result> (juce::Result::ok());

        auto a = job ("A");
        a->onRun = [&, result] (RecordingJob& j)
        {
            waiting = true;
            auto f = [&] { ran = true; return juce::Result::ok(); };
            j.result = throughLock ? state->callWithMessageManagerLock (f) : state->callOnMessageThread (f);
            *result = j.result;
        };

        state->addJob (a);
        ASSERT_TRUE (waitFor (waiting)) << "waited for the job to hand over its script";
        std::this_thread::sleep_for (5ms);

        // No message-loop pass between: the job is still waiting.
        state->reset (juce::var (new juce::DynamicObject()));
        EXPECT_FALSE (state->isThreadRunning());

        vantor::test::pumpFor (30);
        EXPECT_FALSE (ran.load());
        EXPECT_EQ (result->getErrorMessage(), "Aborted");
        dialog = std::make_unique<PassDialog> (*state);
    }
}

// A handed-over call that throws ends the job's wait with a failure; the
// message loop goes on.
TEST_F (MultipageJobsThreads, AThrowingHandedOverCallFailsTheJob)
{
    auto a = job ("A");
    a->onRun = [&] (RecordingJob& j)
    {
        j.result = state->callOnMessageThread ([]() -> juce::Result { throw std::runtime_error ("out of memory"); });
    };

    state->addJob (a);
    waitForPassEnd (1);
    EXPECT_EQ (a->result.getErrorMessage(), "out of memory");
}

// Code that a job handed to the message thread may reset the state: the
// job waits for that code, so the reset only stops the thread, and the job
// ends after the code returned.
TEST_F (MultipageJobsThreads, AHandedOverCallMayResetTheState)
{
    std::atomic<bool> jobDone { false }, resetDone { false };

    auto a = job ("A");
    a->onRun = [&] (RecordingJob& j)
    {
        j.result = state->callOnMessageThread ([&]
        {
            state->reset (juce::var (new juce::DynamicObject()));
            resetDone = true;
            return juce::Result::ok();
        });
        jobDone = true;
    };

    // A deadlock would hold the message thread inside the call for good.
    auto watchdog = std::async (std::launch::async, [&]
    {
        if (! vantor::test::sleepUntil ([&] { return resetDone.load(); }, 60000))
        {
            ADD_FAILURE() << "waited 60 s for the reset inside the handed-over call: a deadlock";
            std::abort();
        }
    });

    state->addJob (a);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return jobDone.load() && ! state->isThreadRunning(); }, 20000))
        << "waited for the job and its thread to end after the reset";
    watchdog.wait();
    EXPECT_TRUE (a->result.wasOk()) << a->result.getErrorMessage();
    EXPECT_FALSE (state->isFinished (a.get())) << "the stopped job is not finished";
    EXPECT_EQ (state->getNumQueuedJobs(), 0) << "the reset emptied the queue";
}

// Under the message-manager lock a job may use the dialog script.
TEST_F (MultipageJobsThreads, ScriptUnderTheMessageManagerLock)
{
    std::atomic<bool> done { false };

    auto a = job ("A");
    a->onRun = [&] (RecordingJob& j)
    {
        j.result = state->callWithMessageManagerLock ([&]
        {
            return state->createJavascriptEngine().execute ("state.fromJob = 3;");
        });
        done = true;
    };

    state->createJavascriptEngine();
    state->addJob (a);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return done.load(); })) << "waited for the job under the lock";
    waitForPassEnd (1);
    EXPECT_TRUE (a->result.wasOk()) << a->result.getErrorMessage();
    EXPECT_EQ ((int) state->getValue ("fromJob"), 3);
}

// A host callback that takes a second lock while a script thread, holding
// that lock, writes the store: both loop and neither waits for the other.
TEST_F (MultipageJobsThreads, CallbackLockOrder)
{
    std::mutex scriptLock;
    constexpr int count = 1000;

    state->setCustomCallback ("onValue", [&] (const juce::var::NativeFunctionArgs&)
    {
        const std::lock_guard<std::mutex> l (scriptLock);
        return state->getValue ("x");
    });

    auto host = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < count; ++i)
        {
            juce::var result;
            state->callCustomCallback ("onValue", juce::var::NativeFunctionArgs ({}, nullptr, 0), &result);
        }
    });

    auto script = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < count; ++i)
        {
            const std::lock_guard<std::mutex> l (scriptLock);
            const juce::ScopedLock sl (state->getLock());
            state->setValue ("x", i);
        }
    });

    const bool done = host.wait_for (60s) == std::future_status::ready && script.wait_for (60s) == std::future_status::ready;

    if (! done)
    {
        ADD_FAILURE() << "waited 60 s for the callback and the store writer: a deadlock";
        std::abort();
    }

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return state->getValueStore()->getNumPendingWrites() == 0; }))
        << "waited for the script thread's writes";
    EXPECT_EQ ((int) state->getValue ("x"), count - 1);
}

} // namespace vantor::multipage::test

namespace vantor::multipage::test
{

// An asset write on the job thread that is stopped part way leaves the old
// target whole.
TEST_F (MultipageJobsThreads, StoppedAssetWriteLeavesTheTarget)
{
    struct WriteJob : public Job
    {
        WriteJob (State& s, Asset::Ptr a, juce::File t) : Job (s, {}), asset (a), target (t) {}

        juce::Result run() override
        {
            try
            {
                asset->writeToFile (target, *this);
                return juce::Result::ok();
            }
            catch (const juce::Result& r)
            {
                error = r.getErrorMessage();
                return r;
            }
        }

        void setProgress (double p) override
        {
            // The stop button, pressed during the second chunk.
            if (p > 0.0)
                getState().signalThreadShouldExit();
        }

        Asset::Ptr asset;
        juce::File target;
        juce::String error;
    };

    juce::MemoryBlock bytes (20000, true);
    auto asset = Asset::fromMemory (bytes, Asset::Type::File, "data.bin", "data");
    juce::TemporaryFile target;
    ASSERT_TRUE (target.getFile().replaceWithText ("old"));

    juce::ReferenceCountedObjectPtr<WriteJob> write (new WriteJob (*state, asset, target.getFile()));
    state->addJob (write.get());
    ASSERT_TRUE (vantor::test::sleepUntil ([&] { return state->getNumPassesEnded() == 1; }, 20000))
        << "waited for the stopped pass to end";

    EXPECT_EQ (write->error, "File write operation failed at 8kb. Disk full?");
    EXPECT_EQ (target.getFile().loadFileAsString(), "old");
    EXPECT_FALSE (state->isFinished (write.get()));
    EXPECT_EQ (state->getNumQueuedJobs(), 1) << "a stopped pass leaves its queue";
}

} // namespace vantor::multipage::test
