// The convolution engine's convolver alone: a stereo impulse of 2 s or 10 s
// at 44.1 kHz (88200 or 441000 samples) convolved in host blocks of 64, 128
// or 512 samples (head block the host block, tail block 8192, as the engine
// sizes them), with the background stages inline (threaded:0) and on the
// worker thread (threaded:1). Reported: x_realtime, seconds of stereo audio
// per second of wall time on the processing thread (with the worker, its
// time runs beside it), and worst_block_us, the slowest block.
//
// With Debian's zita-convolver (libzita-convolver-dev, installed by
// scripts/setup) the same run convolves the same impulses, block size and
// channel layout (two inputs, each to its own output) with it, in turns of
// about a second of audio with ours, and prints zita_x_realtime and ratio
// (ours over zita's). Zita runs its later partitions on threads of its own
// and waits for them when they are late (process with sync); ours completes
// what its worker has not finished on the processing thread. Pinned to one
// core (taskset) both figures count all the work. realTransform compares our real transform with FFTW's (the library
// zita uses) for the sizes the convolver transforms: planned on aligned
// arrays as zita plans it, and unaligned as JUCE's FFTW engine plans it
// (FFTW_UNALIGNED | FFTW_ESTIMATE, which leaves FFTW's SIMD code out).

#include "nodes/convolution/MultithreadedConvolver.h"
#include "platform/convolution/RealFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#if CORVANE_HAVE_ZITA
 #include <zita-convolver.h>
#endif

namespace
{

using namespace vantor;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 44100.0;
constexpr int tailBlockSize = 8192;
constexpr int samplesPerTurn = 44100;   // about a second of audio

std::vector<float> roomImpulse (int impulseLength, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> h ((size_t) impulseLength);

    for (int i = 0; i < impulseLength; ++i)
        h[(size_t) i] = u (rng) * std::exp (-6.9f * (float) i / (float) impulseLength);

    return h;
}

#if CORVANE_HAVE_ZITA
// Zita's convolver over the same two impulses; null when it refuses them.
struct ZitaStereo
{
    ZitaStereo (std::vector<float>& left, std::vector<float>& right, int block)
        : blockSize (block)
    {
        const int impulseLength = (int) left.size();

        // Two of the four input-output paths are used.
        if (proc.configure (2, 2, impulseLength, blockSize, blockSize, tailBlockSize, 0.5f) != 0
            || proc.impdata_create (0, 0, 1, left.data(), 0, impulseLength) != 0
            || proc.impdata_create (1, 1, 1, right.data(), 0, impulseLength) != 0
            || proc.start_process (0, SCHED_OTHER) != 0)
            return;

        running = true;
    }

    ~ZitaStereo()
    {
        if (running)
            proc.stop_process();

        proc.cleanup();
    }

    void process (const float* in, float* outL, float* outR)
    {
        std::copy (in, in + blockSize, proc.inpdata (0));
        std::copy (in, in + blockSize, proc.inpdata (1));
        proc.process (true);
        std::copy (proc.outdata (0), proc.outdata (0) + blockSize, outL);
        std::copy (proc.outdata (1), proc.outdata (1) + blockSize, outR);
    }

    int blockSize;
    Convproc proc;
    bool running = false;
};
#endif

void convolverStereo (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int impulseLength = (int) state.range (1) * (int) sampleRate;
    const bool threaded = state.range (2) != 0;
    const int blocksPerTurn = samplesPerTurn / blockSize;
    const juce::ScopedNoDenormals noDenormals;

    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver::Ptr left (new MultithreadedConvolver()), right (new MultithreadedConvolver());
    auto hl = roomImpulse (impulseLength, 1), hr = roomImpulse (impulseLength, 2);

    for (auto& [c, h] : { std::pair { left, &hl }, std::pair { right, &hr } })
    {
        c->reset();
        c->setBackgroundThread (threaded ? &thread : nullptr);
        c->init (blockSize, tailBlockSize, h->data(), (int) h->size());
    }

    std::vector<float> in ((size_t) blockSize), outL ((size_t) blockSize), outR ((size_t) blockSize);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);

    for (auto& v : in)
        v = u (rng);

   #if CORVANE_HAVE_ZITA
    ZitaStereo zita (hl, hr, blockSize);

    if (! zita.running)
    {
        state.SkipWithError ("zita-convolver refused the impulses");
        return;
    }

    double zitaSeconds = 0.0;
   #endif

    double worst = 0.0;
    double ourSeconds = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        const auto turnStart = Clock::now();

