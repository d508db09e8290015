// The flexbox component: flex layout read back from the children's bounds
// in a 300 x 100 container, the first/last marks, visibility overrides,
// absolute children, automatic sizes, and the class, id and style channels.

#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/components/HeaderContentFooter.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <memory>
#include <vector>

namespace vantor::simple_css
{
namespace
{

// Supplies the sheet collection that the components below it are styled from.
struct Root : public juce::Component, public CSSRootComponent
{
};

// A root holding the container "#c" with children of the given classes
// (blank-separated per child).
struct FlexFixture
{
    // The classes are set before a child is added, because the container looks up the child's
    // sheet by them.
    explicit FlexFixture (const juce::StringArray& childClasses, int w = 300, int h = 100)
    {
        root.setBounds (0, 0, 1000, 1000);
        root.addAndMakeVisible (container);
        container.setBounds (0, 0, w, h);

        for (auto& classes : childClasses)
        {
            auto* c = children.add (std::make_unique<juce::Component>());
            juce::StringArray selectors;

            // Each name gets a dot because setCSSClass tells classes from ids by the first
            // character: "k two" becomes ".k" and ".two".
            for (auto& name : juce::StringArray::fromTokens (classes, " ", ""))
                selectors.add ("." + name);

            FlexboxComponent::setCSSClass (*c, selectors);
            container.addFlexItem (*c);
        }
    }

    void apply (const juce::String& css)
    {
        // The collection has to be filled before setCSS, which takes the container's and the
        // children's sheets from it and lays the children out.
        root.getCollection() = test::buildSheets (css);
        container.setCSS (root.getCollection());
    }

    // Reads in the order the children were added, not the order on screen. A hidden child is
    // written as a word because its old bounds mean nothing.
    juce::String bounds() const
    {
        juce::StringArray parts;

        for (auto* c : children)
            parts.add (c->isVisible() ? c->getBounds().toString() : "hidden");

        return parts.joinIntoString (" | ");
    }

    // The indexes of the children marked first and last ("-" for none).
    juce::String marks() const
    {
        juce::String first = "-", last = "-";

        for (int i = 0; i < children.size(); ++i)
        {
            // A property that was never set reads as false. Should several children carry a mark,
            // the highest index is reported.
            if ((bool) children[i]->getProperties()["first-child"]) first = juce::String (i);
            if ((bool) children[i]->getProperties()["last-child"]) last = juce::String (i);
        }

        return first + "/" + last;
    }

