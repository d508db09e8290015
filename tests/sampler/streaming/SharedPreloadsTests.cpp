#include "sampler/streaming/SharedPreloads.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"
#include "sampler/vlac/VlacEncoder.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <tuple>
#include <utility>

namespace vantor
{
namespace
{

// Two stereo entries of 6000 samples written with full dynamics (their quiet
// stretches stored with shifts, which a preload keeps as normalisation
// ranges), and a map of them.
test::MonolithSet writeDynamicSet (const juce::File& folder, const juce::String& id, int firstSeed = 31, int secondSeed = 32)
{
    auto set = test::writeMonolithSet (folder, id, { test::makeMonolithSample (1, 2, 6000, firstSeed), test::makeMonolithSample (1, 2, 6000, secondSeed) }, 0);

    vlac::VantorLosslessAudioFormat format;
    set.files[0].deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (set.files[0].createOutputStream().release(), 44100.0, 2, 16, {}, 0));

    if (writer == nullptr)
        return {};

    dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));

    for (const auto& sample : set.samples)
    {
        const auto audio = vlac::test::toFloat (sample.mics[0]);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    return set;
}

// A map's own table of the set, as each instance that loads the map makes.
VlacMonolithInfo::Ptr mapTheSet (const test::MonolithSet& set)
{
    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);
    return info;
}

// The stored values and ranges of a buffer, exactly as they lie.
using StoredPreload = std::tuple<std::vector<int16_t>, std::vector<int16_t>, std::vector<std::tuple<int, int, int, int>>, bool>;

StoredPreload stored (const vlac::VlacSampleBuffer& b)
{
    StoredPreload s;

    for (int c = 0; c < 2; ++c)
    {
        const auto* d = b.getInt16ReadPointer (c, 0);
        (c == 0 ? std::get<0> (s) : std::get<1> (s)) = d != nullptr ? std::vector<int16_t> (d, d + b.getNumSamples()) : std::vector<int16_t>();
    }

    for (const auto& r : b.getNormalisationRanges())
        std::get<2> (s).emplace_back (r.start, r.end, r.leftShift, r.rightShift);

    std::get<3> (s) = b.hasPendingNormalisation();
    return s;
}

// The span decoded straight from the entry's reader into a buffer of the
// test's own, as a sound that shares nothing reads it.
StoredPreload ownDecode (const VlacMonolithInfo& info, int entry, int start, int count)
{
    auto reader = info.createSubSectionReader (entry, 0);

    if (reader == nullptr)
        return {};

    vlac::VlacSampleBuffer b (false, 2, count);
    b.prepareNormalisation (start);
    reader->readIntoSampleBuffer (b, 0, count, start);
    return stored (b);
}

SharedPreloads::Key keyOf (const VlacMonolithInfo& info, int entry, int start, int count)
{
    SharedPreloads::Key key;
    key.file = info.getFileIdentity (info.getFileIndex (0, entry));
    key.span.fileIndex = info.getFileIndex (0, entry);
    key.span.entryOffset = info.getMonolithOffset (entry);
    key.span.entryLength = info.getMonolithLength (entry);
    key.span.position = start;
    key.span.count = count;
    key.span.numChannels = 2;
    key.bufferLength = count;
    return key;
}

} // namespace

