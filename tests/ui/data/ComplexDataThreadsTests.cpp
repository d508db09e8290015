#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace vantor
{
namespace
{

struct CountingListener : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override
    {
        ++calls;

        if (type == ComplexDataUIUpdaterBase::EventType::ContentChange)
            lastContent = (int) value;
    }

    // Deliveries from two threads may reach a listener at once.
    std::atomic<int> calls { 0 };
    std::atomic<int> lastContent { -1 };
};

juce::String tableText (float y)
{
    SampleLookupTable t;
    juce::Array<Table::CurvePoint> points;
    points.add ({ 0.0f, y, 0.5f });
    points.add ({ 0.5f, 1.0f - y, 0.2f });
    points.add ({ 1.0f, y, 0.9f });
    t.setPoints (points, -1, false);
    return t.exportPointData();
}

juce::String packText (int numSliders, float value)
{
    SliderPackData p;
    p.setNumSliders (numSliders);
    p.setFromFloatArray (juce::Array<float> (std::vector<float> ((size_t) numSliders, value).data(), numSliders),
                         juce::dontSendNotification);
    return p.toBase64String();
}

// An audio-rate reader of lookup and slider values while another thread
// edits points, resizes packs and restores texts, and the message thread
// delivers the events: every value read lies within what was written, and
// nothing reads outside its storage (the sanitizer builds check the latter).
TEST (ComplexDataThreads, ReadersSeeOnlyWrittenValuesWhileEditorsChangeTheData)
{
    PooledUIUpdater pooled;
    SampleLookupTable::Ptr table = new SampleLookupTable();
    SliderPackData::Ptr pack = new SliderPackData();
    CountingListener tableListener, packListener;

    table->setGlobalUIUpdater (&pooled);
    pack->setGlobalUIUpdater (&pooled);
    table->addTableListener (&tableListener);
    pack->getUpdater().addEventListener (&packListener);

    const juce::String tableTexts[] = { tableText (0.0f), tableText (0.7f), "", "0." };
    const juce::String packTexts[] = { packText (4, 0.25f), packText (40, 0.5f), "" };

    std::atomic<bool> editingDone { false };
    std::atomic<int> readerRounds { 0 };
    std::atomic<int> outOfRange { 0 };
    test::StartGate gate;

    std::thread reader ([&]
    {
        gate.arriveAndWait();

        while (! editingDone.load())
        {
            for (int i = 0; i <= 64; ++i)
            {
                const double position = i / 64.0;
                const float v = table->getValueAt (position, i % 16 == 0 ? juce::sendNotificationAsync : juce::dontSendNotification);

                if (! (v >= -1e-4f && v <= 1.0f + 1e-4f))
                    ++outOfRange;
            }

            for (int i = -1; i < 48; ++i)
            {
                const float v = pack->getValue (i);

                if (! (v >= 0.0f && v <= 1.0f))
                    ++outOfRange;
            }

            pack->setDisplayedIndex (readerRounds.load() % 16);
            ++readerRounds;
        }
    });

    std::thread editor ([&]
    {
        gate.arriveAndWait();
        juce::Random r (42);

        for (int round = 0; round < 400 || readerRounds.load() < 200; ++round)
        {
            switch (round % 8)
            {
                case 0: table->setTablePoint (1, r.nextFloat(), r.nextFloat(), r.nextFloat()); break;
                case 1: table->addTablePoint (r.nextFloat(), r.nextFloat(), r.nextFloat()); break;
                case 2: table->restorePointData (tableTexts[r.nextInt (4)]); break;
                case 3: pack->setNumSliders (1 + r.nextInt (40)); break;
                case 4: pack->fromBase64String (packTexts[r.nextInt (3)]); break;
                case 5: pack->setUsePreallocatedLength (round % 16 == 5 ? 32 : 0); break;
                case 6: pack->setValue (r.nextInt (48), r.nextFloat(), juce::sendNotificationAsync); break;
                default:
                {
                    Table::ScopedRefreshDelay delay (*table);
                    table->reset();
                    table->addTablePoint (0.5f, r.nextFloat());
                    pack->setFromFloatArray ({ r.nextFloat(), r.nextFloat() }, juce::sendNotificationSync);
                    break;
                }
            }

            if (round > 100000)
                break; // the reader never got going; reported below
        }

        editingDone = true;
    });

    ASSERT_TRUE (gate.openWhenArrived (2));

    // The message thread delivers pending events while the others run.
    while (! editingDone.load())
    {
        pooled.timerCallback();
        std::this_thread::yield();
    }

    editor.join();
    reader.join();
    pooled.timerCallback();

    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_GE (readerRounds.load(), 200);
    EXPECT_GT (tableListener.calls.load(), 0);
    EXPECT_GT (packListener.calls.load(), 0);
}

// The audio thread posts positions and content changes without locks while
// the message thread flushes them: the last content change is never lost.
TEST (ComplexDataThreads, LastContentChangeArrivesDespiteConcurrentFlushes)
{
    PooledUIUpdater pooled;
    ComplexDataUIUpdaterBase updater;
    CountingListener listener;

    updater.setGlobalUIUpdater (&pooled);
    updater.addEventListener (&listener);

    constexpr int numChanges = 20000;
    std::atomic<bool> done { false }, flushing { false };

    std::thread audio ([&]
    {
        // Start only once the message side flushes, so the two really overlap.
        test::waitFor ([&] { return flushing.load(); });

        for (int i = 0; i < numChanges; ++i)
        {
            updater.sendDisplayIndexMessage ((float) i);
            updater.sendMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, i, juce::sendNotificationAsync);
        }

        done = true;
    });

    int flushes = 0;

    do
    {
        pooled.timerCallback();
        ++flushes;
        flushing = true;
    }
    while (! done.load());

    audio.join();
    pooled.timerCallback();

    EXPECT_EQ (listener.lastContent.load(), numChanges - 1);
    EXPECT_EQ (updater.getPendingEventType(), ComplexDataUIUpdaterBase::EventType::Idle);
    EXPECT_GT (flushes, 0);
}

