// The watch table component: the settings menu's states and results as a
// table, the context menu for empty and two-row selections, its results
// (root, pins, logs, the popup handed on), mouse, wheel and keys, the
// buttons, the timer's list refresh, the empty-state texts, the layout and
// the tooltip bubble (margin, delay, placement, removal).

#include "tests/editor/debug/WatchTableTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

namespace vantor::test
{
namespace
{

using Info = ScriptWatchTable::Info;
using ViewState = ScriptWatchTable::ViewState;

// "text: enabled/disabled[, ticked]" of each item of a menu, or of the
// submenu of that name.
juce::String describeItems (const juce::PopupMenu& menu, const juce::String& submenu = {})
{
    // An empty submenu name leaves the target on the menu itself. The pointer is borrowed from the
    // menu passed in, so it holds only for the length of this call.
    const juce::PopupMenu* target = &menu;

    if (submenu.isNotEmpty())
    {
        // Null marks "not found yet". An item that bears the name but opens no submenu leaves it
        // null as well.
        target = nullptr;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == submenu)
                target = it.getItem().subMenu.get();

        // The miss is returned as text, so the caller's comparison fails with the missing name in
        // its output, and the loop below has no null to follow.
        if (target == nullptr)
            return "no submenu " + submenu;
    }

    juce::StringArray items;

    // Only the items of this one level are visited: a submenu shows up as its own item's text, and
    // its contents need a second call with its name.
    for (juce::PopupMenu::MenuItemIterator it (*target); it.next();)
    {
        const auto& item = it.getItem();

        // Separators and headers are sorted out first, as they have neither state. Other items get
        // their marks appended, in this order: "50 ms (off)", "500 ms (ticked)", or the bare text
        // of an enabled, unticked item.
        if (item.isSeparator)
            items.add ("-");
        else if (item.isSectionHeader)
            items.add ("[" + item.text + "]");
        else
            items.add (item.text + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " (ticked)" : ""));
    }

    // One joined string lets a single comparison cover the order, the number and the state of the
    // items.
    return items.joinIntoString ("|");
}

