// The cables a network graph draws over its node components, read from the
// recorded cable calls of one paint, with the mouse given by the test, and
// a picture of a graph with a macro and a modulation cable (compared with
// tests/ui/images: per channel within 8, at most 0.5 % of the pixels
// outside). The network of the cable cases:
//
//   net (container.chain)
//     mc (container.chain, macro "Mix", parameters shown) > lp (filters.svf)
//     pma (control.pma)       its output drives g.Value
//     g (math.mul)
//     cl (container.clone)    c0 ... c3 (container.chain) > m0 ... m3 (math.mul)
//     sb (container.soft_bypass) > sbi (math.mul)
//     fold (container.chain, folded) > fpma (control.pma), which drives h.Value
//     h (math.mul)
//     lk (container.chain, locked) > lm (math.mul, driven by pma), lm2 (math.mul, driven by mc.Mix)
//     snd (routing.send, its cable read by rcv), rcv (routing.receive)

#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/routing/DynamicCableEditor.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/nodes/network/ProjectNodeTestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <vector>

namespace nodalis::test
{
namespace
{

using CableCall = DspNetworkGraph::CableCall;

// Builds a routing.send node whose saved Connection property already names the receiving node, so
// the pair is joined from the node data alone and no test has to make the connection through an
// editor.
juce::ValueTree routingNodeWithConnection (const juce::String& id, const juce::String& receives)
{
    auto t = knobNode (id, "routing.send");
    juce::ValueTree list (kids::Properties);
    juce::ValueTree p (kids::Property);
    p.setProperty (kids::ID, "Connection", nullptr);
    p.setProperty (kids::Value, receives, nullptr);
    list.appendChild (p, nullptr);
    t.appendChild (list, nullptr);
    return t;
}

// Builds only the node tree. The macro and modulation connections listed above are added by
// CableRig once the network exists, because they are made on live parameters. Tests look nodes up
// by id, so each id must stay unique across the whole tree, containers included.
juce::ValueTree cableNetwork()
{
    auto mc = withMacro (knobNode ("mc", "container.chain", { knobNode ("lp", "filters.svf") }), "Mix");
    mc.setProperty (kids::ShowParameters, true, nullptr);

    auto cl = knobNode ("cl", "container.clone");

    // The Nodes child is fetched or created on each pass, so it does not matter that cl was built
    // without children. Pass i adds chain c<i> holding m<i>; for i = 2 that is c2 > m2. The order
    // counts, since the clone test tells the first clone from the others.
    for (int i = 0; i < 4; ++i)
        cl.getOrCreateChildWithName (kids::Nodes, nullptr)
            .appendChild (knobNode ("c" + juce::String (i), "container.chain", { knobNode ("m" + juce::String (i), "math.mul") }),
                          nullptr);

    auto lk = knobNode ("lk", "container.chain", { knobNode ("lm", "math.mul"), knobNode ("lm2", "math.mul") });
    lk.setProperty (kids::Locked, true, nullptr);

    auto fold = knobNode ("fold", "container.chain", { knobNode ("fpma", "control.pma") });
    fold.setProperty (kids::Folded, true, nullptr);

    return knobNode ("net", "container.chain",
                     { mc, knobNode ("pma", "control.pma"), knobNode ("g", "math.mul"), cl,
                       knobNode ("sb", "container.soft_bypass", { knobNode ("sbi", "math.mul") }), fold,
                       knobNode ("h", "math.mul"), lk, routingNodeWithConnection ("snd", "rcv"),
                       knobNode ("rcv", "routing.receive") });
}

// A graph whose mouse the test sets and whose painted cables and marks it
// reads.
struct RecordingGraph : public DspNetworkGraph,
                        public DspNetworkGraph::PaintRecorder
{
    // The base class is fully constructed before it is handed this object as its recorder, so no
    // callback can reach the vectors through a half-built graph.
    explicit RecordingGraph (DspNetwork* n) : DspNetworkGraph (n) { setPaintRecorder (this); }
    // The recorder part of this object is destroyed before the DspNetworkGraph part, so the
    // pointer is cleared here; otherwise the graph would hold a dangling recorder while its own
    // destructor runs.
    ~RecordingGraph() override { setPaintRecorder (nullptr); }

    // Replaces the real mouse, so that hover and drag cases do not depend on where the pointer of
    // the machine is.
    MouseState getMouseState() const override { return mouse; }
    void cablePainted (const CableCall& c) override { cables.push_back (c); }
    void markPainted (juce::Rectangle<float> area, juce::Colour colour) override { marks.push_back ({ area, colour }); }

    // One paint of the whole graph.
    void paintOnce()
    {
        // The callbacks only append, so both lists are emptied first and afterwards hold the calls
        // of this paint alone. A paint started directly through paintEntireComponent adds to them
        // instead.
        cables.clear();
        marks.clear();
        // The size is kept to at least 1 x 1, because an image without an area gives the Graphics
        // nothing to draw on.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        juce::Graphics g (image);
        paintEntireComponent (g, false);
    }

    // The mouse over c (or nowhere), with or without a button down.
    void hover (juce::Component* c, bool buttonDown = false)
    {
        // Starts from a default state, so no button or position of an earlier case carries over.
        // With a null component the position stays at that default.
        mouse = {};
        mouse.underMouse = c;
        mouse.buttonDown = buttonDown;

        // The centre is converted to the graph's coordinates, the space in which the cables are
        // recorded as well.
        if (c != nullptr)
            mouse.position = getLocalArea (c, c->getLocalBounds()).toFloat().getCentre();
    }

    // Public, so that a test can also combine a component and a position that do not belong
    // together, as a drag needs.
    MouseState mouse;
    std::vector<CableCall> cables;
    std::vector<std::pair<juce::Rectangle<float>, juce::Colour>> marks;
};

// A network built from a node tree, its connections and a recording graph over it. The lookups
// search the live component tree on each call and return null when nothing matches. Pointers they
// return should be fetched again after a change that may rebuild the components.
struct CableRig
{
    explicit CableRig (juce::ValueTree root = cableNetwork()) : rig (root)
    {
        // All connections are made before the graph is created, so its first build already sees
        // them. Tests that connect more afterwards pump the message loop or paint again before
        // they look at the cables.
        connectOutput ("pma", "g");
        connectOutput ("fpma", "h");
        connectOutput ("pma", "lm");
        rig.connect ("mc", "Mix", "lp", "Frequency");
        rig.connect ("mc", "Mix", "lm2");
        pumpFor (20);
        // The graph works on rig.net, so the network has to exist by now and has to outlive the
        // graph.
        graph = std::make_unique<RecordingGraph> (rig.net);
        graph->setVisible (true);
        pumpFor (20);
    }

