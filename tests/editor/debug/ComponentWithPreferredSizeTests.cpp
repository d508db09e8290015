// The preferred-size layout of the inspection panels: preferred sizes and
// child bounds from the mode, the children's sizes and visibility, the
// spacing, the margins and the stretch; re-applying sizes up a hierarchy;
// the body factory's creators in their order.

#include "editor/debug/ComponentWithPreferredSize.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// A child with a fixed preferred size. The fields stay writable so that a test can change the size
// after the leaf has been added, and numLayouts counts the calls of resized.
struct Leaf : public juce::Component,
              public ComponentWithPreferredSize
{
    Leaf (int w, int h) : width (w), height (h) {}

    int getPreferredWidth() const override { return width; }
    int getPreferredHeight() const override { return height; }
    void resized() override { ++numLayouts; }

    int width, height, numLayouts = 0;
};

// Takes its preferred size from its children and lays them out whenever it is resized. Nested
// boxes therefore pass sizes upwards and bounds downwards.
struct Box : public juce::Component,
             public ComponentWithPreferredSize
{
    int getPreferredWidth() const override { return getPreferredWidthOfChildren(); }
    int getPreferredHeight() const override { return getPreferredHeightOfChildren(); }
    void resized() override
    {
        ++numLayouts;
        layoutChildren();
    }

    int numLayouts = 0;
};

struct Child
{
    int w, h;
    bool visible = true;
};

// One row of the layout table. The preferred size is expected whatever size the container is
// given, while the bounds belong to that size.
struct Case
{
    const char* name;
    int mode;
    std::vector<Child> children;
    int spacing;
    // In the order setMargins takes them: top and bottom first, then left and right.
    int top, bottom, left, right;
    bool stretch;
    juce::Point<int> size;                      // the container's size for the layout
    juce::Point<int> preferred;                 // expected preferred (width, height)
    std::vector<juce::Rectangle<int>> bounds;   // expected child bounds (visible children)
};

