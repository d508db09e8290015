// The waveform display base and its sample areas (AudioDisplayComponent.h).

#include "ui/views/audio/AudioDisplayComponent.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// Rounds to the nearest integer, halves to the even one; what is no finite
// number gives 0.
int roundToEven (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;

    // The value is limited before the cast because converting a double outside the int range is
    // undefined. nearbyint follows the current rounding mode, by default to even: 2.5 gives 2 and
    // 3.5 gives 4.
    constexpr double limit = (double) std::numeric_limits<int>::max();
    return (int) std::nearbyint (juce::jlimit (-limit, limit, x));
}

// Cuts towards zero, so 14.9 gives 14 and -0.5 gives 0; non-finite and huge values are treated as
// in roundToEven.
int truncateToInt (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;

    constexpr double limit = (double) std::numeric_limits<int>::max();
    return (int) juce::jlimit (-limit, limit, x);
}

} // namespace

//==============================================================================
AudioDisplayComponent::SampleArea::AreaEdge::AreaEdge (SampleArea& area, Edge edge)
    : juce::ResizableEdgeComponent (&area, nullptr, edge),
      edgeKind (edge)
{
}

void AudioDisplayComponent::SampleArea::AreaEdge::paint (juce::Graphics& g)
{
    // The display's look-and-feel (the edges themselves carry the area's
    // own edge look) may draw edges from what it knows of them.
    auto* display = findParentComponentOfClass<AudioDisplayComponent>();

    // A look-and-feel without the EdgeDrawing interface, or one whose drawRangeEdge returns false,
    // leaves the edge to the default drawing below.
    if (auto* drawing = display != nullptr ? dynamic_cast<EdgeDrawing*> (&display->getLookAndFeel()) : nullptr)
        if (drawing->drawRangeEdge (g, *this, isMouseOver(), isMouseButtonDown()))
            return;

    juce::ResizableEdgeComponent::paint (g);
}

// Draws three states: a pale fill with a one-pixel line on the area's outer side while dragged,
// the area's colour at alpha 0x33 under the mouse, and fully transparent otherwise. The bar is not
// told which edge it is, so the area's wasLeftEdgeClicked decides the side of the line.
void AudioDisplayComponent::SampleArea::EdgeLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool,
                                                                                         bool isMouseOver, bool isMouseDragging)
{
    if (isMouseDragging)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (g.getClipBounds());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (parentArea.wasLeftEdgeClicked() ? 0 : w - 1, 0, 1, h);
        return;
    }

    g.setColour (parentArea.getAreaColour().withAlpha ((juce::uint8) (isMouseOver ? 0x33 : 0)));
    g.fillRect (g.getClipBounds());
}

//==============================================================================
AudioDisplayComponent::SampleArea::SampleArea (int type, AudioDisplayComponent& parentDisplay)
    : parentWaveform (parentDisplay),
      areaType (type)
{
    edgeLaf = std::make_unique<EdgeLookAndFeel> (*this);
    leftEdge = std::make_unique<AreaEdge> (*this, juce::ResizableEdgeComponent::leftEdge);
    rightEdge = std::make_unique<AreaEdge> (*this, juce::ResizableEdgeComponent::rightEdge);

    for (auto* edge : { leftEdge.get(), rightEdge.get() })
    {
        edge->setLookAndFeel (edgeLaf.get());
        addAndMakeVisible (edge);
        // This feeds the area's own mouse handlers; eventComponent then names the edge, which is
        // how mouseDown tells left from right.
        edge->addMouseListener (this, true);
    }

    // The area lets its edges take the clicks; it hears them as a listener.
    setInterceptsMouseClicks (false, true);
    // Has to come after both edges exist, since it switches their click handling.
    setAreaEnabled (false);
}

AudioDisplayComponent::SampleArea::~SampleArea()
{
    // Detaches the edges from the listener and from edgeLaf while all of them still exist, so the
    // order in which the members are destroyed does not matter.
    for (auto* edge : { leftEdge.get(), rightEdge.get() })
    {
        edge->removeMouseListener (this);
        edge->setLookAndFeel (nullptr);
    }
}

