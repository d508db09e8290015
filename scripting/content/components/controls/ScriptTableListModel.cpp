/*
 * Feeds a JUCE table from script data and reports what the user does in it back to the script.
 * setTableColumns() and setRowData() fill the model, setup() configures a table with it, and
 * painting and the cell components read values through getCellValue(). Clicks, keys and edits end
 * in sendCallback(), which builds the event object, calls the script function and then an optional
 * hook. Two locks split the state: rowLock guards the rows and the sort function, stateLock the
 * columns, last clicked cell and drawing data. Sorting copies the rows out, compares without a
 * lock and installs the result if nothing newer arrived.
 */
#include "scripting/content/components/controls/ScriptTableListModel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/ComponentUpdateHelpers.h"
#include "ui/controls/VaToggleButton.h"

#include <optional>
#include <vector>

namespace vantor
{

namespace
{

const juce::Identifier idId ("ID");

PooledUIUpdater* getPooledUpdater (ProcessorWithScriptingContent* p)
{
    auto* mc = p != nullptr ? p->getScriptMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

// Booleans count as numbers, so a column of toggles can be sorted; numeric text does not.
bool isNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// How many table sorts run their comparisons on this thread just now.
thread_local int sortsOnThisThread = 0;

const char* const changeWhileSorting = "A sort function cannot change the rows or the sort function of a table";

// Counts instead of setting a flag, so that a sort started inside another one on the same thread
// does not clear the mark of the outer sort when it ends.
struct ScopedSort
{
    ScopedSort() noexcept { ++sortsOnThisThread; }
    ~ScopedSort() { --sortsOnThisThread; }
};

// The names of setEventTypesForValueCallback and the types they select.
struct NamedEventType
{
    const char* name;
    ScriptTableListModel::EventType type;
};

// Also holds names that setEventTypesForValueCallback() rejects, so that a known but illegal type
// gets another message than an unknown word.
const NamedEventType valueCallbackNames[] = {
    { "SliderCallback", ScriptTableListModel::EventType::SliderCallback },
    { "ButtonCallback", ScriptTableListModel::EventType::ButtonCallback },
    { "Selection", ScriptTableListModel::EventType::Selection },
    { "SingleClick", ScriptTableListModel::EventType::SingleClick },
    { "DoubleClick", ScriptTableListModel::EventType::DoubleClick },
    { "ReturnKey", ScriptTableListModel::EventType::ReturnKey },
    { "SetValue", ScriptTableListModel::EventType::SetValue },
    { "Undo", ScriptTableListModel::EventType::Undo },
    { "DeleteRow", ScriptTableListModel::EventType::DeleteRow },
};

} // namespace

ScriptTableListModel::ScriptTableListModel (ProcessorWithScriptingContent* p, const juce::var& metadata)
    : SimpleTimer (getPooledUpdater (p), false),
      tableMetadata (metadata),
      cellCallback (p, nullptr, juce::var(), 1),
      sortCallback (p, nullptr, juce::var(), 2)
{
    processSpaceKey = (bool) metadata.getProperty ("ProcessSpaceKey", false);
    multiColumnMode = (bool) metadata.getProperty ("MultiColumnMode", false);

    const juce::StringArray rangeSets { "nodalis", "ScriptComponent", "MidiAutomation", "MidiAutomationFull" };
    // The position in the list is the set's number. An unknown name gives -1 from indexOf(), which
    // jmax turns into 0, the first set; refreshSlider() tests for that 0 to choose where a range
    // is read.
    sliderRangeIdSet = juce::jmax (0, rangeSets.indexOf (ValueTreeReader::toText (metadata.getProperty ("SliderRangeIdSet", "nodalis"))));

    valueCallbackEventTypes = { (int) EventType::SingleClick, (int) EventType::DoubleClick, (int) EventType::ReturnKey,
                                (int) EventType::SpaceKey };

    // Without a main controller there is no updater, and the broadcaster keeps its default way of
    // sending.
    if (auto* updater = getPooledUpdater (p))
        refreshBroadcaster.enableLockFreeUpdate (updater);
}

ScriptTableListModel::~ScriptTableListModel()
{
    // Timer and pending update are stopped first, because both call back into members that are
    // torn down below.
    detachFromUpdater();
    cancelPendingUpdate();

    // A table that outlives its model draws the engine's way again.
    for (auto* r : repainters)
        if (auto* t = r->getTable(); t != nullptr && defaultLookAndFeel != nullptr && &t->getLookAndFeel() == defaultLookAndFeel.get())
            t->setLookAndFeel (nullptr);

    // The repainters refer to this model and remove themselves from their tables as listeners, so
    // they go while the model is still whole.
    repainters.clear();
    defaultLookAndFeel.reset();
}

//==============================================================================
void ScriptTableListModel::setTableColumns (const juce::var& columns)
{
    // Filled before the lock is taken, so that the spin lock covers little more than the swaps;
    // the previous arrays end up in these locals and are freed after it is released.
    juce::Array<int> types, repainted;
    const auto* list = columns.getArray();

    if (list != nullptr)
    {
        const juce::StringArray typeNames { "Text", "Button", "Image", "Slider", "ComboBox", "Hidden" };

        for (int i = 0; i < list->size(); ++i)
        {
            const auto& column = list->getReference (i);
            const auto typeName = ValueTreeReader::toText (column.getProperty ("Type", ""));
            // A column without a type is a text column. An unknown type name is stored as -1,
            // which refreshComponentForCell() treats like a type that has no component.
            types.add (typeName.isEmpty() ? (int) CellType::Text : typeNames.indexOf (typeName));

            if ((bool) column.getProperty ("PeriodicRepaint", false))
                repainted.add (i + 1);
        }
    }

    const auto repaints = ! repainted.isEmpty();

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        cellTypes.swapWith (types);

        if (list != nullptr)
        {
            repaintedColumns.swapWith (repainted);
            columnMetadata = columns;
        }
    }

    // The timer runs only while at least one column asks for periodic repaints. A value that is no
    // array leaves it as it was.
    if (list != nullptr)
        startOrStop (repaints);
}

void ScriptTableListModel::setRowData (const juce::var& data)
{
    // A sort function runs in the middle of sortRows() on this thread; replacing the rows from
    // there would pull them away under the sort that called it.
    if (sortsOnThisThread > 0)
        throw juce::String (changeWhileSorting);

    // Has to come before clone(), which descends into nested values and would not come to an end
    // in data that contains itself.
    ScriptValues::checkContainerWalk (data, "The row data holds itself and cannot be copied",
                                      "The row data is too large or nests too deeply to be copied");

    // Receive the former data and outlive the lock scope, so that freeing a large row set does not
    // keep readers waiting.
    juce::var oldRows, oldUnsorted;
    int sortColumn = 0;
    bool forwards = true;

    {
        const SpinReadWriteLock::ScopedWrite sl (rowLock);
        // A deep copy: the script can go on changing its own array without touching rows that are
        // being painted.
        oldUnsorted = std::exchange (unsortedRowData, data.clone());

        // A second array over the same row objects. Sorting reorders this one and leaves
        // unsortedRowData in the script's order, while a cell edit shows in both. The array is
        // built anew because copying a juce::var that holds an array shares the array.
        juce::Array<juce::var> rows;

        if (auto* a = unsortedRowData.getArray())
            rows.addArray (*a);

        oldRows = std::exchange (rowData, juce::var (rows));
        // Tells a sort still running on the previous rows that its result is out of date.
        ++rowGeneration;
    }

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        sortColumn = drawingData.sortColumnId;
        forwards = drawingData.sortForwards;
    }

