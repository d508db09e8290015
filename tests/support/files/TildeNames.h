#pragma once

// Relative paths from outside text (archive entries, collection paths, save
// names) whose parts start with "~". juce::File::getChildFile reads such a
// part as a user's home folder: "~" alone is the home folder, and "~name" of
// no user stays a path without a separator, on which juce::File::isAChildOf
// recursed until the stack ended. Every part here is a plain name below
// "Bank" (a leading "~" is refused outright). The test main points HOME at
// the test's own folder, so "~" can only ever name that.

#include <juce_core/juce_core.h>

namespace vantor::test
{

// A user name that no machine has.
inline const char* noSuchUser() { return "corvane-no-such-user"; }

// The paths, each ending in the file name.
inline juce::StringArray tildePaths (const juce::String& fileName)
{
    const auto nobody = juce::String ("~") + noSuchUser();

    return { "Bank/" + nobody + "/" + fileName,        // a folder of no user's name
             "Bank/" + nobody + "/Deeper/" + fileName, // and below it
             "Bank/~/" + fileName,                     // the home folder's name
             "Bank/~" + fileName };                    // the file's own name
}

} // namespace vantor::test
