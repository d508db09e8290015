// The watch table's rows and view settings on the hand-made provider: the
// rows for a table of settings and search texts, the type filter's menu
// results, the root, fitting the height to the rows and the selection; the
// value tick (changed rows, repaints, the log) on the fixture script; the
// configuration file (its properties, export and import, files that do not
// read, a write that cannot complete).

#include "tests/editor/debug/WatchTableTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/files/FileSizeLimit.h"

namespace vantor::test
{
namespace
{

using Info = ScriptWatchTable::Info;
using ViewState = ScriptWatchTable::ViewState;

// Each case runs on a fixture of its own: setUp changes the view settings, then the search text
// goes in, then the row names, joined with "|", are compared. Setting up before searching means
// the rows have to follow both together, and no pin, root or filter leaks from one case into the
// next.
TEST (ScriptWatchTable, RowsFollowTheViewSettingsAndTheSearch)
{
    struct Case
    {
        // Put into the failure messages, since the expectations sit in a loop and would otherwise
        // not tell which case failed.
        const char* what;
        std::function<void (HandMadeWatchFixture&)> setUp;
        const char* search;
        const char* rows;
    };

    const auto pin = [] (const char* name)
    {
        // Captures the bare pointer, which is enough because the names passed in are string
        // literals. The node is looked up only when setUp runs, on that case's own table. The
        // result of findNode is dereferenced unchecked, so the name must exist, leading spaces
        // included.
        return [name] (HandMadeWatchFixture& f) { f.table->getViewState().toggle (*findNode (*f.table, name), ViewState::pinnedList); };
    };

    // The tree is alpha with alpha.one and alpha.two, beta with beta.x, which holds x, and gamma.
    // The leading spaces are part of the names: findNode needs them too. A search lists matching
    // nodes even when their branch is collapsed and leaves out parents that do not match, so "X"
    // gives beta.x and x but not beta.
    const Case cases[] = {
        { "collapsed", [] (HandMadeWatchFixture&) {}, "", "alpha|beta|gamma" },
        { "expand all", [] (HandMadeWatchFixture& f) { f.table->getViewState().toggleExpandAll(); }, "",
          "alpha| alpha.one| alpha.two|beta| beta.x|  x|gamma" },
        // The type text "Variables" in a collapsed branch, any case.
        { "type text search", [] (HandMadeWatchFixture&) {}, "VAR", " alpha.one" },
        { "name search", [] (HandMadeWatchFixture&) {}, "X", " beta.x|  x" },
        { "no match", [] (HandMadeWatchFixture&) {}, "zzz", "" },
        // Pinned and matching: once at the top, once in place.
        { "pinned and found", pin (" alpha.one"), "one", " alpha.one| alpha.one" },
        { "pinned on top", pin ("gamma"), "", "gamma|alpha|beta|gamma" },
        { "pinned only without pins", [] (HandMadeWatchFixture& f) { f.table->getViewState().setPinnedOnly (true); }, "", "" },
        { "pinned only, an expanded pin with its descendants",
          [] (HandMadeWatchFixture& f)
          {
              // Both beta and its child beta.x are pinned and expanded. The child is already
              // listed below its parent, so it must not get a second row of its own: three rows
              // are expected, not five.
              auto& s = f.table->getViewState();
              findNode (*f.table, "beta")->expanded = true;
              findNode (*f.table, " beta.x")->expanded = true;
              s.toggle (*findNode (*f.table, "beta"), ViewState::pinnedList);
              s.toggle (*findNode (*f.table, " beta.x"), ViewState::pinnedList);
              s.setPinnedOnly (true);
          },
          "", "beta| beta.x|  x" },
        { "root", [] (HandMadeWatchFixture& f)
          {
              // Expanding everything first shows that the root cuts the list down to beta's
              // subtree. The root itself stays as the first row.
              f.table->getViewState().toggleExpandAll();
              f.table->getViewState().toggleRoot (*findNode (*f.table, "beta"));
          },
          "", "beta| beta.x|  x" },
        { "root and search", [] (HandMadeWatchFixture& f) { f.table->getViewState().toggleRoot (*findNode (*f.table, " beta.x")); },
          "x", " beta.x|  x" },
        { "a pin outside the root", [] (HandMadeWatchFixture& f)
          {
              // A pinned node is normally repeated at the top, as in "pinned on top". Here gamma
              // lies outside the root, so the root wins and only beta is listed.
              f.table->getViewState().toggle (*findNode (*f.table, "gamma"), ViewState::pinnedList);
              f.table->getViewState().toggleRoot (*findNode (*f.table, "beta"));
          },
          "", "beta" },
        { "constants hidden", [] (HandMadeWatchFixture& f) { f.table->getViewState().performDataTypeMenuResult (70000 + DebugInformation::Constant); },
          "", "alpha|gamma" },
        { "constants hidden, expand all", [] (HandMadeWatchFixture& f)
          {
              // Hiding the constants takes away beta with its whole branch, and alpha.two from
              // inside the expanded alpha, while alpha.one stays. The filter therefore works on
              // nested nodes as well as on the top level.
              f.table->getViewState().toggleExpandAll();
              f.table->getViewState().performDataTypeMenuResult (70000 + DebugInformation::Constant);
          },
          "", "alpha| alpha.one|gamma" },
    };

    for (const auto& c : cases)
    {
        HandMadeWatchFixture f;
        c.setUp (f);
        setSearch (*f.table, c.search);
        EXPECT_EQ (rowNames (*f.table), c.rows) << c.what;
        // The list component keeps its own row count. It has to be told after each rebuild, or it
        // would paint and select rows that the table no longer has.
        EXPECT_EQ (f.table->getList().getNumRows(), f.table->getRows().size()) << c.what;
    }
}

// gamma appears in every row list of this test, even when no record is shown. Its type has no
// record here, and a type without a record is not filtered out.
TEST (ScriptWatchTable, TheTypeFilterMenuAndTheRoot)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& state = table.getViewState();