    Root root;
    FlexboxComponent container { Selector ("#c") };
    // Declared last and so destroyed first: the children go while the container is still alive,
    // then the container, then the root.
    juce::OwnedArray<juce::Component> children;
};

TEST (FlexboxLayout, ContainerSheetsAndChildren)
{
    // One entry of classes makes one child, and the expected bounds are x, y, width and height per
    // child. The marks are child indexes as first/last.
    struct Case
    {
        const char* css;
        juce::StringArray classes;
        const char* bounds;
        const char* marks;
    };

    // Gap row: the first child ends at 20, and margins of 5 + 5 put the next at 30 and the third
    // at 60; the height is 100 - 5 - 5 = 90. In the order case the child added first has the
    // highest order, so it sits at 40 and the marks read "1/0". Padding 10 and margin 5 take 15
    // from each side, leaving 270 x 70. Centring a height of 20 in 100 gives y = 40.
    const Case cases[] = {
        // Gap margins: 0/5, 5/5, 5/0 along the row, 5 above and below.
        { "#c { display: flex; align-items: stretch; gap: 10px; } .k { width: 20px; }", { "k", "k", "k" },
          "0 5 20 90 | 30 5 20 90 | 60 5 20 90", "0/2" },
        // A column swaps the rule.
        { "#c { display: flex; flex-direction: column; align-items: stretch; gap: 10px; } .k { height: 20px; }",
          { "k", "k", "k" },
          "5 0 290 20 | 5 30 290 20 | 5 60 290 20", "0/2" },
        { "#c { display: flex; align-items: stretch; } .k { flex-grow: 1; }", { "k", "k", "k" },
          "0 0 100 100 | 100 0 100 100 | 200 0 100 100", "0/2" },
        // The child without an order goes first, "order: 2" last.
        { "#c { display: flex; align-items: stretch; } .k { width: 20px; } .two { order: 2; } .one { order: 1; }",
          { "k two", "k", "k one" }, "40 0 20 100 | 0 0 20 100 | 20 0 20 100", "1/0" },
        // Padding and margin shrink the content area.
        { "#c { display: flex; align-items: stretch; padding: 10px; margin: 5px; } .k { flex-grow: 1; }", { "k" },
          "15 15 270 70", "0/0" },
        // Without "display: flex" the container keeps the defaults (a
        // stretched row); "display: flex" centres by default.
        { "#c { color: red; } .k { width: 30px; }", { "k", "k" }, "0 0 30 100 | 30 0 30 100", "0/1" },
        { "#c { display: flex; } .k { width: 30px; height: 20px; }", { "k" }, "0 40 30 20", "0/0" },
    };

    for (const auto& c : cases)
    {
        // A new fixture per case, so that no marks or bounds from the case before can make a check
        // pass.
        FlexFixture f (c.classes);
        f.apply (c.css);
        EXPECT_EQ (f.bounds(), c.bounds) << c.css;
        EXPECT_EQ (f.marks(), c.marks) << c.css;
    }
}

TEST (FlexboxLayout, DisplayNoneAndTheVisibilityOverrides)
{
    const auto css = "#c { display: flex; align-items: stretch; } .k { width: 20px; } .none { display: none; } "
                     ".flexed { display: flex; }";

    {
        FlexFixture f ({ "k none", "k", "k" });
        f.apply (css);
        // The hidden child takes no room: the second starts at 0, and the first mark moves on to
        // it.
        EXPECT_EQ (f.bounds(), "hidden | 0 0 20 100 | 20 0 20 100");
        EXPECT_EQ (f.marks(), "1/2");
    }

    {
        // Force-visible keeps a "display: none" child shown.
        FlexFixture f ({ "k none", "k", "k" });
        // The flags are force-visible, force-hidden and always-in-layout, in that order. They are
        // set before apply because the layout run there reads them.
        f.container.getChildVisibility (f.children[0]) = { true, false, false };
        f.apply (css);
        EXPECT_EQ (f.bounds(), "0 0 20 100 | 20 0 20 100 | 40 0 20 100");
        EXPECT_EQ (f.marks(), "0/2");
    }

    {
        // Force-hidden hides a child whose display is "flex".
        FlexFixture f ({ "k", "k", "k flexed" });
        f.container.getChildVisibility (f.children[2]) = { false, true, false };
        f.apply (css);
        EXPECT_EQ (f.bounds(), "0 0 20 100 | 20 0 20 100 | hidden");
        EXPECT_EQ (f.marks(), "0/1");
    }

    {
        // Always-in-layout keeps a hidden child in the first/last marks.
        FlexFixture f ({ "k", "k", "k none" });
        f.container.getChildVisibility (f.children[2]) = { false, true, true };
        f.apply (css);
        // Visibility and marks are separate results: the child is not shown, yet it still holds
        // the last mark at index 2.
        EXPECT_FALSE (f.children[2]->isVisible());
        EXPECT_EQ (f.marks(), "0/2");
    }
}

TEST (FlexboxLayout, AbsoluteChildrenAreOutsideTheFlow)
{
    FlexFixture f ({ "abs", "k", "k" });
    f.apply ("#c { display: flex; align-items: stretch; } .k { width: 20px; } "
             ".abs { position: absolute; left: 10px; top: 5px; width: 20px; height: 20px; }");

    // Left and top are taken directly as the position. The two others start at 0 as if the first
    // child did not exist, and the marks pass over it too.
    EXPECT_EQ (f.bounds(), "10 5 20 20 | 0 0 20 100 | 20 0 20 100");
    EXPECT_EQ (f.marks(), "1/2");

    // Brought to the front.
    EXPECT_EQ (f.container.getChildComponent (f.container.getNumChildComponents() - 1), f.children[0]);
}

// Sizes and places at the top of the float range (a sheet is outside
// input) give bounds inside the int range, and automatic sizes stay finite.
TEST (FlexboxLayout, HugeSizesStayInRange)
{
    // This is about the largest finite float, so adding two of them or multiplying by a factor
    // gives infinity unless the layout limits its values.
    const juce::String huge = "340282346638528859811704183484516925440px";

    // The texts push sizes, then gap and grow factor, then negative padding against a margin, then
    // absolute places to the limit, as each takes its own way through the arithmetic.
    for (const auto& css : { "#c { display: flex; } .k { width: " + huge + "; height: " + huge + "; }",
                             "#c { display: flex; flex-direction: column; gap: " + huge + "; } .k { flex-grow: " + huge + "; }",
                             "#c { display: flex; padding: -" + huge + "; } .k { flex-grow: 1; margin: " + huge + "; }",
                             "#c { display: flex; } .k { position: absolute; left: -" + huge + "; top: " + huge
                                 + "; width: " + huge + "; height: " + huge + "; }" })
    {
        FlexFixture f ({ "k", "k" });
        f.apply (css);

        for (auto* c : f.children)
        {
            const auto b = c->getBounds();
            // The position becomes a double before abs and the addition, since both could overflow
            // in int. The bound of 1.0e9 lies well inside the int range of about 2.1e9.
            EXPECT_TRUE (std::abs ((double) b.getX()) + b.getWidth() < 1.0e9 && std::abs ((double) b.getY()) + b.getHeight() < 1.0e9)
                << b.toString() << " from " << css;
        }

        // Automatic sizes are floats that never pass through int bounds, so an infinite one would
        // not show in the checks above.
        EXPECT_TRUE (std::isfinite (f.container.getAutoHeightForWidth (300.0f))) << css;
        EXPECT_TRUE (std::isfinite (f.container.getAutoWidthForHeight (100.0f))) << css;
    }
}

TEST (FlexboxLayout, AnEmptyAreaLaysOutNothing)
{
    // One side is zero in each pair, so either alone has to stop the layout.
    for (auto [w, h] : { std::pair (0, 100), std::pair (300, 0) })
    {
        FlexFixture f ({ "k" }, w, h);
        // Four different numbers, so that a child left alone can be told from one laid out at zero
        // size.
        f.children[0]->setBounds (1, 2, 3, 4);
        f.apply ("#c { display: flex; } .k { flex-grow: 1; }");
        EXPECT_EQ (f.bounds(), "1 2 3 4");
    }
}

//==============================================================================
TEST (FlexboxAutoSize, PaddingMarginChildrenAndWrapping)
{
    {
        FlexFixture f ({});
        f.apply ("#c { padding: 4px; margin: 3px 2px; }");
        // With no children only the edges count: 4 + 4 padding and 3 + 3 margin make 14 high, and
        // 4 + 4 with 2 + 2 make 12 wide.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (300.0f), 14.0f);
        EXPECT_FLOAT_EQ (f.container.getAutoWidthForHeight (100.0f), 12.0f);

        // Without the margin (a viewport's content).
        f.container.setApplyMargin (false);
        // The switch works at once, without installing the sheet again: the 6 of vertical margin
        // drop out of 14.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (300.0f), 8.0f);
    }

    const auto children = ".a { height: 20px; width: 10px; } .b { height: 30px; width: 10px; }";

    {
        FlexFixture f ({ "a", "b" });
        f.apply (juce::String ("#c { display: flex; flex-direction: column; gap: 10px; } ") + children);
        // Along the column each child counts with its gap margin: (20 + 5) + (30 + 5) = 60.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (300.0f), 60.0f);
    }

    {
        FlexFixture f ({ "a", "b" });
        f.apply (juce::String ("#c { display: flex; gap: 10px; } ") + children);
        // Across the row only the tallest child counts, 30, and the gap adds nothing to it.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (300.0f), 30.0f);
        // Each width and the larger of its gap margins (0 and 5, 5 and 0).
        EXPECT_FLOAT_EQ (f.container.getAutoWidthForHeight (100.0f), 30.0f);
    }

    {
        // A wrapping column is laid out 1000 high and keeps that height.
        FlexFixture f ({ "a", "b" });
        f.apply (juce::String ("#c { display: flex; flex-direction: column; flex-wrap: wrap; } ") + children);
        // The trial height does not leak into the answer, which is 20 + 30 from the children. The
        // container's own bounds do change, so a caller has to set them again after measuring.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (300.0f), 50.0f);
        EXPECT_EQ (f.container.getHeight(), 1000);
    }

    {
        // A wrapping row wraps at the given width; the extent is measured
        // from 0, so centred lines count from the top.
        FlexFixture f ({ "w", "w", "w" });
        f.apply ("#c { display: flex; flex-wrap: wrap; align-content: flex-start; } .w { width: 100px; height: 20px; }");
        // A width of 150 holds one child of 100 per line, so three lines of 20 make 60.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (150.0f), 60.0f);
        f.apply ("#c { display: flex; flex-wrap: wrap; } .w { width: 100px; height: 20px; }");
        // The lines are now centred in the container's height of 100: (100 - 60) / 2 = 20 above
        // them, and 20 + 60 = 80.
        EXPECT_FLOAT_EQ (f.container.getAutoHeightForWidth (150.0f), 80.0f);
    }
}

TEST (FlexboxAutoSize, WrappersAndAutoHeightChildren)
{
    // The limits act on the fixed height: a minimum of 50 raises 40 to 50, and a maximum of 30
    // lowers it to 30.
    for (auto [rule, expected] : { std::pair ("height: 40px;", 40.0f), std::pair ("height: 40px; min-height: 50px;", 50.0f),
                                   std::pair ("height: 40px; max-height: 30px;", 30.0f) })
    {
        Root root;
        FlexboxComponent wrapper (Selector ("#w"));
        juce::Component inner;
        root.addAndMakeVisible (wrapper);
        wrapper.addFlexItem (inner);
        // Comes after addFlexItem, since the id needs a child to go to, and before the sheets are
        // installed, so that the "#w" rule finds the inner component.
        wrapper.makeInvisibleWrapper();
        root.getCollection() = test::buildSheets (juce::String ("#w { ") + rule + " }");
        wrapper.setCSS (root.getCollection());

        // The id went to the child, whose sheet answers.
        EXPECT_EQ (inner.getProperties()["id"].toString(), "w");
        EXPECT_FLOAT_EQ (wrapper.getAutoHeightForWidth (100.0f), expected) << rule;

        wrapper.setBounds (0, 0, 70, 80);
        // The child fills the wrapper whatever its rule says: it is 80 high even where the rule
        // allows at most 30.
        EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (0, 0, 70, 80));
    }

