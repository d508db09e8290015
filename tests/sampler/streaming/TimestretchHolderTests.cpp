#include "sampler/streaming/TimestretchHolder.h"
#include "platform/stretch/SignalSmithStretcher.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// An engine that records what the holder asks of it and writes 0, 1, 2 ...
// into every output channel.
struct RecordingEngine : public timestretch_engine_base
{
    static inline const juce::Identifier id { "recorder" };

    juce::Identifier getEngineId() const override { return id; }

    void process (const float* const*, int numIn, float* const* outputs, int numOut) override
    {
        calls.push_back ({ numIn, numOut, outputEnabled });

        if (outputEnabled)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < numOut; ++i)
                    outputs[c][i] = (float) i;
    }

    void reset() override { ++resets; }
    void prepareToPlay (int numChannels, double rate) override
    {
        channels = numChannels;
        sampleRate = rate;
    }
    void configure (int, int) override {}
    void setTransposeSemitones (double, double) override {}
    void setTransposeFactor (double, double) override {}
    void setEnableOutput (bool shouldOutput) override { outputEnabled = shouldOutput; }
    double getLatency (double) const override { return latency; }

    struct Call
    {
        int in, out;
        bool enabled;
    };

    std::vector<Call> calls;
    int channels = 2, resets = 0;
    double sampleRate = 0.0, latency = 2000.5;
    bool outputEnabled = true;
};

timestretch_holder& withRecorder (timestretch_holder& h)
{
    h.addCreator ([] (const juce::Identifier& id) -> std::unique_ptr<timestretch_engine_base>
    {
        if (id == RecordingEngine::id)
            return std::make_unique<RecordingEngine>();
        return nullptr;
    });

    h.setEnabled (true, RecordingEngine::id);
    return h;
}

RecordingEngine& recorder (timestretch_holder& h)
{
    return *dynamic_cast<RecordingEngine*> (h.getEngine());
}

} // namespace

TEST (TimestretchHolder, EnablingCreatesTheNamedEngineOrFallsBackToSignalsmith)
{
    timestretch_holder holder;
    EXPECT_FALSE (holder.isEnabled());

    holder.setEnabled (true, juce::Identifier ("no such engine"));
    ASSERT_TRUE (holder.isEnabled());
    EXPECT_EQ (holder.getEngine()->getEngineId(), juce::Identifier ("signalsmith"));

    // Prepared before the engine exists: the new engine gets the values.
    timestretch_holder h2;
    h2.prepare (1, 48000.0);
    withRecorder (h2);
    EXPECT_EQ (recorder (h2).channels, 1);
    EXPECT_EQ (recorder (h2).sampleRate, 48000.0);
    EXPECT_EQ (recorder (h2).resets, 1);

    h2.setEnabled (false);
    EXPECT_FALSE (h2.isEnabled());
    EXPECT_EQ (signal_smith_stretcher::create ("other"), nullptr);

    timestretch_holder enabledAtOnce (true);
    EXPECT_TRUE (enabledAtOnce.isEnabled());
}

TEST (TimestretchHolder, LatencyFollowsTheBlockLength)
{
    timestretch_holder holder (true);
    EXPECT_EQ (holder.getLatency (1.0), 4096.0);
    EXPECT_EQ (holder.getLatency (0.5), 3072.0);
    EXPECT_EQ (holder.getLatency (2.0), 6144.0);

    holder.getEngine()->configure (1000, 100);
    EXPECT_EQ (holder.getLatency (1.0), 1000.0);
}

