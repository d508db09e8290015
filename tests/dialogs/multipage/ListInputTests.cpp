// The table and tag-list elements: columns and rows from their texts, the
// filter and event callbacks of the host driven by mouse and key events,
// the stored values, and a dark page of both compared with tests/ui/data.

#include "dialogs/multipage/inputs/ListInputs.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/interface/ComponentHelpers.h"

namespace vantor::multipage::test
{
namespace
{

using factory::Table;
using factory::TagList;

// A table or tag list of a description, laid out in a parent of the width.
template <typename Element>
struct Placed
{
    Placed (ElementFixture& f, const juce::String& descriptionJson, int width = 400)
        : description (json (descriptionJson))
    {
        auto made = f.create (description, width);
        element.reset (dynamic_cast<Element*> (made.get()));
        EXPECT_NE (element, nullptr) << descriptionJson;

        if (element == nullptr)
            return;

        made.release();
        parent.setSize (width, 400);
        parent.addAndMakeVisible (*element);
        element->setBounds (0, 0, width, 250);
        element->resized(); // as the page's layout does (its size was set already)
        element->refreshFromState();
    }

    ~Placed()
    {
        if (element != nullptr)
            parent.removeChildComponent (element.get());
    }

    Element* operator->() const { return element.get(); }

    juce::var description;
    juce::Component parent;
    std::unique_ptr<Element> element;
};

// What the host's "onTable" callback got, one line per call:
// "<ID> <eventType> row=<row> originalRow=<originalRow> column=<column>".
struct EventRecorder
{
    explicit EventRecorder (State& s)
    {
        s.setCustomCallback ("onTable", [this] (const juce::var::NativeFunctionArgs& a)
        {
            const auto e = a.numArguments > 1 ? a.arguments[1] : juce::var();
            lines.add (a.arguments[0].toString() + " " + e["eventType"].toString() + " row=" + e["row"].toString()
                       + " originalRow=" + e["originalRow"].toString() + " column=" + e["column"].toString());
            return juce::var();
        });
    }

    juce::String take()
    {
        auto text = lines.joinIntoString ("; ");
        lines.clear();
        return text;
    }

    juce::StringArray lines;
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> position, int clicks = 1,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             position.toFloat(), now, clicks, false);
}

// A press and release on the cell of the column (from 1) and row.
Table::CellComponent* cellOf (Table& t, int columnId, int row)
{
    return dynamic_cast<Table::CellComponent*> (t.getTable().getCellComponent (columnId, row));
}

void clickCell (Table& t, int columnId, int row, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto* cell = cellOf (t, columnId, row);
    ASSERT_NE (cell, nullptr) << "no cell at " << columnId << ", " << row;
    cell->mouseDown (mouseEvent (*cell, { 2, 2 }, 1, mods));
    cell->mouseUp (mouseEvent (*cell, { 2, 2 }, 1, mods));
}

void doubleClickCell (Table& t, int columnId, int row)
{
    clickCell (t, columnId, row);
    auto* cell = cellOf (t, columnId, row);
    ASSERT_NE (cell, nullptr);
    cell->mouseDoubleClick (mouseEvent (*cell, { 2, 2 }, 2));
}

// A click on the list box below its rows.
void clickBackground (Table& t)
{
    auto& box = t.getTable();
    const juce::Point<int> below (10, box.getHeight() - 5);
    box.mouseDown (mouseEvent (box, below));
    box.mouseUp (mouseEvent (box, below));
}

juce::var stored (ElementFixture& f, const char* id)
{
    return f.global()[id];
}

const char* const threeRows = R"("Columns": "name: Name\nname: Size", "Items": "alpha | 1\nbeta | 2\ngamma | 3")";

} // namespace