    {
        // "height: auto" gives a child container its automatic height.
        Root root;
        root.setBounds (0, 0, 300, 300);
        FlexboxComponent outer (Selector ("#c")), child (Selector (".inner"));
        juce::Component a, b;
        root.addAndMakeVisible (outer);
        outer.setBounds (0, 0, 300, 300);
        outer.addFlexItem (child);
        FlexboxComponent::setCSSClass (a, { ".a" });
        FlexboxComponent::setCSSClass (b, { ".b" });
        child.addFlexItem (a);
        child.addFlexItem (b);
        root.getCollection() = test::buildSheets (
            "#c { display: flex; flex-direction: column; align-items: stretch; } "
            ".inner { display: flex; flex-direction: column; align-items: stretch; height: auto; padding: 5px; } "
            ".a { height: 20px; } .b { height: 30px; }");
        // Installing at the outer container is enough; the inner one and its children are styled
        // and laid out from there.
        outer.setCSS (root.getCollection());
        // The height is 5 + 20 + 30 + 5 = 60. The second child starts below the padding and the
        // first, at 5 + 20 = 25, and is 300 - 10 = 290 wide.
        EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 300, 60));
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (5, 25, 290, 30));
    }
}

// A chain of containers whose sheets size them automatically both ways: the
// automatic height of the top walks each level a bounded number of times,
// so the work grows with depth and not twice per level (counted as heap
// calls, which follow the number of child items built).
TEST (FlexboxAutoSize, NestedAutomaticSizesStayPolynomialInDepth)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "the heap hooks are left out under a sanitizer";
#else
    // Returns the number of heap calls for one automatic height and hands the height back through
    // the reference, so that cost and result come from the same run.
    auto measure = [] (int depth, float& height)
    {
        Root root;
        root.setBounds (0, 0, 300, 300);
        std::vector<std::unique_ptr<FlexboxComponent>> chain;
        juce::Component leaf;
        FlexboxComponent::setCSSClass (leaf, { ".leaf" });

        for (int i = 0; i < depth; ++i)
        {
            chain.push_back (std::make_unique<FlexboxComponent> (Selector (".n")));

            // The first container goes into the root and every later one into the container before
            // it, which makes one straight chain with the leaf at the end.
            if (i == 0)
                root.addAndMakeVisible (*chain.back());
            else
                chain[(size_t) i - 1]->addFlexItem (*chain.back());
        }

        chain.back()->addFlexItem (leaf);
        root.getCollection() = test::buildSheets (
            ".n { display: flex; flex-direction: column; width: auto; height: auto; padding: 1px; } "
            ".leaf { width: 10px; height: 10px; }");
        chain.front()->setCSS (root.getCollection());

        // Read after setCSS, so building the chain, parsing and the first layout stay out of the
        // count. The counter runs on, hence the difference.
        const auto before = vantor::test::getHeapOperationCount();
        {
            // Lives only for this block, which keeps the counting to the one call being measured.
            vantor::test::ScopedCounting counting;
            height = chain.front()->getAutoHeightForWidth (100.0f);
        }
        return vantor::test::getHeapOperationCount() - before;
    };

    float shallowHeight = 0.0f, deepHeight = 0.0f;
    // Going from depth 8 to 16 doubles the depth, so cubic growth would cost about 2 x 2 x 2 = 8
    // times as much. That is the limit checked below.
    const auto shallow = measure (8, shallowHeight);
    const auto deep = measure (16, deepHeight);

    // Each level adds 1 px of padding above and below the leaf's 10, giving 26 at depth 8 and 42
    // at depth 16.
    EXPECT_FLOAT_EQ (shallowHeight, 10.0f + 2.0f * 8.0f);
    EXPECT_FLOAT_EQ (deepHeight, 10.0f + 2.0f * 16.0f);

    // Doubling per level would make this 256 times as much.
    EXPECT_LT (deep, shallow * 8) << shallow << " heap calls at depth 8, " << deep << " at 16";
