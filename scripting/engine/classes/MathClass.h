#pragma once

// The script object "Math": numeric functions and constants. It is an API
// class, so the parser binds Math.abs (x) and Math.PI by name when it reads
// the script, and refuses a call with the wrong number of arguments then;
// every engine registers one when it is built.
//
// Integers and doubles: "abs", "min", "max", "range" and "sign" answer an
// integer when their numeric arguments are whole numbers within the 32-bit
// range (the script's integer literals and integer arithmetic give 64-bit
// integers; those within the range count), else a double. "round" and
// "randInt" always answer an integer, the rest doubles or booleans.
//
// Untrusted numbers: a script may pass NaN, the infinities or values beyond
// any integer range. Nothing here casts such a double to an integer: where
// an integer is needed the value saturates at the 32-bit range (NaN gives 0),
// so round (1e300) is 2147483647 and randInt (0, 1e300) draws below it.
// Results that have no integer form stay doubles (abs of the smallest
// integer is 2147483648.0). wrap with a limit of 0 gives 0; the other
// functions give the IEEE results (sqrt (-1) is NaN).
//
// Random numbers: one generator for the whole process, a 48-bit linear
// congruential one (seed = seed * 25214903917 + 11 mod 2^48, output the
// seed's upper 32 bits), seeded once when first used. The seed is advanced
// with a compare-and-swap, so threads drawing at once (the audio and the
// script thread) each get a different step of the one sequence, without a
// lock.
//
// Threads: the functions run on the calling thread and keep no state but the
// generator's; they allocate nothing (the range conversions read an object's
// properties in place; a text given as "Inverted" is the exception).
// Registration happens on the compiling thread.

#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <cstdint>

namespace vantor
{

class VantorJavascriptEngine::RootObject::MathClass : public ApiClass
{
public:
    // Registers the functions and the eight constants (PI, E, SQRT2,
    // SQRT1_2, LN2, LN10, LOG2E, LOG10E).
    MathClass();
    ~MathClass() override;

    juce::Identifier getObjectName() const override;

    // The process-wide generator of "random" and "randInt". Any thread.
    struct Random
    {
        // Sets the seed (its lower 48 bits); scripts cannot seed it.
        static void setSeed (std::int64_t newSeed) noexcept;

        // The next 32-bit output.
        static std::uint32_t next() noexcept;

        // The next output times 2^-32: in [0, 1).
        static double nextDouble() noexcept;

        // min + a uniform draw in [0, max(min, max) - min): min when max is
        // not above min.
        static int nextInt (int min, int max) noexcept;
    };

    JUCE_DECLARE_NON_COPYABLE (MathClass)
};

} // namespace vantor
