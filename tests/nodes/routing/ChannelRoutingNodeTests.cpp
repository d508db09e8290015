// The routing library's registrations and its channel routing nodes:
// matrix, ms_encode, ms_decode and selector.

#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "scripting/objects/data/ValueTreeConverters.h"

#include <gtest/gtest.h>

namespace nodalis::test
{

using routing::dynamic_matrix;

// The registration order is compared as one joined string, so adding, renaming or moving a type
// fails here until the expected text follows. The factory keeps polyNodes apart from the module
// list, and its ids carry no "routing." prefix: of the fourteen registered types, four stand in
// it.
TEST (RoutingLibrary, RegistersItsTypesInOrderAfterRecordingPublicMod)
{
    // The network holds no nodes. It is here because the factory is built on a DspNetwork.
    RoutingNetwork net ({});
    routing::Factory f (net.network.get());

    EXPECT_EQ (f.getModuleList().joinIntoString (","),
               "routing.matrix,routing.send,routing.receive,routing.ms_encode,routing.ms_decode,routing.public_mod,"
               "routing.selector,routing.global_send,routing.global_receive,routing.global_cable,routing.local_cable,"
               "routing.local_cable_unscaled,routing.event_data_reader,routing.event_data_writer");

    juce::StringArray poly;

    for (auto& item : f.polyNodes)
        poly.add (item.id.toString());

    EXPECT_EQ (poly.joinIntoString (","), "selector,global_receive,event_data_reader,event_data_writer");
    // The property is looked up by the bare id, without the library prefix, and is there although
    // no public_mod node was built in this network.
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("public_mod", "IsPublicMod"));
}

// One polyphonic network holds eleven of the types, so a type that can't be created shows up by
// its id. The polyphonic setting matters for the checks below: it is what makes the global receive
// the 256-voice build.
TEST (RoutingLibrary, EveryTypeIsBuiltWithItsRegistryEntries)
{
    RoutingNetwork net ({ routingNode ("m", "matrix"), routingNode ("tx", "send"), routingNode ("rx", "receive"),
                          routingNode ("enc", "ms_encode"), routingNode ("dec", "ms_decode"), routingNode ("sel", "selector"),
                          routingNode ("gs", "global_send"), routingNode ("gr", "global_receive"),
                          routingNode ("gc", "global_cable"), routingNode ("lc", "local_cable"),
                          routingNode ("lu", "local_cable_unscaled") },
                        { true });

    // ASSERT ends the test at a missing node, because the nodes are dereferenced right after this
    // loop.
    for (auto id : { "m", "tx", "rx", "enc", "dec", "sel", "gs", "gr", "gc", "lc", "lu" })
        ASSERT_NE (net[id], nullptr) << id;

    EXPECT_TRUE (net["sel"]->isPolyphonic());
    EXPECT_NE (net.as<routing::GlobalReceiveNode<256>> ("gr"), nullptr);
    EXPECT_EQ (net["m"]->getNodeDescription(), "A dynamic routing matrix for any arbitrary channel routing");
    EXPECT_EQ (net["gs"]->getNodeDescription(), "Send the signal anywhere in Vantor!");
    EXPECT_EQ (net["gr"]->getNodeDescription(), net["gs"]->getNodeDescription());

    // A list of pairs and not a map, since one id may carry several properties: global_cable
    // stands here twice.
    const std::pair<const char*, const char*> entries[] = { { "send", "IsRoutingNode" },
                                                            { "receive", "IsRoutingNode" },
                                                            { "selector", "IsPolyphonic" },
                                                            { "global_send", "UncompileableNode" },
                                                            { "global_receive", "UncompileableNode" },
                                                            { "global_cable", "IsControlNode" },
                                                            { "global_cable", "IsFixRuntimeTarget" },
                                                            { "local_cable", "IsControlNode" },
                                                            { "local_cable_unscaled", "UseUnnormalisedModulation" } };

    for (auto& [id, property] : entries)
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (id, property)) << id << " " << property;
}

//==============================================================================
struct MatrixCase
{
    // Pairs of source channel and target channel, in the argument order of addConnection. The
    // sends below use the same order.
    std::vector<std::pair<int, int>> connections;
    std::vector<std::pair<int, int>> sends;
    // The sample value expected in output channels 0 and 1 after one block.
    float expected0, expected1;
};