//==============================================================================
TEST (MultipageTable, ColumnLinesGiveNamesWidthsAndLimits)
{
    struct Case { const char* line; const char* name; int width, minWidth, maxWidth; };

    const Case cases[] = {
        { "name: First; width: 50%", "First", 200, 30, -1 },
        { "name: 'Second'; min-width: 5; max-width: 2000", "Second", 100, 5, 1000 },
        { "", "", 100, 30, -1 },
        { "width: 3", "", 10, 30, -1 },
        { "width", "", 10, 30, -1 },
        { "min-width: -5", "", 100, 0, -1 },
        { "max-width: -7", "", 100, 30, -1 },
        { "max-width: 5000%", "", 100, 30, 1000 },
        { "width: 25%; width: 300", "", 300, 30, -1 },
        { "name: \"a; b\"; width: 99999999999999", "a; b", 1000, 30, -1 },
        { " name :  spaced ; unknown: 4", "spaced", 100, 30, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto info = Table::parseColumn (c.line, 400);
        EXPECT_EQ (info.name, c.name);
        EXPECT_EQ (info.width, c.width);
        EXPECT_EQ (info.minWidth, c.minWidth);
        EXPECT_EQ (info.maxWidth, c.maxWidth);
    }

    EXPECT_EQ (Table::splitLines ("a\r\nb\rc\n").joinIntoString ("|"), "a|b|c|");
    EXPECT_EQ (Table::splitLines ("").size(), 0);
}

TEST (MultipageTable, TheHeaderStretchesItsColumnsToTheListBoxLessTheScrollBar)
{
    ElementFixture f;

    for (auto finalBreak : { false, true })
    {
        SCOPED_TRACE (finalBreak ? "with a final line break" : "two lines");
        juce::String columns ("name: First; width: 50%\\nname: 'Second'; min-width: 5; max-width: 2000");

        if (finalBreak)
            columns << "\\n";

        Placed<Table> t (f, R"({"Type": "Table", "ID": "t", "Columns": ")" + columns + "\"}");
        ASSERT_NE (t.element, nullptr);
        ASSERT_EQ (t->getTable().getWidth(), 400);

        auto& header = t->getTable().getHeader();
        ASSERT_EQ (header.getNumColumns (true), finalBreak ? 3 : 2);
        EXPECT_EQ (header.getColumnName (1), "First");
        EXPECT_EQ (header.getColumnName (2), "Second");
        EXPECT_EQ (header.getColumnIdOfIndex (1, true), 2);
        // Stretched to 400 less the scroll bar; JUCE's stretch rounds each
        // column down on its own, so the columns may come a pixel short.
        EXPECT_GE (header.getTotalWidth(), 386);
        EXPECT_LE (header.getTotalWidth(), 387);

        if (finalBreak)
            EXPECT_EQ (header.getColumnName (3), "");
        else
        {
            EXPECT_GE (header.getColumnWidth (1), 200);
            EXPECT_GE (header.getColumnWidth (2), 100);
        }

        // The description got its default mode; the list box took the id.
        EXPECT_EQ (t.description["ValueMode"].toString(), "Row");
        EXPECT_EQ (t->getTable().getProperties()["id"].toString(), "t");
    }
}

TEST (MultipageTable, AFileCannotAskForMoreColumnsThanTheHeaderLays)
{
    // The list box lays every column of every visible row, each at a cost
    // that grows with the column count: lines beyond the limit make no
    // column (the first ones stay, in order).
    ElementFixture f;

    for (const int lines : { Table::maxColumns, Table::maxColumns + 1, 20000 })
    {
        juce::StringArray text;

        for (int i = 0; i < lines; ++i)
            text.add ("name: c" + juce::String (i) + "; min-width: 0; width: 10");

        Placed<Table> t (f, R"({"Type": "Table", "ID": "t", "Items": "a | b\nc | d", "Columns": )"
                                + juce::JSON::toString (text.joinIntoString ("\n")) + "}");
        ASSERT_NE (t.element, nullptr);

        auto& header = t->getTable().getHeader();
        ASSERT_EQ (header.getNumColumns (false), Table::maxColumns) << lines;
        EXPECT_EQ (header.getColumnName (1), "c0");
        EXPECT_EQ (header.getColumnName (Table::maxColumns), "c" + juce::String (Table::maxColumns - 1));
        EXPECT_EQ (t->getCellText (2, 1), "d");
    }
}

