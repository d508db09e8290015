/*
 * A phase vocoder that changes duration and pitch independently. process() slides input into each
 * channel's history at a pace set by the ratio of input to output samples, and calls
 * synthesiseFrame() whenever the finished output runs out. Each frame measures the bins'
 * frequencies, moves them by the transposition, continues their phases and overlap-adds the result
 * to the channel's output, of which one interval is then ready. The work buffers are shared by the
 * channels and hold nothing between frames; history, output and synthesis phase belong to each
 * channel. prepareToPlay() must have sized all of them first.
 */
#include "platform/stretch/SignalSmithStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor
{

namespace
{

constexpr double twoPi = 6.283185307179586;

inline double wrapPhase (double p) noexcept
{
    // Brings a phase into -pi up to but not including pi: 4.0 becomes 4.0 - 2 pi, about -2.28.
    return p - twoPi * std::floor ((p + juce::MathConstants<double>::pi) / twoPi);
}

// The engine's gain: callers balance the stretched material against it.
constexpr float engineGain = 0.5f;

} // namespace

const juce::Identifier signal_smith_stretcher::engineId ("signalsmith");

std::unique_ptr<timestretch_engine_base> signal_smith_stretcher::create (const juce::Identifier& id)
{
    if (id != engineId)
        return nullptr;

    return std::make_unique<signal_smith_stretcher>();
}

signal_smith_stretcher::signal_smith_stretcher()
{
    prepareToPlay (numChannels, 44100.0);
}

void signal_smith_stretcher::prepareToPlay (int newNumChannels, double)
{
    numChannels = juce::jlimit (1, 16, newNumChannels);

    // The transform covers the block (rounded up to a power of two).
    auto order = 4;

    // A block of 1000 gives order 10, a transform of 1024. The cap of 16 matches the largest block
    // configure() lets through, 65536.
    while ((1 << order) < blockSize && order < 16)
        ++order;

    const auto bins = (size_t) ((1 << order) / 2 + 1);

    // Storage is made for at least two channels and kept while the block
    // and interval stay, so that switching between one and two channels
    // allocates nothing.
    if (fft == nullptr || fft->getSize() != (1 << order) || (int) channels.size() < numChannels
        || channels.front().history.size() != (size_t) ((1 << order) + interval))
    {
        fftSize = 1 << order;
        fft = std::make_unique<juce::dsp::FFT> (order);

        window.assign ((size_t) fftSize, 0.0f);
        // Each sample is windowed twice, so overlapped frames add up to sumOfSquares / interval on
        // average, and outputScale is the inverse. With 1024 samples and an interval of 256 the
        // sum is 384 and the scale about 0.67.
        auto sumOfSquares = 0.0;

        for (int i = 0; i < fftSize; ++i)
        {
            // The half-sample offset keeps the window symmetric and above zero at both ends.
            const auto w = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / fftSize);
            window[(size_t) i] = (float) w;
            sumOfSquares += w * w;
        }

        // Analysis and synthesis windows overlapping every interval.
        outputScale = (float) (interval / sumOfSquares);

        // JUCE's real-only transforms work in place and need twice the transform size in floats.
        spectrum.assign ((size_t) fftSize * 2, 0.0f);
        probe.assign ((size_t) fftSize * 2, 0.0f);

        for (auto* v : { &magnitude, &frequency, &analysisPhase, &targetMagnitude, &targetFrequency, &targetAnalysisPhase, &newPhase, &scratchPhase })
            v->assign (bins, 0.0f);

        peaks.assign (bins, 0);

        channels.clear();
        channels.resize ((size_t) juce::jmax (2, numChannels));

        for (auto& c : channels)
        {
            c.history.assign ((size_t) (fftSize + interval), 0.0f);
            c.output.assign ((size_t) fftSize, 0.0f);
            c.synthPhase.assign (bins, 0.0f);
        }
    }

    // Runs also when the storage was kept, so preparing always drops the sound still held.
    reset();
}

bool signal_smith_stretcher::canPrepareInPlace (int newNumChannels, double) const noexcept
{
    return fft != nullptr && (int) channels.size() >= juce::jlimit (1, 16, newNumChannels);
}

void signal_smith_stretcher::configure (int newBlockSize, int newInterval)
{
    blockSize = juce::jlimit (64, 1 << 16, newBlockSize);
    // At most half the block, so that at least two frames overlap everywhere. The block must be
    // limited first because it sets this bound.
    interval = juce::jlimit (16, blockSize / 2, newInterval);
    prepareToPlay (numChannels, 44100.0);
}

