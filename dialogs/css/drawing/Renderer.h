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
//   shadow and colour (opaque black without one);
// - drawImage: an image element's content (margin, padding and the pseudo-
//   elements' room taken off, then its "::before" and "::after" in that
//   room, drawn as a box's) or a box's background image (margin only), fitted by
//   "object-fit" or "background-size" (fill, contain, cover, none,
//   scale-down; without an image, or with an empty one, the target and the
//   box are the area), with the box's transform, opacity, outer and inset
//   shadows and border, clipped to the outline shrunk by half the border
//   width. The margin is taken off only while the apply-margin flag is set,
//   as for a box.
//
// A box (a pseudo-element's too) or a transform that is not finite, or
// lies millions of pixels away, draws nothing of that box (the rendering context keeps whole-pixel
// positions as ints).
//
// A "background-image" url is loaded through the data provider of the
// component's root and drawn with drawImage for the area; a root that gives
// no provider (or a renderer without a root) draws nothing of that box, not
// even its background, shadows or border. A "background-image" that holds
// a path shapes the box.
//
// Threads: message thread only (paint calls).

#include "dialogs/css/drawing/CSSRootComponent.h"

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

    // Where a fitted image goes: the rectangle the whole image is stretched
    // onto and the part of the area it covers.
    struct ImageFit
    {
        juce::Rectangle<float> target, box;
    };

    // The fit's keyword position (0 fill, 1 contain, 2 cover, 3 none,
    // 4 scale-down; others as fill) for an image of that size in the area.
    static ImageFit fitImage (int fit, juce::Rectangle<float> area, int imageWidth, int imageHeight);

    // Draws the image (may be null: then the box's outline, shadows and
    // border only) into the area; isContent for an image element.
    void drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                    const StyleSheet::Ptr& sheet, bool isContent);

private:
    // "::before" and "::after" of the sheet, placed in the box (or in the
    // area when absolute), each with its "content" text.
    void drawPseudoElements (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> box,
                             const StyleSheet::Ptr& sheet, int stateFlag);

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