TEST (MultipageTable, RowsComeFromTextLinesOrArraysAndMissingCellsAreEmpty)
{
    const auto fromText = Table::parseItems ("a | b\n\"x|y\" | z\n");
    EXPECT_EQ (juce::JSON::toString (juce::var (fromText), true), R"([["a", "b"], ["\"x|y\"", "z"], []])");

    ElementFixture f;
    Placed<Table> t (f, R"({"Type": "Table", "ID": "t", "Columns": "name: A\nname: B",
                            "Items": [["a1"], "plain", {"x": 1}, ["d1", 4.5]]})");
    ASSERT_NE (t.element, nullptr);
    EXPECT_EQ (t->getNumRows(), 4);

    struct Cell { int column, row; const char* text; };

    for (const auto& c : { Cell { 1, 0, "a1" }, Cell { 2, 0, "" }, Cell { 1, 1, "" }, Cell { 1, 2, "" },
                           Cell { 2, 3, "4.5" }, Cell { 1, 4, "" }, Cell { 0, 0, "" }, Cell { 1, -1, "" } })
        EXPECT_EQ (t->getCellText (c.column, c.row), c.text) << c.column << ", " << c.row;

    // The visible cells show the same texts and know their edges.
    auto* cell = cellOf (*t.element, 2, 3);
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getText(), "4.5");
    EXPECT_EQ (cell->getColumnIndex(), 1);
    EXPECT_FALSE ((bool) cell->getProperties()["first-child"]);
    EXPECT_TRUE ((bool) cell->getProperties()["last-child"]);
    EXPECT_EQ (cell->getProperties()["custom-type"].toString(), "td");

    // With a help button too, the list box carries the element's id.
    Placed<Table> helped (f, R"({"Type": "Table", "ID": "h", "Help": "Pick one", "Columns": "name: A", "Items": "a"})");
    ASSERT_NE (helped.element, nullptr);
    ASSERT_NE (helped->getHelpButton(), nullptr);
    EXPECT_EQ (helped->getTable().getProperties()["id"].toString(), "h");
}

TEST (MultipageTable, LongLinesAndCellsAreSplitInLinearWork)
{
   #if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
   #endif
    // A text from a file may hold one line of any length: splitting it
    // copies each part once, instead of growing a text one character at a
    // time (a heap call and a copy of all before it per character).
    const juce::String longCell = juce::String::repeatedString ("x", 100000);
    const auto itemsText = longCell + " | \"" + longCell + "|\"\n" + longCell;
    const auto columnLine = "name: '" + longCell + "'; width: 40";

    struct Case { const char* what; std::function<void()> run; };

    for (const auto& c : { Case { "rows", [&] {
                               const auto rows = Table::parseItems (itemsText);
                               ASSERT_EQ (rows.size(), 2);
                               EXPECT_EQ (rows[0][0].toString(), longCell);
                               EXPECT_EQ (rows[0][1].toString(), "\"" + longCell + "|\"");
                               EXPECT_EQ (rows[1][0].toString(), longCell); } },
                           Case { "lines", [&] {
                               const auto lines = Table::splitLines (longCell + "\r\n" + longCell);
                               ASSERT_EQ (lines.size(), 2);
                               EXPECT_EQ (lines[1], longCell); } },
                           Case { "column", [&] {
                               const auto info = Table::parseColumn (columnLine, 400);
                               EXPECT_EQ (info.name, longCell);
                               EXPECT_EQ (info.width, 40); } } })
    {
        const auto before = vantor::test::getHeapOperationCount();
        {
            vantor::test::ScopedCounting counting;
            c.run();
        }
        EXPECT_LT (vantor::test::getHeapOperationCount() - before, 2000) << c.what;
    }
}

