#pragma once

// ScriptTableListModel ("TableModel"): what a table viewport shows, as the
// script describes it in plain data: a metadata object, a list of column
// objects ("ID", "Type", "MaxWidth", "PeriodicRepaint", ...) and a list of
// row objects whose properties are named by the columns' "ID"s. It answers
// the table view (row count, cell values, tooltips, auto-size widths),
// sorts the rows when a sortable header is clicked, turns every interaction
// into an event object {"Type", "rowIndex", "columnID", "value"} for the
// script's one table callback and tells the view when the data changed
// (the refresh broadcaster sends -1).
//
// Rows are checked wherever one is indexed: a row outside the displayed
// rows names no row object (-1 from getOriginalRowIndex, no event). Sorting
// is a stable merge sort that only asks whether one key goes before
// another, so a comparison that is no ordering (a script's, or keys of
// different kinds, which compare as 0) never reads outside the rows; a
// script comparison whose result is no number counts as 0.
//
// The drawing of cells, their components and the default look belong to
// the table view; paintRowBackground and paintCell draw nothing here.
//
// Threads: the script methods run on the script thread (the compilation
// thread inside onInit); the view, the clicks, the timer and the
// coalesced update on the message thread. The rows and the unsorted rows
// are guarded by the row lock (setRowData and sorting write, every reader
// reads; the writer may read again). The table callback is always queued
// on the script thread pool; the script comparison runs synchronously on
// the sorting thread, outside the row lock: a sort copies the rows and the
// comparison under the lock, sorts the copy and puts it back only while no
// rows were set meanwhile and no later sort has put back its own. While a
// sort function runs, the thread that runs it cannot set any table's rows
// or sort function (a script error); the first error of a sort's
// comparisons goes to the console. The event-type list, the hook, the tooltip and the
// last clicked cell are kept under small spin locks.

#include "editor/debug/DebugableObject.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class ProcessorWithScriptingContent;

