// The editor of "clone_cable" inside its node component and outside any:
// its layout, the mode box, the curve of one point per clone (also at the
// largest count), the dot colour, and a picture of the editor with 8 clones
// in "Spread" (compared with tests/ui/images: per channel within 8, at most
// 0.5 % of the pixels outside).

#include "nodes/control/editors/DupliEditor.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{
namespace
{

using Editor = duplilogic::dynamic::editor;
using Cable = Editor::ObjectType;

struct DupliRig
{
    DupliRig() : net ({ node ("cc", "control.clone_cable") }) {}

    Cable& object() const { return net.object<Cable> ("cc"); }

    // The node's own component, with the editor its factory made.
    std::unique_ptr<juce::Component> component() const
    {
        std::unique_ptr<juce::Component> c (net["cc"]->createComponent());
        c->setBounds (NodeComponent::getParameterLayoutBounds (*net["cc"], {}));
        return c;
    }

    static Editor* editorIn (juce::Component& c)
    {
        juce::Array<Editor*> list;
        DspNetworkGraph::fillChildComponentList (list, &c);
        return list.getFirst();
    }

    RoutingNetwork net;
};

juce::Image render (juce::Component& c) { return vantor::test::renderOverGraphBackground (c); }

// The pixels of that colour in the area.
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;

    return n;
}

// The pixels in the area brighter than the faint lines and bands: the
// dots and the curve.
int countBright (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;

    return n;
}

// One message-loop turn (the mode box shows its text one turn later).
void runLoopTurn() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

} // namespace

TEST (DupliEditor, LayoutAndTheModeBoxInAndOutsideANode)
{
    DupliRig r;

    // Outside a node component: the box stays empty, every tick tries again.
    Editor alone (&r.object(), nullptr);
    EXPECT_EQ (alone.getWidth(), 150);
    EXPECT_EQ (alone.getHeight(), 236);
    EXPECT_EQ (alone.getModeSelector().getBounds(), juce::Rectangle<int> (0, 0, 150, 28));
    EXPECT_EQ (alone.getDragHandle().getBounds(), juce::Rectangle<int> (0, 208, 150, 28));
    EXPECT_EQ (alone.getDisplayArea(), juce::Rectangle<float> (0.0f, 38.0f, 150.0f, 160.0f));
    EXPECT_EQ (alone.getDotColour().getARGB(), 0x99FFFFFFu);

    for (int i = 0; i < 3; ++i)
        alone.timerCallback();

    EXPECT_FALSE (alone.areModesInitialised());
    EXPECT_EQ (alone.getModeSelector().getNumItems(), 0);

    // Inside its node component the first tick fills the box with the
    // modes, bound to the node ("Spread" shown).
    auto c = r.component();
    auto* e = DupliRig::editorIn (*c);
    ASSERT_NE (e, nullptr) << "the node's editor factory makes the editor";
    e->timerCallback();
    runLoopTurn();
    EXPECT_TRUE (e->areModesInitialised());
    ASSERT_EQ (e->getModeSelector().getNumItems(), 9);
    EXPECT_EQ (e->getModeSelector().getItemText (8), "Toggle");
    EXPECT_EQ (e->getModeSelector().getText(), "Spread");

    // The dot colour follows the node's colour; without one it is light grey.
    EXPECT_EQ (e->getDotColour().getARGB(), 0xFFDADADAu);
    r.net["cc"]->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff3388ee, nullptr);
    for (const vantor::test::Deadline deadline (2000); e->getDotColour().getARGB() != 0xff3388eeu && ! deadline.hasPassed();)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    EXPECT_EQ (e->getDotColour().getARGB(), 0xff3388eeu) << "waited 2 s for the node colour to reach the header";
}

