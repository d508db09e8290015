// The zoomable viewport: the scroll model over a table of view and content
// sizes, the zoom limits and listeners, the wheel, dragging, drag scrolling
// at the edge, the content swap with its delays, and the modal window with
// its dark overlay; the modal window's picture is compared with a stored PNG
// in tests/ui/views/images (per channel within 8, at most 0.5 % of the
// pixels outside).

#include "ui/views/viewports/ZoomableViewport.h"

#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include "tests/e2e/SnapshotLock.h"
#include "tests/support/display/FakePointer.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

int& aliveContents()
{
    static int n = 0;
    return n;
}

// A content that counts its instances and paints a recognisable pattern.
struct CountingContent : public juce::Component
{
    CountingContent (int w, int h)
    {
        ++aliveContents();
        setSize (w, h);
    }

    ~CountingContent() override { --aliveContents(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3a4a5a));

        for (int x = 0; x < getWidth(); x += 50)
            for (int y = ((x / 50) % 2) * 50; y < getHeight(); y += 100)
                g.setColour (juce::Colour (0xff52667a)), g.fillRect (x, y, 50, 50);

        g.setColour (juce::Colours::orange);
        g.fillEllipse (getLocalBounds().toFloat().reduced ((float) getWidth() * 0.3f, (float) getHeight() * 0.3f));
    }
};

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = left,
                          std::optional<juce::Point<float>> down = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto downAt = down.value_or (position);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1,
                             position != downAt);
}

juce::MouseWheelDetails wheelOf (float deltaX, float deltaY)
{
    juce::MouseWheelDetails w;
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// A viewport of that size over a content of that size, laid out and
// centred (the first resize centres it asynchronously).
std::unique_ptr<ZoomableViewport> makeViewport (int w, int h, int contentWidth, int contentHeight)
{
    auto viewport = std::make_unique<ZoomableViewport> (std::make_unique<CountingContent> (contentWidth, contentHeight));
    viewport->setSize (w, h);
    EXPECT_TRUE (test::pumpUntil ([&] { return viewport->getScrollStarts() == juce::Point<double> (0.5, 0.5); }))
        << "the first resize did not centre the content";
    return viewport;
}

bool finite (juce::Range<double> r) { return std::isfinite (r.getStart()) && std::isfinite (r.getEnd()); }

struct CountingListener : public ZoomableViewport::ZoomListener
{
    void zoomChanged (float z) override { heard.push_back (z); }
    std::vector<float> heard;
};

//==============================================================================
TEST (ZoomableViewport, ScrollModelOverATableOfContentSizes)
{
    struct Case
    {
        int contentWidth, contentHeight;
        double thumbX, thumbY;
    };

    // A 400 x 300 view.
    const Case cases[] = {
        { 800, 600, 0.5, 0.5 },
        { 4000, 3000, 0.3, 0.3 }, // the floor
        { 100, 100, 4.0, 3.0 },
        { 0, 300, 1.0, 1.0 },     // no width: thumb 1, no number lost
        { 0, 0, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.contentWidth) + " x " + juce::String (c.contentHeight));
        auto viewport = makeViewport (400, 300, c.contentWidth, c.contentHeight);
        auto& h = viewport->getHorizontalScrollBar();
        auto& v = viewport->getVerticalScrollBar();

        EXPECT_DOUBLE_EQ (h.getCurrentRangeSize(), c.thumbX);
        EXPECT_DOUBLE_EQ (v.getCurrentRangeSize(), c.thumbY);
        EXPECT_DOUBLE_EQ (h.getMaximumRangeLimit(), 1.0 + c.thumbX);
        EXPECT_DOUBLE_EQ (v.getMaximumRangeLimit(), 1.0 + c.thumbY);
        EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 1.0f);

        // Centred at zoom 1.
        const auto bounds = viewport->getContent()->getBoundsInParent();
        EXPECT_NEAR (bounds.getCentreX(), 200, 1);
        EXPECT_NEAR (bounds.getCentreY(), 150, 1);

        for (const auto zoom : { 2.0f, 0.5f, 3.0f })
        {
            viewport->setZoomFactor (zoom, { 10.0f, 10.0f });
            EXPECT_TRUE (finite (h.getRangeLimit()) && finite (h.getCurrentRange()));
            EXPECT_TRUE (finite (v.getRangeLimit()) && finite (v.getCurrentRange()));
            EXPECT_FALSE (viewport->getContent()->getTransform().isSingularity());
        }
    }

    // s = 0 puts the left edge at 75 % of the view, s = 1 the right edge at
    // 25 %.
    auto viewport = makeViewport (400, 300, 800, 600);
    viewport->setScrollStarts ({ 0.0, 0.0 });
    EXPECT_EQ (viewport->getContent()->getBoundsInParent().getX(), 300);
    EXPECT_EQ (viewport->getContent()->getBoundsInParent().getY(), 225);
    viewport->setScrollStarts ({ 1.0, 1.0 });
    EXPECT_EQ (viewport->getContent()->getBoundsInParent().getRight(), 100);
    EXPECT_EQ (viewport->getContent()->getBoundsInParent().getBottom(), 75);

    // The bars take the right and bottom 14 pixels, or all of a smaller view.
    EXPECT_EQ (viewport->getVerticalScrollBar().getBounds(), juce::Rectangle<int> (386, 0, 14, 300));
    EXPECT_EQ (viewport->getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (0, 286, 386, 14));
    viewport->setSize (10, 8);
    EXPECT_EQ (viewport->getVerticalScrollBar().getBounds(), juce::Rectangle<int> (0, 0, 10, 8));
    EXPECT_EQ (viewport->getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (0, 0, 0, 8));
}

