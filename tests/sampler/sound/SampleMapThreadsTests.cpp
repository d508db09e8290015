#include "frontend/threads/LockHelpers.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/sound/SamplerSoundTestSupport.h"

#include <cmath>
#include <thread>

namespace vantor
{
namespace
{

using test::RecordingMapListener;
using test::SamplerSoundFixture;
using test::TestSoundOwner;

// Edits made on another thread while the message thread waits, so that
// nothing is delivered before the message thread runs again.
void onOtherThread (const std::function<void()>& f)
{
    std::thread t (f);
    t.join();
}

using SampleMapThreads = SamplerSoundFixture;

// Asks, while each sound after the first is being made, whether another
// thread could take the sample lock at that moment.
class LockProbingOwner : public TestSoundOwner
{
public:
    LockProbingOwner (MainController* mc, const juce::String& id)
        : TestSoundOwner (mc, id), controller (mc)
    {
    }

    int getRRGroupAmount() const override
    {
        if (probing && sounds.size() > 0)
        {
            auto& lock = controller->getSampleLock();
            bool taken = false;

            std::thread other ([&]
                               {
                                   taken = lock.tryEnter();

                                   if (taken)
                                       lock.exit();
                               });
            other.join();
            ++probes;
            freeBetweenSounds += taken ? 1 : 0;
        }

        return TestSoundOwner::getRRGroupAmount();
    }

    MainController* const controller;
    bool probing = false;
    mutable int probes = 0;
    mutable int freeBetweenSounds = 0;
};

} // namespace

// A map's build holds the sample lock from its first sound to its last, so
// another thread under that lock sees the new map's sounds all or none.
TEST_F (SampleMapThreads, TheSampleLockIsHeldFromTheMapsFirstSoundToItsLast)
{
    LockProbingOwner owner (&mc, "Sampler");
    owner.probing = true;
    owner.install ({ sampleOf ("a.wav"), sampleOf ("b.wav"), sampleOf ("a.wav"), sampleOf ("b.wav") });
    owner.probing = false;

    ASSERT_EQ (owner.getNumSounds(), 4);
    EXPECT_EQ (owner.probes, 3);
    EXPECT_EQ (owner.freeBetweenSounds, 0);

    // Let go at the end: another thread takes it at once.
    bool taken = false;
    onOtherThread ([&]
                   {
                       taken = mc.getSampleLock().tryEnter();

                       if (taken)
                           mc.getSampleLock().exit();
                   });
    EXPECT_TRUE (taken);
}

TEST_F (SampleMapThreads, TenChangesOfOnePropertyBecomeOneUpdateWithTheLastValue)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    RecordingMapListener listener;
    owner.map.addListener (&listener);
    auto child = owner.map.getValueTree().getChild (0);

    onOtherThread ([&]
                   {
                       for (int i = 1; i <= 10; ++i)
                           child.setProperty ("Volume", -i, nullptr);
                   });

    // The sound took each value at once; the listeners hear one update.
    EXPECT_NEAR (owner.sound (0)->getLinearGain(), std::pow (10.0f, -0.5f), 1e-6);
    const auto queued = owner.map.getNotifier().getPendingProperties();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].second["Volume"], juce::var (-10));

    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.properties.empty(); }, 10000));
    test::pumpUntil ([] { return false; }, 100);
    ASSERT_EQ (listener.properties.size(), 1u);
    EXPECT_EQ (listener.properties[0].id, juce::Identifier ("Volume"));
    EXPECT_EQ (listener.properties[0].value, juce::var (-10));
    owner.map.removeListener (&listener);
}

TEST_F (SampleMapThreads, AMapChangeIsDeliveredOnceAndPropertyChangesLater)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    test::pumpUntil ([] { return false; }, 100);
    RecordingMapListener listener;
    owner.map.addListener (&listener);
    auto child = owner.map.getValueTree().getChild (0);

    onOtherThread ([&]
                   {
                       child.setProperty ("Pan", 40, nullptr);
                       for (int i = 0; i < 3; ++i)
                           owner.map.getNotifier().markMapChanged (juce::sendNotificationAsync);
                   });

    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.properties.empty(); }, 10000));
    test::pumpUntil ([] { return false; }, 100);

    EXPECT_EQ (listener.mapChanges, 1);
    ASSERT_EQ (listener.properties.size(), 1u);
    EXPECT_EQ (listener.properties[0].value, juce::var (40));
    owner.map.removeListener (&listener);
}

