#include "frontend/threads/DeferredDeletions.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// Tells where and how often it was deleted.
struct Deleted : public DeferredDeletions::Item
{
    struct Record
    {
        std::atomic<int> deleted { 0 }, offMessageThread { 0 };
    };

    explicit Deleted (std::shared_ptr<Record> r) : record (std::move (r)) {}

    ~Deleted() override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++record->offMessageThread;

        ++record->deleted;
    }

    std::shared_ptr<Record> record;
};

// Items handed over by another thread go at the updater's tick on the
// message thread; an owner's own go at once when it asks, the others keep
// waiting, and what is left goes with the list.
TEST (DeferredDeletionsThreads, ItemsGoOnTheMessageThreadAndAnOwnerTakesItsOwn)
{
    PooledUIUpdater updater;
    auto record = std::make_shared<Deleted::Record>();
    int ownerA = 0, ownerB = 0;

    {
        DeferredDeletions deletions (&updater);
        updater.suspendTimer (true);

        std::thread other ([&]
        {
            for (int i = 0; i < 4; ++i)
                deletions.push (new Deleted (record), i % 2 == 0 ? &ownerA : &ownerB);
        });

        other.join();
        EXPECT_EQ (record->deleted.load(), 0) << "an item went on the pushing thread";

        deletions.deleteAllOf (&ownerA);
        EXPECT_EQ (record->deleted.load(), 2) << "the owner's two items";
        EXPECT_FALSE (deletions.isEmpty()) << "the other owner's items were dropped";

        updater.suspendTimer (false);
        EXPECT_TRUE (test::pumpUntil ([&] { return deletions.isEmpty(); }, 10000)) << "the tick never deleted the rest";
        EXPECT_EQ (record->deleted.load(), 4);

        // Left for the destructor.
        updater.suspendTimer (true);
        deletions.push (new Deleted (record), &ownerB);
    }

    EXPECT_EQ (record->deleted.load(), 5);
    EXPECT_EQ (record->offMessageThread.load(), 0);
}

// The main controller's list outlives its modules: an item pushed for an
// owner that is gone waits, and goes when the controller goes at the
// latest.
TEST (DeferredDeletionsThreads, TheControllersListTakesItemsOfAGoneOwnerUntilItGoes)
{
    auto record = std::make_shared<Deleted::Record>();

    {
        test::TestMainController mc;
        mc.getControlChangeUpdater()->suspendTimer (true);

        {
            auto gone = std::make_unique<int> (0);
            const void* tag = gone.get();
            gone.reset();

            std::thread audio ([&] { mc.getDeferredDeletions().push (new Deleted (record), tag); });
            audio.join();
        }

        EXPECT_EQ (record->deleted.load(), 0);
    }

    EXPECT_EQ (record->deleted.load(), 1) << "the controller's destructor left the item";
    EXPECT_EQ (record->offMessageThread.load(), 0);
}

// A module may go on the sample-loading thread while the message thread's
// tick deletes what waits: the module's own call returns only once its
// entries are deleted, also those the tick took first, so none outlives
// what it refers to.
TEST (DeferredDeletionsThreads, AnOwnersCallWaitsForItsEntriesATickIsDeleting)
{
    struct Blocking : public DeferredDeletions::Item
    {
        juce::WaitableEvent* entered = nullptr;
        juce::WaitableEvent* release = nullptr;
        std::atomic<bool>* finished = nullptr;

        ~Blocking() override
        {
            entered->signal();
            release->wait (10000);
            finished->store (true);
        }
    };

    DeferredDeletions deletions (nullptr);
    juce::WaitableEvent entered, release;
    std::atomic<bool> finished { false }, finishedWhenOwnerReturned { false };
    int owner = 0;

    auto* item = new Blocking();
    item->entered = &entered;
    item->release = &release;
    item->finished = &finished;
    deletions.push (item, &owner);

    std::thread tick ([&] { deletions.deleteAll(); });
    ASSERT_TRUE (entered.wait (10000)) << "the tick never began to delete the entry";

    std::thread module ([&]
    {
        deletions.deleteAllOf (&owner);
        finishedWhenOwnerReturned = finished.load();
    });

    // Gives the owner's call the time to return early if it would.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    release.signal();

    module.join();
    tick.join();
    EXPECT_TRUE (finishedWhenOwnerReturned.load()) << "the owner's call returned while its entry was still being deleted";
}

} // namespace
} // namespace vantor
