#include "ui/editors/TableEditor.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/infrastructure/messaging/MessageThreadCall.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>
#include <utility>

namespace vantor
{

namespace
{
float clamp01 (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

TableEditor* editorOf (juce::Component& c)
{
    return c.findParentComponentOfClass<TableEditor>();
}

// Children of a disabled editor draw at 20 % (a layer, since the hooks set
// their own colours).
struct DimmedLayer
{
    DimmedLayer (juce::Graphics& graphics, bool dim) : g (graphics), active (dim)
    {
        if (active)
            g.beginTransparencyLayer (0.2f);
    }

    ~DimmedLayer()
    {
        if (active)
            g.endTransparencyLayer();
    }

    juce::Graphics& g;
    const bool active;
};
} // namespace

//==============================================================================
TableEditor::EditListener::~EditListener()
{
    masterReference.clear();
}

TableEditor::LookAndFeelMethods::~LookAndFeelMethods() = default;

void TableEditor::LookAndFeelMethods::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (bgColour));
        g.fillRect (area);
    }
    else
    {
        g.setColour (juce::Colour (0xFFD3D3D3).withAlpha ((juce::uint8) 0x1A));
        g.drawRect (area, 1.0f);
    }
}

void TableEditor::LookAndFeelMethods::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float>,
                                                     float lineThickness)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (fillColour));
        g.fillPath (p);
        g.setColour (te.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (lineThickness));
    }
    else
    {
        GlobalVantorLookAndFeel::drawPathWithDefaultStyle (g, p);
    }
}

void TableEditor::LookAndFeelMethods::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint, bool,
                                                      bool isHover, bool)
{
    const auto w = tablePoint.getWidth();
    const auto corner = 0.2f * (w - 6.0f);

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (lineColour));
        g.fillRoundedRectangle (tablePoint.reduced (3.0f), corner);
        return;
    }

    const juce::Rectangle<float> square (tablePoint.getX() + 3.0f, tablePoint.getY() + 3.0f, w - 6.0f, w - 6.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
    g.drawRoundedRectangle (square, corner, isHover ? 2.0f : 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (square, corner);
}

void TableEditor::LookAndFeelMethods::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                      float lineThickness, double rulerPosition)
{
    const auto x = area.getX() + area.getWidth() * (float) rulerPosition;

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (rulerColour));
        g.drawLine (x, area.getY(), x, area.getBottom(), lineThickness);
        return;
    }

    const auto stripX = juce::jmax (0.0f, x - 5.0f);
    const auto stripW = rulerPosition == 0.0 ? 5.0f : 10.0f;
    g.setColour (juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x0D));
    g.fillRect (juce::Rectangle<float> (stripX, area.getY(), stripW, area.getHeight()));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine (x, area.getY(), x, area.getBottom(), 0.5f);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f,
                                                           const juce::String& text, juce::Rectangle<int> textBox)
{
    if (! te.isShowingValueLabel())
        return;

    g.setColour (te.findColour (labelBgColour));
    g.fillRect (textBox);
    g.setColour (te.findColour (labelTextColour));
    g.drawRect (textBox, 1);
    g.setFont (f);
    g.drawText (text, textBox, juce::Justification::centred);
}

//==============================================================================
TableEditor::DragPoint::DragPoint (bool isStart, bool isEnd)
    : isStartPoint (isStart), isEndPoint (isEnd)
{
    // The editor takes the mouse for its handles.
    setInterceptsMouseClicks (false, false);
    const auto size = isEdgePoint() ? 20 : 14;
    setSize (size, size);
}

void TableEditor::DragPoint::setPosition01 (float newX, float newY)
{
    if (! isEdgePoint() || x < 0.0f)
        x = clamp01 (newX);

    y = clamp01 (newY);
}

void TableEditor::DragPoint::setCurve (float newCurve)
{
    curve = clamp01 (newCurve);
}

void TableEditor::DragPoint::setOver (bool shouldBeOver)
{
    if (over != shouldBeOver)
    {
        over = shouldBeOver;
        repaint();
    }
}

void TableEditor::DragPoint::paint (juce::Graphics& g)
{
    if (auto* te = editorOf (*this))
    {
        const DimmedLayer dim (g, ! te->isEditorEnabled());
        te->getTableLookAndFeel().drawTablePoint (g, *te, getLocalBounds().toFloat(), isEdgePoint(), over,
                                                  te->getDraggedPoint() == this);
    }
}

