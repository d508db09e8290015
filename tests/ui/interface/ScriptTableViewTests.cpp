// A script viewport in table mode as the content component shows it: the
// rows, cells and header drawn by the model's default look (and by a script
// look-and-feel), the hovered row, the cell components of slider, button
// and combo-box columns writing their edits back with the table's events,
// the arrow and space keys, and the table's life apart from its model.

#include "scripting/content/components/controls/ScriptTableListModel.h"
#include "scripting/content/components/displays/ScriptedViewport.h"
#include "ui/controls/ComponentUpdateHelpers.h"
#include "ui/controls/VaToggleButton.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/interface/displays/ViewportWrapper.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
constexpr juce::uint32 background = 0xFF202020, headerItem = 0xFF404080, headerBack = 0xFF101010, text = 0xFFFFFFFF;
constexpr int headerHeight = 24, rowHeight = 20;

// Columns: 1 "name" (text, 80 px), 2 "level" (slider, 100), 3 "choice"
// (combo box in "Text" mode, 100), 4 "go" (momentary button, 60),
// 5 "skip" (text without focus, 20). Three rows.
juce::String tableScript (const juce::String& metadata, const juce::String& extra = {})
{
    return "var events = [];\n"
           "const var T = TestContent.add(\"ScriptedViewport\", \"T\", 0, 0);\n"
           "T.set(\"width\", 380); T.set(\"height\", 200);\n"
           "T.set(\"bgColour\", 0xFF202020); T.set(\"itemColour\", 0xFF404080);\n"
           "T.set(\"itemColour2\", 0xFF101010); T.set(\"textColour\", 0xFFFFFFFF);\n"
           "T.setTableMode("
        + metadata
        + ");\n"
          "T.setTableColumns([{ID: \"name\", Width: 80}, {ID: \"level\", Type: \"Slider\", Width: 100},\n"
          "  {ID: \"choice\", Type: \"ComboBox\", Width: 100, items: [\"a\", \"b\", \"c\"], ValueMode: \"Text\"},\n"
          "  {ID: \"go\", Type: \"Button\", Width: 60}, {ID: \"skip\", Width: 20, Focus: false}]);\n"
          "const var rows = [];\n"
          "for (i = 0; i < 3; i++) rows.push({name: \"r\" + i, level: {MinValue: 0, MaxValue: 10, Value: 3 + i},\n"
          "  choice: \"b\", go: false, skip: i});\n"
          "T.setTableRowData(rows);\n"
          "T.setTableCallback(function(e) { events.push(e); });\n"
        + extra;
}

struct TableView : public RunningContentFixture
{
    explicit TableView (const juce::String& metadata = "{}", const juce::String& extra = {})
        : RunningContentFixture (tableScript (metadata, extra))
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    ~TableView() { cc.reset(); }

    juce::TableListBox& table()
    {
        auto* t = dynamic_cast<juce::TableListBox*> (cc->getWrapper (0)->getComponent());
        EXPECT_NE (t, nullptr);
        return *t;
    }

    ScriptTableListModel& model()
    {
        auto* v = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (&module.component ("T"));
        return *v->getTableModel();
    }

    juce::var row (int index) { return model().getRowData()[index]; }

    int numEvents() { return (int) module.evaluate ("events.length"); }
    juce::var event (int index) { return module.evaluate ("events[" + juce::String (index) + "]"); }

    // Until count events arrived and the script thread neither runs nor
    // holds a queued callback (a task it took from the queue but that still
    // waits for the script lock shows as neither: the waits for a certain
    // event look at the events themselves).
    bool waitForEvents (int count)
    {
        return pumpUntil ([&] { return numEvents() >= count && ! pool.isBusy()
                                       && pool.getNumPendingTasks (JavascriptThreadPool::Task::HighPriorityCallback) == 0
                                       && pool.getNumPendingTasks (JavascriptThreadPool::Task::LowPriorityCallback) == 0; });
    }

    // The centre of a cell in table coordinates.
    juce::Point<int> cellCentre (int columnId, int rowIndex) { return table().getCellPosition (columnId, rowIndex, true).getCentre(); }

    std::unique_ptr<ScriptContentComponent> cc;
};

