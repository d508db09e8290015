// The spectrum display's transform on the message thread: an 8192-point
// spectrum buffer with overlap 0.5 (a read buffer of 12288 samples, two
// frames per repaint: window, real transform, magnitudes, smoothing),
// beside one bare JUCE real-only transform of 8192 points per frame (the
// input copied in, as the display's transform copies each frame).
// "frame_time" is the time per frame of each; the display's transform
// aims at no more than 1.5 times the bare transform's.
//
// The spectrogram of one 2^23-sample buffer (Spectrum2D, as the script FFT
// object renders its input) at order 7 with oversampling 128 (2^23 hops,
// decimated to the frame limit) and at order 13 (the widest image): the
// time per spectrogram, buffer and image, and "megabytes", the heap it
// holds when both exist (the most it holds at once). Targets: below 2 s and
// 200 MB.

#include "nodes/analyse/AnalyserNodes.h"
#include "ui/data/Spectrum2D.h"

#include <malloc.h>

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

size_t heapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void spectrogramOfALongBuffer (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    constexpr int numSamples = 1 << 23;
    const auto input = noise (numSamples);
    juce::AudioSampleBuffer source (1, numSamples);
    juce::FloatVectorOperations::copy (source.getWritePointer (0), input.data(), numSamples);

    double megabytes = 0.0;
    int frames = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        vantor::Spectrum2D spectrum (nullptr, source);
        spectrum.parameters->set ("FFTSize", order, juce::dontSendNotification);
        spectrum.parameters->set ("Oversampling", 128, juce::dontSendNotification);

        const auto buffer = spectrum.createSpectrumBuffer();
        const auto image = spectrum.createSpectrumImage (buffer);
        megabytes = juce::jmax (megabytes, (double) (heapInUse() - before) / (1024.0 * 1024.0));
        frames = buffer.getNumChannels();
        benchmark::DoNotOptimize (image.getWidth());
    }

    state.counters["megabytes"] = megabytes;
    state.counters["frames"] = frames;
}

} // namespace

BENCHMARK (spectrumTransform)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareTransform)->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrogramOfALongBuffer)->Arg (7)->Arg (13)->Unit (benchmark::kMillisecond)->Iterations (3);