//==============================================================================
TableEditor::Ruler::Ruler()
{
    setInterceptsMouseClicks (false, false);
}

void TableEditor::Ruler::setValue (float newValue)
{
    if (! std::isfinite (newValue) || value.exchange (newValue, std::memory_order_relaxed) == newValue)
        return;

    SafeAsyncCall::callAsyncIfNotOnMessageThread<juce::Component> (this, [] (juce::Component& c) { c.repaint(); });
}

void TableEditor::Ruler::paint (juce::Graphics& g)
{
    if (auto* te = editorOf (*this); te != nullptr && te->getEditedTable() != nullptr)
    {
        const DimmedLayer dim (g, ! te->isEditorEnabled());
        te->getTableLookAndFeel().drawTableRuler (g, *te, te->getTableArea(), te->getLineThickness(), (double) getValue());
    }
}

//==============================================================================
TableEditor::TableAction::TableAction (TableEditor* e, Action t, int i, float nx, float ny, float ox, float oy, float c,
                                       float oc)
    : editor (e), type (t), index (i), x (nx), y (ny), oldX (ox), oldY (oy), curve (c), oldCurve (oc)
{
}

bool TableEditor::TableAction::perform()
{
    auto* te = editor.getComponent();

    if (te == nullptr)
        return false;

    switch (type)
    {
        case Add:
            te->addDragPoint (x, y, curve, false, false, false);
            te->updateTable (false);
            te->refreshGraph();
            break;
        case Move:
            te->changePointPosition (index, x, y, false);
            break;
        case Curve:
            te->changeCurve (x, curve, false);
            break;
    }

    return true;
}

bool TableEditor::TableAction::undo()
{
    auto* te = editor.getComponent();

    if (te == nullptr)
        return false;

    switch (type)
    {
        case Add:
            if (auto* p = te->findInnerPointAt (x, y))
            {
                te->dragPoints.removeObject (p);
                te->updateTable (false);
                te->refreshGraph();
                te->repaint();
            }
            break;
        case Move:
            te->changePointPosition (te->indexOfMovedPoint (index, x, y), oldX, oldY, false);
            break;
        case Curve:
            te->changeCurve (x, oldCurve, false);
            break;
    }

    return true;
}

//==============================================================================
TableEditor::TableEditor (juce::UndoManager* um, Table* table)
    : undoManager (um),
      font (juce::Font (14.0f)),
      ownLookAndFeel (std::make_unique<VantorTableLookAndFeel>())
{
    // Other threads post for the editor and its ruler: their weak
    // references are made here first.
    MessageThreadCall::prepare (*this);
    MessageThreadCall::prepare (ruler);

    setColour (bgColour, juce::Colour (0x00000000));
    setColour (lineColour, juce::Colour (0xFFFFFFFF));
    setColour (fillColour, juce::Colour (0x33FFFFFF));
    setColour (rulerColour, juce::Colour (0xFFFFFFFF));
    setColour (labelTextColour, juce::Colour (0xDD000000));
    setColour (labelBgColour, juce::Colour (0xBBFFFFFF));

    setSpecialLookAndFeel (ownLookAndFeel.get(), false);

    addAndMakeVisible (ruler);

    if (table == nullptr)
    {
        ownTable = new SampleLookupTable();
        table = ownTable.get();
    }

    if (um != nullptr)
        table->setUndoManager (um);

    setEditedTable (table);
}

TableEditor::~TableEditor()
{
    if (auto* t = editedTable.get())
        t->removeTableListener (this);

    dragPoints.clear();
    setLookAndFeel (nullptr);
}

void TableEditor::setEditedTable (Table* newTable)
{
    if (auto* old = editedTable.get())
        old->removeTableListener (this);

    editedTable = newTable;
    draggedPoint = nullptr;

    if (newTable == nullptr)
    {
        dragPoints.clear();
        path.clear();
        repaint();
        return;
    }

    newTable->addTableListener (this);
    createDragPoints();
    refreshGraph();

    const auto index = newTable->getUpdater().getLastDisplayIndex();

    if (index != displayedIndex)
        setDisplayedIndex (index);

    repaint();
}

void TableEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    if (auto* t = dynamic_cast<Table*> (newData))
        setEditedTable (t);
}

