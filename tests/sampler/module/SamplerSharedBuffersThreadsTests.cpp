#include "frontend/threads/LockHelpers.h"
#include "tests/sampler/module/SamplerTestSupport.h"

#include <chrono>
#include <thread>
#include <tuple>

namespace vantor::test
{

// The sampler's shared voice buffers (the temporary buffer of the streamed
// voices and the stretch scratch), which its voices render from while the
// audio thread holds the audio lock.
struct SamplerSharedBuffersThreads : public SamplerFixture
{
};

TEST_F (SamplerSharedBuffersThreads, ALivePreparedSamplerResizesItsSharedBuffersOnlyWhileTheAudioLockIsFree)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    sampler->setLiveRecursive (true);

    auto& lock = LockHelpers::getLock (&mc, LockHelpers::Type::AudioLock);
    auto& temporary = sampler->getTemporaryVoiceBuffer();
    auto& stretch = sampler->getStretchScratchBuffer();
    const auto sizes = [&] { return std::make_tuple (temporary.getNumSamples(), temporary.isFloatingPoint(), stretch.getNumSamples()); };
    const auto initialSize = temporary.getNumSamples();

    std::atomic<bool> done { false };
    std::atomic<int> holds { 0 }, changedWhileHeld { 0 };

    // A stand-in for the audio thread's block: the lock only tried, the
    // buffers' sizes read at the start and the end of a block that is
    // slower than a real one (so that a resize on the other thread falls
    // into it).
    std::thread audio ([&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (! done.load() && std::chrono::steady_clock::now() < deadline)
        {
            if (lock.tryEnter())
            {
                const auto before = sizes();
                std::this_thread::sleep_for (std::chrono::microseconds (300));

                if (sizes() != before)
                    ++changedWhileHeld;

                ++holds;
                lock.exit();
            }

            std::this_thread::yield();
        }
    });

    // The host grows its block: each prepare grows the shared buffers. It
    // starts once the stand-in has held the lock (ten seconds at most): on a
    // loaded machine the prepares could otherwise all be done before.
    std::thread host ([&]
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (holds.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();

        for (int i = 1; i <= 60; ++i)
            sampler->prepareToPlay (44100.0, 512 + 64 * i);

        done.store (true);
    });

    host.join();
    done.store (true);
    audio.join();
    sampler->setLiveRecursive (false);

    EXPECT_GT (temporary.getNumSamples(), initialSize) << "the prepares grew nothing";
    EXPECT_GT (holds.load(), 0) << "the audio stand-in never held the lock";
    EXPECT_EQ (changedWhileHeld.load(), 0) << "the shared buffers changed while the audio thread held the audio lock";
}

} // namespace vantor::test