    // Two records, one shown and one hidden: "Toggle all" swaps them.
    state.setDataTypes ({ { DebugInformation::Variables, "Variables", true }, { DebugInformation::Constant, "Constant", false } });
    EXPECT_EQ (rowNames (table), "alpha|gamma");

    // Ids that belong to no record and are not the "Toggle all" item return false and leave the
    // records alone, so a caller can pass on results meant for other menu items.
    EXPECT_FALSE (state.performDataTypeMenuResult (69999));
    EXPECT_FALSE (state.performDataTypeMenuResult (1));
    EXPECT_TRUE (state.getDataTypes()[0].shown);
    EXPECT_FALSE (state.getDataTypes()[1].shown);

    // "Toggle all" inverts each record; it does not set them all to one value. Shown and hidden
    // become hidden and shown, so alpha goes and beta comes.
    EXPECT_TRUE (state.performDataTypeMenuResult (ViewState::toggleAllItemId));
    EXPECT_FALSE (state.getDataTypes()[0].shown);
    EXPECT_TRUE (state.getDataTypes()[1].shown);
    EXPECT_EQ (rowNames (table), "beta|gamma");

    // The menu's items: one per record, then "Toggle all", ticked while
    // any record is shown.
    juce::PopupMenu menu;
    state.addDataTypeItems (menu);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isTicked ? " ticked" : ""));

    // An item id is 70000 plus the type's value, the same sum that performDataTypeMenuResult
    // takes. The ids therefore follow the type and not the position in the list of records.
    EXPECT_EQ (items.joinIntoString ("|"), "70001 Variables|70002 Constant ticked|80000 Toggle all ticked");

    // Constant was the one record still shown, so this call leaves none. The "Toggle all" item
    // must then lose its tick, which the second menu checks.
    EXPECT_TRUE (state.performDataTypeMenuResult (70000 + DebugInformation::Constant));
    juce::PopupMenu none;
    state.addDataTypeItems (none);
    juce::PopupMenu::MenuItemIterator last (none);

    // The empty body is intended: the condition advances the iterator and stops it on the "Toggle
    // all" item, which the next expectation reads.
    while (last.next() && last.getItem().itemID != ViewState::toggleAllItemId) {}

    EXPECT_FALSE (last.getItem().isTicked);
    EXPECT_EQ (rowNames (table), "gamma");

    // toggleRoot on the root clears it.
    auto* gamma = findNode (table, "gamma");
    // The root is kept by name, so clearing it shows as an empty string and not as a null node.
    state.toggleRoot (*gamma);
    EXPECT_TRUE (state.isRoot (*gamma));
    state.toggleRoot (*gamma);
    EXPECT_EQ (state.getRoot(), "");
}

