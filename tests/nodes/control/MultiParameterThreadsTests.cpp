// Multi-parameter control nodes set on one thread while the audio thread
// renders them: every value set is sent, however the two meet. Each round
// sets two new values, one right after the other, from a setter thread (as a parameter set from outside
// the voice rendering does: for every voice) while the audio thread keeps
// rendering voice 0 (or the one record of a 1-voice build), and waits, with
// a deadline, until the second value went out (the first one keeps the
// record pending, so that the second meets sends of it). A value swallowed by a send that
// met the setter (a flag cleared after the new value was written, a
// countdown ended over a restart) fails its round.

#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;
using namespace nodalis::control::multilogic;

namespace
{

// Keeps the last value sent, readable from another thread.
struct LastValue : public parameter::dynamic_base
{
    explicit LastValue (std::atomic<double>& v) : last (v) {}
    void call (double v) override { last.store (v, std::memory_order_release); }

    std::atomic<double>& last;
};

struct Round
{
    const char* parameter;
    double input;
    double sent;
};

// Runs numRounds rounds on the node: round r sets what rounds(r) says and
// waits until the node sent its value.
template <typename Node>
void expectEveryValueSent (int numRounds, const std::function<std::vector<Round> (int)>& rounds,
                           const std::vector<Round>& setup = {})
{
    NodeTypeRegistry::Holder registry;
    auto node = std::make_unique<Node>();
    ParameterDataList declarations;
    node->createParameters (declarations);

    std::atomic<double> last { -1.0 };
    node->getParameter().setConnection (nullptr, new LastValue (last));

    VoiceHandler handler { true };
    node->prepare ({ 44100.0, 64, 1, &handler });

    auto set = [&] (const char* name, double v)
    {
        const VoiceHandler::ScopedAllVoices allVoices;

        for (const auto& d : declarations)
            if (d.getId() == name)
                return d.callback.call (v);

        ADD_FAILURE() << "no parameter " << name;
    };

    for (const auto& s : setup)
        set (s.parameter, s.input);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        float samples[64] = {};
        float* channels[1] = { samples };

        while (! stop.load (std::memory_order_acquire))
        {
            const VoiceHandler::ScopedVoiceSetter voice (handler, 0);
            ProcessData d;
            d.channels = channels;
            d.numChannels = 1;
            d.numSamples = 64;
            node->process (d);

            // Pinned to one core the setter gets its turn.
            std::this_thread::yield();
        }
    });

    int lost = 0;

    for (int r = 0; r < numRounds && lost == 0; ++r)
    {
        double expected = 0.0;

        for (const auto& step : rounds (r))
        {
            set (step.parameter, step.input);
            expected = step.sent;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (last.load (std::memory_order_acquire) != expected)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "round " << r << ": waited 5 s for " << expected << " to be sent; the last sent is "
                              << last.load();
                ++lost;
                break;
            }

            std::this_thread::yield();
        }
    }

    stop.store (true, std::memory_order_release);
    audio.join();
}

constexpr int numRounds = 20000;

// Two new values every round (in 0 ... 1), never ones sent before.
double valueOf (int round, int which) { return (double) (2 * round + which + 1) / (double) (2 * numRounds + 2); }

std::vector<Round> twoValues (int r)
{
    return { { "Value", valueOf (r, 0), valueOf (r, 0) }, { "Value", valueOf (r, 1), valueOf (r, 1) } };
}

} // namespace

TEST (ControlLogicNodesThreads, AValueSetWhileTheAudioThreadSendsTheNodeIsNeverLost)
{
    {
        SCOPED_TRACE ("pma, 256 voices");
        expectEveryValueSent<Multi<256, pma>> (numRounds, twoValues);
    }
    {
        SCOPED_TRACE ("change, 256 voices");
        expectEveryValueSent<Multi<256, change>> (numRounds, twoValues);
    }
    {
        // AND with Right on: Left's state is what goes out.
        SCOPED_TRACE ("logic_op, 256 voices");
        expectEveryValueSent<Multi<256, logic_op>> (numRounds, [] (int r)
        {
            const auto on = (r % 2) == 0 ? 1.0 : 0.0;
            return std::vector<Round> { { "Left", 1.0 - on, 1.0 - on }, { "Left", on, on } };
        }, { { "Right", 1.0, 0.0 }, { "Left", 0.0, 0.0 } });
    }
    {
        SCOPED_TRACE ("minmax, 256 voices");
        expectEveryValueSent<Multi<256, minmax>> (numRounds, twoValues);
    }

    for (const auto delay : { 0.0, 64.0 })
    {
        SCOPED_TRACE ("delay_cable, DelayTimeSamples " + juce::String (delay));
        const std::vector<Round> setup { { "DelayTimeSamples", delay, 0.0 } };
        expectEveryValueSent<Multi<256, delay_cable>> (numRounds, twoValues, setup);
        expectEveryValueSent<Multi<1, delay_cable>> (numRounds, twoValues, setup);
    }
}
