// Tile containers on the test display: the row and column layouts with
// their resizers, the container's JSON, the tab container, the root's
// popups, the visibility toggle bar and snapshots of a nested layout.

#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/floating/panels/VisibilityToggleBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

using Rect = juce::Rectangle<int>;

// Parses a layout text that must hold a JSON object. A text that fails to parse gives a void var,
// so the assertion stops a debug build on a typo here, before a tile is built from nothing.
juce::var json (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    jassert (v.isObject());
    return v;
}

// Paints the component and its children into an image of the component's own size, so it needs
// bounds before the call. The software image type keeps the pixels independent of the platform's
// native renderer, and the false argument lets the component's own alpha count.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Hands the rendering to the comparison with the reference folder in the source tree and an output
// folder under the test home. The snapshot tests take an empty string as a match and print any
// other result as the failure text.
juce::String checkRender (juce::Component& c, const juce::String& name)
{
    return checkAgainstReference (render (c), juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                  testHome().getChildFile ("floating-renders"), name, snapshotTolerance);
}

// A root tile whose panel is the layout of the JSON text, laid out at the size.
struct Layout
{
    // The tile reads its content while it is built and gets its size afterwards, so the bounds the
    // tests look at come from the layout that setSize sets off.
    Layout (const juce::String& text, int width, int height)
        : root (nullptr, nullptr, json (text))
    {
        root.setSize (width, height);
    }

    FloatingTileContainer& container()
    {
        auto* c = root.getContentAsContainer();
        jassert (c != nullptr);
        return *c;
    }

    // For layouts whose outermost type is a row or a column. The cast result is dereferenced at
    // once, so a layout of Tabs has to go through container() instead.
    ResizableFloatingTileContainer& resizable()
    {
        return *dynamic_cast<ResizableFloatingTileContainer*> (&container());
    }

    // Writes the root's panel on one line, with a single space after each colon. The round trip
    // test searches this text for pieces such as "Dynamic": false and depends on that spacing.
    juce::String write() const
    {
        return juce::JSON::toString (root.getCurrentFloatingPanel()->toDynamicObject(), true);
    }

    FloatingTile root;
};

// One tile object of a layout: a Spacer with the layout data given.
juce::String tile (const juce::String& layoutData, const juce::String& type = "Spacer")
{
    // The layout data is pasted between the inner braces, so it is a list of members without
    // braces of its own. With "Size": 0 the result is {"Type": "Spacer", "LayoutData": {"Size":
    // 0}}, and an empty argument leaves an empty object.
    return R"({"Type": ")" + type + R"(", "LayoutData": {)" + layoutData + "}}";
}

juce::String container (const juce::String& type, const juce::StringArray& tiles, bool titleBar = false,
                        const juce::String& extra = {})
{
    // ForceShowTitle is 2 for a shown title bar and 1 for a hidden one, so neither case depends on
    // a default. The extra text lands between LayoutData and Content and therefore has to begin
    // with a comma when it is not empty.
    return R"({"Type": ")" + type + R"(", "LayoutData": {"ForceShowTitle": )" + juce::String (titleBar ? 2 : 1) + "}"
           + extra + R"(, "Content": [)" + tiles.joinIntoString (", ") + "]}";
}

//==============================================================================

TEST (FloatingTileContainerLayout, RowsAndColumnsPlaceTheirTiles)
{
    struct Case
    {
        // Names the case in failure messages and also picks the width: the loop compares it with
        // "a column", so renaming that case changes its layout.
        const char* name;
        juce::String layout;
        int height;
        std::vector<Rect> tiles;       // empty bounds: not checked
        // Needs one entry per tile, as the loop indexes it with the same index as the bounds.
        std::vector<bool> visible;
        // Bounds and visibility of the leading resizers. Empty bounds leave the position
        // unchecked, and resizers beyond the end of the list are not looked at.
        std::vector<std::pair<Rect, bool>> resizers;
    };

    // A negative size is a share of the space left over, a positive one a length in pixels. Two
    // shares of -0.5 in 404 pixels split the 400 left beside one 4-pixel resizer into 200 each.
    const auto half = tile (R"("Size": -0.5)");
    // A HorizontalTile stacks its tiles from top to bottom, so the cases below vary in y and
    // height while the width stays 100.
    const auto row = [] (const juce::StringArray& tiles, bool titleBar = false) { return container ("HorizontalTile", tiles, titleBar); };

    // The 16-pixel minimum is applied after the shares are dealt out, so tiles may pass the end:
    // 0.01 of 400 is 4, drawn as 16 from 400 to 416 in a box of 404. An absolute 10 still advances
    // the layout by 10, so the next tile starts at 10 + 4 = 14, under the 16 drawn. In the MinSize
    // case the share is 0.25 * 400 = 100, and a share equal to the minimum already hides the tile.
    const Case cases[] = {
        { "two halves", row ({ half, half }), 404, { { 0, 0, 100, 200 }, { 0, 204, 100, 200 } }, { true, true },
          { { { 0, 200, 100, 4 }, true } } },
        { "a small share takes 16", row ({ tile (R"("Size": -0.99)"), tile (R"("Size": -0.01)") }), 404,
          { { 0, 0, 100, 396 }, { 0, 400, 100, 16 } }, { true, true }, { { { 0, 396, 100, 4 }, true } } },
        { "size 0 takes 16", row ({ half, tile (R"("Size": 0)") }), 404, { { 0, 0, 100, 400 }, { 0, 404, 100, 16 } },
          { true, true }, { { { 0, 400, 100, 4 }, true } } },
        { "MinSize hides and keeps the space", row ({ tile (R"("Size": -0.75)"), tile (R"("Size": -0.25, "MinSize": 100)") }), 404,
          { { 0, 0, 100, 300 }, {} }, { true, false }, {} },
        { "a folded tile takes 16", row ({ tile (R"("Size": -0.5, "Folded": 1)"), half }), 404,
          { { 0, 0, 100, 16 }, { 0, 20, 100, 384 } }, { true, true }, { { { 0, 16, 100, 4 }, false } } },
        { "an absolute 10 is drawn 16 long", row ({ tile (R"("Size": 10)"), half }), 404,
          { { 0, 0, 100, 16 }, { 0, 14, 100, 390 } }, { true, true }, { { { 0, 10, 100, 4 }, false } } },
        { "a single folded tile takes all", row ({ tile (R"("Folded": 1)"), tile (R"("Visible": false)") }), 404,
          { { 0, 0, 100, 404 }, {} }, { true, false }, { { {}, false } } },
        { "a single absolute tile", row ({ tile (R"("Size": 10)"), tile (R"("Visible": false)") }), 404,
          { { 0, 0, 100, 16 }, {} }, { true, false }, { { {}, false } } },
        { "a single absolute 50", row ({ tile (R"("Size": 50)") }), 404, { { 0, 0, 100, 50 } }, { true }, {} },
        { "three of size 0", row ({ tile (R"("Size": 0)"), tile (R"("Size": 0)"), tile (R"("Size": 0)") }), 404,
          { { 0, 0, 100, 16 }, { 0, 20, 100, 16 }, { 0, 40, 100, 16 } }, { true, true, true },
          { { { 0, 16, 100, 4 }, true }, { { 0, 36, 100, 4 }, true } } },
        { "a title bar", row ({ half }, true), 404, { { 0, 20, 100, 384 } }, { true }, {} },
        { "a 15-pixel container with a title bar", row ({ half }, true), 15, { { 0, 20, 100, 0 } }, { true }, {} },
        { "a column", container ("VerticalTile", { half, half }), 100, { { 0, 0, 200, 100 }, { 204, 0, 200, 100 } },
          { true, true }, { { { 200, 0, 4, 100 }, true } } },
    };

    for (const auto& c : cases)
    {
        // The column runs along x, so it gets the 404 pixels as its width and repeats the two
        // halves case turned on its side.
        const auto width = juce::String (c.name) == "a column" ? 404 : 100;
        Layout layout (c.layout, width, c.height);
        auto& box = layout.resizable();
        // Stops before the loop below could index past the expected bounds.
        ASSERT_EQ (box.getNumComponents(), (int) c.tiles.size()) << c.name;

        for (int i = 0; i < box.getNumComponents(); ++i)
        {
            auto* t = box.getComponent (i);
            EXPECT_EQ (t->isVisible(), c.visible[(size_t) i]) << c.name << ", tile " << i;

            // A default rectangle means the bounds are not checked, but an expected height of 0 is
            // empty too. The y test tells them apart: { 0, 20, 100, 0 } of the 15-pixel container
            // is compared, {} is skipped.
            if (! c.tiles[(size_t) i].isEmpty() || c.tiles[(size_t) i].getY() != 0)
            {
                EXPECT_EQ (t->getBounds(), c.tiles[(size_t) i]) << c.name << ", tile " << i;
            }

            // Three tiles of size 0 have shares that add up to 0, where a division by the sum
            // would give no number. The stored sizes must stay finite there as well.
            EXPECT_TRUE (std::isfinite (t->getLayoutData().getCurrentSize()));
        }

        for (size_t r = 0; r < c.resizers.size(); ++r)
        {
            auto* resizer = box.getResizer ((int) r);
            ASSERT_NE (resizer, nullptr) << c.name;
            EXPECT_EQ (resizer->isVisible(), c.resizers[r].second) << c.name << ", resizer " << r;

            // For the cases with one hidden tile just the resizer's visibility matters, so their
            // bounds are left empty and not compared.
            if (! c.resizers[r].first.isEmpty())
            {
                EXPECT_EQ (resizer->getBounds(), c.resizers[r].first) << c.name << ", resizer " << r;
            }
        }
    }

    // A new row holds one Empty tile over its content area, no resizer.
    FloatingTile root (nullptr, nullptr, {});
    // The content is set before the size, so the bounds checked below come from the layout of the
    // new row.
    root.setNewContent ("HorizontalTile");
    root.setSize (100, 404);
    auto* box = dynamic_cast<HorizontalTile*> (root.getCurrentFloatingPanel());
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumComponents(), 1);
    EXPECT_TRUE (box->getComponent (0)->isEmpty());
    EXPECT_EQ (box->getComponent (0)->getBounds(), box->getContainerBounds());
    EXPECT_EQ (box->getNumResizers(), 0);
    EXPECT_EQ (root.getLayoutData().getFoldState(), -1);
}