void signal_smith_stretcher::reset()
{
    for (auto& c : channels)
    {
        std::fill (c.history.begin(), c.history.end(), 0.0f);
        std::fill (c.output.begin(), c.output.end(), 0.0f);
        std::fill (c.synthPhase.begin(), c.synthPhase.end(), 0.0f);
    }

    // With nothing ready, the next process() call begins with a new frame.
    outputReady = 0;
    firstFrame = true;
}

void signal_smith_stretcher::setTransposeSemitones (double semitones, double tonality)
{
    setTransposeFactor (std::pow (2.0, semitones / 12.0), tonality);
}

void signal_smith_stretcher::setTransposeFactor (double factor, double tonality)
{
    // Zero, negative, infinite and NaN factors fall back to no transposition; synthesiseFrame()
    // divides by this value.
    transposeFactor = std::isfinite (factor) && factor > 0.0 ? juce::jlimit (1.0 / 64.0, 64.0, factor) : 1.0;
    tonalityLimit = tonality;
}

double signal_smith_stretcher::getLatency (double ratio) const
{
    const auto b = blockSize;
    // A block of 4096 with a ratio of 2 gives 2048 + 2048 * 2 = 6144.
    return (double) (b - b / 2) + (double) (b / 2) * ratio;
}

void signal_smith_stretcher::pushInput (int channel, const float* data, int num)
{
    auto& h = channels[(size_t) channel].history;
    const auto size = (int) h.size();

    if (num <= 0)
        return;

    // More input than the history holds: only its newest samples are kept.
    if (num >= size)
    {
        std::memcpy (h.data(), data + (num - size), sizeof (float) * (size_t) size);
        return;
    }

    // The history stays in time order with the newest sample last, which synthesiseFrame() relies
    // on. The ranges overlap, hence memmove.
    std::memmove (h.data(), h.data() + num, sizeof (float) * (size_t) (size - num));
    std::memcpy (h.data() + (size - num), data, sizeof (float) * (size_t) num);
}

void signal_smith_stretcher::synthesiseFrame()
{
    const auto n = fftSize;
    const auto half = n / 2;
    const auto hop = (double) interval;

    for (int ci = 0; ci < numChannels; ++ci)
    {
        auto& c = channels[(size_t) ci];
        const auto* latest = c.history.data() + interval;  // the last n samples
        const auto* earlier = c.history.data();            // one interval before

        // Both frames are taken from the input one interval apart, whatever the stretch, so the
        // measured frequencies do not depend on the ratio.
        for (int i = 0; i < n; ++i)
        {
            spectrum[(size_t) i] = latest[i] * window[(size_t) i];
            probe[(size_t) i] = earlier[i] * window[(size_t) i];
        }

        fft->performRealOnlyForwardTransform (spectrum.data(), true);
        fft->performRealOnlyForwardTransform (probe.data(), true);

        // Each bin's frequency (radians per sample) from the phase advance
        // over one interval.
        for (int k = 0; k <= half; ++k)
        {
            const auto re = spectrum[(size_t) (2 * k)], im = spectrum[(size_t) (2 * k + 1)];
            const auto pre = probe[(size_t) (2 * k)], pim = probe[(size_t) (2 * k + 1)];
            const auto phase = std::atan2 ((double) im, (double) re);
            const auto binFrequency = twoPi * k / n;
            // What remains after the bin's own expected advance is its deviation. It is
            // unambiguous only below half a turn per interval, which is two bins either way for a
            // transform of 1024 and an interval of 256.
            const auto advance = wrapPhase (phase - std::atan2 ((double) pim, (double) pre) - binFrequency * hop);

            magnitude[(size_t) k] = std::sqrt (re * re + im * im);
            frequency[(size_t) k] = (float) (binFrequency + advance / hop);
            analysisPhase[(size_t) k] = (float) phase;
        }

        // Moves the bins by the transposition.
        for (int j = 0; j <= half; ++j)
        {
            // Looks up the source for each target bin, so raising the pitch leaves no gaps: with
            // factor 2, bin 100 reads bin 50. With factor 0.5, bins past a quarter of the
            // transform size find no source and stay silent.
            const auto source = (int) std::lround (j / transposeFactor);
            const auto inside = source <= half;

            targetMagnitude[(size_t) j] = inside ? magnitude[(size_t) source] : 0.0f;
            targetFrequency[(size_t) j] = inside ? (float) (frequency[(size_t) source] * transposeFactor) : 0.0f;
            targetAnalysisPhase[(size_t) j] = inside ? analysisPhase[(size_t) source] : 0.0f;
        }

        // Each peak's phase runs on at its frequency for one interval; the
        // bins around it keep their phase relation to it (so the shape of
        // each partial survives the stretch).
        auto numPeaks = 0;

        // Strict on the left and not on the right, so two equal neighbours give one peak. The
        // first and last bins lack a neighbour and are left out.
        for (int j = 1; j < half; ++j)
            if (targetMagnitude[(size_t) j] > targetMagnitude[(size_t) j - 1] && targetMagnitude[(size_t) j] >= targetMagnitude[(size_t) j + 1])
                peaks[(size_t) numPeaks++] = j;

        for (int i = 0; i < numPeaks; ++i)
        {
            const auto j = peaks[(size_t) i];
            newPhase[(size_t) j] = firstFrame ? targetAnalysisPhase[(size_t) j]
                                              : (float) wrapPhase ((double) c.synthPhase[(size_t) j] + (double) targetFrequency[(size_t) j] * hop);
        }

        auto nearest = 0;

        for (int j = 0; j <= half; ++j)
        {
            auto phase = (double) targetAnalysisPhase[(size_t) j];

            // Without a peak, as in silence, the bins keep their analysis phase.
            if (numPeaks > 0)
            {
                // Peaks and bins both ascend, so the search only moves forward. A tie goes to the
                // upper peak: between peaks 10 and 14, bin 12 follows 14.
                while (nearest + 1 < numPeaks && std::abs (peaks[(size_t) nearest + 1] - j) <= std::abs (peaks[(size_t) nearest] - j))
                    ++nearest;

                const auto p = peaks[(size_t) nearest];

                if (p != j)
                    phase = wrapPhase ((double) newPhase[(size_t) p] + targetAnalysisPhase[(size_t) j] - targetAnalysisPhase[(size_t) p]);
                else
                    phase = newPhase[(size_t) p];
            }

            const auto m = targetMagnitude[(size_t) j];
            spectrum[(size_t) (2 * j)] = m * (float) std::cos (phase);
            spectrum[(size_t) (2 * j + 1)] = m * (float) std::sin (phase);
            scratchPhase[(size_t) j] = (float) phase;
        }

        // All bins are stored, not just the peaks, because the next frame's peak may lie on a bin
        // that was none here.
        std::copy (scratchPhase.begin(), scratchPhase.end(), c.synthPhase.begin());

        fft->performRealOnlyInverseTransform (spectrum.data());

        // The second windowing fades the frame's edges, where the changed phases no longer join
        // up, before it is added to the earlier frames' tails.
        for (int i = 0; i < n; ++i)
            c.output[(size_t) i] += spectrum[(size_t) i] * window[(size_t) i] * outputScale;
    }

    // Cleared only after the channel loop, so every channel starts from its analysis phases.
    firstFrame = false;
    outputReady = interval;
}

