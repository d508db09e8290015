/*
 * Registers a script object's numeric functions and constants, and holds the random generator that
 * two of them draw from. The constructor hands the base class one lambda per function; a lambda
 * reads its arguments, computes and writes the answer into result. Where whole numbers should stay
 * whole, asInt is tried first and the double path takes whatever it refuses. The only state that
 * changes between calls is sharedSeed, which Random::next advances for both nextDouble and
 * nextInt. No order of calls is needed: the first draw seeds the generator unless setSeed came
 * before it.
 */
#include "scripting/engine/classes/MathClass.h"

#include "nodes/core/ParameterRange.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace vantor
{

using MathClass = VantorJavascriptEngine::RootObject::MathClass;

namespace
{

const juce::Identifier mathId ("Math");

//==============================================================================
// The generator's state. No 48-bit seed has the upper bits set, so the
// all-ones value marks a generator that was never seeded.
constexpr std::uint64_t multiplier = 25214903917ull;
constexpr std::uint64_t increment = 11ull;
constexpr std::uint64_t seedMask = (std::uint64_t (1) << 48) - 1;
constexpr std::uint64_t unseeded = ~std::uint64_t (0);

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the generator must advance without a lock");

// Initialised at compile time, so a draw made while other static objects are still being built
// already sees the unseeded mark.
std::atomic<std::uint64_t> sharedSeed { unseeded };

// A seed from the clock and an address (differs between runs and
// processes); asks nothing of the system that could block.
std::uint64_t makeInitialSeed() noexcept
{
    auto s = (std::uint64_t) juce::Time::getHighResolutionTicks();
    s ^= (std::uint64_t) juce::Time::currentTimeMillis() << 21;
    s ^= (std::uint64_t) reinterpret_cast<std::uintptr_t> (&sharedSeed) * 0x9e3779b97f4a7c15ull;
    // Clearing the upper 16 bits keeps the rule that a real seed never equals the unseeded mark.
    return s & seedMask;
}

//==============================================================================
// Whether the value holds a whole number of an integer kind within the
// 32-bit range (the integer path of abs, min, max, range and sign).
bool asInt (const juce::var& v, int& result) noexcept
{
    if (v.isInt())
    {
        result = (int) v;
        return true;
    }

    if (v.isInt64())
    {
        const auto i = (juce::int64) v;

        // The range is tested before the cast because narrowing would change the value: 4294967297
        // would turn into 1. A value such as 3000000000 is refused here and goes down the caller's
        // double path.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
        {
            result = (int) i;
            return true;
        }
    }

    // Doubles are refused even when whole, so 3.0 stays a double. The result is left unwritten,
    // and callers must not read it after false.
    return false;
}

double toDouble (const juce::var& v) noexcept
{
    return ScriptValues::toDouble (v);
}

// Numbers a comparison can order: integers, doubles and booleans.
bool isComparable (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

double smoothstep (const juce::var& x, const juce::var& lower, const juce::var& upper) noexcept
{
    // Only the bounds are checked: a text or a missing bound gives 0 and is not converted to a
    // number.
    if (! isComparable (lower) || ! isComparable (upper))
        return 0.0;

    const auto lo = toDouble (lower);
    const auto hi = toDouble (upper);

    // Written as a negation so that a NaN bound ends here too, along with equal bounds, which
    // would divide by zero below, and reversed ones.
    if (! (hi > lo))
        return 0.0;

    // The position of x between the bounds, held at the ends outside them. For x = 2.5 between 0
    // and 10, t is 0.25 and the curve gives 0.0625 * 2.5 = 0.15625. A NaN x passes through both
    // clamps.
    const auto t = juce::jlimit (0.0, 1.0, (toDouble (x) - lo) / (hi - lo));
    return juce::jlimit (0.0, 1.0, t * t * (3.0 - 2.0 * t));
}

double wrap (double value, double limit) noexcept
{
    // [0, 0) holds no value: the degenerate interval's one point.
    if (limit == 0.0)
        return 0.0;

    if (value >= 0.0)
        return std::fmod (value, limit);

    // fmod keeps the sign of its first argument, so a negative value is mirrored from the limit:
    // -1 with limit 5 gives 5 - 1 = 4. The outer fmod handles exact multiples: -5 gives 5 - 0 = 5,
    // which must become 0.
    return std::fmod (limit - std::fmod (-value, limit), limit);
}

} // namespace

//==============================================================================
void MathClass::Random::setSeed (std::int64_t newSeed) noexcept
{
    // The mask also makes negative seeds usable: -1 is stored as 2^48 - 1, not as the unseeded
    // mark. Relaxed order is enough because the seed publishes no other data.
    sharedSeed.store ((std::uint64_t) newSeed & seedMask, std::memory_order_relaxed);
}

std::uint32_t MathClass::Random::next() noexcept
{
    auto current = sharedSeed.load (std::memory_order_relaxed);
    std::uint64_t advanced;

    // One step of the sequence per successful exchange: a thread that lost
    // the race retries from the seed the winner stored.
    do
    {
        // A failed exchange reloads current, so when two threads race for the first draw the loser
        // drops its own initial seed and continues from the winner's.
        const auto from = current == unseeded ? makeInitialSeed() : current;
        // The product may exceed 64 bits, but unsigned arithmetic wraps and leaves the lower 48
        // bits, the ones kept, correct. From seed 1 the new seed is 25214903928 and the output
        // 384748.
        advanced = (from * multiplier + increment) & seedMask;
    }
    while (! sharedSeed.compare_exchange_weak (current, advanced, std::memory_order_relaxed, std::memory_order_relaxed));

    // The low bits of such a generator repeat after short periods, so the lower 16 are dropped;
    // the 32 left fit the return type exactly.
    return (std::uint32_t) (advanced >> 16);
}

double MathClass::Random::nextDouble() noexcept
{
    // Both the 32-bit draw and the scaling are exact in a double, so the largest draw, 4294967295,
    // stays below 1.0 and is not rounded up to it.
    return (double) next() * (1.0 / 4294967296.0);
}

int MathClass::Random::nextInt (int min, int max) noexcept
{
    // Up to 2^32 - 1 wide: the product stays below 2^64.
    const auto length = (std::uint64_t) ((juce::int64) juce::jmax (min, max) - (juce::int64) min);
    // Scales the draw by its upper bits instead of taking a remainder: a draw of 3221225472, three
    // quarters of 2^32, with length 6 gives 4.5, cut to 4. Length 0 gives offset 0 but still uses
    // up one step of the sequence.
    const auto offset = ((std::uint64_t) next() * length) >> 32;
    return (int) ((juce::int64) min + (juce::int64) offset);
}

//==============================================================================
#define CORVANE_MATH_UNARY(name, expression)                                      \
    addFunction1 (name, [] (juce::var& result, ApiClass*, juce::var argument)     \
                  {                                                               \
                      const auto x = toDouble (argument);                         \
                      result = (expression);                                      \
                  })

MathClass::MathClass() : ApiClass (8)
{
    addFunction1 ("abs", [] (juce::var& result, ApiClass*, juce::var x)
                  {
                      // The smallest int has no positive counterpart in 32 bits, so it is negated
                      // as a double; std::abs on it would overflow.
                      if (int i; asInt (x, i))
                          result = i == std::numeric_limits<int>::min() ? juce::var (-(double) i) : juce::var (std::abs (i));
                      else
                          result = std::abs (toDouble (x));
                  });

    addFunction1 ("round", [] (juce::var& result, ApiClass*, juce::var x)
                  {
                      // A 64-bit integer takes the double path and saturates: 3000000000 gives
                      // 2147483647.
                      if (x.isInt())
                          result = x;
                      else
                          result = ScriptValues::roundToInt (toDouble (x));
                  });

    addFunction0 ("random", [] (juce::var& result, ApiClass*) { result = Random::nextDouble(); });

    addFunction2 ("randInt", [] (juce::var& result, ApiClass*, juce::var min, juce::var max)
                  { result = Random::nextInt (ScriptValues::toInt (min), ScriptValues::toInt (max)); });

    addFunction2 ("min", [] (juce::var& result, ApiClass*, juce::var a, juce::var b)
                  {
                      // The double branches must not read ia or ib, since either may be unset
                      // there. One double is enough to make the answer a double: 1 and 2.5 give
                      // 1.0. With a NaN the comparison is false and the first argument is the
                      // answer.
                      if (int ia, ib; asInt (a, ia) && asInt (b, ib))
                          result = juce::jmin (ia, ib);
                      else if (const auto da = toDouble (a), db = toDouble (b); db < da)
                          result = db;
                      else
                          result = da;
                  });

    addFunction2 ("max", [] (juce::var& result, ApiClass*, juce::var a, juce::var b)
                  {
                      if (int ia, ib; asInt (a, ia) && asInt (b, ib))
                          result = juce::jmax (ia, ib);
                      else if (const auto da = toDouble (a), db = toDouble (b); db > da)
                          result = db;
                      else
                          result = da;
                  });

    // An integer result only when the bounds are integers too: an integer
    // value clamped to bounds cut down to integers could land outside them.
    addFunction3 ("range", [] (juce::var& result, ApiClass*, juce::var value, juce::var lower, juce::var upper)
                  {
                      // The lower bound is tested first, which settles crossed bounds: with 10 as
                      // lower and 0 as upper, 5 gives 10 and 15 gives 0. A NaN value fails both
                      // double comparisons and comes back as NaN.
                      if (int v, lo, hi; asInt (value, v) && asInt (lower, lo) && asInt (upper, hi))
                          result = v < lo ? lo : (v > hi ? hi : v);
                      else if (const auto dv = toDouble (value), dl = toDouble (lower), du = toDouble (upper); dv < dl)
                          result = dl;
                      else
                          result = dv > du ? du : dv;
                  });

    addFunction1 ("sign", [] (juce::var& result, ApiClass*, juce::var x)
                  {
                      // The difference of the two tests gives 1, 0 or -1 without branching; on the
                      // double path NaN fails both tests and gives 0.0.
                      if (int i; asInt (x, i))
                          result = (i > 0) - (i < 0);
                      else if (const auto d = toDouble (x); d > 0.0)
                          result = 1.0;
                      else
                          result = d < 0.0 ? -1.0 : 0.0;
                  });

    // The macro converts the argument once and evaluates the expression on that double, so
    // integers come back as doubles too. Angles are in radians, and arguments outside a function's
    // domain, such as asin of 2, give NaN.
    CORVANE_MATH_UNARY ("toDegrees", x * 57.29577951308232);
    CORVANE_MATH_UNARY ("toRadians", x * 0.017453292519943295);
    CORVANE_MATH_UNARY ("sin", std::sin (x));
    CORVANE_MATH_UNARY ("asin", std::asin (x));
    CORVANE_MATH_UNARY ("sinh", std::sinh (x));
    CORVANE_MATH_UNARY ("asinh", std::asinh (x));
    CORVANE_MATH_UNARY ("cos", std::cos (x));
    CORVANE_MATH_UNARY ("acos", std::acos (x));
    CORVANE_MATH_UNARY ("cosh", std::cosh (x));
    CORVANE_MATH_UNARY ("acosh", std::acosh (x));
    CORVANE_MATH_UNARY ("tan", std::tan (x));
    CORVANE_MATH_UNARY ("atan", std::atan (x));
    CORVANE_MATH_UNARY ("tanh", std::tanh (x));
    CORVANE_MATH_UNARY ("atanh", std::atanh (x));
    CORVANE_MATH_UNARY ("log", std::log (x));
    CORVANE_MATH_UNARY ("log10", std::log10 (x));
    CORVANE_MATH_UNARY ("exp", std::exp (x));

    addFunction2 ("pow", [] (juce::var& result, ApiClass*, juce::var x, juce::var y)
                  { result = std::pow (toDouble (x), toDouble (y)); });

    CORVANE_MATH_UNARY ("sqr", x * x);
    CORVANE_MATH_UNARY ("sqrt", std::sqrt (x));
    CORVANE_MATH_UNARY ("ceil", std::ceil (x));
    CORVANE_MATH_UNARY ("floor", std::floor (x));

    // The result takes the sign of x, unlike "wrap": -1 with 5 gives -1 here and 4 there.
    addFunction2 ("fmod", [] (juce::var& result, ApiClass*, juce::var x, juce::var y)
                  { result = std::fmod (toDouble (x), toDouble (y)); });

    addFunction3 ("smoothstep", [] (juce::var& result, ApiClass*, juce::var x, juce::var lower, juce::var upper)
                  { result = smoothstep (x, lower, upper); });

    addFunction2 ("wrap", [] (juce::var& result, ApiClass*, juce::var value, juce::var limit)
                  { result = wrap (toDouble (value), toDouble (limit)); });

    // The range is built from the script value at each call, so a changed property counts from the
    // next call on.
    addFunction2 ("from0To1", [] (juce::var& result, ApiClass*, juce::var normalised, juce::var range)
                  { result = nodalis::ParameterRange::fromScriptValue (range).convertFrom0to1 (toDouble (normalised), true); });

    addFunction2 ("to0To1", [] (juce::var& result, ApiClass*, juce::var value, juce::var range)
                  { result = nodalis::ParameterRange::fromScriptValue (range).convertTo0to1 (toDouble (value), true); });

    addFunction3 ("skew", [] (juce::var& result, ApiClass*, juce::var start, juce::var end, juce::var centre)
                  {
                      const auto s = toDouble (start);
                      // Solves p^skew = 0.5, where p is the centre's relative position: start 0,
                      // end 100 and centre 25 give p = 0.25 and a skew of 0.5. A centre halfway
                      // gives 1. With start below end, a centre below start gives NaN.
                      result = std::log (0.5) / std::log ((toDouble (centre) - s) / (toDouble (end) - s));
                  });

    addFunction1 ("isinf", [] (juce::var& result, ApiClass*, juce::var x) { result = std::isinf (toDouble (x)); });
    addFunction1 ("isnan", [] (juce::var& result, ApiClass*, juce::var x) { result = std::isnan (toDouble (x)); });

    // Zero, subnormal numbers, the infinities and NaN give 0.
    CORVANE_MATH_UNARY ("sanitize", std::isnormal (x) ? x : 0.0);

    const auto e = std::exp (1.0);

    addConstant ("PI", 3.141592653589793);
    addConstant ("E", e);
    addConstant ("SQRT2", std::sqrt (2.0));
    addConstant ("SQRT1_2", std::sqrt (0.5));
    addConstant ("LN2", std::log (2.0));
    addConstant ("LN10", std::log (10.0));
    addConstant ("LOG2E", std::log2 (e));
    addConstant ("LOG10E", std::log10 (e));
}

#undef CORVANE_MATH_UNARY

MathClass::~MathClass() = default;

juce::Identifier MathClass::getObjectName() const
{
    return mathId;
}

} // namespace vantor