// Drives the resizers directly through startDrag, dragTo and endDrag, without mouse events, and
// reads the result from the tiles' layout data. Shares are negative, so a smaller number means a
// larger tile.
TEST (FloatingTileContainerLayout, ResizerDragsShareTheRelativeSpace)
{
    // Collects the sizes as they are stored, not the pixels drawn, because the 16-pixel minimum
    // would blur small changes.
    const auto sizes = [] (FloatingTileContainer& c)
    {
        std::vector<double> s;

        for (int i = 0; i < c.getNumComponents(); ++i)
            s.push_back (c.getComponent (i)->getLayoutData().getCurrentSize());

        return s;
    };

    {
        // A tenth of the content height down; then far past both ends.
        Layout layout (container ("HorizontalTile", { tile (R"("Size": -0.5)"), tile (R"("Size": -0.5)") }), 100, 400);
        auto* r = layout.resizable().getResizer (0);
        ASSERT_TRUE (r->isDraggable());
        // The drag starts where the resizer lies: half of the 396 pixels left in 400 beside the
        // 4-pixel resizer.
        r->startDrag (198);
        // The argument is the distance from the drag's start. 40 of the 400 pixels of content
        // height are a share of 0.1, which moves from the second tile to the first: 0.5 + 0.1 and
        // 0.5 - 0.1.
        r->dragTo (40);
        auto s = sizes (layout.container());
        EXPECT_NEAR (s[0], -0.6, 1.0e-9);
        EXPECT_NEAR (s[1], -0.4, 1.0e-9);

        // (0.6 of the 396 free pixels, then the resizer.)
        EXPECT_EQ (layout.container().getComponent (1)->getY(), 241);

        // Past the lower end the shares are clamped. The second tile keeps 0.001 and not 0, so it
        // still has a weight from which a later drag can enlarge it.
        r->dragTo (1000);
        s = sizes (layout.container());
        EXPECT_EQ (s[0], -1.0);
        EXPECT_EQ (s[1], -0.001);

        // Up to the top edge: 198 of 400 pixels.
        r->dragTo (-1000);
        // The distance applies to the sizes at startDrag, not to those of the previous dragTo.
        // Clamped to -198 it is a share of 0.495, and 0.5 - 0.495 leaves 0.005; counted from the
        // clamped 1.0 it would have left 0.505.
        s = sizes (layout.container());
        EXPECT_NEAR (s[0], -0.005, 1.0e-9);
        EXPECT_NEAR (s[1], -0.995, 1.0e-9);
        r->endDrag();
    }

    {
        // Folded and absolute neighbours keep their sizes; the resizers
        // right after them do not drag.
        Layout layout (container ("HorizontalTile", { tile (R"("Size": -0.5)"), tile (R"("Size": -0.5, "Folded": 1)"),
                                                      tile (R"("Size": 50)"), tile (R"("Size": -0.5)") }),
                       100, 404);
        auto& box = layout.resizable();
        // Whether a resizer drags depends here on the tile before it: resizer 0 follows a relative
        // tile, resizer 1 the folded one and resizer 2 the absolute one.
        EXPECT_TRUE (box.getResizer (0)->isDraggable());
        EXPECT_FALSE (box.getResizer (1)->isDraggable());
        EXPECT_FALSE (box.getResizer (2)->isDraggable());

        // The folded tile and the one of 50 pixels lie directly behind this resizer, so the space
        // has to come from the last tile, the next one that can change.
        box.getResizer (0)->startDrag (100);
        box.getResizer (0)->dragTo (30);
        const auto s = sizes (box);
        // Below -0.5 is a larger share, above it a smaller one, so the first tile grew at the cost
        // of the last.
        EXPECT_LT (s[0], -0.5);
        EXPECT_EQ (s[1], -0.5);
        EXPECT_EQ (s[2], 50.0);
        EXPECT_GT (s[3], -0.5);

        // The calls bypass the mouse handling, so a resizer that does not drag has to ignore them
        // itself. The sizes are compared exactly, since not even a rounding difference is
        // expected.
        box.getResizer (1)->startDrag (150);
        box.getResizer (1)->dragTo (30);
        EXPECT_EQ (sizes (box), s);
    }

    {
        // Between tiles of size 0 a drag changes nothing; beside a tile of
        // weight, a side without weight writes nothing that is no number.
        Layout zeros (container ("HorizontalTile", { tile (R"("Size": 0)"), tile (R"("Size": 0)") }), 100, 404);
        auto* r = zeros.resizable().getResizer (0);
        r->startDrag (16);
        r->dragTo (40);
        // Both shares are 0, so there is no sum to divide by. An exact comparison also catches a
        // value that is no number, since that equals nothing.
        EXPECT_EQ (sizes (zeros.container()), (std::vector<double> { 0.0, 0.0 }));

        Layout mixed (container ("HorizontalTile", { tile (R"("Size": 0)"), tile (R"("Size": 0)"), tile (R"("Size": -0.5)") }),
                      100, 404);

        // Resizer 0 has a tile without weight before it, and resizer 1 has two of them before it
        // and the weighted tile behind it. Both drags run on the same layout, one after the other.
        for (int i = 0; i < 2; ++i)
        {
            mixed.resizable().getResizer (i)->startDrag (16);
            mixed.resizable().getResizer (i)->dragTo (40);
        }

        for (auto* layout : { &zeros, &mixed })
        {
            // Reads the written text back, so the check covers what a saved layout would hold and
            // not just the values in memory.
            const auto written = juce::JSON::parse (layout->write());
            // getArray points into the var it is called on, so the list is kept in a local
            // variable that lives as long as the loop below.
            const auto contentList = written.getProperty ("Content", {});
            const auto* content = contentList.getArray();
            ASSERT_NE (content, nullptr);

            for (const auto& t : *content)
            {
                const auto size = t.getProperty ("LayoutData", {}).getProperty ("Size", {});
                // A size of 0 may come back as an integer or as a double, and both are accepted.
                // The type is tested first because converting another type to double could give a
                // finite 0 and hide the problem.
                EXPECT_TRUE (size.isDouble() || size.isInt()) << layout->write();
                EXPECT_TRUE (std::isfinite ((double) size)) << layout->write();
            }
        }
    }
}