TEST (ZoomableViewport, AViewportNotYetLaidOutKeepsItsNumbers)
{
    ZoomableViewport viewport (std::make_unique<CountingContent> (800, 600));
    viewport.setZoomFactor (2.0f, { 100.0f, 100.0f });
    viewport.zoomToRectangle ({ 0, 0, 0, 0 });
    viewport.centreContent();

    for (auto* bar : { &viewport.getHorizontalScrollBar(), &viewport.getVerticalScrollBar() })
    {
        EXPECT_TRUE (finite (bar->getRangeLimit()));
        EXPECT_TRUE (finite (bar->getCurrentRange()));
        EXPECT_DOUBLE_EQ (bar->getCurrentRangeSize(), 1.0);
    }

    EXPECT_EQ (ZoomableViewport::getThumbSize (0.0, 0.0), 1.0);
    EXPECT_EQ (ZoomableViewport::getThumbSize (400.0, std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_TRUE (std::isfinite (ZoomableViewport::getNormalisedPosition (0.0, 0.0, 0.0)));
}

TEST (ZoomableViewport, TheFirstResizeCentresTheContentAtZoomOne)
{
    ZoomableViewport viewport (std::make_unique<CountingContent> (800, 600));
    viewport.setZoomFactor (2.0f);
    viewport.setSize (400, 300);
    ASSERT_TRUE (test::pumpUntil ([&] { return viewport.getZoomFactor() == 1.0f; })) << "the centring never ran";
    EXPECT_EQ (viewport.getContent()->getBoundsInParent().getCentre(), juce::Point<int> (200, 150));
    EXPECT_EQ (viewport.getMouseWatcher().getViewportPosition(), juce::Point<float> (200.0f, 150.0f));
    EXPECT_EQ (viewport.getMouseWatcher().getContentPosition(), juce::Point<float> (400.0f, 300.0f));

    // Opaque, with the engine's drawn dragging hand.
    EXPECT_TRUE (viewport.isOpaque());
    EXPECT_TRUE (viewport.getMouseCursor() == ScriptCreatedComponentWrapper::getDraggingHandCursor());

    // Later resizes keep the content point at the stored position.
    viewport.setSize (500, 400);
    EXPECT_EQ (viewport.getContent()->getBoundsInParent().getCentre(), juce::Point<int> (200, 150));
}

TEST (ZoomableViewport, TheContentPointUnderTheMouseStaysThroughResizesAndZoom)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    auto& content = *viewport->getContent();

    // The mouse over the content at view (100, 80).
    const juce::Point<float> mouse (100.0f, 80.0f);
    const auto contentPoint = content.getLocalPoint (viewport.get(), mouse);
    viewport->getMouseWatcher().mouseMove (eventAt (content, contentPoint));
    EXPECT_EQ (viewport->getMouseWatcher().getViewportPosition(), mouse);

    const auto under = [&] { return viewport->getLocalPoint (&content, contentPoint); };

    // The content grows: the point stays.
    content.setSize (1000, 700);
    EXPECT_NEAR (under().x, mouse.x, 1.0f);
    EXPECT_NEAR (under().y, mouse.y, 1.0f);

    // ctrl+wheel zooms about it.
    viewport->mouseWheelMove (eventAt (*viewport, mouse, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)),
                              wheelOf (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 1.15f);
    EXPECT_NEAR (under().x, mouse.x, 1.5f);
    EXPECT_NEAR (under().y, mouse.y, 1.5f);

    // After a scroll the point under the stored position is the one the
    // scroll brought there, and a resize keeps that one.
    viewport->setScrollStarts ({ 0.4, 0.6 });
    const auto nowUnder = content.getLocalPoint (viewport.get(), mouse);
    viewport->setSize (420, 320);
    const auto back = viewport->getLocalPoint (&content, nowUnder);
    EXPECT_NEAR (back.x, mouse.x, 1.5f);
    EXPECT_NEAR (back.y, mouse.y, 1.5f);
}

TEST (ZoomableViewport, ZoomLimitsOfWheelGestureStepsAndRectangles)
{
    auto viewport = makeViewport (400, 400, 800, 800);
    auto& content = *viewport->getContent();
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    // ctrl+wheel up from the maximum stays there; down never below 0.25.
    viewport->setZoomFactor (3.0f);
    viewport->mouseWheelMove (eventAt (*viewport, { 200, 200 }, ctrl), wheelOf (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 3.0f);
    viewport->mouseWheelMove (eventAt (*viewport, { 200, 200 }, ctrl), wheelOf (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 3.0f / 1.15f);

    for (int i = 0; i < 30; ++i)
        viewport->mouseWheelMove (eventAt (*viewport, { 200, 200 }, ctrl), wheelOf (0.0f, -1.0f));

    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 0.25f);

    // A magnify gesture goes below 0.25.
    viewport->setZoomFactor (1.0f);
    viewport->mouseMagnify (eventAt (*viewport, { 200, 200 }), 0.1f);
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 0.1f);
    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (0.1f));

    // changeZoom: x 1.1 and / 1.1 within 0.25 ... max, false at a limit.
    struct Step
    {
        float from;
        bool in;
        bool changed;
        float to;
    };

    const Step steps[] = {
        { 1.0f, true, true, 1.1f },   { 1.0f, false, true, 1.0f / 1.1f }, { 3.0f, true, false, 3.0f },
        { 0.25f, false, false, 0.25f }, { 2.9f, true, true, 3.0f },       { 0.1f, false, true, 0.25f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.from) + (s.in ? " in" : " out"));
        viewport->setZoomFactor (s.from);
        EXPECT_EQ (viewport->changeZoom (s.in), s.changed);
        EXPECT_FLOAT_EQ (viewport->getZoomFactor(), s.to);
    }

    // zoomToRectangle: 200 x 100 in a 400 x 400 view gives 2, centred on it.
    viewport->zoomToRectangle ({ 100, 300, 200, 100 });
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 2.0f);
    const auto centre = viewport->getLocalPoint (&content, juce::Point<int> (200, 350));
    EXPECT_NEAR (centre.x, 200, 1);
    EXPECT_NEAR (centre.y, 200, 1);

    viewport->zoomToRectangle ({ 0, 0, 10, 10 });
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 3.0f);

    // Factors that would make the transform singular change nothing.
    viewport->setZoomFactor (1.5f);
    const auto transform = content.getTransform();
    const auto bounds = content.getBounds();

    for (const auto bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        viewport->setZoomFactor (bad, { 10.0f, 10.0f });
        EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 1.5f);
        EXPECT_EQ (content.getTransform(), transform);
        EXPECT_EQ (content.getBounds(), bounds);
    }
}

