/*
 * Runs small container networks over blocks and checks what the children receive: chunk lengths,
 * event times, prepared block sizes, single frames or resampled signals. The usual network puts
 * the container under test between a root chain and the log "c", which records its prepare and
 * process calls as a child sees them. A network has to be prepared before it processes, and the
 * log keeps growing from block to block, so tests clear it or compare counts taken before. A
 * change made between blocks prepares the children at once, while one sent from inside a block
 * leaves the preparation pending until the message loop is pumped.
 */
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/BlockContainers.h"
#include "nodes/containers/CloneNode.h"
#include "frontend/events/VantorEventBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

namespace
{
// root chain > the container "box" > log "c", prepared.
struct LoggedContainer : public ContainerNetwork
{
    explicit LoggedContainer (const juce::String& type, int blockSize = 512, int numChannels = 2)
        : ContainerNetwork (node ("root", "container.chain", { node ("box", "container." + type, { logNode ("c") }) }))
    {
        // Prepared in the constructor, so the log already has an entry when a test calls
        // prepares.back() as its first step; on an empty vector that call would be undefined.
        prepare (44100.0, blockSize, numChannels);
    }
};

std::vector<int> chunkLengths (const ProbeLog& log)
{
    // One length for each logged block, in the order they were processed. The log is not cleared
    // here, so after two processed blocks the result holds the chunks of both unless the test
    // cleared the log in between.
    std::vector<int> lengths;

    for (const auto& b : log.blocks)
        lengths.push_back (b.numSamples);

    return lengths;
}

// A sine of the given period in samples on every channel.
void fillSine (TestBlock& block, double period, int start = 0)
{
    // The start shifts the phase, so a long sine can be split over blocks: a block of 256 filled
    // from 0 and a second one filled from 256 join without a jump.
    for (int c = 0; c < block.buffer.getNumChannels(); ++c)
        for (int i = 0; i < block.buffer.getNumSamples(); ++i)
            block.buffer.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * (start + i) / period));
}

// A clone container "clone" of two containers of the type: "box1" over the
// log "c1", "box2" over the log "c".
juce::ValueTree twoClonesOf (const juce::String& type)
{
    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (ids::Nodes);
    cloneNodes.appendChild (node ("box1", "container." + type, { logNode ("c1") }), nullptr);
    // The log "c" sits in the second clone because that is the one a count of 1 bypasses; the
    // first clone stays active at either count.
    cloneNodes.appendChild (node ("box2", "container." + type, { logNode ("c") }), nullptr);
    clones.appendChild (cloneNodes, nullptr);
    return clones;
}
} // namespace

TEST (BlockContainers, ChunksCarryTheEventsInsideThemWithChunkRelativeTimestamps)
{
    struct Chunk
    {
        int length;
        std::vector<int> timestamps;
    };

    struct Case
    {
        const char* type;
        int numSamples;
        std::vector<int> events;
        std::vector<Chunk> chunks;
    };

    // 100 samples in pieces of 8: 12 * 8 = 96, and a last, shorter piece takes the remaining 4.
    std::vector<Chunk> twelveOfEightAndFour (12, Chunk { 8, {} });
    twelveOfEightAndFour.push_back ({ 4, {} });

    // The expected time is the event's time minus the start of its chunk: 20 in chunks of 16 lies
    // in the second one, at 20 - 16 = 4, and 260 in chunks of 256 becomes 4. An event exactly on a
    // border belongs to the chunk that starts there, as 16 and 64 show with a time of 0.
    const std::vector<Case> cases {
        { "fix8_block", 100, {}, twelveOfEightAndFour },
        { "fix16_block", 64, { 20 }, { { 16, {} }, { 16, { 4 } }, { 16, {} }, { 16, {} } } },
        // Events at or after the block's end reach no chunk.
        { "fix16_block", 64, { 3, 15, 16, 64, 70 }, { { 16, { 3, 15 } }, { 16, { 0 } }, { 16, {} }, { 16, {} } } },
        { "fix32_block", 32, { 31 }, { { 32, { 31 } } } },
        // Shorter than N: whole, with all its events.
        { "fix32_block", 31, { 5, 40 }, { { 31, { 5, 40 } } } },
        { "fix256_block", 300, { 260 }, { { 256, {} }, { 44, { 4 } } } },
        { "fix_blockx", 100, { 70 }, { { 64, {} }, { 36, { 6 } } } },
        { "fix_blockx", 32, { 3 }, { { 32, { 3 } } } },
        { "dynamic_blocksize", 100, { 63, 64 }, { { 64, { 63 } }, { 36, { 0 } } } },
    };

    for (const auto& c : cases)
    {
        LoggedContainer net (c.type);
        std::vector<vantor::VantorEvent> events;

        for (auto t : c.events)
            events.push_back (noteAt (t));

        TestBlock block (2, c.numSamples);
        block.setEvents (events);
        net->process (block.data);

        const auto& blocks = net.log ("c").blocks;
        // Has to stop the test on a mismatch, since the loop below uses the index of a logged
        // block for the expected chunks as well and would read past their end.
        ASSERT_EQ (blocks.size(), c.chunks.size()) << c.type << " on " << c.numSamples;

        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ (blocks[i].numSamples, c.chunks[i].length) << c.type << " chunk " << i;
            EXPECT_EQ (blocks[i].timestamps, c.chunks[i].timestamps) << c.type << " chunk " << i;
            EXPECT_EQ (blocks[i].numChannels, 2) << c.type;
        }

        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ (events[i].getTimestamp(), c.events[i]) << c.type << ": restored after the block";
    }
}

