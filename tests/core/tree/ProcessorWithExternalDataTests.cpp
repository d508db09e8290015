/*
 * Tests how modules hold tables, slider packs, audio files, filters and display buffers in indexed
 * slots. Small structs join TestModule to one holder mixin each, and the tests ask for slots by
 * index, link them across modules, save them to a ValueTree and restore them into a fresh module.
 * Pointers show whether two slots share one object, and counts show whether a call made, kept or
 * refused a slot. The audio tests first write WAV files below the test home. The last test grows a
 * list while a second thread reads it.
 */
#include "core/pools/PooledAudioFileDataProvider.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <atomic>
#include <memory>
#include <thread>

namespace vantor
{
namespace
{

using DataType = ostrin::ExternalData::DataType;
using test::TestModule;

// Slots start out absent and appear when a test asks for them. The module and the mixin are
// separate bases, so each is handed the controller.
struct DynamicModule : public TestModule,
                       public ProcessorWithDynamicExternalData
{
    DynamicModule (MainController* mc, const juce::String& id) : TestModule (mc, id), ProcessorWithDynamicExternalData (mc) {}

    // Keeps the kind and the slot index of each report. The third field is a plain 0 because the
    // callback passes no link id, so tests should compare only the index and kind.
    void onLinkChanged (DataType t, int index) override { changedLinks.add ({ t, index, 0 }); }

    juce::Array<Link> changedLinks;
};

// Two tables and one slider pack, as the LFO-like modules hold them.
struct StaticModule : public TestModule,
                      public ProcessorWithStaticExternalData
{
    // The 2 and 1 are the table and slider pack counts. The mixin also holds one display buffer
    // that is not asked for here, as the count test below shows.
    StaticModule (MainController* mc, const juce::String& id) : TestModule (mc, id), ProcessorWithStaticExternalData (mc, 2, 1) {}
};

struct TableModule : public TestModule,
                     public LookupTableProcessor
{
    // Two tables by default, so the converter test can check that a converter reaches both of
    // them.
    TableModule (MainController* mc, const juce::String& id, int numTables = 2) : TestModule (mc, id), LookupTableProcessor (mc, numTables) {}
};

struct AudioModule : public TestModule,
                     public AudioSampleProcessor
{
    AudioModule (MainController* mc, const juce::String& id) : TestModule (mc, id), AudioSampleProcessor (mc) {}
};

// A stereo WAV of `samples` samples at 44.1 kHz below the test home.
juce::File writeStereoWav (const juce::String& name, int samples)
{
    auto file = test::testHome().getChildFile ("modules").getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A juce file stream opens an existing file at its end, so an older file of the same name has
    // to go first. One test depends on this when it replaces 1000 samples with 500 under one name.
    file.deleteFile();

    juce::AudioSampleBuffer audio (2, samples);
    // A new juce buffer holds undefined samples until it is cleared.
    audio.clear();

    juce::WavAudioFormat wav;
    // The writer takes over the released stream and completes the WAV header when it is destroyed.
    // That happens on return, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, samples))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();

    return file;
}

// Counts redirects alone; other event types on the same updater leave the number as it is.
struct EventCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var) override
    {
        if (type == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
            ++redirects;
    }

