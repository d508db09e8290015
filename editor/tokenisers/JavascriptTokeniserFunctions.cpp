/*
 * Compares a word, with its length in characters, against a fixed list, case-sensitively.
 */
#include "editor/tokenisers/JavascriptTokeniserFunctions.h"

namespace vantor
{

bool JavascriptTokeniserFunctions::isScopedStatementWord (juce::String::CharPointerType word, int numCharacters) noexcept
{
    static const char* const words[] = { "if",    "set",   "lock",  "dump",   "noop",   "count",  "print",
                                         "defer", "after", "trace", "before", "bypass", "profile" };

    for (const auto* w : words)
    {
        auto p = word;
        int i = 0;

        while (w[i] != 0 && i < numCharacters && p.getAndAdvance() == (juce::juce_wchar) (unsigned char) w[i])
            ++i;

        // Both must end together: "lockx" (5) stops at i = 4, and "loc" (3) leaves the k of "lock"
        // over, so neither matches.
        if (w[i] == 0 && i == numCharacters)
            return true;
    }

    return false;
}

} // namespace vantor