// Outputs are sums of what is routed to them. With both inputs sent to channel 0 the result is 1 +
// 10 = 11 and channel 1 falls silent, because an output without a source is cleared and does not
// keep its input. A send adds on top of the connection, so input 0 connected and sent to channel 0
// gives 1 + 1 = 2.
TEST (RoutingMatrixNode, RoutesEachInputToItsTargetAndSend)
{
    // Inputs: channel 0 = 1, channel 1 = 10.
    const MatrixCase cases[] = {
        { { { 0, 0 }, { 1, 1 } }, {}, 1.0f, 10.0f },          // default
        { { { 0, 1 }, { 1, 0 } }, {}, 10.0f, 1.0f },          // swapped
        { { { 0, 0 }, { 1, 0 } }, {}, 11.0f, 0.0f },          // both into 0
        { { { 0, 0 } }, { { 0, 0 } }, 2.0f, 0.0f },           // send onto the target adds twice
        { { { 0, 1 } }, { { 1, 0 } }, 10.0f, 1.0f },          // a send of its own
        { {}, {}, 0.0f, 0.0f },                               // nothing routed
    };

    for (const auto& c : cases)
    {
        RoutingNetwork net ({ routingNode ("m", "matrix") });
        auto& m = net.object<dynamic_matrix> ("m").getMatrix();
        // A new matrix already routes channels 0 and 1 to themselves. Without the clear, the case
        // with nothing routed would give 1 and 10 where it expects silence.
        m.clearAllConnections();

        // The result is asserted so that a refused connection stops the test here and is not
        // mistaken for a wrong sum later.
        for (auto [s, d] : c.connections)
            ASSERT_TRUE (m.addConnection (s, d));

        for (auto [s, d] : c.sends)
            ASSERT_TRUE (m.addSendConnection (s, d));

        // The second argument is the step from channel to channel: channel 0 holds 1, channel 1
        // holds 1 + 9 = 10. Sums of such small whole numbers are exact in float, so the
        // comparisons need no tolerance.
        auto b = net.block (1.0f, 9.0f);
        net.process (b);
        EXPECT_EQ (b.getSample (0, 5), c.expected0);
        EXPECT_EQ (b.getSample (1, 5), c.expected1);
    }
}

// The node answers getChannelIndex and getSendIndex for sixteen channels, and -1 stands for "goes
// nowhere". The tables must show a change of the matrix at once, as nothing is processed or
// flushed between the edits and the reads.
TEST (RoutingMatrixNode, TablesFollowTheMatrixAndSkipTargetsBeyondTheBlock)
{
    RoutingNetwork net ({ routingNode ("m", "matrix") });
    auto& node = net.object<dynamic_matrix> ("m");
    auto& m = node.getMatrix();

    m.clearAllConnections();
    m.addConnection (0, 1);
    m.addConnection (1, 0);

    EXPECT_EQ (node.getChannelIndex (0), 1);
    EXPECT_EQ (node.getChannelIndex (1), 0);

    // Connections must not leak into the send table, so it stays at -1 throughout.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (node.getSendIndex (i), -1) << i;

    for (int i = 2; i < 16; ++i)
        EXPECT_EQ (node.getChannelIndex (i), -1) << i;

    // A frame of one channel never writes channel 1.
    std::array<float, 1> frame { 0.5f };
    // Channel 0 goes to channel 1, which the frame doesn't have, so 0.5 is dropped. Channel 1
    // would feed channel 0 but has no input here, so channel 0 ends at 0.
    node.processFrame (frame);
    EXPECT_EQ (frame[0], 0.0f);
}

// Follows the routing through its stored form: an edit writes the EmbeddedData property, the text
// decodes to a RoutingMatrix tree, and a second network built with that text takes over the same
// routing.
TEST (RoutingMatrixNode, AChangeStoresEmbeddedDataOnceAndThatTextRestoresIt)
{
    RoutingNetwork net ({ routingNode ("m", "matrix") });
    auto& node = net.object<dynamic_matrix> ("m");
    auto& m = node.getMatrix();
    auto property = net["m"]->getPropertyTree().getChildWithProperty (ids::ID, "EmbeddedData");
    ASSERT_TRUE (property.isValid());

    int writes = 0;
    // The callback captures writes by reference, so the listener is declared after the counter and
    // is destroyed before it.
    vantor::valuetree::PropertyListener counter;
    // Synchronous delivery lets the count be read straight after the edit, without running the
    // message loop.
    counter.setCallback (property, { ids::Value }, vantor::valuetree::NotificationMode::Synchronous,
                         [&] (juce::Identifier, juce::var) { ++writes; });
    // The counter is zeroed here and again after the clear, so the count of 1 belongs to
    // addConnection alone.
    writes = 0;

    m.clearAllConnections();
    writes = 0;
    m.addConnection (0, 1);
    EXPECT_EQ (writes, 1);

    const auto stored = node.getEmbeddedData();
    const auto tree = vantor::ValueTreeConverters::convertBase64ToValueTree (stored);
    ASSERT_TRUE (tree.hasType ("RoutingMatrix"));
    // A channel's target is stored under "Channel" plus the source number, here 0 to 1.
    EXPECT_EQ ((int) tree["Channel0"], 1);

    // The text restores the matrix in another network.
    RoutingNetwork other ({ routingNode ("m", "matrix", { { "EmbeddedData", stored } }) });
    auto& restored = other.object<dynamic_matrix> ("m");
    EXPECT_EQ (restored.getChannelIndex (0), 1);
    // The default routing would give 1 here. A -1 shows that the stored text replaces the default
    // and is not merged into it.
    EXPECT_EQ (restored.getChannelIndex (1), -1);

    // Texts that hold no matrix keep the routing.
    juce::ValueTree notAMatrix ("Other");
    // The tree has a property the matrix would understand but another type name. If it were
    // accepted, channel 0 would move from 1 to 0, so the checks below would notice.
    notAMatrix.setProperty ("Channel0", 0, nullptr);

    for (auto text : { juce::String(), juce::String ("garbage!"), juce::String ("12.abcd"),
                       vantor::ValueTreeConverters::convertValueTreeToBase64 (notAMatrix) })
    {
        other.setProperty ("m", "EmbeddedData", text);
        EXPECT_EQ (restored.getChannelIndex (0), 1) << text;
        // The routing is held twice, in the node's table and in the matrix, and both have to keep
        // the old target.
        EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (0), 1) << text;
    }
}