#endif
}

// Children that come and go between two sheet installs (an interface that
// rebuilds a list) leave nothing behind: neither the sheets they were given
// nor their visibility overrides stay held.
TEST (FlexboxLayout, DeletedChildrenLeaveNoEntries)
{
    // The one rule of the children is handed to each of them as it is.
    FlexFixture f ({});
    f.apply (".x { width: 10px; }");
    auto sheet = f.root.getCollection().getSheets()[0];
    ASSERT_NE (sheet, nullptr);
    // Counted after the local pointer was taken, so that its own reference is part of the base
    // value.
    const auto held = sheet->getReferenceCount();

    {
        // The block ends the lives of the children while the container lives on, which is the case
        // under test.
        std::vector<std::unique_ptr<juce::Component>> list;

        for (int i = 0; i < 1000; ++i)
        {
            auto& child = list.emplace_back (std::make_unique<juce::Component>());
            FlexboxComponent::setCSSClass (*child, { ".x" });
            f.container.addFlexItem (*child);
            // Asking for the visibility creates the second kind of entry, so both kinds exist for
            // each child when it is deleted.
            f.container.getChildVisibility (child.get()).alwaysInLayout = true;
            ASSERT_EQ (f.container.getChildSheet (child.get()), sheet);
        }

        // Every living child holds the shared sheet at least once. Without this check the later
        // drop could pass because nothing had been held at all.
        EXPECT_GE (sheet->getReferenceCount(), held + 1000);
    }

    // A live child keeps its entry through the purges.
    juce::Component kept;
    FlexboxComponent::setCSSClass (kept, { ".x" });
    f.container.addFlexItem (kept);
    f.container.getChildVisibility (&kept).forceHidden = true;
    // Adding one more child has released the references of the 1000 dead ones. The bound leaves
    // some slack, as an exact count is not promised.
    EXPECT_LT (sheet->getReferenceCount(), held + 64);

    // Each component dies at the end of its turn, so the container gathers dead entries again and
    // has to purge them around the one that lives.
    for (int i = 0; i < 200; ++i)
    {
        juce::Component passing;
        f.container.addFlexItem (passing);
    }

    EXPECT_EQ (f.container.getChildSheet (&kept), sheet);
    EXPECT_TRUE (f.container.getChildVisibility (&kept).forceHidden);
}