TEST (ZoomableViewport, ZoomFactorsAtTheirExtremesKeepTheContentInIntegerCoordinates)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    auto& content = *viewport->getContent();

    // The content and its position on screen are sound: an invertible
    // transform, a position in content units that the view's size over the
    // factor bounds, and bounds in the view that did not overflow.
    const auto sound = [&]
    {
        const auto z = viewport->getZoomFactor();
        const auto shown = content.getBoundsInParent();
        return ! content.getTransform().isSingularity() && std::abs (content.getX()) <= 2.0f * 400.0f / z + 800.0f
               && std::abs (content.getY()) <= 2.0f * 300.0f / z + 600.0f && shown.getWidth() >= 0
               && shown.getHeight() >= 0 && std::abs (shown.getCentreX()) < 1000000;
    };

    // Factors below the smallest change nothing, like 0 does.
    viewport->setZoomFactor (0.5f);

    for (const auto tiny : { 0.0009f, 1.0e-10f, 1.0e-30f, 1.0e-40f })
    {
        SCOPED_TRACE (tiny);
        viewport->setZoomFactor (tiny);
        EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 0.5f);
        EXPECT_TRUE (sound());
    }

    viewport->setZoomFactor (ZoomableViewport::smallestZoomFactor);
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 0.001f);
    EXPECT_TRUE (sound());

    // A long pinch stops at the smallest factor it may take.
    viewport->setZoomFactor (1.0f);

    for (int i = 0; i < 200; ++i)
        viewport->mouseMagnify (eventAt (*viewport, { 200, 150 }), 0.7f);

    EXPECT_GE (viewport->getZoomFactor(), ZoomableViewport::smallestZoomFactor);
    EXPECT_LT (viewport->getZoomFactor(), ZoomableViewport::smallestZoomFactor / 0.7f);
    EXPECT_TRUE (sound());

    // The maximum keeps within the largest factor: a huge one zooms to it.
    viewport->setMaxZoomFactor (1.0e30f);
    EXPECT_FLOAT_EQ (viewport->getMaxZoomFactor(), ZoomableViewport::largestZoomFactor);
    viewport->setZoomFactor (1.0e30f, { 400.0f, 300.0f });
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 1000.0f);
    EXPECT_EQ (content.getBoundsInParent().getWidth(), 800000);
    EXPECT_TRUE (sound());

    viewport->setMaxZoomFactor (1.0e-9f);
    EXPECT_FLOAT_EQ (viewport->getMaxZoomFactor(), ZoomableViewport::smallestZoomFactor);
}

TEST (ZoomableViewport, ZoomListenersHearEachChangeOnce)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    CountingListener once, twice, removed;
    auto gone = std::make_unique<CountingListener>();

    viewport->addZoomListener (&once);
    viewport->addZoomListener (&twice);
    viewport->addZoomListener (&twice);
    viewport->addZoomListener (&removed);
    viewport->addZoomListener (gone.get());
    viewport->removeZoomListener (&removed);
    gone.reset();

    viewport->setZoomFactor (2.0f);
    viewport->setZoomFactor (2.0f); // no change
    viewport->changeZoom (true);

    const std::vector<float> expected { 2.0f, 2.2f };
    EXPECT_EQ (once.heard, expected);
    EXPECT_EQ (twice.heard, expected);
    EXPECT_TRUE (removed.heard.empty());
}

