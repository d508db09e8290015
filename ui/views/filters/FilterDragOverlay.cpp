/*
 * Lays draggable handles over an equaliser's curve and turns mouse gestures into changes of its
 * bands. The spectrum and curve layers take no clicks, so a press reaches a handle or the overlay
 * itself, and the overlay paints the handles on top of both. Gestures write through
 * setEqAttribute, addBandAt and removeBand, which use the undo manager when one is set. Changes
 * come back through otherChange, which rebuilds the handles if the band count differs and then
 * places them, while a timer refreshes the coefficients and the spectrum. The equaliser can be
 * missing, so getEq is tested for null before use.
 */
#include "ui/views/filters/FilterDragOverlay.h"
#include "frontend/controller/ControlUndoManager.h"

#include "ui/controls/MacroControlledObject.h"

#include <cmath>

namespace vantor
{

namespace
{
constexpr double lowFrequency = 20.0;
constexpr double highFrequency = 20000.0;

// Ctrl counts with any button, as is usual on macOS for a mouse without a right button.
bool isContextClick (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

// 0 dB gives 1 and 20 dB gives 10; from -100 dB downwards the result is exactly 0.
double toLinearGain (double gainDb)
{
    return gainDb <= -100.0 ? 0.0 : std::pow (10.0, gainDb / 20.0);
}

// The position of a name is the type number that the menu writes to the band, so the order
// matters. The names also select the icons: normaliseId turns "Low Pass" into "low-pass", which
// createPath must know.
const juce::StringArray& getTypeMenuNames()
{
    static const juce::StringArray names { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" };
    return names;
}

// The type names of the biquad modes, as the handle data reports them.
juce::String getBiquadTypeName (int type)
{
    // Types 0 to 4 match the menu's order; type 5 can be reported but is not offered there. An
    // unknown number gives an empty name.
    static const juce::StringArray names { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" };
    return juce::isPositiveAndBelow (type, names.size()) ? names[type] : juce::String();
}

// The skew puts Q 1 in the middle of the range: (1 - 0.3) / (9 - 0.3) = 0.7 / 8.7, and that raised
// to the skew is 0.5. Half of the travel thus covers 0.3 to 1 and the other half 1 to 9.
juce::NormalisableRange<double> getShiftDragQRange()
{
    return { 0.3, 9.0, 0.0, std::log (0.5) / std::log (0.7 / 8.7) };
}
} // namespace

//==============================================================================
// Handles

FilterDragOverlay::FilterDragComponent::FilterDragComponent (FilterDragOverlay& p, int i)
    : parent (p),
      index (i)
{
    setSize (handleSize, handleSize);
}

void FilterDragOverlay::FilterDragComponent::setSelected (bool shouldBeSelected)
{
    // Hover and press are worked out anew from the actual pointers, because a selection can change
    // without an enter or exit event.
    selected = shouldBeSelected;
    over = false;
    down = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (source.getComponentUnderMouse() != this)
            continue;

        const bool dragging = source.isDragging();
        // A touch counts as hovering only while it drags, a mouse also while it rests on the
        // handle.
        over = over || dragging || ! source.isTouch();
        down = down || dragging;
    }

    // The overlay draws the handles, so it is the overlay that must repaint, in the area this
    // handle covers.
    parent.repaint (getBoundsInParent());
}

void FilterDragOverlay::FilterDragComponent::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    parent.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseExit (const juce::MouseEvent&)
{
    over = false;
    parent.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseDown (const juce::MouseEvent& e)
{
    // A handle can outlive its band until the next rebuild, and getEqAttribute does not check the
    // band index, so it is checked here.
    if (parent.getEq() == nullptr || index >= parent.getEq()->getNumFilterBands())
        return;

    // A Shift drag works from this value and the whole distance since the press, not from step to
    // step, so rounding does not add up.
    qAtMouseDown = parent.getEqAttribute (CurveEq::Q, index);

    if (isContextClick (e))
    {
        if (parent.allowContextMenu)
        {
            down = false;
            over = false;
            // Keeps mouseDrag from moving the handle while the menu is open, and the drawing from
            // showing it as hovered or dragged.
            menuActive = true;
            parent.repaint();

            // The call returns only with the menu's result, and this handle may have been deleted
            // by then. The chosen action can delete it too, so the pointer is tested again after
            // that.
            juce::Component::SafePointer<FilterDragComponent> safeThis (this);
            const auto result = parent.showMenu (index);

            if (safeThis == nullptr)
                return;

            if (result != 0)
                parent.popupMenuAction (result, index);

            if (safeThis == nullptr)
                return;

            menuActive = false;
            over = isMouseOver();
            return;
        }

        // Toggles the band: 1 becomes 0 and 0 becomes 1.
        parent.setEqAttribute (CurveEq::Enabled, index, 1.0f - parent.getEqAttribute (CurveEq::Enabled, index));
    }
    else
    {
        down = true;
        parent.selectBand (index, juce::sendNotificationSync);
        dragger.startDraggingComponent (this, e);
        // A plain press also switches on a band that was off.
        parent.setEqAttribute (CurveEq::Enabled, index, 1.0f);
    }

    parent.repaint();
    parent.refreshBandStates();
}

// Moves Q by the dragged share of the height, on the skewed scale. From Q 1 (position 0.5),
// dragging down a quarter of the height gives position 0.75, a Q of about 3.4; with a cut the
// direction is reversed and the same move gives 0.25, about 0.36. A start value outside 0.3 to 9
// is first moved to the nearer end, and a height of 0 leaves the position unchanged.
float FilterDragOverlay::FilterDragComponent::getDraggedQ (float q, int dy, int h, bool cutting)
{
    auto d = h > 0 ? (double) dy / (double) h : 0.0;

    if (cutting)
        d = -d;

    const auto range = getShiftDragQRange();
    const auto start = range.convertTo0to1 (juce::jlimit (range.start, range.end, (double) q));
    return (float) range.convertFrom0to1 (juce::jlimit (0.0, 1.0, start + d));
}

float FilterDragOverlay::FilterDragComponent::getWheelQ (float currentQ, float deltaY, double linearGain)
{
    if (linearGain > 1.0)
        deltaY = -deltaY;

    const auto factor = juce::jlimit (0.7f, 1.3f, 1.0f + 4.0f * deltaY);
    return juce::jlimit (0.1f, 8.0f, currentQ * factor);
}

void FilterDragOverlay::FilterDragComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* eq = parent.getEq();

    if (eq == nullptr || index >= eq->getNumFilterBands() || menuActive)
        return;

    // Shift changes Q alone: frequency and gain are not written and the handle is not moved.
    if (e.mods.isShiftDown())
    {
        const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        const bool cutting = parent.getEqAttribute (CurveEq::Gain, index) < 0.0f;
        parent.setEqAttribute (CurveEq::Q, index, getDraggedQ (qAtMouseDown, dy, parent.getHeight(), cutting));
        return;
    }

    // Kept up to date while the handle moves, so that a Shift drag starts from the present Q even
    // if the wheel has changed it since the press.
    qAtMouseDown = parent.getEqAttribute (CurveEq::Q, index);
    down = true;
    over = true;

    if (! dragStarted)
    {
        if (! parent.allowFilterResizing)
            parent.setEqAttribute (CurveEq::Enabled, index, 1.0f);

        // The grip is taken from where the button went down and not from the first move, so the
        // handle keeps its place under the pointer without a jump.
        dragger.startDraggingComponent (this, e.withNewPosition (e.mouseDownPosition));
        dragStarted = true;
    }

    dragger.dragComponent (this, e, &parent.constrainer);

    // The way back from updatePositions, which centres the handle on its frequency and gain. The
    // centre can lie in the margin around the curve, where the mapping leaves 20 Hz to 20 kHz,
    // hence the limit.
    const auto centreX = getX() + getWidth() / 2;
    const auto centreY = getY() + getHeight() / 2;
    const auto f = juce::jlimit (lowFrequency, highFrequency, parent.getFrequencyForX ((float) centreX));

    parent.setEqAttribute (CurveEq::Freq, index, (float) f);
    parent.setEqAttribute (CurveEq::Gain, index, (float) parent.getGain ((float) centreY));
}

void FilterDragOverlay::FilterDragComponent::mouseUp (const juce::MouseEvent&)
{
    down = false;
    dragStarted = false;
    // -1 clears the selection on all handles and is not announced to the equaliser's listeners.
    parent.selectBand (-1, juce::sendNotificationSync);
}

void FilterDragOverlay::FilterDragComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parent.getEq() == nullptr || index >= parent.getEq()->getNumFilterBands())
        return;

