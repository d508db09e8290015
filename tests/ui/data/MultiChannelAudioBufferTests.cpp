/*
 * Checks the multichannel audio buffer: loading by reference, ranges and loops, undo, zone lists,
 * the sample pool and reading audio files. A reference given to fromBase64String goes to the data
 * provider as a single sample or, when it starts with an {XYZ::id} prefix, to the provider
 * registered under that id, which fills a list of zones. Providers defined here make their samples
 * in memory and count loads, while a recording listener counts the events, so a test can tell a
 * real load from a refused one. The listeners live on the stack, so each test takes its listener
 * off the updater before it goes out of scope.
 */
#include "ui/data/MultiChannelAudioBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <vector>

namespace vantor
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;
using SampleReference = MultiChannelAudioBuffer::SampleReference;

// Keeps the event types in the order they came and drops their values. Tests compare counts, or
// clear the list first to look only at what follows.
struct EventRecorder : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (EventType type, juce::var) override { events.push_back (type); }

    int count (EventType t) const { return (int) std::count (events.begin(), events.end(), t); }

    std::vector<EventType> events;
};

// Serves "<name>" as a 2-channel ramp of 1000 samples at 48 kHz with the
// loop (10, 20); "missing" gives nothing.
struct MemoryProvider : public MultiChannelAudioBuffer::DataProvider
{
    SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        // Counted before the check for "missing", so failed loads count too.
        ++numLoads;

        if (reference == "missing")
            return nullptr;

        SampleReference::Ptr s = new SampleReference (true, reference);
        s->buffer.setSize (2, 1000);

        // The value gives the position and the sign gives the channel, so a single sample shows
        // where a copy began.
        for (int i = 0; i < 1000; ++i)
        {
            s->buffer.setSample (0, i, (float) i);
            s->buffer.setSample (1, i, (float) -i);
        }

        s->sampleRate = 48000.0;
        s->loopRange = { 10, 20 };
        return s;
    }

    juce::String getAbsolutePath (const juce::String&) override { return {}; }

    int numLoads = 0;
};

// Reads absolute file paths with JUCE's basic formats.
struct FileProvider : public MultiChannelAudioBuffer::DataProvider
{
    // A format manager starts out with no formats, and without them no file could be read.
    FileProvider() { formatManager.registerBasicFormats(); }

    SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return loadAbsoluteFile (juce::File (reference), reference);
    }

    juce::String getAbsolutePath (const juce::String& reference) override { return reference; }
};

// Parses "{XYZ::<id>}<n>" into n zones of one octave each; "throw" throws,
// "fail" parses nothing and fails.
struct TestXYZProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    // The id is passed in, so one class can be registered under several ids. Without a pool the
    // provider can still parse, which is all the registered ones here are used for.
    TestXYZProvider (const juce::Identifier& providerId, MultiChannelAudioBuffer::XYZPool* pool = nullptr)
        : XYZProviderBase (pool), id (providerId)
    {
    }

    juce::Identifier getId() const override { return id; }

    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override
    {
        const auto rest = reference.fromFirstOccurrenceOf (getReferencePrefix (id), false, false);

        if (rest == "throw")
            throw juce::String ("broken zone list");

        if (rest == "fail")
            return false;

        // getIntValue gives 0 for text without a number, so such a reference parses successfully
        // into no zones.
        for (int i = 0; i < rest.getIntValue(); ++i)
        {
            MultiChannelAudioBuffer::XYZItem item;
            // The end of a range is not part of it: zone 1 has keys 12 to 23 and root 18, so key
            // 15 matches it and key 24 belongs to zone 2.
            item.keyRange = { i * 12, i * 12 + 12 };
            item.veloRange = { 0, 128 };
            item.root = i * 12 + 6;
            item.data = new SampleReference (true, "zone" + juce::String (i));
            items.add (item);
        }

        return true;
    }

    // Null until a test sets fileProvider; only the pool test does.
    MultiChannelAudioBuffer::DataProvider::Ptr getFileProvider() override { return fileProvider; }

    juce::Identifier id;
    MultiChannelAudioBuffer::DataProvider::Ptr fileProvider;
};

