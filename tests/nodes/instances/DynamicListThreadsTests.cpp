#include "nodes/control/Faders.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using Ahdsr = envelope::ahdsr<256, list>;
using XFader = control::xfader<list, faders::dynamic>;

constexpr int sendsWanted = 100000;

// Both threads go on until each has done its share: on one core, or on a
// loaded machine, the sends alone can be over before the count changed twice.
constexpr int changesWanted = 30;
} // namespace

// The output count changes on this thread while another one, under the
// network's processing lock as a block would hold it, sends to every output
// the list has: each send meets a whole list (old or new), never a slot that
// is being deleted.
TEST (DynamicListThreads, CountChangesWhileTheAudioThreadSendsToEveryOutput)
{
    // Targets whose setters keep atomics: the values reach them from both
    // threads (the rebuild sends each output's last value).
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr"), envelopeNode ("sk", "silent_killer"), envelopeNode ("vm", "voice_manager") },
                         true);
    auto* env = net["env"];
    auto& l = net.object<Ahdsr> ("env").getParameter();
    env->addModulationConnection (0, net["sk"]->getParameterFromName ("Active"));
    env->addModulationConnection (1, net["vm"]->getParameterFromName ("Kill Voice"));
    ASSERT_TRUE (net->isInitialised());

    std::atomic<int> sends { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    const auto moreToDo = [&] { return sends.load() < sendsWanted || changes.load() < changesWanted; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    std::thread audio ([&]
    {
        int i = 0;

        while (moreToDo() && ! stop.load())
        {
            const vantor::SpinReadWriteLock::ScopedTryRead sl (net->getProcessLock());

            if (! sl.holdsLock())
            {
                std::this_thread::yield();
                continue;
            }

            for (int o = 0; o < l.getNumOutputs(); ++o)
                l.call (o, (double) (++i % 100) / 100.0);

            sends.fetch_add (juce::jmax (1, l.getNumOutputs()));
        }
    });

    const int counts[] = { 3, 1, 2 };
    while (moreToDo() && std::chrono::steady_clock::now() < deadline)
    {
        env->setPropertyValue ("NumParameters", counts[changes.load() % 3]);
        changes.fetch_add (1);
    }

    stop = true;
    audio.join();

    EXPECT_GE (sends.load(), sendsWanted) << "waited 60 s for the audio thread's sends; " << changes.load() << " count changes made";
    EXPECT_GE (changes.load(), changesWanted) << "waited 60 s for the count changes; " << sends.load() << " sends made";
    EXPECT_EQ (l.getNumOutputs(), counts[(changes.load() - 1) % 3]);
    EXPECT_EQ (env->getValueTree().getChildWithName (ids::SwitchTargets).getNumChildren(), l.getNumOutputs());
}

// A fader's "Value" set on another thread, as the message or script thread
// sets it (holding no side of the processing lock), while this thread edits
// the network and moves the output count between one and eight, over and
// over for at least a second and a half: each set meets a whole list (old
// or new), never an array or an output being swapped out and deleted; and
// output 0, kept all along, still drives its target at the end.
TEST (DynamicListThreads, AFadersValueSetOnAnotherThreadWhileItsCountChangesMeetsAWholeList)
{
    EnvelopeNetwork net ({ node ("xf", "control.xfader"), node ("a", "math.mul") }, false);
    auto* xf = net["xf"];
    ASSERT_NE (xf, nullptr);
    xf->setPropertyValue ("NumParameters", 8);
    xf->addModulationConnection (0, net["a"]->getParameterFromName ("Value"));
    ASSERT_TRUE (net->isInitialised());

    auto& l = net.object<XFader> ("xf").getParameter();
    auto* value = xf->getParameterFromName ("Value");
    ASSERT_EQ (l.getNumOutputs(), 8);

    constexpr int setsWanted = 20000;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds (60);
    std::atomic<int> sets { 0 }, changes { 0 };
    std::atomic<bool> stop { false };
    const auto moreToDo = [&]
    {
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1500) || sets.load() < setsWanted
               || changes.load() < changesWanted;
    };

    std::thread setter ([&]
    {
        int i = 0;

        while (moreToDo() && ! stop.load())
        {
            value->setValueAsync ((double) (++i % 100) / 100.0);
            sets.fetch_add (1);
        }
    });

    const int counts[] = { 1, 8 };

    while (moreToDo() && std::chrono::steady_clock::now() < deadline)
    {
        xf->setPropertyValue ("NumParameters", counts[changes.load() % 2]);
        changes.fetch_add (1);
    }

    stop = true;
    setter.join();

    EXPECT_GE (sets.load(), setsWanted) << "waited 60 s for the setter's values; " << changes.load() << " count changes made";
    EXPECT_GE (changes.load(), changesWanted) << "waited 60 s for the count changes; " << sets.load() << " values set";

    const int n = counts[(changes.load() - 1) % 2];
    EXPECT_EQ (l.getNumOutputs(), n);
    EXPECT_EQ (xf->getValueTree().getChildWithName (ids::SwitchTargets).getNumChildren(), n);

    value->setValueAsync (0.1);
    EXPECT_DOUBLE_EQ (l.getLastValue (0), faders::dynamic::getFadeValue (faders::dynamic::Linear, 0, n, 0.1));
    EXPECT_NEAR (net["a"]->getParameterFromName ("Value")->getValue(), l.getLastValue (0), 1.0e-6);
}