TEST (FloatingTileContainerJson, NestedLayoutsRoundTripAndListOperations)
{
    // The outer column holds a row with a title bar and a tile B of a quarter share. The row holds
    // an absolute tile A and a tab container whose second page is itself a row, so reading has to
    // recurse through both kinds of container.
    const auto text = container (
        "VerticalTile",
        { container ("HorizontalTile",
                     { tile (R"("ID": "A", "Size": 120)"),
                       container ("Tabs", { tile (R"("ID": "T1")"), tile (R"("ID": "T2")", "HorizontalTile") }, false,
                                  R"(, "CurrentTab": 1, "Dynamic": false)") },
                     true, R"(, "Title": "Upper")"),
          tile (R"("ID": "B", "Size": -0.25)") });

    // Layout, write, layout, write: the second text must equal the first. The source text is not
    // compared, as writing may add members that the source leaves out.
    Layout first (text, 600, 400);
    const auto written = first.write();

    Layout second (written, 600, 400);
    EXPECT_EQ (second.write(), written);
    // The round trip alone would also pass if both passes dropped a member, so two values that
    // were given in the source are looked for in the text.
    EXPECT_TRUE (written.contains ("\"Dynamic\": false")) << written;
    EXPECT_TRUE (written.contains ("\"Title\": \"Upper\"")) << written;

    auto* row = second.container().getComponent (0)->getContentAsContainer();
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getNumComponents(), 2);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (row->getComponent (1)->getCurrentFloatingPanel());
    ASSERT_NE (tabs, nullptr);
    EXPECT_FALSE (tabs->isDynamic());
    // The index comes from "CurrentTab": 1, which shows that the selection was carried through the
    // written text.
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);

    // A "Content" that is no array creates no tiles.
    Layout none (R"({"Type": "HorizontalTile", "Content": 5})", 100, 100);
    // This differs from a row made with setNewContent, which starts with one Empty tile: a row
    // read from JSON holds what its Content gives.
    EXPECT_EQ (none.container().getNumComponents(), 0);

    // Removing a tile of another container changes nothing.
    auto& box = first.container();
    const auto count = box.getNumComponents();
    {
        // The stray tile names the box as its parent but was never added, so the parent pointer
        // alone does not make it a member. It lives on the stack, and a container that deleted it
        // on removal would free it twice.
        FloatingTile stray (nullptr, &box, {});
        box.removeFloatingTile (&stray);
        EXPECT_EQ (box.getNumComponents(), count);
        EXPECT_EQ (box.indexOf (&stray), -1);
    }

    // A move past the end appends.
    Layout three (container ("HorizontalTile", { tile (R"("ID": "A")"), tile (R"("ID": "B")"), tile (R"("ID": "C")") }), 100, 300);
    // Index 10 lies beyond three tiles, so A goes behind the last one and B and C move up by one.
    three.container().moveContent (0, 10);
    juce::StringArray order;

    for (int i = 0; i < three.container().getNumComponents(); ++i)
        order.add (three.container().getComponent (i)->getTileID());

    EXPECT_EQ (order, juce::StringArray ({ "B", "C", "A" }));

    // Only a dynamic container shows its add button (in a shown title bar).
    Layout dynamicRow (container ("HorizontalTile", { tile ({}) }, true), 100, 100);
    // The row does not mention "Dynamic", so this also fixes the default as true. The title bar is
    // switched on in both rows, so the difference can come from that member alone.
    EXPECT_TRUE (dynamicRow.resizable().getAddButton().isVisible());
    Layout fixedRow (container ("HorizontalTile", { tile ({}) }, true, R"(, "Dynamic": false)"), 100, 100);
    EXPECT_FALSE (fixedRow.resizable().getAddButton().isVisible());
}

// A layout names thousands of tiles: each container reads a bounded number
// and lays them out once, after the last one (not once per tile, which took
// minutes for a few thousand).
TEST (FloatingTileContainerJson, HugeContentIsBoundedAndLaidOutOnce)
{
    // There must be more tiles here than maxTilesRead, or the counts below would not show that the
    // reading stops.
    juce::StringArray many;

    for (int i = 0; i < 3000; ++i)
        many.add (tile (R"("Size": -1)"));

    // The shares are equal and tiny: thousands of them in a height of 400 come to far less than a
    // pixel, so the tiles fall back to the 16-pixel minimum.
    const auto row = container ("HorizontalTile", many);
    juce::StringArray pages;

    for (int i = 0; i < 3000; ++i)
        pages.add (tile ({}));

    Layout l (container ("VerticalTile", { row, container ("Tabs", pages) }), 600, 400);
    auto& column = l.container();
    ASSERT_EQ (column.getNumComponents(), 2);

    auto* rows = column.getComponent (0)->getContentAsContainer();
    auto* tabs = dynamic_cast<FloatingTabComponent*> (column.getComponent (1)->getCurrentFloatingPanel());
    ASSERT_NE (rows, nullptr);
    ASSERT_NE (tabs, nullptr);
    // The row and the tab container both reach the full limit, so it applies to each of them and
    // is not shared across the layout.
    EXPECT_EQ (rows->getNumComponents(), FloatingTileContainer::maxTilesRead);
    EXPECT_EQ (tabs->getNumComponents(), FloatingTileContainer::maxTilesRead);
    // The tab strip and the list of tiles are separate counts, and both have to stop at the same
    // place.
    EXPECT_EQ (tabs->getNumTabs(), FloatingTileContainer::maxTilesRead);

    // The row was laid out after reading: each tile 16 long, 4 apart.
    auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (rows);
    ASSERT_NE (resizable, nullptr);
    // One resizer lies between two neighbours, so there is one fewer than there are tiles.
    EXPECT_EQ (resizable->getNumResizers(), FloatingTileContainer::maxTilesRead - 1);
    // The width is taken from the column's first tile because it depends on how the column splits
    // its 600 pixels. The later rows start at 16 + 4 = 20 and 2 * 20 = 40.
    EXPECT_EQ (rows->getComponent (0)->getBounds(), Rect (0, 0, column.getComponent (0)->getWidth(), 16));
    EXPECT_EQ (rows->getComponent (1)->getY(), 20);
    EXPECT_EQ (rows->getComponent (2)->getY(), 40);
}

//==============================================================================

// A panel that shows one of several indexed items.
class IndexedPanel : public juce::Component,
                     public FloatingTileContent,
                     public PanelWithCurrentIndex
{
public:
    IndexedPanel (FloatingTile* parent, int i) : FloatingTileContent (parent), index (i) {}
    juce::Identifier getTypeId() const override { return "IndexedPanel"; }
    // The sorting test expects the pages in rising order of this value.
    int getCurrentIndex() const override { return index; }
    const int index;
};

