// Editing a floating-tile layout on the test display: folding, absolute
// sizes, swapping and swapping mode, container types and the move menu,
// closing, the root's keys, JSON loading and the layout snapshot with the
// JSON editor open.

#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vantor::test
{
namespace
{

// The assertion stops a debug build when a typing error in one of the raw strings leaves text that
// doesn't parse. The root must be an object, so a bare array fails it too.
juce::var json (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    jassert (v.isObject());
    return v;
}

// layoutData goes between the braces of "LayoutData", so it is passed without braces of its own,
// and extra follows the closing brace, so it must begin with a comma. tile (R"("Size": 50)") gives
// {"Type": "Spacer", "LayoutData": {"Size": 50}}, and tile ({}) gives a Spacer with an empty
// "LayoutData".
juce::String tile (const juce::String& layoutData, const juce::String& type = "Spacer", const juce::String& extra = {})
{
    return R"({"Type": ")" + type + R"(", "LayoutData": {)" + layoutData + "}" + extra + "}";
}

// The tiles are finished JSON texts, from tile() or from container() itself, which is how nested
// layouts are built. A layoutData argument replaces the default rather than adding to it, so a
// caller that still wants "ForceShowTitle" has to write it again.
juce::String container (const juce::String& type, const juce::StringArray& tiles, const juce::String& layoutData = R"("ForceShowTitle": 1)")
{
    return R"({"Type": ")" + type + R"(", "LayoutData": {)" + layoutData + R"(}, "Content": [)" + tiles.joinIntoString (", ") + "]}";
}

// Passing true puts the animated components at their final bounds and alpha at once, so a test can
// read the end state without running the message loop.
void finishAnimations()
{
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}

// A root tile with the layout, laid out at its size; dialogs recorded.
struct Layout
{
    // The root is built without a parent tile, from text that must be a JSON object. The size
    // comes after the whole tree exists, so that one layout pass reaches every tile before a test
    // reads any bounds.
    Layout (const juce::String& text, int width, int height)
        : root (nullptr, nullptr, json (text))
    {
        root.setSize (width, height);
    }

    ~Layout()
    {
        // The animator belongs to the desktop and is shared by all tests, so an animation still
        // running here would carry over into the next one.
        finishAnimations();

        if (root.isOnDesktop())
            root.removeFromDesktop();
    }

    // Looked up anew at each call, so it stays right after the root's content has been replaced by
    // another container type or loaded JSON. It dereferences without a check and is valid just
    // while the root holds a container.
    FloatingTileContainer& container() { return *root.getContentAsContainer(); }
    FloatingTile& at (int index) { return *container().getComponent (index); }

    juce::StringArray ids()
    {
        juce::StringArray result;

        for (int i = 0; i < container().getNumComponents(); ++i)
            result.add (at (i).getTileID());

        return result;
    }

    // The root's panel as text, for tests that search what would be stored rather than what is on
    // screen.
    juce::String write() { return juce::JSON::toString (root.getCurrentFloatingPanel()->toDynamicObject()); }

    // Gives the root a window of its own, for the test that sends mouse clicks. The other tests
    // read bounds and state from a root that was never shown.
    void show()
    {
        root.addToDesktop (0);
        root.setVisible (true);
    }

    // The order of these three members matters. The scope needs the recorder to exist, and the
    // root must be built after both, so that a dialog it opens is already recorded. Destruction
    // runs the other way: the root goes first, while the handler is still in place.
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    FloatingTile root;
};

//==============================================================================

TEST (TileLayoutEditing, FoldingFollowsTheContainer)
{
    // A negative "Size" is a share of the container and a positive one is a length in pixels. All
    // three tiles get the same share, so the fold state alone decides how the space is split.
    const auto relative = [] (const char* id, bool folded = false)
    {
        return tile (juce::String (R"("ID": ")") + id + R"(", "Size": -0.5, "Folded": )" + (folded ? "1" : "0"));
    };

    struct Case
    {
        const char* name;
        juce::StringArray tiles;
        int toggled;
        juce::String expectedResult; // the id of the returned tile
        juce::String expectedFolds;  // "Folded" of each tile
    };

    // In the third case c is the last unfolded relative tile. Folding it alone would leave nothing
    // to fill the container, so a, the first folded one, opens in its place and is the tile
    // returned: "110" becomes "011". In the fourth case b has a size in pixels, so folding it
    // doesn't open a, although c is the one tile left unfolded.
    const Case cases[] = {
        { "one of three folds", { relative ("a"), relative ("b"), relative ("c") }, 1, "b", "010" },
        { "unfolding", { relative ("a"), relative ("b", true), relative ("c") }, 1, "b", "000" },
        { "the last relative unfolds the first folded other", { relative ("a", true), relative ("b", true), relative ("c") }, 2, "a", "011" },
        { "an absolute tile leaves the others", { relative ("a", true), tile (R"("ID": "b", "Size": 50)"), relative ("c") }, 1, "b", "110" },
    };

    for (const auto& c : cases)
    {
        Layout layout (container ("HorizontalTile", c.tiles), 100, 408);
        auto* result = layout.at (c.toggled).toggleFold();

        ASSERT_NE (result, nullptr) << c.name;
        EXPECT_EQ (result->getTileID(), c.expectedResult) << c.name;

        juce::String folds;

        // The fold state is appended as a number, 0 or 1 in these cases, so the string has one
        // digit for each tile in order.
        for (int i = 0; i < 3; ++i)
            folds << layout.at (i).getLayoutData().getFoldState();

        EXPECT_EQ (folds, c.expectedFolds) << c.name;
    }

    // The next layout is animated; a folded tile ends 16 pixels high.
    Layout layout (container ("HorizontalTile", { relative ("a"), relative ("b"), relative ("c") }), 100, 408);
    auto& b = layout.at (1);
    b.toggleFold();
    // This has to be asked before finishAnimations(), which ends the animation, while the heights
    // below are right only after it.
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&b));
    finishAnimations();
    EXPECT_EQ (b.getHeight(), 16);
    // a and c hold equal shares, so the height that b gives up is divided evenly between them.
    EXPECT_EQ (layout.at (0).getHeight(), layout.at (2).getHeight());
}

TEST (TileLayoutEditing, FoldingTheOnlyVisibleTileMovesUpAndTheRootNeverFolds)
{
    // The second tile of the holder is invisible, which makes "only" its one visible tile. The
    // Spacer beside the holder keeps the outer column from having a single tile as well. The
    // holder's layout data is a parameter so that its "Folded" value can vary.
    const auto inner = [] (const juce::String& holderLayout)
    {
        return container ("VerticalTile",
                          { container ("HorizontalTile", { tile (R"("ID": "only")"), tile (R"("Visible": false)") }, holderLayout),
                            tile ({}) });
    };

    {
        Layout layout (inner (R"("ID": "holder", "ForceShowTitle": 1, "Folded": 0)"), 400, 300);
        auto& holder = layout.at (0);
        auto& only = *holder.getChildTile (0);

        // The result is the tile whose fold state changed, not the one that was asked. Here the
        // request passes to the holder, and the state of "only" stays as it was.
        auto* result = only.toggleFold();
        ASSERT_EQ (result, &holder);
        EXPECT_TRUE (holder.getLayoutData().isFolded());
        EXPECT_FALSE (only.getLayoutData().isFolded());
    }

    {
        // The holder cannot fold and above it lies the root: nothing.
        Layout layout (inner (R"("ID": "holder", "ForceShowTitle": 1, "Folded": -1)"), 400, 300);
        auto& holder = layout.at (0);
        EXPECT_EQ (holder.getChildTile (0)->toggleFold(), nullptr);
        EXPECT_EQ (holder.getLayoutData().getFoldState(), -1);
        EXPECT_EQ (holder.getChildTile (0)->getLayoutData().getFoldState(), 0);
    }

    {
        // "Folded" -1: no fold button unless forced, and no fold.
        Layout layout (container ("VerticalTile", { tile (R"("Folded": -1)"), tile (R"("Folded": -1, "ForceFoldButton": 1)"), tile ({}) }),
                       300, 100);
        EXPECT_FALSE (layout.at (0).isFoldButtonShown());
        EXPECT_TRUE (layout.at (1).isFoldButtonShown());
        // Forcing the button changes what is shown, not what is allowed: the toggle returns null
        // and the state stays -1.
        EXPECT_EQ (layout.at (1).toggleFold(), nullptr);
        EXPECT_EQ (layout.at (1).getLayoutData().getFoldState(), -1);
    }

    // The root (here with a forced fold button) has no container to fold in.
    FloatingTile root (nullptr, nullptr, json (tile (R"("ForceFoldButton": 1)")));
    EXPECT_EQ (root.toggleFold(), nullptr);
    EXPECT_EQ (root.getLayoutData().getFoldState(), 0);
}

TEST (TileLayoutEditing, AbsoluteSizeTogglesWithinResizableContainers)
{
    {
        // Two relative tiles of 120 pixels in a 244-pixel row.
        Layout layout (container ("HorizontalTile", { tile (R"("Size": -0.5)"), tile (R"("Size": -0.5)") }), 100, 244);
        auto& a = layout.at (0);
        ASSERT_EQ (a.getHeight(), 120);

        // Going to an absolute size takes over the length the tile has now, so nothing moves on
        // screen. The row is 244 pixels high: two tiles of 120 and 4 pixels between them.
        a.toggleAbsoluteSize();
        EXPECT_EQ (a.getLayoutData().getCurrentSize(), 120.0);
        EXPECT_EQ (a.getHeight(), 120);

        a.toggleAbsoluteSize();
        // The way back divides by the full height of the container, the gap included. 120 / 244 is
        // about 0.492, so toggling twice doesn't restore the original -0.5.
        EXPECT_DOUBLE_EQ (a.getLayoutData().getCurrentSize(), -120.0 / 244.0);
    }

    {
        // A column measures widths.
        Layout layout (container ("VerticalTile", { tile (R"("Size": -0.5)"), tile (R"("Size": -0.5)") }), 204, 50);
        // The width is 204 pixels, less 4 between the tiles, which leaves 200 and so 100 for each.
        // The height of 50 would give another number if the wrong direction were measured.
        layout.at (1).toggleAbsoluteSize();
        EXPECT_EQ (layout.at (1).getLayoutData().getCurrentSize(), 100.0);
    }

    {
        // A 20-pixel row under its title bar has no content height: the
        // absolute size stays (never infinite or no number).
        Layout layout (container ("HorizontalTile", { tile (R"("Size": 50)") }, R"("ForceShowTitle": 2)"), 100, 20);
        // The case depends on this zero. Turning 50 pixels into a share would divide by it, so the
        // test stops here if the title bar ever leaves some height.
        ASSERT_EQ (layout.container().getContainerBounds().getHeight(), 0);
        layout.at (0).toggleAbsoluteSize();
        EXPECT_EQ (layout.at (0).getLayoutData().getCurrentSize(), 50.0);
        EXPECT_FALSE (layout.write().contains ("inf"));
    }

    // Tabs are no resizable container: nothing changes.
    Layout layout (container ("Tabs", { tile (R"("Size": -0.5)") }), 200, 200);
    layout.at (0).toggleAbsoluteSize();
    EXPECT_EQ (layout.at (0).getLayoutData().getCurrentSize(), -0.5);
}

TEST (TileLayoutEditing, SwappingExchangesPanelsAndKeepsLayoutData)
{
    // The ID marks the tile and its layout data, the colour marks the panel. After a swap the two
    // can be told apart, which shows what moved and what stayed.
    const auto spacer = [] (const char* id, const char* colour)
    {
        return tile (juce::String (R"("ID": ")") + id + R"(", "Size": -0.25)", "Spacer",
                     juce::String (R"(, "ColourData": {"bgColour": ")") + colour + "\"}");
    };

    Layout layout (container ("VerticalTile", { spacer ("a", "ffff0000"), spacer ("b", "ff0000ff"),
                                                container ("HorizontalTile", { tile (R"("ID": "child")") }, R"("ID": "parent")") }),
                   400, 100);
    auto& a = layout.at (0);
    auto& b = layout.at (1);
    // The panels are remembered by address, so the checks below prove that the same objects
    // changed places and weren't built again from their JSON.
    auto* panelA = a.getCurrentFloatingPanel();
    auto* panelB = b.getCurrentFloatingPanel();

    ASSERT_TRUE (FloatingTile::swapContent (&a, &b));
    EXPECT_EQ (a.getCurrentFloatingPanel(), panelB);
    EXPECT_EQ (b.getCurrentFloatingPanel(), panelA);
    // The link back from the panel to its tile has to change along with the content, or the panel
    // would go on reporting the tile it left.
    EXPECT_EQ (panelB->getOwnerTile(), &a);
    EXPECT_EQ (a.getTileID(), "a");
    EXPECT_EQ (a.getLayoutData().getCurrentSize(), -0.25);

    // The written layout shows the blue panel under the first layout data.
    const auto written = layout.container().toDynamicObject();
    const auto first = written["Content"][0];
    EXPECT_EQ (first["ColourData"]["bgColour"].toString(), "ff0000ff");
    EXPECT_EQ (first["LayoutData"]["ID"].toString(), "a");

    // A parent and its child: the message window, nothing swapped.
    juce::String message;
    // The message text is read from a MessageWithIcon child of the window, while the recorded
    // alert is asked just for the title.
    layout.dialogs.onAlertWindow = [&message] (juce::AlertWindow& w)
    {
        for (auto* c : w.getChildren())
            if (auto* m = dynamic_cast<MessageWithIcon*> (c))
                message = m->getMessage();
    };

    auto& parent = layout.at (2);
    auto* child = parent.getChildTile (0);
    auto* parentPanel = parent.getCurrentFloatingPanel();
    // The child lives inside the parent's own panel, so an exchange would put that panel into a
    // tile that it contains itself.
    EXPECT_FALSE (FloatingTile::swapContent (&parent, child));
    ASSERT_EQ (layout.dialogs.alerts.size(), 1u);
    EXPECT_EQ (layout.dialogs.alerts[0].title, "Error");
    EXPECT_EQ (message, "Can't swap parents with their children");
    EXPECT_EQ (parent.getCurrentFloatingPanel(), parentPanel);
}

TEST (TileLayoutEditing, SwappingModeReachesEveryTileAndALeftClickEndsIt)
{
    Layout layout (container ("VerticalTile", { tile (R"("ID": "a")"), tile (R"("ID": "b")"),
                                                container ("HorizontalTile", { tile (R"("ID": "c")") }, R"("ID": "row")") }),
                   300, 100);
    layout.root.setLayoutModeEnabled (true);
    layout.show();

    auto& a = layout.at (0);
    auto& b = layout.at (1);
    auto& c = *layout.at (2).getChildTile (0);
    auto* panelA = a.getCurrentFloatingPanel();
    auto* panelB = b.getCurrentFloatingPanel();

    a.performMoveMenuAction (FloatingTile::SwapPosition);

    // The list covers the root, two plain tiles, a nested container and the tile inside it. The
    // mode starts at a and has to reach up to the root and down again through both levels, with a
    // as the source everywhere.
    for (auto* t : { &layout.root, &a, &b, &layout.at (2), &c })
    {
        EXPECT_TRUE (t->isSwappingModeEnabled());
        EXPECT_EQ (t->getSwapSource(), &a);
    }

    EXPECT_EQ (layout.at (2).getContentAsContainer()->getSwapSource(), &a);

    // A right click swaps nothing.
    ASSERT_TRUE (clickWith (b, b.getLocalBounds().getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (b.getCurrentFloatingPanel(), panelB);
    EXPECT_TRUE (b.isSwappingModeEnabled());

    // b is the target and a the remembered source, so the click swaps those two and then ends the
    // mode in all five tiles.
    ASSERT_TRUE (clickCentre (b));
    EXPECT_EQ (b.getCurrentFloatingPanel(), panelA);
    EXPECT_EQ (a.getCurrentFloatingPanel(), panelB);

    for (auto* t : { &layout.root, &a, &b, &layout.at (2), &c })
        EXPECT_FALSE (t->isSwappingModeEnabled());

    // "Swap Position" again while on turns the mode off.
    a.performMoveMenuAction (FloatingTile::SwapPosition);
    a.performMoveMenuAction (FloatingTile::SwapPosition);
    // Looking at the nested tile is enough here to show that the switch-off travels as far down as
    // the switch-on did.
    EXPECT_FALSE (c.isSwappingModeEnabled());
}

TEST (TileLayoutEditing, ContainerTypeChangesReverseTheTiles)
{
    // The sizes mix shares of 0.2 and 0.3 with 40 pixels, so that the reset to -0.5 shows on each
    // tile, the absolute one included.
    const auto row = container ("HorizontalTile", { tile (R"("ID": "A", "Size": -0.2)"), tile (R"("ID": "B", "Size": 40)"),
                                                    tile (R"("ID": "C", "Size": -0.3)") });

    {
        // The editor has always written the tiles back in reverse order;
        // stored layouts never hold that order, it comes only from this menu.
        Layout layout (row, 300, 300);
        // The root tile stays and its content is replaced, so a container reference taken before
        // this call must not be used after it. The IDs move over to the new container, while the
        // sizes return to -0.5.
        layout.root.changeContainerType ("VerticalTile");
        ASSERT_EQ (layout.container().getTypeId(), juce::Identifier ("VerticalTile"));
        EXPECT_EQ (layout.ids(), juce::StringArray ({ "C", "B", "A" }));

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (layout.at (i).getLayoutData().getCurrentSize(), -0.5);
    }

    {
        Layout layout (row, 300, 300);
        layout.root.changeContainerType ("Tabs");
        auto* tabs = dynamic_cast<FloatingTabComponent*> (layout.root.getContentAsContainer());
        ASSERT_NE (tabs, nullptr);
        EXPECT_EQ (tabs->getNumTabs(), 3);
    }

    // The move menu of the row's tile: the current type disabled and ticked.
    Layout layout (container ("VerticalTile", { row, tile ({}) }), 300, 300);
    auto menu = layout.at (0).createMoveMenu();
    juce::StringArray seen;

    // The second argument makes the iterator enter submenus. Entries that merely open a submenu,
    // or have no text, are skipped below, which leaves the commands themselves.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr || item.text.isEmpty())
            continue;

        const auto current = item.text == "Horizontal Tile";
        EXPECT_EQ (item.isEnabled, ! current) << item.text;

        // The tick is checked for the container types, whose ids start at HorizontalTileItem (5).
        // "Swap Position" (1) and "Edit JSON" (2) fall below that and aren't checked for a tick.
        if (item.itemID >= FloatingTile::HorizontalTileItem)
            EXPECT_EQ (item.isTicked, current) << item.text;

        seen.add (item.text + " " + juce::String (item.itemID));
    }

    // Order and ids are both fixed here: "Tabs" stands first among the types although its id, 7,
    // is the highest. A new or moved menu entry needs this list changed too.
    EXPECT_EQ (seen, juce::StringArray ({ "Swap Position 1", "Edit JSON 2", "Tabs 7", "Horizontal Tile 5", "Vertical Tile 6" }));

    // A panel that is no container has no type entries; a locked tile
    // disables the entries.
    layout.at (1).setLocked (true);
    auto panelMenu = layout.at (1).createMoveMenu();
    int entries = 0;

    for (juce::PopupMenu::MenuItemIterator it (panelMenu, true); it.next();)
    {
        ++entries;
        EXPECT_FALSE (it.getItem().isEnabled) << it.getItem().text;
    }

    // The count keeps the loop from passing on an empty menu. The two entries are those that don't
    // depend on a container, and nothing is skipped in this loop.
    EXPECT_EQ (entries, 2);
}

TEST (TileLayoutEditing, ClosingHidesRemovesOrEmpties)
{
    {
        // Close toggles visibility: only "Visible" flips.
        Layout layout (container ("HorizontalTile", { tile (R"("ID": "a")"), tile ({}) }), 100, 200);
        auto& a = layout.at (0);
        auto* panel = a.getCurrentFloatingPanel();
        a.setCloseTogglesVisibility (true);
        a.closeTile();
        EXPECT_FALSE (a.getLayoutData().isVisible());
        EXPECT_EQ (a.getCurrentFloatingPanel(), panel);
        EXPECT_EQ (a.getTileID(), "a");
        // The same call brings the tile back. In this mode closing is a switch, and neither the
        // panel nor the ID is lost on the way.
        a.closeTile();
        EXPECT_TRUE (a.getLayoutData().isVisible());
    }

    {
        // An Empty tile leaves its container.
        Layout layout (container ("HorizontalTile", { tile ({}), tile ({}, "Empty"), tile ({}) }), 100, 200);
        layout.at (1).closeTile();
        EXPECT_EQ (layout.container().getNumComponents(), 2);
    }

    // A container: its tiles go, an Empty panel fades in, the layout data
    // is reset.
    Layout layout (container ("VerticalTile", { container ("HorizontalTile", { tile ({}), tile ({}) }, R"("ID": "row", "Size": 120)"),
                                                tile ({}) }),
                   300, 200);
    auto& row = layout.at (0);
    // The tile keeps its place in the column and just its content and layout data are replaced. An
    // Empty tile, as above, would be removed from its container instead.
    row.closeTile();
    EXPECT_TRUE (row.isEmpty());
    EXPECT_EQ (row.getNumChildTiles(), 0);
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (row.getContentComponent()));
    // "anonymous" and -0.5 are the values of a tile that was given none, so the old "row" and 120
    // are really gone.
    EXPECT_EQ (row.getTileID(), "anonymous");
    EXPECT_EQ (row.getLayoutData().getCurrentSize(), -0.5);
    // The written layout data still has nine properties after the reset. The number is exact, so a
    // property added to what is written makes this line fail.
    EXPECT_EQ (row.getLayoutData().toDynamicObject().getDynamicObject()->getProperties().size(), 9);
    finishAnimations();
    EXPECT_EQ (row.getContentComponent()->getAlpha(), 1.0f);
}

// A panel that closes a tile from one of its own callbacks and tells when
// it is deleted.
class ClosingPanel : public juce::Component,
                     public FloatingTileContent
{
public:
    ClosingPanel (FloatingTile* parent, bool& deletedFlag) : FloatingTileContent (parent), deleted (deletedFlag) {}
    ~ClosingPanel() override { deleted = true; }
    juce::Identifier getTypeId() const override { return "ClosingPanel"; }

    // What the panel's own button would do; whether the panel was still
    // alive when the close returned.
    bool closeFromCallback (FloatingTile& tileToClose)
    {
        tileToClose.closeTile();
        return ! deleted;
    }

    // Refers to a bool owned by the test, so the test can still read it once the panel is gone.
    // That bool has to outlive the panel.
    bool& deleted;
};

TEST (TileLayoutEditing, APanelClosingATileFromItsCallbackOutlivesTheCall)
{
    // The second round is the harder one: closing the row takes away the container, the tile
    // inside it and the panel whose method is still running, all in one call.
    for (const auto closeHolder : { false, true })
    {
        const auto name = closeHolder ? "the tile holding its container" : "its own tile";
        Layout layout (container ("VerticalTile", { container ("HorizontalTile", { tile ({}), tile ({}) }, R"("ID": "row")"),
                                                    tile ({}) }),
                       300, 200);
        auto& row = layout.at (0);
        auto& own = *row.getChildTile (0);

        auto deleted = false;
        // The panel is built for the tile that will hold it, and setContent takes over its
        // ownership. The raw pointer is kept to call into the panel afterwards.
        auto panel = std::make_unique<ClosingPanel> (&own, deleted);
        auto* raw = panel.get();
        own.setContent (std::move (panel));

        auto& closed = closeHolder ? row : own;
        EXPECT_TRUE (raw->closeFromCallback (closed)) << name;
        EXPECT_TRUE (closed.isEmpty()) << name;

        // Out of the layout at once, deleted once the message loop runs.
        EXPECT_FALSE (layout.root.isParentOf (raw)) << name;
        // Deletion waits for the message loop, so the test has to run it. The loop stops as soon
        // as the flag is set, and 2000 is just the limit.
        EXPECT_TRUE (pumpUntil ([&deleted] { return deleted; }, 2000)) << name << ": the closed panel was never deleted";
    }

    // A panel closed with its tile still waiting for the message loop goes
    // with the tile.
    auto deleted = false;
    {
        Layout layout (container ("VerticalTile", { tile ({}), tile ({}) }), 300, 200);
        auto& t = layout.at (0);
        t.setContent (std::make_unique<ClosingPanel> (&t, deleted));
        t.closeTile();
        EXPECT_FALSE (deleted);
    }
    EXPECT_TRUE (deleted);
}

TEST (TileLayoutEditing, ClosingAnEmptyRootChangesNothing)
{
    // A root given no layout data starts with the Empty content.
    FloatingTile root (nullptr, nullptr, {});
    root.setSize (200, 100);
    ASSERT_TRUE (root.isEmpty());
    auto* panel = root.getContentComponent();

    root.closeTile();
    // An Empty tile inside a container would be removed, but the root has no container. The same
    // panel object must remain, visible and without the fade that a newly made Empty panel gets.
    EXPECT_EQ (root.getContentComponent(), panel);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (panel));
}

TEST (TileLayoutEditing, KeyPressesMatchAsTheLayoutStoresThem)
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    struct Case
    {
        const char* name;
        // Each press is a key code, modifiers and a text character. 'B' is 66 and 'b' is 98, both
        // below 256, so they match in either case, while 0x1234 and 0x1235 lie above and have to
        // be equal to match.
        K a, b;
        bool match;
    };

    const Case cases[] = {
        { "same", K ('b', ctrl, 'b'), K ('b', ctrl, 'b'), true },
        { "case below 256", K ('B', ctrl, 0), K ('b', ctrl, 0), true },
        { "text 0 matches any", K ('x', 0, 0), K ('x', 0, 'x'), true },
        { "different text", K ('x', 0, 'x'), K ('x', 0, 'y'), false },
        { "modifiers differ", K ('x', ctrl, 0), K ('x', 0, 0), false },
        { "no case folding above 255", K (0x1234, 0, 0), K (0x1235, 0, 0), false },
        { "function keys", K (K::F5Key, 0, 0), K (K::F5Key, 0, 0), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FloatingTile::keyPressesMatch (c.a, c.b), c.match) << c.name;
}

// A window with named shortcuts around the layout.
class ShortcutWindow : public juce::Component,
                       public TopLevelWindowWithKeyMappings
{
public:
    // The first argument is the name that a layout can give instead of a key: "CycleKeyPress" is
    // set to "cycle-tabs" below, and the window turns that into alt + T.
    ShortcutWindow() { addShortcut ("cycle-tabs", "Next tab", { juce::KeyPress ('t', juce::ModifierKeys::altModifier, 0) }); }
    // Keeps the settings in the test home, so the shortcuts a user has stored are not involved.
    juce::File getKeyPressSettingFile() const override { return testHome().getChildFile ("shortcuts.xml"); }
};

// A panel that takes the keyboard focus.
class FocusPanel : public juce::Component,
                   public FloatingTileContent
{
public:
    // Without this flag the component refuses the keyboard focus, and the focus key below could
    // never be seen to work.
    explicit FocusPanel (FloatingTile* parent) : FloatingTileContent (parent) { setWantsKeyboardFocus (true); }
    juce::Identifier getTypeId() const override { return "FocusPanel"; }
};

TEST (TileLayoutEditing, TheRootHandlesFoldFocusAndCycleKeys)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };

    const auto text = container ("VerticalTile",
                                 { tile (R"("ID": "fold", "FoldKeyPress": "ctrl + B")"), tile (R"("ID": "focus")"),
                                   container ("Tabs", { tile ({}), tile ({}), tile ({}) }, R"("ID": "tabs")") });

    // The window is declared before the root and so destroyed after it. The root is a child of the
    // window but not owned by it, and takes itself out of the window when it goes.
    ShortcutWindow window;
    FloatingTile root (nullptr, nullptr, json (text));
    root.setSize (600, 300);
    window.setSize (600, 300);
    window.addAndMakeVisible (root);

    auto* column = root.getContentAsContainer();
    auto& fold = *column->getComponent (0);
    auto& focus = *column->getComponent (1);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (column->getComponent (2)->getContentAsContainer());
    ASSERT_NE (tabs, nullptr);

    // The cycle key names a shortcut of the window; the focus tile gets a
    // panel that takes the focus.
    tabs->fromDynamicObject (json (R"({"Type": "Tabs", "CycleKeyPress": "cycle-tabs", "CurrentTab": 0,
                                       "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})"));
    focus.setContent (std::make_unique<FocusPanel> (&focus));
    // The key is stored as text, in the same form as "ctrl + B" in the layout above. It is written
    // as "F" and pressed as 'f', which match because codes below 256 ignore case.
    focus.getLayoutData().setProperty (FloatingTile::LayoutData::FocusKeyPress, "F");

    // Not showing: no tile handles a key.
    EXPECT_FALSE (root.keyPressed (juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (fold.getLayoutData().isFolded());

    window.addToDesktop (0);
    window.setVisible (true);

    EXPECT_TRUE (root.keyPressed (juce::KeyPress ('B', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (fold.getLayoutData().isFolded());

    // (Another test's window may hold the display's focus for a moment.)
    EXPECT_TRUE (root.keyPressed (juce::KeyPress ('f', 0, 'f')));
    // The key is pressed again on each pass, because a single press may come while another window
    // holds the focus. The press before this has already shown that the root handles the key.
    EXPECT_TRUE (pumpUntil ([&]
    {
        root.keyPressed (juce::KeyPress ('f', 0, 'f'));
        return focus.getContentComponent()->hasKeyboardFocus (false);
    })) << "the focus key did not focus the panel";

    const auto cycle = juce::KeyPress ('t', juce::ModifierKeys::altModifier, 0);
    // Three presses go from tab 0 to 1, to 2 and back to 0, so the last check proves the wrap
    // after the third tab.
    EXPECT_TRUE (root.keyPressed (cycle));
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);
    EXPECT_TRUE (root.keyPressed (cycle));
    EXPECT_TRUE (root.keyPressed (cycle));
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);

    // Another key is not handled; tiles other than the root handle none.
    EXPECT_FALSE (root.keyPressed (juce::KeyPress ('q', 0, 'q')));
    EXPECT_FALSE (fold.keyPressed (juce::KeyPress ('B', juce::ModifierKeys::ctrlModifier, 0)));

    // The fold above started an animation on the shared animator, so it is ended before the window
    // leaves the desktop.
    finishAnimations();
    window.removeFromDesktop();
}

TEST (TileLayoutEditing, JsonLoadsThroughTheCheckedReaderAndExportsPretty)
{
    Layout layout (container ("HorizontalTile", { tile (R"("ID": "a", "Size": -0.123456789)") }), 200, 200);
    const auto exported = layout.root.exportAsJSON();
    EXPECT_TRUE (exported.contains ("\n"));
    // The size -0.123456789 is written with eight decimals and rounded, not cut off: the 78 in the
    // seventh and eighth places, followed by 9, becomes 79.
    EXPECT_TRUE (exported.contains ("-0.12345679"));

    auto* before = layout.root.getCurrentFloatingPanel();

    // Three ways to fail: an object that is never closed, valid JSON whose root is an array, and
    // 100000 open brackets, which would exhaust the stack of a reader that recursed without a
    // limit.
    for (const auto& bad : { juce::String ("{\"Type\": \"Spacer\""), juce::String ("[1, 2]"), juce::String::repeatedString ("[", 100000) })
    {
        EXPECT_FALSE (layout.root.loadFromJSON (bad));
        // The same panel object is expected, not just an equal one, so a refused text must be
        // rejected before anything of the old layout is taken down.
        EXPECT_EQ (layout.root.getCurrentFloatingPanel(), before);
    }

    EXPECT_TRUE (layout.root.loadFromJSON (R"({"Type": "Spacer", "ColourData": {"bgColour": "ff112233"}})"));
    EXPECT_EQ (layout.root.getCurrentFloatingPanel()->getTypeId(), juce::Identifier ("Spacer"));
    EXPECT_EQ (layout.root.getCurrentFloatingPanel()->getColour (0).getARGB(), 0xff112233u);
}

TEST (TileLayoutEditing, HostileLayoutsLoadWithinBoundsOrNotAtAll)
{
    // Each level opens an object and an array, so 120 columns around the Spacer nest 120 * 2 + 1 =
    // 241 levels deep in the JSON. The depth of the text is about twice that of the tiles.
    const auto nestedColumns = [] (int levels)
    {
        juce::String text;

        for (int i = 0; i < levels; ++i)
            text << R"({"Type": "VerticalTile", "Content": [)";

        text << R"({"Type": "Spacer"})";

        for (int i = 0; i < levels; ++i)
            text << "]}";

        return text;
    };

    {
        // As deep as the checked reader goes: loaded and laid out; deeper:
        // refused, the layout as it was.
        Layout layout (tile ({}), 600, 400);
        ASSERT_TRUE (layout.root.loadFromJSON (nestedColumns (120)));

        auto depth = 0;

        // Goes down through the first child, the one child each column has. The loop ends at the
        // Spacer, which has none, so the count is the number of columns and the Spacer isn't
        // included.
        for (auto* t = &layout.root; t->getNumChildTiles() > 0; t = t->getChildTile (0))
            ++depth;

        EXPECT_EQ (depth, 120);

        auto* before = layout.root.getCurrentFloatingPanel();
        EXPECT_FALSE (layout.root.loadFromJSON (nestedColumns (200)));
        EXPECT_EQ (layout.root.getCurrentFloatingPanel(), before);
    }

    // Sizes no number, infinite (an exponent beyond double) or huge: every
    // tile lies within a sane length and the layout writes back finite.
    const char* sizes[] = { R"("Size": 1e999)", R"("Size": -1e999)", R"("Size": 1e300)", R"("Size": -1e300)",
                            R"("Size": "nan", "MinSize": 1e999)", R"("Size": 0, "Folded": 1e999)" };

    for (const auto* size : sizes)
    {
        Layout layout (tile ({}), 600, 400);
        // Two tiles share the odd size and a plain one follows, so an error in adding up the sizes
        // would also show in the position of the third.
        const auto text = container ("HorizontalTile", { tile (size), tile (size), tile ({}) });
        ASSERT_TRUE (layout.root.loadFromJSON (text)) << size;

        for (int i = 0; i < 3; ++i)
        {
            const auto b = layout.at (i).getBounds();
            EXPECT_GE (b.getHeight(), 0) << size;
            EXPECT_LE (b.getHeight(), 1000000) << size;
            EXPECT_GE (b.getY(), 0) << size;

            // The stored size is checked apart from the bounds. A tile could look right on screen
            // and still hold a value that can't be written back as JSON.
            const auto s = layout.at (i).getLayoutData().getCurrentSize();
            EXPECT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0e6) << size;
        }

        // Two toggles cover both conversions, from pixels to a share and from a share to pixels,
        // so neither may bring back an infinite value.
        layout.at (0).toggleAbsoluteSize();
        layout.at (0).toggleAbsoluteSize();
        EXPECT_TRUE (std::isfinite (layout.at (0).getLayoutData().getCurrentSize())) << size;
    }
}

TEST (TileLayoutEditing, EditJsonShowsTheEditorAtTheMoveButton)
{
    // 300 x 400 where the root has room for the popup around it; in a
    // smaller root the editor shrinks so that the whole popup, "Apply"
    // included, lies inside the root.
    struct Case
    {
        int rootWidth, rootHeight, editorWidth, editorHeight;
    };

    // The editor gives up what the popup needs around it: 62 pixels in height and 40 in width. For
    // a root of 600 x 400 that makes 400 - 62 = 338, while the width of 300 still fits. For 300 x
    // 200 it is 300 - 40 = 260 and 200 - 62 = 138.
    const Case cases[] = {
        { 800, 600, 300, 400 },
        { 600, 400, 300, 338 },
        { 300, 200, 260, 138 },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.rootWidth) + " x " + juce::String (c.rootHeight);
        Layout layout (container ("HorizontalTile", { tile (R"("ID": "a")"), tile ({}) }), c.rootWidth, c.rootHeight);
        layout.root.setLayoutModeEnabled (true);
        auto& a = layout.at (0);
        ASSERT_TRUE (a.isMoveButtonShown()) << name;

        a.performMoveMenuAction (FloatingTile::EditJSON);
        auto* popup = layout.root.getCurrentFloatingTilePopup();
        ASSERT_NE (popup, nullptr) << name;
        auto* editor = dynamic_cast<JSONEditor*> (popup->getContent());
        ASSERT_NE (editor, nullptr) << name;
        EXPECT_EQ (editor->getWidth(), c.editorWidth) << name;
        EXPECT_EQ (editor->getHeight(), c.editorHeight) << name;
        EXPECT_EQ (popup->getAttachedComponent(), &a.getMoveButton()) << name;
        EXPECT_EQ (editor->getText(), a.exportAsJSON()) << name;

        EXPECT_TRUE (layout.root.getLocalBounds().contains (popup->getBounds())) << name << ": " << popup->getBounds().toString();
        // The button's bounds are relative to its own parent deep inside the popup, so they are
        // converted to the root's coordinates before the two can be compared.
        const auto apply = layout.root.getLocalArea (&editor->getApplyButton(), editor->getApplyButton().getLocalBounds());
        EXPECT_TRUE (layout.root.getLocalBounds().contains (apply)) << name << ": " << apply.toString();
    }
}

