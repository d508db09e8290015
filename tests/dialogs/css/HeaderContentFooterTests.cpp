// The header-content-footer root: its stacked areas without sheets, the
// default styles, the scrolling viewport, variables and the installation
// of collections, and a snapshot of a styled window with its bounds.

#include "dialogs/css/components/HeaderContentFooter.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <memory>

namespace vantor::simple_css
{
namespace
{

// Counts calls of the change hook, so a test can tell a collection that was really replaced from
// one the root chose to keep.
struct CountingRoot : public HeaderContentFooter
{
    using HeaderContentFooter::HeaderContentFooter;
    void styleSheetCollectionChanged() override { ++changes; }
    int changes = 0;
};

// A child with its own style.
std::unique_ptr<juce::Component> styled (const juce::String& style)
{
    // The text goes into the component's "style" property, the same place the areas keep their
    // default styles. The caller owns the returned child and has to keep it alive while the root
    // lays it out.
    auto c = std::make_unique<juce::Component>();
    c->getProperties().set ("style", style);
    return c;
}

TEST (HeaderContentFooter, WithoutSheetsTheBodyStacksTheAreas)
{
    // With false the tests only use the plain content area; the fixture below passes true and gets
    // a FlexboxViewport from getContent().
    HeaderContentFooter root (false);
    auto title = styled ("height: 25px; width: 50px;");
    auto status = styled ("height: 15px; width: 50px;");
    root.getHeader().addFlexItem (*title);
    root.getFooter().addFlexItem (*status);
    // An empty collection leaves only the default styles and the children's own ones to lay out
    // the window. Both outer areas have automatic height, so they take it from their child: 25 for
    // the header and 15 for the footer. The content gets the remaining 300 - 25 - 15 = 260, which
    // puts the footer at y = 285.
    root.applyCollection ({});
    root.setBounds (0, 0, 400, 300);

    EXPECT_EQ (root.getBody().getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (root.getHeader().getBounds(), juce::Rectangle<int> (0, 0, 400, 25));
    EXPECT_EQ (root.getContentComponent().getBounds(), juce::Rectangle<int> (0, 25, 400, 260));
    EXPECT_EQ (root.getFooter().getBounds(), juce::Rectangle<int> (0, 285, 400, 15));

    // The defaults are the areas' styles: a later default changes nothing,
    // an appended text adds to it.
    root.getHeader().setDefaultStyleSheet ("height: 10px;");
    EXPECT_EQ (root.getHeader().getProperties()["style"].toString(), "width: 100%;height: auto;");
    FlexboxComponent::appendDefaultStyleSheet (root.getHeader(), "background: red;");
    EXPECT_EQ (root.getHeader().getProperties()["style"].toString(), "width: 100%;height: auto;background: red;");
}

// A 400 x 300 root with a scrolling content that holds a column of boxes. The boxes are declared
// after the root, so they are destroyed before it, and the root never outlives its own flex items
// by holding deleted ones during layout.
struct ViewportFixture
{
    explicit ViewportFixture (int numBoxes, const juce::String& css = {})
    {
        for (int i = 0; i < numBoxes; ++i)
        {
            // The array owns the box; addFlexItem only gets a reference. All boxes are in place
            // before the sheets are applied, so the first layout already sees each of them.
            auto* box = boxes.add (std::make_unique<FlexboxComponent> (Selector (".box")));
            root.getContent().addFlexItem (*box);
        }

        // The extra css comes after the base rules, so for equal selectors its declarations
        // replace the ones here, as when a test gives .box another height.
        root.applyCollection (test::buildSheets ("#content { flex-direction: column; gap: 10px; } "
                                                 ".box { height: 80px; width: 100%; } "
                                                 + css));
        root.setBounds (0, 0, 400, 300);
    }

    // The cast depends on the root being built with true, as the member below does.
    FlexboxViewport& viewport() { return *dynamic_cast<FlexboxViewport*> (&root.getContent()); }

    CountingRoot root { true };
    juce::OwnedArray<FlexboxComponent> boxes;
};

TEST (HeaderContentFooter, TheViewportScrollsWhatDoesNotFit)
{
    {
        // Five boxes need 5 * 80 + 4 * 10 = 440, more than the 300 available, so the vertical bar
        // appears. It takes 13 of the 400 pixels, which leaves 387 for the content and for the
        // boxes at 100% width. The last box starts at 4 * 90 = 360.
        ViewportFixture f (5);
        auto& v = f.viewport();
        EXPECT_EQ (v.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
        EXPECT_EQ (v.getContent().getBounds(), juce::Rectangle<int> (0, 0, 387, 440));
        EXPECT_TRUE (v.getViewport().getVerticalScrollBar().isVisible());
        EXPECT_EQ (f.boxes[4]->getBounds(), juce::Rectangle<int> (0, 360, 387, 80));
    }

    {
        // Two boxes need 2 * 80 + 10 = 170 and fit, so no bar appears and the content keeps the
        // full width of 400.
        ViewportFixture f (2);
        auto& v = f.viewport();
        EXPECT_EQ (v.getContent().getBounds(), juce::Rectangle<int> (0, 0, 400, 170));
        EXPECT_FALSE (v.getViewport().getVerticalScrollBar().isVisible());
    }

    {
        // The viewport's margin shrinks the scrolled area; the content, which
        // shares the id, is laid out without it.
        ViewportFixture f (2, "#content { margin: 10px; }");
        auto& v = f.viewport();
        // A margin of 10 on each side turns 400 x 300 into 380 x 280. The content starts at 0, 0
        // inside it; were the margin applied a second time, the boxes would be 360 wide.
        EXPECT_EQ (v.getViewport().getBounds(), juce::Rectangle<int> (10, 10, 380, 280));
        EXPECT_EQ (v.getContent().getBounds(), juce::Rectangle<int> (0, 0, 380, 170));
        EXPECT_EQ (f.boxes[0]->getBounds(), juce::Rectangle<int> (0, 0, 380, 80));
    }

    {
        // A margin at the far end of the float range leaves bounds in range.
        ViewportFixture f (2, "#content { margin: -340282346638528859811704183484516925440px; } "
                              ".box { height: 340282346638528859811704183484516925440px; }");
        auto& v = f.viewport();

        // The sums are made in double: the absolute value of the lowest int, or a position plus a
        // size near the int limit, would overflow in int and could hide the very result this loop
        // looks for.
        for (auto b : { v.getViewport().getBounds(), v.getContent().getBounds(), f.boxes[1]->getBounds() })
            EXPECT_TRUE (std::abs ((double) b.getX()) + b.getWidth() < 1.0e9 && std::abs ((double) b.getY()) + b.getHeight() < 1.0e9)
                << b.toString();
    }
}

TEST (HeaderContentFooter, VariablesAndCollections)
{
    ViewportFixture f (1);
    auto& root = f.root;
    // The fixture applied one collection; the later setBounds does not count as a change.
    EXPECT_EQ (root.changes, 1);

    auto variables = juce::DynamicObject::Ptr (new juce::DynamicObject());
    variables->setProperty ("accent", "#ff0000");
    // Variables set on the root must reach the sheets it already holds, and further down also
    // those of a collection applied later, whose text does not define --accent itself.
    root.setPropertyVariables (variables);

    auto variableOf = [] (const StyleSheet::Ptr& s) { return s->getVariables() != nullptr ? s->getVariables()->getProperty ("accent").toString() : "<none>"; };

    for (auto* s : root.getCollection().getSheets())
        EXPECT_EQ (variableOf (s), "#ff0000");

    root.applyCollection (test::buildSheets (".box { color: var(--accent); }"));
    EXPECT_EQ (root.changes, 2);

    for (auto* s : root.getCollection().getSheets())
        EXPECT_EQ (variableOf (s), "#ff0000");

    // The animator reaches the sheets handed out.
    const auto boxSheet = root.getCollection().getForComponent (f.boxes[0]);
    ASSERT_NE (boxSheet, nullptr);
    EXPECT_EQ (boxSheet->getAnimator(), &root.getAnimator());

    // The same first sheet: the collection stays (its other sheets too).
    auto same = root.getCollection();
    const auto numSheets = same.getSheets().size();
    auto extra = test::buildSheets (".other { color: blue; }");
    // The copied list refers to the same sheet objects, so its first entry is identical to the
    // root's. That alone makes the root keep what it has: the appended .other sheet is not taken
    // over and the count of sheets stays at numSheets.
    StyleSheet::List sheets (same.getSheets());
    sheets.add (extra.getFirst());
    root.applyCollection (StyleSheet::Collection (sheets));
    EXPECT_EQ (root.changes, 2);
    EXPECT_EQ (root.getCollection().getSheets().size(), numSheets);
    EXPECT_EQ (root.getCollection().getForComponent (f.boxes[0]).get(), boxSheet.get());

    // Keeping the style: both caches emptied, the collection kept.
    root.setKeepStyle (true);
    root.applyCollection (test::buildSheets (".box { color: green; }"));
    EXPECT_EQ (root.changes, 2);
    const auto rebuilt = root.getCollection().getForComponent (f.boxes[0]);
    // boxSheet still holds the earlier sheet, so its address cannot be reused, and a different
    // pointer proves that a new sheet was made. Its colour still comes from the second collection,
    // not from the green one just passed in.
    EXPECT_NE (rebuilt.get(), boxSheet.get());
    EXPECT_EQ (test::valueOf (rebuilt, "color"), "var(--accent)");
}

TEST (HeaderContentFooter, SnapshotOfAStyledWindow)
{
    // The header's 40px replaces its automatic default height. The content is left with 300 - 40 -
    // 30 = 230, less than the 440 the boxes need, so the picture includes the scroll bar.
    ViewportFixture f (5, "body { background: #202428; } "
                          "#header { background: #3070c0; height: 40px; } "
                          "#footer { background: #40a060; height: 30px; } "
                          ".box { background: #c04040; border-radius: 6px; }");
    auto& root = f.root;
    auto& v = f.viewport();

    EXPECT_EQ (root.getHeader().getBounds(), juce::Rectangle<int> (0, 0, 400, 40));
    EXPECT_EQ (v.getBounds(), juce::Rectangle<int> (0, 40, 400, 230));
    EXPECT_EQ (root.getFooter().getBounds(), juce::Rectangle<int> (0, 270, 400, 30));
    EXPECT_TRUE (v.getViewport().getVerticalScrollBar().isVisible());

    // Each step is 80 for the box plus 10 for the gap. Boxes below the visible 230 keep their full
    // bounds, because they are relative to the scrolled content.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (f.boxes[i]->getBounds(), juce::Rectangle<int> (0, i * 90, 387, 80)) << i;

    // A fixed scale of 1 keeps the image at 400 x 300 pixels whatever the display's scale is.
    const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
    // The check answers with a text, and an empty one means the image matched; comparing with an
    // empty string prints the reason on failure.
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                                    vantor::test::testHome().getChildFile ("styled-layout"), "header-content-footer"),
               juce::String());
}

} // namespace
} // namespace vantor::simple_css
