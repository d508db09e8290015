/*
 * Draws an array of values as vertical bars and lets the mouse edit them, with the data object as
 * the shared state and one juce::Slider per value as its picture. Mouse gestures set sliders,
 * whose change callback writes to the data; in mouse-up mode the sliders move silently and mouseUp
 * writes the whole array at once. In the other direction data events refresh the sliders without
 * notification, so nothing echoes back. Events from other threads are reduced to one pending
 * message per kind and handled on the message thread. One timer serves both the delayed rebuild
 * after a change of count and the fading of index flashes.
 */
#include "ui/editors/SliderPack.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/core/ParameterRange.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/infrastructure/messaging/MessageThreadCall.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// False as well when no message manager exists, so callers then take the posting path instead of
// touching components.
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The index the data's updater told last (it repeats it after every other
// event): a pack that connects takes it as the index it has seen, so that
// only a new index flashes. Before any index was told there is none.
int lastIndexShownBy (SliderPackData& d)
{
    if (! d.getUpdater().hasDisplayIndex())
        return -1;

    const auto last = (double) d.getUpdater().getLastDisplayIndex();
    // The bound is tested before rounding, so the result fits an int; a NaN, an infinity or a huge
    // number counts as no index.
    return std::isfinite (last) && std::abs (last) < 1.0e9 ? (int) std::lround (last) : -1;
}

// The text of a number with that many decimals ("%.0f"-like for none:
// JUCE's String writes 0 decimals as significant digits).
juce::String numberText (double v, int decimals)
{
    if (decimals > 0 || ! std::isfinite (v) || std::abs (v) >= 1.0e15)
        return juce::String (v, decimals);

    // With no decimals 2.6 becomes "3". The 1e15 limit above keeps the rounded number well inside
    // 64 bits.
    return juce::String ((juce::int64) std::llround (v));
}
} // namespace

//==============================================================================
SliderPack::LookAndFeelMethods::~LookAndFeelMethods() = default;

void SliderPack::LookAndFeelMethods::drawSliderPackBackground (juce::Graphics& g, SliderPack& pack)
{
    const auto bg = pack.findColour (juce::Slider::backgroundColourId);
    const auto h = (float) pack.getHeight();

    g.setGradientFill (juce::ColourGradient (bg, 0.0f, 0.0f, bg.withMultipliedBrightness (0.8f), 0.0f, h, false));
    g.fillAll();

    g.setColour (pack.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (pack.getLocalBounds(), 1);
}

void SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack&, int, juce::Rectangle<int> sliderBounds,
                                                                 float intensity)
{
    // Limited before the narrowing to 8 bits, where a larger number would wrap round: 0.4 gives
    // 102, 1.5 gives 255.
    const auto alpha = intensity <= 0.0f ? 0 : intensity >= 1.0f ? 255 : juce::roundToInt (intensity * 255.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
    g.fillRect (sliderBounds);
}

void SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack&, juce::Line<float> lineToDraw)
{
    // A 4 px square drawn with a corner radius of 2 px comes out as a round handle, centred on an
    // end of the line.
    const auto square = [] (juce::Point<float> p) { return juce::Rectangle<float> (4.0f, 4.0f).withCentre (p); };
    const auto a = square (lineToDraw.getStart());
    const auto b = square (lineToDraw.getEnd());

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine (lineToDraw, 1.0f);
    g.drawRoundedRectangle (a, 2.0f, 1.0f);
    g.drawRoundedRectangle (b, 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (a, 2.0f);
    g.fillRoundedRectangle (b, 2.0f);
}

void SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw)
{
    const auto font = getCodeFont (14.0f);
    // Rounded up so that the box is never narrower than its text; the box hangs in the top right
    // corner and grows to the left.
    const auto w = (int) std::ceil (font.getStringWidthFloat (textToDraw));
    const juce::Rectangle<int> box (pack.getWidth() - w, 0, w, 18);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
    g.fillRect (box);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.drawRect (box, 1);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (textToDraw, box, juce::Justification::centredRight, true);
}

