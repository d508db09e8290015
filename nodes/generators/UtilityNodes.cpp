/*
 * Builds parameter declarations and does the unit conversions, table lookup and delay-line
 * handling behind the node templates. In the delay, setters only store a time and mark it as
 * changed; the rendering thread hands it to the lines through takeChanges at the next block, frame
 * or reset. Rebuilding the lines takes the write side of linesLock, while rendering and setters
 * merely try the read side and carry on without the lines when that fails.
 */
#include "nodes/generators/UtilityNodes.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/data/RelaxedFloat.h"

namespace nodalis
{
namespace core
{

namespace utility_detail
{
ParameterData parameter (const char* name, int index, double min, double max, double step, double midPoint,
                         double defaultValue, void* object, ParameterData::Callback::Function f)
{
    ParameterData p (name, { min, max, step });

    // A midpoint on or outside the ends leaves the range linear: "FadeTime" passes 0 for 0 ...
    // 1024 and gets no skew.
    if (midPoint > min && midPoint < max)
        p.setSkewForMidpoint (midPoint);

    p.index = index;
    p.defaultValue = (float) defaultValue;
    p.callback = { object, f };
    return p;
}

double decibelsToGain (double dB) noexcept
{
    // -20 dB gives 0.1. At -100 dB the formula would still give 0.00001, so the cut-off makes it
    // true silence.
    return dB > -100.0 ? std::pow (10.0, dB * 0.05) : 0.0;
}

int rampLengthFor (double milliseconds, double sampleRate) noexcept
{
    // Written as a negation so that a NaN rate also ends here. 20 ms at 44100 Hz gives 882
    // samples.
    if (! (sampleRate > 0.0))
        return 0;

    // nearbyint rounds halves to even in the default rounding mode.
    const auto samples = std::nearbyint (milliseconds / (1000.0 / sampleRate));
    return vantor::ValueTreeReader::clampToInt (samples, 0, 1 << 30, 0);
}
} // namespace utility_detail

//==============================================================================
float table::shape (const float* values, int n, float x) noexcept
{
    const auto e = std::abs (x);

    // Far beyond the table every index is the last one; no integer
    // conversion of a huge or undefined value.
    const auto p = e < 1024.0f ? e * (float) tableSize : 1024.0f * (float) tableSize;
    const auto i = (int) p;
    const auto last = n - 1;
    // Needs n >= 1, which process checks. With 512 values, x = -0.5 gives p = 256 and returns 0.5
    // * values[256]; from |x| = 1 on, both indices are 511 and the table part stays constant.
    const auto i0 = juce::jlimit (0, last, i);
    const auto i1 = juce::jlimit (0, last, i + 1);
    const auto a = vantor::relaxed::load (values[i0]), b = vantor::relaxed::load (values[i1]);
    return e * (a + (b - a) * (p - (float) i));
}

void table::process (ProcessData& d) noexcept
{
    const ScopedViewRead view (*this);

    // A failed try skips the block, unless this very thread holds the write side. externalData is
    // read only after this check.
    if (! view.holdsLock() && ! viewLock.isWriteLockedByCurrentThread())
        return;

    auto* object = externalData.obj;

    if (object == nullptr)
        return;

    const vantor::SpinReadWriteLock::ScopedTryRead sl (object->getDataLock());

    if (! sl.holdsLock())
    {
        auto& lock = object->getDataLock();

        if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            return;
    }

    const auto* values = static_cast<const float*> (externalData.data);
    // Positions still scale by 512, so a table of 256 samples stays at its last value from |x| =
    // 0.5 on.
    const auto n = juce::jmin (tableSize, externalData.numSamples);

    if (values == nullptr || n <= 0 || d.numChannels <= 0 || d.numSamples <= 0)
        return;

    float shown = 0.0f;

    for (int c = 0; c < d.numChannels; ++c)
        for (int i = 0; i < d.numSamples; ++i)
            shown = shape (values, n, d.channels[c][i]);

    // What is no number stays out of the editors.
    object->sendDisplayIndexMessage (std::isfinite (shown) ? shown : 0.0f);
}

//==============================================================================
fix_delay::fix_delay() = default;
fix_delay::~fix_delay() = default;

void fix_delay::createParameters (ParameterDataList& data)
{
    using namespace utility_detail;

    data.add (parameter ("DelayTime", DelayTime, 0.0, 1000.0, 0.1, 100.0, 100.0, this,
                         parameter::forwardTo<fix_delay, &fix_delay::setDelayTime>));
    data.add (parameter ("FadeTime", FadeTime, 0.0, 1024.0, 1.0, 0.0, 512.0, this,
                         parameter::forwardTo<fix_delay, &fix_delay::setFadeTime>));
}

void fix_delay::prepare (PrepareSpecs specs)
{
    const vantor::SpinReadWriteLock::ScopedWrite sl (linesLock);

    // A "FadeTime" sent before the lines are rebuilt is for the old lines:
    // new ones keep their 1024 samples.
    const auto fade = pendingFadeTime.exchange (-1);

    if (lines.size() != specs.numChannels)
    {
        lines.clear();

        for (int c = 0; c < specs.numChannels; ++c)
            lines.add (new Line());
    }
    else if (fade >= 0)
    {
        for (auto* l : lines)
            l->setFadeTimeSamples (fade);
    }

    // The rate must be set before applyDelayTime, which multiplies the seconds by each line's own
    // rate.
    for (auto* l : lines)
    {
        l->clear();
        l->setSampleRate (specs.sampleRate);
    }

    // The count is read before the time. A setter stores in the opposite order, so a change
    // arriving in between leaves the counts unequal and is applied again at the next block rather
    // than lost.
    appliedDelayChanges = delayChanges.load();
    applyDelayTime();
}

void fix_delay::reset() noexcept
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (linesLock);

    if (sl.holdsLock())
    {
        takeChanges();

        for (auto* l : lines)
            l->clear();
    }
}

void fix_delay::applyDelayTime() noexcept
{
    const auto seconds = delayTimeSeconds.load();

    for (auto* l : lines)
    {
        // Within the line's own range; what is no number gives 0.
        const auto samples = vantor::ValueTreeReader::clampToInt (l->getSampleRate() * seconds, 0, Line::maxDelay, 0);
        l->setDelayTimeSamples (samples);
    }
}

void fix_delay::setDelayTime (double ms)
{
    // NaN is tested first because jlimit would let it through; an infinite time becomes a limit.
    delayTimeSeconds = std::isnan (ms) ? 0.0 : juce::jlimit (0.0, 1.0e7, ms) * 0.001;
    delayChanges.fetch_add (1, std::memory_order_acq_rel);
}

void fix_delay::setFadeTime (double samples)
{
    const auto n = vantor::ValueTreeReader::clampToInt (samples, 0, 1024 * 1024, 0);

    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (linesLock);

        // Nothing to fade yet (a prepare holding the lines, which may be
        // building them, takes the value at the next block).
        if (sl.holdsLock() && lines.isEmpty())
            return;
    }

    // One slot, so the latest value wins. The clamp keeps it at 0 or above, leaving -1 free to
    // mean that nothing is pending.
    pendingFadeTime = n;
}

//==============================================================================
void faust::prepare (PrepareSpecs)
{
    Error::throwError (19);
}

} // namespace core
} // namespace nodalis
