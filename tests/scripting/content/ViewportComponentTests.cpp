// The viewport component and the table model behind a table viewport: the
// initialisation window of the table methods, the rows and their mapping
// through sorts (also with comparisons that are no ordering), the
// value-callback event list, the event objects the table callback gets,
// the undoable cell selection, the position broadcaster and the list items.

#include "frontend/threads/LockHelpers.h"
#include "scripting/content/components/controls/ScriptTableListModel.h"
#include "scripting/content/components/displays/ScriptedViewport.h"
#include "scripting/objects/ApiHelpers.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace vantor::test
{
namespace
{

using Viewport = ScriptingApi::Content::ScriptedViewport;
using EventType = ScriptTableListModel::EventType;

// Six rows of three columns ("name", "size" with a "MaxWidth" of 80, "kind").
const char* const tableInit = "var events = [];\n"
                              "const var vp = Content.addViewport(\"Table\", 0, 0);\n"
                              "const var rows = [];\n"
                              "for (i = 0; i < 6; i++) rows.push({name: \"row\" + i, size: 10 - i, kind: i % 2});\n";

const char* const tableColumns = "vp.setTableColumns([{ID: \"name\"}, {ID: \"size\", MaxWidth: 80}, {ID: \"kind\"}]);\n"
                                 "vp.setTableRowData(rows);\n";

// A module compiled with onInit (on a controller whose engine does not run).
struct ViewportFixture : public CompiledContentFixture
{
    explicit ViewportFixture (const juce::String& onInit) : CompiledContentFixture (onInit) {}

    Viewport& viewport() { return component<Viewport> ("Table"); }
};

// A module whose table callback collects the event objects in "events", on
// a controller whose script thread runs the queued callbacks.
struct RunningTable : public RunningContentFixture
{
    explicit RunningTable (const juce::String& metadata, const juce::String& extraInit = {})
        : RunningContentFixture (juce::String (tableInit) + "vp.setTableMode(" + metadata + ");\n" + tableColumns
                                 + "vp.setTableCallback(function(e) { events.push(e); });\n" + extraInit)
    {
    }

    ScriptTableListModel& model()
    {
        auto* v = dynamic_cast<Viewport*> (&module.component ("Table"));
        EXPECT_TRUE (v != nullptr && v->getTableModel() != nullptr);
        return *v->getTableModel();
    }

    int numEvents() { return (int) module.evaluate ("events.length"); }

    // Waits until the callback has seen count events, then lets the queue
    // settle so that any further event would have arrived.
    bool waitForEvents (int count)
    {
        const auto ok = pumpUntil ([&] { return numEvents() >= count && ! pool.isBusy(); });
        pumpUntil ([] { return false; }, 50);
        return ok && pumpUntil ([&] { return ! pool.isBusy(); });
    }

    juce::var event (int index) { return module.evaluate ("events[" + juce::String (index) + "]"); }

    juce::MouseEvent click()
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &dummy, &dummy, juce::Time(), {}, juce::Time(), 1, false);
    }

    juce::Component dummy;
};

struct PositionTarget
{
    juce::Array<std::pair<double, double>> received;
    JUCE_DECLARE_WEAK_REFERENCEABLE (PositionTarget)
};

} // namespace

//==============================================================================
TEST (ScriptedViewportComponent, ANewViewportIsAScrollContainerWithItsDefaults)
{
    ViewportFixture f ("const var vp = Content.addViewport(\"Table\", 5, 6);\n");
    auto& v = f.viewport();

    EXPECT_EQ (v.getObjectName().toString(), "ScriptedViewport");
    EXPECT_EQ (v.getPosition(), juce::Rectangle<int> (5, 6, 200, 100));
    EXPECT_EQ (v.getTableModel(), nullptr);
    EXPECT_EQ (v.getIndexOfId ("scrollBarThickness"), 27);
    EXPECT_EQ (v.getIndexOfId ("alignment"), 36);
    EXPECT_DOUBLE_EQ ((double) f.eval ("vp.get(\"fontSize\")"), 13.0);
    EXPECT_EQ (f.eval ("vp.get(\"fontName\")").toString(), "Arial");
    EXPECT_TRUE ((bool) f.eval ("vp.get(\"autoHide\")"));

    const auto properties = f.eval ("vp.getAllProperties()");
    ASSERT_TRUE (properties.isArray());

    for (const auto* hidden : { "macroControl", "max", "min", "isPluginParameter" })
        EXPECT_FALSE (properties.getArray()->contains (hidden)) << hidden;

    EXPECT_EQ (v.getPropertyOptions ("alignment"), ApiHelpers::getJustificationNames());
    EXPECT_EQ (v.getPropertyOptions ("fontName")[0], "Default");
    EXPECT_TRUE (v.getPropertyOptions ("x").isEmpty());
    EXPECT_EQ (v.getItemJustification(), juce::Justification (juce::Justification::centred));
    f.run ("vp.set(\"alignment\", \"topLeft\");");
    EXPECT_EQ (v.getItemJustification(), juce::Justification (juce::Justification::topLeft));
}

