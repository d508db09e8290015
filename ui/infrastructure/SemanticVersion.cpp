#include "ui/infrastructure/SemanticVersion.h"

#include <limits>

namespace vantor
{

namespace
{

// The part's leading whole number as JUCE's getIntValue reads it (spaces, an
// optional minus sign, digits), held within the range of int: JUCE's own
// conversion wraps larger numbers round and is undefined for the smallest
// int, and versions come from stored files.
int leadingNumber (const juce::String& part)
{
    auto p = part.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    constexpr juce::int64 largest = std::numeric_limits<int>::max();
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (largest, value * 10 + (juce::int64) (*p - '0'));

    return (int) (negative ? -value : value);
}

} // namespace

SemanticVersion::SemanticVersion (const juce::String& versionString)
{
    const auto text = versionString.removeCharacters ("vV");
    const auto tokens = juce::StringArray::fromTokens (text, ".", "");

    if (tokens.size() != 3)
        return;

    majorVersion = leadingNumber (tokens[0]);
    minorVersion = leadingNumber (tokens[1]);
    patchVersion = leadingNumber (tokens[2]);
    isValid = true;
}

bool SemanticVersion::isOlderThan (const SemanticVersion& other) const noexcept
{
    if (majorVersion != other.majorVersion)
        return majorVersion < other.majorVersion;

    if (minorVersion != other.minorVersion)
        return minorVersion < other.minorVersion;

    return patchVersion < other.patchVersion;
}

} // namespace vantor
