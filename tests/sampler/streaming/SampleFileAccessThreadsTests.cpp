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

// The loading thread reads a file sample (memory-mapped and plain) while the
// message thread closes its readers again and again (a peak calculation, the
// pool's clean-up): a read either gives the file's samples or, when a close
// came between the opening and the read twice, silence and false, never
// samples of a reader deleted under it. The readers closed meanwhile, a read
// opens them again (the write side) before it reads under the read side: a
// thread that took the write side while it held the read side would never
// get it (the lock is not re-entrant).
TEST (SampleFileAccessThreads, ReadsMeetClosesOfTheReadersOnAnotherThread)
{
    const auto folder = test::makeTemporaryFolder ("access");
    const auto file = test::writeAudioFile (folder.getChildFile ("reads.wav"), test::makeRampAudio (2, 5000));
    const auto reference = test::readWholeFile (file);
    StreamingSamplerSoundPool pool;
    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), &pool));
    auto& access = sound->getFileAccess();

    constexpr int rounds = 2000;
    constexpr int count = 256;
    test::StartGate gate;
    std::atomic<bool> done { false };
    std::atomic<int> closes { 0 };

    std::thread closer ([&]
    {
        gate.arriveAndWait();

        while (! done.load())
        {
            access.closeReaders (false);
            closes.fetch_add (1);
            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    // At least `rounds` reads and 100 closes between them (both threads
    // yield each round, so that on one core they take turns), within 20 s.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    int reads = 0, wrong = 0, silent = 0;
    vlac::VlacSampleBuffer b (true, 2, count);

    while ((reads < rounds || closes.load() < 100) && wrong == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto position = (reads * 37) % (5000 - count);
        const auto read = access.readFromDisk (b, 0, count, position, reads % 2 == 0);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < count; ++n)
                if (b.getFloatReadPointer (c)[n] != (read ? reference.getSample (c, position + n) : 0.0f))
                    ++wrong;

        silent += read ? 0 : 1;
        ++reads;
        std::this_thread::yield();
    }

    done.store (true);
    closer.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_GE (closes.load(), 100) << "closes within 20 s (" << reads << " reads)";
    // Most reads find the readers they opened (a close between the opening
    // and the read must come twice in a row to silence one).
    EXPECT_LT (silent, reads / 2);
}

} // namespace vantor