// Three lines with an empty middle one: three list rows, two host names.
TEST (ScriptedViewportComponent, ItemLinesAreListRowsAndTheNonEmptyOnesHostNames)
{
    ViewportFixture f ("const var vp = Content.addViewport(\"Table\", 0, 0);\nvp.set(\"items\", \"First\\n\\nThird\");\n");
    auto& v = f.viewport();

    EXPECT_EQ (v.getItemList(), juce::StringArray ({ "First", "", "Third" }));

    const auto converter = v.getHostTextConverter();
    EXPECT_TRUE (converter.active);
    EXPECT_EQ (converter.items, juce::StringArray ({ "First", "Third" }));
}

TEST (ScriptedViewportComponent, SettingAViewPositionSendsItWithTheOtherCoordinate)
{
    ViewportFixture f ("const var vp = Content.addViewport(\"Table\", 0, 0);\nvp.set(\"viewPositionY\", 0.25);\n");
    auto& v = f.viewport();
    PositionTarget target;

    v.getPositionBroadcaster().addListener (target, [] (PositionTarget& t, double x, double y) { t.received.add ({ x, y }); },
                                            false);

    f.run ("vp.set(\"viewPositionX\", 0.5);");
    ASSERT_TRUE (pumpUntil ([&] { return ! target.received.isEmpty(); }));
    EXPECT_EQ (target.received.getLast(), std::make_pair (0.5, 0.25));

    f.run ("vp.set(\"viewPositionY\", 1.0);");
    ASSERT_TRUE (pumpUntil ([&] { return target.received.size() >= 2; }));
    EXPECT_EQ (target.received.getLast(), std::make_pair (0.5, 1.0));
}

//==============================================================================
// The table methods outside onInit or before "setTableMode" report and do
// nothing; a later "setTableMode" leaves no model.
TEST (ScriptedViewportComponent, TableMethodsOutsideTheirWindowReportAndDoNothing)
{
    ScopedMisuseTexts texts;
    ViewportFixture f (juce::String (tableInit) + "vp.setTableRowData(rows);\nconst var before = vp.getOriginalRowIndex(0);\n");
    auto& v = f.viewport();

    EXPECT_EQ (v.getTableModel(), nullptr);
    EXPECT_EQ ((int) f.module.global ("before"), 0);
    EXPECT_TRUE (texts.texts().contains ("You need to call setTableMode first"));

    texts.texts().clear();
    f.run ("vp.setTableMode({});");
    EXPECT_TRUE (texts.texts().contains ("Table Metadata must be set in the onInit callback"));
    EXPECT_EQ (v.getTableModel(), nullptr);

    f.run ("vp.setTableColumns([{ID: \"name\"}]);\nvp.setTableRowData(rows);\nvp.setTableCallback(function(e) {});\n"
           "vp.setTableSortFunction(function(a, b) { return 0; });\nvp.setEventTypesForValueCallback([\"DoubleClick\"]);");
    EXPECT_EQ (v.getTableModel(), nullptr);
    EXPECT_EQ ((int) f.eval ("vp.getOriginalRowIndex(0)"), 0);
    EXPECT_EQ (texts.texts().size(), 7) << texts.texts().joinIntoString (" | ");
    EXPECT_EQ (texts.texts()[0], "Table Metadata must be set in the onInit callback");

    // A value pair without a table only stores.
    f.run ("vp.setValue([1, 2]);");
    EXPECT_TRUE (v.getValue().isArray());
}

