#pragma once

// ZoomableViewport: a scroll container for one owned content component shown
// at a zoom factor (the content's transform is scale(zoom)). It scrolls by
// its two fading scroll bars (ScrollbarFader.h), by dragging with momentum,
// by the wheel and, while something is dragged near its edge, by itself
// (checkDragScroll); it swaps its content with a zoom-and-fade animation and
// shows one draggable modal window above a darkened view.
//
// Scroll model, per axis (W the view's size, C the content's size at the
// zoom): the bar's thumb size is t = max(W / C, 0.3), or 1 when W or C is 0;
// its limits are 0 .. 1 + t and its range [s, s + t], s in 0 .. 1. The
// content's edge lies at (1 - s) x (0.75 W - e) + e view pixels with
// e = 0.25 W - C: s = 0 puts the content's left (top) edge at 75 % of the
// view, s = 1 its right (bottom) edge at 25 %. Any change of the content
// other than a move (its size, its zoom) and any later resize of the view
// recomputes the bars, keeping the content point under the mouse in place.
// The bars take the right and bottom min(size, 14) pixels.
//
// Zoom: setZoomFactor limits the factor to the maximum (3 unless set, at
// most 1000) but not to 0.25, so a magnify gesture can reach 0.1; a factor
// below 0.001 (0 and negative ones among them) or one that is no finite
// number changes nothing. changeZoom, the ctrl+wheel zoom and zoomToRectangle
// keep within 0.25 .. the maximum. Every live zoom listener hears each
// change once.
//
// Mouse: a left-button drag (while dragToScroll is on) or a middle-button
// drag, neither with the mouse's back or forward button held
// (platform/input/ExtraMouseButtons.h), moves the content and carries on with momentum when released; the
// wheel scrolls by -delta x 0.1 / sqrt (zoom) (shift: the vertical delta
// scrolls horizontally); ctrl+wheel zooms x 1.15 or / 1.15. The viewport is
// opaque (background colour id 9000) and shows the engine's drawn dragging
// hand as its cursor.
//
// Content swap (setNewContent): the old content is hidden and its snapshot
// grows and fades in the signal colour; after 500 ms the new content
// replaces it (the old one is deleted, contentFunction hears the new one), is
// zoomed to fit and fades in. A swap started before the last one completed
// replaces (and deletes) the content that was waiting; only the last swap's
// delayed steps run, and none once the viewport is gone.
//
// Modal window (setCurrentModalWindow): a Holder (header with the
// component's name, blurred snapshot of the view behind it) owns the
// component and stands over the Dark overlay, which is shown exactly while a
// holder exists, marks the target rectangle and throws the holder's shadow;
// a click on the overlay closes the window.
//
// Threads: the message thread only.