// Members are destroyed in reverse order, so the root goes first, while the dialog handler is
// still installed, and the handler goes before the dialogs it refers to. Keep that order when
// adding members.
struct TabsFixture
{
    // The root owns the tab container. A fresh one already holds an Empty page, which some tests
    // check and others remove through titledPages.
    TabsFixture()
    {
        root.setNewContent ("Tabs");
        root.setSize (400, 300);
        tabs = dynamic_cast<FloatingTabComponent*> (root.getCurrentFloatingPanel());
        jassert (tabs != nullptr);
    }

    // Replaces the pages with Spacers titled by the names.
    void titledPages (const juce::StringArray& names)
    {
        // Clears first, since otherwise the Empty page of a new container or the pages of an
        // earlier call would stay in front and shift the indices.
        tabs->clear();

        // A tile gets the tab container as its parent when it is built, and addFloatingTile then
        // takes over its ownership.
        for (const auto& n : names)
            tabs->addFloatingTile (std::make_unique<FloatingTile> (nullptr, tabs, json (R"({"Type": "Spacer", "Title": ")" + n + "\"}")));
    }

    juce::StringArray tabNames() const { return tabs->getTabNames(); }

    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    FloatingTile root { nullptr, nullptr, {} };
    // Borrowed from the root, so it is valid as long as the root keeps this content.
    FloatingTabComponent* tabs = nullptr;
};

// The mouse's back and forward buttons pressed on the tab component itself
// (its tab strip beside the tabs) select the previous and the next tab,
// both wrapping; with a single tab a press selects nothing.
TEST (FloatingTileTabs, BackAndForwardButtonsOnTheTabStripSelectTheNeighbours)
{
    using Button = platform::ExtraMouseButtons::Button;
    TabsFixture f;
    auto& tabs = *f.tabs;
    f.titledPages ({ "One", "Two", "Three" });
    tabs.setCurrentTabIndex (0);
    // Lays the tab strip out for the new pages, so that the hit test below meets their final
    // positions.
    f.root.resized();

    // Five pixels from the right and the top edge lies inside the 24-pixel strip but beyond three
    // short tabs. The press is delivered in screen coordinates, hence the conversion.
    const auto strip = tabs.localPointToGlobal (juce::Point<int> (tabs.getWidth() - 5, 5));
    // Checks the precondition of the test: if a tab lay under this point, the press would not test
    // the container's own area.
    ASSERT_EQ (tabs.getComponentAt (tabs.getLocalPoint (nullptr, strip)), static_cast<juce::Component*> (&tabs))
        << "the strip beside the tabs is the tab component's own";

    struct Step
    {
        Button button;
        int selected;
    };

    // Starting at 0, back wraps to 2 and goes on to 1, then forward goes to 2 and wraps to 0. Each
    // step builds on the one before it.
    for (const auto& step : { Step { Button::back, 2 }, Step { Button::back, 1 }, Step { Button::forward, 2 }, Step { Button::forward, 0 } })
    {
        EXPECT_TRUE (platform::ExtraMouseButtons::deliverPressTo (&tabs, step.button, strip));
        EXPECT_EQ (tabs.getCurrentTabIndex(), step.selected);
    }

    f.titledPages ({ "Alone" });
    f.root.resized();
    // The false result says that the press was not used, whereas the presses above returned true.
    EXPECT_FALSE (platform::ExtraMouseButtons::deliverPressTo (&tabs, Button::forward, strip));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
}

TEST (FloatingTileTabs, NewTabsReadingAndCycling)
{
    TabsFixture f;
    auto& tabs = *f.tabs;

    // One "Untitled" Empty page with a close button; the add button right
    // of its tab.
    ASSERT_EQ (tabs.getNumTabs(), 1);
    EXPECT_EQ (f.tabNames(), juce::StringArray ({ "Untitled" }));
    EXPECT_TRUE (tabs.getTileAt (0)->isEmpty());
    auto* button = tabs.getTabbedButtonBar().getTabButton (0);
    ASSERT_NE (button, nullptr);
    EXPECT_NE (dynamic_cast<FloatingTabComponent::CloseButton*> (button->getExtraComponent()), nullptr);
    // The button is 16 wide and ends 2 pixels before the tab's right edge: 18 - 16 = 2.
    EXPECT_EQ (button->getExtraComponent()->getBounds(), Rect (button->getWidth() - 18, 2, 16, 16));
    EXPECT_EQ (tabs.getAddButton().getBounds(), Rect (button->getRight() + 4, 2, 16, 16));
    EXPECT_TRUE (tabs.getAddButton().isVisible());
    // The strip takes 24 of the 300 pixels and the page gets the other 276.
    EXPECT_EQ (tabs.getTileAt (0)->getBounds(), Rect (0, 24, 400, 276));

    // The best width is the name's width plus 48.
    FloatingTabComponent::LookAndFeel laf;
    // The expected width is measured with the same font height and not written as a constant,
    // because the metrics depend on the font the machine provides.
    EXPECT_EQ (laf.getTabButtonBestWidth (*button, 24), juce::Font (14.0f).getStringWidth ("Untitled") + 48);

    // Reading: no "CurrentTab" selects none, one outside the tabs neither;
    // the tiles come unfolded.
    const auto pages = R"("Content": [{"Type": "Spacer", "LayoutData": {"Folded": 1}}, {"Type": "Spacer"}, {"Type": "Spacer"}])";
    // The string "x" would become 0 in a plain conversion to int and select the first tab, so the
    // expected -1 shows that the type of the value counts.
    const std::pair<juce::String, int> reads[] = {
        { "{" + juce::String (pages) + "}", -1 }, { R"({"CurrentTab": 7, )" + juce::String (pages) + "}", -1 },
        { R"({"CurrentTab": 2, )" + juce::String (pages) + "}", 2 }, { R"({"CurrentTab": "x", )" + juce::String (pages) + "}", -1 },
    };

    for (const auto& [text, selected] : reads)
    {
        // Reading replaces the pages. The same container is read four times, and the count stays
        // at 3.
        tabs.fromDynamicObject (json (text));
        ASSERT_EQ (tabs.getNumTabs(), 3) << text;
        EXPECT_EQ (tabs.getCurrentTabIndex(), selected) << text;
        EXPECT_FALSE (tabs.getTileAt (0)->getLayoutData().isFolded());
    }

    // Forward after the last comes the first; back before the first the last.
    tabs.setCurrentTabIndex (2);
    tabs.selectNeighbourTab (true);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    tabs.selectNeighbourTab (false);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 2);

    // A tab of a type and its page.
    const auto index = tabs.addTabOfType ("HorizontalTile");
    EXPECT_EQ (index, 3);
    EXPECT_NE (dynamic_cast<HorizontalTile*> (tabs.getTileAt (3)->getCurrentFloatingPanel()), nullptr);

    // A tab container that is not dynamic hides its add button and the
    // tabs' close buttons.
    tabs.setIsDynamic (false);
    // Lays the component out again before the buttons are looked at.
    tabs.resized();
    EXPECT_FALSE (tabs.getAddButton().isVisible());
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabButton (0)->getExtraComponent(), nullptr);
}

