// GCC 12 takes the iterator that JUCE's ListenerList keeps while it calls the
// momentum positions' listeners for a dangling pointer; the list removes it
// before the call returns.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "ui/views/viewports/ZoomableViewport.h"

#include "platform/blur/ShadowKit.h"
#include "ui/drawing/ImagePostEffects.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{
    // Guards the scroll and zoom arithmetic below: a NaN would pass through jlimit unchanged,
    // since its comparisons with both bounds are false.
    bool finite (double v) { return std::isfinite (v); }

    double clampStart (double s) { return juce::jlimit (0.0, 1.0, s); }

    // The zoom that fits an area of w x h into a view of W x H, within
    // minimum .. maximum; an axis without size limits nothing.
    float getFittingZoom (int viewWidth, int viewHeight, int w, int h, float minimum, float maximum)
    {
        // Starts at the maximum and lets each axis with a size lower it. A 1600 x 900 area in an
        // 800 x 600 view with a maximum of 3 gives min (3, 0.5, 0.667) = 0.5.
        auto z = maximum;

        if (w > 0)
            z = juce::jmin (z, (float) viewWidth / (float) w);

        if (h > 0)
            z = juce::jmin (z, (float) viewHeight / (float) h);

        // The minimum has the last word, so an area too large for it is shown cropped rather than
        // smaller still.
        return juce::jmax (minimum, z);
    }

    juce::Colour signalColour() { return juce::Colour (GlobalSignalColour); }
}

//==============================================================================
ZoomableViewport::MouseWatcher::MouseWatcher (ZoomableViewport& o) : owner (o) {}

ZoomableViewport::MouseWatcher::~MouseWatcher()
{
    setToContent (nullptr);
}

void ZoomableViewport::MouseWatcher::setToContent (juce::Component* newContent)
{
    // The old content has to lose its listener before the pointer is overwritten, as the watcher
    // keeps no other reference to it.
    if (watched != nullptr)
        watched->removeMouseListener (this);

    watched = newContent;

    // With true, events of components nested in the content arrive here too, so the position stays
    // current while the mouse is over a child.
    if (watched != nullptr)
        watched->addMouseListener (this, true);
}

// Overrides the stored pair without a mouse event. The viewport calls this after it has moved the
// content, because the same mouse position then lies over a different content point.
void ZoomableViewport::MouseWatcher::setToPosition (juce::Point<float> viewport, juce::Point<float> contentPoint)
{
    viewportPosition = viewport;
    contentPosition = contentPoint;
}

void ZoomableViewport::MouseWatcher::mouseMove (const juce::MouseEvent& e) { update (e); }
void ZoomableViewport::MouseWatcher::mouseDrag (const juce::MouseEvent& e) { update (e); }

void ZoomableViewport::MouseWatcher::update (const juce::MouseEvent& e)
{
    if (watched == nullptr)
        return;

    // Both positions come from the same event and describe one point, first in the view's
    // coordinates and then in the content's unzoomed ones. updateScrollBars relies on them
    // belonging together when it holds that point in place.
    viewportPosition = e.getEventRelativeTo (&owner).position;
    contentPosition = e.getEventRelativeTo (watched.getComponent()).position;
}

//==============================================================================
ZoomableViewport::DragScrollTimer::DragScrollTimer (ZoomableViewport& o) : owner (o) {}

// Scrolls the view while something is dragged near its edges. The position is in the viewport's
// coordinates; this method decides whether the timer runs, and timerCallback does the moving.
void ZoomableViewport::DragScrollTimer::update (juce::Point<float> position, bool isMouseUp)
{
    if (isMouseUp)
    {
        vx = vy = 0.0f;
        armed = false;

        // A scroll animation shares this timer, so releasing the mouse must leave it running while
        // scrollStep is not -1.
        if (scrollStep == -1)
            stopTimer();

        return;
    }

    // During a scroll animation the drag is ignored, and dx and dy keep their last values.
    if (scrollStep != -1)
        return;

    const auto w = (float) owner.getWidth();
    const auto h = (float) owner.getHeight();
    // The margin is a sixth of the shorter side. In a 900 x 600 view it is 100, so x = 850 lies 50
    // past the upper bound of 800 and gives dx = 50, while x = 40 gives dx = -60.
    const auto m = juce::jmin (w, h) / 6.0f;

    const auto overshoot = [m] (float p, float size)
    {
        const auto high = size - 2.0f * m <= 0.0f ? m : size - m;

        if (p > high)
            return p - high;

        if (p < m)
            return p - m;

        return 0.0f;
    };

    dx = overshoot (position.x, w);
    dy = overshoot (position.y, h);

    // Scrolling is allowed once the drag has been in the middle, outside the margins. A drag that
    // begins close to an edge therefore does not scroll at once.
    if (dx == 0.0f && dy == 0.0f)
        armed = true;

    const auto wanted = armed && (dx != 0.0f || dy != 0.0f);

    // Back in the middle, the timer goes on until both velocities have decayed below 0.005, so the
    // scroll glides out instead of stopping dead.
    if (wanted && ! isTimerRunning())
        startTimer (animationIntervalMs);
    else if (! wanted && isTimerRunning() && std::abs (vx) < 0.005f && std::abs (vy) < 0.005f)
        stopTimer();
}

