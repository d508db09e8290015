/*
 * Loads small generated files and checks the decoded data, the metadata and the size that
 * PoolHelpers computes for the entry. Most tests write a file into a subfolder of a temporary
 * project and load it through the handler's pool for its data type. The sample map checks and the
 * thread test call PoolHelpers::loadData on a stream instead, which fills a data object and a
 * metadata object given by the caller. The last test runs such loads on a second thread while the
 * message loop runs on the test's own.
 */
#include "core/pools/PoolHelpers.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vantor;
using namespace vantor::test;
using FH = FileHandlerBase;

// A temporary project whose files are loaded into its handler's pools.
class ProjectLoading : public ::testing::Test
{
protected:
    // T alone decides both the pool and the file type the path is parsed with, so the two can't
    // disagree. An entry already in the pool may answer for a file, so the cases write under names
    // of their own.
    template <typename T>
    typename SharedPoolBase<T>::ManagedPtr load (const juce::File& file)
    {
        auto* pool = handler.getPoolCollection()->getPool<T>();
        return pool->loadFromReference (PoolReference (&services, file.getFullPathName(), pool->getFileType()), PoolBase::FindOrLoad);
    }

    juce::File in (FH::SubDirectories type, const juce::String& name) { return handler.getSubDirectory (type).getChildFile (name); }

    // A missing property comes back as a void var, which converts to 0, false or an empty string.
    // Where absence matters, check with hasProperty instead.
    juce::var meta (const juce::var& v, const char* name) { return v.getProperty (name, juce::var()); }

    TestServices services { true };
    TestProjectHandler handler { &services };
};

TEST_F (ProjectLoading, AudioFilesWithTheirLoops)
{
    // Start and end are checked even when the loop is off: an AIFF loop of type 0 still reports
    // 200 and 2200. An end beyond the file is cut to its length, so 9000 becomes 5000 in a file of
    // 5000 samples. Two equal points, 0 and 0 or 700 and 700, give no enabled loop.
    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
        bool enabled;
        int start, end;
    } cases[] = {
        { "wav loop", [] (auto& f) { return writeWav (f, 5000, 1000, 1999); }, true, 1000, 1999 },
        { "wav loop end beyond the file", [] (auto& f) { return writeWav (f, 5000, 1000, 9000); }, true, 1000, 5000 },
        { "wav loop points both 0", [] (auto& f) { return writeWav (f, 5000, 0, 0); }, false, 0, 0 },
        { "aiff loop", [] (auto& f) { return writeAiff (f, 3000, "1", 200, 2200); }, true, 200, 2200 },
        { "aiff loop of type 0", [] (auto& f) { return writeAiff (f, 3000, "0", 200, 2200); }, false, 200, 2200 },
        { "aiff loop of no length", [] (auto& f) { return writeAiff (f, 3000, "1", 700, 700); }, false, 700, 700 },
    };

    int index = 0;
    for (const auto& tc : cases)
    {
        // The running index keeps the names apart. The extension follows from the case name, so a
        // new WAV case has to start with "wav".
        const auto file = in (FH::AudioFiles, "loop" + juce::String (index++) + (juce::String (tc.name).startsWith ("wav") ? ".wav" : ".aif"));
        ASSERT_TRUE (tc.write (file)) << tc.name;

        auto handle = load<juce::AudioBuffer<float>> (file);
        ASSERT_TRUE (handle) << tc.name;

        const auto md = handle.getAdditionalData();
        EXPECT_EQ ((double) meta (md, "SampleRate"), 44100.0) << tc.name;
        EXPECT_EQ ((bool) meta (md, "LoopEnabled"), tc.enabled) << tc.name;
        EXPECT_EQ ((int) meta (md, "LoopStart"), tc.start) << tc.name;
        EXPECT_EQ ((int) meta (md, "LoopEnd"), tc.end) << tc.name;
        EXPECT_GT (handle.getData()->getNumSamples(), 0) << tc.name;
    }
}

