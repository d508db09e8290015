#pragma once

// TableFloatingTileBase: the panel base of the stock tables that list
// parameter assignments (MIDI learn, macro connections), one row each, in
// five columns: the source (column 1, titled by the panel), "Parameter",
// "Inverted" (a toggle button), "Min" and "Max" (range sliders for the
// lower and upper bound of the row's range). The header is 22 pixels high,
// stretches its columns to the table's width and ignores the mouse.
//
// What a row holds and how an edit reaches the engine is left to the
// concrete panel's row operations. Edits keep the lower bound strictly below
// the upper bound: a "Min" moved to or past the upper bound (a "Max" to or
// past the lower bound) snaps back to it, without notification, and stores
// nothing. A slider of a row that no longer exists is put back to the value
// it showed, without notification, and stores nothing. The Delete key
// removes the last selected row (when it exists) and refreshes the table.
//
// Look: the panel colours ("bgColour" the table's background, "textColour"
// the cell texts, "itemColour1" the sliders' thumbs, the buttons' "on" fill
// and the header's columns) and the panel font; a selected row is filled
// 0x33ffffff. Inside a style-sheet root (simple_css::CSSRootComponent) whose
// sheets apply to the table, the table's background comes from its "table"
// sheet, rows from "tr" (checked while selected) and cell texts from "td";
// where no sheet applies the colours draw. The header and the cell widgets
// keep their own look.
//
// Threads: the message thread.

#include "dialogs/css/drawing/Renderer.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/controls/ValueToTextConverter.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <memory>

namespace vantor
{

class TableFloatingTileBase : public FloatingTileContent,
                              public juce::Component,
                              public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        IndexColumn = 1,
        ParameterColumn,
        InvertedColumn,
        MinColumn,
        MaxColumn
    };

    static constexpr int headerHeight = 22;
    static constexpr int defaultRowHeight = 22;

    //==========================================================================
    // The cells of "Min" and "Max".
    class ValueSliderColumn : public juce::Component,
                              public juce::Slider::Listener
    {
    public:
        class RangeSlider : public juce::Slider,
                            public SliderWithShiftTextBox
        {
        public:
            RangeSlider();

            void mouseDown (const juce::MouseEvent& e) override;

            // The modifier actions first; otherwise, while the slider and
            // its parent are enabled, the double-click value is set (which
            // edits the range as any change does).
            void mouseDoubleClick (const juce::MouseEvent& e) override;
        };

        explicit ValueSliderColumn (TableFloatingTileBase& owner);
        ~ValueSliderColumn() override;

        // Shows the row's bound of that column within the row's full range.
        void setRowAndColumn (int row, int columnId);

        int getRow() const noexcept { return row; }
        int getColumnId() const noexcept { return columnId; }
        RangeSlider& getSlider() noexcept { return slider; }

        void resized() override;
        void sliderValueChanged (juce::Slider* s) override;

    private:
        friend class TableFloatingTileBase;

        TableFloatingTileBase& owner;
        VaPropertyPanelLookAndFeel laf;
        RangeSlider slider;
        int row = -1;
        int columnId = MinColumn;
        double shownValue = 0.0;

        JUCE_DECLARE_NON_COPYABLE (ValueSliderColumn)
    };

    //==========================================================================
    // The cells of "Inverted".
    class InvertedButton : public juce::Component,
                           public juce::Button::Listener
    {
    public:
        explicit InvertedButton (TableFloatingTileBase& owner);
        ~InvertedButton() override;

        // Shows the row's inversion flag.
        void setRow (int row);
        int getRow() const noexcept { return row; }

        juce::TextButton& getButton() noexcept { return button; }

        void resized() override;
        void buttonClicked (juce::Button* b) override;

    private:
        TableFloatingTileBase& owner;
        VaPropertyPanelLookAndFeel laf;
        juce::TextButton button { "Inverted" };
        int row = -1;

        JUCE_DECLARE_NON_COPYABLE (InvertedButton)
    };

    //==========================================================================
    explicit TableFloatingTileBase (FloatingTile* parent);
    ~TableFloatingTileBase() override;

    // Reads the base properties, then takes the colours and the font.
    void fromDynamicObject (const juce::var& object) override;

    //==========================================================================
    // The row operations of the concrete panel. A row that does not exist
    // gives the defaults: range 0 ... 1, not inverted, a default converter,
    // empty texts.
    virtual void removeRow (int row) = 0;
    virtual bool setRowRange (int row, juce::NormalisableRange<double> newRange) = 0;
    virtual juce::NormalisableRange<double> getRowRange (int row) const = 0;
    virtual bool isRowValid (int row) const = 0;
    virtual bool isRowInverted (int row) const = 0;
    virtual juce::NormalisableRange<double> getRowFullRange (int row) const = 0;
    virtual ValueToTextConverter getRowConverter (int row) const = 0;
    virtual void setRowInverted (int row, bool shouldBeInverted) = 0;
    virtual juce::String getIndexColumnTitle() const = 0;
    virtual juce::String getCellText (int row, int columnId) const = 0;

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void deleteKeyPressed (int lastRowSelected) override;

    juce::TableListBox& getTable() noexcept { return table; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    juce::Colour getItemColour1() const noexcept { return itemColour1; }
    const juce::Font& getTableFont() const noexcept { return font; }
    int getCachedNumRows() const noexcept { return numRows; }

    // The converter's text of a value, and the value of a typed text (the
    // item's index for an active converter with items, else its own
    // function when active and set, else the text as a number).
    static juce::String textFromValue (const ValueToTextConverter& c, double value) { return c (value); }
    static double valueFromText (const ValueToTextConverter& c, const juce::String& text) { return c (text); }

protected:
    // Shows the table, sets it up (colours, header, columns) and makes this
    // panel its model. The concrete panel calls it once its own fields are
    // set.
    void initialiseTable();

    // The row count of the last call of getNumRows (set by the concrete
    // panel there).
    int numRows = 0;

private:
    // The sheet of the table (or of one of its parts) in the style-sheet
    // root above the panel; null outside a root or when none applies.
    simple_css::StyleSheet::Ptr getSheet (const simple_css::Selector* selector);

    friend class ValueSliderColumn;
    friend class InvertedButton;

    // The slider moved to the new value: stores the row's new range, or puts
    // the slider back.
    void rangeSliderMoved (ValueSliderColumn& column, double newValue);

    juce::Colour textColour { 0x80ffffff };
    juce::Colour itemColour1 { 0x80ffffff };
    juce::Colour itemColour2 { 0x80ffffff };
    juce::TableListBox table;
    juce::Font font;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (TableFloatingTileBase)
};

} // namespace vantor