juce::Colour AudioDisplayComponent::SampleArea::getColourForType (int type) noexcept
{
    switch (type)
    {
        case 0:  return juce::Colour (0xffffffff);
        case 1:  return juce::Colour (0xff5e892f);
        case 2:  return juce::Colour (0xff59a2b1);
        case 3:  return juce::Colour (0xffcfc75c);
        default: return juce::Colour (0x00000000);
    }
}

void AudioDisplayComponent::SampleArea::setGamma (float newGamma)
{
    // NaN compares false with both limits and would pass through jlimit, so it is turned into 1,
    // the straight line, beforehand.
    gamma = std::isnan (newGamma) ? 1.0f : juce::jlimit (0.125f, 16.0f, newGamma);
    repaint();
}

void AudioDisplayComponent::SampleArea::setReversed (bool shouldBeReversed)
{
    reversed = shouldBeReversed;
    repaint();
}

// The edges take clicks only while the area is both enabled and resizable. setResizable calls this
// again with the stored state, so the two flags can be set in either order.
void AudioDisplayComponent::SampleArea::setAreaEnabled (bool shouldBeEnabled)
{
    areaEnabled = shouldBeEnabled;
    leftEdge->setInterceptsMouseClicks (areaEnabled && resizable, false);
    rightEdge->setInterceptsMouseClicks (areaEnabled && resizable, false);
    repaint();
}

void AudioDisplayComponent::SampleArea::setResizable (bool shouldBeResizable)
{
    resizable = shouldBeResizable;
    setAreaEnabled (areaEnabled);
}

void AudioDisplayComponent::SampleArea::setSampleRange (juce::Range<int> newRange)
{
    sampleRange = newRange;
    repaint();
}

// Takes ranges in samples and keeps them as pixels for checkBounds. The pixels follow from the
// display's width at this call, so a new width needs a new call. Only two empty ranges switch the
// limits off; a single empty one, such as 0 to 0 for the left edge, pins that edge to one
// position.
void AudioDisplayComponent::SampleArea::setAllowedPixelRanges (juce::Range<int> leftSamples, juce::Range<int> rightSamples)
{
    if (leftSamples.isEmpty() && rightSamples.isEmpty())
    {
        useConstrainer = false;
        return;
    }

    useConstrainer = true;
    leftEdgeRange = { sampleToX (leftSamples.getStart()), sampleToX (leftSamples.getEnd()) };
    rightEdgeRange = { sampleToX (rightSamples.getStart()), sampleToX (rightSamples.getEnd()) };
}

// Maps an x in the area's parent to a sample: with 1000 samples on a display 200 pixels wide, x 50
// gives 1000 * 50 / 200 = 250. When the area sits inside another component, x is first moved into
// the display's coordinates.
int AudioDisplayComponent::SampleArea::xToSample (int x) const
{
    const auto width = parentWaveform.getWidth();

    if (width < 1)
        return 0;

    auto* parent = getParentComponent();
    const auto xInDisplay = parent != nullptr && parent != &parentWaveform ? parentWaveform.getLocalPoint (parent, juce::Point<int> (x, 0)).x : x;
    const auto total = (double) parentWaveform.getTotalSampleAmount();
    return truncateToInt (total * (double) xInDisplay / (double) width);
}

// Maps a sample to an x in the area's parent, with the last sample at the display's right side: of
// 1000 samples on 200 pixels, sample 999 gives 200, and sample 250 gives 200 * 250 / 999, about
// 50.05, rounded to 50.
int AudioDisplayComponent::SampleArea::sampleToX (int sample) const
{
    const auto total = parentWaveform.getTotalSampleAmount();

    // Fewer than two samples: everything lies at the left side.
    const auto p = total < 2 ? 0.0 : (double) sample / (double) (total - 1);
    // A range may end at the sample count itself, one past the last sample; 1000 / 999 would lie
    // beyond the display, hence the upper limit of 1.
    const auto x = roundToEven ((double) parentWaveform.getWidth() * juce::jmin (p, 1.0));

    auto* parent = getParentComponent();
    return parent != nullptr && parent != &parentWaveform ? parent->getLocalPoint (&parentWaveform, juce::Point<int> (x, 0)).x : x;
}

