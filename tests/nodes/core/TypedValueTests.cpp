/*
 * Checks TypedValue, a 16-byte value whose first byte tells its type, and the TypeHelpers function
 * that writes a value as source code. The first tests compare texts and read floating ones back,
 * and the later ones look at the raw bytes and at conversions between types. Together they fix how
 * numbers are rounded, cut or limited, and what a value of the wrong type converts to.
 */
#include "nodes/core/TypedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ostrin
{
namespace
{

TEST (TypedValue, ValuesAsCode)
{
    struct Case
    {
        juce::var value;
        Types::ID type;
        const char* expected;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // A magnitude above 10 and within 0.001 of a whole number is written as that whole number.
    // Other values get six significant digits. 2^53 is 9007199254740992 and is the last row with
    // all its digits; 9007199254740994 already becomes 9.0072e+15. The point after 123457 matters
    // because "123457f" is no valid literal in C++. Integers are cut towards zero and limited to
    // the 32-bit range, and NaN becomes 0.
    const Case cases[] = {
        { 12.0004, Types::Float, "12.f" },      // above 10 and within 0.001 of a whole number
        { 3.0004, Types::Float, "3.0004f" },    // not above 10: the full text
        { -12.5, Types::Double, "-12.5" },
        { -12.0002, Types::Double, "-12." },    // truncated towards zero
        { 5.0, Types::Float, "5.f" },
        { 100.0, Types::Double, "100." },
        { 0.25, Types::Float, "0.25f" },
        { 2.5, Types::Integer, "2" },
        { -2.5, Types::Integer, "-2" },
        { 1.0e20, Types::Double, "1e+20" },     // beyond 2^53: no integer digits
        { -1.0e20, Types::Float, "-1e+20f" },
        { 2.5e-10, Types::Float, "2.5e-10f" },  // the exponent keeps its zeros
        { 1.0e-10, Types::Double, "1e-10" },
        { 9007199254740992.0, Types::Double, "9007199254740992." },
        { 9007199254740994.0, Types::Double, "9.0072e+15" },
        { 123456.7, Types::Float, "123457.f" },  // six digits and no point: the point is kept
        { -250000.25, Types::Double, "-250000." },
        { 1234567.5, Types::Double, "1.23457e+06" },
        { 10.0005, Types::Double, "10." },
        { -10.0005, Types::Float, "-10.f" },
        { 10.002, Types::Double, "10.002" },
        { 1.0e39, Types::Float, "3.40282e+38f" },  // beyond the float range: the largest float
        { -std::numeric_limits<double>::max(), Types::Float, "-3.40282e+38f" },
        { (double) std::numeric_limits<float>::max(), Types::Float, "3.40282e+38f" },
        { 1.0e39, Types::Double, "1e+39" },
        { nan, Types::Double, "nan" },
        { -nan, Types::Float, "nan" },         // the sign bit of a NaN is not written
        { inf, Types::Float, "inf" },
        { -inf, Types::Double, "-inf" },
        { nan, Types::Integer, "0" },
        { 1.0e20, Types::Integer, "2147483647" },
        { -1.0e20, Types::Integer, "-2147483648" },
        { juce::var ((juce::int64) 1 << 40), Types::Integer, "2147483647" },
        { true, Types::Integer, "1" },
        { "7", Types::Double, "7." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (TypeHelpers::formatValueAsCode (c.value, c.type), juce::String (c.expected));
    }
}

// The text need not give back the exact input: 12.0004 is written as "12.f" and reads as 12. The
// table therefore lists the value expected from the text next to the original.
TEST (TypedValue, FloatingCodeTextsReadBackAsTheirValues)
{
    struct Case
    {
        double value;
        Types::ID type;
        double readBack;
    };

    const Case cases[] = {
        { 12.0004, Types::Float, 12.0 }, { 3.0004, Types::Float, 3.0004 }, { -12.5, Types::Double, -12.5 },
        { 1.0e20, Types::Double, 1.0e20 }, { 2.5e-10, Types::Float, 2.5e-10 }, { 0.001, Types::Double, 0.001 },
        { 1.0e300, Types::Float, 3.40282e38 },
    };

    for (const auto& c : cases)
    {
        const auto text = TypeHelpers::formatValueAsCode (c.value, c.type);
        SCOPED_TRACE (text);
        // The trailing f belongs to the literal and not to the number, so it is taken off before
        // parsing. Six digits of the largest float, 3.40282e38, lie just below it; rounded up they
        // would read as infinity.
        const auto digits = c.type == Types::Float ? text.dropLastCharacters (1) : text;
        EXPECT_DOUBLE_EQ (digits.getDoubleValue(), c.readBack);

        // A Float text reads as a finite float.
        if (c.type == Types::Float)
            EXPECT_TRUE (std::isfinite (std::strtof (digits.toRawUTF8(), nullptr)));
    }
}

TEST (TypedValue, DebugTexts)
{
    int object = 0;
    // A made-up address with a known text. It is only printed, so nothing may read through it.
    const auto* pointer = reinterpret_cast<const void*> ((std::uintptr_t) 0x1f);

    struct Case
    {
        TypedValue value;
        const char* expected;
    };

    // A float carries the f suffix and a double does not. A Void value prints its payload as a
    // number, and an integer prints only its low 32 bits, so 0x100000005 appears as 5.
    const Case cases[] = {
        { TypedValue (100.0), "100." },
        { TypedValue (0.5f), "0.5f" },
        { TypedValue (-0.75), "-0.75" },
        { TypedValue (std::numeric_limits<double>::infinity()), "inf" },
        { TypedValue (-std::numeric_limits<double>::quiet_NaN()), "nan" },
        { TypedValue (-std::numeric_limits<float>::quiet_NaN()), "nan" },
        { TypedValue (1.0e20f), "1e+20f" },
        { TypedValue::fromEvent (vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, 127, 1)),
          "VantorEvent(VantorEvent::TypeNoteOn,60,127,1)" },
        { TypedValue::fromEvent (vantor::VantorEvent (vantor::VantorEvent::Type::Controller, 74, 5, 16)),
          "VantorEvent(VantorEvent::TypeController,74,5,16)" },
        { TypedValue::block(), "block()" },
        { TypedValue::fromPointer (pointer), "p0x1f" },
        { TypedValue::fromPointer (nullptr), "p0x0" },
        { TypedValue::withPayload (Types::Void, 7), "7" },
        { TypedValue::fromInteger (-3), "-3" },
        { TypedValue::fromInteger (0x100000005ll), "5" },  // the low 32 bits
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.value.toDebugString(), juce::String (c.expected));

    // A real address in lower-case hex without leading zeros.
    const auto text = TypedValue::fromPointer (&object).toDebugString();
    // The address differs from run to run, so the expected text is built from the same pointer.
    EXPECT_EQ (text, "p0x" + juce::String::toHexString ((juce::int64) reinterpret_cast<std::uintptr_t> (&object)));
    // Skipping three characters leaves out "p0x" and looks at the first digit itself.
    EXPECT_FALSE (text.substring (3).startsWith ("0"));
}

TEST (TypedValue, TheFirstByteTellsTheTypeAndTheLayoutIsFixed)
{
    // All 256 first bytes are tried. 1 to 13 read as an event, and any other byte comes back as
    // the id itself, even if no type is named for it.
    for (int first = 0; first < 256; ++first)
    {
        std::uint8_t bytes[16] {};
        bytes[0] = (std::uint8_t) first;
        const auto v = TypedValue::fromBytes (bytes);
        const auto expected = first >= 1 && first <= 13 ? Types::Event : (Types::ID) first;
        EXPECT_EQ (v.getType(), expected) << first;
    }

    // The id as a whole word, then the payload.
    const TypedValue f (0.5f);
    // 0.5f is 0x3f000000. The payload starts at byte 8 in little-endian order, so 0x3f lands in
    // byte 11. The zeros in bytes 1 to 7 show that the id fills the whole first word.
    const std::uint8_t floatBytes[16] = { Types::Float, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3f, 0, 0, 0, 0 };
    EXPECT_EQ (std::memcmp (f.getBytes(), floatBytes, 16), 0);

    const TypedValue d (2.0);
    double stored;
    // Copied out with memcpy, since reading the bytes through a double pointer would break the
    // aliasing rules.
    std::memcpy (&stored, d.getBytes() + 8, sizeof (stored));
    EXPECT_EQ (stored, 2.0);
    EXPECT_EQ (d.getBytes()[0], Types::Double);

    // An event is stored whole and comes back whole.
    auto e = vantor::VantorEvent (vantor::VantorEvent::Type::NoteOff, 64, 10, 3);
    e.setTimestamp (1234);
    e.setEventId (77);
    const auto asValue = TypedValue::fromEvent (e);
    EXPECT_EQ (std::memcmp (asValue.getBytes(), &e, 16), 0);
    EXPECT_EQ (asValue.toEvent(), e);

    // Copies by value.
    auto copy = asValue;
    EXPECT_EQ (copy, asValue);
    // Giving the copy a new type and payload must leave the original event as it was.
    copy = TypedValue (1.0);
    EXPECT_NE (copy, asValue);
    EXPECT_EQ (asValue.getType(), Types::Event);
}

TEST (TypedValue, Conversions)
{
    int anchor = 0;
    EXPECT_EQ (TypedValue::fromInteger (3).toDouble(), 3.0);
    EXPECT_EQ (TypedValue::fromInteger (-4000000000ll).toDouble(), -4.0e9);
    EXPECT_EQ (TypedValue (0.25f).toDouble(), 0.25);
    EXPECT_EQ (TypedValue (-1.5).toDouble(), -1.5);
    // Blocks, pointers and events have no numeric value. They give 0 and not their payload bits
    // read as a number.
    EXPECT_EQ (TypedValue::block().toDouble(), 0.0);
    EXPECT_EQ (TypedValue::fromPointer (&anchor).toDouble(), 0.0);
    EXPECT_EQ (TypedValue::fromEvent (vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, 127, 1)).toDouble(), 0.0);
    EXPECT_EQ (TypedValue().getType(), Types::Void);
    EXPECT_EQ (TypedValue().toDouble(), 0.0);

    EXPECT_EQ (TypedValue::fromInteger (-7).toInt(), -7);
    // toInt takes the low 32 bits and does not limit: 0x1ffffffff leaves 0xffffffff, which is -1.
    EXPECT_EQ (TypedValue::fromInteger (0x1ffffffffll).toInt(), -1);

    // Anything but an event gives the all-zero event.
    const vantor::VantorEvent empty;
    EXPECT_EQ (TypedValue (1.0f).toEvent(), empty);
    // The payload is all ones, so copying the bytes without checking the type would give an event
    // that is not empty.
    EXPECT_EQ (TypedValue::withPayload (Types::Void, 0xffffffffffffffffull).toEvent(), empty);

    std::uint8_t fourteen[16];
    std::memset (fourteen, 0xab, sizeof (fourteen));
    // 14 is the first id after the event range of 1 to 13. The other bytes are 0xab, so a limit
    // set one too high would let them through.
    fourteen[0] = 14;
    EXPECT_EQ (TypedValue::fromBytes (fourteen).toEvent(), empty);

    EXPECT_TRUE (TypedValue::isFloatingPoint (Types::Float));
    EXPECT_TRUE (TypedValue::isFloatingPoint (Types::Double));

    // The ids that are not floating point are tried one by one, so that a new case in the check
    // cannot take one of them in unnoticed.
    for (auto id : { Types::Void, Types::Event, Types::Integer, Types::Block, Types::Pointer, Types::Dynamic })
        EXPECT_FALSE (TypedValue::isFloatingPoint (id)) << (int) id;
}

} // namespace
} // namespace ostrin
