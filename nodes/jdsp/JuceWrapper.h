#pragma once

// jdsp::base::jwrapper<P, NV, Settings>: the node side of a processor of
// JUCE's DSP module (juce::dsp::Panner, Chorus, LinkwitzRileyFilter,
// DelayLine ...). It keeps NV voices (PerVoiceData: 256 for polyphonic
// networks, 1 for monophonic ones), each one processor P and the settings
// that the node's parameter setters request for it, and forwards prepare,
// reset and processing to the voice a call addresses.
//
// Settings: the parameters of one voice as the setters leave them
// (atomics, written on any thread) and what was handed to the processor
// (plain fields of the audio thread). Settings::applyTo (P&) hands every
// changed value to the processor; the wrapper calls it on the voice it
// processes before each block or frame, and on every addressed voice in
// prepare (before and after the processor's own prepare, so that a
// processor whose prepare snaps its ramps starts at the requested values).
// So the JUCE objects are only ever touched by the audio thread, or by the
// preparing thread while no block runs.
//
// prepare: stores the voice handler; with a positive rate, block size and
// channel count every addressed processor is prepared with a
// juce::dsp::ProcessSpec {rate, block size, channels}; otherwise nothing is
// prepared and blocks pass unchanged. Blocks and frames are processed in
// place by the current voice's processor (replacing context) in chunks of
// at most the prepared block size; a block with more channels than
// prepared passes unchanged.
//
// jmod<1>: a display-buffer base (data::display_buffer_base) that also
// keeps the prepared block size, for nodes that publish a modulation value
// into a ring buffer.
//
// Threads: setters (through Settings) on any thread, no lock; prepare where
// the network is prepared; process, frames and reset on the audio thread
// (no allocation, no lock).

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>

namespace nodalis
{
namespace jdsp
{
namespace base
{

// The settings of a processor without parameters of its own.
struct no_settings
{
    template <class P>
    void applyTo (P&) noexcept {}
};

// One value requested on any thread and handed to the processor once on
// the audio thread. take() gives the value when it differs from the one
// handed over last.
template <typename T>
struct requested
{
    explicit requested (T initial = T()) noexcept : value (initial), applied (initial), pending (true) {}

    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

    // The next take() hands the value over again (where no block runs).
    void markPending() noexcept { pending = true; }

    bool take (T& result) noexcept
    {
        const auto v = value.load (std::memory_order_relaxed);

        if (! pending && v == applied)
            return false;

        pending = false;
        applied = v;
        result = v;
        return true;
    }

private:
    std::atomic<T> value;
    T applied;
    bool pending;
};

template <class P, int NV, class Settings = no_settings>
class jwrapper
{
public:
    static constexpr int NumVoices = NV;

    struct Voice
    {
        P processor;
        Settings settings;
    };

    using VoiceList = PerVoiceData<Voice, NV>;

    jwrapper() = default;
    virtual ~jwrapper() = default;

    virtual void prepare (PrepareSpecs specs)
    {
        voices.prepare (specs);
        lastSpecs = specs;

        const bool usable = specs.sampleRate > 0.0 && specs.blockSize > 0 && specs.numChannels > 0;
        preparedChannels = usable ? specs.numChannels : 0;
        preparedBlockSize = usable ? specs.blockSize : 0;

        juce::dsp::ProcessSpec ps { specs.sampleRate, (juce::uint32) juce::jmax (0, specs.blockSize),
                                    (juce::uint32) juce::jmax (0, specs.numChannels) };

        for (auto& v : voices)
        {
            v.settings.applyTo (v.processor);

            if (usable)
            {
                v.processor.prepare (ps);
                v.settings.applyTo (v.processor);
            }
        }
    }

    // The parameter declarations (none here).
    virtual void createParameters (ParameterDataList&) {}

    void reset() noexcept
    {
        if (preparedChannels == 0)
            return;

        for (auto& v : voices)
        {
            v.settings.applyTo (v.processor);
            v.processor.reset();
        }
    }

    void process (ProcessData& d) noexcept
    {
        if (! canProcess (d.numChannels) || d.channels == nullptr)
            return;

        auto& v = voices.get();
        v.settings.applyTo (v.processor);

        for (int start = 0; start < d.numSamples; start += preparedBlockSize)
        {
            const auto n = juce::jmin (preparedBlockSize, d.numSamples - start);
            juce::dsp::AudioBlock<float> block (d.channels, (size_t) d.numChannels, (size_t) start, (size_t) n);
            v.processor.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C >= 1, "a frame holds a sample");

        if (! canProcess ((int) C))
            return;

        auto& v = voices.get();
        v.settings.applyTo (v.processor);

        std::array<float*, C> pointers;

        for (size_t c = 0; c < C; ++c)
            pointers[c] = frame.data() + c;

        juce::dsp::AudioBlock<float> block (pointers.data(), C, 1);
        v.processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    VoiceList& getVoices() noexcept { return voices; }
    const PrepareSpecs& getLastSpecs() const noexcept { return lastSpecs; }

    // The channel count prepared (0: not usable, blocks pass unchanged).
    int getPreparedChannels() const noexcept { return preparedChannels; }

protected:
    bool canProcess (int numChannels) const noexcept
    {
        return preparedChannels > 0 && numChannels > 0 && numChannels <= preparedChannels;
    }

    VoiceList voices;
    PrepareSpecs lastSpecs;
    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (jwrapper)
};

template <int NV>
struct jmod;

template <>
struct jmod<1> : public data::display_buffer_base<true>
{
    void prepare (PrepareSpecs specs) override
    {
        display_buffer_base<true>::prepare (specs);
        blockSize = juce::jmax (0, specs.blockSize);
    }

    int getPreparedBlockSize() const noexcept { return blockSize; }

protected:
    int blockSize = 0;
};

} // namespace base

// A finite double as a float (false for NaN and infinities).
inline bool toFiniteFloat (double v, float& result) noexcept
{
    if (! std::isfinite (v))
        return false;

    result = (float) juce::jlimit (-1.0e30, 1.0e30, v);
    return true;
}

// A setting's new value: a finite v as a float kept inside lo ... hi; a v
// that is no finite number leaves the setting as it was.
template <typename Setting>
inline void storeWithin (Setting& setting, double v, float lo, float hi) noexcept
{
    float f = 0.0f;

    if (toFiniteFloat (v, f))
        setting.set (juce::jlimit (lo, hi, f));
}

// A stored index truncated and kept inside 0 ... numItems - 1 (-1 for a
// value that is no finite number).
inline int toIndex (double v, int numItems) noexcept
{
    if (! std::isfinite (v))
        return -1;

    return (int) juce::jlimit (0.0, (double) (numItems - 1), std::trunc (v));
}

} // namespace jdsp
} // namespace nodalis