    // Deletes the graph while the network it shows is still alive. The member order gives the same
    // result; if the members are ever reordered, this line still keeps the rule.
    ~CableRig() { graph = nullptr; }

    // Connects a modulation output to a parameter by passing a description of the source: its node
    // id and the Automated flag. Macro connections go through KnobRig::connect instead.
    void connectOutput (const juce::String& source, const juce::String& target, const juce::String& parameter = "Value")
    {
        // DynamicObject is reference counted, and the juce::var made from it below takes over the
        // ownership, so nothing has to delete it.
        auto* obj = new juce::DynamicObject();
        obj->setProperty (kids::ID, source);
        obj->setProperty (kids::Automated, true);
        rig.parameter (target, parameter).addConnectionFrom (juce::var (obj));
    }

    // Collects the components of type T below the graph as they are at this moment. The pointers
    // are not owned.
    template <typename T>
    juce::Array<T*> all() const
    {
        juce::Array<T*> list;
        DspNetworkGraph::fillChildComponentList (list, graph.get());
        return list;
    }

    // Finds a knob by the id of its node and the id of its parameter. Both are needed: mc, for
    // instance, is asked for Mix, while most math.mul knobs are found through the default Value.
    // The result is null when the graph shows no such knob.
    ParameterSlider* knob (const juce::String& nodeId, const juce::String& id = "Value") const
    {
        for (auto* s : all<ParameterSlider>())
            if (s->getNode() != nullptr && s->getNode()->getId() == nodeId && s->getParameterTree()[kids::ID].toString() == id)
                return s;

        return nullptr;
    }

    // Reaches the macro strip from the inside: it finds the knob and walks up to the enclosing
    // strip. The result is null if the knob is missing or does not sit in a strip.
    MacroParameterSlider* macro (const juce::String& nodeId, const juce::String& id) const
    {
        if (auto* k = knob (nodeId, id))
            return k->findParentComponentOfClass<MacroParameterSlider>();

        return nullptr;
    }

    // Finds the component from which a node's modulation cable is dragged. A component without a
    // source node is skipped rather than dereferenced.
    ModulationSourceBaseComponent* handle (const juce::String& nodeId) const
    {
        for (auto* h : all<ModulationSourceBaseComponent>())
            if (auto* s = h->getSourceNode(); s != nullptr && s->getId() == nodeId)
                return h;

        return nullptr;
    }

    NodeComponent* component (const juce::String& nodeId) const
    {
        for (auto* nc : all<NodeComponent>())
            if (nc->getNode() != nullptr && nc->getNode()->getId() == nodeId)
                return nc;

        return nullptr;
    }

    // Both points come from the graph's own function, so the expected ends are computed the same
    // way as the painted ones and can be compared exactly, without a tolerance.
    juce::Rectangle<float> top (juce::Component* c) const { return DspNetworkGraph::getConnectionPoint (c, true); }
    juce::Rectangle<float> bottom (juce::Component* c) const { return DspNetworkGraph::getConnectionPoint (c, false); }

    // The painted cables that end at the component's top point.
    std::vector<CableCall> cablesInto (juce::Component* target) const
    {
        std::vector<CableCall> found;

        for (auto& c : graph->cables)
            if (c.end == top (target))
                found.push_back (c);

        return found;
    }

