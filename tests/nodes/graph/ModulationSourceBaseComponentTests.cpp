// The modulation drag handle: its drawing (text, second icon for an output
// that is not normalised, layout, colours, drag image) and its mouse (the
// source it finds, the drag's description and the knob that takes the drop,
// the graph's drag overlay, the right click's editor).

#include "nodes/control/editors/ControlEditors.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/editor/properties/MacroPropertyEditor.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "ui/views/viewports/ZoomableViewport.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

// The image starts out cleared and transparent, so a pixel with any alpha was drawn by the
// component or its children. The true passed to paintEntireComponent ignores the component's own
// alpha level.
juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// The drawn pixels of the area.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Right and bottom edges are exclusive. A faint pixel counts as much as a full one, so the
    // tests compare the result with rough thresholds or with 0.
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

// Equal within the rounding of premultiplied pixels.
bool nearColour (juce::Colour a, juce::Colour b)
{
    // Alpha must match exactly, while red, green and blue may each differ by up to 3. The channels
    // are promoted to int before the subtraction, so 10 - 12 gives -2 and does not wrap round.
    return a.getAlpha() == b.getAlpha() && std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
           && std::abs (a.getBlue() - b.getBlue()) <= 3;
}

} // namespace

TEST (ModulationDragHandle, TheTextShowsWhereItFitsAndTheLayoutPlacesTheCableEnd)
{
    // A null updater is enough here, because the test uses only the handle's size, properties and
    // drawing.
    ModulationSourceBaseComponent handle (nullptr);
    EXPECT_EQ (handle.getBounds(), juce::Rectangle<int> (0, 0, 256, 28));
    // Measured from the middle of the handle: half of 20 plus 4 puts the cable end 14 pixels from
    // the left edge, and taking off half the width of 256 gives -114.
    EXPECT_EQ ((double) handle.getProperties()["circleOffsetX"], 20.0 * 0.5 + 4.0 - 128.0);
    EXPECT_EQ ((double) handle.getProperties()["circleOffsetY"], -17.0);

    // The text lies between the icon (x < 28) and the right end.
    EXPECT_GT (drawnPixels (paint (handle), { 60, 8, 140, 12 }), 50) << "Drag to modulation target";
    EXPECT_TRUE (ModulationSourceBaseComponent::textFits (254.0f, ModulationSourceBaseComponent::getDefaultText()));

    // Narrowing the same handle also shows that the text is decided anew at each size. The width
    // tested below is again the handle's width less 2: 98 here, 254 above.
    handle.setSize (100, 28);
    EXPECT_FALSE (ModulationSourceBaseComponent::textFits (98.0f, ModulationSourceBaseComponent::getDefaultText()));
    EXPECT_EQ (drawnPixels (paint (handle), { 30, 6, 60, 16 }), 0) << "no text in a narrow handle";
    EXPECT_GT (drawnPixels (paint (handle), { 4, 4, 20, 20 }), 20) << "the icon stays";

    struct Case { bool over, down; juce::uint32 colour; };

    // Hovering brightens by 1.4 and pressing by 1.4 once more. The expected colour is built in the
    // same two steps, since a colour is rounded to eight bits per channel after each one and a
    // single factor of 1.96 could differ slightly.
    for (const auto& c : { Case { false, false, 0xff717171 },
                           Case { true, false, juce::Colour (0xff717171).withMultipliedBrightness (1.4f).getARGB() },
                           Case { true, true, juce::Colour (0xff717171).withMultipliedBrightness (1.4f).withMultipliedBrightness (1.4f).getARGB() } })
        EXPECT_EQ (ModulationSourceBaseComponent::getHandleColour (c.over, c.down).getARGB(), c.colour) << c.over << c.down;

    // Guards the cases above: if the factor left this colour unchanged, they could not tell a
    // resting handle from a hovered one.
    EXPECT_NE (juce::Colour (0xff717171).withMultipliedBrightness (1.4f).getARGB(), 0xff717171u);
}