// A mouse move without buttons to `local` of c, through its peer.
void moveTo (juce::Component& c, juce::Point<int> local)
{
    if (auto* peer = c.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->getComponent().getLocalPoint (&c, local).toFloat(),
                                {}, juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::getMillisecondCounter());
}

juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false).getPixelAt (x, y);
}

// background with the grey of the default row shading laid over it.
int shadedRed (int alpha) { return juce::Colour (background).overlaidWith (juce::Colour (0x808080).withAlpha ((juce::uint8) alpha)).getRed(); }
} // namespace

//==============================================================================
TEST (ScriptTableView, RowsAreShadedByParityAndSelectionAndTheSortColumnShowsItsDirection)
{
    TableView f ("{Sortable: true}");
    auto& t = f.table();
    ASSERT_EQ (t.getModel(), &f.model());
    EXPECT_NE (dynamic_cast<ScriptTableListModel::DefaultLookAndFeel*> (&t.getLookAndFeel()), nullptr);

    const auto rowY = [] (int r) { return headerHeight + r * rowHeight + rowHeight / 2; };

    // Left of the centred text of the name column. The viewport's value 0
    // selects row 0 at first.
    t.deselectAllRows();
    EXPECT_NEAR (pixel (t, 2, rowY (0)).getRed(), shadedRed (13), 1) << "row 0 is shaded";
    EXPECT_EQ (pixel (t, 2, rowY (1)), juce::Colour (background)) << "row 1 is only filled";
    EXPECT_NEAR (pixel (t, 2, rowY (2)).getRed(), shadedRed (13), 1) << "row 2 is shaded";

    t.selectRow (1);
    EXPECT_NEAR (pixel (t, 2, rowY (1)).getRed(), shadedRed (26), 1) << "the selected row has the stronger shade";

    // The sort column: 80 x 24 header cell, a triangle 8 pixels wide from
    // x 63 between y 8 and 16, its tip down when sorting forwards.
    auto& header = t.getHeader();
    EXPECT_EQ (pixel (header, 20, 2), juce::Colour (headerItem)) << "the column's fill";

    header.setSortColumnId (1, true);
    ASSERT_TRUE (pumpUntil ([&] { return f.model().getDrawingData().sortColumnId == 1; })) << "the header's sort";
    EXPECT_EQ (pixel (header, 67, 9), juce::Colour (text)) << "the wide top of the forwards triangle";
    EXPECT_EQ (pixel (header, 64, 15), juce::Colour (headerItem)) << "beside the tip";
    EXPECT_EQ (pixel (header, 160, 9), juce::Colour (headerItem)) << "no triangle on another column";

    header.setSortColumnId (1, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! f.model().getDrawingData().sortForwards; })) << "the backwards sort";
    EXPECT_EQ (pixel (header, 67, 15), juce::Colour (text)) << "the wide bottom of the backwards triangle";
    EXPECT_EQ (pixel (header, 64, 9), juce::Colour (headerItem)) << "beside the tip";

    // Beyond the columns the header's background.
    EXPECT_EQ (pixel (header, 375, 12), juce::Colour (headerBack));
}