    KnobRig rig;
    std::unique_ptr<RecordingGraph> graph;
};

// Text for failure messages: both ends, colour, alpha and hole colour of one cable.
std::string describe (const CableCall& c)
{
    return (c.start.toString() + " -> " + c.end.toString() + " " + c.colour.toDisplayString (true) + " a" + juce::String (c.alpha)
            + " hole " + c.holeColour.toDisplayString (true))
        .toStdString();
}

// One output of a multi-output node, driving the sliders whose trees it
// is given.
struct TestOutput : public juce::Component,
                    public MultiOutputDragSource
{
    // The size must not be empty, since the cable's start is derived from the component's bounds.
    TestOutput (NodeBase* n, int i, int num) : node (n), index (i), numOutputs (num) { setSize (40, 20); }

    NodeBase* getOwnerNode() const override { return node; }
    int getOutputIndex() const override { return index; }
    int getNumOutputs() const override { return numOutputs; }
    // ValueTrees compare by the data object they share, not by content. The targets therefore have
    // to be the parameters' own trees; a copy with equal properties would not match.
    bool isOutputConnectedTo (const juce::ValueTree& t) const override { return targets.contains (t); }

    // Not const, so that a test can move an output to another owner node between two paints.
    NodeBase* node;
    int index, numOutputs;
    juce::Array<juce::ValueTree> targets;
};

} // namespace

//==============================================================================
TEST (GraphCables, AMacroCableRunsFromTheMacroKnobToTheTargetInTheTargetsColour)
{
    // The only cable into lp's Frequency knob in this network comes from mc.Mix, so one match is
    // expected in each case below.
    CableRig r;
    auto* mix = r.knob ("mc", "Mix");
    auto* freq = r.knob ("lp", "Frequency");
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (freq, nullptr);
    auto* strip = r.macro ("mc", "Mix");
    ASSERT_NE (strip, nullptr);

    struct Case
    {
        const char* what;
        juce::uint32 nodeColour;
        bool showCables;
        int hover; // 0 nowhere, 1 the macro strip, 2 the target knob
        bool buttonDown;
        juce::uint32 colour;
        float alpha;
    };

    // With cables shown the alpha stays 1 whatever the mouse does. With cables hidden it is 0.1 at
    // rest, 0.5 while either end is hovered and 0.6 when a button is down as well. A node colour
    // of 0 is fully transparent and turns into white.
    for (const auto& c : { Case { "shown", 0xff3366aa, true, 0, false, 0xff3366aa, 1.0f },
                           Case { "transparent node: white", 0, true, 0, false, 0xffffffff, 1.0f },
                           Case { "hidden", 0xff3366aa, false, 0, false, 0xff3366aa, 0.1f },
                           Case { "hidden, strip hovered", 0xff3366aa, false, 1, false, 0xff3366aa, 0.5f },
                           Case { "hidden, strip hovered, button down", 0xff3366aa, false, 1, true, 0xff3366aa, 0.6f },
                           Case { "hidden, target hovered", 0xff3366aa, false, 2, false, 0xff3366aa, 0.5f },
                           Case { "shown, strip hovered", 0xff3366aa, true, 1, true, 0xff3366aa, 1.0f } })
    {
        SCOPED_TRACE (c.what);
        r.rig["lp"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) c.nodeColour, nullptr);
        pumpFor (20);
        // All three pointers are looked up again after the pump, so none from before the colour
        // change is used if components were replaced meanwhile.
        mix = r.knob ("mc", "Mix");
        freq = r.knob ("lp", "Frequency");
        strip = r.macro ("mc", "Mix");
        ASSERT_TRUE (mix != nullptr && freq != nullptr && strip != nullptr);
        r.graph->setShowCables (c.showCables);
        // The mouse is put over the slider inside the strip, not over the strip itself. The cast
        // gives the branches of the conditional a common type.
        r.graph->hover (c.hover == 1 ? static_cast<juce::Component*> (&strip->getSlider()) : c.hover == 2 ? freq : nullptr,
                        c.buttonDown);
        r.graph->paintOnce();

        auto found = r.cablesInto (freq);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].start, r.top (mix)) << describe (found[0]);
        EXPECT_EQ (found[0].colour.getARGB(), c.colour) << describe (found[0]);
        EXPECT_FLOAT_EQ (found[0].alpha, c.alpha);
        // Connection cables hang; the cable that follows the mouse during a drag does not, and it
        // alone has a velocity.
        EXPECT_TRUE (found[0].hanging);
        EXPECT_EQ (found[0].holeColour.getARGB(), c.hover == 2 ? 0xffff0000u : 0xffaaaaaau) << "red while over the target";
        EXPECT_EQ (found[0].velocity, juce::Point<float>());
    }

    // A folded target draws nothing.
    r.graph->hover (nullptr);
    // Folding lp takes its parameters out of view. The loop below then checks whatever sliders of
    // lp the graph still holds and requires that no cable ends at one of them.
    r.rig["lp"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    pumpFor (50);
    mix = r.knob ("mc", "Mix");
    ASSERT_NE (mix, nullptr);
    r.graph->paintOnce();

    for (auto* k : r.all<ParameterSlider>())
    {
        if (k->getNode() == r.rig["lp"])
        {
            for (auto& cable : r.graph->cables)
            {
                EXPECT_NE (cable.end, r.top (k)) << describe (cable);
            }
        }
    }
}

TEST (GraphCables, MultiOutputsAreColouredByTheirIndex)
{
    CableRig r;
    auto* g = r.component ("g");
    ASSERT_NE (g, nullptr);

    const char* targets[] = { "m0", "h", "sbi" };
    // Declared after the rig and thus destroyed before it: the outputs leave their parent g while
    // that component still exists.
    juce::OwnedArray<TestOutput> outputs;

    for (int i = 0; i < 3; ++i)
    {
        auto* o = outputs.add (new TestOutput (r.rig["g"], i, 3));
        // The output is tied to the live parameter tree of the target, which isOutputConnectedTo
        // compares by identity.
        o->targets.add (r.rig.tree (targets[i]));
        g->addAndMakeVisible (o);
        // The outputs are 40 wide and stand at x = 0, 50 and 100, so they do not overlap and each
        // has a start point of its own, by which its cable can be told apart.
        o->setTopLeftPosition (i * 50, 30);
    }

    r.graph->paintOnce();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // A target may have cables from other sources, so the ones into the knob are filtered by
        // their start before they are counted.
        auto found = r.cablesInto (r.knob (targets[i]));
        std::vector<CableCall> fromOutput;

        for (auto& c : found)
            if (c.start == r.bottom (outputs[i]))
                fromOutput.push_back (c);

        ASSERT_EQ (fromOutput.size(), 1u);
        const auto colour = fromOutput[0].colour;
        // The hue rises by 0.2 per index from 0.2, so outputs 0, 1 and 2 give 0.2, 0.4 and 0.6.
        // The tolerance covers the rounding to 8-bit colour channels.
        EXPECT_NEAR (colour.getHue(), 0.2f + 0.2f * (float) i, 0.01f);
        EXPECT_NEAR (colour.getSaturation(), 0.3f, 0.01f);
        EXPECT_NEAR (colour.getBrightness(), 1.0f, 0.01f);
        EXPECT_EQ (colour.getAlpha(), 0xff);
        EXPECT_FLOAT_EQ (fromOutput[0].alpha, 1.0f);
    }

    // An output of a node folded away draws nothing.
    for (auto* o : outputs)
        o->node = r.rig["fpma"];

    // The outputs are still visible children of g, but their owner node now lies in the folded
    // container. The owner decides, not the place of the component.
    r.graph->paintOnce();

    for (auto* o : outputs)
        for (auto& c : r.graph->cables)
            EXPECT_NE (c.start, r.bottom (o)) << describe (c);
}

TEST (GraphCables, AModulationOutputTakesItsParentsColourOrTheDefault)
{
    CableRig r;
    auto* source = r.handle ("pma");
    auto* target = r.knob ("g");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    struct Case { const char* what; juce::uint32 nodeColour; juce::uint32 colour; };

    // A node colour is used only if it has some saturation: 0 and the grey 0xff808080 both fall
    // back to 0xffbe952c, while the green one is taken over unchanged.
    for (const auto& c : { Case { "no colour", 0, 0xffbe952c }, Case { "grey: no saturation", 0xff808080, 0xffbe952c },
                           Case { "coloured", 0xff22cc44, 0xff22cc44 } })
    {
        SCOPED_TRACE (c.what);
        r.rig["pma"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) c.nodeColour, nullptr);
        // No pump is needed between the change and the paint, so the colour must be read from the
        // node when the cable is drawn, and the handle and knob fetched above stay in use.
        r.graph->paintOnce();

        auto found = r.cablesInto (target);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].start, r.bottom (source));
        EXPECT_EQ (found[0].colour.getARGB(), c.colour) << describe (found[0]);
        EXPECT_FLOAT_EQ (found[0].alpha, 1.0f);
    }

    // The folded container's output has no cable and its target a dot.
    auto* h = r.knob ("h");
    ASSERT_NE (h, nullptr);
    EXPECT_TRUE (r.cablesInto (h).empty());
}

