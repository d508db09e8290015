/*
 * Puts the holder's read-write lock and its rebuild flag under load from several threads. In the
 * first test one writer refills the list again and again, while readers and a searching thread
 * check under the read lock that everything they see belongs to one rebuild. The second test makes
 * two rebuilds overlap and checks that the flag is down once both have ended. It finds out through
 * Linux's /proc whether the second thread is waiting.
 */
#include "scripting/engine/debug/ApiProviderBase.h"
#include "tests/scripting/engine/debug/ApiProviderTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace vantor
{
namespace
{

using test::ListHolder;
using test::NamedObject;
using test::OwningEntry;

// Readers count a list of any other size as a bad read. The names run from e0 to e11, so the e5
// and e7 asked for below exist in each complete list.
constexpr int numEntries = 12;

// Every entry of one rebuild carries the rebuild's number as value text.
void addGeneration (ListHolder& holder, int generation, bool yieldBetween)
{
    // Takes no lock itself: once other threads read the list, the caller has to hold the write
    // lock.
    for (int i = 0; i < numEntries; ++i)
    {
        auto object = std::make_unique<NamedObject> ("Entry", "e" + juce::String (i));
        object->valueText = juce::String (generation);
        holder.provider.entries.add (new OwningEntry ("e" + juce::String (i), std::move (object)));

        // Gives other threads a chance to run while the list is incomplete, so a missing lock
        // would show up.
        if (yieldBetween)
            std::this_thread::yield();
    }
}

struct Follower : public ComponentForDebugInformation
{
    // Starts without an object, so a search has to go through the list.
    Follower (ApiProviderBase::Holder* h, const juce::String& name) : ComponentForDebugInformation (nullptr, h)
    {
        searchName = name;
    }

    // Copies the text at the moment of binding, to be compared with the list's generation under
    // the same lock.
    void onObjectFound() override { foundValue = getObject()->getValueText(); }

    juce::String foundValue;
};

TEST (ApiProviderHolderThreads, ReadersNeverSeeAHalfBuiltList)
{
    ListHolder holder;
    addGeneration (holder, 0, false);

    // The holder's weak-reference cell exists before any thread refers to it.
    const juce::WeakReference<ApiProviderBase::Holder> anchor (&holder);

    constexpr int numRebuilds = 300;
    constexpr int numReaders = 3;
    constexpr int minReadsEach = 100;

    std::atomic<bool> writerDone { false };
    std::atomic<int> badReads { 0 }, badSearches { 0 };
    // One counter for each reader, and the last one, at index numReaders, for the follower thread.
    std::vector<std::atomic<int>> reads (numReaders + 1);
    test::StartGate gate;

    std::thread writer ([&]
    {
        gate.arriveAndWait();

        for (int g = 1; g <= numRebuilds; ++g)
        {
            // Lives for one pass of the loop, so readers get their turn between two rebuilds.
            ApiProviderBase::Holder::RebuildScope scope (&holder);
            holder.provider.entries.clear();
            std::this_thread::yield();
            addGeneration (holder, g, true);
        }

        // Set after the last scope has ended, so whoever sees it knows that the rebuild flag is
        // down for good.
        writerDone = true;
    });

    auto keepReading = [&] (int index)
    {
        // A thread that starts late still makes its minimum number of reads, even if the writer
        // has already finished.
        return ! writerDone.load() || reads[(size_t) index].load() < minReadsEach;
    };

    std::vector<std::thread> readers;

    for (int r = 0; r < numReaders; ++r)
    {
        readers.emplace_back ([&, r]
        {
            gate.arriveAndWait();

            while (keepReading (r))
            {
                // Held for the whole pass, so that the count, the generation and the entries are
                // taken from the same list.
                const juce::ScopedReadLock sl (holder.getProviderLock());
                auto& provider = holder.provider;

                bool ok = provider.getNumDebugObjects() == numEntries;
                const auto generation = provider.getDebugObject ("e0") != nullptr
                                            ? provider.getDebugObject ("e0")->getValueText()
                                            : juce::String ("none");

                // A wrong count keeps the loop from starting, and the first mismatch ends it.
                for (int i = 0; ok && i < numEntries; ++i)
                {
                    const auto entry = provider.getDebugInformation (i);
                    ok = entry != nullptr && entry->getLookupName() == "e" + juce::String (i)
                         && entry->getObject()->getValueText() == generation;
                }

                ok = ok && provider.getHoverString ("e7") == "Knob e7: " + generation;

                if (! ok)
                    badReads.fetch_add (1);

                reads[(size_t) r].fetch_add (1);
            }
        });
    }

    // One follower thread binds the object of its name again and again. A
    // rebuild that waits for the lock has raised its flag already: a search
    // then stops without binding; once the writer is done, every search binds.
    std::atomic<int> boundAfterWriter { 0 };

    readers.emplace_back ([&]
    {
        gate.arriveAndWait();
        int searchesAfterWriter = 0;

        while (keepReading (numReaders) || searchesAfterWriter < 10)
        {
            // Read before the search, and the order matters: read afterwards, it could be true for
            // a search that gave up during the last rebuild, and that would count as a failure.
            const bool afterWriter = writerDone.load();
            searchesAfterWriter += afterWriter ? 1 : 0;
            // Keeps the list unchanged between the search and the reading of the generation it is
            // compared with.
            const juce::ScopedReadLock sl (holder.getProviderLock());
            Follower follower (&holder, "e5");
            follower.search();

            const auto generation = holder.provider.getDebugObject ("e0")->getValueText();

            if (follower.getObject() != nullptr)
            {
                if (follower.foundValue != generation)
                    badSearches.fetch_add (1);
                else if (afterWriter)
                    boundAfterWriter.fetch_add (1);
            }
            else if (afterWriter)
            {
                badSearches.fetch_add (1);
            }

            reads[numReaders].fetch_add (1);
        }
    });

    // The writer, the readers and the follower thread: five arrivals for three readers.
    EXPECT_TRUE (gate.openWhenArrived (numReaders + 2));

    writer.join();

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (badSearches.load(), 0);
    EXPECT_GT (boundAfterWriter.load(), 0);
    EXPECT_FALSE (holder.isRebuilding());

    const juce::ScopedReadLock sl (holder.getProviderLock());
    EXPECT_EQ (holder.provider.getDebugObject ("e0")->getValueText(), juce::String (numRebuilds));
}

// Whether a thread of this process is asleep (waiting on a lock).
bool isAsleep (long threadId)
{
    // The state letter follows the thread's name, which stands in parentheses and may contain some
    // itself, so the text is cut at the last one: "12 (a) b) S 1" leaves "S 1". A file that cannot
    // be read gives an empty text and so false.
    const auto stat = juce::File ("/proc/self/task/" + juce::String (threadId) + "/stat").loadFileAsString();
    return stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('S');
}

TEST (ApiProviderHolderThreads, RebuildsFromTwoThreadsLeaveTheFlagDown)
{
    ListHolder holder;
    std::atomic<long> secondThread { 0 };

    // Held by pointer so that it can be ended in the middle of the test, on the thread that opened
    // it.
    auto first = std::make_unique<ApiProviderBase::Holder::RebuildScope> (&holder);

    // The second rebuild raises the flag and waits for the first to end.
    std::thread second ([&]
    {
        // Published before the scope is constructed, because the thread blocks there.
        secondThread = (long) syscall (SYS_gettid);
        ApiProviderBase::Holder::RebuildScope scope (&holder);
        holder.provider.entries.add (new OwningEntry ("late", std::make_unique<NamedObject> ("Entry", "late")));
    });

    // Zero means that the second thread has not started yet. Once it sleeps, the two rebuilds
    // overlap.
    EXPECT_TRUE (test::waitFor ([&] { return secondThread.load() != 0 && isAsleep (secondThread.load()); }));
    first.reset();
    second.join();

    // Putting back the value found at the start would not do: the second scope found the flag
    // raised by the first and would leave it up.
    EXPECT_FALSE (holder.isRebuilding());

    // A search after both rebuilds binds again.
    Follower follower (&holder, "late");
    follower.search();
    EXPECT_NE (follower.getObject(), nullptr);
}

} // namespace
} // namespace vantor