// The menu's actions, first called directly and then through the menu itself. Answers are queued
// before the call that asks for them, since the recording dialogs answer during that call.
TEST (FloatingTileTabs, MenuActionsAndClosing)
{
    TabsFixture f;
    auto& tabs = *f.tabs;

    // "Close other tabs" on the third of five leaves it, first.
    f.titledPages ({ "T0", "T1", "T2", "T3", "T4" });
    tabs.performTabMenuAction (2, FloatingTabComponent::CloseOtherTabs);
    EXPECT_EQ (f.tabNames(), juce::StringArray ({ "T2" }));
    EXPECT_EQ (tabs.getNumComponents(), 1);

    // The menu offers its entries through the dialog seam.
    f.titledPages ({ "T0", "T1", "T2" });
    f.dialogs.menuAnswers.push_back (FloatingTabComponent::MoveToFront);
    tabs.popupMenuClickOnTab (2, "T2");
    ASSERT_EQ (f.dialogs.menus.size(), 1u);
    // The empty text is the separator, recorded like an item, so the list has eight entries for
    // seven actions.
    EXPECT_EQ (f.dialogs.menus[0].itemTexts,
               juce::StringArray ({ "Rename Tab", "", "Export Tab as JSON", "Replace Tab with JSON in clipboard", "Close all tabs",
                                    "Close other tabs", "Move to front", "Sort tabs" }));
    EXPECT_EQ (f.tabNames(), juce::StringArray ({ "T2", "T0", "T1" }));
    // Tabs and tiles are kept in two parallel lists. Moving one without the other would show a
    // page under another page's name.
    EXPECT_EQ (tabs.getTabContentComponent (0), tabs.getComponent (0));

    // Closing: an Empty page at once, another only when the user agrees.
    juce::StringArray questions;
    // Collects the window's name and the message of its MessageWithIcon child, so the test sees
    // the question as the user would. The list is captured by reference and must outlive the
    // handler's use.
    f.dialogs.onAlertWindow = [&questions] (juce::AlertWindow& w)
    {
        for (auto* child : w.getChildren())
            if (auto* m = dynamic_cast<MessageWithIcon*> (child))
                questions.add (w.getName() + ": " + m->getMessage());
    };

    // A tile built from a void var is an Empty page. It is appended at index 3, behind T2, T0 and
    // T1.
    tabs.addFloatingTile (std::make_unique<FloatingTile> (nullptr, &tabs, juce::var()));
    ASSERT_EQ (tabs.getNumTabs(), 4);
    tabs.closeTab (3);
    EXPECT_EQ (tabs.getNumTabs(), 3);
    EXPECT_TRUE (questions.isEmpty());

    // Answer 0 declines and the page stays, answer 1 further down agrees. T2 is at index 0 because
    // of the move to the front above.
    f.dialogs.alertAnswers.push_back (0);
    tabs.closeTab (0);
    EXPECT_EQ (questions, juce::StringArray ({ "Delete tab: Do you want to delete the tab T2" }));
    EXPECT_EQ (tabs.getNumTabs(), 3);

    f.dialogs.alertAnswers.push_back (1);
    tabs.closeTab (0);
    EXPECT_EQ (f.tabNames(), juce::StringArray ({ "T0", "T1" }));

    // Renaming: a cancel keeps the title, a confirmed empty text clears it.
    juce::String typed;
    // Types the text into the window while it is open. The variable is captured by reference, so a
    // new value in the loop reaches the same handler.
    f.dialogs.onAlertWindow = [&typed] (juce::AlertWindow& w)
    {
        if (auto* editor = w.getTextEditor ("Text"))
            editor->setText (typed);
    };

    // Text typed, answer given, title expected afterwards. The rows depend on their order: the
    // cancelled "Lost" keeps the "Mixer" confirmed in the row before it.
    const std::tuple<juce::String, int, juce::String> renames[] = {
        { "Mixer", 1, "Mixer" }, { "Lost", 0, "Mixer" }, { "", 1, "" }
    };

    for (const auto& [text, answer, title] : renames)
    {
        typed = text;
        f.dialogs.alertAnswers.push_back (answer);
        tabs.performTabMenuAction (0, FloatingTabComponent::RenameTab);
        EXPECT_EQ (tabs.getTileAt (0)->getCurrentFloatingPanel()->getCustomTitle(), title) << text;
    }

    // Without a custom title the tab falls back to "Spacer", the name of its panel's type.
    EXPECT_EQ (f.tabNames()[0], "Spacer");
    EXPECT_EQ (f.dialogs.alerts.back().title, "Tab");

    // "Close all tabs" leaves none.
    tabs.performTabMenuAction (0, FloatingTabComponent::CloseAllTabs);
    EXPECT_EQ (tabs.getNumTabs(), 0);
    EXPECT_EQ (tabs.getNumComponents(), 0);
}

// The menu and the prompts run while the rest of the editor lives on: a
// page or the whole tab container deleted meanwhile (a script rebuilding
// the layout, the host closing the editor) leaves nothing to act on.
TEST (FloatingTileTabs, PagesDeletedWhileTheMenuOrThePromptIsOpen)
{
    // A menu whose answer comes after running the action.
    struct MenuDialogs : RecordingDialogs
    {
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            // The answer is taken first, then the hook runs, then the answer is returned. The
            // caller thus gets a valid choice for a page or a container that may be gone by now.
            const auto answer = RecordingDialogs::showPopupMenu (menu, options);

            // Empty in the two rename sections, which do their deleting in the alert handler
            // instead.
            if (whileOpen)
                whileOpen();

            return answer;
        }

        std::function<void()> whileOpen;
    };

    MenuDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    FloatingTile root (nullptr, nullptr, {});
    root.setSize (400, 300);

    // Gives each section a new tab container. The returned pointer belongs to the root and ends
    // with the next setNewContent, so a section must not use it after replacing the content.
    const auto freshTabs = [&root] (const juce::StringArray& names)
    {
        root.setNewContent ("Tabs");
        auto* tabs = dynamic_cast<FloatingTabComponent*> (root.getCurrentFloatingPanel());
        tabs->clear();

        for (const auto& n : names)
            tabs->addFloatingTile (std::make_unique<FloatingTile> (nullptr, tabs, json (R"({"Type": "Spacer", "Title": ")" + n + "\"}")));

        return tabs;
    };

    // Renaming a page that is deleted while the prompt is open.
    {
        auto* tabs = freshTabs ({ "A", "B" });
        dialogs.onAlertWindow = [tabs] (juce::AlertWindow& w)
        {
            // The text is set before the page goes, so there is a new name waiting to be applied.
            w.getTextEditor ("Text")->setText ("Renamed");
            tabs->removeFloatingTile (tabs->getComponent (1));
        };
        // The prompt is confirmed, because a cancel would end the action before it reached the
        // deleted page.
        dialogs.alertAnswers.push_back (1);
        tabs->performTabMenuAction (1, FloatingTabComponent::RenameTab);
        EXPECT_EQ (tabs->getTabNames(), juce::StringArray ({ "A" }));
        // The handler holds a pointer to this section's tab container, which the next section
        // replaces.
        dialogs.onAlertWindow = nullptr;
    }

    // The whole tab container deleted while the prompt is open.
    {
        auto* tabs = freshTabs ({ "A", "B" });
        dialogs.onAlertWindow = [&root] (juce::AlertWindow& w)
        {
            w.getTextEditor ("Text")->setText ("Renamed");
            // This deletes the tab container while its performTabMenuAction is still running, so
            // that method must not touch its own members after the prompt returns.
            root.setNewContent ("Spacer");
        };
        dialogs.alertAnswers.push_back (1);
        tabs->performTabMenuAction (0, FloatingTabComponent::RenameTab);
        // The check goes through the root, as the pointer to the tab container is no longer valid.
        // A Spacer is no container, hence the null result.
        EXPECT_EQ (root.getContentAsContainer(), nullptr);
        dialogs.onAlertWindow = nullptr;
    }

    // The menu's page deleted while the menu is open: the answer goes to
    // no other page.
    {
        auto* tabs = freshTabs ({ "A", "B", "C" });
        dialogs.menuAnswers.push_back (FloatingTabComponent::CloseOtherTabs);
        // Removes B at index 1, after which C has that index. An action that trusted the index
        // would keep C and close A, so both names must still be there.
        dialogs.whileOpen = [tabs] { tabs->removeFloatingTile (tabs->getComponent (1)); };
        tabs->popupMenuClickOnTab (1, "B");
        EXPECT_EQ (tabs->getTabNames(), juce::StringArray ({ "A", "C" }));
    }

    // The tab container deleted while its menu is open.
    {
        auto* tabs = freshTabs ({ "A", "B", "C" });
        dialogs.menuAnswers.push_back (FloatingTabComponent::SortTabs);
        // Deletes the container from inside its own popupMenuClickOnTab. Sorting works on the
        // whole container, so it must be dropped even though it needs no particular page.
        dialogs.whileOpen = [&root] { root.setNewContent ("Spacer"); };
        tabs->popupMenuClickOnTab (1, "B");
        EXPECT_EQ (root.getContentAsContainer(), nullptr);
    }
}