// Each case sets both rates, performs its menu results in order, and then checks the getters, the
// running timer and a newly built menu against each other.
TEST (ScriptWatchTableComponent, TheSettingsMenuFollowsTheRates)
{
    struct Case
    {
        // The value interval is in milliseconds. The list ratio counts value ticks per list
        // rebuild, and 0 means that the timer does not rebuild the list.
        int valueInterval, listRatio;
        // Result ids performed one after the other; an empty vector checks the menu for the
        // starting rates alone.
        std::vector<int> chosen;
        int expectedInterval, expectedRatio;
        const char* listItems;
    };

    // A list item sets the ratio, not a period: 501 picks 500 ms, and at a value interval of 100
    // ms that is stored as 500 / 100 = 5. 10001 at 2000 ms gives 5 too. List periods shorter than
    // the value interval are off, so at 2000 ms every item from 50 to 1000 ms is disabled. Result
    // 49 goes back to ratio 0.
    const Case cases[] = {
        { 100, 0, {}, 100, 0, "Only on compilation (ticked)|50 ms (off)|100 ms|500 ms|1000 ms|2000 ms|10 seconds" },
        { 100, 0, { 501 }, 100, 5, "Only on compilation|50 ms (off)|100 ms|500 ms (ticked)|1000 ms|2000 ms|10 seconds" },
        // The ratio stays: the list period follows the value period (250 ms,
        // which no item names).
        { 100, 0, { 501, 50 }, 50, 5, "Only on compilation|50 ms|100 ms|500 ms|1000 ms|2000 ms|10 seconds" },
        { 2000, 0, { 10001 }, 2000, 5, "Only on compilation|50 ms (off)|100 ms (off)|500 ms (off)|1000 ms (off)|2000 ms|10 seconds (ticked)" },
        { 100, 5, { 49 }, 100, 0, "Only on compilation (ticked)|50 ms (off)|100 ms|500 ms|1000 ms|2000 ms|10 seconds" },
        // A dismissed menu changes nothing.
        { 500, 2, { 0 }, 500, 2, "Only on compilation|50 ms (off)|100 ms (off)|500 ms|1000 ms (ticked)|2000 ms|10 seconds" },
    };

    for (const auto& c : cases)
    {
        HandMadeWatchFixture f;
        auto& table = *f.table;
        table.setRefreshRates (c.valueInterval, c.listRatio);

        for (auto id : c.chosen)
            table.performSettingsMenuResult (id);

        // -1 stands for a case without a choice; calling back() on the empty vector would be
        // undefined.
        const auto trace = juce::String (c.valueInterval) + " " + juce::String (c.listRatio) + " -> " + juce::String (c.chosen.empty() ? -1 : c.chosen.back());
        EXPECT_EQ (table.getValueInterval(), c.expectedInterval) << trace;
        EXPECT_EQ (table.getListRatio(), c.expectedRatio) << trace;
        // The timer has to follow as well: a new interval that only reached the stored number
        // would leave the values refreshing at the old pace.
        EXPECT_EQ (table.getTimerInterval(), c.expectedInterval) << trace;

        // Built after the results were performed, because the ticks and disabled items are fixed
        // when a menu is created.
        const auto menu = table.createSettingsMenu();
        EXPECT_EQ (describeItems (menu, "List refresh rate"), c.listItems) << trace;

        const auto values = describeItems (menu, "Value Refresh rate");
        EXPECT_TRUE (values.contains (juce::String (c.expectedInterval) + " ms (ticked)")) << values;
    }

    // The whole menu: sections, the type filter, the file items.
    HandMadeWatchFixture f;
    // Submenus appear here by name only; their items are compared separately.
    EXPECT_EQ (describeItems (f.table->createSettingsMenu()),
               "[Refresh Rate]|Value Refresh rate|List refresh rate|-|[Displayed Data Types]|Variables (ticked)|"
               "Constant (ticked)|Register (ticked)|Toggle all (ticked)|-|[Load / Save Configuration]|"
               "Reset view settings|Export view settings|Import view settings");
    // No rate was set on this table by the test, and 500 ms is the ticked one. Value items, unlike
    // list items, are all enabled.
    EXPECT_EQ (describeItems (f.table->createSettingsMenu(), "Value Refresh rate"), "50 ms|100 ms|500 ms (ticked)|1000 ms|2000 ms");

    // Through the button: the menu goes through the dialog seam, its
    // result is performed.
    RecordingDialogs dialogs;
    // Declared after the dialogs it refers to, so it is destroyed before them.
    const platform::ScopedDialogHandler scope (dialogs);
    // The answer has to be queued before the click. 70000 plus a type code toggles that type in
    // the filter: hiding the constants takes beta out of the rows.
    dialogs.menuAnswers.push_back (70000 + DebugInformation::Constant);
    // triggerClick only posts a message, so nothing has happened when it returns and the message
    // loop must be pumped.
    f.table->getSettingsButton().triggerClick();
    pumpUntil ([&] { return ! dialogs.menus.empty(); }, 5000);
    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (rowNames (*f.table), "alpha|gamma");
}

// The ticks are made by calling timerCallback directly, so the count is exact and does not depend
// on elapsed time.
TEST (ScriptWatchTableComponent, TheListRatioRebuildsTheTreeEveryFewTicks)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    // With a ratio of 3, ticks one and two refresh no more than the values, and the third rebuilds
    // the tree and finds the new entry.
    table.setRefreshRates (100, 3);
    // Adding to the provider does not touch the tree; the entry stays unknown to the table until a
    // rebuild asks for it.
    f.holder.provider.add (new WatchEntry ("delta", DebugInformation::Variables, "int", "1"));

    table.timerCallback();
    table.timerCallback();
    EXPECT_EQ (findNode (table, "delta"), nullptr);
    table.timerCallback();
    EXPECT_NE (findNode (table, "delta"), nullptr);

    // Only on compilation: never from the timer.
    table.setRefreshRates (100, 0);
    f.holder.provider.add (new WatchEntry ("epsilon", DebugInformation::Variables, "int", "1"));

    // Five ticks are more than the previous ratio of 3, so a rebuild left over from the old
    // setting would show up here.
    for (int i = 0; i < 5; ++i)
        table.timerCallback();

    EXPECT_EQ (findNode (table, "epsilon"), nullptr);
    // The provider's own notice rebuilds the tree at once, whatever the ratio is.
    f.holder.notifyProviderRebuilt();
    EXPECT_NE (findNode (table, "epsilon"), nullptr);
}

