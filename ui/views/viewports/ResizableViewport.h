#pragma once

// ResizableViewport: the frame of a component that a popup shows without a
// resizable corner of its own (FloatingTile::wrapInResizableViewport): a
// scrolling viewport whose height the user drags at its bottom edge, and a
// "maximise" toggle that grows it to fit its content within the editor.
//
// Sizes: the content starts at most three quarters of the maximum height
// high (the viewport then scrolls), the viewport its width plus twice the
// 12-pixel scroll bar and that height plus the 18-pixel bottom strip.
// Maximised, it is the content's size plus 36 each way, but at most 1720
// wide, at most the outermost parent's size minus 200 either way and at
// most the maximum height minus 80 high; the resizer hides, and later
// resizes of the content maximise again. Off, the height from before
// maximising comes back, the width stays.
//
// Threads: message thread only.

#include "ui/lookandfeel/PathFactory.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class VantorShapeButton;

class ResizableViewport : public juce::Component,
                          public PathFactory,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    static constexpr int stripHeight = 18;
    static constexpr int contentScrollBarThickness = 12;
    static constexpr int maximumWidth = 1720;

    ResizableViewport (int maximumHeight, bool startMaximised);
    ~ResizableViewport() override;

    // Shows and owns the content and takes its size (see above).
    void setComponent (std::unique_ptr<juce::Component> content);

    void maximise();

    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Button& getMaximiseButton();
    juce::Component& getResizer() noexcept { return resizer; }
    juce::Component* getContent() const { return viewport.getViewedComponent(); }
    bool isMaximised() const;
    int getMaximumHeight() const noexcept { return maxHeight; }

    // The same double arrow for every name.
    juce::Path createPath (const juce::String& name) const override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

private:
    juce::ResizableEdgeComponent resizer;
    juce::Viewport viewport;
    ScrollbarFader::Laf laf;
    std::unique_ptr<VantorShapeButton> maximiseButton;
    juce::Component::SafePointer<juce::Component> watchedContent;
    int maxHeight = 0;
    int preferredContentHeight = 0;
    int heightBeforeMaximising = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableViewport)
};

} // namespace vantor
