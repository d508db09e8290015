/*
 * Checks how a pool reports changes to its listeners and which pools a project handler's
 * collection holds. The message tests register a recorder, send a change through the pool and
 * compare the recorded strings, read directly after a synchronous send and through take after an
 * asynchronous one. The collection tests build a new handler for each setting and compare the
 * lookup by index with the typed getters.
 */
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "tests/core/pools/PoolTestData.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;
using namespace vantor::test;
using FH = FileHandlerBase;

namespace
{

// The cast picks the constructor that takes services, as a bare nullptr would also fit the one
// that takes a pool. {PROJECT_FOLDER} image names parse without services.
PoolReference ref (const juce::String& s)
{
    return PoolReference ((ResourceServices*) nullptr, s, FH::Images);
}

} // namespace

class PoolMessages : public ::testing::Test
{
protected:
    // Order matters: the handler is built on services and pool refers into the handler. The
    // recorder comes last and so is destroyed first.
    TestServices services;
    TestProjectHandler handler { &services };
    PoolBase& pool = *handler.getPoolCollection()->getPoolBase (FH::Images);
    PoolRecorder recorder;
};

TEST_F (PoolMessages, ListenersRegisterOnceAndDeadOnesAreSkipped)
{
    pool.addListener (&recorder);
    pool.addListener (&recorder);

    pool.sendPoolChangeMessage (PoolBase::Changed, juce::sendNotificationSync, ref ("{PROJECT_FOLDER}a.png"));
    EXPECT_EQ (recorder.events, juce::StringArray ({ "Changed:{PROJECT_FOLDER}a.png" }));
    recorder.events.clear();

    {
        PoolRecorder shortLived;
        // Goes out of scope while still registered, so the Added message below has to pass over a
        // dead entry and still reach the recorder.
        pool.addListener (&shortLived);
    }

    pool.sendPoolChangeMessage (PoolBase::Added, juce::sendNotificationSync, {});
    EXPECT_EQ (recorder.events, juce::StringArray ({ "Added" }));
    recorder.events.clear();

    pool.removeListener (&recorder);
    pool.sendPoolChangeMessage (PoolBase::Removed, juce::sendNotificationSync, {});
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (PoolMessages, AsynchronousMessagesCoalesceIntoTheLast)
{
    pool.addListener (&recorder);

    for (auto name : { "{PROJECT_FOLDER}1.png", "{PROJECT_FOLDER}2.png", "{PROJECT_FOLDER}3.png" })
        pool.sendPoolChangeMessage (PoolBase::Changed, juce::sendNotificationAsync, ref (name));

    // The sends have returned but nothing is delivered yet. One message is pending, and it carries
    // 3.png.
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Changed:{PROJECT_FOLDER}3.png" }));

    pool.removeListener (&recorder);
}

TEST_F (PoolMessages, DelayerHoldsBackAsynchronousMessagesOnly)
{
    pool.addListener (&recorder);

    {
        // While the delayer lives, the asynchronous Changed is held and the synchronous Reloaded
        // goes straight through. At the end of the scope the type given here arrives, Added, in
        // place of the held message.
        PoolBase::NotificationDelayer delayer (pool, PoolBase::Added);
        pool.sendPoolChangeMessage (PoolBase::Changed, juce::sendNotificationAsync, ref ("{PROJECT_FOLDER}x.png"));
        pool.sendPoolChangeMessage (PoolBase::Reloaded, juce::sendNotificationSync, ref ("{PROJECT_FOLDER}y.png"));
        EXPECT_EQ (recorder.events, juce::StringArray ({ "Reloaded:{PROJECT_FOLDER}y.png" }));
        recorder.events.clear();
        // Gives the held message a chance to arrive; without this the check below would prove
        // nothing.
        pumpFor (10);
        EXPECT_TRUE (recorder.events.isEmpty());
    }

    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Added" }));
    pool.removeListener (&recorder);
}

TEST_F (PoolMessages, ListenersMayChangeTheListDuringDelivery)
{
    struct SelfRemover : public PoolBase::Listener
    {
        PoolBase* pool = nullptr;
        int calls = 0;
        void poolEntryAdded() override { ++calls; pool->removeListener (this); }
    } remover;

    remover.pool = &pool;
    // The remover has to be registered first: in the first send it leaves, the recorder moves into
    // its place and is passed over. The second send reaches the recorder, so both end with a count
    // of 1.
    pool.addListener (&remover);
    pool.addListener (&recorder);

    pool.sendPoolChangeMessage (PoolBase::Added, juce::sendNotificationSync, {});
    pool.sendPoolChangeMessage (PoolBase::Added, juce::sendNotificationSync, {});
    EXPECT_EQ (remover.calls, 1);
    EXPECT_EQ (recorder.events.size(), 1); // the list moved down when the remover left
    pool.removeListener (&recorder);
}

TEST (PoolMessagesAcrossThreads, SendersOnSeveralThreadsDeliverOneWholeMessage)
{
    TestServices services;
    TestProjectHandler handler (&services);
    auto& pool = *handler.getPoolCollection()->getPoolBase (FH::Images);
    PoolRecorder recorder;
    pool.addListener (&recorder);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&pool, t]
        {
            for (int i = 0; i < 200; ++i)
                pool.sendPoolChangeMessage (PoolBase::Changed, juce::sendNotificationAsync,
                                            PoolReference ((ResourceServices*) nullptr, "{PROJECT_FOLDER}t" + juce::String (t) + "_" + juce::String (i), FH::Images));
        });

    for (auto& t : threads)
        t.join();

    const auto events = recorder.take (1);
    ASSERT_GE (events.size(), 1);
    // The message left after the joins is the last send overall, hence the last of its own thread,
    // so it ends in 199 whichever thread wins. Checking both ends of the text shows that the name
    // arrived whole.
    for (const auto& e : events)
        EXPECT_TRUE (e.startsWith ("Changed:{PROJECT_FOLDER}t") && e.endsWith ("_199")) << e;

    pool.removeListener (&recorder);
}