TEST (BlockContainers, AChunkKeepsTheUpperBitsOfAnEventsTimeWord)
{
    LoggedContainer net ("fix16_block");
    std::vector<vantor::VantorEvent> events { noteAt (20) };
    events[0].setArtificial();

    TestBlock block (2, 64);
    block.setEvents (events);
    net->process (block.data);

    // Chunk index 1 covers the samples 16 to 31, which holds the event at 20.
    const auto& b = net.log ("c").blocks.at (1);
    EXPECT_EQ (b.timestamps, std::vector<int> { 4 });
    EXPECT_EQ (b.artificial, std::vector<bool> { true }) << "the flag is kept inside the chunk";
    EXPECT_EQ (events[0].getTimestamp(), 20);
    EXPECT_TRUE (events[0].isArtificial()) << "and after it";

    // Every bit above the low 28 (stored timestamp bits 28 and 29, the
    // ignored and the artificial flag), in each container that chunks.
    for (const auto* type : { "fix16_block", "fix_blockx", "dynamic_blocksize" })
    {
        LoggedContainer chunked (type);
        auto e = noteAt (0);
        // Sets bits 28 and 29 on top of 70. getTimestamp still returns 70, so a container that
        // saved and restored the time by that value alone would lose the two upper bits.
        e.setTimestamp (0x30000000 + 70);
        e.ignoreEvent (true);
        e.setArtificial();
        ASSERT_EQ (e.getTimestamp(), 70);
        const auto before = e;
        auto inside = e;
        // The same offset fits all three types: with pieces of 16 the fifth chunk starts at 64,
        // with pieces of 64 the second one does, so the event is at 70 - 64 = 6 in each.
        inside.setLowTimestamp (70 - 64);

        std::vector<vantor::VantorEvent> upper { e };
        TestBlock hundred (2, 100);
        hundred.setEvents (upper);
        chunked->process (hundred.data);

        const auto& blocks = chunked.log ("c").blocks;
        // The index of the chunk with the event differs between the types, so it is looked up by
        // its events. No other chunk may hold one, but this search stops at the first.
        const auto holder = std::find_if (blocks.begin(), blocks.end(), [] (const auto& x) { return ! x.events.empty(); });
        ASSERT_NE (holder, blocks.end()) << type;
        ASSERT_EQ (holder->events.size(), 1u) << type;
        EXPECT_TRUE (holder->events[0] == inside) << type << ": the upper bits inside the chunk";
        EXPECT_TRUE (upper[0] == before) << type << ": the whole time word after the block";
    }
}

TEST (BlockContainers, FixBlockXReadsItsBlockSizeText)
{
    struct Case
    {
        const char* text;
        int chunk;
    };

    // The texts that end at 64 are 48 (between two allowed sizes), 4, 512 and 1024 (outside 8 to
    // 256), texts without a number, and a number too large for an int. None of them is rounded or
    // limited to the nearest size: 512 gives 64 and not 256.
    for (const auto& c : std::vector<Case> { { "128", 128 }, { "8", 8 }, { "256", 256 }, { "48", 64 }, { "4", 64 },
                                             { "abc", 64 }, { "", 64 }, { "1024", 64 }, { "512", 64 },
                                             { "99999999999999", 64 } })
    {
        LoggedContainer net ("fix_blockx");
        auto& box = net.container<FixedBlockXNode> ("box");
        ASSERT_EQ (box.getChunkSize(), 64);
        // Counted because a text that leaves the chunk size at 64 has to prepare the children as
        // well, and comparing the size alone would not show that.
        const auto preparesBefore = net.log ("c").prepares.size();

        box.setPropertyValue ("BlockSize", juce::String (c.text));

        EXPECT_EQ (box.getChunkSize(), c.chunk) << c.text;
        EXPECT_EQ (box.getBlockSizeText(), juce::String (c.text)) << "the text stays as it is";

        // Prepared again at once, the children with the new piece size.
        ASSERT_GT (net.log ("c").prepares.size(), preparesBefore) << c.text;
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, c.chunk) << c.text;

        TestBlock block (2, 512);
        net->process (block.data);
        // The division leaves no remainder, as each expected size is a power of two up to 256: 512
        // / 8 gives 64 chunks, 512 / 256 gives 2.
        EXPECT_EQ (net.log ("c").blocks.size(), (size_t) (512 / c.chunk)) << c.text;
        EXPECT_EQ (net.log ("c").blocks.front().numSamples, c.chunk) << c.text;
    }

    // A stored text is read when the container is built.
    auto tree = node ("box", "container.fix_blockx", { logNode ("c") });
    juce::ValueTree property (ids::Property);
    property.setProperty (ids::ID, "BlockSize", nullptr);
    property.setProperty (ids::Value, "32", nullptr);
    // The property has to be in the tree before the network is built from it, since this part
    // checks the reading at construction and makes no later property change. The Properties child
    // is created if the node has none yet.
    tree.getOrCreateChildWithName (ids::Properties, nullptr).appendChild (property, nullptr);
    ContainerNetwork stored (node ("root", "container.chain", { tree }));
    stored.prepare (44100.0, 512, 2);
    EXPECT_EQ (stored.log ("c").prepares.back().blockSize, 32);
}