// At creation there is no earlier routing to keep, unlike a property change on a running node, so
// an unusable text leaves each of the two channels on itself.
TEST (RoutingMatrixNode, AStoredTextThatHoldsNoMatrixLoadsTheDefaultRouting)
{
    juce::ValueTree notAMatrix ("Other");
    // Target 1 differs from the default target 0, so a wrongly accepted tree can be told from the
    // default.
    notAMatrix.setProperty ("Channel0", 1, nullptr);

    for (auto text : { juce::String ("garbage!"), vantor::ValueTreeConverters::convertValueTreeToBase64 (notAMatrix) })
    {
        RoutingNetwork net ({ routingNode ("m", "matrix", { { "EmbeddedData", text } }) });
        auto& node = net.object<dynamic_matrix> ("m");
        EXPECT_EQ (node.getChannelIndex (0), 0) << text;
        EXPECT_EQ (node.getChannelIndex (1), 1) << text;

        // The audio is checked as well as the table: with the default routing the block comes out
        // as it went in, 1 and 10.
        auto b = net.block (1.0f, 9.0f);
        net.process (b);
        EXPECT_EQ (b.getSample (0, 5), 1.0f) << text;
        EXPECT_EQ (b.getSample (1, 5), 10.0f) << text;
    }
}

// The peak is taken from the magnitude. Channel 0 holds 0.3 and -0.8, so the meter must read 0.8,
// where a signed maximum would give 0.3. The silent channel 1 must read 0.
TEST (RoutingMatrixNode, MetersGetThePeakMagnitudeOfEveryChannel)
{
    RoutingNetwork net ({ routingNode ("m", "matrix") });
    auto& m = net.object<dynamic_matrix> ("m").getMatrix();
    m.setDecayFactors (1.0f, 1.0f);
    m.setDisplayedChannels ({ 0, 1 }, true);

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (0, 3, 0.3f);
    b.setSample (0, 9, -0.8f);
    net.process (b);

    EXPECT_FLOAT_EQ (m.getGainValue (0, true), 0.8f);
    EXPECT_FLOAT_EQ (m.getGainValue (1, true), 0.0f);
    // The other side of the matrix reads the same 0.8, because the default routing passes channel
    // 0 straight through.
    EXPECT_FLOAT_EQ (m.getGainValue (0, false), 0.8f);
}

