/*
 * Drives a sample map through its value tree and checks what arrives at the sounds, their mic
 * samples and the registered listeners. A TestSoundOwner holds the map and the sounds built from
 * it; tests fill it with a whole tree or single children, then edit the tree and read the results
 * back. Structural edits show up in the sound list at once, while sample range edits wait in the
 * notifier's batch until it is pumped or flushed. Sounds are looked up by list index, which can
 * differ from the child's index in the tree after an undo.
 */
#include "tests/sampler/sound/SamplerSoundTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <thread>

namespace vantor
{
namespace
{

using test::RecordingMapListener;
using test::SamplerSoundFixture;
using test::TestSoundOwner;

} // namespace

// The tree is built by hand so that properties it leaves out, such as the gamma, show what the
// install itself fills in.
TEST_F (SamplerSoundFixture, InstallingATreeBuildsOneSoundPerSampleChild)
{
    TestSoundOwner owner (&mc, "Sampler");
    RecordingMapListener listener;
    // The listener is declared after the owner and so is destroyed first; it has to be removed
    // before the test ends, or the map would keep a dangling pointer.
    owner.map.addListener (&listener);

    juce::ValueTree tree ("samplemap");
    tree.setProperty ("ID", "Piano", nullptr);

    for (const auto* name : { "a.wav", "b.wav" })
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", path (name), nullptr);
        s.setProperty ("Root", 60, nullptr);
        s.setProperty ("HiKey", 72, nullptr);
        tree.appendChild (s, nullptr);
    }

    owner.map.installTree (tree);

    EXPECT_EQ (owner.getNumSounds(), 2);
    EXPECT_EQ (owner.map.getId(), juce::Identifier ("Piano"));
    EXPECT_EQ (owner.map.getSaveMode(), SampleMap::Undefined);
    // Nobody set this property above. A ValueTree is a handle to shared data, so the default
    // written during the install is visible through the local variable too.
    EXPECT_EQ ((double) tree["CrossfadeGamma"], 1.0);
    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getCrossfadeGamma(), 1.0f);
    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getPreloadSize(), 2048);
    // Installing doesn't count as an edit. The first property set afterwards does, even on a child
    // and without an undo manager.
    EXPECT_FALSE (owner.map.getChangeWatcher()->isChanged());

    // One map change, no announcement of every sound.
    EXPECT_EQ (listener.mapChanges, 1);
    EXPECT_EQ (listener.soundChanges, 0);

    tree.getChild (1).setProperty ("Volume", -6, nullptr);
    EXPECT_TRUE (owner.map.getChangeWatcher()->isChanged());
    owner.map.removeListener (&listener);
}

// Zones and mic positions name the same files over and over in a map: each
// still plays the file it names, zones of one file and range share its
// sample, and a zone added after the build finds the build's sample.
TEST_F (SamplerSoundFixture, ZonesNamingTheSameFilesPlayTheFilesTheyName)
{
    struct Zone
    {
        std::vector<const char*> files; // more than one: mic positions
        int sampleStart;
    };

    // Zones 0 and 2 match in file and start, so they must share a sample; zones 1 and 3 name one
    // file with starts 0 and 100, so they must not. Zone 4 mixes two files in one sound, and zone
    // 5 names the same file for both mic positions.
    const std::vector<Zone> zones { { { "a.wav" }, 0 },
                                    { { "b.wav" }, 0 },
                                    { { "a.wav" }, 0 },
                                    { { "b.wav" }, 100 },
                                    { { "b.wav", "a.wav" }, 0 },
                                    { { "a.wav", "a.wav" }, 0 } };

    TestSoundOwner owner (&mc, "Sampler");
    owner.purged = true;
    juce::ValueTree tree ("samplemap");

    for (const auto& z : zones)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("SampleStart", z.sampleStart, nullptr);

        // A zone with one file carries the name itself; one with several mic positions carries it
        // on a "file" child for each.
        if (z.files.size() == 1)
            s.setProperty ("FileName", path (z.files[0]), nullptr);
        else
            for (const auto* f : z.files)
            {
                juce::ValueTree mic ("file");
                mic.setProperty ("FileName", path (f), nullptr);
                s.appendChild (mic, nullptr);
            }

        tree.appendChild (s, nullptr);
    }

    owner.map.installTree (tree);
    ASSERT_EQ (owner.getNumSounds(), (int) zones.size());

    for (int i = 0; i < (int) zones.size(); ++i)
    {
        const auto& files = zones[(size_t) i].files;
        // Stops here on a mismatch, since the loop below indexes mic samples by the expected
        // count.
        ASSERT_EQ (owner.sound (i)->getNumMicSamples(), (int) files.size()) << "zone " << i;

        for (int m = 0; m < (int) files.size(); ++m)
            EXPECT_EQ (owner.sound (i)->getMicSample (m)->getFileName (true), path (files[(size_t) m])) << "zone " << i << ", mic " << m;
    }

    // Compares pointers: sharing means the very same sample object, not an equal one.
    EXPECT_EQ (owner.sound (2)->getMicSample (0), owner.sound (0)->getMicSample (0));
    EXPECT_NE (owner.sound (3)->getMicSample (0), owner.sound (1)->getMicSample (0)); // another range

    juce::ValueTree added ("sample");
    added.setProperty ("SampleStart", 0, nullptr);
    added.setProperty ("FileName", path ("a.wav"), nullptr);
    owner.map.addSampleTree (added);

    ASSERT_EQ (owner.getNumSounds(), (int) zones.size() + 1);
    // The list had six sounds with indices 0 to 5, so the added one is at index 6.
    EXPECT_EQ (owner.sound ((int) zones.size())->getMicSample (0), owner.sound (0)->getMicSample (0));
}

