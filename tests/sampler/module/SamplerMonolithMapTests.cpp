#include "tests/sampler/module/SamplerTestSupport.h"

#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <sys/resource.h>

namespace vantor::test
{

// Stored monolith maps name their samples by bare file names ("s0.wav",
// "s1.wav", ...): such a name is no pool reference, so it must never make
// one sample stand in for another.
struct SamplerMonolithMap : public SamplerFixture
{
    static constexpr int length = 3000;

    // A stereo tone of its own pitch for sample k, different from the first
    // sample on.
    static MonolithSampleData tone (int k)
    {
        MonolithSampleData s;
        s.mics.emplace_back();

        for (int c = 0; c < 2; ++c)
        {
            std::vector<int16_t> v ((size_t) length);

            for (int i = 0; i < length; ++i)
                v[(size_t) i] = (int16_t) juce::roundToInt (8000.0 * std::sin ((i + 1) * (0.01 + 0.013 * k) + c));

            s.mics.back().push_back (std::move (v));
        }

        return s;
    }

    // Three samples of different material, one key each (the root, so that
    // they play unchanged): key 60 + i plays sample i.
    MonolithSet writeKeyedMonolith()
    {
        const auto samples = mc.getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
        EXPECT_TRUE (samples.createDirectory());

        auto set = writeMonolithSet (samples, "Keys", { tone (0), tone (1), tone (2) }, 0);

        for (int i = 0; i < set.map.getNumChildren(); ++i)
        {
            auto s = set.map.getChild (i);
            s.setProperty ("Root", 60 + i, nullptr);
            s.setProperty ("LoKey", 60 + i, nullptr);
            s.setProperty ("HiKey", 60 + i, nullptr);
            s.setProperty ("LoVel", 0, nullptr);
            s.setProperty ("HiVel", 127, nullptr);
            s.setProperty ("RRGroup", 1, nullptr);
        }

        set.map.setProperty ("RRGroupAmount", 1, nullptr);

        return set;
    }

    // Holds the key over the whole sample, then lets the voice end.
    juce::AudioSampleBuffer play (int key) { return play (*sampler, key); }

    juce::AudioSampleBuffer play (ModulatorSampler& target, int key)
    {
        constexpr int numBlocks = 8;
        juce::AudioSampleBuffer result (2, 512 * numBlocks);
        const auto id = nextId++;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = b == 0 ? renderBlock (target, 512, { noteOnAt (key, id, 0) }) : renderBlock (target, 512);

            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, 512 * b, out, c, 0, 512);
        }

        renderBlock (target, 512, { noteOffAt (key, id, 0) });
        renderBlock (target, 512);
        return result;
    }

    // Another sampler of the controller, set up as the fixture's.
    std::unique_ptr<ModulatorSampler> makeSampler (const juce::String& name)
    {
        auto other = std::make_unique<ModulatorSampler> (&mc, name, 16);
        auto* env = new TestEnvelope (&mc, "Hold", other->getVoiceAmount(), Modulation::GainMode);
        other->getGainChain()->getHandler()->add (env, nullptr);
        other->prepareToPlay (44100.0, 512);
        return other;
    }

    void waitUntilRunning()
    {
        auto& guard = mc.getKillStateHandler();
        ASSERT_TRUE (pumpUntil ([&guard]
        {
            guard.checkBeforeBlock();
            return guard.getState() == MainController::KillStateHandler::KillState::Running;
        }));
    }

    static bool sameBits (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    std::uint16_t nextId = 1;
};

TEST_F (SamplerMonolithMap, EachKeyPlaysItsOwnSampleWhenTheMapNamesThemByBareFileNames)
{
    const auto set = writeKeyedMonolith();
    ASSERT_EQ (set.map.getChild (1)["FileName"].toString(), "s1.wav");
    ASSERT_NE (set.samples[0].mics[0], set.samples[1].mics[0]);
    ASSERT_NE (set.samples[1].mics[0], set.samples[2].mics[0]);

    sampler->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 3);

    auto& guard = mc.getKillStateHandler();
    ASSERT_TRUE (pumpUntil ([&guard]
    {
        guard.checkBeforeBlock();
        return guard.getState() == MainController::KillStateHandler::KillState::Running;
    }));

    for (int i = 0; i < 3; ++i)
    {
        auto* sound = sampler->getSamplerSound (i);
        ASSERT_NE (sound->getMicSample (0), nullptr);
        EXPECT_TRUE (sound->getMicSample (0)->isMonolithic());
        EXPECT_FALSE ((bool) sound->getData()["Duplicate"]) << "sample " << i;

        for (int j = 0; j < i; ++j)
            EXPECT_NE (sound->getMicSample (0), sampler->getSamplerSound (j)->getMicSample (0)) << "samples " << j << " and " << i;
    }

    for (int i = 0; i < 3; ++i)
    {
        const auto& src = set.samples[(size_t) i].mics[0];
        expectPlayedSource (play (60 + i), src[0], src[1], "key " + juce::String (60 + i));
    }
}