// Animates from the present scroll position to the given one, both as normalised starts from 0 to
// 1. A call during a running animation replaces it and continues from where the view is now. A
// target that is not finite starts nothing.
void ZoomableViewport::DragScrollTimer::startScrollAnimation (juce::Point<double> targetStarts)
{
    scrollStart = owner.getScrollStarts();
    scrollTarget = { clampStart (targetStarts.x), clampStart (targetStarts.y) };

    if (! finite (targetStarts.x) || ! finite (targetStarts.y))
        return;

    // scrollStep counts from 0 to 30 while an animation runs; -1 means there is none.
    scrollStep = 0;
    startTimer (animationIntervalMs);
}

// One timer serves two jobs: the animation to a target, which takes precedence, and the scrolling
// at the edges during a drag.
void ZoomableViewport::DragScrollTimer::timerCallback()
{
    if (scrollStep != -1)
    {
        // The sixth power makes a slow start and a fast end: step 15 gives about 0.016, step 24
        // about 0.26, and step 30 exactly 1, so the last tick lands on the target.
        const auto t = std::pow ((double) scrollStep / 30.0, 6.0);
        owner.setScrollStarts (scrollStart * (1.0 - t) + scrollTarget * t);

        if (++scrollStep > 30)
        {
            scrollStep = -1;
            scrollStart = scrollTarget = {};

            // The timer goes on if the drag still asks for scrolling at an edge; otherwise no job
            // is left for it.
            if (! (armed && (dx != 0.0f || dy != 0.0f)))
                stopTimer();
        }

        return;
    }

    // Turns an overshoot into a smoothed velocity. A fifth of the view's size counts as full
    // speed, and each tick mixes 26 percent of the new value with 74 percent of the old. With a
    // size of 900 and an overshoot of 50, a is 0.278, the curve gives 0.215, and the first tick
    // yields about 0.056; further ticks approach 0.215.
    const auto step = [] (float overshoot, int size, float velocity)
    {
        // Integer division makes this 0 for a size below 5; the overshoot's sign then stands in
        // for the ratio, which avoids dividing by zero.
        const auto fifth = size / 5;
        const auto a = fifth > 0 ? juce::jlimit (-1.0f, 1.0f, overshoot / (float) fifth)
                                 : (overshoot > 0.0f ? 1.0f : (overshoot < 0.0f ? -1.0f : 0.0f));
        // The sign is taken off and put back because pow with a negative base and a fractional
        // exponent gives NaN.
        const auto sign = a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
        return sign * std::pow (std::abs (a), 1.2f) * 0.26f + velocity * 0.74f;
    };

    vx = step (dx, owner.getWidth(), vx);
    vy = step (dy, owner.getHeight(), vy);

    const auto starts = owner.getScrollStarts();
    // Velocities stay within -1 and 1, so one tick moves the view by at most 3 percent of the
    // scroll range.
    owner.setScrollStarts ({ clampStart (starts.x + vx * 0.03), clampStart (starts.y + vy * 0.03) });
}

//==============================================================================
ZoomableViewport::Holder::Holder (ZoomableViewport& o, std::unique_ptr<juce::Component> c, juce::Rectangle<int> t)
    : owner (o), content (std::move (c)), target (t)
{
    // The holder takes its size from the content and then lays the content out inside itself. From
    // here on it listens for the content's size changes in order to follow them.
    addAndMakeVisible (*content);
    content->addComponentListener (this);
    updateSize();
}

ZoomableViewport::Holder::~Holder()
{
    // The content is a member and dies after this body, so the listener goes while both objects
    // are still whole.
    content->removeComponentListener (this);
}

void ZoomableViewport::Holder::updateSize()
{
    setSize (content->getWidth() + extraWidth, content->getHeight() + extraHeight);
}

void ZoomableViewport::Holder::resized()
{
    // The header gives way in a holder lower than itself, and the content's size stops at zero
    // instead of turning negative. A margin of 10 remains around the content.
    const auto header = juce::jmin (getHeight(), headerHeight);
    content->setBounds (10, header + 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - header - 20));
}

void ZoomableViewport::Holder::paint (juce::Graphics& g)
{
    // An opaque base, needed while there is no background image. The translucent fill further down
    // tints the image so that the content stands out from it.
    g.fillAll (juce::Colour (0xff262626));

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());

    g.fillAll (juce::Colour (0xaf2b2b2b));

    g.setColour (signalColour().withAlpha ((juce::uint8) 0x33));
    g.drawRect (getLocalBounds(), 1);

    const auto header = juce::jmin (getHeight(), headerHeight);
    // Inset by one pixel so that the header's fill leaves the border visible.
    const juce::Rectangle<int> headerArea (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, header - 2));
    g.setColour (signalColour().withAlpha ((juce::uint8) 0x0d));
    g.fillRect (headerArea);

    g.setColour (signalColour());
    g.setFont (getLatoRegular (16.0f));
    g.drawText (content->getName(), headerArea, juce::Justification::centred, true);
}

void ZoomableViewport::Holder::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void ZoomableViewport::Holder::mouseDrag (const juce::MouseEvent& e)
{
    // No constrainer is passed, so the holder may be dragged partly out of the view. updateDark
    // afterwards moves the shadow along with it.
    dragger.dragComponent (this, e, nullptr);
    movedByUser = true;
    owner.updateDark();
}