TEST (GraphCables, WithCablesHiddenTheHoveredOutputsCablesShowAndTheHoverFollowsControlNodes)
{
    // pma drives pma2 (a control node), pma2 drives g2: hovering pma's
    // handle lights both cables; the others stay at the default.
    auto tree = cableNetwork();
    // The nodes are added to the plain tree before the rig builds the network from it; their
    // connections can only follow afterwards.
    tree.getChildWithName (kids::Nodes).appendChild (knobNode ("pma2", "control.pma"), nullptr);
    tree.getChildWithName (kids::Nodes).appendChild (knobNode ("g2", "math.mul"), nullptr);
    CableRig r (tree);
    r.connectOutput ("pma", "pma2");
    r.connectOutput ("pma2", "g2");
    pumpFor (50);

    auto* pma = r.handle ("pma");
    auto* pma2 = r.handle ("pma2");
    ASSERT_NE (pma, nullptr);
    ASSERT_NE (pma2, nullptr);
    // The chain of highlights depends on pma2 counting as a cable node, so this is checked first.
    // If it did not, the alpha checks would fail for a less obvious reason.
    ASSERT_TRUE (r.rig["pma2"]->isCableNode());

    // Returns -1 unless exactly one cable ends at the knob. No case expects that value, so a
    // missing or doubled cable fails the comparison as well.
    const auto alphaInto = [&] (const char* knob)
    {
        auto found = r.cablesInto (r.knob (knob));
        return found.size() == 1 ? found[0].alpha : -1.0f;
    };

    r.graph->setShowCables (false);

    struct Case { const char* what; juce::Component* hovered; bool down; float intoPma2, intoG2, intoG; };

    // The highlight runs downstream only: hovering pma2 lights its own cable to g2 but leaves the
    // one from pma to pma2 at 0.1. The button raises the whole lit chain from 0.5 to 0.6.
    for (const auto& c : { Case { "nothing hovered", nullptr, false, 0.1f, 0.1f, 0.1f },
                           Case { "the first output", pma, false, 0.5f, 0.5f, 0.5f },
                           Case { "the first output, button down", pma, true, 0.6f, 0.6f, 0.6f },
                           Case { "the second output", pma2, false, 0.1f, 0.5f, 0.1f } })
    {
        SCOPED_TRACE (c.what);
        r.graph->hover (c.hovered, c.down);
        r.graph->paintOnce();
        EXPECT_FLOAT_EQ (alphaInto ("pma2"), c.intoPma2);
        EXPECT_FLOAT_EQ (alphaInto ("g2"), c.intoG2);
        EXPECT_FLOAT_EQ (alphaInto ("g"), c.intoG) << "pma's own other cable";
    }

    // While profiling, the modulation cables ask for their midpoints.
    r.graph->hover (nullptr);
    // Profiling is switched on for one paint and off again at the end. It changes what the cable
    // call asks for, seen in returnMidPoint.
    r.rig.net->setCpuProfiling (true);
    r.graph->paintOnce();
    auto found = r.cablesInto (r.knob ("g2"));
    ASSERT_EQ (found.size(), 1u);
    EXPECT_TRUE (found[0].returnMidPoint);
    r.rig.net->setCpuProfiling (false);
}

TEST (GraphCables, AModulationTargetInTheFirstCloneFansOutToTheOtherClones)
{
    CableRig r;
    // Only m0 is connected. The cables to m1, m2 and m3 come from the graph, which repeats the
    // connection for the matching knob in each other clone.
    r.connectOutput ("pma", "m0");
    // Two of the four clone chains are active; the other chains stay in the network and still show
    // their knobs.
    r.rig.tree ("cl", "NumClones").setProperty (kids::Value, 2.0, nullptr);
    pumpFor (50);
    r.graph->paintOnce();

    auto* source = r.handle ("pma");
    ASSERT_NE (source, nullptr);

    struct Case { const char* knob; juce::uint32 colour; float alpha; };

    // The connected knob has the full alpha and the repeated ones a tenth of it. With a clone
    // count of 2, m1 and m2 still have the source's colour, and grey starts at m3.
    for (const auto& c : { Case { "m0", 0xffbe952c, 1.0f }, Case { "m1", 0xffbe952c, 0.1f }, Case { "m2", 0xffbe952c, 0.1f },
                           Case { "m3", 0xff808080, 0.1f } })
    {
        SCOPED_TRACE (c.knob);
        auto* k = r.knob (c.knob);
        ASSERT_NE (k, nullptr);
        auto found = r.cablesInto (k);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].start, r.bottom (source));
        EXPECT_EQ (found[0].colour.getARGB(), c.colour) << "grey past the clone count";
        EXPECT_FLOAT_EQ (found[0].alpha, c.alpha);
    }

    // Hidden cables: the fan-out is a tenth of the default alpha.
    r.graph->setShowCables (false);
    r.graph->paintOnce();
    auto found = r.cablesInto (r.knob ("m3"));
    ASSERT_EQ (found.size(), 1u);
    // The two reductions multiply: 0.1 for hidden cables times 0.1 for a repeated cable.
    EXPECT_FLOAT_EQ (found[0].alpha, 0.01f);
}