TEST_F (SamplerSoundFixture, ChildrenAddedAndRemovedFollowAsSounds)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.purged = true;
    owner.install ({ sampleOf ("a.wav") });
    RecordingMapListener listener;
    // Registered after the install, so the counts below cover only the add and the removal.
    owner.map.addListener (&listener);

    juce::ValueTree added ("sample");
    added.setProperty ("FileName", path ("b.wav"), nullptr);
    owner.map.addSampleTree (added);

    ASSERT_EQ (owner.getNumSounds(), 2);
    // ValueTree equality asks whether both handles refer to the same node, so this proves
    // identity, not just equal properties.
    EXPECT_EQ (owner.sound (1)->getData(), added);
    EXPECT_EQ (owner.sound (1)->getMicSample (0)->getPreloadSize(), 0); // the sampler is purged
    EXPECT_EQ (listener.soundChanges, 1);
    EXPECT_EQ (owner.changeMessages, 1);

    // A mic-position child makes no sound, and its edits tell nobody.
    juce::ValueTree mic ("file");
    added.appendChild (mic, nullptr);
    mic.setProperty ("FileName", "x.wav", nullptr);
    EXPECT_EQ (owner.getNumSounds(), 2);
    EXPECT_TRUE (listener.properties.empty());

    auto* um = mc.getControlUndoManager();
    // Starts a fresh transaction so that the undo below takes back the removal and nothing before
    // it.
    um->beginNewTransaction();
    // Keeps a handle to the child, which stays alive outside the tree and can be recognised when
    // the undo puts it back.
    const auto removed = owner.map.getValueTree().getChild (0);
    owner.map.getValueTree().removeChild (0, um);
    ASSERT_EQ (owner.getNumSounds(), 1);
    EXPECT_EQ (owner.sound (0)->getData(), added);
    EXPECT_EQ (listener.soundChanges, 2);

    // The removal is undoable through the tree; the sound comes back.
    ASSERT_TRUE (um->undo());
    ASSERT_EQ (owner.getNumSounds(), 2);
    // The child returns to tree index 0, but its sound is built anew and appended, so it is found
    // at index 1.
    EXPECT_EQ (owner.sound (1)->getData(), removed);
    owner.map.removeListener (&listener);
}

// A synchronous add belongs to the thread that opened it: scopes of two
// threads that end in the order they began leave neither thread's setting
// behind, and nested scopes of one thread keep it until the outer one ends.
TEST_F (SamplerSoundFixture, SynchronousAddScopesBelongToTheirThread)
{
    TestSoundOwner owner (&mc, "Sampler");
    auto& map = owner.map;
    std::atomic<int> step { 0 };
    // Each flag starts at the value that fails its check, so a thread that never stores its
    // reading can't pass by accident.
    std::atomic<bool> aInside { false }, bAfterAEnded { false }, aAfter { true }, bAfter { true }, timedOut { false };

    // Records a timeout instead of asserting, because a fatal assertion would only leave this
    // lambda. The thread carries on to its end, so the joins below still return.
    const auto waitForStep = [&] (int n)
    {
        if (! test::waitFor ([&] { return step.load() >= n; }))
            timedOut.store (true);
    };

    // The steps force an overlap: 1 a's scope is open, 2 b's is open too, 3 a's has ended, 4 b's
    // has ended, 5 a has taken its last reading.
    std::thread a ([&]
    {
        {
            const SampleMap::ScopedSynchronousAdd scope (map);
            step.store (1);
            waitForStep (2);
            aInside.store (map.isSynchronousAddOfCurrentThread());
        }

        step.store (3);
        waitForStep (4);
        // Read only after b's scope has closed. If a scope saved one shared setting and restored
        // it, b would have saved a's and would bring it back here.
        aAfter.store (map.isSynchronousAddOfCurrentThread());
        step.store (5);
    });

    std::thread b ([&]
    {
        waitForStep (1);

        {
            const SampleMap::ScopedSynchronousAdd scope (map);
            step.store (2);
            waitForStep (3);
            bAfterAEnded.store (map.isSynchronousAddOfCurrentThread());
        }

        bAfter.store (map.isSynchronousAddOfCurrentThread());
        step.store (4);
    });

    a.join();
    b.join();

    // Checked first, since the readings mean nothing if the steps didn't run in order.
    ASSERT_FALSE (timedOut.load()) << "a thread waited in vain for the other's step";
    EXPECT_TRUE (aInside.load());
    EXPECT_TRUE (bAfterAEnded.load()) << "the first thread's end took the second thread's scope";
    EXPECT_FALSE (aAfter.load()) << "the first thread's scope came back after both ended";
    EXPECT_FALSE (bAfter.load());
    EXPECT_FALSE (map.isSynchronousAddOfCurrentThread()) << "another thread's scope counted here";

    // Nested on one thread: the inner end keeps the outer scope.
    {
        const SampleMap::ScopedSynchronousAdd outer (map);

        {
            const SampleMap::ScopedSynchronousAdd inner (map);
        }

        EXPECT_TRUE (map.isSynchronousAddOfCurrentThread());
    }

    EXPECT_FALSE (map.isSynchronousAddOfCurrentThread());
}

