// The editor of the send and receive nodes inside their node components: a
// network with two sends and two receives shown in a graph view, whose
// editors are driven by synthetic mouse events and drag details; the meter
// values the audio side publishes; and a picture of a connected pair with
// their meters at fixed values (compared with tests/ui/images: per channel
// within 8, at most 0.5 % of the pixels outside).
//
//   net (container.chain)
//     tx1, tx2 (routing.send), rx1, rx2 (routing.receive)

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/routing/DynamicCableEditor.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nodalis::test
{
namespace
{

using Editor = cable::dynamic::editor;
using Send = routing::send<cable::dynamic>;
using Receive = routing::receive<cable::dynamic>;
using Details = juce::DragAndDropTarget::SourceDetails;

struct EditorRig
{
    EditorRig()
        : net ({ routingNode ("tx1", "send"), routingNode ("tx2", "send"), routingNode ("rx1", "receive"),
                 routingNode ("rx2", "receive") })
    {
        graph = std::make_unique<DspNetworkGraph> (net.network.get());
        graph->setBounds (0, 0, 1200, 800);
    }

    ~EditorRig() { graph = nullptr; }

    Editor* editor (const juce::String& id) const
    {
        juce::Array<Editor*> all;
        DspNetworkGraph::fillChildComponentList (all, graph.get());

        for (auto* e : all)
            if (auto* nc = e->findParentComponentOfClass<NodeComponent>(); nc != nullptr && nc->getNode()->getId() == id)
                return e;

        return nullptr;
    }

    Editor& operator[] (const juce::String& id) const
    {
        auto* e = editor (id);
        jassert (e != nullptr);
        return *e;
    }

    Send& send (const juce::String& id) const { return net.object<Send> (id); }
    Receive& receive (const juce::String& id) const { return net.object<Receive> (id); }

    RoutingNetwork net;
    std::unique_ptr<DspNetworkGraph> graph;
};

juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

void press (Editor& e, juce::ModifierKeys mods, int clicks = 1)
{
    const auto at = e.getLocalBounds().toFloat().getCentre();
    e.mouseDown (mouseAt (e, at, mods, {}, clicks));
}

void release (Editor& e) { e.mouseUp (mouseAt (e, e.getLocalBounds().toFloat().getCentre())); }

Details from (Editor& source) { return Details ({}, &source, {}); }

// A block of n samples whose channels hold the given values.
struct Block
{
    Block (int n, std::initializer_list<float> values) : buffer ((int) values.size(), n)
    {
        int c = 0;

        for (auto v : values)
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), v, n);
            channels[c] = buffer.getWritePointer (c);
            ++c;
        }

        data.channels = channels;
        data.numChannels = buffer.getNumChannels();
        data.numSamples = n;
    }

    juce::AudioBuffer<float> buffer;
    float* channels[2] = {};
    ProcessData data;
};

} // namespace

