// The multi-sample providers of audio-file slots: sample properties rendered
// into each zone's sample (gain, pan, range, loop points, pitch), zones that
// share a cached sample and one that changes its own copy, multi-mic maps,
// maps from the sample-map pool and from a monolith, and SFZ files loaded
// through a slot, relative to their folder, with their errors.

#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/sampler/xyz/XYZTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using XYZItem = MultiChannelAudioBuffer::XYZItem;

// Builds small sample maps in memory and converts them with a provider, so that tests can compare
// the zones with the ramp that was written to disk.
struct XYZProviders : public SamplerSoundFixture
{
    // The file's length in samples; ranges and loop points in the tests have to stay within it.
    static constexpr int length = 5000;

    // Runs for each test, since gtest creates a new fixture object every time.
    XYZProviders()
    {
        writeAudioFile (folder.getChildFile ("ramp.wav"), makeRampAudio (2, length));
    }

    // The defaults are set first and the given properties after them, so a property of the same
    // name replaces its default: LoKey 10 gives keys 10 to 127 at all velocities.
    juce::ValueTree sample (juce::NamedValueSet properties)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", path ("ramp.wav"), nullptr);
        s.setProperty ("Root", 60, nullptr);
        s.setProperty ("LoKey", 0, nullptr);
        s.setProperty ("HiKey", 127, nullptr);
        s.setProperty ("LoVel", 0, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("RRGroup", 1, nullptr);

        for (const auto& nv : properties)
            s.setProperty (nv.name, nv.value, nullptr);

        return s;
    }

    // Takes the same static conversion that the monolith test calls directly. An unreadable file
    // leaves it as a thrown juce::String, so no items are returned in that case.
    juce::Array<XYZItem> convert (std::initializer_list<juce::ValueTree> samples)
    {
        juce::ValueTree map ("samplemap");

        for (const auto& s : samples)
            map.appendChild (s, nullptr);

        juce::Array<XYZItem> items;
        XYZSampleMapProvider::convertSampleMap (provider, map, items);
        return items;
    }

    // The expected value at one place of ramp.wav, taken from the same generator that wrote the
    // file.
    static float ramp (int channel, int i) { return makeRampAudio (2, length).getSample (channel, i); }

    XYZSampleMapProvider provider { &mc };
};
} // namespace

TEST_F (XYZProviders, SamplePropertiesAreRenderedIntoTheZones)
{
    // The gain of -6 dB: 10^(-6 / 20) = 10^-0.3, about 0.501.
    const auto g = std::pow (10.0, -0.3);
    const auto items = convert ({
        sample ({ { "Volume", -6 } }),
        sample ({ { "Volume", -6 }, { "Pan", 100 } }),
        sample ({ { "Volume", -100 } }),
        sample ({ { "Pitch", 50 }, { "LoKey", 10 }, { "HiKey", 20 }, { "LoVel", 64 }, { "RRGroup", 2 } }),
        sample ({ { "SampleStart", 1000 }, { "SampleEnd", 4000 }, { "LoopEnabled", true }, { "LoopStart", 2000 }, { "LoopEnd", 3000 } }),
    });

    ASSERT_EQ (items.size(), 5);
    const auto& quieter = items[0].data->buffer;
    const auto& panned = items[1].data->buffer;

    for (int i : { 1, 777, length - 1 })
    {
        EXPECT_NEAR (quieter.getSample (0, i), ramp (0, i) * g, 1e-6) << i;
        EXPECT_NEAR (quieter.getSample (1, i), ramp (1, i) * g, 1e-6) << i;
        EXPECT_NEAR (panned.getSample (0, i), 0.0, 1e-6) << i;
        // A full pan to the right silences the left channel and raises the right one by the square
        // root of two, here to 0.501 * 1.414, about 0.709. Gain and pan multiply.
        EXPECT_NEAR (panned.getSample (1, i), ramp (1, i) * g * std::sqrt (2.0), 1e-6) << i;
    }

    // -100 dB counts as silence: the samples are exactly zero and not merely scaled by 0.00001.
    EXPECT_EQ (items[2].data->buffer.getMagnitude (0, length), 0.0f);

    // Pitch is in cents and lowers the root, which makes the sample sound higher: 60 - 50 / 100 =
    // 59.5.
    EXPECT_DOUBLE_EQ (items[3].root, 59.5);
    // The map's high key belongs to the zone while a juce::Range excludes its end, so HiKey 20
    // becomes 21; the default HiVel 127 becomes 128 in the same way.
    EXPECT_EQ (items[3].keyRange, juce::Range<int> (10, 21));
    EXPECT_EQ (items[3].veloRange, juce::Range<int> (64, 128));
    EXPECT_EQ (items[3].rrGroup, 2);

    const auto& cut = *items[4].data;
    // SampleEnd is exclusive: 4000 - 1000 = 3000 samples, the last of which was number 3999 in the
    // file.
    EXPECT_EQ (cut.buffer.getNumSamples(), 3000);
    EXPECT_EQ (cut.buffer.getSample (0, 0), ramp (0, 1000));
    EXPECT_EQ (cut.buffer.getSample (1, 2999), ramp (1, 3999));
    // Loop points count from the start of the file in the map but from the start of the cut buffer
    // in the zone: 2000 - 1000 and 3000 - 1000.
    EXPECT_EQ (cut.loopRange, juce::Range<int> (1000, 2000));

    // A mono sample becomes stereo so that its pan is heard.
    const auto monoRamp = makeRampAudio (1, length);
    writeAudioFile (folder.getChildFile ("mono.wav"), monoRamp);
    const auto mono = convert ({ sample ({ { "FileName", path ("mono.wav") }, { "Pan", 100 } }) });
    ASSERT_EQ (mono.size(), 1);
    ASSERT_EQ (mono[0].data->buffer.getNumChannels(), 2);
    EXPECT_NEAR (mono[0].data->buffer.getSample (0, 777), 0.0, 1e-6);
    // With no volume set, the pan alone raises the right side, by the square root of two.
    EXPECT_NEAR (mono[0].data->buffer.getSample (1, 777), monoRamp.getSample (0, 777) * std::sqrt (2.0), 1e-5);
}