// An undone removal puts the child back at its place while its new sound
// joins the end of the sampler's list: edits of the child still reach that
// sound and no other.
TEST_F (SamplerSoundFixture, EditsOfAChildPutBackByUndoReachItsOwnSound)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav"), sampleOf ("b.wav") });
    auto tree = owner.map.getValueTree();
    auto* um = mc.getControlUndoManager();

    um->beginNewTransaction();
    tree.removeChild (0, um);
    ASSERT_TRUE (um->undo());
    ASSERT_EQ (owner.getNumSounds(), 2);

    auto restored = tree.getChild (0);
    ASSERT_EQ (owner.sound (1)->getData(), restored);

    // A volume of -100 gives a gain of exactly 0, so the check needs no tolerance. Reaching the
    // sound by the child's tree index would silence b.wav at sound 0 instead.
    restored.setProperty ("Volume", -100, nullptr);
    EXPECT_EQ (owner.sound (1)->getLinearGain(), 0.0f);
    EXPECT_EQ (owner.sound (0)->getLinearGain(), 1.0f);
}

// A failed install throws a juce::String and leaves no sounds and no changed flag, so the same map
// can be installed again once its monolith is set.
TEST_F (SamplerSoundFixture, AMonolithMapNeedsItsMonolith)
{
    const auto set = test::writeMonolithSet (folder, "Mono", { test::makeMonolithSample (1, 1, 2000, 2) }, 0);

    TestSoundOwner owner (&mc, "Sampler");
    // Installs work on copies, so the first attempt can't alter the set that the second one starts
    // from.
    auto tree = set.map.createCopy();

    try
    {
        owner.map.installTree (tree);
        FAIL() << "no error";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "Can't find monolith");
    }

    EXPECT_EQ (owner.getNumSounds(), 0);
    EXPECT_FALSE (owner.map.getChangeWatcher()->isChanged());

    // The monolith has to be set before the install, which looks for it while building the sounds.
    owner.map.setMonolith (pool().addMonolith (set.map, set.files));
    owner.map.installTree (set.map.createCopy());
    ASSERT_EQ (owner.getNumSounds(), 1);
    EXPECT_TRUE (owner.map.isMonolith());
    EXPECT_TRUE (owner.sound (0)->getMicSample (0)->isMonolithic());
    EXPECT_FALSE (owner.sound (0)->getMicSample (0)->isMissing());
}

TEST_F (SamplerSoundFixture, ANewGammaRefreshesOnlyCrossfadedLoops)
{
    TestSoundOwner owner (&mc, "Sampler");
    // Both samples loop from 1000 to 2000, but only the first has a crossfade, 500 long; the
    // second therefore has no crossfade buffer at all.
    owner.install ({ sampleOf ("a.wav", { { "LoopEnabled", true }, { "LoopStart", 1000 }, { "LoopEnd", 2000 }, { "LoopXFade", 500 } }),
                     sampleOf ("b.wav", { { "LoopEnabled", true }, { "LoopStart", 1000 }, { "LoopEnd", 2000 } }) });

    auto* faded = owner.sound (0)->getMicSample (0);
    auto* plain = owner.sound (1)->getMicSample (0);
    ASSERT_NE (faded->getCrossfadeBuffer(), nullptr);
    const auto before = test::floatValues (*faded->getCrossfadeBuffer(), 0, 0, 500);

    // Sets the gamma that a map gets by default, so the fade must keep its values.
    owner.map.getValueTree().setProperty ("CrossfadeGamma", 1.0, nullptr);
    EXPECT_EQ (test::floatValues (*faded->getCrossfadeBuffer(), 0, 0, 500), before);

    // The new gamma reaches both samples, yet only the one with a fade has a buffer to recompute.
    // The buffer is fetched again for each check rather than held across the change.
    owner.map.getValueTree().setProperty ("CrossfadeGamma", 3.0, nullptr);
    EXPECT_EQ (faded->getCrossfadeGamma(), 3.0f);
    EXPECT_EQ (plain->getCrossfadeGamma(), 3.0f);
    EXPECT_NE (test::floatValues (*faded->getCrossfadeBuffer(), 0, 0, 500), before);
    EXPECT_EQ (plain->getCrossfadeBuffer(), nullptr);
}