// The second "setTableMode" of one onInit replaces the first model with the
// columns set on it; only "MultiColumnMode" installs the value hook.
TEST (ScriptedViewportComponent, TheSecondTableModeOfAnInitKeepsOnlyTheSecondModel)
{
    ViewportFixture single (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns);
    ASSERT_NE (single.viewport().getTableModel(), nullptr);
    EXPECT_FALSE (single.viewport().getTableModel()->hasValueCallbackHook());
    EXPECT_EQ (single.viewport().getTableModel()->getNumRows(), 6);

    ViewportFixture twice (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns
                           + "vp.setTableMode({MultiColumnMode: true});\n");
    auto model = twice.viewport().getTableModel();
    ASSERT_NE (model, nullptr);
    EXPECT_TRUE (model->isMultiColumn());
    EXPECT_TRUE (model->hasValueCallbackHook());
    EXPECT_EQ (model->getNumRows(), 0);
    EXPECT_TRUE (model->getCellTypes().isEmpty());

    // Rows may be replaced from any later callback.
    twice.run ("vp.setTableRowData([{name: \"a\"}, {name: \"b\"}]);");
    EXPECT_EQ (model->getNumRows(), 2);
    twice.run ("vp.setTableRowData(\"no rows\");");
    EXPECT_EQ (model->getNumRows(), 0);
}

// The columns' cell types, auto-size widths and the default event list.
TEST (ScriptTableListModel, ColumnsGiveCellTypesAndWidthsAndTheValueListStartsWithTheUserEvents)
{
    ViewportFixture f (juce::String (tableInit) + "vp.setTableMode({});\n"
                       + "vp.setTableColumns([{ID: \"a\"}, {ID: \"b\", Type: \"Slider\", MaxWidth: 80}, {ID: \"c\", Type: \"Nope\"},"
                         " {ID: \"d\", Type: \"Hidden\"}]);\n");
    auto model = f.viewport().getTableModel();
    ASSERT_NE (model, nullptr);

    EXPECT_EQ (model->getCellTypes(), juce::Array<int> ({ 0, 3, -1, 5 }));
    EXPECT_EQ (model->getColumnAutoSizeWidth (2), 80);
    EXPECT_EQ (model->getColumnAutoSizeWidth (1), 10000);
    EXPECT_EQ (model->getColumnAutoSizeWidth (9), 10000);
    EXPECT_EQ (model->getValueCallbackEventTypes(), juce::Array<int> ({ 4, 5, 6, 7 }));

    // A periodically repainted column runs the timer, whose ticks send its id.
    EXPECT_FALSE (model->isTimerRunning());
    f.module.doc ("onInit").setTextNow (juce::String (tableInit) + "vp.setTableMode({});\n"
                                        + "vp.setTableColumns([{ID: \"a\"}, {ID: \"b\", PeriodicRepaint: true}]);\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    model = f.viewport().getTableModel();
    ASSERT_NE (model, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return model->isTimerRunning(); }));

    struct Target
    {
        juce::Array<int> ids;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } target;

    model->getColumnRepaintBroadcaster().addListener (target, [] (Target& t, int id) { t.ids.add (id); }, false);
    model->timerCallback();
    EXPECT_EQ (target.ids, juce::Array<int> ({ 2 }));
}

TEST (ScriptTableListModel, TheValueEventListRefusesWhatCannotSetAValue)
{
    ViewportFixture f (juce::String (tableInit) + "vp.setTableMode({});\n");
    auto model = f.viewport().getTableModel();
    ASSERT_NE (model, nullptr);

    const struct
    {
        const char* list;
        const char* error;
        juce::Array<int> types;
    } cases[] = {
        { "[\"DoubleClick\", \"SetValue\"]", "illegal event type for value callback: SetValue", { 5 } },
        { "\"DoubleClick\"", "event type list is not an array", {} },
        { "[\"Selection\", \"Hover\", \"ReturnKey\"]", "unknown event type: Hover", { 3 } },
        { "[\"ButtonCallback\"]", "illegal event type for value callback: ButtonCallback", {} },
        { "[\"SingleClick\", \"ReturnKey\"]", "", { 4, 6 } },
    };

    for (const auto& c : cases)
    {
        const auto list = f.eval (c.list);
        const auto result = model->setEventTypesForValueCallback (list);
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.list;
        EXPECT_EQ (model->getValueCallbackEventTypes(), c.types) << c.list;
    }

    // Through the script the failure is dropped and the list kept as left.
    f.run ("vp.setEventTypesForValueCallback([\"DoubleClick\", \"Undo\"]);");
    EXPECT_EQ (model->getValueCallbackEventTypes(), juce::Array<int> ({ 5 }));
}