    // A reset puts the band at 0 dB and switches it off. Without it a double click toggles the
    // band, but only where the overlay may not add or remove bands.
    if (parent.resetOnDoubleClick)
    {
        parent.setEqAttribute (CurveEq::Gain, index, 0.0f);
        parent.setEqAttribute (CurveEq::Enabled, index, 0.0f);
    }
    else if (! parent.allowFilterResizing)
    {
        parent.setEqAttribute (CurveEq::Enabled, index, 1.0f - parent.getEqAttribute (CurveEq::Enabled, index));
    }

    parent.refreshBandStates();
}

void FilterDragOverlay::FilterDragComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    auto* eq = parent.getEq();

    if (eq == nullptr || index >= eq->getNumFilterBands())
        return;

    // getWheelQ expects a linear gain, where 1 is the border between cut and boost, while the
    // attribute is in dB.
    const auto linearGain = toLinearGain (parent.getEqAttribute (CurveEq::Gain, index));
    parent.setEqAttribute (CurveEq::Q, index, getWheelQ (parent.getEqAttribute (CurveEq::Q, index), wheel.deltaY, linearGain));
}

//==============================================================================
// Spectrum layer

FilterDragOverlay::FFTDisplay::FFTDisplay (FilterDragOverlay& p)
    : parent (p)
{
    setColour (RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    // The spectrum takes its x positions from the filter graph, so both layers share one frequency
    // axis.
    fftProperties.freq2x = [this] (float f) { return parent.filterGraph.xFromFrequency (f); };
}

double FilterDragOverlay::FFTDisplay::getSamplerate() const
{
    // A rate that is 0, negative or not finite cannot scale a frequency axis, so 44100 stands in
    // for it.
    if (auto* eq = parent.getEq())
        if (const auto rate = eq->getSampleRate(); rate > 0.0 && std::isfinite (rate))
            return rate;

    return 44100.0;
}

juce::Colour FilterDragOverlay::FFTDisplay::getColourForAnalyserBase (int colourType)
{
    switch (colourType)
    {
        // The overlay has already filled the background, so this layer leaves it clear. Of the
        // colours here only the fill can be set from outside.
        case RingBufferComponentBase::bgColour:   return juce::Colours::transparentBlack;
        case RingBufferComponentBase::fillColour: return findColour (RingBufferComponentBase::fillColour);
        case RingBufferComponentBase::lineColour: return juce::Colours::white.withAlpha ((juce::uint8) 0x33);
        default:                                  return juce::Colour (0xFF0000FF);
    }
}

bool FilterDragOverlay::FFTDisplay::isDrawingSpectrum() const
{
    auto* eq = parent.getEq();
    return eq != nullptr && rb != nullptr && rb->isActive() && ! eq->isBypassed();
}

void FilterDragOverlay::FFTDisplay::paint (juce::Graphics& g)
{
    if (isDrawingSpectrum())
        drawSpectrum (g);
}

//==============================================================================
// Undoable additions and removals

FilterDragOverlay::FilterResizeAction::FilterResizeAction (CurveEq* e, int i, bool add, double f, double g)
    : eq (e),
      index (i),
      isAdd (add),
      frequency (f),
      gain (g)
{
}

// Also serves as redo, so it takes everything it needs from the equaliser's present state.
// Returning false tells the undo manager that nothing was done.
bool FilterDragOverlay::FilterResizeAction::perform()
{
    auto* e = dynamic_cast<CurveEq*> (eq.get());

    if (e == nullptr)
        return false;

    if (isAdd)
    {
        // The new band goes to the end of the list; its index is noted before the addition so that
        // undo knows which one to remove.
        index = e->getNumFilterBands();
        e->addFilterBand (frequency, gain);
        return true;
    }

    if (! juce::isPositiveAndBelow (index, e->getNumFilterBands()))
        return false;

    // The band's settings must be read before the removal discards them. The gain is stored linear
    // because addFilterBand takes it that way.
    frequency = e->getAttribute (index * CurveEq::BandOffset + CurveEq::Freq);
    gain = toLinearGain (e->getAttribute (index * CurveEq::BandOffset + CurveEq::Gain));
    q = e->getAttribute (index * CurveEq::BandOffset + CurveEq::Q);
    type = juce::roundToInt (e->getAttribute (index * CurveEq::BandOffset + CurveEq::Type));
    enabled = e->getAttribute (index * CurveEq::BandOffset + CurveEq::Enabled) >= 0.5f;
    e->removeFilterBand (index);
    return true;
}

bool FilterDragOverlay::FilterResizeAction::undo()
{
    auto* e = dynamic_cast<CurveEq*> (eq.get());

    if (e == nullptr)
        return false;

    if (isAdd)
    {
        e->removeFilterBand (index);
        return true;
    }

    // Back at the end of the list, not at the old position.
    index = e->getNumFilterBands();
    // index now names the appended band, so a redo removes the right one: band 1 of four comes
    // back as band 3, and band 3 is what goes. addFilterBand takes only frequency and gain, so the
    // other three settings follow one by one.
    e->addFilterBand (frequency, gain);
    e->setAttribute (index * CurveEq::BandOffset + CurveEq::Type, (float) type, dispatch::sendNotificationAsync);
    e->setAttribute (index * CurveEq::BandOffset + CurveEq::Q, (float) q, dispatch::sendNotificationAsync);
    e->setAttribute (index * CurveEq::BandOffset + CurveEq::Enabled, enabled ? 1.0f : 0.0f, dispatch::sendNotificationAsync);
    return true;
}

//==============================================================================
// Icons

juce::String FilterDragOverlay::Factory::normaliseId (const juce::String& id)
{
    // A web address is kept whole, since the steps below would destroy its colon and slashes.
    if (id.startsWith ("http"))
        return id;

    auto s = id.replaceCharacter ('\\', '/');
    // "02 Filters/Low Pass.md" becomes "Filters/Low Pass.md", then "Low Pass.md", "Low Pass" and
    // finally "low-pass". Leading digits go before the folders do, so digits at the start of the
    // last part survive: "a/2 Peak" gives "2-peak".
    s = s.trimCharactersAtStart ("0123456789 ");
    s = s.removeCharacters ("()[]");
    s = s.removeCharacters ("():,;?");

    if (s.containsChar ('/'))
        s = s.fromLastOccurrenceOf ("/", false, false);

    if (s.endsWith (".md"))
        s = s.dropLastCharacters (3);

    return s.replaceCharacter (' ', '-').toLowerCase();
}

juce::Path FilterDragOverlay::Factory::createPath (const juce::String& id) const
{
    const auto name = normaliseId (id);

    static const juce::StringArray known { "low-pass", "high-pass", "low-shelf", "high-shelf", "peak" };

    // The supported names are recorded at each call, whichever icon is asked for; the check keeps
    // each of them in the list once.
    for (const auto& k : known)
        ids.addIfNotAlreadyThere (k);

    // The curves of the five band types on a 24 x 24 grid, stroked into
    // outlines so that each fills with one colour.
    juce::Path curve;

    if (name == "low-pass")
    {
        curve.startNewSubPath (2.0f, 9.0f);
        curve.lineTo (12.0f, 9.0f);
        curve.quadraticTo (16.0f, 9.0f, 21.0f, 20.0f);
    }
    else if (name == "high-pass")
    {
        curve.startNewSubPath (3.0f, 20.0f);
        curve.quadraticTo (8.0f, 9.0f, 12.0f, 9.0f);
        curve.lineTo (22.0f, 9.0f);
    }
    else if (name == "low-shelf")
    {
        curve.startNewSubPath (2.0f, 7.0f);
        curve.lineTo (8.0f, 7.0f);
        curve.cubicTo (12.0f, 7.0f, 12.0f, 16.0f, 16.0f, 16.0f);
        curve.lineTo (22.0f, 16.0f);
    }
    else if (name == "high-shelf")
    {
        curve.startNewSubPath (2.0f, 16.0f);
        curve.lineTo (8.0f, 16.0f);
        curve.cubicTo (12.0f, 16.0f, 12.0f, 7.0f, 16.0f, 7.0f);
        curve.lineTo (22.0f, 7.0f);
    }
    else if (name == "peak")
    {
        curve.startNewSubPath (2.0f, 17.0f);
        curve.lineTo (7.0f, 17.0f);
        curve.cubicTo (10.0f, 17.0f, 10.0f, 5.0f, 12.0f, 5.0f);
        curve.cubicTo (14.0f, 5.0f, 14.0f, 17.0f, 17.0f, 17.0f);
        curve.lineTo (22.0f, 17.0f);
    }
    else
    {
        // An empty path tells fillPopupMenu to add the item without an icon.
        return {};
    }

    auto p = PathHelpers::strokedOutline (curve, 2.0f);
    // The grid's corners keep every icon on the same scale.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (24.0f, 24.0f);
    return p;
}

//==============================================================================
// Drawing of a handle

void FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& o, int index,
                                                                  juce::Rectangle<float> area, const FilterDragHandleData& d)
{
    // The inset is 6 pixels but at most half the size, so a small area shrinks to nothing instead
    // of turning negative: 10 pixels wide gives an inset of 5 and a width of 0.
    auto inner = area.reduced (juce::jmin (6.0f, area.getWidth() * 0.5f), juce::jmin (6.0f, area.getHeight() * 0.5f));
    const auto c = o.findColour (dragHandleColour);

    g.setColour (c.withAlpha ((juce::uint8) 0x4C));
    g.fillRoundedRectangle (inner, 3.0f);
    // A disabled band has a faint outline, and a selected one a thicker line.
    g.setColour (d.enabled ? c : c.withAlpha ((juce::uint8) 0x4C));
    g.drawRoundedRectangle (inner, 3.0f, d.selected ? 2.0f : 1.0f);
    g.setFont (o.getFont());
    g.drawText (juce::String (index), area, juce::Justification::centred, false);
}

