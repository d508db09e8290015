/*
 * Tests the channel matrix that a RoutableProcessor owns, using an owner that counts the matrix's
 * callbacks. The cases cover limits on channel counts, connections and sends, the stereo-pair
 * rule, presets, saving and restoring as a ValueTree, peak values for display, and locking.
 * Routings are compared as vectors with the source as index and the destination as value, where -1
 * means none. The threading cases use the owner's hook or a read lock to stop a writer at a known
 * point, then check what another thread sees.
 */
#include "core/tree/routing/RoutingMatrix.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace vantor::test
{
namespace
{

// A routable owner that counts what the matrix tells it.
struct TestRoutable : public RoutableProcessor
{
    void numSourceChannelsChanged() override { ++sourceChanges; }
    void numDestinationChannelsChanged() override { ++destinationChanges; }

    // Runs on the thread that changes the matrix, while that thread still holds the write lock. A
    // callback that blocks here therefore keeps the matrix locked, and one that changes the matrix
    // enters the lock a second time.
    void connectionChanged() override
    {
        ++connectionChanges;

        // Calling an empty std::function throws, and in most tests no callback is set.
        if (onConnectionChanged)
            onConnectionChanged();
    }

    // Atomic because a worker thread may raise a counter while the test thread is running.
    std::atomic<int> sourceChanges { 0 }, destinationChanges { 0 }, connectionChanges { 0 };
    // A plain std::function without synchronisation: set it before a worker starts and clear it
    // after the join. The owner outlives the locals of a test body, so a callback that captures
    // them has to be cleared before the test ends.
    std::function<void()> onConnectionChanged;
};

// Reads through the getter, which answers -1 for a destination beyond the current destination
// count. To see the stored number itself, look at the exported tree.
std::vector<int> connectionsOf (const RoutableProcessor::MatrixData& m)
{
    std::vector<int> result;

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        result.push_back (m.getConnectionForSourceChannel (i));

    return result;
}

// The same view for the sends, which are kept apart from the connections: one source can have
// both.
std::vector<int> sendsOf (const RoutableProcessor::MatrixData& m)
{
    std::vector<int> result;

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        result.push_back (m.getSendForSourceChannel (i));

    return result;
}

// Google Test builds a new fixture for each test, so a test starts from the default matrix and
// counters at 0.
struct Matrix : public ::testing::Test
{
    // A matrix of n sources and n destinations, left unconnected.
    void makeSquare (int n)
    {
        matrix.setNumSourceChannels (n);
        matrix.setNumDestinationChannels (n);
        // A new matrix already routes 0 to 0 and 1 to 1, so without this step those connections
        // would remain.
        matrix.clearAllConnections();
    }

    // Must stay above the reference: members are initialised in the order of their declaration,
    // and the reference is taken from the owner.
    TestRoutable owner;
    RoutableProcessor::MatrixData& matrix = owner.getMatrix();
};

//==============================================================================
TEST_F (Matrix, StartsAsStereoStraightThrough)
{
    EXPECT_EQ (matrix.getNumSourceChannels(), 2);
    EXPECT_EQ (matrix.getNumDestinationChannels(), 2);
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (sendsOf (matrix), (std::vector<int> { -1, -1 }));
    EXPECT_EQ (owner.getLeftSourceChannel(), 0);
    EXPECT_EQ (owner.getRightSourceChannel(), 1);
    EXPECT_EQ (owner.getLeftDestinationChannel(), 0);
    EXPECT_EQ (owner.getRightDestinationChannel(), 1);
    EXPECT_FALSE (matrix.isResizingAllowed());
    EXPECT_FALSE (matrix.isDisplayEnabled());
    EXPECT_EQ (matrix.getTargetProcessor(), nullptr);
}

TEST_F (Matrix, ChannelCountsAreLimitedAndReported)
{
    struct Case
    {
        int requested, expected;
    };

    // Counts are limited to 1 to 16, so 20 becomes 16 and -3 becomes 1. The case with 16 has to
    // stay last, because the checks after the loop rely on both counts being 16 already.
    for (const auto& c : { Case { 20, 16 }, Case { 0, 1 }, Case { -3, 1 }, Case { 5, 5 }, Case { 16, 16 } })
    {
        matrix.setNumSourceChannels (c.requested);
        matrix.setNumDestinationChannels (c.requested);
        EXPECT_EQ (matrix.getNumSourceChannels(), c.expected) << c.requested;
        EXPECT_EQ (matrix.getNumDestinationChannels(), c.expected) << c.requested;
    }

    // An unchanged source count does nothing; an unchanged destination count
    // still tells the owner.
    const int sources = owner.sourceChanges, destinations = owner.destinationChanges;
    matrix.setNumSourceChannels (16);
    matrix.setNumDestinationChannels (16);
    EXPECT_EQ (owner.sourceChanges, sources);
    EXPECT_EQ (owner.destinationChanges, destinations + 1);

    matrix.setNumSourceChannels (3);
    EXPECT_EQ (owner.sourceChanges, sources + 1);
}

//==============================================================================
TEST_F (Matrix, ConnectionsAndSendsCheckTheirRange)
{
    makeSquare (4);

    struct Case
    {
        int source, destination;
        bool accepted;
    };

    // With four channels the valid numbers are 0 to 3, so 4 is the first one refused on either
    // side. The two accepted cases build the routing expected below.
    const Case cases[] = { { 5, 0, false }, { 4, 0, false }, { -1, 0, false }, { 0, -1, false },
                           { 0, 4, false }, { 3, 2, true },  { 0, 3, true } };

    for (bool send : { false, true })
    {
        // Clears connections and sends together. Otherwise the connections of the first pass would
        // still be there in the second, where that side is expected to be empty.
        matrix.clearAllConnections();

        for (const auto& c : cases)
        {
            // The tree holds the stored numbers, so a refused call that wrote an out-of-range
            // destination would show here, while the getter would hide it as -1.
            const auto before = matrix.exportAsValueTree();
            const auto ok = send ? matrix.addSendConnection (c.source, c.destination)
                                 : matrix.addConnection (c.source, c.destination);

            EXPECT_EQ (ok, c.accepted) << c.source << " -> " << c.destination << (send ? " (send)" : "");

            if (! ok)
            {
                EXPECT_TRUE (matrix.exportAsValueTree().isEquivalentTo (before));
            }
        }

        // Source 0 goes to 3 and source 3 goes to 2, so the values stand at index 0 and index 3.
        const std::vector<int> expected { 3, -1, -1, 2 };
        const std::vector<int> none { -1, -1, -1, -1 };
        EXPECT_EQ (send ? sendsOf (matrix) : connectionsOf (matrix), expected);
        EXPECT_EQ (send ? connectionsOf (matrix) : sendsOf (matrix), none);

        // Removing needs the connection that exists.
        auto remove = [&] (int s, int d) { return send ? matrix.removeSendConnection (s, d) : matrix.removeConnection (s, d); };

        // Source 3 is connected to 2. Destination 1 is in range but not its connection, 7 and
        // source 9 are out of range, and all three calls must leave the routing as it is.
        EXPECT_FALSE (remove (3, 1));
        EXPECT_FALSE (remove (3, 7));
        EXPECT_FALSE (remove (9, 2));
        EXPECT_TRUE (remove (3, 2));

        const std::vector<int> afterRemoval { 3, -1, -1, -1 };
        EXPECT_EQ (send ? sendsOf (matrix) : connectionsOf (matrix), afterRemoval);
    }
}

// With one destination, channel 1 is out of range. It is accepted as a connection when the target
// is the root chain, but not for another module or without a target, and channel 2 is refused even
// for the root.
TEST_F (Matrix, OnlyTheRootChainReachesTheStereoOutputBeyondItsDestinations)
{
    TreeTestController mc;
    TestModule module (&mc, "Module");

    struct Case
    {
        Processor* target;
        int destination;
        bool accepted;
    };

    const Case cases[] = { { &mc.getRoot(), 1, true }, { &mc.getRoot(), 2, false }, { &module, 1, false }, { nullptr, 1, false } };

    for (const auto& c : cases)
    {
        matrix.setTargetProcessor (c.target);
        // Leaves 0 as the one ordinary destination, so whether 1 is accepted depends on the target
        // alone.
        matrix.setNumDestinationChannels (1);
        matrix.clearAllConnections();

        EXPECT_EQ (matrix.addConnection (0, c.destination), c.accepted) << c.destination;

        // Sends have no such exception.
        EXPECT_FALSE (matrix.addSendConnection (0, c.destination));
    }

    // The stored connection 0 -> 1 of the root chain is beyond the
    // destination count for a reader.
    matrix.setTargetProcessor (&mc.getRoot());
    EXPECT_EQ (matrix.getTargetProcessor(), &mc.getRoot());
    matrix.clearAllConnections();
    ASSERT_TRUE (matrix.addConnection (0, 1));
    EXPECT_EQ (matrix.getConnectionForSourceChannel (0), -1);
    // Removal compares with the stored destination, so it succeeds although the getter has just
    // answered -1 for the same source.
    EXPECT_TRUE (matrix.removeConnection (0, 1));

    // The matrix belongs to the fixture and outlives mc, so the target is taken away while the
    // root chain still exists.
    matrix.setTargetProcessor (nullptr);
}

TEST_F (Matrix, StereoPairRuleKeepsOnePairConnected)
{
    makeSquare (4);
    ASSERT_TRUE (matrix.addConnection (0, 0));
    ASSERT_TRUE (matrix.addConnection (1, 1));
    // A limit of 2 turns the stereo-pair rule on. Sources are then grouped by parity: 0 and 2
    // compete for one place, 1 and 3 for the other.
    matrix.setNumAllowedConnections (2);

    // A third source disconnects the other source of its parity.
    ASSERT_TRUE (matrix.addConnection (2, 0));
    // Source 2 is even, so it pushes out source 0, while the odd source 1 keeps its connection.
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { -1, 1, 0, -1 }));
    // Left is the lower connected source and right the next one, whatever their destinations:
    // source 1 is left although it feeds channel 1.
    EXPECT_EQ (owner.getLeftSourceChannel(), 1);
    EXPECT_EQ (owner.getLeftDestinationChannel(), 1);
    EXPECT_EQ (owner.getRightSourceChannel(), 2);
    EXPECT_EQ (owner.getRightDestinationChannel(), 0);

    // Removing one of the last two reconnects the default channel of its
    // parity.
    ASSERT_TRUE (matrix.removeConnection (2, 0));
    // Removing source 2 leaves the even place empty, so source 0 is connected to destination 0
    // again and two connections remain.
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { 0, 1, -1, -1 }));

    // The same rule holds for the sends.
    ASSERT_TRUE (matrix.addSendConnection (1, 1));
    ASSERT_TRUE (matrix.addSendConnection (0, 0));
    ASSERT_TRUE (matrix.addSendConnection (3, 2));
    // Source 3 is odd and replaces the send of source 1. Removing it below brings back the default
    // send from 1 to 1.
    EXPECT_EQ (sendsOf (matrix), (std::vector<int> { 0, -1, -1, 2 }));
    ASSERT_TRUE (matrix.removeSendConnection (3, 2));
    EXPECT_EQ (sendsOf (matrix), (std::vector<int> { 0, 1, -1, -1 }));

    // Without the rule three sources stay connected.
    matrix.setNumAllowedConnections (4);
    // Sources 0 and 2 now share destination 0, which is allowed. Source 2 is a third connection,
    // so left and right stay at 0 and 1.
    ASSERT_TRUE (matrix.addConnection (2, 0));
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { 0, 1, 0, -1 }));
    EXPECT_EQ (owner.getLeftSourceChannel(), 0);
    EXPECT_EQ (owner.getRightSourceChannel(), 1);
}