TEST (CableEditor, SizeLayoutAndCableEndsOfBothKinds)
{
    EditorRig r;

    struct Case
    {
        const char* id;
        double circleX;
        const char* text;
        int iconX;
    };

    for (auto c : { Case { "tx1", 41.0, "Drag to receive", 82 }, Case { "rx1", -41.0, "Drag to send", 0 } })
    {
        ASSERT_NE (r.editor (c.id), nullptr) << "the node's editor factory makes the editor: " << c.id;

        // The editor as made (its node component lays it out to its width).
        auto* object = dynamic_cast<routing::base*> (&r.send ("tx1"));

        if (juce::String (c.id) == "rx1")
            object = &r.receive ("rx1");

        Editor made (object, nullptr);
        auto* e = &made;
        EXPECT_EQ (e->getWidth(), 100) << c.id;
        EXPECT_EQ (e->getHeight(), 18) << c.id;
        EXPECT_EQ (e->getMeter().getBounds(), juce::Rectangle<int> (16, 1, 68, 16)) << c.id;
        EXPECT_EQ (e->getMeter().getLeft(), -100.0f) << c.id << ": a new meter starts at the floor, not full";
        EXPECT_EQ (e->getMeter().getRight(), -100.0f) << c.id;
        EXPECT_EQ ((double) e->getProperties()["circleOffsetX"], c.circleX) << c.id;
        EXPECT_EQ ((double) e->getProperties()["circleOffsetY"], -11.5) << c.id;
        EXPECT_TRUE ((bool) e->getProperties()["dynamicCableEditor"]) << c.id;

        // Unconnected: no meter, the text of the other kind.
        EXPECT_FALSE (e->getMeter().isVisible()) << c.id;
        EXPECT_EQ (Editor::getDragText (e->isSendEditor()), juce::String (c.text));

        // The icon sits in the 18-px square at the send's right end or the
        // receive's left end, inside (x + 2, 2, 14, 14).
        const auto icon = e->getIcon().getBounds();
        EXPECT_GE (icon.getX(), (float) c.iconX + 2.0f - 0.01f) << c.id;
        EXPECT_LE (icon.getRight(), (float) c.iconX + 16.0f + 0.01f) << c.id;
        EXPECT_NEAR (icon.getCentreY(), 9.0f, 0.01f) << c.id;

        // Resizing again and again keeps one icon, not a stack of them.
        const auto first = e->getIcon().toString();

        for (int i = 0; i < 5; ++i)
        {
            e->setSize (100 + i * 10, 18);
            e->setSize (100, 18);
        }

        EXPECT_EQ (e->getIcon().toString(), first) << c.id;

        // Too small for the icon's area (less than 4 px left): no icon, not
        // the glyph at its drawn size over the editor.
        for (auto size : { juce::Point<int> (100, 3), juce::Point<int> (3, 18), juce::Point<int> (0, 0) })
        {
            e->setSize (size.x, size.y);
            const auto small = e->getIcon().getBounds();
            EXPECT_TRUE (small.isEmpty() || e->getLocalBounds().toFloat().contains (small)) << c.id << " " << size.toString();
        }
    }
}

TEST (CableEditor, DraggingHighlightsTheOtherKindAndADropConnects)
{
    EditorRig r;
    auto& tx1 = r["tx1"];
    auto& rx1 = r["rx1"];

    // A press on a send lights every receive under the graph and no send.
    press (tx1, juce::ModifierKeys::leftButtonModifier);

    for (auto* id : { "rx1", "rx2" })
        EXPECT_TRUE (r[id].isHighlighted()) << id;

    for (auto* id : { "tx1", "tx2" })
        EXPECT_FALSE (r[id].isHighlighted()) << id;

    EXPECT_TRUE (rx1.isInterestedInDragSource (from (tx1)));
    EXPECT_FALSE (r["tx2"].isInterestedInDragSource (from (tx1))) << "two sends are not compatible";
    EXPECT_FALSE (tx1.isInterestedInDragSource (from (tx1)));

    // The drop joins them: both show their meters.
    rx1.itemDragEnter (from (tx1));
    EXPECT_TRUE (rx1.isDragOver());
    rx1.itemDropped (from (tx1));
    EXPECT_FALSE (rx1.isDragOver());
    release (tx1);

    for (auto* id : { "tx1", "tx2", "rx1", "rx2" })
        EXPECT_FALSE (r[id].isHighlighted()) << "the release clears every highlight: " << id;

    EXPECT_EQ (r.receive ("rx1").getSource(), &r.send ("tx1").cable);
    EXPECT_EQ (r.send ("tx1").cable.getConnectionText(), "rx1");
    EXPECT_TRUE (tx1.getMeter().isVisible());
    EXPECT_TRUE (rx1.getMeter().isVisible());
    EXPECT_FALSE (r["rx2"].getMeter().isVisible());

    // The other way round: a receive dropped on a send.
    r["tx2"].itemDropped (from (r["rx2"]));
    EXPECT_EQ (r.receive ("rx2").getSource(), &r.send ("tx2").cable);
    EXPECT_TRUE (r["rx2"].getMeter().isVisible());
}

