/*
 * Checks ZCompressor from the outside: trees, strings, files and memory blocks go in, come back
 * through expand, and are compared with the originals or with what zstd itself reports about the
 * frame. The helpers in the unnamed namespace build repeatable inputs and read frame headers. The
 * typed tests run once per dictionary provider. The plain tests then cover failures, size limits,
 * empty input, buffer reuse, conversion without compression, and the decompression contexts that
 * compressors share across the process.
 */
#include "core/compression/ZCompressor.h"
#include "project/DictionaryProviders.h"
#include "tests/core/ResourceTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <zstd.h>

#include <random>

using namespace vantor;
using zstd::ZCompressor;

namespace
{

using PlainCompressor = ZCompressor<zstd::NoDictionaryProvider<void>>;

// Builds a new tree on each call, so two results are equivalent but not the same object; that is
// why round trips are compared with isEquivalentTo. The properties mix strings, a double, ints, a
// bool and an int64, which the tree's binary form stores with different type markers.
juce::ValueTree makeTree()
{
    juce::ValueTree root ("Processor");
    root.setProperty ("Type", "SynthChain", nullptr);
    root.setProperty ("ID", "Corvane", nullptr);
    root.setProperty ("Gain", 0.75, nullptr);
    root.setProperty ("VoiceLimit", 64, nullptr);
    root.setProperty ("Bypassed", false, nullptr);
    // The cast binds before the shift, so the value is 2^40 = 1099511627776. It does not fit 32
    // bits: a round trip that narrowed it would give 0.
    root.setProperty ("Big", (juce::int64) 1 << 40, nullptr);

    juce::ValueTree children ("ChildProcessors");
    for (int i = 0; i < 5; ++i)
    {
        juce::ValueTree child ("Processor");
        child.setProperty ("ID", "Sampler" + juce::String (i), nullptr);
        // The text grows with the index, from one "Sustain_" in child 0 to five in child 4, which
        // gives the compressor repetition to find.
        child.setProperty ("SampleMapID", juce::String::repeatedString ("Sustain_", i + 1), nullptr);
        children.appendChild (child, nullptr);
    }

    root.appendChild (children, nullptr);
    return root;
}

// The standard fixes mt19937's output for a seed, so the same size and seed give the same bytes on
// every platform. Each byte is the low 8 bits of one draw, which leaves zstd practically nothing
// to compress.
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    std::mt19937 rng (seed);
    juce::MemoryBlock mb (size);
    auto* d = static_cast<uint8_t*> (mb.getData());
    for (size_t i = 0; i < size; ++i)
        d[i] = (uint8_t) rng();
    return mb;
}

// Appends numbered lines until the length is reached, then cuts to exactly numChars, so the last
// line may end midway. The text is ASCII without line breaks: characters and UTF-8 bytes count the
// same.
juce::String makeText (int numChars)
{
    juce::String s;
    for (int i = 0; s.length() < numChars; ++i)
        s << "Line " << i << ": Content.addKnob(\"Knob" << i << "\", " << (i * 7) % 300 << ", 10); ";
    return s.substring (0, numChars);
}

struct FrameInfo
{
    unsigned long long contentSize;
    unsigned dictionaryId;
    bool hasChecksum;
};

// Reads the header without decompressing. Byte 4, right after the four-byte magic, is the frame
// header descriptor, and its bit 2 announces a checksum; the size test comes first so that a
// shorter block is not read past its end.
FrameInfo readFrame (const juce::MemoryBlock& frame)
{
    const auto* bytes = static_cast<const uint8_t*> (frame.getData());
    return { ZSTD_getFrameContentSize (frame.getData(), frame.getSize()),
             ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize()),
             frame.getSize() > 4 && (bytes[4] & 0x04) != 0 };
}

// The folder is created at the first call and then kept for the whole process. The typed tests use
// the same names for each of the five kinds, so a write has to replace what the kind before left
// there.
juce::File tempFile (const juce::String& name)
{
    static juce::File folder = vantor::test::makeTemporaryFolder ("zcompressor");
    return folder.getChildFile (name);
}

} // namespace

//==============================================================================
// Every compressor kind round-trips every data kind and writes bare frames
// that state their content size and their dictionary's id.