TEST (GraphCables, ABypassCableEndsAtThePowerButtonAndGreysWhileBypassed)
{
    CableRig r;
    r.rig.connect ("mc", "Mix", "sb", "Bypassed");
    pumpFor (50);

    auto* sb = r.component ("sb");
    auto* mix = r.knob ("mc", "Mix");
    ASSERT_NE (sb, nullptr);
    ASSERT_NE (mix, nullptr);
    auto& power = sb->getHeader().getPowerButton();
    // The cable does not end at the usual top point but 60 above it, so cablesInto would not find
    // it. The next check ties this to the button itself: 4 below its upper edge.
    const auto end = r.top (&power).translated (0.0f, -60.0f);
    EXPECT_FLOAT_EQ (end.getY(), r.graph->getLocalArea (&power, power.getLocalBounds()).toFloat().getY() + 4.0f);

    struct Case { bool bypassed; juce::uint32 colour; };

    // The normal colour is itself translucent (0.8), while the cable's separate alpha stays 1 in
    // both states. The two values have to be compared apart.
    for (const auto& c : { Case { false, juce::Colour (0xff90ffb1).withAlpha (0.8f).getARGB() }, Case { true, 0xff808080 } })
    {
        SCOPED_TRACE (c.bypassed);
        // The node is bypassed directly instead of through the Mix knob, so the macro's value and
        // the mapping of its range play no part.
        r.rig["sb"]->setBypassed (c.bypassed);
        r.graph->paintOnce();

        std::vector<CableCall> found;

        for (auto& cable : r.graph->cables)
            if (cable.end == end)
                found.push_back (cable);

        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].start, r.top (mix));
        EXPECT_EQ (found[0].colour.getARGB(), c.colour) << describe (found[0]);
        EXPECT_FLOAT_EQ (found[0].alpha, 1.0f);
    }
}

TEST (GraphCables, AnAutomatedKnobWithoutACableGetsADotAndShowsItsSourceUnderTheMouse)
{
    CableRig r;
    auto* h = r.knob ("h");
    auto* g = r.knob ("g");
    auto* fold = r.component ("fold");
    ASSERT_NE (h, nullptr);
    ASSERT_NE (fold, nullptr);

    // Returns the colours of all marks with exactly this area. Comparing the whole list with one
    // colour thus also proves that the mark was painted just once.
    const auto dotsAt = [&] (juce::Rectangle<float> area)
    {
        std::vector<juce::Colour> found;

        for (auto& [a, colour] : r.graph->marks)
            if (a == area)
                found.push_back (colour);

        return found;
    };

    r.graph->paintOnce();
    // h is driven by fpma, which sits in the folded container, so there is no visible output to
    // start a cable from and the dot stands in for it.
    EXPECT_EQ (dotsAt (r.top (h)), std::vector<juce::Colour> { juce::Colours::white });
    EXPECT_TRUE (dotsAt (r.top (g)).empty()) << "a knob with its cable gets no dot";

    // Under the mouse: red, and the visible component that holds the source
    // (the folded container) tinted.
    r.graph->hover (h);
    // Only the mouse has changed since the last paint, so the red dot and the tint are decided
    // anew on each paint.
    r.graph->paintOnce();
    EXPECT_EQ (dotsAt (r.top (h)), std::vector<juce::Colour> { juce::Colours::red });
    EXPECT_EQ (dotsAt (r.graph->getLocalArea (fold, fold->getLocalBounds()).toFloat()),
               std::vector<juce::Colour> { juce::Colours::red.withAlpha (0.2f) });
}

TEST (GraphCables, AFrozenNetworkDrawsNoCable)
{
    // A network whose compiled counterpart exists runs frozen at once.
    vantor::test::TestMainController mc;
    TestHostFactory library;
    // The entry carries the same name as the network built below; this is how the network finds
    // its compiled counterpart.
    library.entries.push_back ({ "frozen" });
    // The factory has to be in place before the network is built, and because it is declared
    // before the holder it also stays in place until the network is gone.
    ScopedHostFactory scope { &library };
    ProjectHolder holder (&mc);

    auto root = chainWithParameters ("frozen", { { "A", 0.3, "mul1", "Value" } }, { node ("mul1", "math.mul") });
    root.setProperty (kids::ShowParameters, true, nullptr);
    auto* n = holder.build (networkTree ("frozen", root));
    ASSERT_NE (n, nullptr);
    // Without this check the empty lists below could also mean that nothing was connected or
    // shown. Together with the single cable at the end it ties their emptiness to the frozen
    // state.
    ASSERT_TRUE (n->isFrozenNodeActive());

    RecordingGraph graph (n);
    graph.setVisible (true);
    pumpFor (50);
    graph.paintOnce();
    EXPECT_TRUE (graph.cables.empty());
    EXPECT_TRUE (graph.marks.empty());

    // The same graph is used on, which shows that the frozen state is looked at when painting and
    // not fixed when the graph is created.
    n->setUseFrozenNode (false);
    pumpFor (20);
    graph.paintOnce();
    EXPECT_EQ (graph.cables.size(), 1u) << "the macro's cable once the network runs itself";
}