// The fold button spans the whole title strip; the buttons on its right
// stand over it, so that a click on the move button opens the move menu
// (and one on close or resize reaches them), not the fold.
TEST (TileLayoutEditing, TheTitleButtonsOnTheRightTakeTheirClicksOverTheFoldStrip)
{
    Layout layout (container ("VerticalTile", { tile (R"("ID": "a")"), tile ({}) }), 600, 300);
    layout.root.setLayoutModeEnabled (true);
    auto& a = layout.at (0);
    ASSERT_TRUE (a.isFoldButtonShown());
    ASSERT_TRUE (a.isMoveButtonShown());

    for (auto* button : { &a.getMoveButton(), &a.getResizeButton(), &a.getCloseButton() })
    {
        // A hidden button takes no clicks and is passed over. The move button was asserted to be
        // shown, so at least one button is tested.
        if (! button->isVisible())
            continue;

        SCOPED_TRACE (button->getName());
        const auto centre = a.getLocalPoint (button, button->getLocalBounds().getCentre());
        // getComponentAt returns the topmost component at a point. It would return the fold button
        // if that lay above the others.
        EXPECT_EQ (a.getComponentAt (centre), button);
    }

    // A point near the top edge and halfway across, inside the strip but away from the buttons on
    // its right.
    const auto strip = juce::Point<int> (a.getWidth() / 2, 8);
    EXPECT_EQ (a.getComponentAt (strip), &a.getFoldButton()) << "the rest of the strip folds";
}