TEST (ZoomableViewport, TheWheelScrollsByTheDeltaOverTheRootOfTheZoom)
{
    struct Case
    {
        float zoom;
        bool shift;
        float deltaX, deltaY;
        double moveX, moveY; // of the starts
    };

    const Case cases[] = {
        { 1.0f, false, 0.0f, 0.5f, 0.0, -0.05 },
        { 1.0f, false, -0.3f, 0.0f, 0.03, 0.0 },
        { 1.0f, true, 0.0f, 0.5f, -0.05, 0.0 },
        { 2.25f, false, 0.0f, -0.6f, 0.0, 0.04 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + (c.shift ? " shift" : ""));
        auto viewport = makeViewport (400, 300, 2000, 2000);
        viewport->setZoomFactor (c.zoom);
        viewport->setScrollStarts ({ 0.5, 0.5 });

        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        viewport->mouseWheelMove (eventAt (*viewport, { 100, 100 }, mods), wheelOf (c.deltaX, c.deltaY));

        EXPECT_NEAR (viewport->getScrollStarts().x, 0.5 + c.moveX, 1.0e-6);
        EXPECT_NEAR (viewport->getScrollStarts().y, 0.5 + c.moveY, 1.0e-6);
    }

    // Off, the wheel scrolls nothing; the starts stay within 0 ... 1.
    auto viewport = makeViewport (400, 300, 2000, 2000);
    viewport->mouseWheelScroll = false;
    viewport->mouseWheelMove (eventAt (*viewport, { 100, 100 }), wheelOf (0.0f, 1.0f));
    EXPECT_EQ (viewport->getScrollStarts(), juce::Point<double> (0.5, 0.5));

    viewport->mouseWheelScroll = true;
    for (int i = 0; i < 30; ++i)
        viewport->mouseWheelMove (eventAt (*viewport, { 100, 100 }), wheelOf (1.0f, 1.0f));
    EXPECT_EQ (viewport->getScrollStarts(), juce::Point<double> (0.0, 0.0));
}

TEST (ZoomableViewport, DraggingMovesTheContentWithThePointer)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    auto& content = *viewport->getContent();
    const auto before = content.getBoundsInParent().getPosition();

    const juce::Point<float> down (50.0f, 50.0f), to (90.0f, 20.0f);
    viewport->mouseDown (eventAt (*viewport, down));
    viewport->mouseDrag (eventAt (*viewport, to, left, down));
    EXPECT_NEAR (content.getBoundsInParent().getX() - before.x, 40, 1);
    EXPECT_NEAR (content.getBoundsInParent().getY() - before.y, -30, 1);
    viewport->mouseUp (eventAt (*viewport, to, left, down));

    // Without drag-to-scroll only the middle button drags.
    viewport->dragToScroll = false;
    viewport->centreContent();
    const auto centred = content.getBoundsInParent().getPosition();
    viewport->mouseDown (eventAt (*viewport, down));
    viewport->mouseDrag (eventAt (*viewport, to, left, down));
    EXPECT_EQ (content.getBoundsInParent().getPosition(), centred);

    const auto middle = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);
    viewport->mouseDown (eventAt (*viewport, down, middle));
    viewport->mouseDrag (eventAt (*viewport, to, middle, down));
    EXPECT_NEAR (content.getBoundsInParent().getX() - centred.x, 40, 1);
}

// With the mouse's back (X button 8) or forward (9) button held, as the X
// server knows the pointer's state, a drag moves nothing; once it is let go
// the same drag moves the content.
TEST (ZoomableViewport, ADragWithTheBackOrForwardButtonHeldMovesNothing)
{
    if (! test::hasDisplay() || ! test::fakePointer::isAvailable())
        GTEST_SKIP() << "no display with XTest";

    auto viewport = makeViewport (400, 300, 800, 600);

    if (! platform::ExtraMouseButtons::Listening::isActive())
        GTEST_SKIP() << "the display has no XInput2";

    const test::SnapshotLock displayLock;
    auto& content = *viewport->getContent();
    const juce::Point<float> down (50.0f, 50.0f), to (90.0f, 20.0f);

    for (const int xButton : { 8, 9 })
    {
        SCOPED_TRACE (xButton);
        viewport->centreContent();
        const auto centred = content.getBoundsInParent().getPosition();

        test::fakePointer::setButton (xButton, true);
        viewport->mouseDown (eventAt (*viewport, down));
        viewport->mouseDrag (eventAt (*viewport, to, left, down));
        viewport->mouseUp (eventAt (*viewport, to, left, down));
        EXPECT_EQ (content.getBoundsInParent().getPosition(), centred);

        test::fakePointer::setButton (xButton, false);
        viewport->mouseDown (eventAt (*viewport, down));
        viewport->mouseDrag (eventAt (*viewport, to, left, down));
        viewport->mouseUp (eventAt (*viewport, to, left, down));
        EXPECT_NEAR (content.getBoundsInParent().getX() - centred.x, 40, 1);
    }
}