TEST (ScriptWatchTable, TheHeightFitsTheRowsWhenAsked)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    table.setBounds (10, 20, 400, 300);

    // Fitting is off until asked for, so a rebuild with three rows leaves the 300 pixels of height
    // as they were.
    table.rebuildRows();
    EXPECT_EQ (table.getBounds(), juce::Rectangle<int> (10, 20, 400, 300));

    // From here the height follows each change of the rows without a call to rebuildRows.
    // Expanding everything gives 7 rows, so the height is 7 row heights plus the header plus 24
    // pixels; position and width must not move.
    table.setFitToRows (true);
    table.getViewState().toggleExpandAll();
    const auto& list = table.getList();
    EXPECT_EQ (table.getHeight(), 7 * list.getRowHeight() + list.getHeaderHeight() + 24);
    EXPECT_EQ (table.getBounds().getTopLeft(), juce::Point<int> (10, 20));
    EXPECT_EQ (table.getWidth(), 400);

    // With nothing pinned there are no rows, and the height shrinks to the header plus the same 24
    // pixels, not to zero.
    table.getViewState().setPinnedOnly (true);
    EXPECT_EQ (table.getHeight(), list.getHeaderHeight() + 24);
}

TEST (ScriptWatchTable, SelectedRowsOutsideTheRowsAreLeftOut)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& list = table.getList();

    list.selectRow (2);
    // The last argument keeps the earlier selection, so rows 2 and 0 are both selected. They come
    // back in row order, alpha before gamma, not in the order they were clicked.
    list.selectRow (0, false, false);
    auto selected = table.getSelectedInfos();
    ASSERT_EQ (selected.size(), 2);
    EXPECT_EQ (selected[0]->name, "alpha");
    EXPECT_EQ (selected[1]->name, "gamma");
    // Row 1 is beta, the provider's second entry, and the table must hand out that very object. An
    // index past the end gives null.
    EXPECT_EQ (table.getDebugInformationForRow (1).get(), f.holder.provider.entries[1].get());
    EXPECT_EQ (table.getDebugInformationForRow (7), nullptr);

    // The rows shrink under a selection of the last row: no entry, and the
    // context menu counts the selection as empty.
    table.getViewState().setPinnedOnly (true);
    list.selectRow (2);
    EXPECT_TRUE (table.getSelectedInfos().isEmpty());

    const auto menu = table.createContextMenu (false);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == 10001 || it.getItem().itemID == 1010 || it.getItem().itemID == 1000)
            EXPECT_FALSE (it.getItem().isEnabled || it.getItem().isTicked) << it.getItem().text;
}

//==============================================================================
struct ScriptValuesFixture
{
    ScriptValuesFixture()
    {
        table.setValueLogger ([this] (const juce::String& line) { logged.add (line); });
    }

    CompiledContentFixture compiled { watchFixtureScript() };
    ScriptWatchTable table { &compiled.module };
    juce::StringArray logged;
};