TEST (ModulationDragHandle, TheSecondIconShowsForASourceWhoseOutputIsNotNormalised)
{
    struct Case { const char* type; bool unscaled; };

    for (const auto& c : { Case { "control.pma", false }, Case { "control.pma_unscaled", true }, Case { "control.tempo_sync", true } })
    {
        SCOPED_TRACE (c.type);
        LibraryNetwork net (false);
        auto n = net.create<control::Factory> (c.type);
        // Makes sure the node really is a source; otherwise the case expecting no icon would pass
        // for the wrong reason.
        ASSERT_NE (dynamic_cast<ModulationSourceNode*> (n.get()), nullptr);

        ModulationSourceBaseComponent handle (nullptr);
        // The source is set directly, so no node component is needed above the handle.
        handle.setSourceNode (n.get());
        EXPECT_EQ (handle.getSourceNode(), n.get());
        EXPECT_EQ (handle.showsUnscaledIcon(), c.unscaled);

        // The right end's square: x 232 ... 252.
        EXPECT_EQ (drawnPixels (paint (handle), { 234, 6, 16, 16 }) > 20, c.unscaled);

        // Drops the test's reference while the handle lives on, so the node is gone and both
        // getters have to cope with that.
        n = nullptr;
        EXPECT_EQ (handle.getSourceNode(), nullptr) << "held weakly";
        EXPECT_FALSE (handle.showsUnscaledIcon());
    }

    // A node that is no modulation source gives no source.
    LibraryNetwork net (false);
    auto n = net.create<math::Factory> ("math.add");
    // Without this check a type that could not be created would also give a null source and prove
    // nothing.
    ASSERT_NE (n, nullptr);
    ModulationSourceBaseComponent handle (nullptr);
    handle.setSourceNode (n.get());
    EXPECT_EQ (handle.getSourceNode(), nullptr);
}

TEST (ModulationDragHandle, AContainersHandleDragsItsLockedModulationChild)
{
    RoutingNetwork with ({ node ("g", "core.gain"), node ("lm", "control.locked_mod") });
    ModulationSourceBaseComponent handle (nullptr);
    // The root is a container and not the source itself; the handle is expected to resolve it to
    // the locked_mod among its children.
    handle.setSourceNode (with->getRootNode());
    EXPECT_EQ (handle.getSourceNode(), with["lm"]);

    RoutingNetwork without ({ node ("g", "core.gain") });
    // The same handle is used again, so this call must also drop the source found in the first
    // network.
    handle.setSourceNode (without->getRootNode());
    EXPECT_EQ (handle.getSourceNode(), nullptr);
}

TEST (ModulationDragHandle, TheDragImageIsASquareOf28PixelsTimesTheDisplayScale)
{
    struct Case { double scale; int size; };

    // The edge is 28 times the scale, so 1.5 gives 42. A scale of 0 or NaN has no usable size and
    // falls back to 28.
    for (const auto& c : { Case { 1.0, 28 }, Case { 2.0, 56 }, Case { 1.5, 42 }, Case { 0.0, 28 }, Case { std::nan (""), 28 } })
    {
        const auto image = ModulationSourceBaseComponent::createDragImageStatic (true, c.scale);
        EXPECT_EQ (image.getWidth(), c.size) << c.scale;
        EXPECT_EQ (image.getHeight(), c.size) << c.scale;
        EXPECT_GT (drawnPixels (image, image.getBounds()), 0) << "the icon";
    }

    const auto plain = ModulationSourceBaseComponent::createDragImageStatic (false, 2.0);
    EXPECT_EQ (plain.getWidth(), 56);
    EXPECT_EQ (drawnPixels (plain, plain.getBounds()), 0) << "transparent: the graph draws the cable";

    // The icon's fill: white at 0xe6 where it covers a pixel entirely (the
    // centre dot).
    EXPECT_TRUE (nearColour (ModulationSourceBaseComponent::createDragImageStatic (true, 2.0).getPixelAt (28, 28),
                             juce::Colours::white.withAlpha ((juce::uint8) 0xe6)));
    // Without a scale argument the size depends on the display, so the test asks only for a
    // multiple of 28, such as 28 or 56.
    EXPECT_EQ (ModulationSourceBaseComponent::createDragImageStatic (true).getWidth() % 28, 0);
}