TEST (GraphCables, TheDragCableFollowsTheMouseAndTurnsRedOverAKnob)
{
    CableRig r;
    auto* source = r.handle ("pma");
    auto* knob = r.knob ("g");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (knob, nullptr);

    const auto knobCentre = r.graph->getLocalArea (knob, knob->getLocalBounds()).toFloat().getCentre();
    // A point 3 pixels inside the lower right corner, away from the knobs.
    const auto empty = juce::Point<float> ((float) r.graph->getWidth() - 3.0f, (float) r.graph->getHeight() - 3.0f);

    struct Case { const char* what; juce::Point<float> at; juce::uint32 colour; float alpha; };

    // The graph keeps a smoothed mouse position between paints, so the start value is read here
    // rather than assumed.
    auto last = r.graph->getLastDragPosition();

    // The cases depend on their order: each one's velocity is measured from the position the one
    // before left behind.
    for (const auto& c : { Case { "over a knob", knobCentre, 0xffbb3434, 1.0f }, Case { "elsewhere", empty, 0xffffffff, 0.3f },
                           Case { "again over the knob", knobCentre, 0xffbb3434, 1.0f } })
    {
        SCOPED_TRACE (c.what);
        r.graph->mouse = {};
        // hover() would put the mouse at the source's centre. During a drag the component under
        // the mouse stays the one the drag began on while the position moves away, so the fields
        // are set one by one.
        r.graph->mouse.underMouse = source;
        r.graph->mouse.buttonDown = true;
        r.graph->mouse.position = c.at;
        r.graph->paintOnce();

        ASSERT_FALSE (r.graph->cables.empty());
        // The drag cable is painted after all connection cables, so it is the last one recorded.
        const auto& cable = r.graph->cables.back();
        EXPECT_EQ (cable.start, r.bottom (source));
        // The end has the size of the start rectangle and is centred on the mouse.
        EXPECT_EQ (cable.end, cable.start.withCentre (c.at));
        EXPECT_EQ (cable.colour.getARGB(), c.colour);
        EXPECT_FLOAT_EQ (cable.alpha, c.alpha);
        EXPECT_EQ (cable.holeColour, cable.colour);
        EXPECT_FALSE (cable.hanging);
        // The velocity is the distance from the smoothed position before this paint, limited to 20
        // per axis. If that was x = 0 and the mouse is at x = 100, the distance of 100 gives 20.
        EXPECT_FLOAT_EQ (cable.velocity.x, juce::jlimit (-20.0f, 20.0f, c.at.x - last.x));
        EXPECT_FLOAT_EQ (cable.velocity.y, juce::jlimit (-20.0f, 20.0f, c.at.y - last.y));

        // Each paint moves the smoothed position 60 % of the way to the mouse. From 0 with the
        // mouse at 100 it goes to 60, then to 84. It must be updated after the velocity has been
        // taken, or the velocity would shrink to 40 % of the distance.
        const auto expected = c.at * 0.6f + last * 0.4f;
        EXPECT_NEAR (r.graph->getLastDragPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR (r.graph->getLastDragPosition().y, expected.y, 1e-3f);
        last = r.graph->getLastDragPosition();
    }

    // Without a button down, or from a component that drags no cable,
    // there is none.
    const auto before = r.graph->getLastDragPosition();

    for (auto* from : { static_cast<juce::Component*> (source), static_cast<juce::Component*> (knob) })
    {
        r.graph->mouse.underMouse = from;
        // The first pass has the handle without a button, the second the knob with one, so each
        // pass lacks exactly one of the two conditions for a drag cable.
        r.graph->mouse.buttonDown = from != source;
        r.graph->paintOnce();

        // A drag cable is known by hanging being false, so it is enough that all recorded cables
        // hang.
        for (auto& cable : r.graph->cables)
            EXPECT_TRUE (cable.hanging) << describe (cable);
    }

    // The smoothed position moves only while a drag cable is drawn; these paints must leave it
    // exactly as it was.
    EXPECT_EQ (r.graph->getLastDragPosition(), before);
}

TEST (GraphCables, ALockedContainerGetsTheCablesOfItsInsideTargets)
{
    CableRig r;
    auto* locked = r.all<LockedContainerExtraComponent>().getFirst();
    auto* pma = r.handle ("pma");
    auto* mix = r.knob ("mc", "Mix");
    ASSERT_NE (locked, nullptr);
    ASSERT_NE (pma, nullptr);
    ASSERT_NE (mix, nullptr);
    // The two connections that cross the container's border: pma to lm and mc.Mix to lm2.
    EXPECT_EQ (locked->getOutsideConnections().size(), 2);

    struct Case { const char* what; bool showCables; juce::Component* from; float alpha; };

    // Such cables have half the normal alpha. Hiding the cables brings the modulation one down to
    // a tenth of that, 0.05, whereas the macro one stays at 0.5.
    for (const auto& c : { Case { "modulation output", true, pma, 0.5f }, Case { "macro", true, mix, 0.5f },
                           Case { "modulation output, cables hidden", false, pma, 0.05f },
                           Case { "macro, cables hidden", false, mix, 0.5f } })
    {
        SCOPED_TRACE (c.what);
        r.graph->setShowCables (c.showCables);
        r.graph->paintOnce();

        std::vector<CableCall> found;

        // These cables end at the bottom point of the container's extra component, not at the top
        // point as with knobs.
        for (auto& cable : r.graph->cables)
            if (cable.end == r.bottom (locked))
                found.push_back (cable);

        ASSERT_EQ (found.size(), 2u);
        // Both cables share the same end, so the start tells them apart. If neither matches, the
        // second is taken and the next check reports it.
        auto& cable = found[0].start == (c.from == pma ? r.bottom (pma) : r.top (mix)) ? found[0] : found[1];
        EXPECT_EQ (cable.start, c.from == pma ? r.bottom (pma) : r.top (mix)) << describe (cable);
        EXPECT_EQ (cable.colour.getARGB(), 0xffffffffu) << "the colour of a target node without one";
        EXPECT_FLOAT_EQ (cable.alpha, c.alpha);
        EXPECT_EQ (cable.holeColour.getARGB(), 0xffaaaaaau);
    }

    // A folded locked container draws none.
    r.rig["lk"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    pumpFor (50);
    r.graph->paintOnce();

    if (auto* l = r.all<LockedContainerExtraComponent>().getFirst())
    {
        for (auto& cable : r.graph->cables)
        {
            EXPECT_NE (cable.end, r.bottom (l)) << describe (cable);
        }
    }
}

TEST (GraphCables, ASendsCableEditorIsJoinedToItsReceivesEditor)
{
    CableRig r;
    pumpUntilTrue ([&] { return r.rig["snd"] != nullptr && r.rig["rcv"] != nullptr; });

    // The send and receive nodes show their cable editors, which mark
    // themselves with "dynamicCableEditor" and place the cable's ends.
    juce::Component* editors[2] = {};
    int i = 0;

    for (auto* id : { "snd", "rcv" })
    {
        auto* nc = r.component (id);
        ASSERT_NE (nc, nullptr) << id;

        for (auto* c : r.all<cable::dynamic::editor>())
            if (nc->isParentOf (c))
                editors[i] = c;

        ASSERT_NE (editors[i], nullptr) << id;
        EXPECT_TRUE ((bool) editors[i]->getProperties()["dynamicCableEditor"]) << id;
        ++i;
    }

    // A marked component in a node that is no receive is joined to nothing.
    auto* gComponent = r.component ("g");
    ASSERT_NE (gComponent, nullptr);
    // Lives on the stack below the rig, so it is taken out of g again at the end and destroyed
    // before the graph.
    juce::Component marked;
    marked.getProperties().set ("dynamicCableEditor", true);
    marked.setBounds (10, 30, 120, 24);
    gComponent->addAndMakeVisible (marked);

    // The connection may need some turns of the message loop before it is established, and cables
    // are recorded only in a paint, so each poll paints again.
    ASSERT_TRUE (pumpUntilTrue ([&]
    {
        r.graph->paintOnce();

        for (auto& c : r.graph->cables)
            if (c.start == r.bottom (editors[0]) && c.end == r.bottom (editors[1]))
                return true;

        return false;
    }, 2000)) << "the receive reads the send's cable";

    // The ends sit at the send editor's right end and the receive's left.
    const auto sendEnd = r.bottom (editors[0]).getCentre();
    const auto receiveEnd = r.bottom (editors[1]).getCentre();
    const auto sendArea = r.graph->getLocalArea (editors[0], editors[0]->getLocalBounds()).toFloat();
    const auto receiveArea = r.graph->getLocalArea (editors[1], editors[1]->getLocalBounds()).toFloat();
    EXPECT_GT (sendEnd.x, sendArea.getCentreX());
    EXPECT_LT (receiveEnd.x, receiveArea.getCentreX());

    // Counted over one paint, so that a second cable from the same send would be noticed.
    int fromSend = 0;

    for (auto& c : r.graph->cables)
    {
        if (c.start == r.bottom (editors[0]))
        {
            ++fromSend;
            EXPECT_EQ (c.end, r.bottom (editors[1]));
            EXPECT_EQ (c.colour.getARGB(), 0xffffffffu);
            EXPECT_FLOAT_EQ (c.alpha, 1.0f);
        }

        EXPECT_NE (c.end, r.bottom (editors[0])) << "a send reads no cable";
        EXPECT_NE (c.end, r.bottom (&marked)) << "no receive: no cable";
    }

    EXPECT_EQ (fromSend, 1);

    // Disconnected from its editor, the receive is joined to nothing.
    auto* receiveEditor = dynamic_cast<cable::dynamic::editor*> (editors[1]);
    // A right click on the editor takes the connection away. The next paint follows at once, so
    // the cable has to vanish without a rebuild.
    receiveEditor->mouseDown (mouseAt (*receiveEditor, { 50.0f, 9.0f }, juce::ModifierKeys::rightButtonModifier));
    r.graph->paintOnce();

    for (auto& c : r.graph->cables)
        EXPECT_NE (c.start, r.bottom (editors[0]));

    gComponent->removeChildComponent (&marked);
}

TEST (GraphCables, ASourceOutsideTheShownSubRootDrawsFromItsBreadcrumb)
{
    CableRig r;
    r.rig["pma"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) 0xff22cc44, nullptr);
    r.connectOutput ("pma", "m0");
    pumpFor (20);
    // Shows only c0. pma lies outside it and has no component in the graph any more, while its
    // target m0 is still visible.
    r.graph->setRootNode (r.rig["c0"], false, false);
    pumpFor (50);

    auto* m0 = r.knob ("m0");
    ASSERT_NE (m0, nullptr);
    // c0 lies in cl and cl in net, which makes three levels. The last crumb is that of the
    // outermost node, the direct parent of pma.
    ASSERT_EQ (r.graph->getBreadcrumbs().size(), 3);
    auto* netCrumb = r.graph->getBreadcrumbs().getLast();
    ASSERT_EQ (netCrumb->getNode(), r.rig.net->getRootNode());

    r.graph->paintOnce();
    auto found = r.cablesInto (m0);
    ASSERT_EQ (found.size(), 1u);
    // The crumb replaces the missing handle as the start. The colour is still that of pma, not
    // that of the node the crumb stands for.
    EXPECT_EQ (found[0].start, r.bottom (netCrumb)) << "the crumb of the node that holds the source";
    EXPECT_EQ (found[0].colour.getARGB(), 0xff22cc44u) << "the source node's colour";
    EXPECT_FLOAT_EQ (found[0].alpha, 1.0f);
    EXPECT_EQ (found[0].holeColour.getARGB(), 0xffaaaaaau);

    // The knob keeps its dot; a source inside the shown root draws none.
    bool dot = false;

    for (auto& [area, colour] : r.graph->marks)
        dot = dot || area == r.top (m0);

    EXPECT_TRUE (dot);

    // Passing no node returns to the whole network. pma has its own handle again, so no cable may
    // start at a crumb that is still there.
    r.graph->setRootNode (nullptr, false, false);
    pumpFor (50);
    r.graph->paintOnce();

    for (auto& c : r.graph->cables)
        for (auto* b : r.graph->getBreadcrumbs())
            EXPECT_NE (c.start, r.bottom (b));
}

TEST (GraphCables, TheDragOverlayDimsAllButTheKnobsAndDragImagesGetACable)
{
    CableRig r;
    auto* g = r.knob ("sbi"); // a knob without a connection: no flashing ring
    auto* node = r.component ("g");
    ASSERT_NE (g, nullptr);
    ASSERT_NE (node, nullptr);

    // Paints into a fresh image to compare pixels. The recorder is filled along the way, which
    // does no harm because paintOnce empties it before the cables are read.
    const auto paintPixels = [&]
    {
        juce::Image image (juce::Image::ARGB, r.graph->getWidth(), r.graph->getHeight(), true);
        juce::Graphics gr (image);
        r.graph->paintEntireComponent (gr, false);
        return image;
    };

    // Three pixels are left out at each side, so the edge of the overlay's cut-out does not count
    // as a change.
    const auto knobArea = r.graph->getLocalArea (g, g->getLocalBounds()).reduced (3);
    const auto plain = paintPixels();

    r.graph->setDragOverlayEnabled (true);
    // The overlay fades in over time. Comparing before it has reached full alpha would make the
    // result depend on timing.
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.graph->getDragOverlay().getAlpha() >= 1.0f; }, 3000));
    const auto dimmed = paintPixels();

    // Outside every knob the canvas darkens; inside a knob it stays.
    const auto outside = r.graph->getLocalPoint (node, juce::Point<int> (40, 12));
    EXPECT_NE (plain.getPixelAt (outside.x, outside.y), dimmed.getPixelAt (outside.x, outside.y));
    // Every third pixel in both directions is compared, and the differences are counted instead of
    // reported one by one.
    int changedInKnob = 0;

    for (int y = knobArea.getY(); y < knobArea.getBottom(); y += 3)
        for (int x = knobArea.getX(); x < knobArea.getRight(); x += 3)
            changedInKnob += plain.getPixelAt (x, y) != dimmed.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (changedInKnob, 0);

    r.graph->setDragOverlayEnabled (false);
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.graph->getDragOverlay().getAlpha() <= 0.0f; }, 3000));

    // A drag and drop that the graph runs: a cable from its source to the
    // mouse, white at 0.6.
    auto* source = r.handle ("pma");
    ASSERT_NE (source, nullptr);
    // Set directly, with no component under the mouse and no button down. The cable below
    // therefore comes from the running drag and drop operation and not from the handle drag of the
    // earlier case.
    r.graph->mouse.position = { 100.0f, 120.0f };
    r.graph->dragOperationStarted ({ juce::var(), source, {} });
    r.graph->paintOnce();

    std::vector<CableCall> found;

    // Here the mouse is the upper left corner of the 6 wide end rectangle; the handle's own drag
    // cable is centred on the mouse instead.
    for (auto& c : r.graph->cables)
        if (c.start == r.bottom (source) && c.end.getPosition() == juce::Point<float> (100.0f, 120.0f))
            found.push_back (c);

    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].end.getWidth(), 6.0f);
    EXPECT_EQ (found[0].colour.getARGB(), 0xffffffffu);
    EXPECT_FLOAT_EQ (found[0].alpha, 0.6f);
    EXPECT_EQ (found[0].holeColour.getARGB(), 0xffaaaaaau);

    // The end of the operation has to be reported with the same source; from then on no cable
    // follows the mouse.
    r.graph->dragOperationEnded ({ juce::var(), source, {} });
    r.graph->paintOnce();

    for (auto& c : r.graph->cables)
        EXPECT_NE (c.end.getPosition(), juce::Point<float> (100.0f, 120.0f));
}

