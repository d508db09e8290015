#include "scripting/objects/data/RegisterSlots.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (RegisterSlots, NamesFillThePrefixOfTheTable)
{
    RegisterSlots slots;
    EXPECT_EQ (slots.getNumUsed(), 0);

    slots.setRegister ("a", 1);
    slots.setRegister ("b", 2);
    slots.setRegister ("a", 3); // same slot, new value

    EXPECT_EQ (slots.getNumUsed(), 2);
    EXPECT_EQ (slots.indexOf ("a"), 0);
    EXPECT_EQ (slots.indexOf ("b"), 1);
    EXPECT_EQ (slots.indexOf ("c"), -1);
    EXPECT_EQ ((int) slots.getValueOrEmpty (0), 3);

    auto* pointer = slots.getValuePointer (1);

    for (int i = 2; i < RegisterSlots::numSlots; ++i)
        slots.setRegister (juce::Identifier ("r" + juce::String (i)), i);

    EXPECT_EQ (slots.getNumUsed(), 32);
    EXPECT_EQ (slots.getName (31), juce::Identifier ("r31"));

    // A 33rd name is dropped; the table is unchanged.
    slots.setRegister ("extra", 99);
    EXPECT_EQ (slots.indexOf ("extra"), -1);
    EXPECT_EQ (slots.getNumUsed(), 32);

    // Slot addresses do not move; indexes outside the table give nothing.
    EXPECT_EQ (slots.getValuePointer (1), pointer);
    EXPECT_EQ (slots.getValuePointer (40), nullptr);
    EXPECT_EQ (slots.getValuePointer (-1), nullptr);
    EXPECT_TRUE (slots.getValueOrEmpty (32).isVoid());
    EXPECT_TRUE (slots.getName (32).isNull());
}

} // namespace
} // namespace vantor