// Two instances map the same library: the zones of one entry in both view
// one decode of its preload, which holds what a decode of its own holds
// (values and normalisation ranges alike), and lives until the last of
// them lets it go.
TEST (SharedPreloads, InstancesOfOneLibraryViewOneDecodeWhichGoesWithTheLastOfThem)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Shared");
    ASSERT_TRUE (set.map.isValid());

    const auto first = mapTheSet (set);
    const auto second = mapTheSet (set);
    const auto key = keyOf (*first, 0, 0, 4096);
    ASSERT_EQ (SharedPreloads::get().find (key), nullptr);

    StreamingSamplerSound::Ptr a (new StreamingSamplerSound (first, 0, 0));
    a->setPreloadSize (4096);
    StreamingSamplerSound::Ptr b (new StreamingSamplerSound (second, 0, 0));
    b->setPreloadSize (4096);

    auto shared = SharedPreloads::get().find (key);
    ASSERT_NE (shared, nullptr);

    // The sounds' keys carry the file's hash made as it was mapped; a key
    // without it (the one above) is hashed from the text to the same entry.
    auto hashed = key;
    hashed.fileHash = first->getFileIdentityHash (key.span.fileIndex);
    EXPECT_EQ (hashed.fileHash, VlacMonolithInfo::hashOfFileIdentity (key.file));
    EXPECT_EQ (SharedPreloads::get().find (hashed), shared);
    EXPECT_EQ (a->getPreloadBuffer().getInt16ReadPointer (0), shared->getInt16ReadPointer (0));
    EXPECT_EQ (b->getPreloadBuffer().getInt16ReadPointer (1), shared->getInt16ReadPointer (1));

    const auto own = ownDecode (*second, 0, 0, 4096);
    EXPECT_FALSE (std::get<2> (own).empty()) << "the material has stretches stored with shifts";
    EXPECT_EQ (stored (a->getPreloadBuffer()), own);
    EXPECT_EQ (stored (b->getPreloadBuffer()), own);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (test::int16Values (b->getPreloadBuffer(), c, 0, 4096), test::slice (set.samples[0].mics[0][(size_t) c], 0, 4096)) << c;

    // Another entry, and another span of the same entry, are decodes of
    // their own.
    StreamingSamplerSound::Ptr other (new StreamingSamplerSound (second, 0, 1));
    other->setPreloadSize (4096);
    StreamingSamplerSound::Ptr later (new StreamingSamplerSound (second, 0, 0));
    later->setSampleStart (1000);
    later->setPreloadSize (4096);
    EXPECT_NE (other->getPreloadBuffer().getInt16ReadPointer (0), shared->getInt16ReadPointer (0));
    EXPECT_NE (later->getPreloadBuffer().getInt16ReadPointer (0), shared->getInt16ReadPointer (0));
    EXPECT_EQ (stored (other->getPreloadBuffer()), ownDecode (*second, 1, 0, 4096));
    EXPECT_EQ (stored (later->getPreloadBuffer()), ownDecode (*second, 0, 1000, 4096));

    // The pointers count only the sounds that hold them.
    const auto* storage = shared->getInt16ReadPointer (0);
    const std::weak_ptr<const vlac::VlacSampleBuffer> watched = shared;
    shared.reset();

    a = nullptr;
    EXPECT_FALSE (watched.expired()) << "the second instance still plays it";
    EXPECT_EQ (stored (b->getPreloadBuffer()), own);

    b = nullptr;
    EXPECT_TRUE (watched.expired()) << "no sound holds it";

    // Kept for the process: a sound made after that (an instance made
    // after the last one was deleted) views the same decode.
    StreamingSamplerSound::Ptr again (new StreamingSamplerSound (first, 0, 0));
    again->setPreloadSize (4096);
    EXPECT_EQ (again->getPreloadBuffer().getInt16ReadPointer (0), storage);
    EXPECT_EQ (stored (again->getPreloadBuffer()), own);
    EXPECT_EQ (again->getMemoryUsage(), (juce::int64) 4096 * 2 * 2) << "its only holder counts it whole";
}

// The decodes let go by their last sounds are kept within the bound: the
// oldest let go are freed first, a lower bound frees at once, and a bound
// of 0 keeps none (a sound made after that decodes again, the same).
TEST (SharedPreloads, DecodesLetGoAreKeptWithinTheBoundOldestFreedFirst)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Kept");
    ASSERT_TRUE (set.map.isValid());

    const auto info = mapTheSet (set);
    constexpr size_t oneDecode = 4096 * 2 * 2;
    const auto previous = SharedPreloads::get().setKeptBytesLimit (0);
    ASSERT_EQ (SharedPreloads::get().getKeptBytes(), 0u) << "a bound of 0 frees every kept decode at once";
    SharedPreloads::get().setKeptBytesLimit (2 * oneDecode);

    // Three spans (two entries, a later start of the first), let go in
    // turn: the first let go is freed for the third.
    const std::tuple<int, int> spans[] = { { 0, 0 }, { 1, 0 }, { 0, 1000 } };
    std::vector<const int16_t*> storage;

    for (const auto& [entry, start] : spans)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, entry));
        s->setSampleStart (start);
        s->setPreloadSize (4096);
        storage.push_back (s->getPreloadBuffer().getInt16ReadPointer (0));
        ASSERT_EQ (stored (s->getPreloadBuffer()), ownDecode (*info, entry, start, 4096));
    }

    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), 2 * oneDecode);
    EXPECT_EQ (SharedPreloads::get().find (keyOf (*info, 0, 0, 4096)), nullptr) << "the oldest was freed";

    for (size_t i = 1; i < 3; ++i)
    {
        const auto& [entry, start] = spans[i];
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (mapTheSet (set), 0, entry));
        s->setSampleStart (start);
        s->setPreloadSize (4096);
        EXPECT_EQ (s->getPreloadBuffer().getInt16ReadPointer (0), storage[i]) << i << ": views the kept decode";
        EXPECT_EQ (stored (s->getPreloadBuffer()), ownDecode (*info, entry, start, 4096)) << i;
        EXPECT_EQ (SharedPreloads::get().getKeptBytes(), oneDecode) << i << ": a decode played again is not counted as kept";
    }

    // Lowered to one decode: the older of the two goes at once.
    SharedPreloads::get().setKeptBytesLimit (oneDecode);
    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), oneDecode);
    EXPECT_EQ (SharedPreloads::get().find (keyOf (*info, 1, 0, 4096)), nullptr);

    SharedPreloads::get().setKeptBytesLimit (0);
    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), 0u);

    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, 1));
        s->setPreloadSize (4096);
        EXPECT_EQ (stored (s->getPreloadBuffer()), ownDecode (*info, 1, 0, 4096));
    }

    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), 0u) << "nothing kept under a bound of 0";
    EXPECT_EQ (SharedPreloads::get().find (keyOf (*info, 1, 0, 4096)), nullptr);
    SharedPreloads::get().setKeptBytesLimit (previous);
}