// What the layout editor looks like: a 600 x 400 layout in layout mode, the
// middle tile folded, the JSON editor of the first tile open from its move
// menu. Compared within the in-process tolerance (8 per channel, 0.5 % of
// the pixels).
TEST (TileLayoutEditingSnapshots, LayoutModeWithFoldedTileAndJsonEditor)
{
    const auto spacer = [] (const char* colour, const juce::String& layoutData)
    {
        return R"({"Type": "Spacer", "ColourData": {"bgColour": ")" + juce::String (colour) + R"("}, "LayoutData": {)" + layoutData + "}}";
    };

    const auto text = container ("HorizontalTile", { spacer ("ff336699", R"("ID": "a", "Size": -0.5, "ForceShowTitle": 2)"),
                                                     spacer ("ff993366", R"("ID": "b", "Size": -0.5, "ForceShowTitle": 2)"),
                                                     spacer ("ff669933", R"("ID": "c", "Size": -0.5, "ForceShowTitle": 2)") });
    Layout layout (text, 600, 400);
    layout.root.setLayoutModeEnabled (true);
    layout.at (1).toggleFold();
    finishAnimations();

    // The menu answers "Edit JSON".
    layout.dialogs.menuAnswers.push_back (FloatingTile::EditJSON);
    layout.at (0).showMoveMenu();
    ASSERT_EQ (layout.dialogs.menus.size(), 1u);
    // The first tile holds a Spacer, so its menu has no container types.
    EXPECT_EQ (layout.dialogs.menus[0].itemTexts, juce::StringArray ({ "Swap Position", "Edit JSON" }));
    ASSERT_NE (dynamic_cast<JSONEditor*> (layout.root.getCurrentFloatingTilePopup()->getContent()), nullptr);
    // The second call is needed as well as the one after the fold. Opening the popup may start
    // movement of its own, and a picture taken in between would depend on timing.
    finishAnimations();

    // A software image keeps the drawing in plain memory, apart from the platform's native image
    // type, so that the pixels can be compared with a stored picture.
    juce::Image image (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Paints the root and its children straight into the image. The layout doesn't have to be
        // on the desktop for this.
        layout.root.paintEntireComponent (g, false);
    }

    const auto problem = checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                                testHome().getChildFile ("floating-renders"), "layout-editing-json-editor");
    // An empty string means that the images match. Otherwise the text says what went wrong and is
    // printed with the failure.
    EXPECT_TRUE (problem.isEmpty()) << problem;
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
// The JSON editor of a container applied: its tiles are built again from the
// edited "Content".
TEST (TileLayoutEditing, ApplyingAContainersJsonRebuildsItsTiles)
{
    Layout layout (container ("VerticalTile", { tile (R"("ID": "a")"), tile ({}) }), 600, 300);
    layout.root.setLayoutModeEnabled (true);
    ASSERT_EQ (layout.container().getNumComponents(), 2);
    // Called on the root itself, so the text edited is that of the whole container and not of a
    // single tile.
    auto* popup = layout.root.editJSON();
    ASSERT_NE (popup, nullptr);
    auto* editor = dynamic_cast<JSONEditor*> (popup->getContent());
    ASSERT_NE (editor, nullptr);
    // This changes just the text in the editor; the layout follows with applyChanges(). The new
    // text has three tiles where the layout had two, so the count shows whether they were really
    // rebuilt.
    editor->getDocument().replaceAllContent (R"({"Type": "VerticalTile", "Dynamic": true, "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})");
    EXPECT_TRUE (editor->applyChanges());
    EXPECT_EQ (layout.container().getNumComponents(), 3);
}
} // namespace vantor::test
