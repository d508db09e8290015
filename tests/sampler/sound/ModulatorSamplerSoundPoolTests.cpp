#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/threads/SampleManager.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/sampler/sound/SoundPoolTestSupport.h"

namespace vantor
{
namespace
{

// A module of the tree that builds the sounds of a sample map through a
// pool, as the sampler does, and reloads them on request.
class TestSampler : public test::TestModule,
                    public ModulatorSamplerSoundPool::SampleMapHolder
{
public:
    TestSampler (MainController* mc, const juce::String& id, ModulatorSamplerSoundPool& p, juce::ValueTree m, const juce::String& mapReference)
        : TestModule (mc, id), pool (p), map (m), reference (mc, mapReference, FileHandlerBase::SampleMaps)
    {
        load();
    }

    PoolReference getSampleMapReference() const override { return reference; }

    void reloadCurrentSampleMap() override
    {
        ++reloads;
        load();
    }

    void load()
    {
        sounds.clear();
        pool.markForCleaning();
        sounds = test::buildSounds (pool, map);
    }

    ModulatorSamplerSoundPool& pool;
    juce::ValueTree map;
    PoolReference reference;
    std::vector<StreamingSamplerSound::Ptr> sounds;
    int reloads = 0;
};

struct SoundPoolFixture : public ::testing::Test
{
    SoundPoolFixture()
    {
        for (const auto* name : { "a.wav", "b.wav" })
            test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (2, 3000));
    }

    ModulatorSamplerSoundPool& projectPool() { return mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool(); }

    TestSampler& addSampler (const juce::String& id, ModulatorSamplerSoundPool& pool, const juce::String& mapReference)
    {
        auto* s = new TestSampler (&mc, id, pool, test::makeFileMap (folder, { "a.wav", "b.wav", "a.wav" }), mapReference);
        mc.getRoot().getTestHandler().add (s, nullptr);
        return *s;
    }

    static bool shareAny (const TestSampler& x, const TestSampler& y)
    {
        for (const auto& s : x.sounds)
            if (std::find (y.sounds.begin(), y.sounds.end(), s) != y.sounds.end())
                return true;

        return false;
    }

    juce::File folder = test::makeTemporaryFolder ("pool");
    test::TreeTestController mc;
};

} // namespace