//==============================================================================
TEST (FlexboxChannels, StylesClassesAndIds)
{
    Root root;
    juce::Component c;
    root.addAndMakeVisible (c);
    root.getCollection() = test::buildSheets ("div { color: red; }");

    // A style set by the owner, even an empty one, wins over a default.
    c.getProperties().set ("style", "");
    // What counts is that the property exists, not that it has text, so the default is not written
    // here.
    FlexboxComponent::setDefaultStyleSheet (c, "width: 10px;");
    EXPECT_EQ (c.getProperties()["style"].toString(), "");

    const auto before = root.getCollection().getForComponent (&c);
    // Appending, unlike setting a default, does change a style that is already there.
    FlexboxComponent::appendDefaultStyleSheet (c, "width: 10px;");
    const auto after = root.getCollection().getForComponent (&c);
    // The earlier sheet is still held, so a different address proves that a new sheet was made
    // after the style changed.
    EXPECT_NE (before.get(), after.get());
    EXPECT_EQ (test::valueOf (after, "width"), "10px");

    // The first character sorts the entries: dots go to the class array and "#" to the id, both
    // stored without the sign.
    FlexboxComponent::setCSSClass (c, { ".a", "#x", ".b" });
    EXPECT_EQ (juce::JSON::toString (c.getProperties()["class"], true), "[\"a\", \"b\"]");
    EXPECT_EQ (c.getProperties()["id"].toString(), "x");

    // The class array is replaced as a whole, but the id stays because the list names none.
    FlexboxComponent::setCSSClass (c, { ".z" });
    EXPECT_EQ (juce::JSON::toString (c.getProperties()["class"], true), "[\"z\"]");
    EXPECT_EQ (c.getProperties()["id"].toString(), "x");

    FlexboxComponent::setInlineStyle (c, "  height: 3px;  ");
    EXPECT_EQ (FlexboxComponent::getInlineStyle (c), "height: 3px;");
    // The collection sees the new inline style at its next lookup, with no sheet installed in
    // between.
    EXPECT_EQ (test::valueOf (root.getCollection().getForComponent (&c), "height"), "3px");
}

