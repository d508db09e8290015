#pragma once

// ParameterSlider::RangeComponent: the range editor laid over a knob (in
// the knob's parent, with the knob's bounds). It plots the range's mapping
// curve and edits the parameter's range, value, presets and default value;
// every change is written into the "Parameter" tree through the network's
// undo manager (the knob follows the tree), each drag, menu choice or typed
// value one undo step of its own.
//
// - Zones (getZone): within 8 px of the shown range's left edge the
//   minimum, of its right edge the maximum (the minimum wins on a range
//   narrower than 16 px), inside it the skew, outside it the value. A drag
//   of the skew by the content height upward doubles the skew, downward
//   halves it (kept within 0.001 ... 100); an edge drag moves the edge (quarter
//   steps with Ctrl, the edges kept 0.05 apart, past the ends widening the
//   range) and on release the display zooms back out to the new range.
// - Shift-click opens a text field for the zone: value, minimum, maximum,
//   or the midpoint, from which the skew follows (kept within 0.001 ...
//   100). A text that does not start with a finite number (or is a value
//   name) changes nothing.
// - The right button shows the menu (through the platform dialog seam):
//   "Make sticky", "Load Range Preset" (RangePresets.h, read when the editor
//   opens), "Save Range Preset" (into this editor's list only), "Reset
//   Range" (the range the editor opened with), "Reset skew", "Invert range",
//   "Copy range to source", "Set as default value". An editor deleted while
//   its menu is open ignores the result.
// - Temporary editors (alt-hover) fade out 500 ms after the mouse left
//   them, in steps of 0.15 every 30 ms; re-entering within the grace keeps
//   them; a double click pins (with Alt) or unpins them.
//
// The closing step runs posted on the message thread and holds safe
// pointers to the slider and the editor.
//
// Threads: the message thread only.

#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/editor/knobs/RangePresets.h"

#include <optional>

namespace nodalis
{

class ParameterSlider::RangeComponent : public juce::Component,
                                        public juce::Timer,
                                        public juce::TextEditor::Listener
{
public:
    enum DragZone
    {
        ValueArea = 0,
        SkewArea,
        MinEdge,
        MaxEdge,
        None
    };

    // The menu's item ids; a preset k (1-based) is presetOffset + k.
    enum MenuIds
    {
        MakeSticky = 1,
        SavePreset = 3,
        ResetRange = 4,
        InvertRange = 5,
        ResetSkew = 6,
        CopyRangeToSource = 7,
        SetDefaultValue = 8,
        presetOffset = 9000
    };

    static constexpr int timerInterval = 30;
    static constexpr juce::uint32 closeGraceMilliseconds = 500;
    static constexpr float fadeStep = 0.15f;

    RangeComponent (bool isTemporary, ParameterSlider& slider);
    ~RangeComponent() override;

    //==========================================================================
    ParameterRange getCurrentRange() const;
    void setRange (ParameterRange range, bool updateReference);
    void applySelection (bool updateReference);
    void setValueFromMouse (const juce::MouseEvent& e);
    DragZone getZone (juce::Point<float> p) const;

    // delay 0: removes the editor now (posted); else starts the fade-out.
    void close (int delayMilliseconds);

    void showEditor (DragZone zone);
    juce::String getTextForZone (DragZone zone) const;

    //==========================================================================
    // The content and range areas (see the header comment).
    juce::Rectangle<float> getContentArea() const;
    juce::Rectangle<float> getRangeArea (bool clamped) const;
    float getDisplayScale() const;

    bool isTemporary() const noexcept { return temporary; }
    bool isFadingOut() const noexcept { return fadingOut; }
    bool isFadingIn() const noexcept { return fadingIn; }
    float getFadeAlpha() const noexcept { return alpha; }
    bool hasCloseRequest() const noexcept { return closeRequestTime != 0; }
    double getCurrentSkew() const noexcept { return currentSkew; }
    const ParameterRange& getSelection() const noexcept { return selection; }
    const ParameterRange& getReferenceRange() const noexcept { return referenceRange; }
    const ParameterRange& getInitialRange() const noexcept { return initialRange; }
    const juce::ValueTree& getSourceConnection() const noexcept { return sourceConnection; }
    RangePresets& getPresets() noexcept { return presets; }
    juce::TextEditor* getTextField() const noexcept { return editor.get(); }
    DragZone getEditZone() const noexcept { return editZone; }

    // The shown part of the reference range (normalised), as a drag leaves it.
    void setSelection (double start, double end);

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { removeEditorAsync(); }
    void textEditorFocusLost (juce::TextEditor&) override { removeEditorAsync(); }

private:
    void showContextMenu();
    void handleMenuResult (int result);
    void removeEditorAsync();
    double getMidPoint() const;

    // A value name's index, else the number the text starts with (NaN when
    // it starts with none, or with one beyond a double).
    double readTypedNumber (const juce::String& text) const;
    juce::String getEdgeText (bool maximum) const;

    ParameterSlider& parent;
    RangePresets presets;
    juce::ValueTree sourceConnection;
    bool fadingOut = false;
    bool fadingIn = true;
    float alpha = 0.0f;
    bool temporary;
    juce::uint32 closeRequestTime = 0;
    double currentSkew = 1.0;
    DragZone dragZone = None;
    ParameterRange dragStartSelection;
    ParameterRange selection;
    ParameterRange referenceRange;
    ParameterRange initialRange;
    DragZone editZone = None;
    std::unique_ptr<juce::TextEditor> editor;

    // Where the mouse was last seen over the editor, and whether a button
    // is down on it (for the hover drawing).
    std::optional<juce::Point<float>> hoverPosition;
    bool buttonDown = false;

    JUCE_DECLARE_NON_COPYABLE (RangeComponent)
};

} // namespace nodalis
