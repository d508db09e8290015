#pragma once

// LineBreakDisplay: the narrow strip right of the text editor's text area
// that marks wrapped lines. Each display row of a document line that
// continues on the next row gets a faint return-arrow icon; a line on one
// row gets none. The strip draws in the editor's scrolled and zoomed
// coordinates (`setViewTransform`, the editor's view transform) and takes
// no input. Any edit of the code document repaints it.
//
// Icon boxes: for row k of line i (k < rows - 1) the square
// (3, top of the line + 3 + k x font height, w - 6, w - 6) in document
// coordinates, mapped through the view transform and moved to x = 0.
//
// Threads: message thread only.

#include "editor/mcl/document/CodeDocumentListeners.h"
#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class LineBreakDisplay : public juce::Component
{
public:
    explicit LineBreakDisplay (TextDocument& doc);

    // Stores the transform and repaints the whole strip.
    void setViewTransform (const juce::AffineTransform& t);
    const juce::AffineTransform& getViewTransform() const noexcept { return viewTransform; }

    // The boxes the icons are fitted into, in paint order.
    juce::Array<juce::Rectangle<float>> getIconBoxes() const;

    // The return-arrow outline (non-zero winding), in its own units.
    static juce::Path createIcon();

    void paint (juce::Graphics& g) override;

private:
    juce::Array<juce::Rectangle<float>> iconBoxes (juce::Range<int> lines) const;

    LambdaCodeDocumentListener listener;
    juce::AffineTransform viewTransform;
    TextDocument& document;
    juce::Path icon;

    JUCE_DECLARE_NON_COPYABLE (LineBreakDisplay)
};

} // namespace mcl