template <typename Provider, unsigned expectedId>
struct Kind
{
    using Compressor = ZCompressor<Provider>;
    // Id 0 means no dictionary: ZSTD_getDictID_fromFrame returns 0 for a frame that names none.
    static constexpr unsigned dictionaryId = expectedId;
};

// The fixture holds no state. Each typed test makes its own compressor from TypeParam, so no kind
// works with another's instance.
template <typename K>
class CompressorKinds : public ::testing::Test
{
};

using AllKinds = ::testing::Types<Kind<zstd::NoDictionaryProvider<void>, 0>,
                                  Kind<PresetDictionaryProvider, PresetDictionaryProvider::dictionaryId>,
                                  Kind<JavascriptDictionaryProvider, JavascriptDictionaryProvider::dictionaryId>,
                                  Kind<UserPresetDictionaryProvider, UserPresetDictionaryProvider::dictionaryId>,
                                  Kind<SampleMapDictionaryProvider, SampleMapDictionaryProvider::dictionaryId>>;
// Three typed tests over five kinds give fifteen runs. A further provider is covered by adding one
// Kind with its id to the list.
TYPED_TEST_SUITE (CompressorKinds, AllKinds);

TYPED_TEST (CompressorKinds, ValueTreesRoundTripThroughBlocksAndFiles)
{
    typename TypeParam::Compressor c;
    const auto tree = makeTree();

    juce::MemoryBlock frame;
    ASSERT_TRUE (c.compress (tree, frame).wasOk());

    // The tree's own stream is the reference: the content size stated in the frame must match it
    // exactly, so the compressor may not add a length or header to the payload.
    juce::MemoryOutputStream expectedPayload;
    tree.writeToStream (expectedPayload);

    const auto info = readFrame (frame);
    EXPECT_EQ (info.contentSize, expectedPayload.getDataSize());
    EXPECT_EQ (info.dictionaryId, TypeParam::dictionaryId);
    EXPECT_FALSE (info.hasChecksum);
    // The magic 0xFD2FB528 is stored little-endian, so its lowest byte comes first.
    EXPECT_EQ (static_cast<const uint8_t*> (frame.getData())[0], 0x28); // bare frame: zstd's magic first

    juce::ValueTree back;
    ASSERT_TRUE (c.expand (frame, back).wasOk());
    EXPECT_TRUE (back.isEquivalentTo (tree));

    const auto file = tempFile ("tree.dat");
    ASSERT_TRUE (c.compress (tree, file).wasOk());
    juce::ValueTree fromFile;
    ASSERT_TRUE (c.expand (file, fromFile).wasOk());
    EXPECT_TRUE (fromFile.isEquivalentTo (tree));
}

TYPED_TEST (CompressorKinds, StringsFilesAndBlocksRoundTrip)
{
    typename TypeParam::Compressor c;
    const auto text = makeText (2048);

    juce::MemoryBlock frame;
    ASSERT_TRUE (c.compress (text, frame).wasOk());
    // getNumBytesAsUTF8 leaves out the terminator but the payload includes it: 2048 characters
    // make a content size of 2049.
    EXPECT_EQ (readFrame (frame).contentSize, (unsigned long long) text.getNumBytesAsUTF8() + 1);

    juce::String back;
    ASSERT_TRUE (c.expand (frame, back).wasOk());
    EXPECT_EQ (back, text);

    // string -> file frame -> string
    const auto textFrame = tempFile ("text.zst");
    ASSERT_TRUE (c.compress (text, textFrame).wasOk());
    juce::String fromFile;
    ASSERT_TRUE (c.expand (textFrame, fromFile).wasOk());
    EXPECT_EQ (fromFile, text);

    // file -> block -> file, file -> file -> file
    const auto source = tempFile ("source.txt");
    // Written without a terminating zero, so this payload is one byte shorter than that of the
    // string. JUCE can rewrite line endings when it writes text; this text has none, so the file
    // holds exactly its characters.
    source.replaceWithText (text);
    juce::MemoryBlock fileFrame;
    ASSERT_TRUE (c.compress (source, fileFrame).wasOk());
    // Nothing in the test creates the folders copy/of, so the expansion has to make the missing
    // parents itself.
    const auto copy = tempFile ("copy/of/source.txt");
    ASSERT_TRUE (c.expand (fileFrame, copy).wasOk());
    EXPECT_EQ (copy.loadFileAsString(), text);

    const auto frameFile = tempFile ("source.zst");
    ASSERT_TRUE (c.compress (source, frameFile).wasOk());
    const auto copy2 = tempFile ("copy2.txt");
    ASSERT_TRUE (c.expand (frameFile, copy2).wasOk());
    EXPECT_EQ (copy2.loadFileAsString(), text);

    // block -> block, and in place
    const auto block = randomBytes (3000, 7);
    juce::MemoryBlock blockFrame, blockBack;
    ASSERT_TRUE (c.compress (block, blockFrame).wasOk());
    ASSERT_TRUE (c.expand (blockFrame, blockBack).wasOk());
    EXPECT_EQ (blockBack, block);

    auto inplace = block;
    ASSERT_TRUE (c.compressInplace (inplace).wasOk());
    // Compressing the same bytes twice with one compressor must give the same frame, so the
    // in-place form can be compared byte for byte with the two-block form.
    EXPECT_EQ (inplace, blockFrame);
    ASSERT_TRUE (c.expandInplace (inplace).wasOk());
    EXPECT_EQ (inplace, block);
}