TEST_F (SoundPoolFixture, SamplersOfOneProjectShareOneSamplePerReferenceText)
{
    auto& pool = projectPool();
    EXPECT_EQ (pool.getTypeId().toString(), "Samples");
    EXPECT_EQ (pool.getMainController(), &mc);

    auto& first = addSampler ("First", pool, "{PROJECT_FOLDER}Keys");
    auto& second = addSampler ("Second", pool, "{PROJECT_FOLDER}Keys");

    // a.wav twice in the map and once more in the second sampler: one sample.
    EXPECT_EQ (pool.getNumEntries(), 2);
    EXPECT_EQ (first.sounds[0], first.sounds[2]);
    EXPECT_EQ (first.sounds, second.sounds);
    EXPECT_FALSE (first.map.getChild (1).hasProperty ("Duplicate"));
    EXPECT_TRUE (second.map.getChild (1).getProperty ("Duplicate"));

    EXPECT_EQ (pool.getReferenceAt (0).getReferenceString(), folder.getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ (pool.getTextRow (1), juce::StringArray (folder.getChildFile ("b.wav").getFullPathName()));
    EXPECT_FALSE (pool.getReferenceAt (2).isValid());

    // Memory counts each shared sample once: two stereo float preloads.
    EXPECT_EQ (pool.getSampleMemoryUsage(), 2 * (juce::int64) 2048 * 2 * 4);
}

TEST_F (SoundPoolFixture, FileAndMonolithSamplesOfOneReferenceAreNeverShared)
{
    auto& pool = projectPool();
    auto fileSounds = test::buildSounds (pool, test::makeFileMap (folder, { "a.wav" }));

    auto set = test::writeMonolithSet (folder, "Mono", { test::makeMonolithSample (1, 1, 2000, 2) }, 0);
    set.map.getChild (0).setProperty ("FileName", folder.getChildFile ("a.wav").getFullPathName(), nullptr);
    auto info = pool.addMonolith (set.map, set.files);
    auto monolithSounds = test::buildSounds (pool, set.map, info);

    EXPECT_NE (fileSounds[0], monolithSounds[0]);
    EXPECT_TRUE (monolithSounds[0]->isMonolithic());

    // The file sample's entry made way for the monolith sample's.
    ASSERT_EQ (pool.getNumEntries(), 1);
    EXPECT_EQ (pool.findSampleForReference (pool.getReferenceAt (0)), monolithSounds[0]);
}

TEST_F (SoundPoolFixture, SwitchingDuplicatesOffReloadsTheSamplersOfThisPool)
{
    auto& expansions = mc.getExpansionHandler();
    expansions.createNewExpansion (expansions.getExpansionFolder().getChildFile ("Lib"));
    auto* lib = expansions.getExpansionFromName ("Lib");
    ASSERT_NE (lib, nullptr);
    auto& libPool = lib->getPoolCollection()->getSamplePool();

    auto& first = addSampler ("First", projectPool(), "{PROJECT_FOLDER}Keys");
    auto& second = addSampler ("Second", projectPool(), "{PROJECT_FOLDER}Keys");
    auto& fromLib = addSampler ("FromLib", libPool, "{EXP::Lib}Keys");
    ASSERT_TRUE (shareAny (first, second));

    projectPool().setAllowDuplicateSamples (false);

    EXPECT_FALSE (projectPool().isAllowDuplicateSamples());
    EXPECT_EQ (first.reloads, 1);
    EXPECT_EQ (second.reloads, 1);
    EXPECT_EQ (fromLib.reloads, 0);
    EXPECT_FALSE (shareAny (first, second));
    EXPECT_NE (first.sounds[0], first.sounds[2]);
    EXPECT_EQ (projectPool().findSampleForReference (projectPool().getReferenceAt (0)), nullptr);

    // The same setting changes nothing; the library's pool reloads its own.
    projectPool().setAllowDuplicateSamples (false);
    EXPECT_EQ (first.reloads, 1);

    libPool.setAllowDuplicateSamples (false);
    EXPECT_EQ (fromLib.reloads, 1);
    EXPECT_EQ (first.reloads, 1);

    // Switched on again, the reloads share (past the dead entries the
    // reloads left).
    projectPool().setAllowDuplicateSamples (true);
    EXPECT_EQ (first.reloads, 2);
    EXPECT_EQ (second.reloads, 2);
    EXPECT_EQ (first.sounds, second.sounds);
    EXPECT_EQ (first.sounds[0], first.sounds[2]);
}

TEST_F (SoundPoolFixture, DeadEntriesGoAtTheNextCleanerTick)
{
    auto& pool = projectPool();
    auto& sampler = addSampler ("Sampler", pool, "{PROJECT_FOLDER}Keys");
    ASSERT_EQ (pool.getNumEntries(), 2);

    sampler.sounds.clear();
    EXPECT_EQ (pool.getNumEntries(), 2);
    EXPECT_EQ (pool.getSampleMemoryUsage(), 0);

    pool.markForCleaning();
    EXPECT_TRUE (test::pumpUntil ([&] { return pool.getNumEntries() == 0; }, 10000));

    // A dead entry is never reused: a new sample gets an entry behind it,
    // and lookups find that one.
    auto& other = addSampler ("Other", pool, "{PROJECT_FOLDER}Keys");
    other.sounds.clear();
    auto again = test::buildSounds (pool, test::makeFileMap (folder, { "b.wav" }));
    EXPECT_EQ (pool.getNumEntries(), 3);
    EXPECT_EQ (pool.findSampleForReference (pool.getReferenceAt (1)), again[0]);
}

TEST_F (SoundPoolFixture, ALookupCostsTheSameHoweverManyRangesOfItsFileAreListed)
{
    // Fifty thousand samples of one file, each for a range of its own (the
    // slices of a loop that an SFZ import makes zones of), then a million
    // lookups: each goes straight to its sample, or finds none for a range
    // not listed; a walk over the file's samples per lookup would take
    // about ten minutes.
    auto& pool = projectPool();
    const PoolReference ref (&mc, folder.getChildFile ("slices.wav").getFullPathName(), FileHandlerBase::Samples);
    ASSERT_NE (ref.getMode(), PoolReference::Invalid);

    constexpr int numRanges = 50000;
    std::vector<StreamingSamplerSound::Ptr> samples;
    samples.reserve (numRanges);

    for (int i = 0; i < numRanges; ++i)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (ref.getFile().getFullPathName(), &pool));
        s->setRangeKey (juce::String (i));
        pool.addEntry ({ ref, s.get() });
        samples.push_back (s);
    }

    int wrong = 0;

    for (int round = 0; round < 10; ++round)
    {
        for (int i = 0; i < numRanges; ++i)
        {
            wrong += pool.findSampleForReference (ref, juce::String (i)) != samples[(size_t) i] ? 1 : 0;
            wrong += pool.findSampleForReference (ref, "x" + juce::String (i)) != nullptr ? 1 : 0;
        }
    }

    EXPECT_EQ (wrong, 0);

    // A listed sample moved to another range is found there only.
    pool.setRangeKey (*samples[5], "moved");
    EXPECT_EQ (pool.findSampleForReference (ref, "moved"), samples[5]);
    EXPECT_EQ (pool.findSampleForReference (ref, "5"), nullptr);
    EXPECT_EQ (pool.findSampleForReference (ref, "6"), samples[6]);
}