//==============================================================================
// The mouse half: the source found through the node component above, the
// drag's description, the knob that takes the drop.

namespace
{

// The handle inside the plain node component of a node (the way a node's
// editor holds it).
struct HandleInNode
{
    explicit HandleInNode (NodeBase* n) : component (n), handle (nullptr)
    {
        component.setBounds (0, 0, 300, 120);
        component.addAndMakeVisible (holder);
        holder.setBounds (0, 24, 300, 60);
        holder.addAndMakeVisible (handle);
        handle.setTopLeftPosition (10, 10);
    }

    // Declared from the outside in: members are destroyed in reverse order, so the handle goes
    // before its holder and the holder before the node component.
    NodeComponent component;
    juce::Component holder;
    ModulationSourceBaseComponent handle;
};

juce::ValueTree lockedContainer (const juce::String& id, bool withLockedMod)
{
    // Child ids derive from the container's id, so "with" holds "with_g" and, if asked for,
    // "with_lm". This keeps the ids apart when several containers share one network.
    auto c = node (id, "container.chain", { node (id + "_g", "math.mul") });

    if (withLockedMod)
        c.getChildWithName (ids::Nodes).appendChild (node (id + "_lm", "control.locked_mod"), nullptr);

    // A ValueTree refers to shared data, so the child appended to the Nodes branch is part of the
    // returned tree.
    return c;
}

} // namespace

TEST (ModulationDragHandle, TheSourceIsFoundThroughTheFirstNodeComponentAbove)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), node ("g", "math.mul"), lockedContainer ("with", true),
                          lockedContainer ("without", false),
                          node ("outer", "container.chain", { lockedContainer ("inner", false), node ("outer_lm", "control.locked_mod") }) });

    struct Case { const char* component; const char* source; };

    for (const auto& c : { Case { "pma", "pma" }, Case { "g", nullptr }, Case { "with", "with_lm" }, Case { "without", nullptr } })
    {
        SCOPED_TRACE (c.component);
        // Built anew for each case, because a handle keeps the source it has found once.
        HandleInNode h (net[c.component]);

        auto* expected = c.source != nullptr ? net[c.source] : nullptr;
        EXPECT_EQ (h.handle.getSourceNode(), expected) << "only the first node component above counts";

        const auto description = h.handle.createDragDescription();

        if (expected == nullptr)
        {
            EXPECT_TRUE (description.isVoid()) << "no source: no drag";
            continue;
        }

        // Exactly these two properties, in this order.
        auto* obj = description.getDynamicObject();
        ASSERT_NE (obj, nullptr);
        const auto& props = obj->getProperties();
        // The size is asserted before the entries are read by index, and it also rules out a
        // further property.
        ASSERT_EQ (props.size(), 2);
        EXPECT_EQ (props.getName (0).toString(), "ID");
        EXPECT_EQ (props.getValueAt (0).toString(), juce::String (c.source));
        // Checked apart from the text, because toString would give the same result for a value
        // that is not stored as a string.
        EXPECT_TRUE (props.getValueAt (0).isString());
        EXPECT_EQ (props.getName (1).toString(), "Automated");
        EXPECT_TRUE (props.getValueAt (1).isBool() && (bool) props.getValueAt (1));
    }

    // A container without a locked modulation child inside one with it.
    NodeComponent outer (net["outer"]);
    HandleInNode h (net["inner"]);
    // The outer container does have a locked modulation child, so a search that went on past the
    // first node component would return "outer_lm" and not null.
    outer.addAndMakeVisible (h.component);
    EXPECT_EQ (h.handle.getSourceNode(), nullptr);
}