TEST (BlockContainers, TheFixBlockXComponentSelectsTheStoredBlockSize)
{
    LoggedContainer net ("fix_blockx");
    auto& box = net.container<FixedBlockXNode> ("box");
    // The caller owns the returned component, so it is held here until the end of the test; the
    // cast below only looks at it.
    std::unique_ptr<juce::Component> c (box.createExtraComponent());
    auto* component = dynamic_cast<FixBlockXComponent*> (c.get());
    ASSERT_NE (component, nullptr);

    EXPECT_EQ (component->getWidth(), 148);
    EXPECT_EQ (component->getHeight(), 32);

    auto& combo = component->getComboBox();
    juce::StringArray items;

    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));

    EXPECT_EQ (items, juce::StringArray ({ "8", "16", "32", "64", "128", "256" }));
    // The combo may receive its text through the message loop, so the loop is pumped until the
    // text shows up instead of being compared right away.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return combo.getText() == "64"; })) << combo.getText();

    box.setPropertyValue ("BlockSize", "128");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return combo.getText() == "128"; })) << combo.getText();

    // A choice in the box writes the text, and the container follows.
    combo.setSelectedId (2, juce::sendNotificationSync);
    // Id 2 is the second entry, "16": item ids start at 1, because 0 stands for no selection in a
    // JUCE combo box. The synchronous notification lets the container be checked without pumping.
    EXPECT_EQ (box.getBlockSizeText(), "16");
    EXPECT_EQ (box.getChunkSize(), 16);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 16);
}

TEST (BlockContainers, DynamicBlockSizeFollowsItsParameter)
{
    LoggedContainer net ("dynamic_blocksize");
    auto& box = net.container<DynamicBlockSizeNode> ("box");
    auto* p = box.getParameterFromName ("BlockSize");
    ASSERT_NE (p, nullptr);
    // The parameter holds an index into these names and not a size. Index 0 is 1 sample, and from
    // 1 on the size is 4 * 2^index, so 3 gives 32, 4 gives 64 and 7 gives 512.
    EXPECT_EQ (p->valueNames, juce::StringArray ({ "1", "8", "16", "32", "64", "128", "256", "512" }));
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 64) << "the default, 4";

    // 3 ("32"): 16 chunks of a 512-sample block.
    p->setValueSync (3.0);
    EXPECT_EQ (box.getAppliedBlockSize(), 32);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 32);
    TestBlock block (2, 512);
    net->process (block.data);
    EXPECT_EQ (chunkLengths (net.log ("c")), std::vector<int> (16, 32));

    // Indexes outside 0 ... 7 and values that are no number change nothing.
    for (auto v : { 8.0, -1.0, 7.6, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        const auto prepares = net.log ("c").prepares.size();
        // Set on the node directly, so that no range of the parameter can limit the value first.
        // 7.6 is below 8 but rounds to it, one past the last index, and is refused like 8 itself.
        box.setBlockSize (v);
        // The chosen size is the one last asked for, the applied size the one the children were
        // prepared with. They agree here because the change was made outside of processing; a
        // later test shows them apart.
        EXPECT_EQ (box.getChosenBlockSize(), 32) << v;
        EXPECT_EQ (box.getAppliedBlockSize(), 32) << v;
        EXPECT_EQ (net.log ("c").prepares.size(), prepares) << v;
    }

    // Halves round to even: 2.5 is 16, 3.5 is 64 (before a preparation,
    // which would send the parameter's own value again).
    {
        ContainerNetwork unprepared (node ("root", "container.chain", { node ("box", "container.dynamic_blocksize") }));
        auto& d = unprepared.container<DynamicBlockSizeNode> ("box");
        d.setBlockSize (2.5);
        EXPECT_EQ (d.getChosenBlockSize(), 16);
        d.setBlockSize (3.5);
        EXPECT_EQ (d.getChosenBlockSize(), 64);
        // Rounds to index 0 and so to a size of 1, the lowest value that is still accepted.
        d.setBlockSize (0.49);
        EXPECT_EQ (d.getChosenBlockSize(), 1);
    }

    // 0: sample by sample, the children prepared with 1 and fed frames.
    p->setValueSync (0.0);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1);
    // The 16 chunks of the block above are still in the log and would fail the check for no blocks
    // below.
    net.log ("c").blocks.clear();
    TestBlock frames (2, 100);
    net->process (frames.data);
    EXPECT_TRUE (net.log ("c").blocks.empty());
    EXPECT_EQ (net.log ("c").frames, 100);
    EXPECT_EQ (net.log ("c").frameChannels, 2);

    // Bypass is ignored.
    box.setBypassed (true);
    EXPECT_FALSE (box.isBypassed());
}

TEST (BlockContainers, PerSampleProcessingLeavesBlocksOfMoreThanEightChannelsUntouched)
{
    for (const auto& [type, numChannels, expectedFrames] :
         std::vector<std::tuple<juce::String, int, int>> { { "dynamic_blocksize", 9, 0 }, { "dynamic_blocksize", 8, 16 },
                                                           { "framex_block", 9, 0 }, { "framex_block", 3, 16 } })
    {
        ContainerNetwork net (node ("root", "container.chain",
                                    { node ("box", "container." + type, { scaleNode ("s", 0.5), logNode ("c") }) }));

        // Index 0 is a size of 1, which puts this container on the per-sample path; framex_block
        // is on it without any setting. It is set before the preparation, so the children are
        // prepared for frames from the start.
        if (type == "dynamic_blocksize")
            net.container<DynamicBlockSizeNode> ("box").getParameterFromName ("BlockSize")->setValueSync (0.0);

        net.prepare (44100.0, 64, numChannels);
        TestBlock block (numChannels, 16, 0.8f);
        net->process (block.data);

        EXPECT_EQ (net.log ("c").frames, expectedFrames) << type << " " << numChannels;
        EXPECT_TRUE (net.log ("c").blocks.empty()) << type;
        // Looks at the last sample of the last channel, the one a loop that ends too early would
        // miss. The exact comparison works because halving a float changes only its exponent, so
        // 0.8f * 0.5f is 0.4f to the bit.
        EXPECT_EQ (block.get (numChannels - 1, 15), expectedFrames > 0 ? 0.4f : 0.8f) << type << " " << numChannels;

        if (expectedFrames > 0)
        {
            EXPECT_EQ (net.log ("c").frameChannels, numChannels) << type;
        }
    }
}