// Data objects are released by scripts and loaders on their own threads, and
// editors may stop listening from there too, while the message thread's tick
// flushes the same object: the flush never touches an updater or a timer that
// is being destroyed (the sanitizer builds check that), and every timer
// leaves the pooled updater.
TEST (ComplexDataThreads, UpdatersAndTheirTimersDieOnOtherThreadsWhileTheTickFlushes)
{
    struct AtomicListener : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override { ++calls; }
        std::atomic<int> calls { 0 };
    };

    PooledUIUpdater pooled;
    AtomicListener listener;
    std::atomic<bool> done { false };
    std::atomic<int> roundsFlushed { 0 };
    constexpr int numRounds = 60;

    std::thread worker ([&]
    {
        for (int round = 0; round < numRounds; ++round)
        {
            auto updater = std::make_unique<ComplexDataUIUpdaterBase>();
            updater->setGlobalUIUpdater (&pooled);
            updater->addEventListener (&listener);

            // The timer starts on the message thread; send until it flushed.
            const int before = listener.calls.load();

            test::waitFor ([&]
            {
                updater->sendMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, round, juce::sendNotificationAsync);
                return listener.calls.load() > before;
            });

            roundsFlushed += listener.calls.load() > before ? 1 : 0;

            // Keep the flushes busy while the timer goes away.
            for (int i = 0; i < 200; ++i)
                updater->sendMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, i, juce::sendNotificationAsync);

            if (round % 2 == 0)
                updater->removeEventListener (&listener);

            updater.reset();
        }

        done = true;
    });

    // The message thread: posted timer starts and stops, and fast ticks.
    auto* mm = juce::MessageManager::getInstance();

    while (! done.load())
    {
        mm->runDispatchLoopUntil (1);

        for (int i = 0; i < 20; ++i)
            pooled.timerCallback();
    }

    worker.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return pooled.getNumStartedTimers() == 0; }, 10000));
    EXPECT_EQ (roundsFlushed.load(), numRounds);
}

// A preallocated pack resized on the audio thread: no listener runs there
// (nor is the updater's lock taken); the message thread hears of the new
// count at the next tick. On the message thread the event comes at once.
TEST (ComplexDataThreads, PreallocatedResizeOnTheAudioThreadReachesListenersAtTheTick)
{
    struct AmountRecorder : public SliderPackData::Listener
    {
        void sliderPackChanged (SliderPackData*, int) override {}
        void sliderAmountChanged (SliderPackData* d) override { amounts.push_back (d->getNumSliders()); }

        std::vector<int> amounts;
    };

    PooledUIUpdater pooled;
    SliderPackData::Ptr pack = new SliderPackData();
    pack->setGlobalUIUpdater (&pooled);
    pack->setUsePreallocatedLength (32);

    AmountRecorder recorder;
    pack->addListener (&recorder);

    std::thread audio ([&] { pack->setNumSliders (24); });
    audio.join();

    EXPECT_EQ (pack->getNumSliders(), 24);
    EXPECT_TRUE (recorder.amounts.empty());

    pooled.timerCallback();
    EXPECT_EQ (recorder.amounts, std::vector<int> { 24 });

    pack->setNumSliders (20);
    EXPECT_EQ (recorder.amounts, (std::vector<int> { 24, 20 }));

    pack->removeListener (&recorder);
}

