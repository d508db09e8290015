/*
 * Looks a language up in a static map of weak references; an unknown name gets an empty entry,
 * which is then filled with a new collection whose only owner is the returned pointer.
 */
#include "editor/mcl/tokens/SharedTokenCollections.h"

#include <map>

namespace mcl
{

TokenCollection::Ptr SharedTokenCollections::get (const juce::Identifier& languageId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    static std::map<juce::String, juce::WeakReference<TokenCollection>> collections;

    // Entries of ended collections are dropped on the way.
    for (auto it = collections.begin(); it != collections.end();)
        it = it->second.get() == nullptr ? collections.erase (it) : std::next (it);

    auto& entry = collections[languageId.toString()];

    if (auto* living = entry.get())
        return living;

    TokenCollection::Ptr created (new TokenCollection (languageId));
    entry = created.get();
    return created;
}

} // namespace mcl