TEST (ModulationDragHandle, TheCachedSourceIsLookedUpAgainOnceItIsGone)
{
    // The handle declared next outlives the inner block and is used again at the end, by then with
    // a source that has gone.
    RoutingNetwork net ({ node ("pma", "control.pma") });
    ModulationSourceBaseComponent handle (nullptr);
    EXPECT_EQ (handle.getSourceNode(), nullptr) << "no node component above";

    // Found once, the source stays when the handle moves elsewhere.
    {
        HandleInNode h (net["pma"]);
        auto* source = h.handle.getSourceNode();
        ASSERT_EQ (source, net["pma"]);
        // With no parent left a new look-up would find nothing, so the unchanged result below can
        // only come from the cache.
        h.holder.removeChildComponent (&h.handle);
        EXPECT_EQ (h.handle.getSourceNode(), source) << "cached";
    }

    // A cached node that is gone: the look-up runs again.
    LibraryNetwork lib (false);
    auto n = lib.create<control::Factory> ("control.pma");
    handle.setSourceNode (n.get());
    EXPECT_EQ (handle.getSourceNode(), n.get());
    // This node belongs to no graph in the test, so dropping the reference is enough to delete it.
    n = nullptr;

    NodeComponent nc (net["pma"]);
    // Now there is a node component above. The lapsed source has to give way to this one, although
    // it lives in another network.
    nc.addAndMakeVisible (handle);
    EXPECT_EQ (handle.getSourceNode(), net["pma"]);
}

TEST (ModulationDragHandle, ADropOnAKnobConnectsTheOutput)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), node ("g", "math.mul"), node ("h", "math.mul") });
    HandleInNode h (net["pma"]);
    // Looks the branch up on each call, so it also works if the branch is created only when the
    // first cable is made.
    const auto targets = [&] { return net["pma"]->getValueTree().getChildWithName (ids::ModulationTargets); };

    ParameterSlider knob (net["g"], 0);
    // The handle is passed as the source component along with its description; the knob needs both
    // to accept the drop.
    const juce::DragAndDropTarget::SourceDetails drag (h.handle.createDragDescription(), &h.handle, { 10, 10 });
    ASSERT_TRUE (knob.isInterestedInDragSource (drag));
    knob.itemDropped (drag);

    // A connection shows in two places: the knob's parameter is marked as automated, and the
    // source's node gets a Connection child naming the target node and parameter.
    EXPECT_TRUE ((bool) knob.getParameterTree()[ids::Automated]);
    ASSERT_EQ (targets().getNumChildren(), 1);
    const auto c = targets().getChild (0);
    EXPECT_TRUE (c.hasType (ids::Connection));
    EXPECT_EQ (c[ids::NodeId].toString(), "g");
    EXPECT_EQ (c[ids::ParameterId].toString(), "Value");

    // A driven knob, a knob whose parameter is gone and drags that carry no
    // source object take nothing.
    EXPECT_FALSE (knob.isInterestedInDragSource (drag)) << "already connected";
    // Dropped in spite of the refusal above, so itemDropped has to make the check itself and may
    // not add a second cable.
    knob.itemDropped (drag);
    EXPECT_EQ (targets().getNumChildren(), 1);

    ParameterSlider other (net["h"], 0);

    // The three cases are no value at all, a bare string naming a real source, and an object
    // without any properties. The component is a valid handle each time, so only the description
    // can cause the refusal.
    for (const auto& description : { juce::var(), juce::var ("pma"), juce::var (new juce::DynamicObject()) })
    {
        const juce::DragAndDropTarget::SourceDetails d (description, &h.handle, { 10, 10 });
        EXPECT_FALSE (other.isInterestedInDragSource (d)) << juce::JSON::toString (description);
        other.itemDropped (d);
    }

    EXPECT_FALSE ((bool) other.getParameterTree()[ids::Automated]);
    EXPECT_EQ (targets().getNumChildren(), 1);

    // A macro strip's drag ("Automated" false) is not the knob's to take.
    auto* macro = new juce::DynamicObject();
    macro->setProperty (ids::Automated, false);
    macro->setProperty (ids::ID, "net");
    macro->setProperty (ids::ParameterId, "Mix");
    // Wrapping the raw object in a var takes over its reference, so it needs no delete. It has an
    // ID, and Automated is present but false.
    EXPECT_FALSE (other.isInterestedInDragSource ({ juce::var (macro), nullptr, {} }));
}

