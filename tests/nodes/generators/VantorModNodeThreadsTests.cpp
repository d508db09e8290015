// The global modulation reader while another thread changes its "Index"
// and the audio thread renders: the selection always names a child of the
// container's chain that is a modulator, with the flag of that modulator.

#include "tests/nodes/generators/ModulationReaderTestSupport.h"

#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <thread>

namespace nodalis::test
{

TEST (GlobalModNodeThreads, AnIndexSetOnAnotherThreadIsResolvedByTheRenderingThread)
{
    GlobalModulators gms;
    SynthNetwork s ("core.global_mod", [&] (SynthNetwork& f) { gms.addTo (f); });
    auto* velocity = gms.velocity;
    auto* cc = gms.cc;

    ASSERT_NE (s.node(), nullptr);
    auto& gm = s.object<GlobalMod>();
    auto* index = s.node()->getParameterFromName ("Index");
    ASSERT_NE (index, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> wrongSelections { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        s.render ({ noteOn (60, 0, 1) });

        while (! stop.load())
        {
            s.render();

            // Checked on the thread that resolves the selection.
            auto* m = gm.getSelectedModulator();
            const auto ok = (m == velocity && gm.isVoiceStartSelection()) || (m == cc && ! gm.isVoiceStartSelection());

            if (! ok)
                ++wrongSelections;

            ++blocks;
        }
    });

    const vantor::test::Deadline deadline (20000);
    const double values[] = { 0.0, 1.0, 5.0, 16.0, 0.4, 0.6, 2.0 };

    for (int i = 0; i < 400 && ! deadline.hasPassed(); ++i)
    {
        index->setValueSync (values[i % 7]);

        // Each new index waits for a block of the rendering thread.
        const auto seen = blocks.load();
        EXPECT_TRUE (vantor::test::waitFor ([&] { return blocks.load() > seen; }, deadline))
            << "waited for the rendering thread's next block";
    }

    // The last request, once a whole block began after it.
    index->setValueSync (1.0);
    const auto seen = blocks.load();
    EXPECT_TRUE (vantor::test::waitFor ([&] { return blocks.load() > seen + 1; }, deadline))
        << "waited for two blocks of the rendering thread";

    stop = true;
    audio.join();

    EXPECT_EQ (wrongSelections.load(), 0);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (gm.getSelectedModulator(), cc);
}

} // namespace nodalis::test