        for (int b = 0; b < blocksPerTurn; ++b)
        {
            const auto start = Clock::now();
            left->process (in.data(), outL.data(), blockSize);
            right->process (in.data(), outR.data(), blockSize);
            worst = std::max (worst, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }

        const double ours = std::chrono::duration<double> (Clock::now() - turnStart).count();
        ourSeconds += ours;
        blocks += blocksPerTurn;
        state.SetIterationTime (ours);

       #if CORVANE_HAVE_ZITA
        const auto zitaStart = Clock::now();

        for (int b = 0; b < blocksPerTurn; ++b)
        {
            zita.process (in.data(), outL.data(), outR.data());
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }

        zitaSeconds += std::chrono::duration<double> (Clock::now() - zitaStart).count();
       #endif
    }

    const double audioSeconds = (double) blocks * blockSize / sampleRate;
    state.counters["x_realtime"] = audioSeconds / ourSeconds;
    state.counters["worst_block_us"] = worst;
   #if CORVANE_HAVE_ZITA
    state.counters["zita_x_realtime"] = audioSeconds / zitaSeconds;
    state.counters["ratio"] = zitaSeconds / ourSeconds;
   #endif
    state.SetItemsProcessed (blocks * blockSize * 2);

    left = nullptr;
    right = nullptr;
}

// One forward transform of a block followed by zeros and one inverse, as the
// convolver runs them per block, for 2B = 1024 (the head) and 16384 (the
// background tail).
void realTransform (benchmark::State& state)
{
    const int size = (int) state.range (0);
    platform::RealFFT fft;
    fft.prepare (size);

    std::vector<float> time ((size_t) size), out ((size_t) size), re ((size_t) size / 2 + 1), im ((size_t) size / 2 + 1);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);

    for (int i = 0; i < size / 2; ++i)
        time[(size_t) i] = u (rng);

   #if CORVANE_HAVE_ZITA
    auto* fftwTime = fftwf_alloc_real ((size_t) size);
    auto* fftwOut = fftwf_alloc_real ((size_t) size);
    auto* fftwSpectrum = fftwf_alloc_complex ((size_t) size / 2 + 1);
    auto forwardPlan = fftwf_plan_dft_r2c_1d (size, fftwTime, fftwSpectrum, FFTW_ESTIMATE);
    auto inversePlan = fftwf_plan_dft_c2r_1d (size, fftwSpectrum, fftwOut, FFTW_ESTIMATE);
    auto unalignedForward = fftwf_plan_dft_r2c_1d (size, fftwTime, fftwSpectrum, FFTW_ESTIMATE | FFTW_UNALIGNED);
    auto unalignedInverse = fftwf_plan_dft_c2r_1d (size, fftwSpectrum, fftwOut, FFTW_ESTIMATE | FFTW_UNALIGNED);
    std::copy (time.begin(), time.end(), fftwTime);
    double fftwSeconds = 0.0, unalignedSeconds = 0.0;
   #endif

    double ourSeconds = 0.0;
    constexpr int rounds = 64;

    for (auto _ : state)
    {
        const auto start = Clock::now();

        for (int r = 0; r < rounds; ++r)
        {
            fft.forward (time.data(), re.data(), im.data(), true);
            fft.inverse (re.data(), im.data(), out.data());
            benchmark::DoNotOptimize (out.data());
        }

        const double ours = std::chrono::duration<double> (Clock::now() - start).count();
        ourSeconds += ours;
        state.SetIterationTime (ours);

       #if CORVANE_HAVE_ZITA
        const auto fftwStart = Clock::now();

        for (int r = 0; r < rounds; ++r)
        {
            fftwf_execute (forwardPlan);
            fftwf_execute (inversePlan);
            benchmark::DoNotOptimize (fftwOut);
        }

        fftwSeconds += std::chrono::duration<double> (Clock::now() - fftwStart).count();
        const auto unalignedStart = Clock::now();

        for (int r = 0; r < rounds; ++r)
        {
            fftwf_execute (unalignedForward);
            fftwf_execute (unalignedInverse);
            benchmark::DoNotOptimize (fftwOut);
        }

        unalignedSeconds += std::chrono::duration<double> (Clock::now() - unalignedStart).count();
       #endif
    }

    const double pairs = (double) state.iterations() * rounds;
    state.counters["ns_per_pair"] = ourSeconds / pairs * 1e9;
   #if CORVANE_HAVE_ZITA
    state.counters["fftw_ns_per_pair"] = fftwSeconds / pairs * 1e9;
    state.counters["ratio"] = fftwSeconds / ourSeconds;
    state.counters["fftw_unaligned_ns_per_pair"] = unalignedSeconds / pairs * 1e9;
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
    fftwf_destroy_plan (unalignedForward);
    fftwf_destroy_plan (unalignedInverse);
    fftwf_free (fftwTime);
    fftwf_free (fftwOut);
    fftwf_free (fftwSpectrum);
   #endif
}

} // namespace

BENCHMARK (convolverStereo)
    ->ArgNames ({ "block", "seconds", "threaded" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 2, 10 }, { 0, 1 } })
    ->UseManualTime()
    ->MinTime (2.0);
BENCHMARK (realTransform)->Arg (1024)->Arg (16384)->UseManualTime();
