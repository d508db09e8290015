// The envelope tables of a sampler sound: the curve, its per-32-sample
// lookup, the reads of the voices and the whole-buffer form of the preview.

#include "sampler/sound/ModulatorSamplerSound.h"

#include "frontend/controller/MainController.h"
#include "sampler/module/SamplerEnvelopeFilter.h"

#include <cmath>
#include <limits>
#include <new>

namespace vantor
{

namespace
{

// Gives the property that stores an envelope's curve as text; whatever is neither pitch nor
// low-pass falls to the gain table.
const juce::Identifier& propertyOf (ModulatorSamplerSound::EnvelopeType type)
{
    switch (type)
    {
        case ModulatorSamplerSound::PitchEnvelope:   return SampleIds::PitchTable;
        case ModulatorSamplerSound::LowPassEnvelope: return SampleIds::LowPassTable;
        default:                                     return SampleIds::GainTable;
    }
}

// A rounded number as an int (ties to even), limited to the range of int;
// 0 for what is no number.
int roundedToInt (double v) noexcept
{
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The limit is applied while
    // the number is still a double, since casting one outside the range of int is undefined.
    const auto r = std::nearbyint (v);

    // Only NaN differs from itself; it would pass through the limit below and reach the cast.
    if (! (r == r))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), r);
}

// A table value of a stored text may be anything: the units are defined for
// 0 ... 1 (what is no number counts as 0).
float toTableRange (float v) noexcept
{
    // A comparison with NaN is false, so it takes the 0 branch together with the negatives: -0.2
    // gives 0, 1.7 gives 1.
    return v >= 0.0f ? juce::jmin (v, 1.0f) : 0.0f;
}

} // namespace

//==============================================================================
// The delayed rebuild. A juce::Timer dies on the message thread: a table
// deleted elsewhere detaches from it (waiting for a callback that runs) and
// hands it to the message thread.
struct ModulatorSamplerSound::EnvelopeTable::RebuildTimer : public juce::Timer
{
    // Fires once per start. The lock is held for the whole rebuild, so cancelRebuild cannot return
    // while a rebuild is still using the owner.
    void timerCallback() override
    {
        stopTimer();

        const juce::ScopedLock sl (lock);

        if (owner != nullptr)
            owner->rebuildLookup();
    }

    // Guards owner, which is null once the table has detached.
    juce::CriticalSection lock;
    EnvelopeTable* owner = nullptr;
};

//==============================================================================
ModulatorSamplerSound::EnvelopeTable::EnvelopeTable (ModulatorSamplerSound& s, EnvelopeType t, const juce::String& text)
    : sound (s), type (t), table (new SampleLookupTable()), rebuildTimer (std::make_shared<RebuildTimer>())
{
    rebuildTimer->owner = this;
    table->setUndoManager (sound.undoManager);
    table->addTableListener (this);

    if (table->getGlobalUIUpdater() == nullptr)
        table->setGlobalUIUpdater (sound.getMainController()->getGlobalUIUpdater());

    table->restorePointData (text);

    // The converter captures a copy of the type and not this object, so it stays valid for as long
    // as the table keeps it.
    const auto envelopeType = type;
    table->setYTextConverter ([envelopeType] (float v) { return getValueText (envelopeType, v); });

    // The start and end values that change nothing: 0.5 is a gain of 2 * 0.5 = 1 and a pitch of 0
    // semitones, while the low-pass needs 1.0 for its fully open 20000 Hz.
    const auto baseline = type == LowPassEnvelope ? 1.0f : 0.5f;
    table->setStartAndEndValues (baseline, baseline);

    // Built directly and not through the timer, so the first voice can already read the curve when
    // the constructor returns.
    rebuildLookup();
}

ModulatorSamplerSound::EnvelopeTable::~EnvelopeTable()
{
    {
        // The listener goes before the timer is detached; otherwise a late table event could start
        // the timer again.
        const SpinReadWriteLock::ScopedWrite sw (lookupLock);
        table->removeTableListener (this);
    }

    cancelRebuild();

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A callback may be about to take the timer's lock: the timer lives
        // until the message thread is past it.
        auto timer = std::move (rebuildTimer);
        juce::MessageManager::callAsync ([timer]() mutable { timer.reset(); });
    }
}