TEST (ScriptWatchTable, AValueTickMarksTheRowsThatChangedAndLogsEachChangeOnce)
{
    ScriptValuesFixture f;
    auto& table = f.table;
    auto& state = table.getViewState();
    // The row indices are taken once and used throughout, which holds because nothing in this test
    // adds, removes or reorders rows. A name that is not listed gives -1, so both are asserted
    // before they serve as indices.
    const auto counterRow = rowOf (table, "counter");
    const auto notesRow = rowOf (table, "notes");
    ASSERT_NE (counterRow, -1);
    ASSERT_NE (notesRow, -1);

    state.toggle (*table.getRows()[counterRow], ViewState::loggedList);
    // The star marks a logged entry in the displayed text only. With true as the last argument the
    // plain value comes back, without the mark.
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getRows()[counterRow].get(), false), "1*");
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getRows()[counterRow].get(), true), "1");

    // Nothing changed: no bits, no repaint.
    table.refreshValues();
    EXPECT_TRUE (table.getChangedRows().isZero());
    EXPECT_EQ (table.getNumValueRepaints(), 0);

    // Running code changes the script's value but does not touch the table. The change becomes
    // visible at the next refreshValues, which compares with what it read before.
    f.compiled.run ("counter = 2;");

    // A change: its row's bit alone, one log line.
    table.refreshValues();
    EXPECT_EQ (table.getChangedRows().countNumberOfSetBits(), 1);
    EXPECT_TRUE (table.getChangedRows()[counterRow]);
    EXPECT_EQ (f.logged.joinIntoString ("|"), "counter: 2");
    EXPECT_EQ (table.getNumValueRepaints(), 1);

    // Unchanged afterwards: one repaint clears the mark, then none; the
    // log keeps its one line.
    table.refreshValues();
    EXPECT_TRUE (table.getChangedRows().isZero());
    EXPECT_EQ (table.getNumValueRepaints(), 2);
    table.refreshValues();
    EXPECT_EQ (table.getNumValueRepaints(), 2);
    EXPECT_EQ (f.logged.size(), 1);

    // Two rows at once; the unlogged one is marked, not logged.
    f.compiled.run ("counter = 3; notes.push(66);");
    table.refreshValues();
    EXPECT_EQ (table.getChangedRows().countNumberOfSetBits(), 2);
    EXPECT_TRUE (table.getChangedRows()[notesRow]);
    EXPECT_EQ (f.logged.joinIntoString ("|"), "counter: 2|counter: 3");
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getRows()[notesRow].get(), false),
               "[60, 62, 64, 66]");
}

// One node can own several rows. With gamma pinned the rows are gamma, alpha, beta, gamma, so a
// single change has to set bits 0 and 3 while the logger still hears it once.
TEST (ScriptWatchTable, APinnedNodeListedTwiceChangesInBothRows)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    juce::StringArray logged;
    table.setValueLogger ([&] (const juce::String& line) { logged.add (line); });

    auto* gamma = findNode (table, "gamma");
    table.getViewState().toggle (*gamma, ViewState::pinnedList);
    table.getViewState().toggle (*gamma, ViewState::loggedList);
    table.rebuildRows();
    ASSERT_EQ (rowNames (table), "gamma|alpha|beta|gamma");

    auto* entry = f.holder.provider.entries[2].get();
    // Counted from after the rebuild, so that only reads made by the tick itself enter the
    // difference checked at the end.
    const auto readsBefore = entry->valueReads;
    entry->value = "7";
    table.refreshValues();

    EXPECT_TRUE (table.getChangedRows()[0]);
    EXPECT_TRUE (table.getChangedRows()[3]);
    EXPECT_EQ (table.getChangedRows().countNumberOfSetBits(), 2);
    EXPECT_EQ (logged.joinIntoString ("|"), "gamma: 7");

    // Read once per tick, not once per row.
    EXPECT_EQ (entry->valueReads - readsBefore, 1);
}

