// The table (curve) editor: points added, moved and bent by the mouse, the
// undo steps, snapping, removal, a disabled or collapsed editor, the text
// form through copy and paste, the edit listeners and the drawing.

#include "tests/support/TestSupport.h"
#include "tests/ui/editors/TableEditorTestSupport.h"

#include "tests/ui/data/TablePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vantor::test
{

namespace
{
using Pt = Table::CurvePoint;
// Plain flags: combined with a key by | they give an int, which converts to ModifierKeys in the
// case tables.
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

// Keeps the callbacks as text in the order they arrive, so one string comparison checks order,
// count and values together.
struct RecordingListener : public TableEditor::EditListener
{
    void pointDragStarted (juce::Point<int> p, float x, float y) override { calls.add ("started " + describe (p, x, y)); }
    void pointDragged (juce::Point<int> p, float x, float y) override { calls.add ("dragged " + describe (p, x, y)); }
    void pointDragEnded() override { calls.add ("ended"); }

    static juce::String describe (juce::Point<int> p, float x, float y)
    {
        return p.toString() + " " + juce::String (x, 2) + " " + juce::String (y, 2);
    }

    juce::StringArray calls;
};

struct ContentChangeRecorder : public Table::Listener
{
    // Movements of the display position are left out, so the list holds content changes alone.
    void displayedIndexChanged (float) override {}
    void pointsChanged (int index) override { indexes.add (index); }
    juce::Array<int> indexes;
};

void expectPoint (const Pt& p, float x, float y, float curve)
{
    EXPECT_NEAR (p.x, x, 1.0e-4f);
    EXPECT_NEAR (p.y, y, 1.0e-4f);
    EXPECT_NEAR (p.curve, curve, 1.0e-4f);
}

// Draws the component and its children into an image that starts fully transparent, so a pixel
// with alpha above 0 was painted. Each side is at least 1 pixel because an image cannot be empty,
// and passing false lets the component's own alpha count.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (TableEditor, AClickBetweenTwoPointsAddsOneWithCurveHalfAndUndoRemovesIt)
{
    // Declared before the fixture, so it outlives the editor and the table that refer to it.
    juce::UndoManager um;
    TableEditorFixture f ({}, &um);
    // The fixture gives the manager to the editor alone; the table has it through being bound.
    EXPECT_EQ (f.table->getUndoManager(), &um);

    f.down ({ 100.0f, 150.0f });
    f.up ({ 100.0f, 150.0f });

    auto points = f.points();
    ASSERT_EQ (points.size(), 3);
    // x is 100 / 400 = 0.25, and y counts from the bottom: 1 - 150 / 200 = 0.25.
    expectPoint (points[1], 0.25f, 0.25f, 0.5f);
    EXPECT_EQ (f.editor->getNumDragPoints(), 3);

    ASSERT_TRUE (um.undo());
    // points is a copy, so it has to be fetched again after the undo.
    points = f.points();
    ASSERT_EQ (points.size(), 2);
    expectPoint (points[0], 0.0f, 0.0f, 0.5f);
    expectPoint (points[1], 1.0f, 1.0f, 0.5f);
}

TEST (TableEditor, DraggedPointsFollowTheMouseWithEdgesShiftAndSnapPositions)
{
    struct Case
    {
        const char* name;
        juce::Point<float> from, to;
        juce::ModifierKeys mods;
        bool snap;
        // Index of the point in the table after the drag; no case here carries a point past a
        // neighbour.
        int index;
        float x, y;
    };

    // Table (0, 0) - (0.3, 0.5) - (1, 1) in 400 x 200: the inner point at 120, 100.
    const Case cases[] = {
        { "the start point moves only vertically", { 1.0f, 199.0f }, { 150.0f, 100.0f }, left, false, 0, 0.0f, 0.5f },
        { "the end point moves only vertically", { 399.0f, 1.0f }, { 250.0f, 150.0f }, left, false, 2, 1.0f, 0.25f },
        { "an inner point follows", { 120.0f, 100.0f }, { 300.0f, 50.0f }, left, false, 1, 0.75f, 0.75f },
        { "shift keeps the x of the mouse-down", { 120.0f, 100.0f }, { 300.0f, 50.0f },
          left | juce::ModifierKeys::shiftModifier, false, 1, 0.3f, 0.75f },
        { "205 snaps to 200", { 120.0f, 100.0f }, { 205.0f, 100.0f }, left, true, 1, 0.5f, 0.5f },
        { "230 is beyond the snap tolerance", { 120.0f, 100.0f }, { 230.0f, 100.0f }, left, true, 1, 0.575f, 0.5f },
        { "below the area the point stays on its edge", { 120.0f, 100.0f }, { 200.0f, 900.0f }, left, false, 1, 0.5f, 0.0f },
    };

    // The edge points are pressed 1 pixel off their centre, yet the result is the plain mouse
    // position: released at y 100 the start point is at 100 / 200 = 0.5, not 0.505. The point
    // takes its place from the mouse, not from the distance moved.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.3f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });

        // Snap values are fractions of the width, here 100, 200 and 300 pixels. 205 lies 5 pixels
        // from 200 and is pulled there; 230 lies 30 away and stays at 230 / 400 = 0.575.
        if (c.snap)
            f.editor->setSnapValues (juce::Array<juce::var> { 0.25, 0.5, 0.75 });

        // The halfway step makes sure the result depends on the last position and not on a single
        // jump.
        f.dragPath (c.from, { (c.from + c.to) / 2.0f, c.to }, c.mods);
        const auto points = f.points();
        ASSERT_EQ (points.size(), 3);
        EXPECT_NEAR (points[c.index].x, c.x, 1.0e-4f);
        EXPECT_NEAR (points[c.index].y, c.y, 1.0e-4f);
    }
}

TEST (TableEditor, EveryDragStepIsItsOwnUndoStep)
{
    juce::UndoManager um;
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }, &um);

    // The steps put y at 1 - 80 / 200 = 0.6 and then at 1 - 60 / 200 = 0.7.
    f.dragPath ({ 200.0f, 100.0f }, { { 200.0f, 80.0f }, { 200.0f, 60.0f } });
    EXPECT_NEAR (f.points()[1].y, 0.7f, 1.0e-4f);

    // The first undo already shows 0.6, so the release puts no step of its own on top of the drag
    // steps.
    ASSERT_TRUE (um.undo());
    EXPECT_NEAR (f.points()[1].y, 0.6f, 1.0e-4f);
    ASSERT_TRUE (um.undo());
    EXPECT_NEAR (f.points()[1].y, 0.5f, 1.0e-4f);
}

