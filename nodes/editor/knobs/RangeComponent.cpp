/*
 * Turns mouse gestures, menu choices and typed text into edits of a knob's range, skew and value,
 * and draws the mapping curve over the knob. Mouse handlers move a normalised selection,
 * applySelection maps it onto referenceRange, setRange writes the result to the parameter tree,
 * and getCurrentRange reads it back through the slider. A drag depends on its press: mouseDown
 * takes the reference range, start selection and skew that mouseDrag and mouseUp build on. One
 * timer drives the fades, the wait before closing and the zoom after an edge drag, so
 * isTimerRunning also tells the drawing code that an animation is under way. Closing the editor or
 * its text field is posted, which lets the callback that asked for it return first.
 */
#include "nodes/editor/knobs/RangeComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "frontend/controller/ControlUndoManager.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace nodalis
{

namespace ids = PropertyIds;

using RangeComponent = ParameterSlider::RangeComponent;

namespace
{
// A centre outside any range: the saved range keeps its own skew.
constexpr double noCentre = -10000000.0;

vantor::MainController* controllerOf (const ParameterSlider& s)
{
    auto* network = s.getNetwork();
    return network != nullptr ? network->getMainController() : nullptr;
}

// Tells whether a preset gets the tick in the preset menu. The comparison is exact, and an end
// below its start counts as equal to the start, as in getCurrentRange: 5 to 2 matches 5 to 5.
bool sameRange (const ParameterRange& a, const ParameterRange& b)
{
    return a.rng.start == b.rng.start && juce::jmax (a.rng.end, a.rng.start) == juce::jmax (b.rng.end, b.rng.start)
           && a.rng.skew == b.rng.skew && a.rng.interval == b.rng.interval && a.inverted == b.inverted;
}
} // namespace

//==============================================================================
RangeComponent::RangeComponent (bool isTemporary, ParameterSlider& slider)
    : parent (slider), temporary (isTemporary)
{
    // Looked up once, so a connection made or removed while the editor is open is not noticed.
    // Without a parameter the tree stays invalid, which the rest of the class reads as "not
    // connected".
    if (auto* p = parent.getParameter())
        sourceConnection = p->getConnectionSourceTree (true);

    // Kept unchanged from here on, because "Reset Range" goes back to it.
    initialRange = getCurrentRange();
    referenceRange = initialRange;

    // The first fade step is taken by hand, so the editor starts at alpha 0.15 instead of being
    // fully opaque until the first tick.
    startTimer (timerInterval);
    timerCallback();
}

RangeComponent::~RangeComponent()
{
    stopTimer();
}

//==============================================================================
ParameterRange RangeComponent::getCurrentRange() const
{
    // Built afresh from the slider on each call, so it follows undo and outside edits. The
    // inverted flag is the exception and comes from the tree. An end below the start is raised to
    // it, so callers never see a negative length.
    ParameterRange r;
    r.rng.start = parent.getMinimum();
    r.rng.end = juce::jmax (parent.getMaximum(), parent.getMinimum());
    r.rng.interval = parent.getInterval();
    r.rng.skew = parent.getSkewFactor();
    r.rng.symmetricSkew = false;
    r.inverted = ParameterRange::isInvertedInTree (parent.getParameterTree());
    r.passThrough = false;
    return r;
}

// Writes the range to the tree but opens no undo transaction: the caller must have begun one, or
// the write joins whatever step is current. Pass updateReference as false during a drag, so that
// the selection keeps its fixed base.
void RangeComponent::setRange (ParameterRange range, bool updateReference)
{
    auto tree = parent.getParameterTree();
    ParameterRange::storeInValueTree (tree, range, parent.getUndoManager());

    if (updateReference)
        referenceRange = range;

    repaint();
}

// Maps the normalised selection onto the reference range: with a reference of 0 to 100, a
// selection of 0.25 to 1 gives 25 to 100. The reference must stay put until release, otherwise
// each mouse move would shrink a range that was already shrunk. The skew comes from currentSkew,
// so that has to be set before the first call of a drag.
void RangeComponent::applySelection (bool updateReference)
{
    const auto& r = referenceRange;
    const auto length = juce::jmax (r.rng.end, r.rng.start) - r.rng.start;

    ParameterRange n;
    n.rng.start = r.rng.start + selection.rng.start * length;
    n.rng.end = r.rng.start + selection.rng.end * length;
    n.rng.interval = parent.getInterval();
    n.rng.skew = currentSkew;
    n.rng.symmetricSkew = false;
    n.inverted = r.inverted;
    setRange (n, updateReference);
}

void RangeComponent::setValueFromMouse (const juce::MouseEvent& e)
{
    const auto content = getContentArea();
    // Positions beyond the content stick to its ends, and a content area of no width gives 0
    // instead of a division by zero. With content from x 3 and 194 wide, a mouse at x 100 gives 97
    // / 194 = 0.5.
    const auto n = content.getWidth() > 0.0f ? juce::jlimit (0.0, 1.0, (double) (e.position.x - content.getX()) / content.getWidth())
                                             : 0.0;

    parent.setValue (getCurrentRange().convertFrom0to1 (n, true), juce::sendNotification);
    repaint();
}

void RangeComponent::setSelection (double start, double end)
{
    selection.rng.start = start;
    selection.rng.end = end;
    repaint();
}

//==============================================================================
float RangeComponent::getDisplayScale() const
{
    // Multiplies the scale of this component and its parents, each taken as the mean of the two
    // diagonal terms of its transform. Callers divide by the result to get sizes in screen pixels.
    auto scale = 1.0f;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();

        if (! t.isIdentity())
            scale *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    // A quarter turn has a zero diagonal and would give a scale of 0; such results, infinities and
    // NaN fall back to 1 because the callers divide by this.
    return scale > 0.0f && std::isfinite (scale) ? scale : 1.0f;
}

juce::Rectangle<float> RangeComponent::getContentArea() const
{
    // The side margins are 3 screen pixels at any zoom, while the 18 units at the bottom, left for
    // the text, scale with the component. A component lower than 18 has a content height of 0.
    const auto scale = getDisplayScale();
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { 3.0f / scale, 0.0f, juce::jmax (0.0f, w - 6.0f / scale), juce::jmax (0.0f, h - juce::jmin (h, 18.0f)) };
}

juce::Rectangle<float> RangeComponent::getRangeArea (bool clamped) const
{
    // Places the selection inside the content area, inset by a further 3 screen pixels. With 188
    // units of inner width, a selection of 0.25 to 1 starts 47 units in and is 141 wide.
    // Unclamped, the area may reach past the component, which is how a range widened by a drag is
    // drawn.
    const auto inner = getContentArea().reduced (3.0f / getDisplayScale());
    auto s = selection.rng.start;
    auto e = juce::jmax (selection.rng.end, selection.rng.start);

    if (clamped)
    {
        s = juce::jlimit (0.0, 1.0, s);
        e = juce::jlimit (0.0, 1.0, e);
    }

    const auto w = (double) inner.getWidth();
    const auto left = (double) inner.getX() + w * s;
    const auto right = (double) inner.getRight() - w * (1.0 - e);
    return { (float) left, inner.getY(), (float) juce::jmax (0.0, right - left), inner.getHeight() };
}

RangeComponent::DragZone RangeComponent::getZone (juce::Point<float> p) const
{
    // A running drag keeps its zone, so crossing an edge or leaving the component does not turn it
    // into another kind of edit.
    if (dragZone != None)
        return dragZone;

    if (! getLocalBounds().toFloat().contains (p))
        return None;

    // Tested against the clamped area, so an edge that lies outside the view can still be grabbed
    // at the border.
    const auto a = getRangeArea (true);

    if (std::abs (p.x - a.getX()) < 8.0f)
        return MinEdge;

    if (std::abs (p.x - a.getRight()) < 8.0f)
        return MaxEdge;

    if (p.x < a.getX())
        return ValueArea;

    // Only the skew zone looks at the height: the text strip below the range counts as value area,
    // except close to an edge, where the tests above have already answered.
    if (p.y >= a.getY() && p.y < a.getBottom() && p.x < a.getRight())
        return SkewArea;

    return ValueArea;
}

//==============================================================================
void RangeComponent::close (int delayMilliseconds)
{
    // Zero is the final step, removal; a fade has to come first by calling with another number.
    // Removal is posted because the timer callback asks for it from inside this very object.
    if (delayMilliseconds == 0)
    {
        juce::Component::SafePointer<ParameterSlider> slider (&parent);
        juce::Component::SafePointer<RangeComponent> self (this);

        juce::MessageManager::callAsync ([slider, self]
        {
            // An editor that was replaced meanwhile leaves the slider's
            // current one alone.
            if (slider == nullptr || self == nullptr || slider->getRangeComponent() != self.getComponent())
                return;

            if (self->isShowing())
            {
                juce::Desktop::getInstance().getAnimator().fadeOut (self.getComponent(), 100);
                self->setVisible (false);
            }

            slider->closeRangeComponent();
        });

        return;
    }

    // The size of the delay has no effect: the speed of the fade comes from timerInterval and
    // fadeStep alone. Clearing fadingIn matters, as the timer handles a fade-in before a fade-out.
    fadingOut = true;
    fadingIn = false;
    startTimer (timerInterval);
}

// Does one job per tick, in this order: wait out a close request, fade in, fade out, zoom. The
// flags choose the job, so starting the timer with none of them set means a zoom.
void RangeComponent::timerCallback()
{
    if (closeRequestTime != 0)
    {
        // The unsigned difference stays right when the millisecond counter wraps: a request at
        // 4294967290 seen at 510 gives 516, which is past the grace of 500.
        if (juce::Time::getApproximateMillisecondCounter() - closeRequestTime > closeGraceMilliseconds)
        {
            fadingOut = true;
            closeRequestTime = 0;
        }

        return;
    }

    if (fadingIn)
    {
        alpha += fadeStep;

        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            stopTimer();
            fadingIn = false;
        }

        setAlpha (alpha);
        // The knob fades against the editor: at an editor alpha of 0.6 it is at 0.4, and it ends
        // fully hidden beneath it.
        parent.setAlpha (1.0f - alpha);
        return;
    }

    if (fadingOut)
    {
        alpha -= fadeStep;
        setAlpha (juce::jmax (0.0f, alpha));
        parent.setAlpha (juce::jmin (1.0f, 1.0f - alpha));

        if (alpha < 0.1f)
        {
            // Stopped before the removal is posted, so that further ticks do not post it again.
            stopTimer();
            close (0);
        }

        return;
    }

    // The zoom back out to the whole range after an edge drag.
    selection.rng.start *= 0.7;
    // Each tick closes 30 percent of the gap to the full 0 to 1. A start of 0.25 goes to 0.175,
    // then 0.1225, and takes ten ticks, about 300 ms, to come within the 0.01 tested below. A
    // selection wider than 1 shrinks back in the same way.
    selection.rng.end = selection.rng.end * 0.7 + 0.3;
    repaint();

    if (std::abs (1.0 - (selection.rng.end - selection.rng.start)) < 0.01)
    {
        selection = ParameterRange();
        stopTimer();

        // The mouse may have left during the zoom. mouseExit makes no close request while the
        // timer runs, so a temporary editor has to be closed from here.
        if (temporary && ! hoverPosition.has_value())
            close (300);
    }
}