//==============================================================================
SliderPack::SliderPack (SliderPackData* givenData)
    : ownData (new SliderPackData()),
      ownLookAndFeel (std::make_unique<SliderLookAndFeel>())
{
    // Data events from other threads post for the pack: its weak reference
    // is made here first.
    MessageThreadCall::prepare (*this);

    data = givenData;
    // This already builds sliders when data was given, and does nothing to them when it was not,
    // because rebuildSliders returns without data. The call at the end of the constructor covers
    // both cases.
    setSpecialLookAndFeel (ownLookAndFeel.get(), false);

    // Without given data the pack shows an object of its own with 128 values.
    if (givenData == nullptr)
    {
        data = ownData.get();
        ownData->setNumSliders (128);
    }

    if (auto* d = data.get())
    {
        // Read before the pack starts to listen, so an index that was told earlier does not flash
        // when the pack opens.
        lastDisplayedIndex = lastIndexShownBy (*d);
        d->addListener (this);
    }

    setRepaintsOnMouseActivity (true);

    setColour (juce::Slider::backgroundColourId, juce::Colour (0x22000000));
    setColour (juce::Slider::thumbColourId, juce::Colour (0x99FFFFFF));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x33FFFFFF));

    // Runs after the colours are set, as it copies them to the sliders.
    rebuildSliders();
}

SliderPack::~SliderPack()
{
    // First: no event of another thread reaches the pack from now on (a
    // delivery running there is waited for).
    if (auto* d = data.get())
        d->removeListener (this);

    stopTimer();
    sliders.clear();
    // Detaches the component from ownLookAndFeel before the members are destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void SliderPack::setSliderPackData (SliderPackData* newData)
{
    // Connecting the same data again would otherwise register the listener anew and start a
    // needless rebuild.
    if (newData == data.get())
        return;

    if (auto* old = data.get())
        old->removeListener (this);

    data = newData;
    // The sliders are not rebuilt here but on the next timer tick, so several changes in a row
    // cost one rebuild. Until then the old sliders stay on screen. With null data the tick just
    // stops the timer.
    rebuildPending = true;
    startTimer (timerInterval);

    if (newData != nullptr)
    {
        lastDisplayedIndex = lastIndexShownBy (*newData);
        newData->addListener (this);
    }
}

void SliderPack::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Null or data of another type fails the cast and leaves the present connection untouched.
    if (auto* sp = dynamic_cast<SliderPackData*> (newData))
        setSliderPackData (sp);
}

void SliderPack::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
    // Cleared first because rebuildSliders keeps existing sliders and adds just the missing ones;
    // this way each slider is made under the new look.
    sliders.clear();
    rebuildSliders();
}

SliderPack::LookAndFeelMethods& SliderPack::getPackLookAndFeel()
{
    // The look-and-feel the component uses now (JUCE holds it weakly): a
    // special one deleted since is no longer asked.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    // Used when the current look, which may come from a parent component, does not implement the
    // pack's drawing methods.
    return *ownLookAndFeel;
}

//==============================================================================
double SliderPack::sanitised (float v)
{
    // The data may hold NaN or infinity; the slider then shows 0, while the data keeps its value.
    return std::isfinite (v) ? (double) v : 0.0;
}

juce::Range<double> SliderPack::getDrawingRange (const SliderPackData& d)
{
    // The values are floats: a range beyond them draws over what they reach
    // (its span stays a finite double).
    const auto r = d.getRange();
    const auto limit = (double) std::numeric_limits<float>::max();
    // A start that is not finite becomes 0 and such an end becomes start + 1, so 2 to infinity is
    // drawn as 2 to 3. An end below the start is raised to it before nonEmptyEnd is asked.
    auto start = std::isfinite (r.getStart()) ? juce::jlimit (-limit, limit, r.getStart()) : 0.0;
    auto end = std::isfinite (r.getEnd()) ? juce::jlimit (-limit, limit, r.getEnd()) : start + 1.0;
    end = juce::jmax (start, end);
    return { start, nodalis::ParameterRange::nonEmptyEnd (start, end) };
}

int SliderPack::getDecimalsForStepSize (double stepSize)
{
    // Written as a negated comparison so that NaN is caught too; such a step, zero or a negative
    // one gives 2 decimals.
    if (! (stepSize > 0.0) || ! std::isfinite (stepSize))
        return 2;

    // A step of 0.01 has the logarithm -2 and gives 2 decimals; 10 would give -1 and is held at 0,
    // and tiny steps stop at 6.
    return (int) juce::jlimit (0.0, 6.0, -std::round (std::log10 (stepSize)));
}