// An offline render (a host's bounce) plays a note from the first block
// after the map is loaded, also where the note streams past its preload:
// the voices' streaming buffers were made when the sampler was prepared
// (no load or buffer is left for the audio thread to make), and offline
// every load runs inside the block.
TEST_F (SamplerMonolithMap, AnOfflineRenderPlaysTheWholeNoteFromTheFirstBlockAfterTheLoad)
{
    struct Case
    {
        const char* what;
        float preloadSize;
        bool streams;
    };

    const auto set = writeKeyedMonolith();
    sampler->nonRealtimeModeChanged (true);

    for (const auto& c : { Case { "streamed past a preload of 1024", 1024.0f, true }, Case { "wholly preloaded", -1.0f, false } })
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setAttribute (ModulatorSampler::PreloadSize, c.preloadSize, dispatch::dontSendNotification); }));

        sampler->getSampleMap()->load (set.map.createCopy());
        ASSERT_EQ (sampler->getNumSounds(), 3);
        waitUntilRunning();

        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ (! sampler->getSamplerSound (i)->getMicSample (0)->hasEntireSampleLoaded(), c.streams) << "sample " << i;
            const auto& src = set.samples[(size_t) i].mics[0];
            expectPlayedSource (play (60 + i), src[0], src[1], "key " + juce::String (60 + i));
        }
    }

    sampler->nonRealtimeModeChanged (false);
}

// A sound reads its preload once, as it is made: at the sampler's preload
// size, or whole when its key range reaches more than three octaves above
// its root. What each sound holds is
// what reading its preload again gives, and it plays its own sample.
TEST_F (SamplerMonolithMap, EachSoundHoldsThePreloadItsSamplerAsksForFromTheStart)
{
    // The sampler's preload size (8192) is beyond the samples' length, so
    // the notes play from the preloads alone.
    for (const auto wholeForTheLast : { true, false })
    {
        SCOPED_TRACE (wholeForTheLast ? "the last sound whole" : "none whole");
        auto set = writeKeyedMonolith();

        if (wholeForTheLast)
            set.map.getChild (2).setProperty ("HiKey", 62 + 37, nullptr);

        auto other = makeSampler ("Preloads");
        ASSERT_GT (other->getPreloadSize(), length);
        other->getSampleMap()->load (set.map.createCopy());
        ASSERT_EQ (other->getNumSounds(), 3);

        for (int i = 0; i < 3; ++i)
        {
            auto* mic = other->getSamplerSound (i)->getMicSample (0);
            ASSERT_NE (mic, nullptr);
            const auto whole = wholeForTheLast && i == 2;
            const auto expectedSize = whole ? -1 : other->getPreloadSize();
            EXPECT_EQ (mic->getPreloadSize(), expectedSize) << "sound " << i;

            if (whole)
                EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), length);
            else
                EXPECT_GE (mic->getPreloadBuffer().getNumSamples(), length) << "sound " << i;

            // Read again: the same samples.
            const auto held = mic->getPreloadBuffer().getNumSamples();
            juce::AudioSampleBuffer before (2, held), after (2, held);
            mic->getPreloadBuffer().convertToFloat (before.getArrayOfWritePointers(), 2, 0, held);
            mic->setPreloadSize (expectedSize, true);
            ASSERT_EQ (mic->getPreloadBuffer().getNumSamples(), held) << "sound " << i;
            mic->getPreloadBuffer().convertToFloat (after.getArrayOfWritePointers(), 2, 0, held);
            EXPECT_TRUE (sameBits (before, after)) << "sound " << i;
        }

        waitUntilRunning();

        for (int i = 0; i < 3; ++i)
        {
            const auto& src = set.samples[(size_t) i].mics[0];
            expectPlayedSource (play (*other, 60 + i), src[0], src[1], "key " + juce::String (60 + i));
        }
    }
}