TEST_F (XYZProviders, ALoopCrossfadeAddsTheFadedInStartToTheLoopEnd)
{
    // The fade of 100 samples covers 2900 to 3000, and its source lies one loop length (2000)
    // earlier, from 900 to 1000. The loop's end so leads into what stands before its start, and
    // the jump back to 1000 goes on smoothly.
    const auto items = convert ({ sample ({ { "LoopEnabled", true }, { "LoopStart", 1000 }, { "LoopEnd", 3000 }, { "LoopXFade", 100 } }) });
    ASSERT_EQ (items.size(), 1);
    const auto& b = items[0].data->buffer;

    // Sample 2950: half way through the fade, half the end plus half the
    // sample at the same place before the loop start.
    EXPECT_NEAR (b.getSample (0, 2950), ramp (0, 2950) * 0.5f + ramp (0, 950) * 0.5f, 1e-3);
    // At the first sample of the fade nothing is mixed in yet.
    EXPECT_NEAR (b.getSample (0, 2900), ramp (0, 2900), 1e-6);
    // The source of the fade is only read; the samples before the loop start stay as they were.
    EXPECT_EQ (b.getSample (0, 950), ramp (0, 950));
    EXPECT_EQ (items[0].data->loopRange, juce::Range<int> (1000, 3000));
}

TEST_F (XYZProviders, UnchangedZonesShareTheirSampleAndAChangedOneGetsItsOwn)
{
    auto* pool = mc.getXYZPool();
    // Counted before the conversion, so that the check below depends only on what these three
    // zones add.
    const auto cachedBefore = pool->getNumCached();

    const auto items = convert ({
        sample ({}),
        sample ({ { "SampleStart", 0 }, { "SampleEnd", length } }),
        sample ({ { "Volume", -6 } }),
    });

    ASSERT_EQ (items.size(), 3);
    // Compares pointers and not contents: a range that spans the whole file (0 to 5000) counts as
    // no change, so both zones hold the same object.
    EXPECT_EQ (items[0].data.get(), items[1].data.get());
    EXPECT_NE (items[0].data.get(), items[2].data.get());

    // The later zone's change did not reach the earlier ones.
    EXPECT_EQ (items[0].data->buffer.getSample (0, 777), ramp (0, 777));
    // Three zones of one file add one entry; the copy with the changed volume stays out of the
    // cache, where another zone could pick it up.
    EXPECT_EQ (pool->getNumCached(), cachedBefore + 1);

    // A multi-mic sample without a file name of its own plays its first mic.
    auto multiMic = sample ({});
    // Removes the default, so the name can come only from the child tree.
    multiMic.removeProperty ("FileName", nullptr);
    juce::ValueTree mic ("file");
    mic.setProperty ("FileName", path ("a.wav"), nullptr);
    multiMic.appendChild (mic, nullptr);
    const auto micItems = convert ({ multiMic });
    ASSERT_EQ (micItems.size(), 1);
    EXPECT_EQ (micItems[0].data->reference, path ("a.wav"));
    // a.wav is 3000 samples long and ramp.wav 5000, so the length also shows which file was read.
    EXPECT_EQ (micItems[0].data->buffer.getNumSamples(), 3000);

    // A file that cannot be read stops the conversion with its name.
    try
    {
        convert ({ sample ({ { "FileName", path ("missing.wav") } }) });
        FAIL() << "no error";
    }
    catch (const juce::String& e)
    {
        // The error is a juce::String and not a std::exception, and it names the file without its
        // folder.
        EXPECT_EQ (e, "missing.wav can't be loaded");
    }
}