    // Column 0 stands for no sorting. Otherwise the new rows are brought into the order the header
    // shows, before listeners are told to refresh. Both locks are free here, as the sort takes
    // them itself.
    if (sortColumn > 0)
        sortOrderChanged (sortColumn, forwards);

    refreshBroadcaster.sendMessage (juce::sendNotificationAsync, -1);
}

void ScriptTableListModel::setTableCallback (const juce::var& callback)
{
    WeakCallbackHolder holder (cellCallback.getScriptProcessor(), nullptr, callback, 1);

    // A value that is no function leaves the callback set earlier in place.
    if (! holder.hasFunction())
        return;

    cellCallback = std::move (holder);
    cellCallback.incRefCount();
    cellCallback.setSourceName (this, "cellCallback");
}

void ScriptTableListModel::setTableSortFunction (const juce::var& f)
{
    if (sortsOnThisThread > 0)
        throw juce::String (changeWhileSorting);

    // Built before the write lock is taken, which keeps the lock to the exchange itself.
    WeakCallbackHolder holder (sortCallback.getScriptProcessor(), nullptr, f, 2);
    const SpinReadWriteLock::ScopedWrite sl (rowLock);

    if (! holder.hasFunction())
    {
        // The flag alone switches back to the default comparison; the former function stays in its
        // holder until it is replaced or releaseSortFunction() clears it.
        scriptedSort = false;
        return;
    }

    sortCallback = std::move (holder);
    sortCallback.incRefCount();
    scriptedSort = true;
}

void ScriptTableListModel::releaseSortFunction()
{
    // sortRows() copies the callback under this lock, so a sort gets either the whole function or
    // none. One that is already comparing goes on with its own copy of the holder.
    const SpinReadWriteLock::ScopedWrite sl (rowLock);
    scriptedSort = false;
    sortCallback.clear();
}

// Replaces the event types that reach the value callback hook. The names collected so far are
// stored even when the result is a failure: "Selection", "Foo", "DoubleClick" reports the unknown
// "Foo" and leaves Selection as the one type. A value that is no array leaves none.
juce::Result ScriptTableListModel::setEventTypesForValueCallback (const juce::var& eventTypeList)
{
    juce::Array<int> types;
    auto result = juce::Result::ok();

    if (auto* list = eventTypeList.getArray())
    {
        for (const auto& element : *list)
        {
            const auto text = ValueTreeReader::toText (element);
            const NamedEventType* found = nullptr;

            for (const auto& n : valueCallbackNames)
                if (text == n.name)
                    found = &n;

            if (found == nullptr)
            {
                result = juce::Result::fail ("unknown event type: " + text);
                break;
            }

            const auto t = found->type;

            // These types report edits, value changes or deletions; the hook accepts selection,
            // click and key types.
            if (t == EventType::SliderCallback || t == EventType::ButtonCallback || t == EventType::SetValue
                || t == EventType::Undo || t == EventType::DeleteRow)
            {
                result = juce::Result::fail ("illegal event type for value callback: " + text);
                break;
            }

            types.add ((int) t);
        }
    }
    else
    {
        result = juce::Result::fail ("event type list is not an array");
    }

    const juce::SpinLock::ScopedLockType sl (stateLock);
    valueCallbackEventTypes.swapWith (types);
    return result;
}

juce::Array<int> ScriptTableListModel::getValueCallbackEventTypes() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return valueCallbackEventTypes;
}

// Translates a displayed row into its place in the data as the script set it. Row objects are
// shared by both arrays and so are matched by identity: with rows A, B, C shown as C, A, B, row 0
// gives 2. Rows that are no objects are compared by value, where the first of several equal ones
// is the answer.
int ScriptTableListModel::getOriginalRowIndex (int rowIndex) const
{
    const SpinReadWriteLock::ScopedRead sl (rowLock);
    const auto row = getRowObjectUnlocked (rowIndex);
    const auto* unsorted = unsortedRowData.getArray();

    if (row.isVoid() || unsorted == nullptr)
        return -1;

    for (int i = 0; i < unsorted->size(); ++i)
        if (unsorted->getReference (i).getObject() == row.getObject()
            && (row.getObject() != nullptr || unsorted->getReference (i) == row))
            return i;

    return -1;
}

//==============================================================================
void ScriptTableListModel::sendCallback (int rowId, int columnId, const juce::var& value, EventType type,
                                         juce::NotificationType n)
{
    // Without a script function nothing below runs, the value callback hook included.
    if (! cellCallback.hasFunction())
        return;

    // Selection and click often arrive together for one gesture. In multi-column mode they share a
    // single slot, so a selection followed by a click before the message loop runs reaches the
    // script as one click event.
    if (multiColumnMode && n == juce::sendNotificationAsync
        && (type == EventType::Selection || type == EventType::SingleClick))
    {
        juce::var old;

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            // The replaced value is moved out, to be released after the spin lock.
            old = std::exchange (pendingEvent.value, value);
            pendingEvent.row = rowId;
            pendingEvent.column = columnId;
            pendingEvent.type = type;
        }

        triggerAsyncUpdate();
        return;
    }

    auto eventValue = value;

    // For these types the row itself becomes the event value and the cell becomes the last clicked
    // one. The cell that already is the last clicked one sends no second event.
    if (type == EventType::SetValue || type == EventType::Undo)
    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        auto row = getRowObjectUnlocked (rowId);

        // A row outside the rows names nothing to select.
        if (row.isVoid())
            return;

        {
            // stateLock is taken while rowLock is held. Code that nests the two must keep this
            // order, since the opposite one on another thread could lock both up.
            const juce::SpinLock::ScopedLockType cl (stateLock);

            if (lastClickedCell == std::make_pair (columnId, rowId))
                return;

            lastClickedCell = { columnId, rowId };
        }

        eventValue = row;
    }

    // The script gets the row as it is now, in objects of its own (the row
    // data was checked for cycles and depth when it was set): the cells
    // write into the model's row objects on the message thread while the
    // script reads (or changes) its event on the script thread.
    if (eventValue.getDynamicObject() != nullptr)
    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        eventValue = eventValue.clone();
    }

    auto* event = new juce::DynamicObject();
    juce::var eventObject (event);
    event->setProperty ("Type", getEventTypeText (type));
    event->setProperty ("rowIndex", rowId);

    const auto columnName = getColumnId (columnId);

    // An id outside the columns, such as the -1 of a background click or the 0 of a deleted row,
    // yields no name, and the event then has no "columnID" property.
    if (! columnName.isVoid())
        event->setProperty ("columnID", columnName);

    event->setProperty ("value", eventValue);

    cellCallback.callWithValue (eventObject);

    ValueCallbackHook hook;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        // The hook is copied under the lock and called after it. It may call back into the model,
        // and a juce::SpinLock taken twice by one thread would wait for itself.
        if (valueCallbackEventTypes.contains ((int) type))
            hook = valueCallbackHook;
    }

    if (hook)
        hook (columnId - 1, rowId);
}