TEST_F (Matrix, LeftAndRightFollowTheConnections)
{
    makeSquare (4);
    EXPECT_EQ (owner.getLeftSourceChannel(), -1);
    EXPECT_EQ (owner.getRightSourceChannel(), -1);

    ASSERT_TRUE (matrix.addConnection (3, 1));
    EXPECT_EQ (owner.getLeftSourceChannel(), 3);
    EXPECT_EQ (owner.getLeftDestinationChannel(), 1);
    // Without the pair rule a single connected source counts as left, and right stays -1.
    EXPECT_EQ (owner.getRightSourceChannel(), -1);

    // With the stereo-pair rule one source names both sides.
    matrix.setNumAllowedConnections (2);
    matrix.clearAllConnections();
    ASSERT_TRUE (matrix.addConnection (3, 1));
    EXPECT_EQ (owner.getLeftSourceChannel(), 3);
    EXPECT_EQ (owner.getRightSourceChannel(), 3);

    // Sources beyond a reduced source count no longer count.
    const auto before = owner.connectionChanges.load();
    // Source 3 held the one connection. With two sources left, it is outside the count, so both
    // sides become -1.
    matrix.setNumSourceChannels (2);
    EXPECT_EQ (owner.getLeftSourceChannel(), -1);
    EXPECT_EQ (owner.getRightSourceChannel(), -1);
    // Reducing the source count must reach the connection hook too, since the routing the owner
    // sees has changed. The number of calls is left open.
    EXPECT_GT (owner.connectionChanges.load(), before);
}