void SliderPack::rebuildSliders()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    const auto num = d->getNumSliders();
    // One flash value per slider, all dark: paintOverChildren compares the two sizes and draws no
    // overlay while they differ.
    flashValues.clearQuick();
    flashValues.insertMultiple (0, 0.0f, num);

    // Taken from the end, so the remaining sliders keep their index and the component ID made from
    // it.
    while (sliders.size() > num)
        sliders.removeLast();

    const auto range = getDrawingRange (*d);
    const auto step = d->getStepSize();
    // An interval of 0 makes a juce::Slider continuous; it also stands in for a step that is
    // negative or not finite.
    const auto interval = step > 0.0 && std::isfinite (step) ? step : 0.0;

    while (sliders.size() < num)
    {
        auto* s = new juce::Slider();
        addAndMakeVisible (s);
        // Set before the slider is added, when the array size is still the index it will get: the
        // first one is "0".
        s->setComponentID (juce::String (sliders.size()));
        // Clicks pass through to the pack, which has to see the whole gesture because one drag can
        // cross many bars.
        s->setInterceptsMouseClicks (false, false);
        s->addListener (this);
        s->setSliderStyle (juce::Slider::LinearBarVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s->setRange (range.getStart(), range.getEnd(), interval);
        sliders.add (s);
    }

    updateSliderColours();

    // Silent, or filling the sliders would call sliderValueChanged and write the values back into
    // the data.
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);

    // Before the first layout there is no width to share out; JUCE calls resized itself once a
    // size is set.
    if (getWidth() > 0)
        resized();
}

void SliderPack::updateSliders()
{
    if (auto* d = data.get())
        for (int i = 0; i < sliders.size(); ++i)
            sliders[i]->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);

    if (getWidth() > 0)
        resized();
}

void SliderPack::updateSliderRanges()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    const auto range = getDrawingRange (*d);
    const auto step = d->getStepSize();
    const auto interval = step > 0.0 && std::isfinite (step) ? step : 0.0;

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto* s = sliders[i];
        // The range goes first, since a slider limits what it is given: with an old range of 0 to
        // 1, a value of 5 would be cut to 1.
        s->setRange (range.getStart(), range.getEnd(), interval);
        s->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);
        s->repaint();
    }

    repaint();
}

