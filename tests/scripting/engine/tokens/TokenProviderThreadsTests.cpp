// The token provider stopping on the collection's rebuild thread: a raised
// stop-rebuild flag, a module deleted and an engine deleted while it walks
// 10,000 debug entries; the script lock is free afterwards each time.

#include "frontend/threads/LockHelpers.h"
#include "tests/scripting/engine/tokens/TokenProviderSupport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace vantor::test
{
namespace
{

using TokenProvider = VantorJavascriptEngine::TokenProvider;

// The hooked entry must lie within the list, or the hook never runs. Halfway leaves thousands of
// entries after it, so a run that ignores the stop is easy to tell from one that ends at 5000 or
// 5001.
constexpr int numEntries = 10000;
constexpr int hookIndex = 5000;
constexpr int deadlineMs = 30000;

// Keeps a copy of what each run collected.
class RecordingProvider : public TokenProvider
{
public:
    using TokenProvider::TokenProvider;

    void collectTokens (mcl::TokenCollection::List& tokens) override
    {
        // The copy is taken here because a stopped run publishes no list to look at. The counter
        // goes up last, so whoever sees the new count finds this run's texts in lastRun.
        TokenProvider::collectTokens (tokens);

        const std::lock_guard<std::mutex> lock (mutex);
        lastRun = textsOf (tokens);
        numRuns.fetch_add (1);
    }

    juce::StringArray getLastRun() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lastRun;
    }

    std::atomic<int> numRuns { 0 };

private:
    mutable std::mutex mutex;
    juce::StringArray lastRun;
};

struct StopFixture
{
    // A compiled module whose engine lists only the 10,000 entries; the
    // entry at hookIndex runs the hook the first time it is asked.
    explicit StopFixture (std::function<void()> hookToRun)
        : module (new CompletionModule (&mc, "Script1")),
          target (module.get())
    {
        // Compiling comes first, as it creates the engine and fills its list; the clearing then
        // makes room for the test's own entries.
        EXPECT_TRUE (compileAndWait (*module).r.wasOk());
        module->getEngine()->clearDebugInformation();

        juce::ReferenceCountedArray<DebugInformationBase> entries;

        for (int i = 0; i < numEntries; ++i)
        {
            auto* e = new HookedEntry ("e" + juce::String (i));
            e->typeText = "Plain";

            // True for a single i, so hookToRun is moved from just once although this stands in a
            // loop.
            if (i == hookIndex)
                e->hook = [this, h = std::move (hookToRun)]
                {
                    // An entry may be asked for its type more than once; later questions return at
                    // once instead of waiting or deleting again.
                    if (! hookRan.exchange (true))
                        h();
                };

            entries.add (e);
        }

        addDebugEntries (*module->getEngine(), entries);
    }

    ~StopFixture()
    {
        // The collection goes first because its provider points at the module. The reset does
        // nothing if a test has already released the module.
        collection = nullptr;
        module.reset();
    }

    // Starts a rebuild and waits until its run has ended.
    void rebuild()
    {
        // Created here and not in the constructor, so no rebuild starts before the test has filled
        // the variables that its hook captured by reference.
        collection = new mcl::TokenCollection ("js");
        provider = new RecordingProvider (target);
        collection->addProvider (provider);
        EXPECT_TRUE (pumpUntil ([this] { return provider->numRuns.load() == 1 && ! collection->isThreadRunning(); }, deadlineMs))
            << "waited for the rebuild's run to end";
    }

    // The index of the last debug entry the run added (-1: none).
    int lastEntryAdded() const
    {
        int last = -1;

        // Takes "e42" as 42; a keyword such as "else" is passed over because its rest is not made
        // of digits.
        for (const auto& t : provider->getLastRun())
            if (t.startsWithChar ('e') && t.substring (1).containsOnly ("0123456789"))
                last = juce::jmax (last, t.substring (1).getIntValue());

        return last;
    }

    bool anyKeyword() const
    {
        // Keywords are added after the entries, so one of them in the list means that the run went
        // on past the stop.
        for (const auto& t : provider->getLastRun())
            if (ScriptTokenTexts::getKeywords().contains (t))
                return true;

        return false;
    }

    // Whether the script lock can be taken at once from another thread.
    bool scriptLockIsFree()
    {
        std::atomic<bool> free { false };
        std::thread t ([&]
        {
            // Tries without waiting, and on a thread of its own, so a lock that the caller might
            // hold itself does not distort the answer.
            const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);
            free = sl.holdsLock();
        });
        t.join();
        return free.load();
    }

    ScriptTestController mc;
    std::unique_ptr<CompletionModule> module;
    // Keeps the address after module has been released, which rebuild() needs when a test hands
    // the module to a deleting thread.
    CompletionModule* const target;
    std::atomic<bool> hookRan { false };
    mcl::TokenCollection::Ptr collection;
    RecordingProvider* provider = nullptr;
};

