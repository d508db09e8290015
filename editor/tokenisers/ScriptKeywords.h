#pragma once

// The reserved words of the engine's script language as the code views
// colour them: 72 case-sensitive words in groups by identifier length
// (2 to 8, and one group for 9 to 11). An identifier is a keyword when it
// is one of the words of its length's group; identifiers shorter than 2 or
// longer than 11 characters never are.
//
// Threads: any (pure functions over a constant table).

#include <juce_core/juce_core.h>

namespace vantor::ScriptKeywords
{

// identifier: the characters of the identifier (decoded UTF-8, valid as
// every juce::String is); numCharacters: its length in characters. Only the
// first numCharacters characters are compared, and the word must end there.
bool isKeyword (juce::String::CharPointerType identifier, int numCharacters) noexcept;

bool isKeyword (const juce::String& identifier) noexcept;

// The words the lookup consults for an identifier of that length (empty
// outside 2 to 11).
juce::StringArray getWordsForLength (int numCharacters);

} // namespace vantor::ScriptKeywords