// Gives a buffer that holds "drums" in full: samples 0 to 1000 with the loop 10 to 20. The
// recorder is added after the load, so its counts start at zero. The caller must remove it again.
MultiChannelAudioBuffer::Ptr makeLoadedBuffer (EventRecorder* recorder = nullptr)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider (new MemoryProvider());
    EXPECT_TRUE (b->fromBase64String ("drums"));

    if (recorder != nullptr)
        b->getUpdater().addEventListener (recorder);

    return b;
}

TEST (MultiChannelAudioBuffer, RangesAreClampedToTheFileAndCopied)
{
    struct Case
    {
        juce::Range<int> requested, selected;
    };

    // juce::Range raises an end that lies below its start, so { 600, 500 } is already { 600, 600 }
    // when the buffer gets it. A start past the end of the file lands on 1000 and leaves an empty
    // range.
    const Case cases[] = {
        { { -100, 50 }, { 0, 50 } },
        { { 900, 2000 }, { 900, 1000 } },
        { { 600, 500 }, { 600, 600 } },
        { { 1200, 1500 }, { 1000, 1000 } },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder and buffer for each case, so that one case's range and events don't
        // reach the next.
        EventRecorder recorder;
        auto b = makeLoadedBuffer (&recorder);
        b->setRange (c.requested);

        EXPECT_EQ (b->getCurrentRange(), c.selected) << c.requested.getStart() << " " << c.requested.getEnd();
        EXPECT_EQ (b->getBuffer().getNumSamples(), c.selected.getLength());
        EXPECT_EQ (recorder.count (EventType::ContentRedirected), 1);

        // An empty selection has no sample to read.
        if (! c.selected.isEmpty())
        {
            EXPECT_EQ (b->getBuffer().getNumChannels(), 2);
            // Channel 1 holds the negated position: for { 900, 2000 } the copy starts at 900 and
            // its first sample is -900.
            EXPECT_EQ (b->getBuffer().getSample (1, 0), (float) -c.selected.getStart());
        }

        // The same range again changes nothing.
        b->setRange (c.requested);
        // Still one event. The comparison must hold for requests that were clamped too, such as {
        // -100, 50 }, which became { 0, 50 }.
        EXPECT_EQ (recorder.count (EventType::ContentRedirected), 1);
        b->getUpdater().removeEventListener (&recorder);
    }
}

TEST (MultiChannelAudioBuffer, LoopsStayInsideThePlayedRange)
{
    EventRecorder recorder;
    auto b = makeLoadedBuffer (&recorder);

    // The loaded sample's loop came along.
    EXPECT_EQ (b->getLoopRange(), juce::Range<int> (10, 20));

    b->setRange ({ 100, 200 });
    // Drops the event sent by setRange, so that the check at the end sees only what the loop calls
    // send.
    recorder.events.clear();

    b->setLoopRange ({ 0, 10000 });
    EXPECT_EQ (b->getLoopRange(), juce::Range<int> (100, 200));

    b->setLoopRange ({ 120, 150 });
    // With true the loop counts from the start of the played range: 120 - 100 = 20 and 150 - 100 =
    // 50. With false it counts from the start of the file.
    EXPECT_EQ (b->getLoopRange (true), juce::Range<int> (20, 50));
    EXPECT_EQ (b->getLoopRange (false), juce::Range<int> (120, 150));

    b->setLoopRange ({ 130, 130 });
    // An empty loop reads as the whole played range, here 100 samples long, and not as a loop of
    // no length.
    EXPECT_EQ (b->getLoopRange (true), juce::Range<int> (0, 100));

    // Changing the loop sends no event, so a listener is not told of it.
    EXPECT_TRUE (recorder.events.empty());
    b->getUpdater().removeEventListener (&recorder);
}