// The handles are sorted after each step: a step that carries a point past
// its neighbour is undone on the point it moved, not on the one that took its
// index.
TEST (TableEditor, UndoingADragPastANeighbourMovesTheDraggedPointBack)
{
    juce::UndoManager um;
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.25f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }, &um);
    const auto before = f.table->exportPointData();

    // The point from x 0.25 goes to (0.75, 0.7) and then to (0.8, 0.8). The first step already
    // passes the neighbour at 0.5, so the dragged point changes from index 1 to index 2 in the
    // middle of the gesture.
    f.dragPath ({ 100.0f, 100.0f }, { { 300.0f, 60.0f }, { 320.0f, 40.0f } });
    ASSERT_EQ (f.points().size(), 4);
    expectPoint (f.points()[1], 0.5f, 0.5f, 0.5f);
    expectPoint (f.points()[2], 0.8f, 0.8f, 0.5f);

    // Both positions of this step lie right of the neighbour, so the order stays as it is.
    ASSERT_TRUE (um.undo());
    expectPoint (f.points()[1], 0.5f, 0.5f, 0.5f);
    expectPoint (f.points()[2], 0.75f, 0.7f, 0.5f);

    // This step leads back across the neighbour. Comparing the exported text covers the order and
    // all the values at once.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (f.table->exportPointData(), before);

    // The redo crosses the neighbour once more, and again the neighbour has to keep its own values
    // at index 1.
    ASSERT_TRUE (um.redo());
    expectPoint (f.points()[1], 0.5f, 0.5f, 0.5f);
    expectPoint (f.points()[2], 0.75f, 0.7f, 0.5f);
}