// Any component can start a drag with any description: the knob connects
// only the output of the drag handle that runs the drag, when that handle's
// source is the node the description names, in the knob's own network.
TEST (ModulationDragHandle, AKnobTakesOnlyTheDragOfAHandleWhoseSourceLivesInItsNetwork)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), node ("g", "math.mul"), node ("h", "math.mul") });
    // The node has the same id as the one in the first network, so comparing ids alone could not
    // tell the two sources apart.
    RoutingNetwork other ({ node ("pma", "control.pma") });
    HandleInNode own (net["pma"]), foreign (other["pma"]);
    juce::Component plain;

    // Builds the same two properties as a handle's own description, so a forged drag differs only
    // in the node it names or the component it comes from.
    const auto describe = [] (const juce::String& id)
    {
        auto* obj = new juce::DynamicObject();
        obj->setProperty (ids::ID, id);
        obj->setProperty (ids::Automated, true);
        return juce::var (obj);
    };

    struct Case { const char* what; juce::var description; juce::Component* source; bool connects; };

    for (const auto& c : { Case { "the handle's own drag", own.handle.createDragDescription(), &own.handle, true },
                           Case { "an ID that names no node", describe ("nothere"), &own.handle, false },
                           Case { "a node that is no modulation source", describe ("h"), &own.handle, false },
                           Case { "a drag of another component naming a source", describe ("pma"), &plain, false },
                           Case { "a drag without a source component", describe ("pma"), nullptr, false },
                           Case { "a handle of another network", foreign.handle.createDragDescription(), &foreign.handle, false } })
    {
        SCOPED_TRACE (c.what);
        // The knob is new for each case but the network is shared, which is why the loop frees the
        // parameter again at its end.
        ParameterSlider knob (net["g"], 0);
        const juce::DragAndDropTarget::SourceDetails drag (c.description, c.source, { 10, 10 });
        EXPECT_EQ (knob.isInterestedInDragSource (drag), c.connects);
        // Called whatever the answer was, so a refused drag is also tested against a drop that
        // arrives without the question being asked first.
        knob.itemDropped (drag);

        // The mark and the cable are checked together: a refused drop must leave neither, and an
        // accepted one must leave both.
        EXPECT_EQ ((bool) knob.getParameterTree()[ids::Automated], c.connects) << "no knob is marked driven without a cable";
        EXPECT_EQ (net["pma"]->getValueTree().getChildWithName (ids::ModulationTargets).getNumChildren(), c.connects ? 1 : 0);
        // Even the drag from the other network may not write a cable into that network's own
        // source node.
        EXPECT_EQ (other["pma"]->getValueTree().getChildWithName (ids::ModulationTargets).getNumChildren(), 0);

        // Back to a free knob for the next case.
        if (auto* p = knob.getParameter())
            p->addConnectionFrom (juce::var());
    }
}

// The drop is one undo step of its own: undo takes the cable and the
// knob's mark away and leaves the edit before it; redo brings both back.
TEST (ModulationDragHandle, TheDropIsOneUndoStep)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), node ("g", "math.mul"), node ("h", "math.mul") });
    // Has to come before the manager is fetched and the edits are made, so that they are recorded.
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    ASSERT_NE (um, nullptr);
    HandleInNode h (net["pma"]);
    const auto targets = [&] { return net["pma"]->getValueTree().getChildWithName (ids::ModulationTargets); };

    um->beginNewTransaction();
    // Despite its name this is no copy: a ValueTree shares its data, so it shows the node's
    // current state after the undo as well.
    auto before = net["h"]->getValueTree();
    // The edit leaves its transaction open. Unless the drop began one of its own, a single undo
    // would remove this comment together with the cable.
    before.setProperty (ids::Comment, "an earlier edit", um);

    ParameterSlider knob (net["g"], 0);
    knob.itemDropped ({ h.handle.createDragDescription(), &h.handle, { 10, 10 } });
    ASSERT_EQ (targets().getNumChildren(), 1);
    ASSERT_TRUE ((bool) knob.getParameterTree()[ids::Automated]);

    // One call must be enough to undo both the cable in the source's tree and the mark in the
    // knob's tree.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (targets().getNumChildren(), 0);
    EXPECT_FALSE ((bool) knob.getParameterTree()[ids::Automated]);
    EXPECT_EQ (before[ids::Comment].toString(), "an earlier edit") << "the drop did not join the earlier transaction";

    ASSERT_TRUE (um->redo());
    EXPECT_EQ (targets().getNumChildren(), 1);
    EXPECT_TRUE ((bool) knob.getParameterTree()[ids::Automated]);
}