void ZoomableViewport::Holder::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Pure moves are skipped: resized() positions the content itself, and that must not place the
    // holder anew.
    if (! wasResized)
        return;

    updateSize();
    place();
}

// Places the holder in the view according to its scaled size. JUCE applies the transform to the
// position too, so the wanted view position is divided by the scale: a holder 300 wide at scale
// 1.5 in a view of 1000 belongs at 275 and is set to 183.
void ZoomableViewport::Holder::place()
{
    // The lower bound keeps the divisions below from dividing by zero.
    const auto scale = juce::jmax (0.001f, getTransform().mat00);
    const auto viewWidth = (float) owner.getWidth();
    const auto viewHeight = (float) owner.getHeight();
    const auto w = (float) getWidth() * scale;
    const auto h = (float) getHeight() * scale;

    auto x = (viewWidth - w) * 0.5f;
    const auto y = (viewHeight - h) * 0.5f;

    // Beside the target rectangle, on the side with more room; once the user
    // moved the holder it keeps its side.
    if ((float) getWidth() >= viewWidth - 150.0f && owner.getHeight() == 150)
    {
        if (! movedByUser || side == 0)
            side = viewWidth - (float) target.getRight() > (float) target.getX() ? 1 : -1;

        x = side > 0 ? (float) target.getRight() + 20.0f : (float) target.getX() - 20.0f - w;
    }

    setTopLeftPosition (juce::roundToInt (x / scale), juce::roundToInt (y / scale));
    owner.updateDark();
}

//==============================================================================
ZoomableViewport::Dark::Dark (ZoomableViewport& o) : owner (o) {}

void ZoomableViewport::Dark::setRuler (juce::Rectangle<int> targetArea, juce::Rectangle<int> holderArea)
{
    // The cached shadow depends on the holder's bounds but not on the target, so a new target
    // alone keeps it.
    if (holderArea != holderBounds)
        shadow = {};

    target = targetArea;
    holderBounds = holderArea;
    repaint();
}

void ZoomableViewport::Dark::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x801d1d1d));
    g.setColour (juce::Colour (0x1a90ffb1));
    g.fillRect (target);

    // Without a holder there is no shadow to draw, and an image needs a size above zero.
    if (holderBounds.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The blurred shadow is costly, so it is drawn once and reused until setRuler drops it or the
    // view changes its size.
    if (! shadow.isValid() || shadow.getWidth() != getWidth() || shadow.getHeight() != getHeight())
    {
        shadow = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
        juce::Path p;
        p.addRectangle (holderBounds);

        platform::blur::ShadowParameters parameters;
        parameters.colour = signalColour().withAlpha ((juce::uint8) 0x80).getARGB();
        parameters.radius = 40;
        platform::blur::drawOuterShadow (shadow, p, parameters);
    }

    g.setOpacity (1.0f); // images are drawn at the current colour's opacity
    g.drawImageAt (shadow, 0, 0);
}

void ZoomableViewport::Dark::mouseDown (const juce::MouseEvent&)
{
    // A click beside the holder lands here and closes the window, destroying the holder and its
    // component.
    owner.setCurrentModalWindow (nullptr);
}

//==============================================================================
ZoomableViewport::ZoomableViewport (std::unique_ptr<juce::Component> c)
    : content (std::move (c)),
      dark (*this),
      mouseWatcher (std::make_unique<MouseWatcher> (*this)),
      dragScrollTimer (*this)
{
    setColour (backgroundColourId, juce::Colour (0xff1d1d1d));
    setOpaque (true);
    // The engine's drawn hand: JUCE's own is read from a GIF by a reader
    // that reads outside its buffers.
    setMouseCursor (ScriptCreatedComponentWrapper::getDraggingHandCursor());

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
        mouseWatcher->setToContent (content.get());
    }

    for (auto* bar : { &hBar, &vBar })
    {
        addAndMakeVisible (*bar);
        // A provisional range; updateScrollBars and centreContent replace it with 1 plus the
        // thumb's size.
        bar->setRangeLimits (0.0, 1.2, juce::dontSendNotification);
        bar->addListener (this);
        fader.addScrollBarToAnimate (*bar);
    }

    // Added hidden; updateDark shows it as long as there is a holder.
    addChildComponent (dark);

    for (auto* p : { &hPosition, &vPosition })
    {
        p->addListener (this);
        p->behaviour.setFriction (0.08);
        p->behaviour.setMinimumVelocity (0.05);
        // The same range as the scroll bars' starts, because positionChanged passes these values
        // straight to the bars.
        p->setLimits ({ 0.0, 1.0 });
    }
}

ZoomableViewport::~ZoomableViewport()
{
    // The watcher goes first, while its content still exists. updateScrollBars and refreshPosition
    // use it unchecked, so the content, position and bar listeners are removed below before a late
    // callback could reach them.
    mouseWatcher.reset();

    if (content != nullptr)
        content->removeComponentListener (this);

    content.reset();

    for (auto* p : { &hPosition, &vPosition })
        p->removeListener (this);

    for (auto* bar : { &hBar, &vBar })
        bar->removeListener (this);

    pendingContent.reset();
    // The holder refers back to this view, so it is destroyed while the view's other members are
    // still there.
    modalHolder.reset();
    stopTimer();
    dragScrollTimer.stopTimer();
}