TYPED_TEST (CompressorKinds, IncompressibleDataCompressesToZstdsOwnFrame)
{
    // The output buffer is sized by zstd's bound, so data that grows still
    // fits; the frame equals the one zstd writes on its own.
    typename TypeParam::Compressor c;

    // The sizes cover two header forms: zstd writes the content size of 256 and 300 in two bytes,
    // that of 100000 in four.
    for (size_t size : { (size_t) 256, (size_t) 300, (size_t) 100000 })
    {
        const auto data = randomBytes (size, (unsigned) size);
        juce::MemoryBlock frame;
        ASSERT_TRUE (c.compress (data, frame).wasOk()) << size;
        // Random bytes end up stored as they are, and the frame and block headers come on top, so
        // the frame must be larger than its input.
        EXPECT_GT (frame.getSize(), size);

        juce::MemoryBlock back;
        ASSERT_TRUE (c.expand (frame, back).wasOk());
        EXPECT_EQ (back, data);

        // ZSTD_compress knows no dictionary, and a frame made with one names its id in the header,
        // so only the plain kind can match the reference.
        if (TypeParam::dictionaryId == 0)
        {
            juce::MemoryBlock reference (ZSTD_compressBound (size));
            const auto n = ZSTD_compress (reference.getData(), reference.getSize(), data.getData(), size, 19);
            ASSERT_FALSE (ZSTD_isError (n));
            // MemoryBlock's comparison includes the size, so the reference is cut from the
            // worst-case bound to the bytes actually written.
            reference.setSize (n);
            EXPECT_EQ (frame, reference);
        }
    }
}

//==============================================================================
TEST (ZCompressor, DictionaryFramesNeedTheirDictionary)
{
    ZCompressor<PresetDictionaryProvider> preset;
    PlainCompressor plain;
    ZCompressor<JavascriptDictionaryProvider> script;

    juce::MemoryBlock frame;
    ASSERT_TRUE (preset.compress (makeTree(), frame).wasOk());

    // The same target passes through all three calls. It must still be invalid after the two
    // refusals, so the tree it holds at the end can only come from the matching compressor.
    juce::ValueTree target;
    EXPECT_EQ (plain.expand (frame, target).getErrorMessage(), "Dictionary mismatch");
    EXPECT_EQ (script.expand (frame, target).getErrorMessage(), "Dictionary mismatch");
    EXPECT_FALSE (target.isValid());
    EXPECT_TRUE (preset.expand (frame, target).wasOk());
}