TEST (ScriptTableView, CellComponentsReadTheirRowsAndWriteEditsBackWithEvents)
{
    TableView f;
    auto& t = f.table();
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    // Text columns have no component of their own; the others read the
    // row data.
    EXPECT_EQ (dynamic_cast<juce::Slider*> (t.getCellComponent (1, 0)), nullptr);
    EXPECT_EQ (dynamic_cast<juce::Button*> (t.getCellComponent (5, 0)), nullptr);
    auto* slider = dynamic_cast<ComponentUpdateHelpers::ShiftSlider*> (t.getCellComponent (2, 1));
    auto* box = dynamic_cast<juce::ComboBox*> (t.getCellComponent (3, 0));
    auto* button = dynamic_cast<MomentaryToggleButton*> (t.getCellComponent (4, 2));
    ASSERT_TRUE (slider != nullptr && box != nullptr && button != nullptr);
    EXPECT_EQ (slider->getName(), "level1");
    EXPECT_DOUBLE_EQ (slider->getValue(), 4.0);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 10.0);
    EXPECT_EQ (box->getText(), "b");
    EXPECT_EQ (box->getNumItems(), 3);
    EXPECT_TRUE (button->isMomentaryButton());
    EXPECT_EQ (button->getButtonText(), "Button");

    // The momentary button writes true at the press.
    const auto buttonCentre = f.cellCentre (4, 2);
    auto* peer = t.getPeer();
    const auto inPeer = peer->getComponent().getLocalPoint (&t, buttonCentre).toFloat();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto now = juce::Time::getMillisecondCounter();
    peer->handleMouseEvent (source, inPeer, {}, 1.0f, 0.0f, now);
    peer->handleMouseEvent (source, inPeer, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now + 10);
    EXPECT_TRUE ((bool) f.row (2)["go"]);
    ASSERT_TRUE (f.waitForEvents (1)) << "the button's event";
    EXPECT_EQ (f.event (0)["Type"].toString(), "Button");
    EXPECT_EQ ((int) f.event (0)["rowIndex"], 2);
    EXPECT_EQ (f.event (0)["columnID"].toString(), "go");
    EXPECT_TRUE (f.event (0)["value"].isBool() && (bool) f.event (0)["value"]);
    peer->handleMouseEvent (source, inPeer, {}, 1.0f, 0.0f, now + 30);
    EXPECT_FALSE ((bool) f.row (2)["go"]) << "released";
    ASSERT_TRUE (f.waitForEvents (2));

    // The slider reports while it is dragged.
    const auto before = f.numEvents();
    ASSERT_TRUE (dragBy (t, f.cellCentre (2, 1), 30));
    ASSERT_TRUE (f.waitForEvents (before + 2)) << "events while dragging";
    ASSERT_TRUE (pumpUntil ([&] { return (double) f.event (f.numEvents() - 1)["value"] == slider->getValue(); })) << "the last value";
    const auto last = f.event (f.numEvents() - 1);
    EXPECT_EQ (last["Type"].toString(), "Slider");
    EXPECT_EQ ((int) last["rowIndex"], 1);
    EXPECT_DOUBLE_EQ ((double) f.row (1)["level"], slider->getValue());
    EXPECT_DOUBLE_EQ ((double) last["value"], slider->getValue());
    EXPECT_GT (slider->getValue(), 4.0);

    // A combo box in "Text" mode writes the item's text.
    box->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (f.row (0)["choice"].toString(), "c");
    const auto count = f.numEvents();
    ASSERT_TRUE (f.waitForEvents (count)) << "settled";
    ASSERT_TRUE (pumpUntil ([&] { return f.event (f.numEvents() - 1)["Type"].toString() == "ComboBox"; })) << "the combo box event";
    EXPECT_EQ (f.event (f.numEvents() - 1)["value"].toString(), "c");

    // A mouse-down on a cell slider leaves the last clicked cell.
    const auto clicked = f.model().getLastClickedCell();
    ASSERT_TRUE (clickAt (t, f.cellCentre (2, 2)));
    EXPECT_EQ (f.model().getLastClickedCell(), clicked);

    // New rows from the script reach the shown cells.
    ASSERT_TRUE (f.module.run ("T.setTableRowData([{name: \"x\", level: {MinValue: 0, MaxValue: 20, Value: 15}, choice: \"a\", go: true, skip: 0}]);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return t.getCellComponent (2, 0) != nullptr
                                         && dynamic_cast<juce::Slider*> (t.getCellComponent (2, 0))->getValue() == 15.0; }))
        << "the reloaded slider";
    EXPECT_EQ (t.getCellComponent (2, 1), nullptr);
}

