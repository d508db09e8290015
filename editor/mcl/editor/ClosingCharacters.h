#pragma once

// The closing-character test of the code editor: typing steps over these
// characters (TextEditor::insertClosingCharacter) and a caret right after
// one of them looks for its opening counterpart. A free function, so that
// other editors and the documentation's help buttons can ask it too.
//
// Threads: any (a pure function).

#include <juce_core/juce_core.h>

namespace mcl
{

// True for the double quote, ')', '}', ']' and '>'; false for every other
// code point (the single quote, the opening brackets and anything outside
// ASCII included).
bool isClosingCharacter (juce::juce_wchar c) noexcept;

} // namespace mcl
