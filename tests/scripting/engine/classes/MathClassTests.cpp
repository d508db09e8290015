// The script object "Math", driven by script text through an engine: results
// with their kinds (integer, double, boolean), the bindings the parser makes,
// the range conversions, untrusted numbers and the shared random generator.

#include "scripting/engine/classes/MathClass.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace vantor;
using RootObject = VantorJavascriptEngine::RootObject;
using MathClass = RootObject::MathClass;

namespace
{

// integer means a 32-bit var; a 64-bit one fails. notANumber is a double too, but has a kind of
// its own because NaN equals nothing, itself included, and no expected value could match it.
enum class Kind { integer, number, boolean, notANumber };

struct Case
{
    const char* code;
    Kind kind;
    double value = 0.0;
};

struct Scripts
{
    // The engine is shared by all evaluations of a test, so variables a script defines stay
    // readable in later ones.
    juce::var evaluate (const juce::String& code) { return engine.evaluate (code); }

    // Compiles the code as a script's initialisation code; the error text, or
    // empty when it compiled and ran.
    juce::String compileError (const juce::String& code)
    {
        // A new engine each time, so an earlier or failed function f cannot influence the next
        // text.
        VantorJavascriptEngine fresh (nullptr, nullptr);
        const auto r = fresh.executeCode (code, true);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    VantorJavascriptEngine engine { nullptr, nullptr };
};

// A failed ASSERT leaves only this function, so the caller's loop goes on to the next case. The
// kind is asserted before the value because a var converts silently: an integer 2 would pass for
// 2.0.
void expectResult (const juce::var& v, const Case& c)
{
    SCOPED_TRACE (c.code);

    switch (c.kind)
    {
        case Kind::integer:
            ASSERT_TRUE (v.isInt()) << v.toString();
            EXPECT_EQ ((int) v, (int) c.value);
            break;
        case Kind::number:
            ASSERT_TRUE (v.isDouble()) << v.toString();

            // Infinity minus infinity is NaN, so EXPECT_NEAR would fail for equal infinities. The
            // tolerance is relative: about 1e-11 for 1024, and 0 for an expected 0, which must be
            // met exactly.
            if (std::isinf (c.value))
                EXPECT_EQ ((double) v, c.value);
            else
                EXPECT_NEAR ((double) v, c.value, std::abs (c.value) * 1e-14);

            break;
        case Kind::boolean:
            ASSERT_TRUE (v.isBool()) << v.toString();
            EXPECT_EQ ((bool) v, c.value != 0.0);
            break;
        case Kind::notANumber:
            ASSERT_TRUE (v.isDouble()) << v.toString();
            EXPECT_TRUE (std::isnan ((double) v));
            break;
    }
}

constexpr double intMax = std::numeric_limits<int>::max();
constexpr double intMin = std::numeric_limits<int>::min();

} // namespace

//==============================================================================
TEST (MathClass, ResultsKeepIntegersOnlyWhereTheArgumentsAreIntegers)
{
    // min and max give a double as soon as one argument is a double, even if the integer is
    // chosen: min(2, 3.5) is 2.0. wrap brings a negative remainder up by the limit: -2.5 in 1
    // leaves -0.5, then 0.5, while fmod keeps the sign. smoothstep(2.5, 0, 10) has t = 0.25 and t
    // * t * (3 - 2 * t) = 0.15625. skew(0, 100, 10) is log(0.5) / log(0.1) = 0.30103. sanitize
    // turns 1e-310, below the smallest normal double, into 0.
    const Case cases[] = {
        // Rounding: halves go to the even neighbour; an integer stays as it is.
        { "Math.round(2.5)", Kind::integer, 2 },
        { "Math.round(3.5)", Kind::integer, 4 },
        { "Math.round(-2.5)", Kind::integer, -2 },
        { "Math.round(2.51)", Kind::integer, 3 },
        { "Math.round(7)", Kind::integer, 7 },
        { "Math.round(true)", Kind::integer, 1 },
        { "Math.round(\"3.5\")", Kind::integer, 4 },

        { "Math.abs(-3)", Kind::integer, 3 },
        { "Math.abs(-3.5)", Kind::number, 3.5 },
        { "Math.abs(-5000000000)", Kind::number, 5e9 },

        { "Math.min(2, 3.5)", Kind::number, 2.0 },
        { "Math.min(2, 3)", Kind::integer, 2 },
        { "Math.min(-4, 3)", Kind::integer, -4 },
        { "Math.max(2, 3)", Kind::integer, 3 },
        { "Math.max(3, 2.5)", Kind::number, 3.0 },
        { "Math.max(2.5, 3)", Kind::number, 3.0 },

        { "Math.range(15, 0, 10)", Kind::integer, 10 },
        { "Math.range(-2, 0, 10)", Kind::integer, 0 },
        { "Math.range(5, 0, 10)", Kind::integer, 5 },
        { "Math.range(5.5, 0, 10)", Kind::number, 5.5 },
        { "Math.range(11.5, 0, 10)", Kind::number, 10.0 },
        // The lower bound is tested first.
        { "Math.range(5, 8, 2)", Kind::integer, 8 },
        // An integer below a fractional bound is clamped to that bound.
        { "Math.range(0, 0.5, 1)", Kind::number, 0.5 },

        { "Math.sign(-4)", Kind::integer, -1 },
        { "Math.sign(0)", Kind::integer, 0 },
        { "Math.sign(9)", Kind::integer, 1 },
        { "Math.sign(2.5)", Kind::number, 1.0 },
        { "Math.sign(-0.25)", Kind::number, -1.0 },

        { "Math.wrap(-1, 10)", Kind::number, 9 },
        { "Math.wrap(-10, 10)", Kind::number, 0 },
        { "Math.wrap(12, 10)", Kind::number, 2 },
        { "Math.wrap(-2.5, 1)", Kind::number, 0.5 },

        { "Math.sanitize(1e-310)", Kind::number, 0.0 },
        { "Math.sanitize(1.5)", Kind::number, 1.5 },
        { "Math.sanitize(-2e-300)", Kind::number, -2e-300 },

        { "Math.smoothstep(5, 10, 0)", Kind::number, 0.0 },
        { "Math.smoothstep(5, 0, 0)", Kind::number, 0.0 },
        { "Math.smoothstep(5, 0, 10)", Kind::number, 0.5 },
        { "Math.smoothstep(2.5, 0, 10)", Kind::number, 0.15625 },
        { "Math.smoothstep(-4, 0, 10)", Kind::number, 0.0 },
        { "Math.smoothstep(40, 0, 10)", Kind::number, 1.0 },
        { "Math.smoothstep(5, \"0\", 10)", Kind::number, 0.0 },

        { "Math.toDegrees(Math.PI)", Kind::number, 180.0 },
        { "Math.toRadians(90)", Kind::number, 1.5707963267948966 },
        { "Math.pow(2, 10)", Kind::number, 1024.0 },
        { "Math.sqr(-3)", Kind::number, 9.0 },
        { "Math.ceil(1.2)", Kind::number, 2.0 },
        { "Math.floor(-1.2)", Kind::number, -2.0 },
        { "Math.fmod(-7, 3)", Kind::number, -1.0 },
        { "Math.skew(0, 100, 10)", Kind::number, 0.3010299956639812 },
        { "Math.isinf(1e308 * 10)", Kind::boolean, 1 },
        { "Math.isinf(1e308)", Kind::boolean, 0 },
        { "Math.isnan(Math.sqrt(-1))", Kind::boolean, 1 },
        { "Math.isnan(1)", Kind::boolean, 0 },
    };

    Scripts s;

    for (const auto& c : cases)
        expectResult (s.evaluate (c.code), c);
}

// The expected values differ by far more than the tolerance, so two swapped names would be
// noticed. The argument is 0.5, except for acosh, which needs at least 1, and for the negative
// root.
TEST (MathClass, EachFunctionNameReachesItsOwnFunction)
{
    // One argument where the functions of a family differ.
    const Case cases[] = {
        { "Math.sin(0.5)", Kind::number, 0.479425538604203 },
        { "Math.asin(0.5)", Kind::number, 0.5235987755982989 },
        { "Math.sinh(0.5)", Kind::number, 0.5210953054937474 },
        { "Math.asinh(0.5)", Kind::number, 0.48121182505960347 },
        { "Math.cos(0.5)", Kind::number, 0.8775825618903728 },
        { "Math.acos(0.5)", Kind::number, 1.0471975511965979 },
        { "Math.cosh(0.5)", Kind::number, 1.1276259652063807 },
        { "Math.acosh(1.5)", Kind::number, 0.9624236501192069 },
        { "Math.tan(0.5)", Kind::number, 0.5463024898437905 },
        { "Math.atan(0.5)", Kind::number, 0.4636476090008061 },
        { "Math.tanh(0.5)", Kind::number, 0.46211715726000974 },
        { "Math.atanh(0.5)", Kind::number, 0.5493061443340548 },
        { "Math.log(0.5)", Kind::number, -0.6931471805599453 },
        { "Math.log10(0.5)", Kind::number, -0.3010299956639812 },
        { "Math.exp(0.5)", Kind::number, 1.6487212707001282 },
        { "Math.sqrt(0.5)", Kind::number, 0.7071067811865476 },
        { "Math.sqrt(-1)", Kind::notANumber },
    };

    Scripts s;

    for (const auto& c : cases)
        expectResult (s.evaluate (c.code), c);
}

TEST (MathClass, ConstantsAndCallsAreBoundWhenTheScriptIsRead)
{
    // Several constants are close relatives: LOG2E is 1 / LN2 and LOG10E is 1 / LN10, so a
    // mixed-up pair gives a clearly different value.
    const Case constants[] = {
        { "Math.PI", Kind::number, 3.141592653589793 },
        { "Math.E", Kind::number, 2.718281828459045 },
        { "Math.SQRT2", Kind::number, 1.4142135623730951 },
        { "Math.SQRT1_2", Kind::number, 0.7071067811865476 },
        { "Math.LN2", Kind::number, 0.6931471805599453 },
        { "Math.LN10", Kind::number, 2.302585092994046 },
        { "Math.LOG2E", Kind::number, 1.4426950408889634 },
        { "Math.LOG10E", Kind::number, 0.4342944819032518 },
    };

    Scripts s;

    for (const auto& c : constants)
        expectResult (s.evaluate (c.code), c);

    // Inside a function that never runs: only reading the text can find these.
    EXPECT_TRUE (s.compileError ("function f() { return Math.PI * Math.abs(-1); }").isEmpty());
    // PIE begins with the existing name PI, so the whole name has to match. A missing function, in
    // the next check, gives the same message as a missing constant.
    EXPECT_TRUE (s.compileError ("function f() { return Math.PIE; }").contains ("Function / constant not found: Math.PIE"));
    EXPECT_TRUE (s.compileError ("function f() { return Math.nope(1); }").contains ("Function / constant not found: Math.nope"));

    // A name of the root is not a Math member.
    EXPECT_FALSE (s.compileError ("function f() { return Math.parseInt(\"1\"); }").isEmpty());
}

TEST (MathClass, EveryFunctionTakesExactlyItsNumberOfArguments)
{
    const std::pair<int, std::vector<const char*>> arities[] = {
        { 0, { "random" } },
        { 1, { "abs", "round", "sign", "toDegrees", "toRadians", "sin", "asin", "sinh", "asinh", "cos", "acos",
               "cosh", "acosh", "tan", "atan", "tanh", "atanh", "log", "log10", "exp", "sqr", "sqrt", "ceil",
               "floor", "isinf", "isnan", "sanitize" } },
        { 2, { "randInt", "min", "max", "pow", "fmod", "wrap", "from0To1", "to0To1" } },
        { 3, { "range", "smoothstep", "skew" } },
    };

    // For "min" and 2 this gives function f() { return Math.min(1, 2); }. f is never called, so
    // only reading the text can raise the error and the argument values do not matter.
    auto callWith = [] (const char* name, int numArgs)
    {
        juce::StringArray args;

        for (int i = 0; i < numArgs; ++i)
            args.add (juce::String (i + 1));

        return juce::String ("function f() { return Math.") + name + "(" + args.joinIntoString (", ") + "); }";
    };

    Scripts s;

    for (const auto& [arity, names] : arities)
    {
        for (const auto* name : names)
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (s.compileError (callWith (name, arity)), juce::String());
            // One argument too many and one too few are refused with different messages, so each
            // is checked for its own.
            EXPECT_TRUE (s.compileError (callWith (name, arity + 1)).contains ("Too many arguments in API call Math."));

            if (arity > 0)
            {
                EXPECT_TRUE (s.compileError (callWith (name, arity - 1)).contains ("argument number mismatch"));
            }
        }
    }
}

