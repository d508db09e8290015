#include "modules/generators/BasicGenerators.h"
#include "modules/generators/WaveSynth.h"
#include "modules/generators/WavetableSynth.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

// The tuning setters of the sine and wave generators (and the wavetable
// synthesiser's modes) run on another thread
// while this one holds the audio lock, as the engine's block does: they
// finish without waiting for it (the engine drops a block that finds the
// lock taken, with its notes) and leave the ratio the next note starts with
// (that a note plays at it is checked with each generator).
TEST (GeneratorTuningThreads, TuningSettersNeverWaitForTheAudioLock)
{
    GeneratorRig<WithHold<vantor::SineSynth>> sine;
    GeneratorRig<WithHold<WaveSynth>> wave;
    GeneratorRig<WithHold<WavetableSynth>> table;
    const auto tableVoice = [&] { return static_cast<WavetableSynthVoice*> (table.synth->getVoiceUnlocked (0)); };

    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<double()> ratio;
        double expected;
    };

    const Case cases[] = {
        { "sine octave", [&] { sine.synth->setAttribute (vantor::SineSynth::OctaveTranspose, 1.0f, dispatch::dontSendNotification); },
          [&] { return sine.synth->getVoiceRatio(); }, 2.0 },
        { "sine semitones", [&] { sine.synth->setAttribute (vantor::SineSynth::SemiTones, -12.0f, dispatch::dontSendNotification); },
          [&] { return sine.synth->getVoiceRatio(); }, 1.0 },
        { "wave semitones 1", [&] { wave.synth->setAttribute (WaveSynth::SemiTones1, 12.0f, dispatch::dontSendNotification); },
          [&] { return wave.synth->getVoiceRatio (0); }, 2.0 },
        { "wave octave 2", [&] { wave.synth->setAttribute (WaveSynth::OctaveTranspose2, -1.0f, dispatch::dontSendNotification); },
          [&] { return wave.synth->getVoiceRatio (1); }, 0.5 },
        { "wave detune 2", [&] { wave.synth->setAttribute (WaveSynth::Detune2, 1200.0f, dispatch::dontSendNotification); },
          [&] { return wave.synth->getVoiceRatio (1); }, 1.0 },
        { "wavetable linear reading", [&] { table.synth->setAttribute (WavetableSynth::HqMode, 0.0f, dispatch::dontSendNotification); },
          [&] { return tableVoice()->isHqMode() ? 1.0 : 0.0; }, 0.0 },
        { "wavetable mipmap refresh", [&] { table.synth->setAttribute (WavetableSynth::RefreshMipmap, 1.0f, dispatch::dontSendNotification); },
          [&] { return tableVoice()->isRefreshingMipmap() ? 1.0 : 0.0; }, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<bool> finished { false };

        {
            const juce::ScopedLock held (sine.mc.getAudioLock());
            const juce::ScopedLock heldToo (wave.mc.getAudioLock());
            const juce::ScopedLock heldAsWell (table.mc.getAudioLock());
            std::thread setter ([&] { c.set(); finished = true; });
            EXPECT_TRUE (waitFor ([&] { return finished.load(); }, 5000)) << "the setter while the audio lock is held";

            if (! finished.load())
            {
                // Let the old form finish before the thread is joined.
                const juce::ScopedUnlock release (sine.mc.getAudioLock());
                const juce::ScopedUnlock releaseToo (wave.mc.getAudioLock());
                const juce::ScopedUnlock releaseAsWell (table.mc.getAudioLock());
                setter.join();
            }
            else
            {
                setter.join();
            }
        }

        EXPECT_DOUBLE_EQ (c.ratio(), c.expected);
    }
}

} // namespace
} // namespace vantor::test