// A press the editor took ends at the release whatever changed meanwhile: no
// handle stays dragged, the listeners hear the end and the lookup values
// follow the edited curve.
TEST (TableEditor, ADragEndsAtTheReleaseEvenWhenTheEditorChangedMeanwhile)
{
    struct Case
    {
        const char* name;
        // Runs between the last drag step and the release.
        std::function<void (TableEditor&)> change;
        juce::ModifierKeys releaseMods;
    };

    const Case cases[] = {
        { "disabled", [] (TableEditor& e) { e.setEnabled (false); }, {} },
        { "Alt held at the release", [] (TableEditor&) {}, juce::ModifierKeys::altModifier },
        { "squeezed to nothing", [] (TableEditor& e) { e.setSize (0, 0); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 0.5f } });
        RecordingListener listener;
        f.editor->addEditListener (&listener);

        f.down ({ 200.0f, 100.0f });
        f.drag ({ 200.0f, 20.0f });
        c.change (*f.editor);
        f.up ({ 200.0f, 20.0f }, c.releaseMods);

        EXPECT_EQ (f.editor->getDraggedPoint(), nullptr);
        ASSERT_FALSE (listener.calls.isEmpty());
        EXPECT_EQ (listener.calls.strings.getLast(), "ended");
        // The drag lifts the middle point from 0.5 to 1 - 20 / 200 = 0.9 between two ends at 0. A
        // lookup value near 0.9 can therefore only come from the curve after the drag, not from
        // the one before it.
        EXPECT_NEAR (f.table->getLookupReadPointer()[255], 0.9f, 0.01f) << "the lookup values of the edited curve";
    }

    // The table deleted during the drag (its owner went).
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 0.5f } });
    RecordingListener listener;
    f.editor->addEditListener (&listener);
    f.down ({ 200.0f, 100.0f });
    f.drag ({ 200.0f, 20.0f });
    // Dropping the fixture's reference is enough to delete the table: the editor does not keep it
    // alive, and its getEditedTable() turns null.
    f.table = nullptr;
    ASSERT_EQ (f.editor->getEditedTable(), nullptr);
    // The release has no table to work on, but the drag still has to be closed and its end
    // reported.
    f.up ({ 200.0f, 20.0f });
    EXPECT_EQ (f.editor->getDraggedPoint(), nullptr);
    EXPECT_EQ (listener.calls.strings.getLast(), "ended");
    pumpFor (20); // the posted graph changes find no table
}

TEST (TableEditor, RightDraggingBendsTheSegmentTowardsItsHigherEndWithinZeroToOne)
{
    struct Case
    {
        const char* name;
        float y0, y1;
        float dragToY;
        float curve;
    };

    // A press at y 100, one drag step: delta = (y - 100) / 200 * -4, the
    // curve moves by 0.1 x delta (sign flipped on a falling segment).
    const Case cases[] = {
        { "upwards over a rising segment", 0.0f, 1.0f, 80.0f, 0.54f },
        { "upwards over a falling segment", 1.0f, 0.0f, 80.0f, 0.46f },
        { "downwards over a rising segment", 0.0f, 1.0f, 150.0f, 0.4f },
        { "far upwards stops at 1", 0.0f, 1.0f, -5000.0f, 1.0f },
        { "far upwards over a falling segment stops at 0", 1.0f, 0.0f, -5000.0f, 0.0f },
    };

    // For y 80 delta is -20 / 200 * -4 = 0.4, so the curve moves by 0.04: to 0.54 on a rising
    // segment, to 0.46 on a falling one. For y -5000 delta is 102 and the change 10.2, which is
    // cut off at 1 or 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TableEditorFixture f ({ { 0.0f, c.y0, 0.5f }, { 1.0f, c.y1, 0.5f } });
        // x 200 is midway between the two handles, so the press meets the segment and not a point,
        // which it would remove.
        f.dragPath ({ 200.0f, 100.0f }, { { 200.0f, c.dragToY } }, right);

        const auto points = f.points();
        ASSERT_EQ (points.size(), 2) << "a right click adds nothing";
        // The curve of a segment is kept in the point at its right end, hence index 1.
        EXPECT_NEAR (points[1].curve, c.curve, 1.0e-4f);
    }
}

