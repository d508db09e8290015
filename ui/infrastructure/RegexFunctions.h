#pragma once

// RegexFunctions: regular expressions (ECMAScript grammar of the standard
// library) over JUCE strings, through the engine's guarded path
// (scripting/engine/GuardedRegex.h): a pattern that is too long or nested
// too deeply counts as invalid, no search takes more stack than the thread
// has, and none runs past the calling thread's script deadline (or 10 s
// without one). Every function gives an empty result (or false) when the
// pattern is not a valid regular expression or the search did not end, and
// sets *finished (where given) to whether the search ended: a caller tells
// "no match" from "stopped" by it. Nothing is thrown. Positions are
// character positions in the text passed in (code points, as juce::String
// indices: a character beyond the basic plane counts once on every
// platform, also where wchar_t holds 16 bits and the search sees it as two
// units).
//
// Threads: any except the audio thread (they allocate).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace vantor
{

struct RegexFunctions
{
    // Whether the whole text matches.
    static bool matchesWildcard (const juce::String& wildcard, const juce::String& stringToTest, bool* finished = nullptr);

    // The first match anywhere: the whole match, then every capture group (an
    // empty string for a group that did not take part); empty without a match.
    static juce::StringArray getFirstMatch (const juce::String& wildcard, const juce::String& stringToTest, bool* finished = nullptr);

    // From every successive match (left to right, not overlapping; an empty
    // match does not stall the walk) the capture group of that index (0: the
    // whole match).
    static juce::StringArray search (const juce::String& wildcard, const juce::String& stringToTest, int indexInMatch = 0,
                                     bool* finished = nullptr);

    // The ranges (start, end) of the successive non-empty matches.
    static juce::Array<juce::Range<int>> getMatchRanges (const juce::String& wildcard, const juce::String& stringToTest,
                                                         bool* finished = nullptr);
};

// The character position (code points) of code-unit positions in a UTF-16
// or UTF-32 text: a surrogate pair is one character. Asked for positions
// that never decrease, it walks the text once.
template <typename Unit>
class UnitsToCharacters
{
public:
    explicit UnitsToCharacters (const std::basic_string<Unit>& t) noexcept : text (t) {}

    int operator() (size_t unit) noexcept
    {
        unit = juce::jmin (unit, text.size());

        if constexpr (sizeof (Unit) >= 4)
            return (int) unit;

        for (; done < unit; ++done)
            if (! (done > 0 && isLow (text[done]) && isHigh (text[done - 1])))
                ++characters;

        return characters;
    }

private:
    static bool isHigh (Unit u) noexcept { return (uint32_t) u >= 0xd800u && (uint32_t) u <= 0xdbffu; }
    static bool isLow (Unit u) noexcept { return (uint32_t) u >= 0xdc00u && (uint32_t) u <= 0xdfffu; }

    const std::basic_string<Unit>& text;
    size_t done = 0;
    int characters = 0;
};

} // namespace vantor
