/*
 * Exercises the registry of node types, per-voice storage, display buffer binding and external
 * data views, each through small fixtures with known contents. The threaded tests let two threads
 * work on one shared registry or voice handler and compare the final state after both have been
 * joined. The voice tests depend on the handler's recorded thread, enabled flag and voice index,
 * which carry over from one step to the next. The data tests put real tables, buffers and ring
 * buffers behind a holder and check what a view reports, including for missing or empty data.
 */
#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/PerVoiceData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using ostrin::ExternalData;
using DataType = ExternalData::DataType;

//==============================================================================
TEST (NodeTypeRegistry, KeepsOneEntryPerIdAndProperty)
{
    // The calls below are static, yet they work on the same property set that this holder hands
    // out, as the overwritten entry further down shows. It stays alive for the whole test so that
    // the entries persist between calls.
    NodeTypeRegistry::Holder holder;
    const juce::Identifier poly ("IsPolyphonic"), control ("IsControlNode");

    NodeTypeRegistry::addNodeId ("test.voice_node", poly);
    NodeTypeRegistry::addNodeId ("test.voice_node", poly);
    NodeTypeRegistry::addNodeId ("test.voice_node", control);

    const auto ids = NodeTypeRegistry::getNodeIds (poly);
    // Counts one id instead of comparing the whole list, so the check does not depend on what else
    // is recorded under this property.
    EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("test.voice_node")), 1);
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("test.voice_node", poly));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("test.voice_node", control));
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("test.other", control));

    // Another part's entry under a property is not an array: left alone.
    {
        // The property set is shared by every user of the registry, so a direct write to it has to
        // hold the registry's lock.
        const juce::ScopedLock sl (holder->getLock());
        holder->getPropertySet().set ("ModeNamespaces", "filters");
    }
    NodeTypeRegistry::addNodeId ("test.voice_node", "ModeNamespaces");
    EXPECT_EQ (holder->getPropertySet()["ModeNamespaces"].toString(), "filters");

    // Polyphonic node bases record themselves.
    polyphonic_base p ("test.poly_base");
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("test.poly_base", poly));
}

TEST (NodeTypeRegistryThreads, NodeTypesBuiltOnTwoThreadsAtOnceAreAllRecorded)
{
    // Two loading threads (one per plug-in instance) build node types at
    // once, each while reading what the other records; the registry is held
    // here as a main controller holds it.
    NodeTypeRegistry::Holder holder;
    constexpr int numTypes = 300;
    const juce::Identifier shared ("UseRingBuffer"), own[2] = { "IsRoutingNode", "IsPublicMod" };

    // Thread 0 records ids such as threads0.node5 and thread 1 the matching threads1.node5. Both
    // also add threads.common again and again, so that the check for an existing entry competes
    // with the other thread's insertion of the same id.
    auto build = [&] (int thread)
    {
        const auto prefix = "threads" + juce::String (thread) + ".node";

        for (int i = 0; i < numTypes; ++i)
        {
            const auto id = prefix + juce::String (i);
            polyphonic_base poly (id);
            NodeTypeRegistry::addNodeId (id, shared);
            NodeTypeRegistry::addNodeId ("threads.common", own[thread]);
            NodeTypeRegistry::addNodeId ("threads.common", shared);
            // The results of these two reads are ignored, since whether the other thread has
            // already got as far as index i depends on timing. They are here to make lookups
            // overlap with the other thread's writes.
            NodeTypeRegistry::hasProperty ("threads" + juce::String (1 - thread) + ".node" + juce::String (i), shared);
            NodeTypeRegistry::getNodeIds (own[1 - thread]);
        }
    };

    // The lambda captures the holder and the identifiers by reference, so both threads must be
    // joined before this scope ends. The checks below also need the joins, as they expect the
    // complete set of entries.
    std::thread a (build, 0), b (build, 1);
    a.join();
    b.join();

    const auto ids = NodeTypeRegistry::getNodeIds (shared);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("threads.common")), 1);

    for (int thread = 0; thread < 2; ++thread)
    {
        // Added 300 times by one thread, yet the list must hold exactly one string; a lost or
        // doubled entry would change the comparison.
        EXPECT_EQ (NodeTypeRegistry::getNodeIds (own[thread]), juce::StringArray ("threads.common"));

        for (int i = 0; i < numTypes; ++i)
        {
            const auto id = "threads" + juce::String (thread) + ".node" + juce::String (i);
            ASSERT_TRUE (NodeTypeRegistry::hasProperty (id, shared)) << id;
            ASSERT_TRUE (NodeTypeRegistry::hasProperty (id, "IsPolyphonic")) << id;
        }
    }
}