// What a map stores is what its sounds read back, and the positions their
// mic samples hold are the stored ones clamped to the entry's samples (the
// length the monolith's map gives): a zone whose end and loop end lie beyond
// its entry plays to the entry's end.
TEST_F (SamplerMonolithMap, EachSoundReadsBackItsStoredPropertiesAndClampsItsPositionsToItsEntry)
{
    auto set = writeKeyedMonolith();

    struct Zone
    {
        juce::NamedValueSet stored;
        int sampleStart, sampleEnd, loopStart, loopEnd;
        bool loops;
    };

    auto props = [] (std::initializer_list<std::pair<const char*, juce::var>> list)
    {
        juce::NamedValueSet v;

        for (const auto& [name, value] : list)
            v.set (name, value);

        return v;
    };

    const Zone zones[] = {
        { props ({ { "SampleStart", 0 }, { "SampleEnd", length }, { "LoopEnabled", true }, { "LoopStart", 500 }, { "LoopEnd", 2500 },
                   { "Volume", -6.5 }, { "Pan", 25 } }),
          0, length, 500, 2500, true },
        { props ({ { "SampleStart", 200 }, { "SampleEnd", 99999 }, { "LoopEnabled", true }, { "LoopStart", 1000 }, { "LoopEnd", 99999 } }),
          200, length, 1000, length, true },
        { props ({}), 0, length, 0, length, false },
    };

    for (int i = 0; i < 3; ++i)
        for (const auto& p : zones[i].stored)
            set.map.getChild (i).setProperty (p.name, p.value, nullptr);

    const auto stored = set.map.createCopy();
    sampler->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("sound " + juce::String (i));
        const auto& z = zones[i];
        auto* sound = sampler->getSamplerSound (i);
        ASSERT_EQ (sound->getNumMicSamples(), 1);
        auto* mic = sound->getMicSample (0);

        const auto child = stored.getChild (i);

        for (int p = 0; p < child.getNumProperties(); ++p)
        {
            const auto id = child.getPropertyName (p);
            EXPECT_EQ (sound->getSampleProperty (id), child[id]) << id.toString();
        }

        EXPECT_EQ (sound->getValueRange (SampleIds::SampleEnd).getEnd(), length);
        EXPECT_TRUE (mic->isMonolithic());
        EXPECT_TRUE (mic->isStereo());
        EXPECT_EQ (mic->getSampleStart(), z.sampleStart);
        EXPECT_EQ (mic->getSampleEnd(), z.sampleEnd);
        EXPECT_EQ (mic->getSampleLength(), z.sampleEnd - z.sampleStart);
        EXPECT_EQ (mic->isLoopEnabled(), z.loops);
        EXPECT_EQ (mic->getLoopStart(), z.loopStart);
        EXPECT_EQ (mic->getLoopEnd(), z.loopEnd);
        EXPECT_EQ (mic->getFileAccess().getSampleLength(), length);
    }

    waitUntilRunning();
    const auto& src = set.samples[2].mics[0];
    expectPlayedSource (play (62), src[0], src[1], "key 62");
}