void TableEditor::setSnapValues (const juce::var& values)
{
    snapValues.clearQuick();

    if (auto* a = values.getArray())
        for (const auto& v : *a)
            if (v.isInt() || v.isInt64() || v.isDouble())
                if (const auto s = (float) (double) v; std::isfinite (s))
                    snapValues.add (s);
}

void TableEditor::setUseFlatDesign (bool shouldUseFlatDesign)
{
    useFlatDesign = shouldUseFlatDesign;
    repaint();
}

void TableEditor::setMargin (float newMargin)
{
    margin = std::isfinite (newMargin) ? juce::jmax (0.0f, newMargin) : 0.0f;
    resized();
}

void TableEditor::setDisplayedIndex (float newIndex)
{
    if (! std::isfinite (newIndex))
        return;

    displayedIndex = newIndex;
    ruler.setValue (newIndex);
}

void TableEditor::addEditListener (EditListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    editListeners.removeIf ([] (const juce::WeakReference<EditListener>& r) { return r.get() == nullptr; });

    for (auto& r : editListeners)
        if (r.get() == l)
            return;

    editListeners.add (l);
}

void TableEditor::removeEditListener (EditListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    editListeners.removeIf ([l] (const juce::WeakReference<EditListener>& r) { return r.get() == l || r.get() == nullptr; });
}

int TableEditor::getNumEditListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    int n = 0;

    for (auto& r : editListeners)
        n += r.get() != nullptr ? 1 : 0;

    return n;
}

template <typename F>
void TableEditor::callEditListeners (F&& f)
{
    const juce::ScopedLock sl (listenerLock);
    // A copy: a listener may remove itself (or another) while it is called.
    const auto copy = editListeners;

    for (auto& r : copy)
        if (auto* l = r.get())
            f (*l);
}

void TableEditor::setPopupTextFunction (PopupTextFunction f)
{
    popupTextFunction = std::move (f);
}

juce::String TableEditor::getPopupText (float x, float y) const
{
    return popupTextFunction != nullptr ? popupTextFunction (x, y) : getDefaultPopupText (x, y);
}

juce::String TableEditor::getDefaultPopupText (float x, float y) const
{
    if (auto* t = editedTable.get())
        return t->getXText (x) + " | " + t->getYText (y);

    return juce::String (x, 2) + " | " + juce::String (y, 2);
}

//==============================================================================
juce::Rectangle<float> TableEditor::getTableArea() const
{
    return getLocalBounds().toFloat().reduced (margin);
}

TableEditor::LookAndFeelMethods& TableEditor::getTableLookAndFeel()
{
    // The look-and-feel the component uses now (JUCE holds it weakly), not
    // the pointer given as special one: that one may be gone, as the main
    // controller's global look-and-feel is when a script swaps it (the
    // component is repointed to the new one, or falls back, before the old
    // one is deleted).
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return *ownLookAndFeel;
}

bool TableEditor::acceptsMouse() const
{
    const auto area = getTableArea();
    return editedTable != nullptr && area.getWidth() >= 1.0f && area.getHeight() >= 1.0f;
}

bool TableEditor::isEditorEnabled() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

juce::Point<float> TableEditor::toPixel (float x01, float y01) const
{
    const auto area = getTableArea();
    return { area.getX() + area.getWidth() * x01, area.getY() + (1.0f - y01) * area.getHeight() };
}

juce::Point<float> TableEditor::toNormalised (juce::Point<float> pixel) const
{
    // Only called while the area is at least one pixel wide and high.
    const auto area = getTableArea();
    return { clamp01 ((pixel.x - area.getX()) / area.getWidth()), clamp01 (1.0f - (pixel.y - area.getY()) / area.getHeight()) };
}

float TableEditor::snapX (float px) const
{
    const auto area = getTableArea();
    const auto aw = area.getWidth();

    if (aw < 1.0f)
        return px;

    const auto d = (px - area.getX()) / aw;
    const auto e = 10.0f / aw;

    for (auto s : snapValues)
        if (s - e <= d && d < s + e)
            return area.getX() + (float) (int) (aw * s);

    return px;
}

void TableEditor::placePoint (DragPoint& p)
{
    const auto centre = toPixel (p.getX01(), p.getY01());
    p.setCentrePosition (juce::roundToInt (centre.x), juce::roundToInt (centre.y));
}