void ScriptTableListModel::handleAsyncUpdate()
{
    // Swapping in an empty event both fetches the pending one and clears the slot, so an event is
    // delivered once. The type numEventTypes marks a slot with nothing in it.
    PendingEvent e;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        std::swap (e, pendingEvent);
    }

    if (e.type != EventType::numEventTypes)
        sendCallback (e.row, e.column, e.value, e.type, juce::sendNotificationSync);
}

void ScriptTableListModel::setValueCallbackHook (const ValueCallbackHook& hook)
{
    // The copy is made before the lock, and after the swap this local holds the former hook, which
    // is destroyed once the lock is released.
    ValueCallbackHook old (hook);
    const juce::SpinLock::ScopedLockType sl (stateLock);
    std::swap (old, valueCallbackHook);
}

bool ScriptTableListModel::hasValueCallbackHook() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return (bool) valueCallbackHook;
}

void ScriptTableListModel::setTooltip (const juce::String& text)
{
    // Same pattern as for the hook: copy first, swap under the lock, free the old text afterwards.
    juce::String old (text);
    const juce::SpinLock::ScopedLockType sl (stateLock);
    std::swap (old, tooltip);
}

// Gives -1, 0 or 1. Numbers compare by size and strings by their characters, so the text "10" goes
// before "9". A mixed pair or other types count as equal, which leaves such rows in their present
// order because the merge in sortRows() is stable.
int ScriptTableListModel::defaultSort (const juce::var& a, const juce::var& b)
{
    if (isNumber (a) && isNumber (b))
    {
        const auto x = (double) a, y = (double) b;
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    if (a.isString() && b.isString())
        return juce::jlimit (-1, 1, a.toString().compare (b.toString()));

    return 0;
}

juce::String ScriptTableListModel::getEventTypeText (EventType type)
{
    // The order must follow the EventType values, which serve as the index here. A value outside
    // the range gives an empty text.
    static const char* const names[] = { "Slider", "Button", "ComboBox", "Selection", "Click", "DoubleClick",
                                         "ReturnKey", "SpaceKey", "SetValue", "Undo", "DeleteRow" };
    const auto index = (int) type;
    return juce::isPositiveAndBelow (index, (int) EventType::numEventTypes) ? names[index] : "";
}

juce::var ScriptTableListModel::getRowData() const
{
    const SpinReadWriteLock::ScopedRead sl (rowLock);
    return rowData;
}

juce::var ScriptTableListModel::getUnsortedRowData() const
{
    const SpinReadWriteLock::ScopedRead sl (rowLock);
    return unsortedRowData;
}

// The value under the column's "ID" in the row object. It is void for an unknown column, a missing
// row, a row that is no object or a property the row does not have.
juce::var ScriptTableListModel::getCellValue (int rowIndex, int columnId) const
{
    // Looked up before rowLock is taken, because getColumnId() needs stateLock.
    const auto key = getColumnId (columnId);

    if (key.isVoid())
        return {};

    const SpinReadWriteLock::ScopedRead sl (rowLock);
    const auto row = getRowObjectUnlocked (rowIndex);
    auto* object = row.getDynamicObject();

    if (object == nullptr)
        return {};

    const juce::Identifier name (ValueTreeReader::toText (key));
    return name.isValid() ? object->getProperty (name) : juce::var();
}

juce::Array<int> ScriptTableListModel::getCellTypes() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return cellTypes;
}

std::pair<int, int> ScriptTableListModel::getLastClickedCell() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return lastClickedCell;
}

ScriptTableListModel::TableDrawingData ScriptTableListModel::getDrawingData() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return drawingData;
}

//==============================================================================
int ScriptTableListModel::getNumRows()
{
    const SpinReadWriteLock::ScopedRead sl (rowLock);
    const auto* a = rowData.getArray();
    return a != nullptr ? a->size() : 0;
}

void ScriptTableListModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    const auto cellValue = getCellValue (rowNumber, columnId);

    // A click on a cell without a value sends nothing and leaves the last clicked cell unchanged.
    if (cellValue.isVoid())
        return;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        lastClickedCell = { columnId, rowNumber };
    }

    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (rowNumber);
    }

    // The event carries the whole row, not the cell's value; sendCallback() clones it before the
    // script sees it.
    sendCallback (rowNumber, columnId, row, EventType::SingleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (rowNumber);
    }

    // Unlike a single click this needs just an existing row, so a double click on an empty cell is
    // reported too.
    if (row.isVoid())
        return;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        lastClickedCell = { columnId, rowNumber };
    }

    sendCallback (rowNumber, columnId, row, EventType::DoubleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::backgroundClicked (const juce::MouseEvent&)
{
    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        lastClickedCell = { 0, 0 };
    }

    // Row -1 and an empty array as value tell the script that no row was hit.
    sendCallback (-1, -1, juce::var (juce::Array<juce::var>()), EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::selectedRowsChanged (int lastRowSelected)
{
    int column = 0;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        // A mouse press has already stored its row in lastClickedCell. When the table then reports
        // that same row as selected, the event is dropped and the click that follows speaks for
        // it. Arrow keys change the row without a press and pass.
        if (lastClickedCell.second == lastRowSelected)
            return;

        // The column is kept, so moving through the rows by keyboard stays in the column last
        // used.
        lastClickedCell.second = lastRowSelected;
        column = lastClickedCell.first;
    }

    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (lastRowSelected);
    }

    if (! row.isVoid())
        sendCallback (lastRowSelected, column, row, EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::returnKeyPressed (int lastRowSelected)
{
    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (lastRowSelected);
    }

    // The key event names just a row; the column comes from the last clicked cell.
    if (! row.isVoid())
        sendCallback (lastRowSelected, getLastClickedCell().first, row, EventType::ReturnKey, juce::sendNotificationAsync);
}

void ScriptTableListModel::deleteKeyPressed (int lastRowSelected)
{
    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (lastRowSelected);
    }

    if (! row.isVoid())
        sendCallback (lastRowSelected, 0, row, EventType::DeleteRow, juce::sendNotificationAsync);
}

