#pragma once

// TableEditor: the interactive editor of a Table (ui/data/Table.h), the
// engine's curve editor of module editors, panels, node editors and the
// script table's widget.
//
// A left click on empty space adds a point there (curve 0.5, snapped to the
// snap positions); a left drag moves a point (edge points only vertically,
// with Shift at the x of the mouse-down); a right drag bends the segment
// under the mouse (upwards makes it steeper towards its higher end); a
// right click or a double click on an inner point removes it. Additions and
// moves are undoable actions (TableAction) when the table has an undo
// manager; removal is not. A ruler follows the table's display position and
// a value label shows the dragged point's text. The table's text form is
// copied and pasted (CopyPasteTarget "Table Data"). A disabled editor
// ignores the mouse, and so does one with Alt held, except that the release
// of a press it took always ends that press (the drag, the listeners' end,
// the lookup refresh).
//
// Coordinates: the table area is the bounds reduced by the margin; a table
// point (x, y) sits at (margin + x * aw, margin + (1 - y) * ah), and mouse
// positions are normalised by that same area. An area narrower or lower
// than one pixel ignores the mouse (but for that release), so no point that
// is not a number ever reaches the table.
//
// Drawing goes through TableEditor::LookAndFeelMethods of the editor's
// special look-and-feel when that one implements them (a script
// look-and-feel, the engine's global one) and the component still uses it
// (a look-and-feel swapped for another since, or deleted, is not asked),
// else through the editor's own VantorTableLookAndFeel. Colour ids: 1024 background, 1025 and 1026 the
// path's line and fill, 1027 the ruler, 1028 and 1029 the value label's
// text/outline and fill.
//
// Threads: the message thread. The table's events from other threads reach
// the editor through its complex-data listener on the message thread (the
// table's updater) or, for synchronous ones, are posted there
// (SafeAsyncCall); the audio thread only moves the display position, which
// the updater delivers later. The edit listeners are called under their
// critical section.