void signal_smith_stretcher::process (const float* const* inputs, int numInputSamples, float* const* outputs, int numOutputSamples)
{
    numInputSamples = std::max (0, numInputSamples);
    numOutputSamples = std::max (0, numOutputSamples);

    auto consumed = 0;
    auto written = 0;

    while (written < numOutputSamples)
    {
        // With 1000 samples in, 2000 out and an interval of 256, successive frames analyse up to
        // input 128, 256, 384 and so on, capped at 1000.
        if (outputReady == 0)
        {
            // The frame that ends this interval analyses the input up to the
            // matching point of this call's input.
            const auto target = (int) std::min ((juce::int64) numInputSamples,
                                                (juce::int64) std::llround ((double) (written + interval) * numInputSamples / numOutputSamples));

            for (int c = 0; c < numChannels; ++c)
                pushInput (c, inputs[c] + consumed, target - consumed);

            consumed = std::max (consumed, target);
            synthesiseFrame();
        }

        // An interval may be spread over several calls: with 56 of 256 samples left, reading
        // resumes at 200.
        const auto offset = interval - outputReady;
        const auto num = std::min (outputReady, numOutputSamples - written);

        // While output is disabled the destination is left untouched, but the frames and counters
        // still advance.
        if (outputEnabled)
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < num; ++i)
                    outputs[c][written + i] = channels[(size_t) c].output[(size_t) (offset + i)] * engineGain;

        written += num;
        outputReady -= num;

        if (outputReady == 0)
        {
            for (int ci = 0; ci < numChannels; ++ci)
            {
                auto& ch = channels[(size_t) ci];
                // Shifted only once the whole interval is handed out; the zeroed tail is where the
                // next frame adds its newest part.
                std::memmove (ch.output.data(), ch.output.data() + interval, sizeof (float) * (size_t) (fftSize - interval));
                std::fill (ch.output.end() - interval, ch.output.end(), 0.0f);
            }
        }
    }

    // Input that no frame has reached still enters the history, also when no output was asked for,
    // so the next call continues without a gap.
    for (int c = 0; c < numChannels; ++c)
        pushInput (c, inputs[c] + consumed, numInputSamples - consumed);
}

} // namespace vantor