TEST (MultiChannelAudioBuffer, LoadingSendsOneEventAndTheSameReferenceIsRefused)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    MultiChannelAudioBuffer::DataProvider::Ptr provider = new MemoryProvider();
    // A plain pointer for reading the counter; provider keeps the object alive.
    auto* memory = dynamic_cast<MemoryProvider*> (provider.get());
    EventRecorder recorder;
    b->getUpdater().addEventListener (&recorder);

    b->setProvider (provider);
    // Setting a provider loads nothing while the buffer has no reference.
    EXPECT_EQ (memory->numLoads, 0);

    EXPECT_TRUE (b->fromBase64String ("drums"));
    EXPECT_EQ (b->getTotalRange(), juce::Range<int> (0, 1000));
    EXPECT_EQ (b->getCurrentRange(), juce::Range<int> (0, 1000));
    EXPECT_EQ (b->getSampleRate(), 48000.0);
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 1);

    // False means here that nothing was done, as the buffer already holds this reference. A failed
    // load returns false too, so callers can't tell the two apart by the result.
    EXPECT_FALSE (b->fromBase64String ("drums"));
    EXPECT_EQ (memory->numLoads, 1);
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 1);

    // Nothing to load: empty buffers and range, the rate and loop stay.
    EXPECT_FALSE (b->fromBase64String ("missing"));
    EXPECT_TRUE (b->isEmpty());
    EXPECT_EQ (b->getCurrentRange(), juce::Range<int>());
    EXPECT_EQ (b->getBuffer().getNumSamples(), 0);
    EXPECT_EQ (b->getSampleRate(), 48000.0);
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 2);
    // The reference is kept although nothing could be loaded, so storing the state doesn't lose
    // it.
    EXPECT_EQ (b->toBase64String(), "missing");

    b->getUpdater().removeEventListener (&recorder);
}

TEST (MultiChannelAudioBuffer, ChannelBuffersReferToTheAudioWithoutCopying)
{
    auto b = makeLoadedBuffer();
    b->setRange ({ 100, 200 });

    // The second argument picks the whole file (true) or just the played range (false), hence 1000
    // and 100 samples below.
    auto full = b->getChannelBuffer (1, true);
    auto range = b->getChannelBuffer (0, false);

    ASSERT_TRUE (VariantBuffer::isBuffer (full));
    ASSERT_TRUE (VariantBuffer::isBuffer (range));
    EXPECT_EQ (VariantBuffer::getBuffer (full)->getNumSamples(), 1000);
    EXPECT_EQ (VariantBuffer::getBuffer (range)->getNumSamples(), 100);
    // Equal pointers show that this is a view of the buffer's own samples. It is good only as long
    // as that memory is.
    EXPECT_EQ (VariantBuffer::getBuffer (range)->getReadPointer(), b->getBuffer().getReadPointer (0));
    EXPECT_EQ ((*VariantBuffer::getBuffer (range))[0], 100.0f);

    // Channels outside 0 and 1 give a void value, so callers must check with isBuffer before they
    // use the result.
    EXPECT_TRUE (b->getChannelBuffer (2, true).isVoid());
    EXPECT_TRUE (b->getChannelBuffer (-1, false).isVoid());
}

TEST (MultiChannelAudioBuffer, EmbeddedDataIsInternalAndKeepsTheLoop)
{
    auto b = makeLoadedBuffer();
    // Differs from the loop 10 to 20 that came with the file, so the check below shows that the
    // loop set last is the one kept.
    b->setLoopRange ({ 5, 15 });

    juce::AudioSampleBuffer data (1, 300);
    data.clear();
    // Marks the last sample, which shows that the data was taken over to its very end.
    data.setSample (0, 299, 0.5f);
    b->loadFromEmbeddedData (data, 22050.0);

    EXPECT_EQ (b->toBase64String(), "{INTERNAL}");
    EXPECT_EQ (b->getCurrentRange(), juce::Range<int> (0, 300));
    EXPECT_EQ (b->getBuffer().getSample (0, 299), 0.5f);
    EXPECT_EQ (b->getSampleRate(), 22050.0);
    EXPECT_EQ (b->getLoopRange(), juce::Range<int> (5, 15));

    // The buffer already has this reference, so the call is refused and the embedded audio stays.
    // No provider could load it again from this text.
    EXPECT_FALSE (b->fromBase64String ("{INTERNAL}"));
    EXPECT_EQ (b->getBuffer().getNumSamples(), 300);
}