TEST_F (Matrix, PresetsRouteTheirChannels)
{
    struct Case
    {
        int preset;
        std::vector<int> expected;
    };

    // AllChannelsToStereo alternates between the two outputs, so source 3 goes to 1 and source 4
    // to 0. The last number matches none of the named presets and must leave everything
    // disconnected, even after a preset that connected all six.
    const Case cases[] = {
        { RoutableProcessor::MatrixData::AllChannels, { 0, 1, 2, 3, 4, 5 } },
        { RoutableProcessor::MatrixData::FirstStereoPair, { 0, 1, -1, -1, -1, -1 } },
        { RoutableProcessor::MatrixData::SecondStereoPair, { -1, -1, 2, 3, -1, -1 } },
        { RoutableProcessor::MatrixData::ThirdStereoPair, { -1, -1, -1, -1, 4, 5 } },
        { RoutableProcessor::MatrixData::AllChannelsToStereo, { 0, 1, 0, 1, 0, 1 } },
        { 12345, { -1, -1, -1, -1, -1, -1 } },
    };

    makeSquare (6);

    for (const auto& c : cases)
    {
        // Gives each preset a send to clear; without it the check on the sends would pass for a
        // preset that ignores them.
        matrix.addSendConnection (0, 5);
        matrix.loadPreset (c.preset);
        EXPECT_EQ (connectionsOf (matrix), c.expected) << c.preset;
        EXPECT_EQ (sendsOf (matrix), (std::vector<int> (6, -1))) << c.preset;
    }

    // A preset names no source beyond the source count.
    matrix.setNumSourceChannels (2);
    matrix.loadPreset (RoutableProcessor::MatrixData::ThirdStereoPair);
    // Raising the count again brings sources 4 and 5 back into view, so anything the preset had
    // written for them would show up.
    matrix.setNumSourceChannels (6);
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> (6, -1)));
}