// The logger is the owner's code: it may replace itself, change the rows or
// delete the table, each while the tick still has lines to log.
TEST (ScriptWatchTable, ALoggerMayChangeOrDeleteTheTable)
{
    struct Case
    {
        const char* what;
        // Takes the owning pointer by reference so that a case can delete the table from inside
        // the table's own call to its logger.
        std::function<void (std::unique_ptr<ScriptWatchTable>&)> onFirstLine;
        int expectedLines;
        bool tableRemains;
    };

    // alpha and gamma are both logged and both change, so two lines are due. Removing the logger
    // or deleting the table during the first stops the second. Emptying the rows does not: the
    // line for gamma still arrives, although its row is gone.
    const Case cases[] = {
        { "lets itself go", [] (std::unique_ptr<ScriptWatchTable>& t) { t->setValueLogger (nullptr); }, 1, true },
        { "changes the rows", [] (std::unique_ptr<ScriptWatchTable>& t) { t->getViewState().setPinnedOnly (true); }, 2, true },
        { "deletes the table", [] (std::unique_ptr<ScriptWatchTable>& t) { t.reset(); }, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HandMadeWatchFixture f;
        auto& state = f.table->getViewState();

        for (auto* name : { "alpha", "gamma" })
            state.toggle (*findNode (*f.table, name), ViewState::loggedList);

        f.table->rebuildRows();

        int lines = 0;
        auto heard = std::make_shared<juce::StringArray>();

        // The logger alone holds what it captured: its captures must live
        // through the call that replaces it.
        f.table->setValueLogger ([&lines, &c, &f, heard] (const juce::String& line)
        {
            if (++lines == 1)
                c.onFirstLine (f.table);

            // Runs after the first-line action, so it uses both the capture and the line's text
            // when the logger may have been replaced or the table deleted. Both must stay alive
            // until this call returns.
            heard->add (line);
        });
        // Drops the test's own reference, which leaves the captured copy as the only owner of the
        // list.
        heard.reset();

        f.holder.provider.entries[0]->value = "changed";
        f.holder.provider.entries[2]->value = "changed";
        f.table->refreshValues();

        EXPECT_EQ (lines, c.expectedLines);
        EXPECT_EQ (f.table != nullptr, c.tableRemains);

        // Changed rows are those of the rows listed now.
        if (f.table != nullptr)
        {
            // getHighestBit gives -1 when no bit is set, so the case that empties the rows passes
            // with -1 < 0. With the three rows kept, the highest possible bit is 2.
            EXPECT_LT (f.table->getChangedRows().getHighestBit(), f.table->getRows().size());
        }
    }
}

//==============================================================================
struct ConfigurationFixture : public HandMadeWatchFixture
{
    ConfigurationFixture()
    {
        auto& s = table->getViewState();
        // gamma is put on the list before alpha.one, although it comes later in the tree. The
        // saved list keeps the order of the toggles, which the expected text relies on.
        s.toggle (*findNode (*table, "gamma"), ViewState::loggedList);
        s.toggle (*findNode (*table, " alpha.one"), ViewState::loggedList);
        s.toggle (*findNode (*table, "beta"), ViewState::pinnedList);
        s.toggle (*findNode (*table, "alpha"), ViewState::expandedList);
        s.toggleRoot (*findNode (*table, "beta"));
        // Hides the one type that is then missing from "DataTypes": the file names the types that
        // are shown, not the hidden ones.
        s.performDataTypeMenuResult (70000 + DebugInformation::RegisterVariable);
        folder.createDirectory();
    }

    ~ConfigurationFixture() { folder.deleteRecursively(); }

    juce::String settingsText() const { return juce::JSON::toString (table->getViewState().toJSON(), true); }

    // The path is fixed, and the destructor deletes the folder with its contents. Two of these
    // fixtures alive at once would share it, so the tests create them one after another.
    const juce::File folder { testHome().getChildFile ("watch-table-configuration") };
    const juce::String expected { "{\"Root\": \"beta\", \"DebugEntries\": [\"gamma\", \" alpha.one\"], \"PinnedEntries\": [\"beta\"], "
                                  "\"ExpandedEntries\": [\"alpha\"], \"DataTypes\": [\"Variables\", \"Constant\"]}" };
};

TEST (ScriptWatchTable, TheConfigurationHoldsTheFiveSettingsInOrder)
{
    ConfigurationFixture f;
    const auto json = f.table->getViewState().toJSON();
    auto* o = json.getDynamicObject();
    ASSERT_NE (o, nullptr);

    // The names are collected in the order the object holds them, because the order of the
    // properties in the file is part of what is checked.
    juce::StringArray names;

    for (const auto& p : o->getProperties())
        names.add (p.name.toString());

    EXPECT_EQ (names.joinIntoString (","), "Root,DebugEntries,PinnedEntries,ExpandedEntries,DataTypes");
    EXPECT_EQ (f.settingsText(), f.expected);
}

TEST (ScriptWatchTable, ImportingAnObjectReplacesTheSettings)
{
    // An absent property means its default, while a present one is taken as it is. Without
    // "DataTypes" all three types are shown; with an empty array none is. A type name that matches
    // no type, such as "Other", is dropped, unlike an unmatched pin.
    const struct
    {
        const char* file;
        const char* settings;
    } cases[] = {
        { "{\"DataTypes\": []}", "{\"Root\": \"\", \"DebugEntries\": [], \"PinnedEntries\": [], \"ExpandedEntries\": [], \"DataTypes\": []}" },
        { "{}", "{\"Root\": \"\", \"DebugEntries\": [], \"PinnedEntries\": [], \"ExpandedEntries\": [], \"DataTypes\": [\"Variables\", \"Constant\", \"Register\"]}" },
        // A valid file that holds no object resets, as reset does.
        { "[1, 2]", "{\"Root\": \"\", \"DebugEntries\": [], \"PinnedEntries\": [], \"ExpandedEntries\": [], \"DataTypes\": [\"Variables\", \"Constant\", \"Register\"]}" },
        // Duplicates and names that match nothing stay; a root that names
        // nothing is cleared by the rebuild.
        { "{\"PinnedEntries\": [\"gamma\", \"gamma\", \"nothing\"], \"Root\": \"nothing\", \"DataTypes\": [\"Register\", \"Other\"]}",
          "{\"Root\": \"\", \"DebugEntries\": [], \"PinnedEntries\": [\"gamma\", \"gamma\", \"nothing\"], \"ExpandedEntries\": [], \"DataTypes\": [\"Register\"]}" },
    };

    for (const auto& c : cases)
    {
        ConfigurationFixture f;
        RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);
        // The pinned-only flag is not stored in the file, yet an import must clear it. Setting it
        // first makes that visible.
        f.table->getViewState().setPinnedOnly (true);

        const auto file = f.folder.getChildFile ("in.json");
        ASSERT_TRUE (file.replaceWithText (c.file));
        EXPECT_TRUE (f.table->importViewSettings (file)) << c.file;
        EXPECT_EQ (f.settingsText(), c.settings) << c.file;
        EXPECT_FALSE (f.table->getViewState().getFlag (ViewState::pinnedOnlyFlag)) << c.file;
        EXPECT_TRUE (dialogs.messageBoxes.isEmpty()) << c.file;
    }

    // {"DataTypes": []} hides every type: no rows.
    ConfigurationFixture f;
    // The same settings applied without a file, to see their effect on the rows. The reset that
    // follows also clears the fixture's root beta, which is why all three top-level rows return.
    f.table->getViewState().fromJSON (juce::JSON::parse ("{\"DataTypes\": []}"));
    EXPECT_EQ (rowNames (*f.table), "");

    f.table->getViewState().reset();
    EXPECT_EQ (rowNames (*f.table), "alpha|beta|gamma");
}

