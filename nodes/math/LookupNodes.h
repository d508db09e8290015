#pragma once

// The transfer-function nodes of the "math" library, 1-voice builds only
// (polyphonic networks fall back to them).
//
// - complex_data_lut<512> ("table"): every sample through the lookup values
//   of a table, complex_data_lut<0> ("pack") through the values of a slider
//   pack; both wrapped with their data slot (wrap::data). Per sample s with
//   N values (512, or fewer when the bound table has fewer; the pack's
//   count): x = s x N, i = x truncated, i0 and i1 = i and i + 1 kept within
//   0 ... N - 1, y = v[i0] + (v[i1] - v[i0]) x (x - i). So a sample from
//   (N - 1) / N upwards gives the last value, one at or below -1 / N the
//   first, one between -1 / N and 0 slightly less than the first. After a
//   block the read position goes to the data object: the block's first
//   input kept within 0 ... 1 ("table"), or that input x N within 0 ...
//   N - 1 ("pack"). Without values the signal passes and nothing is posted.
// - map ("map"): a linear range map with clipping at the input range's
//   ends: t = s - InputStart, limited to 0 ... |InputEnd - InputStart|, y =
//   t x (OutputEnd - OutputStart) / (InputEnd - InputStart) + OutputStart
//   (scale 0 for an empty input range). Parameters 0 "InputStart", 1
//   "InputEnd", 2 "OutputStart", 3 "OutputEnd", each 0 ... 1.
//
// Threads: map's setters on any thread (relaxed floats); the lookups on the
// audio thread: they read the values (relaxed loads: single values change in
// place) only while they hold the data object's
// lock and the view's read side without waiting; when a writer holds either
// (a resize, a rebinding, a restored preset on another thread) the block
// passes unchanged and posts nothing. Construction where the network is
// built. No allocation, no waiting lock.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "ui/data/RelaxedFloat.h"

#include <array>
#include <cmath>

namespace nodalis
{
namespace math
{

//==============================================================================
template <int N>
struct complex_data_lut : public data::base
{
    static_assert (N == 0 || N == 512, "a table (512) or a slider pack (0)");

    static constexpr bool isTable = N == 512;

    static juce::Identifier typeId()
    {
        static const juce::Identifier identifier (isTable ? "table" : "pack");
        return identifier;
    }

    static juce::String getDescription()
    {
        return isTable ? "Processes the signal with the table as LUT function"
                       : "Processes the signal with the slider pack as LUT function";
    }

    // One sample through n values (n > 0).
    static float lookup (const float* v, int n, float s) noexcept
    {
        auto x = s * (float) n;

        // Far outside the values every index is the first or the last one;
        // no integer conversion of a huge or undefined value.
        const auto limit = (float) n + 2.0f;

        if (! (x >= -2.0f))
            x = -2.0f;
        else if (x > limit)
            x = limit;

        const auto i = (int) x;
        const auto last = n < 2 ? 0 : n - 1;
        const auto i0 = juce::jlimit (0, last, i);
        const auto i1 = juce::jlimit (0, last, i + 1);

        // Editors and scripts write single values in place meanwhile.
        const auto a = vantor::relaxed::load (v[i0]), b = vantor::relaxed::load (v[i1]);
        return a + (b - a) * (x - (float) i);
    }

    void process (ProcessData& d) noexcept
    {
        withValues ([&d] (const float* v, int n, float& first)
        {
            if (d.numChannels > 0 && d.numSamples > 0)
                first = d.channels[0][0];

            for (int c = 0; c < d.numChannels; ++c)
            {
                auto* x = d.channels[c];

                for (int i = 0; i < d.numSamples; ++i)
                    x[i] = lookup (v, n, x[i]);
            }
        });
    }

    template <size_t NC>
    void processFrame (std::array<float, NC>& frame) noexcept
    {
        static_assert (NC == 1 || NC == 2, "the lookups have mono and stereo frames");

        withValues ([&frame] (const float* v, int n, float& first)
        {
            first = frame[0];

            for (auto& s : frame)
                s = lookup (v, n, s);
        });
    }

private:
    // f (values, count, first input) with the values held; then posts the
    // read position.
    template <typename F>
    void withValues (F&& f) noexcept
    {
        const ScopedViewRead view (*this);

        if (! view.holdsLock() && ! viewLock.isWriteLockedByCurrentThread())
            return;

        auto* object = externalData.obj;
        const vantor::SpinReadWriteLock::ScopedTryRead sl (object != nullptr ? &object->getDataLock() : nullptr);

        if (object != nullptr && ! sl.holdsLock())
        {
            auto& lock = object->getDataLock();

            // A writer replaces the values: they may be freed storage now.
            if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
                return;
        }

        const auto* values = static_cast<const float*> (externalData.data);
        auto n = externalData.numSamples;

        if constexpr (isTable)
            n = juce::jmin (N, n);

        if (values == nullptr || n <= 0 || externalData.numChannels <= 0)
            return;

        float first = 0.0f;
        f (values, n, first);

        if (object != nullptr)
        {
            float position;

            if constexpr (isTable)
                position = juce::jlimit (0.0f, 1.0f, first);
            else
                position = juce::jlimit (0.0f, (float) (n - 1), first * (float) n);

            // NaN stays out of the editors.
            object->sendDisplayIndexMessage (std::isnan (position) ? 0.0f : position);
        }
    }
};

//==============================================================================
struct map : public mothernode
{
    enum Parameters
    {
        InputStart = 0,
        InputEnd,
        OutputStart,
        OutputEnd,
        numParameters
    };

    NODALIS_TYPE_ID ("map")
    static juce::String getDescription() { return "A math operator that maps a signal from one range to another"; }

    void createParameters (ParameterDataList& data);

    void process (ProcessData& d) noexcept
    {
        const float start = inputStart, range = inputRange, s = scale, out = outputStart;
        using FVO = juce::FloatVectorOperations;

        for (int c = 0; c < d.numChannels; ++c)
        {
            auto* x = d.channels[c];
            FVO::add (x, -start, d.numSamples);
            FVO::clip (x, x, 0.0f, range, d.numSamples);
            FVO::multiply (x, s, d.numSamples);
            FVO::add (x, out, d.numSamples);
        }
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the map has mono and stereo frames");
        const float start = inputStart, range = inputRange, s = scale, out = outputStart;

        for (auto& x : frame)
            x = juce::jlimit (0.0f, range, x - start) * s + out;
    }

    void setInputStart (double v) { store (inputStart, v); }
    void setInputEnd (double v) { store (inputEnd, v); }
    void setOutputStart (double v) { store (outputStart, v); }
    void setOutputEnd (double v) { store (outputEnd, v); }

    RelaxedValue<float> inputStart { 0.0f }, inputEnd { 1.0f }, outputStart { 0.0f }, outputEnd { 1.0f };
    RelaxedValue<float> inputRange { 1.0f }, scale { 1.0f };

private:
    void store (RelaxedValue<float>& target, double v) noexcept
    {
        if (! std::isfinite (v))
            return;

        target = (float) v;
        const float delta = inputEnd - inputStart;
        scale = (outputEnd - outputStart) * (delta != 0.0f ? 1.0f / delta : 0.0f);
        inputRange = std::abs (delta);
    }
};

} // namespace math
} // namespace nodalis
