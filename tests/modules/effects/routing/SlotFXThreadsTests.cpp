// The effect slot changed, cleared and swapped with another slot on one
// thread while the audio thread renders both under the audio lock (as the
// block processing does):
// no race (run under the thread sanitizer), the signal stays finite, and no
// replaced module is deleted before the message thread takes it.

#include "modules/effects/routing/SlotFX.h"
#include "frontend/controller/MainController.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

TEST (SlotFXThreads, SwapsAndClearsWhileAudioRendersLeaveDeletionToTheMessageThread)
{
    MasterEffectRig<SlotFX> rig;
    auto& slot = *rig.effect;
    slot.setLiveRecursive (true);

    // A second slot the first swaps with, rendered in the same blocks.
    SlotFX other (&rig.mc, "Other");
    other.prepareToPlay (MasterEffectRig<SlotFX>::rate, MasterEffectRig<SlotFX>::blockSize);
    other.setLiveRecursive (true);
    other.setEffect ("SimpleGain", true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        const auto input = noiseSignal (2, MasterEffectRig<SlotFX>::blockSize);

        while (! stop.load())
        {
            juce::AudioSampleBuffer block (input);
            const juce::ScopedTryLock sl (rig.mc.getAudioLockUnchecked());

            if (sl.isLocked())
            {
                for (auto* s : { &slot, &other })
                {
                    s->renderAllChains (block, 0, block.getNumSamples());
                    s->renderWholeBuffer (block);
                }

                blocks.fetch_add (1);

                if (! allFinite (block))
                    finite = false;
            }

            std::this_thread::yield();
        }
    });

    // The modules the changes replaced, as the worker saw them go.
    std::vector<juce::WeakReference<Processor>> replaced;
    const char* types[] = { "Delay", "SimpleGain", "Chorus", "EmptyFX", "Saturator" };

    // Each change waits for a block with the module it put in, so changes
    // and blocks interleave even on one core.
    std::atomic<int> changesSeen { 0 };

    std::thread worker ([&]
    {
        for (int i = 0; i < 60; ++i)
        {
            // A swap replaces nothing: both modules stay hosted.
            if (i % 4 == 3)
            {
                slot.swap (&other);
            }
            else
            {
                replaced.push_back (slot.getChildProcessor (0));

                if (i % 3 == 2)
                    slot.clearEffect();
                else
                    slot.setEffect (types[i % 5], false);
            }

            const auto before = blocks.load();

            if (waitFor ([&] { return blocks.load() > before + 1; }, 20000))
                changesSeen.fetch_add (1);
        }
    });

    worker.join();

    // The audio thread rendered after every change, and every replaced
    // module still lives: only the message thread deletes them.
    EXPECT_EQ (changesSeen.load(), 60) << "changes followed by a rendered block";

    for (auto& r : replaced)
        EXPECT_NE (r.get(), nullptr);

    EXPECT_TRUE (pumpUntil ([&]
    {
        for (auto& r : replaced)
            if (r.get() != nullptr)
                return false;

        return true;
    }, 10000)) << "the message thread deletes the replaced modules";

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}

} // namespace
} // namespace vantor::test