TEST (CableEditor, HoveringFramesBySettingsOfTheSendsCable)
{
    EditorRig r;
    auto& tx1 = r["tx1"];
    auto& rx1 = r["rx1"];

    struct Case
    {
        PrepareSpecs sendSide, receiveSide;
        Error expected;
        juce::uint32 frame;
    };

    const PrepareSpecs base { 44100.0, 64, 2, nullptr };

    const Case cases[] = {
        { base, { 48000.0, 64, 2, nullptr }, { 7, 44100, 48000 }, 0xffff0000 },
        { base, { 44100.0, 64, 1, nullptr }, { 3, 2, 1 }, 0xffff0000 },
        { base, { 44100.0, 128, 2, nullptr }, { 4, 64, 128 }, 0xffff0000 },
        // The channel count is checked before the rate.
        { base, { 48000.0, 64, 1, nullptr }, { 3, 2, 1 }, 0xffff0000 },
        { base, base, {}, 0xff90ffb1 },
        { base, {}, {}, 0xff90ffb1 },
    };

    for (const auto& c : cases)
    {
        auto& cable = r.send ("tx1").cable;
        cable.prepare (c.sendSide);
        cable.setReceiveSpecs (c.receiveSide);

        // Either way round: the send's recorded settings decide.
        for (auto* target : { &rx1, &tx1 })
        {
            auto& source = target == &rx1 ? tx1 : rx1;
            target->itemDragEnter (from (source));
            const auto e = target->getDragError();
            EXPECT_EQ (e.code, c.expected.code) << c.receiveSide.sampleRate << " " << c.receiveSide.numChannels;
            EXPECT_EQ (e.actual, c.expected.actual);
            EXPECT_EQ (e.expected, c.expected.expected);

            const auto image = render (*target);
            EXPECT_EQ (image.getPixelAt (0, 9).getARGB(), c.frame) << "the frame on the left edge";
            EXPECT_EQ (image.getPixelAt (50, 0).getARGB(), c.frame) << "and on the top edge";

            target->itemDragExit (from (source));
            EXPECT_FALSE (target->isDragOver());
            EXPECT_NE (render (*target).getPixelAt (50, 0).getARGB(), c.frame) << "no frame after the exit";
        }
    }
}

TEST (CableEditor, RightOrDoubleClickOnAConnectedReceiveDisconnects)
{
    EditorRig r;
    auto& rx1 = r["rx1"];
    const auto right = juce::ModifierKeys::rightButtonModifier;

    struct Case
    {
        const char* name;
        std::function<void (Editor&)> click;
    };

    const Case cases[] = {
        { "right click", [right] (Editor& e) { press (e, right); } },
        { "double click", [] (Editor& e) { e.mouseDoubleClick (mouseAt (e, { 50.0f, 9.0f }, {}, {}, 2)); } },
    };

    for (const auto& c : cases)
    {
        // Unconnected: nothing happens.
        c.click (rx1);
        EXPECT_FALSE (r.receive ("rx1").isConnected()) << c.name;
        EXPECT_FALSE (rx1.getMeter().isVisible()) << c.name;

        rx1.itemDropped (from (r["tx1"]));
        ASSERT_TRUE (r.receive ("rx1").isConnected()) << c.name;
        ASSERT_TRUE (rx1.getMeter().isVisible()) << c.name;

        c.click (rx1);
        EXPECT_FALSE (r.receive ("rx1").isConnected()) << c.name;
        EXPECT_EQ (r.send ("tx1").cable.getConnectionText(), "") << c.name;
        EXPECT_FALSE (rx1.getMeter().isVisible()) << c.name << ": \"Drag to send\" again";
    }

    // A right click on a send disconnects nothing.
    rx1.itemDropped (from (r["tx1"]));
    press (r["tx1"], right);
    EXPECT_TRUE (r.receive ("rx1").isConnected());
}