// Sorting by a column rearranges the displayed rows; each maps back to its
// position in the data passed, ascending and descending; rows past the end
// and objects not passed give -1.
TEST (ScriptTableListModel, SortedRowsMapBackToTheirIndexInTheDataPassed)
{
    ViewportFixture f (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns);
    auto& v = f.viewport();
    auto model = v.getTableModel();
    ASSERT_NE (model, nullptr);

    // The sizes 10 ... 5 in the data: ascending reverses them.
    for (const bool forwards : { true, false })
    {
        model->sortOrderChanged (2, forwards);
        const auto rows = model->getRowData();
        ASSERT_EQ (rows.size(), 6);

        for (int i = 0; i < 6; ++i)
        {
            const auto original = (int) f.eval ("vp.getOriginalRowIndex(" + juce::String (i) + ")");
            ASSERT_TRUE (juce::isPositiveAndBelow (original, 6));
            EXPECT_EQ (rows[i]["name"].toString(), f.eval ("rows[" + juce::String (original) + "].name").toString());
            EXPECT_EQ ((int) rows[i]["size"], forwards ? 5 + i : 10 - i);
        }
    }

    EXPECT_EQ (model->getOriginalRowIndex (6), -1);
    EXPECT_EQ (model->getOriginalRowIndex (-1), -1);

    // New rows are sorted again by the stored column and direction.
    model->sortOrderChanged (2, true);
    f.run ("vp.setTableRowData(rows);");
    EXPECT_EQ ((int) f.eval ("vp.getOriginalRowIndex(0)"), 5);
    EXPECT_EQ (model->getCellValue (0, 2).toString(), "5");
    EXPECT_EQ (model->getDrawingData().sortColumnId, 2);
}

// Ten thousand rows of mixed kinds, sorted by a comparison that answers at
// random (or with no number at all): every row stays, once.
TEST (ScriptTableListModel, AComparisonThatIsNoOrderingSortsWithoutLosingRows)
{
    ViewportFixture f (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns
                       + "const var many = [];\n"
                         "for (i = 0; i < 10000; i++) many.push({name: i % 3 == 0 ? i : (i % 3 == 1 ? \"t\" + i : [i]), size: i});\n"
                         "vp.setTableRowData(many);\n"
                         "var calls = 0;\n");
    auto model = f.viewport().getTableModel();
    ASSERT_NE (model, nullptr);

    for (const auto* function : { "function(a, b) { calls++; return Math.random() < 0.5 ? -1 : 1; }",
                                  "function(a, b) { return Math.random() < 0.5 ? \"less\" : 1; }" })
    {
        f.run (juce::String ("vp.setTableSortFunction(") + function + ");");
        model->sortOrderChanged (1, true);
        model->sortOrderChanged (1, false);

        std::set<int> sizes;
        const auto rows = model->getRowData();
        ASSERT_EQ (rows.size(), 10000);

        for (int i = 0; i < rows.size(); ++i)
            sizes.insert ((int) rows[i]["size"]);

        EXPECT_EQ ((int) sizes.size(), 10000) << function;
    }

    EXPECT_GT ((int) f.module.global ("calls"), 10000);

    // The default comparison again: numbers before nothing, in order.
    f.run ("vp.setTableSortFunction(0);");
    model->sortOrderChanged (2, true);
    EXPECT_EQ ((int) model->getCellValue (0, 2), 0);
    EXPECT_EQ ((int) model->getCellValue (9999, 2), 9999);
    EXPECT_EQ (ScriptTableListModel::defaultSort (1, "1"), 0);
    EXPECT_EQ (ScriptTableListModel::defaultSort ("a", "b"), -1);
    EXPECT_EQ (ScriptTableListModel::defaultSort (2.5, 1), 1);
}