void SliderPack::updateSliderColours()
{
    // Colours set on a component do not pass to its children by themselves, so they are copied.
    // The sliders' own outline is made transparent, which leaves the frame drawn by the pack's
    // background.
    for (auto* s : sliders)
    {
        s->setColour (juce::Slider::backgroundColourId, findColour (juce::Slider::backgroundColourId));
        s->setColour (juce::Slider::thumbColourId, findColour (juce::Slider::thumbColourId));
        s->setColour (juce::Slider::trackColourId, findColour (juce::Slider::trackColourId));
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
}

void SliderPack::colourChanged()
{
    updateSliderColours();
}

void SliderPack::setSliderWidths (const juce::var& widths)
{
    sliderWidths.clearQuick();

    // The numbers are bar edges as fractions of the width, not widths: 0, 0.25, 1 describes two
    // bars, 50 and 150 px wide in a pack of 200. Anything but an array leaves the list empty.
    if (auto* a = widths.getArray())
        for (const auto& w : *a)
            sliderWidths.add (juce::jlimit (0.0, 1.0, ValueTreeReader::toDouble (w, 0.0)));

    resized();
}

void SliderPack::setFlashActive (bool shouldBeActive)
{
    // The flag lives in the data, not in the pack, so it applies to whatever pack shows that data
    // and is not carried over when the data is changed.
    if (auto* d = data.get())
        d->setFlashActive (shouldBeActive);
}

void SliderPack::setShowValueOverlay (bool shouldShow)
{
    if (auto* d = data.get())
        d->setShowValueOverlay (shouldShow);
}

double SliderPack::getValue (int index) const
{
    auto* d = data.get();
    // No data or a negative index gives 0; an index past the end is left to the data to answer.
    return d != nullptr && index >= 0 ? (double) d->getValue (index) : 0.0;
}

int SliderPack::getIndexOfSlider (const juce::Component& c) const
{
    const auto index = c.getComponentID().getIntValue();
    // The ID alone proves nothing, as a text without a number reads as 0, so the slider at that
    // index must be this very component.
    return getSlider (index) == &c ? index : -1;
}

int SliderPack::getSliderStateFlags (int sliderIndex) const
{
    // During a drag the hover state is ignored, so at most one slider is marked at a time.
    if (currentlyDragged)
        return sliderIndex == currentIndex ? 24 : 0;

    return sliderIndex == hoverIndex ? 8 : 0;
}

void SliderPack::addDataListener (SliderPackData::Listener* l)
{
    // The listener is tied to the data connected now; setSliderPackData moves the pack's own
    // registration but not this one.
    if (auto* d = data.get())
        d->addListener (l);
}

juce::String SliderPack::getValueText() const
{
    auto* d = data.get();
    const auto decimals = getDecimalsForStepSize (d != nullptr ? d->getStepSize() : 0.0);
    // For index 3, value 0.5, a step of 0.01 and no suffix this reads " #3: 0.50 ". Indices count
    // from 0.
    return " #" + juce::String (currentIndex) + ": " + numberText (currentDisplayValue, decimals) + suffix + " ";
}

//==============================================================================
void SliderPack::sliderPackChanged (SliderPackData*, int)
{
    if (! onMessageThread())
    {
        // One posted update at a time, however often another thread writes.
        if (! valuesUpdatePosted.exchange (true))
            MessageThreadCall::run (*this, [] (juce::Component& c) { static_cast<SliderPack&> (c).sliderPackChanged (nullptr, -1); });

        return;
    }

    // Cleared before the values are read: a write that comes during the loop can then post a new
    // update instead of being lost.
    valuesUpdatePosted = false;
    auto* d = data.get();

    if (d == nullptr)
        return;

    for (int i = 0; i < sliders.size(); ++i)
    {
        const auto v = sanitised (d->getValue (i));

        if (sliders[i]->getValue() != v)
            sliders[i]->setValue (v, juce::dontSendNotification);
    }
}

void SliderPack::sliderAmountChanged (SliderPackData*)
{
    // Set before the timer is started or its start posted, so the tick that follows finds the
    // request.
    rebuildPending = true;

    if (onMessageThread())
        startTimer (timerInterval);
    else if (! timerStartPosted.exchange (true))
        MessageThreadCall::run (*this, [] (juce::Component& c)
        {
            auto& pack = static_cast<SliderPack&> (c);
            pack.timerStartPosted = false;
            pack.startTimer (timerInterval);
        });
}

void SliderPack::displayedIndexChanged (SliderPackData*, int index)
{
    if (onMessageThread())
        return handleDisplayedIndex (index);

    // The latest index, one posted call at a time.
    postedDisplayIndex = index;

    if (! displayIndexPosted.exchange (true))
        MessageThreadCall::run (*this, [] (juce::Component& c)
        {
            auto& pack = static_cast<SliderPack&> (c);
            // The flag falls before the index is loaded; in the reverse order an index stored in
            // between would be neither read nor posted.
            pack.displayIndexPosted = false;
            pack.handleDisplayedIndex (pack.postedDisplayIndex.load());
        });
}

void SliderPack::handleDisplayedIndex (int index)
{
    // Done even for a repeated index, because the repeat may follow a change of values that the
    // sliders have not shown yet.
    updateSliders();

    if (index == lastDisplayedIndex)
        return;

    lastDisplayedIndex = index;

    // -1 means that no index is shown. The upper bound matters while a rebuild is pending and the
    // data already has more values than the pack has sliders.
    if (index == -1 || ! juce::isPositiveAndBelow (index, flashValues.size()))
        return;

    flashValues.set (index, flashStart);
    startFlashTimer();
}

void SliderPack::startFlashTimer()
{
    // A running timer is left alone: starting it again resets its countdown, and indices that come
    // faster than the interval would keep the fade from ever ticking.
    if (! isTimerRunning())
        startTimer (timerInterval);
}

void SliderPack::sliderValueChanged (juce::Slider* s)
{
    auto* d = data.get();
    const auto index = sliders.indexOf (s);

    if (d == nullptr || index < 0)
        return;

    // In step mode the target chosen at the press is written, whatever position the slider
    // reports.
    const auto v = stepSequencerMode ? toggleTargetValue : s->getValue();

    if (mouseUpCallback)
        d->setValue (index, toDataValue (v), juce::dontSendNotification, false);
    else
        d->setValue (index, toDataValue (v), juce::sendNotificationSync, true);
}

void SliderPack::timerCallback()
{
    auto* d = data.get();

    // Nothing to rebuild or flash: setSliderPackData starts it again.
    if (d == nullptr)
        return stopTimer();

    // The exchange takes the request in one step, so a change of count told during the rebuild
    // sets it again. After a rebuild all flash values are 0, and the rest of this tick has nothing
    // to fade.
    if (rebuildPending.exchange (false))
    {
        rebuildSliders();
        stopTimer();
    }

    if (! d->isFlashActive())
    {
        stopTimer();
        return;
    }

    bool lowered = false;

    for (int i = 0; i < flashValues.size(); ++i)
    {
        if (const auto f = flashValues[i]; f > 0.0f)
        {
            // Float steps would leave a trace above 0 after the last one.
            const auto next = f - flashStep;
            flashValues.set (i, next < flashStep * 0.5f ? 0.0f : next);
            // True also for the step that reaches 0, which gives one last repaint to remove the
            // overlay; the next tick finds nothing to lower and stops.
            lowered = true;
        }
    }

    if (lowered)
    {
        repaint();
        startFlashTimer();
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
bool SliderPack::acceptsMouse() const
{
    // The size test protects the divisions by width and height in the mouse code.
    return isEnabled() && getWidth() >= 1 && getHeight() >= 1;
}

int SliderPack::getSliderIndexForMouse (float x) const
{
    const auto numBars = sliders.size();

    if (numBars == 0 || getWidth() < 1)
        return -1;

    // The cap below 1 keeps the right edge inside the pack: with 4 bars, x equal to the width
    // gives 0.999 * 4 = 3.996, so index 3.
    const auto p = std::isfinite (x) ? juce::jlimit (0.0, 0.999, (double) x / (double) getWidth()) : 0.0;
    int index = 0;

    if (usesCustomWidths())
    {
        for (int i = 0; i < sliderWidths.size() - 1; ++i)
        {
            // The first bar whose right edge is not left of the mouse wins. With edges 0, 0.25, 1
            // a position of 0.25 is bar 0 and 0.3 is bar 1.
            if (p <= sliderWidths[i + 1])
            {
                index = i;
                break;
            }
        }
    }
    else
    {
        auto* d = data.get();
        const auto count = d != nullptr ? d->getNumSliders() : numBars;
        index = (int) ((double) count * p);
    }

    // The data's count can differ from the number of sliders until a pending rebuild has run, so
    // the index is limited to sliders that exist.
    return juce::jlimit (0, numBars - 1, index);
}

double SliderPack::getValueForPosition (juce::Slider& s, float y) const
{
    if (stepSequencerMode)
        return toggleTargetValue;

    const auto h = (double) getHeight();
    // y grows downwards, values upwards: at a height of 100, y = 25 gives 0.75. Positions above or
    // below the pack give the ends of the range.
    const auto proportion = juce::jlimit (0.0, 1.0, (h - (double) y) / h);
    return s.proportionOfLengthToValue (proportion);
}

float SliderPack::toDataValue (double v) const
{
    auto* d = data.get();

    if (d == nullptr || ! std::isfinite (v))
        return 0.0f;

    const auto r = d->getRange();

    // The limit is applied just for a finite range in the right order, as jlimit needs a lower
    // bound that does not exceed the upper one.
    if (std::isfinite (r.getStart()) && std::isfinite (r.getEnd()) && r.getStart() <= r.getEnd())
        v = juce::jlimit (r.getStart(), r.getEnd(), v);

    // A double beyond the floats has no float (the cast is undefined).
    const auto limit = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-limit, limit, v);
}

juce::NotificationType SliderPack::getGestureNotification() const noexcept
{
    // Silent slider changes never reach sliderValueChanged, which is how mouse-up mode keeps the
    // data unchanged until the button is released.
    return mouseUpCallback ? juce::dontSendNotification : juce::sendNotificationSync;
}

void SliderPack::setSliderValue (juce::Slider& s, double v)
{
    const auto before = s.getValue();
    s.setValue (v, getGestureNotification());

    // A slider already at the value tells nothing, while the data may hold
    // another (a value outside its range, or one that is not finite).
    if (! mouseUpCallback && s.getValue() == before)
    {
        auto* d = data.get();
        const auto index = sliders.indexOf (&s);

        // Example: the data holds 3 in a range of 0 to 1, so the slider shows 1. A click at the
        // top leaves the slider at 1 and fires no callback, but 3 differs from 1 and the data is
        // written here.
        if (d != nullptr && index >= 0 && d->getValue (index) != toDataValue (stepSequencerMode ? toggleTargetValue : before))
            sliderValueChanged (&s);
    }
}

void SliderPack::computeToggleTarget (int index, const juce::ModifierKeys& mods)
{
    auto* d = data.get();
    auto* s = sliders[index];

    if (d == nullptr || s == nullptr || index >= d->getNumSliders())
        return;

    const auto min = s->getMinimum();
    const auto max = s->getMaximum();
    const auto mid = min + (juce::jmax (max, min) - min) / 2.0;
    const auto modified = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
    const auto current = s->getValue();

    // In a range of 0 to 1 a plain click takes 0 and 0.5 to 1, and other values to 0. With a
    // modifier 0 goes to 0.5, 0.5 goes to 0, and other values go to 0.5.
    if (current == min)
        toggleTargetValue = modified ? mid : max;
    else if (current == mid)
        toggleTargetValue = modified ? min : max;
    else
        toggleTargetValue = modified ? mid : min;
}

bool SliderPack::hasLine() const noexcept
{
    // Both points at the origin stand for "no line", the state that clearLine restores, so no
    // separate flag is needed.
    return ! (rightClickLineStart.isOrigin() && rightClickLineEnd.isOrigin());
}

void SliderPack::clearLine()
{
    rightClickLineStart = {};
    rightClickLineEnd = {};
}

void SliderPack::mouseDown (const juce::MouseEvent& e)
{
    if (! acceptsMouse())
        return;

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // A right or Ctrl press just anchors the line; the values stay as they are until mouseUp
        // applies it.
        rightClickLineStart = e.position;
        rightClickLineEnd = e.position;
        return;
    }

    clearLine();

    const auto index = getSliderIndexForMouse (e.position.x);

    if (index < 0)
        return;

    if (stepSequencerMode)
        computeToggleTarget (index, e.mods);

    if (! mouseUpCallback)
        if (auto* d = data.get())
            d->setDisplayedIndex (index);

    auto* s = sliders[index];

    if (s == nullptr)
        return;

    currentlyDragged = true;
    currentIndex = index;
    setSliderValue (*s, getValueForPosition (*s, e.position.y));
    // Read back from the slider, which has limited the value and put it on its step grid. Index
    // and value are then kept as the starting point for the interpolation in mouseDrag.
    currentDisplayValue = s->getValue();
    lastDragIndex = index;
    lastDragValue = (float) currentDisplayValue;
    repaint();
}

void SliderPack::mouseDrag (const juce::MouseEvent& e)
{
    if (! acceptsMouse())
        return;

    if (hasLine())
    {
        const juce::Point<float> p (juce::jlimit (0.0f, (float) getWidth(), e.position.x), juce::jlimit (0.0f, (float) getHeight(), e.position.y));
        const auto boxOf = [this] { return juce::Rectangle<float> (rightClickLineStart, rightClickLineEnd).expanded (5.0f).getSmallestIntegerContainer(); };

        // Repainted before and after the end moves, to erase the old line as well as draw the new
        // one; the 5 px margin covers the end handles. Shift keeps the line horizontal.
        repaint (boxOf());
        rightClickLineEnd = e.mods.isShiftDown() ? juce::Point<float> (p.x, rightClickLineStart.y) : p;
        repaint (boxOf());
        return;
    }

    const auto y = juce::jlimit (0.0f, (float) getHeight(), e.position.y);
    const auto index = getSliderIndexForMouse (e.position.x);
    auto* s = sliders[index];

    if (s == nullptr)
        return;

    // The bar left behind and the value popup show drag state too, so they are repainted along
    // with the new bar.
    if (auto* previous = sliders[currentIndex])
        repaint (previous->getBounds());

    if (! valuePopupArea.isEmpty())
        repaint (valuePopupArea);

    setSliderValue (*s, getValueForPosition (*s, y));
    currentlyDragged = true;
    currentIndex = index;
    currentDisplayValue = s->getValue();
    repaint (s->getBounds());

    // A fast mouse skips bars, and these are filled along a straight line. From bar 2 at 0.2 to
    // bar 6 at 1.0, bars 3, 4 and 5 get 0.4, 0.6 and 0.8.
    if (lastDragIndex >= 0 && std::abs (index - lastDragIndex) > 1)
    {
        const auto lo = juce::jmin (index, lastDragIndex);
        const auto hi = juce::jmax (index, lastDragIndex);
        const auto vLo = lo == lastDragIndex ? (double) lastDragValue : currentDisplayValue;
        const auto vHi = hi == lastDragIndex ? (double) lastDragValue : currentDisplayValue;

        for (int i = lo; i < hi; ++i)
        {
            if (auto* between = sliders[i])
            {
                setSliderValue (*between, vLo + (vHi - vLo) * (double) (i - lo) / (double) (hi - lo));
                repaint (between->getBounds());
            }
        }
    }

    lastDragIndex = index;
    lastDragValue = (float) currentDisplayValue;
}

void SliderPack::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    currentlyDragged = false;

    if (hasLine())
    {
        // The line is applied and cleared there, so a line gesture never runs into the mouse-up
        // write below.
        applyLine();
        return;
    }

    if (mouseUpCallback)
    {
        if (auto* d = data.get())
        {
            juce::Array<float> values;

            // The drag has moved only the sliders so far; their values now go to the data as one
            // change with one notification.
            for (auto* s : sliders)
                values.add (toDataValue (s->getValue()));

            d->setFromFloatArray (values, juce::sendNotificationAsync, true);
        }
    }

    repaint();
}