// The audio thread edits a point while another thread reads the table
// (copies, paths, counts): an edit that found the lock taken waits in the
// queue, and either the reader's scope end or the edit's own second try
// applies it. After both threads end no edit is left waiting and the
// lookup shows it, in every round, however the two met.
TEST (ComplexDataThreads, AnAudioThreadEditThatMeetsAReaderIsNeverLeftWaiting)
{
    SampleLookupTable::Ptr table = new SampleLookupTable();
    table->addTablePoint (0.5f, 0.5f);
    juce::Random r (7);

    for (int round = 0; round < 2000; ++round)
    {
        const float y = (float) (round % 50) / 50.0f;
        const int reads = 1 + r.nextInt (20);
        std::atomic<int> ready { 0 };

        std::thread reader ([&]
        {
            ++ready;
            test::waitFor ([&] { return ready.load() == 2; }, 10000);
            juce::Path path;

            for (int i = 0; i < reads; ++i)
            {
                if (i % 3 == 0)
                    table->createCurvePath (path, false, false);
                else if (i % 3 == 1)
                    EXPECT_EQ (table->getPointsCopy().size(), 3);
                else
                    EXPECT_EQ (table->getNumPoints(), 3);
            }
        });

        std::thread audio ([&]
        {
            ++ready;
            test::waitFor ([&] { return ready.load() == 2; }, 10000);
            table->setTablePoint (1, 0.5f, y, 0.5f, Table::EditThread::audio);
        });

        reader.join();
        audio.join();

        ASSERT_EQ (table->getNumDeferredEdits(), 0) << "round " << round << ": an edit was left in the queue";
        ASSERT_NEAR (table->getLookupReadPointer()[255], y, 0.01f) << "round " << round;
    }
}

// Nodes resize packs with a preallocated length on the audio thread while the
// message thread switches to other preallocated storages and a loader
// restores texts: no thread but the message thread runs listeners, nothing
// races with the storage switch, readers stay inside the storage, and the
// redirections reach the listeners on the message thread.
TEST (ComplexDataThreads, PreallocatedResizesOnTheAudioThreadWhileOthersSwitchTheStorage)
{
    struct ThreadCheckingListener : public SliderPackData::Listener
    {
        void sliderPackChanged (SliderPackData*, int) override { check(); }
        void sliderAmountChanged (SliderPackData*) override { check(); ++amounts; }

        void check()
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++callsOffTheMessageThread;
        }

        std::atomic<int> amounts { 0 }, callsOffTheMessageThread { 0 };
    };

    PooledUIUpdater pooled;
    SliderPackData::Ptr pack = new SliderPackData();
    pack->setGlobalUIUpdater (&pooled);
    pack->setUsePreallocatedLength (32);

    ThreadCheckingListener listener;
    pack->addListener (&listener);

    const juce::String texts[] = { packText (8, 0.25f), packText (40, 0.75f) };
    std::atomic<bool> done { false };
    std::atomic<int> outOfRange { 0 }, audioRounds { 0 };
    test::StartGate gate;

    std::thread audio ([&]
    {
        gate.arriveAndWait();

        for (int round = 0; ! done.load(); ++round)
        {
            pack->setNumSliders (1 + round % 31);

            for (int i = 0; i < 40; ++i)
            {
                const float v = pack->getValue (i);

                if (! (v >= 0.0f && v <= 1.0f))
                    ++outOfRange;
            }

            ++audioRounds;
        }
    });

    std::thread loader ([&]
    {
        gate.arriveAndWait();

        for (int round = 0; ! done.load(); ++round)
            pack->fromBase64String (texts[round % 2]);
    });

    ASSERT_TRUE (gate.openWhenArrived (2));

    for (int round = 0; round < 300 || audioRounds.load() < 300; ++round)
    {
        pack->setUsePreallocatedLength (16 + round % 17); // another storage each round
        pooled.timerCallback();

        if (round > 100000)
            break; // the audio thread never got going; reported below
    }

    done = true;
    audio.join();
    loader.join();
    pooled.timerCallback();

    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_GE (audioRounds.load(), 300);
    EXPECT_EQ (listener.callsOffTheMessageThread.load(), 0);
    EXPECT_GT (listener.amounts.load(), 0);

    pack->removeListener (&listener);
}