TEST (ScriptWatchTable, AFileThatDoesNotReadLeavesTheSettingsAndSaysSo)
{
    const auto deep = juce::String::repeatedString ("[", 10000) + juce::String::repeatedString ("]", 10000);
    // The byte 0xc3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation
    // byte. The closing zero only ends the array and is left out of the data by the sizeof minus
    // one.
    const char notUtf8[] = { '{', '"', 'R', 'o', 'o', 't', '"', ':', '"', (char) 0xc3, '"', '}', 0 };

    // An import accepts an object or an array at the top level. A lone value such as true is
    // refused like broken text, whereas the array in the test above counts as a reset.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "cut short", juce::MemoryBlock ("[1, 2", 5) },
        { "nested 10,000 deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        { "not UTF-8", juce::MemoryBlock (notUtf8, sizeof (notUtf8) - 1) },
        { "a plain value", juce::MemoryBlock ("true", 4) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        ConfigurationFixture f;
        RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);

        const auto file = f.folder.getChildFile ("broken.json");
        // Written as raw bytes, since going through a string could alter the invalid sequence.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE (f.table->importViewSettings (file)) << c.what;
        EXPECT_EQ (f.settingsText(), f.expected) << c.what;
        // Comparing the joined list checks the count as well as the text: exactly one box, with
        // the title and the full path of the file.
        EXPECT_EQ (dialogs.messageBoxes.joinIntoString ("|"),
                   juce::String (ScriptWatchTable::importFailedTitle) + ": " + file.getFullPathName()) << c.what;
    }

    // A file that is not there.
    ConfigurationFixture f;
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    EXPECT_FALSE (f.table->importViewSettings (f.folder.getChildFile ("missing.json")));
    EXPECT_EQ (f.settingsText(), f.expected);
    EXPECT_EQ (dialogs.messageBoxes.size(), 1);
}