//==============================================================================
TEST_F (Matrix, ExportsTheRoutingMatrixTreeExactly)
{
    // The comparison is by text, so property names and their order are fixed as well: the source
    // count first, then channel and send for each source.
    EXPECT_EQ (matrix.exportAsValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<RoutingMatrix NumSourceChannels=\"2\" Channel0=\"0\" Send0=\"-1\" Channel1=\"1\" Send1=\"-1\"/>");

    const auto v = matrix.exportAsValueTree();
    // One source count plus two properties for each of two sources makes five.
    ASSERT_EQ (v.getNumProperties(), 5);

    // The XML text cannot show the type of a property: the number 2 and the string "2" look the
    // same there.
    for (int i = 0; i < v.getNumProperties(); ++i)
        EXPECT_TRUE (v.getProperty (v.getPropertyName (i)).isInt()) << v.getPropertyName (i).toString();

    makeSquare (3);
    ASSERT_TRUE (matrix.addConnection (2, 0));
    ASSERT_TRUE (matrix.addSendConnection (1, 2));
    EXPECT_EQ (matrix.exportAsValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<RoutingMatrix NumSourceChannels=\"3\" Channel0=\"-1\" Send0=\"-1\" Channel1=\"-1\" Send1=\"2\" "
               "Channel2=\"0\" Send2=\"-1\"/>");
}

