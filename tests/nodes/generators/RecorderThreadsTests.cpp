// The recorder records on an audio thread while the message thread toggles
// State and pumps the pooled timer (resizes and hand-overs): every take
// that reaches the slot is whole, a run of consecutive input samples, and
// takes keep coming.

#include "nodes/generators/Recorder.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nodalis
{
namespace
{

using namespace nodalis::test;

constexpr int wrapAt = 1 << 20;

TEST (RecorderThreads, TakesHandedOverWhileStateTogglesAreWhole)
{
    vantor::PooledUIUpdater updater;
    wrap::data<core::recorder, data::dynamic::audiofile> node;
    ParameterDataList parameters;
    node.createParameters (parameters);
    auto& file = node.slot.getInternalObject();
    file.setGlobalUIUpdater (&updater);
    node.setExternalData (ostrin::ExternalData (&file), 0);

    node.prepare ({ 48000.0, 64, 2, nullptr });
    node.setRecordingLength (5.0); // 240 samples
    updater.timerCallback();
    ASSERT_EQ (node.getRecordBuffer().getNumSamples(), 240);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        SignalBlock b (2, 64);
        int counter = 0;

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    b[c][i] = (float) ((counter + i) % wrapAt);

            counter = (counter + 64) % wrapAt;
            node.process (b.data);
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    int takes = 0, broken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    juce::Random random (3);
    auto value = 0.0;

    // At least 4000 rounds, and on until a take came (a loaded machine or a
    // sanitizer may let the audio thread play only a few blocks meanwhile).
    for (int i = 0; (i < 4000 || takes == 0) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        // A change now and then, sometimes while a take waits for the tick.
        if (random.nextInt (4) == 0)
        {
            value = 1.0 - value;
            node.setState (value);
        }

        if (i % 97 == 0)
            node.setRecordingLength (random.nextBool() ? 5.0 : 6.0);

        updater.timerCallback();

        // Only this thread writes the slot: its content is read without a lock.
        const auto& t = file.getBuffer();

        if (t.getNumSamples() > 0 && t.getSample (0, 0) != -1.0f)
        {
            ++takes;

            for (int s = 1; s < t.getNumSamples(); ++s)
            {
                const auto step = (int) t.getSample (0, s) - (int) t.getSample (0, s - 1);

                if (! (step == 1 || step == 1 - wrapAt) || t.getSample (1, s) != t.getSample (0, s))
                {
                    ++broken;
                    break;
                }
            }

            // Marks the take as seen.
            juce::AudioSampleBuffer seen (2, 1);
            seen.clear();
            seen.setSample (0, 0, -1.0f);
            file.loadFromEmbeddedData (seen, 48000.0);
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (takes, 0) << "no take reached the slot";
    EXPECT_EQ (broken, 0) << "a take handed over was not whole";
}

} // namespace
} // namespace nodalis