bool ScriptTableListModel::spaceKeyPressed()
{
    // Returning false leaves the key to other handlers. It counts as used only when the option is
    // on and the last clicked cell lies in an existing row.
    if (! processSpaceKey)
        return false;

    const auto cell = getLastClickedCell();
    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (cell.second);
    }

    if (row.isVoid())
        return false;

    sendCallback (cell.second, cell.first, row, EventType::SpaceKey, juce::sendNotificationAsync);
    return true;
}

void ScriptTableListModel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    const auto key = ValueTreeReader::toText (getColumnId (newSortColumnId));

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        // Stored even when the column has no ID, since the header draws its arrow from here and
        // setRowData() reads it to sort new rows.
        drawingData.sortColumnId = newSortColumnId;
        drawingData.sortForwards = isForwards;
    }

    // Without a key, as for column 0, the rows keep the order they have.
    if (key.isNotEmpty())
        sortRows (key, isForwards);
}

void ScriptTableListModel::setup (juce::TableListBox& table)
{
    // Bounds a table of a real interface keeps within.
    constexpr int maxSize = 16384;
    juce::var columns;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        // Works on a copy of the reference, so the spin lock is not held while the table is
        // rebuilt and may call back into the model.
        columns = columnMetadata;
    }

    if (defaultLookAndFeel == nullptr)
        defaultLookAndFeel = std::make_unique<DefaultLookAndFeel>();

    // Set only when it differs, as a new look makes JUCE notify the table and its children.
    if (&table.getLookAndFeel() != defaultLookAndFeel.get())
        table.setLookAndFeel (defaultLookAndFeel.get());

    // The repainters of tables that are gone go first.
    for (int i = repainters.size(); --i >= 0;)
        if (repainters.getUnchecked (i)->getTable() == nullptr)
            repainters.remove (i);

    // One repainter per table: setup() may run repeatedly on the same table, and a second listener
    // would handle its mouse and key events twice.
    bool listening = false;

    for (auto* r : repainters)
        listening = listening || r->getTable() == &table;

    if (! listening)
        repainters.add (new TableRepainter (table, *this));

    const auto sortable = (bool) tableMetadata.getProperty ("Sortable", false);
    const auto flags = juce::TableHeaderComponent::visible | (sortable ? juce::TableHeaderComponent::sortable : 0);
    auto& header = table.getHeader();
    // Columns are rebuilt from nothing, so ids left from an earlier column list cannot remain.
    header.removeAllColumns();

    if (auto* list = columns.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& c = list->getReference (i);
            const auto id = ValueTreeReader::toText (c.getProperty ("ID", ""));
            // A "Label" that is present wins even when it is empty, which allows a column without
            // a heading.
            const auto label = c.hasProperty ("Label") ? ValueTreeReader::toText (c.getProperty ("Label", "")) : id;
            const auto minWidth = ValueTreeReader::toInt (c.getProperty ("MinWidth", 1), 1, maxSize, 1);
            const auto maxWidth = ValueTreeReader::toInt (c.getProperty ("MaxWidth", -1), -1, maxSize, -1);
            const auto preferred = ValueTreeReader::toInt (c.getProperty ("Width", 0), 0, maxSize, 0);
            // A maximum of -1 means no upper limit. With MinWidth 50 and Width 300 the width is
            // 300 without a maximum and 200 with MaxWidth 200; Width 0 gives 50. A MaxWidth of 30
            // below that minimum is raised to 50, because jlimit needs ordered limits.
            const auto width = maxWidth == -1 ? juce::jmax (preferred, minWidth)
                                              : juce::jlimit (minWidth, juce::jmax (minWidth, maxWidth), preferred);

            header.addColumn (label, i + 1, width, minWidth, maxWidth, flags);
        }
    }

    table.setHeaderHeight (ValueTreeReader::toInt (tableMetadata.getProperty ("HeaderHeight", 24), 0, maxSize, 24));
    table.setRowHeight (ValueTreeReader::toInt (tableMetadata.getProperty ("RowHeight", 20), 1, maxSize, 20));
    table.setMultipleSelectionEnabled ((bool) tableMetadata.getProperty ("MultiSelection", false));
    table.getViewport()->setScrollOnDragMode ((bool) tableMetadata.getProperty ("ScrollOnDrag", false)
                                                  ? juce::Viewport::ScrollOnDragMode::all
                                                  : juce::Viewport::ScrollOnDragMode::never);

    // Comes last: JUCE updates the table's content when it gets a new model, and by then the
    // columns and heights are in place.
    if (table.getModel() != this)
        table.setModel (this);
}

void ScriptTableListModel::setFont (const juce::Font& font, int justification)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    drawingData.font = font;
    drawingData.justification = justification;
}

void ScriptTableListModel::setColours (juce::Colour text, juce::Colour bg, juce::Colour item, juce::Colour item2)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    // Colours are kept as plain ARGB numbers; colourOf() turns them back when drawing.
    drawingData.textColour = text.getARGB();
    drawingData.bgColour = bg.getARGB();
    drawingData.itemColour = item.getARGB();
    drawingData.itemColour2 = item2.getARGB();
}

int ScriptTableListModel::getColumnAutoSizeWidth (int columnId)
{
    juce::var column;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        // Auto-sizing uses the column's "MaxWidth", or 10000 for a column that names none or does
        // not exist.
        if (auto* a = columnMetadata.getArray(); a != nullptr && juce::isPositiveAndBelow (columnId - 1, a->size()))
            column = a->getReference (columnId - 1);
    }

    return ValueTreeReader::toInt (column.getProperty ("MaxWidth", 10000), 10000);
}

juce::String ScriptTableListModel::getCellTooltip (int, int)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return tooltip;
}

void ScriptTableListModel::timerCallback()
{
    // Spares the lock and the copy while nobody listens.
    if (columnRepaintBroadcaster.getNumListeners() == 0)
        return;

    juce::Array<int> columns;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        columns = repaintedColumns;
    }

    // Sent from a copy and without the lock, since listeners run inside this call and may read the
    // model or set new columns.
    for (auto id : columns)
        columnRepaintBroadcaster.sendMessage (juce::sendNotificationSync, id);
}

//==============================================================================
juce::var ScriptTableListModel::getRowObjectUnlocked (int rowIndex) const
{
    // The caller must hold rowLock, for reading or writing. A row outside the array, including -1,
    // gives a void value, which the callers take as "no such row".
    if (auto* a = rowData.getArray(); a != nullptr && juce::isPositiveAndBelow (rowIndex, a->size()))
        return a->getReference (rowIndex);

    return {};
}

juce::var ScriptTableListModel::getColumnId (int columnId) const
{
    // Takes stateLock itself, so it must not be called with that lock held.
    const juce::SpinLock::ScopedLockType sl (stateLock);

    if (auto* a = columnMetadata.getArray(); a != nullptr && juce::isPositiveAndBelow (columnId - 1, a->size()))
        return a->getReference (columnId - 1).getProperty (idId, juce::var());

    return {};
}

