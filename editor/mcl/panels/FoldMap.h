#pragma once

// FoldMap: the outline of a document's foldable ranges beside the editor,
// here in its first version: an empty panel that the frame lays out, with
// the width it asks for and the rebuild the frame calls when it opens it.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class FoldMap : public juce::Component
{
public:
    explicit FoldMap (TextDocument& doc);

    // The width the panel would like (10 pixels until it lists ranges).
    int getBestWidth() const;

    // Reads the document's ranges again (nothing to read yet).
    void rebuild();

    TextDocument& document;

private:
    JUCE_DECLARE_NON_COPYABLE (FoldMap)
};

} // namespace mcl
