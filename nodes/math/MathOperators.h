#pragma once

// The "math" node library: 21 stateless operators, each one node type
// OpNode<Op, NV> that applies one per-sample operation to every channel,
// with one parameter "Value" (0 ... 1, the scalar operand where the
// operation has one; present but unused otherwise).
//
//   id          per sample s (V = the rendered voice's "Value")   default
//   add         s + V                                               0
//   sub         s - V                                               0
//   mul         s x V                                               1
//   div         s x (1 / V) when V > 0, else silence                1
//   tanh        tanh (V x s)                                        1
//   fmod        fmod (s, V) (sign of s); V = 0 leaves the signal    1
//   clip        s limited to -V ... V                               1
//   square      s x s                                               1
//   sqrt        sqrt (s) (0 at and below 0)                         1
//   pow         pow (s, V) (0 where it is no finite number)         1
//   intensity   (1 - V) + V x s                                     0
//   fill1       1                                                   0
//   clear       0                                                   0
//   sin         sin (s)                                             2
//   pi          s x V x pi                                          2
//   sig2mod     0.5 s + 0.5                                         0
//   mod2sig     2 s - 1                                             0
//   rect        1 when s >= 0.5, else 0                             0
//   mod_inv     1 - s                                               0
//   inv         -s                                                  0
//   abs         |s| (frames: s x (1 when s > 0, else -1), so 0 -> -0)  0
//
// The first eleven exist for 256 voices (one operand per voice) and for 1
// voice; the other ten only for 1 voice (polyphonic networks fall back to
// it). The defaults of "sin" and "pi" lie outside the range and are
// declared so. All arithmetic is single precision; blocks and frames give
// the same result per sample (abs of 0 aside). A "Value" that is no finite
// number is ignored.
//
// Threads: "Value" on any thread, also while the audio thread renders (the
// rendered voice's operand on the audio thread during its rendering, every
// operand elsewhere: PerVoiceData; the operands are RelaxedValues); construction and prepare where the network is built and
// prepared; blocks and frames on the audio thread, no allocation, no lock.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"

#include <cmath>
#include <limits>

