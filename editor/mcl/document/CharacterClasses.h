#pragma once

// The wide-character classes that decide word and whitespace steps in the
// code editor (the C library's iswspace, iswalnum, iswalpha, iswdigit).
// They come from the std::ctype<wchar_t> facet of a private "C.UTF-8"
// locale, never from the process's global locale, which belongs to the
// host; where that locale is missing, the classic "C" locale stands in
// (ASCII classes only).
//
// Threads: any; the locale is made once, on first use.

#include <juce_core/juce_core.h>

namespace mcl
{

struct CharacterClasses
{
    static bool isWhitespace (juce::juce_wchar c);
    static bool isAlphaNumeric (juce::juce_wchar c);
    static bool isLetter (juce::juce_wchar c);
    static bool isDigit (juce::juce_wchar c);
};

} // namespace mcl