//==============================================================================
double ZoomableViewport::getThumbSize (double viewSize, double contentSize)
{
    // The negated comparisons also catch NaN. An empty view or content gets a thumb of 1.
    if (! (viewSize > 0.0) || ! (contentSize > 0.0) || ! finite (viewSize) || ! finite (contentSize))
        return 1.0;

    // The ratio of view to content, at least 0.3 so that the thumb stays easy to grab. A view of
    // 800 gives 0.5 for content of 1600, 0.3 for 8000 and 2 for 400.
    return juce::jmax (viewSize / contentSize, 0.3);
}

// Maps a normalised start to the view position of the content's left or top edge. Start 0 puts
// that edge at three quarters of the view, start 1 puts the opposite edge at one quarter. With a
// view of 800 and content of 1600, start 0 gives 600, start 1 gives -1400 and start 0.5 gives
// -400, which is centred.
double ZoomableViewport::getEdgePosition (double viewSize, double contentSize, double start)
{
    const auto e = 0.25 * viewSize - contentSize;
    return (1.0 - start) * (0.75 * viewSize - e) + e;
}

// The inverse of getEdgePosition: in the same example the span is 2000, and an edge at -400 gives
// 1 - 1000 / 2000 = 0.5. The result may lie outside 0 to 1, so callers that need a start clamp it.
double ZoomableViewport::getNormalisedPosition (double viewSize, double contentSize, double edgePosition)
{
    const auto e = 0.25 * viewSize - contentSize;
    const auto span = 0.75 * viewSize - e;

    // View and content both of size zero leave no span to divide by; the middle is the answer
    // then.
    if (! (span > 0.0) || ! finite (span) || ! finite (edgePosition))
        return 0.5;

    return 1.0 - (edgePosition - e) / span;
}

juce::Point<double> ZoomableViewport::getZoomedContentSize() const
{
    if (content == nullptr)
        return {};

    return { (double) content->getWidth() * zoomFactor, (double) content->getHeight() * zoomFactor };
}

juce::Point<double> ZoomableViewport::getScrollStarts() const
{
    // The scroll bars hold the scroll position themselves; the content's position is derived from
    // them in refreshPosition.
    return { hBar.getCurrentRangeStart(), vBar.getCurrentRangeStart() };
}

void ZoomableViewport::setScrollStarts (juce::Point<double> starts)
{
    setStart (hBar, starts.x);
    setStart (vBar, starts.y);
}

void ZoomableViewport::setStart (juce::ScrollBar& bar, double start)
{
    // A value that is not finite leaves the bar where it is.
    if (! finite (start))
        return;

    // The notification is synchronous: a changed start runs scrollBarMoved and refreshPosition
    // before this returns, so the content has already moved.
    bar.setCurrentRangeStart (clampStart (start), juce::sendNotificationSync);
}

// Treats the mouse as if it were the content's edge. Differences between two results are what the
// drag code uses: with a span of 2000, moving 100 pixels right changes the value by -0.05, and
// that change of start moves the content by the same 100 pixels.
juce::Point<double> ZoomableViewport::getNormalisedMousePosition (juce::Point<float> p) const
{
    const auto size = getZoomedContentSize();
    return { getNormalisedPosition (getWidth(), size.x, p.x), getNormalisedPosition (getHeight(), size.y, p.y) };
}

// Rebuilds both bars after the zoom, the view's size or the content's size has changed, and then
// moves the content to match.
void ZoomableViewport::updateScrollBars()
{
    const auto size = getZoomedContentSize();
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();
    const auto tx = getThumbSize (w, size.x);
    const auto ty = getThumbSize (h, size.y);

    // The content point under the mouse stays where it is.
    const auto mouse = mouseWatcher->getViewportPosition().toDouble();
    const auto contentPoint = mouseWatcher->getContentPosition().toDouble();
    // Mouse minus zoomed content point is where the content's edge must lie. With a view of 800,
    // content 800 wide at zoom 2, the mouse at 300 and content point 200, the edge is -100 and the
    // start 0.35. Near the ends of the range the clamp wins and the point shifts.
    const auto sx = clampStart (getNormalisedPosition (w, size.x, mouse.x - contentPoint.x * zoomFactor));
    const auto sy = clampStart (getNormalisedPosition (h, size.y, mouse.y - contentPoint.y * zoomFactor));

    // The upper limit is 1 plus the thumb so that the start itself can run from 0 to 1. Limits
    // come before the current range, because the bar fits that range into its limits.
    hBar.setRangeLimits (0.0, 1.0 + tx, juce::dontSendNotification);
    hBar.setCurrentRange (sx, tx, juce::dontSendNotification);
    vBar.setRangeLimits (0.0, 1.0 + ty, juce::dontSendNotification);
    vBar.setCurrentRange (sy, ty, juce::dontSendNotification);

    hPosition.setLimits ({ 0.0, 1.0 });
    vPosition.setLimits ({ 0.0, 1.0 });

    // The bars were set without notification, so the content is moved here, once both axes are up
    // to date.
    refreshPosition();
}

