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

// The message thread closes a sound's file (closeFileHandle, a peak
// calculation) while the loading thread asks for its rate the first time:
// the rate is read from a reader that the close must not delete meanwhile.
TEST (SampleFileAccessThreads, RateQueriesMeetClosesOnAnotherThread)
{
    const auto folder = test::makeTemporaryFolder ("access");
    const auto file = test::writeAudioFile (folder.getChildFile ("rate.wav"), test::makeRampAudio (2, 3000));
    StreamingSamplerSoundPool pool;

    constexpr int rounds = 300;
    std::atomic<StreamingSamplerSound*> current { nullptr };
    std::atomic<bool> done { false };
    std::atomic<int> wrongRates { 0 };
    std::vector<StreamingSamplerSound::Ptr> keptAlive;

    std::thread closer ([&]
    {
        while (! done.load())
            if (auto* s = current.load())
                s->closeFileHandle();
    });

    for (int i = 0; i < rounds; ++i)
    {
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), &pool));
        current.store (sound.get());

        // A close between the opening and the read may leave no reader: the
        // rate is then unknown (-1), never garbage.
        const auto rate = sound->getSampleRate();

        if (rate != 44100.0 && rate != -1.0)
            wrongRates.fetch_add (1);

        // The closer may still use the sound: all live until it stops.
        keptAlive.push_back (sound);
    }

    done.store (true);
    closer.join();
    keptAlive.clear();
    EXPECT_EQ (wrongRates.load(), 0);
}

} // namespace vantor
