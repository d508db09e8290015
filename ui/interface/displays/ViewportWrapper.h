#pragma once

// ScriptCreatedComponentWrappers::ViewportWrapper: the widget of a script
// viewport, in one of three modes chosen when it is built (changing
// "useList" or the table mode later needs a rebuild of the interface):
// - Table: a juce::TableListBox set up and driven by the viewport's table
//   model; the wrapper follows the model's two broadcasts (a column to
//   repaint, the whole content changed). Rows and cells are drawn by the
//   viewport's local script look-and-feel, else by a script-drawn
//   engine-wide one (which then draws the header too), else by the model's
//   default.
// - List: a juce::ListBox of the lines of "items" drawn by its
//   ColumnListBoxModel; the selected row is the component's value, and a
//   click or Return on a row sets it and runs the control callback.
// - Viewport: a scroll container ("viewPositionX" and "viewPositionY", 0 to
//   1, are its position in both directions); until a component names it as
//   its parent it shows a 4000 x 4000 placeholder.
//
// The scroll position is written back into the view-position properties
// (without a change message) when a scroll bar moves; in Viewport mode not
// before the initial position was applied, 100 ms after construction. A
// list shorter than its viewport writes nothing.
//
// Threads: message thread. The position broadcasts and the table model's
// broadcasts reach the wrapper by weak reference.

#include "scripting/content/components/displays/ScriptedViewport.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor
{
namespace ScriptCreatedComponentWrappers
{

class ViewportWrapper : public ScriptCreatedComponentWrapper,
                        public juce::ScrollBar::Listener
{
public:
    enum class Mode
    {
        List = 0,
        Table,
        Viewport
    };

    // The script viewport's own property indexes.
    enum Properties
    {
        scrollBarThickness = ScriptComponent::numProperties,
        autoHide,
        useList,
        viewPositionX,
        viewPositionY,
        items,
        fontName,
        fontSize,
        fontStyle,
        alignment
    };

    class ColumnListBoxModel;

    ViewportWrapper (ScriptContentComponent* content, int index);
    ~ViewportWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue (const juce::var& newValue) override;

    void updateColours();
    void updateItems();
    void updateFont();

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    Mode getMode() const noexcept { return mode; }
    juce::Viewport* getScrolledViewport() const { return scrolledViewport.getComponent(); }
    ColumnListBoxModel* getListModel() const noexcept { return listModel.get(); }
    bool isPositionPending() const noexcept { return positionPending; }

private:
    ScriptingApi::Content::ScriptedViewport* getViewport() const;
    juce::ListBox* getList() const;

    // The table's custom drawing of rows and cells (see the constructor).
    void setTableLookAndFeel();

    // Sets the view position as fractions (0 to 1) of the scrollable range.
    void setViewPosition (double x, double y);
    void setScrollBarThickness();

    Mode mode = Mode::Viewport;
    ScriptTableListModel::Ptr tableModel;
    juce::Component::SafePointer<juce::Viewport> scrolledViewport;
    bool positionPending = false;
    std::unique_ptr<ColumnListBoxModel> listModel;
    std::unique_ptr<juce::LookAndFeel> viewportLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ViewportWrapper)
    JUCE_DECLARE_NON_COPYABLE (ViewportWrapper)
};

//==============================================================================
// The list's rows: the item texts, filled and outlined when selected;
// follows the row under the mouse.
class ViewportWrapper::ColumnListBoxModel : public juce::ListBoxModel,
                                            public juce::MouseListener
{
public:
    explicit ColumnListBoxModel (ViewportWrapper& owner) : wrapper (owner) {}

    int getNumRows() override { return items.size(); }
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    int lastHoverRow = -1;
    int hoverRow = -1;
    int justification = juce::Justification::centredLeft;
    juce::Colour backgroundColour { 0 }, selectedColour { 0 }, outlineColour { 0 }, textColour { 0 };
    juce::Font font { 14.0f };
    juce::StringArray items;

private:
    // A row's component: repaints its strip on mouse activity.
    struct Repainter : public juce::Component
    {
        explicit Repainter (ColumnListBoxModel& m) : model (m)
        {
            setInterceptsMouseClicks (false, false);
            setRepaintsOnMouseActivity (true);
        }

        void mouseEnter (const juce::MouseEvent&) override { model.repaintRow (row); }
        void mouseExit (const juce::MouseEvent&) override { model.repaintRow (row); }

        ColumnListBoxModel& model;
        int row = -1;
    };

    void selectRow (int row);
    void repaintRow (int row);

    ViewportWrapper& wrapper;
};

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