TEST (ScriptWatchTableComponent, TheContextMenuFollowsTheSelection)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& list = table.getList();
    auto& state = table.getViewState();

    // Nothing is selected, pinned or logged, so the row commands and both "Clear all" items are
    // off.
    EXPECT_EQ (describeItems (table.createContextMenu (false)),
               "View in popup (off)|Set as root (off)|-|Pin value (off)|Clear all pinned values (off)|-|"
               "Log value changes (off)|Clear all value changes (off)");

    // Two rows, the first one the root, pinned and logged.
    auto* alpha = findNode (table, "alpha");
    // Toggling an entry changes the stored lists only; the pinned copy of the row appears with the
    // rebuildRows call that follows.
    state.toggle (*alpha, ViewState::pinnedList);
    state.toggle (*alpha, ViewState::loggedList);
    table.rebuildRows();
    // A pinned entry is listed twice, once in the pinned block at the top and once in its usual
    // place.
    ASSERT_EQ (rowNames (table), "alpha|alpha|beta|gamma");
    list.selectRow (0);
    // The last argument keeps the rows already selected; with its default this call would replace
    // row 0 instead of adding to it.
    list.selectRow (2, false, false);
    // Making alpha the root narrows the rows to its pinned copy and itself, without a rebuildRows
    // call here.
    state.toggleRoot (*alpha);
    ASSERT_EQ (rowNames (table), "alpha|alpha");
    // The rows have changed under the selection, and index 2 is past the end now, so both rows are
    // selected anew.
    list.selectRow (0);
    list.selectRow (1, false, false);

    EXPECT_EQ (describeItems (table.createContextMenu (true)),
               "View in popup|Set as root (ticked)|-|Pin value (ticked)|Clear all pinned values|-|"
               "Log value changes (ticked)|Clear all value changes");

    // "Set as root" on the root clears it.
    table.performContextMenuResult (10001, nullptr, 0);
    // An empty name means that no root is set.
    EXPECT_EQ (state.getRoot(), "");

    // Pin and log act on every selected row, and deselect.
    table.rebuildRows();
    // With the root gone the rows are alpha (pinned), alpha, beta and gamma again, so 2 and 3 are
    // beta and gamma.
    list.selectRow (2);
    list.selectRow (3, false, false);
    table.performContextMenuResult (1010, nullptr, 0);
    // Newly pinned entries go after those already there, in row order, and alpha keeps its pin
    // because it was not selected.
    EXPECT_EQ (state.getList (ViewState::pinnedList).joinIntoString ("|"), "alpha|beta|gamma");
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    // Three pinned copies come first, then the same three entries in place.
    EXPECT_EQ (rowNames (table), "alpha|beta|gamma|alpha|beta|gamma");

    list.selectRow (0);
    // Row 0 is the pinned copy of alpha. It shares alpha's state, and alpha was logged above, so
    // this toggle removes it and leaves the log list empty.
    table.performContextMenuResult (1000, nullptr, 0);
    EXPECT_EQ (state.getList (ViewState::loggedList).joinIntoString ("|"), "");

    // Clearing works without a selection: it empties the whole pinned list, and the copies leave
    // the rows.
    table.performContextMenuResult (1011, nullptr, 0);
    EXPECT_FALSE (state.hasEntries (ViewState::pinnedList));
    EXPECT_EQ (rowNames (table), "alpha|beta|gamma");

    // Below 1000 (a dismissed menu among them): nothing.
    list.selectRow (1);
    table.performContextMenuResult (0, nullptr, 0);
    table.performContextMenuResult (999, nullptr, 0);
    // Pinning and logging deselect, so a selection that is still there shows that neither result
    // was acted on.
    EXPECT_EQ (list.getNumSelectedRows(), 1);
}

// Two things decide what a click does: its x position, with the strip left of 30 reserved for
// expansion, and the component it came from.
TEST (ScriptWatchTableComponent, RightClicksOpenTheMenuOrToggleExpansion)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& list = table.getList();
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // x below 30: expansion, no menu.
    table.mouseDown (watchMouseEvent (list, pointInRow (table, 0, 29.0f), right));
    EXPECT_TRUE (dialogs.menus.empty());
    EXPECT_TRUE (findNode (table, "alpha")->expanded);
    // The children come right after their parent, and the expanded entry is remembered by name in
    // the view state too.
    EXPECT_EQ (rowNames (table), "alpha| alpha.one| alpha.two|beta|gamma");
    EXPECT_EQ (table.getViewState().getList (ViewState::expandedList).joinIntoString ("|"), "alpha");

    // In the strip the left button works like the right one: a second click closes the row again
    // and removes its name from the expanded list.
    table.mouseDown (watchMouseEvent (list, pointInRow (table, 0, 5.0f)));
    EXPECT_FALSE (findNode (table, "alpha")->expanded);
    EXPECT_FALSE (table.getViewState().hasEntries (ViewState::expandedList));

    // Elsewhere: the context menu, through the dialog seam.
    list.selectRow (2);
    // Result 10001 is "Set as root", whose effect can be read from the view state after the click.
    dialogs.menuAnswers.push_back (10001);
    table.mouseDown (watchMouseEvent (list, pointInRow (table, 2, 100.0f), right));
    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (dialogs.menus[0].itemTexts[0], "View in popup");
    EXPECT_EQ (table.getViewState().getRoot(), "gamma");

    // A click on the header does nothing; a left click below the last row
    // deselects.
    list.selectRow (0);
    // The event comes from the header instead of the rows, and the menu count stays at 1.
    table.mouseDown (watchMouseEvent (list.getHeader(), { 10.0f, 5.0f }, right));
    EXPECT_EQ (dialogs.menus.size(), 1u);
    // Only gamma, the root, is listed now, so row 8 lies in the empty space below the rows.
    table.mouseDown (watchMouseEvent (list, pointInRow (table, 8, 100.0f)));
    EXPECT_EQ (list.getNumSelectedRows(), 0);
}