namespace
{

// A graph view that is a drag container and records its drag overlay.
struct OverlayGraph : public TestGraph,
                      public juce::DragAndDropContainer
{
    // Records the switch instead of showing anything. Keeping each call in order lets a test tell
    // a missing release from a repeated one.
    void setDragOverlayEnabled (bool on) override { overlay.add (on); }

    juce::Array<bool> overlay;
};

// A handle whose target editor is a plain component.
struct HandleWithEditor : public ModulationSourceBaseComponent
{
    HandleWithEditor() : ModulationSourceBaseComponent (nullptr) {}

    std::unique_ptr<juce::Component> createTargetEditor (ModulationSourceNode& s) override
    {
        // Keeps the source it was asked for, so the test can compare it with the node; it stays
        // null if no editor was requested.
        editorSource = &s;
        auto c = std::make_unique<juce::Component>();
        c->setSize (200, 100);
        return c;
    }

    ModulationSourceNode* editorSource = nullptr;
};

} // namespace

TEST (ModulationDragHandle, DraggingSwitchesTheGraphsOverlayOnAndTheReleaseOff)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), lockedContainer ("without", false) });

    struct Case { const char* node; bool hasSource; };

    for (const auto& c : { Case { "pma", true }, Case { "without", false } })
    {
        SCOPED_TRACE (c.node);
        // Declared before the handle's parent, so it outlives the component added to it. A new
        // graph per case also starts with an empty record.
        OverlayGraph graph;
        graph.setBounds (0, 0, 600, 400);
        HandleInNode h (net[c.node]);
        graph.addAndMakeVisible (h.component);

        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        h.handle.mouseDown (mouseAt (h.handle, { 5, 5 }, held));
        // The last argument is the point where the button went down, so the event describes a move
        // from (5, 5) to (60, 40) and not a click in place.
        h.handle.mouseDrag (mouseAt (h.handle, { 60, 40 }, held, juce::Point<float> (5, 5)));
        const juce::Array<bool> on { true }, onOff { true, false }, none;
        // Without a source the drag must not touch the overlay at all, so the record is expected
        // to be empty and not to hold a false.
        EXPECT_EQ (graph.overlay, c.hasSource ? on : none);
        h.handle.mouseUp (mouseAt (h.handle, { 60, 40 }, {}, juce::Point<float> (5, 5)));
        EXPECT_EQ (graph.overlay, c.hasSource ? onOff : none);
        EXPECT_FALSE (graph.isDragAndDropActive()) << "a synthetic drag starts no drag and drop";
    }
}