//==============================================================================
TEST (MathClass, RangesConvertByTheObjectTheScriptPasses)
{
    // With middlePosition 10 the skew is log(0.5) / log(0.1) = 0.30103, so 0.5 maps to 10 and 10
    // back to 0.5. A skew of 2 takes the root in from0To1 and the square in to0To1: 30 in 20..40
    // is 0.5, squared 0.25. An inverted range uses 1 - 0.25 = 0.75 in both directions. A step
    // takes the value down to a multiple counted from the start: 37 becomes 30, and 30 in steps of
    // 4 from 20 becomes 28.
    const Case cases[] = {
        { "Math.from0To1(0.5, {min: 0, max: 100, middlePosition: 10})", Kind::number, 10.0 },
        { "Math.to0To1(10, {min: 0, max: 100, middlePosition: 10})", Kind::number, 0.5 },
        { "Math.from0To1(0.25, {Inverted: true, MinValue: 0, MaxValue: 1})", Kind::number, 0.75 },
        { "Math.to0To1(0.25, {Inverted: true, MinValue: 0, MaxValue: 1})", Kind::number, 0.75 },
        // A step size of a script range is not limited to 1 as stored ones are.
        { "Math.from0To1(0.37, {min: 0, max: 100, stepSize: 10})", Kind::number, 30.0 },
        { "Math.from0To1(0.5, {MinValue: 0, MaxValue: 10, SkewFactor: 2})", Kind::number, 10.0 * std::sqrt (0.5) },
        { "Math.from0To1(0.5, {Start: 20, End: 40, StepSize: 4})", Kind::number, 28.0 },
        { "Math.to0To1(30, {Start: 20, End: 40, Skew: 2})", Kind::number, 0.25 },
        // No conversion clamps.
        { "Math.from0To1(1.5, {min: 0, max: 10})", Kind::number, 15.0 },
        { "Math.to0To1(-5, {min: 0, max: 10})", Kind::number, -0.5 },
        // Anything that describes no range converts through 0..1.
        { "Math.from0To1(0.3, 7)", Kind::number, 0.3 },
        { "Math.from0To1(0.3, {})", Kind::number, 0.3 },
        { "Math.to0To1(0.3, [0, 100])", Kind::number, 0.3 },
        // A range without span: its start, position 0.
        { "Math.from0To1(0.5, {min: 4, max: 4})", Kind::number, 4.0 },
        { "Math.to0To1(9, {min: 4, max: 4})", Kind::number, 0.0 },
    };

    Scripts s;

    for (const auto& c : cases)
        expectResult (s.evaluate (c.code), c);
}