TEST (TimestretchHolder, AResampleRatioOfTwoHalvesTheEngineOutputByLinearInterpolation)
{
    timestretch_holder holder;
    holder.prepare (2, 44100.0);
    withRecorder (holder);

    std::vector<float> memory (2 * 1024);
    holder.setResampleRatio (2.0, memory.data(), (int) memory.size());

    std::vector<float> in (512, 0.0f), left (512, -1.0f), right (512, -1.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { left.data(), right.data() };
    holder.process (inputs, 1024, outputs, 512);

    ASSERT_EQ (recorder (holder).calls.size(), 1u);
    EXPECT_EQ (recorder (holder).calls[0].out, 512);

    for (int k = 0; k < 256; ++k)
        ASSERT_EQ (left[(size_t) k], 2.0f * k) << k;

    EXPECT_EQ (left[256], -1.0f) << "256 samples only";
    EXPECT_EQ (right[255], 510.0f);

    // Ratio 1 writes straight into the outputs.
    holder.setResampleRatio (1.0, nullptr, 0);
    holder.process (inputs, 512, outputs, 512);
    EXPECT_EQ (left[511], 511.0f);
}

TEST (TimestretchHolder, AResampleRatioBelowOneWritesNoMoreThanTheOutputCount)
{
    // Below 1 the resampler would stretch the engine's output beyond the
    // count the caller gave: it stops at that count.
    for (const auto ratio : { 0.5, 48000.0 / 44100.0 * 0.5, 1.0e-300 })
    {
        SCOPED_TRACE (ratio);
        timestretch_holder holder;
        holder.prepare (2, 44100.0);
        withRecorder (holder);

        std::vector<float> memory (2 * 1024);
        holder.setResampleRatio (ratio, memory.data(), (int) memory.size());

        std::vector<float> in (512, 0.0f), left (1024, -1.0f), right (1024, -1.0f);
        const float* inputs[2] = { in.data(), in.data() };
        float* outputs[2] = { left.data(), right.data() };
        holder.process (inputs, 256, outputs, 256);

        EXPECT_NE (left[255], -1.0f);
        EXPECT_EQ (left[256], -1.0f);
        EXPECT_EQ (right[256], -1.0f);
    }
}

TEST (TimestretchHolder, PrimingFeedsTheLatencyInChunksAndEnablesTheOutputAfter1536)
{
    timestretch_holder holder;
    withRecorder (holder);

    std::vector<float> in (4096, 0.25f);
    const float* inputs[2] = { in.data(), in.data() };

    for (const auto ratio : { 1.0, 0.5 })
    {
        auto& r = recorder (holder);
        r.calls.clear();

        // round (2000.5) = 2001: 512, 512, 512, 465.
        EXPECT_EQ (holder.prime (inputs, ratio), 2001);
        ASSERT_EQ (r.calls.size(), 4u);

        const int chunks[] = { 512, 512, 512, 465 };

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (r.calls[i].in, chunks[i]);
            EXPECT_EQ (r.calls[i].out, (int) (chunks[i] / ratio));
            EXPECT_EQ (r.calls[i].enabled, i == 3) << "output switched on once 1536 are in";
        }
    }

    // Ratios near 0 ask for far more output than the scratch holds (beyond
    // the range of int): each chunk's output stops at the scratch. An engine
    // whose latency is no number, negative or beyond the range of int primes
    // nothing.
    for (const auto ratio : { 1e-6, 1e-12, 4.9e-324 })
    {
        auto& r = recorder (holder);
        r.calls.clear();
        EXPECT_EQ (holder.prime (inputs, ratio), 2001) << ratio;
        ASSERT_EQ (r.calls.size(), 4u) << ratio;

        for (const auto& c : r.calls)
            EXPECT_EQ (c.out, timestretch_holder::primeChunkSize * 8) << ratio;
    }

    for (const auto latency : { std::numeric_limits<double>::quiet_NaN(), -5.0, 1e12 })
    {
        recorder (holder).latency = latency;
        recorder (holder).calls.clear();
        EXPECT_EQ (holder.prime (inputs, 1.0), 0) << latency;
        EXPECT_TRUE (recorder (holder).calls.empty());
    }

    // The real engine at ratio 1 takes its whole latency.
    timestretch_holder real (true);
    real.prepare (2, 44100.0);
    EXPECT_EQ (real.prime (inputs, 1.0), 4096);
}