void AudioDisplayComponent::SampleArea::mouseDown (const juce::MouseEvent& e)
{
    // Kept so that mouseUp can tell a resize from a plain click.
    widthAtMouseDown = getWidth();
    leftEdgeClicked = e.eventComponent == leftEdge.get();
    parentWaveform.setCurrentArea (this);
}

void AudioDisplayComponent::SampleArea::mouseDrag (const juce::MouseEvent&)
{
    // The edge has already resized the area when this listener is called, and it was given no
    // constrainer, so checkBounds corrects the result. The dragged area is left out of the
    // refresh, which would otherwise put it back to its stored range; mouseUp updates that range
    // when the drag ends.
    checkBounds();
    parentWaveform.refreshSampleAreaBounds (this);
}

void AudioDisplayComponent::SampleArea::mouseUp (const juce::MouseEvent& e)
{
    checkBounds();
    leftEdgeClicked = e.eventComponent == leftEdge.get();

    // Going from pixels back to samples loses precision, so a press that leaves the width
    // unchanged keeps the exact range and tells no listener.
    if (getWidth() == widthAtMouseDown)
        return;

    auto range = sampleRange;

    // Only the dragged side is converted; the other keeps its exact sample unless the dragged one
    // passes it. With a range of 100 to 300, a start that converts to 302 gives 302 to 302.
    if (leftEdgeClicked)
    {
        range.setStart (xToSample (getX()));

        if (range.getEnd() < range.getStart())
            range.setEnd (range.getStart());
    }
    else
    {
        range.setEnd (xToSample (getX() + getWidth()));

        if (range.getStart() > range.getEnd())
            range.setStart (range.getEnd());
    }

    // Stored before the message goes out, so a listener that asks for the range gets the new one.
    sampleRange = range;
    parentWaveform.sendAreaChangedMessage();
    parentWaveform.repaint();
}

// Applies the limits in turn: the minimum width, the display's sides, then the ranges from
// setAllowedPixelRanges. Each step sets the bounds anew, so a later one takes precedence.
void AudioDisplayComponent::SampleArea::checkBounds()
{
    auto x = getX();
    const auto right = getRight();
    const auto h = getHeight();

    if (getWidth() < minimumAreaWidth)
        setBounds (leftEdgeClicked ? right - minimumAreaWidth : x, 0, minimumAreaWidth, h);

    if (x < 0)
    {
        // The area is cut and not shifted: -5 to 40 becomes 0 to 40.
        setBounds (0, 0, right, h);
        x = 0;
    }

    if (right > parentWaveform.getWidth())
        setBounds (x, 0, parentWaveform.getWidth() - x, h);

    if (useConstrainer)
    {
        // The right edge is looked at only when the left one is within its range. With a left
        // range of 40 to 60, an area from 30 to 100 becomes 40 to 100.
        if (x < leftEdgeRange.getStart() || x > leftEdgeRange.getEnd())
        {
            x = x < leftEdgeRange.getStart() ? leftEdgeRange.getStart() : leftEdgeRange.getEnd();
            setBounds (x, 0, right - x, h);
        }
        else if (right < rightEdgeRange.getStart() || right > rightEdgeRange.getEnd())
        {
            const auto end = right < rightEdgeRange.getStart() ? rightEdgeRange.getStart() : rightEdgeRange.getEnd();
            setBounds (x, 0, end - x, h);
        }
    }
}

void AudioDisplayComponent::SampleArea::resized()
{
    leftEdge->setBounds (0, 0, edgeWidth, getHeight());
    rightEdge->setBounds (getWidth() - edgeWidth, 0, edgeWidth, getHeight());
}