TEST (FloatingTileTabs, ClipboardJsonAndSorting)
{
    TabsFixture f;
    auto& tabs = *f.tabs;

    f.titledPages ({ "Gap" });
    auto* page = tabs.getTileAt (0);
    // The colour makes the exported text differ from that of a plain Spacer, so a replacement that
    // lost the data would show.
    page->getCurrentFloatingPanel()->getColourHolder().setColour (FloatingTileContent::ColourHolder::bgColour, juce::Colours::red);
    // The export writes several lines with 8 decimal places, and the expected text has to use the
    // same arguments to match it.
    const auto exported = juce::JSON::toString (page->getCurrentFloatingPanel()->toDynamicObject(), false, 8);

    tabs.performTabMenuAction (0, FloatingTabComponent::ExportTab);
    EXPECT_EQ (f.dialogs.clipboardText, exported);

    // Replaces the panel but keeps the tile, so the page pointer stays good, and the Spacer
    // expected below can only have come from the clipboard.
    page->setNewContent ("Empty");
    tabs.performTabMenuAction (0, FloatingTabComponent::ReplaceTab);
    ASSERT_NE (dynamic_cast<SpacerPanel*> (page->getCurrentFloatingPanel()), nullptr);
    EXPECT_EQ (juce::JSON::toString (page->getCurrentFloatingPanel()->toDynamicObject(), false, 8), exported);

    // Texts that do not parse (or that the parser could not read safely)
    // change nothing.
    const juce::String broken[] = { "{\"Type\": ", juce::String::repeatedString ("[", 100000), "[1, 2]", "" };

    for (const auto& text : broken)
    {
        f.dialogs.clipboardText = text;
        // The panel keeps the good state from before, so each text is tried against the same
        // starting point.
        tabs.performTabMenuAction (0, FloatingTabComponent::ReplaceTab);
        EXPECT_EQ (juce::JSON::toString (page->getCurrentFloatingPanel()->toDynamicObject(), false, 8), exported)
            << text.substring (0, 20);
    }

    // Sorting orders the indexed panels; the plain panel stays last.
    tabs.clear();

    // The indices arrive unsorted, so leaving the pages alone could not pass.
    for (const auto index : { 3, 1, 2 })
    {
        // The panel needs its tile as parent, so the tile is added empty first and filled
        // afterwards.
        tabs.addFloatingTile (std::make_unique<FloatingTile> (nullptr, &tabs, juce::var()));
        auto* t = tabs.getTileAt (tabs.getNumComponents() - 1);
        t->setContent (std::make_unique<IndexedPanel> (t, index));
    }

    tabs.addFloatingTile (std::make_unique<FloatingTile> (nullptr, &tabs, json (R"({"Type": "Spacer"})")));
    tabs.sortTabs();

    std::vector<int> order;

    for (int i = 0; i < tabs.getNumComponents(); ++i)
    {
        auto* p = dynamic_cast<IndexedPanel*> (tabs.getTileAt (i)->getCurrentFloatingPanel());
        // A panel without an index counts as 0, which none of the indexed panels uses, so the
        // plain one can be told apart.
        order.push_back (p != nullptr ? p->index : 0);
        EXPECT_EQ (tabs.getTabContentComponent (i), tabs.getTileAt (i));
    }

    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3, 0 }));
}

//==============================================================================

// A content of the given size and name.
std::unique_ptr<juce::Component> content (int w, int h, const juce::String& name = {})
{
    // The name serves as the popup's title and the size determines the popup's own, so both are
    // set before the content is handed over.
    auto c = std::make_unique<juce::Component> (name);
    c->setSize (w, h);
    return c;
}

