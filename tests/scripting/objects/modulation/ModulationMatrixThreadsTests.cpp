// The modulation matrix's connections made, cleared and restored from two
// threads (as a script and a preset load do) while an audio thread renders
// the instrument and sets the source cables, as the container's rendering
// does: the target's cable list is read by the audio thread only under a
// non-blocking read, the matrix serialises every change under its lock, and
// the parameter ends at the value of the last state.
//
// A filter target's display, as its timer reads it on the message thread,
// while another thread (a script adding modules, a preset load) adds
// modulators to the chain the display reads.

#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/scripting/objects/modulation/ModulationMatrixTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ModulationMatrixThreads, ConnectionsChangeOnTwoThreadsWhileTheAudioThreadSendsValues)
{
    MatrixInstance f ("K.setValue(1.0);\n" + gainTarget());
    auto* m = f.matrix();
    ASSERT_NE (m, nullptr);

    auto& a = f.cable ("A");
    auto& b = f.cable ("B");
    f.processor->prepareToPlay (44100.0, 256);

    const juce::ValueTree state ("ModulationMatrix", {},
        { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", 0.5 }, { "Inverted", false }, { "Mode", "Scale" } }),
          juce::ValueTree ("Connection", { { "Source", "B" }, { "Target", "T" }, { "Intensity", 1.0 }, { "Inverted", true }, { "Mode", "Scale" } }) });

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        f.processor->getKillStateHandler().registerAudioThread();
        juce::AudioSampleBuffer buffer (2, 256);
        juce::MidiBuffer midi;

        for (int i = 0; ! stop.load(); ++i)
        {
            a.setValue (nullptr, (double) (i % 100) / 100.0);
            b.setValue (nullptr, (double) ((i * 7) % 100) / 100.0);
            f.processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }

        f.processor->getKillStateHandler().unregisterAudioThread();
    });

    std::thread loader ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            m->restoreFromValueTree (state);
            m->clearAllDirect();
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        m->connectDirect ("A", "T", true);
        m->connectDirect ("B", "T", true);
        m->setIntensityDirect ("A", "T", 0.25f);
        m->connectDirect ("A", "T", false);
    }

    loader.join();
    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() > 10; }, 20000)) << "the audio thread's blocks";
    stop.store (true);
    audio.join();

    // The last state: A at 0.2 scaled by half, nothing else connected.
    m->restoreFromValueTree (juce::ValueTree ("ModulationMatrix", {},
        { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", 0.5 }, { "Mode", "Scale" } }) }));
    a.setValue (nullptr, 0.2);
    EXPECT_NEAR (f.gain(), 0.5 * 0.2 + 0.5, 1.0e-6);
    EXPECT_EQ (m->getConnectionData ({}).size(), 1);
}

// The control's value and a source value changing at the same moment on two
// threads: whichever thread computes last, the parameter ends at the value
// of both changes (a computation that read the older state must not land
// after the newer one).
TEST (ModulationMatrixThreads, TheParameterEndsAtTheLatestControlAndSourceValues)
{
    MatrixInstance f ("K.set(\"stepSize\", 0);\n" + gainTarget() + "mm.connect(\"A\", \"T\", true);\n");
    auto* m = f.matrix();
    ASSERT_NE (m, nullptr);
    ASSERT_EQ (m->getNumTargets(), 1);
    auto& a = f.cable ("A");

    constexpr int trials = 3000;
    std::atomic<int> started { -1 }, sent { -1 };
    std::atomic<bool> abandon { false };
    auto sourceValue = [] (int i) { return 0.1 + 0.8 * (double) ((i * 37) % 101) / 101.0; };
    auto controlValue = [] (int i) { return 0.1 + 0.8 * (double) ((i * 53 + 7) % 97) / 97.0; };

    std::thread audio ([&]
    {
        f.processor->getKillStateHandler().registerAudioThread();

        for (int i = 0; i < trials && ! abandon.load(); ++i)
        {
            while (started.load() < i && ! abandon.load())
                std::this_thread::yield();

            a.setValue (nullptr, sourceValue (i));
            sent.store (i);
        }

        f.processor->getKillStateHandler().unregisterAudioThread();
    });

    int stale = 0;
    juce::String first;

    for (int i = 0; i < trials; ++i)
    {
        started.store (i);

        {
            const juce::ScopedLock sl (m->getMatrixLock());
            m->getTarget (0)->setControlValue (controlValue (i));
        }

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (sent.load() < i && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        if (sent.load() < i)
        {
            abandon.store (true);
            audio.join();
            FAIL() << "the audio thread's source value of trial " << i;
        }

        const auto expected = (double) (float) controlValue (i) * sourceValue (i);

        if (std::abs (f.gain() - expected) > 1.0e-5)
        {
            if (stale++ == 0)
                first << "trial " << i << ": " << f.gain() << " instead of " << expected;
        }
    }

    audio.join();
    EXPECT_EQ (stale, 0) << "trials that ended at an older value, the first " << first;
}


// The display of a filter's frequency target adds the value of the filter's
// bipolar chain unless that chain is bypassed or adds nothing. The timer
// reads it on the message thread while another thread adds modulators to
// that chain: it reads the chain's activity flag, never the list that the
// adding thread resizes (the list's size read there races with the
// insertion: a data race for the suite's ThreadSanitizer run).
TEST (ModulationMatrixThreads, AFilterTargetsDisplayReadsItsChainWhileAnotherThreadAddsModulators)
{
    MatrixInstance f;
    auto& synth = dynamic_cast<ModulatorSynth&> (f.sine());
    addByType (synth.getEffectChain(), "PolyphonicFilter", "Flt");
    f.recompile (juce::String (MatrixInstance::prelude) + "var mm = Engine.createModulationMatrix(\"Global\");\n"
                 + "mm.addModulatorTarget({\"ID\": \"F\", \"Target\": \"Flt\", \"Component\": \"K\", \"Chain\": mm.Frequency, "
                   "\"Slots\": [1, 0, 0], \"Mode\": \"Bipolar\"});\n"
                 + "mm.connect(\"A\", \"F\", true);\n");

    auto* m = f.matrix();
    ASSERT_NE (m, nullptr);
    ASSERT_EQ (m->getNumTargets(), 1);
    auto* filter = Processor::findProcessorWithId (f.processor->getRootChain(), "Flt");
    ASSERT_NE (filter, nullptr);
    auto* bipolar = dynamic_cast<ModulatorChain*> (filter->getChildProcessor (2));
    ASSERT_NE (bipolar, nullptr);
    const auto before = bipolar->getHandler()->getNumProcessors();

    constexpr int added = 40;
    std::atomic<bool> done { false };

    std::thread adder ([&]
    {
        for (int i = 0; i < added; ++i)
        {
            addByType (bipolar, "Constant", "Extra" + juce::String (i));
            std::this_thread::yield();
        }

        done.store (true);
    });

    // As the display timer does on each tick (at least a few, and on until
    // the other thread has added all).
    auto* target = m->getTarget (0);
    int reads = 0;
    bool inRange = true;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while ((! done.load() || reads < 100) && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto v = target->getDisplayValue();
        inRange = inRange && std::isfinite (v) && v >= 0.0f && v <= 1.0f;
        ++reads;
    }

    adder.join();
    EXPECT_TRUE (done.load()) << "waited 20 s for the other thread to add " << added << " modulators";
    EXPECT_TRUE (inRange) << "a display value outside 0 to 1";
    EXPECT_EQ (bipolar->getHandler()->getNumProcessors(), before + added);
}

} // namespace
} // namespace vantor::test