TEST_F (ProjectLoading, FlacAndUnreadableAudio)
{
    const auto flacFile = in (FH::AudioFiles, "tone.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE (writeAudio (flac, flacFile, makeAudio (2, 1000), 48000.0));

    auto handle = load<juce::AudioBuffer<float>> (flacFile);
    ASSERT_TRUE (handle);
    EXPECT_EQ (handle.getData()->getNumChannels(), 2);
    EXPECT_EQ (handle.getData()->getNumSamples(), 1000);
    EXPECT_EQ ((double) meta (handle.getAdditionalData(), "SampleRate"), 48000.0);
    EXPECT_FALSE ((bool) meta (handle.getAdditionalData(), "LoopEnabled"));
    // 2 channels of 1000 samples at 4 bytes each.
    EXPECT_EQ (PoolHelpers::getSizeForEntry (*handle.getData()), 8000);

    // A file no format reads still makes an entry, with no data.
    const auto junk = in (FH::AudioFiles, "junk.wav");
    junk.replaceWithText ("not audio at all");
    auto empty = load<juce::AudioBuffer<float>> (junk);
    ASSERT_TRUE (empty);
    EXPECT_EQ (empty.getData()->getNumSamples(), 0);
    EXPECT_TRUE (empty.getAdditionalData().isVoid());
}

TEST_F (ProjectLoading, VlacAudio)
{
    const auto file = in (FH::AudioFiles, "tone.vlac");
    vlac::VantorLosslessAudioFormat format;
    const auto audio = makeAudio (2, 5000);
    ASSERT_TRUE (writeAudio (format, file, audio, 48000.0));

    auto handle = load<juce::AudioBuffer<float>> (file);
    ASSERT_TRUE (handle);
    EXPECT_EQ (handle.getData()->getNumChannels(), 2);
    EXPECT_EQ (handle.getData()->getNumSamples(), 8192);   // whole blocks of 4096
    EXPECT_EQ ((double) meta (handle.getAdditionalData(), "SampleRate"), 48000.0);
    // Sample 4999 is the last one written; the 5000 samples take two blocks, and the rest of the
    // second is not compared. The tolerance allows for rounding in the round trip.
    EXPECT_NEAR (handle.getData()->getSample (1, 4999), audio.getSample (1, 4999), 1.0f / 32767.0f);
}

TEST_F (ProjectLoading, ImagesWithTheirSizes)
{
    // The halved size appears when both sides are even: 2306 x 1204 gives 1153 x 602. The other
    // two rows have one odd side each, first the width and then the height, and expect no such
    // property.
    const struct
    {
        int w, h;
        const char* size;
        const char* nonRetina;
    } cases[] = {
        { 2306, 1204, "2306 px x 1204 px", "1153 px x 602 px" },
        { 101, 100, "101 px x 100 px", nullptr },
        { 100, 101, "100 px x 101 px", nullptr },
    };

    for (const auto& tc : cases)
    {
        const auto file = in (FH::Images, juce::String (tc.w) + "x" + juce::String (tc.h) + ".png");
        ASSERT_TRUE (writePng (file, tc.w, tc.h));

        auto handle = load<juce::Image> (file);
        ASSERT_TRUE (handle);
        EXPECT_EQ (handle.getData()->getWidth(), tc.w);

        const auto md = handle.getAdditionalData();
        EXPECT_EQ (meta (md, "Size").toString(), tc.size);
        EXPECT_EQ (md.hasProperty ("Non-retina size: "), tc.nonRetina != nullptr);
        if (tc.nonRetina != nullptr)
        {
            EXPECT_EQ (meta (md, "Non-retina size: ").toString(), tc.nonRetina);
        }

        // Four bytes per pixel, so 101 x 100 counts 40400. The cast comes first to make the whole
        // product 64 bits wide.
        EXPECT_EQ (PoolHelpers::getSizeForEntry (*handle.getData()), (juce::int64) tc.w * tc.h * 4);

        // The decoded image is also in JUCE's image cache under the hash code.
        EXPECT_TRUE (juce::ImageCache::getFromHashCode (handle.getRef().getHashCode()).isValid());
    }
}

TEST_F (ProjectLoading, SampleMapsMidiFilesAndTexts)
{
    // Sample maps: the XML file of a reference that names it directly.
    const auto mapFile = in (FH::SampleMaps, "Sustain.xml");
    ASSERT_TRUE (writeSampleMap (mapFile, "Sustain", 2, 48));

    juce::ValueTree map;
    juce::var md;
    PoolHelpers::loadData (new juce::FileInputStream (mapFile), map, md, {});
    EXPECT_EQ (map["ID"].toString(), "Sustain");
    EXPECT_EQ (map.getNumChildren(), 48);
    EXPECT_EQ (meta (md, "ID").toString(), "Sustain");
    EXPECT_EQ (meta (md, "Sample Mode").toString(), "Monolith");
    EXPECT_EQ ((int) meta (md, "Samples"), 48);
    EXPECT_EQ (meta (md, "Round Robin Groups").toString(), "2");
    EXPECT_EQ (meta (md, "Mic Positions").toString(), "Close;Room;");
    // The size of a sample map is its number of samples, not a number of bytes.
    EXPECT_EQ (PoolHelpers::getSizeForEntry (map), 48);

    juce::ValueTree singles;
    juce::var singlesMeta;
    // An empty stream leaves an invalid tree.
    PoolHelpers::loadData (new juce::MemoryInputStream (juce::MemoryBlock(), false), singles, singlesMeta, {});
    EXPECT_FALSE (singles.isValid());
    const auto otherMode = makeSampleMap ("Other", 1, 3);
    PoolHelpers::fillMetadata (otherMode, singlesMeta);
    EXPECT_EQ (meta (singlesMeta, "Sample Mode").toString(), "Single files");

    // A non-XML file leaves the tree as it was.
    const auto notXml = in (FH::SampleMaps, "broken.xml");
    notXml.replaceWithText ("sample map, but not written as XML");
    // The type name serves as a marker: the same tree goes through the failing loads below too, so
    // a load that replaced it would show.
    juce::ValueTree untouched ("kept");
    juce::var m2;
    PoolHelpers::loadData (new juce::FileInputStream (notXml), untouched, m2, {});
    EXPECT_EQ (untouched.getType().toString(), "kept");

    // Nor do XML files that the parser must not see: nesting too deep for its
    // recursion, or a document type whose entities expand.
    const juce::String damaged[] = { juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000),
                                     "<!DOCTYPE m [<!ENTITY e \"x\">]><m ID=\"&e;\"/>" };

    for (const auto& text : damaged)
    {
        notXml.replaceWithText (text);
        PoolHelpers::loadData (new juce::FileInputStream (notXml), untouched, m2, {});
        EXPECT_EQ (untouched.getType().toString(), "kept");
    }

    // MIDI files: the longest track's end in quarters times 4.
    const struct
    {
        // The size is lastTick / ticksPerQuarter * 4: 1920 / 480 is 4 quarters, so 16, and 2880 /
        // 960 is 3, so 12. The row with 0 ticks per quarter guards the division; its 16 for tick
        // 384 amounts to 96 ticks per quarter.
        int ticksPerQuarter, lastTick;
        juce::int64 size;
    } midiCases[] = { { 0, 384, 16 }, { 480, 1920, 16 }, { 960, 960 * 3, 12 } };

    for (const auto& tc : midiCases)
    {
        const auto file = in (FH::MidiFiles, "phrase" + juce::String (tc.ticksPerQuarter) + ".mid");
        ASSERT_TRUE (writeMidi (file, tc.ticksPerQuarter, tc.lastTick));
        auto midi = load<SharedFileReference<juce::MidiFile>> (file);
        ASSERT_TRUE (midi);
        EXPECT_EQ (midi.getData()->getValue().getNumTracks(), 1);
        EXPECT_EQ (PoolHelpers::getSizeForEntry (*midi.getData()), tc.size) << tc.ticksPerQuarter;
        EXPECT_TRUE (midi.getAdditionalData().hasProperty ("ID"));
    }

    // Texts, through the text pool (expansions are enabled here).
    const auto textFile = in (FH::AdditionalSourceCode, "notes.js");
    const juce::String source (L"const var x = \"\u00e9t\u00e9\";");
    textFile.replaceWithText (source);
    auto text = load<SharedFileReference<juce::String>> (textFile);
    ASSERT_TRUE (text);
    EXPECT_EQ (text.getData()->getValue(), source);
    // Counted in characters: the two accented letters count once each, though they take two bytes
    // in UTF-8.
    EXPECT_EQ (PoolHelpers::getSizeForEntry (*text.getData()), 20);
    // Texts get a metadata object without properties, unlike unreadable audio, whose metadata is
    // void.
    ASSERT_NE (text.getAdditionalData().getDynamicObject(), nullptr);
    EXPECT_EQ (text.getAdditionalData().getDynamicObject()->getProperties().size(), 0);
}