namespace nodalis
{
namespace math
{

namespace Operations
{

#define CORVANE_MATH_OP(name, text, def)                               \
    static const char* getId() { return #name; }                      \
    static juce::String getDescription() { return text; }             \
    static constexpr float defaultValue = def;

// Loops over the samples of every channel.
template <typename F>
void forEachSample (ProcessData& d, F&& f) noexcept
{
    for (int c = 0; c < d.numChannels; ++c)
    {
        auto* x = d.channels[c];

        for (int i = 0; i < d.numSamples; ++i)
            x[i] = f (x[i]);
    }
}

template <typename F>
void forEachChannel (ProcessData& d, F&& f) noexcept
{
    for (int c = 0; c < d.numChannels; ++c)
        f (d.channels[c], d.numSamples);
}

using FVO = juce::FloatVectorOperations;

struct add
{
    CORVANE_MATH_OP (add, "Adds a scalar value to the signal", 0.0f)
    static void op (ProcessData& d, float v) noexcept { forEachChannel (d, [v] (float* x, int n) { FVO::add (x, v, n); }); }
    static float frame (float s, float v) noexcept { return s + v; }
};

struct sub
{
    CORVANE_MATH_OP (sub, "Subtracts a scalar value from the signal", 0.0f)
    static void op (ProcessData& d, float v) noexcept { forEachChannel (d, [v] (float* x, int n) { FVO::add (x, -v, n); }); }
    static float frame (float s, float v) noexcept { return s - v; }
};

struct mul
{
    CORVANE_MATH_OP (mul, "Multiplies the signal with a scalar value", 1.0f)
    static void op (ProcessData& d, float v) noexcept { forEachChannel (d, [v] (float* x, int n) { FVO::multiply (x, v, n); }); }
    static float frame (float s, float v) noexcept { return s * v; }
};

struct div
{
    CORVANE_MATH_OP (div, "Divides the signal by scalar value != 0.0", 1.0f)
    static float factor (float v) noexcept { return v > 0.0f ? 1.0f / v : 0.0f; }
    static void op (ProcessData& d, float v) noexcept
    {
        const auto f = factor (v);
        forEachChannel (d, [f] (float* x, int n) { FVO::multiply (x, f, n); });
    }
    static float frame (float s, float v) noexcept { return s * factor (v); }
};

struct tanh
{
    CORVANE_MATH_OP (tanh, "Applies the tanh function on the signal.", 1.0f)
    static float frame (float s, float v) noexcept { return std::tanh (v * s); }
    static void op (ProcessData& d, float v) noexcept { forEachSample (d, [v] (float s) { return frame (s, v); }); }
};

struct fmod
{
    CORVANE_MATH_OP (fmod, "Calculates the floating point modulo from the signal.", 1.0f)
    static float frame (float s, float v) noexcept { return v == 0.0f ? s : std::fmod (s, v); }
    static void op (ProcessData& d, float v) noexcept
    {
        if (v == 0.0f)
            return;

        forEachSample (d, [v] (float s) { return std::fmod (s, v); });
    }
};

struct clip
{
    CORVANE_MATH_OP (clip, "Truncates the signal range (on both ends) using the Value as limit", 1.0f)
    // At least -v, then at most v (a negative limit gives v throughout,
    // without the order check of juce::jlimit).
    static float frame (float s, float v) noexcept { return juce::jmin (juce::jmax (s, -v), v); }
    static void op (ProcessData& d, float v) noexcept
    {
        if (! (v >= 0.0f))
        {
            forEachSample (d, [v] (float s) { return frame (s, v); });
            return;
        }

        forEachChannel (d, [v] (float* x, int n) { FVO::clip (x, x, -v, v, n); });
    }
};

struct square
{
    CORVANE_MATH_OP (square, "Multiplies the signal with itself.", 1.0f)
    static void op (ProcessData& d, float) noexcept { forEachChannel (d, [] (float* x, int n) { FVO::multiply (x, x, n); }); }
    static float frame (float s, float) noexcept { return s * s; }
};

// What has no real result gives 0: the square root below 0, a power of a
// negative sample to a fraction, a negative power of 0 and one that
// overflows (NaN or an infinity would reach every node and the host
// after it).
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

struct sqrt
{
    CORVANE_MATH_OP (sqrt, "Applies the sqrt function on the signal.", 1.0f)
    static float frame (float s, float) noexcept { return s > 0.0f ? std::sqrt (s) : 0.0f; }
    static void op (ProcessData& d, float) noexcept { forEachSample (d, [] (float s) { return frame (s, 0.0f); }); }
};

struct pow
{
    CORVANE_MATH_OP (pow, "Calculates the pow function of the signal with the Value as exponent.", 1.0f)
    static float frame (float s, float v) noexcept { return finiteOrZero (std::pow (s, v)); }
    static void op (ProcessData& d, float v) noexcept { forEachSample (d, [v] (float s) { return frame (s, v); }); }
};

struct intensity
{
    CORVANE_MATH_OP (intensity, "Applies the Vantor intensity formula to the input signal", 0.0f)
    static float frame (float s, float v) noexcept { return (1.0f - v) + v * s; }
    static void op (ProcessData& d, float v) noexcept
    {
        forEachChannel (d, [v] (float* x, int n)
        {
            FVO::multiply (x, v, n);
            FVO::add (x, 1.0f - v, n);
        });
    }
};

struct fill1
{
    CORVANE_MATH_OP (fill1, "Fills the signal with a constant 1.0", 0.0f)
    static void op (ProcessData& d, float) noexcept { forEachChannel (d, [] (float* x, int n) { FVO::fill (x, 1.0f, n); }); }
    static float frame (float, float) noexcept { return 1.0f; }
};

struct clear
{
    CORVANE_MATH_OP (clear, "Clears the signal (sets it to zero).", 0.0f)
    static void op (ProcessData& d, float) noexcept { forEachChannel (d, [] (float* x, int n) { FVO::fill (x, 0.0f, n); }); }
    static float frame (float, float) noexcept { return 0.0f; }
};

struct sin
{
    CORVANE_MATH_OP (sin, "Applies the sin function on the signal.", 2.0f)
    static float frame (float s, float) noexcept { return std::sin (s); }
    static void op (ProcessData& d, float) noexcept { forEachSample (d, [] (float s) { return std::sin (s); }); }
};

struct pi
{
    CORVANE_MATH_OP (pi, "Multiplies the signal with PI (3.13)", 2.0f)
    static float factor (float v) noexcept { return v * juce::MathConstants<float>::pi; }
    static void op (ProcessData& d, float v) noexcept
    {
        const auto f = factor (v);
        forEachChannel (d, [f] (float* x, int n) { FVO::multiply (x, f, n); });
    }
    static float frame (float s, float v) noexcept { return s * factor (v); }
};

struct sig2mod
{
    CORVANE_MATH_OP (sig2mod, "Converts a -1...1 signal to a 0...1 signal.", 0.0f)
    static float frame (float s, float) noexcept { return s * 0.5f + 0.5f; }
    static void op (ProcessData& d, float v) noexcept { forEachSample (d, [v] (float s) { return frame (s, v); }); }
};

struct mod2sig
{
    CORVANE_MATH_OP (mod2sig, "Converts a 0...1 signal to a -1...1 signal.", 0.0f)
    static float frame (float s, float) noexcept { return s * 2.0f - 1.0f; }
    static void op (ProcessData& d, float v) noexcept { forEachSample (d, [v] (float s) { return frame (s, v); }); }
};

struct rect
{
    CORVANE_MATH_OP (rect, "Rectifies a normalised signal to 0 or 1", 0.0f)
    static float frame (float s, float) noexcept { return s >= 0.5f ? 1.0f : 0.0f; }
    static void op (ProcessData& d, float v) noexcept { forEachSample (d, [v] (float s) { return frame (s, v); }); }
};

struct mod_inv
{
    CORVANE_MATH_OP (mod_inv, "Inverts a modulation signal from 0-1 to 1-0", 0.0f)
    static void op (ProcessData& d, float) noexcept
    {
        forEachChannel (d, [] (float* x, int n)
        {
            FVO::multiply (x, -1.0f, n);
            FVO::add (x, 1.0f, n);
        });
    }
    static float frame (float s, float) noexcept { return 1.0f - s; }
};

struct inv
{
    CORVANE_MATH_OP (inv, "Inverts the phase of a signal", 0.0f)
    static void op (ProcessData& d, float) noexcept { forEachChannel (d, [] (float* x, int n) { FVO::multiply (x, -1.0f, n); }); }
    static float frame (float s, float) noexcept { return -s; }
};

struct abs
{
    CORVANE_MATH_OP (abs, "Calculates the absolute signal (folds negative values).", 0.0f)
    static void op (ProcessData& d, float) noexcept { forEachChannel (d, [] (float* x, int n) { FVO::abs (x, x, n); }); }

    // 0 x -1: an input of 0 gives -0.
    static float frame (float s, float) noexcept { return s * (s > 0.0f ? 1.0f : -1.0f); }
};

#undef CORVANE_MATH_OP

} // namespace Operations

//==============================================================================
template <typename Op>
struct OpNodeBase : public mothernode,
                    public polyphonic_base
{
    static juce::Identifier typeId()
    {
        static const juce::Identifier identifier (Op::getId());
        return identifier;
    }

    OpNodeBase() : polyphonic_base (typeId()) {}
};

template <typename Op, int NV>
struct OpNode : public OpNodeBase<Op>
{
    static constexpr int NumVoices = NV;

    static juce::String getDescription() { return Op::getDescription(); }

    void createParameters (ParameterDataList& data)
    {
        ParameterData p ("Value", { 0.0, 1.0 });
        p.index = 0;
        p.defaultValue = Op::defaultValue;
        p.callback = { this, parameter::forwardTo<OpNode, &OpNode::setValue> };
        data.add (p);
    }

    void prepare (PrepareSpecs specs) noexcept { value.prepare (specs); }

    void process (ProcessData& d) noexcept { Op::op (d, value.get()); }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "operators have mono and stereo frames");
        const float v = value.get();

        for (auto& s : frame)
            s = Op::frame (s, v);
    }

    // Held within the float range (a double beyond it is an infinity).
    void setValue (double v)
    {
        constexpr auto limit = (double) std::numeric_limits<float>::max();

        if (std::isfinite (v))
            parameter::setVoices (value, (float) juce::jlimit (-limit, limit, v));
    }

    PerVoiceData<RelaxedValue<float>, NV> value;
};

} // namespace math
} // namespace nodalis