TEST (MultipageTable, AFilterNarrowsTheRowsAndEventsReportBothRowNumbers)
{
    ElementFixture f;
    EventRecorder recorder (*f.state);
    juce::Array<int> filterCalls;

    f.state->setCustomCallback ("keep", [&filterCalls] (const juce::var::NativeFunctionArgs& a)
    {
        filterCalls.add ((int) a.arguments[0]);
        return juce::var ((int) a.arguments[0] != 1);
    });

    Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::onTable}",
                                          "FilterFunction": "{BIND::keep}", )") + threeRows + "}");
    ASSERT_NE (t.element, nullptr);
    EXPECT_EQ (filterCalls, juce::Array<int> ({ 0, 1, 2 }));
    ASSERT_EQ (t->getNumRows(), 2);
    EXPECT_EQ (t->getCellText (1, 1), "gamma");

    doubleClickCell (*t.element, 1, 1);
    EXPECT_EQ (recorder.take(), "t select row=1 originalRow=2 column=-1; t dblclick row=1 originalRow=2 column=0");
    EXPECT_EQ (stored (f, "t"), juce::var (1));

    // The stored row is undoable.
    f.dialog.getUndoManager().undo();
    EXPECT_TRUE (stored (f, "t").isVoid());

    // A rebuild selects the row of the last event again, where the new
    // filter result has it (and says so).
    f.state->setCustomCallback ("keep", [] (const juce::var::NativeFunctionArgs&) { return juce::var (true); });
    t->refreshFromState();
    EXPECT_EQ (t->getTable().getSelectedRow(), 2);
    EXPECT_EQ (recorder.take(), "t select row=2 originalRow=2 column=-1");

    // A filter that no longer keeps that row selects nothing.
    f.state->setCustomCallback ("keep", [] (const juce::var::NativeFunctionArgs& a) { return juce::var ((int) a.arguments[0] == 0); });
    t->refreshFromState();
    EXPECT_EQ (t->getNumRows(), 1);
    EXPECT_EQ (t->getTable().getNumSelectedRows(), 0);
}

TEST (MultipageTable, FilterNamesThatBindNothingKeepEveryRow)
{
    ElementFixture f;
    EventRecorder recorder (*f.state);
    LogCollector log (*f.state);

    for (const char* filter : { "{BIND::nobody}", "keep", "" })
    {
        SCOPED_TRACE (filter);
        Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::onTable}", "FilterFunction": ")")
                                + filter + "\", " + threeRows + "}");
        ASSERT_NE (t.element, nullptr);
        EXPECT_EQ (t->getNumRows(), 3);

        doubleClickCell (*t.element, 2, 2);
        EXPECT_EQ (recorder.take(), "t select row=2 originalRow=2 column=-1; t dblclick row=2 originalRow=2 column=1");
    }

    // An event callback the state does not know leaves only the state's line.
    vantor::test::pumpFor (20);
    log.texts.clear();
    Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "u", "Code": "{BIND::unknown}", )") + threeRows + "}");
    ASSERT_NE (t.element, nullptr);
    t->returnKeyPressed (0);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! log.texts.isEmpty(); }, 5000)) << "waited for the log line";
    vantor::test::pumpFor (20);

    juce::StringArray others;
    for (auto& line : log.texts)
        if (! line.startsWith ("state.u = "))
            others.add (line);

    ASSERT_EQ (others.size(), 1) << others.joinIntoString ("|");
    EXPECT_TRUE (others[0].startsWith ("Firing custom callback: unknown")) << others[0];
    EXPECT_TRUE (recorder.lines.isEmpty());
}

