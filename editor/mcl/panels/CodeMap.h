#pragma once

// CodeMap: the miniature of the whole document beside the editor, here in
// its first version: an empty panel that the frame lays out, with the hover
// preview flag that the frame's settings switch and the preview that each
// layout removes.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class CodeMap : public juce::Component
{
public:
    explicit CodeMap (TextDocument& doc);

    // Whether hovering shows an enlarged preview of the lines under the
    // mouse (the setting "EnableHover").
    void setHoverPreviewEnabled (bool on) noexcept { hoverPreviewEnabled = on; }
    bool isHoverPreviewEnabled() const noexcept { return hoverPreviewEnabled; }

    // Removes the hover preview when one shows (none is made yet).
    void clearHoverPreview();

    TextDocument& document;

private:
    bool hoverPreviewEnabled = true;

    JUCE_DECLARE_NON_COPYABLE (CodeMap)
};

} // namespace mcl