//==============================================================================
// A drag reported by a component inside the viewport at a point of the
// viewport.
void dragAt (ZoomableViewport& viewport, juce::Point<float> p, bool up = false)
{
    auto& content = *viewport.getContent();
    ZoomableViewport::checkDragScroll (eventAt (content, content.getLocalPoint (&viewport, p)), up);
}

TEST (ZoomableViewport, DragScrollingArmsInsideAndScrollsAtTheEdge)
{
    auto viewport = makeViewport (400, 60, 2000, 2000);
    auto& timer = viewport->getDragScrollTimer();

    // A 60-pixel-high view has a 10-pixel edge zone.
    struct Probe
    {
        float y, dy;
    };

    for (const auto& p : { Probe { 5.0f, -5.0f }, Probe { 9.0f, -1.0f }, Probe { 10.0f, 0.0f }, Probe { 50.0f, 0.0f },
                           Probe { 51.0f, 1.0f }, Probe { 60.0f, 10.0f } })
    {
        SCOPED_TRACE (p.y);
        dragAt (*viewport, { 200.0f, p.y });
        EXPECT_NEAR (timer.getOvershoot().y, p.dy, 1.0e-4);
        dragAt (*viewport, { 200.0f, 30.0f }, true);
    }

    // Started in the zone: nothing scrolls until the pointer was inside.
    dragAt (*viewport, { 200.0f, 5.0f });
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_FALSE (timer.isArmed());
    dragAt (*viewport, { 200.0f, 30.0f });
    EXPECT_TRUE (timer.isArmed());
    EXPECT_FALSE (timer.isTimerRunning());
    dragAt (*viewport, { 200.0f, 5.0f });
    ASSERT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 30);

    // Each tick: a = -5 / 12, v = -|a|^1.2 x 0.26 + v x 0.74.
    const auto startBefore = viewport->getScrollStarts().y;
    timer.timerCallback();
    const auto a = 5.0f / 12.0f;
    const auto v1 = -std::pow (a, 1.2f) * 0.26f;
    EXPECT_NEAR (timer.getVelocity().y, v1, 1.0e-6);
    EXPECT_NEAR (viewport->getScrollStarts().y, startBefore + v1 * 0.03, 1.0e-6);

    for (int i = 0; i < 10; ++i)
        timer.timerCallback();

    // Back inside with speed: the timer runs on until both velocities are
    // below 0.005.
    dragAt (*viewport, { 200.0f, 30.0f });
    EXPECT_TRUE (timer.isTimerRunning());

    auto ticks = 0;
    while (std::abs (timer.getVelocity().y) >= 0.005f && ticks++ < 100)
    {
        timer.timerCallback();
        dragAt (*viewport, { 200.0f, 30.0f });
        EXPECT_EQ (timer.isTimerRunning(), std::abs (timer.getVelocity().y) >= 0.005f);
    }

    dragAt (*viewport, { 200.0f, 30.0f });
    EXPECT_FALSE (timer.isTimerRunning());

    // A mouse-up at full speed clears the velocities and stops the timer.
    dragAt (*viewport, { 200.0f, 5.0f });
    for (int i = 0; i < 5; ++i)
        timer.timerCallback();
    dragAt (*viewport, { 200.0f, 5.0f }, true);
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (timer.getVelocity(), juce::Point<float>());
    EXPECT_FALSE (timer.isArmed());
}