//==============================================================================
namespace
{
using Voices = PerVoiceData<int, 256>;

// The range an access touches, as {first index, count}.
std::pair<int, int> accessedRange (Voices& d)
{
    // Indexing ignores the access rule and reaches any element, so the distance from element 0 is
    // the voice index. While voice 7 is rendered, the result is {7, 1}; a full access gives {0,
    // 256}.
    const auto r = d.range();
    return { (int) (r.begin() - &d[0]), r.size() };
}
} // namespace

TEST (PerVoiceDataThreads, BeginTouchesTheElementsOfTheAccessRule)
{
    Voices data;
    // Before bind() there is no handler to ask, so the access covers all 256 elements.
    EXPECT_EQ (accessedRange (data), std::make_pair (0, 256));

    VoiceHandler handler (true);
    data.bind (&handler);

    // On the thread that applies a change to every voice.
    handler.threadId = VoiceHandler::getCurrentThreadId();
    EXPECT_EQ (accessedRange (data), std::make_pair (0, 256));
    // With enabled at 0 just the first element is used, even on the thread that otherwise reaches
    // every voice.
    handler.enabled = 0;
    EXPECT_EQ (accessedRange (data), std::make_pair (0, 1));

    // The audio thread, rendering voice 7, while this thread keeps the
    // all-voices role.
    handler.enabled = 1;
    handler.voiceIndex = 7;
    std::pair<int, int> audioRange, audioMono, audioNoVoice;

    // The new thread's id differs from the recorded one, so here the voice index decides the
    // range. This thread waits in join() meanwhile, so the changes to the handler's fields do not
    // overlap with reads from outside.
    std::thread audio ([&]
    {
        audioRange = accessedRange (data);
        handler.enabled = 0;
        audioMono = accessedRange (data);
        handler.enabled = 1;
        // An index of -1 means that no voice is being rendered, and the access covers all elements
        // again.
        handler.voiceIndex = -1;
        audioNoVoice = accessedRange (data);
    });
    audio.join();

    EXPECT_EQ (audioRange, std::make_pair (7, 1));
    EXPECT_EQ (audioMono, std::make_pair (0, 1));
    EXPECT_EQ (audioNoVoice, std::make_pair (0, 256));

    // The same rule without a recorded all-voices thread.
    handler.threadId = 0;
    // The audio thread left the index at -1, so it has to be set again. Enabled is back at 1, and
    // with no thread recorded this thread is now treated like the renderer.
    handler.voiceIndex = 7;
    EXPECT_EQ (accessedRange (data), std::make_pair (7, 1));

    // A setter writes the range, the renderer reads get().
    for (auto& v : data)
        v = 42;
    EXPECT_EQ (data.get(), 42);
    // Element 6 still holds its initial 0, which shows that the loop above wrote element 7 alone.
    EXPECT_EQ (data[6], 0);

    PerVoiceData<int, 1> mono;
    // The handler still names voice 7, but storage for a single voice has just one element to
    // give.
    mono.bind (&handler);
    EXPECT_EQ (mono.range().size(), 1);
}