// A handle's drag can end without its mouse-up: the drag cancelled, or the
// handle deleted by a rebuild while it drags. The graph must not stay
// dimmed.
TEST (GraphCables, TheDragOverlayGoesOffWhenAHandlesDragEndsWithoutARelease)
{
    CableRig r;
    auto* handle = r.handle ("pma");
    ASSERT_NE (handle, nullptr);
    juce::Component plain;

    struct Case { const char* what; juce::Component* source; bool staysOn; };

    // The drag details hold their source weakly, so a handle deleted during the drag is seen as
    // null. A null source must therefore switch the overlay off like a handle does, while a drag
    // from an unrelated component leaves it alone.
    for (const auto& c : { Case { "the handle's drag cancelled", handle, false },
                           Case { "the handle deleted while it drags", nullptr, false },
                           Case { "another component's drag", &plain, true } })
    {
        SCOPED_TRACE (c.what);
        r.graph->setDragOverlayEnabled (true);
        r.graph->dragOperationStarted ({ juce::var(), c.source, {} });
        r.graph->dragOperationEnded ({ juce::var(), c.source, {} });
        // The enabled state changes at once, whereas the visible alpha follows gradually and is
        // waited for below.
        EXPECT_EQ (r.graph->getDragOverlay().isEnabled(), c.staysOn);

        if (! c.staysOn)
        {
            EXPECT_TRUE (pumpUntilTrue ([&] { return r.graph->getDragOverlay().getAlpha() <= 0.0f; }, 3000))
                << "the dimming fades out";
        }

        // Resets the overlay for the next case, which matters after the one where it stays on.
        r.graph->setDragOverlayEnabled (false);
    }
}