TEST (BlockContainers, FramexProcessesSampleBySampleUnlessBypassed)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("box", "container.framex_block", { scaleNode ("s", 0.5), logNode ("c") }) }));
    net.prepare (44100.0, 256, 3);
    auto& box = net.container<SingleSampleBlockX> ("box");
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1);

    TestBlock block (3, 40, 1.0f);
    net->process (block.data);
    EXPECT_EQ (net.log ("c").frames, 40);
    EXPECT_EQ (net.log ("c").frameChannels, 3);
    EXPECT_EQ (net.log ("c").lastFrameInput, 0.5f) << "each frame went through the children in order";
    EXPECT_EQ (block.get (2, 39), 0.5f);

    box.setBypassed (true);
    // No new call of prepare is needed: changing the bypass state prepares the children again
    // before setBypassed returns, as nothing is processing at that time.
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 256) << "bypassed: the full block size";

    TestBlock whole (3, 200, 1.0f);
    net->process (whole.data);
    ASSERT_EQ (net.log ("c").blocks.size(), 1u);
    EXPECT_EQ (net.log ("c").blocks[0].numSamples, 200);
    // Still the 40 frames of the first block. The log was not cleared, so a frame processed while
    // bypassed would have raised the number.
    EXPECT_EQ (net.log ("c").frames, 40);

    box.setBypassed (false);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1);
}

TEST (BlockContainers, BypassingAFixedBlockPreparesItsChildrenAgain)
{
    LoggedContainer net ("fix32_block", 512);
    auto& box = *net["box"];
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 32);

    box.setBypassed (true);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 512);
    TestBlock whole (2, 300);
    net->process (whole.data);
    // 300 is no multiple of 32, so chunking would have shown as nine pieces of 32 and one of 12.
    EXPECT_EQ (chunkLengths (net.log ("c")), std::vector<int> { 300 });

    box.setBypassed (false);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 32);
    // Removes the block of 300 from the log, which would otherwise come first in the lengths
    // compared below.
    net.log ("c").blocks.clear();
    TestBlock chunked (2, 64);
    net->process (chunked.data);
    EXPECT_EQ (chunkLengths (net.log ("c")), (std::vector<int> { 32, 32 }));

    // Through the tree as well (the editor's bypass button).
    box.getValueTree().setProperty (ids::Bypassed, true, nullptr);
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 512);

    // In a frame-processing context the children get 1, bypassed or not;
    // fix_blockx does the same, and ignores bypass for its pieces.
    for (const auto* type : { "fix32_block", "fix_blockx" })
    {
        for (const auto bypassed : { false, true })
        {
            // A block size of 1 is what makes this a frame-processing context. The container must
            // not raise it to its own 32 or 64, and leaving bypass must not do so either.
            LoggedContainer frames (type, 1);
            EXPECT_EQ (frames.log ("c").prepares.back().blockSize, 1) << type;
            frames["box"]->setBypassed (bypassed);
            EXPECT_EQ (frames.log ("c").prepares.back().blockSize, 1) << type << bypassed;
        }
    }

    LoggedContainer x ("fix_blockx", 512);
    x["box"]->setBypassed (true);
    // The children are prepared for 512 but still get pieces of 64 below. The prepared size is an
    // upper bound, so smaller pieces fit; the other way round they would get more than they were
    // prepared for.
    EXPECT_EQ (x.log ("c").prepares.back().blockSize, 512);
    TestBlock pieces (2, 128);
    x->process (pieces.data);
    EXPECT_EQ (chunkLengths (x.log ("c")), (std::vector<int> { 64, 64 }));
}

// A clone container bypasses the clones above its count; a count sent from
// inside a block bypasses them on the audio thread.
TEST (BlockContainers, ABypassSetWhileTheNetworkProcessesIsAppliedByTheMessageThread)
{
    for (const auto* type : { "fix32_block", "framex_block" })
    {
        ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), twoClonesOf (type) }));
        auto* clone = net["clone"];
        clone->getParameterFromName ("SplitSignal")->setValueSync (0.0);
        clone->getParameterFromName ("NumClones")->setValueSync (2.0);
        net.prepare (44100.0, 512, 2);
        ASSERT_FALSE (net->getErrorList().hasErrors()) << type;

        // The size the children are prepared with while their container is active: 32 samples for
        // the fixed block, 1 for the frame container. Bypassed, both use the full 512.
        const auto activeSize = juce::String (type) == "fix32_block" ? 32 : 1;
        net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("clone", "NumClones"), nullptr);
        auto& box = net.container<BlockSizeContainer> ("box2");
        auto* sender = net.as<ProbeSender> ("src");

        // The connection sent the sender's value: both clones again.
        net.as<CloneNode> ("clone")->setNumClones (2.0);
        ASSERT_FALSE (box.isBypassed()) << type;
        ASSERT_EQ (net.log ("c").prepares.back().blockSize, activeSize);

        // Sent as 0 (one clone) from inside the block: box2 bypassed there.
        sender->armed = 0.0;
        // Taken after the count was set back to 2, so only preparations caused by the coming block
        // can change it.
        auto prepares = net.log ("c").prepares.size();
        TestBlock block (2, 512);
        // The sender comes before the clones in the chain, so its value arrives in the middle of
        // this block and before box2 has its turn. The value is normalised: 0 is the lowest count,
        // one clone, and 1 the highest, two.
        net->process (block.data);

        // The bypass flag changes at once, even inside the block; only the preparation of the
        // children waits. For that time the flag and the prepared state disagree, and the pending
        // state is what tells them apart.
        EXPECT_TRUE (box.isBypassed()) << type;
        EXPECT_TRUE (box.isPreparationPending()) << type;
        EXPECT_EQ (net.log ("c").prepares.size(), prepares) << type << ": nothing prepared on the audio thread";
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! box.isPreparationPending(); }, 10000))
            << type << ": the message thread prepared the children";
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 512) << type;

        // Sent as 1 (both clones): box2 active again and run in the same
        // block, by the state its children were prepared for.
        sender->armed = 1.0;
        prepares = net.log ("c").prepares.size();
        net.log ("c").blocks.clear();
        // Frames are counted apart from blocks, so both are cleared. For framex_block a number
        // left over here would look like per-sample processing during the pending block.
        net.log ("c").frames = 0;
        TestBlock again (2, 512);
        net->process (again.data);

        EXPECT_FALSE (box.isBypassed()) << type;
        EXPECT_TRUE (box.isPreparationPending()) << type;
        EXPECT_EQ (net.log ("c").prepares.size(), prepares) << type;
        // Active again, the fixed block would normally cut this into 16 pieces of 32. Its children
        // are still prepared for 512, so it runs them as it did while bypassed until the message
        // thread has caught up.
        EXPECT_EQ (chunkLengths (net.log ("c")), std::vector<int> { 512 }) << type << ": still the whole block";
        EXPECT_EQ (net.log ("c").frames, 0) << type;

        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! box.isPreparationPending(); }, 10000)) << type;
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, activeSize) << type;

        net.log ("c").blocks.clear();
        // Only now do the flag and the prepared size agree again: 64 samples arrive as two chunks
        // of 32, or as 64 single frames.
        TestBlock after (2, 64);
        net->process (after.data);

        if (activeSize == 32)
        {
            EXPECT_EQ (chunkLengths (net.log ("c")), (std::vector<int> { 32, 32 })) << type;
        }
        else
        {
            EXPECT_TRUE (net.log ("c").blocks.empty()) << type;
            EXPECT_EQ (net.log ("c").frames, 64) << type;
        }

        // Read at the very end, so it covers all three blocks, including the two in which the
        // bypass state changed while the network was running.
        EXPECT_EQ (net.log ("c").oversized, 0) << type;
    }
}