TEST (PerVoiceDataThreads, ChangesToAllVoicesAndOneVoiceAccessKeepTheirOwnRanges)
{
    // One thread applies changes to every voice while the other renders
    // voice 7 and marks its element: the marks stay on element 7 and every
    // other element ends at the last all-voices value.
    PerVoiceData<std::atomic<int>, 256> data;
    VoiceHandler handler (true);
    handler.voiceIndex = 7;
    data.bind (&handler);

    constexpr int rounds = 1000000;
    std::atomic<bool> allVoicesThreadReady { false };

    std::thread allVoices ([&]
    {
        // The id is stored before the flag, so the other thread starts using the handler only once
        // the id is in place. The voice index stays 7 throughout, so this id alone gives the loop
        // below its full range.
        handler.threadId = VoiceHandler::getCurrentThreadId();
        allVoicesThreadReady = true;

        for (int i = 1; i <= rounds; ++i)
            for (auto& v : data)
                v.store (i, std::memory_order_relaxed);
    });

    std::thread audio ([&]
    {
        vantor::test::waitFor ([&] { return allVoicesThreadReady.load(); });

        for (int i = 0; i < rounds; ++i)
        {
            const auto r = data.range();
            // A failed ASSERT returns from this lambda only, so the thread still ends and can be
            // joined. A size of 256 here would mean that the other thread's role had leaked into
            // this one.
            ASSERT_EQ (r.size(), 1);
            r.begin()->store (-1, std::memory_order_relaxed);
            data.get().store (-2, std::memory_order_relaxed);
        }
    });

    allVoices.join();
    audio.join();

    for (int v = 0; v < 256; ++v)
    {
        // Element 7 may end at -2 or at the last round's number, depending on which thread wrote
        // last, so it is left out. A mark on any other element could also be overwritten later,
        // which is why the range is checked on each pass too.
        if (v != 7)
        {
            ASSERT_EQ (data[v].load(), rounds) << "voice " << v;
        }
    }
}

//==============================================================================
namespace
{
// Counts how often binding initialises the ring buffer, then passes the call on, so the base class
// does its normal work.
struct RecordingDisplay : public data::display_buffer_base<true>
{
    int initialised = 0;

    void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override
    {
        ++initialised;
        display_buffer_base<true>::initialiseRingBuffer (b);
    }
};
} // namespace

TEST (DisplayBufferBase, BindsRingBuffersAndKeepsTheLastSpecifications)
{
    // Both objects are held by reference-counted pointers and outlive the displays below, so the
    // writer can still be checked after a display is destroyed.
    vantor::SimpleRingBuffer::Ptr ring = new vantor::SimpleRingBuffer();
    vantor::ComplexDataUIBase::Ptr table = new vantor::SampleLookupTable();

    {
        // Bound before the first prepare: the buffer keeps its rate.
        RecordingDisplay d;
        const auto rateBefore = ring->getSamplerate();
        d.setExternalData (ExternalData (ring.get()), 0);
        EXPECT_EQ (d.ringBuffer.get(), ring.get());
        EXPECT_EQ (ring->getCurrentWriter(), &d);
        EXPECT_EQ (d.initialised, 1);
        EXPECT_EQ (ring->getSamplerate(), rateBefore);
        // The size is set before updateBuffer() is called; the same call returns false further
        // down, once the display no longer has a ring buffer.
        ring->setRingBufferSize (1, 128);
        EXPECT_TRUE (d.updateBuffer (0.5, 16));

        // A table view lets the ring buffer go.
        d.setExternalData (ExternalData (table.get()), 0);
        EXPECT_EQ (d.ringBuffer, nullptr);
        EXPECT_EQ (ring->getCurrentWriter(), nullptr);
        EXPECT_FALSE (d.updateBuffer (0.5, 16));
    }

    {
        // Prepared first, bound later: the stored specifications apply.
        RecordingDisplay d;
        // The reverse order of the block above: prepare() runs without a ring buffer, so the rate
        // and channel count have to be kept until setExternalData() supplies one.
        PrepareSpecs specs;
        specs.sampleRate = 48000.0;
        specs.blockSize = 64;
        specs.numChannels = 2;
        d.prepare (specs);

        d.setExternalData (ExternalData (ring.get()), 0);
        EXPECT_EQ (ring->getSamplerate(), 48000.0);
        EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), 2);
        EXPECT_EQ (ring->getPropertyIndex(), vantor::SimpleRingBuffer::ModPlotterIndex);
    }

    // The destructor unbinds.
    EXPECT_EQ (ring->getCurrentWriter(), nullptr);
}