void AudioDisplayComponent::SampleArea::paint (juce::Graphics& g)
{
    const auto colour = getAreaColour();

    // Type 3 is drawn here as a fade; the other types are left to the thumbnail's look-and-feel
    // and show nothing without a thumbnail.
    if (areaType != 3)
    {
        if (auto* th = parentWaveform.getThumbnail())
            parentWaveform.getThumbnailMethods().drawThumbnailRange (g, *th, getLocalBounds().toFloat(), areaType, colour, areaEnabled);

        return;
    }

    // The fade curve.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Path p;

    // The height follows x / w to the power of gamma in steps of three pixels: at 90 x 40 and
    // gamma 2, x 45 gives y = 40 - 0.25 * 40 = 30. Reversed, the same heights are laid out from
    // the right side. Both forms run down to the bottom corners so that the closed path can be
    // filled.
    if (! reversed)
    {
        p.startNewSubPath (0.0f, h);

        if (gamma == 1.0f)
            p.lineTo (w, 0.0f);
        else
            for (float x = 0.0f; x < w; x += 3.0f)
                p.lineTo (x, h - std::pow (x / w, gamma) * h);

        p.lineTo (w, h);
    }
    else
    {
        if (gamma == 1.0f)
        {
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (w, h);
        }
        else
        {
            p.startNewSubPath (w, h);

            for (float x = 0.0f; x < w; x += 3.0f)
                p.lineTo (w - x, h - std::pow (x / w, gamma) * h);
        }

        p.lineTo (0.0f, h);
    }

    p.closeSubPath();

    if (! g.getClipBounds().isEmpty() && ! p.isEmpty())
    {
        g.setColour (colour.withAlpha (areaEnabled ? 0.1f : 0.05f));
        g.fillPath (p);
    }

    g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
AudioDisplayComponent::AudioDisplayComponent()
{
    // Made once here, so that setPlaybackPosition only has to copy it when it is called from
    // another thread.
    selfReference = this;
    formatManager.registerBasicFormats();

    thumbnail = std::make_unique<VantorAudioThumbnail>();
    thumbnail->setLookAndFeel (&defaultLaf);
    addAndMakeVisible (thumbnail.get());
}

AudioDisplayComponent::~AudioDisplayComponent()
{
    // The areas refer back to this display and to its thumbnail, so they go while both still
    // exist, and currentArea is cleared before the area it points to. The thumbnail lets go of
    // defaultLaf before it is destroyed.
    listeners.clear();
    currentArea = nullptr;
    areas.clear();
    thumbnail->setLookAndFeel (nullptr);
    thumbnail.reset();
}

// The display owns the area; the returned pointer is valid as long as the area stays in the list.
// The first area added is the main one, which sets the thumbnail's range and carries the playback
// ruler.
AudioDisplayComponent::SampleArea* AudioDisplayComponent::addSampleArea (int areaType)
{
    auto* area = areas.add (new SampleArea (areaType, *this));
    addAndMakeVisible (area);
    return area;
}

AudioDisplayComponent::SampleArea* AudioDisplayComponent::getSampleArea (int index) const
{
    return juce::isPositiveAndBelow (index, areas.size()) ? areas.getUnchecked (index) : nullptr;
}

int AudioDisplayComponent::getTotalSampleAmount() const
{
    // The length in seconds times the rate gives back the count only up to
    // rounding (15 samples at 44.1 kHz come back as 14.999...): what lies
    // within a millionth of a sample below a whole one counts as that one.
    const auto total = getSampleRate() * (thumbnail != nullptr ? thumbnail->getTotalLength() : 0.0);
    return total > 0.0 ? truncateToInt (std::floor (total + 1.0e-6)) : 0;
}

void AudioDisplayComponent::addAreaListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void AudioDisplayComponent::removeAreaListener (Listener* l)
{
    // The array gives back its storage once less than half of it is used.
    listeners.removeFirstMatchingValue (l);
}

void AudioDisplayComponent::sendAreaChangedMessage()
{
    // This is -1 when no area is current, and the listeners are told that index as well.
    const auto index = areas.indexOf (currentArea);

    // A listener told may remove itself (or one before it).
    for (int i = listeners.size(); --i >= 0;)
    {
        // With three listeners, if the last one removes itself and the first, one is left: index 1
        // is skipped here and index 0 is still told.
        if (i >= listeners.size())
            continue;

        listeners.getUnchecked (i)->rangeChanged (this, index);
    }

    repaint();
}

void AudioDisplayComponent::refreshSampleAreaBounds (SampleArea* areaToSkip)
{
    // Each area gets its bounds before the next one is converted. sampleToX depends on where the
    // area's parent lies, so an area placed inside another has to come after it in the list.
    for (int i = 0; i < areas.size(); ++i)
    {
        auto* area = areas.getUnchecked (i);

        if (area == areaToSkip)
            continue;

        const auto range = area->getSampleRange();
        const auto l = area->sampleToX (range.getStart());
        const auto r = area->sampleToX (range.getEnd());

        area->getLeftEdge().setTooltip (juce::String (range.getStart()));
        area->getRightEdge().setTooltip (juce::String (range.getEnd()));

        // The second value is the distance from the right side: on a thumbnail 200 wide, a main
        // area from 20 to 150 gives 20 and 50.
        if (i == 0)
            thumbnail->setRange (l, thumbnail->getWidth() - r);

        area->setBounds (l, 0, r - l, getHeight());
    }

    repaint();
}

void AudioDisplayComponent::setPlaybackPosition (double normalisedPosition)
{
    // NaN is turned away before the exchange and so is never stored. The exchange returns the
    // previous position, and an unchanged one causes no repaint.
    if (std::isnan (normalisedPosition) || playbackPosition.exchange (normalisedPosition) == normalisedPosition)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaint();
        return;
    }

    // One repaint while one is pending; none once the display is gone.
    if (positionRepaintPending.exchange (true))
        return;

    juce::MessageManager::callAsync ([ref = selfReference]
    {
        if (auto* d = dynamic_cast<AudioDisplayComponent*> (ref.get()))
        {
            // Cleared before the repaint, so a position that arrives from now on posts a new one.
            d->positionRepaintPending.store (false);
            d->repaint();
        }
    });
}