// Each property a sound reads does what it says whether the map stores it
// or it is applied to a sound already made (an edit), and one the sound
// does not know changes nothing; every sound of the map plays its own entry.
TEST_F (SamplerMonolithMap, EveryReadPropertyTakesEffectStoredOrEditedAndEverySoundPlaysItsOwnEntry)
{
    auto set = writeKeyedMonolith();

    using Check = std::function<void (const ModulatorSamplerSound&)>;

    struct Case
    {
        const char* name;
        juce::var value;
        Check check;
    };

    const auto near = [] (double expected)
    {
        return [expected] (double actual) { EXPECT_NEAR (actual, expected, 1.0e-5 * std::max (1.0, std::abs (expected))); };
    };

    SampleLookupTable line;
    line.setTablePoint (0, 0.0f, 1.0f, 0.5f);
    line.setTablePoint (1, 1.0f, 0.0f, 0.5f);
    const auto envelopeText = line.exportPointData();

    static const auto expectEnvelopes = [] (const ModulatorSamplerSound& s, bool gain, bool pitch, bool lowPass)
    {
        EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::GainEnvelope) != nullptr, gain);
        EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::PitchEnvelope) != nullptr, pitch);
        EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::LowPassEnvelope) != nullptr, lowPass);
    };

    const Case cases[] = {
        { "Volume", -6.0, [&] (const auto& s) { near (std::pow (10.0, -0.3)) (s.getLinearGain()); } },
        { "Volume", 40, [&] (const auto& s) { near (std::pow (10.0, 0.9)) (s.getLinearGain()); } },
        { "Pitch", 1200, [&] (const auto& s) { near (std::pow (2.0, 100.0 / 1200.0)) (s.getPitchFactor()); } },
        { "Pan", 100, [] (const auto& s) { EXPECT_LT (s.getChannelBalanceGain (false), s.getChannelBalanceGain (true)); } },
        { "Root", 70, [] (const auto& s) { EXPECT_EQ (s.getRootNote(), 70); } },
        { "HiKey", 64, [] (auto& s) { EXPECT_TRUE (const_cast<ModulatorSamplerSound&> (s).appliesToNote (64)); } },
        { "LoVel", 100, [] (auto& s)
          {
              auto& m = const_cast<ModulatorSamplerSound&> (s);
              EXPECT_FALSE (m.appliesToVelocity (99));
              EXPECT_TRUE (m.appliesToVelocity (100));
          } },
        { "RRGroup", 0, [] (const auto& s) { EXPECT_EQ (s.getRoundRobinGroup(), 0); } },
        { "RRGroup", -5, [] (const auto& s) { EXPECT_EQ (s.getRoundRobinGroup(), 0); } },
        { "LoKey", 59, [] (auto& s) { EXPECT_TRUE (const_cast<ModulatorSamplerSound&> (s).appliesToNote (59)); } },
        { "HiVel", 50, [] (auto& s)
          {
              auto& m = const_cast<ModulatorSamplerSound&> (s);
              EXPECT_TRUE (m.appliesToVelocity (50));
              EXPECT_FALSE (m.appliesToVelocity (51));
          } },
        { "Normalized", 1, [] (const auto& s) { EXPECT_TRUE (s.isNormalized()); } },
        { "GainTable", envelopeText, [] (const auto& s) { expectEnvelopes (s, true, false, false); } },
        { "PitchTable", envelopeText, [] (const auto& s) { expectEnvelopes (s, false, true, false); } },
        { "LowPassTable", envelopeText, [] (const auto& s) { expectEnvelopes (s, false, false, true); } },
        { "LowerVelocityXFade", 20, [] (const auto& s) { EXPECT_EQ (s.getVelocityFadeGain (0), 0.0f); } },
        { "UpperVelocityXFade", 20, [] (const auto& s) { EXPECT_LT (s.getVelocityFadeGain (126), 1.0f); } },
        { "NumQuarters", 500, [] (const auto& s) { EXPECT_EQ (s.getNumQuarters(), 128.0); } },
        { "Comment", "not read", [] (auto& s)
          {
              auto& m = const_cast<ModulatorSamplerSound&> (s);
              EXPECT_EQ (s.getLinearGain(), 1.0f);
              EXPECT_EQ (s.getPitchFactor(), 1.0);
              EXPECT_EQ (s.getRootNote(), 60);
              EXPECT_TRUE (m.appliesToNote (60));
              EXPECT_FALSE (m.appliesToNote (61));
              EXPECT_TRUE (m.appliesToVelocity (0));
              EXPECT_EQ (s.getRoundRobinGroup(), 1);
              EXPECT_EQ (s.getVelocityFadeGain (0), 1.0f);
              EXPECT_EQ (s.getVelocityFadeGain (126), 1.0f);
              EXPECT_FALSE (s.isNormalized());
              expectEnvelopes (s, false, false, false);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " = " + c.value.toString());
        const juce::Identifier id (c.name);

        auto stored = set.map.createCopy();
        stored.getChild (0).setProperty (id, c.value, nullptr);
        sampler->getSampleMap()->load (stored);
        ASSERT_EQ (sampler->getNumSounds(), 3);

        {
            SCOPED_TRACE ("stored");
            c.check (*sampler->getSamplerSound (0));
        }

        sampler->getSampleMap()->load (set.map.createCopy());
        ASSERT_EQ (sampler->getNumSounds(), 3);
        auto* edited = sampler->getSamplerSound (0);
        edited->applyPropertyChange (id, c.value);
        SCOPED_TRACE ("edited");
        c.check (*edited);
    }

    waitUntilRunning();

    for (int i = 0; i < 3; ++i)
    {
        const auto& src = set.samples[(size_t) i].mics[0];
        expectPlayedSource (play (60 + i), src[0], src[1], "key " + juce::String (60 + i));
    }
}

