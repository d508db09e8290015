#pragma once

// signal_smith_stretcher: the engine registered under the identifier
// "signalsmith", our own phase vocoder. Every `interval` output samples it
// analyses the latest `blockSize` input samples of each channel (Hann window),
// measures each bin's frequency from the phase advance against a second
// analysis one interval earlier, moves the bins by the transposition, lets the
// phase of each spectral peak run on at its frequency for one output interval
// (the bins around a peak keep their phase relation to it) and adds the
// windowed inverse transform to the output. The input consumed per interval
// follows the ratio of input to output samples of each process call, so the
// duration changes while the pitch stays (or follows the transposition).
//
// The output is scaled by 0.5 (the default engine's gain the callers rely
// on); getLatency (ratio) is (b - b / 2) + (b / 2) * ratio for the block
// length b. The tonality limit is kept but does not change the sound.
//
// Threads: as timestretch_engine_base. Construction, prepareToPlay and
// configure allocate; process, reset and the setters do not.

#include "sampler/streaming/TimestretchEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace vantor
{

class signal_smith_stretcher : public timestretch_engine_base
{
public:
    static const juce::Identifier engineId;

    // The creator the holders register: an engine for "signalsmith", null
    // for any other identifier.
    static std::unique_ptr<timestretch_engine_base> create (const juce::Identifier& id);

    signal_smith_stretcher();

    juce::Identifier getEngineId() const override { return engineId; }

    void process (const float* const* inputs, int numInputSamples, float* const* outputs, int numOutputSamples) override;
    void reset() override;
    void prepareToPlay (int numChannels, double sampleRate) override;
    // The rate changes nothing here; up to the channels storage was made
    // for (at least two) nothing is allocated.
    bool canPrepareInPlace (int numChannels, double sampleRate) const noexcept override;
    void configure (int blockSize, int interval) override;
    void setTransposeSemitones (double semitones, double tonality) override;
    void setTransposeFactor (double factor, double tonality) override;
    void setEnableOutput (bool shouldOutput) override { outputEnabled = shouldOutput; }
    double getLatency (double ratio) const override;

    int getNumChannels() const noexcept { return numChannels; }
    int getBlockSize() const noexcept { return blockSize; }
    int getInterval() const noexcept { return interval; }
    double getTransposeFactor() const noexcept { return transposeFactor; }

private:
    struct Channel
    {
        std::vector<float> history;     // the latest input, oldest first
        std::vector<float> output;      // overlap-add accumulator
        std::vector<float> synthPhase;  // per output bin
    };

    void pushInput (int channel, const float* data, int num);
    void synthesiseFrame();

    int numChannels = 2;
    int blockSize = 4096;
    int interval = 512;

    int fftSize = 4096;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> spectrum, probe;
    std::vector<float> magnitude, frequency, analysisPhase;
    std::vector<float> targetMagnitude, targetFrequency, targetAnalysisPhase, newPhase, scratchPhase;
    std::vector<int> peaks;
    float outputScale = 1.0f;

    std::vector<Channel> channels;
    int outputReady = 0;
    bool firstFrame = true;
    bool outputEnabled = true;

    double transposeFactor = 1.0;
    double tonalityLimit = 0.0;

    JUCE_DECLARE_NON_COPYABLE (signal_smith_stretcher)
};

} // namespace vantor
