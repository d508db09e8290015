/*
 * Checks a fixed-size event list that gives up order for cheap removal: the last element moves
 * into the gap. Events are told apart by their note number.
 */
#include "ui/infrastructure/audio/UnorderedEventStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

VantorEvent tagged (int tag)
{
    return VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) tag, 100, 1);
}

std::vector<int> tagsOf (const UnorderedEventStack& s)
{
    std::vector<int> tags;
    for (int i = 0; i < s.size(); ++i)
        tags.push_back (s[i].getNumber());
    return tags;
}

TEST (UnorderedEventStack, RemovingFillsTheGapWithTheLastElement)
{
    struct Case
    {
        int index;
        bool removed;
        std::vector<int> remaining;
    };

    // Removing index 0 from 1, 2, 3 moves the 3 to the front and leaves 3, 2. An index outside the
    // list changes nothing.
    const std::vector<Case> cases = {
        { 0, true, { 3, 2 } },
        { 1, true, { 1, 3 } },
        { 2, true, { 1, 2 } },
        { 3, false, { 1, 2, 3 } },
        { -1, false, { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        UnorderedEventStack s;
        for (int tag : { 1, 2, 3 })
            s.insert (tagged (tag));

        EXPECT_EQ (s.removeElement (c.index), c.removed) << c.index;
        EXPECT_EQ (tagsOf (s), c.remaining) << c.index;
        // The place just past the end must read as a default event, so no copy of the moved
        // element stays behind.
        EXPECT_EQ (s[(int) c.remaining.size()], VantorEvent()) << c.index;
    }
}

TEST (UnorderedEventStack, HoldsAtMost256Events)
{
    UnorderedEventStack s;
    EXPECT_TRUE (s.isEmpty());

    // The mask keeps the note numbers within 0 to 127; repeated tags are allowed.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (s.insert (tagged (i & 0x7F)));

    EXPECT_FALSE (s.insert (tagged (1)));
    EXPECT_EQ (s.size(), 256);

    while (! s.isEmpty())
        ASSERT_TRUE (s.removeElement (0));

    EXPECT_FALSE (s.removeElement (0));
}

} // namespace
} // namespace vantor