void SliderPack::applyLine()
{
    const juce::Line<float> line (rightClickLineStart, rightClickLineEnd);
    const auto h = (float) getHeight();
    auto* d = data.get();

    if (d != nullptr && h >= 1.0f)
    {
        juce::Array<float> values;
        bool changed = false;

        for (auto* s : sliders)
        {
            // The bar's column over the full pack height. A line touches it when an end lies
            // inside or when it crosses one of the four sides.
            const auto b = s->getBounds().toFloat().withY (0.0f).withHeight (h);
            const auto x0 = b.getX(), x1 = b.getRight();
            const auto touches = b.contains (line.getStart()) || b.contains (line.getEnd())
                                 || line.intersects ({ x0, 0.0f, x1, 0.0f }) || line.intersects ({ x0, h, x1, h })
                                 || line.intersects ({ x0, 0.0f, x0, h }) || line.intersects ({ x1, 0.0f, x1, h });

            // Bars the line misses keep the value their slider shows, since the whole array is
            // written.
            auto v = s->getValue();

            if (touches)
            {
                const auto dx = line.getEndX() - line.getStartX();
                const auto centre = b.getCentreX();

                // A vertical line meets the centre's vertical everywhere: its
                // end (where the button went up) counts.
                const auto y = std::abs (dx) > 0.0f ? line.getStartY() + (line.getEndY() - line.getStartY()) * (centre - line.getStartX()) / dx
                                                    : line.getEndY();

                // On the step grid, as the values a drag draws.
                const juce::NormalisableRange<double> grid (s->getMinimum(), s->getMaximum(), s->getInterval());
                // With a height of 100 and a line from (0, 100) to (100, 0), a bar centred at 25
                // meets it at y = 75, so its proportion is 0.25. A line that ends before the
                // centre is extended to it, which can leave the pack; the limit handles that.
                v = grid.snapToLegalValue (s->proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) ((h - y) / h))));
                changed = true;
            }

            values.add (toDataValue (v));
        }

        if (changed)
            d->setFromFloatArray (values, juce::sendNotificationAsync, true);

        // The sliders show the values at once; the data's event follows.
        for (int i = 0; i < sliders.size(); ++i)
            sliders[i]->setValue (values[i], juce::dontSendNotification);
    }

    // Reached without data too, so the line is gone after each release.
    clearLine();
    repaint();
}

