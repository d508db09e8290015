// The operators' number reading (ScriptValues::readNumber) against
// juce::var's own answers, for every kind it accepts and for values it must
// refuse: it reads the kind record of the value, so a change of JUCE's
// layout shows here before it shows as a wrong sum.

#include "scripting/engine/nodes/ScriptValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{

namespace
{

TEST (ScriptNumber, ReadsEveryNumericKindAsVarDoesAndGivesTheValueBack)
{
    const juce::var values[] = { 0, -7, std::numeric_limits<int>::max(), (juce::int64) 0x123456789abLL,
                                 std::numeric_limits<juce::int64>::min(), 1.5, -0.0, std::numeric_limits<double>::infinity(),
                                 true, false, juce::var::undefined(), juce::var() };

    ASSERT_TRUE (ScriptValues::Detail::numberKinds.known);

    for (const auto& v : values)
    {
        SCOPED_TRACE (v.toString());
        ScriptValues::Number n;
        ASSERT_TRUE (ScriptValues::readNumber (v, n));
        EXPECT_EQ (n.isReal, v.isDouble());
        EXPECT_EQ (n.real, (double) v);

        if (! v.isDouble())
            EXPECT_EQ (n.integer, (juce::int64) v);

        EXPECT_EQ (n.isTrue(), (bool) v);
        EXPECT_EQ (ScriptValues::toInt (n), ScriptValues::toInt (v));

        const auto back = ScriptValues::toVar (n);
        EXPECT_EQ (back.isInt(), v.isInt());
        EXPECT_EQ (back.isInt64(), v.isInt64());
        EXPECT_EQ (back.isDouble(), v.isDouble());
        EXPECT_EQ (back.isBool(), v.isBool());
        EXPECT_EQ (back.isUndefined(), v.isUndefined());
        EXPECT_EQ (back.isVoid(), v.isVoid());
        EXPECT_TRUE (back.isDouble() ? (double) back == (double) v : (juce::int64) back == (juce::int64) v);

        ScriptValues::Number slow;
        ASSERT_TRUE (ScriptValues::Detail::readNumberSlowly (v, slow));
        EXPECT_EQ (slow.kind, n.kind);

        // Stored over every number kind, the value is what toVar gives.
        for (const auto& old : values)
        {
            juce::var slot (old);
            ASSERT_TRUE (ScriptValues::storeNumber (slot, n));
            EXPECT_TRUE (slot.isDouble() ? (double) slot == (double) v : (juce::int64) slot == (juce::int64) v);
            EXPECT_EQ (slot.isInt(), v.isInt());
            EXPECT_EQ (slot.isInt64(), v.isInt64());
            EXPECT_EQ (slot.isBool(), v.isBool());
            EXPECT_EQ (slot.isUndefined(), v.isUndefined());
            EXPECT_EQ (slot.isVoid(), v.isVoid());
            EXPECT_EQ (slot.toString(), v.toString());
        }
    }
}

TEST (ScriptNumber, StoresOverNoTextArrayOrObjectAndFindsArraysWithoutTypeTests)
{
    ASSERT_TRUE (ScriptValues::Detail::numberKinds.arrayKnown);

    juce::var array (juce::Array<juce::var> { 1, 2, 3 });
    const juce::var values[] = { "12", array, juce::var (new juce::DynamicObject()), juce::var (juce::Array<juce::var>()), 4, 2.5 };

    for (const auto& v : values)
    {
        SCOPED_TRACE (v.toString());
        EXPECT_EQ (ScriptValues::arrayOf (v), v.getArray());

        juce::var slot (v);
        const auto isNumber = ScriptValues::isNumericOrEmpty (v);
        EXPECT_EQ (ScriptValues::storeNumber (slot, ScriptValues::Number::fromInteger (5)), isNumber);
        EXPECT_TRUE (isNumber ? slot.isInt64() && (int) slot == 5 : ScriptValues::areStrictlyEqual (slot, v));
    }
}

TEST (ScriptNumber, RefusesTextsArraysAndObjects)
{
    const juce::var values[] = { "12", juce::var (juce::Array<juce::var> { 1 }), juce::var (new juce::DynamicObject()) };

    for (const auto& v : values)
    {
        ScriptValues::Number n;
        EXPECT_FALSE (ScriptValues::readNumber (v, n));
        EXPECT_FALSE (ScriptValues::Detail::readNumberSlowly (v, n));
    }
}

} // namespace

} // namespace vantor::test