TEST (GraphCables, TheBlockSizeLabelNamesTheSamplesOfTheCommonContainer)
{
    struct Case { int blockSize; const char* text; };

    // Only exactly 1 takes the singular; 0 is plural.
    for (const auto& c : { Case { 1, "1 sample" }, Case { 0, "0 samples" }, Case { 512, "512 samples" } })
        EXPECT_EQ (DspNetworkGraph::getBlockSizeText (c.blockSize), c.text);

    CableRig r;
    // Paints the label around the middle of a transparent image and tells from the alpha of the
    // centre pixel whether anything was drawn.
    const auto drawn = [&] (NodeBase* a, NodeBase* b)
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        {
            // The Graphics is closed by its scope before the pixel is read, so that all drawing
            // has reached the image.
            juce::Graphics g (image);
            DspNetworkGraph::paintBlockSizeLabel (g, { 100.0f, 50.0f }, juce::Colours::white, 1.0f, a, b);
        }

        return image.getPixelAt (100, 50).getAlpha() > 0;
    };

    // pma and g are different nodes in the same container net, so there is a block size to name.
    // The other two calls lack a second, different node and draw nothing.
    EXPECT_TRUE (drawn (r.rig["pma"], r.rig["g"]));
    EXPECT_FALSE (drawn (r.rig["pma"], r.rig["pma"])) << "both ends one node";
    EXPECT_FALSE (drawn (r.rig["pma"], nullptr));
}

TEST (GraphCablesSnapshot, AMacroAndAModulationCable)
{
    auto lp = knobNode ("lp", "math.mul");
    // Gives the macro cable a colour other than the default of the modulation cable, so that
    // swapped colours would show in the picture.
    lp.setProperty (kids::NodeColour, (juce::int64) 0xff3f8fd0, nullptr);
    auto root = withMacro (knobNode ("net", "container.chain", { lp, knobNode ("pma", "control.pma"), knobNode ("g", "math.mul") }), "Mix");
    root.setProperty (kids::ShowParameters, true, nullptr);

    KnobRig rig (root);
    rig.connect ("net", "Mix", "lp");

    // The same source description as in CableRig::connectOutput, written out because this test
    // uses a smaller network with a KnobRig alone.
    auto* obj = new juce::DynamicObject();
    obj->setProperty (kids::ID, "pma");
    obj->setProperty (kids::Automated, true);
    rig.parameter ("g").addConnectionFrom (juce::var (obj));
    pumpFor (20);

    RecordingGraph graph (rig.net);
    graph.setVisible (true);
    pumpFor (50);
    graph.paintOnce();
    // Checked before the picture: too few cables might change so few pixels that the comparison
    // would let it pass.
    ASSERT_EQ (graph.cables.size(), 2u) << "the macro's and the modulation output's";

    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        // The inner scope ends the drawing before the image is compared.
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
    }

    // The result is an error text, and an empty one means that the picture matches. The second
    // folder is the one for this run's renders, kept apart from the references in the source tree.
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                    vantor::test::testHome().getChildFile ("graph-cable-renders"),
                                                    "graph-macro-and-modulation-cables"),
               juce::String());
}

} // namespace nodalis::test