void ZoomableViewport::refreshPosition()
{
    if (content == nullptr)
        return;

    const auto size = getZoomedContentSize();
    const auto starts = getScrollStarts();
    // The content's transform scales its position as well, so the view position is divided by the
    // zoom: an edge at -100 with zoom 2 becomes -50.
    const auto x = getEdgePosition (getWidth(), size.x, starts.x) / zoomFactor;
    const auto y = getEdgePosition (getHeight(), size.y, starts.y) / zoomFactor;

    if (finite (x) && finite (y))
        content->setTopLeftPosition (juce::roundToInt (x), juce::roundToInt (y));

    // The stored mouse position now lies over this content point.
    mouseWatcher->setToPosition (mouseWatcher->getViewportPosition(),
                                 content->getLocalPoint (this, mouseWatcher->getViewportPosition()));
}

//==============================================================================
float ZoomableViewport::clampToZoomRange (float z) const
{
    // jlimit needs its bounds in order, so a maximum below the minimum is raised to it here.
    return juce::jlimit (minZoomFactor, juce::jmax (minZoomFactor, maxZoomFactor), z);
}

// Zooms and, given a centre in unzoomed content coordinates, brings that point to the middle of
// the view. A centre of (0, 0) counts as none; the content point under the mouse is then held
// instead.
void ZoomableViewport::setZoomFactor (float newZoom, juce::Point<float> centre)
{
    // A factor of 0 or less, or no number, would make the content's transform
    // singular; one below the smallest (a long pinch) puts the content's
    // position, the view's size over the factor, outside JUCE's integer
    // coordinates and, further down, makes the transform singular as well.
    if (! (newZoom >= smallestZoomFactor) || ! std::isfinite (newZoom))
        return;

    newZoom = juce::jmin (newZoom, maxZoomFactor);
    const auto changed = newZoom != zoomFactor;
    zoomFactor = newZoom;

    // The transform has to be in place before updateScrollBars, whose refreshPosition converts the
    // mouse position through it.
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale (zoomFactor));

    updateScrollBars();

    if (centre != juce::Point<float>() && std::isfinite (centre.x) && std::isfinite (centre.y))
    {
        const auto size = getZoomedContentSize();
        // Half the view minus the zoomed centre is the edge that puts the centre in the middle: a
        // view of 800, centre 400 and zoom 2 give an edge of -400.
        setStart (hBar, getNormalisedPosition (getWidth(), size.x, getWidth() * 0.5 - centre.x * zoomFactor));
        setStart (vBar, getNormalisedPosition (getHeight(), size.y, getHeight() * 0.5 - centre.y * zoomFactor));
    }

    // Listeners are told last, when the zoom and the position both hold their new values.
    if (changed)
        sendZoomChange();
}

void ZoomableViewport::sendZoomChange()
{
    // Clears out listeners that no longer exist. One that disappears during the loop is caught by
    // the null check there.
    zoomListeners.removeIf ([] (const juce::WeakReference<ZoomListener>& l) { return l.get() == nullptr; });

    // A listener may remove itself or others while it is told.
    for (int i = 0; i < zoomListeners.size(); ++i)
        if (auto* l = zoomListeners.getReference (i).get())
            l->zoomChanged (zoomFactor);
}

bool ZoomableViewport::changeZoom (bool zoomIn)
{
    const auto newZoom = clampToZoomRange (zoomIn ? zoomFactor * 1.1f : zoomFactor / 1.1f);

    // The clamp returns the limit itself, so this exact comparison holds at the end of the range.
    // With a maximum of 2, a factor of 1.9 becomes 2.09, is clamped to 2 and returns true; the
    // next step in returns false.
    if (newZoom == zoomFactor)
        return false;

    setZoomFactor (newZoom);
    return true;
}

void ZoomableViewport::zoomToRectangle (juce::Rectangle<int> area)
{
    // The area is in unzoomed content coordinates, and so is the centre handed on.
    setZoomFactor (getFittingZoom (getWidth(), getHeight(), area.getWidth(), area.getHeight(), minZoomFactor, maxZoomFactor),
                   area.toFloat().getCentre());
}

void ZoomableViewport::setMaxZoomFactor (float newMax)
{
    // Beyond the largest factor the zoomed content's bounds leave JUCE's
    // integer coordinates.
    if (newMax > 0.0f && std::isfinite (newMax))
        maxZoomFactor = juce::jlimit (smallestZoomFactor, largestZoomFactor, newMax);
}

