#include "editor/mcl/editor/ClosingCharacters.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

TEST (ClosingCharacters, OnlyTheFiveClosingCharactersPass)
{
    struct Case
    {
        juce::juce_wchar c;
        bool closing;
    };

    const Case cases[] = {
        { '"', true },
        { ')', true },
        { '}', true },
        { ']', true },
        { '>', true },
        { 0, false },
        { '\'', false },
        { '(', false },
        { '{', false },
        { '[', false },
        { '<', false },
        { 0xe9, false },    // é
        { 0x1d11e, false }, // a musical symbol outside the basic plane
        // Code points that share their low byte with a closing character.
        { 0x129, false },
        { 0x13e, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isClosingCharacter (c.c), c.closing) << "code point " << (int) c.c;
}

} // namespace
} // namespace mcl