// Compressors hand their decompression context on to later ones (of any
// kind): what one frame or a failed expansion left in it never reaches the
// next expansion, a dictionary included, also with more compressors living
// at once than spare contexts are kept.
TEST (ZCompressor, DecompressionContextsHandedOnCarryNothingOver)
{
    juce::MemoryBlock presetFrame, plainFrame;
    ASSERT_TRUE (ZCompressor<PresetDictionaryProvider>().compress (makeTree(), presetFrame).wasOk());
    ASSERT_TRUE (PlainCompressor().compress (makeTree(), plainFrame).wasOk());

    // The frames carry no checksum, so changed bytes can decode to other content without an error.
    // That is why the result of expanding this copy is not checked below; what counts is the state
    // it leaves behind.
    auto damaged = plainFrame;
    static_cast<char*> (damaged.getData())[damaged.getSize() / 2] ^= 0x5a;
    static_cast<char*> (damaged.getData())[damaged.getSize() - 3] ^= 0x33;

    // From the second round on, the preset compressor starts after the previous round's plain ones
    // were destroyed, so contexts also pass from plain to preset.
    for (int round = 0; round < 3; ++round)
    {
        {
            ZCompressor<PresetDictionaryProvider> preset;
            juce::ValueTree t;
            ASSERT_TRUE (preset.expand (presetFrame, t).wasOk()) << round;
            EXPECT_TRUE (t.isEquivalentTo (makeTree())) << round;
        }

        {
            // The preset compressor is gone by now, so its context may be the one used here. If
            // the dictionary were still loaded in it, this expansion would succeed instead of
            // reporting the mismatch.
            PlainCompressor plain;
            juce::ValueTree t;
            EXPECT_EQ (plain.expand (presetFrame, t).getErrorMessage(), "Dictionary mismatch") << round;
            plain.expand (damaged, t); // stops inside the frame, or reads other bytes
        }

        // Holds the compressors until the end of the round, so none of them can give its context
        // back while the later ones expand.
        std::vector<std::unique_ptr<PlainCompressor>> many;

        for (int i = 0; i < zstd::detail::maxSpareDecompressionContexts + 3; ++i)
        {
            many.push_back (std::make_unique<PlainCompressor>());
            juce::ValueTree t;
            ASSERT_TRUE (many.back()->expand (plainFrame, t).wasOk()) << round << " " << i;
            EXPECT_TRUE (t.isEquivalentTo (makeTree())) << round << " " << i;
        }
    }
}

