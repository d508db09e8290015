#pragma once

// evaluateText: a dialog text with its "$name" references replaced by the
// text of the value store's property of that name. A name is one or more
// letters or digits (as iswalnum classifies them) or "_"; it ends at the
// first other character. A "$" that no name follows is dropped, except as
// the text's last character. A value's text is expanded again, at most
// maxExpansionDepth levels deep: a reference below that (a value that
// names itself, directly or through others) expands to the empty text.
// At most maxExpandedReferences references are looked up in one call (values
// that name each other several times would otherwise grow exponentially with
// the depth), and at most maxExpandedCharacters characters come from values
// (a long value named many times would otherwise fill the memory); the
// references after either limit expand to the empty text too, and a value
// that reaches the character limit is cut there.
// Missing properties and empty values expand to the empty text. A text with
// no "$" is returned as it is (the same string object).
//
// Threads: any (the value store is read through the state's lock).

#include <juce_core/juce_core.h>

namespace vantor::multipage
{

class State;

static constexpr int maxExpansionDepth = 16;
static constexpr int maxExpandedReferences = 1 << 16;
static constexpr int maxExpandedCharacters = 1 << 22;

juce::String evaluateText (const juce::String& text, State& state);

// Whether a "$name" reference of the text names a value that is missing or
// whose text is empty (a path built on it would start somewhere the dialog
// never named: "$folder/x" would be "/x"). One walk of the text.
bool referencesEmptyValue (const juce::String& text, State& state);

} // namespace vantor::multipage