TEST_F (ProjectLoading, WholeFoldersLoadWithOneMessage)
{
    // The upper-case extension and the subfolder must both be picked up, while the hidden file and
    // the text file below must not.
    for (auto name : { "a.png", "b.PNG", "sub/c.png" })
        ASSERT_TRUE (writePng (in (FH::Images, name), 4, 4));
    in (FH::Images, ".hidden.png").create();
    in (FH::Images, "notes.txt").create();

    auto& images = handler.getPoolCollection()->getImagePool();
    PoolRecorder recorder;
    images.addListener (&recorder);

    images.loadAllFilesFromProjectFolder();

    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Added" }));
    EXPECT_EQ (images.getNumEntries(), 3);
    EXPECT_TRUE (images.isUsingSharedCache()); // restored after the load
    // Three images of 4 x 4 pixels at 4 bytes make 192 bytes, which rounds to 0.00 MB.
    EXPECT_EQ (images.getStatisticsText(), "Size: 3 (0.00 MB)");

    // Reduced to file names and sorted, so the check depends neither on the temporary folder's
    // path nor on the order in which files were found.
    auto names = images.getReferenceStrings();
    for (auto& n : names)
        n = juce::File (n).getFileName();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "a.png", "b.PNG", "c.png" }));

    images.removeListener (&recorder);
}