// A clone container sets the bypass state of every clone at each count it
// gets, most of them unchanged: a state the children were prepared for
// prepares (and resets) nothing, on the message thread or inside a block.
TEST (BlockContainers, ABypassStateTheChildrenWerePreparedForPreparesNothing)
{
    for (const auto* type : { "fix32_block", "fix_blockx", "framex_block" })
    {
        ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), twoClonesOf (type) }));
        auto* clone = net.as<CloneNode> ("clone");
        clone->getParameterFromName ("SplitSignal")->setValueSync (0.0);
        clone->getParameterFromName ("NumClones")->setValueSync (1.0);
        net.prepare (44100.0, 512, 2);
        net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("clone", "NumClones"), nullptr);
        auto& box1 = net.container<BlockSizeContainer> ("box1");
        auto& box2 = net.container<BlockSizeContainer> ("box2");
        ASSERT_TRUE (box2.isBypassed()) << type;

        // Taken after the connection was added, since adding one can send the sender's value and
        // so cause preparations of its own. The resets are counted as well, because a needless one
        // would cut off what the children still hold from earlier blocks.
        const auto prepares1 = net.log ("c1").prepares.size(), prepares2 = net.log ("c").prepares.size();
        const auto resets1 = net.log ("c1").resets, resets2 = net.log ("c").resets;

        // The same count again, and states set again directly.
        clone->setNumClones (1.0);
        clone->setNumClones (1.0);
        // With a count of 1, the first clone is already active and the second already bypassed, so
        // both calls repeat the present state.
        box1.setBypassed (false);
        box2.setBypassed (true);

        // Inside blocks (sent as 0, normalised: one clone).
        for (int i = 0; i < 3; ++i)
        {
            net.as<ProbeSender> ("src")->armed = 0.0;
            TestBlock block (2, 512);
            net->process (block.data);
        }

        EXPECT_FALSE (box1.isPreparationPending()) << type;
        EXPECT_FALSE (box2.isPreparationPending()) << type;
        EXPECT_EQ (net.log ("c1").prepares.size(), prepares1) << type;
        EXPECT_EQ (net.log ("c").prepares.size(), prepares2) << type;
        EXPECT_EQ (net.log ("c1").resets, resets1) << type << ": the children keep their state";
        EXPECT_EQ (net.log ("c").resets, resets2) << type;

        // A change still prepares them.
        clone->setNumClones (2.0);
        // The first clone is active at both counts and must not notice the change. The second goes
        // from bypassed to active, which prepares its children exactly once.
        EXPECT_EQ (net.log ("c1").prepares.size(), prepares1) << type;
        EXPECT_EQ (net.log ("c").prepares.size(), prepares2 + 1) << type;
    }
}

TEST (BlockContainers, ADynamicBlockSizeSetWhileTheNetworkProcessesWaitsForTheMessageThread)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("src", "probe.sender"), node ("box", "container.dynamic_blocksize", { logNode ("c") }) }));
    net.prepare (44100.0, 512, 2);
    auto& box = net.container<DynamicBlockSizeNode> ("box");
    net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("box", "BlockSize"), nullptr);
    // Adding the connection can send the sender's value, so the size is set back to index 4, which
    // is 64 samples, before the block runs.
    box.setBlockSize (4.0);
    ASSERT_EQ (box.getAppliedBlockSize(), 64);

    // Normalised 1 / 7: index 1, 8 samples.
    net.as<ProbeSender> ("src")->armed = 1.0 / 7.0;
    const auto prepares = net.log ("c").prepares.size();
    TestBlock block (2, 512);
    net->process (block.data);

    // The two sizes part here: the new one is stored from inside the block, but the children are
    // still prepared for 64. Chunking by the stored size before the preparation would mix the two
    // states.
    EXPECT_EQ (box.getChosenBlockSize(), 8);
    EXPECT_EQ (box.getAppliedBlockSize(), 64);
    EXPECT_EQ (net.log ("c").prepares.size(), prepares);
    EXPECT_EQ (chunkLengths (net.log ("c")), std::vector<int> (8, 64)) << "chunked by the size the children were prepared for";

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return box.getAppliedBlockSize() == 8; }, 10000))
        << "the message thread applied the size";
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 8);

    net.log ("c").blocks.clear();
    TestBlock after (2, 64);
    net->process (after.data);
    // The vector has 8 entries of 8, since 64 samples now make eight chunks of the new size. In
    // the check before the preparation it was 8 entries of 64.
    EXPECT_EQ (chunkLengths (net.log ("c")), std::vector<int> (8, 8));
}