TEST (MultiChannelAudioBuffer, UndoableLoadsGoBackToThePreviousReference)
{
    juce::UndoManager um;
    auto b = makeLoadedBuffer();
    // The first load came before the undo manager was set, so "drums" is the state to go back to
    // and not a step that can be undone.
    b->setUndoManager (&um);
    b->setUseUndoManager (true);

    // Makes the next load a step of its own, so that one undo takes back exactly this load.
    um.beginNewTransaction();
    EXPECT_TRUE (b->fromBase64String ("snare"));
    EXPECT_EQ (b->toBase64String(), "snare");

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (b->toBase64String(), "drums");
    // Undoing must leave the undo mode on, or later loads could no longer be undone.
    EXPECT_TRUE (b->isUsingUndoManager());

    ASSERT_TRUE (um.redo());
    EXPECT_EQ (b->toBase64String(), "snare");
}

//==============================================================================
TEST (MultiChannelAudioBuffer, EachBufferCreatesProvidersWithItsOwnFunction)
{
    // The ids are known process-wide, but a provider may be bound to one
    // instance's controller: each buffer creates it with its own function.
    int madeByOther = 0, madeByOwn = 0;
    // This buffer registers the id first. If the functions were shared like the ids, its function
    // would be the one called below and madeByOther would be 1.
    MultiChannelAudioBuffer::Ptr other = new MultiChannelAudioBuffer();
    other->registerXYZProvider ("Bound", [&] { ++madeByOther; return new TestXYZProvider ("Bound"); });
    MultiChannelAudioBuffer::Ptr own = new MultiChannelAudioBuffer();
    own->registerXYZProvider ("Bound", [&] { ++madeByOwn; return new TestXYZProvider ("Bound"); });

    EXPECT_TRUE (own->fromBase64String ("{XYZ::Bound}1"));
    // Loading the reference also selects the provider; no call to setXYZProvider is needed before
    // it.
    EXPECT_EQ (own->getCurrentXYZId(), juce::Identifier ("Bound"));
    EXPECT_EQ (madeByOwn, 1);
    EXPECT_EQ (madeByOther, 0);
}

