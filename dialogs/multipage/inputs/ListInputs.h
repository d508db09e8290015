#pragma once

// The list inputs of a dialog page (namespace multipage::factory), drawn
// from the dialog's style sheets only:
// - Table ("Table"): a table list box (element type "table", taking the
//   element's id and classes) with a header ("th") of the columns of
//   "Columns", one line each ("name: ...; width: 50%; min-width: 10;
//   max-width: 300", quotes protect ";"; widths in pixels or percent of the
//   list box, limited to 10..1000, 0..1000 and -1..1000, -1 no maximum; at
//   most maxColumns columns, further lines left out),
//   stretched to fill the list box, and the rows of "Items" (an array of
//   rows, or a text of lines with cells between "|", quotes protecting a
//   "|" and kept). "FilterFunction" "{BIND::name}" keeps the rows for which
//   the host's callback (index, row) does not answer false. Clicks, double
//   clicks, selection changes and Return become events: "dblclick" and
//   "keydown" (and with "SelectOnClick" "click" and "select") store the row
//   number in the list box (-1 for none), and "Code" "{BIND::name}" gets
//   (ID, event object {eventType, row, originalRow, column}). Only the
//   "ValueMode"s "Row" (written when missing), "Grid" and "FirstColumnText"
//   do anything, all three alike. "EmptyText" shows while there are no
//   rows. Rows ("tr") and cells ("td", ":first-child", ":last-child") are
//   ":hover", ":active", ":focus" (selected) and ":checked" (the stored row).
//   A callback may delete the table: its list box, which still runs the
//   click or key that sent the event, is hidden and detached at once and
//   freed when the message loop runs again.
// - TagList ("TagList"): a wrapping row (".tag-list") of toggle buttons
//   (".tag-button"), one per item of "Items"; its value is the array of the
//   texts of the buttons that are on, stored at each click.
// Both always pass their check and store nothing there.
//
// Threads: message thread only (the elements are components; the host's
// filter and event callbacks run there, synchronously).

#include "dialogs/multipage/PageBase.h"

#include <memory>
#include <utility>

namespace vantor::multipage::factory
{

class Table : public Dialog::PageBase,
              public juce::TableListBoxModel
{
public:
    // One visible cell, made and owned by the list box. It selects rows
    // as the list box's rows do and reports double clicks to the table.
    class CellComponent : public juce::Component
    {
    public:
        explicit CellComponent (Table& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        // The cell's column position (0 for the first column) and row
        // number, and its text.
        void update (std::pair<int, int> position, const juce::String& newText);

        int getColumnIndex() const noexcept { return columnIndex; }
        int getRowNumber() const noexcept { return rowNumber; }
        const juce::String& getText() const noexcept { return text; }

    private:
        // The table while it lives: a cell may outlast it (a callback that
        // deleted the table during a press leaves the release to come).
        Table* getOwner() const;

        int columnIndex = 0;
        int rowNumber = 0;
        Table& owner;
        juce::WeakReference<Dialog::PageBase> ownerReference;
        juce::String text;
    };

    // Repaints the list box and the components the pointer moves between
    // (row backgrounds follow the pointer).
    class TableRepainter : public juce::MouseListener
    {
    public:
        explicit TableRepainter (juce::TableListBox& t) : table (t) {}
        void mouseMove (const juce::MouseEvent& e) override;

    private:
        juce::Component::SafePointer<juce::Component> lastComponent;
        juce::TableListBox& table;
    };

    // A column as a line of "Columns" gives it.
    struct ColumnInfo
    {
        juce::String name;
        int width = 100;
        int minWidth = 30;
        int maxWidth = -1;
    };

    Table (Dialog& dialog, int width, const juce::var& description);
    ~Table() override;

    static const juce::Identifier& getStaticId();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    // The most columns a table makes: the lines of "Columns" beyond it are
    // left out (the list box lays each column of each row at a cost that
    // grows with their number).
    static constexpr int maxColumns = 1000;

    // One line of "Columns"; percentages of the given list-box width.
    static ColumnInfo parseColumn (const juce::String& line, int listBoxWidth);

    // The text split into lines at "\n", "\r" or "\r\n" (a final break gives
    // one more, empty line; an empty text none).
    static juce::StringArray splitLines (const juce::String& text);

    // The rows of an "Items" value.
    static juce::Array<juce::var> parseItems (const juce::var& items);

    void rebuildColumns();
    void updateFilter();
    juce::Identifier getFilterFunctionId() const;
    juce::String getCellText (int columnId, int row) const;
    void sendEvent (const juce::String& eventType, int row, int column);
    juce::DynamicObject::Ptr createEventObject (const juce::String& eventType, int row, int column) const;

    juce::TableListBox& getTable() noexcept { return table; }
    const juce::Array<juce::var>& getRows() const noexcept { return rows; }
    int getLastRowIndex() const noexcept { return lastRowIndex; }

private:
    // The index in rows of a list-box row (-1 for none).
    int getOriginalRow (int row) const;

    // The stored value as a row number, or -1 when it is no integer.
    int getStoredRow() const;

    juce::Array<juce::var> rows;
    juce::Array<std::pair<int, juce::var>> filteredRows;
    int lastRowIndex = -1;

    // The event deliveries under way: the list box calls the model and
    // goes on with itself after the call returns (a selection's
    // accessibility notice), so a table deleted by a callback while one
    // runs hides and detaches its list box at once and leaves it to the
    // message loop to free.
    int deliveries = 0;
    std::unique_ptr<juce::TableListBox> listBox;
    juce::TableListBox& table;
    TableRepainter repainter;
};

//==============================================================================
class TagList : public Dialog::PageBase,
                public juce::Button::Listener
{
public:
    TagList (Dialog& dialog, int width, const juce::var& description);
    ~TagList() override;

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }
    void buttonClicked (juce::Button* b) override;

    const juce::OwnedArray<juce::TextButton>& getButtons() const noexcept { return buttons; }

private:
    juce::OwnedArray<juce::TextButton> buttons;
};

} // namespace vantor::multipage::factory