// The row an event hands the script is its own object: the cells write
// into the table's rows on the message thread while the script thread
// reads its events, and the script's changes to an event stay out of the
// table.
TEST (ScriptTableView, EventsCarryTheRowAsTheScriptsOwnObject)
{
    TableView f;
    auto& t = f.table();
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    ASSERT_TRUE (clickAt (t, f.cellCentre (1, 1)));
    ASSERT_TRUE (f.waitForEvents (1)) << "the click's event";
    ASSERT_TRUE (pumpUntil ([&] { return f.event (f.numEvents() - 1)["value"].getDynamicObject() != nullptr; })) << "an event with the row";
    const auto clicked = f.numEvents() - 1;
    EXPECT_EQ (f.event (clicked)["value"]["name"].toString(), "r1");
    EXPECT_NE (f.event (clicked)["value"]["level"].getDynamicObject(), f.row (1)["level"].getDynamicObject()) << "a deep copy";

    // The slider of the clicked row writes a number into the table's row.
    auto* slider = dynamic_cast<juce::Slider*> (t.getCellComponent (2, 1));
    ASSERT_NE (slider, nullptr);
    slider->setValue (7.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) f.row (1)["level"], 7.0);
    ASSERT_TRUE (f.waitForEvents (clicked + 2)) << "the slider's event";

    // The event still holds the row as it was clicked.
    EXPECT_EQ ((double) f.module.evaluate ("events[" + juce::String (clicked) + "].value.level.MaxValue"), 10.0);
    EXPECT_NE (f.event (clicked)["value"].getDynamicObject(), f.row (1).getDynamicObject());

    ASSERT_TRUE (f.module.run ("events[" + juce::String (clicked) + "].value.name = \"changed\";").wasOk());
    EXPECT_EQ (f.row (1)["name"].toString(), "r1");
}

TEST (ScriptTableView, SlidersWithoutCallbackOnDragReportOnlyAtTheRelease)
{
    TableView f ("{CallbackOnSliderDrag: false}");
    auto& t = f.table();
    EXPECT_FALSE (f.model().shouldCallbackOnSliderDrag());
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    ASSERT_TRUE (dragBy (t, f.cellCentre (2, 0), 40));
    ASSERT_TRUE (f.waitForEvents (1)) << "the release's event";
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (f.numEvents(), 1);
    EXPECT_EQ (f.event (0)["Type"].toString(), "Slider");
}

TEST (ScriptTableView, ArrowsMoveTheFocusedColumnAndSpaceIsTakenOnlyWhenAsked)
{
    for (const auto processSpace : { false, true })
    {
        TableView f (processSpace ? "{ProcessSpaceKey: true}" : "{}");
        auto& t = f.table();
        ShownOnDesktop shown (*f.cc);
        ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

        // A click on row 1's name cell: outside multi-column mode the
        // hovered cell, and so the clicked one, has column 0.
        // The press selects the row (a "Selection"), the release clicks the
        // cell (a "Click"): the keys' events are counted from once the
        // click's last one arrived, however late the script thread ran it.
        ASSERT_TRUE (clickAt (t, f.cellCentre (1, 1)));
        ASSERT_TRUE (pumpUntil ([&] { return f.model().getLastClickedCell() == std::make_pair (0, 1); })) << "the clicked cell";
        ASSERT_TRUE (pumpUntil ([&] { return f.numEvents() > 0 && f.event (f.numEvents() - 1)["Type"].toString() == "Click"; }))
            << "the click's event";
        ASSERT_TRUE (f.waitForEvents (1));

        // Right to the name, ..., the button; the last column has no focus.
        for (const auto expected : { 1, 2, 3, 4, 4 })
        {
            const auto count = f.numEvents();
            ASSERT_TRUE (pressKey (t, juce::KeyPress (juce::KeyPress::rightKey)));
            EXPECT_EQ (f.model().getLastClickedCell(), std::make_pair (expected, 1));
            ASSERT_TRUE (f.waitForEvents (count + 1)) << "a selection for " << expected;
            EXPECT_EQ (f.event (count)["Type"].toString(), "Selection");
            EXPECT_EQ ((int) f.event (count)["rowIndex"], 1);
        }

        const auto beforeLeft = f.numEvents();
        ASSERT_TRUE (pressKey (t, juce::KeyPress (juce::KeyPress::leftKey)));
        EXPECT_EQ (f.model().getLastClickedCell(), std::make_pair (3, 1));
        ASSERT_TRUE (f.waitForEvents (beforeLeft + 1));

        const auto count = f.numEvents();
        EXPECT_EQ (pressKey (t, juce::KeyPress (juce::KeyPress::spaceKey)), processSpace);

        if (processSpace)
        {
            ASSERT_TRUE (f.waitForEvents (count + 1));
            EXPECT_EQ (f.event (count)["Type"].toString(), "SpaceKey");
            EXPECT_EQ (f.event (count)["columnID"].toString(), "choice");
        }
    }
}