//==============================================================================
// The event objects: a click carries the row object and the column's "ID",
// a delete key no "columnID", a background click row -1, no "columnID" and
// an empty array; rows outside the table send nothing.
TEST (ScriptTableEventsThreads, InteractionsReachTheCallbackAsEventObjects)
{
    RunningTable f ("{}");
    auto& m = f.model();

    m.cellClicked (2, 2, f.click());
    m.deleteKeyPressed (3);
    m.backgroundClicked (f.click());
    m.cellDoubleClicked (1, 3, f.click());
    ASSERT_TRUE (f.waitForEvents (4));

    auto e = f.event (0);
    EXPECT_EQ (e["Type"].toString(), "Click");
    EXPECT_EQ ((int) e["rowIndex"], 2);
    EXPECT_EQ (e["columnID"].toString(), "size");
    EXPECT_EQ (e["value"]["name"].toString(), "row2");

    e = f.event (1);
    EXPECT_EQ (e["Type"].toString(), "DeleteRow");
    EXPECT_FALSE (e.hasProperty ("columnID"));
    EXPECT_EQ (e["value"]["name"].toString(), "row3");

    e = f.event (2);
    EXPECT_EQ (e["Type"].toString(), "Selection");
    EXPECT_EQ ((int) e["rowIndex"], -1);
    EXPECT_FALSE (e.hasProperty ("columnID"));
    ASSERT_TRUE (e["value"].isArray());
    EXPECT_EQ (e["value"].size(), 0);

    EXPECT_EQ (f.event (3)["Type"].toString(), "DoubleClick");
    EXPECT_EQ (f.event (3)["columnID"].toString(), "kind");

    // Rows outside the table name no row object; the space key after a
    // background click (row -1) sends nothing, without "ProcessSpaceKey"
    // never.
    EXPECT_FALSE (m.spaceKeyPressed());
    m.cellClicked (6, 1, f.click());
    m.cellDoubleClicked (-1, 1, f.click());
    m.returnKeyPressed (99);
    m.deleteKeyPressed (-1);
    m.selectedRowsChanged (-1);
    m.sendCallback (-1, 1, true, EventType::SetValue, juce::sendNotificationAsync);
    m.sendCallback (6, 1, true, EventType::Undo, juce::sendNotificationAsync);
    ASSERT_TRUE (f.waitForEvents (4));
    EXPECT_EQ (f.numEvents(), 4);
    EXPECT_EQ (m.getOriginalRowIndex (6), -1);
}

TEST (ScriptTableEventsThreads, TheSpaceKeySendsTheLastClickedRowOnlyWhileThatIsARow)
{
    RunningTable f ("{ProcessSpaceKey: true}");
    auto& m = f.model();

    m.cellClicked (3, 1, f.click());
    EXPECT_TRUE (m.spaceKeyPressed());
    ASSERT_TRUE (f.waitForEvents (2));
    EXPECT_EQ (f.event (1)["Type"].toString(), "SpaceKey");
    EXPECT_EQ ((int) f.event (1)["rowIndex"], 3);
    EXPECT_EQ (f.event (1)["columnID"].toString(), "name");

    m.backgroundClicked (f.click());
    m.selectedRowsChanged (-1);
    EXPECT_FALSE (m.spaceKeyPressed());

    // Fewer rows than the clicked one: nothing either.
    m.cellClicked (5, 1, f.click());
    ASSERT_TRUE (f.module.run ("vp.setTableRowData([{name: 1}]);").wasOk());
    EXPECT_FALSE (m.spaceKeyPressed());
    ASSERT_TRUE (f.waitForEvents (4));
    EXPECT_EQ (f.numEvents(), 4);
}

