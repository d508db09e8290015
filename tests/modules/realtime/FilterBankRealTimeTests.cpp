// Real-time cases: the filter bank of the filter modules rendered on a
// counting thread (tests/support/counting/RealTimeCounting.h) while another
// thread changes its values and modes.

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

// An impulse on both channels of b, rendered through the voice (the mono
// filter for -1) after a reset of it: what the filter's values make of it.
void renderImpulse (FilterBank& bank, int voice, juce::AudioSampleBuffer& b)
{
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    FilterRenderData d (b);
    d.voiceIndex = voice;

    if (voice < 0)
    {
        bank.reset();
        bank.renderMono (d);
    }
    else
    {
        bank.resetVoice (voice);
        bank.renderPoly (d);
    }
}

// Frequency, Q, gain and rate from one thread, with a mode change every few
// rounds, while the audio thread renders voices and resets them: the audio
// thread never waits for a lock nor touches the heap, and once the last
// values are set it renders them (as a bank set to them alone does).
TEST (RealTimeSafetyThreads, AFilterBankRendersWithoutWaitingWhileAnotherThreadChangesIt)
{
    struct Case
    {
        int numVoices;
        int voice; // the voice of the last render (-1: the mono render)
    };

    constexpr int finalMode = FilterBank::Peak;
    constexpr double finalFrequency = 1234.5, finalQ = 3.25, finalGain = 0.7, finalRate = 48000.0;
    const int changeModes[] = { FilterBank::Peak, FilterBank::LowPass, FilterBank::MoogLP, FilterBank::StateVariableBandPass };

    for (const auto& c : { Case { FilterBank::maxVoices, 3 }, Case { 8, 7 }, Case { 1, -1 } })
    {
        SCOPED_TRACE ("voice count " + juce::String (c.numVoices));

        FilterBank bank (c.numVoices);
        std::atomic<bool> written { false }, done { false };
        std::atomic<int> rounds { 0 }, blocks { 0 };
        juce::AudioSampleBuffer last (2, 128);
        int heap = 0, locks = 0, spinWaits = 0;
        bool sawEveryRound = true;

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer b (2, 64);
            const auto heapBefore = test::getHeapOperationCount();
            const auto locksBefore = test::blockingLockCalls.load();
            const auto waitsBefore = test::spinLockWaits.load();

            while (! done.load())
            {
                const auto r = rounds.load();

                {
                    test::ScopedCounting counting;

                    for (int voice : { 0, c.numVoices - 1, c.numVoices + 2, -1 })
                    {
                        b.clear();
                        b.setSample (0, 0, 1.0f);
                        b.setSample (1, 0, 0.5f);
                        FilterRenderData d (b);
                        d.voiceIndex = voice;
                        bank.renderPoly (d);
                    }

                    bank.resetVoice (blocks.load() % 8);
                }

                ++blocks;

                // Another round of changes between two blocks, so that the
                // threads overlap on a single core too (outside the count).
                if (! test::waitFor ([&] { return rounds.load() > r || written.load(); }, 5000))
                    sawEveryRound = false;
            }

            // The last values, rendered as the last block.
            {
                test::ScopedCounting counting;
                renderImpulse (bank, c.voice, last);
            }

            heap = (int) (test::getHeapOperationCount() - heapBefore);
            locks = test::blockingLockCalls.load() - locksBefore;
            spinWaits = test::spinLockWaits.load() - waitsBefore;
        });

        for (int k = 0; k < 400; ++k)
        {
            bank.setFrequency (200.0 + 5.0 * k);
            bank.setQ (1.0 + (k % 5) * 0.5);
            bank.setGain (0.25 + (k % 4) * 0.5);

            if (k % 50 == 0)
                bank.setSampleRate (k % 100 == 0 ? 44100.0 : 96000.0);

            if (k % 25 == 0)
                bank.setMode (changeModes[(k / 25) % 4]);

            ++rounds;
            std::this_thread::yield();
        }

        bank.setMode (finalMode);
        bank.setSampleRate (finalRate);
        bank.setFrequency (finalFrequency);
        bank.setQ (finalQ);
        bank.setGain (finalGain);
        written = true;

        EXPECT_TRUE (test::waitFor ([&] { return blocks.load() > 20; }, 10000)) << "the audio thread rendered only " << blocks.load() << " blocks";
        done = true;
        audio.join();

        EXPECT_TRUE (sawEveryRound) << "a round of changes never came between two blocks";
        EXPECT_EQ (spinWaits, 0) << "the audio thread waited for a spin lock";

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (heap, 0) << "heap operations on the audio thread";
            EXPECT_EQ (locks, 0) << "blocking lock calls on the audio thread";
        }

        // The last values reach the filters: the impulse renders as through
        // a bank set to them alone.
        FilterBank reference (c.numVoices);
        reference.setMode (finalMode);
        reference.setSampleRate (finalRate);
        reference.setFrequency (finalFrequency);
        reference.setQ (finalQ);
        reference.setGain (finalGain);

        juce::AudioSampleBuffer expected (2, 128);
        renderImpulse (reference, c.voice, expected);
        EXPECT_GT (expected.getMagnitude (0, 0, 128), 0.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR (last.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << "channel " << ch << ", sample " << i;
    }
}

} // namespace
} // namespace vantor