TEST (MultipageTable, ClicksSelectionsKeysAndTheBackgroundBecomeEvents)
{
    for (auto selectOnClick : { false, true })
    {
        SCOPED_TRACE (selectOnClick ? "SelectOnClick" : "plain");
        ElementFixture f;
        EventRecorder recorder (*f.state);
        Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::onTable}", "SelectOnClick": )")
                                + (selectOnClick ? "true" : "false") + ", " + threeRows + "}");
        ASSERT_NE (t.element, nullptr);

        // Nothing selected: the background reports nothing.
        clickBackground (*t.element);
        EXPECT_EQ (recorder.take(), "");

        // A press on a cell selects its row.
        clickCell (*t.element, 2, 1);
        EXPECT_EQ (recorder.take(), "t select row=1 originalRow=1 column=-1");
        EXPECT_EQ (stored (f, "t"), selectOnClick ? juce::var (1) : juce::var());

        // The list box's own click on a row (outside its cells).
        t->cellClicked (0, 1, mouseEvent (t->getTable(), { 1, 40 }));
        EXPECT_EQ (recorder.take(), "t click row=0 originalRow=0 column=1");
        EXPECT_EQ (stored (f, "t"), selectOnClick ? juce::var (0) : juce::var());

        // Return on the selected row stores it either way.
        EXPECT_TRUE (t->getTable().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (recorder.take(), "t keydown row=1 originalRow=1 column=-1");
        EXPECT_EQ (stored (f, "t"), juce::var (1));

        // The background deselects and reports "select" without a row.
        clickBackground (*t.element);
        EXPECT_EQ (recorder.take(), "t select row=-1 originalRow=-1 column=-1");
        EXPECT_EQ (stored (f, "t"), selectOnClick ? juce::var (-1) : juce::var (1));
        EXPECT_EQ (t->getLastRowIndex(), -1);
    }
}

TEST (MultipageTable, OnlyTheThreeValueModesStoreOrCall)
{
    for (const char* mode : { "Row", "Grid", "FirstColumnText", "row", "Cell" })
    {
        SCOPED_TRACE (mode);
        ElementFixture f;
        EventRecorder recorder (*f.state);
        Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::onTable}", "ValueMode": ")")
                                + mode + "\", " + threeRows + "}");
        ASSERT_NE (t.element, nullptr);

        doubleClickCell (*t.element, 1, 2);
        const bool works = juce::StringArray { "Row", "Grid", "FirstColumnText" }.contains (mode);
        EXPECT_EQ (recorder.take(), works ? "t select row=2 originalRow=2 column=-1; t dblclick row=2 originalRow=2 column=0" : "");
        EXPECT_EQ (stored (f, "t"), works ? juce::var (2) : juce::var());
        EXPECT_EQ (t->getTable().getSelectedRow(), 2) << "the list box selects either way";
    }
}

