#pragma once

// The waveshaping curves of the shape effect (ShapeFX) and the polyphonic
// shape effect (PolyshapeFX), each a small object behind one interface
// (ShaperBase): processBlock shapes two channels in place, getSingleValue
// one value, with the same curve (the block form applies the single-value
// function to every sample; Linear leaves the block alone).
//
// ShapeFunctions (single precision; sign (x) is 0 at 0):
//   Linear x, Atan, Tanh, Sin, Asinh, Square sign (x) x^2 within -1 ... 1,
//   SquareRoot sign (x) sqrt (|x|), TanCos atan (2x) cos (x / 2),
//   Chebichev1 4u^3 - 3u with u = x / 4, Chebichev2 16x^5 - 20x^3 + 5x,
//   Chebichev3 64x^7 - 112x^5 + 56x^3 - 7x, and the saturator curve
//   saturate (x, k) = (1 + k) x / (1 + k |x|), which the sine generator's
//   waveshaper and the saturator effect use as well.
//
// InternalSaturator: the saturator curve with the amount a (stored as
// min (a, 0.999)) and k = 2a / (1 - a); amount 0 is the identity.
//
// The table shapers read the 512 lookup values T of a table slot of their
// owner (ProcessorWithExternalData) under the slot's read side, so a table
// that a link puts into the slot is the one read, and a block reads each
// value with a relaxed load (an edit may show within the block):
//   TableShaper (point-symmetric): p = min (|x|, 1) x 511, i = floor (p),
//     f = p - i, y = ((1 - f) T[i] + f T[min (i + 1, 511)]) sign (x).
//   PolytableShaper: the same with p = min (|x| x 512, 511).
//   PolytableAsymetricalShaper: p = (x + 1) x 256 within 0 ... 511,
//     next index (i + 1) mod 512, y = 2 ((1 - f) T[i] + f T[next]) - 1.
// A slot without a table shapes to 0.
//
// ShaperList: the 34 slots an owner indexes by its mode number, each with
// its name; every slot starts as a linear shaper named "unused" and the
// owner replaces some. A mode outside 0 ... 33 selects a linear shaper (it
// shapes nothing). The slots are built with the owner and never replaced.
//
// Threads: the shapers take no lock of their own (the table shapers the
// read side of their owner's slot lock, which waits at most for a link's
// exchange) and allocate nothing; the saturator's amount and k are relaxed
// atomics that the owner's parameter code stores and the audio thread reads.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace vantor
{

class ProcessorWithExternalData;

namespace shaping
{

struct ShapeFunctions
{
    static float sign (float x) noexcept { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

    static float saturate (float x, float k) noexcept { return (1.0f + k) * x / (1.0f + k * std::abs (x)); }

    struct Linear { static float shape (float x) noexcept { return x; } };
    struct Atan { static float shape (float x) noexcept { return std::atan (x); } };
    struct Tanh { static float shape (float x) noexcept { return std::tanh (x); } };
    struct Sin { static float shape (float x) noexcept { return std::sin (x); } };
    struct Asinh { static float shape (float x) noexcept { return std::asinh (x); } };
    struct Square { static float shape (float x) noexcept { return juce::jlimit (-1.0f, 1.0f, sign (x) * x * x); } };
    struct SquareRoot { static float shape (float x) noexcept { return sign (x) * std::sqrt (std::abs (x)); } };
    struct TanCos { static float shape (float x) noexcept { return std::atan (2.0f * x) * std::cos (x * 0.5f); } };

    struct Chebichev1
    {
        static float shape (float x) noexcept
        {
            const auto u = x * 0.25f;
            return 4.0f * u * u * u - 3.0f * u;
        }
    };

    struct Chebichev2
    {
        static float shape (float x) noexcept
        {
            const auto x2 = x * x;
            return x * (5.0f + x2 * (-20.0f + 16.0f * x2));
        }
    };

    struct Chebichev3
    {
        static float shape (float x) noexcept
        {
            const auto x2 = x * x;
            return x * (-7.0f + x2 * (56.0f + x2 * (-112.0f + 64.0f * x2)));
        }
    };
};

class ShaperBase
{
public:
    virtual ~ShaperBase() = default;

    virtual void processBlock (float* left, float* right, int numSamples) = 0;
    virtual float getSingleValue (float x) = 0;
};

template <class F>
class FuncShaper : public ShaperBase
{
public:
    void processBlock (float* left, float* right, int numSamples) override
    {
        if constexpr (std::is_same_v<F, ShapeFunctions::Linear>)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = F::shape (left[i]);
            right[i] = F::shape (right[i]);
        }
    }

    float getSingleValue (float x) override { return F::shape (x); }
};

class InternalSaturator : public ShaperBase
{
public:
    // Stores min (a, 0.999) and k = 2a / (1 - a); no lower bound.
    void setSaturationAmount (float a) noexcept;

    float getSaturationAmount() const noexcept { return amount.load (std::memory_order_relaxed); }
    float getK() const noexcept { return k.load (std::memory_order_relaxed); }

    void processBlock (float* left, float* right, int numSamples) override;
    float getSingleValue (float x) override { return ShapeFunctions::saturate (x, getK()); }

private:
    std::atomic<float> amount { 0.0f }, k { 0.0f };
};

// The base of the three table shapers: the owner's table slot and the
// curve over its lookup values.
class LookupShaperBase : public ShaperBase
{
public:
    LookupShaperBase (ProcessorWithExternalData& owner, int tableIndex) noexcept : holder (owner), index (tableIndex) {}

    void processBlock (float* left, float* right, int numSamples) override;
    float getSingleValue (float x) override;

protected:
    // The curve over the 512 lookup values t.
    virtual float shapeWith (const float* t, float x) const noexcept = 0;

    // The value between t[i] and t[next] at the fraction f.
    static float interpolate (const float* t, int i, int next, float f) noexcept;

private:
    ProcessorWithExternalData& holder;
    const int index;
};

class TableShaper : public LookupShaperBase
{
public:
    using LookupShaperBase::LookupShaperBase;

protected:
    float shapeWith (const float* t, float x) const noexcept override;
};

class PolytableShaper : public LookupShaperBase
{
public:
    using LookupShaperBase::LookupShaperBase;

protected:
    float shapeWith (const float* t, float x) const noexcept override;
};

class PolytableAsymetricalShaper : public LookupShaperBase
{
public:
    using LookupShaperBase::LookupShaperBase;

protected:
    float shapeWith (const float* t, float x) const noexcept override;
};

class ShaperList
{
public:
    static constexpr int numSlots = 34;

    // Every slot a linear shaper named "unused".
    ShaperList();

    // Replaces the slot's shaper and name (an index outside the slots
    // changes nothing).
    void set (int slot, std::unique_ptr<ShaperBase> shaper, const juce::String& name);

    // The slot's shaper; a linear one for a mode outside the slots.
    ShaperBase& get (int mode) noexcept;

    // The slot's name; "unused" outside the slots.
    juce::String getName (int mode) const;
    juce::StringArray getNames() const;

    // Whether a mode selects one of the slots.
    static bool isValidMode (int mode) noexcept { return juce::isPositiveAndBelow (mode, numSlots); }

private:
    std::array<std::unique_ptr<ShaperBase>, numSlots> shapers;
    juce::StringArray names;
    FuncShaper<ShapeFunctions::Linear> outside;
};

} // namespace shaping
} // namespace vantor