void SliderPack::mouseDoubleClick (const juce::MouseEvent& e)
{
    // In step mode each press already toggles the bar, and a reset would override that.
    if (! acceptsMouse() || stepSequencerMode)
        return;

    auto* d = data.get();

    if (d == nullptr)
        return;

    // The default as every value written: within the data's range.
    const auto defaultValue = toDataValue ((double) d->getDefaultValue());

    // Shift resets all values, a plain double click just the one under the mouse. The sliders are
    // not set here; they follow through the data's change event.
    if (e.mods.isShiftDown())
    {
        for (int i = 0; i < d->getNumSliders(); ++i)
            d->setValue (i, defaultValue, juce::sendNotification, false);

        return;
    }

    const auto count = d->getNumSliders();

    if (count <= 0)
        return;

    // Limited before the cast: a position far outside gives no integer.
    const auto position = std::round ((double) e.position.x) / (double) getWidth() * (double) count;
    const auto index = (int) juce::jlimit (0.0, (double) (count - 1), std::isfinite (position) ? position : 0.0);
    d->setValue (index, defaultValue, juce::sendNotification, false);
}

void SliderPack::mouseMove (const juce::MouseEvent& e)
{
    if (! acceptsMouse())
        return;

    shiftHover = e.mods.isShiftDown();
    const auto index = getSliderIndexForMouse (e.position.x);

    // Holding Shift shows the value under the mouse in the popup without pressing a button.
    if (shiftHover && index >= 0)
    {
        currentIndex = index;
        currentDisplayValue = sliders[index]->getValue();
        repaint();
    }

    if (index != hoverIndex)
    {
        // hoverIndex is -1 when the mouse was outside; OwnedArray returns null for an index out of
        // range, so no test is needed before the lookup.
        if (auto* old = sliders[hoverIndex])
            repaint (old->getBounds());

        if (auto* now = sliders[index])
            repaint (now->getBounds());

        if (! valuePopupArea.isEmpty())
            repaint (valuePopupArea);

        hoverIndex = index;
    }
}