// A decode let go that is larger than the whole bound is freed at once and
// frees none of those kept before it.
TEST (SharedPreloads, ADecodeLargerThanTheBoundIsFreedAndLeavesTheKeptOnes)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Larger");
    ASSERT_TRUE (set.map.isValid());

    const auto info = mapTheSet (set);
    constexpr size_t oneDecode = 4096 * 2 * 2;
    const auto previous = SharedPreloads::get().setKeptBytesLimit (0);
    SharedPreloads::get().setKeptBytesLimit (oneDecode + 1);

    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, 1));
        s->setPreloadSize (4096);
    }

    ASSERT_EQ (SharedPreloads::get().getKeptBytes(), oneDecode);

    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, 0));
        s->setPreloadSize (5000);
        ASSERT_EQ (s->getPreloadBuffer().getNumSamples(), 5000);
        ASSERT_EQ (stored (s->getPreloadBuffer()), ownDecode (*info, 0, 0, 5000));
    }

    EXPECT_EQ (SharedPreloads::get().find (keyOf (*info, 0, 0, 5000)), nullptr) << "larger than the bound";
    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), oneDecode);
    EXPECT_NE (SharedPreloads::get().find (keyOf (*info, 1, 0, 4096)), nullptr) << "the one kept before stays";

    SharedPreloads::get().setKeptBytesLimit (previous);
}

// A purge gives the memory back: the decode that the purged sounds were the
// last to view is freed, not kept for the process; a sound that lets its
// decode go otherwise leaves it kept. Unpurged, it decodes the same again.
TEST (SharedPreloads, APurgedSoundsDecodeIsFreedNotKept)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Purged");
    ASSERT_TRUE (set.map.isValid());

    const auto info = mapTheSet (set);
    constexpr size_t oneDecode = 4096 * 2 * 2;
    const auto previous = SharedPreloads::get().setKeptBytesLimit (0);
    SharedPreloads::get().setKeptBytesLimit (4 * oneDecode);

    StreamingSamplerSound::Ptr purged (new StreamingSamplerSound (info, 0, 0));
    StreamingSamplerSound::Ptr alsoPurged (new StreamingSamplerSound (mapTheSet (set), 0, 0));
    StreamingSamplerSound::Ptr other (new StreamingSamplerSound (info, 0, 1));

    for (auto* s : { purged.get(), alsoPurged.get(), other.get() })
        s->setPreloadSize (4096);

    ASSERT_EQ (purged->getPreloadBuffer().getInt16ReadPointer (0), alsoPurged->getPreloadBuffer().getInt16ReadPointer (0));

    for (auto* s : { purged.get(), alsoPurged.get() })
    {
        s->setPurged (true);
        s->setPreloadSize (4096, true);
        EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 0);
    }

    other->setPreloadSize (0);

    EXPECT_EQ (SharedPreloads::get().find (keyOf (*info, 0, 0, 4096)), nullptr) << "the purged sounds' decode was freed";
    EXPECT_EQ (SharedPreloads::get().getKeptBytes(), oneDecode) << "only the decode let go without a purge is kept";

    purged->setPurged (false);
    purged->setPreloadSize (4096, true);
    EXPECT_EQ (stored (purged->getPreloadBuffer()), ownDecode (*info, 0, 0, 4096));

    SharedPreloads::get().setKeptBytesLimit (previous);
}