// Stable merge sort of the displayed rows by one property. It copies keys and rows, merges runs of
// growing width between two pairs of buffers and writes the order back if the rows are still the
// same and no later sort has finished. Equal rows keep their order in both directions.
void ScriptTableListModel::sortRows (const juce::Identifier& key, bool forwards)
{
    if (! key.isValid())
        return;

    // The rows, the comparison and the generation are copied under the
    // lock; the comparisons run without it, since a script comparison waits
    // for the script lock, whose holder may be waiting for the rows.
    std::vector<juce::var> keys, items;
    std::optional<WeakCallbackHolder> callback;
    juce::uint64 generation = 0, ticket = 0;

    {
        // A write lock although the rows are just read, because the ticket counter is increased
        // under it.
        const SpinReadWriteLock::ScopedWrite sl (rowLock);
        auto* rows = rowData.getArray();

        if (rows == nullptr || rows->size() < 2)
            return;

        items.reserve ((size_t) rows->size());
        keys.reserve ((size_t) rows->size());

        for (const auto& row : *rows)
        {
            items.push_back (row);
            // Keys are fetched once, so the comparisons never touch the row objects, into which
            // cells may write meanwhile. A row without the property gets a void key.
            keys.push_back (row.getProperty (key, juce::var()));
        }

        // A copy of the holder, so replacing the sort function during the sort does not affect it.
        if (scriptedSort)
            callback.emplace (sortCallback);

        // The generation identifies the row set, the ticket this sort; both are checked before the
        // result is installed.
        generation = rowGeneration;
        ticket = ++sortTickets;
    }

    const auto num = items.size();
    std::vector<juce::var> keyBuffer (num), itemBuffer (num);
    juce::Result firstFailure = juce::Result::ok();

    // A failed call or a result that is no number counts as equal; the
    // default comparison once the function or its engine is gone.
    auto compare = [&] (const juce::var& a, const juce::var& b)
    {
        // Asked for each pair, because the function can disappear while the sort is running.
        if (! callback.has_value() || ! callback->hasFunction())
            return defaultSort (a, b);

        juce::var args[2] = { a, b };
        juce::var result;
        const auto r = callback->callSync (args, 2, &result);

        if (r.failed())
        {
            // Only the first failure is kept, so a faulty function writes one console line and not
            // one for each comparison.
            if (firstFailure.wasOk())
                firstFailure = r;

            return 0;
        }

        // Text or a missing return value leaves the two rows in their present order.
        if (! isNumber (result))
            return 0;

        const auto d = (double) result;
        return d < 0.0 ? -1 : (d > 0.0 ? 1 : 0);
    };

    // A goes before B when the comparison of their keys (swapped when not
    // forwards) is negative. The merge only ever takes the right element
    // first when it goes strictly before the left one, and only reads inside
    // the two runs, whatever the comparison answers.
    auto before = [&] (const juce::var& a, const juce::var& b)
    {
        // Descending order swaps the arguments instead of reversing the finished list, which would
        // also turn round rows with equal keys.
        return (forwards ? compare (a, b) : compare (b, a)) < 0;
    };

    // While this lives, a comparison that sets rows or a sort function on this thread gets an
    // exception.
    const ScopedSort sorting;

    // Starts with runs of one and doubles them. Keys 3, 1, 2: width 1 merges 3 and 1 into 1, 3 and
    // carries the single 2 over; width 2 merges 1, 3 with 2 into 1, 2, 3. A width of 4 ends the
    // loop.
    for (size_t width = 1; width < num; width *= 2)
    {
        for (size_t start = 0; start < num; start += 2 * width)
        {
            // The limits cut off runs at the end. With 5 rows, width 2 and start 4, middle and end
            // are both 5: the right run is empty and the last row is just copied.
            const auto middle = std::min (start + width, num), end = std::min (start + 2 * width, num);
            size_t l = start, r = middle, out = start;

            while (l < middle && r < end)
            {
                const auto takeRight = before (keys[r], keys[l]);
                const auto from = takeRight ? r++ : l++;
                // Key and row move together, so equal positions in both vectors belong to the same
                // row.
                keyBuffer[out] = std::move (keys[from]);
                itemBuffer[out++] = std::move (items[from]);
            }

            // At most one of the two runs has elements left, already in order, and they follow
            // unchanged.
            for (; l < middle; ++l, ++out)
            {
                keyBuffer[out] = std::move (keys[l]);
                itemBuffer[out] = std::move (items[l]);
            }

            for (; r < end; ++r, ++out)
            {
                keyBuffer[out] = std::move (keys[r]);
                itemBuffer[out] = std::move (items[r]);
            }
        }

        // The merged pass becomes the input of the next one; the moved-out vectors serve as
        // buffers again. After the loop the result is in items.
        std::swap (keys, keyBuffer);
        std::swap (items, itemBuffer);
    }

    // The first error of the comparisons, with its place in the script.
    if (firstFailure.failed())
    {
        // A failure can only come from a script call, so the callback holds a value here. Its
        // processor may be gone, and then nothing is written.
        auto* owner = callback->getScriptProcessor();
        auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

        auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

        // The message is left out on the audio thread, where writing to the console could hold up
        // processing.
        if (mc != nullptr && ! (guard != nullptr && guard->isAudioThread()))
            mc->writeToConsole (firstFailure.getErrorMessage(), 1, dynamic_cast<const Processor*> (owner));
    }

    // Rows set meanwhile were sorted by their own call; a sort begun later
    // has the last word.
    const SpinReadWriteLock::ScopedWrite sl (rowLock);
    auto* rows = rowData.getArray();

    // If sorts 3 and 4 overlap and 4 finishes first, installedSortTicket is 4 and the result of 3
    // is dropped. The size check keeps the loop below inside the array.
    if (generation != rowGeneration || ticket < installedSortTicket || rows == nullptr || (size_t) rows->size() != num)
        return;

    installedSortTicket = ticket;

    // The same row objects return in a new order, so a cell edited while the comparisons ran keeps
    // its new value.
    for (size_t i = 0; i < num; ++i)
        rows->getReference ((int) i) = std::move (items[i]);
}


//==============================================================================
// The view.

namespace
{
// Marks a cell component with the row it shows at present.
const juce::Identifier rowIndexId ("RowIndex");

// A colour of the drawing data.
juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }

// Where an event started: inside a component of that kind.
template <typename Kind>
bool startedOn (const juce::MouseEvent& e)
{
    // The event may come from a child, such as a label inside a slider, so the parents are
    // searched as well.
    auto* c = e.originalComponent;
    return c != nullptr && (dynamic_cast<Kind*> (c) != nullptr || c->findParentComponentOfClass<Kind>() != nullptr);
}

int rowOf (const juce::Component& c) { return ValueTreeReader::toInt (c.getProperties()[rowIndexId], -1); }
} // namespace

