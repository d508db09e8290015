#pragma once

// The widgets of script panels and script images, both mouse-callback
// components (they report mouse and file events and can be bound to module
// attributes).
//
// - BorderPanel: a script panel's widget. First matching case: an
//   animation painter that draws (a Lottie animation of the panel) paints
//   the panel alone; with the paint routine, the recorded draw actions of
//   the panel's handler are replayed (an opaque panel is black below them);
//   otherwise the fill (itemColour, or a vertical gradient down to
//   itemColour2 when they differ) inside the border of borderSize in
//   borderColour, rounded by borderRadius. A popup panel is drawn 12 pixels
//   inside its bounds and shows its close button (24 x 24 at the top right),
//   which closes the panel's popup. Buffered (setBuffered), it keeps its
//   picture in an image of its size at the physical scale, as JUCE's
//   buffering does, while that image stays within
//   DrawActions::maxComposedPixels and its pixels can be had; a larger
//   panel (a long list in a viewport) is painted unbuffered instead.
// - ImageComponentWithMouseCallback: a script image's widget: the image at
//   an alpha, drawn from the source rows offset ... offset + image width x
//   the component's aspect (a filmstrip frame), over the whole component.
//
// Threads: the message thread. The draw-action handler publishes its lists
// from the thread that paints; the panel repaints when told.

#include "ui/controls/MouseCallbackComponent.h"
#include "ui/drawing/DrawActions.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>

namespace vantor
{

class BorderPanel : public MouseCallbackComponent,
                    public juce::SettableTooltipClient,
                    public juce::Button::Listener,
                    public juce::OpenGLRenderer,
                    public DrawActions::Handler::Listener
{
public:
    // The handler may be null (a panel without a graphics object).
    explicit BorderPanel (DrawActions::Handler* handler);
    ~BorderPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    void newPaintActionsAvailable (int) override { repaint(); }

    // Keeps the panel's picture in an image (see the header comment) or
    // not; replaces JUCE's setBufferedToImage, whose image is unbounded.
    void setBuffered (bool shouldBeBuffered);
    bool isBuffered() const noexcept { return getCachedComponentImage() != nullptr; }

    // An OpenGL context is never attached to a panel of its own.
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    // Draws the animation's current frame into the graphics and answers
    // true, or answers false when there is no animation (then the panel
    // paints itself). Set by the wrapper that follows the panel's animation.
    std::function<bool (juce::Graphics&, juce::Rectangle<int>)> animationPainter;

    juce::Colour itemColour { 0xffffffff }, itemColour2 { 0xffffffff }, borderColour { 0xff000000 };
    float borderRadius = 0.0f;
    float borderSize = 1.0f;
    bool usePaintRoutine = false;
    bool isPopupPanel = false;

    juce::ImageButton& getCloseButton() noexcept { return closeButton; }
    DrawActions::Handler* getDrawActionHandler() const { return drawHandler.get(); }

    // Called when the close button was pressed, in place of the default
    // (which closes the panel's popup through the content component).
    std::function<void()> onClose;

private:
    juce::WeakReference<DrawActions::Handler> drawHandler;
    juce::ImageButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (BorderPanel)
};

//==============================================================================
class ImageComponentWithMouseCallback : public MouseCallbackComponent
{
public:
    ImageComponentWithMouseCallback() = default;

    void paint (juce::Graphics& g) override;

    // Each does nothing for the value it has, else stores it and repaints.
    void setImage (const juce::Image& newImage);
    void setAlpha (float newAlpha);
    void setOffset (int newOffset);

    // Stored as at least 0.1.
    void setScale (double newScale);

    const juce::Image& getImage() const noexcept { return image; }
    float getImageAlpha() const noexcept { return alpha; }
    int getOffset() const noexcept { return offset; }
    double getScale() const noexcept { return scale; }

    // The source area drawn: the full width, from the offset down by the
    // width times the component's aspect.
    juce::Rectangle<int> getSourceArea() const;

private:
    juce::Image image;
    float alpha = 1.0f;
    int offset = 0;
    double scale = 1.0;

    JUCE_DECLARE_NON_COPYABLE (ImageComponentWithMouseCallback)
};

} // namespace vantor
