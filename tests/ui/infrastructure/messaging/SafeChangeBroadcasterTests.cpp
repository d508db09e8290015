/*
 * Drives a change broadcaster through its synchronous, asynchronous and pooled ways of sending,
 * and checks who is called and in which order. The listeners of a test append their ids to one
 * shared log, so a single vector shows both the number and the order of deliveries. Asynchronous
 * messages, and synchronous ones sent from another thread, arrive while the test pumps the message
 * loop; pooled ones arrive when it calls the updater's timerCallback by hand. The log is declared
 * ahead of the listeners because they hold a reference to it.
 */
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor
{
namespace
{

struct Listener : public SafeChangeListener
{
    Listener (std::vector<int>& log_, int id_) : log (log_), id (id_) {}

    void changeListenerCallback (SafeChangeBroadcaster* b) override
    {
        log.push_back (id);
        lastBroadcaster = b;

        // The entry is logged before the hook runs, so a listener that removes itself here still
        // counts for this delivery.
        if (onChange)
            onChange();
    }

    std::vector<int>& log;
    int id;
    SafeChangeBroadcaster* lastBroadcaster = nullptr;
    std::function<void()> onChange;
};

TEST (SafeChangeBroadcasterThreads, SynchronousSendOffTheMessageThreadIsDeliveredThere)
{
    SafeChangeBroadcaster b ("data");
    std::vector<int> log;
    Listener l1 (log, 1), l2 (log, 2);
    b.addChangeListener (&l1);
    b.addChangeListener (&l2);
    // Adding l1 again changes nothing: the count stays 2 and a send logs 1, 2 and not 1, 2, 1.
    b.addChangeListener (&l1);
    EXPECT_EQ (b.getNumChangeListeners(), 2);

    std::thread worker ([&] { b.sendSynchronousChangeMessage(); });
    worker.join();
    // The send has finished once join returns, but the loop has not been pumped, so an empty log
    // shows that the worker called nobody on its own thread.
    EXPECT_TRUE (log.empty());

    ASSERT_TRUE (test::pumpUntil ([&] { return log.size() == 2; }));
    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (l1.lastBroadcaster, &b);

    // On the message thread it is delivered at once.
    b.sendSynchronousChangeMessage();
    // Two entries from the earlier delivery and two from this one, with no pumping in between.
    EXPECT_EQ (log.size(), 4u);
}

TEST (SafeChangeBroadcaster, AsynchronousSendsCoalesce)
{
    SafeChangeBroadcaster b;
    std::vector<int> log;
    Listener l (log, 1);
    b.addChangeListener (&l);

    b.sendChangeMessage();
    b.sendChangeMessage();
    b.sendChangeMessage();

    ASSERT_TRUE (test::pumpUntil ([&] { return log.size() == 1; }));
    // The wait above ends at the first entry. Pumping on gives a second or third delivery the time
    // to show up.
    test::pumpFor (60);
    EXPECT_EQ (log.size(), 1u);
}

TEST (SafeChangeBroadcaster, ListenerRemovingItselfDoesNotHideTheNextOne)
{
    SafeChangeBroadcaster b;
    std::vector<int> log;
    Listener first (log, 1), second (log, 2), third (log, 3);
    b.addChangeListener (&first);
    b.addChangeListener (&second);
    b.addChangeListener (&third);
    first.onChange = [&] { b.removeChangeListener (&first); };

    b.sendSynchronousChangeMessage();
    b.sendSynchronousChangeMessage();

    // The first send logs 1, 2, 3 although the first listener leaves during its own call; the
    // second logs 2, 3. Losing the neighbour of a removed listener would turn the first round into
    // 1, 3.
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3, 2, 3 }));
}

TEST (SafeChangeBroadcaster, DestroyedListenersAreDroppedAndNeverCalled)
{
    SafeChangeBroadcaster b;
    std::vector<int> log;
    Listener kept (log, 1);
    auto doomed = std::make_unique<Listener> (log, 2);
    b.addChangeListener (doomed.get());
    b.addChangeListener (&kept);
    // Deleted without being removed, and registered ahead of kept, so the send has to get past its
    // entry to reach the living one.
    doomed.reset();

    b.sendSynchronousChangeMessage();
    EXPECT_EQ (log, std::vector<int> { 1 });
    EXPECT_EQ (b.getNumChangeListeners(), 1);
}

TEST (SafeChangeBroadcasterThreads, PooledSendsNeedAnUpdaterAndReachOnlyRegisteredListeners)
{
    PooledUIUpdater updater;
    SafeChangeBroadcaster b;
    std::vector<int> log;
    Listener l (log, 1), removed (log, 2);
    b.addChangeListener (&l);
    b.addChangeListener (&removed);

    b.sendPooledChangeMessage(); // before enablePooledUpdate: nobody
    updater.timerCallback();
    EXPECT_TRUE (log.empty());

    b.enablePooledUpdate (&updater);
    // Both listeners were added before pooling was enabled, so enabling has to take over the
    // existing ones, and this removal has to hold for pooled sends too.
    b.removeChangeListener (&removed);

    std::thread audio ([&] { b.sendPooledChangeMessage(); });
    audio.join();
    updater.timerCallback();
    EXPECT_EQ (log, std::vector<int> { 1 });
    EXPECT_EQ (l.lastBroadcaster, &b);

    b.sendSynchronousChangeMessage();
    // The second 1 comes from the synchronous send: a listener in the pool still gets the ordinary
    // messages.
    EXPECT_EQ (log, (std::vector<int> { 1, 1 }));
}

TEST (SafeChangeBroadcaster, RemoveAllChangeListenersSilencesEveryWayOfSending)
{
    PooledUIUpdater updater;
    SafeChangeBroadcaster b;
    b.enablePooledUpdate (&updater);
    std::vector<int> log;
    Listener l (log, 1);
    b.addChangeListener (&l);

    b.sendChangeMessage();
    // An asynchronous message is already pending here, so clearing the list has to silence that
    // one as well as the later sends.
    b.removeAllChangeListeners();
    EXPECT_EQ (b.getNumChangeListeners(), 0);
    EXPECT_EQ (b.getNumPooledChangeListeners(), 0);

    b.sendPooledChangeMessage();
    updater.timerCallback();
    b.sendSynchronousChangeMessage();
    test::pumpFor (60);
    EXPECT_TRUE (log.empty());
}

TEST (SafeChangeBroadcaster, DestroyingTheBroadcasterCancelsAPendingDelivery)
{
    std::vector<int> log;
    Listener l (log, 1);

    {
        SafeChangeBroadcaster b;
        b.addChangeListener (&l);
        b.sendChangeMessage();
    }

    test::pumpFor (60);
    EXPECT_TRUE (log.empty());
}

TEST (SafeChangeBroadcaster, ListenerOnAPlainPooledBroadcasterGetsNull)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster plain;
    plain.setHandler (&updater);
    std::vector<int> log;
    Listener l (log, 1);
    // A non-null marker that is compared but never dereferenced. Without it the final check would
    // pass on the initial nullptr even if the callback had not written the field.
    l.lastBroadcaster = reinterpret_cast<SafeChangeBroadcaster*> (&log);
    plain.addPooledChangeListener (&l);

    plain.sendPooledChangeMessage();
    updater.timerCallback();
    EXPECT_EQ (log, std::vector<int> { 1 });
    EXPECT_EQ (l.lastBroadcaster, nullptr);
}

} // namespace
} // namespace vantor