// Integer results saturate: 1e300 gives the largest int, and NaN gives 0. 4294967301 is 2^32 + 5,
// so keeping only the low 32 bits would give 5 instead. The magnitude of -2147483648 does not fit
// an int, so abs answers a double. randInt converts its bounds the same way: NaN and 1 become 0
// and 1, which leaves only 0 to draw. min and max pass over a NaN argument, whereas range and wrap
// hand a NaN value on.
TEST (MathClass, UntrustedNumbersGiveDefinedResults)
{
    // Scripts compute NaN, infinities and numbers far beyond any integer:
    // none of them reaches an integer conversion unchecked.
    const Case cases[] = {
        { "Math.round(1e300)", Kind::integer, intMax },
        { "Math.round(-1e300)", Kind::integer, intMin },
        { "Math.round(1e308 * 10)", Kind::integer, intMax },
        { "Math.round(Math.sqrt(-1))", Kind::integer, 0 },
        { "Math.round(4294967301.0)", Kind::integer, intMax },
        { "Math.abs(-2147483648)", Kind::number, 2147483648.0 },
        { "Math.abs(-1e308 * 10)", Kind::number, std::numeric_limits<double>::infinity() },
        { "Math.randInt(Math.sqrt(-1), 1)", Kind::integer, 0 },
        { "Math.randInt(1e300, -1e300)", Kind::integer, intMax },
        { "Math.randInt(-1e300, -1e300)", Kind::integer, intMin },
        { "Math.wrap(5, 0)", Kind::number, 0.0 },
        { "Math.wrap(-5, 0)", Kind::number, 0.0 },
        { "Math.wrap(Math.sqrt(-1), 4)", Kind::notANumber },
        { "Math.sign(Math.sqrt(-1))", Kind::number, 0.0 },
        { "Math.sanitize(1e308 * 10)", Kind::number, 0.0 },
        { "Math.sanitize(Math.sqrt(-1))", Kind::number, 0.0 },
        { "Math.min(1, Math.sqrt(-1))", Kind::number, 1.0 },
        { "Math.max(1, Math.sqrt(-1))", Kind::number, 1.0 },
        { "Math.range(Math.sqrt(-1), 0, 1)", Kind::notANumber },
        { "Math.smoothstep(1, 0, 1e308 * 10)", Kind::number, 0.0 },
        { "Math.smoothstep(0.5, Math.sqrt(-1), 1)", Kind::number, 0.0 },
        { "Math.from0To1(0.5, {min: 0, max: 1e308 * 10})", Kind::number, 0.5 },
        { "Math.from0To1(0.5, {min: -1e308, max: 1e308})", Kind::number, 0.0 },
        // A skew of 0 would give 0 / 0 at the end of the range.
        { "Math.from0To1(1, {MinValue: 0, MaxValue: 1, SkewFactor: 0})", Kind::number, 1.0 },
        { "Math.from0To1(0.5, {min: 0, max: 10, middlePosition: 50})", Kind::number, 5.0 },
        { "Math.from0To1(-1, {MinValue: 0, MaxValue: 10, SkewFactor: 2})", Kind::number, 0.0 },
    };

    Scripts s;

    // Among the ranges, one with an infinite bound is read as 0..1, but -1e308 to 1e308 gives its
    // middle, 0, although its span exceeds a double. A middlePosition of 50 outside 0..10 is
    // ignored, which leaves the linear 5. With a skew of 2, the position -1 would need the root of
    // a negative number and gives the start instead.
    for (const auto& c : cases)
        expectResult (s.evaluate (c.code), c);

    // Bounds beyond the integer range draw within it.
    for (const auto* code : { "Math.randInt(5, 1e300)", "Math.randInt(-1e300, 1e300)" })
    {
        SCOPED_TRACE (code);
        const auto v = s.evaluate (code);
        ASSERT_TRUE (v.isInt());
        // The upper bound is exclusive: 1e300 becomes the largest int, which itself is never
        // drawn.
        EXPECT_LT ((int) v, std::numeric_limits<int>::max());
    }

    EXPECT_GE ((int) s.evaluate ("Math.randInt(5, 1e300)"), 5);

    // A result that is not a number, met with texts: JUCE writes such a
    // double through an undefined conversion to int, so it never gets it.
    const struct
    {
        const char* code;
        juce::var expected;
    } withTexts[] = {
        { "\"v = \" + Math.sqrt(-1)", "v = nan" },
        { "Math.log(-1) + \"!\"", "nan!" },
        { "Math.acos(2) == \"nan\"", true },
        { "\"a\".concat(Math.sqrt(-1), 1)", "anan1" },
        { "\"nan\".indexOf(Math.sqrt(-1))", 0 },
        { "[Math.sqrt(-1), \"b\"].join(Math.sqrt(-1))", "nannanb" },
        { "[\"b\", Math.sqrt(-1), \"a\"].sortNatural().join(\",\")", "a,b,nan" },
        { "[Math.sqrt(-1)].indexOf(\"nan\")", 0 },
        { "[Math.sqrt(-1)].indexOf(\"x\")", -1 },
        { "[Math.sqrt(-1)].contains(Math.sqrt(-1))", false },
        { "[[\"x\"]].indexOf([Math.sqrt(-1)])", -1 },
        { "[[Math.sqrt(-1)]].contains([\"nan\"])", true },
        { "charToInt(Math.sqrt(-1))", (int) 'n' },
    };

    // As a separator NaN gives "nan" + "nan" + "b". Against a text it is compared as text and
    // found at index 0; against another NaN it is compared as a number and is never equal, so
    // contains answers false.
    for (const auto& c : withTexts)
    {
        const auto v = s.evaluate (c.code);
        // == on vars converts between kinds, so 1 would equal true; the kind is tested as well.
        EXPECT_TRUE (v.hasSameTypeAs (c.expected) && v == c.expected) << c.code << " gave " << v.toString();
    }

    // As a property name, and in the hover text of a variable.
    ASSERT_TRUE (s.engine.executeCode ("var o = {};\no[Math.sqrt(-1)] = 5;\nvar x = Math.sqrt(-1);").wasOk());
    EXPECT_EQ ((int) s.evaluate ("o.nan"), 5);
    EXPECT_EQ (s.engine.getHoverString ("x"), "x: nan");
}