void TableEditor::createDragPoints()
{
    draggedPoint = nullptr;
    dragPoints.clear();

    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    const auto points = t->getPointsCopy();

    for (int i = 0; i < points.size(); ++i)
    {
        const auto& cp = points.getReference (i);
        addDragPoint (cp.x, cp.y, cp.curve, i == 0, i == points.size() - 1 && i > 0, false);
    }
}

TableEditor::DragPoint* TableEditor::addDragPoint (float x01, float y01, float curve, bool isStart, bool isEnd, bool useUndo)
{
    if (useUndo)
        if (auto* um = editedTable != nullptr ? editedTable->getUndoManager() : nullptr)
        {
            ControlUndoManager::beginNewTransaction (um);
            ControlUndoManager::perform (um, new TableAction (this, TableAction::Add, -1, x01, y01, 0.0f, 0.0f, curve, 0.0f));
            return nullptr;
        }

    auto* p = new DragPoint (isStart, isEnd);
    p->setCurve (curve);
    p->setPosition01 (x01, y01);
    placePoint (*p);
    addAndMakeVisible (p);
    ruler.toFront (false);

    // Sorted by x, the start point first and the end point last: bisection
    // among the inner points.
    int lo = 0, hi = dragPoints.size();

    if (isStart)
        hi = 0;
    else if (isEnd)
        lo = hi;
    else
    {
        if (hi > 0 && dragPoints.getUnchecked (0)->isStart())
            lo = 1;

        if (hi > lo && dragPoints.getUnchecked (hi - 1)->isEnd())
            --hi;

        while (lo < hi)
        {
            const int mid = (lo + hi) / 2;

            if (dragPoints.getUnchecked (mid)->getX01() <= p->getX01())
                lo = mid + 1;
            else
                hi = mid;
        }
    }

    dragPoints.insert (lo, p);

    if (! isStart && ! isEnd)
        draggedPoint = nullptr;

    return p;
}

void TableEditor::changePointPosition (int index, float x01, float y01, bool useUndo)
{
    auto* p = dragPoints[index];

    if (p == nullptr)
        return;

    if (useUndo)
        if (auto* um = editedTable != nullptr ? editedTable->getUndoManager() : nullptr)
        {
            ControlUndoManager::beginNewTransaction (um);
            ControlUndoManager::perform (um, new TableAction (this, TableAction::Move, index, x01, y01, p->getX01(), p->getY01(), 0.0f, 0.0f));
            return;
        }

    p->setPosition01 (x01, y01);
    placePoint (*p);
    updateTable (false);
    refreshGraph();
    repaint();
}

void TableEditor::changeCurve (float x01, float delta, bool useUndo)
{
    int right = -1;

    for (int i = 0; i < dragPoints.size(); ++i)
        if (dragPoints.getUnchecked (i)->getX01() > x01)
        {
            right = i;
            break;
        }

    if (right <= 0 || ! std::isfinite (delta))
        return;

    if (useUndo)
        if (auto* um = editedTable != nullptr ? editedTable->getUndoManager() : nullptr)
        {
            ControlUndoManager::beginNewTransaction (um);
            ControlUndoManager::perform (um, new TableAction (this, TableAction::Curve, right, x01, 0.0f, 0.0f, 0.0f, delta, -delta));
            return;
        }

    auto* r = dragPoints.getUnchecked (right);
    auto* l = dragPoints.getUnchecked (right - 1);

    if (l->getY01() > r->getY01())
        delta = -delta;

    r->setCurve (r->getCurve() + 0.1f * delta);
    updateTable (true);
    refreshGraph();
}

void TableEditor::removeDragPoint (DragPoint* p)
{
    if (p == nullptr || p->isEdgePoint())
        return;

    if (draggedPoint == p)
        draggedPoint = nullptr;

    dragPoints.removeObject (p);
    updateTable (true);
    refreshGraph();
    repaint();
}

TableEditor::DragPoint* TableEditor::getPointUnder (juce::Point<float> pixel) const
{
    for (int i = dragPoints.size(); --i >= 0;)
        if (dragPoints.getUnchecked (i)->getBounds().toFloat().contains (pixel))
            return dragPoints.getUnchecked (i);

    return nullptr;
}