//==============================================================================
void RangeComponent::mouseDown (const juce::MouseEvent& e)
{
    buttonDown = true;
    hoverPosition = e.position;

    if (e.mods.isShiftDown())
    {
        // Typing needs an editor that stays, so opening the text field also pins it. The return
        // leaves dragZone at None, and no drag starts.
        temporary = false;
        showEditor (getZone (e.position));
        return;
    }

    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    dragZone = getZone (e.position);
    // The base for the whole drag: it must be taken before the first applySelection, or the
    // selection would be mapped onto an older range.
    referenceRange = getCurrentRange();

    // A drag is one undo step, apart from the edits around it.
    vantor::ControlUndoManager::beginNewTransaction (parent.getUndoManager());

    if (dragZone == ValueArea)
        setValueFromMouse (e);

    // Drags are computed from this copy and the distance since the press, not added up move by
    // move, so dragging back to the start restores the start.
    dragStartSelection = selection;
    dragStartSelection.rng.skew = parent.getSkewFactor();
    // applySelection writes currentSkew whatever the zone, so without this line an edge drag would
    // replace the parameter's skew with a stale one.
    currentSkew = parent.getSkewFactor();
    repaint();
}

void RangeComponent::mouseDrag (const juce::MouseEvent& e)
{
    hoverPosition = e.position;

    if (e.mods.isPopupMenu() || e.mods.isShiftDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    const auto content = getContentArea();

    switch (dragZone)
    {
        case ValueArea:
            if (! sourceConnection.isValid())
                setValueFromMouse (e);
            break;

        case SkewArea:
        {
            // The distance acts as an exponent, so equal distances multiply the skew by equal
            // factors. Half the content height upward, 41 of 82 units, takes a skew of 1 to about
            // 1.41.
            const auto dy = (float) juce::roundToInt (e.getDistanceFromDragStartY());
            const auto height = juce::jmax (1.0f, content.getHeight());
            // Kept within the skews the range reader keeps (0.001 ... 100),
            // so that the tree holds the skew the audio side uses.
            const auto skew = juce::jlimit (0.001, 100.0, (double) std::pow (2.0f, -dy / height) * dragStartSelection.rng.skew);
            currentSkew = skew;
            selection.rng.skew = skew;
            applySelection (false);
            break;
        }

        case MinEdge:
        case MaxEdge:
        {
            const auto width = juce::jmax (1.0f, content.getWidth());
            auto d = (double) juce::roundToInt (e.getDistanceFromDragStartX()) / width;

            // fmod keeps the sign, so the step is cut towards zero on both sides: 0.6 becomes 0.5
            // and -0.6 becomes -0.5.
            if (e.mods.isCtrlDown())
                d -= std::fmod (d, 0.25);

            const auto& start = dragStartSelection.rng;
            // A drag of 50 over a content width of 200 gives d = 0.25, and a selection of 0 to 1
            // then starts at 0.25.
            const auto shift = (juce::jmax (start.end, start.start) - start.start) * d;

            // Bounded only by the opposite edge. A start of -0.1 is allowed and, on a reference of
            // 0 to 100, moves the minimum to -10.
            if (dragZone == MinEdge)
                selection.rng.start = juce::jmin (start.start + shift, start.end - 0.05);
            else
                selection.rng.end = juce::jmax (start.end + shift, start.start + 0.05);

            applySelection (false);
            break;
        }

        case None:
            break;
    }

    repaint();
}

void RangeComponent::mouseUp (const juce::MouseEvent& e)
{
    buttonDown = false;

    if (e.mods.isPopupMenu() || e.mods.isShiftDown())
        return;

    // Read before dragZone is cleared at the end; only edge drags change the selection's ends and
    // need the zoom.
    const auto wasEdge = dragZone == MinEdge || dragZone == MaxEdge;

    if (dragZone != None)
    {
        // Makes the new range the reference while the selection still holds the dragged edges.
        // That keeps the view where the drag left it, and the zoom then runs from there.
        applySelection (true);
        // Closes the drag's undo step, so that a later edit does not join it.
        vantor::ControlUndoManager::beginNewTransaction (parent.getUndoManager());
    }

    if (wasEdge)
    {
        // A fade-out flag left set would make the timer fade the editor instead of zooming.
        fadingOut = false;
        startTimer (timerInterval);
    }

    dragZone = None;
    repaint();
}

void RangeComponent::mouseMove (const juce::MouseEvent& e)
{
    hoverPosition = e.position;

    // An editor opened by hovering with Alt starts to fade on the first move without Alt, provided
    // no animation is running.
    if (temporary && ! fadingOut && ! isTimerRunning() && ! e.mods.isAltDown())
        close (300);

    switch (getZone (e.position))
    {
        case ValueArea: setMouseCursor (juce::MouseCursor::NormalCursor); break;
        case SkewArea:  setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        case MinEdge:   setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case MaxEdge:   setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case None:      break;
    }

    repaint();
}

void RangeComponent::mouseEnter (const juce::MouseEvent& e)
{
    hoverPosition = e.position;

    // Coming back during the grace drops the request. The timer clears the request as it starts
    // the fade, so a mouse that enters after that does not stop it.
    if (closeRequestTime != 0)
    {
        if (fadingOut)
        {
            fadingOut = false;
            fadingIn = true;
        }

        closeRequestTime = 0;
        stopTimer();
    }
}

void RangeComponent::mouseExit (const juce::MouseEvent&)
{
    hoverPosition.reset();
    buttonDown = false;
    dragZone = None;

    // With the timer running, a fade goes on by itself, and a zoom closes a temporary editor at
    // its end because hoverPosition was reset above.
    if (temporary && ! isTimerRunning())
    {
        // Zero stands for "no request", so a counter that happens to read 0 is stored as 1.
        closeRequestTime = juce::jmax ((juce::uint32) 1, juce::Time::getApproximateMillisecondCounter());
        startTimer (timerInterval);
    }

    repaint();
}

void RangeComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! temporary)
    {
        temporary = true;
        return;
    }

    temporary = false;

    // Without Alt the click also makes a close request. The timer's wait and fade do not look at
    // temporary, so the editor goes after the grace unless the mouse enters it again.
    if (! e.mods.isAltDown())
    {
        closeRequestTime = juce::jmax ((juce::uint32) 1, juce::Time::getApproximateMillisecondCounter());
        startTimer (timerInterval);
    }
}

