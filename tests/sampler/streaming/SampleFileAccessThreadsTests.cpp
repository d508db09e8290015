#include "sampler/streaming/StreamingSamplerSound.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <thread>

namespace vantor
{

// Voices start and stop on several threads (audio and loading threads of
// several instances): releases that outnumber the starts must leave the
// count at 0, and no thread may ever see it below 0 (a negative count keeps
// closeReaders from ever closing).
TEST (SampleFileAccessThreads, VoiceCountNeverDropsBelowZero)
{
    StreamingSamplerSoundPool pool;
    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound ("not/absolute.wav", &pool));
    auto& access = sound->getFileAccess();

    constexpr int numThreads = 4;
    constexpr int rounds = 20000;

    test::StartGate gate;
    std::atomic<int> negativeSeen { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            gate.arriveAndWait();

            for (int i = 0; i < rounds; ++i)
            {
                // One thread starts a voice now and then; all release twice.
                if (t == 0 && i % 8 == 0)
                    access.increaseVoiceCount();

                access.decreaseVoiceCount();

                if (access.getVoiceCount() < 0)
                    negativeSeen.fetch_add (1);

                access.decreaseVoiceCount();
            }
        });
    }

    EXPECT_TRUE (gate.openWhenArrived (numThreads));

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (negativeSeen.load(), 0);
    EXPECT_EQ (access.getVoiceCount(), 0);
}

} // namespace vantor