TEST (MultiChannelAudioBuffer, XYZReferencesSelectRegisteredProvidersOnly)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider (new MemoryProvider());
    b->registerXYZProvider ("SampleMap", [] { return new TestXYZProvider ("SampleMap"); });
    b->registerXYZProvider ("SFZ", [] { return new TestXYZProvider ("SFZ"); });

    // The first registration of an id wins.
    b->registerXYZProvider ("SFZ", [] { return new TestXYZProvider ("Other"); });
    // The ids come in the order of registration, and the second "SFZ" adds no entry.
    EXPECT_EQ (b->getAvailableXYZProviders(), (juce::Array<juce::Identifier> { "SampleMap", "SFZ" }));

    // Gives the buffer 1000 samples of audio. The check for them further down shows that
    // references with zones leave the single sample alone.
    ASSERT_TRUE (b->fromBase64String ("drums"));
    EventRecorder recorder;
    b->getUpdater().addEventListener (&recorder);

    EXPECT_TRUE (b->fromBase64String ("{XYZ::SFZ}3"));
    EXPECT_TRUE (b->isXYZ());
    EXPECT_EQ (b->getCurrentXYZId(), juce::Identifier ("SFZ"));
    ASSERT_EQ (b->getXYZItems().size(), 3);
    EXPECT_TRUE (b->getXYZItems()[1].matches (15, 100, 0));
    EXPECT_FALSE (b->getXYZItems()[1].matches (24, 100, 0));
    EXPECT_EQ (b->getFirstXYZSample()->reference, "zone0");
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 1);

    // An empty reference clears the zones and keeps the mode.
    EXPECT_TRUE (b->fromBase64String (""));
    EXPECT_TRUE (b->isXYZ());
    EXPECT_TRUE (b->getXYZItems().isEmpty());
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 2);

    // Two zones instead of three, so the checks after the failed parse can tell these from the
    // first ones. This sends the third event.
    EXPECT_TRUE (b->fromBase64String ("{XYZ::SFZ}2"));

    // A parse that throws keeps the zones the buffer had, sends nothing
    // and keeps its text.
    EXPECT_FALSE (b->fromBase64String ("{XYZ::SFZ}throw"));
    EXPECT_EQ (b->getXYZItems().size(), 2);
    // Three events so far: three zones, none, then two. The parse that threw added no event.
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 3);
    EXPECT_TRUE (b->getLastXYZError().isNotEmpty());

    // A parse that returns false is handled differently from one that throws: the call fails as
    // well, but the event still goes out, as the fourth.
    EXPECT_FALSE (b->fromBase64String ("{XYZ::SFZ}fail"));
    EXPECT_EQ (recorder.count (EventType::ContentRedirected), 4);
    // Fills the two zones again, which the size checks below count on.
    EXPECT_TRUE (b->fromBase64String ("{XYZ::SFZ}2"));

    // An unregistered id: single-sample mode, zones and buffers as they were.
    EXPECT_FALSE (b->fromBase64String ("{XYZ::Unknown}1"));
    EXPECT_FALSE (b->isXYZ());
    EXPECT_EQ (b->getXYZItems().size(), 2);
    EXPECT_EQ (b->getBuffer().getNumSamples(), 1000);

    // A disabled id is refused the same way.
    b->setDisabledXYZProviders ({ "SampleMap" });
    EXPECT_EQ (b->getAvailableXYZProviders(), (juce::Array<juce::Identifier> { "SFZ" }));
    // SampleMap is still registered; being disabled is enough to refuse it.
    EXPECT_FALSE (b->fromBase64String ("{XYZ::SampleMap}4"));
    EXPECT_FALSE (b->isXYZ());
    EXPECT_EQ (b->getXYZItems().size(), 2);

    // Selecting a provider alone touches neither the reference nor the zones.
    b->setXYZProvider ("SFZ");
    EXPECT_EQ (b->getCurrentXYZId(), juce::Identifier ("SFZ"));
    // This is the text of the refused reference. It was kept when the load failed, and selecting
    // another provider didn't replace it.
    EXPECT_EQ (b->toBase64String(), "{XYZ::SampleMap}4");
    // This name selects the mode without zones.
    b->setXYZProvider ("Single Sample");
    EXPECT_FALSE (b->isXYZ());

    // A file reference returns to single-sample mode and loads.
    b->setXYZProvider ("SFZ");
    // The zone mode was switched on just before, so the load itself must bring the buffer back to
    // a single sample.
    EXPECT_TRUE (b->fromBase64String ("snare"));
    EXPECT_FALSE (b->isXYZ());

    b->getUpdater().removeEventListener (&recorder);
}