//==============================================================================
void RangeComponent::showContextMenu()
{
    const auto current = getCurrentRange();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&parent.getKnobLookAndFeel());
    menu.addItem (MakeSticky, "Make sticky", true, ! temporary);
    menu.addSeparator();

    juce::PopupMenu presetMenu;
    presetMenu.setLookAndFeel (&parent.getKnobLookAndFeel());

    // The preset's index is 1-based, so the first preset gets id 9001, clear of the fixed ids.
    // Those matching the current range are ticked.
    for (const auto& p : presets.getPresets())
        presetMenu.addItem (p.index + presetOffset, p.name, true, sameRange (p.range, current));

    menu.addSubMenu ("Load Range Preset", presetMenu);
    menu.addItem (SavePreset, "Save Range Preset");
    menu.addSeparator();
    menu.addItem (ResetRange, "Reset Range");
    menu.addItem (ResetSkew, "Reset skew", current.rng.skew != 1.0);
    menu.addSeparator();
    menu.addItem (InvertRange, "Invert range", true, ParameterRange::isInvertedInTree (parent.getParameterTree()));
    menu.addItem (CopyRangeToSource, "Copy range to source", sourceConnection.isValid());
    menu.addItem (SetDefaultValue, "Set as default value");

    juce::Component::SafePointer<RangeComponent> self (this);
    const auto result = vantor::platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));

    // The editor may have gone while the menu was open.
    if (self == nullptr)
        return;

    handleMenuResult (result);
}