TEST (ComponentWithPreferredSize, SizesAndChildBoundsFollowModeSpacingMarginsAndStretch)
{
    // In the first case the height is 24 + 20 + 5 + 30 + 5 = 84, the width is the larger of 50 and
    // 60, and the second child starts at 24 + 20 + 5 = 49. In the case that runs out of room, 40 -
    // 25 leaves 15 of the second child's 30, and the third gets height 0 but keeps its width of
    // 10.
    const Case cases[] = {
        { "vertical 20 and 30", 1, { { 50, 20 }, { 60, 30 } }, 5, 24, 5, 0, 0, false, { 100, 84 }, { 60, 84 },
          { { 0, 24, 50, 20 }, { 0, 49, 60, 30 } } },
        { "the last one hidden: the spacing still follows the first", 1, { { 50, 20 }, { 60, 30, false } }, 5, 24, 5, 0, 0, false,
          { 100, 54 }, { 50, 54 }, { { 0, 24, 50, 20 } } },
        { "all hidden: height 0, width the side margins", 1, { { 50, 20, false }, { 60, 30, false } }, 5, 24, 5, 3, 4, false,
          { 10, 10 }, { 7, 0 }, {} },
        { "all zero-high", 1, { { 50, 0 }, { 60, 0 } }, 5, 24, 5, 3, 4, false, { 100, 40 }, { 67, 0 },
          { { 3, 24, 50, 0 }, { 3, 24, 60, 0 } } },
        { "a wide child narrowed to the inner width", 1, { { 300, 20 }, { 40, 10 } }, 0, 0, 0, 5, 5, false, { 100, 30 }, { 310, 30 },
          { { 5, 0, 90, 20 }, { 5, 20, 40, 10 } } },
        { "stretch: exactly the inner width", 1, { { 300, 20 }, { 40, 10 } }, 0, 0, 0, 5, 5, true, { 100, 30 }, { 310, 30 },
          { { 5, 0, 90, 20 }, { 5, 20, 90, 10 } } },
        { "smaller than its margins: every child at size 0", 1, { { 50, 20 }, { 60, 30 } }, 5, 24, 5, 10, 10, false, { 15, 20 },
          { 80, 84 }, { { 10, 20, 0, 0 }, { 10, 20, 0, 0 } } },
        { "out of room: the rest gets 0 along the arrangement", 1, { { 50, 20 }, { 60, 30 }, { 10, 10 } }, 5, 0, 0, 0, 0, false,
          { 100, 40 }, { 60, 70 }, { { 0, 0, 50, 20 }, { 0, 25, 60, 15 }, { 0, 40, 10, 0 } } },
        { "horizontal, the same along x (the preferred size stays the stacked one)", 2, { { 20, 50 }, { 30, 60 } }, 5, 3, 4, 24, 5,
          false, { 84, 100 }, { 59, 122 },
          { { 24, 3, 20, 50 }, { 49, 3, 30, 60 } } },
        { "horizontal with stretch", 2, { { 20, 50 }, { 30, 60 } }, 0, 0, 0, 0, 0, true, { 100, 40 }, { 30, 110 },
          { { 0, 0, 20, 40 }, { 20, 0, 30, 40 } } },
        { "another mode lays nothing out", 3, { { 20, 50 } }, 0, 0, 0, 0, 0, false, { 100, 40 }, { 20, 50 }, { { 0, 0, 20, 50 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Box box;
        box.layoutMode = c.mode;
        box.spacing = c.spacing;
        box.setMargins (c.top, c.bottom, c.left, c.right);
        box.stretch = c.stretch;

        // The leaves are owned here and the box gets plain pointers. Each leaf has its own
        // allocation, so its address stays the same while the vector grows.
        std::vector<std::unique_ptr<Leaf>> leaves;

        for (const auto& child : c.children)
        {
            leaves.push_back (std::make_unique<Leaf> (child.w, child.h));
            box.addChildWithPreferredSize (leaves.back().get());
            // Has to follow the adding, which makes a child visible. Set earlier, the hidden cases
            // would be laid out as visible ones.
            leaves.back()->setVisible (child.visible);
        }

        // Read before the box gets its size, so the preferred size cannot depend on the current
        // bounds.
        EXPECT_EQ (box.getPreferredWidth(), c.preferred.x);
        EXPECT_EQ (box.getPreferredHeight(), c.preferred.y);

        // The size to lay out in (the "another mode" case keeps the bounds
        // each child was given when added).
        box.setSize (c.size.x, c.size.y);
        // setSize has already laid the children out once. The second pass at the same size must
        // give the same bounds, so children narrowed by the first one must not shrink further.
        box.resized();

        size_t k = 0;

        for (auto& leaf : leaves)
        {
            if (! leaf->isVisible())
                continue;

            // Stops the test before an index past the end if more children are visible than the
            // case has bounds for. The check after the loop catches too few.
            ASSERT_LT (k, c.bounds.size());
            EXPECT_EQ (leaf->getBounds(), c.bounds[k]) << "child " << k;
            ++k;
        }

        EXPECT_EQ (k, c.bounds.size());
    }
}

TEST (ComponentWithPreferredSize, AddingAChildSizesShowsAndAppendsIt)
{
    Box box;
    Leaf a (10, 20), b (30, 40);
    // Hidden on purpose: the adding has to show it again.
    b.setVisible (false);

    box.addChildWithPreferredSize (&a);
    box.addChildWithPreferredSize (&b);

    EXPECT_EQ (a.getBounds().getWidth(), 10);
    EXPECT_EQ (b.getHeight(), 40);
    EXPECT_TRUE (b.isVisible());
    ASSERT_EQ (box.getNumChildComponents(), 2);
    // The child must come last in the component's own child list and also in the children array,
    // from which the layout works.
    EXPECT_EQ (box.getChildComponent (1), &b);
    EXPECT_EQ (box.children.getLast(), &b);
}

TEST (ComponentWithPreferredSize, ApplyingTheSameSizeLaysOutAgain)
{
    Leaf leaf (40, 30);
    leaf.applyPreferredSize();
    // The count so far is kept, so that the check below does not depend on how many layouts the
    // first call caused.
    const auto layouts = leaf.numLayouts;
    EXPECT_EQ (leaf.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));

    leaf.setTopLeftPosition (7, 9);
    // JUCE does not call resized when a component is set to the size it already has.
    // applyPreferredSize has to trigger the layout itself, or content changed at an equal size
    // would keep its old arrangement.
    leaf.applyPreferredSize();
    EXPECT_EQ (leaf.numLayouts, layouts + 1);
    EXPECT_EQ (leaf.getBounds(), juce::Rectangle<int> (7, 9, 40, 30)); // the position is kept
}

TEST (ComponentWithPreferredSize, ApplyingToTheRootResizesTheOutermostPreferredSizeComponent)
{
    // outer (box) > plain component > middle (box) > inner (box) > leaf
    Box outer, middle, inner;
    // Has no preferred size of its own, so the search for the root must go on past it. Stopping
    // there would resize middle and leave outer at 1 x 1.
    juce::Component plain;
    Leaf leaf (50, 20);

    for (auto* b : { &outer, &middle, &inner })
        b->layoutMode = ComponentWithPreferredSize::verticalLayout;

    inner.addChildWithPreferredSize (&leaf);
    middle.addChildWithPreferredSize (&inner);
    plain.addAndMakeVisible (middle);
    outer.addAndMakeVisible (plain);
    outer.children.add (&middle); // laid out as its child, seen through the plain one
    outer.setMargins (4, 4, 0, 0);
    outer.setSize (1, 1);

    // Changed after the nesting is complete, so the new size has to travel from the leaf up
    // through inner and middle to outer.
    leaf.height = 70;
    leaf.width = 90;
    ComponentWithPreferredSize::applyPreferredSizeToRoot (&leaf);

    EXPECT_EQ (outer.getWidth(), 90);
    // The leaf's 70 plus outer's margins of 4 above and 4 below. The width of 90 passes through
    // unchanged, as there are no side margins.
    EXPECT_EQ (outer.getHeight(), 78);

    // Nothing happens without a component; a lone leaf resizes itself.
    ComponentWithPreferredSize::applyPreferredSizeToRoot (nullptr);
    Leaf alone (12, 13);
    ComponentWithPreferredSize::applyPreferredSizeToRoot (&alone);
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<int> (0, 0, 12, 13));
}

TEST (ComponentWithPreferredSize, TheFactoryAsksItsCreatorsInRegistrationOrder)
{
    ComponentWithPreferredSize::BodyFactory factory;
    juce::StringArray asked;
    Leaf made (1, 1);

    // Answers for strings and declines everything else with null, which makes the factory go on to
    // the next creator.
    factory.registerFunction ([&] (juce::Component*, const juce::var& v) -> ComponentWithPreferredSize*
    {
        asked.add ("first");
        return v.isString() ? &made : nullptr;
    });
    factory.registerFunction ([&] (juce::Component*, const juce::var&) -> ComponentWithPreferredSize*
    {
        asked.add ("second");
        return nullptr;
    });

    // 3 is not a string, so both creators are asked and decline, and the factory returns null.
    EXPECT_EQ (factory.create (nullptr, 3), nullptr);
    EXPECT_EQ (asked.joinIntoString (" "), "first second");

    asked.clear();
    EXPECT_EQ (factory.create (nullptr, "text"), &made);
    // The first non-null result ends the search, so the second creator is not called. Of two
    // creators that fit a value, the one registered earlier wins.
    EXPECT_EQ (asked.joinIntoString (" "), "first");
    EXPECT_EQ (factory.items.size(), 2);
}

} // namespace
} // namespace vantor::test