TEST (FlexboxChannels, WritingClassLists)
{
    juce::Component c;
    using S = std::vector<Selector>;

    // The last argument chooses between replacing the list (false) and adding to it (true).
    FlexboxComponent::writeClassSelectors (c, S { Selector (".a") }, false);
    FlexboxComponent::writeClassSelectors (c, S { Selector (".b") }, true);
    EXPECT_EQ (juce::JSON::toString (c.getProperties()["class"], true), "[\"a\", \"b\"]");

    // A class text that is no array is dropped when appending.
    c.getProperties().set ("class", "old one");
    FlexboxComponent::writeClassSelectors (c, S { Selector (SelectorType::Class, juce::String::repeatedString ("n", 2000)) }, true);
    // getArray gives null for a value that is no array, so the pointer is checked before its size
    // is read. One entry of 999 characters means the old text is gone and the new name was cut.
    auto* list = c.getProperties()["class"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 1);
    EXPECT_EQ (list->getFirst().toString().length(), 999);

    // Added once, never "*", removed with every equal entry.
    c.getProperties().set ("class", juce::Array<juce::var> { "a", "b", "a" });
    // "b" is already listed, so nothing is added, and "*" is refused. Only "c" goes in, and the
    // double "a" that was there before stays.
    FlexboxComponent::changeClass (c, Selector (".b"), true);
    FlexboxComponent::changeClass (c, Selector (SelectorType::All, "*"), true);
    FlexboxComponent::changeClass (c, Selector (".c"), true);
    EXPECT_EQ (juce::JSON::toString (c.getProperties()["class"], true), "[\"a\", \"b\", \"a\", \"c\"]");
    FlexboxComponent::changeClass (c, Selector (".a"), false);
    EXPECT_EQ (juce::JSON::toString (c.getProperties()["class"], true), "[\"b\", \"c\"]");

}

