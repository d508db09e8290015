#pragma once

// A small owner of sampler sounds for the tests of sounds and sample maps: a
// test module that keeps the sound list, its lock, the settings the sounds
// read and a sample map, and counts the hooks they call.

#include "core/pools/PoolCollection.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/sound/SampleMap.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/sampler/sound/SoundPoolTestSupport.h"
#include "tests/support/TestSupport.h"

#include <atomic>

namespace vantor::test
{

class TestSoundOwner : public TestModule,
                       public SamplerSoundOwner
{
public:
    TestSoundOwner (MainController* mc, const juce::String& id, int groups = 1)
        : TestModule (mc, id), rrGroups (groups), map (*this)
    {
    }

    Processor& getSamplerModule() override { return *this; }
    int getNumSounds() const override { return sounds.size(); }
    ModulatorSamplerSound* getSamplerSound (int index) const override
    {
        ++soundLookups;
        return sounds[index].get();
    }
    void addSamplerSound (ModulatorSamplerSound* s) override { sounds.add (s); }

    void deleteSound (ModulatorSamplerSound* s) override
    {
        const SpinReadWriteLock::ScopedWrite sw (lock);
        sounds.removeObject (s);
    }

    SpinReadWriteLock& getSoundLock() const override { return lock; }
    int getRRGroupAmount() const override { return rrGroups; }
    int getPreloadSize() const override { return preloadSize; }
    bool isReversed() const override { return reversed; }
    bool isPurged() const override { return purged; }
    void createEnvelopeFilter() override { ++envelopeFilterBuilds; }
    void refreshReleaseStartFlag() override { ++releaseStartRefreshes; }
    void sendSampleMapChangeMessage() override { ++changeMessages; }

    ModulatorSamplerSound* sound (int index) const { return sounds[index].get(); }

    // Installs a map of one "sample" child per property set; FileName is
    // taken from the set.
    void install (const std::vector<juce::NamedValueSet>& samples)
    {
        juce::ValueTree tree ("samplemap");

        for (const auto& props : samples)
        {
            juce::ValueTree s ("sample");

            for (const auto& nv : props)
                s.setProperty (nv.name, nv.value, nullptr);

            tree.appendChild (s, nullptr);
        }

        map.installTree (tree);
    }

    int rrGroups = 1;
    int preloadSize = 2048;
    bool reversed = false;
    bool purged = false;
    int envelopeFilterBuilds = 0;
    int releaseStartRefreshes = 0;
    int changeMessages = 0;
    // Calls of getSamplerSound (the map looks up the sound of an edited
    // child with it).
    mutable std::atomic<int> soundLookups { 0 };

    juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;
    mutable SpinReadWriteLock lock;
    SampleMap map;
};

// Records what a sample map tells its listeners.
struct RecordingMapListener : public SampleMap::Listener
{
    void onMapChanged (const PoolReference&) override { ++mapChanges; }
    void onSoundsChanged() override { ++soundChanges; }

    void onSampleProperty (ModulatorSamplerSound* s, const juce::Identifier& id, const juce::var& v) override
    {
        properties.push_back ({ s, id, v });
    }

    struct Property
    {
        ModulatorSamplerSound* sound;
        juce::Identifier id;
        juce::var value;
    };

    int mapChanges = 0;
    int soundChanges = 0;
    std::vector<Property> properties;
};

// A tree controller whose debug log the tests read: its logger keeps the
// texts said before a run, and a run started on the first reading writes
// them into the test home's log folder (message thread).
class LogRecordingController : public TreeTestController
{
public:
    ~LogRecordingController() override { getDebugLogger().stopLogging(); }

    // The lines of the debug log so far that start with the text.
    int countLogLinesStartingWith (const juce::String& start)
    {
        auto& logger = getDebugLogger();

        if (! logger.isEnabled())
        {
            DebugLogger::getLogFolder().deleteRecursively();
            logger.startLogging();
        }

        logger.timerCallback();
        int n = 0;

        for (const auto& l : juce::StringArray::fromLines (logger.getCurrentLogFile().loadFileAsString()))
            if (l.startsWith (start))
                ++n;

        return n;
    }
};

struct SamplerSoundFixture : public ::testing::Test
{
    SamplerSoundFixture()
    {
        writeAudioFile (folder.getChildFile ("a.wav"), makeRampAudio (2, 3000));
        writeAudioFile (folder.getChildFile ("b.wav"), makeRampAudio (1, 3000));
    }

    ModulatorSamplerSoundPool& pool() { return mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // A file with every sample at the level (both channels).
    juce::String writeLevelFile (const juce::String& name, float level, int length = 2000)
    {
        juce::AudioSampleBuffer b (2, length);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (i % 2 == 0 ? level : -level * 0.5f));

        writeAudioFile (folder.getChildFile (name), b);
        return path (name);
    }

    juce::NamedValueSet sampleOf (const juce::String& name, const std::vector<juce::NamedValueSet::NamedValue>& extra = {})
    {
        juce::NamedValueSet s;
        s.set ("FileName", path (name));

        for (const auto& nv : extra)
            s.set (nv.name, nv.value);

        return s;
    }

    juce::File folder = makeTemporaryFolder ("samplersound");
    LogRecordingController mc;
};

} // namespace vantor::test