TEST (MultiChannelAudioBuffer, TheXYZIdIsTheLastPartBeforeTheFirstBrace)
{
    // The text is cut at the first closing brace, then the part after the last colon is taken:
    // "{XYZ::a:b:SFZ}rest" becomes "{XYZ::a:b:SFZ" and then "SFZ". Without a brace the whole text
    // is used. References without the XYZ prefix give an empty id, which means a single sample.
    const std::pair<const char*, const char*> cases[] = {
        { "{XYZ::SampleMap}{PROJECT_FOLDER}x.xml", "SampleMap" },
        { "{XYZ::SFZ}", "SFZ" },
        { "{XYZ::a:b:SFZ}rest", "SFZ" },
        { "{XYZ::NoBrace", "NoBrace" },
        { "{XYZ::}", "" },
        { "{PROJECT_FOLDER}kick.wav", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MultiChannelAudioBuffer::parseXYZId (c.first).toString(), juce::String (c.second)) << c.first;

    EXPECT_EQ (MultiChannelAudioBuffer::XYZProviderBase::getReferencePrefix ("SFZ"), "{XYZ::SFZ}");
}

TEST (MultiChannelAudioBuffer, TheXYZPoolCachesWhatProvidersLoaded)
{
    MultiChannelAudioBuffer::XYZPool::Ptr pool = new MultiChannelAudioBuffer::XYZPool();
    TestXYZProvider provider ("SFZ", pool.get());
    provider.fileProvider = new MemoryProvider();
    auto* memory = dynamic_cast<MemoryProvider*> (provider.fileProvider.get());

    // The pool loads nothing by itself. For a reference it doesn't hold it gives a sample that
    // carries an error, not null, so callers must ask isUsable.
    const auto unknown = pool->loadFile ("kick");
    EXPECT_FALSE (unknown->isUsable());
    EXPECT_EQ (unknown->r.getErrorMessage(), "kick not found");

    auto first = provider.loadFileCached ("kick");
    auto second = provider.loadFileCached ("kick");
    // Compares the pointers: the second call gives the same object and not an equal copy, and the
    // provider was asked just once.
    EXPECT_EQ (first, second);
    EXPECT_EQ (memory->numLoads, 1);
    EXPECT_EQ (pool->loadFile ("kick"), first);

    provider.removeFromPool (first.get());
    // The pool lets go of the sample even though first and second still hold it.
    EXPECT_EQ (pool->getNumCached(), 0);

    // A failed load reaches the caller as a text error.
    provider.fileProvider = new FileProvider();
    // The file provider was replaced above, which may have freed the MemoryProvider, so memory
    // must not be used from here on.
    EXPECT_THROW (provider.loadFileCached ("/nowhere/kick.wav"), juce::String);

    // An absolute path comes back unchanged. The pool can't resolve a folder wildcard and answers
    // with an empty path.
    EXPECT_EQ (pool->getAbsolutePath ("/a/b.wav"), "/a/b.wav");
    EXPECT_EQ (pool->getAbsolutePath ("{PROJECT_FOLDER}b.wav"), "");
}

//==============================================================================
TEST (MultiChannelAudioBuffer, AbsoluteFilesLoadWithTheirRateOrNameWhyNot)
{
    const auto folder = test::testHome().getChildFile ("audiofiles");
    folder.createDirectory();

    const auto wavFile = folder.getChildFile ("stereo.wav");
    {
        // The inner block ends the writer's life before the file is read, because the writer
        // completes the header and closes the stream when it is destroyed.
        juce::AudioSampleBuffer audio (2, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            audio.setSample (0, i, 0.25f);
            audio.setSample (1, i, -0.25f);
        }

        // An output stream on an existing file appends to it, so a file left by an earlier run
        // must go first.
        wavFile.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the stream, hence the release.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 1000));
    }

    FileProvider provider;
    const auto good = provider.loadAbsoluteFile (wavFile, "{PROJECT_FOLDER}stereo.wav");
    ASSERT_TRUE (good->isUsable());
    EXPECT_EQ (good->buffer.getNumChannels(), 2);
    EXPECT_EQ (good->buffer.getNumSamples(), 1000);
    EXPECT_EQ (good->sampleRate, 48000.0);
    // The sample keeps the reference it was asked for and not the path it was read from, so the
    // wildcard survives in what is stored.
    EXPECT_EQ (good->reference, "{PROJECT_FOLDER}stereo.wav");
    // Compared with a tolerance because the audio went through 24-bit integers.
    EXPECT_NEAR (good->buffer.getSample (1, 999), -0.25f, 1.0e-5f);

    // Unreadable: a file of text, or no file at all; the name follows the last
    // separator of either kind.
    const auto textFile = folder.getChildFile ("kick.wav");
    textFile.replaceWithText ("not audio");

    // Where a backslash is an ordinary character, the second file's own name is "sub\kick.wav";
    // the message must still show just "kick.wav".
    const std::pair<juce::File, const char*> cases[] = {
        { textFile, "kick.wav can't be loaded" },
        { juce::File (folder.getFullPathName() + "/sub\\kick.wav"), "kick.wav can't be loaded" },
        { folder.getChildFile ("none.aif"), "none.aif can't be loaded" },
    };

    for (const auto& c : cases)
    {
        // A failed load gives an object with a message and no audio, so the result can be used
        // without a null check here.
        const auto bad = provider.loadAbsoluteFile (c.first, "ref");
        EXPECT_FALSE (bad->isUsable()) << c.second;
        EXPECT_EQ (bad->r.getErrorMessage(), c.second);
        EXPECT_EQ (bad->buffer.getNumSamples(), 0);
    }
}