TEST (DupliEditor, OnePointPerCloneAtEveryCount)
{
    DupliRig r;
    Editor e (&r.object(), nullptr);
    r.object().setValue (0.5);

    const auto inner = e.getDisplayArea().reduced (5.0f);

    struct Case
    {
        int clones;
        size_t lines, points;
    };

    // The inner area is 140 wide: from about 30 clones on a walk bounded by
    // the width would step past the last clone.
    for (auto c : { Case { 1, 1, 0 }, Case { 2, 2, 2 }, Case { 8, 8, 8 }, Case { 30, 30, 30 }, Case { 57, 57, 57 },
                    Case { 128, 128, 128 } })
    {
        r.object().setNumClones ((double) c.clones);
        ASSERT_EQ (r.object().getNumClones(), c.clones);

        const auto curve = e.computeCurve();
        EXPECT_EQ (curve.lineY.size(), c.lines) << c.clones;
        ASSERT_EQ (curve.points.size(), c.points) << c.clones;

        for (size_t i = 0; i < curve.lineY.size(); ++i)
        {
            EXPECT_GE (curve.lineY[i], inner.getY() - 0.001f);
            EXPECT_LE (curve.lineY[i], inner.getBottom() + 0.001f);
        }

        if (c.points > 0)
        {
            EXPECT_FLOAT_EQ (curve.points.front().x, inner.getX()) << c.clones;
            EXPECT_NEAR (curve.points.back().x, inner.getRight(), 0.001f) << c.clones;

            for (size_t i = 0; i < c.points; ++i)
                EXPECT_EQ (curve.points[i].y, curve.lineY[i]) << "each point sits on its clone's line";
        }

        // The paint draws what the curve holds: count the 4 x 4 dots.
        const auto image = render (e);
        const auto bright = countBright (image, inner.expanded (2.0f).toNearestInt());
        EXPECT_EQ (bright > 0, c.points > 0) << c.clones;

        // Every dot is drawn, the last one at the right edge too.
        if (c.points > 0)
        {
            const auto last = curve.points.back().toInt();
            EXPECT_GT (image.getPixelAt (last.x - 1, last.y).getBrightness(), 0.4f) << c.clones;
        }
    }

    // Spread: 0.5 spreads the 8 clones evenly around the middle.
    r.object().setNumClones (8.0);
    const auto spread = e.computeCurve();
    EXPECT_GT (spread.lineY.front(), spread.lineY.back()) << "the first clone lowest";
}

TEST (DupliEditor, WithoutItsNodeObjectOnlyTheBackgroundAndOutline)
{
    auto r = std::make_unique<DupliRig>();
    Editor e (&r->object(), nullptr);
    r = nullptr;

    const auto curve = e.computeCurve();
    EXPECT_TRUE (curve.lineY.empty());
    EXPECT_TRUE (curve.points.empty());

    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paint (g);
    }

    const auto a = e.getDisplayArea().toNearestInt();
    EXPECT_EQ (image.getPixelAt (a.getCentreX(), a.getCentreY()).getARGB(), 0xFF262626u);
    EXPECT_EQ (image.getPixelAt (a.getX(), a.getCentreY()).getARGB(), 0xFF060609u);
    EXPECT_EQ (countColour (image, a.reduced (1), juce::Colour (0xFF262626)), (a.getWidth() - 2) * (a.getHeight() - 2));
}

TEST (DupliEditorSnapshots, EightClonesInSpread)
{
    DupliRig r;
    r.object().setValue (0.6);
    r.object().setGamma (0.3);
    r.object().setNumClones (8.0);
    r.net.setProperty ("cc", "Mode", "Spread");

    auto c = r.component();
    auto* e = DupliRig::editorIn (*c);
    ASSERT_NE (e, nullptr);
    e->timerCallback();
    runLoopTurn();
    ASSERT_EQ (e->getModeSelector().getText(), "Spread");

    const auto error = vantor::test::matchesStoredPicture (*c, "dupli-editor-renders", "dupli-editor-eight-clones-spread");
    EXPECT_TRUE (error.isEmpty()) << error;
}

} // namespace nodalis::test