#include "ui/data/Table.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class TableEditor : public juce::Component,
                    public juce::SettableTooltipClient,
                    public CopyPasteTarget,
                    public Table::Listener,
                    public ComplexDataUIBase::EditorBase
{
public:
    enum ColourIds
    {
        bgColour = 1024,
        lineColour = 1025,
        fillColour = 1026,
        rulerColour = 1027,
        labelTextColour = 1028,
        labelBgColour = 1029
    };

    //==========================================================================
    class EditListener
    {
    public:
        virtual ~EditListener();

        // position: the drag point's top-left corner in editor pixels; x and
        // y the point's normalised position.
        virtual void pointDragStarted (juce::Point<int> position, float x, float y) { juce::ignoreUnused (position, x, y); }
        virtual void pointDragEnded() {}
        virtual void pointDragged (juce::Point<int> position, float x, float y) { juce::ignoreUnused (position, x, y); }

        // Not sent by this editor.
        virtual void curveChanged (juce::Point<int> position, float curve) { juce::ignoreUnused (position, curve); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EditListener)
    };

    //==========================================================================
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual bool shouldClosePath() { return true; }
        virtual void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition);
        virtual void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness);
        virtual void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                                     bool isDragged);
        virtual void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                     double rulerPosition);
        virtual void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                                          juce::Rectangle<int> textBox);
    };

    class VantorTableLookAndFeel : public juce::LookAndFeel_V3,
                                   public LookAndFeelMethods
    {
    };

    //==========================================================================
    // One handle; its centre is the point's position. It draws itself and
    // leaves the mouse to the editor.
    class DragPoint : public juce::Component
    {
    public:
        DragPoint (bool isStart, bool isEnd);

        bool isEdgePoint() const noexcept { return isStartPoint || isEndPoint; }
        bool isStart() const noexcept { return isStartPoint; }
        bool isEnd() const noexcept { return isEndPoint; }

        float getX01() const noexcept { return x; }
        float getY01() const noexcept { return y; }
        float getCurve() const noexcept { return curve; }

        // Normalised, finite values within 0 ... 1 (edge points keep x once
        // placed).
        void setPosition01 (float newX, float newY);
        void setCurve (float newCurve);

        bool isOver() const noexcept { return over; }
        void setOver (bool shouldBeOver);

        void paint (juce::Graphics& g) override;

    private:
        const bool isStartPoint, isEndPoint;
        float x = -1.0f, y = -1.0f, curve = 0.5f;
        bool over = false;
    };

    // Covers the editor, ignores the mouse and draws the display position.
    class Ruler : public juce::Component
    {
    public:
        Ruler();

        // Repaints when the value changes (at once on the message thread,
        // posted from any other; the value is an atomic that paint reads).
        void setValue (float newValue);
        float getValue() const noexcept { return value.load (std::memory_order_relaxed); }

        void paint (juce::Graphics& g) override;

    private:
        std::atomic<float> value { 0.0f };
    };

    // An undoable edit. Positions are normalised, so that an undo after a
    // resize finds the same point. Never merged: every drag step is a step
    // of its own.
    class TableAction : public juce::UndoableAction
    {
    public:
        enum Action
        {
            Add = 0,
            Move = 2,
            Curve = 3
        };

        TableAction (TableEditor* editor, Action type, int index, float x, float y, float oldX, float oldY, float curve,
                     float oldCurve);

        bool perform() override;
        bool undo() override;
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    private:
        juce::Component::SafePointer<TableEditor> editor;
        const Action type;
        const int index;
        const float x, y, oldX, oldY, curve, oldCurve;
    };

    //==========================================================================
    // Without a table the editor edits one of its own; an undo manager given
    // is stored into the edited table.
    explicit TableEditor (juce::UndoManager* undoManager = nullptr, Table* table = nullptr);
    ~TableEditor() override;

    void setEditedTable (Table* newTable);
    Table* getEditedTable() const { return editedTable.get(); }

    // A table object becomes the edited table; anything else changes nothing.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    // The normalised x positions a dragged or added point snaps to (the
    // numbers of an array; anything else clears them).
    void setSnapValues (const juce::var& values);
    const juce::Array<float>& getSnapValues() const noexcept { return snapValues; }

    // The flat look with the editor's colour ids (a script's "customColours").
    void setUseFlatDesign (bool shouldUseFlatDesign);
    bool isUsingFlatDesign() const noexcept { return useFlatDesign; }

    // Whether the editor draws its own value label while a point is dragged
    // (a wrapper with a value popup of its own clears it).
    void setShowValueLabel (bool shouldShow) { showValueLabel = shouldShow; }
    bool isShowingValueLabel() const noexcept { return showValueLabel; }

    void setMargin (float newMargin);
    float getMargin() const noexcept { return margin; }
    float getLineThickness() const noexcept { return lineThickness; }

    void setDisplayedIndex (float newIndex);
    float getDisplayedIndex() const noexcept { return displayedIndex; }

    // Added once; removing during a call is safe.
    void addEditListener (EditListener* l);
    void removeEditListener (EditListener* l);
    int getNumEditListeners() const;

    // The text of the value label and of a wrapper's popup for a point.
    using PopupTextFunction = std::function<juce::String (float x, float y)>;
    void setPopupTextFunction (PopupTextFunction f);
    juce::String getPopupText (float x, float y) const;

    // The table's converters (else two decimals): "x | y".
    juce::String getDefaultPopupText (float x, float y) const;

    //==========================================================================
    // The handles, sorted by x.
    int getNumDragPoints() const noexcept { return dragPoints.size(); }
    DragPoint* getDragPoint (int index) const noexcept { return dragPoints[index]; }
    DragPoint* getDraggedPoint() const noexcept { return draggedPoint.getComponent(); }
    Ruler& getRuler() noexcept { return ruler; }
    const juce::Path& getCurvePath() const noexcept { return path; }

    // The area the table is drawn into and points are placed in.
    juce::Rectangle<float> getTableArea() const;

    // The drawing hooks in use: those of the look-and-feel the component
    // uses now (the special one unless it was replaced since), else the
    // editor's own.
    LookAndFeelMethods& getTableLookAndFeel();

    //==========================================================================
    // CopyPasteTarget
    juce::String getObjectTypeName() override { return "Table Data"; }

    // The table's text form to and from the system clipboard.
    void copyAction() override;
    void pasteAction() override;

    // The text copy puts on the clipboard ("" without a table).
    juce::String getTextForCopy() const;

    // Hands the text to the table's checked reader (a damaged text changes
    // nothing), then rebuilds the handles and the path.
    void pasteFromText (const juce::String& text);

    // Table::Listener
    void displayedIndexChanged (float newIndex) override;
    void pointsChanged (int pointIndex) override;

    //==========================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    friend class TableAction;

    // Whether the area is large enough to take the mouse.
    bool acceptsMouse() const;
    bool isEditorEnabled() const;

    juce::Point<float> toPixel (float x01, float y01) const;
    juce::Point<float> toNormalised (juce::Point<float> pixel) const;
    float snapX (float px) const;

    void placePoint (DragPoint& p);
    void createDragPoints();
    DragPoint* addDragPoint (float x01, float y01, float curve, bool isStart, bool isEnd, bool useUndo);
    void changePointPosition (int index, float x01, float y01, bool useUndo);
    void changeCurve (float x01, float delta, bool useUndo);
    void removeDragPoint (DragPoint* p);
    DragPoint* getPointUnder (juce::Point<float> pixel) const;
    DragPoint* findInnerPointAt (float x01, float y01) const;
    int indexOfMovedPoint (int index, float x01, float y01) const;
    int indexOf (DragPoint* p) const { return dragPoints.indexOf (p); }

    void updateTable (bool refreshLookup);
    void refreshGraph();

    template <typename F>
    void callEditListeners (F&& f);

    juce::WeakReference<Table> editedTable;
    Table::Ptr ownTable;
    juce::UndoManager* undoManager = nullptr;

    juce::OwnedArray<DragPoint> dragPoints;
    juce::Component::SafePointer<DragPoint> draggedPoint;
    juce::Point<float> dragStart;
    juce::Array<float> snapValues;

    juce::Path path;
    juce::Font font;
    float lineThickness = 2.0f;
    float margin = 0.0f;
    bool showValueLabel = true;
    bool useFlatDesign = false;
    float displayedIndex = 0.0f;
    float lastRightY = 0.0f;
    bool pressInProgress = false;

    Ruler ruler;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<EditListener>> editListeners;

    PopupTextFunction popupTextFunction;

    std::unique_ptr<VantorTableLookAndFeel> ownLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (TableEditor)
};

} // namespace vantor