void RangeComponent::handleMenuResult (int result)
{
    auto tree = parent.getParameterTree();
    auto* um = parent.getUndoManager();

    // Each choice is one undo step of its own.
    if (result != 0)
        vantor::ControlUndoManager::beginNewTransaction (um);

    switch (result)
    {
        case 0:
            // The press that opened the menu had set this flag, and a dismissed menu must not
            // leave the editor drawn as pressed.
            buttonDown = false;

            // The mouse may have moved off while the menu was open, so its position is checked
            // here instead of waiting for an exit event.
            if (temporary && ! getLocalBounds().contains (getMouseXYRelative()))
                close (300);
            break;

        case MakeSticky:
            temporary = ! temporary;

            // Unpinning begins the fade at once, even with the mouse still over the editor.
            if (temporary)
                close (300);
            break;

        case SavePreset:
        {
            juce::Component::SafePointer<RangeComponent> self (this);
            const auto name = vantor::askForUniqueName (controllerOf (parent), "Range");

            if (self == nullptr)
                return;

            if (name.isNotEmpty())
                presets.createPreset (name, getCurrentRange(), noCentre);
            break;
        }

        case ResetRange:
            setRange (initialRange, true);
            break;

        case InvertRange:
        {
            auto r = getCurrentRange();
            r.inverted = ! ParameterRange::isInvertedInTree (tree);
            setRange (r, true);
            break;
        }

        case ResetSkew:
        {
            auto r = getCurrentRange();
            r.rng.skew = 1.0;
            setRange (r, true);
            break;
        }

        case CopyRangeToSource:
        {
            // Every source tree is written in the transaction begun above, so one undo takes the
            // copy back for all of them.
            for (auto source : ParameterSlider::getSourceParameterTrees (sourceConnection))
                if (source.isValid())
                    ParameterRange::storeInValueTree (source, getCurrentRange(), um);
            break;
        }

        case SetDefaultValue:
            tree.setProperty (ids::DefaultValue, tree[ids::Value], um);
            break;

        default:
            if (result > presetOffset)
            {
                // Turns the id back into a list position, 9001 into 0. This relies on the preset
                // indices running from 1 in list order.
                const auto index = result - presetOffset - 1;

                if (juce::isPositiveAndBelow (index, presets.getNumPresets()))
                    setRange (presets.getPresets()[(size_t) index].range, true);
            }
            break;
    }

    repaint();
}