ScriptTableListModel::LookAndFeelMethods::~LookAndFeelMethods()
{
    // Empties the weak references to this object, so a model that still points to it falls back to
    // its default drawing.
    masterReference.clear();
}

void ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (juce::Graphics& g, const TableDrawingData& d, int rowNumber,
                                                                       int width, int height, bool rowIsSelected, bool)
{
    g.setColour (colourOf (d.bgColour));
    g.fillRect (g.getClipBounds());

    const juce::Rectangle<int> area (0, 0, width, height);

    // The fills lie on top of each other: a selected even row gets both tints over the background
    // colour.
    if (rowNumber % 2 == 0)
    {
        g.setColour (juce::Colour (0x0D808080));
        g.fillRect (area);
    }

    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0x1A808080));
        g.fillRect (area);
    }
}

void ScriptTableListModel::LookAndFeelMethods::drawTableCell (juce::Graphics& g, const TableDrawingData& d, const juce::String& text,
                                                              int, int, int width, int height, bool, bool, bool)
{
    g.setColour (colourOf (d.textColour));
    g.setFont (d.font);
    // Leaves 3 pixels on every side, so a cell of 100 x 20 has 94 x 14 for its text. jmax keeps a
    // tiny cell from getting a negative size; text that is too long ends in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (3, 3, juce::jmax (0, width - 6), juce::jmax (0, height - 6)),
                juce::Justification (d.justification), true);
}

ScriptTableListModel::DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // Cleared already here, before the members of this class go, so that nobody reaches a
    // half-destroyed object through the weak reference. The qualified name picks the reference of
    // LookAndFeelMethods.
    ScriptTableListModel::LookAndFeelMethods::masterReference.clear();
}

void ScriptTableListModel::DefaultLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    drawDefaultHeaderBackground (g, header);
}

void ScriptTableListModel::DefaultLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                                      const juce::String& columnName, int columnId, int width,
                                                                      int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    drawDefaultHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown, columnFlags);
}

// Finds the model by way of the table that contains the header. A header outside a table, or one
// whose table has another model, is drawn with default drawing data.
ScriptTableListModel::TableDrawingData ScriptTableListModel::getTableStyleForHeader (const juce::TableHeaderComponent& header)
{
    if (auto* table = header.findParentComponentOfClass<juce::TableListBox>())
        if (auto* model = dynamic_cast<ScriptTableListModel*> (table->getModel()))
            return model->getDrawingData();

    return {};
}

void ScriptTableListModel::drawDefaultHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto d = getTableStyleForHeader (header);
    g.setColour (colourOf (d.itemColour2));
    g.fillRect (g.getClipBounds());
}

void ScriptTableListModel::drawDefaultHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                                    int columnId, int width, int height, bool, bool, int)
{
    const auto d = getTableStyleForHeader (header);

    g.setColour (colourOf (d.itemColour));
    // One pixel at the right edge stays free, where the background in itemColour2 shows as a
    // separator between columns.
    g.fillRect (0, 0, juce::jmax (0, width - 1), height);

    g.setColour (colourOf (d.textColour));
    g.setFont (d.font);
    // The 7 is made of 3 pixels on both sides and the separator.
    g.drawText (columnName, juce::Rectangle<int> (3, 3, juce::jmax (0, width - 7), juce::jmax (0, height - 6)),
                juce::Justification (d.justification), true);

    // The arrow belongs to the sorted column alone; id 0 means that nothing is sorted.
    if (columnId != d.sortColumnId || columnId == 0)
        return;

    // The arrow sits in a square at the right end with a margin of 8. For a column of 101 x 24 the
    // square is 24 wide, the arrow 8, and it reaches from x 84 to 92 and from y 8 to 16. A square
    // of 16 or less leaves an arrow without width.
    const auto side = juce::jmin (width - 1, height);
    const auto s = (float) juce::jmax (side - 16, 0);
    const auto x0 = (float) (width - 1 - side + 8);
    const auto top = 8.0f, bottom = (float) (juce::jmax (height - 16, 0) + 8);

    juce::Path triangle;

    // Forwards the tip is at the bottom, backwards at the top.
    if (d.sortForwards)
        triangle.addTriangle (x0, top, x0 + s / 2.0f, bottom, x0 + s, top);
    else
        triangle.addTriangle (x0, bottom, x0 + s / 2.0f, top, x0 + s, bottom);

    g.fillPath (triangle);
}

void ScriptTableListModel::setLookAndFeel (LookAndFeelMethods* l)
{
    // Held weakly: the caller keeps ownership, and after the object is deleted the drawing methods
    // find null and use the default.
    customLookAndFeel = l;
}

bool ScriptTableListModel::shouldCallbackOnSliderDrag() const
{
    // Without a metadata object, edits are reported during the drag, just as when the property is
    // not given.
    if (tableMetadata.getDynamicObject() == nullptr)
        return true;

    return (bool) tableMetadata.getProperty ("CallbackOnSliderDrag", true);
}

void ScriptTableListModel::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    const auto d = getDrawingData();
    const auto hovered = rowNumber == hoverCell.second;

    // The script's own look comes first, then the one made by setup(); before setup() has run, a
    // temporary object draws the same basic style.
    if (auto* custom = customLookAndFeel.get())
        custom->drawTableRowBackground (g, d, rowNumber, width, height, rowIsSelected, hovered);
    else if (defaultLookAndFeel != nullptr)
        defaultLookAndFeel->drawTableRowBackground (g, d, rowNumber, width, height, rowIsSelected, hovered);
    else
        LookAndFeelMethods().drawTableRowBackground (g, d, rowNumber, width, height, rowIsSelected, hovered);
}

void ScriptTableListModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    const auto value = getCellValue (rowNumber, columnId);

    // A cell without a value is left to the row background.
    if (ComponentUpdateHelpers::isUnset (value))
        return;

    // An object (a slider's range, a combo box's items) shows its value.
    const auto shown = ComponentUpdateHelpers::unwrapValue (value);
    const auto text = shown.isVoid() ? juce::String() : ValueTreeReader::toText (shown);
    const auto d = getDrawingData();
    const auto clicked = getLastClickedCell() == std::make_pair (columnId, rowNumber);
    // In single-column mode the whole row counts as hovered, as the hover cell then has no column;
    // in multi-column mode the column has to match too.
    const auto hovered = rowNumber == hoverCell.second && (! multiColumnMode || columnId == hoverCell.first);

    if (auto* custom = customLookAndFeel.get())
        custom->drawTableCell (g, d, text, rowNumber, columnId, width, height, rowIsSelected, clicked, hovered);
    else if (defaultLookAndFeel != nullptr)
        defaultLookAndFeel->drawTableCell (g, d, text, rowNumber, columnId, width, height, rowIsSelected, clicked, hovered);
    else
        LookAndFeelMethods().drawTableCell (g, d, text, rowNumber, columnId, width, height, rowIsSelected, clicked, hovered);
}