//==============================================================================
float ModulatorSamplerSound::EnvelopeTable::convertValue (EnvelopeType t, float v) noexcept
{
    // Limiting first also keeps the base of the low-pass power below from going negative, which
    // would give NaN.
    v = toTableRange (v);

    switch (t)
    {
        case PitchEnvelope:
        {
            // The curve spans one semitone each way: 0 is -1, 0.5 is 0 (factor 1) and 1 is +1
            // (factor about 1.0595).
            const auto semitones = 2.0f * v - 1.0f;
            return (float) std::pow (2.0, (double) semitones / 12.0);
        }

        case LowPassEnvelope:
            // The fifth root spreads the low frequencies over most of the curve: 0.5 gives (1 -
            // 0.8706) * 20000, about 2589 Hz, and only 1.0 reaches 20000 Hz.
            return (1.0f - std::pow (1.0f - v, 0.2f)) * 20000.0f;

        default:
            return 2.0f * v;
    }
}

juce::String ModulatorSamplerSound::EnvelopeTable::getValueText (EnvelopeType t, float v)
{
    v = toTableRange (v);

    switch (t)
    {
        case PitchEnvelope:
            // One semitone is 100 cents, so 0.75 reads as 50 ct and 0.25 as -50 ct.
            return juce::String (roundedToInt (((double) (2.0f * v - 1.0f)) * 100.0)) + " ct";

        case LowPassEnvelope:
        {
            const auto f = convertValue (t, v);

            // Exactly 1000 still reads in Hz; 2589 reads as 2.6 kHz.
            if (f > 1000.0f)
                return juce::String (f / 1000.0f, 1) + " kHz";

            return juce::String (roundedToInt ((double) f)) + " Hz";
        }

        default:
        {
            const auto gain = 2.0f * v;
            auto db = gain > 0.0f ? 20.0f * std::log10 (gain) : -100.0f;

            // The negated test catches NaN as well as gains too small for the -100 dB floor.
            if (! (db >= -100.0f))
                db = -100.0f;

            return juce::String (db, 1) + "dB";
        }
    }
}