TEST (FlexboxChannels, ChangingAClassRebuildsTheLayoutOfItsAncestors)
{
    FlexFixture f ({});
    FlexboxComponent child (Selector (".inner"));
    juce::Component grandchild;
    FlexboxComponent::setCSSClass (grandchild, { ".g" });
    child.addFlexItem (grandchild);
    f.container.addFlexItem (child);
    f.apply ("#c { display: flex; align-items: stretch; } .inner { flex-grow: 1; display: flex; align-items: stretch; } .gone { display: none; } .g { width: 30px; }");
    EXPECT_TRUE (child.isVisible());
    EXPECT_EQ (grandchild.getBounds(), juce::Rectangle<int> (0, 0, 30, 100));

    // No sheet is installed again here: the class change alone has to find the new sheet and lay
    // out the parent, which then hides the child.
    FlexboxComponent::changeClass (child, Selector (".gone"), true);
    EXPECT_FALSE (child.isVisible());

    FlexboxComponent::changeClass (child, Selector (".gone"), false);
    EXPECT_TRUE (child.isVisible());

    // A class that leaves the sheet as it was (the one rule of a component
    // right under the root is its sheet) rebuilds nothing.
    Root root;
    FlexboxComponent lone (Selector (".x"));
    root.addAndMakeVisible (lone);
    root.getCollection() = test::buildSheets (".x { color: red; }");
    lone.setCSS (root.getCollection());
    const auto sheet = lone.getOwnSheet();
    ASSERT_NE (sheet, nullptr);

    // Cleared by hand, so that a true value further down can only come from changeClass.
    lone.childLayoutDirty = false;
    FlexboxComponent::changeClass (lone, Selector (".unused"), true);
    EXPECT_EQ (lone.getOwnSheet(), sheet);
    EXPECT_FALSE (lone.childLayoutDirty);

    // Without its class no rule applies any more, so the own sheet becomes null. Going from a
    // sheet to none counts as a change and marks the layout.
    FlexboxComponent::changeClass (lone, Selector (".x"), false);
    EXPECT_EQ (lone.getOwnSheet(), nullptr);
    EXPECT_TRUE (lone.childLayoutDirty);
}

TEST (FlexboxChannels, TextsSpacersWrappersAndButtonColours)
{
    FlexFixture f ({});
    auto* text = f.container.addTextElement ({ ".t", "#title" }, "Hello");
    EXPECT_EQ (text->getText(), "Hello");
    // A text element starts with a transparent background as its inline style.
    EXPECT_EQ (text->getProperties()["style"].toString(), "background: rgba(0, 0, 0, 0)");
    EXPECT_EQ (text->getProperties()["id"].toString(), "title");
    EXPECT_EQ (FlexboxComponent::getTypeSelector (*text).name, "p");

    auto* spacer = f.container.addSpacer();
    EXPECT_EQ (juce::JSON::toString (spacer->getProperties()["class"], true), "[\"spacer\"]");
    EXPECT_EQ (spacer->getProperties()["style"].toString(), "flex-grow: 1;");

    FlexboxComponent wrapper (Selector ("#w"));
    juce::Component first;
    FlexboxComponent::writeClassSelectors (wrapper, { Selector (".a"), Selector (".b") }, true);
    wrapper.addFlexItem (first);
    wrapper.makeInvisibleWrapper();
    EXPECT_EQ (first.getProperties()["id"].toString(), "w");
    EXPECT_EQ (juce::JSON::toString (first.getProperties()["class"], true), "[\"a\", \"b\"]");
    // The id is removed outright, while the classes are left as an empty array. Rules for either
    // now reach the child alone and do not apply twice.
    EXPECT_FALSE (wrapper.getProperties().contains ("id"));
    EXPECT_EQ (juce::JSON::toString (wrapper.getProperties()["class"], true), "[]");
    // The inline style gives the wrapper no gap and automatic sizes, so it adds nothing around the
    // child.
    EXPECT_EQ (FlexboxComponent::getInlineStyle (wrapper), "display: flex; gap: 0px; width: auto; height: auto;");
    EXPECT_EQ (FlexboxComponent::getTypeSelector (wrapper).name, "div");

    // The button needs a factory to be built, but its shape is set directly below, so an empty
    // path will do.
    struct NoPaths : public PathFactory
    {
        juce::Path createPath (const juce::String&) const override { return {}; }
    } factory;

    VantorShapeButton button ("b", nullptr, factory);
    button.setBounds (0, 0, 10, 10);
    // The rectangle fills the whole button. With no outline and no border, the pixel at (5, 5)
    // shows nothing but the fill colour.
    button.setShape ([] { juce::Path p; p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f); return p; }(), false, false, false);
    button.setOutline (juce::Colours::transparentBlack, 0.0f);
    button.setBorderSize ({});
    button.setColours (juce::Colours::white, juce::Colours::white, juce::Colours::white);

    // The colours are read back through a paint of the button in each state.
    auto centre = [&] (bool over, bool down)
    {
        // A software image keeps its pixels in memory, so the result does not depend on the
        // platform's renderer.
        juce::Image image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The states are passed straight in, with no need for a window or mouse events.
        button.paintButton (g, over, down);
        return image.getPixelAt (5, 5).getARGB();
    };

    // No sheet: nothing written.
    f.container.applyChildBackgroundColours (button, button);
    EXPECT_EQ (centre (false, false), 0xffffffffu);

    FlexboxComponent::setCSSClass (button, { ".icon" });
    f.container.addFlexItem (button);
    f.apply ("#c { color: red; } .icon { background: #ff0000; } .icon:hover { background: #00ff00; } .icon:checked { background: #0000ff; }");
    // Writes the sheet's colours into the button: plain, ":hover" for the mouse over it, and
    // ":checked" for the pressed state, which wins when both are set.
    f.container.applyChildBackgroundColours (button, button);

    EXPECT_EQ (centre (false, false), 0xffff0000u);
    EXPECT_EQ (centre (true, false), 0xff00ff00u);
    EXPECT_EQ (centre (true, true), 0xff0000ffu);
}