int TableEditor::indexOfMovedPoint (int index, float x01, float y01) const
{
    // The handles are sorted after every move: an inner point moved past a
    // neighbour no longer sits at the index it was moved from. Edge points
    // keep their place (and their x).
    if (auto* p = dragPoints[index]; p != nullptr && p->isEdgePoint())
        return index;

    if (auto* p = findInnerPointAt (x01, y01))
        return indexOf (p);

    return index;
}

TableEditor::DragPoint* TableEditor::findInnerPointAt (float x01, float y01) const
{
    DragPoint* best = nullptr;
    float bestDistance = 0.0f;

    for (auto* p : dragPoints)
    {
        if (p->isEdgePoint())
            continue;

        const auto d = std::abs (p->getX01() - x01) + std::abs (p->getY01() - y01);

        if (best == nullptr || d < bestDistance)
        {
            best = p;
            bestDistance = d;
        }
    }

    return best != nullptr && bestDistance < 0.01f ? best : nullptr;
}

void TableEditor::updateTable (bool refreshLookup)
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    std::stable_sort (dragPoints.begin(), dragPoints.end(), [] (DragPoint* a, DragPoint* b)
    {
        if (a->isStart() != b->isStart())
            return a->isStart();

        if (a->isEnd() != b->isEnd())
            return b->isEnd();

        return a->getX01() < b->getX01();
    });

    juce::Array<Table::CurvePoint> points;
    points.ensureStorageAllocated (dragPoints.size());

    for (auto* p : dragPoints)
        points.add ({ clamp01 (p->getX01()), clamp01 (p->getY01()), clamp01 (p->getCurve()) });

    t->setPoints (points, -1, refreshLookup);
}

void TableEditor::refreshGraph()
{
    path.clear();

    if (auto* t = editedTable.get())
    {
        t->createCurvePath (path, getTableLookAndFeel().shouldClosePath(), true);

        const auto box = path.getBounds();
        const auto area = getTableArea();

        if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
        {
            const auto sx = area.getWidth() / box.getWidth();
            const auto sy = area.getHeight() / box.getHeight();
            path.applyTransform (juce::AffineTransform::scale (sx, sy).translated (margin - box.getX() * sx, margin - box.getY() * sy));
        }
    }

    repaint();
}

//==============================================================================
juce::String TableEditor::getTextForCopy() const
{
    auto* t = editedTable.get();
    return t != nullptr ? t->toBase64String() : juce::String();
}

void TableEditor::copyAction()
{
    juce::SystemClipboard::copyTextToClipboard (getTextForCopy());
}

void TableEditor::pasteFromText (const juce::String& text)
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    t->fromBase64String (text);
    createDragPoints();
    refreshGraph();
}

void TableEditor::pasteAction()
{
    pasteFromText (juce::SystemClipboard::getTextFromClipboard());
}

void TableEditor::displayedIndexChanged (float newIndex)
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<juce::Component> (this, [newIndex] (juce::Component& c)
    {
        static_cast<TableEditor&> (c).setDisplayedIndex (newIndex);
    });
}

void TableEditor::pointsChanged (int)
{
    // Always posted: the editor's own writes arrive here while it is inside
    // its mouse handlers.
    SafeAsyncCall::call<juce::Component> (this, [] (juce::Component& c)
    {
        auto& te = static_cast<TableEditor&> (c);

        if (te.draggedPoint != nullptr || te.editedTable == nullptr)
            return;

        te.createDragPoints();
        te.refreshGraph();
    });
}

//==============================================================================
void TableEditor::mouseDown (const juce::MouseEvent& event)
{
    if (! isEditorEnabled() || event.mods.isAltDown() || ! acceptsMouse())
        return;

    const auto e = event.getEventRelativeTo (this);
    const auto pos = e.position;
    pressInProgress = true;
    grabCopyAndPasteFocus();

    auto* p = getPointUnder (pos);

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (p != nullptr)
        {
            removeDragPoint (p);

            if (auto* t = editedTable.get())
                t->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
        }

        lastRightY = pos.y;
    }
    else if (p != nullptr)
    {
        draggedPoint = p;
        dragStart = pos;
        const auto topLeft = p->getPosition();
        const auto x = p->getX01(), y = p->getY01();
        callEditListeners ([&] (EditListener& l) { l.pointDragStarted (topLeft, x, y); });
    }
    else
    {
        const auto n = toNormalised ({ snapX (pos.x), pos.y });
        addDragPoint (n.x, n.y, 0.5f, false, false, true);
    }

    updateTable (false);
    refreshGraph();
    repaint();
}

void TableEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEditorEnabled() || event.mods.isAltDown() || ! acceptsMouse())
        return;

    const auto e = event.getEventRelativeTo (this);
    const auto area = getTableArea();

    if (auto* p = draggedPoint.getComponent())
    {
        auto px = e.mods.isShiftDown() ? dragStart.x : e.position.x;
        px = juce::jlimit (area.getX() + 1.0f, juce::jmax (area.getX() + 1.0f, area.getRight() - 1.0f), px);
        px = snapX (px);
        const auto py = juce::jlimit (area.getY(), area.getBottom(), e.position.y);
        const auto n = toNormalised ({ px, py });

        changePointPosition (indexOf (p), n.x, n.y, true);

        // The point may have been replaced meanwhile (an undo manager runs
        // the action at once, on this point).
        if (auto* moved = draggedPoint.getComponent())
        {
            const auto topLeft = moved->getPosition();
            const auto x = moved->getX01(), y = moved->getY01();
            callEditListeners ([&] (EditListener& l) { l.pointDragged (topLeft, x, y); });
        }
    }
    else if (e.mods.isRightButtonDown())
    {
        const auto delta = (e.position.y - lastRightY) / area.getHeight() * -4.0f;
        lastRightY = e.position.y;
        changeCurve (toNormalised (e.position).x, delta, true);
    }
}

void TableEditor::mouseUp (const juce::MouseEvent& event)
{
    // A press the editor took ends here even when the editor was disabled,
    // squeezed or lost its table meanwhile, or Alt is held now: else the
    // drag would never end (no rebuild from the table, a value popup that
    // never fades) and the lookup values would keep the curve from before
    // the edit.
    const bool pressTaken = std::exchange (pressInProgress, false);

    if (! pressTaken && (! isEditorEnabled() || event.mods.isAltDown() || ! acceptsMouse()))
        return;

    draggedPoint = nullptr;
    updateTable (true);
    repaint();
    callEditListeners ([] (EditListener& l) { l.pointDragEnded(); });
}

void TableEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isEditorEnabled() || ! acceptsMouse())
        return;

    const auto e = event.getEventRelativeTo (this);

    if (auto* p = getPointUnder (e.position); p != nullptr && ! p->isEdgePoint())
    {
        if (draggedPoint == p)
            draggedPoint = nullptr;

        dragPoints.removeObject (p);
        updateTable (true);
    }

    updateTable (false);
    refreshGraph();
    repaint();
}

void TableEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    auto* under = getPointUnder (e.position);

    for (auto* p : dragPoints)
        p->setOver (p == under);
}

void TableEditor::mouseExit (const juce::MouseEvent&)
{
    for (auto* p : dragPoints)
        p->setOver (false);
}

//==============================================================================
void TableEditor::paint (juce::Graphics& g)
{
    if (editedTable == nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (juce::Font (14.0f));
        g.drawText ("No table", getLocalBounds(), juce::Justification::centred);
        return;
    }

    auto& laf = getTableLookAndFeel();
    const auto area = getTableArea();

    laf.drawTableBackground (g, *this, area, (double) ruler.getValue());
    laf.drawTablePath (g, *this, path, area, lineThickness);

    // Without its own label (a wrapper shows a popup of its own) the text is
    // not asked for: a script's popup function would run at every repaint.
    if (auto* p = draggedPoint.getComponent(); p != nullptr && showValueLabel)
    {
        const auto text = getPopupText (p->getX01(), p->getY01());
        const auto centre = toPixel (p->getX01(), p->getY01());
        const auto w = font.getStringWidth (text) + 10;
        const auto h = juce::roundToInt (font.getHeight()) + 10;
        juce::Rectangle<int> box (juce::roundToInt (centre.x) - w / 2, juce::roundToInt (centre.y) - 20, w, h);
        box = box.constrainedWithin (area.toNearestInt());
        laf.drawTableValueLabel (g, *this, font, text, box);
    }
}

void TableEditor::paintOverChildren (juce::Graphics& g)
{
    paintOutline (g);
}

void TableEditor::resized()
{
    ruler.setBounds (getLocalBounds());
    createDragPoints();
    refreshGraph();
}

} // namespace vantor