juce::Component* ScriptTableListModel::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    // The table hands the existing component over: what is not returned is
    // deleted here.
    std::unique_ptr<juce::Component> owned (existing);
    const auto types = getCellTypes();
    const auto type = juce::isPositiveAndBelow (columnId - 1, types.size()) ? (CellType) types[columnId - 1] : CellType::Unknown;

    // Other types are drawn by paintCell(). Returning null also deletes a component left over from
    // an earlier column type.
    if (type != CellType::Button && type != CellType::Slider && type != CellType::ComboBox)
        return nullptr;

    const auto value = getCellValue (rowNumber, columnId);

    if (ComponentUpdateHelpers::isUnset (value))
        return nullptr;

    juce::Component* result = nullptr;

    switch (type)
    {
        case CellType::Button:   result = refreshButton (rowNumber, columnId, value, owned.get()); break;
        case CellType::Slider:   result = refreshSlider (rowNumber, columnId, value, owned.get()); break;
        case CellType::ComboBox: result = refreshComboBox (rowNumber, columnId, value, owned.get()); break;
        default: break;
    }

    // Ownership goes back to the table only when the component is used again. If a slider is
    // handed over for what is now a button column, refreshButton() makes a new button and the
    // slider is deleted on return.
    if (result == owned.get())
        owned.release();

    // Written on every refresh, because JUCE reuses cell components for other rows. The change
    // handlers read the row from here and not from a captured number that could be outdated.
    if (result != nullptr)
        result->getProperties().set (rowIndexId, rowNumber);

    return result;
}

juce::Component* ScriptTableListModel::refreshButton (int, int columnId, const juce::var& value, juce::Component* existing)
{
    if (auto* b = dynamic_cast<MomentaryToggleButton*> (existing))
    {
        // No notification, or showing a value would count as a click and write it back to the row.
        b->setToggleState ((bool) ComponentUpdateHelpers::unwrapValue (value), juce::dontSendNotification);
        return b;
    }

    const auto column = getColumn (columnId);
    auto* b = new MomentaryToggleButton (ValueTreeReader::toText (column.getProperty ("Text", "Button")));
    GlobalVantorLookAndFeel::setDefaultColours (*b);

    const auto toggles = (bool) column.getProperty ("Toggle", false);
    // Without "Toggle" the button is momentary, and its state is not taken from the row at
    // creation.
    b->setIsMomentary (! toggles);

    if (toggles)
        b->setToggleState ((bool) ComponentUpdateHelpers::unwrapValue (value), juce::dontSendNotification);

    juce::Component::SafePointer<MomentaryToggleButton> safe (b);

    // Row and state are read at the time of the click; the column is fixed, since the button was
    // made for it.
    b->onClick = [this, safe, columnId]
    {
        if (auto* button = safe.getComponent())
            writeCellValue (rowOf (*button), columnId, button->getToggleState(), EventType::ButtonCallback);
    };

    return b;
}

juce::Component* ScriptTableListModel::refreshSlider (int rowNumber, int columnId, const juce::var& value, juce::Component* existing)
{
    using Slider = ComponentUpdateHelpers::ShiftSlider;

    // The row is fetched under the lock and then used without it; the var keeps the row object
    // alive.
    juce::var row;

    {
        const SpinReadWriteLock::ScopedRead sl (rowLock);
        row = getRowObjectUnlocked (rowNumber);
    }

    // The range: the cell value itself (the nodalis set) or the row object.
    const auto& rangeSource = sliderRangeIdSet == 0 ? value : row;
    const auto onDrag = shouldCallbackOnSliderDrag();

    if (auto* s = dynamic_cast<Slider*> (existing))
    {
        // The range is renewed along with the value, because a reused slider may now show a row
        // with other limits.
        ComponentUpdateHelpers::updateSliderFromData (*s, rangeSource, sliderRangeIdSet, onDrag);
        ComponentUpdateHelpers::updateSliderValue (*s, value);
        return s;
    }

    auto* s = new Slider (ValueTreeReader::toText (getColumnId (columnId)) + juce::String (rowNumber));
    s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    GlobalVantorLookAndFeel::setDefaultColours (*s);

    // The cell or row is asked for a range first, then the column. If neither has one, the slider
    // keeps its own and just the choice between reporting while dragging and on release is
    // applied.
    if (! ComponentUpdateHelpers::updateSliderFromData (*s, rangeSource, sliderRangeIdSet, onDrag))
    {
        // The column's range, or the slider's own.
        if (! ComponentUpdateHelpers::updateSliderFromData (*s, getColumn (columnId), sliderRangeIdSet, onDrag))
            s->setChangeNotificationOnlyOnRelease (! onDrag);
    }

    // Follows the range, since a juce::Slider forces its value into the limits it has at that
    // moment.
    ComponentUpdateHelpers::updateSliderValue (*s, value);
    juce::Component::SafePointer<Slider> safe (s);

    // Attached after the first value is set, so filling a new slider does not write to the row.
    s->onValueChange = [this, safe, columnId]
    {
        if (auto* slider = safe.getComponent())
            writeCellValue (rowOf (*slider), columnId, slider->getValue(), EventType::SliderCallback);
    };

    return s;
}

juce::Component* ScriptTableListModel::refreshComboBox (int rowNumber, int columnId, const juce::var& value, juce::Component* existing)
{
    juce::var columns;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        columns = columnMetadata;
    }

    const auto mode = ComponentUpdateHelpers::getValueMode (columns, columnId - 1);
    const auto column = getColumn (columnId);

    auto update = [&] (juce::ComboBox& box)
    {
        // Items in the cell itself win over those of the column, so single rows can offer their
        // own choice.
        if (! ComponentUpdateHelpers::updateComboBoxItems (box, value))
            ComponentUpdateHelpers::updateComboBoxItems (box, column);

        // Must follow the items, as a selection can only name an item that is in the box.
        ComponentUpdateHelpers::updateComboBoxValue (box, mode, value);
    };

    if (auto* box = dynamic_cast<juce::ComboBox*> (existing))
    {
        update (*box);
        return box;
    }

    auto* box = new juce::ComboBox (ValueTreeReader::toText (getColumnId (columnId)) + juce::String (rowNumber));
    box->setTextWhenNothingSelected (ValueTreeReader::toText (column.getProperty ("Text", "No selection")));
    GlobalVantorLookAndFeel::setDefaultColours (*box);
    update (*box);

    juce::Component::SafePointer<juce::ComboBox> safe (box);

    box->onChange = [this, safe, columnId, mode]
    {
        auto* b = safe.getComponent();

        if (b == nullptr)
            return;

        juce::var selection;

        // The mode decides what is written to the row. For an item with ID 2 in second place, mode
        // 0 gives 2, mode 1 gives 1 and mode 2 its text. Any other mode writes nothing.
        switch (mode)
        {
            case 0: selection = b->getSelectedId(); break;
            case 1: selection = b->getSelectedItemIndex(); break;
            case 2: selection = b->getText(); break;
            default: return;
        }

        writeCellValue (rowOf (*b), columnId, selection, EventType::ComboboxCallback);
    };

    return box;
}