TEST_F (SampleMapThreads, RangeEditsOnAnotherThreadEndWithTheNewestValueApplied)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "LoopEnd", 2800 } }), sampleOf ("b.wav", { { "LoopEnd", 2800 } }) });
    auto tree = owner.map.getValueTree();
    std::atomic<bool> done { false };

    // The updater applies batches on the message thread while the edits
    // keep arriving.
    std::thread editor ([&]
                        {
                            for (int i = 1; i <= 300; ++i)
                            {
                                tree.getChild (0).setProperty ("LoopStart", i, nullptr);
                                tree.getChild (1).setProperty ("LoopStart", 2 * i, nullptr);
                            }

                            done.store (true);
                        });

    const auto finished = test::pumpUntil ([&] { return done.load() && owner.map.getNotifier().getPendingBatch().empty(); }, 10000);
    editor.join();
    ASSERT_TRUE (finished);

    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getLoopStart(), 300);
    EXPECT_EQ (owner.sound (1)->getMicSample (0)->getLoopStart(), 600);
}

// The audio thread reads a sound's zone, gains and group while the message
// thread applies edits of its tree; every edit keeps note 60 and velocity 64
// inside the zone, so no read may find them outside.
TEST_F (SampleMapThreads, AudioReadsOfASoundSeeWholeEditsWhileItsTreeChanges)
{
    TestSoundOwner owner (&mc, "Sampler", 4);
    owner.install ({ sampleOf ("a.wav", { { "LoKey", 40 }, { "HiKey", 80 }, { "LoVel", 10 }, { "HiVel", 120 } }) });
    auto& sound = *owner.sound (0);
    auto child = owner.map.getValueTree().getChild (0);
    std::atomic<bool> done { false };
    std::atomic<int> misses { 0 };

    std::thread audio ([&]
                       {
                           float sink = 0.0f;

                           while (! done.load())
                           {
                               if (! sound.appliesToNote (60) || ! sound.appliesToVelocity (64))
                                   misses.fetch_add (1);

                               sink += sound.getVelocityFadeGain (64) + sound.getChannelBalanceGain (true) + sound.getNormalizationGain()
                                       + (float) sound.getRoundRobinGroup() + sound.getLinearGain();
                           }

                           EXPECT_TRUE (std::isfinite (sink));
                       });

    for (int i = 0; i < 500; ++i)
    {
        const auto odd = (i % 2) == 1;
        child.setProperty ("LoKey", odd ? 50 : 40, nullptr);
        child.setProperty ("HiKey", odd ? 70 : 80, nullptr);
        child.setProperty ("LoVel", odd ? 20 : 10, nullptr);
        child.setProperty ("HiVel", odd ? 110 : 120, nullptr);
        child.setProperty ("LowerVelocityXFade", odd ? 5 : 0, nullptr);
        child.setProperty ("Pan", odd ? 50 : -50, nullptr);
        child.setProperty ("RRGroup", odd ? 2 : 3, nullptr);
        child.setProperty ("Normalized", odd, nullptr);
    }

    done.store (true);
    audio.join();
    EXPECT_EQ (misses.load(), 0);
    test::pumpUntil ([] { return false; }, 100);
}