TEST_F (Matrix, RestoresStoredValuesUnchecked)
{
    // The tree does not contain the destination count, so it has to be set on the matrix
    // separately.
    matrix.setNumDestinationChannels (4);

    juce::ValueTree v ("RoutingMatrix");
    // Channel1, Channel2 and the sends after Send0 are missing on purpose and must restore as -1.
    v.setProperty ("NumSourceChannels", 4, nullptr);
    v.setProperty ("Channel0", 1, nullptr);
    v.setProperty ("Send0", 3, nullptr);
    v.setProperty ("Channel3", 9, nullptr);

    const auto sourceChanges = owner.sourceChanges.load();
    matrix.restoreFromValueTree (v);

    EXPECT_EQ (matrix.getNumSourceChannels(), 4);
    EXPECT_EQ (owner.sourceChanges.load(), sourceChanges + 1);
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { 1, -1, -1, -1 }));
    EXPECT_EQ (sendsOf (matrix), (std::vector<int> { 3, -1, -1, -1 }));

    // Stored unchanged, read as none while beyond the destination count.
    EXPECT_EQ ((int) matrix.exportAsValueTree().getProperty ("Channel3"), 9);
    matrix.setNumDestinationChannels (16);
    EXPECT_EQ (matrix.getConnectionForSourceChannel (3), 9);
    // Sources 0 and 3 are connected now that 9 is within the destination count, so they become
    // left and right.
    EXPECT_EQ (owner.getLeftSourceChannel(), 0);
    EXPECT_EQ (owner.getRightSourceChannel(), 3);

    // A tree without a source count restores 2; a tree of another type
    // changes nothing.
    matrix.restoreFromValueTree (juce::ValueTree ("RoutingMatrix"));
    EXPECT_EQ (matrix.getNumSourceChannels(), 2);
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { -1, -1 }));

    // Stored numbers beyond an int (or no numbers) read as missing: 2
    // sources, no connection.
    juce::ValueTree beyond ("RoutingMatrix");
    beyond.setProperty ("NumSourceChannels", 1.0e12, nullptr);
    beyond.setProperty ("Channel0", -3.0e9, nullptr);
    beyond.setProperty ("Send0", "none", nullptr);
    // A double that holds a whole number is accepted, so this one restores as destination 1.
    beyond.setProperty ("Channel1", 1.0, nullptr);
    matrix.restoreFromValueTree (beyond);
    EXPECT_EQ (matrix.getNumSourceChannels(), 2);
    EXPECT_EQ (connectionsOf (matrix), (std::vector<int> { -1, 1 }));
    EXPECT_EQ (sendsOf (matrix), (std::vector<int> { -1, -1 }));
    EXPECT_EQ ((int) matrix.exportAsValueTree().getProperty ("Channel0"), -1);

    const auto before = matrix.exportAsValueTree();
    // A ValueTree is a handle to shared data, so changing it without createCopy would change the
    // reference tree too.
    auto other = before.createCopy();
    // Channel0 is -1 in the matrix at this point. The different value makes it visible if the tree
    // of the wrong type were applied after all.
    other.setProperty ("Channel0", 1, nullptr);

    juce::ValueTree wrongType ("Routing");
    wrongType.copyPropertiesFrom (other, nullptr);
    matrix.restoreFromValueTree (wrongType);
    matrix.restoreFromValueTree (juce::ValueTree());
    EXPECT_TRUE (matrix.exportAsValueTree().isEquivalentTo (before));

    // A round trip gives the same tree.
    makeSquare (5);
    matrix.addConnection (4, 1);
    matrix.addSendConnection (2, 3);
    const auto saved = matrix.exportAsValueTree();

    TestRoutable copy;
    // A new matrix has two destinations, so without this the restored send from 2 to 3 would read
    // as -1.
    copy.getMatrix().setNumDestinationChannels (5);
    copy.getMatrix().restoreFromValueTree (saved);
    EXPECT_TRUE (copy.getMatrix().exportAsValueTree().isEquivalentTo (saved));
    EXPECT_EQ (connectionsOf (copy.getMatrix()), connectionsOf (matrix));
}