TEST_F (XYZProviders, MapsComeFromThePoolWhichParsingLeavesAsItWas)
{
    const auto mapFile = folder.getChildFile ("Keys.xml");
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Keys", nullptr);
    map.appendChild (sample ({ { "LoKey", 0 }, { "HiKey", 59 } }), nullptr);
    map.appendChild (sample ({ { "LoKey", 60 }, { "HiKey", 127 } }), nullptr);
    ASSERT_TRUE (mapFile.replaceWithText (map.toXmlString()));

    // The pool keeps the map as a pool entry of that file does.
    auto& pool = mc.getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();
    ASSERT_TRUE (pool.loadFromReference (sampleMapFileReference (mapFile), PoolBase::FindOrLoadKeep));
    // Counted after the map was loaded, so an entry added by parsing would show.
    const auto entriesBefore = pool.getNumEntries();

    juce::Array<XYZItem> items;
    // The reference names the map by its full path, not by its ID.
    EXPECT_TRUE (provider.parse ("{XYZ::SampleMap}" + mapFile.getFullPathName(), items));
    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[1].keyRange, juce::Range<int> (60, 128));
    EXPECT_EQ (pool.getNumEntries(), entriesBefore);

    // Emptied so that the check below proves that neither failed parse adds an item.
    items.clear();
    EXPECT_FALSE (provider.parse ("{XYZ::SampleMap}Missing", items));
    EXPECT_FALSE (provider.parse ("{XYZ::SampleMap}", items));
    EXPECT_TRUE (items.isEmpty());
    // A search for an unknown map must not leave an entry behind in the pool.
    EXPECT_EQ (pool.getNumEntries(), entriesBefore);
}

TEST_F (XYZProviders, AMonolithMapLoadsFromItsMonolith)
{
    const auto samples = mc.getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
    auto set = writeMonolithSet (samples, "Mono", { makeMonolithSample (1, 2, 3000, 3), makeMonolithSample (1, 2, 2000, 9) }, 0);

    // The written set gets its key, velocity and root values here; both zones sit on key 60 alone.
    for (int i = 0; i < set.map.getNumChildren(); ++i)
        for (const auto* id : { "LoKey", "HiKey", "LoVel", "HiVel", "Root" })
            set.map.getChild (i).setProperty (id, 60, nullptr);

    // Only the second sample gets a range, so the first one shows an uncut load from the same
    // monolith.
    set.map.getChild (1).setProperty ("SampleStart", 500, nullptr);
    set.map.getChild (1).setProperty ("SampleEnd", 1500, nullptr);

    juce::Array<XYZItem> items;
    XYZSampleMapProvider::convertSampleMap (provider, set.map, items);
    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0].data->buffer.getNumSamples(), 3000);
    // The source values are 16-bit integers, so they are scaled by 32767; the tolerance of 0.0001
    // is about three steps of that scale.
    EXPECT_NEAR (items[0].data->buffer.getSample (1, 123), set.samples[0].mics[0][1][123] / 32767.0f, 1e-4);

    // The range is cut once.
    EXPECT_EQ (items[1].data->buffer.getNumSamples(), 1000);
    EXPECT_NEAR (items[1].data->buffer.getSample (0, 0), set.samples[1].mics[0][0][500] / 32767.0f, 1e-4);

    // Converting a monolith map gives the provider a loader for that monolith, which is why it is
    // fetched after the conversion.
    auto* loader = dynamic_cast<XYZSampleMapProvider::MonolithDataProvider*> (provider.getFileProvider().get());
    ASSERT_NE (loader, nullptr);
    // A name that the monolith does not hold comes back as an error message in the returned
    // object; nothing is thrown here.
    EXPECT_EQ (loader->loadFile ("other.wav")->r.getErrorMessage(), "other.wav not found");
}