// While the host renders, every sound that plays far above its root queues
// a preload of its whole samples for the loading thread, and a range edit
// of the tree goes there in the map's batch (a change queued by the sound
// itself is the test after this one). The sampler drops the sounds on the
// message thread while those jobs wait or run: no job may read a sound that
// is being destroyed (a sanitizer build sees it), the sounds that stay get
// their whole samples, and what the jobs held is let go (the pool empties).
TEST_F (SampleMapThreads, SoundsDroppedWhileTheirLoadingJobsAreQueuedLeaveNothingBehind)
{
    test::HostAudioThread audio (mc.getKillStateHandler(), nullptr);
    audio.runBlocks (1);
    audio.startContinuous();

    {
        TestSoundOwner owner (&mc, "Sampler");
        owner.preloadSize = 256;
        const int rounds = 12;

        for (int round = 0; round < rounds; ++round)
        {
            std::vector<juce::NamedValueSet> samples;

            // Own range settings: no two sounds share a sample.
            for (int i = 0; i < 6; ++i)
                samples.push_back (sampleOf (i % 2 == 0 ? "a.wav" : "b.wav",
                                             { { "Root", 20 }, { "HiKey", 100 }, { "SampleStart", round * 6 + i } }));

            owner.install (samples);
            ASSERT_EQ (owner.getNumSounds(), 6);

            for (int i = 0; i < 6; i += 2)
                owner.map.getValueTree().getChild (i).setProperty ("LoopStart", 100 + i, nullptr);

            if (round + 1 < rounds)
            {
                const SpinReadWriteLock::ScopedWrite sw (owner.lock);
                owner.sounds.clear();
            }
        }

        // The edits reach the sounds from the message loop, which then queues
        // their changes; the sounds that stay get everything. The loading
        // thread applies a batch under the sample lock: the sounds are read
        // under it too.
        const auto applied = [&]
        {
            const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::SampleLock);

            for (int i = 0; i < owner.getNumSounds(); ++i)
            {
                auto* first = owner.sound (i)->getMicSample (0);

                if (! first->hasEntireSampleLoaded() || (i % 2 == 0 && first->getLoopStart() != 100 + i))
                    return false;
            }

            return true;
        };

        EXPECT_TRUE (test::pumpUntil (applied, 30000)) << "the whole samples and loop starts of the sounds that stay";

        // Every queued job ends while the sampler lives (the host still
        // renders): no sample is held but those of the sounds that stay.
        EXPECT_TRUE (test::pumpUntil ([&]
        {
            pool().dropDeadEntries();
            return pool().getNumEntries() == owner.getNumSounds();
        }, 30000)) << "the jobs to let go of the dropped sounds' samples (" << pool().getNumEntries() << " held)";
    }

    EXPECT_TRUE (test::pumpUntil ([&]
    {
        pool().dropDeadEntries();
        return pool().getNumEntries() == 0;
    }, 10000)) << "the pool to let go of every sample (" << pool().getNumEntries() << " left)";

    audio.stopContinuous();
}

} // namespace vantor

namespace vantor
{

// A sampler removed (marked for deletion, its deletion still to come on
// the message thread) while a range change of one of its sounds waits for
// the loading thread: the change is dropped (it would edit a sound whose map
// goes meanwhile), and the sound, which the queued change alone still holds,
// dies with it and lets go of its sample. A job ahead of the change holds
// the loading thread until then; one queued after it for a live module
// shows that the thread has come past it.
TEST_F (SampleMapThreads, ARangeChangeWaitingWhenItsSamplerIsRemovedIsDropped)
{
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    test::HostAudioThread audio (mc.getKillStateHandler(), nullptr);
    audio.runBlocks (1);
    audio.startContinuous();

    {
        TestSoundOwner owner (&mc, "Sampler");
        owner.install ({ sampleOf ("a.wav", { { "LoopEnd", 2800 } }) });
        StreamingSamplerSound::Ptr mic (owner.sound (0)->getMicSample (0));
        const auto before = mic->getLoopStart();

        std::atomic<bool> holding { false }, release { false }, passed { false };
        auto& guard = mc.getKillStateHandler();

        guard.killVoicesAndCall (mc.getRootChain(), [&] (Processor*)
            {
                holding.store (true);
                test::sleepUntil ([&] { return release.load(); }, 10000);
                return SafeFunctionCall::Status::Done;
            },
            ThreadKind::SampleLoading);

        ASSERT_TRUE (test::pumpUntil ([&] { return holding.load(); }, 10000)) << "the job that holds the loading thread";

        owner.sound (0)->applyPropertyChange ("LoopStart", before + 100);
        owner.setPendingDeleteRecursive (true);

        {
            const SpinReadWriteLock::ScopedWrite sw (owner.lock);
            owner.sounds.clear();
        }

        release.store (true);

        guard.killVoicesAndCall (mc.getRootChain(), [&passed] (Processor*)
            {
                passed.store (true);
                return SafeFunctionCall::Status::Done;
            },
            ThreadKind::SampleLoading);

        EXPECT_TRUE (test::pumpUntil ([&] { return passed.load(); }, 10000)) << "the loading thread to run the later job";
        EXPECT_EQ (mic->getLoopStart(), before) << "the removed sampler's sound took the change";

        mic = nullptr;
        EXPECT_TRUE (test::pumpUntil ([&]
        {
            pool().dropDeadEntries();
            return pool().getNumEntries() == 0;
        }, 10000)) << "the sound to die with the dropped change (" << pool().getNumEntries() << " samples held)";

        owner.setPendingDeleteRecursive (false);
    }

    audio.stopContinuous();
}

} // namespace vantor
