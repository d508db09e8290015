/*
 * Implements the saturator, the table shapers and the list that picks a shaper by mode number. The
 * table shapers share one path: the base class holds the slot's read side, checks the table and
 * passes its values to shapeWith, where the subclass turns the sample into a position and lets
 * interpolate mix two neighbours. The subclasses differ in that mapping and in how they scale the
 * result.
 */
#include "modules/effects/shapers/Shapers.h"

#include "core/tree/ProcessorWithExternalData.h"
#include "ui/data/RelaxedFloat.h"

namespace vantor::shaping
{

namespace
{
constexpr int lookupSize = SampleLookupTable::LookupSize;
} // namespace

void InternalSaturator::setSaturationAmount (float a) noexcept
{
    // The cap keeps the divisor 1 - s from reaching 0, so k stays finite: a = 0.5 gives k = 2, a =
    // 1 gives about 1998.
    const auto s = juce::jmin (a, 0.999f);
    amount.store (s, std::memory_order_relaxed);
    k.store (2.0f * s / (1.0f - s), std::memory_order_relaxed);
}

void InternalSaturator::processBlock (float* left, float* right, int numSamples)
{
    // Read once, so both channels get the same curve for the whole block even if the amount
    // changes meanwhile.
    const auto kk = getK();

    for (int i = 0; i < numSamples; ++i)
        left[i] = ShapeFunctions::saturate (left[i], kk);

    for (int i = 0; i < numSamples; ++i)
        right[i] = ShapeFunctions::saturate (right[i], kk);
}

float LookupShaperBase::interpolate (const float* t, int i, int next, float f) noexcept
{
    return (1.0f - f) * relaxed::load (t[i]) + f * relaxed::load (t[next]);
}

void LookupShaperBase::processBlock (float* left, float* right, int numSamples)
{
    const ProcessorWithExternalData::ScopedSlotRead sl (holder);
    auto* table = juce::isPositiveAndBelow (index, holder.getNumDataObjects (ProcessorWithExternalData::DataType::Table)) ? holder.getTable (index) : nullptr;

    // shapeWith computes indices up to lookupSize - 1 without asking for the table's real size, so
    // a table of another size counts as missing.
    if (table == nullptr || table->getLookupSize() != lookupSize)
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        return;
    }

    const auto* t = table->getLookupReadPointer();

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = shapeWith (t, left[i]);
        right[i] = shapeWith (t, right[i]);
    }
}

float LookupShaperBase::getSingleValue (float x)
{
    const ProcessorWithExternalData::ScopedSlotRead sl (holder);
    auto* table = juce::isPositiveAndBelow (index, holder.getNumDataObjects (ProcessorWithExternalData::DataType::Table)) ? holder.getTable (index) : nullptr;

    if (table == nullptr || table->getLookupSize() != lookupSize)
        return 0.0f;

    return shapeWith (table->getLookupReadPointer(), x);
}

float TableShaper::shapeWith (const float* t, float x) const noexcept
{
    // NaN goes to position 0 (and sign 0).
    const auto a = std::abs (x);
    const auto p = (a < 1.0f ? (a > 0.0f ? a : 0.0f) : 1.0f) * (float) (lookupSize - 1);
    // For x = -0.5, p is 255.5: entries 255 and 256 are mixed half and half, and the sign makes
    // the result negative.
    const auto i = (int) p;
    return interpolate (t, i, juce::jmin (i + 1, lookupSize - 1), p - (float) i) * ShapeFunctions::sign (x);
}

float PolytableShaper::shapeWith (const float* t, float x) const noexcept
{
    const auto a = std::abs (x) * (float) lookupSize;
    // |x| = 0.5 gives position 256. NaN fails the comparison and takes the last position, so the
    // index stays in range.
    const auto p = a < (float) (lookupSize - 1) ? (a > 0.0f ? a : 0.0f) : (float) (lookupSize - 1);
    const auto i = (int) p;
    return interpolate (t, i, juce::jmin (i + 1, lookupSize - 1), p - (float) i) * ShapeFunctions::sign (x);
}

float PolytableAsymetricalShaper::shapeWith (const float* t, float x) const noexcept
{
    const auto a = (x + 1.0f) * (float) (lookupSize / 2);
    // x = -1, 0 and 1 give 0, 256 and 512, the last limited to 511. The fraction is 0 there, so
    // the wrapped neighbour has no weight.
    const auto p = a < (float) (lookupSize - 1) ? (a > 0.0f ? a : 0.0f) : (float) (lookupSize - 1);
    const auto i = (int) p;
    return 2.0f * interpolate (t, i, (i + 1) % lookupSize, p - (float) i) - 1.0f;
}

//==============================================================================
ShaperList::ShaperList()
{
    // get dereferences without a null check, so each slot needs an object from the start; set
    // keeps this by refusing null.
    for (auto& s : shapers)
    {
        s = std::make_unique<FuncShaper<ShapeFunctions::Linear>>();
        names.add ("unused");
    }
}

void ShaperList::set (int slot, std::unique_ptr<ShaperBase> shaper, const juce::String& name)
{
    if (! isValidMode (slot) || shaper == nullptr)
        return;

    shapers[(size_t) slot] = std::move (shaper);
    names.set (slot, name);
}

ShaperBase& ShaperList::get (int mode) noexcept
{
    return isValidMode (mode) ? *shapers[(size_t) mode] : outside;
}

juce::String ShaperList::getName (int mode) const
{
    return isValidMode (mode) ? names[mode] : juce::String ("unused");
}

juce::StringArray ShaperList::getNames() const
{
    return names;
}

} // namespace vantor::shaping