TEST (ScriptWatchTableComponent, ViewInPopupHandsTheContentOn)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& list = table.getList();
    // Beta is the one entry that can create popup content; alpha, clicked first, can not.
    f.holder.provider.entries[1]->hasPopup = true;
    table.rebuildTree();

    std::unique_ptr<juce::Component> shown;
    juce::Component* shownList = nullptr;
    juce::Point<int> at;
    // The content arrives as a unique_ptr, so the callback becomes its owner and keeps it alive
    // past the call. The list is only a borrowed pointer.
    table.setPopupCallback ([&] (std::unique_ptr<juce::Component> c, juce::Component* l, juce::Point<int> p)
    {
        shown = std::move (c);
        shownList = l;
        at = p;
    });

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // A row without a popup: the item is off.
    dialogs.menuAnswers.push_back (0);
    table.mouseDown (watchMouseEvent (list, pointInRow (table, 0, 100.0f), juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (dialogs.menus.size(), 1u);

    dialogs.menuAnswers.push_back (10000);
    // The point is in the list's coordinates and kept for the check of the position below.
    const auto click = pointInRow (table, 1, 100.0f);
    table.mouseDown (watchMouseEvent (list, click, juce::ModifierKeys::rightButtonModifier));
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getName(), "popup");
    EXPECT_EQ (shownList, &list);
    // The popup is aimed at the middle of the table whatever the x of the click. Its y is the
    // click's, moved from the list to the table, plus 16: with the list at 24, a click at y 36
    // gives 36 + 24 + 16 = 76.
    EXPECT_EQ (at, juce::Point<int> (table.getWidth() / 2, juce::roundToInt (click.y) + list.getY() + 16));
}

// Menus and file choosers are modal: the owner may delete the table while
// one is open. What the dialog then answers does nothing.
TEST (ScriptWatchTableComponent, ATableDeletedWhileAModalDialogRunsIsLeftAlone)
{
    // Owns the table and deletes it from inside the modal call, while the table's own method is
    // still waiting for the answer.
    struct DeletingDialogs : public RecordingDialogs
    {
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            // The base class records the menu and takes the queued answer first, so the table
            // still gets a real command to act on after its deletion.
            const auto answer = RecordingDialogs::showPopupMenu (menu, options);

            if (deleteInMenu)
                table.reset();

            return answer;
        }

        juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& f, const juce::String& p, int flags) override
        {
            auto files = RecordingDialogs::chooseFiles (title, f, p, flags);
            // The chosen file is returned after the deletion, so an export or import that went on
            // would have a path to work with.
            table.reset();
            return files;
        }

        std::unique_ptr<ScriptWatchTable> table;
        bool deleteInMenu = true;
    };

    const auto folder = testHome().getChildFile ("watch-table-modal");
    folder.createDirectory();
    const auto file = folder.getChildFile ("settings.json");

    struct Case
    {
        const char* what;
        int answer;
        // These two flags choose the way in: the row's context menu, the settings menu, or, when
        // both are false, a settings result performed directly that opens a file chooser.
        bool contextMenu, deleteInMenu;
    };

    const Case cases[] = {
        { "context menu, pin", 1010, true, true },
        { "context menu, set as root", 10001, true, true },
        { "context menu, view in popup", 10000, true, true },
        { "settings menu, reset", 4, false, true },
        { "settings menu, a value rate", 100, false, true },
        { "export's file chooser", 1, false, false },
        { "import's file chooser", 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HandMadeWatchFixture f;
        // Gamma gets a popup so that the "view in popup" case has content that could be handed on.
        f.holder.provider.entries[2]->hasPopup = true;
        f.table->rebuildTree();

        DeletingDialogs dialogs;
        dialogs.deleteInMenu = c.deleteInMenu;
        // Both kinds of answer are queued for every case; the dialog that opens takes the one it
        // needs.
        dialogs.menuAnswers.push_back (c.answer);
        dialogs.fileAnswers.push_back ({ file });
        const platform::ScopedDialogHandler scope (dialogs);

        auto popupsHanded = 0;
        f.table->setPopupCallback ([&] (std::unique_ptr<juce::Component>, juce::Component*, juce::Point<int>) { ++popupsHanded; });
        // From here f.table is null and the dialogs hold the only owning pointer.
        dialogs.table = std::move (f.table);
        // This reference dangles once the dialog has run, so the checks below look at
        // dialogs.table and the counters instead.
        auto& table = *dialogs.table;
        table.getList().selectRow (2);

        if (c.contextMenu)
            table.mouseDown (watchMouseEvent (table.getList(), pointInRow (table, 2, 100.0f), juce::ModifierKeys::rightButtonModifier));
        else if (c.deleteInMenu)
            table.showSettingsMenu();
        else
            table.performSettingsMenuResult (c.answer);

        // Shows that the dialog was reached at all; without this the checks that nothing happened
        // would pass for a case that opened no dialog.
        EXPECT_EQ (dialogs.table, nullptr);
        EXPECT_EQ (popupsHanded, 0);
        // An export that carried on after the chooser would have written this file.
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (dialogs.messageBoxes.isEmpty());
    }

    folder.deleteRecursively();
}