TEST (FlexboxChannels, TypeSelectors)
{
    juce::TextButton button;
    FlexboxComponent::SimpleTextDisplay label (12);
    juce::ComboBox combo;
    FlexboxViewport viewport (Selector ("section"));
    // Only a type selector changes the answer: "section" is given back, while a container made
    // with ".x" still counts as a "div".
    FlexboxComponent typed (Selector ("section")), plain (Selector (".x"));
    juce::TextEditor editor;
    juce::TableListBox table;
    juce::TableHeaderComponent header;
    double progressValue = 0.0;
    juce::ProgressBar progress (progressValue);
    juce::Component custom, other;
    custom.getProperties().set ("custom-type", "my-widget");

    // The custom type is returned as written, and a component of no known kind falls back to
    // "div". SimpleTextDisplay built directly is a "label", unlike the "p" from addTextElement.
    const std::pair<const juce::Component*, const char*> cases[] = {
        { &button, "button" }, { &label, "label" },   { &combo, "select" },   { &viewport, "section" },
        { &typed, "section" }, { &plain, "div" },     { &editor, "input" },   { &table, "table" },
        { &header, "th" },     { &progress, "progress" }, { &custom, "my-widget" }, { &other, "div" },
    };

    for (auto [c, name] : cases)
    {
        const auto s = FlexboxComponent::getTypeSelector (*c);
        EXPECT_EQ (s.type, SelectorType::Type) << name;
        EXPECT_EQ (s.name, name);
    }

    // A viewport answers its content's classes and id, whatever it holds.
    FlexboxViewport classed (Selector ("#v"));
    FlexboxComponent::writeClassSelectors (classed.getContent(), { Selector (".x"), Selector (".y") }, false);
    // Set on the viewport itself to show that it is passed over: "own" appears in neither result
    // below.
    classed.getProperties().set ("class", "own");
    const auto selectors = getComponentSelectors (classed);
    // Four entries are type, two classes and id; fatal because the following lines index them.
    ASSERT_EQ (selectors.size(), 4u);
    EXPECT_EQ (selectors[1].name, "x");
    EXPECT_EQ (selectors[2].name, "y");
    EXPECT_EQ (selectors[3].toString(), "#v");
    // The text puts the id before the classes, while the selector list has it last.
    EXPECT_EQ (FlexboxComponent::getSelectorText (classed), "div #v .x .y");
}

} // namespace
} // namespace vantor::simple_css