// Four edits become two groups, one per property in order of first use. LoopStart holds both
// sounds with 300 and 200, as the later 300 replaces the 100 in place; ReleaseStart holds only the
// second sound.
TEST_F (SamplerSoundFixture, SampleRangeChangesAreBatchedPerPropertyWithTheNewestValue)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "LoopEnd", 2500 } }), sampleOf ("b.wav", { { "LoopEnd", 2500 } }) });
    RecordingMapListener listener;
    owner.map.addListener (&listener);

    auto tree = owner.map.getValueTree();
    tree.getChild (0).setProperty ("LoopStart", 100, nullptr);
    tree.getChild (1).setProperty ("LoopStart", 200, nullptr);
    tree.getChild (0).setProperty ("LoopStart", 300, nullptr);
    tree.getChild (1).setProperty ("ReleaseStart", 1500, nullptr);

    // A copy, so it can still be read whatever happens to the pending batch.
    const auto batch = owner.map.getNotifier().getPendingBatch();
    ASSERT_EQ (batch.size(), 2u);
    EXPECT_EQ (batch[0].id, juce::Identifier ("LoopStart"));
    ASSERT_EQ (batch[0].sounds.size(), 2);
    EXPECT_EQ (batch[0].sounds[0].get(), owner.sound (0));
    EXPECT_EQ (batch[0].values[0], juce::var (300));
    EXPECT_EQ (batch[0].values[1], juce::var (200));
    EXPECT_EQ (batch[1].id, juce::Identifier ("ReleaseStart"));

    // Nothing reached the mic samples yet; the updater applies the batch.
    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getLoopStart(), 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return owner.map.getNotifier().getPendingBatch().empty(); }, 10000));

    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getLoopStart(), 300);
    EXPECT_EQ (owner.sound (1)->getMicSample (0)->getLoopStart(), 200);
    EXPECT_EQ (owner.sound (1)->getMicSample (0)->getReleaseStart(), 1500);
    EXPECT_EQ (owner.releaseStartRefreshes, 1);

    // Waits separately, because an empty batch doesn't prove that the listener has been told. It
    // expects three calls, one per sound and property, so the replaced 100 is never reported.
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.properties.size() == 3; }, 10000));
    EXPECT_EQ (listener.properties[0].sound, owner.sound (0));
    EXPECT_EQ (listener.properties[0].value, juce::var (300));
    owner.map.removeListener (&listener);
}

TEST_F (SamplerSoundFixture, SoundsMarkedForDeletionAreLeftOutOfTheBatch)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });

    // The order matters: the edit is queued while the sound is still live, and the mark is set
    // before the flush. The sample start stays at 0 instead of becoming 500, so the mark is
    // honoured when the batch is applied.
    owner.map.getValueTree().getChild (0).setProperty ("SampleStart", 500, nullptr);
    owner.sound (0)->setDeletePending();
    // Applies the batch right away, without running the message loop.
    owner.map.getNotifier().flushBatch();

    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getSampleStart(), 0);
}

TEST_F (SamplerSoundFixture, SettingTheSameReleaseStartOptionsTouchesNoSample)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    auto* sample = owner.sound (0)->getMicSample (0);
    // Holds its own reference, so the address compared below stays valid after the map moves to
    // other options.
    const auto options = owner.map.getReleaseStartOptions();
    EXPECT_EQ (sample->getReleaseStartOptions(), options.get());

    owner.map.setReleaseStartOptions (options);
    EXPECT_EQ (sample->getReleaseStartOptions(), options.get());

    // A different object is passed on to the existing sample; the checks compare addresses, not
    // the settings inside.
    StreamingHelpers::ReleaseStartOptions::Ptr other (new StreamingHelpers::ReleaseStartOptions());
    owner.map.setReleaseStartOptions (other);
    EXPECT_EQ (sample->getReleaseStartOptions(), other.get());
}

} // namespace vantor