// Images load on a loading thread while JUCE's image cache, on the message
// thread, lets the dropped ones expire: the cache's timer runs on and off
// with its contents, and no load may meet it half-way.
TEST (ImageLoaderThreads, LoadsWhileTheImageCacheExpiresItsEntries)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 4, 4, true), png));
    const auto block = png.getMemoryBlock();

    // Dropped images leave at the cache's next tick (every 2 s).
    juce::ImageCache::setCacheTimeout (0);
    // The image cache is shared by the whole process, so the timeout has to be put back for the
    // tests that follow, even if this one returns early.
    const juce::ScopeGuard restoreTimeout { [] { juce::ImageCache::setCacheTimeout (5000); } };

    std::atomic<bool> finished { false };
    std::atomic<int> numLoaded { 0 }, numCached { 0 };

    // The thread uses the locals above by reference, and a std::thread destroyed before its join
    // ends the program. Don't put an ASSERT, which returns on failure, between here and the join.
    std::thread loader ([&]
    {
        for (juce::int64 i = 0; ! finished.load(); ++i)
        {
            {
                juce::Image image;
                juce::var metadata;
                PoolHelpers::LoadContext context;
                // A new hash code for each turn, so the lookup below can't find an image left from
                // an earlier one.
                context.hashCode = 0x5eed0000 + i;

                // The stream reads from block without copying it, so block has to outlive the
                // loader.
                PoolHelpers::loadData (new juce::MemoryInputStream (block, false), image, metadata, context);
                numLoaded += image.isValid() ? 1 : 0;
                // Looked up while image still holds the picture, so the cache can't have let it
                // expire in between. That is why both counts must match at the end.
                numCached += juce::ImageCache::getFromHashCode (context.hashCode).isValid() ? 1 : 0;
            }

            // Gaps in which no image is held, so the cache can run empty.
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
    });

    // Two of the cache's ticks.
    pumpFor (4500);
    finished = true;
    loader.join();

    // Without this, a loader that never decoded anything would pass the comparison below with 0
    // and 0.
    EXPECT_GT (numLoaded.load(), 0);
    EXPECT_EQ (numCached.load(), numLoaded.load());
}
