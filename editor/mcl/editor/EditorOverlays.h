#pragma once

// The text editor's child layers, in their first versions: what the editor
// gives them (its view transform, selection changes, focus) and what it
// reads from them (the gutter's width). The drawing of selections, carets
// and the gutter's line numbers is kept plain here.
//
// CaretComponent: the carets of every selection. Its blink timer runs while
// the editor has the keyboard focus; each tick advances the phase.
// `resetBlinkPhase` shows the carets at once after a selection change.
//
// HighlightComponent: the union of the selection areas in document
// coordinates (`getOutline`); `updateSelections` rebuilds it and repaints
// only the union of the old and new outlines' transformed bounds (the
// editor below draws it, see drawOutline).
//
// GutterComponent: the strip of line numbers at the editor's left edge.
// `getGutterWidth` = (digits of the line count + 3) x character width x
// scale, where the scale comes from the last view transform it was given.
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
    // 0 .. 1, hidden (0) below 0.3.
    float getCaretAlpha() const;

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

class HighlightComponent : public juce::Component
{
public:
    explicit HighlightComponent (TextDocument& doc);

    void setViewTransform (const juce::AffineTransform& t);
    void updateSelections();

    const juce::Path& getOutline() const noexcept { return outline; }

    // Draws the outline in document coordinates; the editor calls it from
    // its own paint after applying its view transform (the component's own
    // paint draws nothing).
    void drawOutline (juce::Graphics& g) const;

private:
    juce::Rectangle<int> transformedBounds() const;

    TextDocument& document;
    juce::AffineTransform transform;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE (HighlightComponent)
};

class GutterComponent : public juce::Component
{
public:
    explicit GutterComponent (TextDocument& doc);

    float getGutterWidth() const;
    void setViewTransform (const juce::AffineTransform& t);

    // Breakpoints are no longer drawn; repaints.
    void disableBreakpoints();
    bool areBreakpointsEnabled() const noexcept { return breakpointsEnabled; }

    float getScaleFactor() const noexcept { return scaleFactor; }

    void paint (juce::Graphics& g) override;

private:
    bool breakpointsEnabled = true;
    float scaleFactor = 1.0f;
    TextDocument& document;
    juce::AffineTransform transform;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GutterComponent)
    JUCE_DECLARE_NON_COPYABLE (GutterComponent)
};

} // namespace mcl