// Compressors made and deleted on several threads at once take and give
// back the process's spare decompression contexts: no context serves two
// expansions at once (each thread expands a tree of its own, with and
// without a dictionary, and must get exactly it back).
TEST (ZCompressorThreads, SpareContextsServeOneThreadAtATime)
{
    constexpr int numThreads = 4;
    constexpr int rounds = 100;

    // One thread's tree and its two frames. All of it is filled before the threads start and only
    // read afterwards, so it needs no lock.
    struct Material
    {
        juce::ValueTree tree;
        juce::MemoryBlock plainFrame, presetFrame;
    };

    std::vector<Material> material ((size_t) numThreads);

    for (int k = 0; k < numThreads; ++k)
    {
        auto& m = material[(size_t) k];
        m.tree = makeTree();
        m.tree.setProperty ("Thread", k, nullptr);
        // Makes each tree recognisable by content and length: thread 2 gets the digit 2 repeated
        // 200 + 50 * 2 = 300 times. Output mixed up between threads would fail the comparison.
        m.tree.setProperty ("Text", juce::String::repeatedString (juce::String (k), 200 + 50 * k), nullptr);
        ASSERT_TRUE (PlainCompressor().compress (m.tree, m.plainFrame).wasOk());
        ASSERT_TRUE (ZCompressor<PresetDictionaryProvider>().compress (m.tree, m.presetFrame).wasOk());
    }

    test::StartGate gate;
    // The workers only count, and the test's own thread checks the counts at the end. An ASSERT
    // inside a worker would merely leave its lambda, and finished would never reach numThreads.
    std::atomic<int> finished { 0 }, wrong { 0 };
    std::vector<std::thread> threads;

    for (int k = 0; k < numThreads; ++k)
    {
        // k is captured by value because the loop goes on changing it. The rest is captured by
        // reference and has to outlive the threads, which the joins at the end ensure.
        threads.emplace_back ([&, k]
        {
            const auto& m = material[(size_t) k];
            gate.arriveAndWait();

            for (int r = 0; r < rounds; ++r)
            {
                juce::ValueTree a, b;
                bool ok;

                // Neighbouring threads take opposite branches in the same round. Here the preset
                // compressor is made only after the plain one has expanded, though both
                // temporaries live to the end of the statement; in the other branch both exist
                // before either expands, and the preset goes first.
                if ((r + k) % 2 == 0)
                {
                    ok = PlainCompressor().expand (m.plainFrame, a).wasOk()
                         && ZCompressor<PresetDictionaryProvider>().expand (m.presetFrame, b).wasOk();
                }
                else
                {
                    ZCompressor<PresetDictionaryProvider> preset;
                    PlainCompressor plain;
                    ok = preset.expand (m.presetFrame, b).wasOk() && plain.expand (m.plainFrame, a).wasOk();
                }

                if (! ok || ! a.isEquivalentTo (m.tree) || ! b.isEquivalentTo (m.tree))
                    wrong.fetch_add (1);
            }

            finished.fetch_add (1);
        });
    }

    // An EXPECT, not an ASSERT: returning here would destroy joinable threads, which terminates
    // the process before the failure is reported.
    EXPECT_TRUE (gate.openWhenArrived (numThreads)) << "the workers did not all start";

    if (! test::waitFor ([&] { return finished.load() == numThreads; }, 60000))
    {
        // Stuck in an expansion: the process ends with the failure.
        for (auto& t : threads)
            t.detach();

        FAIL() << "the workers did not finish their expansions";
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

// Runs each bad input through three entry points: expand into a second block, expandInplace and
// decompressBlock. The first two must leave their block as it was.
TEST (ZCompressor, ExpansionFailuresNameTheirCause)
{
    PlainCompressor c;

    juce::MemoryBlock textFrame;
    ASSERT_TRUE (c.compress (makeText (5000), textFrame).wasOk());

    // This block and the shortened one keep an intact header, so the content size can still be
    // read and the error has to come from the decompression itself.
    auto withTrailingByte = textFrame;
    withTrailingByte.append ("", 1);

    auto cutShort = textFrame;
    cutShort.setSize (textFrame.getSize() - 5);

    // A frame without content size, as streams write them.
    juce::MemoryBlock streamed (ZSTD_compressBound (100));
    {
        auto* cctx = ZSTD_createCCtx();
        ZSTD_outBuffer out { streamed.getData(), streamed.getSize(), 0 };
        const char text[] = "stream without a stated size";
        // sizeof counts the terminating zero, so the input is 29 bytes, well within the bound
        // taken for 100.
        ZSTD_inBuffer in { text, sizeof (text), 0 };
        // The flush has to come first: it writes the header while the total is still unknown. If
        // the first call were ZSTD_e_end, zstd would know the whole input and state its size.
        ZSTD_compressStream2 (cctx, &out, &in, ZSTD_e_flush);
        ZSTD_compressStream2 (cctx, &out, &in, ZSTD_e_end);
        streamed.setSize (out.pos);
        ZSTD_freeCCtx (cctx);
    }

    // Damage inside the compressed block of a frame that holds repetitive text.
    auto damaged = textFrame;
    // Leaves the first 20 bytes alone, so the frame and block headers stay readable and decoding
    // gets as far as the block's content. XOR with a nonzero value changes every byte it touches:
    // 20, 23, 26 and so on.
    for (size_t i = 20; i < damaged.getSize() - 4; i += 3)
        damaged[i] = (char) (damaged[i] ^ 0x5a);

    // The first three inputs fail when the content size is looked up. The others pass that step
    // and fail in zstd, whose error names are the expected texts.
    const struct
    {
        const char* name;
        juce::MemoryBlock input;
        const char* error;
    } cases[] = {
        { "not a frame", juce::MemoryBlock ("hello world, no zstd here", 25), "Can't resolve content size" },
        { "empty", juce::MemoryBlock(), "Can't resolve content size" },
        { "no content size", streamed, "Can't resolve content size" },
        { "byte after the frame", withTrailingByte, "Src size is incorrect" },
        { "frame cut short", cutShort, "Src size is incorrect" },
        { "damaged block", damaged, "Corrupted block detected" },
    };

    for (const auto& tc : cases)
    {
        // Starts with known content, so a partial write or a resize during a failed expansion
        // would show.
        juce::MemoryBlock target ("untouched", 9);
        const auto result = c.expand (tc.input, target);
        EXPECT_EQ (result.getErrorMessage(), tc.error) << tc.name;
        EXPECT_EQ (target, juce::MemoryBlock ("untouched", 9)) << tc.name;

        auto block = tc.input;
        EXPECT_TRUE (c.expandInplace (block).failed()) << tc.name;
        EXPECT_EQ (block.toBase64Encoding(), tc.input.toBase64Encoding()) << tc.name;

        // decompressBlock returns the block itself and has no Result to carry an error, so it
        // throws the message.
        EXPECT_THROW (c.decompressBlock (tc.input), juce::String) << tc.name;
    }

    // The compressor stays usable after failures.
    juce::String back;
    // The same compressor has by now failed 18 times: six inputs through three entry points.
    EXPECT_TRUE (c.expand (textFrame, back).wasOk());
}

TEST (ZCompressor, StatedContentSizeIsBounded)
{
    // Frame header with an 8-byte content size field and a single raw block
    // of one byte: the size stated is refused before anything is allocated.
    auto frameStating = [] (juce::uint64 size)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) 0xFD2FB528);
        out.writeByte ((char) 0xE0); // 8-byte content size, single segment
        out.writeInt64 ((juce::int64) size);
        // The three bytes are a little-endian block header: 0x09 is binary 1001, so bit 0 marks
        // the last block, bits 1 and 2 give type 0 (raw), and 9 >> 3 = 1 is the block's size.
        out.writeByte (0x09); out.writeByte (0); out.writeByte (0); // last raw block of 1 byte
        out.writeByte ('x');
        return out.getMemoryBlock();
    };

    PlainCompressor c;

    // The last value is the smallest one that must be refused. 2^29 is in the list too, so the
    // limit has to stay below 512 MiB.
    for (auto size : { (juce::uint64) 1 << 40, (juce::uint64) 1 << 29, zstd::maxExpandedSize + 1 })
    {
        juce::MemoryBlock target;
        EXPECT_EQ (c.expand (frameStating (size), target).getErrorMessage(), "Content size out of range") << size;
    }

    // A stated size of 1 is the real one.
    juce::MemoryBlock target;
    // Differs from the refused frames only in the size field, which shows that the rest of the
    // hand-made frame is valid and the refusals come from the size alone.
    ASSERT_TRUE (c.expand (frameStating (1), target).wasOk());
    EXPECT_EQ (target, juce::MemoryBlock ("x", 1));
}