TEST (BlockContainers, RepitchHandsItsChildrenTheResampledLength)
{
    struct Case
    {
        double factor;
        int numSamples, expected;
    };

    // The children get the length divided by the factor, rounded up on a freshly prepared
    // container: 100 / 0.75 = 133.33 gives 134. The factor is limited to 0.5 ... 2 first, so 3.0
    // works like 2.0 (512 / 2 = 256) and 0.1 like 0.5 (1024).
    for (const auto& c : std::vector<Case> { { 1.0, 512, 512 }, { 0.5, 512, 1024 }, { 2.0, 512, 256 }, { 0.75, 100, 134 },
                                             { 3.0, 512, 256 }, { 0.1, 512, 1024 } })
    {
        LoggedContainer net ("repitch", 512, 2);
        auto& box = net.container<RepitchNode> ("box");
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1024) << "room for what a factor of 0.5 hands them";

        box.getParameterFromName ("RepitchFactor")->setValueSync (c.factor);
        // Given to the container directly as well, because the parameter has a range of 0.5 to 2
        // and could limit 3.0 or 0.1 on the way. This call makes sure that the container limits
        // them itself.
        box.setRepitchFactor (c.factor);
        EXPECT_DOUBLE_EQ (box.getRepitchFactor(), juce::jlimit (0.5, 2.0, c.factor));
        // Derived from the limited factor and not from the given one: 3.0 gives 1 / 2 = 0.5.
        EXPECT_DOUBLE_EQ (box.getInverseRepitchFactor(), 1.0 / juce::jlimit (0.5, 2.0, c.factor));

        std::vector<vantor::VantorEvent> events { noteAt (3) };
        TestBlock block (2, c.numSamples);
        block.setEvents (events);
        net->process (block.data);

        ASSERT_EQ (net.log ("c").blocks.size(), 1u) << c.factor;
        EXPECT_EQ (net.log ("c").blocks[0].numSamples, c.expected) << c.factor;
        EXPECT_EQ (net.log ("c").blocks[0].numChannels, 2);
        EXPECT_TRUE (net.log ("c").blocks[0].timestamps.empty()) << "no events in the resampled block";
    }

    // NaN changes nothing; three channels pass unchanged.
    LoggedContainer net ("repitch", 512, 3);
    auto& box = net.container<RepitchNode> ("box");

    // 1.0 in the middle of the factor's control; the interpolations named.
    const auto factorTree = box.getParameterFromName ("RepitchFactor")->getTreeWithValue();
    // The skew that puts 1.0 at the middle of the control. 1.0 lies at (1 - 0.5) / (2 - 0.5) = 1/3
    // of the range, and the skew s has to satisfy (1/3)^s = 0.5, which gives about 0.631.
    EXPECT_NEAR ((double) factorTree[ids::SkewFactor], std::log (0.5) / std::log (0.5 / 1.5), 1.0e-4);
    EXPECT_EQ ((double) factorTree[ids::MinValue], 0.5);
    EXPECT_EQ ((double) factorTree[ids::MaxValue], 2.0);
    EXPECT_EQ (box.getParameterFromName ("Interpolation")->valueNames, juce::StringArray ({ "Cubic", "Linear", "None" }));

    box.setRepitchFactor (0.5);
    // Each comparison with NaN is false, so limiting to a range would let it through; it has to be
    // refused, and the factor set before it stays.
    box.setRepitchFactor (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (box.getRepitchFactor(), 0.5);

    ContainerNetwork three (node ("root", "container.chain", { node ("box", "container.repitch", { scaleNode ("s", 0.5), logNode ("c") }) }));
    three.prepare (44100.0, 512, 3);
    TestBlock block (3, 512, 0.8f);
    three->process (block.data);
    EXPECT_TRUE (three.log ("c").blocks.empty());
    // Had the children run, the scaling would have left 0.4. The unchanged 0.8 and the empty log
    // together show that three channels skip them altogether.
    EXPECT_EQ (block.get (0, 100), 0.8f);
}