TEST (ZoomableViewport, DragScrollingRunsOnUntilBothVelocitiesAreSlow)
{
    // A corner of a 400 x 60 view: 5 pixels past both edges, which is 1/16
    // of a fifth of the width and 5/12 of a fifth of the height, so the
    // horizontal velocity stays the smaller one.
    auto viewport = makeViewport (400, 60, 2000, 2000);
    auto& timer = viewport->getDragScrollTimer();
    dragAt (*viewport, { 200.0f, 30.0f });
    dragAt (*viewport, { 395.0f, 55.0f });
    ASSERT_TRUE (timer.isTimerRunning());

    for (int i = 0; i < 10; ++i)
        timer.timerCallback();

    ASSERT_GT (timer.getVelocity().x, 0.005f);
    ASSERT_GT (timer.getVelocity().y, timer.getVelocity().x);

    auto ticks = 0;
    auto sawOnlyVerticalFast = false;

    while (timer.isTimerRunning() && ticks++ < 200)
    {
        dragAt (*viewport, { 200.0f, 30.0f });
        const auto v = timer.getVelocity();
        const auto fast = std::abs (v.x) >= 0.005f || std::abs (v.y) >= 0.005f;
        EXPECT_EQ (timer.isTimerRunning(), fast);
        sawOnlyVerticalFast = sawOnlyVerticalFast || (std::abs (v.x) < 0.005f && std::abs (v.y) >= 0.005f);

        if (timer.isTimerRunning())
            timer.timerCallback();
    }

    EXPECT_TRUE (sawOnlyVerticalFast) << "the horizontal velocity never fell below 0.005 before the vertical one";
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (ZoomableViewport, TheScrollToAnimationEasesOver31Ticks)
{
    auto viewport = makeViewport (400, 300, 2000, 2000);
    auto& timer = viewport->getDragScrollTimer();
    viewport->setScrollStarts ({ 0.2, 0.8 });

    timer.startScrollAnimation ({ 1.0, 0.0 });
    ASSERT_TRUE (timer.isScrollAnimationRunning());

    for (int n = 0; n <= 30; ++n)
    {
        SCOPED_TRACE (n);
        // Drags are ignored while it runs.
        dragAt (*viewport, { 2.0f, 2.0f });
        timer.timerCallback();
        const auto t = std::pow (n / 30.0, 6.0);
        EXPECT_NEAR (viewport->getScrollStarts().x, 0.2 * (1.0 - t) + 1.0 * t, 1.0e-9);
        EXPECT_NEAR (viewport->getScrollStarts().y, 0.8 * (1.0 - t), 1.0e-9);
    }

    EXPECT_FALSE (timer.isScrollAnimationRunning());
    EXPECT_FALSE (timer.isTimerRunning());
}

//==============================================================================
TEST (ZoomableViewport, ASwapShowsTheNewContentAfterItsDelay)
{
    const auto aliveBefore = aliveContents();
    auto viewport = makeViewport (400, 300, 800, 600);
    auto* old = viewport->getContent();
    std::vector<juce::Component*> handedOver;
    viewport->contentFunction = [&] (juce::Component* c) { handedOver.push_back (c); };

    auto fresh = std::make_unique<CountingContent> (200, 100);
    auto* freshPointer = fresh.get();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    viewport->setNewContent (std::move (fresh));
    EXPECT_FALSE (old->isVisible());
    EXPECT_TRUE (viewport->isSwapRunning());
    EXPECT_EQ (aliveContents(), aliveBefore + 2);

    ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == freshPointer; })) << "the swap never ended";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 480.0);
    EXPECT_EQ (aliveContents(), aliveBefore + 1); // the old content is gone
    EXPECT_EQ (handedOver, std::vector<juce::Component*> { freshPointer });
    EXPECT_FALSE (viewport->isSwapRunning());

    // Zoomed to fit (400 / 200 = 2) and faded in.
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 2.0f);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! viewport->isTimerRunning(); })) << "the fade-in never ended";
    EXPECT_FLOAT_EQ (freshPointer->getAlpha(), 1.0f);
    EXPECT_TRUE (freshPointer->isVisible());
}

TEST (ZoomableViewport, ASwapSnapshotHidesTheContentUntilItIsClearedAndLeavesAWaitingSwapAlone)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    auto* content = viewport->getContent();

    // The image grows by the target scale each tick while the content is
    // hidden; clearing shows the content again and fades it in.
    viewport->makeSwapSnapshot (1.008f);
    EXPECT_TRUE (viewport->hasSwapSnapshot());
    EXPECT_FALSE (content->isVisible());
    EXPECT_TRUE (viewport->isTimerRunning());

    viewport->clearSwapSnapshot();
    EXPECT_FALSE (viewport->hasSwapSnapshot());
    EXPECT_TRUE (content->isVisible());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! viewport->isTimerRunning(); })) << "the fade-in never ended";
    EXPECT_FLOAT_EQ (content->getAlpha(), 1.0f);

    // While a content swap waits for its new content, neither call touches
    // the swap.
    auto fresh = std::make_unique<CountingContent> (200, 100);
    auto* freshPointer = fresh.get();
    viewport->setNewContent (std::move (fresh));
    EXPECT_TRUE (viewport->hasSwapSnapshot());
    viewport->clearSwapSnapshot();
    viewport->makeSwapSnapshot (0.9f);
    EXPECT_TRUE (viewport->hasSwapSnapshot());
    EXPECT_FALSE (content->isVisible());
    ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == freshPointer; })) << "the swap never ended";
    EXPECT_FALSE (viewport->hasSwapSnapshot());
}

TEST (ZoomableViewport, ASecondSwapReplacesTheWaitingContent)
{
    const auto aliveBefore = aliveContents();
    auto viewport = makeViewport (400, 300, 800, 600);
    std::vector<juce::Component*> handedOver;
    viewport->contentFunction = [&] (juce::Component* c) { handedOver.push_back (c); };

    viewport->setNewContent (std::make_unique<CountingContent> (100, 100));
    test::pumpFor (100);
    auto second = std::make_unique<CountingContent> (300, 300);
    auto* secondPointer = second.get();
    viewport->setNewContent (std::move (second));

    // The first waiting content is deleted at once.
    EXPECT_EQ (aliveContents(), aliveBefore + 2);
    EXPECT_EQ (viewport->getPendingContent(), secondPointer);

    ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == secondPointer; })) << "the swap never ended";
    test::pumpFor (600); // every delayed step of both swaps has run
    EXPECT_EQ (viewport->getContent(), secondPointer);
    EXPECT_EQ (handedOver, std::vector<juce::Component*> { secondPointer });
    EXPECT_EQ (aliveContents(), aliveBefore + 1);
}