//==============================================================================
// The overlay

FilterDragOverlay::FilterDragOverlay (CurveEq* e)
    : OtherListener (e, 4),
      font (juce::Font (11.0f)),
      eq (e),
      filterGraph (e != nullptr ? e->getNumFilterBands() : 0),
      fftDisplay (*this)
{
    if (e != nullptr)
        fftDisplay.setComplexDataUIBase (e->getDisplayBuffer (0));

    // The overlay owns this object, and a component does not keep its look-and-feel alive, so the
    // destructor has to detach it again.
    setLookAndFeel (&popupLookAndFeel);

    // The order of adding is the order of stacking: the curve lies above the spectrum, and the
    // handles, added later, above both.
    addAndMakeVisible (fftDisplay);
    addAndMakeVisible (filterGraph);

    filterGraph.setUseFlatDesign (true);
    filterGraph.setColour (FilterGraph::bgColour, juce::Colours::transparentBlack);
    filterGraph.setOpaque (false);
    filterGraph.setInterceptsMouseClicks (false, false);
    filterGraph.setCurveScale (gainRange);
    fftDisplay.setInterceptsMouseClicks (false, false);

    // No handle exists yet, so with at least one band updateFilters finds a differing count and
    // builds the graph's bands and the handles together. Only then is there something for
    // updatePositions to place.
    updateFilters();
    updateCoefficients();
    updatePositions();
    startTimer (coefficientInterval);
}