TEST (MultipageTable, MultilineTablesExtendTheSelectionWithModifiers)
{
    ElementFixture f;
    Placed<Table> t (f, juce::String (R"({"Type": "Table", "ID": "t", "Multiline": true, )") + threeRows + "}");
    ASSERT_NE (t.element, nullptr);

    clickCell (*t.element, 1, 0);
    clickCell (*t.element, 1, 2, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (t->getTable().getNumSelectedRows(), 3);

    Placed<Table> single (f, juce::String (R"({"Type": "Table", "ID": "s", )") + threeRows + "}");
    ASSERT_NE (single.element, nullptr);
    clickCell (*single.element, 1, 0);
    clickCell (*single.element, 1, 2, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (single->getTable().getNumSelectedRows(), 1);
}

TEST (MultipageTable, AHostCallbackMayDeleteTheTable)
{
    ElementFixture f;

    // The event callback deletes the element it was called from (Return).
    {
        auto t = std::make_unique<Placed<Table>> (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::gone}", )") + threeRows + "}");
        ASSERT_NE (t->element, nullptr);
        t->element->getTable().selectRow (0, true);

        int calls = 0;
        f.state->setCustomCallback ("gone", [&] (const juce::var::NativeFunctionArgs&)
        {
            ++calls;
            t->parent.removeChildComponent (t->element.get());
            t->element.reset();
            return juce::var();
        });

        auto& box = t->element->getTable();
        EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (t->element, nullptr);
        EXPECT_EQ (stored (f, "t"), juce::var (0));
    }

    // A listener of the state's log deletes it while the row is stored
    // (the log delivers on the message thread at once): the event ends
    // there, its callback is not called on a table that is gone.
    {
        struct Deleter
        {
            std::function<void (const juce::String&)> onMessage;
            JUCE_DECLARE_WEAK_REFERENCEABLE (Deleter)
        };

        auto t = std::make_unique<Placed<Table>> (f, juce::String (R"({"Type": "Table", "ID": "v", "Code": "{BIND::late}", )") + threeRows + "}");
        ASSERT_NE (t->element, nullptr);
        t->element->getTable().selectRow (1, true);

        int calls = 0;
        f.state->setCustomCallback ("late", [&] (const juce::var::NativeFunctionArgs&) { ++calls; return juce::var(); });

        Deleter deleter { [&] (const juce::String& text)
        {
            if (text.startsWith ("state.v =") && t->element != nullptr)
            {
                t->parent.removeChildComponent (t->element.get());
                t->element.reset();
            }
        } };
        f.state->getEventLog().addListener (deleter, [] (Deleter& d, MessageType, juce::String text) { d.onMessage (text); }, false);

        EXPECT_TRUE (t->element->getTable().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (t->element, nullptr);
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (stored (f, "v"), juce::var (1));

        // A tag list's click alike.
        auto tags = std::make_unique<Placed<TagList>> (f, R"({"Type": "TagList", "ID": "tags", "Items": ["a", "b"], "Code": "{BIND::late}"})");
        ASSERT_NE (tags->element, nullptr);
        deleter.onMessage = [&] (const juce::String& text)
        {
            if (text.startsWith ("state.tags =") && tags->element != nullptr)
            {
                tags->parent.removeChildComponent (tags->element.get());
                tags->element.reset();
            }
        };

        tags->element->getButtons()[1]->triggerClick();
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return tags->element == nullptr; }, 5000)) << "waited for the click";
        vantor::test::pumpUntil ([] { return false; }, 50);
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (juce::JSON::toString (stored (f, "tags"), true), R"(["b"])");
        f.state->getEventLog().removeListener (deleter);
    }

    // The filter deletes it in the middle of a rebuild.
    {
        auto t = std::make_unique<Placed<Table>> (f, juce::String (R"({"Type": "Table", "ID": "u", "FilterFunction": "{BIND::drop}", )") + threeRows + "}");
        ASSERT_NE (t->element, nullptr);

        int calls = 0;
        f.state->setCustomCallback ("drop", [&] (const juce::var::NativeFunctionArgs&)
        {
            if (++calls == 2)
            {
                t->parent.removeChildComponent (t->element.get());
                t->element.reset();
            }

            return juce::var (true);
        });

        t->element->refreshFromState();
        EXPECT_EQ (calls, 2);
        EXPECT_EQ (t->element, nullptr);
    }
}

// The "select" callback deletes the table while the list box selects (a
// press on a cell, the down key): JUCE's selection goes on with its list
// box after the callback (its accessibility notice), so the list box lives
// on, hidden and detached, until the message loop frees it; the release of
// the press that follows reaches nothing of the table.
TEST (MultipageTable, ASelectCallbackMayDeleteTheTableWhileTheListBoxSelects)
{
    ElementFixture f;

    for (const bool byKey : { false, true })
    {
        SCOPED_TRACE (byKey ? "the down key" : "a press on a cell");
        auto t = std::make_unique<Placed<Table>> (f, juce::String (R"({"Type": "Table", "ID": "t", "Code": "{BIND::gone}", )") + threeRows + "}");
        ASSERT_NE (t->element, nullptr);

        juce::Component::SafePointer<juce::Component> box (&t->element->getTable());
        juce::Component::SafePointer<juce::Component> cell (cellOf (*t->element, 1, 1));
        ASSERT_NE (cell, nullptr);

        juce::StringArray calls;
        f.state->setCustomCallback ("gone", [&] (const juce::var::NativeFunctionArgs& a)
        {
            calls.add (a.arguments[1]["eventType"].toString() + " " + a.arguments[1]["row"].toString());
            t->parent.removeChildComponent (t->element.get());
            t->element.reset();
            return juce::var();
        });

        if (byKey)
        {
            EXPECT_TRUE (t->element->getTable().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        }
        else
        {
            cell->mouseDown (mouseEvent (*cell, { 2, 2 }));

            // The press's release goes where the press went, as JUCE sends it.
            if (cell != nullptr)
                cell->mouseUp (mouseEvent (*cell, { 2, 2 }));
        }

        EXPECT_EQ (calls.joinIntoString ("|"), byKey ? "select 0" : "select 1");
        EXPECT_EQ (t->element, nullptr);

        if (box != nullptr)
        {
            EXPECT_FALSE (box->isVisible());
            EXPECT_EQ (box->getParentComponent(), nullptr);
        }

        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return box == nullptr; }, 5000)) << "waited for the list box to be freed";
        f.state->setCustomCallback ("gone", nullptr);
    }
}