VantorAudioThumbnail::LookAndFeelMethods& AudioDisplayComponent::getThumbnailMethods()
{
    // The thumbnail may have been given a look-and-feel without these methods; the display's own
    // then does the drawing, so callers always get a usable reference.
    if (thumbnail != nullptr)
        if (auto* m = dynamic_cast<VantorAudioThumbnail::LookAndFeelMethods*> (&thumbnail->getLookAndFeel()))
            return *m;

    return defaultLaf;
}

void AudioDisplayComponent::resized()
{
    // The thumbnail comes first, because refreshSampleAreaBounds works out the main area's right
    // margin from its width.
    thumbnail->setBounds (getLocalBounds());
    refreshSampleAreaBounds (nullptr);
    updateRanges (nullptr);
}

void AudioDisplayComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto w = getWidth();
    // The position in samples, with its fraction: x 50 on a display 200 wide showing 1000 samples
    // gives 250.
    hoverSample = w > 0 ? (float) ((double) e.getPosition().x / (double) w * (double) getTotalSampleAmount()) : 0.0f;
}

void AudioDisplayComponent::paintOverChildren (juce::Graphics& g)
{
    if (thumbnail == nullptr || ! (thumbnail->getTotalLength() > 0.0))
        return;

    const auto total = getTotalSampleAmount();
    const auto w = getWidth();
    auto* mainArea = getSampleArea (0);

    // The sample grid: more than nine pixels a sample.
    if (total > 0 && w >= 1 && w / total > 9 && mainArea != nullptr)
    {
        // The test above divides integers, so the grid needs ten whole pixels a sample: 100
        // samples show it at a width of 1000 but not at 999.
        g.setColour (juce::Colour (0x0dffffff));

        for (int i = 0; i < total; ++i)
            g.fillRect (mainArea->sampleToX (i), 0, 1, getHeight());
    }

    auto position = playbackPosition.load();

    if (position > 0.0 && mainArea != nullptr && mainArea->getWidth() != 0)
    {
        if (position > 1.0)
        {
            position = 1.0;
            playbackPosition.store (position);
        }

        // The position is relative to the main area and not to the whole display: with the area at
        // 20 and 130 wide, 0.5 gives 20 + 65 = 85. At position 0 no ruler is drawn.
        const auto x = (double) mainArea->getX() + position * (double) mainArea->getWidth();
        getThumbnailMethods().drawThumbnailRuler (g, *thumbnail, truncateToInt (x));
    }
}

} // namespace vantor