TEST (BlockContainers, RepitchAtTheHalfFactorLowersThePitchForTheChildrenAndBringsItBack)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("box", "container.repitch", { logNode ("c") }) }));
    net.prepare (44100.0, 512, 1);
    auto& box = net.container<RepitchNode> ("box");
    box.setRepitchFactor (0.5);

    for (const auto mode : { 0.0, 1.0, 2.0 })
    {
        box.setInterpolation (mode);
        // The log lives as long as the network, so without this the second and third mode would be
        // judged by the input of the first.
        net.log ("c").inputs.clear();

        // A period of 64 samples reaches the children as one of 128, and
        // comes back as it was (after the interpolators' first samples).
        TestBlock block (1, 512);
        fillSine (block, 64.0);
        // A copy to compare with, because processing writes its result over the block.
        TestBlock original (1, 512);
        fillSine (original, 64.0);
        net->process (block.data);

        ASSERT_EQ (net.log ("c").inputs.size(), 1u);
        const auto& seen = net.log ("c").inputs[0];
        ASSERT_EQ (seen.size(), 1024u);

        // The way down lags by a few of the children's samples.
        auto childErrorAtLag = [&] (int lag)
        {
            double worst = 0.0;

            // The children's sample i stands for the time (i - lag) * 0.5 of the original: with a
            // lag of 2, i = 130 is time 64, one full period. The first samples are skipped for the
            // interpolators' start.
            for (int i = 16; i < 1000; ++i)
                worst = juce::jmax (worst, std::abs (seen[(size_t) i] - std::sin (juce::MathConstants<double>::twoPi * ((i - lag) * 0.5) / 64.0)));

            return worst;
        };

        double bestChild = 10.0;

        // The best lag counts, so the test fixes the shape of the signal and leaves the exact
        // delay of each interpolation open, up to 8 samples.
        for (int lag = 0; lag <= 8; ++lag)
            bestChild = juce::jmin (bestChild, childErrorAtLag (lag));

        // Held samples need more room: a sine with a period of 64 moves by up to 2 pi / 64 = 0.098
        // from one sample to the next, and a value held that long can be off by nearly as much.
        EXPECT_LT (bestChild, mode == 2.0 ? 0.1 : 0.02) << "mode " << mode;

        // The way back lags by at most a few samples.
        auto errorAtLag = [&] (int lag)
        {
            float worst = 0.0f;

            // Starting at 16 also keeps the index valid: with the largest lag of 8, the lowest
            // sample read from the original is 8.
            for (int i = 16; i < 500; ++i)
                worst = juce::jmax (worst, std::abs (block.get (0, i) - original.get (0, i - lag)));

            return worst;
        };

        float best = 10.0f;

        for (int lag = 0; lag <= 8; ++lag)
            best = juce::jmin (best, errorAtLag (lag));

        // Wider limits than for the children's input, since the signal has been converted twice by
        // now and the errors of both ways add up.
        EXPECT_LT (best, mode == 2.0 ? 0.15f : 0.05f) << "mode " << mode;
    }
}

TEST (BlockContainers, AnInterpolationChangeResetsTheInterpolatorsBeforeTheNextBlock)
{
    auto render = [] (bool changeInBetween)
    {
        ContainerNetwork net (node ("root", "container.chain", { node ("box", "container.repitch", { logNode ("c") }) }));
        net.prepare (44100.0, 256, 2);
        auto& box = net.container<RepitchNode> ("box");
        box.setRepitchFactor (0.75);
        box.setInterpolation (1.0);

        TestBlock first (2, 256);
        fillSine (first, 50.0);
        net->process (first.data);

        if (changeInBetween)
        {
            const auto resets = box.getNumInterpolatorResets();
            // The mode is already 1.0, so nothing changes but the reset itself. That makes the
            // reset the only difference between the two renders, and it shows that setting the
            // same value again counts as a change.
            box.getParameterFromName ("Interpolation")->setValueSync (1.0);
            EXPECT_EQ (box.getNumInterpolatorResets(), resets + 1);
        }

        TestBlock second (2, 256);
        fillSine (second, 50.0, 256);
        net->process (second.data);
        // Returns the second channel, so the reset is checked beyond the first one. The samples
        // are copied out because the block ends with the lambda.
        return std::vector<float> (second.buffer.getReadPointer (1), second.buffer.getReadPointer (1) + 256);
    };

    // A container whose interpolators start the second block fresh.
    ContainerNetwork fresh (node ("root", "container.chain", { node ("box", "container.repitch", { logNode ("c") }) }));
    fresh.prepare (44100.0, 256, 2);
    fresh.container<RepitchNode> ("box").setRepitchFactor (0.75);
    fresh.container<RepitchNode> ("box").setInterpolation (1.0);
    TestBlock second (2, 256);
    fillSine (second, 50.0, 256);
    fresh->process (second.data);

    const auto kept = render (false), reset = render (true);

    // Compared to the bit, so whatever else the conversion carries from block to block has to be
    // gone too. The first block does not end on a whole sample of the children (256 / 0.75 =
    // 341.33), so a remainder left behind would show here.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (reset[(size_t) i], second.get (1, i)) << "sample " << i << ": the history is gone";

    // Keeps the loop above meaningful: if nothing were ever carried over, the reset render would
    // match the fresh one without any reset.
    EXPECT_NE (kept[0], second.get (1, 0)) << "without a change the history carries over";
}

TEST (BlockContainers, ARepitchSetWhileTheNetworkProcessesTakesEffectInTheNextBlock)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("src", "probe.sender"), node ("mode", "probe.sender"),
                                  node ("box", "container.repitch", { logNode ("c") }) }));
    net.prepare (44100.0, 512, 2);
    auto& box = net.container<RepitchNode> ("box");
    net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("box", "RepitchFactor"), nullptr);
    net["mode"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("box", "Interpolation"), nullptr);
    // Adding the connections can send the senders' values, so both settings go back to a known
    // start that differs from what is sent below.
    box.setRepitchFactor (1.0);
    box.setInterpolation (0.0);

    // Normalised 0 is 0.5, normalised 1 is the third mode, "None".
    net.as<ProbeSender> ("src")->armed = 0.0;
    net.as<ProbeSender> ("mode")->armed = 1.0;
    const auto resets = box.getNumInterpolatorResets();
    TestBlock block (2, 512);
    net->process (block.data);

    EXPECT_EQ (box.getRepitchFactor(), 0.5);
    EXPECT_EQ (net.log ("c").blocks.back().numSamples, 1024) << "the senders ran before the container in the same block";
    EXPECT_EQ (box.getInterpolation(), 2);
    // Both the factor and the mode changed in this block, yet there is one reset: the mode causes
    // it, and a new factor keeps the history.
    EXPECT_EQ (box.getNumInterpolatorResets(), resets + 1);
}