// Waits for the condition (deadline), reporting what it waited for.
bool waitFor (const std::function<bool()>& condition, const char* what)
{
    // Sleeps instead of pumping messages, so it can be used on the rebuild thread and on the
    // helper threads. A timeout returns false, and helpers then skip their step.
    const auto end = juce::Time::getMillisecondCounterHiRes() + deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
        {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }

        juce::Thread::sleep (1);
    }

    return true;
}

TEST (ScriptTokenProviderThreads, TheStopFlagEndsTheRunAfterAtMostOneMoreEntryWithoutKeywords)
{
    std::atomic<bool> reached { false };
    // Set after the fixture is built but before rebuild(), and read by the hook on the rebuild
    // thread.
    std::shared_ptr<const std::atomic<int>> flag;

    StopFixture f ([&]
    {
        reached = true;
        waitFor ([&] { return flag->load() > 0; }, "the stop-rebuild flag");
    });

    flag = f.module->getTokenRebuildStopFlag();

    // Filled by the raiser thread but declared out here, so the stop outlasts that thread and
    // still holds during the checks below. Declared after f, it also ends before the module it
    // refers to.
    std::optional<JavascriptProcessor::ScopedTokenRebuildStop> stop;
    std::thread raiser ([&]
    {
        if (waitFor ([&] { return reached.load(); }, "the rebuild to reach the hooked entry"))
            stop.emplace (*f.module);
    });

    f.rebuild();
    raiser.join();

    // The hook holds the walk at entry 5000 until the flag is up, so the run may still add 5000
    // and at most 5001.
    EXPECT_GE (f.lastEntryAdded(), hookIndex);
    EXPECT_LE (f.lastEntryAdded(), hookIndex + 1);
    EXPECT_FALSE (f.anyKeyword());
    EXPECT_TRUE (f.provider->shouldAbortRebuild (nullptr));
    EXPECT_EQ (f.collection->getNumPublishedLists(), 0);

    stop.reset();
    EXPECT_TRUE (f.scriptLockIsFree());
    EXPECT_TRUE (compileAndWait (*f.module).r.wasOk());
}

TEST (ScriptTokenProviderThreads, AModuleDeletedDuringARebuildStopsItAndItAddsNothingMore)
{
    std::atomic<bool> reached { false };
    std::shared_ptr<const std::atomic<int>> flag;

    StopFixture f ([&]
    {
        reached = true;
        waitFor ([&] { return flag->load() > 0; }, "the deletion to raise the stop-rebuild flag");
    });

    // The shared pointer keeps the flag alive beyond the module, so the hook can go on reading it
    // while the module is being deleted.
    flag = f.module->getTokenRebuildStopFlag();
    // Ownership passes to the deleter thread; the fixture's destructor then finds an empty pointer
    // and does not delete a second time.
    auto* module = f.module.release();

    // The deletion waits for the script lock that the rebuild holds.
    std::thread deleter ([&]
    {
        if (waitFor ([&] { return reached.load(); }, "the rebuild to reach the hooked entry"))
            delete module;
    });

    f.rebuild();
    deleter.join();

    EXPECT_GE (f.lastEntryAdded(), hookIndex);
    EXPECT_LE (f.lastEntryAdded(), hookIndex + 1);
    EXPECT_FALSE (f.anyKeyword());
    EXPECT_TRUE (f.provider->shouldAbortRebuild (nullptr));

    // With the module gone, a fresh call must return without adding even the keywords.
    mcl::TokenCollection::List more;
    f.provider->collectTokens (more);
    EXPECT_TRUE (more.isEmpty());
    EXPECT_TRUE (f.scriptLockIsFree());
}

TEST (ScriptTokenProviderThreads, AnEngineDeletedDuringTheWalkEmptiesTheList)
{
    // Assigned after the fixture exists, which is early enough because the hook first runs inside
    // rebuild().
    CompletionModule* module = nullptr;
    StopFixture f ([&] { module->dropEngine(); });
    module = f.module.get();

    f.rebuild();

    // Unlike a stop, which keeps what was added so far and publishes nothing, a lost engine
    // discards the entries already collected and publishes one empty list.
    EXPECT_TRUE (f.provider->getLastRun().isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return f.collection->getNumPublishedLists() == 1; })) << "waited for the emptied list";
    EXPECT_TRUE (f.collection->getTokens().isEmpty());
    EXPECT_TRUE (f.scriptLockIsFree());

    // The module itself survived, so compiling again must give it a new engine.
    ASSERT_TRUE (compileAndWait (*f.module).r.wasOk());
    EXPECT_NE (f.module->getEngine(), nullptr);
}

} // namespace
} // namespace vantor::test