TEST_F (Matrix, StoredNumbersOutOfReachRestoreAsNone)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // A stored number that is no whole number within int's range reads as
    // missing: 2 sources, no connection (stored as -1).
    const struct
    {
        // The same value is used for the source count, the connection and the send. The final
        // case, 1.0, shows that a double is not refused as such.
        juce::var stored;
        int sources, destination;
    } cases[] = {
        { nan, 2, -1 },
        { inf, 2, -1 },
        { -inf, 2, -1 },
        { 1.0e300, 2, -1 },
        { -1.0e300, 2, -1 },
        { 1.0, 1, 1 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree v ("RoutingMatrix");
        v.setProperty ("NumSourceChannels", c.stored, nullptr);
        v.setProperty ("Channel0", c.stored, nullptr);
        v.setProperty ("Send0", c.stored, nullptr);
        matrix.restoreFromValueTree (v);

        // Checks the stored numbers in the tree, because the getter would answer -1 for an
        // out-of-range destination as well.
        const auto exported = matrix.exportAsValueTree();
        EXPECT_EQ (matrix.getNumSourceChannels(), c.sources) << (double) c.stored;
        EXPECT_EQ ((int) exported["Channel0"], c.destination) << (double) c.stored;
        EXPECT_EQ ((int) exported["Send0"], c.destination) << (double) c.stored;
    }
}

//==============================================================================
juce::AudioSampleBuffer constantBuffer (int channels, int samples, float value)
{
    // JUCE leaves the samples of a new buffer undefined, so every channel is filled over its full
    // length.
    juce::AudioSampleBuffer b (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);

    return b;
}

TEST_F (Matrix, PeaksAreMeasuredOnlyForDisplayedChannels)
{
    // Negative on purpose: the peak is the magnitude, so this buffer must read as 0.8.
    auto loud = constantBuffer (2, 64, -0.8f);
    auto quiet = constantBuffer (2, 64, 0.25f);
    // With both factors at 1 the peak of a block is taken as it is, in both directions:
    // destination 0 falls from 0.8 to 0.25 within one block below.
    matrix.setDecayFactors (1.0f, 1.0f);

    // No channel is displayed yet, so this loud block must leave the value at 0.
    matrix.handleDisplayValues (loud, loud, false);
    EXPECT_EQ (matrix.getGainValue (0, true), 0.0f);

    // The out-of-range channels 99 and -1 are ignored, while channel 0 of the same list still
    // takes effect.
    matrix.setDisplayedChannels ({ 0, 99, -1 }, true);
    EXPECT_TRUE (matrix.isDisplayEnabled());
    EXPECT_TRUE (matrix.isChannelDisplayed (0));
    EXPECT_FALSE (matrix.isChannelDisplayed (1));

    // Without a destination buffer the destination peaks repeat the source.
    matrix.handleDisplayValues (loud, quiet, false);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.8f);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, false), 0.8f);
    EXPECT_EQ (matrix.getGainValue (1, true), 0.0f);

    matrix.handleDisplayValues (loud, quiet, true);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.8f);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, false), 0.25f);

    // Only the shorter length counts; a buffer marked clear reads 0.
    auto longer = constantBuffer (2, 128, 0.0f);
    // Sample 100 lies past the 64 samples of the other buffer, so this peak must not be found.
    longer.setSample (0, 100, 1.0f);
    matrix.handleDisplayValues (longer, quiet, false);
    EXPECT_EQ (matrix.getGainValue (0, true), 0.0f);

    loud.clear();
    matrix.handleDisplayValues (constantBuffer (2, 64, 0.5f), loud, true);
    EXPECT_EQ (matrix.getGainValue (0, false), 0.0f);

    EXPECT_EQ (matrix.getGainValue (2, true), 0.0f);
    EXPECT_EQ (matrix.getGainValue (-1, true), 0.0f);

    // Display users are counted and never go below 0.
    matrix.setDisplayedChannels ({ 0 }, false);
    // One user was registered, so this second release is one too many. If the count fell to -1,
    // the next registration would only bring it back to 0.
    matrix.setDisplayedChannels ({ 0 }, false);
    EXPECT_FALSE (matrix.isDisplayEnabled());
    matrix.setDisplayedChannels ({ 1 }, true);
    EXPECT_TRUE (matrix.isChannelDisplayed (1));
    EXPECT_FALSE (matrix.isChannelDisplayed (0));
}