namespace
{
// The frequency of the signal from its rising zero crossings (linearly
// interpolated) between two samples.
double zeroCrossingFrequency (const std::vector<float>& x, int from, int to, double sampleRate)
{
    // A negative time marks that no crossing was found yet; real crossing times are never
    // negative, as the scan starts at sample 0 or later.
    double first = -1.0, last = -1.0;
    int count = 0;

    for (int i = from + 1; i < to; ++i)
    {
        // Strictly below zero on one side and zero or above on the other, so a sample that is
        // exactly zero counts once. It also keeps the difference in the division below above zero.
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            // The straight line between the two samples gives the fraction: from -0.2 to 0.6 it
            // crosses zero after 0.2 / 0.8 = 0.25 of a sample.
            const auto t = (i - 1) + (double) -x[(size_t) i - 1] / (double) (x[(size_t) i] - x[(size_t) i - 1]);

            if (first < 0.0)
                first = t;

            last = t;
            ++count;
        }
    }

    // The crossings enclose one period fewer than their number: 5 crossings from time 100 to 500
    // are 4 periods in 400 samples, 441 Hz at 44100. With fewer than two there is no period to
    // measure and the result is 0.
    return count > 1 ? (count - 1) / (last - first) * sampleRate : 0.0;
}
} // namespace

TEST (BlockContainers, RepitchKeepsThePitchAtEveryBlockSizeAndAcrossSizeChanges)
{
    // chain > repitch > a 440 Hz sine of the library: the children's sine
    // comes back at 440 / factor, whatever lengths the blocks have. A pitch
    // carried without its fraction moves with the block size (0.75 in blocks
    // of 512 played +13 cents, 2 in blocks of 7 +231 cents); lengths that
    // alternate about the right mean make every block a different pitch,
    // which shows as steps larger than a clean sine's.
    constexpr double rate = 44100.0;
    constexpr int length = 44100;

    // The first four patterns repeat one length, the last one mixes lengths from a single sample
    // up to 512, the size the network is prepared for. None may be longer than that, as the shared
    // buffer below has 512 samples too.
    const std::vector<std::vector<int>> patterns { { 7 }, { 16 }, { 37 }, { 512 }, { 7, 512, 37, 16, 1, 300, 64, 129, 3 } };

    for (const auto interpolation : { 0.0, 1.0, 2.0 })
    {
        // 3.7 is beyond the range and has to sound exactly like 2.0, which is why the expected
        // frequency is worked out from the limited factor.
        for (const auto factor : { 0.5, 0.75, 1.5, 2.0, 3.7 })
        {
            for (const auto& pattern : patterns)
            {
                const auto name = juce::String (factor) + " in blocks of " + juce::String (pattern[0]) + (pattern.size() > 1 ? " and others" : "")
                                  + ", interpolation " + juce::String (interpolation);
                SCOPED_TRACE (name);

                TestNetwork net (networkTree ("root", node ("root", "container.chain",
                                                            { node ("box", "container.repitch", { node ("osc", "core.oscillator") }) })));
                net->setNumChannels (2);
                net->prepareToPlay (rate, 512);
                auto& box = *net.as<RepitchNode> ("box");
                box.getParameterFromName ("RepitchFactor")->setValueAsync (factor);
                box.getParameterFromName ("Interpolation")->setValueAsync (interpolation);
                net["osc"]->getParameterFromName ("Frequency")->setValueAsync (440.0);
                net["osc"]->getParameterFromName ("Gain")->setValueAsync (0.5);

                std::vector<float> out ((size_t) length);
                juce::AudioBuffer<float> buffer (2, 512);
                vantor::VantorEventBuffer events;

                for (int pos = 0, b = 0; pos < length; ++b)
                {
                    // The pattern repeats until the output is full, and the last block is cut to
                    // what is left, so the copy below stays inside the vector.
                    const auto n = juce::jmin (pattern[(size_t) b % pattern.size()], length - pos);
                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                    // The block refers to the memory of the shared buffer, which still holds the
                    // output of the block before. Cleared, the only signal in the result is the
                    // oscillator's.
                    block.clear();
                    net->process (block, events);
                    std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, out.begin() + pos);
                    pos += n;
                }

                const auto expected = 440.0 / juce::jlimit (0.5, 2.0, factor);
                // The first tenth of a second is left out, which gives the values set above and
                // the interpolators time to settle. The expected pitch runs from 880 Hz at a
                // factor of 0.5 down to 220 Hz at 2.
                const auto measured = zeroCrossingFrequency (out, 4410, length, rate);
                // The error in cents, 1200 to the octave. One cent is about 0.06 percent, or 0.25
                // Hz at 440 Hz. A measured 0, for a signal without crossings, turns into minus
                // infinity and fails as well.
                EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 1.0) << measured << " Hz for " << expected;

                // The largest step between samples against a clean sine of
                // the same level and frequency (linear and cubic only: held
                // samples step by design).
                float peak = 0.0f, step = 0.0f;

                for (int i = 4410; i < length; ++i)
                {
                    peak = juce::jmax (peak, std::abs (out[(size_t) i]));
                    step = juce::jmax (step, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
                }

                EXPECT_NEAR (peak, 0.5f, 0.01f);

                if (interpolation < 2.0)
                {
                    // A sine sampled at this rate moves by at most 2 * peak * sin (pi * f / rate)
                    // between neighbours, about 0.063 at 880 Hz and a peak of 0.5. Half a percent
                    // is added for the interpolation; a jump at a block border would exceed it.
                    EXPECT_LE (step, 1.005 * 2.0 * peak * std::sin (juce::MathConstants<double>::pi * expected / rate));
                }
            }
        }
    }
}
