#include "scripting/objects/LiteralIdentifier.h"

#include <cstring>
#include <unordered_map>

namespace vantor
{

juce::Identifier literalIdentifier (const char* name)
{
    if (name == nullptr || *name == 0)
        return {};

    static constexpr size_t maxEntries = 8192;
    thread_local std::unordered_map<const char*, juce::Identifier> known;

    if (auto it = known.find (name); it != known.end())
    {
        if (std::strcmp (it->second.getCharPointer().getAddress(), name) == 0)
            return it->second;

        known.erase (it);
    }

    if (known.size() >= maxEntries)
        known.clear();

    const juce::Identifier id (name);
    known.emplace (name, id);
    return id;
}

} // namespace vantor