// Space while the clicked row is gone names no row: no event, and the key
// stays with the table's parents. A shown slider whose new cell value is a
// plain number keeps the range it has (a new one would take the column's).
TEST (ScriptTableView, SpaceWithoutAClickedRowAndAReusedSliderWithoutARange)
{
    TableView f ("{ProcessSpaceKey: true}");
    auto& t = f.table();
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    auto* slider = dynamic_cast<juce::Slider*> (t.getCellComponent (2, 0));
    ASSERT_NE (slider, nullptr);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 10.0);

    ASSERT_TRUE (clickAt (t, f.cellCentre (1, 2)));
    ASSERT_TRUE (pumpUntil ([&] { return f.model().getLastClickedCell().second == 2; })) << "the clicked row";

    ASSERT_TRUE (f.module.run ("T.setTableRowData([{name: \"x\", level: 6, choice: \"a\", go: true, skip: 0}]);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.model().getNumRows() == 1 && t.getCellComponent (2, 1) == nullptr; })) << "the reload";
    ASSERT_TRUE (pumpUntil ([&] { auto* s = dynamic_cast<juce::Slider*> (t.getCellComponent (2, 0));
                                  return s != nullptr && s->getValue() == 6.0; })) << "the new value";
    EXPECT_EQ (t.getCellComponent (2, 0), slider) << "the same slider";
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 10.0);

    ASSERT_TRUE (f.waitForEvents (1));
    ASSERT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }));
    const auto count = f.numEvents();
    const auto clickedRow = f.model().getLastClickedCell().second;
    ASSERT_TRUE (clickedRow < 0 || clickedRow >= 1) << "no clicked row among the rows: " << clickedRow;
    EXPECT_FALSE (pressKey (t, juce::KeyPress (juce::KeyPress::spaceKey)));
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (f.numEvents(), count);
}

TEST (ScriptTableView, TheHoveredRowFollowsTheMouseAndIsClearedWhenItLeaves)
{
    TableView f ("{MultiColumnMode: true}");
    auto& t = f.table();
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    moveTo (t, f.cellCentre (1, 2));
    EXPECT_EQ (f.model().getHoverCell(), std::make_pair (1, 2));
    moveTo (t, f.cellCentre (5, 0));
    EXPECT_EQ (f.model().getHoverCell(), std::make_pair (5, 0));

    // Over the header and past the rows no row is hovered.
    moveTo (t, { 20, 5 });
    EXPECT_EQ (f.model().getHoverCell().second, -1);
    moveTo (t, f.cellCentre (1, 1));
    moveTo (*f.cc, { 395, 295 });
    EXPECT_EQ (f.model().getHoverCell(), std::make_pair (0, -1));
}

// A table deleted before its model leaves it no listener (a later set-up
// prunes its repainter); a model deleted before its table leaves the table
// its plain look and no listener either.
TEST (ScriptTableView, ATableAndItsModelEachOutliveTheOther)
{
    ScriptTableListModel::Ptr model (new ScriptTableListModel (nullptr, juce::JSON::parse (R"({"MultiColumnMode": true})")));
    model->setTableColumns (juce::JSON::parse (R"([{"ID": "a", "Width": 100}, {"ID": "b", "Width": 100}])"));
    model->setRowData (juce::JSON::parse (R"([{"a": 1, "b": 2}, {"a": 3, "b": 4}])"));

    {
        juce::TableListBox gone;
        model->setup (gone);
    }

    juce::TableListBox table;
    table.setBounds (0, 0, 300, 100);
    model->setup (table);
    model->setup (table);
    EXPECT_EQ (table.getModel(), model.get());

    ShownOnDesktop shown (table);
    ASSERT_TRUE (pumpUntil ([&] { return table.isShowing(); }));
    moveTo (table, { 150, 24 + 30 });
    EXPECT_EQ (model->getHoverCell(), std::make_pair (2, 1));

    // The host closes the interface after the script let go of the model.
    table.setModel (nullptr);
    model = nullptr;
    EXPECT_EQ (dynamic_cast<ScriptTableListModel::DefaultLookAndFeel*> (&table.getLookAndFeel()), nullptr);

    moveTo (table, { 50, 24 + 10 });
    EXPECT_FALSE (pressKey (table, juce::KeyPress (juce::KeyPress::rightKey)));
}

} // namespace vantor::test
