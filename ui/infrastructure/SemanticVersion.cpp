#include "ui/infrastructure/SemanticVersion.h"

namespace vantor
{

SemanticVersion::SemanticVersion (const juce::String& versionString)
{
    const auto text = versionString.removeCharacters ("vV");
    const auto tokens = juce::StringArray::fromTokens (text, ".", "");

    if (tokens.size() != 3)
        return;

    majorVersion = tokens[0].getIntValue();
    minorVersion = tokens[1].getIntValue();
    patchVersion = tokens[2].getIntValue();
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