//==============================================================================
namespace
{
// A provider whose parse() succeeds without adding an item, which gives a multi-sample file that
// is valid but has no zones.
struct EmptyZones : public vantor::MultiChannelAudioBuffer::XYZProviderBase
{
    EmptyZones() : XYZProviderBase (nullptr) {}
    juce::Identifier getId() const override { return "Empty"; }
    bool parse (const juce::String&, juce::Array<vantor::MultiChannelAudioBuffer::XYZItem>&) override { return true; }
    vantor::MultiChannelAudioBuffer::DataProvider::Ptr getFileProvider() override { return nullptr; }
};

// Serves three kinds from its arrays and reports the others as absent. The counts and the getters
// must agree, because a view is looked up by kind and index.
struct TestHolder : public ostrin::ExternalDataHolder
{
    juce::ReferenceCountedArray<vantor::SampleLookupTable> tables;
    juce::ReferenceCountedArray<vantor::MultiChannelAudioBuffer> audioFiles;
    juce::ReferenceCountedArray<vantor::SimpleRingBuffer> displays;

    int getNumDataObjects (DataType t) const override
    {
        switch (t)
        {
            case DataType::Table:         return tables.size();
            case DataType::AudioFile:     return audioFiles.size();
            case DataType::DisplayBuffer: return displays.size();
            default:                      return 0;
        }
    }

    // JUCE's ReferenceCountedArray gives a null pointer for an index out of range, so asking for
    // table 5 of 2 needs no check here.
    vantor::Table* getTable (int i) override { return tables[i].get(); }
    vantor::SliderPackData* getSliderPack (int) override { return nullptr; }
    vantor::MultiChannelAudioBuffer* getAudioFile (int i) override { return audioFiles[i].get(); }
    vantor::FilterDataObject* getFilterData (int) override { return nullptr; }
    vantor::SimpleRingBuffer* getDisplayBuffer (int i) override { return displays[i].get(); }
    bool removeDataObject (DataType, int) override { return false; }
};
} // namespace

TEST (ExternalDataViews, DescribeObjectsAndGiveEmptyResultsWhereThereIsNoData)
{
    TestHolder holder;
    holder.tables.add (new vantor::SampleLookupTable());
    holder.tables.add (new vantor::SampleLookupTable());
    holder.audioFiles.add (new vantor::MultiChannelAudioBuffer());

    juce::AudioSampleBuffer stereo (2, 100);
    stereo.clear();
    // The single non-zero sample sits in channel 1, so reading the wrong channel or position gives
    // 0 instead of 0.75.
    stereo.setSample (1, 10, 0.75f);
    holder.audioFiles[0]->loadFromEmbeddedData (stereo, 48000.0);

    // Missing indexes and kinds give the empty view.
    for (auto [t, i] : { std::make_pair (DataType::Table, 5), std::make_pair (DataType::SliderPack, 0), std::make_pair (DataType::Filter, 0) })
    {
        const auto v = holder.getExternalData (t, i);
        EXPECT_TRUE (v.isEmpty());
        EXPECT_EQ (v.numSamples, 0);
        EXPECT_EQ (v.data, nullptr);
        EXPECT_EQ (v.toAudioBuffer().getNumChannels(), 0);
        EXPECT_TRUE (v.channelBlock (0).isEmpty());
    }

    const auto table = holder.getExternalData (DataType::Table, 1);
    EXPECT_EQ (table.dataType, DataType::Table);
    EXPECT_EQ (table.numChannels, 1);
    // The table has one channel, so index 3 falls back to it and the block has the table's full
    // length.
    EXPECT_EQ (table.channelBlock (3).size, table.numSamples);

    const auto audio = holder.getExternalData (DataType::AudioFile, 0);
    EXPECT_EQ (audio.numChannels, 2);
    EXPECT_EQ (audio.numSamples, 100);
    EXPECT_EQ (audio.sampleRate, 48000.0);
    EXPECT_EQ (audio.channelBlock (9)[10], 0.75f);   // beyond the count: the last channel
    EXPECT_EQ (audio.channelBlock (-1).data, audio.channelBlock (0).data);
    EXPECT_EQ (audio.channelBlock (-1).size, 100);
    EXPECT_EQ (audio.toAudioBuffer().getSample (1, 10), 0.75f);

    // Absolute indexes run on across the kinds: the two tables take 0 and 1, so the first audio
    // file is 2. forEachDataObject() passes the same numbering to its callback.
    EXPECT_EQ (holder.absoluteIndex (DataType::AudioFile, 0), 2);
    EXPECT_EQ (holder.absoluteIndex (DataType::Table, 1), 1);

    std::vector<std::pair<DataType, int>> visited;
    holder.forEachDataObject ([&] (const ExternalData& d, int index) { visited.push_back ({ d.dataType, index }); });
    EXPECT_EQ (visited, (std::vector<std::pair<DataType, int>> { { DataType::Table, 0 }, { DataType::Table, 1 }, { DataType::AudioFile, 2 } }));

    // A multi-sample file without zones.
    holder.audioFiles[0]->registerXYZProvider ("Empty", [] { return new EmptyZones(); });
    ASSERT_TRUE (holder.audioFiles[0]->fromBase64String ("{XYZ::Empty}"));
    ASSERT_TRUE (holder.audioFiles[0]->isXYZ());
    const auto zones = holder.getExternalData (DataType::AudioFile, 0);
    EXPECT_EQ (zones.isXYZ, 1);
    EXPECT_EQ (zones.sampleRate, 44100.0);
    EXPECT_EQ (zones.numChannels, 0);
    EXPECT_EQ (zones.numSamples, 0);
    EXPECT_TRUE (zones.channelBlock (0).isEmpty());
}