TEST (CableEditor, TheMeterShowsThePublishedPeaksScaledByTheFeedback)
{
    Send send;
    Receive receive;
    send.prepare ({ 44100.0, 64, 2, nullptr });
    receive.prepare ({ 44100.0, 64, 2, nullptr });
    send.cable.connect (receive, true);
    receive.setFeedback (0.5);

    Editor sendEditor (&send, nullptr);
    Editor receiveEditor (&receive, nullptr);

    struct Case
    {
        int blockSize;
        float left, right;
        float sendLeftDb, sendRightDb, receiveLeftDb, receiveRightDb;
    };

    // Linear mode: v shows as v x 100 - 100 dB; a frame shows its values as
    // they are (the negative one rises nothing above the fall-back).
    for (auto c : { Case { 64, 0.5f, -0.25f, -50.0f, -75.0f, -75.0f, -87.5f },
                    Case { 1, 0.5f, 0.2f, -50.0f, -80.0f, -75.0f, -90.0f } })
    {
        send.prepare ({ 44100.0, c.blockSize, 2, nullptr });
        Block b (c.blockSize, { c.left, c.right });

        if (c.blockSize == 1)
        {
            std::array<float, 2> frame { c.left, c.right };
            send.processFrame (frame);
            std::array<float, 2> out {};
            receive.processFrame (out);
        }
        else
        {
            send.process (b.data);
            Block out (c.blockSize, { 0.0f, 0.0f });
            receive.process (out.data);
        }

        // The meter rises at once and falls by at most 3 dB a tick: the
        // editors start at the floor, the second case starts there again.
        if (c.blockSize == 1)
        {
            sendEditor.getMeter().setType (vantor::VuMeter::StereoHorizontal);
            receiveEditor.getMeter().setType (vantor::VuMeter::StereoHorizontal);
        }

        sendEditor.timerCallback();
        receiveEditor.timerCallback();

        EXPECT_FLOAT_EQ (sendEditor.getMeter().getLeft(), c.sendLeftDb) << c.blockSize;
        EXPECT_FLOAT_EQ (sendEditor.getMeter().getRight(), c.sendRightDb) << c.blockSize;
        EXPECT_FLOAT_EQ (receiveEditor.getMeter().getLeft(), c.receiveLeftDb) << "0.5 x feedback, " << c.blockSize;
        EXPECT_FLOAT_EQ (receiveEditor.getMeter().getRight(), c.receiveRightDb) << c.blockSize;
    }

    // A mono cable shows its one channel on both sides.
    send.prepare ({ 44100.0, 32, 1, nullptr });
    Block mono (32, { 0.4f });
    send.process (mono.data);
    sendEditor.getMeter().setType (vantor::VuMeter::StereoHorizontal);
    sendEditor.timerCallback();
    EXPECT_FLOAT_EQ (sendEditor.getMeter().getLeft(), -60.0f);
    EXPECT_FLOAT_EQ (sendEditor.getMeter().getRight(), -60.0f);
}

TEST (CableEditor, AnInfiniteNanOrHugePeakLeavesAMeterThatFallsBackAndStaysFinite)
{
    // A block that blew up (inf, nan or an enormous value) shows full scale
    // at most: once the signal is quiet again the meter falls to the floor
    // within the usual 3 dB a tick instead of holding (or drawing) the bad
    // value for good.
    Send send;
    Receive receive;
    send.prepare ({ 44100.0, 64, 2, nullptr });
    receive.prepare ({ 44100.0, 64, 2, nullptr });
    send.cable.connect (receive, true);
    receive.setFeedback (0.5);

    Editor sendEditor (&send, nullptr);
    Editor receiveEditor (&receive, nullptr);

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (auto bad : { inf, -inf, nan, 1.0e30f })
    {
        Block loud (64, { bad, bad });
        Block out (64, { 0.0f, 0.0f });
        send.process (loud.data);
        receive.process (out.data);

        for (auto* e : { &sendEditor, &receiveEditor })
        {
            e->timerCallback();
            EXPECT_TRUE (std::isfinite (e->getMeter().getLeft())) << bad;
            EXPECT_TRUE (std::isfinite (e->getMeter().getRight())) << bad;
            EXPECT_LE (e->getMeter().getLeft(), 0.0f) << "full scale at most, " << bad;
        }

        Block quiet (64, { 0.0f, 0.0f });
        send.process (quiet.data);
        receive.process (out.data);

        for (auto* e : { &sendEditor, &receiveEditor })
        {
            for (int i = 0; i < 40; ++i)
                e->timerCallback();

            EXPECT_FLOAT_EQ (e->getMeter().getLeft(), -100.0f) << bad;
            EXPECT_FLOAT_EQ (e->getMeter().getRight(), -100.0f) << bad;
        }
    }
}