TEST (ScriptWatchTableComponent, KeysTheWheelAndDoubleClicks)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    auto& list = table.getList();

    // A double click goes to the first selected row's entry.
    list.selectRow (2);
    list.selectRow (1, false, false);
    table.mouseDoubleClick (watchMouseEvent (list, pointInRow (table, 2, 100.0f), {}, 2));
    EXPECT_EQ (f.holder.provider.entries[1]->doubleClicks, 1);
    EXPECT_EQ (f.holder.provider.entries[1]->doubleClickedIn, &table);
    EXPECT_EQ (f.holder.provider.entries[2]->doubleClicks, 0);

    list.selectRow (1);
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (list.getNumSelectedRows(), 1);
    // Plain escape clears the selection but still returns false, so JUCE offers the key to the
    // parent components as well.
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (list.getNumSelectedRows(), 0);

    // With ctrl held the wheel changes the row height by one pixel in the direction of deltaY: 0.2
    // takes 30 to 31. The height stays within 24 to 60, and without ctrl it is left as it is.
    const struct
    {
        int from;
        float deltaY;
        bool ctrl;
        int to;
    } wheels[] = {
        { 30, 0.2f, true, 31 }, { 30, -0.2f, true, 29 }, { 60, 0.5f, true, 60 },
        { 24, -0.5f, true, 24 }, { 30, 0.2f, false, 30 },
    };

    for (const auto& w : wheels)
    {
        list.setRowHeight (w.from);
        // The braces zero the remaining fields, which would otherwise hold indeterminate values.
        juce::MouseWheelDetails details {};
        details.deltaY = w.deltaY;
        table.mouseWheelMove (watchMouseEvent (list, { 50.0f, 50.0f }, w.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys()), details);
        EXPECT_EQ (list.getRowHeight(), w.to) << w.from << " " << w.deltaY << " " << w.ctrl;
    }
}

TEST (ScriptWatchTableComponent, TheButtons)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;

    EXPECT_EQ (table.getRebuildButton().getTooltip(), "Rebuild all list items");
    EXPECT_EQ (table.getPinnedOnlyButton().getTooltip(), "Show only pinned values");
    EXPECT_EQ (table.getExpandAllButton().getTooltip(), "Expand all values");

    table.getExpandAllButton().triggerClick();
    // The click is delivered through the message loop, so the test waits for the flag before it
    // counts rows.
    pumpUntil ([&] { return table.getViewState().getFlag (ViewState::expandAllFlag); }, 5000);
    EXPECT_EQ (table.getRows().size(), 7);

    table.getPinnedOnlyButton().triggerClick();
    pumpUntil ([&] { return table.getViewState().getFlag (ViewState::pinnedOnlyFlag); }, 5000);
    EXPECT_TRUE (table.getPinnedOnlyButton().getToggleState());
    // Nothing has been pinned, so the filter leaves no rows and the empty text names the reason.
    EXPECT_EQ (table.getEmptyText(), "No pinned values");

    f.holder.provider.add (new WatchEntry ("delta", DebugInformation::Variables, "int", "1"));
    table.getRebuildButton().triggerClick();
    // The search is in the tree, not in the rows: "pinned only" is still on, so delta gets a node
    // but no row.
    pumpUntil ([&] { return findNode (table, "delta") != nullptr; }, 5000);
    EXPECT_NE (findNode (table, "delta"), nullptr);
}