TEST (TimestretchHolderThreads, ProcessLeavesTheOutputWhileAnotherThreadHoldsTheLock)
{
    timestretch_holder holder;
    withRecorder (holder);
    holder.setResampleRatio (1.0, nullptr, 0);

    std::vector<float> in (64, 0.0f), left (64, -1.0f), right (64, -1.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { left.data(), right.data() };

    std::atomic<bool> held { false }, done { false };
    std::thread other ([&]
    {
        const juce::ScopedLock sl (holder.getLock());
        held.store (true);
        test::waitFor ([&] { return done.load(); });
    });

    ASSERT_TRUE (test::waitFor ([&] { return held.load(); }));
    holder.process (inputs, 64, outputs, 64);
    done.store (true);
    other.join();

    EXPECT_EQ (left[10], -1.0f);
    EXPECT_TRUE (recorder (holder).calls.empty());

    holder.process (inputs, 64, outputs, 64);
    EXPECT_EQ (left[10], 10.0f);
}

// A note's start from the audio thread (tryStartNote) never prepares an
// engine that would allocate for it and never waits: it does nothing (-1)
// while another thread holds the lock or when the engine is prepared for
// another channel count or rate and cannot switch in place; the built-in
// engine switches in place. The loading thread's startNote prepares first.
// A start drops the resampler (ratio 1) and resets the engine (no inputs)
// or primes it.
TEST (TimestretchHolderThreads, ANoteStartOnTheAudioThreadOnlyTriesAndNeverPreparesWhatWouldAllocate)
{
    timestretch_holder holder;
    withRecorder (holder);
    holder.prepare (2, 44100.0);
    auto& engine = recorder (holder);
    std::vector<float> memory (1024);
    holder.setResampleRatio (2.0, memory.data(), (int) memory.size());
    const auto resets = engine.resets;

    struct Case
    {
        int channels;
        double rate;
    };

    for (const auto& c : { Case { 1, 44100.0 }, Case { 2, 48000.0 }, Case { 0, 44100.0 } })
    {
        EXPECT_EQ (holder.tryStartNote (c.channels, c.rate, 0.0, 0.0, nullptr, 1.0), -1) << c.channels << " at " << c.rate;
        EXPECT_EQ (engine.channels, 2);
        EXPECT_EQ (engine.sampleRate, 44100.0);
        EXPECT_EQ (engine.resets, resets);
        EXPECT_EQ (holder.getResampleRatio(), 2.0);
    }

    {
        std::atomic<bool> held { false }, done { false };
        std::thread other ([&]
        {
            const juce::ScopedLock sl (holder.getLock());
            held.store (true);
            test::waitFor ([&] { return done.load(); });
        });

        ASSERT_TRUE (test::waitFor ([&] { return held.load(); })) << "the other thread's hold of the lock";
        EXPECT_EQ (holder.tryStartNote (2, 44100.0, 0.0, 0.0, nullptr, 1.0), -1) << "while the lock is held elsewhere";
        done.store (true);
        other.join();
        EXPECT_EQ (engine.resets, resets);
    }

    EXPECT_EQ (holder.tryStartNote (2, 44100.0, 0.0, 0.0, nullptr, 1.0), 0);
    EXPECT_EQ (engine.resets, resets + 1);
    EXPECT_EQ (holder.getResampleRatio(), 1.0) << "a note starts without the resampler";

    // The loading thread prepares for the note's sound, then primes.
    std::vector<float> in (4096, 0.25f);
    const float* inputs[2] = { in.data(), in.data() };
    EXPECT_EQ (holder.startNote (1, 48000.0, 0.0, 0.0, inputs, 1.0), 2001);
    EXPECT_EQ (engine.channels, 1);
    EXPECT_EQ (engine.sampleRate, 48000.0);

    // The built-in engine switches between one and two channels and any
    // rate in place.
    timestretch_holder builtIn (true);
    builtIn.prepare (2, 44100.0);
    EXPECT_EQ (builtIn.tryStartNote (1, 48000.0, 0.0, 0.0, nullptr, 1.0), 0);
    EXPECT_EQ (dynamic_cast<signal_smith_stretcher&> (*builtIn.getEngine()).getNumChannels(), 1);
    EXPECT_EQ (builtIn.tryStartNote (3, 48000.0, 0.0, 0.0, nullptr, 1.0), -1) << "more channels than its storage holds";
}

// An engine that only tells its identifier.
struct NamedEngine : public RecordingEngine
{
    explicit NamedEngine (const juce::Identifier& i) : name (i) {}
    juce::Identifier getEngineId() const override { return name; }
    juce::Identifier name;
};

// Creators added on one thread while another enables engines by the
// identifiers of the creators added so far: every enabling finds its
// creator (none reads a list that grows under it), and the engine of the
// last one stays.
TEST (TimestretchHolderThreads, CreatorsAddedWhileAnotherThreadEnablesEnginesAreFound)
{
    timestretch_holder holder;
    constexpr int numCreators = 300;
    std::atomic<int> added { 0 };
    const auto idOf = [] (int i) { return juce::Identifier ("engine" + juce::String (i)); };

    std::thread adding ([&]
    {
        for (int i = 0; i < numCreators; ++i)
        {
            holder.addCreator ([i, idOf] (const juce::Identifier& id) -> std::unique_ptr<timestretch_engine_base>
            {
                if (id == idOf (i))
                    return std::make_unique<NamedEngine> (id);
                return nullptr;
            });

            added.store (i + 1);

            if (i % 8 == 0)
                std::this_thread::yield();
        }
    });

    int misses = 0, last = -1;
    const test::Deadline deadline (30000);

    while (added.load() < numCreators && ! deadline.hasPassed())
    {
        const auto n = added.load();

        if (n == 0)
        {
            std::this_thread::yield();
            continue;
        }

        last = n - 1;
        holder.setEnabled (false);
        holder.setEnabled (true, idOf (last));

        if (holder.getEngine() == nullptr || holder.getEngine()->getEngineId() != idOf (last))
            ++misses;
    }

    adding.join();
    ASSERT_EQ (added.load(), numCreators) << "the creators were added within the deadline";
    EXPECT_EQ (misses, 0) << "enablings that did not find a creator added before them";

    holder.setEnabled (true, idOf (numCreators - 1));
    ASSERT_NE (holder.getEngine(), nullptr);
    EXPECT_EQ (holder.getEngine()->getEngineId(), idOf (numCreators - 1));
}

// Two threads that enable and disable at once (the loading thread and the
// message thread): no engine is used after another thread replaced it, and
// the engine that stays is prepared for the holder's channels and rate.
TEST (TimestretchHolderThreads, EnablingFromTwoThreadsLeavesOnePreparedEngine)
{
    timestretch_holder holder;
    withRecorder (holder);
    holder.prepare (2, 44100.0);

    const auto toggle = [&holder] (const juce::Identifier& id)
    {
        for (int i = 0; i < 200; ++i)
            holder.setEnabled (i % 2 == 0, id);
    };

    std::thread other (toggle, signal_smith_stretcher::engineId);
    toggle (RecordingEngine::id);
    other.join();

    holder.setEnabled (true, RecordingEngine::id);
    ASSERT_NE (holder.getEngine(), nullptr);
    EXPECT_EQ (holder.getEngine()->getEngineId(), RecordingEngine::id);
    EXPECT_EQ (recorder (holder).sampleRate, 44100.0);
    EXPECT_EQ (recorder (holder).channels, 2);
}

} // namespace vantor