//==============================================================================
double RangeComponent::getMidPoint() const
{
    // The value at half the travel, which moves with the skew; it is the number that typing in the
    // skew zone sets.
    return getCurrentRange().convertFrom0to1 (0.5, false);
}

juce::String RangeComponent::getEdgeText (bool maximum) const
{
    // Derived from the reference and the selection in the same way as applySelection, so the text
    // follows the edge during a drag.
    const auto& r = referenceRange;
    const auto length = juce::jmax (r.rng.end, r.rng.start) - r.rng.start;
    const auto v = r.rng.start + length * (maximum ? selection.rng.end : selection.rng.start);
    return parent.getTextFromValue (v);
}

juce::String RangeComponent::getTextForZone (DragZone zone) const
{
    // During the zoom the reference is already the new range while the selection is still on its
    // way, so the edges would read wrong: 25 to 100 with a selection start of 0.25 would show
    // 43.75.
    if (isTimerRunning())
        return {};

    switch (zone)
    {
        case SkewArea: return "Mid: " + juce::String (getMidPoint());
        case MinEdge:
        case MaxEdge:  return getEdgeText (false) + " - " + getEdgeText (true);
        case ValueArea:
        case None:     break;
    }

    return {};
}

void RangeComponent::showEditor (DragZone zone)
{
    if (zone == None)
    {
        removeEditorAsync();
        return;
    }

    // Remembered for the return key, since the mouse may be over another zone by then.
    editZone = zone;
    editor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*editor);
    editor->addListener (this);

    const auto r = getCurrentRange();
    juce::String text;

    switch (zone)
    {
        case ValueArea: text = parent.getTextFromValue (parent.getValue()); break;
        case SkewArea:  text = juce::String (getMidPoint()); break;
        case MinEdge:   text = parent.getTextFromValue (r.rng.start); break;
        case MaxEdge:   text = parent.getTextFromValue (r.rng.end); break;
        case None:      break;
    }

    const auto signal = juce::Colour (vantor::GlobalSignalColour);

    for (auto* target : { static_cast<juce::Component*> (editor.get()) })
    {
        target->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        target->setColour (juce::Label::textColourId, juce::Colours::white);
        target->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        target->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        target->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        target->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        target->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
        target->setColour (juce::TextEditor::focusedOutlineColourId, signal);
        target->setColour (juce::Label::outlineWhenEditingColourId, signal);
    }

    editor->setJustification (juce::Justification::centred);
    editor->setFont (vantor::getLatoBold (14.0f));
    editor->setText (text, juce::dontSendNotification);
    editor->selectAll();
    editor->grabKeyboardFocus();
    resized();
}