// What one zone writes into its preload (a loop unrolled or crossfaded into
// it, a reversed read) it writes into storage of its own: the zone of the
// other instance keeps the decode as it was, and so does the register.
TEST (SharedPreloads, AZoneThatChangesItsPreloadLeavesTheSharedDecodeAlone)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Changed");
    ASSERT_TRUE (set.map.isValid());

    const auto first = mapTheSet (set);
    const auto second = mapTheSet (set);
    const auto own = ownDecode (*first, 0, 0, 4096);

    struct Case
    {
        const char* name;
        std::function<void (StreamingSamplerSound&)> change;
    };

    const Case cases[] = {
        { "loop crossfaded into the preload", [] (StreamingSamplerSound& s)
          {
              s.setLoopStart (2000);
              s.setLoopEnd (5000);
              s.setLoopCrossfade (1000);
              s.setLoopEnabled (true);
          } },
        { "loop unrolled into the preload", [] (StreamingSamplerSound& s)
          {
              s.setLoopStart (100);
              s.setLoopEnd (1100);
              s.setLoopEnabled (true);
          } },
        { "reversed", [] (StreamingSamplerSound& s) { s.setReversed (true); } },
    };

    for (const auto& c : cases)
    {
        StreamingSamplerSound::Ptr kept (new StreamingSamplerSound (first, 0, 0));
        kept->setPreloadSize (4096);
        const auto* keptData = kept->getPreloadBuffer().getInt16ReadPointer (0);

        StreamingSamplerSound::Ptr changed (new StreamingSamplerSound (second, 0, 0));
        changed->setPreloadSize (4096);
        ASSERT_EQ (changed->getPreloadBuffer().getInt16ReadPointer (0), keptData) << c.name;

        c.change (*changed);

        EXPECT_NE (changed->getPreloadBuffer().getInt16ReadPointer (0), keptData) << c.name;
        EXPECT_NE (stored (changed->getPreloadBuffer()), own) << c.name << ": the change shows in its own preload";
        EXPECT_EQ (kept->getPreloadBuffer().getInt16ReadPointer (0), keptData) << c.name;
        EXPECT_EQ (stored (kept->getPreloadBuffer()), own) << c.name;

        const auto registered = SharedPreloads::get().find (keyOf (*first, 0, 0, 4096));
        ASSERT_NE (registered, nullptr) << c.name;
        EXPECT_EQ (stored (*registered), own) << c.name;

        // Back to the plain zone: it views the decode again.
        StreamingSamplerSound::Ptr plain (new StreamingSamplerSound (second, 0, 0));
        plain->setPreloadSize (4096);
        EXPECT_EQ (plain->getPreloadBuffer().getInt16ReadPointer (0), keptData) << c.name;
    }
}

// A decode viewed by several sounds counts once summed over them (each its
// share), and whole again in the sound left with it; a sound's own copy
// counts whole.
TEST (SharedPreloads, ADecodeViewedBySeveralSoundsCountsOnceInTheirMemory)
{
    const auto folder = test::makeTemporaryFolder ("shared");
    const auto set = writeDynamicSet (folder, "Counted");
    ASSERT_TRUE (set.map.isValid());

    const auto first = mapTheSet (set);
    const auto second = mapTheSet (set);

    StreamingSamplerSound::Ptr a (new StreamingSamplerSound (first, 0, 0));
    a->setPreloadSize (4096);
    const auto alone = a->getMemoryUsage();
    EXPECT_EQ (alone, (juce::int64) 4096 * 2 * 2) << "4096 stereo 16-bit frames";

    StreamingSamplerSound::Ptr b (new StreamingSamplerSound (second, 0, 0));
    b->setPreloadSize (4096);
    StreamingSamplerSound::Ptr c (new StreamingSamplerSound (second, 0, 0));
    c->setPreloadSize (4096);
    ASSERT_EQ (b->getPreloadBuffer().getInt16ReadPointer (0), a->getPreloadBuffer().getInt16ReadPointer (0));
    ASSERT_EQ (c->getPreloadBuffer().getInt16ReadPointer (0), a->getPreloadBuffer().getInt16ReadPointer (0));

    EXPECT_NEAR ((double) (a->getMemoryUsage() + b->getMemoryUsage() + c->getMemoryUsage()), (double) alone, 8.0);
    EXPECT_LT (b->getMemoryUsage(), alone);

    // One of them takes a copy of its own: whole in it, the rest split.
    c->setReversed (true);
    EXPECT_EQ (c->getMemoryUsage(), alone);
    EXPECT_EQ (a->getMemoryUsage() + b->getMemoryUsage(), alone);

    b = nullptr;
    c = nullptr;
    EXPECT_EQ (a->getMemoryUsage(), alone) << "the last holder counts it whole";
}

