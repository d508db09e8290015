#pragma once

// MarkdownHelpButton: a 16 x 16 "?" button beside (or on) another
// component, its owner, that shows a rendered markdown help text in a
// call-out box when clicked. It follows its owner: it moves with it, shows
// and hides with it and deletes itself when the owner is deleted.
//
// - Placement (attachTo), for the owner's bounds x, y, w, h in its parent
//   (halves truncated toward zero): 0 centred on the owner; 1 inside its
//   left edge (x + (min (w, 20) - 16) / 2); 2 inside its right edge
//   (x + w - min (w, 20) + (min (w, 20) - 16) / 2); all three at
//   y + (h - 16) / 2; 3 above the top right corner (x + w - 16, y - 16);
//   4 left of it (x - 20, y + 2); any other value leaves the button where
//   it is. The button becomes a child of the owner's parent, in front.
// - The help text (setHelpText): parsed by a renderer made on first use
//   (no width function, no layout cache, the button's styleData), with the
//   parser's default image provider. fontSize is kept, not applied.
// - A click does nothing before any help text; with a popup open it closes
//   it; otherwise it builds the content (MarkdownHelp: the text drawn at
//   popupWidth with a 20-pixel border) and opens a juce::CallOutBox on the
//   nearest enclosing TopLevelWindowWithOptionalOpenGL, pointing at the
//   button (nothing without such a window, or for a text that lays out
//   0 high). Content over maxPopupHeight goes into a viewport that high
//   with its vertical scroll bar. The box is always on top and takes the
//   keyboard focus unless ignoreKeyStrokes is set. A click inside the
//   content closes the box.
//
// Threads: the message thread.

#include "docs/display/MarkdownRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MarkdownHelpButton : public juce::ShapeButton,
                           public juce::Button::Listener,
                           public juce::ComponentListener
{
public:
    static constexpr int buttonSize = 16;
    static constexpr int defaultPopupWidth = 400;
    static constexpr int maxPopupHeight = 700;

    // The help text as one picture on a dark ground.
    class MarkdownHelp : public juce::Component
    {
    public:
        // The picture is width x h, h the renderer's height at the width
        // (at most MarkdownImages::maxImageSide); the component is 40
        // larger each way.
        MarkdownHelp (MarkdownRenderer& renderer, int width);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        const juce::Image& getImage() const noexcept { return image; }

    private:
        juce::Image image;
    };

    MarkdownHelpButton();
    ~MarkdownHelpButton() override;

    // A new button attached at position 3 with the text and the default
    // popup width: it lives as long as the component.
    static MarkdownHelpButton* createAndAttachToComponent (juce::Component* component, const juce::String& markdownText);

    void attachTo (juce::Component* component, int position);
    void setHelpText (const juce::String& markdownText);

    void setFontSize (float newSize) { fontSize = newSize; }
    float getFontSize() const noexcept { return fontSize; }
    void resetPopupWidth() { popupWidth = defaultPopupWidth; }
    void setPopupWidth (int newWidth) { popupWidth = newWidth; }

    // The content as the box shows it: itself up to maxPopupHeight, else in
    // a viewport of that height that owns it.
    static std::unique_ptr<juce::Component> wrapForPopup (std::unique_ptr<juce::Component> content);

    // The open box, or null.
    juce::Component* getCurrentPopup() const { return currentPopup.getComponent(); }
    MarkdownRenderer* getRenderer() const noexcept { return renderer.get(); }
    juce::Component* getOwner() const { return owner.getComponent(); }

    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    MarkdownStyleData styleData;
    bool ignoreKeyStrokes = false;

private:
    void place();

    float fontSize = 17.0f;
    juce::Component::SafePointer<juce::Component> currentPopup;
    std::unique_ptr<MarkdownRenderer> renderer;
    int popupWidth = defaultPopupWidth;
    juce::Component::SafePointer<juce::Component> owner;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE (MarkdownHelpButton)
};

} // namespace vantor
