// The neural node while a script thread keeps loading models: for 3 s a
// thread rebuilds the engine's network every 10 ms (build, weights) and
// prepares the node's network again (which takes the new copies), while
// the audio thread processes the node's network without pause. The audio
// thread never waits for a spin lock, and every block it ran is either the
// old or the new model, never a mixture.

#include "nodes/math/NeuralNode.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{

std::atomic<std::thread::id> audioThread;
std::atomic<int> audioWaits { 0 };

void countAudioWait() noexcept
{
    if (std::this_thread::get_id() == audioThread.load())
        audioWaits.fetch_add (1);
}

TEST (NeuralNodeThreads, LoadingModelsWhileTheNodeRunsNeverMakesTheAudioThreadWait)
{
    vantor::test::TestMainController mc;
    TestNetwork net (TestNetwork::withNodes ({ node ("nn", "math.neural") }), true, nullptr,
                     [] (DspNetwork* n) { return new math::Factory (n); }, &mc);
    ASSERT_NE (net["nn"], nullptr);
    net["nn"]->setPropertyValue ("Model", "gain");

    auto network = mc.getNeuralNetworks().getOrCreate ("gain");
    const auto gainModel = [&network] (float gain)
    {
        network->build (juce::JSON::parse ("[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":1,\"outputs\":1,\"isActivation\":false}]"));
        network->loadWeights ("{\"0.weight\": [[" + juce::String (gain) + "]], \"0.bias\": [0]}");
    };

    gainModel (0.5f);
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 64);

    audioWaits = 0;
    vantor::spin::setWaitProbe (&countAudioWait);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, mixed { 0 };

    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        juce::AudioBuffer<float> buffer (2, 64);
        vantor::VantorEventBuffer events;

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);

            net->process (buffer, events);

            // One model for the whole block: 0.5, 0.25, or untouched (1).
            const auto first = buffer.getSample (0, 0);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    if (buffer.getSample (c, i) != first)
                        mixed.fetch_add (1);

            blocks.fetch_add (1);
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 3000;

    for (int k = 0; juce::Time::getMillisecondCounter() < end; ++k)
    {
        gainModel (k % 2 == 0 ? 0.25f : 0.5f);
        net->prepareToPlay (44100.0, 64);
        juce::Thread::sleep (10);
    }

    stop = true;
    audio.join();
    vantor::spin::setWaitProbe (nullptr);

    EXPECT_GT (blocks.load(), 100) << "the audio thread kept processing";
    EXPECT_EQ (mixed.load(), 0) << "a block ran parts of two models";
    EXPECT_EQ (audioWaits.load(), 0) << "the audio thread waited for a spin lock";
}

} // namespace