// A library file replaced by another of the same size within the same
// millisecond (an installer renaming its new file over the old one, or a
// tool writing it again in place, the same inode, its time set back) is a
// different file: a map made after that decodes what the new file holds,
// while the sound of the old map keeps the old decode.
TEST (SharedPreloads, AMonolithReplacedAtTheSamePathIsDecodedAnew)
{
    // The old map's sound still playing, or let go before (its decode kept
    // for the process).
    const std::tuple<bool, bool> cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };

    for (const auto& [oldLetGo, inPlace] : cases)
    {
        SCOPED_TRACE (oldLetGo ? "the old decode kept" : "the old decode playing");
        SCOPED_TRACE (inPlace ? "written again in place" : "renamed over");
        const auto folder = test::makeTemporaryFolder ("shared");
        const auto set = writeDynamicSet (folder, "Replaced");
        ASSERT_TRUE (set.map.isValid());

        const auto before = mapTheSet (set);
        StreamingSamplerSound::Ptr old (new StreamingSamplerSound (before, 0, 0));
        old->setPreloadSize (4096);
        const auto oldDecode = ownDecode (*before, 0, 0, 4096);
        ASSERT_EQ (stored (old->getPreloadBuffer()), oldDecode);
        const auto* oldStorage = old->getPreloadBuffer().getInt16ReadPointer (0);

        if (oldLetGo)
        {
            old = nullptr;
            ASSERT_NE (SharedPreloads::get().find (keyOf (*before, 0, 0, 4096)), nullptr) << "kept";
        }

        // The same entries the other way round: the same size, other samples.
        const auto otherFolder = test::makeTemporaryFolder ("shared-new");
        const auto swapped = writeDynamicSet (otherFolder, "Replaced", 32, 31);
        ASSERT_TRUE (swapped.map.isValid());
        ASSERT_EQ (swapped.files[0].getSize(), set.files[0].getSize());

        const auto when = set.files[0].getLastModificationTime();

        if (inPlace)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (swapped.files[0].loadFileAsData (bytes));
            struct stat before {};
            ASSERT_EQ (::stat (set.files[0].getFullPathName().toRawUTF8(), &before), 0);
            auto* f = std::fopen (set.files[0].getFullPathName().toRawUTF8(), "r+b");
            ASSERT_NE (f, nullptr);
            const auto written = std::fwrite (bytes.getData(), 1, bytes.getSize(), f);
            ASSERT_EQ (std::fclose (f), 0);
            ASSERT_EQ (written, bytes.getSize());
            // Its times set back to the nanosecond: only the change time
            // tells.
            const struct timespec times[2] = { before.st_atim, before.st_mtim };
            ASSERT_EQ (::utimensat (AT_FDCWD, set.files[0].getFullPathName().toRawUTF8(), times, 0), 0);

            struct stat after {};
            ASSERT_EQ (::stat (set.files[0].getFullPathName().toRawUTF8(), &after), 0);
            ASSERT_EQ (after.st_ino, before.st_ino) << "the same inode";
            ASSERT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        else
        {
            ASSERT_TRUE (swapped.files[0].setLastModificationTime (when));
            ASSERT_EQ (std::rename (swapped.files[0].getFullPathName().toRawUTF8(), set.files[0].getFullPathName().toRawUTF8()), 0);
        }

        ASSERT_EQ (set.files[0].getLastModificationTime().toMilliseconds(), when.toMilliseconds());

        const auto after = mapTheSet (set);
        StreamingSamplerSound::Ptr fresh (new StreamingSamplerSound (after, 0, 0));
        fresh->setPreloadSize (4096);

        EXPECT_NE (fresh->getPreloadBuffer().getInt16ReadPointer (0), oldStorage);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (test::int16Values (fresh->getPreloadBuffer(), c, 0, 4096), test::slice (swapped.samples[0].mics[0][(size_t) c], 0, 4096)) << c;

        if (! oldLetGo)
        {
            EXPECT_EQ (stored (old->getPreloadBuffer()), oldDecode) << "the old map's sound keeps what it decoded";
        }
    }
}

} // namespace vantor