FilterDragOverlay::~FilterDragOverlay()
{
    stopTimer();
    // The handles refer to this overlay and its members, so they go while those still exist.
    dragComponents.clear();
    setLookAndFeel (nullptr);
}

void FilterDragOverlay::setSpectrumAnalyserMode (int mode)
{
    // Mode 2 hides the spectrum layer; mode 0 is the one in which the menu offers to switch the
    // analyser on and off.
    spectrumAnalyserMode = mode;
    fftDisplay.setVisible (mode != 2);
}

void FilterDragOverlay::setGainRange (double range)
{
    // jlimit lets a value that is no number through, and it would then spoil every position.
    if (! std::isfinite (range))
        return;

    // At least 1, because getYPosition divides by the range. The graph and the handles must use
    // the same range, or the handles would leave the curve.
    gainRange = juce::jlimit (1.0, 36.0, range);
    filterGraph.setCurveScale (gainRange);
    updatePositions();
}

juce::Rectangle<int> FilterDragOverlay::getCurveArea() const
{
    return getLocalBounds().reduced (offset);
}

// Logarithmic, with 2.5 pixels spare at each end. In a curve area 605 pixels wide, 20 Hz gives
// offset + 2, 200 Hz a third of the way, offset + 202, and 20 kHz offset + 602. A frequency of 0
// is raised a little because it has no logarithm.
int FilterDragOverlay::getXPosition (double frequency) const
{
    const auto w = (double) getCurveArea().getWidth();
    const auto f = juce::jmax (frequency, 1.0e-6);
    return offset + (int) (std::log (f / lowFrequency) / std::log (highFrequency / lowFrequency) * (w - 5.0) + 2.5);
}