TEST (ScriptTableEventsThreads, MultiColumnModeDeliversOnlyTheLastOfQuickClicks)
{
    for (const bool multiColumn : { false, true })
    {
        RunningTable f (multiColumn ? "{MultiColumnMode: true}" : "{}");
        auto& m = f.model();

        m.cellClicked (0, 1, f.click());
        m.cellClicked (1, 1, f.click());
        m.cellClicked (4, 1, f.click());

        ASSERT_TRUE (f.waitForEvents (multiColumn ? 1 : 3));
        ASSERT_EQ (f.numEvents(), multiColumn ? 1 : 3) << multiColumn;
        EXPECT_EQ ((int) f.event (f.numEvents() - 1)["rowIndex"], 4);
        EXPECT_EQ (f.event (f.numEvents() - 1)["Type"].toString(), "Click");

        // In multi-column mode the click set the value through the hook; the
        // selection it makes is the clicked cell and sends nothing more.
        if (multiColumn)
        {
            const auto value = f.module.component ("Table").getValue();
            ASSERT_TRUE (value.isArray());
            EXPECT_EQ ((int) value[0], 0);
            EXPECT_EQ ((int) value[1], 4);
        }
    }
}

// setValue([2, 5]) with the undo manager: one "SetValue" for row 5 and the
// third column; undo an "Undo" for the previous cell, or nothing when the
// previous value was no array; redo the "SetValue" again. A number only
// stores, and a "SetValue" for the last recorded cell is dropped.
TEST (ScriptTableEventsThreads, ACellSelectionFromTheScriptIsUndoable)
{
    RunningTable f ("{}", "vp.set(\"useUndoManager\", true);\n");
    auto* undo = f.mc.getControlUndoManager();
    undo->clearUndoHistory();
    undo->beginNewTransaction();

    // From the value 0: undo sends nothing.
    ASSERT_TRUE (f.module.run ("vp.setValue([0, 1]);").wasOk());
    ASSERT_TRUE (f.waitForEvents (1));
    EXPECT_EQ (f.event (0)["Type"].toString(), "SetValue");
    EXPECT_EQ ((int) f.event (0)["rowIndex"], 1);
    EXPECT_EQ (f.event (0)["columnID"].toString(), "name");
    EXPECT_TRUE (undo->undo());
    f.waitForEvents (1);
    EXPECT_EQ (f.numEvents(), 1);

    undo->beginNewTransaction();
    ASSERT_TRUE (f.module.run ("vp.setValue([2, 5]);").wasOk());
    ASSERT_TRUE (f.waitForEvents (2));
    ASSERT_EQ (f.numEvents(), 2);
    EXPECT_EQ (f.event (1)["Type"].toString(), "SetValue");
    EXPECT_EQ ((int) f.event (1)["rowIndex"], 5);
    EXPECT_EQ (f.event (1)["columnID"].toString(), "kind");
    EXPECT_EQ (f.event (1)["value"]["name"].toString(), "row5");

    // Undo: the previous cell [0, 1]; redo: [2, 5] again.
    undo->beginNewTransaction();
    EXPECT_TRUE (undo->undo());
    ASSERT_TRUE (f.waitForEvents (3));
    EXPECT_EQ (f.event (2)["Type"].toString(), "Undo");
    EXPECT_EQ ((int) f.event (2)["rowIndex"], 1);
    EXPECT_EQ (f.event (2)["columnID"].toString(), "name");

    EXPECT_TRUE (undo->redo());
    ASSERT_TRUE (f.waitForEvents (4));
    EXPECT_EQ (f.event (3)["Type"].toString(), "SetValue");
    EXPECT_EQ ((int) f.event (3)["rowIndex"], 5);
    EXPECT_EQ (f.event (3)["columnID"].toString(), "kind");

    // The same cell again is dropped; a number only stores.
    f.model().sendCallback (5, 3, true, EventType::SetValue, juce::sendNotificationAsync);
    ASSERT_TRUE (f.module.run ("vp.setValue(3);").wasOk());
    f.waitForEvents (4);
    EXPECT_EQ (f.numEvents(), 4);
    EXPECT_EQ ((int) f.module.component ("Table").getValue(), 3);
}

} // namespace vantor::test