// Goes back to zoom 1 with the content in the middle, without regard to where the mouse is.
void ZoomableViewport::centreContent()
{
    const auto changed = zoomFactor != 1.0f;
    zoomFactor = 1.0f;

    if (content != nullptr)
        content->setTransform ({});

    const auto size = getZoomedContentSize();
    const auto tx = getThumbSize (getWidth(), size.x);
    const auto ty = getThumbSize (getHeight(), size.y);

    // s = 0.5 on both axes puts the content's centre at the view's.
    hBar.setRangeLimits (0.0, 1.0 + tx, juce::dontSendNotification);
    // At 0.5 the edge from getEdgePosition is (view - content) / 2, whatever the thumb's size.
    hBar.setCurrentRange (0.5, tx, juce::dontSendNotification);
    vBar.setRangeLimits (0.0, 1.0 + ty, juce::dontSendNotification);
    vBar.setCurrentRange (0.5, ty, juce::dontSendNotification);

    const juce::Point<float> viewCentre ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f);
    const auto contentCentre = content != nullptr ? content->getLocalBounds().toFloat().getCentre() : juce::Point<float>();
    // Without this pair the next updateScrollBars, for example after a resize, would hold the old
    // mouse point and pull the content off centre.
    mouseWatcher->setToPosition (viewCentre, contentCentre);

    refreshPosition();

    if (changed)
        sendZoomChange();
}

void ZoomableViewport::addZoomListener (ZoomListener* l)
{
    if (l == nullptr)
        return;

    // Adding a listener twice has no effect, so it hears of a change once. The list holds weak
    // references and owns nothing.
    for (const auto& existing : zoomListeners)
        if (existing.get() == l)
            return;

    zoomListeners.add (l);
}

void ZoomableViewport::removeZoomListener (ZoomListener* l)
{
    zoomListeners.removeIf ([l] (const juce::WeakReference<ZoomListener>& r) { return r.get() == l || r.get() == nullptr; });
}

//==============================================================================
void ZoomableViewport::setNewContent (std::unique_ptr<juce::Component> newContent, juce::Component* focusComponent)
{
    // Replaces the content in stages: the old one gives way to a fading snapshot, the first
    // delayed call zooms towards the focus component, and the second puts the new content in
    // through finishSwap.
    if (newContent == nullptr)
        return;

    // If an earlier swap has already hidden the content, its snapshot stays in use.
    if (content != nullptr && content->isVisible())
    {
        swapBounds = getLocalArea (content.get(), content->getLocalBounds()).toFloat();
        // Taken at the current zoom so that the snapshot has the resolution shown in the view.
        swapSnapshot = content->createComponentSnapshot (content->getLocalBounds(), true, zoomFactor);
        content->setVisible (false);
    }

    swapping = true;
    // Applied again on each timer tick: after 20 ticks the snapshot has grown by about 10 percent.
    swapScaleStep = 1.005f;
    swapFade = 1.0f;
    startTimer (animationIntervalMs);

    // New content still waiting from an earlier call is destroyed here and never shown.
    pendingContent = std::move (newContent);

    // The delayed calls cannot be withdrawn, so they carry this number and do nothing once a later
    // swap has raised it. The safe pointers cover a view or focus component deleted in the
    // meantime.
    const auto generation = ++swapGeneration;
    juce::Component::SafePointer<ZoomableViewport> self (this);
    juce::Component::SafePointer<juce::Component> focus (focusComponent);

    juce::Timer::callAfterDelay (swapZoomDelayMs, [self, focus, generation]
    {
        if (self == nullptr || self->swapGeneration != generation || self->content == nullptr)
            return;

        auto* c = self->content.get();
        // Without a focus component, or if it has gone by now, the zoom fits the whole content.
        const auto area = focus != nullptr ? c->getLocalArea (focus.getComponent(), focus->getLocalBounds())
                                           : c->getLocalBounds();
        self->zoomToRectangle (area);
    });

    juce::Timer::callAfterDelay (swapDelayMs, [self, generation]
    {
        if (self != nullptr && self->swapGeneration == generation)
            self->finishSwap();
    });
}

void ZoomableViewport::makeSwapSnapshot (float targetScale)
{
    // A swap by setNewContent takes precedence, and hidden or empty content yields no snapshot.
    if (pendingContent != nullptr || content == nullptr || ! content->isVisible() || content->getWidth() <= 0
        || content->getHeight() <= 0)
        return;

    swapBounds = getLocalArea (content.get(), content->getLocalBounds()).toFloat();
    swapSnapshot = content->createComponentSnapshot (content->getLocalBounds(), true, zoomFactor);
    content->setVisible (false);

    swapping = true;
    // A factor for each tick, not a final size: 1.02 makes the snapshot about 22 percent larger
    // after 10 ticks. An unusable value keeps the size. The animation runs until the content is
    // visible again, which clearSwapSnapshot sees to.
    swapScaleStep = std::isfinite (targetScale) && targetScale > 0.0f ? targetScale : 1.0f;
    swapFade = 1.0f;
    startTimer (animationIntervalMs);
    repaint();
}

void ZoomableViewport::clearSwapSnapshot()
{
    // While setNewContent's swap is pending the snapshot belongs to it, and finishSwap clears it.
    if (pendingContent != nullptr || ! swapSnapshot.isValid())
        return;

    swapping = false;
    swapSnapshot = {};

    if (content != nullptr)
    {
        content->setAlpha (juce::jlimit (0.1f, 1.0f, swapFade));
        content->setVisible (true);
    }

    // With the content visible again, timerCallback now raises the alpha and stops by itself at 1.
    startTimer (animationIntervalMs);
    repaint();
}