    int redirects = 0;
};

class ModulesWithData : public ::testing::Test
{
protected:
    // A fixture member outlives the modules declared in a test body, which keep using the
    // controller until they are destroyed.
    test::TestMainController mc;
};

//==============================================================================
// A list that holds empty slots grows again past its end: the slots
// before stay as they were (empty ones empty).
TEST_F (ModulesWithData, ADynamicListWithEmptySlotsGrowsAgain)
{
    DynamicModule m (&mc, "script");

    // Asking an empty list for slot 3 makes four slots, with 0 to 2 empty. Asking for slot 6 then
    // has to copy those empty slots into a list of seven.
    auto* table3 = m.getTable (3);
    ASSERT_NE (table3, nullptr);
    auto* table6 = m.getTable (6);
    ASSERT_NE (table6, nullptr);
    EXPECT_EQ (m.getNumDataObjects (DataType::Table), 7);
    EXPECT_EQ (m.getTable (3), table3);
    EXPECT_EQ (m.getTable (6), table6);
    // Only table3 went through a growth of the list. Equal counts show that the old list gave up
    // its reference once the slots were copied.
    EXPECT_EQ (table3->getReferenceCount(), table6->getReferenceCount()) << "the copy took a reference more of one";
}

TEST_F (ModulesWithData, DynamicSlotsAreCreatedOnDemandWithEmptyGaps)
{
    DynamicModule m (&mc, "script");

    auto* table3 = m.getTable (3);
    ASSERT_NE (table3, nullptr);
    EXPECT_EQ (m.getNumDataObjects (DataType::Table), 4);
    EXPECT_EQ (m.getTable (3), table3);

    // Slot 0 was empty: asking fills it instead of appending.
    auto* table0 = m.getTable (0);
    ASSERT_NE (table0, nullptr);
    EXPECT_NE (table0, table3);
    // Still four: filling the gap at 0 must not move table3 or lengthen the list.
    EXPECT_EQ (m.getNumDataObjects (DataType::Table), 4);

    // Asked for in order, slots 0, 1 and 2 each add one, so the list ends at three with no gaps.
    m.getSliderPack (0);
    m.getSliderPack (1);
    EXPECT_NE (m.getSliderPack (2), nullptr);
    EXPECT_EQ (m.getNumDataObjects (DataType::SliderPack), 3);

    // Indexes that cannot be slots give none and store nothing.
    EXPECT_EQ (m.getTable (-1), nullptr);
    // The limit itself is the first index refused, as slots run from 0 to the limit minus one. The
    // unchanged counts below show that a refused index does not grow the list.
    EXPECT_EQ (m.getFilterData (ProcessorWithExternalData::MaxNumDataObjects), nullptr);
    EXPECT_EQ (m.getNumDataObjects (DataType::Table), 4);
    EXPECT_EQ (m.getNumDataObjects (DataType::Filter), 0);
    EXPECT_EQ (m.getComplexBaseType (DataType::ConstantLookup, 0), nullptr);

    // Created objects carry the controller's updater and undo manager; an
    // audio file loads through the pools.
    EXPECT_EQ (table3->getGlobalUIUpdater(), mc.getGlobalUIUpdater());
    EXPECT_EQ (table3->getUndoManager(), mc.getControlUndoManager());
    auto* audio = m.getAudioFile (0);
    ASSERT_NE (audio, nullptr);
    // The cast succeeds only if the slot's provider is the pooled kind, which is what lets a file
    // path be resolved through the pool.
    EXPECT_NE (dynamic_cast<PooledAudioFileDataProvider*> (audio->getProvider().get()), nullptr);
    EXPECT_TRUE (m.removeDataObject (DataType::Table, 0));
}

TEST_F (ModulesWithData, FixedHoldersCountOnlyTheKindsTheyHold)
{
    StaticModule s (&mc, "lfo");
    AudioModule a (&mc, "player");
    TableModule t (&mc, "shaper", 3);

    struct Case
    {
        // The common base pointer lets one loop put the same questions to three different holders.
        ProcessorWithExternalData* holder;
        // The position in this array is cast to DataType in the loop, so the order must follow the
        // enum's values.
        int counts[5]; // tables, slider packs, audio files, filters, display buffers
    };

    const Case cases[] = {
        { &s, { 2, 1, 0, 0, 1 } },
        { &a, { 0, 0, 1, 0, 0 } },
        { &t, { 3, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        for (int kind = 0; kind < 5; ++kind)
        {
            const auto type = (DataType) kind;
            const auto n = c.counts[kind];
            EXPECT_EQ (c.holder->getNumDataObjects (type), n) << kind;

            // Every held object exists; the first index beyond gives none.
            for (int i = 0; i < n; ++i)
                EXPECT_NE (c.holder->getComplexBaseType (type, i), nullptr) << kind << " " << i;

            // With n objects the valid indexes are 0 to n - 1. For a kind that is not held, n is 0
            // and index 0 already gives null.
            EXPECT_EQ (c.holder->getComplexBaseType (type, n), nullptr) << kind;
        }

        // This kind lies outside the five counted ones, so it is asked for by name.
        EXPECT_EQ (c.holder->getNumDataObjects (DataType::ConstantLookup), 0);
    }

    EXPECT_EQ (t.getTableUnchecked (2), t.getTable (2));
    EXPECT_EQ (s.getTable (-1), nullptr);
}

TEST_F (ModulesWithData, LinkedModulesShareTheObjectAndOneLinkId)
{
    DynamicModule a (&mc, "a");
    DynamicModule b (&mc, "b");
    a.getTable (0);
    // Slot 0 of b stays empty. The source and target indexes therefore differ, and mixing them up
    // would show.
    auto* shared = b.getTable (1);

    // The arguments are the kind, the other module, the slot there and the slot here: slot 0 of a
    // now holds the object from slot 1 of b.
    a.linkTo (DataType::Table, b, 1, 0);
    EXPECT_EQ (a.getTable (0), shared);

    const auto id = a.getLinkId (DataType::Table, 0);
    EXPECT_EQ (b.getLinkId (DataType::Table, 1), id);
    // The link is entered on both sides, so b has one too although linkTo was called on a.
    EXPECT_EQ (b.getLinks().size(), 1);
    ASSERT_EQ (a.changedLinks.size(), 1);
    // The report carries the slot of the module that was changed, 0, and not the source slot 1.
    EXPECT_EQ (a.changedLinks[0].index, 0);

    // The dynamic variant only replaces slots it has.
    a.linkTo (DataType::Table, b, 1, 5);
    EXPECT_EQ (a.getNumDataObjects (DataType::Table), 1);
    EXPECT_EQ (a.getLinks().size(), 1);

    // A static module replaces slots inside its lists, and needs an object.
    StaticModule s (&mc, "lfo");
    s.linkTo (DataType::Table, b, 1, 1);
    EXPECT_EQ (s.getTable (1), shared);
    EXPECT_EQ (s.getLinkId (DataType::Table, 1), b.getLinkId (DataType::Table, 1));

    auto* before = s.getSliderPack (0);
    // Slot 3 is outside a list of one slider pack, and the next call names a kind this module does
    // not hold. Both must leave the module as it was.
    s.linkTo (DataType::SliderPack, a, 0, 3);
    s.linkTo (DataType::AudioFile, a, 0, 0);
    EXPECT_EQ (s.getSliderPack (0), before);
    EXPECT_EQ (s.getNumDataObjects (DataType::AudioFile), 0);

    // A single-kind module appends beyond its list but needs the other's
    // object to exist.
    TableModule t (&mc, "shaper", 1);
    // Slot 4 is asked for but the list has one table, so the object is appended at index 1 and the
    // count becomes 2.
    t.linkTo (DataType::Table, b, 1, 4);
    EXPECT_EQ (t.getNumDataObjects (DataType::Table), 2);
    EXPECT_EQ (t.getTable (1), shared);

    // The link is recorded for the slot the object went to.
    EXPECT_EQ (t.getLinkId (DataType::Table, 1), b.getLinkId (DataType::Table, 1));
    EXPECT_NE (t.getLinkId (DataType::Table, 1), 0u);
    // An id of 0 means no link. Slot 4 was only requested, never created.
    EXPECT_EQ (t.getLinkId (DataType::Table, 4), 0u);

    // s has two tables, so its index 7 has no object to share, and t holds no slider packs.
    // Neither call may touch slot 0 or add a link.
    t.linkTo (DataType::Table, s, 7, 0);
    t.linkTo (DataType::SliderPack, s, 0, 0);
    EXPECT_NE (t.getTable (0), shared);
    EXPECT_EQ (t.getLinks().size(), 1);
}

TEST_F (ModulesWithData, ATableModuleHandsOutItsDefaultConverterUnlessOneOtherExists)
{
    TableModule tables (&mc, "shaper");
    // Held by pointer so that it can be deleted in mid-test while its converter is still
    // registered.
    auto other1 = std::make_unique<TestModule> (&mc, "m1");
    TestModule other2 (&mc, "m2");

    const auto seconds = [] (float v) { return juce::String (v) + "s"; };
    const auto hertz = [] (float v) { return juce::String (v) + "Hz"; };

    // With no converter registered, 0.5 is shown as a percentage.
    EXPECT_EQ (tables.getTable (1)->getYText (0.5f), "50%");

    tables.addYValueConverter (seconds, other1.get());
    EXPECT_EQ (tables.getTable (0)->getYText (0.5f), "0.5s");
    EXPECT_EQ (tables.getTable (1)->getYText (0.5f), "0.5s");

    // Two converters: the default.
    tables.addYValueConverter (hertz, &other2);
    // With two candidates neither can be preferred, so the text falls back to the default even
    // though both are still registered.
    EXPECT_EQ (tables.getTable (1)->getYText (0.5f), "50%");

    // The module's own converter becomes the default.
    tables.addYValueConverter ([] (float) { return juce::String ("own"); }, &tables);
    // The module's own converter replaces the default and is not counted among the others, so the
    // number stays at two.
    EXPECT_EQ (tables.getNumYConverters(), 2);
    EXPECT_EQ (tables.getTable (0)->getYText (0.5f), "own");

    // A module registering again replaces its entry; deleted modules drop out.
    tables.addYValueConverter (hertz, other1.get());
    EXPECT_EQ (tables.getNumYConverters(), 2);
    other1.reset();
    // The entry of the deleted module is dropped here. One other converter remains, that of m2,
    // and a single one wins over the module's own default: "0.5Hz" and not "own".
    tables.refreshYConverters();
    EXPECT_EQ (tables.getNumYConverters(), 1);
    EXPECT_EQ (tables.getTable (1)->getYText (0.5f), "0.5Hz");
}

TEST_F (ModulesWithData, DynamicCountsAreStoredAndRestoredWithinBounds)
{
    DynamicModule saved (&mc, "a");
    // A count is the highest slot asked for plus one: table 1 gives 2 and filter 2 gives 3, gaps
    // included.
    saved.getTable (1);
    saved.getDisplayBuffer (0);
    saved.getFilterData (2);

    juce::ValueTree v ("Processor");
    saved.saveComplexDataTypeAmounts (v);

    EXPECT_EQ ((int) v["NumTables"], 2);
    EXPECT_EQ ((int) v["NumDisplayBuffers"], 1);
    EXPECT_EQ ((int) v["NumFilters"], 3);
    // A kind with no slots writes no property at all, rather than a 0.
    EXPECT_FALSE (v.hasProperty ("NumSliderPacks"));
    EXPECT_FALSE (v.hasProperty ("NumAudioFiles"));

    DynamicModule restored (&mc, "b");
    restored.restoreComplexDataTypes (v);

    for (auto t : { DataType::Table, DataType::SliderPack, DataType::AudioFile, DataType::Filter, DataType::DisplayBuffer })
        EXPECT_EQ (restored.getNumDataObjects (t), saved.getNumDataObjects (t)) << (int) t;

    EXPECT_NE (restored.getTable (0), nullptr);

    // Stored counts from outside are numbers within the limit, or nothing.
    const std::pair<juce::var, int> cases[] = {
        { juce::var (1.0e12), 0 },
        { juce::var (-5), 0 },
        { juce::var ("abc"), 0 },
        { juce::var ("3"), 3 },
        { juce::var (2.9), 2 },
        { juce::var (5000), ProcessorWithExternalData::MaxNumDataObjects },
    };

    // 2.9 is cut to 2 and 5000 is held to the limit, but 1.0e12 does not fit an int and gives 0
    // instead of the limit. Text counts only if it reads as a number.
    for (const auto& c : cases)
    {
        // A new module for each case keeps the slots of the one before out of the count.
        DynamicModule m (&mc, "c");
        juce::ValueTree hostile ("Processor");
        hostile.setProperty ("NumSliderPacks", c.first, nullptr);
        m.restoreComplexDataTypes (hostile);
        EXPECT_EQ (m.getNumDataObjects (DataType::SliderPack), c.second) << c.first.toString();
    }
}

//==============================================================================
TEST_F (ModulesWithData, AnAudioFileModuleStoresItsRangeAndLoop)
{
    const auto file = writeStereoWav ("thousand.wav", 1000);
    AudioModule player (&mc, "player");
    player.setLoadedFile (file.getFullPathName());

    ASSERT_EQ (player.getAudioSampleBuffer().getNumSamples(), 1000);
    // The qualified name asks the audio mixin for the rate of the loaded file.
    EXPECT_EQ (player.AudioSampleProcessor::getSampleRate(), 44100.0);

    // An empty loop is stored as the whole played range.
    player.getAudioFileBuffer().setRange ({ 100, 600 });
    juce::ValueTree v ("Processor");
    player.saveToValueTree (v);

    EXPECT_EQ (v["FileName"].toString(), file.getFullPathName());
    EXPECT_EQ ((int) v["min"], 100);
    EXPECT_EQ ((int) v["max"], 600);
    EXPECT_EQ ((int) v["loopStart"], 100);
    EXPECT_EQ ((int) v["loopEnd"], 600);

    // A loop is stored clipped to the played range.
    player.getAudioFileBuffer().setLoopRange ({ 50, 900 });
    // Saves into the same tree, so the earlier values must be overwritten. The loop 50 to 900
    // meets the range 100 to 600 and is stored as 100 to 600.
    player.saveToValueTree (v);
    EXPECT_EQ ((int) v["loopStart"], 100);
    EXPECT_EQ ((int) v["loopEnd"], 600);

    struct Case
    {
        // Vars let a case hold numbers, text or nothing; a void one stands for a property that is
        // absent from the state.
        juce::var min, max, loopStart, loopEnd;
        juce::Range<int> range, loop;
    };

    const Case cases[] = {
        { 100, 50, {}, {}, { 100, 100 }, { 100, 100 } },
        { 200, 400, 250, 300, { 200, 400 }, { 250, 300 } },
        { 200, 400, 300, 250, { 200, 400 }, { 200, 400 } },
        { -50, "2000", "x", 1.0e300, { 0, 1000 }, { 0, 1000 } },
        { 10, 1.0e15, {}, {}, { 10, 10 }, { 10, 10 } },
        { {}, {}, {}, {}, { 0, 0 }, { 0, 0 } },
    };

    // A max of 50 below a min of 100 gives an empty range at 100. The reversed loop 300 to 250
    // falls back to the whole range, and -50 to "2000" is held to the file's 0 to 1000. A max of
    // 1.0e15 is not taken as the file's end: the range is empty at 10.
    for (const auto& c : cases)
    {
        AudioModule restored (&mc, "restored");
        juce::ValueTree state ("Processor");
        state.setProperty ("FileName", file.getFullPathName(), nullptr);

        for (auto [id, value] : { std::pair<const char*, juce::var> { "min", c.min }, { "max", c.max }, { "loopStart", c.loopStart }, { "loopEnd", c.loopEnd } })
            if (! value.isVoid())
                state.setProperty (id, value, nullptr);

        // TestModule has a restoreFromValueTree of its own, so the mixin's must be named in full.
        restored.AudioSampleProcessor::restoreFromValueTree (state);
        EXPECT_EQ (restored.getAudioFileBuffer().getCurrentRange(), c.range) << c.min.toString() << " " << c.max.toString();
        EXPECT_EQ (restored.getAudioFileBuffer().getLoopRange(), c.loop) << c.min.toString() << " " << c.max.toString();
    }

    // Without "FileName" the module holds no audio.
    player.AudioSampleProcessor::restoreFromValueTree (juce::ValueTree ("Processor"));
    // The player still held the file from above, so this shows that restoring drops both the old
    // samples and the old reference.
    EXPECT_EQ (player.getAudioFileBuffer().toBase64String(), "");
    EXPECT_TRUE (player.getAudioFileBuffer().isEmpty());
}

TEST_F (ModulesWithData, AnUnreadableAudioFileKeepsItsReferenceInTheSavedState)
{
    auto file = test::testHome().getChildFile ("modules").getChildFile ("broken.wav");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("not audio"));

    AudioModule player (&mc, "player");
    // The call takes a file path here and reports the failed load, yet the reference must remain.
    // Otherwise saving while a file cannot be read would lose the path.
    EXPECT_FALSE (player.getAudioFileBuffer().fromBase64String (file.getFullPathName()));
    EXPECT_TRUE (player.getAudioFileBuffer().isEmpty());

    juce::ValueTree v ("Processor");
    player.saveToValueTree (v);
    EXPECT_EQ (v["FileName"].toString(), file.getFullPathName());
}

TEST_F (ModulesWithData, AReloadedPoolEntryIsLoadedAgain)
{
    const auto file = writeStereoWav ("reloaded.wav", 1000);
    const auto otherFile = writeStereoWav ("other.wav", 10);

    AudioModule player (&mc, "player");
    auto* pool = player.getAudioFilePool();
    ASSERT_NE (pool, nullptr);
    player.setLoadedFile (file.getFullPathName());

    EventCounter counter;
    // Added after the first load, so that load is not counted.
    player.getAudioFileBuffer().getUpdater().addEventListener (&counter);

    // Replaces the file on disk only. The player picks up the shorter one when the pool announces
    // the reload.
    writeStereoWav ("reloaded.wav", 500);

    // A synchronous message is delivered before the call returns, so the count can be checked at
    // once. It names another file, which this player must ignore.
    pool->sendPoolChangeMessage (PoolBase::Reloaded, juce::sendNotificationSync, PoolReference (&mc, otherFile.getFullPathName(), FileHandlerBase::AudioFiles));
    EXPECT_EQ (counter.redirects, 0);

    pool->sendPoolChangeMessage (PoolBase::Reloaded, juce::sendNotificationSync, PoolReference (&mc, file.getFullPathName(), FileHandlerBase::AudioFiles));
    EXPECT_EQ (counter.redirects, 2);
    EXPECT_EQ (player.getAudioSampleBuffer().getNumSamples(), 500);
    EXPECT_EQ (player.getAudioFileBuffer().toBase64String(), file.getFullPathName());

    // The counter is destroyed before the player, so it has to leave the updater first.
    player.getAudioFileBuffer().getUpdater().removeEventListener (&counter);
}

// A slot asked for past the end leaves empty slots before it; a later slot
// past the end copies them into the larger list.
TEST (ProcessorWithExternalData, SlotsAskedForPastGapsKeepTheEmptySlotsBetween)
{
    test::TestMainController mc;
    DynamicModule m (&mc, "script");

    auto* third = m.getSliderPack (3);
    ASSERT_NE (third, nullptr);
    ASSERT_NE (m.getSliderPack (5), nullptr);
    // Slot 3 makes four slots and slot 5 makes six, with the old object still found at index 3.
    EXPECT_EQ (m.getNumDataObjects (DataType::SliderPack), 6);
    EXPECT_EQ (m.getSliderPack (3), third);
}

// The building thread adds slots one after the other while another thread
// (the audio thread's role) reads the newest slot under the read side of the
// slot lock: the list's storage must never move under that reader (a growth
// that reallocated before taking the lock freed the storage being read).
TEST (ProcessorWithExternalDataThreads, SlotsAddedWhileAnotherThreadReadsThemUnderTheReadSide)
{
    test::TestMainController mc;
    DynamicModule m (&mc, "script");
    // The first slot must exist before the reader starts, or its n - 1 would be -1 and count as
    // missing.
    ASSERT_NE (m.getTable (0), nullptr);

    constexpr int numSlots = 300;
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, missing { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            // Held across both calls, so the count and the lookup see the same list.
            const ProcessorWithExternalData::ScopedSlotRead sl (m);
            const auto n = m.getNumDataObjects (DataType::Table);

            if (m.getComplexBaseType (DataType::Table, n - 1) == nullptr)
                ++missing;

            ++reads;
        }
    });

    // Slots are added in order without gaps, so the newest is never empty and the reader's missing
    // count must stay 0.
    for (int i = 1; i < numSlots; ++i)
    {
        ASSERT_NE (m.getTable (i), nullptr);
        ASSERT_NE (m.getComplexBaseType (DataType::Table, i - 1), nullptr);
    }

    // A list with empty slots grows as well: its gaps stay empty.
    ASSERT_NE (m.getSliderPack (2), nullptr);
    ASSERT_NE (m.getSliderPack (5), nullptr);
    EXPECT_EQ (m.getNumDataObjects (DataType::SliderPack), 6);

    // At least one read, however late the reader started.
    ASSERT_TRUE (test::sleepUntil ([&] { return reads.load() > 0; }, 10000)) << "the reader's first read";
    done.store (true);
    // Joined before the counters are judged, so no read is still under way when they are compared.
    reader.join();

    EXPECT_EQ (m.getNumDataObjects (DataType::Table), numSlots);
    EXPECT_EQ (missing.load(), 0);
}

} // namespace
} // namespace vantor
