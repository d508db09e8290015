#include "editor/mcl/editor/ClosingCharacters.h"

namespace mcl
{

bool isClosingCharacter (juce::juce_wchar c) noexcept
{
    // Whole code points are compared: a value that only shares its low byte
    // with one of these is no closing character.
    for (auto closing : { U'"', U')', U'}', U']', U'>' })
        if (c == (juce::juce_wchar) closing)
            return true;

    return false;
}

} // namespace mcl