#include "platform/input/ExtraMouseButtons.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor
{

class ZoomableViewport : public juce::Component,
                         public juce::ScrollBar::Listener,
                         public juce::ComponentListener,
                         public juce::Timer,
                         public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener
{
public:
    using MomentumPosition = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    enum ColourIds
    {
        backgroundColourId = 9000
    };

    class ZoomListener
    {
    public:
        virtual ~ZoomListener() = default;
        virtual void zoomChanged (float newZoomFactor) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ZoomListener)
    };

    // Follows the mouse over the content and its children: the last position
    // in viewport and in content coordinates.
    class MouseWatcher : public juce::MouseListener
    {
    public:
        explicit MouseWatcher (ZoomableViewport& owner);
        ~MouseWatcher() override;

        void setToContent (juce::Component* newContent);
        void setToPosition (juce::Point<float> viewportPosition, juce::Point<float> contentPosition);

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;

        juce::Point<float> getViewportPosition() const noexcept { return viewportPosition; }
        juce::Point<float> getContentPosition() const noexcept { return contentPosition; }

    private:
        void update (const juce::MouseEvent& e);

        ZoomableViewport& owner;
        juce::Component::SafePointer<juce::Component> watched;
        juce::Point<float> viewportPosition, contentPosition;
    };

    // Scrolls while a drag inside the viewport nears its edge, and runs the
    // scroll-to animation.
    class DragScrollTimer : public juce::Timer
    {
    public:
        explicit DragScrollTimer (ZoomableViewport& owner);

        void timerCallback() override;

        // Scrolls both starts to the target over 31 ticks (t = (n / 30)^6).
        void startScrollAnimation (juce::Point<double> targetStarts);
        bool isScrollAnimationRunning() const noexcept { return scrollStep != -1; }

        juce::Point<float> getOvershoot() const noexcept { return { dx, dy }; }
        juce::Point<float> getVelocity() const noexcept { return { vx, vy }; }
        bool isArmed() const noexcept { return armed; }

    private:
        friend class ZoomableViewport;

        void update (juce::Point<float> positionInViewport, bool isMouseUp);

        ZoomableViewport& owner;
        float dx = 0.0f, dy = 0.0f, vx = 0.0f, vy = 0.0f;
        bool armed = false;
        int scrollStep = -1;
        juce::Point<double> scrollStart, scrollTarget;
    };

    // The modal window's frame: owns the component, follows its size, can be
    // dragged.
    class Holder : public juce::Component,
                   public juce::ComponentListener
    {
    public:
        Holder (ZoomableViewport& owner, std::unique_ptr<juce::Component> content, juce::Rectangle<int> target);
        ~Holder() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

        void setBackground (const juce::Image& blurred) { background = blurred; repaint(); }
        void updateSize();
        void place();

        juce::Component* getContent() const noexcept { return content.get(); }
        juce::Rectangle<int> getTarget() const noexcept { return target; }
        bool wasMovedByUser() const noexcept { return movedByUser; }

        static constexpr int extraWidth = 20, extraHeight = 52, headerHeight = 32;

    private:
        ZoomableViewport& owner;
        std::unique_ptr<juce::Component> content;
        juce::ComponentDragger dragger;
        juce::Rectangle<int> target;
        juce::Image background;
        bool movedByUser = false;
        int side = 0; // 0 none, -1 left of the target, 1 right of it
    };

    // Darkens the view behind the modal window.
    class Dark : public juce::Component
    {
    public:
        explicit Dark (ZoomableViewport& owner);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void setRuler (juce::Rectangle<int> targetArea, juce::Rectangle<int> holderArea);
        juce::Rectangle<int> getTargetArea() const noexcept { return target; }
        juce::Rectangle<int> getHolderArea() const noexcept { return holderBounds; }

    private:
        ZoomableViewport& owner;
        juce::Rectangle<int> target, holderBounds;
        juce::Image shadow;
    };

    explicit ZoomableViewport (std::unique_ptr<juce::Component> content);
    ~ZoomableViewport() override;

    // Zoom -----------------------------------------------------------------
    // A centre other than (0, 0), in content coordinates, comes to the view's
    // centre.
    void setZoomFactor (float newZoom, juce::Point<float> centre = {});
    bool changeZoom (bool zoomIn);
    void zoomToRectangle (juce::Rectangle<int> areaInContent);
    void setMaxZoomFactor (float newMax);
    float getZoomFactor() const noexcept { return zoomFactor; }
    float getMaxZoomFactor() const noexcept { return maxZoomFactor; }
    void centreContent();

    // The range of factors setZoomFactor and setMaxZoomFactor accept: below
    // and above it the content's position or zoomed bounds leave JUCE's
    // integer coordinates.
    static constexpr float smallestZoomFactor = 0.001f;
    static constexpr float largestZoomFactor = 1000.0f;

    void addZoomListener (ZoomListener* l);
    void removeZoomListener (ZoomListener* l);

    // Content ----------------------------------------------------------------
    template <typename T = juce::Component>
    T* getContent() const noexcept { return dynamic_cast<T*> (content.get()); }

    void setNewContent (std::unique_ptr<juce::Component> newContent, juce::Component* focusComponent = nullptr);
    juce::Component* getPendingContent() const noexcept { return pendingContent.get(); }
    bool isSwapRunning() const noexcept { return swapping; }

    // Takes an image of the content, hides the content and grows (or
    // shrinks) the image by the target scale on every animation tick until
    // clearSwapSnapshot, which drops the image and shows the content again
    // (fading it in). Nothing while a content swap waits for its new
    // content.
    void makeSwapSnapshot (float targetScale);
    void clearSwapSnapshot();
    bool hasSwapSnapshot() const noexcept { return swapSnapshot.isValid(); }

    std::function<void (juce::Component*)> contentFunction;

    // Modal window ---------------------------------------------------------
    // Takes the component (none closes the window); the target rectangle is
    // in viewport coordinates.
    void setCurrentModalWindow (std::unique_ptr<juce::Component> component, juce::Rectangle<int> target = {});
    Holder* getModalHolder() const noexcept { return modalHolder.get(); }
    Dark& getDarkOverlay() noexcept { return dark; }

    // Scrolling ----------------------------------------------------------------
    // Called by components inside a viewport from their drag and mouse-up
    // handlers: the nearest viewport among the event component's parents
    // scrolls while the pointer is near its edge.
    static void checkDragScroll (const juce::MouseEvent& e, bool isMouseUp);

    juce::ScrollBar& getHorizontalScrollBar() noexcept { return hBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return vBar; }
    ScrollbarFader& getScrollbarFader() noexcept { return fader; }
    DragScrollTimer& getDragScrollTimer() noexcept { return dragScrollTimer; }
    MouseWatcher& getMouseWatcher() noexcept { return *mouseWatcher; }

    // The scroll starts (s) of both bars.
    juce::Point<double> getScrollStarts() const;
    void setScrollStarts (juce::Point<double> starts);

    // The thumb size t of a view size over a content size (after zoom).
    static double getThumbSize (double viewSize, double contentSize);

    // The scroll start that puts the content's edge at that view position.
    static double getNormalisedPosition (double viewSize, double contentSize, double edgePosition);

    // The view position of the content's edge at a scroll start.
    static double getEdgePosition (double viewSize, double contentSize, double start);

    bool dragToScroll = true;
    bool mouseWheelScroll = true;

    // Component --------------------------------------------------------------
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void positionChanged (MomentumPosition& p, double newPosition) override;

    static constexpr float minZoomFactor = 0.25f;
    static constexpr int scrollBarThickness = 14;
    static constexpr int swapZoomDelayMs = 300;
    static constexpr int swapDelayMs = 500;
    static constexpr int animationIntervalMs = 30;

private:
    friend class DragScrollTimer;
    friend class Holder;
    friend class Dark;

    // The content's size at the current zoom.
    juce::Point<double> getZoomedContentSize() const;
    void updateScrollBars();
    void refreshPosition();
    void storeDragStart (const juce::MouseEvent& e);
    juce::Point<double> getNormalisedMousePosition (juce::Point<float> viewportPosition) const;
    void setStart (juce::ScrollBar& bar, double start);
    void updateDark();
    void finishSwap();
    float clampToZoomRange (float z) const;
    void sendZoomChange();

    // Keeps the connection that tells whether the back or forward button is
    // held (a drag with either is ignored).
    platform::ExtraMouseButtons::Listening extraButtons;

    std::unique_ptr<juce::Component> content;
    float zoomFactor = 1.0f;
    float maxZoomFactor = 3.0f;

    juce::ScrollBar hBar { false }, vBar { true };
    ScrollbarFader fader;
    Dark dark;
    std::unique_ptr<Holder> modalHolder;
    MomentumPosition hPosition, vPosition;
    std::unique_ptr<MouseWatcher> mouseWatcher;
    DragScrollTimer dragScrollTimer;
    juce::Array<juce::WeakReference<ZoomListener>> zoomListeners;
    std::unique_ptr<juce::Component> pendingContent;

    juce::Image swapSnapshot;
    juce::Rectangle<float> swapBounds;
    float swapScaleStep = 1.005f;
    float swapFade = 1.0f;
    int swapGeneration = 0;
    bool swapping = false;

    juce::Point<double> normalisedDragStart, scrollStartsAtDragStart;
    bool firstResize = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZoomableViewport)
    JUCE_DECLARE_NON_COPYABLE (ZoomableViewport)
};

} // namespace vantor