// Common end of edits made in cell components: stores the value in the row and reports it. The
// rows are not sorted again, so an edited row stays where it is.
void ScriptTableListModel::writeCellValue (int rowIndex, int columnId, const juce::var& value, EventType type)
{
    const auto name = ValueTreeReader::toText (getColumnId (columnId));

    if (name.isEmpty())
        return;

    const juce::Identifier key (name);

    {
        const SpinReadWriteLock::ScopedWrite sl (rowLock);
        auto* object = getRowObjectUnlocked (rowIndex).getDynamicObject();

        // The row may have gone since the component was last refreshed; the edit is then dropped
        // without an event.
        if (object == nullptr)
            return;

        // Changes the row object in place. It is shared by the sorted and the unsorted array, so
        // both show the new value.
        object->setProperty (key, value);
    }

    // Called after the write lock is released, since sendCallback() can take rowLock itself.
    sendCallback (rowIndex, columnId, value, type, juce::sendNotificationAsync);
}

juce::var ScriptTableListModel::getColumn (int columnId) const
{
    // The whole description of a column, or void for an id outside 1 to the number of columns;
    // getProperty() on a void value then gives its default.
    const juce::SpinLock::ScopedLockType sl (stateLock);

    if (auto* a = columnMetadata.getArray(); a != nullptr && juce::isPositiveAndBelow (columnId - 1, a->size()))
        return a->getReference (columnId - 1);

    return {};
}

void ScriptTableListModel::repaintRow (int rowIndex)
{
    // Row -1 is the hover state for "no row", so callers can pass it on unchecked.
    if (rowIndex < 0)
        return;

    for (auto* r : repainters)
        if (auto* t = r->getTable())
            t->repaintRow (rowIndex);
}

void ScriptTableListModel::updateHoverCell (juce::TableListBox& table, juce::Point<int> p)
{
    // Over the header JUCE's row search rounds towards row 0.
    auto row = p.y < table.getViewport()->getY() ? -1 : table.getRowContainingPosition (p.x, p.y);

    // A position below the last row counts as no row.
    if (row >= getNumRows())
        row = -1;

    int column = 0;

    // The column is searched only in multi-column mode. Otherwise it stays 0, and moving sideways
    // within a row does not change the hover cell.
    if (multiColumnMode && row >= 0)
    {
        const auto numColumns = table.getHeader().getNumColumns (true);

        for (int i = 0; i < numColumns; ++i)
        {
            const auto id = table.getHeader().getColumnIdOfIndex (i, true);
            const auto cell = table.getCellPosition (id, row, true);

            if (cell.isEmpty())
                break;

            if (cell.contains (p))
            {
                column = id;
                break;
            }
        }
    }

    const std::pair<int, int> next { column, row };

    // Mouse moves inside one cell end here without a repaint.
    if (next == hoverCell)
        return;

    // The old row is repainted to lose its highlight, the new one to get it.
    repaintRow (hoverCell.second);
    hoverCell = next;
    repaintRow (hoverCell.second);
}

// Moves the current column left (-1) or right (1) and passes over columns whose "Focus" is false.
// From column 1 of 3, with "Focus" off for column 2, the right key leads to column 3. If no such
// column follows, the present one stays.
void ScriptTableListModel::moveFocusedColumn (int direction)
{
    const auto [column, row] = getLastClickedCell();
    int numColumns = 0;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        if (auto* a = columnMetadata.getArray())
            numColumns = a->size();
    }

    auto next = column;

    for (int c = column + direction; c >= 1 && c <= numColumns; c += direction)
    {
        if ((bool) getColumn (c).getProperty ("Focus", true))
        {
            next = c;
            break;
        }
    }

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        // Row -1 gets the call below past the check in selectedRowsChanged() that ignores an
        // unchanged row; that method then stores the real row again. If the row was -1 already,
        // nothing is reported.
        lastClickedCell = { next, -1 };
    }

    // The row is reported as selected again, for the new column.
    selectedRowsChanged (row);
    repaintRow (row);
}

//==============================================================================
ScriptTableListModel::TableRepainter::TableRepainter (juce::TableListBox& t, ScriptTableListModel& m)
    : table (&t),
      model (m)
{
    // The second argument includes nested children, because rows and cell components receive the
    // mouse events, not the table itself.
    t.addMouseListener (this, true);
    t.addKeyListener (this);
}

ScriptTableListModel::TableRepainter::~TableRepainter()
{
    // The pointer is null when the table was deleted first, and there is nothing left to
    // unregister from.
    if (auto* t = table.getComponent())
    {
        t->removeMouseListener (this);
        t->removeKeyListener (this);
    }

    table = nullptr;
}

void ScriptTableListModel::TableRepainter::mouseMove (const juce::MouseEvent& e)
{
    // The event is relative to the child it came from, so its position is converted to the table's
    // coordinates.
    if (auto* t = table.getComponent())
        model.updateHoverCell (*t, e.getEventRelativeTo (t).getPosition());
}

void ScriptTableListModel::TableRepainter::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void ScriptTableListModel::TableRepainter::mouseExit (const juce::MouseEvent& e)
{
    auto* t = table.getComponent();

    // Moving onto a child of the table is no exit from it.
    if (t != nullptr && t->getLocalBounds().contains (e.getEventRelativeTo (t).getPosition()))
        return;

    // The row has to be read for the repaint before the hover cell is cleared.
    model.repaintRow (model.hoverCell.second);
    model.hoverCell = { 0, -1 };
}

void ScriptTableListModel::TableRepainter::mouseDown (const juce::MouseEvent& e)
{
    // Buttons and sliders report their own edits, so a press on them does not move the last
    // clicked cell.
    if (startedOn<juce::Button> (e) || startedOn<juce::Slider> (e))
        return;

    if (! startedOn<juce::ScrollBar> (e))
    {
        const juce::SpinLock::ScopedLockType sl (model.stateLock);
        // The hover cell becomes the last clicked cell before the table reports the selection,
        // which is what lets selectedRowsChanged() recognise the press. A press on a scroll bar
        // leaves it alone.
        model.lastClickedCell = model.hoverCell;
    }

    model.repaintRow (model.hoverCell.second);
}

bool ScriptTableListModel::TableRepainter::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();

    // Key combinations are passed on, so shortcuts keep working while the table has the focus.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey))
    {
        model.moveFocusedColumn (key.isKeyCode (juce::KeyPress::leftKey) ? -1 : 1);
        // Left and right count as handled even when no other column can take the focus.
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::spaceKey))
        return model.spaceKeyPressed();

    return false;
}

} // namespace vantor