// Runs with the default factors: a rise is taken at once, a fall keeps 97 % of the value per
// block.
TEST_F (Matrix, FallingPeaksDecayUntilTheyReadSilence)
{
    matrix.setDisplayedChannels ({ 0, 1 }, true);

    const auto full = constantBuffer (2, 64, 1.0f);
    juce::AudioSampleBuffer silent (2, 64);
    silent.clear();

    matrix.handleDisplayValues (full, full, false);
    ASSERT_EQ (matrix.getGainValue (0, true), 1.0f);

    float expected = 1.0f;
    // About 0.0000316. A value that falls below it is set to exactly 0, which is also what ends
    // the loop.
    const float threshold = std::pow (10.0f, -4.5f);
    int blocks = 0;

    while (expected > 0.0f)
    {
        matrix.handleDisplayValues (silent, silent, false);
        expected = expected * 0.97f;

        if (expected < threshold)
            expected = 0.0f;

        // The expected value is computed step by step with the same float operations, so rounding
        // builds up in the same way on both sides.
        ASSERT_FLOAT_EQ (matrix.getGainValue (0, true), expected) << "block " << blocks;
        // Stops the test if the value never reaches 0.
        ASSERT_LT (++blocks, 1000);
    }

    // Falling from 1 to the threshold at 0.97 per block takes about 341 blocks, so a decay that is
    // much too fast fails here.
    EXPECT_GT (blocks, 300);
    EXPECT_EQ (matrix.getGainValue (1, false), 0.0f);

    // A slower attack rises part of the way.
    matrix.setDecayFactors (0.5f, 2.0f);
    // The value starts from 0, and an attack factor of 0.5 covers half the way to 1 in one block.
    matrix.handleDisplayValues (full, full, false);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.5f);

    // The release factor was clamped to 1: a falling value holds.
    matrix.handleDisplayValues (silent, silent, false);
    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.5f);
}

//==============================================================================
// Runs f on a worker thread; join() waits for it.
struct Worker
{
    // The thread starts here, so anything f uses must be ready before the Worker is created.
    explicit Worker (std::function<void()> f) : thread (std::move (f)) {}
    // Destroying a std::thread that is still joinable ends the program. Joining here covers a test
    // that returns early from a failed ASSERT, and it happens before locals declared ahead of the
    // Worker are destroyed.
    ~Worker() { join(); }

