#include "dialogs/multipage/TextEvaluation.h"

#include "dialogs/multipage/State.h"

#include <cwctype>

namespace vantor::multipage
{

namespace
{

bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return c == '_' || std::iswalnum ((wint_t) c) != 0;
}

juce::String expand (const juce::String& text, const ValueStore& store, int depth, int& budget)
{
    if (! text.containsChar ('$'))
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c != '$')
        {
            result += juce::String::charToString (c);
            continue;
        }

        const auto nameStart = p;

        while (! p.isEmpty() && isNameCharacter (*p))
            ++p;

        if (p == nameStart)
        {
            // A "$" without a name is dropped, unless it ends the text.
            if (p.isEmpty())
                result += "$";

            continue;
        }

        // A reference below the depth limit, or past the budget, expands to
        // nothing.
        if (depth >= maxExpansionDepth || budget <= 0)
            continue;

        --budget;

        const juce::String name (nameStart, p);
        const auto value = store.getValue (juce::Identifier (name)).toString();

        if (value.isNotEmpty())
            result += expand (value, store, depth + 1, budget);
    }

    return result;
}

} // namespace

juce::String evaluateText (const juce::String& text, State& state)
{
    if (! text.containsChar ('$'))
        return text;

    int budget = maxExpandedReferences;
    return expand (text, *state.getValueStore(), 0, budget);
}

} // namespace vantor::multipage