// The source can go while its handle drags (the node deleted, the
// component not yet rebuilt): the release still ends the drag.
TEST (ModulationDragHandle, TheReleaseTurnsTheOverlayOffWhenTheSourceWentDuringTheDrag)
{
    // A node created this way can be deleted in the middle of the drag by dropping the reference
    // held in n.
    LibraryNetwork lib (false);
    auto n = lib.create<control::Factory> ("control.pma");
    OverlayGraph graph;
    graph.setBounds (0, 0, 600, 400);
    ModulationSourceBaseComponent handle (nullptr);
    graph.addAndMakeVisible (handle);
    handle.setSourceNode (n.get());

    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    handle.mouseDown (mouseAt (handle, { 5, 5 }, held));
    handle.mouseDrag (mouseAt (handle, { 60, 40 }, held, juce::Point<float> (5, 5)));
    ASSERT_EQ (graph.overlay, juce::Array<bool> { true });

    n = nullptr;
    // Confirms that the source is gone before the release. The handle therefore cannot decide by
    // its source whether to end the drag; it has to go by the drag it began.
    ASSERT_EQ (handle.getSourceNode(), nullptr);
    handle.mouseUp (mouseAt (handle, { 60, 40 }, {}, juce::Point<float> (5, 5)));
    EXPECT_EQ (graph.overlay, (juce::Array<bool> { true, false }));

    // A later click without a source starts nothing and releases nothing.
    handle.mouseDown (mouseAt (handle, { 5, 5 }, held));
    handle.mouseDrag (mouseAt (handle, { 60, 40 }, held, juce::Point<float> (5, 5)));
    // The unchanged record below also shows that the first release cleared the drag state;
    // otherwise this one would add a second false.
    handle.mouseUp (mouseAt (handle, { 60, 40 }, {}, juce::Point<float> (5, 5)));
    EXPECT_EQ (graph.overlay, (juce::Array<bool> { true, false }));
}

TEST (ModulationDragHandle, ARightClickOpensTheTargetEditorInTheViewport)
{
    RoutingNetwork net ({ node ("pma", "control.pma"), lockedContainer ("without", false) });

    struct Case { const char* node; bool withEditor; bool right; bool opens; };

    // The cases cover a right click with the handle's own editor, a left click that opens nothing,
    // a right click with the default editor, and a right click on a container that gives no
    // source.
    for (const auto& c : { Case { "pma", true, true, true }, Case { "pma", true, false, false },
                           Case { "pma", false, true, true }, Case { "without", true, true, false } })
    {
        SCOPED_TRACE (juce::String (c.node) + (c.withEditor ? " editor" : "") + (c.right ? " right" : " left"));
        auto content = std::make_unique<NodeComponent> (net[c.node]);
        // The viewport takes ownership of the content below, so this plain pointer is how the test
        // still reaches it, for as long as the viewport lives.
        auto* nc = content.get();
        nc->setBounds (0, 0, 400, 200);
        vantor::ZoomableViewport viewport (std::move (content));
        viewport.setBounds (0, 0, 800, 600);

        std::unique_ptr<ModulationSourceBaseComponent> handle (c.withEditor ? new HandleWithEditor()
                                                                            : new ModulationSourceBaseComponent (nullptr));
        nc->addAndMakeVisible (*handle);
        // Moved away from the corner, so the target rectangle checked below would be wrong if the
        // handle's position were left out.
        handle->setTopLeftPosition (20, 40);

        const auto mods = juce::ModifierKeys (c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        handle->mouseDown (mouseAt (*handle, { 5, 5 }, mods));

        auto* holder = viewport.getModalHolder();
        // Checks both directions: the panel must appear when expected and must be absent
        // otherwise.
        EXPECT_EQ (holder != nullptr, c.opens);

        if (c.opens)
        {
            ASSERT_NE (holder, nullptr);
            ASSERT_NE (holder->getContent(), nullptr);

            // The handle's own editor is the panel of the source's targets.
            if (c.withEditor)
                EXPECT_EQ (static_cast<HandleWithEditor&> (*handle).editorSource, net[c.node]);
            else
                EXPECT_NE (dynamic_cast<MacroPropertyEditor*> (holder->getContent()), nullptr);

            EXPECT_EQ (holder->getContent()->getName(), "Edit Modulation Targets");
            // The target is the handle's own area converted into the viewport's coordinates, which
            // takes in its position and whatever scaling lies between the two.
            EXPECT_EQ (holder->getTarget(), viewport.getLocalArea (handle.get(), handle->getLocalBounds()));
        }

        // Ends the modal panel while the handle it was opened from still exists, then takes the
        // handle out of the node component, which does not own it.
        viewport.setCurrentModalWindow (nullptr);
        nc->removeChildComponent (handle.get());
    }
}

} // namespace nodalis::test