    void join()
    {
        // Lets a test join explicitly and the destructor call join() again without an error.
        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
};

using MatrixThreads = Matrix;

// A writer on another thread is stopped inside the owner's hook, with the write lock held, while
// this thread tries to read and update peaks. The stored peak of 0.5 must survive that time
// unchanged.
TEST_F (MatrixThreads, PeaksGiveWayToAWriterOnAnotherThread)
{
    makeSquare (2);
    matrix.setDisplayedChannels ({ 0 }, true);
    matrix.setDecayFactors (1.0f, 1.0f);
    matrix.handleDisplayValues (constantBuffer (2, 64, 0.5f), constantBuffer (2, 64, 0.5f), false);

    std::atomic<bool> inside { false }, release { false }, done { false };

    owner.onConnectionChanged = [&]
    {
        inside.store (true);
        // Keeps the hook, and with it the write lock, occupied until the test thread has finished
        // its checks.
        waitFor ([&] { return release.load(); });
    };

    Worker writer ([&]
    {
        matrix.addConnection (0, 1);
        done.store (true);
    });

    // The flag is set from inside the hook, so once it is seen the write lock is known to be held.
    ASSERT_TRUE (waitFor ([&] { return inside.load(); }));

    // A write is in progress on another thread: reads answer 0 and the peak
    // update is skipped instead of waiting.
    EXPECT_EQ (matrix.getGainValue (0, true), 0.0f);
    // Uses 0.9 instead of the stored 0.5, so an update that was not skipped would show in the
    // final check.
    matrix.handleDisplayValues (constantBuffer (2, 64, 0.9f), constantBuffer (2, 64, 0.9f), false);
    EXPECT_FALSE (matrix.getLock().isWriteLockedByCurrentThread());

    release.store (true);
    ASSERT_TRUE (waitFor ([&] { return done.load(); }));
    writer.join();
    // Cleared after the join, because the worker must not be running the function while it is
    // replaced.
    owner.onConnectionChanged = nullptr;

    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.5f);
    EXPECT_EQ (matrix.getConnectionForSourceChannel (0), 1);
}

// The reverse case: this thread holds a read lock, and the writer may claim the lock but has to
// wait before it changes anything.
TEST_F (MatrixThreads, AWriterWaitsForARegisteredReader)
{
    makeSquare (2);
    std::atomic<bool> done { false };

    // Held by pointer so that reset() can release the lock in the middle of the test.
    auto reader = std::make_unique<SpinReadWriteLock::ScopedRead> (matrix.getLock());
    ASSERT_TRUE (reader->holdsLock());

    Worker writer ([&]
    {
        matrix.addConnection (1, 0);
        done.store (true);
    });

    // Once the writer has claimed the lock it cannot have written while the
    // reader is registered.
    ASSERT_TRUE (waitFor ([&] { return matrix.getLock().getWriterThreadId() != 0; }));
    EXPECT_EQ (matrix.getConnectionForSourceChannel (1), -1);
    EXPECT_FALSE (done.load());

    reader.reset();
    ASSERT_TRUE (waitFor ([&] { return done.load(); }));
    writer.join();
    EXPECT_EQ (matrix.getConnectionForSourceChannel (1), 0);
}

TEST_F (Matrix, TheWritingThreadMayWriteAgain)
{
    makeSquare (2);
    int nested = 0;

    // The owner's hook runs under the write lock and changes the matrix.
    owner.onConnectionChanged = [&]
    {
        // Only the first hook call writes again; a call caused by that inner write skips this
        // branch, so the recursion ends.
        if (nested++ == 0)
        {
            EXPECT_TRUE (matrix.addSendConnection (0, 1));
        }

        // After the inner write has returned, the outer one must still hold the lock: leaving the
        // inner level must not release it.
        EXPECT_TRUE (matrix.getLock().isWriteLockedByCurrentThread());
    };

    ASSERT_TRUE (matrix.addConnection (0, 0));
    owner.onConnectionChanged = nullptr;

    EXPECT_EQ (matrix.getSendForSourceChannel (0), 1);
    EXPECT_FALSE (matrix.getLock().isWriteLockedByCurrentThread());
    // An id of 0 means no writer, so both levels of the nested write have been released.
    EXPECT_EQ (matrix.getLock().getWriterThreadId(), 0);
}

} // namespace
} // namespace vantor::test