TEST (ExternalDataViews, MultiSampleAndChannellessAudioViewsAreNeverReadAsChannels)
{
    // A multi-sample view points at its items, not at channel pointers; a
    // view without channels has no channel to give. Both give nothing,
    // whatever channel is asked for.
    float samples[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float* channels[1] = { samples };

    // Builds a view by hand around the local array, which must outlive it. The channel count is
    // claimed freely: with 2 channels and just one pointer present, reading channel 1 would run
    // past the array.
    auto audioView = [&] (int numChannels, int isXYZ)
    {
        ExternalData v;
        v.dataType = DataType::AudioFile;
        v.numSamples = 4;
        v.numChannels = numChannels;
        v.isXYZ = isXYZ;
        v.data = channels;
        v.sampleRate = 44100.0;
        return v;
    };

    // The first case has channels but is a multi-sample view, the last is a plain view without
    // channels, and the middle one is both, so either condition must be enough to give nothing.
    for (auto [numChannels, isXYZ] : { std::pair { 2, 1 }, { 0, 1 }, { 0, 0 } })
    {
        SCOPED_TRACE (juce::String (numChannels) + " channels, isXYZ " + juce::String (isXYZ));
        const auto v = audioView (numChannels, isXYZ);
        EXPECT_EQ (v.toAudioBuffer().getNumChannels(), 0);

        for (int channel : { -1, 0, 1, 5 })
            EXPECT_TRUE (v.channelBlock (channel).isEmpty()) << channel;
    }

    // One channel: every index reads it.
    const auto mono = audioView (1, 0);
    for (int channel : { -3, 0, 2 })
        EXPECT_EQ (mono.channelBlock (channel).data, samples) << channel;
    EXPECT_EQ (mono.toAudioBuffer().getSample (0, 3), 4.0f);
}

TEST (ExternalDataViews, KindNames)
{
    EXPECT_EQ (ExternalData::typeFromName ("Filter"), DataType::Filter);
    // Only the singular name is recognised. numDataTypes serves as the answer for no kind, both
    // here and for a null object below.
    EXPECT_EQ (ExternalData::typeFromName ("Filters"), DataType::numDataTypes);
    EXPECT_EQ (ExternalData::typeName (DataType::DisplayBuffer, true), "DisplayBuffers");
    EXPECT_EQ (ExternalData::countIdentifier (DataType::SliderPack).toString(), "NumSliderPacks");

    // Both are held through the base class, so the kind has to be found from the object itself and
    // not from the pointer's type.
    vantor::ComplexDataUIBase::Ptr sliderPack = new vantor::SliderPackData();
    vantor::ComplexDataUIBase::Ptr filter = new vantor::FilterDataObject();
    EXPECT_EQ (ExternalData::getDataType (sliderPack.get()), DataType::SliderPack);
    EXPECT_EQ (ExternalData::getDataType (filter.get()), DataType::Filter);
    EXPECT_EQ (ExternalData::getDataType (nullptr), DataType::numDataTypes);

    // A view can also be made straight from an object without a holder; for a slider pack its
    // sample count is the number of sliders.
    const ExternalData packView (sliderPack.get());
    EXPECT_EQ (packView.numSamples, static_cast<vantor::SliderPackData*> (sliderPack.get())->getNumSliders());
}