void SliderPack::mouseExit (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    currentlyDragged = false;
    shiftHover = false;
    hoverIndex = -1;
    repaint();
}

//==============================================================================
void SliderPack::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The top right corner, at most 100 x 40 px, is the area that mouse moves repaint for the
    // value popup.
    valuePopupArea = { width - juce::jmin (width, 100), 0, juce::jmin (width, 100), juce::jmin (height, 40) };

    if (width < 1 || sliders.isEmpty())
        return;

    auto* d = data.get();

    if (! usesCustomWidths())
    {
        const auto count = d != nullptr ? d->getNumSliders() : sliders.size();

        // The data may already be empty while old sliders remain, and the next line divides by the
        // count.
        if (count <= 0)
            return;

        const auto w = (double) width / (double) count;

        for (int i = 0; i < sliders.size(); ++i)
        {
            const auto x = (double) i * w;
            const auto fx = std::floor (x);
            // Each bar starts on a whole pixel and gives up one for the gap. At 100 px with 8 bars
            // a share is 12.5: bar 0 is 11 wide at 0, bar 1 is 12 wide at 12, and bar 2 starts at
            // 25.
            const auto barWidth = (int) std::floor (x - fx + w) - 1;
            sliders[i]->setBounds ((int) fx, 0, juce::jmax (0, barWidth), height);
        }

        return;
    }

    int x = 0;

    for (int i = 0; i < sliders.size(); ++i)
    {
        // No bar gets narrower than 5 px. At a width of 200, edges 0 and 0.01 give 2 px, raised to
        // 5, and the next bar starts at 5 because positions add up the real widths.
        const auto barWidth = juce::jmax (5, juce::roundToInt ((sliderWidths[i + 1] - sliderWidths[i]) * (double) width));
        sliders[i]->setBounds (x, 0, barWidth, height);
        x += barWidth;
    }
}