void ZoomableViewport::finishSwap()
{
    if (pendingContent == nullptr)
        return;

    if (content != nullptr)
    {
        // The old content is detached from both listeners before it is deleted.
        content->removeComponentListener (this);
        mouseWatcher->setToContent (nullptr);
        content.reset();
    }

    content = std::move (pendingContent);
    // Index 0 is the back, so the scroll bars and the dark layer stay above the new content.
    addChildComponent (*content, 0);
    content->setVisible (true);
    content->addComponentListener (this);

    if (contentFunction)
    {
        // contentFunction may call setNewContent, which raises swapGeneration; the copy taken
        // before the call reveals that.
        const auto generation = swapGeneration;
        contentFunction (content.get());

        // The function started the next swap: that one now owns the
        // animation (the snapshot of this content) and ends it in its turn.
        if (swapGeneration != generation)
        {
            mouseWatcher->setToContent (content.get());
            return;
        }
    }

    swapping = false;
    swapSnapshot = {};
    // The new content begins at the alpha the snapshot had faded to, and the running timer brings
    // it up to 1.
    content->setAlpha (swapFade);
    mouseWatcher->setToContent (content.get());

    // Fits the new content into the view. This also gives the new component its transform, which
    // it needs even if the factor equals the old one.
    setZoomFactor (getFittingZoom (getWidth(), getHeight(), content->getWidth(), content->getHeight(), minZoomFactor,
                                   maxZoomFactor),
                   content->getLocalBounds().toFloat().getCentre());
    repaint();
}

void ZoomableViewport::timerCallback()
{
    // The snapshot grows or shrinks about its own centre.
    swapBounds = swapBounds.withSizeKeepingCentre (swapBounds.getWidth() * swapScaleStep,
                                                   swapBounds.getHeight() * swapScaleStep);

    if (content != nullptr && content->isVisible())
    {
        // Visible content fades in and hidden content lets its snapshot fade out, both through
        // swapFade. Ten ticks of fading out leave about 0.35, from where six ticks reach 1 and end
        // the timer.
        swapFade = juce::jmin (1.0f, swapFade * 1.2f);
        content->setAlpha (swapFade);

        if (swapFade >= 1.0f)
            stopTimer();
    }
    else
    {
        swapFade *= 0.9f;
    }

    repaint();
}

//==============================================================================
void ZoomableViewport::setCurrentModalWindow (std::unique_ptr<juce::Component> component, juce::Rectangle<int> target)
{
    // Destroys the present window with its component, also when another one follows; a null
    // component just closes it.
    modalHolder.reset();

    if (component != nullptr)
    {
        // The dark layer comes to the front before the holder is added, so the holder ends up
        // above it.
        dark.toFront (false);
        modalHolder = std::make_unique<Holder> (*this, std::move (component), target);
        addChildComponent (*modalHolder);

        const auto w = (float) modalHolder->getWidth();
        const auto h = (float) modalHolder->getHeight();
        // The window follows the zoom in a weakened form: zoom 2 gives about 1.62. The limits
        // below leave 25 pixels on either side, so a holder 600 wide in a view of 900 gets at most
        // 1.42.
        auto scale = std::pow (zoomFactor, 0.7f);

        if (w > 0.0f)
            scale = juce::jmin (scale, ((float) getWidth() - 50.0f) / w);

        if (h > 0.0f)
            scale = juce::jmin (scale, ((float) getHeight() - 50.0f) / h);

        // Never below 1, even if the window is then larger than the view. place() reads the scale
        // from this transform and therefore comes after it.
        modalHolder->setTransform (juce::AffineTransform::scale (juce::jmax (1.0f, scale)));
        modalHolder->place();

        // The view under the holder, blurred, becomes its background.
        const auto area = modalHolder->getBoundsInParent().getIntersection (getLocalBounds());

        // The holder is still hidden at this point; otherwise it would be painted into its own
        // background.
        if (! area.isEmpty())
        {
            auto snapshot = createComponentSnapshot (area, true);
            // Half the size makes the blur cheaper, and paint stretches the image back over the
            // holder. At least one pixel remains on each axis.
            snapshot = snapshot.rescaled (juce::jmax (1, snapshot.getWidth() / 2), juce::jmax (1, snapshot.getHeight() / 2));
            stackBlur (snapshot, 20);
            modalHolder->setBackground (snapshot);
        }

        modalHolder->setVisible (true);
        modalHolder->toFront (false);
    }
    else if (content != nullptr)
    {
        content->toFront (false);
        hBar.toFront (false);
        vBar.toFront (false);
    }

    updateDark();
}

void ZoomableViewport::updateDark()
{
    // Runs after each placing or dragging of the holder so that the shadow follows its transformed
    // bounds.
    if (modalHolder != nullptr)
        dark.setRuler (modalHolder->getTarget(), modalHolder->getBoundsInParent());
    else
        dark.setRuler ({}, {});

    dark.setVisible (modalHolder != nullptr);
}

//==============================================================================
void ZoomableViewport::checkDragScroll (const juce::MouseEvent& e, bool isMouseUp)
{
    if (e.eventComponent == nullptr)
        return;

    // Finds the nearest viewport around the component that received the event, so a component can
    // report its drag without knowing the view. Outside a viewport nothing happens.
    if (auto* viewport = e.eventComponent->findParentComponentOfClass<ZoomableViewport>())
        viewport->dragScrollTimer.update (e.getEventRelativeTo (viewport).position, isMouseUp);
}