// Listeners removed on another thread while a delivery runs: one whose turn
// has not come is not called any more, and the remove returns at once; the
// remove of the one being called returns only once its call has ended (its
// owner may delete it then). The delivery holds no lock while it calls, so
// the remover gets through during the call.
TEST (ComplexDataThreads, ARemoveOnAnotherThreadWaitsForTheRunningCallOnly)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    struct Gate : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType type, juce::var) override
        {
            if (type != EventType::ContentChange)
                return;

            ++calls;

            if (hold)
                hold();
        }

        std::atomic<int> calls { 0 };
        std::function<void()> hold;
    };

    ComplexDataUIUpdaterBase base;
    Gate first, second;
    base.addEventListener (&first);
    base.addEventListener (&second);

    std::atomic<bool> inFirst { false }, secondRemoved { false }, removingFirst { false },
        firstRemoved { false }, firstReturned { false };
    std::atomic<bool> removedWhileCalled { false };
    juce::String failure;

    first.hold = [&]
    {
        inFirst = true;

        if (! test::waitFor ([&] { return secondRemoved.load(); }))
            failure = "the remove of a listener not being called did not return during another's call";
        else if (! test::waitFor ([&] { return removingFirst.load(); }))
            failure = "the remover never began to remove the listener being called";
        else
            removedWhileCalled = test::sleepUntil ([&] { return firstRemoved.load(); }, 100);

        firstReturned = true;
    };

    std::thread remover ([&]
    {
        if (! test::waitFor ([&] { return inFirst.load(); }))
            return;

        base.removeEventListener (&second);
        secondRemoved = true;

        removingFirst = true;
        base.removeEventListener (&first);
        firstRemoved = true;
    });

    base.sendContentChangeMessage (juce::sendNotificationSync, 1);
    remover.join();

    EXPECT_EQ (failure, juce::String());
    EXPECT_TRUE (firstReturned.load());
    EXPECT_FALSE (removedWhileCalled.load()) << "the remove returned while the listener's call ran";
    EXPECT_TRUE (firstRemoved.load());
    EXPECT_EQ (first.calls.load(), 1);
    EXPECT_EQ (second.calls.load(), 0);
    EXPECT_EQ (base.getNumEventListeners(), 0);
}

// Two deliveries of one updater on two threads at once, each calling a
// listener that removes a listener the other thread's delivery is calling
// (itself, or the other one). Each remove waits for the call on the other
// thread, whose listener waits in its own remove: one of them has to give
// way, and both get through.
TEST (ComplexDataThreads, RemovesFromCallsOnTwoThreadsThatWaitForEachOtherGetThrough)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    struct Party : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType type, juce::var) override
        {
            if (type == EventType::ContentChange && act)
                act();
        }

        std::function<void()> act;
    };

    struct World
    {
        ComplexDataUIUpdaterBase base;
        Party parties[2];
        std::atomic<int> inside { 0 }, done { 0 };
        std::atomic<bool> neverMet { false };
    };

    struct Case
    {
        const char* name;
        int actor[2], target[2]; // per delivering thread: who acts there, whom it removes
        int left;                // listeners registered afterwards
    };

    const Case cases[] = {
        { "each removes itself", { 0, 0 }, { 0, 0 }, 1 },
        { "each removes the other", { 0, 1 }, { 1, 0 }, 0 },
    };

    static thread_local int deliveringThread = -1;

    for (const auto& c : cases)
    {
        // Left alive when the threads stay stuck, so that they never touch
        // freed memory while the other tests run.
        auto* w = new World();

        for (int i = 0; i < 2; ++i)
        {
            w->parties[i].act = [w, i, actor0 = c.actor[0], actor1 = c.actor[1], target0 = c.target[0], target1 = c.target[1]]
            {
                const int t = deliveringThread;

                if (t < 0 || (t == 0 ? actor0 : actor1) != i)
                    return;

                ++w->inside;

                if (! test::waitFor ([w] { return w->inside.load() >= 2; }))
                    w->neverMet = true;

                w->base.removeEventListener (&w->parties[t == 0 ? target0 : target1]);
                ++w->done;
            };

            w->base.addEventListener (&w->parties[i]);
        }

        std::thread delivering[2];

        for (int t = 0; t < 2; ++t)
            delivering[t] = std::thread ([w, t]
            {
                deliveringThread = t;
                w->base.sendContentChangeMessage (juce::sendNotificationSync, t + 1);
            });

        const bool through = test::sleepUntil ([w] { return w->done.load() == 2; });

        if (! through)
        {
            for (auto& d : delivering)
                d.detach();

            ADD_FAILURE() << c.name << ": waited in vain for both listeners to return from their removes";
            continue;
        }

        for (auto& d : delivering)
            d.join();

        EXPECT_FALSE (w->neverMet.load()) << c.name << ": the two calls never ran at once";
        EXPECT_EQ (w->base.getNumEventListeners(), c.left) << c.name;
        delete w;
    }
}

} // namespace
} // namespace vantor