void SliderPack::paint (juce::Graphics& g)
{
    getPackLookAndFeel().drawSliderPackBackground (g, *this);
}

void SliderPack::paintOverChildren (juce::Graphics& g)
{
    auto* d = data.get();

    if (d == nullptr || flashValues.size() != sliders.size())
        return;

    auto& laf = getPackLookAndFeel();
    const auto h = getHeight();

    if (isTimerRunning() && d->isFlashActive())
    {
        for (int i = 0; i < sliders.size(); ++i)
        {
            const auto intensity = flashValues[i];

            if (intensity <= 0.0f)
                continue;

            auto* s = sliders[i];
            // The pixel row of the bar's top: a value a quarter up the range in a height of 200
            // lies at 150.
            const auto position = juce::roundToInt ((1.0 - s->valueToProportionOfLength (s->getValue())) * (double) h);
            juce::Rectangle<int> bar;

            // A range that starts below 0 is drawn from the middle. At a height of 200, position
            // 50 fills 50 to 100 and position 150 fills 100 to 150.
            if (s->getMinimum() < 0.0)
                bar = { s->getX(), juce::jmin (position, h / 2), s->getWidth(), std::abs (position - h / 2) };
            else
                bar = { s->getX(), position, s->getWidth(), h - position };

            laf.drawSliderPackFlashOverlay (g, *this, i, bar, intensity);
        }
    }

    // A right press without movement has equal ends and draws no line. The line has priority, so
    // the value popup is not drawn together with it.
    if (hasLine() && rightClickLineStart != rightClickLineEnd)
        laf.drawSliderPackRightClickLine (g, *this, { rightClickLineStart, rightClickLineEnd });
    else if ((currentlyDragged || shiftHover) && d->isValueOverlayShown())
        laf.drawSliderPackTextPopup (g, *this, getValueText());
}

} // namespace vantor