namespace vantor::test
{

// A sort function that sets its own table's rows, or its own sort function,
// gets a script error (on the console, with its line) and changes nothing;
// the sort goes on with the later comparisons. The sort runs on a thread
// of its own so that a sort that never ends fails the test instead of
// holding it.
TEST (ScriptTableEventsThreads, ASortFunctionThatChangesItsTableReportsInsteadOfWaiting)
{
    for (const auto* body : { "vp.setTableRowData([{name: 1}]);", "vp.setTableSortFunction(0);" })
    {
        auto f = std::make_unique<ViewportFixture> (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns
                                                    + "var sorted = 0;\n");
        f->run (juce::String ("vp.setTableSortFunction(function(a, b) {\n  if (sorted++ == 0)\n    ") + body
               + "\n  return a - b;\n});");
        auto model = f->viewport().getTableModel();
        ASSERT_NE (model, nullptr);

        auto done = std::make_shared<std::atomic<bool>> (false);
        std::thread sorter ([model, done] { model->sortOrderChanged (2, true); *done = true; });

        if (! pumpUntil ([&] { return done->load(); }, 10000))
        {
            // The sorter cannot be stopped: it keeps what it uses.
            sorter.detach();
            f.release();
            FAIL() << "the sort through " << body << " did not end within 10 s";
        }

        sorter.join();

        // The console names the place in the script.
        EXPECT_TRUE (pumpUntil ([&] {
            const auto console = f->mc.getConsoleHandler().getConsoleData().getAllContent();
            return console.contains ("A sort function cannot change the rows or the sort function of a table")
                   && console.contains ("Line 3");
        }, 5000)) << body << ": " << f->mc.getConsoleHandler().getConsoleData().getAllContent();

        // The six rows passed stay (the refused comparison counted as
        // equal); the sort function stays and orders the next sort.
        EXPECT_EQ (model->getRowData().size(), 6) << body;
        model->sortOrderChanged (2, false);
        const auto rows = model->getRowData();
        ASSERT_EQ (rows.size(), 6) << body;

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ ((int) rows[i]["size"], 10 - i) << body;

        EXPECT_GT ((int) f->module.global ("sorted"), 5) << body;
    }
}


// A thread that holds the script lock and sets the rows while another
// thread's sort waits for that lock to call the sort function: both end,
// and the rows set win over the sort of the older ones.
TEST (ScriptTableEventsThreads, RowsSetUnderTheScriptLockDoNotWaitForASortThatWaitsForIt)
{
    auto f = std::make_unique<ViewportFixture> (juce::String (tableInit) + "vp.setTableMode({});\n" + tableColumns
                                                + "vp.setTableSortFunction(function(a, b) { return a - b; });\n");
    auto model = f->viewport().getTableModel();
    ASSERT_NE (model, nullptr);
    auto* mc = static_cast<MainController*> (&f->mc);

    auto sorterDone = std::make_shared<std::atomic<bool>> (false);
    auto scripterDone = std::make_shared<std::atomic<bool>> (false);
    auto lockHeld = std::make_shared<std::atomic<bool>> (false);
    auto sorterStarted = std::make_shared<std::atomic<bool>> (false);

    std::thread scripter ([mc, model, scripterDone, lockHeld, sorterStarted]
    {
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock);
        *lockHeld = sl.holdsLock();

        // Gives the sorter time to reach the script lock.
        while (! sorterStarted->load())
            juce::Thread::sleep (1);

        juce::Thread::sleep (200);
        model->setRowData (juce::JSON::parse ("[{\"size\": 3}, {\"size\": 1}, {\"size\": 2}]"));
        *scripterDone = true;
    });

    std::thread sorter ([model, sorterDone, lockHeld, sorterStarted]
    {
        while (! lockHeld->load())
            juce::Thread::sleep (1);

        *sorterStarted = true;
        model->sortOrderChanged (2, true);
        *sorterDone = true;
    });

    if (! pumpUntil ([&] { return sorterDone->load() && scripterDone->load(); }, 10000))
    {
        // Neither can be stopped: they keep what they use.
        sorter.detach();
        scripter.detach();
        f.release();
        FAIL() << "sorter ended: " << sorterDone->load() << ", rows set: " << scripterDone->load() << " within 10 s";
    }

    sorter.join();
    scripter.join();
    const auto rows = model->getRowData();
    ASSERT_EQ (rows.size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) rows[i]["size"], i + 1);
}

} // namespace vantor::test
