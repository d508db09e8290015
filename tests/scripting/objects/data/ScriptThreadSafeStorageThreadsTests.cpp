// The script object "ThreadSafeStorage" between threads: two writers store
// whole arrays while a third thread loads and tries to load; every value
// read is one that a writer stored as a whole.

#include "scripting/objects/data/ScriptThreadSafeStorage.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptThreadSafeStorage;

// An array of eight equal numbers, the writer's mark and a counter.
juce::var makeValue (int writer, int step)
{
    juce::Array<juce::var> a;

    for (int i = 0; i < 8; ++i)
        a.add (writer * 100000 + step);

    return a;
}

// True for void (nothing stored yet) and for arrays made by makeValue.
bool isWhole (const juce::var& v)
{
    if (v.isVoid())
        return true;

    auto* a = v.getArray();

    if (a == nullptr || a->size() != 8)
        return false;

    for (const auto& x : *a)
        if (! (x == a->getReference (0)))
            return false;

    return true;
}

TEST (ScriptThreadSafeStorageThreads, WritersAndAReaderNeverSeeAPartValue)
{
    ScriptThreadSafeStorage::Ptr storage (new ScriptThreadSafeStorage (nullptr));
    constexpr int numSteps = 1000;
    constexpr int minLoads = 200;

    StartGate gate;
    std::atomic<int> writersDone { 0 };
    std::atomic<int> torn { 0 }, loads { 0 }, refused { 0 };

    auto writer = [&] (int id)
    {
        gate.arriveAndWait();
        const Deadline deadline (20000);

        // Writes go on until the reader has read a while (pinned to one
        // core, the writers could otherwise end before it ever runs).
        for (int step = 0; (step < numSteps || loads.load() < minLoads) && ! deadline.hasPassed(); ++step)
        {
            if (step % 2 == 0)
                storage->store (makeValue (id, step));
            else
                storage->storeWithCopy (makeValue (id, step));
        }

        ++writersDone;
    };

    std::thread a (writer, 1), b (writer, 2);

    std::thread reader ([&]
    {
        gate.arriveAndWait();
        const Deadline deadline (20000);

        while (writersDone.load() < 2 && ! deadline.hasPassed())
        {
            torn += isWhole (storage->load()) ? 0 : 1;

            const auto t = storage->tryLoad ("locked");

            if (t.toString() == "locked")
                ++refused;
            else
                torn += isWhole (t) ? 0 : 1;

            ++loads;
        }
    });

    EXPECT_TRUE (gate.openWhenArrived (3)) << "the three threads never arrived";
    a.join();
    b.join();
    reader.join();

    EXPECT_EQ (writersDone.load(), 2);
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (loads.load(), minLoads);

    const auto last = storage->load();
    EXPECT_TRUE (isWhole (last) && ! last.isVoid());
}

} // namespace
} // namespace vantor::test
