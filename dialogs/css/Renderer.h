#pragma once

// simple_css::Renderer: what a styled paint draws through, built on the
// stack for one paint call with the component being painted (or none, for
// a part that is no component), the state watcher of its root and a
// sub-index. It works out the component's pseudo-class state, makes the
// root's animator read values for this component while it lives (and
// restores the previous target when it goes, so renderers nest), and draws
// with a combined sheet the caller took from the collection:
//
// - drawBackground: the box (margin taken off), its transform, outer box
//   shadows, the background fill (under the border with "box-sizing:
//   border-box" inside it), inset shadows, the border (per side or one
//   stroke centred half its width inside the box), then "::before" and
//   "::after" with their "content" text;
// - renderText: the text inside margin and padding (and beside the pseudo-
//   elements), with the sheet's font, text transform, alignment, text
//   shadow and colour (opaque black without one).
//
// A box (a pseudo-element's too) or a transform that is not finite, or
// lies millions of pixels away, draws nothing of that box (the rendering context keeps whole-pixel
// positions as ints).
//
// A "background-image" url draws nothing of that box here (images drawn
// from sheets come later); a "background-image" that holds a path shapes
// the box.
//
// Threads: message thread only (paint calls).

#include "dialogs/css/CSSRootComponent.h"

namespace vantor::simple_css
{

class Renderer
{
public:
    Renderer (juce::Component* c, StateWatcher& watcher, int subIndex = -1);
    ~Renderer();

    // Stores the state; with force set it is used from now on instead of
    // the component's own.
    void setStoredState (int state, bool force);

    // The stored state when forced, else the component's, else the stored.
    int getPseudoClassState() const;

    // first-child 1 and last-child 2 from the component's properties,
    // checked 256 for a toggled-on button, disabled 64 (then no pointer or
    // focus bits) or hover 8, active 16 and focus 32, all added to its
    // "manualPseudoState" (which alone gives root 4 and hidden 128).
    static int getPseudoClassState (juce::Component* c);

    // The bits of the pseudo-class names (":hover", ...) the text holds.
    static int parsePseudoClassFlags (const juce::String& text);

    void setApplyMargin (bool shouldApplyMargin) noexcept { applyMargin = shouldApplyMargin; }

    void drawBackground (juce::Graphics& g, juce::Rectangle<float> area, const StyleSheet::Ptr& sheet,
                         PseudoElementType element = PseudoElementType::None);

    // Justification 0 takes the sheet's (centred by default).
    void renderText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                     const StyleSheet::Ptr& sheet, PseudoElementType element = PseudoElementType::None,
                     juce::Justification justification = juce::Justification (0), bool adjustForPseudoElements = true);

    // Sets the fill of a colour property for the area, every alpha
    // multiplied by the sheet's opacity.
    static void setFillFromProperty (juce::Graphics& g, const StyleSheet::Ptr& sheet, juce::Rectangle<float> area,
                                     const PropertyKey& key, juce::Colour defaultColour);

private:
    Animator::Target previousTarget;
    Animator* animator = nullptr;
    bool applyMargin = true;
    bool useStoredState = false;
    int storedState = 0;
    int currentElement = 0;
    juce::Component::SafePointer<juce::Component> component;
    int subIndex = -1;
    StateWatcher& stateWatcher;

    JUCE_DECLARE_NON_COPYABLE (Renderer)
};

} // namespace vantor::simple_css