double RangeComponent::readTypedNumber (const juce::String& text) const
{
    // Value names are tried first, because a name may itself begin with a digit: "1/4" would
    // otherwise be read as the number 1.
    if (auto* p = parent.getParameter(); p != nullptr && p->valueNames.contains (text))
        return parent.getValueFromText (text);

    // The slider's own reading takes "abc" as 0 and "1e309" as 1; here a
    // text counts only when it starts with a finite number.
    return vantor::ValueTreeReader::leadingNumber (text.trim());
}

void RangeComponent::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    const auto v = readTypedNumber (field.getText());

    // A text that reads as no finite number changes nothing.
    if (! std::isfinite (v))
    {
        removeEditorAsync();
        return;
    }

    auto r = getCurrentRange();
    vantor::ControlUndoManager::beginNewTransaction (parent.getUndoManager());

    switch (editZone)
    {
        case SkewArea:
            r.rng.symmetricSkew = false;

            // Solves ((v - start) / length) ^ skew = 0.5 for the skew: on 0 to 100 a midpoint of
            // 25 gives log 0.5 / log 0.25 = 0.5. The strict test rules out an empty range and a
            // logarithm of 0 or 1; any other midpoint leaves the skew as it was.
            if (r.rng.start < v && v < r.rng.end)
            {
                // A midpoint within rounding of an edge gives a skew of 0,
                // an infinite one or one beyond what the reader keeps.
                const auto skew = std::log (0.5) / std::log ((v - r.rng.start) / (r.rng.end - r.rng.start));

                if (std::isfinite (skew) && skew > 0.0)
                    r.rng.skew = juce::jlimit (0.001, 100.0, skew);
            }
            break;

        case ValueArea: parent.setValue (v, juce::sendNotificationAsync); break;
        case MinEdge:   r.rng.start = v; break;
        case MaxEdge:   r.rng.end = v; break;
        case None:      break;
    }

    setRange (r, true);
    // Return, Escape and loss of focus arrive from inside the text field, so deleting it here
    // would leave its own code running on a deleted object.
    removeEditorAsync();
}

