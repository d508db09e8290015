// The spectrum display's transform on the message thread: an 8192-point
// spectrum buffer with overlap 0.5 (a read buffer of 12288 samples, two
// frames per repaint: window, real transform, magnitudes, smoothing),
// beside one bare JUCE real-only transform of 8192 points per frame (the
// input copied in, as the display's transform copies each frame).
// "frame_time" is the time per frame of each; the display's transform
// aims at no more than 1.5 times the bare transform's.

#include "nodes/analyse/AnalyserNodes.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int fftSize = 8192;

std::vector<float> noise (int n)
{
    std::vector<float> v ((size_t) n);
    juce::Random r (7);

    for (auto& s : v)
        s = r.nextFloat() * 2.0f - 1.0f;

    return v;
}

void setFrameCounter (benchmark::State& state, int framesPerIteration)
{
    state.counters["frame_time"] = benchmark::Counter ((double) framesPerIteration,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void spectrumTransform (benchmark::State& state)
{
    vantor::SimpleRingBuffer::Ptr rb (new vantor::SimpleRingBuffer());
    rb->setPropertyIndex (nodalis::analyse::Helpers::FFT::PropertyIndex);
    rb->refreshPropertyObject();
    rb->setSamplerate (44100.0);
    rb->setProperty ("Overlap", 0.5);
    rb->setProperty ("BufferLength", fftSize);

    auto po = rb->getPropertyObject();
    const auto length = rb->getWriteBuffer().getNumSamples();

    if (po == nullptr || po->getClassIndex() != nodalis::analyse::Helpers::FFT::PropertyIndex || length != 12288)
    {
        state.SkipWithError ("the spectrum buffer is not 12288 samples of class 3001");
        return;
    }

    const auto input = noise (length);
    juce::AudioSampleBuffer readBuffer (1, length);

    // The first repaint sizes the window and the work storage.
    juce::FloatVectorOperations::copy (readBuffer.getWritePointer (0), input.data(), length);
    po->transformReadBuffer (readBuffer);

    for (auto _ : state)
    {
        juce::FloatVectorOperations::copy (readBuffer.getWritePointer (0), input.data(), length);
        po->transformReadBuffer (readBuffer);
        benchmark::DoNotOptimize (readBuffer.getReadPointer (0));
    }

    setFrameCounter (state, 2);
}

void bareTransform (benchmark::State& state)
{
    juce::dsp::FFT fft (13);
    const auto input = noise (fftSize);
    std::vector<float> work ((size_t) (2 * fftSize));

    for (auto _ : state)
    {
        juce::FloatVectorOperations::copy (work.data(), input.data(), fftSize);
        fft.performRealOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work.data());
    }

    setFrameCounter (state, 1);
}

} // namespace

BENCHMARK (spectrumTransform)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareTransform)->Unit (benchmark::kMicrosecond);