TEST (ZCompressor, EmptyAndInvalidSources)
{
    PlainCompressor c;

    // An empty block gives a frame of content size 0, which expands to an
    // empty block and, into a file, deletes that file.
    juce::MemoryBlock frame;
    ASSERT_TRUE (c.compress (juce::MemoryBlock(), frame).wasOk());
    EXPECT_EQ (readFrame (frame).contentSize, 0u);

    // Filled beforehand, so an expansion that succeeded without touching its target would be
    // noticed.
    juce::MemoryBlock back ("old", 3);
    ASSERT_TRUE (c.expand (frame, back).wasOk());
    EXPECT_EQ (back.getSize(), 0u);

    const auto file = tempFile ("to-be-deleted.txt");
    file.replaceWithText ("content");
    ASSERT_TRUE (c.expand (frame, file).wasOk());
    EXPECT_FALSE (file.exists());

    // An empty string compresses (one zero byte) but does not expand into a
    // string; an invalid tree likewise.
    juce::MemoryBlock emptyString;
    ASSERT_TRUE (c.compress (juce::String(), emptyString).wasOk());
    EXPECT_EQ (readFrame (emptyString).contentSize, 1u);
    juce::String text ("kept");
    EXPECT_EQ (c.expand (emptyString, text).getErrorMessage(), "Creation from memory failed");
    EXPECT_EQ (text, "kept");

    juce::MemoryBlock invalidTree;
    ASSERT_TRUE (c.compress (juce::ValueTree(), invalidTree).wasOk());
    juce::ValueTree tree;
    EXPECT_EQ (c.expand (invalidTree, tree).getErrorMessage(), "Creation from memory failed");
    EXPECT_FALSE (tree.isValid());

    // A file that does not exist compresses to an empty payload.
    juce::MemoryBlock missing;
    // Relies on no test creating a file of this name in the shared folder. The compression
    // succeeds, so the frame alone cannot tell a missing file from an empty one.
    ASSERT_TRUE (c.compress (tempFile ("does-not-exist"), missing).wasOk());
    EXPECT_EQ (readFrame (missing).contentSize, 0u);

    // A string source is a frame followed by a zero byte: refused.
    juce::String asText (static_cast<const char*> (frame.getData()), frame.getSize());
    juce::MemoryBlock target;
    EXPECT_TRUE (c.expand (asText, target).failed());
}