//==============================================================================
using SfzSlot = SfzSlotFixture;

TEST_F (SfzSlot, AnSfzFileLoadsRelativeToItsFolderWhateverTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is put back straight after the load
    // and before the first ASSERT, which could leave the test early.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.getChildFile ("elsewhere").createDirectory();
    // This folder is empty, so sample names resolved against the working folder would not be
    // found.
    folder.getChildFile ("elsewhere").setAsCurrentWorkingDirectory();

    const auto reference = "{XYZ::SFZ}" + sfz ("opcodes.sfz").getFullPathName();
    EXPECT_TRUE (slot->fromBase64String (reference));
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ (slot->getCurrentXYZId(), juce::Identifier ("SFZ"));
    ASSERT_EQ (slot->getXYZItems().size(), 5);

    const auto& first = slot->getXYZItems()[0];
    // Ends are exclusive again: the zone plays keys 48 to 59 and velocities 0 to 63.
    EXPECT_EQ (first.keyRange, juce::Range<int> (48, 60));
    EXPECT_EQ (first.veloRange, juce::Range<int> (0, 64));
    EXPECT_DOUBLE_EQ (first.root, 57.0 - 0.1);
    EXPECT_EQ (first.data->buffer.getNumSamples(), 24000);
    // The zone keeps the full path of its sample, although the SFZ file names it relative to its
    // own folder.
    EXPECT_EQ (first.data->reference, sfz ("tones/tone_220.wav").getFullPathName());
    EXPECT_EQ (slot->getXYZItems()[3].rrGroup, 2);
    EXPECT_EQ (slot->getXYZItems()[2].data->buffer.getNumSamples(), 19900);

    // A region that names no key plays on every key, rooted at 60.
    sfz ("plain.sfz").replaceWithText ("<region> sample=tones/tone_220.wav\n");
    EXPECT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("plain.sfz").getFullPathName()));
    ASSERT_EQ (slot->getXYZItems().size(), 1);
    EXPECT_EQ (slot->getXYZItems()[0].keyRange, juce::Range<int> (0, 128));
    EXPECT_DOUBLE_EQ (slot->getXYZItems()[0].root, 60.0);
}

TEST_F (SfzSlot, AFailedLoadKeepsWhatTheSlotHad)
{
    // Five zones are the state that each failure below has to leave in place.
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("opcodes.sfz").getFullPathName()));

    // A sample that is not there.
    sfz ("other.sfz").replaceWithText ("<region> sample=tones/missing.wav\n");
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("other.sfz").getFullPathName()));
    // The slot turns a loading error into false and keeps its text, so callers need not catch
    // anything.
    EXPECT_EQ (slot->getLastXYZError(), "missing.wav can't be loaded");
    EXPECT_EQ (slot->getXYZItems().size(), 5);

    // A name that is a folder (or the .sfz file's own folder) is no sample.
    for (const char* text : { "<region> sample=tones\n", "<region> sample=\n" })
    {
        sfz ("other.sfz").replaceWithText (text);
        EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("other.sfz").getFullPathName())) << text;
        // Only the end of the text is compared, because the name in front of it differs between
        // the two cases.
        EXPECT_TRUE (slot->getLastXYZError().endsWith ("can't be loaded")) << text;
        EXPECT_EQ (slot->getXYZItems().size(), 5) << text;
    }

    // A file that does not parse.
    EXPECT_FALSE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("errors/empty_group.sfz").getFullPathName()));
    // Parser errors carry the line of the SFZ file in which they were found.
    EXPECT_EQ (slot->getLastXYZError(), "line 3: Empty Group");
    EXPECT_EQ (slot->getXYZItems().size(), 5);

    // The wildcard alone: false, and the provider keeps its loader.
    XYZSFZProvider p (&mc);
    juce::Array<XYZItem> items;
    ASSERT_TRUE (p.parse ("{XYZ::SFZ}" + sfz ("opcodes.sfz").getFullPathName(), items));
    // Holding the loader keeps it alive, so a replacement could not get the same address and pass
    // the comparison by chance.
    const auto loader = p.getFileProvider();
    EXPECT_FALSE (p.parse ("{XYZ::SFZ}", items));
    EXPECT_EQ (p.getFileProvider(), loader);
    // The list from the successful parse also outlives the one that had only the wildcard: its two
    // opcodes are still there.
    EXPECT_EQ (p.getUnsupportedOpcodes().size(), 2);
}

} // namespace vantor::test
