// The operators' number reading (ScriptValues::readNumber) against
// juce::var's own answers, for every kind it accepts and for values it must
// refuse: it reads the kind record of the value, so a change of JUCE's
// layout shows here before it shows as a wrong sum.

#include "scripting/engine/nodes/ScriptValues.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>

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

// The one-range test of a number's kind, and the reads and copies built on
// it, against juce::var's own answers for a value of every kind JUCE has: a
// text, an array, an object, a method or a binary block taken for a number
// would be copied bit by bit without its reference count.
TEST (ScriptNumber, TellsNumbersFromEveryOtherKindByOneRangeOfKindRecords)
{
    ASSERT_TRUE (ScriptValues::Detail::numberKinds.numericRangeKnown);
    ASSERT_TRUE (ScriptValues::Detail::numberKinds.objectKnown);

    const juce::var::NativeFunction method = [] (const juce::var::NativeFunctionArgs&) { return juce::var (3); };
    const juce::var values[] = { 7, (juce::int64) 1 << 40, 0.25, true, juce::var::undefined(), juce::var(),
                                 "text", juce::var (juce::Array<juce::var> { 1, "a" }), juce::var (new juce::DynamicObject()),
                                 juce::var (method), juce::var (juce::MemoryBlock (4, true)) };

    for (const auto& v : values)
    {
        SCOPED_TRACE (v.toString());
        const auto isNumber = v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
        EXPECT_EQ (ScriptValues::Detail::isKnownNumber (v), isNumber);
        EXPECT_EQ (ScriptValues::isUndefined (v), v.isUndefined());
        EXPECT_EQ (ScriptValues::objectOf (v), v.getObject());

        // A copy made in empty storage is the value itself and holds its
        // own reference.
        alignas (juce::var) unsigned char storage[sizeof (juce::var)];
        ScriptValues::copyConstruct (storage, v);
        auto& copy = *std::launder (reinterpret_cast<juce::var*> (storage));
        EXPECT_TRUE (ScriptValues::areStrictlyEqual (copy, v) || (v.isDouble() && (double) copy == (double) v)
                     || v.isMethod() || v.isBinaryData());
        EXPECT_EQ (copy.toString(), v.toString());

        if (auto* o = v.getObject())
            EXPECT_EQ (o->getReferenceCount(), 2);

        ScriptValues::destroyValue (copy);

        if (auto* o = v.getObject())
            EXPECT_EQ (o->getReferenceCount(), 1);

        // Released, the slot is void and nothing the value held is left
        // behind.
        juce::var slot (v);
        ScriptValues::release (slot);
        EXPECT_TRUE (slot.isVoid());

        if (auto* o = v.getObject())
            EXPECT_EQ (o->getReferenceCount(), 1);
    }
}

} // namespace

} // namespace vantor::test
