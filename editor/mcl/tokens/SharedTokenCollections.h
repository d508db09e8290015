#pragma once

// SharedTokenCollections: the one token collection of each language that
// all its editors share. The registry holds every collection weakly: a
// language's collection ends with the last editor (or other holder) that
// keeps it, and the next editor of that language gets a new, empty one.
//
// Threads: message thread only.

#include "editor/mcl/tokens/TokenCollection.h"

namespace mcl
{

struct SharedTokenCollections
{
    // The living collection of the language, or a new one (kept weakly).
    static TokenCollection::Ptr get (const juce::Identifier& languageId);
};

} // namespace mcl