TEST (TableEditor, RemovalByRightOrDoubleClickSparesEdgesAndEmptySpace)
{
    // The list keeps its backing array alive for as long as it exists itself, so each block below
    // can build a fixture from it.
    const std::initializer_list<Pt> three { { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.3f }, { 1.0f, 1.0f, 0.5f } };

    {
        SCOPED_TRACE ("right click on the start point");
        TableEditorFixture f (three);
        ContentChangeRecorder recorder;
        f.table->addTableListener (&recorder);
        // Two pixels from the corner (0, 200), where the start point sits.
        f.down ({ 2.0f, 198.0f }, right);
        f.up ({ 2.0f, 198.0f });
        EXPECT_EQ (f.points().size(), 3);
        // No messages are pumped here, so the change has to arrive during the click itself.
        EXPECT_TRUE (recorder.indexes.contains (-1)) << "the content change is still posted";
        // The recorder is destroyed before the table at the end of the block, so it is taken off
        // first.
        f.table->removeTableListener (&recorder);
    }
    {
        SCOPED_TRACE ("right click on the inner point");
        TableEditorFixture f (three);
        f.down ({ 200.0f, 100.0f }, right);
        f.up ({ 200.0f, 100.0f });
        ASSERT_EQ (f.points().size(), 2);
        // The handles have to follow the table: one for each remaining point.
        EXPECT_EQ (f.editor->getNumDragPoints(), 2);
    }
    {
        SCOPED_TRACE ("double click on the inner point");
        TableEditorFixture f (three);
        f.doubleClick ({ 200.0f, 100.0f });
        EXPECT_EQ (f.points().size(), 2);
    }
    {
        SCOPED_TRACE ("double click on empty space and on an edge");
        TableEditorFixture f (three);
        const auto before = f.table->exportPointData();
        // At x 300 the curve runs far below y 30, and no handle is near; the second double click
        // falls on the end point at (400, 0).
        f.doubleClick ({ 300.0f, 30.0f });
        f.doubleClick ({ 398.0f, 2.0f });
        EXPECT_EQ (f.table->exportPointData(), before);
    }
}

TEST (TableEditor, ADisabledEditorIgnoresTheMouseAndDimsItsPoints)
{
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    f.editor->setUseFlatDesign (true);
    // Painted before the editor is disabled, as the reference for the dimmed pixel.
    const auto enabledImage = paintOf (*f.editor);
    const auto before = f.table->exportPointData();

    f.editor->setEnabled (false);
    f.dragPath ({ 200.0f, 100.0f }, { { 300.0f, 20.0f } });
    // A press without steps on empty space, which would add a point in an enabled editor.
    f.dragPath ({ 100.0f, 50.0f }, {});
    f.doubleClick ({ 200.0f, 100.0f });
    EXPECT_EQ (f.table->exportPointData(), before);

    // The inner point's fill (colour 1025, white) above the curve.
    const auto disabledImage = paintOf (*f.editor);
    // The handle covers 14 x 14 pixels around (200, 100). The curve rises through that centre and
    // passes x 198 at about y 101, so the pixel at y 98 shows the fill without the line.
    const auto onPoint = enabledImage.getPixelAt (198, 98);
    const auto dimmed = disabledImage.getPixelAt (198, 98);
    EXPECT_EQ (onPoint.getAlpha(), 255);
    // 255 x 0.2 = 51, with some room for rounding in the drawing.
    EXPECT_NEAR ((int) dimmed.getAlpha(), 51, 3) << "20 % opacity";
}