TEST (CableEditor, WithItsNodeObjectGoneTheMeterFallsAndDropsConnectNothing)
{
    auto send = std::make_unique<Send>();
    auto receive = std::make_unique<Receive>();
    Send liveSend;
    send->prepare ({ 44100.0, 64, 2, nullptr });
    liveSend.prepare ({ 44100.0, 64, 2, nullptr });

    Editor sendEditor (send.get(), nullptr);
    Editor receiveEditor (receive.get(), nullptr);
    Editor liveEditor (&liveSend, nullptr);

    Block b (64, { 1.0f, 1.0f });
    send->process (b.data);
    sendEditor.timerCallback();
    ASSERT_FLOAT_EQ (sendEditor.getMeter().getLeft(), 0.0f);

    send = nullptr;
    receive = nullptr;
    EXPECT_FALSE (sendEditor.isSendEditor()) << "counts as a receive editor";
    EXPECT_FALSE (sendEditor.isConnected());

    // (0, 0) each tick: the level falls 3 dB a tick down to the floor.
    sendEditor.timerCallback();
    EXPECT_FLOAT_EQ (sendEditor.getMeter().getLeft(), -3.0f);

    for (int i = 0; i < 40; ++i)
        sendEditor.timerCallback();

    EXPECT_FLOAT_EQ (sendEditor.getMeter().getLeft(), -100.0f);
    EXPECT_FLOAT_EQ (sendEditor.getMeter().getRight(), -100.0f);

    // Dropping a live send on the editor of a gone receive, and that
    // editor on the live send, connect nothing.
    receiveEditor.itemDropped (from (liveEditor));
    liveEditor.itemDropped (from (receiveEditor));
    EXPECT_EQ (liveSend.cable.getNumReceivers(), 0);
    EXPECT_FALSE (liveEditor.getMeter().isVisible());

    // A press outside any drag container starts nothing and lights nothing.
    press (liveEditor, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (receiveEditor.isHighlighted());
}

TEST (CableEditorSnapshots, AConnectedSendAndReceiveWithTheirMetersAtFixedValues)
{
    RoutingNetwork net ({ routingNode ("tx", "send", { { "Connection", "rx" } }), routingNode ("rx", "receive") });
    net->runDeferredInitFunctions();
    net.setValue ("rx", "Feedback", 0.5);
    ASSERT_TRUE (net.object<Receive> ("rx").isConnected());

    // A block of 0.8 on the left and 0.6 on the right through both.
    auto block = net.block (0.8f, -0.2f);
    net.process (block);

    struct Panel : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1b1b)); }
    } panel;

    juce::OwnedArray<juce::Component> components;
    int x = 10;

    for (auto* id : { "tx", "rx" })
    {
        auto* n = net[id];
        auto* c = components.add (n->createComponent());
        const auto b = NodeComponent::getParameterLayoutBounds (*n, { x, 10 });
        c->setBounds (b);
        panel.addAndMakeVisible (c);
        x = b.getRight() + 10;
    }

    panel.setSize (x, 10 + juce::jmax (components[0]->getHeight(), components[1]->getHeight()) + 10);

    juce::Array<Editor*> editors;
    DspNetworkGraph::fillChildComponentList (editors, &panel);
    ASSERT_EQ (editors.size(), 2);

    for (auto* e : editors)
    {
        EXPECT_TRUE (e->getMeter().isVisible());
        e->timerCallback();

        // 0.8 and 0.6 through the send, half of them at the receive.
        const auto scale = e->isSendEditor() ? 1.0f : 0.5f;
        EXPECT_NEAR (e->getMeter().getLeft(), 80.0f * scale - 100.0f, 0.01f);
        EXPECT_NEAR (e->getMeter().getRight(), 60.0f * scale - 100.0f, 0.01f);
    }

    // At twice the size, so that the meters' segments show.
    juce::Image image (juce::Image::ARGB, panel.getWidth() * 2, panel.getHeight() * 2, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        panel.paintEntireComponent (g, true);
    }

    const auto error = vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                            vantor::test::testHome().getChildFile ("cable-editor-renders"),
                                                            "cable-editor-connected-pair");
    EXPECT_TRUE (error.isEmpty()) << error;

    for (auto* c : components)
        panel.removeChildComponent (c);
}

} // namespace nodalis::test
