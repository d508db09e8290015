// The operators' number reading (ScriptValues::readNumber) against
// juce::var's own answers, for every kind it accepts and for values it must
// refuse: it reads the kind record of the value, so a change of JUCE's
// layout shows here before it shows as a wrong sum.

#include "scripting/engine/ScriptValues.h"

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