//==============================================================================
void ModulatorSamplerSound::EnvelopeTable::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType eventType, juce::var)
{
    if (eventType == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    const auto text = table->exportPointData();
    const auto& id = propertyOf (type);

    // The table was restored from this text: nothing to store or rebuild.
    if (sound.getData()[id].toString() == text)
        return;

    // The default diagonal stores the empty text, and the sound then
    // removes this table (it stays allocated until the voices were killed).
    sound.setSampleProperty (id, text, true);

    // Starting a running timer restarts its countdown, so a drag that sends many events leads to
    // one rebuild after the last of them.
    if (rebuildTimer != nullptr)
        rebuildTimer->startTimer (rebuildDelayMs);
}

// Detaches the timer for good: the owner is not set again here, so a callback that comes later
// finds null and does nothing.
void ModulatorSamplerSound::EnvelopeTable::cancelRebuild()
{
    if (rebuildTimer == nullptr)
        return;

    {
        const juce::ScopedLock sl (rebuildTimer->lock);
        rebuildTimer->owner = nullptr;
    }

    rebuildTimer->stopTimer();
}

// Already false while the callback is rebuilding, because the timer is stopped before the new
// lookup is in place.
bool ModulatorSamplerSound::EnvelopeTable::isRebuildPending() const
{
    return rebuildTimer != nullptr && rebuildTimer->isTimerRunning();
}

void ModulatorSamplerSound::EnvelopeTable::rebuildLookup()
{
    // One value per block plus one for the end: at 32 samples per value, 1000 samples give 31 + 1
    // = 32 values.
    const auto n = sound.readFirstFileLength() / samplesPerValue + 1;

    // The order of the setters matters for odd properties: setEnd pulls the start down with it, so
    // a start of 500 with an end of 300 leaves the empty range at 300.
    juce::Range<int> range (sampleRange);
    range.setStart (sound.getPropertyAsInt (SampleIds::SampleStart));
    range.setEnd (sound.getPropertyAsInt (SampleIds::SampleEnd));

    // Filled and converted outside the lock: readers meet it only for the
    // exchange.
    std::unique_ptr<float[]> values (new (std::nothrow) float[(size_t) n]);

    // Without memory the previous lookup and its size stay in use together; only the range is
    // taken over.
    if (values == nullptr)
    {
        const SpinReadWriteLock::ScopedWrite sw (lookupLock);
        sampleRange = range;
        return;
    }

    if (n < 3)
    {
        // Too short for two points of the curve: its value at 0 throughout.
        float first = 0.0f;
        table->fillValues (&first, 1);
        std::fill (values.get(), values.get() + n, first);
    }
    else
    {
        // The curve fills all but the last value, which repeats its neighbour so that the end of
        // the file has an entry of its own.
        table->fillValues (values.get(), n - 1);
        values[(size_t) (n - 1)] = values[(size_t) (n - 2)];
    }

    // Units are computed once here, which spares the voices a power function on each read.
    for (int i = 0; i < n; ++i)
        values[(size_t) i] = convertValue (type, values[(size_t) i]);

    {
        const SpinReadWriteLock::ScopedWrite sw (lookupLock);
        // The old array moves into values, declared outside this block, so it is freed only after
        // the lock is released.
        std::swap (lookup, values);
        numElements = n;
        sampleRange = range;
    }
}

//==============================================================================
float ModulatorSamplerSound::EnvelopeTable::valueAt (juce::int64 index) const noexcept
{
    // Indices past either end hold the outer value. Needs a filled lookup and a held lock, both of
    // which applyToBuffer ensures.
    return lookup[(size_t) juce::jlimit ((juce::int64) 0, (juce::int64) numElements - 1, index)];
}

float ModulatorSamplerSound::EnvelopeTable::getNeutralValue() const noexcept
{
    // Unity gain and pitch; a low-pass cut-off that leaves the sound open.
    return type == LowPassEnvelope ? convertValue (type, 1.0f) : 1.0f;
}

// The caller holds lookupLock. The position counts from the sample start, whereas the lookup
// counts from the start of the file.
float ModulatorSamplerSound::EnvelopeTable::readValue (double position) const noexcept
{
    if (numElements <= 0 || lookup == nullptr)
        return getNeutralValue();

    if (! std::isfinite (position))
        position = 0.0;

    const auto start = (double) sampleRange.getStart();
    auto p = position + start;

    if (auto* mic = sound.soundArray.getObjectPointer (0))
    {
        const auto loopStart = (double) mic->getLoopStart();
        const auto loopLength = (double) mic->getLoopLength();

        // Wraps a position past the loop start: with start 100, loop start 1000 and length 400,
        // position 1500 becomes 1600 and then 1000 + 600 mod 400 = 1200. A length of 0 is kept out
        // because fmod would return NaN.
        if (mic->isLoopEnabled() && loopLength > 0.0 && position > loopStart - start)
            p = loopStart + std::fmod (p - loopStart, loopLength);
    }

    // Takes the nearest value without interpolation: 1200 / 32 = 37.5 goes to 38. The limit comes
    // before the cast, so a far or negative position stays inside the array.
    const auto index = juce::jlimit (0.0, (double) (numElements - 1), std::nearbyint (p / (double) samplesPerValue));
    return lookup[(size_t) index];
}

float ModulatorSamplerSound::EnvelopeTable::lookUpValue (double position) noexcept
{
    // A thread that is itself writing reads directly instead of asking for a second lock.
    if (lookupLock.isWriteLockedByCurrentThread())
        return readValue (position);

    // Does not wait: a voice that meets the exchange of the lookup gets the neutral value for this
    // read.
    if (! lookupLock.tryEnterRead())
        return getNeutralValue();

    const auto value = readValue (position);
    lookupLock.exitRead();
    return value;
}

//==============================================================================
void ModulatorSamplerSound::EnvelopeTable::applyToBuffer (juce::AudioSampleBuffer& buffer, int startOffset)
{
    // Held for the whole buffer, so all blocks come from the same lookup. Unlike lookUpValue this
    // may wait.
    const SpinReadWriteLock::ScopedRead sr (lookupLock);

    if (numElements <= 0 || lookup == nullptr)
        return;

    // Rounds down to a whole value: offset 100 starts at value 3. The range start is not added
    // here, unlike in readValue.
    const auto first = startOffset / samplesPerValue;

    switch (type)
    {
        case GainEnvelope:    applyGain (buffer, first); break;
        case PitchEnvelope:   applyPitch (buffer, first); break;
        case LowPassEnvelope: applyLowPass (buffer, first); break;
        default:              break;
    }
}

void ModulatorSamplerSound::EnvelopeTable::applyGain (juce::AudioSampleBuffer& buffer, int s) const
{
    const auto last = numElements - 1;

    if (last < 1 || buffer.hasBeenCleared())
        return;

    for (int b = 0; samplesPerValue * b + samplesPerValue < buffer.getNumSamples() && b < last; ++b)
    {
        const auto g0 = valueAt ((juce::int64) s + b);
        const auto g1 = valueAt ((juce::int64) s + b + 1);
        const auto offset = samplesPerValue * b;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* d = buffer.getWritePointer (c, offset);

            if (g0 != g1)
            {
                // The ramp stops one step short of g1, where the next block begins, so no gain is
                // applied twice: from 1 to 2, sample 16 of 32 gets 1.5.
                for (int m = 0; m < samplesPerValue; ++m)
                    d[m] *= g0 + (float) m * (g1 - g0) / (float) samplesPerValue;
            }
            else if (g0 == 0.0f)
            {
                juce::FloatVectorOperations::clear (d, samplesPerValue);
            }
            else if (g0 != 1.0f)
            {
                juce::FloatVectorOperations::multiply (d, g0, samplesPerValue);
            }
        }
    }
}

