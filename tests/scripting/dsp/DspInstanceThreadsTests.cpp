// The DSP instance and the library registry under several threads: a script
// thread's setters beside the audio thread's blocks, and two processors
// loading one unknown library at once.

#include "tests/scripting/dsp/DspTestSupport.h"

#include <thread>

namespace vantor::test
{
namespace
{

// 10000 parameter and bypass changes of a script thread while the audio
// thread processes stereo blocks: every block's output is its input scaled
// by one of the two gains set (or, in a fade block, a mix of the input and
// one of them; bypassed blocks are the input), never anything else.
TEST (DspInstanceThreads, SettersOfAScriptThreadMeetTheAudioThreadsBlocks)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    d->prepareToPlay (44100.0, 32);

    std::atomic<bool> done { false };
    std::atomic<int> badBlocks { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        auto l = bufferOf (32), r = bufferOf (32);
        const auto channels = juce::var (juce::Array<juce::var> { l, r });

        while (! done)
        {
            samplesOf (l).fillUnsanitised (1.0f);
            samplesOf (r).fillUnsanitised (1.0f);
            d->processBlock (channels);

            // Only blocks that were not faded: 1, 2 or 4 throughout.
            const auto first = (float) samplesOf (l).getSample (0);
            const auto last = (float) samplesOf (l).getSample (31);

            if (first == last && first != 1.0f && first != 2.0f && first != 4.0f)
                ++badBlocks;

            ++blocks;
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // The audio thread is under way before the changes start, and the
    // changes go on until it has played a few hundred blocks meanwhile.
    while (blocks == 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    for (int i = 0; (i < 10000 || blocks < 300) && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        d->setParameter (0, i % 2 == 0 ? 2.0f : 4.0f);

        const auto g = (float) d->getParameter (0);
        EXPECT_TRUE (g == 2.0f || g == 4.0f) << "a torn parameter: " << g;

        if (i % 100 == 0)
            d->setBypassed (! d->isBypassed());
    }

    done = true;
    audio.join();

    EXPECT_LT (juce::Time::getMillisecondCounter(), deadline) << "waited 60 s for the 10000 changes and 300 blocks";
    EXPECT_GE (blocks.load(), 300);
    EXPECT_EQ (badBlocks.load(), 0);
}

TEST (DspInstanceThreads, TwoProcessorsLoadingOneUnknownNameGetOneObject)
{
    freshLibraryFolder (false);
    ScriptProcessorFixture one, two;

    for (int round = 0; round < 20; ++round)
    {
        DspFactory::LibraryLoader::Ptr a (new DspFactory::LibraryLoader (one.script));
        DspFactory::LibraryLoader::Ptr b (new DspFactory::LibraryLoader (two.script));
        const auto name = "unknown" + juce::String (round);

        juce::var first, second;
        std::atomic<int> ready { 0 };
        std::atomic<bool> startedTogether { true };

        const auto load = [&] (DspFactory::LibraryLoader& loader, juce::var& result)
        {
            ++ready;
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (ready < 2)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    startedTogether = false;
                    break;
                }

                std::this_thread::yield();
            }

            result = loader.load (name, {});
        };

        std::thread t1 ([&] { load (*a, first); });
        std::thread t2 ([&] { load (*b, second); });
        t1.join();
        t2.join();

        EXPECT_TRUE (startedTogether.load()) << "waited 10 s for both loading threads to start";

        ASSERT_NE (first.getDynamicObject(), nullptr);
        EXPECT_EQ (first.getDynamicObject(), second.getDynamicObject()) << name;
        EXPECT_EQ (a->list().length(), b->list().length());
    }
}

} // namespace
} // namespace vantor::test
