// parseInt and parseFloat as scripts call them (directly and through the
// "Integer" object), with the kind of number each gives: a double is cut to
// a 32-bit integer, everything else is read as text into a 64-bit one.

#include "scripting/engine/nodes/ScriptValues.h"
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{

namespace
{

TEST (NumberParsing, ScriptsReadNumbersWithTheirKind)
{
    VantorJavascriptEngine engine (nullptr, nullptr);

    const struct
    {
        const char* code;
        juce::var expected;
    } cases[] = {
        // Hexadecimal after "0x": hex digits in order, anything else skipped.
        { "parseInt(\"0x1F\")", i64 (31) },
        { "parseInt(\"0x1f\")", i64 (31) },
        { "parseInt(\"0x1G2\")", i64 (18) },
        { "parseInt(\"0x\")", i64 (0) },
        { "parseInt(\"0xffffffffffffffff\")", i64 (-1) },                                     // wraps in 64 bits
        { "parseInt(\"0x8000000000000000\")", i64 (std::numeric_limits<juce::int64>::min()) },
        // Octal for any other leading "0" ("0X" among them).
        { "parseInt(\"0X1F\")", i64 (1) },
        { "parseInt(\"010\")", i64 (8) },
        { "parseInt(\"019\")", i64 (1) },
        { "parseInt(\"0\")", i64 (0) },
        { "parseInt(\"0777777777777777777777\")", i64 (std::numeric_limits<juce::int64>::max()) }, // the low 63 bits
        // Decimal otherwise.
        { "parseInt(\"-0x10\")", i64 (0) },
        { "parseInt(\"42abc\")", i64 (42) },
        { "parseInt(\"+7\")", i64 (7) },
        { "Integer.parseInt(\" +12abc\")", i64 (12) },
        { "parseInt(\"+-3\")", i64 (0) },
        { "parseInt(\"abc\")", i64 (0) },
        { "parseInt(\"\")", i64 (0) },
        { "parseInt(\"  17  \")", i64 (17) },
        { "parseInt(\"  010  \")", i64 (8) },
        { "parseInt(\"-25.7\")", i64 (-25) },
        { "parseInt(\"99999999999\")", i64 (99999999999) },
        { "parseInt(\"-9223372036854775808\")", i64 (std::numeric_limits<juce::int64>::min()) },
        { "parseInt()", i64 (0) },
        // Integers and booleans take the text path; doubles are cut.
        { "parseInt(12)", i64 (12) },
        { "parseInt(true)", i64 (1) },
        { "parseInt(3.9)", 3 },
        { "parseInt(-3.9)", -3 },
        { "parseInt(1e300)", std::numeric_limits<int>::max() },
        { "parseInt(-1e300)", std::numeric_limits<int>::min() },
        { "Integer.parseInt(\"0x1F\")", i64 (31) },

        { "parseFloat(\"3.5kg\")", 3.5 },
        { "parseFloat(\"abc\")", 0.0 },
        { "parseFloat(\"  -2.5e3x\")", -2500.0 },
        { "parseFloat(\"\")", 0.0 },
        { "parseFloat(7)", 7.0 },
        { "parseFloat(2.25)", 2.25 },
        { "parseFloat()", 0.0 },
        { "Integer.parseFloat(\"1.5\")", 1.5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeValue (engine.evaluate (c.code)), describeValue (c.expected)) << c.code;
}

TEST (NumberParsing, DoublesThatNoIntegerHoldsSaturate)
{
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (describeValue (ScriptValues::parseIntValue (std::nan (""))), "int 0");
    EXPECT_EQ (describeValue (ScriptValues::parseIntValue (inf)), describeValue (std::numeric_limits<int>::max()));
    EXPECT_EQ (describeValue (ScriptValues::parseIntValue (-inf)), describeValue (std::numeric_limits<int>::min()));
}

} // namespace

} // namespace vantor::test
