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
// The view: setup gives the table the model's DefaultLookAndFeel (the
// header with the sort triangle) and a TableRepainter that follows the
// hovered row and cell, the mouse-downs and the arrow and space keys.
// Rows and cells are drawn through the custom look-and-feel (a script
// look-and-feel, held weakly) or the default one; slider, button and
// combo-box columns get live cell components (ComponentUpdateHelpers) that
// read their ranges, items and values from the row data and write edits
// back into the row object with a Slider, Button or ComboBox event ("CallbackOnSliderDrag"
// false: sliders report on release only). A cell value or row object is
// read under the row lock and written under it. An event that carries a
// row hands the script a deep copy of the row object, so the cells'
// writes and reads never touch an object the script thread holds.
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
#include "ui/lookandfeel/VantorLookAndFeel.h"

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

    // How a table's rows and cells are drawn (message thread). The column id
    // counts from 1. The defaults: the row filled with the background
    // colour, even rows shaded with grey at alpha 13, selected rows at alpha
    // 26 on top; the cell's text in the text colour and font, inset by 3
    // pixels, shortened with an ellipsis.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawTableRowBackground (juce::Graphics& g, const TableDrawingData& d, int rowNumber, int width, int height,
                                             bool rowIsSelected, bool rowIsHovered);

        virtual void drawTableCell (juce::Graphics& g, const TableDrawingData& d, const juce::String& text, int rowNumber,
                                    int columnId, int width, int height, bool rowIsSelected, bool cellIsClicked,
                                    bool cellIsHovered);

        JUCE_DECLARE_WEAK_REFERENCEABLE (LookAndFeelMethods)
    };

    // The engine look-and-feel with the table's default drawing, the header
    // included (drawDefaultHeaderBackground and drawDefaultHeaderColumn).
    class DefaultLookAndFeel;

    // The mouse and key listener of one table (see setup).
    class TableRepainter;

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

    // The custom drawing of rows and cells (held weakly; null: the default).
    void setLookAndFeel (LookAndFeelMethods* customLookAndFeel);
    LookAndFeelMethods* getLookAndFeel() const { return customLookAndFeel.get(); }

    // The table metadata's "CallbackOnSliderDrag" (true when missing).
    bool shouldCallbackOnSliderDrag() const;

    // The row and column under the mouse ((0, -1) for none; the column is
    // 0 unless in multi-column mode).
    std::pair<int, int> getHoverCell() const noexcept { return hoverCell; }

    // The drawing data of the script table a header belongs to (its first
    // TableListBox parent with this kind of model), else the defaults.
    static TableDrawingData getTableStyleForHeader (const juce::TableHeaderComponent& header);

    // The default header: the background filled with itemColour2; a column
    // filled with itemColour, its name in the text colour and, for the sort
    // column, a triangle pointing by the direction.
    static void drawDefaultHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header);
    static void drawDefaultHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                         int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags);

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
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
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

    // The column object of a column id (void outside the columns).
    juce::var getColumn (int columnId) const;

    // Writes a cell component's value into its row object and sends the
    // event (nothing for a row that is gone).
    void writeCellValue (int rowIndex, int columnId, const juce::var& value, EventType type);

    juce::Component* refreshButton (int rowNumber, int columnId, const juce::var& cellValue, juce::Component* existing);
    juce::Component* refreshSlider (int rowNumber, int columnId, const juce::var& cellValue, juce::Component* existing);
    juce::Component* refreshComboBox (int rowNumber, int columnId, const juce::var& cellValue, juce::Component* existing);

    // The row of a table point and, in multi-column mode, its column.
    void updateHoverCell (juce::TableListBox& table, juce::Point<int> positionInTable);
    void repaintRow (int rowIndex);

    // The arrow keys: the next column with "Focus" in the direction.
    void moveFocusedColumn (int direction);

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

    // The view's side (message thread).
    juce::WeakReference<LookAndFeelMethods> customLookAndFeel;
    std::unique_ptr<DefaultLookAndFeel> defaultLookAndFeel;
    juce::OwnedArray<TableRepainter> repainters;
    std::pair<int, int> hoverCell { 0, -1 };

    JUCE_DECLARE_NON_COPYABLE (ScriptTableListModel)
};

//==============================================================================
class ScriptTableListModel::DefaultLookAndFeel : public GlobalVantorLookAndFeel,
                                                 public ScriptTableListModel::LookAndFeelMethods
{
public:
    DefaultLookAndFeel() = default;
    ~DefaultLookAndFeel() override;

    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
};

//==============================================================================
// Registered on its table as a mouse listener of the table and all its
// children and as a key listener; it removes itself from a table that is
// still there when it goes. Hover: the row under the mouse (and in
// multi-column mode the first column whose cell holds the point) is
// stored, and the rows it leaves and enters repainted. A mouse-down that
// did not start on a cell's button or slider (or a scroll bar) makes the
// hover cell the last clicked one. Keys without shift, ctrl or alt: left
// and right move the focused column to the next one with "Focus" (none: it
// stays) and send a Selection event for the row; space sends a SpaceKey
// event with "ProcessSpaceKey" and a clicked row. Only these are consumed.
class ScriptTableListModel::TableRepainter : public juce::MouseListener,
                                             public juce::KeyListener
{
public:
    TableRepainter (juce::TableListBox& table, ScriptTableListModel& model);
    ~TableRepainter() override;

    juce::TableListBox* getTable() const { return table.getComponent(); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    juce::Component::SafePointer<juce::TableListBox> table;
    ScriptTableListModel& model;

    JUCE_DECLARE_NON_COPYABLE (TableRepainter)
};

} // namespace vantor