// Resamples the buffer at a varying speed and replaces it, so its length changes and pointers the
// caller took earlier are no longer valid.
void ModulatorSamplerSound::EnvelopeTable::applyPitch (juce::AudioSampleBuffer& buffer, int s) const
{
    const auto numInput = buffer.getNumSamples();

    if (buffer.getNumChannels() != 2 || numInput <= 0)
        return;

    // The factor at every input sample, between the two values around it.
    const auto factorAt = [this, s] (int i)
    {
        const auto index = (juce::int64) s + i / samplesPerValue;
        const auto fraction = (float) (i % samplesPerValue) / (float) samplesPerValue;
        const auto a = valueAt (index);
        const auto f = a + fraction * (valueAt (index + 1) - a);
        // A factor of 0 or NaN would spoil the sum of reciprocals below, so it counts as unchanged
        // pitch.
        return std::isfinite (f) && f > 0.0f ? f : 1.0f;
    };

    double outputLength = 0.0;

    // An input sample played at factor f fills 1 / f output samples: 1000 samples at a constant
    // 1.0595 give about 944.
    for (int i = 0; i < numInput; ++i)
        outputLength += 1.0 / (double) factorAt (i);

    const auto numOutput = juce::jlimit (0, std::numeric_limits<int>::max() / 2, roundedToInt (outputLength));
    juce::AudioSampleBuffer output (2, numOutput);
    const auto lastInput = numInput - 1;
    double q = 0.0;

    for (int j = 0; j < numOutput; ++j)
    {
        const auto i0 = juce::jlimit (0, lastInput, (int) q);
        // At the last input sample both indices are equal, so the interpolation holds that sample
        // instead of reading past the end.
        const auto i1 = juce::jlimit (0, lastInput, i0 + 1);
        const auto fraction = (float) (q - (double) (int) q);

        for (int c = 0; c < 2; ++c)
        {
            const auto* in = buffer.getReadPointer (c);
            output.setSample (c, j, in[i0] + fraction * (in[i1] - in[i0]));
        }

        if (j < numInput)
            q = juce::jmin ((double) lastInput, q + (double) factorAt (j));
    }

    buffer = std::move (output);
}

void ModulatorSamplerSound::EnvelopeTable::applyLowPass (juce::AudioSampleBuffer& buffer, int s) const
{
    auto rate = sound.getMainController()->getEngineSampleRate();

    // Written as a negation so that NaN takes the fallback too.
    if (! (rate > 0.0))
        rate = 44100.0;

    // A local bank, reset before use, so the preview shares no filter state with playing voices.
    SamplerEnvelopeFilter bank;
    bank.prepare (rate, samplesPerValue);
    bank.setVoiceIndex (0);
    bank.resetVoice();

    for (int o = 0; o < buffer.getNumSamples(); o += samplesPerValue)
    {
        // The last block may be short: 100 samples run as 32, 32, 32 and 4. The filter keeps its
        // state between blocks while the cut-off steps.
        const auto num = juce::jmin (samplesPerValue, buffer.getNumSamples() - o);
        bank.process ((double) valueAt ((juce::int64) s + o / samplesPerValue), buffer, o, num);
    }
}

} // namespace vantor