TEST_F (SoundPoolFixture, MonolithsAreFoundAcrossSlashAndUnderscoreAndPrunedWhenUnused)
{
    auto& pool = projectPool();
    const auto set = test::writeMonolithSet (folder, "Piano/Soft", { test::makeMonolithSample (1, 2, 2000, 1) }, 0);

    auto info = pool.addMonolith (set.map, set.files);
    EXPECT_EQ (info->getId(), "Piano/Soft");

    for (const auto* id : { "Piano/Soft", "Piano_Soft" })
        EXPECT_EQ (pool.findMonolith (id), info) << id;

    EXPECT_EQ (pool.findMonolith ("Piano"), nullptr);

    // A map whose files cannot be mapped leaves nothing to be found.
    auto broken = set.map.createCopy();
    broken.setProperty ("ID", "Broken", nullptr);
    const auto empty = folder.getChildFile ("Broken.ch1");
    empty.create();
    EXPECT_THROW (pool.addMonolith (broken, { empty }), StreamingSamplerSound::LoadingError);
    EXPECT_EQ (pool.findMonolith ("Broken"), nullptr);
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 1);

    // Held by a sound, the info stays; held by nobody, the next add drops it.
    pool.pruneMonoliths();
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 1);
    info = nullptr;
    const auto other = test::writeMonolithSet (folder, "Other", { test::makeMonolithSample (1, 1, 1000, 3) }, 0);
    pool.addMonolith (other.map, other.files);
    EXPECT_EQ (pool.findMonolith ("Piano/Soft"), nullptr);
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 1);
}

TEST_F (SoundPoolFixture, EntriesAndOpenFilesAsThePoolBrowserSeesThem)
{
    auto& pool = projectPool();

    struct Listener : public SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } listener;

    pool.addChangeListener (&listener);
    auto sounds = test::buildSounds (pool, test::makeFileMap (folder, { "a.wav", "b.wav" }));
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.changes > 0; }));

    // Preloading opened both files; closing them counts down, never below 0.
    EXPECT_EQ (pool.getNumOpenFileHandles(), 2);

    for (auto& s : sounds)
        s->closeFileHandle();

    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);
    pool.decreaseNumOpenFileHandles();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    pool.removeEntry (pool.getReferenceAt (1));
    ASSERT_EQ (pool.getNumEntries(), 1);
    EXPECT_EQ (pool.getReferenceAt (0).getFile().getFileName(), "a.wav");

    pool.removeEntry (PoolReference());
    EXPECT_EQ (pool.getNumEntries(), 1);

    const auto first = pool.getReferenceAt (0);
    ASSERT_EQ (pool.findSampleForReference (first), sounds[0]);
    pool.clearEntries();
    EXPECT_EQ (pool.getNumEntries(), 0);
    EXPECT_EQ (pool.findSampleForReference (first), nullptr);
    EXPECT_EQ (pool.getListOfAllReferences().size(), 0);
    pool.removeChangeListener (&listener);
}

} // namespace vantor
