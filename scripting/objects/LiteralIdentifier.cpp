#include "scripting/objects/LiteralIdentifier.h"

#include <cstring>
#include <unordered_map>

namespace vantor
{

namespace
{
    // Set when this thread's table went (a plain flag: it has no destructor,
    // so it stays readable until the thread ends).
    thread_local bool tableGone = false;

    struct Table
    {
        ~Table() { tableGone = true; }
        std::unordered_map<const char*, juce::Identifier> known;
    };
}

juce::Identifier literalIdentifier (const char* name)
{
    if (name == nullptr || *name == 0)
        return {};

    // What this thread destroys after its thread-local objects went (objects
    // kept in statics at the process's end, thread-local objects made
    // before the table) gets its Identifier from the text.
    if (tableGone)
        return juce::Identifier (name);

    static constexpr size_t maxEntries = 8192;
    thread_local Table table;
    auto& known = table.known;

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