TEST (FloatingTilePopups, PlacementFollowsTheAttachPoint)
{
    // The content of a placement call in the root's coordinates: the popup's size, the root's
    // size, the point it is attached to and the bounds expected.
    struct Case
    {
        juce::Point<int> size, root, point;
        Rect expected;
    };

    // The popup is centred on the point: 400 - 200 / 2 = 300. It is held inside the root, so 50 -
    // 100 becomes 0 and 750 - 100 becomes 800 - 200 = 600. If it does not fit below, it goes 30
    // pixels above the point, 450 - 100 - 30 = 320, but not higher than 0. One wider than the root
    // starts at the left edge.
    const Case cases[] = {
        { { 200, 100 }, { 800, 500 }, { 50, 10 }, { 0, 10, 200, 100 } },
        { { 200, 100 }, { 800, 500 }, { 750, 10 }, { 600, 10, 200, 100 } },
        { { 200, 100 }, { 800, 500 }, { 400, 450 }, { 300, 320, 200, 100 } },
        { { 200, 400 }, { 800, 500 }, { 400, 300 }, { 300, 0, 200, 400 } },
        { { 900, 100 }, { 800, 500 }, { 400, 10 }, { 0, 10, 900, 100 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FloatingTilePopup::getPlacement (c.size, c.root, c.point), c.expected) << c.expected.toString();

    // The geometry without and with a title.
    FloatingTilePopup plain (content (100, 50), nullptr, {});
    EXPECT_FALSE (plain.hasTitle());
    // The popup adds 20 pixels on each side of its content: 100 + 40 by 50 + 40. The close button
    // ends 12 pixels before the right edge, 104 + 24 = 128 of 140.
    EXPECT_EQ (plain.getBounds(), Rect (0, 0, 140, 90));
    EXPECT_EQ (plain.getContent()->getBounds(), Rect (20, 20, 100, 50));
    // Without a title there is no room for the toggle, so it gets empty bounds and cannot be
    // clicked.
    EXPECT_TRUE (plain.getMoveToggle().getBounds().isEmpty());
    EXPECT_EQ (plain.getCloseButton().getBounds(), Rect (104, 12, 24, 24));

    FloatingTilePopup titled (content (100, 50, "Editor"), nullptr, {});
    EXPECT_TRUE (titled.hasTitle());
    // The title adds 22 pixels, which gives 90 + 22 = 112 and moves the content from y 20 to 42.
    EXPECT_EQ (titled.getBounds(), Rect (0, 0, 140, 112));
    EXPECT_EQ (titled.getContent()->getBounds(), Rect (20, 42, 100, 50));
    EXPECT_EQ (titled.getMoveToggle().getBounds(), Rect (14, 14, 18, 18));

    // A blank name is no title.
    FloatingTilePopup blank (content (100, 50, "  "), nullptr, {});
    EXPECT_FALSE (blank.hasTitle());
}

// Follows popups through their life on one root: attached, detached, attached again and closed in
// several ways. SafePointers become null when a component is deleted, so they tell a closed popup
// from a kept one.
TEST (FloatingTilePopups, RootKeepsTheCurrentAndTheDetachedPopups)
{
    auto root = std::make_unique<FloatingTile> (nullptr, nullptr, juce::var());
    root->setSize (800, 500);
    juce::Component anchor;
    root->addAndMakeVisible (anchor);
    anchor.setBounds (100, 100, 50, 20);

    // Attached below the point, in the root's coordinates.
    juce::Component::SafePointer<FloatingTilePopup> first (root->showComponentInRootPopup (content (160, 60, "First"), &anchor, { 10, 20 }));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (root->getCurrentFloatingTilePopup(), first.getComponent());
    // The point is the anchor's position plus the offset, 100 + 10 and 100 + 20. The popup is 160
    // + 40 wide and 60 + 40 + 22 high, and half of its width of 200 goes to the left of the point.
    EXPECT_EQ (first->getBounds(), Rect (110 - 100, 120, 200, 122));

    // The anchor moves: the popup follows.
    anchor.setTopLeftPosition (300, 100);
    EXPECT_EQ (first->getX(), 310 - 100);

    // Detached, it stays when the next popup opens.
    std::vector<bool> detachCalls;
    first->onDetach = [&detachCalls] (bool d) { detachCalls.push_back (d); };
    // The synchronous notification runs the toggle's callback before the call returns, so the
    // state can be checked on the next line.
    first->getMoveToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (first->isDetached());
    // Detaching moves the popup from the current place into the detached list, which leaves the
    // current place free for the next one.
    EXPECT_EQ (root->getCurrentFloatingTilePopup(), nullptr);
    EXPECT_EQ (root->getNumDetachedPopups(), 1);

    juce::Component::SafePointer<FloatingTilePopup> second (root->showComponentInRootPopup (content (50, 50, "Second"), &anchor, {}));
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, nullptr);

    // A detached popup ignores its anchor's moves.
    const auto detachedBounds = first->getBounds();
    anchor.setTopLeftPosition (200, 100);
    EXPECT_EQ (first->getBounds(), detachedBounds);

    // Attached again, it is current and the one current until then goes.
    first->getMoveToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (root->getCurrentFloatingTilePopup(), first.getComponent());
    EXPECT_EQ (root->getNumDetachedPopups(), 0);
    // Attaching places it by the anchor's position of now, including the move it ignored while
    // detached: 200 + 10 - 100 = 110.
    EXPECT_EQ (first->getX(), 210 - 100);
    EXPECT_EQ (detachCalls, (std::vector<bool> { true, false }));

    // Escape with control does not close; escape does.
    EXPECT_FALSE (first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_NE (first, nullptr);
    // The popup is deleted by its own key handler, so its code must not use the object after
    // closing.
    EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (first, nullptr);
    EXPECT_FALSE (root->isRootPopupShown());

    // The attached component's deletion closes the popup.
    auto doomed = std::make_unique<juce::Component>();
    root->addAndMakeVisible (*doomed);
    juce::Component::SafePointer<FloatingTilePopup> third (root->showComponentInRootPopup (content (40, 40), doomed.get(), {}));
    ASSERT_NE (third, nullptr);
    doomed.reset();
    EXPECT_EQ (third, nullptr);
    EXPECT_FALSE (root->isRootPopupShown());

    // The close button closes; asking from a nested tile reaches the root.
    juce::Component::SafePointer<FloatingTilePopup> fourth (root->showComponentInRootPopup (content (40, 40), &anchor, {}));
    fourth->deleteAndClose();
    EXPECT_EQ (fourth, nullptr);

    // A root deleted with a current and two detached popups deletes all.
    std::vector<juce::Component::SafePointer<FloatingTilePopup>> popups;

    for (int i = 0; i < 3; ++i)
    {
        popups.emplace_back (root->showComponentInRootPopup (content (40, 40, "P" + juce::String (i)), &anchor, {}));

        // Detaches the first two right after opening them, since the next popup would otherwise
        // replace them. The third stays current.
        if (i < 2)
            popups.back()->getMoveToggle().setToggleState (true, juce::sendNotificationSync);
    }

    EXPECT_EQ (root->getNumDetachedPopups(), 2);
    EXPECT_TRUE (root->isRootPopupShown());
    // The anchor is a local variable that outlives the root, so it is taken out before the root
    // goes.
    root->removeChildComponent (&anchor);
    root.reset();

    for (auto& p : popups)
        EXPECT_EQ (p, nullptr);
}

TEST (FloatingTilePopups, NestedTilesOpenTheirPopupsOnTheRoot)
{
    Layout layout (container ("HorizontalTile", { tile ({}), tile ({}) }), 400, 300);
    auto* lower = layout.container().getComponent (1);
    auto* popup = lower->showComponentInRootPopup (content (40, 40), lower, { 100, 5 });
    ASSERT_NE (popup, nullptr);
    // The tile was asked, but the popup is a child of the root and can extend beyond the tile. The
    // next check shows that a nested tile reports the root's popup as current.
    EXPECT_EQ (popup->getParentComponent(), &layout.root);
    EXPECT_EQ (lower->getCurrentFloatingTilePopup(), popup);
    // The content of 40 makes a popup 80 wide, so x is 100 - 40 = 60. The y offset counts from the
    // lower tile and gains that tile's position in the root.
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (60, 5 + lower->getY()));

    // Asked for from inside a popup, the root's popup stays (a component
    // would open in a call-out box beside it).
    auto* inner = popup->getContent();
    EXPECT_EQ (lower->showComponentInRootPopup (nullptr, inner, {}), popup);
    EXPECT_EQ (layout.root.getCurrentFloatingTilePopup(), popup);

    // A null component without an attach component closes the current popup, whereas the same
    // request from inside the popup above left it open.
    layout.root.showComponentInRootPopup (nullptr, nullptr, {});
    EXPECT_FALSE (layout.root.isRootPopupShown());
}

//==============================================================================

TEST (FloatingTileVisibilityBar, IconsFollowTheTilesOfTheContainer)
{
    const auto bar = [] (const juce::String& extra) { return R"({"Type": "VisibilityToggleBar")" + extra + "}"; };
    // Uses the id as the title too, so that one name identifies the tile in the layout and in the
    // bar.
    const auto titled = [] (const juce::String& id, const juce::String& type, bool visible = true)
    {
        return R"({"Type": ")" + type + R"(", "Title": ")" + id + R"(", "LayoutData": {"ID": ")" + id + R"(", "Visible": )"
               + (visible ? "true" : "false") + "}}";
    };

    // The row holds four tiles, but the bar makes icons for A and B alone: neither the bar itself
    // nor the Spacer gets one.
    const auto rowWith = [&] (const juce::String& barExtra, bool aVisible = true)
    {
        return container ("HorizontalTile", { bar (barExtra), titled ("A", "Tabs", aVisible), titled ("B", "VerticalTile"),
                                              tile ({}) });
    };

    {
        // Two icons of 26 centred in a bar of 300: at 124 and 155.
        Layout layout (rowWith ({}), 300, 400);
        auto* b = dynamic_cast<VisibilityToggleBar*> (layout.container().getComponent (0)->getCurrentFloatingPanel());
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getHeight(), 26);
        ASSERT_EQ (b->getNumIcons(), 2);
        // The widths of the icons are centred without the gap: (300 - 2 * 26) / 2 = 124. The
        // second follows after 26 pixels and a gap of 5, at 155.
        EXPECT_EQ (b->getIcon (0)->getBounds(), Rect (124, 0, 26, 26));
        EXPECT_EQ (b->getIcon (1)->getBounds(), Rect (155, 0, 26, 26));
        EXPECT_EQ (b->getIcon (0)->getTile()->getTileID(), "A");
        EXPECT_EQ (b->getIcon (0)->getButton().getBounds(), Rect (3, 3, 20, 20));
    }

    {
        // Any other alignment starts at the edge.
        Layout layout (rowWith (R"(, "Alignment": 0)"), 300, 400);
        auto* b = dynamic_cast<VisibilityToggleBar*> (layout.container().getComponent (0)->getCurrentFloatingPanel());
        EXPECT_EQ (b->getIcon (0)->getX(), 0);
        EXPECT_EQ (b->getIcon (1)->getX(), 31);
    }

    {
        // Listed ids give the order; written back as they are.
        Layout layout (rowWith (R"(, "IconIds": ["B", "A"])"), 300, 400);
        auto* b = dynamic_cast<VisibilityToggleBar*> (layout.container().getComponent (0)->getCurrentFloatingPanel());
        ASSERT_EQ (b->getNumIcons(), 2);
        EXPECT_EQ (b->getIcon (0)->getTile()->getTileID(), "B");
        // Both names were found, so the list is settled, and writing takes the ids from the icons'
        // order.
        EXPECT_TRUE (b->getPendingIds().isEmpty());
        EXPECT_EQ (juce::JSON::toString (b->toDynamicObject().getProperty ("IconIds", {}), true), R"(["B", "A"])");
    }

    {
        // Ids that name no tile stay pending, are written back, and the bar
        // shows the container's tiles meanwhile.
        Layout layout (rowWith (R"(, "IconIds": ["X", "A"])"), 300, 400);
        auto* b = dynamic_cast<VisibilityToggleBar*> (layout.container().getComponent (0)->getCurrentFloatingPanel());
        // One unknown id keeps the whole list pending, including A, which does exist. The order is
        // thus not lost if X appears later.
        EXPECT_EQ (b->getPendingIds(), juce::StringArray ({ "X", "A" }));
        EXPECT_EQ (b->getNumIcons(), 2);
        const auto written = b->toDynamicObject();
        EXPECT_EQ (juce::JSON::toString (written.getProperty ("IconIds", {}), true), R"(["X", "A"])");
        // The alignment was not given in the layout, so this is the default, written out
        // explicitly.
        EXPECT_EQ ((int) written.getProperty ("Alignment", {}), 36);

        // A bar without a container keeps its ids pending.
        FloatingTile lone (nullptr, nullptr, json (bar (R"(, "IconIds": ["A"])")));
        auto* loneBar = dynamic_cast<VisibilityToggleBar*> (lone.getCurrentFloatingPanel());
        ASSERT_NE (loneBar, nullptr);
        // Asks for another attempt at resolving the ids by hand. With no container around the bar
        // there is nothing to search, and the ids must not be dropped for that.
        loneBar->siblingsChanged();
        EXPECT_EQ (loneBar->getPendingIds(), juce::StringArray ({ "A" }));
        EXPECT_EQ (loneBar->getNumIcons(), 0);
    }
}