void RangeComponent::removeEditorAsync()
{
    juce::Component::SafePointer<RangeComponent> self (this);

    juce::MessageManager::callAsync ([self]
    {
        // Two removals can be posted for one field, for instance by Return and then by the loss of
        // focus; the second finds no field and does nothing.
        if (self == nullptr || self->editor == nullptr)
            return;

        self->editor.reset();
        self->resized();
        self->repaint();
    });
}

void RangeComponent::resized()
{
    if (editor != nullptr)
    {
        // The same strip, at most 24 high, in which paint draws the zone's text while no field is
        // open.
        const auto h = juce::jmin (getHeight(), 24);
        editor->setBounds (0, getHeight() - h, getWidth(), h);
    }
}

//==============================================================================
void RangeComponent::paint (juce::Graphics& g)
{
    const auto scale = getDisplayScale();
    // One screen pixel in component units, so that lines keep their thickness when the view is
    // zoomed.
    const auto px = 1.0f / scale;
    const auto sw = juce::jmin (1.5f * px, 2.0f);

    const auto content = getContentArea();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (content);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (content, 1.0f);

    const auto unclamped = getRangeArea (false);
    const auto clamped = getRangeArea (true);

    for (auto f : { 0.25f, 0.5f, 0.75f })
    {
        // Rounded on the screen's grid, not the component's, to keep the line sharp: at a scale of
        // 2, x 10.3 becomes 20.6, then 21, then 10.5.
        const auto x = std::round ((unclamped.getX() + unclamped.getWidth() * f) * scale) / scale;
        g.fillRect (juce::Rectangle<float> (x, clamped.getY(), px, clamped.getHeight()));
    }

    const auto hoverZone = hoverPosition.has_value() ? getZone (*hoverPosition) : None;

    {
        juce::Graphics::ScopedSaveState ss (g);

        // The unclamped curve may run past both sides, so the margins are cut from the clip
        // region; the 2 added units cover the truncation to whole numbers.
        const auto strip = (int) (3.0f / scale + 2.0f);
        g.excludeClipRegion ({ 0, 0, strip, getHeight() });
        g.excludeClipRegion ({ getWidth() - strip, 0, strip, getHeight() });

        const auto r = getCurrentRange();
        const auto inverted = r.inverted;

        // The curve is scaled to fit below, so it is plotted normalised: a
        // value of a range far beyond single precision stays a number.
        const auto plotStart = r.rng.start;
        const auto plotLength = juce::jmax (r.rng.end, r.rng.start) - r.rng.start;
        // Returns a path height, which grows downward, hence 1 - n: on 0 to 100 the value 25 plots
        // at 0.75, or at 0.25 when inverted. An empty range plots flat.
        const auto plot = [inverted, plotStart, plotLength] (double value)
        {
            const auto n = juce::jlimit (0.0, 1.0, plotLength > 0.0 ? (value - plotStart) / plotLength : 0.0);
            return (float) (inverted ? n : 1.0 - n);
        };

        const auto width = clamped.getWidth();

        if (width > 0.0f)
        {
            auto valuePos = r.convertTo0to1 (parent.getValue(), false);

            if (inverted)
                valuePos = 1.0 - valuePos;

            juce::Path full, valuePath;
            full.startNewSubPath (0.0f, plot (r.rng.start));
            valuePath.startNewSubPath (0.0f, plot (r.rng.start));

            // Two points per unit of width, so a range area 188 wide is drawn with about 376.
            const auto step = 0.5 / (double) width;

            for (double x = 0.0; x < 1.0; x += step)
            {
                // Snapping shows the interval as steps in the curve.
                const auto y = r.rng.snapToLegalValue (r.convertFrom0to1 (x, false));
                full.lineTo ((float) x, plot (y));

                if (x < valuePos)
                    valuePath.lineTo ((float) x, plot (y));
            }

            // The loop stops short of 1. This lone point stretches the bounds to the full width
            // and to the range's end, and the scaling below is taken from those bounds.
            full.startNewSubPath (1.0f, plot (r.rng.end));
            valuePath.startNewSubPath (1.0f, plot (r.rng.end));

            const auto target = unclamped.reduced (2.0f * px);

            // A range of no length gives a flat path with empty bounds, which cannot be scaled to
            // fit, so no curve is drawn.
            if (vantor::PathHelpers::canScaleToFit (full, target) && ! full.getBounds().isEmpty())
            {
                // Taken from the full curve and applied to both paths: fitted on its own, the part
                // up to the value would be stretched over the whole width.
                const auto t = full.getTransformToScaleToFit (target, false);
                full.applyTransform (t);
                valuePath.applyTransform (t);

                juce::Path dashed;
                const float dashes[] = { 2.0f * sw, 2.0f * sw };
                juce::PathStrokeType (2.0f * sw).createDashedStroke (dashed, full, dashes, 2);
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
                g.fillPath (dashed);

                const juce::PathStrokeType outer (4.5f * sw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
                const juce::PathStrokeType inner (3.0f * sw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
                g.setColour (juce::Colour (0xff262626).withMultipliedBrightness (1.25f));
                // The wide dark stroke goes first and remains visible as an outline around the
                // narrower light one.
                g.strokePath (valuePath, outer);
                g.setColour (juce::Colour (0xff9099aa).withMultipliedBrightness (1.25f));
                g.strokePath (valuePath, inner);
            }
        }
    }

    auto fillAlpha = buttonDown ? 0.7f : 0.5f;

    if (hoverPosition.has_value())
        fillAlpha += 0.1f;

    const auto fill = juce::Colour (vantor::GlobalSignalColour).withAlpha (fillAlpha);
    g.setFont (vantor::getLatoBold (14.0f));

    // The edge bars are left out during a fade or zoom, when the edges are not at rest.
    if (! isTimerRunning())
    {
        const auto barWidth = juce::jmin (clamped.getWidth(), 4.0f * px);
        g.setColour (fill);

        if (hoverZone == MinEdge)
            g.fillRect (clamped.withWidth (barWidth));
        else if (hoverZone == MaxEdge)
            g.fillRect (clamped.withLeft (clamped.getRight() - barWidth));
    }

    if (editor == nullptr)
    {
        const auto h = juce::jmin (getHeight(), 24);
        const juce::Rectangle<float> strip (0.0f, (float) (getHeight() - h), (float) getWidth(), (float) h);

        g.setColour (juce::Colours::white);
        g.drawText (getTextForZone (hoverZone), strip, juce::Justification::centred, true);

        if (hoverZone == ValueArea && ! sourceConnection.isValid())
        {
            const auto p = juce::jmin (1.0f, px);
            const auto bar = strip.reduced (3.0f * p, 12.0f - 3.0f * p);
            const auto r = getCurrentRange();
            auto n = r.convertTo0to1 (parent.getValue(), false);

            if (r.inverted)
                n = 1.0 - n;

            const auto radius = bar.getHeight() * 0.5f;
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRoundedRectangle (bar, radius);
            g.setColour (juce::Colours::white.withAlpha (buttonDown ? 0.8f : 0.6f));
            // Never narrower than its own height, so a value at the minimum still shows as a round
            // dot, and never wider than the bar.
            g.fillRoundedRectangle (bar.withWidth (juce::jmin (bar.getWidth(), juce::jmax (bar.getHeight(), bar.getWidth() * (float) n))),
                                    radius);
        }
    }
}

} // namespace nodalis