// A preload that finds no memory as a sound is added leaves the sound in the
// map, whole, without a preload (the next preload refresh tells of it).
TEST_F (SamplerMonolithMap, ASoundWhosePreloadFindsNoMemoryJoinsTheMapWithoutOne)
{
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory fills the address space: no limit makes the preload's allocation fail";
#endif

    auto set = writeKeyedMonolith();
    auto other = makeSampler ("NoMemory");
    auto map = set.map.createCopy();
    auto child = map.getChild (0).createCopy();
    map.removeAllChildren (nullptr);
    other->getSampleMap()->load (map);
    ASSERT_EQ (other->getNumSounds(), 0);

    // 2^28 samples of two 16-bit channels: a gigabyte for each preload.
    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { other->setAttribute (ModulatorSampler::PreloadSize, (float) (1 << 28), dispatch::dontSendNotification); }));
    ASSERT_EQ (other->getPreloadSize(), 1 << 28);

    // The address space allowed from here: what the process maps now and
    // 256 MB more, so the preload's allocation fails and nothing else does.
    long pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    ASSERT_GT (pages, 0);
    rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 256 << 20);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);

    {
        const SampleMap::ScopedSynchronousAdd scope (*other->getSampleMap());
        other->getSampleMap()->getValueTree().appendChild (child, nullptr);
    }

    setrlimit (RLIMIT_AS, &before);

    ASSERT_EQ (other->getNumSounds(), 1);
    auto* mic = other->getSamplerSound (0)->getMicSample (0);
    ASSERT_NE (mic, nullptr);
    EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), 0);
}

// A file map with bare names: every sound gets a missing sample of its own,
// none borrows another's.
TEST_F (SamplerMonolithMap, BareNamesInAFileMapShareNothing)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree ("a.wav", 0, 10), sampleTree ("b.wav", 11, 20), sampleTree (path ("a.wav"), 21, 30) }));
    ASSERT_EQ (sampler->getNumSounds(), 3);

    auto* first = sampler->getSamplerSound (0)->getMicSample (0);
    auto* second = sampler->getSamplerSound (1)->getMicSample (0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_NE (sampler->getSamplerSound (2)->getMicSample (0), first);
    EXPECT_FALSE ((bool) sampler->getSamplerSound (1)->getData()["Duplicate"]);
    EXPECT_TRUE (first->isMissing());
    EXPECT_TRUE (second->isMissing());
    EXPECT_FALSE (sampler->getSamplerSound (2)->getMicSample (0)->isMissing());
}

// One entry on two keys (as a map with a sample on several zones has): the
// second zone takes the preload the first decoded while the map is built,
// and the monolith keeps no decoded copies once the build is over; a preload
// read later (here the whole sample) decodes for itself.
TEST_F (SamplerMonolithMap, ZonesOfOneEntryPlayItAndTheDecodedCopiesGoWhenTheMapIsBuilt)
{
    auto set = writeKeyedMonolith();
    auto again = set.map.getChild (0).createCopy();
    again.setProperty ("Root", 63, nullptr);
    again.setProperty ("LoKey", 63, nullptr);
    again.setProperty ("HiKey", 63, nullptr);
    set.map.appendChild (again, nullptr);

    sampler->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 4);

    auto monolith = sampler->getSampleMap()->getMonolith();
    ASSERT_NE (monolith, nullptr);
    EXPECT_EQ (monolith->getDecodedSpanBytes(), 0) << "the decoded preloads stay only while the map builds";

    auto* reloaded = sampler->getSamplerSound (3)->getMicSample (0);
    reloaded->setPreloadSize (-1, true);
    EXPECT_EQ (monolith->getDecodedSpanBytes(), 0) << "a later preload keeps nothing";

    auto& guard = mc.getKillStateHandler();
    ASSERT_TRUE (pumpUntil ([&guard]
    {
        guard.checkBeforeBlock();
        return guard.getState() == MainController::KillStateHandler::KillState::Running;
    }));

    const auto& src = set.samples[0].mics[0];
    expectPlayedSource (play (60), src[0], src[1], "key 60");
    expectPlayedSource (play (63), src[0], src[1], "key 63, the same entry");
}