TEST (ScriptWatchTableComponent, EmptyStateTexts)
{
    const struct
    {
        const char* what;
        // Brings a new fixture into the state that the case names; the first case leaves it alone
        // and expects no text, as there are rows.
        std::function<void (HandMadeWatchFixture&)> setUp;
        const char* text;
    } cases[] = {
        { "rows", [] (HandMadeWatchFixture&) {}, "" },
        { "pinned only", [] (HandMadeWatchFixture& f) { f.table->getViewState().setPinnedOnly (true); }, "No pinned values" },
        { "no entries", [] (HandMadeWatchFixture& f) { f.holder.provider.entries.clear(); f.table->rebuildTree(); }, "No data values" },
        { "no provider", [] (HandMadeWatchFixture& f) { f.holder.withProvider = false; f.table->rebuildTree(); }, "No data values" },
        { "search", [] (HandMadeWatchFixture& f) { setSearch (*f.table, "nothing"); }, "No matching search results" },
        { "all types hidden", [] (HandMadeWatchFixture& f) { f.table->getViewState().performDataTypeMenuResult (80000); }, "No data" },
    };

    // Each state starts from its own fixture, so a filter or search of one case can not decide the
    // text of the next.
    for (const auto& c : cases)
    {
        HandMadeWatchFixture f;
        c.setUp (f);
        EXPECT_EQ (f.table->getEmptyText(), c.text) << c.what;
    }
}

TEST (ScriptWatchTableComponent, TheLayout)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    table.setSize (400, 200);

    // The strip at the top takes 24 pixels and the list the rest: 200 - 24 = 176.
    EXPECT_EQ (table.getList().getBounds(), juce::Rectangle<int> (0, 24, 400, 176));
    // The buttons are laid out from the right edge in steps of 24, each 18 wide with 3 free on
    // both sides: 400 - 3 - 18 = 379, then 355, 331 and 307. The search field ends at 304, where
    // the last button's margin begins.
    EXPECT_EQ (table.getSettingsButton().getBounds(), juce::Rectangle<int> (379, 3, 18, 17));
    EXPECT_EQ (table.getExpandAllButton().getBounds(), juce::Rectangle<int> (355, 3, 18, 17));
    EXPECT_EQ (table.getPinnedOnlyButton().getBounds(), juce::Rectangle<int> (331, 3, 18, 17));
    EXPECT_EQ (table.getRebuildButton().getBounds(), juce::Rectangle<int> (307, 3, 18, 17));
    EXPECT_EQ (table.getSearchField().getBounds(), juce::Rectangle<int> (24, 0, 280, 23));

    // The columns of a new table: 30, 30, 100, 150 and the rest; resized,
    // the header stretches the resizable ones, the first two stay.
    WatchHolder holder;
    // The holder is declared before the table that points to it, so it is destroyed after it.
    ScriptWatchTable fresh (&holder);
    auto& header = fresh.getList().getHeader();
    // Asked again at every use, because the width available to the columns changes with setSize.
    const auto visibleWidth = [&] { return fresh.getList().getViewport()->getMaximumVisibleWidth(); };
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::expandColumn), 30);
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::typeColumn), 30);
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::dataTypeColumn), 100);
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::nameColumn), 150);
    EXPECT_EQ (header.getTotalWidth(), visibleWidth());
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::nameColumn), "Name");
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::typeColumn), "Type");
    EXPECT_EQ (fresh.getName(), "Watch Script Variable");

    // (JUCE's proportional stretch rounds each column down: a pixel may
    // stay free.)
    fresh.setSize (900, 300);
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::expandColumn), 30);
    EXPECT_EQ (header.getColumnWidth (ScriptWatchTable::typeColumn), 30);
    EXPECT_NEAR (header.getTotalWidth(), visibleWidth(), 1);

    // A table lower than the strip: nothing below 0.
    table.setSize (200, 10);
    EXPECT_EQ (table.getList().getHeight(), 0);
    // A button is as high as the strip less 3 pixels above and below: 23 - 6 = 17 normally, 10 - 6
    // = 4 here. At a height of 4 the result would be -2 and is held at 0.
    EXPECT_EQ (table.getSettingsButton().getHeight(), 4);
    table.setSize (200, 4);
    EXPECT_EQ (table.getSettingsButton().getHeight(), 0);
}