//==============================================================================
TEST (MidSideNodes, EncodeThenDecodeGivesTheInputBackAndOtherCountsPass)
{
    {
        // The nodes are called one by one through their objects and not through net.process, so
        // that the encoded signal can be looked at before it is decoded.
        RoutingNetwork net ({ routingNode ("enc", "ms_encode"), routingNode ("dec", "ms_decode") });
        juce::AudioBuffer<float> b (2, 64);
        // A fixed seed gives the same samples on each run.
        juce::Random r (3);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

        // The nodes write in place, so the comparison needs its own copy of the samples.
        juce::AudioBuffer<float> input (b);
        auto& enc = net.object<routing::ms_encode> ("enc");

        ProcessData d;
        // JUCE returns a float* const*, hence the cast. The same ProcessData goes to both nodes,
        // and the decoder therefore reads what the encoder left in b.
        d.channels = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = 64;
        enc.process (d);
        // Channel 0 becomes half the sum and channel 1 half the difference. Adding and subtracting
        // the two gives the inputs back without a further factor.
        EXPECT_FLOAT_EQ (b.getSample (0, 7), (input.getSample (0, 7) + input.getSample (1, 7)) * 0.5f);
        EXPECT_FLOAT_EQ (b.getSample (1, 7), (input.getSample (0, 7) - input.getSample (1, 7)) * 0.5f);
        net.object<routing::ms_decode> ("dec").process (d);

        // Halving sums and adding them again can round, so the round trip is compared with a small
        // tolerance.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (b.getSample (c, i), input.getSample (c, i), 1e-6f);

        // Encoding gives (0.25 - 0.5) / 2 = -0.125 and (0.25 + 0.5) / 2 = 0.375. Their sum is 0.25
        // and their difference -0.5, the frame as it began.
        std::array<float, 2> frame { 0.25f, -0.5f };
        enc.processFrame (frame);
        net.object<routing::ms_decode> ("dec").processFrame (frame);
        EXPECT_FLOAT_EQ (frame[0], 0.25f);
        EXPECT_FLOAT_EQ (frame[1], -0.5f);
    }

    // Mid and side need exactly two channels. With one or four the encoder must leave the samples
    // alone, which is compared exactly.
    for (int channels : { 1, 4 })
    {
        RoutingNetwork net ({ routingNode ("enc", "ms_encode") }, { false, channels });
        auto b = net.block (0.5f, 0.1f);
        const juce::AudioBuffer<float> input (b);
        net.process (b);

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (b.getSample (c, 3), input.getSample (c, 3)) << channels;
    }
}

//==============================================================================
TEST (SelectorNode, MovesAndClearsChannels)
{
    // With output off, count channels starting at index move to the front. With output on, the
    // first count channels go to the place starting at index. Clear then silences the channels
    // outside the target range.
    struct Case
    {
        int numBlockChannels, index, count;
        bool output, clear;
        std::vector<float> expected; // channel c holds c + 1 before
    };

    // In the forward copy with index 1 and count 2, the input 1, 2, 3 first becomes 1, 1, 3 and
    // then 1, 1, 1, as channel 1 is overwritten before it is read. Clearing channel 0 leaves 0, 1,
    // 1. In the limited case, index 3 of four channels leaves room for one, so channel 0 takes 4
    // and the rest stays.
    const Case cases[] = {
        { 4, 2, 2, false, true, { 3, 4, 0, 0 } },
        { 4, 2, 2, false, false, { 3, 4, 3, 4 } },
        { 3, 1, 2, true, true, { 0, 1, 1 } }, // the copy runs forward
        { 3, 1, 2, true, false, { 1, 1, 1 } },
        { 4, 0, 1, false, true, { 1, 0, 0, 0 } },
        { 4, 3, 4, false, false, { 4, 2, 3, 4 } }, // limited to the block
        { 2, 1, 1, true, true, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        // The channel count is set per case, because the limit on index plus count depends on the
        // block's width.
        RoutingNetwork net ({ routingNode ("sel", "selector") }, { false, c.numBlockChannels });
        net.setValue ("sel", "ChannelIndex", c.index);
        net.setValue ("sel", "NumChannels", c.count);
        net.setValue ("sel", "SelectOutput", c.output ? 1.0 : 0.0);
        net.setValue ("sel", "ClearOtherChannels", c.clear ? 1.0 : 0.0);

        auto b = net.block (1.0f, 1.0f);
        net.process (b);

        for (int ch = 0; ch < c.numBlockChannels; ++ch)
            EXPECT_EQ (b.getSample (ch, 10), c.expected[(size_t) ch])
                << "index " << c.index << " count " << c.count << " output " << c.output << " channel " << ch;
    }
}

// The polyphonic network builds selector<256>, the type requested below. The frame path must give
// the same routing as the block path.
TEST (SelectorNode, FramesRouteAsBlocksAndValuesAreBounded)
{
    RoutingNetwork net ({ routingNode ("sel", "selector") }, { true });
    auto& sel = net.object<routing::selector<256>> ("sel");

    // ChannelIndex is the one parameter set, so the result also rests on the defaults of the
    // others: channel 1 moves to 0 and is then cleared, turning 1, 2 into 2, 0.
    net.setValue ("sel", "ChannelIndex", 1);
    std::array<float, 2> frame { 1.0f, 2.0f };
    sel.processFrame (frame);
    EXPECT_EQ (frame[0], 2.0f);
    EXPECT_EQ (frame[1], 0.0f);

    // Values outside the range, and NaN, stay inside the block.
    for (double v : { 1000.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        // The setters are called on the object itself, so the raw values arrive without going
        // through the network's parameters.
        sel.setChannelIndex (v);
        sel.setNumChannels (v);
        std::array<float, 2> f { 1.0f, 2.0f };
        sel.processFrame (f);
    }
}

} // namespace nodalis::test