double FilterDragOverlay::getFrequencyForX (float x) const
{
    const auto w = (double) getCurveArea().getWidth();

    // The division below needs more than the 5 spare pixels; a narrower area gives the lowest
    // frequency.
    if (w <= 5.0)
        return lowFrequency;

    return lowFrequency * std::pow (highFrequency / lowFrequency, ((double) x - offset - 2.5) / (w - 5.0));
}

// With a range of 18 dB and a height of 360, 0 dB lies at offset + 180, 9 dB at 0.5 - 9 / 36 =
// 0.25, so offset + 90. A gain beyond the range stays at the edge.
int FilterDragOverlay::getYPosition (double gainDb) const
{
    const auto h = (double) getCurveArea().getHeight();
    return offset + (int) (h * juce::jlimit (0.0, 1.0, 0.5 - gainDb / (2.0 * gainRange)));
}

double FilterDragOverlay::getGain (float y) const
{
    const auto h = (double) getCurveArea().getHeight();

    if (h <= 0.0)
        return 0.0;

    // The inverse of getYPosition: at the same range and height, offset + 90 gives 18 - 36 x 0.25
    // = 9 dB. A y outside the curve area gives the gain of the nearer edge.
    return gainRange - 2.0 * gainRange * juce::jlimit (0.0, 1.0, ((double) y - offset) / h);
}

juce::String FilterDragOverlay::getTooltipAt (juce::Point<int> p) const
{
    return juce::String (getGain ((float) p.y), 1) + " dB / " + juce::String ((int) getFrequencyForX ((float) p.x)) + " Hz";
}

float FilterDragOverlay::getEqAttribute (int bandParameter, int bandIndex) const
{
    auto* e = getEq();
    // The parameters of all bands form one flat list, BandOffset entries per band. The band index
    // is not checked here; that is left to the caller.
    return e != nullptr ? e->getAttribute (bandIndex * CurveEq::BandOffset + bandParameter) : 0.0f;
}