//==============================================================================
struct BubbleFixture : public HandMadeWatchFixture
{
    // Gives the table a known size and works out the font for measuring its cells. The font
    // follows the row height at this moment, so a test that changes the height later has to set it
    // again.
    BubbleFixture()
    {
        table->setSize (600, 400);
        font = getCodeFont (0.7f * (float) table->getList().getRowHeight());
    }

    // Sets the value column so that the value text of the row is `margin`
    // pixels narrower than its cell, and moves the mouse over the cell.
    void hoverValue (int row, int margin)
    {
        auto& list = table->getList();
        // With true as the last argument the text comes without the mark of logged rows, as the
        // bubble shows it.
        const auto text = table->getTextForColumn (ScriptWatchTable::valueColumn, table->getRows()[row].get(), true);
        // Rounded up, so that the margin added below is not a fraction of a pixel short.
        const auto width = (int) std::ceil (font.getStringWidthFloat (text));
        // While stretching is on, the header would share out the width again and undo the column
        // width set next.
        list.getHeader().setStretchToFitActive (false);
        list.getHeader().setColumnWidth (ScriptWatchTable::valueColumn, width + margin);
        const auto cell = list.getCellPosition (ScriptWatchTable::valueColumn, row, true);
        table->mouseMove (watchMouseEvent (list, cell.getCentre().toFloat()));
    }

    // The code font at 0.7 of the row height, used to predict how wide a value text is drawn.
    juce::Font font;
};

TEST (ScriptWatchTableComponent, ALongCellGetsItsBubbleAfterTheDelay)
{
    BubbleFixture f;
    auto& table = *f.table;
    f.holder.provider.entries[2]->value = "a value text of some length";
    // The row shows the text it last fetched, so the changed entry has to be read again before it
    // is measured.
    table.refreshValues();

    // With 35 pixels to spare the text counts as fitting; with 25 it does not, so the bubble
    // appears before the text is really cut off.
    f.hoverValue (2, 35);
    EXPECT_EQ (table.getCurrentTooltip(), nullptr);

    f.hoverValue (2, 25);
    const auto* tip = table.getCurrentTooltip();
    ASSERT_NE (tip, nullptr);
    EXPECT_EQ (tip->text, "a value text of some length");
    EXPECT_EQ (tip->column, ScriptWatchTable::valueColumn);
    EXPECT_EQ (tip->row, 2);
    // The area is kept in the table's coordinates, while the list reports cell positions in its
    // own.
    EXPECT_EQ (tip->area, table.getLocalArea (&table.getList(), table.getList().getCellPosition (ScriptWatchTable::valueColumn, 2, true)));
    EXPECT_FALSE (tip->ready);
    EXPECT_EQ (tip->getTimerInterval(), ScriptWatchTable::TooltipInfo::delayMs);
    EXPECT_EQ (ScriptWatchTable::TooltipInfo::delayMs, 800);

    // The same cell keeps it; the wait ends.
    f.hoverValue (2, 25);
    // The same pointer means that the info was not made anew, so moving within a cell does not
    // restart the wait.
    EXPECT_EQ (table.getCurrentTooltip(), tip);
    // The getter hands out a const pointer, and the cast allows the timer to be fired by hand
    // instead of waiting 800 ms.
    const_cast<ScriptWatchTable::TooltipInfo*> (tip)->timerCallback();
    EXPECT_TRUE (tip->ready);
    EXPECT_FALSE (tip->isTimerRunning());

    // Leaving the table removes it; leaving into the table keeps it.
    table.mouseExit (watchMouseEvent (table, { 10.0f, 10.0f }));
    EXPECT_NE (table.getCurrentTooltip(), nullptr);
    // An exit event at a point inside the table, like the one before, comes from moving onto a
    // child; y = -3 is really outside. The info is deleted here, so tip must not be used after
    // this line.
    table.mouseExit (watchMouseEvent (table, { 10.0f, -3.0f }));
    EXPECT_EQ (table.getCurrentTooltip(), nullptr);

    // With plain tooltips, no bubble: the cell's tooltip is the text.
    table.setUsePlainTooltips (true);
    f.hoverValue (2, 25);
    EXPECT_EQ (table.getCurrentTooltip(), nullptr);
    EXPECT_EQ (table.getCellTooltip (2, ScriptWatchTable::valueColumn), "a value text of some length");
    table.setUsePlainTooltips (false);
    // Outside plain mode the cell offers no tooltip, so a cell does not show its text twice.
    EXPECT_EQ (table.getCellTooltip (2, ScriptWatchTable::valueColumn), "");
}