TEST (ZoomableViewport, ASwapStartedByTheContentFunctionRunsItsAnimationToTheEnd)
{
    auto viewport = makeViewport (400, 300, 800, 600);
    auto first = std::make_unique<CountingContent> (100, 100);
    auto second = std::make_unique<CountingContent> (200, 100);
    auto* firstPointer = first.get();
    auto* secondPointer = second.get();

    viewport->contentFunction = [&] (juce::Component* c)
    {
        if (c == firstPointer)
            viewport->setNewContent (std::move (second));
    };

    viewport->setNewContent (std::move (first));
    ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == firstPointer; })) << "the first swap never ended";

    // The second swap runs: the first content hidden behind its snapshot.
    EXPECT_TRUE (viewport->isSwapRunning());
    EXPECT_EQ (viewport->getPendingContent(), secondPointer);
    EXPECT_FALSE (firstPointer->isVisible());

    ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == secondPointer; })) << "the second swap never ended";
    EXPECT_FALSE (viewport->isSwapRunning());
    EXPECT_TRUE (secondPointer->isVisible());
    EXPECT_FLOAT_EQ (viewport->getZoomFactor(), 2.0f);
}

TEST (ZoomableViewport, AViewportDeletedDuringASwapRunsNoDelayedStep)
{
    const auto aliveBefore = aliveContents();
    auto calls = 0;

    {
        auto viewport = makeViewport (400, 300, 800, 600);
        viewport->contentFunction = [&] (juce::Component*) { ++calls; };
        viewport->setNewContent (std::make_unique<CountingContent> (100, 100));
    }

    EXPECT_EQ (aliveContents(), aliveBefore);
    test::pumpFor (700);
    EXPECT_EQ (calls, 0);
}

// Deleting the viewport, or swapping its content, while each of its timers
// and animations runs leaves none of them pointing at what is gone (run
// under the address sanitizer to see a fault).
TEST (ZoomableViewport, TimersAndAnimationsEndWithTheViewportOrOutliveASwap)
{
    const auto aliveBefore = aliveContents();

    const std::pair<const char*, std::function<void (ZoomableViewport&)>> starts[] = {
        { "momentum", [] (ZoomableViewport& v)
          {
              v.mouseDown (eventAt (v, { 50.0f, 50.0f }));

              for (int i = 1; i <= 5; ++i)
              {
                  v.mouseDrag (eventAt (v, { 50.0f + (float) i * 40.0f, 50.0f }, left, juce::Point<float> (50.0f, 50.0f)));
                  juce::Thread::sleep (5);
              }

              v.mouseUp (eventAt (v, { 250.0f, 50.0f }, left, juce::Point<float> (50.0f, 50.0f)));
          } },
        { "drag scrolling", [] (ZoomableViewport& v)
          {
              dragAt (v, { 200.0f, 150.0f });
              dragAt (v, { 399.0f, 150.0f });
              EXPECT_TRUE (v.getDragScrollTimer().isTimerRunning());
          } },
        { "scroll animation", [] (ZoomableViewport& v) { v.getDragScrollTimer().startScrollAnimation ({ 1.0, 1.0 }); } },
        { "fader", [] (ZoomableViewport& v)
          {
              v.getVerticalScrollBar().setCurrentRangeStart (0.2, juce::sendNotificationSync);
              EXPECT_TRUE (v.getScrollbarFader().isTimerRunning());
          } },
        { "modal window", [] (ZoomableViewport& v) { v.setCurrentModalWindow (std::make_unique<CountingContent> (100, 50), { 10, 10, 20, 20 }); } },
    };

    for (const auto& [name, start] : starts)
    {
        SCOPED_TRACE (name);

        {
            auto viewport = makeViewport (400, 300, 2000, 2000);
            start (*viewport);
            test::pumpFor (40);
        }

        test::pumpFor (100);
        EXPECT_EQ (aliveContents(), aliveBefore);
    }

    // All of them running through a swap.
    {
        auto viewport = makeViewport (400, 300, 2000, 2000);

        for (const auto& [name, start] : starts)
            start (*viewport);

        auto* fresh = new CountingContent (300, 200);
        viewport->setNewContent (std::unique_ptr<juce::Component> (fresh));
        ASSERT_TRUE (test::pumpUntil ([&] { return viewport->getContent() == fresh; })) << "the swap never ended";
        test::pumpFor (100);
        EXPECT_TRUE (viewport->getMouseWatcher().getContentPosition().isFinite());
    }

    // A viewport deleted before its first resize's centring runs.
    {
        ZoomableViewport viewport (std::make_unique<CountingContent> (10, 10));
        viewport.setSize (100, 100);
    }

    test::pumpFor (20);
    EXPECT_EQ (aliveContents(), aliveBefore);
}

//==============================================================================
struct CountingWindow : public CountingContent
{
    CountingWindow (int w, int h) : CountingContent (w, h) { setName ("Sample Settings"); }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff505050));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        g.setColour (juce::Colours::white);
        g.drawText ("Window", getLocalBounds(), juce::Justification::centred);
    }
};