//==============================================================================
TEST (PoolCollection, HoldsOnePoolPerDataType)
{
    for (bool expansions : { false, true })
    {
        TestServices services (expansions);
        TestProjectHandler handler (&services);
        auto* c = handler.getPoolCollection();

        for (int i = 0; i < FH::numSubDirectories; ++i)
        {
            // Type 10 has a pool only when expansions are enabled. The ASSERT ends the test on a
            // mismatch, before a null pool could be called below.
            const bool present = i == 0 || i == 1 || i == 2 || i == 3 || i == 5 || (i == 10 && expansions);
            ASSERT_EQ (c->getPoolBase (i) != nullptr, present) << i << (expansions ? " with expansions" : "");

            if (present)
            {
                EXPECT_EQ ((int) c->getPoolBase (i)->getFileType(), i);
                EXPECT_EQ (c->getPoolBase (i)->getFileHandler(), &handler);
            }
        }

        EXPECT_EQ (c->getPoolBase (-1), nullptr);
        EXPECT_EQ (c->getPoolBase (13), nullptr);
        EXPECT_EQ (c->getPoolBase (FH::Samples), &c->getSamplePool());
        EXPECT_EQ (c->getSamplePool().getTypeId().toString(), "Samples");
        EXPECT_EQ (c->getPool<juce::Image>(), c->getPoolBase (FH::Images));
        EXPECT_EQ (c->getImagePool().getTypeId().toString(), "Images");
        EXPECT_EQ (c->getMidiFilePool().getTypeId().toString(), "MidiFiles");
    }
}

TEST (PoolCollection, SharedCacheByDeviceType)
{
    // Images use the shared cache on all five device types, audio buffers on 2 and 4, sample maps
    // and MIDI files on none.
    for (int device = 0; device <= 4; ++device)
    {
        TestServices services (false, device);
        TestProjectHandler handler (&services);
        auto* c = handler.getPoolCollection();

        EXPECT_TRUE (c->getImagePool().isUsingSharedCache()) << device;
        EXPECT_EQ (c->getAudioSampleBufferPool().isUsingSharedCache(), device == 2 || device == 4) << device;
        EXPECT_FALSE (c->getSampleMapPool().isUsingSharedCache()) << device;
        EXPECT_FALSE (c->getMidiFilePool().isUsingSharedCache()) << device;
    }
}