// A script's text may be megabytes long: the cell, the bubble and the plain
// tooltip take its start only, the logged mark after it.
TEST (ScriptWatchTableComponent, AHugeValueTextIsShownByItsStart)
{
    BubbleFixture f;
    auto& table = *f.table;
    auto* entry = f.holder.provider.entries[2].get();
    // Ten digits repeated 400000 times make four million characters.
    entry->value = juce::String::repeatedString ("0123456789", 400000);
    table.refreshValues();

    // The limit counts the characters taken from the value; the three dots come on top of it.
    const auto start = entry->value.substring (0, ScriptWatchTable::maxCellTextLength) + "...";
    auto* info = table.getRows()[2].get();
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, info, false), start);

    table.getViewState().toggle (*info, ViewState::loggedList);
    // The mark is added after the shortening, so even a cut text still shows that its row is
    // logged.
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, info, false), start + "*");

    auto& list = table.getList();
    // No column width is set here: a text of this length is wider than the cell in any case.
    table.mouseMove (watchMouseEvent (list, list.getCellPosition (ScriptWatchTable::valueColumn, 2, true).getCentre().toFloat()));
    ASSERT_NE (table.getCurrentTooltip(), nullptr);
    // The row is logged by now, yet the bubble leaves the mark out.
    EXPECT_EQ (table.getCurrentTooltip()->text, start);

    table.setUsePlainTooltips (true);
    EXPECT_EQ (table.getCellTooltip (2, ScriptWatchTable::valueColumn), start);

    // A text of exactly the limit is whole.
    entry->value = entry->value.substring (0, ScriptWatchTable::maxCellTextLength);
    table.refreshValues();
    // A text as long as the limit gets no dots; shortening starts one character later.
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, info, true), entry->value);
}

TEST (ScriptWatchTableComponent, TheBubbleSitsBesideItsCellInsideTheTable)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    table.setSize (400, 300);

    const struct
    {
        // The cell's position is in the coordinates of the table, which is 400 by 300 here, so the
        // switch from below to above lies at y = 150.
        juce::Rectangle<int> cell;
        const char* text;
        bool below;
    } cases[] = {
        { { 100, 50, 120, 24 }, "short", true },     // upper half: below
        { { 100, 150, 120, 24 }, "short", true },    // y at half the height: below
        { { 100, 151, 120, 24 }, "short", false },   // lower half: above
        { { 350, 200, 50, 24 }, "a text much wider than the cell", false },  // pushed inside the right edge
        { { 0, 60, 20, 24 }, "a text much wider than the cell", true },      // never left of 2
    };

    for (const auto& c : cases)
    {
        // Built directly, without a mouse event or a delay, since the placement needs only the
        // text and the cell's area.
        const ScriptWatchTable::TooltipInfo tip (table, c.text, ScriptWatchTable::valueColumn, 0, c.cell);
        const auto bubble = table.getBubbleBounds (tip);
        // The font follows the bubble's height, not the cell's: a 24 pixel cell gives a bubble of
        // 30 and a font of 21.
        const auto font = getLatoBold (0.7f * (float) (c.cell.getHeight() + 6));
        const auto width = (int) std::ceil (font.getStringWidthFloat (c.text)) + 10;

        EXPECT_EQ (bubble.getHeight(), c.cell.getHeight() + 6) << c.cell.toString();
        EXPECT_EQ (bubble.getWidth(), width) << c.cell.toString();
        // Both sides leave a gap of 3 pixels. Below, a cell ending at 74 has its bubble at 77.
        // Above, a cell at 151 gives 151 - 9 - 24 = 118, and a bubble 30 high ends at 148.
        EXPECT_EQ (bubble.getY(), c.below ? c.cell.getBottom() + 3 : c.cell.getY() - 9 - c.cell.getHeight()) << c.cell.toString();
        // Keeping inside the table goes before centring: the cells at x 350 and x 0 have texts too
        // wide to be centred on them, so only the cells at x 100 are checked for that.
        EXPECT_LE (bubble.getRight(), table.getWidth() - 2) << c.cell.toString();
        EXPECT_GE (bubble.getX(), 2) << c.cell.toString();

        // Centred on the cell (to the pixel the halving rounds to).
        if (c.cell.getX() == 100)
            EXPECT_NEAR (bubble.getCentreX(), c.cell.getCentreX(), 1) << c.cell.toString();
    }
}

} // namespace
} // namespace vantor::test
