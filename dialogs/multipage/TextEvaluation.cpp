#include "dialogs/multipage/TextEvaluation.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/multipage/State.h"

#include <cwctype>
#include <string>

namespace vantor::multipage
{

namespace
{

bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return c == '_' || std::iswalnum ((wint_t) c) != 0;
}

struct Budget
{
    int references = maxExpandedReferences;
    int characters = maxExpandedCharacters;
};

// Appends the expansion of text to out (UTF-8 bytes: a std::string grows
// geometrically, a juce::String by each append, which would make the
// expansion quadratic in its length).
void expand (const juce::String& text, const ValueStore& store, int depth, Budget& budget, std::string& out)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        // The run up to the next "$". The text itself is kept whole; what
        // values bring in counts against the budget and is cut at its end.
        const auto runStart = p;
        int count = 0;

        while (! p.isEmpty() && *p != '$' && (depth == 0 || count < budget.characters))
        {
            ++p;
            ++count;
        }

        out.append (runStart.getAddress(), (size_t) (p.getAddress() - runStart.getAddress()));

        if (depth > 0)
            budget.characters -= count;

        if (p.isEmpty() || *p != '$')
            return;

        ++p;
        const auto nameStart = p;

        while (! p.isEmpty() && isNameCharacter (*p))
            ++p;

        if (p == nameStart)
        {
            // A "$" without a name is dropped, unless it ends the text.
            if (p.isEmpty())
                out += '$';

            continue;
        }

        // A reference below the depth limit, or past a budget, expands to
        // nothing.
        if (depth >= maxExpansionDepth || budget.references <= 0 || budget.characters <= 0)
            continue;

        --budget.references;

        const juce::String name (nameStart, p);
        const auto value = store.getValue (juce::Identifier (name)).toString();

        if (value.isNotEmpty())
            expand (value, store, depth + 1, budget, out);
    }
}

} // namespace

juce::String evaluateText (const juce::String& text, State& state)
{
    if (! text.containsChar ('$'))
        return text;

    Budget budget;
    std::string out;
    out.reserve (text.getNumBytesAsUTF8());
    expand (text, *state.getValueStore(), 0, budget, out);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

bool referencesEmptyValue (const juce::String& text, State& state)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p++ != '$')
            continue;

        const auto nameStart = p;

        while (! p.isEmpty() && isNameCharacter (*p))
            ++p;

        if (p == nameStart)
            continue;

        const juce::Identifier name (juce::String (nameStart, p));
        const auto value = state.getValue (name);

        if (value.isVoid() || value.isUndefined() || ValueTreeReader::toText (value).isEmpty())
            return true;
    }

    return false;
}

} // namespace vantor::multipage