//==============================================================================
TEST (MathClass, RandomNumbersFollowTheSharedSequence)
{
    // Outputs of the 48-bit rule, as other implementations of it give them for
    // this seed.
    MathClass::Random::setSeed (0x5DEECE66D);
    // setSeed takes the seed as the state itself. Each step then computes state * 25214903917 + 11
    // in 48 bits and answers the upper 32, which are read as signed here.
    EXPECT_EQ ((std::int32_t) MathClass::Random::next(), -1155484576);
    EXPECT_EQ ((std::int32_t) MathClass::Random::next(), -723955400);

    Scripts s;

    // The third output, scaled into [0, 1) and into a range.
    MathClass::Random::setSeed (0x5DEECE66D);
    MathClass::Random::next();
    MathClass::Random::next();
    // A 32-bit integer divided by 2^32 is exact in a double, so plain equality holds.
    EXPECT_EQ ((double) s.evaluate ("Math.random()"), 1033096058.0 / 4294967296.0);
    // The fourth output is 2604232894 unsigned. Times the span 10 and shifted down by 32 bits it
    // gives 6, so the result is 16; the shift keeps the offset below the span and 20 is never
    // reached.
    EXPECT_EQ ((int) s.evaluate ("Math.randInt(10, 20)"), 10 + (int) (((std::uint64_t) (std::uint32_t) -1690734402 * 10u) >> 32));

    // A range that is empty or reversed answers its first bound.
    const Case fixed[] = {
        { "Math.randInt(5, 5)", Kind::integer, 5 },
        { "Math.randInt(5, 2)", Kind::integer, 5 },
        { "Math.randInt(-3, -3)", Kind::integer, -3 },
    };

    for (const auto& c : fixed)
        expectResult (s.evaluate (c.code), c);

    bool seen[2] = {};

    for (int i = 0; i < 200; ++i)
    {
        const auto v = s.evaluate ("Math.randInt(0, 2)");
        ASSERT_TRUE (v.isInt());
        // Asserted before v is used as an index, since a value outside 0 and 1 would write past
        // the array.
        ASSERT_TRUE ((int) v == 0 || (int) v == 1) << (int) v;
        seen[(int) v] = true;

        const auto r = (double) s.evaluate ("Math.random()");
        ASSERT_GE (r, 0.0);
        ASSERT_LT (r, 1.0);
    }

    // The seed set above fixes the sequence, so this does not depend on luck.
    EXPECT_TRUE (seen[0] && seen[1]);

    // The widest range: the full 32 bits of an output.
    MathClass::Random::setSeed (0x5DEECE66D);
    // The span from the smallest to the largest int is 2^32 - 1, too large for an int, hence the
    // 64-bit arithmetic. The offset is 3139482719, one less than the unsigned output, and the
    // result 991999071.
    const auto offset = ((std::uint64_t) (std::uint32_t) -1155484576 * 0xffffffffull) >> 32;
    EXPECT_EQ (MathClass::Random::nextInt (std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
               (int) ((std::int64_t) std::numeric_limits<int>::min() + (std::int64_t) offset));
}

//==============================================================================
TEST (MathRandomThreads, TwoThreadsDrawingAtOnceGetTheSequenceOnceBetweenThem)
{
    constexpr int drawsPerThread = 1000000;
    constexpr std::int64_t seed = 123456789;

    // The sequence drawn alone, by the rule.
    std::vector<std::uint32_t> expected;
    expected.reserve (2 * drawsPerThread);

    for (std::uint64_t s = (std::uint64_t) seed; expected.size() < 2 * drawsPerThread;)
    {
        // The product may exceed 64 bits, but unsigned overflow keeps the low bits exact and only
        // 48 are used. The output is their upper 32.
        s = (s * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        expected.push_back ((std::uint32_t) (s >> 16));
    }

    MathClass::Random::setSeed (seed);

    // One thread draws through the generator, the other through the script
    // function "random" (its double times 2^32 is the output).
    MathClass math;
    int index = -1, numArgs = -1;
    ASSERT_TRUE (math.getIndexAndNumArgsForFunction ("random", index, numArgs));

    // Sized in advance and written by one thread each, so the generator is what the threads
    // compete for.
    std::vector<std::uint32_t> first (drawsPerThread), second (drawsPerThread);
    std::atomic<int> ready { 0 };

    auto waitForBoth = [&ready]
    {
        // Each thread reports first and then waits for the other, so that both begin drawing at
        // about the same time.
        ready.fetch_add (1);
        test::waitFor ([&ready] { return ready.load() >= 2; });
    };

    std::thread a ([&]
                   {
                       waitForBoth();

                       for (auto& v : first)
                           v = MathClass::Random::next();
                   });

    std::thread b ([&]
                   {
                       waitForBoth();

                       for (auto& v : second)
                           v = (std::uint32_t) ((double) math.callFunction (index, nullptr, 0) * 4294967296.0);
                   });

    a.join();
    b.join();

    std::vector<std::uint32_t> drawn (first);
    drawn.insert (drawn.end(), second.begin(), second.end());
    // How the draws fall to the threads differs from run to run, so both lists are sorted before
    // the comparison. Two threads reading the same state would leave one value too many and
    // another missing.
    std::sort (drawn.begin(), drawn.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_TRUE (drawn == expected);
}