TEST (MultiChannelAudioBuffer, AHeaderClaimingGigabytesIsRefusedWithoutAllocating)
{
    // 60 bytes whose data chunk claims 0xFFFFFFF0 bytes of 16-bit stereo
    // audio: about a billion frames, 8 GB as floats.
    juce::MemoryOutputStream out;
    // The stream writes integers with the low byte first, as a WAV file needs them.
    out.write ("RIFF", 4);
    out.writeInt ((int) 0xfffffff8u);
    out.write ("WAVEfmt ", 8);
    // The format chunk is 16 bytes long: PCM, two channels, the rate, the bytes per second, 4
    // bytes for each frame and 16 bits for each sample.
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) 0xfffffff0u);
    // Only these 16 bytes, four frames, really follow the header.
    out.writeRepeatedByte (0, 16);

    const auto folder = test::testHome().getChildFile ("audiofiles");
    folder.createDirectory();
    const auto file = folder.getChildFile ("huge.wav");
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));

    // The fixture is read as such a file.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Makes sure the test fails for the right reason: if the reader rejected the header or
    // shortened the length, the refusal below would prove nothing. The claim is 4294967280 / 4 =
    // 1073741820 frames, twice that many samples, which is above 1 << 30.
    ASSERT_GT (reader->lengthInSamples * reader->numChannels, (juce::int64) 1 << 30);

    FileProvider provider;
    const auto s = provider.loadAbsoluteFile (file, "{PROJECT_FOLDER}huge.wav");
    EXPECT_FALSE (s->isUsable());
    // The same message as for a file that isn't audio; the size is not named as the cause.
    EXPECT_EQ (s->r.getErrorMessage(), "huge.wav can't be loaded");
    EXPECT_EQ (s->buffer.getNumSamples(), 0);
}

TEST (MultiChannelAudioBuffer, ListenersHearLoadsModificationsAndPositions)
{
    // Writes the three callbacks into one log, so that their order can be checked as well as their
    // number.
    struct Listener : public MultiChannelAudioBuffer::Listener
    {
        void bufferWasLoaded() override { log.add ("loaded"); }
        void bufferWasModified() override { log.add ("modified"); }
        void sampleIndexChanged (int i) override { log.add ("index " + juce::String (i)); }

        juce::StringArray log;
    };

    // Loaded before the listener is added, so this load is not in the log.
    auto b = makeLoadedBuffer();
    Listener l;
    b->getUpdater().addEventListener (&l);

    // Sent synchronously, so the log is complete when the call returns and needs no message loop.
    b->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 3);
    b->getUpdater().sendDisplayIndexMessage (42.0f, juce::sendNotificationSync);
    b->setRange ({ 0, 10 });

    // The content change and the load are each followed by a position. The 3 sent with the content
    // change is not taken as one: the index after it is 1. setRange counts as a load, and the
    // position 42 sent before it is reported again.
    EXPECT_EQ (l.log, juce::StringArray ({ "modified", "index 1", "index 42", "loaded", "index 42" }));
    b->getUpdater().removeEventListener (&l);
}

} // namespace
} // namespace vantor
