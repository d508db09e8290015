#pragma once

// The text editor's child layers: what the editor gives them (its view
// transform, selection changes, focus) and what it reads from them (the
// caret rectangles).
//
// CaretComponent: the carets of every selection. Its blink timer runs while
// the editor has the keyboard focus; each tick advances the phase.
// `resetBlinkPhase` shows the carets at once after a selection change.
// Each caret is 2 physical pixels wide on the pixel grid; a single empty
// selection also gets a faint band across its row.
//
// HighlightComponent: one rounded outline per selection in document
// coordinates (`getOutline`); `updateSelections` rebuilds it and repaints
// only the union of the old and new outlines' transformed bounds (the
// editor below draws it, see drawHighlight). It rebuilds after fold
// changes too.
//
// The gutter with its line numbers, fold boxes and breakpoints is
// GutterComponent.h.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class CaretComponent : public juce::Component, public juce::Timer
{
public:
    explicit CaretComponent (TextDocument& doc);

    void setViewTransform (const juce::AffineTransform& t);
    void resetBlinkPhase();

    // One rectangle per caret whose line is not folded away, in this
    // component's coordinates.
    juce::Array<juce::Rectangle<float>> getCaretRectangles() const;

    // 0.6 while the timer is stopped; else the sine of the phase mapped to
    // 0 .. 1, hidden (0) up to 0.3.
    float getCaretAlpha() const;
    // For tests and the editor: the phase in radians.
    void setBlinkPhase (float newPhase) { blinkPhase = newPhase; }

    float getBlinkPhase() const noexcept { return blinkPhase; }
    const juce::AffineTransform& getViewTransform() const noexcept { return transform; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    float blinkPhase = 0.0f;
    TextDocument& document;
    juce::AffineTransform transform;

    JUCE_DECLARE_NON_COPYABLE (CaretComponent)
};

class HighlightComponent : public juce::Component, public FoldableLineRange::Listener
{
public:
    explicit HighlightComponent (TextDocument& doc);
    ~HighlightComponent() override;

    void setViewTransform (const juce::AffineTransform& t);
    // Rebuilds the outline from every selection (start first) and repaints
    // what the old and the new outline cover.
    void updateSelections();

    // The outline of one selection in document coordinates: empty for a
    // caret; else one closed path along the rows' right ends (top to
    // bottom, never going up) and back along their left ends (never going
    // down), its corners rounded by 2.
    juce::Path createSelectionOutline (const Selection& s) const;
    static juce::Path createSelectionOutline (const TextDocument& doc, const Selection& s);

    const juce::Path& getOutline() const noexcept { return outline; }

    // Draws the selection backgrounds (a soft vertical gradient of the
    // parent's highlight colour, a one-pixel grey outline) and a box around
    // every search match, in document coordinates: the editor calls it from
    // its own paint after applying its view transform. The component's own
    // paint draws nothing.
    void drawHighlight (juce::Graphics& g) const;

    void foldStateChanged (FoldableLineRange::WeakPtr) override { updateSelections(); }

private:
    juce::Rectangle<int> transformedBounds() const;

    TextDocument& document;
    juce::AffineTransform transform;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE (HighlightComponent)
};

} // namespace mcl