class ScriptTableListModel : public juce::TableListBoxModel,
                             public juce::ReferenceCountedObject,
                             public DebugableObjectBase,
                             public PooledUIUpdater::SimpleTimer,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptTableListModel>;

    // The event types; the number is what the value-callback list keeps.
    enum class EventType : int
    {
        SliderCallback = 0,
        ButtonCallback,
        ComboboxCallback,
        Selection,
        SingleClick,
        DoubleClick,
        ReturnKey,
        SpaceKey,
        SetValue,
        Undo,
        DeleteRow,
        numEventTypes
    };

    // The cell types of the columns' "Type".
    enum class CellType : int
    {
        Unknown = -1,
        Text = 0,
        Button,
        Image,
        Slider,
        ComboBox,
        Hidden
    };

    // What the view draws with: the sort column (0 = none) and direction,
    // font, justification and the four colours (ARGB).
    struct TableDrawingData
    {
        int sortColumnId = 0;
        bool sortForwards = true;
        juce::Font font { 14.0f };
        int justification = juce::Justification::centredLeft;
        juce::uint32 textColour = 0, bgColour = 0, itemColour = 0, itemColour2 = 0;
    };

    using ValueCallbackHook = std::function<void (int columnIndex, int rowIndex)>;

    // Reads "ProcessSpaceKey", "SliderRangeIdSet" and "MultiColumnMode" of
    // the metadata; binds the refresh broadcaster and the timer to the
    // controller's pooled updater.
    ScriptTableListModel (ProcessorWithScriptingContent* processor, const juce::var& tableMetadata);
    ~ScriptTableListModel() override;

    //==========================================================================
    // What the viewport hands on.

    // Keeps the array; the cell types from each column's "Type" (empty or
    // missing: Text) and the periodic repaint columns (ids from 1) from
    // "PeriodicRepaint" (the timer runs while there is one). A value that is
    // no array clears the cell types only.
    void setTableColumns (const juce::var& columns);

    // A deep copy of data becomes the unsorted rows and, sharing its row
    // objects, the displayed rows (no array: no rows), sorted again when a
    // sort column is set; then the view reloads. Throws a text for a value
    // that holds itself or nests too deeply to be copied, or when called
    // from inside a sort function.
    void setRowData (const juce::var& data);

    // A callable becomes the table callback (one argument, kept alive,
    // named "cellCallback"); anything else keeps the old one.
    void setTableCallback (const juce::var& callback);

    // A callable becomes the comparison (its result as an integer, 0 for a
    // result that is no number; the default comparison once its function or
    // engine is gone); anything else restores the default comparison.
    // Throws a text when called from inside a sort function.
    void setTableSortFunction (const juce::var& sortFunction);

    // Lets go of the script comparison (the default one from now on): the
    // function may hold the viewport that holds this model. Called when the
    // script's references are released.
    void releaseSortFunction();

    // Which events call the value-callback hook (see the event names below).
    juce::Result setEventTypesForValueCallback (const juce::var& eventTypeList);
    juce::Array<int> getValueCallbackEventTypes() const;

    // The position of the displayed row's object in the rows last passed
    // (by identity), -1 when it is not there or the row is no displayed row.
    int getOriginalRowIndex (int rowIndex) const;

    // Builds the event object and queues the table callback (see the
    // class comment); nothing without a table callback. In multi-column
    // mode an asynchronous Selection or Click waits for the next update on
    // the message thread, replacing one that waits already. A SetValue or
    // Undo for the last clicked cell, or for a row outside the rows, is
    // dropped; otherwise its cell becomes the last clicked one and its
    // value the row object.
    void sendCallback (int rowId, int columnId, const juce::var& value, EventType type, juce::NotificationType n);

    // The space key of the view: with "ProcessSpaceKey", a SpaceKey event
    // for the last clicked cell and its row object; nothing while that row
    // is no row (-1 after a background click, or past the end). Whether an
    // event was sent.
    bool spaceKeyPressed();

    bool isMultiColumn() const noexcept { return multiColumnMode; }
    bool processesSpaceKey() const noexcept { return processSpaceKey; }

    void setValueCallbackHook (const ValueCallbackHook& hook);
    bool hasValueCallbackHook() const;

    void setTooltip (const juce::String& text);

    //==========================================================================
    // The table view (message thread).

    // Sets the table up from the columns and the metadata: one header
    // column per column object (ids from 1; "Label" or the "ID", "Width",
    // "MinWidth" at least 1, "MaxWidth" -1 for none; visible, and sortable
    // with the metadata's "Sortable"), the header height ("HeaderHeight",
    // 24), the row height ("RowHeight", 20, at least 1), "MultiSelection"
    // and "ScrollOnDrag"; then this model becomes the table's model.
    void setup (juce::TableListBox& table);

    // The cells' font and justification and the four colours (text,
    // background, item, item 2) of the drawing data.
    void setFont (const juce::Font& font, int justification);
    void setColours (juce::Colour textColour, juce::Colour bgColour, juce::Colour itemColour, juce::Colour itemColour2);

    // The default comparison: -1 / 1 when both are numbers or both texts and
    // the first is less / greater, 0 otherwise.
    static int defaultSort (const juce::var& a, const juce::var& b);

    // The type texts of the events ("Slider" ... "DeleteRow").
    static juce::String getEventTypeText (EventType type);

    juce::var getRowData() const;
    juce::var getUnsortedRowData() const;
    juce::var getCellValue (int rowIndex, int columnId) const;
    juce::Array<int> getCellTypes() const;
    std::pair<int, int> getLastClickedCell() const;
    TableDrawingData getDrawingData() const;

    LambdaBroadcaster<int>& getRefreshBroadcaster() noexcept { return refreshBroadcaster; }
    LambdaBroadcaster<int>& getColumnRepaintBroadcaster() noexcept { return columnRepaintBroadcaster; }

    //==========================================================================
    // juce::TableListBoxModel (message thread).
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    // Debug face.
    juce::Identifier getObjectClassName() const override { return "TableModel"; }

    // The pooled tick: the periodic repaint columns to their listeners.
    void timerCallback() override;

    // The waiting multi-column event, delivered synchronously.
    void handleAsyncUpdate() override;

private:
    // The row object of a displayed row, void outside the rows (the caller
    // holds the row lock).
    juce::var getRowObjectUnlocked (int rowIndex) const;
    juce::var getColumnId (int columnId) const;

    // Sorts the displayed rows by the key (see the threads above).
    void sortRows (const juce::Identifier& key, bool forwards);

    struct PendingEvent
    {
        int row = -1, column = -1;
        juce::var value;
        EventType type = EventType::numEventTypes;
    };

    juce::SpinLock pendingLock;
    PendingEvent pendingEvent;

    LambdaBroadcaster<int> refreshBroadcaster;
    LambdaBroadcaster<int> columnRepaintBroadcaster;

    mutable juce::SpinLock stateLock;
    juce::String tooltip;
    int sliderRangeIdSet = 0;
    juce::Array<int> repaintedColumns;
    juce::Array<int> valueCallbackEventTypes;
    ValueCallbackHook valueCallbackHook;
    juce::Array<int> cellTypes;
    TableDrawingData drawingData;
    std::pair<int, int> lastClickedCell { 0, 0 };

    bool processSpaceKey = false;
    bool multiColumnMode = false;
    const juce::var tableMetadata;
    juce::var columnMetadata;

    // The rows, the comparison and the sort holder; the generation counts
    // the rows set, the tickets the sorts begun and the last put back.
    mutable SpinReadWriteLock rowLock;
    juce::var rowData;
    juce::var unsortedRowData;
    bool scriptedSort = false;
    juce::uint64 rowGeneration = 0, sortTickets = 0, installedSortTicket = 0;

    WeakCallbackHolder cellCallback;
    WeakCallbackHolder sortCallback;

    JUCE_DECLARE_NON_COPYABLE (ScriptTableListModel)
};

} // namespace vantor
