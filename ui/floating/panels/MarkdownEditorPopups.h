#pragma once

// The markdown texts that the markdown editor panel's link, image and table
// popups insert at every caret (MarkdownEditorPopupComponents):
//
// - iconImageText: "![icon](/images/icon_<icon>:<size>)", the ":<size>"
//   left out for "full".
// - linkText: "[name](url)".
// - tableText: a header line of the trimmed column names, a separator line
//   of " --- " cells and one line of " cell " cells per row; columns are the
//   lines of the text (none for an empty text, a trailing line break adds an
//   empty one); rows the integer at the start of the text (none when it
//   does not start with one or is negative).
// - placeImageFile: the chosen image used in place when it lies in
//   "images/custom/" below the documentation root, else copied there (the
//   folder made, a file of that name replaced) under the custom name plus
//   the chosen file's extension, or its own name. A custom name holding a
//   path separator, or one that is "." or "..", is refused: nothing is
//   copied and there is no text. A copy that fails still gives the text for
//   the target. The text is "![<name>](/<path below root>) ".
//
// Threads: message thread (placeImageFile copies on the calling thread).

#include <juce_core/juce_core.h>

namespace vantor::MarkdownEditorPopupComponents
{

juce::String iconImageText (const juce::String& icon, const juce::String& size);
juce::String linkText (const juce::String& name, const juce::String& url);
juce::String tableText (const juce::String& columns, const juce::String& rows);

// False (and no text) for a refused custom name or an empty file.
bool placeImageFile (const juce::File& root, const juce::File& chosen, const juce::String& customName,
                     juce::String& markdown);

} // namespace vantor::MarkdownEditorPopupComponents