TEST (ZoomableViewport, TheModalWindowsHolderFollowsItsComponentOverTheDarkOverlay)
{
    const auto aliveBefore = aliveContents();
    auto viewport = makeViewport (600, 400, 800, 600);
    auto window = std::make_unique<CountingWindow> (300, 200);
    auto* windowPointer = window.get();

    EXPECT_FALSE (viewport->getDarkOverlay().isVisible());
    viewport->setCurrentModalWindow (std::move (window), { 40, 40, 100, 60 });

    auto* holder = viewport->getModalHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getBounds(), juce::Rectangle<int> (140, 74, 320, 252));
    EXPECT_EQ (windowPointer->getBounds(), juce::Rectangle<int> (10, 42, 300, 200));
    EXPECT_EQ (windowPointer->getParentComponent(), holder);
    EXPECT_TRUE (viewport->getDarkOverlay().isVisible());
    EXPECT_EQ (viewport->getDarkOverlay().getTargetArea(), juce::Rectangle<int> (40, 40, 100, 60));
    EXPECT_EQ (viewport->getDarkOverlay().getHolderArea(), holder->getBoundsInParent());

    // The holder follows its component's size and is centred again.
    windowPointer->setSize (200, 100);
    EXPECT_EQ (holder->getBounds(), juce::Rectangle<int> (190, 124, 220, 152));
    EXPECT_EQ (windowPointer->getBounds(), juce::Rectangle<int> (10, 42, 200, 100));

    // Dragged, it moves and the overlay follows.
    holder->mouseDown (eventAt (*holder, { 50.0f, 10.0f }));
    holder->mouseDrag (eventAt (*holder, { 80.0f, 30.0f }, left, juce::Point<float> (50.0f, 10.0f)));
    EXPECT_TRUE (holder->wasMovedByUser());
    EXPECT_EQ (holder->getPosition(), juce::Point<int> (220, 144));
    EXPECT_EQ (viewport->getDarkOverlay().getHolderArea(), holder->getBoundsInParent());

    // A click on the overlay closes the window (and deletes its component).
    auto& dark = viewport->getDarkOverlay();
    dark.mouseDown (eventAt (dark, { 5.0f, 5.0f }));
    EXPECT_EQ (viewport->getModalHolder(), nullptr);
    EXPECT_FALSE (dark.isVisible());
    EXPECT_EQ (aliveContents(), aliveBefore + 1);

    // Zoomed in, the holder grows by zoom^0.7 within the view minus 50.
    viewport->setZoomFactor (2.0f);
    viewport->setCurrentModalWindow (std::make_unique<CountingWindow> (300, 200));
    EXPECT_NEAR (viewport->getModalHolder()->getTransform().mat00, 350.0f / 252.0f, 1.0e-5);
    const auto shown = viewport->getModalHolder()->getBoundsInParent();
    EXPECT_NEAR (shown.getCentreX(), 300, 1);
    EXPECT_NEAR (shown.getCentreY(), 200, 1);

    // A new window replaces the old one; none closes it.
    viewport->setCurrentModalWindow (std::make_unique<CountingWindow> (100, 100));
    EXPECT_EQ (aliveContents(), aliveBefore + 2);
    viewport->setCurrentModalWindow (nullptr);
    EXPECT_EQ (aliveContents(), aliveBefore + 1);
    EXPECT_FALSE (viewport->getDarkOverlay().isVisible());
}

TEST (ZoomableViewport, AWideHolderInAView150HighStandsBesideTheTarget)
{
    struct Case
    {
        int viewWidth, viewHeight;
        juce::Rectangle<int> target;
        juce::Point<int> expected;
    };

    // A 440 x 50 window: its holder is 460 x 102.
    const Case cases[] = {
        { 600, 150, { 0, 20, 60, 40 }, { 80, 24 } },    // more room on the right
        { 600, 150, { 540, 20, 60, 40 }, { 60, 24 } },  // more room on the left: 540 - 20 - 460
        { 600, 151, { 0, 20, 60, 40 }, { 70, 24 } },    // not exactly 150 high: centred
        { 700, 150, { 0, 20, 60, 40 }, { 120, 24 } },   // narrower than the view minus 150: centred
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.viewWidth) + " x " + juce::String (c.viewHeight) + " " + c.target.toString());
        auto viewport = makeViewport (c.viewWidth, c.viewHeight, 800, 600);
        viewport->setCurrentModalWindow (std::make_unique<CountingWindow> (440, 50), c.target);
        ASSERT_NE (viewport->getModalHolder(), nullptr);
        EXPECT_EQ (viewport->getModalHolder()->getBounds(), juce::Rectangle<int> (c.expected.x, c.expected.y, 460, 102));
    }
}

TEST (ZoomableViewport, TheModalWindowLooksAsStored)
{
    auto viewport = makeViewport (600, 400, 800, 600);
    const auto snapshot = [&viewport]
    {
        return viewport->createComponentSnapshot (viewport->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    };

    const auto plain = snapshot();
    viewport->setCurrentModalWindow (std::make_unique<CountingWindow> (300, 200), { 40, 40, 100, 60 });
    const auto image = snapshot();

    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                            test::testHome().getChildFile ("views-renders"), "zoomable-viewport-modal"),
               "");

    // The overlay darkens the view around the holder.
    for (const auto p : { juce::Point<int> (580, 20), juce::Point<int> (300, 380) })
        EXPECT_LT (image.getPixelAt (p.x, p.y).getBrightness(), plain.getPixelAt (p.x, p.y).getBrightness() - 0.1f);

    // The holder's shadow glows in the signal colour just outside it (both
    // points lie over the same kind of square of the content).
    EXPECT_GT ((int) image.getPixelAt (135, 200).getGreen(), (int) image.getPixelAt (10, 200).getGreen() + 20);
}

} // namespace
} // namespace vantor