// The order matters: the large frame is expanded first, so that the small one meets a work buffer
// and a target that both held far more than its 4 bytes.
TEST (ZCompressor, ReusedWorkBufferNeverLeaksEarlierContent)
{
    PlainCompressor c;

    juce::MemoryBlock large, small;
    ASSERT_TRUE (c.compress (randomBytes (200000, 1), large).wasOk());
    ASSERT_TRUE (c.compress (juce::MemoryBlock ("tiny", 4), small).wasOk());

    // Starts at 5000 bytes of other content: the first expansion has to grow the target to 200000,
    // the second to shrink it to 4.
    juce::MemoryBlock target = randomBytes (5000, 3);
    ASSERT_TRUE (c.expand (large, target).wasOk());
    EXPECT_EQ (target.getSize(), 200000u);

    ASSERT_TRUE (c.expand (small, target).wasOk());
    EXPECT_EQ (target, juce::MemoryBlock ("tiny", 4));

    EXPECT_EQ (c.decompressBlock (small), juce::MemoryBlock ("tiny", 4));
}

TEST (ZCompressor, DamagedTreeBytesInsideAValidFrameAreRefused)
{
    // A valid frame whose payload claims 2^31 - 1 children: the tree reader
    // refuses it instead of reserving the space.
    juce::MemoryOutputStream payload;
    payload.writeString ("PoolData");
    payload.writeCompressedInt (0);
    payload.writeCompressedInt (0x7fffffff);

    PlainCompressor c;
    juce::MemoryBlock frame;
    // The payload is compressed as a plain block, so zstd expands it without complaint and the
    // failure can only come from reading the tree.
    ASSERT_TRUE (c.compress (payload.getMemoryBlock(), frame).wasOk());

    juce::ValueTree tree;
    EXPECT_EQ (c.expand (frame, tree).getErrorMessage(), "Creation from memory failed");
}

TEST (ZCompressor, ConvertChangesKindsWithoutCompression)
{
    const auto tree = makeTree();
    const auto file = tempFile ("converted.bin");

    ASSERT_TRUE (PlainCompressor::convert (tree, file).wasOk());
    juce::ValueTree back;
    ASSERT_TRUE (PlainCompressor::convert (file, back).wasOk());
    EXPECT_TRUE (back.isEquivalentTo (tree));

    // A string becomes its UTF-8 bytes and one zero byte.
    const auto textFile = tempFile ("converted.txt");
    ASSERT_TRUE (PlainCompressor::convert (juce::String (L"Gr\u00fc\u00dfe"), textFile).wasOk());
    juce::MemoryBlock bytes;
    textFile.loadFileAsData (bytes);
    // The literal is split because e is a hex digit and would otherwise be read as part of \x9f.
    // The umlaut and the sharp s take two bytes each, so the count is 1 + 1 + 2 + 2 + 1 + 1 = 8,
    // the written zero included.
    EXPECT_EQ (bytes, juce::MemoryBlock ("Gr\xc3\xbc\xc3\x9f" "e\0", 8));
    juce::String text;
    ASSERT_TRUE (PlainCompressor::convert (textFile, text).wasOk());
    EXPECT_EQ (text, juce::String (L"Gr\u00fc\u00dfe"));

    // Same kinds are assigned: a file's path, a shared tree.
    juce::File other;
    // Only the path is assigned; the file's content is neither read nor copied.
    ASSERT_TRUE (PlainCompressor::convert (textFile, other).wasOk());
    EXPECT_EQ (other, textFile);
    juce::ValueTree shared;
    ASSERT_TRUE (PlainCompressor::convert (tree, shared).wasOk());
    // ValueTree's == asks whether both refer to the same underlying object, so a copy with equal
    // content would fail here.
    EXPECT_EQ (shared, tree);

    juce::String target;
    EXPECT_EQ (PlainCompressor::convert (tree, target).getErrorMessage(), "Can't use String as target for Value");
}
