#include "sampler/streaming/SharedPreloads.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <thread>
#include <vector>

namespace vantor
{

// Instances of one library loading on threads of their own at once: each
// maps the library, makes its sounds and drops them again, over and over,
// so that one thread's sound finds a decode just as another thread lets go
// of the last reference to it, or publishes one another thread decoded at
// the same time, or takes a kept decode as another gives one back. Every
// preload holds the entry's samples, under every bound of the kept decodes
// (the process's, none, one decode: each let go frees another), and the
// bound holds after.
TEST (SharedPreloadsThreads, InstancesLoadingAtOnceEachHoldTheEntrysSamples)
{
    const auto previous = SharedPreloads::get().getKeptBytesLimit();

    for (const size_t bound : { SharedPreloads::defaultKeptBytesLimit, (size_t) 0, (size_t) 4096 * 2 * 2 })
    {
        SCOPED_TRACE (testing::Message() << "kept bytes at most " << bound);
        SharedPreloads::get().setKeptBytesLimit (bound);

        const auto folder = test::makeTemporaryFolder ("shared-threads");
        const auto set = test::writeMonolithSet (folder, "Threads", { test::makeMonolithSample (1, 2, 6000, 41), test::makeMonolithSample (1, 2, 6000, 42) }, 0);
        ASSERT_TRUE (set.map.isValid());

        constexpr int numThreads = 4;
        constexpr int rounds = 40;

        std::atomic<int> wrong { 0 }, finished { 0 };
        test::StartGate gate;
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([&, t]
            {
                gate.arriveAndWait();

                for (int r = 0; r < rounds; ++r)
                {
                    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
                    info->fillMetadataInfo (set.map);

                    // Two zones of one entry and one of the other, kept for a
                    // round or dropped at once.
                    const auto entry = (r + t) % 2;
                    std::vector<StreamingSamplerSound::Ptr> sounds;

                    for (const auto e : { entry, entry, 1 - entry })
                    {
                        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, e));
                        s->setPreloadSize (4096);

                        for (int c = 0; c < 2; ++c)
                            if (test::int16Values (s->getPreloadBuffer(), c, 0, 4096) != test::slice (set.samples[(size_t) e].mics[0][(size_t) c], 0, 4096))
                                wrong.fetch_add (1);

                        if (((r + e) & 1) == 0)
                            sounds.push_back (s);
                    }
                }

                finished.fetch_add (1);
            });
        }

        EXPECT_TRUE (gate.openWhenArrived (numThreads)) << "the loading threads did not start";
        const auto done = test::waitFor ([&] { return finished.load() == numThreads; }, 120000);
        EXPECT_TRUE (done) << "waited for " << numThreads << " loading threads to finish " << rounds << " rounds";

        // A thread that never finished has failed the test above; it works
        // on the test's locals, so it is waited for all the same.
        for (auto& th : threads)
            th.join();

        EXPECT_EQ (wrong.load(), 0);
        EXPECT_LE (SharedPreloads::get().getKeptBytes(), bound);
    }

    SharedPreloads::get().setKeptBytesLimit (previous);
}

} // namespace vantor