//==============================================================================
TEST (MultipageTagList, ButtonsFollowTheStoredArrayAndClicksStoreTheTextsThatAreOn)
{
    ElementFixture f;
    f.global().getDynamicObject()->setProperty ("tags", juce::Array<juce::var> { "b" });
    juce::StringArray changes;
    f.state->setCustomCallback ("onTags", [&changes] (const juce::var::NativeFunctionArgs& a)
    {
        changes.add (juce::JSON::toString (a.arguments[1], true));
        return juce::var();
    });

    Placed<TagList> tags (f, R"({"Type": "TagList", "ID": "tags", "Items": ["a", "b", "c"], "Code": "{BIND::onTags}"})");
    ASSERT_NE (tags.element, nullptr);

    auto onStates = [&tags]
    {
        juce::String s;
        for (auto* b : tags->getButtons())
            s << b->getButtonText() << (b->getToggleState() ? "+" : "-");
        return s;
    };

    EXPECT_EQ (onStates(), "a-b+c-");
    for (auto* b : tags->getButtons())
    {
        const auto classes = simple_css::FlexboxComponent::getClassSelectors (*b);
        ASSERT_EQ (classes.size(), 1u);
        EXPECT_EQ (classes[0].name, "tag-button");
    }

    tags->getButtons()[2]->triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! changes.isEmpty(); }, 5000)) << "waited for the click";
    EXPECT_EQ (juce::JSON::toString (stored (f, "tags"), true), R"(["b", "c"])");
    EXPECT_EQ (changes.joinIntoString ("|"), R"(["b", "c"])");
    EXPECT_EQ (onStates(), "a-b+c+");

    // A stored text is no array: every button is off; items may be lines.
    f.global().getDynamicObject()->setProperty ("tags", "b");
    tags.description.getDynamicObject()->setProperty ("Items", " a \n\n'b'\nc");
    tags->refreshFromState();
    EXPECT_EQ (onStates(), "a-b-c-");
}

TEST (MultipageTagList, StoredEntriesOfAnyTypeTurnOnTheTagTheyReadAsInLinearWork)
{
    ElementFixture f;

    // An entry turns a tag on when it reads as the tag's text: numbers and
    // booleans too; an object, an empty array or a missing tag turn none on.
    f.global().getDynamicObject()->setProperty ("tags", juce::JSON::parse (R"([2.5, true, "b", {}, [], "gone"])"));
    Placed<TagList> tags (f, R"({"Type": "TagList", "ID": "tags", "Items": ["1", "b", "2.5", "c", "[]"]})");
    ASSERT_NE (tags.element, nullptr);

    auto onStates = [&tags]
    {
        juce::String s;
        for (auto* b : tags->getButtons())
            s << b->getButtonText() << (b->getToggleState() ? "+" : "-");
        return s;
    };
    EXPECT_EQ (onStates(), "1+b+2.5+c-[]-");

   #if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
   #endif
    // n tags "t0".."t(n-1)" against a stored array of n numbers (each made a
    // text, one heap call, when compared) and the even tags' texts. Setting
    // the buttons must cost the same per tag for 2n as for n: comparing each
    // tag with the whole array made it n heap calls per tag.
    auto refreshCost = [&f, &tags] (int n, juce::String& states)
    {
        juce::Array<juce::var> items, entries;
        for (int i = 0; i < n; ++i)
        {
            items.add ("t" + juce::String (i));
            entries.add (i);
        }
        for (int i = 0; i < n; i += 2)
            entries.add ("t" + juce::String (i));

        f.global().getDynamicObject()->setProperty ("tags", entries);
        tags.description.getDynamicObject()->setProperty ("Items", items);
        tags->refreshFromState();   // the buttons of the size exist before counting

        const auto before = vantor::test::getHeapOperationCount();
        {
            vantor::test::ScopedCounting counting;
            tags->refreshFromState();
        }
        const auto cost = vantor::test::getHeapOperationCount() - before;

        states.clear();
        for (auto* b : tags->getButtons())
            states << (b->getToggleState() ? "+" : "-");
        return cost;
    };

    juce::String small, large;
    const auto costSmall = refreshCost (1000, small);
    const auto costLarge = refreshCost (2000, large);
    EXPECT_EQ (small, juce::String::repeatedString ("+-", 500));
    EXPECT_EQ (large, juce::String::repeatedString ("+-", 1000));
    EXPECT_LT (costLarge, 3 * costSmall) << costSmall << " heap calls for 1000 tags, " << costLarge << " for 2000";
}