TEST (TableEditor, AnEditorWithoutAreaLeavesThePointsFiniteAndUnchanged)
{
    // No area at all, then no height, then no width: turning a mouse position into a fraction
    // would divide by zero on both axes or on one.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (400, 0), juce::Point<int> (0, 200) })
    {
        SCOPED_TRACE (size.toString());
        TableEditorFixture f ({ { 0.0f, 0.2f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
        f.editor->setSize (size.x, size.y);
        // Taken after the resize, so the comparison below is about the mouse alone.
        const auto before = f.table->exportPointData();

        f.dragPath ({ 0.0f, 0.0f }, { { 10.0f, 5.0f } });
        f.dragPath ({ 0.0f, 0.0f }, { { 0.0f, -10.0f } }, right);
        f.doubleClick ({ 0.0f, 0.0f });

        EXPECT_EQ (f.table->exportPointData(), before);

        // In float, 10 / 0 is infinite and 0 / 0 is not a number; neither may get into a point.
        for (const auto& p : f.points())
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.curve));
    }
}

TEST (TableEditor, WithAMarginThePointsAndTheMouseShareTheArea)
{
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    f.editor->setMargin (10.0f);

    // The inner point sits at 10 + 0.5 x 380, 10 + 0.5 x 180.
    EXPECT_EQ (f.editor->getDragPoint (1)->getBounds().getCentre(), juce::Point<int> (200, 100));
    // The margin is taken off before scaling: (105 - 10) / 380 = 0.25 and 1 - (55 - 10) / 180 =
    // 0.75.
    f.dragPath ({ 200.0f, 100.0f }, { { 105.0f, 55.0f } });
    EXPECT_NEAR (f.points()[1].x, 0.25f, 1.0e-4f);
    EXPECT_NEAR (f.points()[1].y, 0.75f, 1.0e-4f);
}

TEST (TableEditor, CopyGivesTheTextFormAndADamagedPasteChangesNothing)
{
    TableEditorFixture f ({ { 0.0f, 0.1f, 0.5f }, { 0.4f, 0.8f, 0.2f }, { 1.0f, 0.3f, 0.5f } });
    EXPECT_EQ (f.editor->getObjectTypeName(), "Table Data");
    const auto text = f.editor->getTextForCopy();
    EXPECT_EQ (text, f.table->toBase64String());

    for (const char* damaged : { "this is no table", "12." })
    {
        SCOPED_TRACE (damaged);
        f.editor->pasteFromText (juce::String::fromUTF8 (damaged));
        // The old content has to survive whole, so a paste must not clear the table before the
        // text has proved readable.
        EXPECT_EQ (f.table->toBase64String(), text);
        EXPECT_EQ (f.editor->getNumDragPoints(), 3);
    }

    // This table starts with its default curve of two points, so the third handle can only come
    // from the paste.
    TableEditorFixture other;
    other.editor->pasteFromText (text);
    EXPECT_EQ (other.table->toBase64String(), text);
    EXPECT_EQ (other.editor->getNumDragPoints(), 3);
}

TEST (TableEditor, EditListenersHearStartedDraggedAndEndedOnceEach)
{
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    RecordingListener listener;
    f.editor->addEditListener (&listener);
    // Adding the same listener again is ignored; otherwise each call below would be recorded
    // twice.
    f.editor->addEditListener (&listener);
    EXPECT_EQ (f.editor->getNumEditListeners(), 1);

    // A single step, so exactly one "dragged" is expected between start and end.
    f.dragPath ({ 200.0f, 100.0f }, { { 300.0f, 50.0f } });

    // The inner point (14 x 14) is centred on its position.
    EXPECT_EQ (listener.calls.joinIntoString (", "), "started 193, 93 0.50 0.50, dragged 293, 43 0.75 0.75, ended");

    // The point now sits at (300, 50), so the next drag does take hold of it; the count stays at 3
    // because nobody listens.
    f.editor->removeEditListener (&listener);
    f.dragPath ({ 300.0f, 50.0f }, { { 200.0f, 50.0f } });
    EXPECT_EQ (listener.calls.size(), 3);
}

TEST (TableEditor, ThePopupTextUsesTheTableConvertersOrAFunction)
{
    TableEditorFixture f;
    EXPECT_EQ (f.editor->getPopupText (0.25f, 0.5f), "25% | 50%") << "a table's own converters";

    // With empty converters the bare numbers are shown with two decimals.
    f.table->setXTextConverter ({});
    f.table->setYTextConverter ({});
    EXPECT_EQ (f.editor->getPopupText (0.25f, 0.5f), "0.25 | 0.50");

    f.table->setXTextConverter ([] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + " ms"; });
    f.table->setYTextConverter (&Table::toPercentText);
    EXPECT_EQ (f.editor->getPopupText (0.25f, 0.5f), "25 ms | 50%");

    // The function replaces the whole text, converters and separator included: 0.25 + 0.5 = 0.75,
    // shown as 0.8 with one decimal.
    f.editor->setPopupTextFunction ([] (float x, float y) { return juce::String (x + y, 1); });
    EXPECT_EQ (f.editor->getPopupText (0.25f, 0.5f), "0.8");
}