// Two samplers of one map, as two instances of one library: their zones
// play the same decoded preloads, each note bit for bit as the sampler
// played it while it held them alone, and the normalisation and gain that
// one sampler's zone is given never reach the other's.
TEST_F (SamplerMonolithMap, SamplersSharingOnePreloadPlayAsOneAloneAndKeepTheirOwnGains)
{
    const auto set = writeKeyedMonolith();
    sampler->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 3);
    waitUntilRunning();

    const auto alone = play (61);
    expectPlayedSource (alone, set.samples[1].mics[0][0], set.samples[1].mics[0][1], "key 61 alone");

    const auto soundBytes = [] (ModulatorSampler& s)
    {
        juce::int64 n = 0;

        for (int i = 0; i < s.getNumSounds(); ++i)
            n += s.getSamplerSound (i)->getMicSample (0)->getMemoryUsage();

        return n;
    };

    sampler->refreshMemoryUsage();
    const auto aloneSounds = soundBytes (*sampler);
    const auto aloneShown = sampler->getMemoryUsage();
    ASSERT_GT (aloneSounds, 0);

    auto other = makeSampler ("Other");
    other->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (other->getNumSounds(), 3);
    waitUntilRunning();

    // The decodes both samplers view count once over the two.
    sampler->refreshMemoryUsage();
    other->refreshMemoryUsage();
    EXPECT_NEAR ((double) (soundBytes (*sampler) + soundBytes (*other)), (double) aloneSounds, 16.0);
    EXPECT_NEAR ((double) (aloneShown - sampler->getMemoryUsage()), (double) aloneSounds / 2, 16.0)
        << "the first sampler shows its half of what it shares";

    for (int i = 0; i < 3; ++i)
    {
        auto* mine = sampler->getSamplerSound (i)->getMicSample (0);
        auto* theirs = other->getSamplerSound (i)->getMicSample (0);
        ASSERT_NE (mine, theirs);
        EXPECT_EQ (mine->getPreloadBuffer().getInt16ReadPointer (0), theirs->getPreloadBuffer().getInt16ReadPointer (0)) << "sample " << i;
    }

    EXPECT_TRUE (sameBits (play (*other, 61), alone));
    EXPECT_TRUE (sameBits (play (61), alone));

    auto data = sampler->getSamplerSound (1)->getData();
    data.setProperty (SampleIds::Normalized, true, nullptr);
    data.setProperty (SampleIds::Volume, -9.0, nullptr);
    waitUntilRunning();

    const auto changed = play (61);
    EXPECT_FALSE (sameBits (changed, alone)) << "the first sampler's zone plays with its new gain";
    EXPECT_TRUE (sameBits (play (*other, 61), alone)) << "the other's zone is as it was";

    // The first sampler goes: the other plays on from the same decode.
    sampler.reset();
    EXPECT_TRUE (sameBits (play (*other, 61), alone));
}

// A sound whose preload is the decode another sampler made reads nothing
// as it is made, yet streams past its preload: its reader is made then, on
// the loading thread, as the decoding sound's was. An offline render fills
// the streams on the render thread, which must not make it.
TEST_F (SamplerMonolithMap, ASoundPreloadedFromAnotherSamplersDecodeHasItsReaderBeforeItPlays)
{
    const auto set = writeKeyedMonolith();
    auto other = makeSampler ("Other");

    for (auto* s : { sampler.get(), other.get() })
        ASSERT_TRUE (callOnSampleLoadingThread (mc, [s] { s->setAttribute (ModulatorSampler::PreloadSize, 1024.0f, dispatch::dontSendNotification); }));

    sampler->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 3);
    waitUntilRunning();

    other->getSampleMap()->load (set.map.createCopy());
    ASSERT_EQ (other->getNumSounds(), 3);
    waitUntilRunning();

    for (int i = 0; i < 3; ++i)
    {
        auto* mine = sampler->getSamplerSound (i)->getMicSample (0);
        auto* theirs = other->getSamplerSound (i)->getMicSample (0);
        ASSERT_FALSE (theirs->hasEntireSampleLoaded()) << "sample " << i << " streams";
        ASSERT_EQ (mine->getPreloadBuffer().getInt16ReadPointer (0), theirs->getPreloadBuffer().getInt16ReadPointer (0))
            << "sample " << i << " views the first sampler's decode";
        EXPECT_TRUE (theirs->getFileAccess().areReadersOpen()) << "sample " << i;
    }

    // Offline as a host goes there before it renders: told, then prepared
    // (which makes the decoders' states ahead, off the render thread).
    other->nonRealtimeModeChanged (true);
    other->prepareOfflineReads();
    const auto& src = set.samples[1].mics[0];
    expectPlayedSource (play (*other, 61), src[0], src[1], "key 61 rendered offline");
    other->nonRealtimeModeChanged (false);
}

} // namespace vantor::test