void FilterDragOverlay::setEqAttribute (int bandParameter, int bandIndex, float value)
{
    auto* e = getEq();

    // A value that is no number or infinite is dropped here, before it can reach the equaliser or
    // the undo history.
    if (e == nullptr || ! std::isfinite (value))
        return;

    const auto index = bandIndex * CurveEq::BandOffset + bandParameter;

    if (undoManager != nullptr)
    {
        ControlUndoManager::beginNewTransaction (undoManager);
        // The present value goes along with the new one, so it has to be read before the change is
        // made.
        ControlUndoManager::perform (undoManager, new MacroControlledObject::UndoableControlEvent (e, index, value, e->getAttribute (index)));
    }
    else
    {
        e->setAttribute (index, value, dispatch::sendNotificationAsync);
    }
}

void FilterDragOverlay::selectBand (int index, juce::NotificationType n)
{
    selectedIndex = index;

    // Each handle is told, so at most one ends up selected.
    for (int i = 0; i < dragComponents.size(); ++i)
        dragComponents[i]->setSelected (i == index);

    if (index != -1)
        if (auto* e = getEq())
            e->sendBroadcasterMessage ("BandSelected", index, n);
}

void FilterDragOverlay::updatePositions()
{
    auto* e = getEq();

    for (int i = 0; i < dragComponents.size(); ++i)
    {
        auto* handle = dragComponents[i];

        if (e == nullptr || i >= e->getNumFilterBands())
        {
            // A handle whose band is gone is parked on the overlay's top left corner until the
            // next rebuild.
            handle->setBounds (-handleSize / 2, -handleSize / 2, handleSize, handleSize);
            continue;
        }

        const auto x = getXPosition (getEqAttribute (CurveEq::Freq, i));
        const auto y = getYPosition (getEqAttribute (CurveEq::Gain, i));
        handle->setBounds (x - handleSize / 2, y - handleSize / 2, handleSize, handleSize);
    }
}

void FilterDragOverlay::updateFilters()
{
    auto* e = getEq();

    if (e == nullptr)
        return;

    numFilters = e->getNumFilterBands();

    // Handles are replaced only when the number of bands differs. A changed parameter keeps them,
    // so a drag in progress does not lose the component it moves.
    if (numFilters != dragComponents.size())
    {
        filterGraph.removeAllBands();
        dragComponents.clear();

        const auto rate = e->getSampleRate();

        for (int i = 0; i < numFilters; ++i)
        {
            // Each band is added as a peak whatever its type; the coefficients set next give the
            // curve its real shape.
            filterGraph.addEqBand (CurveEq::Peak);
            filterGraph.setBandEnabled (i, e->isBandEnabled (i));
            filterGraph.setCoefficients (i, rate, e->getBandCoefficients (i));

            auto* handle = dragComponents.add (new FilterDragComponent (*this, i));
            addAndMakeVisible (handle);
            // Each call deselects the others, so the last band ends up selected. mouseDrag relies
            // on that for a band that has just been added.
            selectBand (i, juce::dontSendNotification);
            updatePositions();
        }
    }

    // The loop added nothing that would redraw the graph, so the curve of the removed bands has to
    // be cleared away here.
    if (numFilters == 0)
        filterGraph.repaint();
}

void FilterDragOverlay::updateCoefficients()
{
    auto* e = getEq();

    if (e == nullptr)
        return;

    // Read at each call, because a new sample rate changes the coefficients of unchanged bands.
    const auto rate = e->getSampleRate();

    for (int i = 0; i < e->getNumFilterBands(); ++i)
        filterGraph.setCoefficients (i, rate, e->getBandCoefficients (i));
}

void FilterDragOverlay::refreshBandStates()
{
    auto* e = getEq();

    if (e == nullptr)
        return;

    numFilters = e->getNumFilterBands();

    for (int i = 0; i < numFilters; ++i)
        filterGraph.setBandEnabled (i, e->isBandEnabled (i));

    filterGraph.repaint();
}

void FilterDragOverlay::otherChange (Processor*)
{
    refreshBandStates();
    // Before updatePositions, so that handles created here are placed along with the rest.
    updateFilters();
    updatePositions();
}

void FilterDragOverlay::timerCallback()
{
    updateCoefficients();
    fftDisplay.repaint();
}

void FilterDragOverlay::resized()
{
    // The full handle size on each side means no part of a handle can be dragged out of the
    // overlay.
    constrainer.setMinimumOnscreenAmounts (handleSize, handleSize, handleSize, handleSize);
    fftDisplay.setBounds (getCurveArea());
    filterGraph.setBounds (getCurveArea());
    updatePositions();
}

void FilterDragOverlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColour));
}

bool FilterDragOverlay::getHandleData (int index, FilterDragHandleData& d) const
{
    auto* e = getEq();
    // An index outside the list gives null, so any number may be asked for; the result is then
    // false and d stays as it was.
    auto* handle = dragComponents[index];

    if (e == nullptr || handle == nullptr || index >= e->getNumFilterBands())
        return false;

    d.selected = handle->isSelected();
    d.dragging = handle->dragStarted && ! handle->menuActive;
    d.hover = handle->over && ! handle->menuActive;
    d.enabled = e->isBandEnabled (index);
    d.frequency = getEqAttribute (CurveEq::Freq, index);
    d.q = getEqAttribute (CurveEq::Q, index);
    d.gainDb = getEqAttribute (CurveEq::Gain, index);
    d.typeName = getBiquadTypeName (juce::roundToInt (getEqAttribute (CurveEq::Type, index)));
    return true;
}

void FilterDragOverlay::paintOverChildren (juce::Graphics& g)
{
    if (getEq() == nullptr)
        return;

    // A look-and-feel that does not implement the handle drawing is passed over in favour of the
    // overlay's own methods.
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    // The first handle that is selected, hovered or dragged is drawn last, so that it lies on top
    // where handles overlap.
    int highlighted = -1;

    for (int i = 0; i < dragComponents.size() && highlighted == -1; ++i)
    {
        auto* h = dragComponents[i];

        if (h->isSelected() || (! h->menuActive && (h->over || h->dragStarted)))
            highlighted = i;
    }

    auto draw = [&] (int i)
    {
        FilterDragHandleData d;

        if (! getHandleData (i, d))
            return;

        auto* h = dragComponents[i];
        auto area = h->getBoundsInParent().toFloat();

        if (h->isTransformed())
            area = area.transformedBy (h->getTransform());

        methods->drawFilterDragHandle (g, *this, i, area, d);
    };

    for (int i = 0; i < dragComponents.size(); ++i)
        if (i != highlighted)
            draw (i);

    if (highlighted != -1)
        draw (highlighted);
}

void FilterDragOverlay::lookAndFeelChanged()
{
    auto& laf = getLookAndFeel();

    // Each layer takes the new look-and-feel only if it can draw that layer; otherwise the layer
    // keeps the one it has.
    if (dynamic_cast<FilterGraph::LookAndFeelMethods*> (&laf) != nullptr)
        filterGraph.setLookAndFeel (&laf);

    if (dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*> (&laf) != nullptr)
        fftDisplay.setLookAndFeel (&laf);
}

void FilterDragOverlay::mouseMove (const juce::MouseEvent& e)
{
    setTooltip (getTooltipAt (e.getPosition()));
}

bool FilterDragOverlay::addBandAt (juce::Point<float> p)
{
    auto* e = getEq();
    const auto area = getCurveArea();

    // Without room for a curve no frequency can be computed.
    if (e == nullptr || area.getWidth() <= 5 || area.getHeight() <= 0)
        return false;

    const auto frequency = juce::jlimit (lowFrequency, highFrequency, getFrequencyForX (p.x));
    // addFilterBand takes a linear gain, while the curve's y axis is in dB.
    const auto gain = toLinearGain (getGain (p.y));

    if (undoManager != nullptr)
    {
        ControlUndoManager::beginNewTransaction (undoManager);
        // The -1 is only a placeholder: perform sets the index to the end of the list. The handle
        // is not made here but when the change comes back through otherChange.
        ControlUndoManager::perform (undoManager, new FilterResizeAction (e, -1, true, frequency, gain));
    }
    else
    {
        e->addFilterBand (frequency, gain);
    }

    return true;
}

void FilterDragOverlay::removeBand (int index)
{
    auto* e = getEq();

    // Tested before the undo history is touched, so a band that does not exist leaves no entry
    // there.
    if (e == nullptr || ! juce::isPositiveAndBelow (index, e->getNumFilterBands()))
        return;

    if (undoManager != nullptr)
    {
        ControlUndoManager::beginNewTransaction (undoManager);
        ControlUndoManager::perform (undoManager, new FilterResizeAction (e, index, false));
    }
    else
    {
        e->removeFilterBand (index);
    }
}

void FilterDragOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (getEq() == nullptr)
        return;

    if (isContextClick (e))
    {
        if (allowContextMenu)
        {
            // The overlay may be deleted while the menu is open, so the result is used only if it
            // still exists.
            juce::Component::SafePointer<FilterDragOverlay> safeThis (this);
            const auto result = showMenu (-1);

            if (safeThis != nullptr)
                popupMenuAction (result, -1);
        }

        return;
    }

    if (allowFilterResizing)
    {
        addBandAt (e.position);
        return;
    }

    // With a fixed set of bands, a press beside the handles goes to the nearest one, measured in x
    // alone. Handles at an equal distance all get it, and the last of them stays selected for
    // mouseDrag.
    const auto pressX = e.getPosition().x;
    int best = std::numeric_limits<int>::max();

    for (auto* h : dragComponents)
        best = juce::jmin (best, std::abs (h->getX() - pressX));

    for (int k = 0; k < dragComponents.size(); ++k)
    {
        auto* h = dragComponents[k];

        if (std::abs (h->getX() - pressX) == best)
        {
            selectBand (k, juce::sendNotificationSync);
            // The handle measures in its own coordinates, so the event is converted to them first.
            h->mouseDown (e.getEventRelativeTo (h));
        }
    }
}

void FilterDragOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // Continues a press that began on the overlay. Without a selection the index is -1, which
    // gives null and does nothing. After a band was added, the rebuild has selected its handle, so
    // the same gesture can drag it on.
    if (auto* h = dragComponents[selectedIndex])
        h->mouseDrag (e.getEventRelativeTo (h));
}

void FilterDragOverlay::mouseUp (const juce::MouseEvent&)
{
    selectBand (-1, juce::sendNotificationSync);
}

int FilterDragOverlay::showMenu (int bandIndex)
{
    juce::PopupMenu m;
    fillPopupMenu (m, bandIndex);
    return PopupLookAndFeel::showPopupMenuAtComponent (m, this, false);
}

void FilterDragOverlay::fillPopupMenu (juce::PopupMenu& m, int bandIndex)
{
    auto* e = getEq();

    if (e == nullptr)
        return;

    m.setLookAndFeel (&getLookAndFeel());

    // -1 stands for the overlay itself and gives the short menu without band entries.
    if (bandIndex == -1)
    {
        if (allowFilterResizing)
            m.addItem (DeleteAllBands, "Delete all bands");

        if (spectrumAnalyserMode == 0)
            m.addItem (EnableSpectrumAnalyser, "Enable Spectrum Analyser", true, e->isSpectrumAnalyserEnabled());

        m.addItem (Cancel, "Cancel");
        return;
    }

    if (! juce::isPositiveAndBelow (bandIndex, e->getNumFilterBands()))
        return;

    if (allowFilterResizing)
        m.addItem (DeleteBand, "Delete Band");

    m.addItem (EnableBand, "Enable Band", true, e->isBandEnabled (bandIndex));
    m.addSeparator();
    m.addSectionHeader ("Select Type");

    const auto currentType = juce::roundToInt (getEqAttribute (CurveEq::Type, bandIndex));
    Factory icons;

    for (int k = 0; k < getTypeMenuNames().size(); ++k)
    {
        juce::PopupMenu::Item item (getTypeMenuNames()[k]);
        // The id carries the type: "High Shelf" is k = 3 and returns SelectTypeOffset + 3, from
        // which popupMenuAction gets 3 again. A band of a type that is not in the menu has no
        // tick.
        item.setID (SelectTypeOffset + k).setTicked (currentType == k);

        auto path = icons.createPath (getTypeMenuNames()[k]);

        if (! path.isEmpty())
        {
            auto icon = std::make_unique<juce::DrawablePath>();
            icon->setPath (path);
            icon->setFill (juce::Colours::white.withAlpha (0.8f));
            item.setImage (std::move (icon));
        }

        m.addItem (std::move (item));
    }

    m.addSeparator();
    m.addItem (Cancel, "Cancel");
}

void FilterDragOverlay::popupMenuAction (int result, int bandIndex)
{
    auto* e = getEq();

    if (e == nullptr)
        return;

    if (bandIndex == -1)
    {
        if (result == DeleteAllBands)
        {
            // Always band 0; bounded by the count, should a removal fail.
            for (int n = e->getNumFilterBands(); n > 0 && getEq() != nullptr && getEq()->getNumFilterBands() > 0; --n)
                removeBand (0);
        }
        else if (result == EnableSpectrumAnalyser)
        {
            e->enableSpectrumAnalyser (! e->isSpectrumAnalyserEnabled());
        }

        return;
    }

    // A menu closed without a choice returns 0. Both results must stop here, as the last branch
    // below takes any other number for a type and would write it to the band.
    if (result == 0 || result == Cancel)
        return;

    if (result == DeleteBand)
        removeBand (bandIndex);
    else if (result == EnableBand)
        setEqAttribute (CurveEq::Enabled, bandIndex, 1.0f - getEqAttribute (CurveEq::Enabled, bandIndex));
    else
        setEqAttribute (CurveEq::Type, bandIndex, (float) (result - SelectTypeOffset));
}

} // namespace vantor