TEST (TableEditor, WithoutATableItShowsNoTable)
{
    TableEditorFixture f;
    f.editor->setEditedTable (nullptr);
    EXPECT_EQ (f.editor->getNumDragPoints(), 0);

    const auto image = paintOf (*f.editor);
    // Painted pixels are counted inside and outside a 100 x 30 box around the centre (200, 100).
    // Nothing may be lit outside it, which rules out a leftover curve, handle or background.
    int lit = 0, litOutsideText = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                (juce::Rectangle<int> (150, 85, 100, 30).contains (x, y) ? lit : litOutsideText)++;

    EXPECT_GT (lit, 20) << "the text in the centre";
    EXPECT_EQ (litOutsideText, 0);

    // Clicks without a table do nothing (and do not crash).
    f.dragPath ({ 200.0f, 100.0f }, { { 250.0f, 50.0f } });
    EXPECT_EQ (f.editor->getNumDragPoints(), 0);
}

TEST (TableEditor, ATableMakesItsEditorBoundToItself)
{
    SampleLookupTable::Ptr table = new SampleLookupTable();
    table->setPoints (test::pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.9f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));

    // The caller owns the editor that createEditor() returns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<ComplexDataUIBase::EditorBase> component (table->createEditor());
    auto* editor = dynamic_cast<TableEditor*> (component.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getEditedTable(), table.get());
    EXPECT_EQ (table->getUndoManager(), nullptr);
    // The one listener is the editor just made; the count returns to 0 with it.
    EXPECT_EQ (table->getUpdater().getNumEventListeners(), 1);

    // Deleted by hand while the table still lives, so that the table's listener count can be read
    // afterwards.
    component.reset();
    EXPECT_EQ (table->getUpdater().getNumEventListeners(), 0) << "the editor stops listening when it goes";
}

TEST (TableEditor, TheRulerFollowsTheTablesDisplayPosition)
{
    TableEditorFixture f;
    // Sent synchronously, so the editor and its ruler can be checked without pumping messages.
    f.table->getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationSync, true);
    EXPECT_FLOAT_EQ (f.editor->getDisplayedIndex(), 0.25f);
    EXPECT_FLOAT_EQ (f.editor->getRuler().getValue(), 0.25f);

    // A new table brings its last display value.
    SampleLookupTable::Ptr other = new SampleLookupTable();
    // Sent before the editor knows this table, so the editor hears no message and has to fetch the
    // value when it is bound.
    other->getUpdater().sendDisplayIndexMessage (0.75f, juce::sendNotificationSync, true);
    f.editor->setEditedTable (other.get());
    EXPECT_FLOAT_EQ (f.editor->getRuler().getValue(), 0.75f);
    // other is declared after the fixture and released before it, so the editor lets go of the
    // table first.
    f.editor->setEditedTable (nullptr);
}

} // namespace vantor::test
