#pragma once

// SemanticVersion: a "major.minor.patch" version read from text (the letter
// v in either case is ignored, so "v1.2.3" reads as 1.2.3), and
// SemanticVersionPair, which tells whether its first version is older than its
// second. Used by the preset, expansion and update handling.
//
// Threads: plain values; any thread.

#include <juce_core/juce_core.h>

namespace vantor
{

struct SemanticVersion
{
    SemanticVersion() = default;

    // Exactly three dot-separated parts make a valid version (each part's
    // leading integer, 0 when it has none, held within the range of int);
    // any other text leaves the version invalid and its numbers unchanged.
    explicit SemanticVersion (const juce::String& versionString);

    // Major, then minor, then patch.
    bool isOlderThan (const SemanticVersion& other) const noexcept;

    bool isValid = false;
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

struct SemanticVersionPair
{
    SemanticVersionPair (const juce::String& firstVersion, const juce::String& secondVersion)
        : first (firstVersion), second (secondVersion)
    {
    }

    // True when `first` is older than `second`; equal versions give false.
    bool isFirstOlder() const noexcept { return first.isOlderThan (second); }

    SemanticVersion first;
    SemanticVersion second;
};

} // namespace vantor
