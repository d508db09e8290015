#pragma once

// NameIndex: the positions of the names in a list that the parser looks up
// by name (a namespace's constants and inline functions, the namespaces, the
// root's variables, a callback's locals), so that a look-up costs the same
// however many names a script declares. The index follows its list: names
// appended since the last look-up are indexed before it; a list that became
// shorter, or a position that no longer holds its name, makes the index
// start again. A name that is in the list twice is found at its first
// position. Lists are searched from the start while they are short (no
// index, no allocation).
//
// The lists only grow while a text is parsed (an entry taken out and another
// one put in at the same length would go unseen: nothing in the engine does
// that meanwhile).
//
// Threads: an index belongs to one parse (Parser::DeclarationTables), on the
// thread that parses.

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace vantor
{

class NameIndex
{
public:
    // Lists shorter than this are searched without an index.
    static constexpr int minIndexedSize = 16;

    // The first position below size whose name (nameAt (position), an
    // identifier) is name; -1 when there is none.
    template <typename NameAt>
    int find (const juce::Identifier& name, int size, NameAt&& nameAt)
    {
        if (size < minIndexedSize)
        {
            for (int i = 0; i < size; ++i)
                if (nameAt (i) == name)
                    return i;

            return -1;
        }

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (size < numIndexed)
                clear();

            for (; numIndexed < size; ++numIndexed)
                positions.try_emplace (keyOf (nameAt (numIndexed)), numIndexed);

            const auto found = positions.find (keyOf (name));

            if (found == positions.end())
                return -1;

            if (nameAt (found->second) == name)
                return found->second;

            // An entry was taken out before this one: indexed again.
            clear();
        }

        return -1;
    }

    void clear()
    {
        positions.clear();
        numIndexed = 0;
    }

private:
    // Identifiers are pooled: equal names share one text.
    static const void* keyOf (const juce::Identifier& name) noexcept { return name.getCharPointer().getAddress(); }

    std::unordered_map<const void*, int> positions;
    int numIndexed = 0;
};

} // namespace vantor