//==============================================================================
namespace
{
juce::File references() { return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"); }
juce::File output() { return vantor::test::testHome().getChildFile ("multipage-dialog"); }

template <typename T>
T* findIn (juce::Component& root)
{
    T* found = nullptr;
    vantor::ComponentHelpers::callRecursive<juce::Component> (&root, [&found] (juce::Component* c)
    {
        found = dynamic_cast<T*> (c);
        return found != nullptr;
    });
    return found;
}

juce::var tablePage (const juce::String& tableProperties)
{
    return json (R"({
        "Properties": {"Header": "Library", "Subtitle": "Pick the parts to install"},
        "LayoutData": {"DialogWidth": 640, "DialogHeight": 560, "StyleSheet": "Dark"},
        "Children": [{"Type": "List", "Children": [
            {"Type": "Table", "ID": "parts", "Columns": "name: Part; width: 60%\nname: Size", )" + tableProperties + R"(},
            {"Type": "TagList", "ID": "tags", "Items": ["Strings", "Brass", "Percussion"]}]}]
    })");
}
} // namespace

TEST (MultipageListSnapshots, ATableAndATagListInDark)
{
    auto description = tablePage (R"("Items": "Strings | 1.2 GB\nBrass | 800 MB\nPercussion | 2.4 GB")");
    auto state = makeState (description);
    state->getGlobalState().getDynamicObject()->setProperty ("tags", juce::Array<juce::var> { "Brass" });
    Dialog d (description, *state);
    d.showFirstPage();
    d.resized();

    auto* table = findIn<Table> (d);
    ASSERT_NE (table, nullptr);
    table->getTable().selectRow (1);
    ASSERT_NE (findIn<TagList> (d), nullptr);
    d.resized();

    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (vantor::test::checkAgainstReference (image, references(), output(), "multipage-dialog-dark-table"), juce::String());
}

TEST (MultipageListSnapshots, TheEmptyTextShowsOnlyWithoutRows)
{
    // The table's area rendered with and without the text, with and
    // without rows.
    auto render = [] (const juce::String& properties)
    {
        auto description = tablePage (properties);
        auto state = makeState (description);
        Dialog d (description, *state);
        d.showFirstPage();
        d.resized();
        auto* table = findIn<Table> (d);
        EXPECT_NE (table, nullptr);
        return table != nullptr ? table->createComponentSnapshot (table->getLocalBounds(), true, 1.0f) : juce::Image();
    };

    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        const auto d = vantor::test::compareImages (a, b, 0);
        EXPECT_TRUE (d.sizeMatches);
        return d.pixelsOutside > 0;
    };

    const auto empty = render (R"("Items": [])");
    const auto emptyWithText = render (R"("Items": [], "EmptyText": "Nothing to install")");
    const auto rows = render (R"("Items": "Strings | 1 GB")");
    const auto rowsWithText = render (R"("Items": "Strings | 1 GB", "EmptyText": "Nothing to install")");

    EXPECT_TRUE (differs (empty, emptyWithText));
    EXPECT_FALSE (differs (rows, rowsWithText));
}

} // namespace vantor::multipage::test