// The second icon belongs to a tile inside a nested column, so the listed ids are looked up below
// the bar's own container as well.
TEST (FloatingTileVisibilityBar, ClicksShowAndHideTiles)
{
    const auto text = container (
        "HorizontalTile",
        { R"({"Type": "VisibilityToggleBar", "IconIds": ["A", "B"]})",
          R"({"Type": "Tabs", "Title": "A", "LayoutData": {"ID": "A", "Visible": false}})",
          container ("VerticalTile", { R"({"Type": "Tabs", "Title": "B", "LayoutData": {"ID": "B"}})", tile ({}) }) });

    Layout layout (text, 300, 400);
    auto* b = dynamic_cast<VisibilityToggleBar*> (layout.container().getComponent (0)->getCurrentFloatingPanel());
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (b->getNumIcons(), 2);

    auto* icon = b->getIcon (0);
    auto* a = icon->getTile();
    EXPECT_FALSE (a->isVisible());
    EXPECT_FALSE (icon->isOn());
    // White at 0x66 of 0xff, or 40 percent, marks a hidden tile, and full white a shown one.
    EXPECT_EQ (icon->getNormalColour().getARGB(), 0x66ffffffu);
    EXPECT_EQ (icon->getButton().getTooltip(), "Show A");

    // The click goes through a window, so the root needs one on the display and must be visible
    // before clickCentre is called.
    layout.root.addToDesktop (0);
    layout.root.setVisible (true);

    ASSERT_TRUE (clickCentre (icon->getButton()));
    EXPECT_TRUE (a->getLayoutData().isVisible());
    EXPECT_TRUE (a->isVisible());
    // More than the 16-pixel minimum shows that the row was laid out again and gave the tile a
    // real share.
    EXPECT_GT (a->getHeight(), 16);
    EXPECT_EQ (icon->getNormalColour().getARGB(), 0xffffffffu);
    EXPECT_EQ (icon->getButton().getTooltip(), "Hide A");

    // The nested tile goes without the bar hearing of it: its icon's click
    // then does nothing.
    auto* nested = layout.container().getComponent (2)->getContentAsContainer();
    nested->removeFloatingTile (nested->getComponent (0));
    // The bar still holds the icon of the removed tile. The icon must therefore not keep a plain
    // pointer, and the null tile below is what its click has to cope with.
    ASSERT_EQ (b->getNumIcons(), 2);
    EXPECT_EQ (b->getIcon (1)->getTile(), nullptr);
    ASSERT_TRUE (clickCentre (b->getIcon (1)->getButton()));
    EXPECT_TRUE (b->getIcon (1)->isOn());

    layout.root.removeFromDesktop();
}

//==============================================================================

TEST (FloatingTileSnapshots, NestedLayoutAndPopup)
{
    // The colour is given as eight hexadecimal digits with the alpha first, so ff at the start
    // makes the panel opaque.
    const auto spacer = [] (const juce::String& colour, const juce::String& layoutData = {})
    {
        return R"({"Type": "Spacer", "ColourData": {"bgColour": ")" + colour + R"("}, "LayoutData": {)" + layoutData + "}}";
    };

    const auto text = container (
        "VerticalTile",
        { container ("HorizontalTile", { spacer ("ffb04040"), spacer ("ff4060b0"), spacer ("ff40a040", R"("Folded": 1)") }),
          container ("Tabs", { R"({"Type": "Spacer", "Title": "Keys", "ColourData": {"bgColour": "ff806030"}})",
                               R"({"Type": "Spacer", "Title": "Mixer"})", R"({"Type": "Spacer", "Title": "FX"})" },
                     false, R"(, "CurrentTab": 0)"),
          R"({"Type": "VisibilityToggleBar"})" });

    // The reference images belong to this size, so changing it calls for new images.
    Layout layout (text, 600, 400);
    auto& column = layout.resizable();
    ASSERT_EQ (column.getNumComponents(), 3);
    // In a column the bar has a fixed width of 32, where in a row it had a fixed height of 26.
    EXPECT_EQ (column.getComponent (2)->getWidth(), 32);
    EXPECT_EQ (checkRender (layout.root, "tiles-nested"), juce::String());

    // The label's name, "Editor", becomes the popup's title, so the picture includes the title row
    // and the toggle.
    auto editor = std::make_unique<juce::Label> ("Editor", "Popup content");
    editor->setColour (juce::Label::backgroundColourId, juce::Colour (0xff303030));
    editor->setColour (juce::Label::textColourId, juce::Colours::white);
    editor->setSize (200, 100);
    layout.root.showComponentInRootPopup (std::move (editor), column.getComponent (1), { 100, 60 });
    // Ends running animations and moves their components to the final place. Without this the
    // picture would depend on how much time had passed.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    EXPECT_EQ (checkRender (layout.root, "tiles-nested-popup"), juce::String());
}

} // namespace
} // namespace vantor::test