void ZoomableViewport::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (swapping && swapSnapshot.isValid())
    {
        // The last argument of drawImage fills the snapshot's alpha channel with this colour, so a
        // fading silhouette appears rather than the image itself.
        g.setColour (signalColour().withAlpha (juce::jlimit (0.0f, 1.0f, swapFade)));
        g.drawImage (swapSnapshot, swapBounds, juce::RectanglePlacement::stretchToFit, true);
    }
}

void ZoomableViewport::resized()
{
    dark.setBounds (getLocalBounds());

    const auto barWidth = juce::jmin (getWidth(), scrollBarThickness);
    const auto barHeight = juce::jmin (getHeight(), scrollBarThickness);
    vBar.setBounds (getWidth() - barWidth, 0, barWidth, getHeight());
    // The horizontal bar ends where the vertical one begins, leaving the corner to the latter.
    hBar.setBounds (0, getHeight() - barHeight, getWidth() - barWidth, barHeight);

    if (firstResize)
    {
        firstResize = false;
        juce::Component::SafePointer<ZoomableViewport> self (this);
        // Centring waits until the current message has been handled, and the safe pointer covers a
        // view deleted before then. centreContent sets the bars itself, so updateScrollBars is
        // left out this time.
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->centreContent();
        });
        return;
    }

    updateScrollBars();
}

void ZoomableViewport::storeDragStart (const juce::MouseEvent& e)
{
    normalisedDragStart = getNormalisedMousePosition (e.getEventRelativeTo (this).position);
    scrollStartsAtDragStart = getScrollStarts();
}

void ZoomableViewport::mouseDown (const juce::MouseEvent& e)
{
    storeDragStart (e);

    // JUCE's animated position adds a drag's offset to the value it held at beginDrag, so the
    // present scroll position must be set first. This also ends momentum left from an earlier
    // drag.
    hPosition.setPosition (scrollStartsAtDragStart.x);
    vPosition.setPosition (scrollStartsAtDragStart.y);

    for (auto* p : { &hPosition, &vPosition })
    {
        p->behaviour.setFriction (0.08);
        p->behaviour.setMinimumVelocity (0.12);
        p->beginDrag();
    }
}

void ZoomableViewport::mouseDrag (const juce::MouseEvent& e)
{
    if (! (dragToScroll || e.mods.isMiddleButtonDown()) || platform::ExtraMouseButtons::isBackOrForwardDown())
        return;

    const auto now = getNormalisedMousePosition (e.getEventRelativeTo (this).position);
    // The offset is measured from the press, not from the previous event, so errors do not add up
    // over a long drag.
    hPosition.drag (now.x - normalisedDragStart.x);
    vPosition.drag (now.y - normalisedDragStart.y);
}

void ZoomableViewport::mouseUp (const juce::MouseEvent& e)
{
    // The modifiers of a mouse-up event still name the released button, so the test matches the
    // one in mouseDrag.
    if (! (dragToScroll || e.mods.isMiddleButtonDown()))
        return;

    // Lets the positions run on with the drag's last velocity; positionChanged passes their values
    // to the bars.
    hPosition.endDrag();
    vPosition.endDrag();
}

void ZoomableViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Zooming passes no centre, so the content point under the mouse stays put. The return below
    // keeps the same turn of the wheel from scrolling as well.
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // A wheel turned only sideways does not zoom.
        if (wheel.deltaY > 0.0f)
            setZoomFactor (clampToZoomRange (zoomFactor * 1.15f));
        else if (wheel.deltaY < 0.0f)
            setZoomFactor (clampToZoomRange (zoomFactor / 1.15f));

        return;
    }

    if (! mouseWheelScroll)
        return;

    // The square root of the zoom reduces the step in normalised units: at zoom 4 a delta of 1
    // moves the start by 0.05 instead of 0.1.
    const auto scale = std::sqrt ((double) zoomFactor);
    const auto starts = getScrollStarts();

    if (e.mods.isShiftDown())
    {
        // With shift held, the vertical wheel scrolls sideways.
        setStart (hBar, starts.x - wheel.deltaY * 0.1 / scale);
    }
    else
    {
        setStart (hBar, starts.x - wheel.deltaX * 0.1 / scale);
        setStart (vBar, starts.y - wheel.deltaY * 0.1 / scale);
    }
}

void ZoomableViewport::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    storeDragStart (e);
    // The pinch does not go through clampToZoomRange. setZoomFactor caps the result at the maximum
    // and ignores one below smallestZoomFactor.
    setZoomFactor (zoomFactor * scaleFactor);
}

//==============================================================================
void ZoomableViewport::scrollBarMoved (juce::ScrollBar*, double)
{
    // Dragging a bar, the wheel, momentum and the scroll timer all lead here through the bars.
    refreshPosition();
}

void ZoomableViewport::componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized)
{
    // refreshPosition moves the content itself, and reacting to a pure move would call it again
    // from within its own move.
    if (&c != content.get() || (wasMoved && ! wasResized))
        return;

    updateScrollBars();
}

void ZoomableViewport::positionChanged (MomentumPosition& p, double newPosition)
{
    setStart (&p == &hPosition ? hBar : vBar, newPosition);
}

} // namespace vantor