TEST (ScriptWatchTable, ExportAndImportThroughTheSettingsMenu)
{
    ConfigurationFixture f;
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    const auto file = f.folder.getChildFile ("view.json");

    // The answer has to be queued before the menu result is performed, because the chooser takes
    // it during that call. Result 1 exports, 2 imports and 4 resets.
    dialogs.fileAnswers.push_back ({ file });
    f.table->performSettingsMenuResult (1);

    // Multi-line, "\n" line ends, no byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    // Guards the reads of the first three bytes below.
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_FALSE (data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf);
    EXPECT_EQ (data[0], '{');
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 5);

    // Reset, then import through the menu: every list, the root and the
    // shown types come back.
    f.table->performSettingsMenuResult (4);
    // Proves that the reset really changed the settings, so the match further down can only come
    // from the import.
    EXPECT_NE (f.settingsText(), f.expected);
    dialogs.fileAnswers.push_back ({ file });
    f.table->performSettingsMenuResult (2);
    EXPECT_EQ (f.settingsText(), f.expected);
    EXPECT_EQ (dialogs.fileChooserTitles.joinIntoString ("|"), "Save watch table configuration|Load watch table configuration");

    // A cancelled chooser changes nothing.
    f.table->performSettingsMenuResult (2);
    f.table->performSettingsMenuResult (1);
    EXPECT_EQ (f.settingsText(), f.expected);
    EXPECT_TRUE (dialogs.messageBoxes.isEmpty());
}

TEST (ScriptWatchTable, AnExportThatCannotCompleteKeepsTheOldFile)
{
    ConfigurationFixture f;
    // 4,000 characters, far longer than the limit used below, so a file that was cut off or partly
    // overwritten could not compare equal.
    const auto old = juce::String::repeatedString ("old ", 1000);

    // A full disk: the write stops after 100 bytes.
    {
        RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);
        const auto file = f.folder.getChildFile ("full.json");
        ASSERT_TRUE (file.replaceWithText (old));
        // Only the export runs under the limit; the old file is written before it and read back
        // after it. The settings take more than 100 bytes, so the write is bound to break off
        // partway, and the old content must still be whole.
        const auto written = withFileSizeLimit (100, [&] { return f.table->exportViewSettings (file); });
        EXPECT_FALSE (written);
        EXPECT_EQ (file.loadFileAsString(), old);
        EXPECT_EQ (dialogs.messageBoxes.joinIntoString ("|"),
                   juce::String (ScriptWatchTable::exportFailedTitle) + ": " + file.getFullPathName());
    }

    // A place where nothing can be written: a folder that is not there, and
    // a read-only folder (checked where the folder refuses writes; the
    // superuser writes everywhere).
    {
        RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);
        EXPECT_FALSE (f.table->exportViewSettings (f.folder.getChildFile ("missing/view.json")));
        EXPECT_EQ (dialogs.messageBoxes.size(), 1);
    }

    const auto readOnly = f.folder.getChildFile ("read-only");
    readOnly.createDirectory();
    const auto file = readOnly.getChildFile ("view.json");
    ASSERT_TRUE (file.replaceWithText (old));
    // Applies to the folder alone, not to the file in it. It comes after the assertion above, so
    // an early return cannot leave a read-only folder behind.
    readOnly.setReadOnly (true);

    if (! readOnly.getChildFile ("probe").create().wasOk())
    {
        RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);
        EXPECT_FALSE (f.table->exportViewSettings (file));
        EXPECT_EQ (file.loadFileAsString(), old);
        EXPECT_EQ (dialogs.messageBoxes.size(), 1);
    }

    // Write access must come back before the fixture's destructor runs, or it could not delete the
    // file inside this folder.
    readOnly.setReadOnly (false);
}

} // namespace
} // namespace vantor::test
