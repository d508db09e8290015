// The audio thread never allocates and never waits for a lock: a host
// thread renders blocks of many sizes with MIDI through the real processor
// (a test tone playing), also while the engine is held, while another
// thread holds the audio lock and after a host bypass (notes, controllers,
// the pitch wheel and the pedals in its MIDI), and every heap operation and
// every blocking lock call or sleep it makes inside processBlock is counted.
// So are a script interface's control changes made on an audio thread, a
// script MIDI processor's note callbacks, a script's buffer previews, and the blocks after a change of the root's channel count, a pooled
// change message from a thread that never sent one and an overlay state
// raised on the audio thread (with its echo on standard error asked for).
//
// This executable replaces the C library's allocation functions (the shared
// heap counting, tests/support/HeapCounting.h), the blocking pthread calls
// and the sleeps with versions that count the calls of a thread while it has
// switched counting on, and forward to the C library; and it is the wait
// probe of the engine's spin locks (ui/infrastructure/lockfree/SpinLock.h),
// counting, as blocking lock calls, every blocking entry of such a lock
// that found it taken and waited, on a counting thread. With a
// sanitizer (which brings its own versions) the rendering still runs, for
// the sanitizer's sake, but only the spin-lock waits are counted.

#include "core/tree/HotswappableProcessor.h"
#include "frontend/processor/AudioRendererBase.h"
#include "nodes/analyse/AnalyserNodes.h"
#include "nodes/control/FileAnalyser.h"
#include "nodes/convolution/MultithreadedConvolver.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/generators/Recorder.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/content/components/ScriptPanel.h"
#include "ui/data/SliderPackData.h"
#include "ui/editors/TableEditor.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/effects/filters/HarmonicFilter.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/shapers/SaturatorEffect.h"
#include "modules/effects/routing/SendEffect.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/effects/shapers/ShapeFX.h"
#include "modules/generators/AudioLooper.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/generators/ModulatorSynthGroup.h"
#include "modules/generators/WaveSynth.h"
#include "modules/generators/WavetableSynth.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/hardcoded/Arpeggiator.h"
#include "modules/hardcoded/HardcodedSwappableEffect.h"
#include "tests/bundle/TestProjectLibrary.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/views/displays/WaterfallComponent.h"
#include "ui/views/displays/Plotter.h"
#include "ui/floating/midi/MPEPanel.h"
#include "ui/floating/midi/MidiLearnPanel.h"
#include "modules/modulators/EventDataModulators.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/processor/CustomAutomationParameter.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/support/StubAudioProcessor.h"
#include "modules/modulators/MpeModulator.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/StandardErrorEcho.h"
#include "ui/lookandfeel/TempoListener.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/sampler/streaming/VoiceTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/BlockContainers.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/containers/OversamplingContainers.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestImpulseFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/HeapCounting.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/module/MultiMicModulatorSamplerVoice.h"
#include "ui/views/audio/SamplerSoundWaveform.h"
#include "sampler/module/PlayFromPurger.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/lockfree/SpinLock.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/keyboard/MPEKeyboard.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/objects/handlers/ScriptErrorHandler.h"
#include "scripting/objects/analysis/ScriptFFT.h"
#include "scripting/processors/ScriptErrorReporter.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/dsp/DspFactory.h"
#include "scripting/dsp/DspInstance.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/scripting/api/TransportTestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "modules/effects/AnalyserEffect.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

std::atomic<int> blockingLockCalls { 0 };

inline void countLock() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        blockingLockCalls.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("lock");
    }
}

// The waits for the engine's spin locks, counted also as blocking lock calls.
std::atomic<int> spinLockWaits { 0 };

void countSpinLockWait() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        spinLockWaits.fetch_add (1, std::memory_order_relaxed);
        blockingLockCalls.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("spin lock wait");
    }
}

// The probe is in place before any test runs.
const bool spinLockProbeInstalled = []
{
    vantor::spin::setWaitProbe (&countSpinLockWait);
    return true;
}();

} // namespace

#if CORVANE_COUNTING_HOOKS

 #include <dlfcn.h>
 #include <pthread.h>
 #include <semaphore.h>

namespace
{

// The C library's own function of that name (and version, where the
// library keeps an old one as well).
template <typename Function>
Function realFunction (const char* name, const char* version = nullptr)
{
    void* f = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
    return reinterpret_cast<Function> (f);
}

} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    countLock();
    return real (m);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait", "GLIBC_2.3.2");
    countLock();
    return real (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    countLock();
    return real (c, m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    countLock();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    countLock();
    return real (l);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*, const struct timespec*)> ("pthread_mutex_timedlock");
    countLock();
    return real (m, t);
}

int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t clock, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*, clockid_t, const struct timespec*)> ("pthread_mutex_clocklock");
    countLock();
    return real (m, clock, t);
}

// What std::condition_variable's timed waits use.
int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)> ("pthread_cond_clockwait");
    countLock();
    return real (c, m, clock, t);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*, const struct timespec*)> ("pthread_rwlock_timedrdlock");
    countLock();
    return real (l, t);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*, const struct timespec*)> ("pthread_rwlock_timedwrlock");
    countLock();
    return real (l, t);
}

// Sleeping is waiting too (std::this_thread::sleep_for, juce::Thread::sleep).
int nanosleep (const struct timespec* t, struct timespec* remaining)
{
    static auto real = realFunction<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    countLock();
    return real (t, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* t, struct timespec* remaining)
{
    static auto real = realFunction<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> ("clock_nanosleep");
    countLock();
    return real (clock, flags, t, remaining);
}

int sem_wait (sem_t* s)
{
    static auto real = realFunction<int (*) (sem_t*)> ("sem_wait");
    countLock();
    return real (s);
}

int sem_timedwait (sem_t* s, const struct timespec* t)
{
    static auto real = realFunction<int (*) (sem_t*, const struct timespec*)> ("sem_timedwait");
    countLock();
    return real (s, t);
}

} // extern "C"

#endif

namespace vantor
{
namespace
{

using test::HostBlock;

using test::ScopedCounting;

TEST (RealTimeSafety, TheCountingHooksSeeWhatTheyShouldSee)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    // Called through volatile pointers, so that the compiler keeps the calls.
    void* (*volatile allocate) (size_t) = ::operator new;
    void (*volatile release) (void*) = ::operator delete;

    {
        ScopedCounting counting;
        release (allocate (100));

        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);

        // A try that does not wait is not counted.
        if (cs.tryEnter())
            cs.exit();

        // A lock, a timed wait and a sleep are.
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> ul (m);
        cv.wait_for (ul, std::chrono::microseconds (1));
        ul.unlock();

        std::this_thread::sleep_for (std::chrono::microseconds (1));
    }

    EXPECT_EQ (test::getHeapOperationCount() - heap, 2);
    EXPECT_EQ (blockingLockCalls.load() - locks, 4);

    // Nothing is counted on a thread that has not asked for it.
    release (allocate (100));
    EXPECT_EQ (test::getHeapOperationCount() - heap, 2);
}

// The engine's spin locks: an entry that finds the lock free, and a try,
// are no wait; one that finds it taken waits once, whichever of the locks
// it is (also in a sanitizer build: the probe is the engine's own).
TEST (RealTimeSafetyThreads, TheSpinLockProbeCountsEveryWaitForAnEngineSpinLock)
{
    ASSERT_TRUE (spinLockProbeInstalled);

    SpinLock spinLock;
    BusySpinLock busyLock;
    SpinReadWriteLock readWriteLock;

    const auto waitsOf = [] (const std::function<void()>& f)
    {
        const auto before = spinLockWaits.load();

        {
            ScopedCounting counting;
            f();
        }

        return spinLockWaits.load() - before;
    };

    EXPECT_EQ (waitsOf ([&] { const SpinLock::ScopedLockType sl (spinLock); }), 0);
    EXPECT_EQ (waitsOf ([&] { const BusySpinLock::ScopedLockType sl (busyLock); }), 0);
    EXPECT_EQ (waitsOf ([&] { const SpinReadWriteLock::ScopedRead sl (readWriteLock); }), 0);
    EXPECT_EQ (waitsOf ([&] { const SpinReadWriteLock::ScopedWrite sl (readWriteLock); }), 0);

    // Another thread holds each lock until the counting thread has waited
    // for it a while (so the entry certainly found it taken).
    const auto waitsWhileHeld = [&] (const std::function<void()>& hold, const std::function<void()>& release,
                                     const std::function<void()>& enter, const std::function<bool()>& tryEnter)
    {
        std::atomic<bool> held { false };
        std::thread holder ([&]
        {
            hold();
            held = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            release();
        });

        EXPECT_TRUE (test::waitFor ([&] { return held.load(); }, 10000)) << "the holder took no lock";
        EXPECT_EQ (waitsOf ([&] { EXPECT_FALSE (tryEnter()); }), 0) << "a try";
        const auto waits = waitsOf (enter);
        holder.join();
        return waits;
    };

    EXPECT_EQ (waitsWhileHeld ([&] { spinLock.enter(); }, [&] { spinLock.exit(); },
                               [&] { const SpinLock::ScopedLockType sl (spinLock); },
                               [&] { return spinLock.tryEnter(); }), 1);
    EXPECT_EQ (waitsWhileHeld ([&] { busyLock.enter(); }, [&] { busyLock.exit(); },
                               [&] { const BusySpinLock::ScopedLockType sl (busyLock); },
                               [&] { return busyLock.tryEnter(); }), 1);

    // A reader waits for a writer, a writer for a reader.
    std::unique_ptr<SpinReadWriteLock::ScopedWrite> writer;
    EXPECT_EQ (waitsWhileHeld ([&] { writer = std::make_unique<SpinReadWriteLock::ScopedWrite> (readWriteLock); }, [&] { writer.reset(); },
                               [&] { const SpinReadWriteLock::ScopedRead sl (readWriteLock); },
                               [&] { const SpinReadWriteLock::ScopedTryRead sl (readWriteLock); return sl.holdsLock(); }), 1);
    std::unique_ptr<SpinReadWriteLock::ScopedRead> reader;
    EXPECT_EQ (waitsWhileHeld ([&] { reader = std::make_unique<SpinReadWriteLock::ScopedRead> (readWriteLock); }, [&] { reader.reset(); },
                               [&] { const SpinReadWriteLock::ScopedWrite sl (readWriteLock); },
                               [&] { const SpinReadWriteLock::ScopedTryWrite sl (readWriteLock); return sl.holdsLock(); }), 1);
}

TEST (RealTimeSafetyThreads, ProcessBlockNeitherAllocatesNorWaits)
{
    auto processor = test::createProcessor();
    test::TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 512);

    test::addTestTone (*processor);

    // On-screen keyboards showing the keyboard state: the blocks hand the
    // host's notes over to them, shown at the state's ticks (here on this
    // thread after each block).
    CustomKeyboard keyboard (processor.get());
    MPEKeyboard mpeKeyboard (processor.get());
    keyboard.setBounds (0, 0, 868, 72);
    mpeKeyboard.setBounds (0, 0, 480, 120);

    // Listeners the engine calls or notifies from the audio thread: a tempo
    // and musical-update listener (beats and grid, while the host plays),
    // the block-size broadcaster and the host-bypass detector.
    struct Listener : public TempoListener
    {
        void tempoChanged (double) override { ++calls; }
        void onBeatChange (int, bool) override { ++calls; }
        void onGridChange (int, std::uint16_t, bool) override { ++calls; }

        std::atomic<int> calls { 0 };
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Listener listener;
    processor->addTempoListener (&listener);
    processor->addMusicalUpdateListener (&listener);
    processor->getBlockSizeBroadcaster().addListener (listener, [] (Listener& l, int) { ++l.calls; }, false);
    processor->getPluginBypassHandler().getBypassBroadcaster().addListener (listener, [] (Listener& l, bool) { ++l.calls; }, false);

    // The host's buffers and MIDI are made before the rendering starts (they
    // are the host's business), in sizes that take every way through the
    // splitter: whole blocks, delayed ones, ones the kept samples cover, and
    // blocks longer than the engine's.
    const int sizes[] = { 512, 1, 7, 100, 1000, 64, 3, 4096, 13, 256, 5, 511 };
    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 240; ++i)
    {
        const auto n = sizes[i % (int) std::size (sizes)];
        auto b = std::make_unique<HostBlock> (n, 0.0f);
        const auto note = 60 + (i % 12);

        b->noteOn (0, note);
        b->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), n / 2);
        b->midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + i), n - 1);

        if (i > 0)
            b->noteOff (n - 1, 60 + ((i - 1) % 12));

        // The sustain and sostenuto pedals go down and up now and then.
        if (i % 4 == 1)
            b->midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        if (i % 4 == 3)
            b->midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), n - 1);
        if (i % 8 == 2)
            b->midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 127), 0);
        if (i % 8 == 6)
            b->midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 0), 0);

        blocks.push_back (std::move (b));
    }

    enum Phase
    {
        ordinary,
        held,
        locked,
        bypassed
    };

    // What the main thread does to the engine while some of the blocks run.
    auto phaseOf = [] (int block)
    {
        if (block >= 60 && block < 70)
            return held;
        if (block >= 120 && block < 125)
            return locked;
        if (block == 180)
            return bypassed;
        return ordinary;
    };

    const auto callsBefore = listener.calls.load();

    std::atomic<int> nextBlock { -1 };
    std::atomic<int> doneBlock { -1 };
    std::atomic<bool> finished { false };

    std::thread host ([&]
    {
        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            test::waitFor ([&] { return nextBlock.load() >= i; }, 60000);

            auto& b = *blocks[(size_t) i];

            {
                ScopedCounting counting;

                if (phaseOf (i) == bypassed)
                    processor->processBlockBypassed (b.audio, b.midi);
                else
                    processor->processBlock (b.audio, b.midi);
            }

            // The host's transport moves on (only this thread reads it).
            playHead.position += b.audio.getNumSamples();

            doneBlock = i;
        }

        finished = true;
    });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    uint16_t ticket = 0;

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        const auto phase = phaseOf (i);

        if (phase == held && ticket == 0)
            ticket = processor->getKillStateHandler().requestTicket();

        if (phase != held && ticket != 0)
        {
            processor->getKillStateHandler().removeTicket (ticket);
            ticket = 0;
        }

        if (phase == locked)
            processor->getAudioLock().enter();

        // Messages from other threads join blocks now and then: notes of the
        // on-screen keyboard and the resets of the MPE switch.
        if (i % 10 == 4)
        {
            processor->getKeyboardState().noteOn (1, 72, 0.8f);
            processor->getKeyboardState().noteOff (1, 72, 0.0f);
        }

        if (i % 50 == 25)
            processor->getMidiControlAutomationHandler().getMPEData().setEnabled (i % 100 == 25);

        nextBlock = i;
        const auto done = test::waitFor ([&] { return doneBlock.load() >= i; }, 60000);

        if (phase == locked)
            processor->getAudioLock().exit();

        processor->getKeyboardState().showHostMessages();

        if (! done)
        {
            ADD_FAILURE() << "block " << i << " did not finish";
            nextBlock = INT_MAX;
            break;
        }
    }

    if (ticket != 0)
        processor->getKillStateHandler().removeTicket (ticket);

    host.join();
    ASSERT_TRUE (finished.load());
    EXPECT_EQ (processor->getKeyboardState().getNumQueuedMessages(), 0);

    // The last block's note is shown; the one it ended is not.
    EXPECT_TRUE (processor->getKeyboardState().isNoteOn (1, 60 + 239 % 12));
    EXPECT_FALSE (processor->getKeyboardState().isNoteOn (1, 60 + 238 % 12));

    const auto heapInBlocks = test::getHeapOperationCount() - heap;
    const auto locksInBlocks = blockingLockCalls.load() - locks;

    // The tone played: the rendering was real.
    float peak = 0.0f;
    for (const auto& b : blocks)
        peak = juce::jmax (peak, b->audio.getMagnitude (0, b->audio.getNumSamples()));

    EXPECT_GT (peak, 0.1f);

    // ... and the listeners heard from it.
    EXPECT_GT (listener.calls.load() - callsBefore, 0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls on the rendering thread";
}

TEST (RealTimeSafetyThreads, LearningIntoARestoredTableDoesNotAllocate)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto& tone = test::addTestTone (*processor);

    // A first learn completes in a first block. Then a restore puts a new
    // mapping table in place, and a second learn request, completed inside a
    // counted block, adds to that table.
    auto& automation = processor->getMidiControlAutomationHandler();
    const juce::NormalisableRange<double> range (0.0, 1.0);
    automation.beginLearning (&tone, 0, range);

    test::HostBlock first (512, 0.0f);
    first.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    test::HostBlock second (512, 0.0f);
    second.midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, 100), 10);

    std::atomic<int> stage { 0 };
    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        processor->processBlock (first.audio, first.midi);
        stage = 1;

        if (! test::waitFor ([&] { return stage.load() == 2; }, 60000))
            return;

        ScopedCounting counting;
        processor->processBlock (second.audio, second.midi);
    });

    const auto firstDone = test::waitFor ([&] { return stage.load() == 1; }, 60000);

    if (firstDone)
    {
        automation.restoreFromValueTree (automation.exportAsValueTree());
        automation.beginLearning (&tone, 1, range);
    }

    stage = 2;
    host.join();
    ASSERT_TRUE (firstDone);

    EXPECT_EQ (automation.getControllerForParameter (&tone, 0), 7);
    EXPECT_EQ (automation.getControllerForParameter (&tone, 1), 8);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls on the rendering thread";
}

// A host block far busier than the engine takes (which keeps 256 events)
// while a mapping exists and the keyboard state has a message queued: the
// merge and the MIDI learn pass work in their reserved memory, the mapping
// still follows its controller, and the queued note reaches the engine.
TEST (RealTimeSafetyThreads, ABusyBlockWithMappingsDoesNotAllocate)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto& tone = test::addTestTone (*processor);

    auto& automation = processor->getMidiControlAutomationHandler();
    automation.beginLearning (&tone, 0, juce::NormalisableRange<double> (0.0, 1.0));
    automation.completeLearning (7);

    test::HostBlock block (512, 0.0f);

    // More short messages than the buffers were made for, each kept by the
    // learn pass (controllers nothing maps, and pitch bends).
    for (int i = 0; i < 2000; ++i)
        block.midi.addEvent (i % 2 == 0 ? juce::MidiMessage::controllerEvent (1, 20, i % 128)
                                        : juce::MidiMessage::pitchWheel (1, 8192),
                             i % 512);

    block.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);

    tone.setAttribute (0, 0.5f, dispatch::dontSendNotification);
    processor->getKeyboardState().queueMessage (juce::MidiMessage::noteOff (1, 100));

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        ScopedCounting counting;
        processor->processBlock (block.audio, block.midi);
    });

    host.join();

    EXPECT_FLOAT_EQ (tone.getAttribute (0), 0.0f);
    EXPECT_EQ (processor->getKeyboardState().getNumQueuedMessages(), 0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls on the rendering thread";
}

// The codec's side that voices will use: decoding a monolith's blocks into
// the streaming buffers (owned 16-bit and float buffers, at several places in
// a block) and what is done with those buffers afterwards (float conversion
// with the shifts divided out, copies, also within one buffer, sums, fades,
// clearing) neither allocates nor waits.
TEST (RealTimeSafety, CodecBuffersNeitherAllocateNorWait)
{
    constexpr int length = 50000;
    constexpr int bufferLength = 40000;

    // Loud and quiet passages: the quiet chunks are stored with shifts.
    juce::AudioSampleBuffer audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, ((i / 3000) % 2 == 0 ? 0.5f : 0.001f) * std::sin ((float) i * (0.01f + 0.003f * (float) c)));

    juce::MemoryBlock file;
    {
        vlac::VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (file, false),
                                                                                 44100.0, 2, 16, {}, 0));
        dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    juce::MemoryInputStream in (file, false);
    vlac::VlacHeader header;
    ASSERT_TRUE (header.read (in));

    vlac::VlacDecoder decoder;
    decoder.setVersion (header.version);
    vlac::VlacSampleBuffer sixteen (false, 2, bufferLength), other (false, 2, bufferLength), floats (true, 2, bufferLength);
    std::vector<float> left (1024), right (1024);
    float* converted[] = { left.data(), right.data() };

    const auto decodeAt = [&] (vlac::VlacSampleBuffer& destination, int start)
    {
        const auto block = start / 4096;
        in.setPosition (header.getBlockPosition (block));
        decoder.setStreamPosition ((juce::int64) block * 4096);
        return decoder.decode (destination, true, in, start, bufferLength);
    };

    // More ranges than a buffer keeps on hand by default (alternating
    // shifts, one per chunk), moved by a copy within their buffer.
    vlac::VlacSampleBuffer manyRanges (false, 1, 65536);

    for (int k = 0; k < 40; ++k)
        manyRanges.addNormalisationRange ({ (uint8_t) (4 + k % 2), 0, k * 1024, (k + 1) * 1024 });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    int decoded = 0;

    {
        ScopedCounting counting;

        for (auto start : { 0, 5000, 100 })
            decoded += decodeAt (sixteen, start);

        decoded += decodeAt (floats, 2000);

        sixteen.convertToFloat (converted, 2, 3000, 1024);
        other.copyFrom (sixteen, 0, 0, bufferLength);
        sixteen.copyFrom (sixteen, 100, 0, 20000);
        other.addFrom (sixteen, 0, 1000);
        other.applyGainRamp (0, 1000, 0.0f, 1.0f);
        other.applyGainRamp (1, 1000, 1.0f, 0.0f, 2.0f);
        sixteen.clear (500, 700);
        manyRanges.copyFrom (manyRanges, 1000, 0, 60000);
    }

    EXPECT_EQ (decoded, 4 * bufferLength);
    EXPECT_FALSE (other.getNormalisationRanges().isEmpty()) << "the material carries shifts";
    EXPECT_EQ (manyRanges.getNormalisationRanges().size(), 40) << "the first moved range joins the part left before it";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations in the codec's buffers";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls in the codec's buffers";
}

// A modulator's intensity set where a block runs (a modulation slot, a
// script's control callback) tells its listeners through the pooled timer:
// the set neither allocates nor locks, and the listener still hears the last
// intensity on the message thread.
TEST (RealTimeSafety, IntensityChangesStayOffTheHeapAndReachTheirListeners)
{
    auto processor = test::createProcessor();

    struct Listener
    {
        std::vector<float> heard;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    AhdsrEnvelope envelope (processor.get(), "Env", 8, Modulation::GainMode);
    LfoModulator lfo (processor.get(), "Lfo", Modulation::PitchMode);

    for (auto* m : std::initializer_list<Modulation*> { &envelope, &lfo })
        m->getIntensityBroadcaster().addListener (listener, [] (Listener& l, float v) { l.heard.push_back (v); }, false);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;

        for (int k = 1; k <= 10; ++k)
        {
            envelope.setIntensity (0.05f * (float) k);
            lfo.setIntensity (-0.05f * (float) k);
        }
    }

    EXPECT_TRUE (test::pumpUntil ([&]
    {
        return std::find (listener.heard.begin(), listener.heard.end(), 0.5f) != listener.heard.end()
            && std::find (listener.heard.begin(), listener.heard.end(), -0.5f) != listener.heard.end();
    })) << "waited for both last intensities to reach the listener";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the intensity changes";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the intensity changes";
}

TEST (RealTimeSafetyThreads, ChannelChangesPooledSendsAndOverlaysStayOffTheHeap)
{
    // The overlay's echo on standard error (which the harness asks for)
    // leaves the audio thread alone too.
    test::ScopedEnvironment environment;
    environment.set (StandardErrorEcho::variable, "1");

    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);

    struct Counts
    {
        int heap = 0, locks = 0;
    };

    // Runs f on a new thread with counting on; what it did.
    const auto countOnNewThread = [] (const std::function<void()>& f)
    {
        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        std::thread t ([&]
        {
            ScopedCounting counting;
            f();
        });

        t.join();
        return Counts { test::getHeapOperationCount() - heap, blockingLockCalls.load() - locks };
    };

    // The host's buffers are made before the rendering (they are the host's
    // business).
    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int n : { 512, 104, 104, 96, 512 })
    {
        blocks.push_back (std::make_unique<HostBlock> (n, 0.0f));
        blocks.back()->noteOn (0, 64);
    }

    const auto render = [&] (size_t i) { processor->processBlock (blocks[i]->audio, blocks[i]->midi); };

    // The last block before the change is a short one; after the change the
    // blocks (104, 96, 512) grow back to the prepared size. The first blocks (uncounted)
    // make the host's thread known as an audio thread.
    test::ExecutorThread host;
    host.call ([&] { render (0); render (1); });
    processor->getRootChain()->getMatrix().setNumSourceChannels (4);

    Counts channelChange;
    host.call ([&]
    {
        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (size_t i = 2; i < blocks.size(); ++i)
                render (i);
        }

        channelChange = { test::getHeapOperationCount() - heap, blockingLockCalls.load() - locks };
    });

    // A thread that never sent before marks a broadcaster.
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    struct Listener : public PooledUIUpdater::Listener
    {
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    PooledUIUpdater::Broadcaster broadcaster;
    broadcaster.setHandler (&updater);
    broadcaster.addPooledChangeListener (&listener);

    const auto freshSend = countOnNewThread ([&] { broadcaster.sendPooledChangeMessage(); });
    updater.timerCallback();
    EXPECT_EQ (listener.calls, 1);

    // The audio thread raises an overlay state.
    struct OverlayListener : public OverlayMessageBroadcaster::Listener
    {
        void overlayMessageSent (int state, const juce::String&) override { states.push_back (state); }
        std::vector<int> states;
    } overlayListener;

    processor->addOverlayListener (&overlayListener);

    Counts overlay;
    host.call ([&]
    {
        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        {
            ScopedCounting counting;
            processor->sendOverlayMessage (OverlayMessageBroadcaster::IllegalBufferSize, {});
        }

        overlay = { test::getHeapOperationCount() - heap, blockingLockCalls.load() - locks };
    });

    EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::IllegalBufferSize);
    processor->getGlobalUIUpdater()->timerCallback();
    EXPECT_EQ (overlayListener.states, std::vector<int> { OverlayMessageBroadcaster::IllegalBufferSize });
    processor->removeOverlayListener (&overlayListener);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (channelChange.heap, 0) << "blocks after a channel change";
    EXPECT_EQ (channelChange.locks, 0) << "blocks after a channel change";
    EXPECT_EQ (freshSend.heap, 0) << "a pooled send from a new thread";
    EXPECT_EQ (freshSend.locks, 0) << "a pooled send from a new thread";
    EXPECT_EQ (overlay.heap, 0) << "an overlay state from the audio thread";
    EXPECT_EQ (overlay.locks, 0) << "an overlay state from the audio thread";
}

// Plays one round on a fresh thread (its first job in the loading pool's
// queue makes its place there), then the given rounds on another one while
// their heap operations and blocking lock calls are counted.
struct StreamingCounts
{
    float peak = 0.0f;
    long long heap = 0, locks = 0;
};

inline StreamingCounts countStreamingRounds (const std::function<float (int)>& play, int rounds)
{
    StreamingCounts c;
    std::thread warmUp ([&] { play (1); });
    warmUp.join();

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::thread counted ([&] { c.peak = play (rounds); });
    counted.join();

    c.heap = (long long) (test::getHeapOperationCount() - heap);
    c.locks = (long long) (blockingLockCalls.load() - locks);
    return c;
}

TEST (RealTimeSafetyThreads, StreamingVoicesNeitherAllocateNorWait)
{
    // A float WAV sample and a 16-bit monolith entry (its quiet stretches
    // carry normalisation), both streamed from a 2048-sample preload.
    const auto folder = test::makeTemporaryFolder ("realtime");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));
    const auto set = test::writeMonolithSet (folder, "Realtime", { test::makeMonolithSample (1, 2, 60000, 4) }, 0);

    StreamingSamplerSoundPool soundPool;
    StreamingSamplerSound::Ptr fileSound (new StreamingSamplerSound (wav.getFullPathName(), &soundPool));
    fileSound->checkFileReference();
    fileSound->setPreloadSize (2048);
    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->gainMatchingMode = StreamingHelpers::ReleaseStartOptions::Volume;
    fileSound->setReleaseStartOptions (options);
    fileSound->setReleaseStart (40000);
    fileSound->rebuildReleaseStartBuffer();

    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);
    StreamingSamplerSound::Ptr monolithSound (new StreamingSamplerSound (info, 0, 0));
    monolithSound->setPreloadSize (2048);
    monolithSound->setLoopStart (10000);
    monolithSound->setLoopEnd (30000);
    monolithSound->setLoopEnabled (true);
    monolithSound->setReleaseStartOptions (options);
    monolithSound->setReleaseStart (35000);
    monolithSound->rebuildReleaseStartBuffer();

    SampleThreadPool pool;
    test::VoiceOwner fileVoice (&pool, true), monolithVoice (&pool, false);
    std::vector<float> ramp (512);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0f + 0.5f * (float) i / 512.0f;

    // Notes at several pitches (the file's up to its top key, at ratio 8), a
    // pitch ramp, a release crossfade with gain matching, a loop played
    // across its end and notes stopped and started again. The loading thread keeps pace (the host waits for it between
    // blocks, outside the counted calls).
    const auto play = [&] (int rounds)
    {
        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            {
                ScopedCounting counting;
                fileVoice.start (fileSound.get(), round % 2 == 1 ? 96 : 60 + round % 5, 60);
                monolithVoice.start (monolithSound.get(), 55 + round % 12, 60);
            }

            for (int block = 0; block < 90; ++block)
            {
                test::waitFor ([&] { return ! fileVoice.voice.getLoader().isLoadPending() && ! monolithVoice.voice.getLoader().isLoadPending(); });

                ScopedCounting counting;

                if (block == 30)
                    fileVoice.voice.setReleaseStartPending();

                if (block == 50)
                    monolithVoice.voice.setReleaseStartPending();

                if (fileVoice.isActive())
                    sounding = juce::jmax (sounding, fileVoice.render (512, block % 3 == 0 ? ramp.data() : nullptr).getMagnitude (0, 512));

                if (monolithVoice.isActive())
                    sounding = juce::jmax (sounding, monolithVoice.render (512).getMagnitude (0, 512));
            }

            ScopedCounting counting;
            fileVoice.voice.stopNote (0.0f, false);
            monolithVoice.voice.stopNote (0.0f, false);
        }

        return sounding;
    };

    // A thread's first job in the pool's queue makes its place there: one
    // note each before counting.
    const auto sharedSizes = std::make_pair (fileVoice.temp.getNumSamples(), monolithVoice.temp.getNumSamples());
    const auto counts = countStreamingRounds (play, 6);
    EXPECT_GT (counts.peak, 0.1f);
    EXPECT_EQ (std::make_pair (fileVoice.temp.getNumSamples(), monolithVoice.temp.getNumSamples()), sharedSizes)
        << "a shared buffer grew on the rendering thread";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while voices stream";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while voices stream";
}

// A sample of a streamed file on keys 48 to 96 (root 60; the top key plays
// at ratio 8, the most a streamed sample plays at) in one round-robin group.
juce::ValueTree streamedSampleNode (const juce::File& file, int group)
{
    juce::ValueTree s ("sample");
    s.setProperty ("FileName", file.getFullPathName(), nullptr);
    s.setProperty ("Root", 60, nullptr);
    s.setProperty ("LoKey", 48, nullptr);
    s.setProperty ("HiKey", 96, nullptr);
    s.setProperty ("HiVel", 127, nullptr);
    s.setProperty ("RRGroup", group, nullptr);
    return s;
}

// Rounds of 40 blocks of 512 samples: a note starts every eight blocks and
// ends five blocks later, each block rendered while counting heap and lock
// calls, after the voices' pending loads are done. With moving keys the
// notes go between the root (60) and the top key (96), otherwise all are
// 60. Returns the peak of channel 0.
std::function<float (int)> makeSamplerNoteRounds (ModulatorSampler& sampler, bool movingKeys)
{
    return [&sampler, movingKeys] (int rounds)
    {
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;

        const auto loadsPending = [&]
        {
            for (int i = 0; i < sampler.getNumVoices(); ++i)
                if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i)); v->getStreamingVoice().getLoader().isLoadPending())
                    return true;

            return false;
        };

        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 40; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                events.clear();
                const auto id = (std::uint16_t) (round * 100 + block + 1);
                const auto key = [&] (int startBlock)
                {
                    constexpr int keys[] = { 60, 96, 67, 96, 84 };
                    return movingKeys ? keys[startBlock / 8] : 60;
                };

                if (block % 8 == 0)
                    events.addEvent (test::noteOnAt (key (block), id, 0));
                else if (block % 8 == 5)
                    events.addEvent (test::noteOffAt (key (block - 5), (std::uint16_t) (id - 5), 0));

                out.clear();
                ScopedCounting counting;
                sampler.renderNextBlockWithModulators (out, events);
                sounding = juce::jmax (sounding, out.getMagnitude (0, 512));
            }
        }

        return sounding;
    };
}

TEST (RealTimeSafetyThreads, SamplerNotesNeitherAllocateNorWait)
{
    // A sampler with three round-robin groups of a streamed sample: note-ons
    // pick their group, repeats kill older voices, note-offs release. The
    // top key plays at ratio 8, and pitch modulation of up to an octave
    // (changing within each block) takes it past that limit.
    const auto folder = test::makeTemporaryFolder ("realtimesampler");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));

    test::TreeTestController mc;
    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
    auto* pitch = new test::TestTimeVariantModulator (&mc, "Up", Modulation::PitchMode);
    pitch->setBipolar (false);
    pitch->source = [] (int i) { return (float) (i % 64) / 63.0f; };
    sampler.getPitchChain()->getHandler()->add (pitch, nullptr);
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    map.setProperty ("RRGroupAmount", 3, nullptr);

    for (int g = 1; g <= 3; ++g)
        map.appendChild (streamedSampleNode (wav, g), nullptr);

    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 3);
    test::startEngine (mc);

    // Shown in a waveform: each voice start publishes its sound and start
    // for it.
    SamplerSoundWaveform waveform (&sampler);
    waveform.setSize (400, 100);
    waveform.setSoundToDisplay (sampler.getSamplerSound (0));

    const auto play = makeSamplerNoteRounds (sampler, true);
    const auto sharedSize = sampler.getTemporaryVoiceBuffer().getNumSamples();

    const auto counts = countStreamingRounds (play, 3);
    EXPECT_GT (counts.peak, 0.01f);

    // Also the first round, which is not counted, must fit the buffer the
    // sampler sized when it was prepared.
    EXPECT_EQ (sampler.getTemporaryVoiceBuffer().getNumSamples(), sharedSize) << "the shared buffer grew on the rendering thread";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the sampler plays";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the sampler plays";
}

int countOf (const juce::String& text, const juce::String& part);

// A logging run checks every block a sampler voice streams: material with
// a sample beyond +-32 every 500 samples makes the checks record clicks on
// the rendering thread, into the logger's fixed queues, without a heap call
// or a blocking wait.
TEST (RealTimeSafetyThreads, ALoggingRunChecksTheSamplersVoicesOffTheHeap)
{
    const auto folder = test::makeTemporaryFolder ("realtimesamplerlog");
    auto audio = test::makeRampAudio (2, 60000);

    for (int i = 250; i < audio.getNumSamples(); i += 500)
        audio.setSample (i % 1000 == 250 ? 0 : 1, i, 40.0f);

    const auto wav = test::writeAudioFile (folder.getChildFile ("clicks.wav"), audio);

    test::TreeTestController mc;
    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    auto s = streamedSampleNode (wav, 1);
    // The voice's gain keeps the synth's own check of its sum quiet.
    s.setProperty ("Volume", -24, nullptr);
    map.appendChild (s, nullptr);
    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 1);
    test::startEngine (mc);

    auto& logger = mc.getDebugLogger();
    DebugLogger::getLogFolder().deleteRecursively();
    logger.startLogging();
    logger.timerCallback();

    const auto play = makeSamplerNoteRounds (sampler, false);

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.0f);
    EXPECT_TRUE (logger.isLogging());

    logger.timerCallback();
    const auto text = logger.getCurrentLogFile().loadFileAsString();
    logger.stopLogging();
    EXPECT_GT (countOf (text, "### ClickLeft\n"), 5);
    EXPECT_GT (countOf (text, "### ClickRight\n"), 5);
    // A busy machine may add performance warnings of its own.
    EXPECT_GE (countOf (text, "- Location: `Sampler::SampleRendering`  \n"), countOf (text, "### Click"));

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the checks record";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the checks record";
}

// The sampler test preset (tests/frontend/presets/SamplerHarnessSupport.h) through
// the processor as a host plays it: the held root note streams its monolith
// for two seconds (the loading thread refills the buffers between blocks),
// joined half-way by the preset's top key, then both end.
// A harness preset file as the product's processor (its tree edited first
// when asked), prepared at the material's rate; null when the file is not
// read.
static std::unique_ptr<FrontendProcessor> createHarnessProcessor (const juce::File& file,
                                                                  const std::function<void (juce::ValueTree&)>& edit = {})
{
    juce::ValueTree preset;
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    if (result.failed())
        return nullptr;

    if (edit)
        edit (preset);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (test::HarnessSampler::sampleRate, 512);
    return processor;
}

// Whether a voice of the sampler waits for its streaming loader.
static bool samplerLoadsPending (ModulatorSampler& sampler)
{
    for (int i = 0; i < sampler.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i)); v->getStreamingVoice().getLoader().isLoadPending())
            return true;

    return false;
}

TEST (RealTimeSafetyThreads, TheSamplerPresetStreamsItsMonolithOffTheHeap)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Library");

    auto processor = createHarnessProcessor (HarnessSampler::presetFile());
    ASSERT_NE (processor, nullptr);
    auto* sampler = dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0));
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);

    const auto loadsPending = [&] { return samplerLoadsPending (*sampler); };

    // The highest key of the preset's sample (an octave above its root).
    constexpr int topKey = 72;

    const auto play = [&] (int rounds)
    {
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 200; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                HostBlock b (block % 3 == 0 ? 512 : 256 + block, 0.0f);

                if (block == 0)
                    b.noteOn (0, HarnessSampler::rootNote);
                else if (block == 90)
                    b.noteOn (0, topKey);
                else if (block == 180)
                {
                    b.noteOff (0, HarnessSampler::rootNote);
                    b.noteOff (0, topKey);
                }

                {
                    ScopedCounting counting;
                    processor->processBlock (b.audio, b.midi);
                }

                peak = juce::jmax (peak, b.audio.getMagnitude (0, b.audio.getNumSamples()));
            }
        }

        return peak;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the sampler preset plays";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the sampler preset plays";
}

// The scripted sampler preset with a note callback that steers the groups
// through the "Sampler" object, a refused group included (no misuse sink
// listens): the calls write the sampler's group state on the audio thread
// without a heap call or a blocking lock.
TEST (RealTimeSafetyThreads, SamplerGroupCallsInANoteCallbackNeitherAllocateNorWait)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Script Library");

    const auto setScript = [] (juce::ValueTree& preset)
    {
        std::function<void (juce::ValueTree)> find = [&] (juce::ValueTree t)
        {
            if (t["Type"].toString() == "ScriptProcessor")
                t.setProperty ("Script",
                               "Sampler.enableRoundRobin(false);\n"
                               "function onNoteOn()\n{\n"
                               "    Sampler.setActiveGroup(1);\n"
                               "    Sampler.setMultiGroupIndex(1, true);\n"
                               "    Sampler.getRRGroupsForMessage(60, 100);\n"
                               "    Sampler.setActiveGroup(99);\n"
                               "    Sampler.setMultiGroupIndex(-1, false);\n"
                               "    Sampler.setActiveGroup(1);\n}\n"
                               "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                               "function onControl(number, value)\n{\n}\n",
                               nullptr);

            for (auto c : t)
                find (c);
        };

        find (preset);
    };

    auto processor = createHarnessProcessor (juce::File (CORVANE_SOURCE_DIR "/tools/data/test-sampler-script.json"), setScript);
    ASSERT_NE (processor, nullptr);
    auto* sampler = dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0));
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);

    const auto loadsPending = [&] { return samplerLoadsPending (*sampler); };

    const auto play = [&] (int rounds)
    {
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 60; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                HostBlock b (512, 0.0f);

                if (block % 20 == 0)
                    b.noteOn (0, HarnessSampler::rootNote);
                else if (block % 20 == 10)
                    b.noteOff (0, HarnessSampler::rootNote);

                {
                    ScopedCounting counting;
                    processor->processBlock (b.audio, b.midi);
                }

                peak = juce::jmax (peak, b.audio.getMagnitude (0, b.audio.getNumSamples()));
            }
        }

        return peak;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.1f) << "the note played";
    EXPECT_FALSE (sampler->isRoundRobinEnabled()) << "the script ran";
    EXPECT_EQ (sampler->getCurrentRRGroup(), 1);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback steers the groups";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback steers the groups";
}

TEST (RealTimeSafetyThreads, LazilyLoadedMicPositionsNeitherAllocateNorWait)
{
    // A sampler of two mic positions in lazy mode: every note is of a sound
    // not loaded yet, so its voice hands the load to its job, waits and then
    // starts both positions.
    constexpr int numSounds = 15;
    const auto folder = test::makeTemporaryFolder ("realtimemultimic");

    test::TreeTestController mc;
    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "Close;Room;", nullptr);

    for (int n = 0; n < numSounds; ++n)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("Root", 36 + n, nullptr);
        s.setProperty ("LoKey", 36 + n, nullptr);
        s.setProperty ("HiKey", 36 + n, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("RRGroup", 1, nullptr);

        for (int m = 0; m < 2; ++m)
        {
            const auto name = "s" + juce::String (n) + "m" + juce::String (m) + ".wav";
            juce::ValueTree file ("file");
            file.setProperty ("FileName", test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (2, 30000)).getFullPathName(), nullptr);
            s.appendChild (file, nullptr);
        }

        map.appendChild (s, nullptr);
    }

    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), numSounds);
    sampler.setAttribute (ModulatorSampler::Purged, 2.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (test::pumpUntil ([&] { return sampler.isLazyLoading() && ! sampler.hasPendingSampleJobs(); }));
    ASSERT_EQ (sampler.getSamplerSound (0)->getMicSample (1)->getPreloadBuffer().getNumSamples(), 0);
    test::startEngine (mc);

    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;

    const auto busy = [&]
    {
        for (int i = 0; i < sampler.getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i));

            if (auto* job = v->getLazyLoadJob(); job != nullptr && (job->isQueued() || job->isRunning()))
                return true;

            for (int p = 0; p < v->getNumPositions(); ++p)
                if (v->getPositionVoice (p).getLoader().isLoadPending())
                    return true;
        }

        return false;
    };

    int nextSound = 0;

    const auto play = [&] (int rounds)
    {
        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 40; ++block)
            {
                // The voice's job loads before its next block.
                test::waitFor ([&] { return ! busy(); });

                events.clear();
                const auto id = (std::uint16_t) (round * 100 + block + 1);

                if (block % 8 == 0)
                    events.addEvent (test::noteOnAt (36 + nextSound, id, 0));
                else if (block % 8 == 5)
                    events.addEvent (test::noteOffAt (36 + nextSound++, (std::uint16_t) (id - 5), 0));

                out.clear();
                ScopedCounting counting;
                sampler.renderNextBlockWithModulators (out, events);
                sounding = juce::jmax (sounding, out.getMagnitude (0, 512));
            }
        }

        return sounding;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (nextSound, numSounds);
    EXPECT_GT (sampler.getSamplerSound (numSounds - 1)->getMicSample (1)->getPreloadBuffer().getNumSamples(), 0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while lazily loaded positions play";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while lazily loaded positions play";
}

TEST (RealTimeSafetyThreads, GeneratorsAndTheAhdsrNeitherAllocateNorWait)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    // The waveform, sine and noise generators with an AHDSR in their gain
    // chains (its display posts positions while voices run), and silence.
    auto addAhdsr = [&] (ModulatorSynth& synth)
    {
        synth.getGainChain()->getHandler()->add (new AhdsrEnvelope (processor.get(), synth.getId() + "Env", 8, Modulation::GainMode), nullptr);
    };

    auto& wave = test::addGenerator<WaveSynth> (*processor, "Wave", 8);
    auto& sine = test::addGenerator<vantor::SineSynth> (*processor, "Sine", 8);
    auto& noise = test::addGenerator<NoiseSynth> (*processor, "Noise", 8);
    test::addGenerator<SilentSynth> (*processor, "Silent", 8);

    for (ModulatorSynth* s : { (ModulatorSynth*) &wave, (ModulatorSynth*) &sine, (ModulatorSynth*) &noise })
        addAhdsr (*s);

    wave.setAttribute (WaveSynth::HardSync, 1.0f, dispatch::dontSendNotification);
    sine.setAttribute (vantor::SineSynth::SaturationAmount, 0.5f, dispatch::dontSendNotification);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 120; ++i)
    {
        auto b = std::make_unique<HostBlock> (i % 3 == 0 ? 512 : 100 + i, 0.0f);
        b->noteOn (0, 48 + (i % 24));

        if (i > 1)
            b->noteOff (b->audio.getNumSamples() - 1, 48 + ((i - 2) % 24));

        blocks.push_back (std::move (b));
    }

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    float peak = 0.0f;

    // Rendered on a thread of its own, as a host does (the message thread
    // is not the audio thread).
    std::thread host ([&]
    {
        for (auto& b : blocks)
        {
            {
                ScopedCounting counting;
                processor->processBlock (b->audio, b->midi);
            }

            peak = juce::jmax (peak, b->audio.getMagnitude (0, b->audio.getNumSamples()));
        }
    });

    host.join();

    EXPECT_GT (peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the generators play";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the generators play";
}

// A player for the metronome: it plays a 4/4 sequence of eight bars from
// the start, one bar per second at the test's rate.
class RealTimeTestPlayer : public MidiProcessor,
                           public MidiPlayerView
{
public:
    explicit RealTimeTestPlayer (MainController* mc) : MidiProcessor (mc, "Player") {}
    ~RealTimeTestPlayer() override { stopBeingFollowed (getMainController()); }

    juce::Identifier getType() const override { return juce::Identifier ("RealTimeTestPlayer"); }
    juce::String getDescription() const override { return "A player for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    void processEvent (VantorEvent&) override {}

    bool getCurrentSequenceInfo (SequenceInfo& info) const override
    {
        info.numerator = 4.0;
        info.denominator = 4.0;
        info.lengthInQuarters = 32.0;
        return true;
    }

    double getPlaybackPosition() const override { return position.load(); }
    int getPlayState() const override { return 1; }

    std::atomic<double> position { 0.0 };
};

// A test preset of tools/data in a processor prepared for blocks of 512
// samples at 44.1 kHz.
std::unique_ptr<FrontendProcessor> processorWithDataPreset (const char* name)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

// n host blocks of 512 or 37 + 9 i samples, with the notes addNotes puts
// into block i.
std::vector<std::unique_ptr<HostBlock>> hostBlocksOfManySizes (int n, const std::function<void (int, HostBlock&)>& addNotes)
{
    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < n; ++i)
    {
        auto b = std::make_unique<HostBlock> (i % 4 == 0 ? 512 : 37 + 9 * i, 0.0f);
        addNotes (i, *b);
        blocks.push_back (std::move (b));
    }

    return blocks;
}

// Plays the blocks on a rendering thread of their own: before block i,
// `between (i)` runs outside the counted scope, `inside (i)` in it just
// before the block. The peak of channel 0 and what the counted scopes saw.
struct CountedPlay
{
    float peak = 0.0f;
    long long heap = 0, locks = 0;
};

CountedPlay playCounted (FrontendProcessor& processor, std::vector<std::unique_ptr<HostBlock>>& blocks,
                         const std::function<void (size_t)>& between, const std::function<void (size_t)>& inside)
{
    CountedPlay result;
    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            between (i);

            {
                ScopedCounting counting;
                inside (i);
                processor.processBlock (blocks[i]->audio, blocks[i]->midi);
            }

            result.peak = juce::jmax (result.peak, blocks[i]->audio.getMagnitude (0, blocks[i]->audio.getNumSamples()));
        }
    });

    host.join();
    result.heap = (long long) (test::getHeapOperationCount() - heap);
    result.locks = (long long) (blockingLockCalls.load() - locks);
    return result;
}

// A preset of tools/data played by the engine's own sine and simple
// envelope in place of the test bundle's sine and hold envelope, prepared
// at 44.1 kHz and 512 samples.
auto processorWithEngineTypes (const char* name)
{
    juce::ValueTree tree;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
    EXPECT_TRUE (JsonTree::readFile (file, "Processor", tree).wasOk()) << name;

    test::useEngineTypes (tree);
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = tree; });
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

// Plays the blocks counted on a thread of its own, 2 ms apart, while this
// (the message) thread runs its loop so that the displays refresh
// meanwhile; waits at most 60 s. `finished` tells whether every block was
// played in that time.
CountedPlay playCountedWhileTheDisplaysRefresh (FrontendProcessor& processor, std::vector<std::unique_ptr<HostBlock>>& blocks,
                                                bool& finished)
{
    std::atomic<bool> done { false };
    CountedPlay result;
    std::thread host ([&]
    {
        result = playCounted (processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (2)); },
                              [] (size_t) {});
        done = true;
    });

    const test::Deadline deadline (60000);

    while (! done.load() && ! deadline.hasPassed())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    finished = done.load();
    return result;
}

// The blocks the effect presets play: 140 of many sizes, a note every 20
// blocks, held for 12.
std::vector<std::unique_ptr<HostBlock>> effectPresetBlocks()
{
    return hostBlocksOfManySizes (140, [] (int i, HostBlock& b)
    {
        if (i % 20 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, 60 + (i / 20));

        if (i % 20 == 12)
            b.noteOff (0, 60 + (i / 20));
    });
}

// Between the blocks: the effect bypassed before block 60 and on again
// before block 90, so that its soft-bypass fade runs out inside the
// rendering, which clears its tail.
std::function<void (size_t)> bypassedForAWhile (Processor* effect)
{
    return [effect] (size_t i)
    {
        if (i == 60 || i == 90)
            effect->setBypassed (i == 60, dispatch::dontSendNotification);
    };
}

// The AHDSR preset with its envelope shown in an AHDSR graph and a plotter
// attached to it, the editor counted as open: the envelope publishes its
// position and pushes its values into the plotter on the audio thread while
// the message thread's updater reads both displays' buffers.
TEST (RealTimeSafetyThreads, TheEnvelopeDisplaysNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-wave-ahdsr.json");
    processor->incActiveEditors();

    auto* wave = processor->getRootChain()->getHandler()->getProcessor (0);
    auto* gain = wave != nullptr ? dynamic_cast<ModulatorSynth*> (wave)->getGainChain() : nullptr;
    auto* env = gain != nullptr ? dynamic_cast<AhdsrEnvelope*> (gain->getHandler()->getProcessor (0)) : nullptr;
    ASSERT_NE (env, nullptr);

    AhdsrGraph graph;
    graph.setSize (200, 100);
    graph.setComplexDataUIBase (env->getDisplayBuffer());
    Plotter plotter (processor->getGlobalUIUpdater());
    env->setPlotter (&plotter);

    auto blocks = hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        if (i % 40 == 0)
            b.noteOn (0, 69);

        if (i % 40 == 25)
            b.noteOff (0, 69);
    });

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    env->setPlotter (nullptr);
    processor->decActiveEditors();

    EXPECT_GT (result.peak, 0.01f);
    EXPECT_GT (plotter.getRingBuffer()->getWriteBuffer().getMagnitude (0, 0, Plotter::ValuesPerSecond), 0.0f)
        << "the plotter got the envelope's values";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the displays are fed";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the displays are fed";
}

// The scripted synthesisers whose networks read the module tree's
// modulation (extra_mod, pitch_mod, global_mod): notes, controllers and the
// pitch wheel in blocks of many sizes.
TEST (RealTimeSafetyThreads, NetworksReadingTheModuleTreesModulationNeitherAllocateNorWait)
{
    for (const auto* preset : { "test-node-extramod.json", "test-node-pitchmod.json", "test-node-globalmod.json" })
    {
        SCOPED_TRACE (preset);
        auto processor = processorWithDataPreset (preset);

        auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
        {
            if (i % 30 == 0)
                b.noteOn (0, 60 + i / 30);

            if (i % 30 == 20)
                b.noteOff (0, 60 + i / 30);

            b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i * 7) % 128), 0);
            b.midi.addEvent (juce::MidiMessage::pitchWheel (1, (i * 131) % 16384), 0);
        });

        bool finished = false;
        const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
        EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
        EXPECT_GT (result.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (result.heap, 0) << "heap operations while the networks read their sources";
        EXPECT_EQ (result.locks, 0) << "blocking lock calls while the networks read their sources";
    }
}

// The AHDSR preset with an LFO added to the generator's gain chain, shown
// as the layout's panels see them: a "Plotter" panel bound to the LFO and an
// "AHDSRGraph" panel bound to the envelope, the editor counted as open.
TEST (RealTimeSafetyThreads, ModulatorsShownInLayoutPanelsNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-wave-ahdsr.json");
    processor->incActiveEditors();

    auto* wave = dynamic_cast<ModulatorSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* lfo = new LfoModulator (processor.get(), "Panel LFO", Modulation::GainMode);
    wave->getGainChain()->getHandler()->add (lfo, nullptr);

    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Plotter", "ProcessorId": "Panel LFO"}, {"Type": "AHDSRGraph", "ProcessorId": "Envelope"}]})"));
    tile.setSize (400, 300);
    ASSERT_NE (lfo->getPlotter(), nullptr) << "the panel attached its plotter";
    auto* plotter = lfo->getPlotter();

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 40 == 0)
            b.noteOn (0, 64);

        if (i % 40 == 25)
            b.noteOff (0, 64);
    });

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (plotter->getRingBuffer()->getWriteBuffer().getMagnitude (0, 0, Plotter::ValuesPerSecond), 0.0f)
        << "the panel's plotter got the LFO's values";
    processor->decActiveEditors();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the panels are fed";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the panels are fed";
}

// The MPE preset with an MPE panel open on its controller, the pressure
// modulator selected: while notes with pressure play on the audio thread,
// the row's meter and the panel's plot read the modulator's output on the
// message thread; the audio thread neither allocates nor waits for them.
TEST (RealTimeSafetyThreads, TheMpePanelsMetersAndPlotNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-mod-mpe.json");
    processor->incActiveEditors();

    auto* press = dynamic_cast<MPEModulator*> (Processor::findProcessorWithId (processor->getRootChain(), "Press"));
    ASSERT_NE (press, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! press->isBypassed(); })) << "the preset's connection";

    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "MPEPanel"})"));
    tile.setSize (900, 500);
    auto* panel = dynamic_cast<MPEPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setCurrentModulator (press);
    ASSERT_NE (panel->getPlotter(), nullptr);
    auto* row = panel->getRowComponent (0);
    ASSERT_NE (row, nullptr);

    auto blocks = hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        if (i % 40 == 0)
            b.noteOn (0, 69, 2);

        if (i % 40 > 2 && i % 40 < 25)
            b.midi.addEvent (juce::MidiMessage::channelPressureChange (2, (i * 5) % 128), 0);

        if (i % 40 == 25)
            b.noteOff (0, 69, 2);
    });

    std::atomic<bool> done { false };
    CountedPlay result;
    std::thread host ([&]
    {
        result = playCounted (*processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (2)); },
                              [] (size_t) {});
        done = true;
    });

    double highestMeter = 0.0;
    const test::Deadline deadline (60000);

    while (! done.load() && ! deadline.hasPassed())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        highestMeter = juce::jmax (highestMeter, row->meter.getValue());
    }

    host.join();

    EXPECT_GT (highestMeter, 0.0) << "the meter followed the output";
    EXPECT_GT (panel->getPlotter()->getRingBuffer()->getWriteBuffer().getMagnitude (0, 0, Plotter::ValuesPerSecond), 0.0f)
        << "the plot got the modulator's values";

    tile.setContent (juce::JSON::parse (R"({"Type": "Empty"})"));
    processor->decActiveEditors();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the meters and the plot read the output";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the meters and the plot read the output";
}

// The raster alignment of a full event buffer and the preload flag, on
// their own and inside blocks of the first instrument (the waveform
// generator) that carry 256 events each at odd positions (every one aligned
// by the block processing, the MIDI chain and the generator), with the flag
// set inside the counted scope.
TEST (RealTimeSafetyThreads, TheRasterAlignmentAndThePreloadFlagNeitherAllocateNorLock)
{
    VantorEventBuffer full;

    for (int i = 0; i < VantorEventBuffer::bufferSize; ++i)
    {
        VantorEvent e (VantorEvent::Type::Controller, (std::uint8_t) (i % 120), 64, 1);
        e.setTimestamp (2 * i + 1);
        full.addEvent (e);
    }

    ASSERT_EQ (full.getNumUsed(), VantorEventBuffer::bufferSize);
    auto processor = processorWithDataPreset ("test-wave-filter-gain.json");
    auto& sm = processor->getSampleManager();

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        ScopedCounting counting;
        full.alignEventsToRaster (512);
        sm.setPreloading (true);
        sm.setPreloading (false);
    });
    audio.join();

    EXPECT_EQ (full.getEvent (0).getTimestamp(), 0);
    EXPECT_EQ (full.getEvent (255).getTimestamp(), 504) << "511 rounds to the block's end and comes back";
    const auto alone = std::make_pair (test::getHeapOperationCount() - heap, blockingLockCalls.load() - locks);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int b = 0; b < 8; ++b)
    {
        auto block = std::make_unique<HostBlock> (512, 0.0f);

        // 32 notes held from the first block to the last, then controllers
        // up to 256 events in every block.
        for (int i = 0; i < 32; ++i)
        {
            if (b == 0)
                block->noteOn (2 * i + 1, 40 + i);
            else if (b == 7)
                block->noteOff (2 * i + 1, 40 + i);
            else
                block->midi.addEvent (juce::MidiMessage::controllerEvent (1, 70 + (i % 8), i), 2 * i + 1);
        }

        for (int i = 0; i < 224; ++i)
            block->midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + (i % 40), i % 128), 65 + 2 * i);

        blocks.push_back (std::move (block));
    }

    ASSERT_EQ (blocks.front()->midi.getNumEvents(), 256);

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t) { sm.setPreloading (false); });
    EXPECT_GT (played.peak, 0.01f) << "the generator plays the notes";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (alone.first, 0) << "heap operations in the alignment and the preload flag";
    EXPECT_EQ (alone.second, 0) << "blocking lock calls in the alignment and the preload flag";
    EXPECT_EQ (played.heap, 0) << "heap operations in blocks of 256 events";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls in blocks of 256 events";
}

// The effect presets (tools/data/effects/test-fx-*.json: the delay, the simple
// reverb, the routing effect, the empty effect with the metronome, the
// analyser, the parametric equaliser, the harmonic filter) played note by
// note in blocks of many sizes. Inside the counted scope, on the rendering
// thread, the delay changes its times, sync and tempo, the reverb its room
// and wet level, the metronome follows a player and changes its level and
// noise, the analyser's ring is switched off and on, the equaliser's band
// glides, changes its type and switches on and off with its analyser, and
// the harmonic filter changes its crossfade, Q and transpose, the shape
// effect its oversampling factor (built by the message thread), mode, gain,
// mix, bit reduction, limiter and low-pass, and the polyshape effect its
// drive, mode, oversampling and bias; between
// blocks each effect is bypassed, so that its soft-bypass fade runs out and
// clears its tail, and switched on again.
TEST (RealTimeSafetyThreads, TheEffectPresetsNeitherAllocateNorWait)
{
    struct Preset
    {
        const char* name;
        const char* bypassedEffect;
    };

    const Preset presets[] = { { "effects/test-fx-delay.json", "Delay" }, { "effects/test-fx-reverb.json", "Reverb" }, { "effects/test-fx-route.json", "Route" },
                               { "effects/test-fx-empty.json", "Metronome" }, { "effects/test-fx-analyser.json", "Analyser" }, { "effects/test-fx-eq.json", "EQ" },
                               { "effects/test-fx-harmonic.json", "Harmonics" }, { "effects/test-fx-shape.json", "Shape" },
                               { "effects/test-fx-polyshape.json", "Polyshape" } };

    for (const auto& [name, bypassedEffect] : presets)
    {
        SCOPED_TRACE (name);

        auto processor = processorWithDataPreset (name);
        auto* root = processor->getRootChain();

        auto* delay = dynamic_cast<DelayEffect*> (Processor::findProcessorWithId (root, "Delay"));
        auto* reverb = dynamic_cast<SimpleReverbEffect*> (Processor::findProcessorWithId (root, "Reverb"));
        auto* metronome = dynamic_cast<MidiMetronome*> (Processor::findProcessorWithId (root, "Metronome"));
        auto* analyser = dynamic_cast<AnalyserEffect*> (Processor::findProcessorWithId (root, "Analyser"));
        auto* eq = dynamic_cast<CurveEq*> (Processor::findProcessorWithId (root, "EQ"));
        auto* harmonics = dynamic_cast<HarmonicFilter*> (Processor::findProcessorWithId (root, "Harmonics"));
        auto* shape = dynamic_cast<ShapeFX*> (Processor::findProcessorWithId (root, "Shape"));
        auto* polyshape = dynamic_cast<PolyshapeFX*> (Processor::findProcessorWithId (root, "Polyshape"));
        auto* effect = Processor::findProcessorWithId (root, bypassedEffect);
        ASSERT_NE (effect, nullptr);

        RealTimeTestPlayer player (processor.get());

        if (metronome != nullptr)
            metronome->connectToPlayer (&player);

        auto blocks = effectPresetBlocks();
        const auto between = bypassedForAWhile (effect);

        const auto inside = [&] (size_t i)
        {
            const auto step = (float) (i % 10);

            if (delay != nullptr)
            {
                delay->setAttribute (DelayEffect::TempoSync, i % 30 < 15 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                delay->setAttribute (DelayEffect::DelayTimeLeft, i % 30 < 15 ? step : 50.0f + 20.0f * step, dispatch::dontSendNotification);
                delay->setAttribute (DelayEffect::FeedbackRight, 0.1f * step, dispatch::dontSendNotification);
                delay->tempoChanged (90.0 + 3.0 * i);
            }

            if (reverb != nullptr)
            {
                reverb->setAttribute (SimpleReverbEffect::WetLevel, 0.05f * step, dispatch::dontSendNotification);
                reverb->setAttribute (SimpleReverbEffect::RoomSize, 0.1f * step, dispatch::dontSendNotification);
            }

            if (metronome != nullptr)
            {
                player.position = (double) i / (double) blocks.size();
                metronome->setAttribute (MidiMetronome::Volume, -3.0f * step, dispatch::dontSendNotification);
                metronome->setAttribute (MidiMetronome::NoiseAmount, 0.1f * step, dispatch::dontSendNotification);
            }

            if (analyser != nullptr)
                analyser->getDisplayBuffer (0)->setActive (i % 7 != 3);

            if (eq != nullptr)
            {
                eq->setAttribute (CurveEq::Freq, 200.0f + 100.0f * step, dispatch::dontSendNotification);
                eq->setAttribute (CurveEq::Gain, -12.0f + 3.0f * step, dispatch::dontSendNotification);
                eq->setAttribute (CurveEq::Type, (float) (i / 10 % 6), dispatch::dontSendNotification);
                eq->setAttribute (CurveEq::Enabled, i % 9 != 4 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                eq->getDisplayBuffer (0)->setActive (i % 7 != 3);
            }

            if (harmonics != nullptr)
            {
                harmonics->setAttribute (BaseHarmonicFilter::Crossfade, 0.1f * step, dispatch::dontSendNotification);
                harmonics->setAttribute (BaseHarmonicFilter::QFactor, 2.0f + step, dispatch::dontSendNotification);
                harmonics->setAttribute (BaseHarmonicFilter::SemiToneTranspose, step - 5.0f, dispatch::dontSendNotification);
            }

            if (shape != nullptr)
            {
                shape->setAttribute (ShapeFX::Oversampling, (float) (1 << (i / 10 % 4)), dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::Mode, (float) (i / 5 % 9), dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::Gain, 3.0f * step, dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::Mix, 0.1f * step, dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::Reduce, i % 7 == 3 ? 4.0f : 0.0f, dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::LimitInput, i % 6 < 3 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                shape->setAttribute (ShapeFX::LowPass, 2000.0f + 1000.0f * step, dispatch::dontSendNotification);
            }

            if (polyshape != nullptr)
            {
                polyshape->setAttribute (PolyshapeFX::Drive, 2.0f * step, dispatch::dontSendNotification);
                polyshape->setAttribute (PolyshapeFX::Mode, i % 30 < 15 ? 33.0f : (float) (i / 3 % 13), dispatch::dontSendNotification);
                polyshape->setAttribute (PolyshapeFX::Oversampling, i % 20 < 10 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                polyshape->setAttribute (PolyshapeFX::Bias, i % 8 < 4 ? 0.1f : 0.0f, dispatch::dontSendNotification);
            }
        };

        const auto played = playCounted (*processor, blocks, between, inside);
        EXPECT_GT (played.peak, 0.01f);

        if (metronome != nullptr)
        {
            EXPECT_GT (metronome->getLastBeat(), 0);
        }

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (played.heap, 0) << "heap operations while the effect plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the effect plays";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// Every effect preset (tools/data/effects/test-fx-*.json) played note by note
// in blocks of many sizes on a rendering thread while a parameter thread
// changes the parameters of every effect in it all the time: each value
// moves around the preset's own (and the delay switches its sync and times,
// the shape effect its oversampling, the phaser its frequencies). The
// rendering thread never waits for one of the engine's spin locks (the
// probe counts every entry that found its lock taken; also under a
// sanitizer), nor allocates or blocks otherwise.
TEST (RealTimeSafetyThreads, TheEffectPresetsNeverWaitForASpinLockWhileAnotherThreadChangesThem)
{
    ASSERT_GT (test::writeTestImpulseFile().getNumSamples(), 0);

    const char* const names[] = { "analyser", "chorus", "convolution", "delay", "dynamics", "empty", "eq", "harmonic",
                                  "limiter", "phaser", "polyshape", "reverb", "route", "saturator", "shape", "stereo" };

    for (const auto* name : names)
    {
        const auto file = juce::String ("effects/test-fx-") + name + ".json";
        SCOPED_TRACE (file);

        auto processor = processorWithDataPreset (file.toRawUTF8());
        auto* root = processor->getRootChain();

        // Every effect with the values it was loaded with; the convolution's
        // impulse-shaping values are left alone (each change rebuilds the
        // impulse on the message thread, which waits here).
        struct Changed
        {
            EffectProcessor* effect;
            std::vector<float> values;
        };

        std::vector<Changed> effects;
        Processor::Iterator<EffectProcessor> it (root);

        while (auto* e = it.getNextProcessor())
        {
            if (dynamic_cast<EffectProcessorChain*> (e) != nullptr)
                continue;

            Changed c { e, {} };

            for (int i = 0; i < e->getNumParameters(); ++i)
                c.values.push_back (e->getAttribute (i));

            effects.push_back (std::move (c));
        }

        ASSERT_FALSE (effects.empty());

        std::atomic<bool> done { false };
        std::atomic<int> rounds { 0 };

        std::thread parameters ([&]
        {
            for (int k = 0; ! done.load(); ++k)
            {
                for (auto& [effect, values] : effects)
                {
                    auto* convolution = dynamic_cast<ConvolutionEffect*> (effect);

                    for (int i = 0; i < (int) values.size(); ++i)
                    {
                        if (convolution != nullptr && i != ConvolutionEffect::DryGain && i != ConvolutionEffect::WetGain
                            && i != ConvolutionEffect::Predelay)
                            continue;

                        const auto factor = 1.0f + 0.05f * (float) ((k + i) % 5 - 2);
                        effect->setAttribute (i, values[(size_t) i] * factor, dispatch::dontSendNotification);
                    }

                    if (auto* delay = dynamic_cast<DelayEffect*> (effect))
                    {
                        delay->setAttribute (DelayEffect::TempoSync, k % 4 < 2 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                        delay->setAttribute (DelayEffect::DelayTimeLeft, k % 4 < 2 ? (float) (k % 12) : 50.0f + (float) (k % 7) * 20.0f,
                                             dispatch::dontSendNotification);
                    }

                    if (auto* shape = dynamic_cast<ShapeFX*> (effect))
                        shape->setAttribute (ShapeFX::Oversampling, (float) (1 << (k % 4)), dispatch::dontSendNotification);

                    if (auto* phaser = dynamic_cast<PhaseFX*> (effect))
                        phaser->setAttribute (PhaseFX::Frequency1, 200.0f + 40.0f * (float) (k % 10), dispatch::dontSendNotification);
                }

                ++rounds;

                // On a single core the rendering thread's turn comes sooner.
                std::this_thread::yield();
            }
        });

        auto blocks = effectPresetBlocks();
        const auto waitsBefore = spinLockWaits.load();
        const auto played = playCounted (*processor, blocks, [&] (size_t i)
        {
            // At least one round of changes between the blocks (an idle
            // machine still has the two threads overlap).
            const auto r = rounds.load();
            test::waitFor ([&] { return rounds.load() > r || done.load(); }, 1000);
            juce::ignoreUnused (i);
        }, [] (size_t) {});

        done = true;
        parameters.join();

        EXPECT_GT (played.peak, 0.01f);
        EXPECT_GT (rounds.load(), (int) blocks.size());
        EXPECT_EQ (spinLockWaits.load() - waitsBefore, 0) << "waits for a spin lock while the effect plays";

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (played.heap, 0) << "heap operations while the effect plays";
            EXPECT_EQ (played.locks, 0) << "blocking lock calls while the effect plays";
        }
    }
}

// The convolution reverb's preset (tools/data/effects/test-fx-convolution.json, its
// impulse file written by the test) with the worker, played note by note in
// blocks of many sizes. Inside the counted scope, on the rendering thread,
// the gains, the predelay and the gate change, HiCut, Damping and FFTType ask
// for reloads (posted to the message thread, whose new convolvers the
// blocks then fade to), and the host switches offline rendering on and off;
// between blocks the reverb is bypassed and switched on again.
TEST (RealTimeSafetyThreads, TheConvolutionPresetNeitherAllocatesNorWaits)
{
    ASSERT_GT (test::writeTestImpulseFile().getNumSamples(), 0);

    auto processor = processorWithDataPreset ("effects/test-fx-convolution.json");
    auto* reverb = dynamic_cast<ConvolutionEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Reverb"));
    ASSERT_NE (reverb, nullptr);
    ASSERT_GT (reverb->getConvolver (0)->getImpulseLength(), 20000);

    reverb->setAttribute (ConvolutionEffect::UseBackgroundThread, 1.0f, dispatch::dontSendNotification);
    reverb->setAttribute (ConvolutionEffect::DryGain, -6.0f, dispatch::dontSendNotification);
    ASSERT_EQ (reverb->getAttribute (ConvolutionEffect::UseBackgroundThread), 1.0f);
    const int reloadsBefore = reverb->getNumReloads();

    auto blocks = effectPresetBlocks();
    const auto between = bypassedForAWhile (reverb);

    const auto inside = [&] (size_t i)
    {
        const auto step = (float) (i % 10);
        reverb->setAttribute (ConvolutionEffect::WetGain, -2.0f * step, dispatch::dontSendNotification);
        reverb->setAttribute (ConvolutionEffect::Predelay, 5.0f * step, dispatch::dontSendNotification);
        reverb->setAttribute (ConvolutionEffect::ProcessInput, i % 25 < 20 ? 1.0f : 0.0f, dispatch::dontSendNotification);

        if (i % 15 == 5)
        {
            reverb->setAttribute (ConvolutionEffect::HiCut, 2000.0f + 1000.0f * step, dispatch::dontSendNotification);
            reverb->setAttribute (ConvolutionEffect::Damping, -step, dispatch::dontSendNotification);
            reverb->setAttribute (ConvolutionEffect::FFTType, (float) (i % 4), dispatch::dontSendNotification);
        }

        if (i % 30 == 10 || i % 30 == 20)
            reverb->nonRealtimeModeChanged (i % 30 == 10);
    };

    const auto played = playCounted (*processor, blocks, between, inside);
    EXPECT_GT (played.peak, 0.01f);

    // The posted reload runs on the message thread; the next blocks fade to
    // its convolvers and hand the old ones to the worker.
    ASSERT_TRUE (test::pumpUntil ([&] { return reverb->getNumReloads() > reloadsBefore; }, 10000)) << "no reload reached the message thread";
    ASSERT_TRUE (reverb->isCrossfading());

    auto more = hostBlocksOfManySizes (20, [] (int i, HostBlock& b)
    {
        if (i == 0)
            b.noteOn (0, 64);
    });

    const auto faded = playCounted (*processor, more, [] (size_t) {}, [] (size_t) {});
    EXPECT_FALSE (reverb->isCrossfading());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap + faded.heap, 0) << "heap operations while the reverb plays";
    EXPECT_EQ (played.locks + faded.locks, 0) << "blocking lock calls while the reverb plays";
}

// The send, slot, choke and transposer presets (tools/data/test-send.json,
// test-slot.json, test-choke.json, test-transposer.json) and the built-in
// MIDI script presets (test-midi-legato.json, test-midi-release.json and
// test-midi-cc2note.json, the last a sampler of four round-robin groups
// beside the sine) and the key-state script preset (test-synth-keys.json:
// the held keys and the pedal asked in every onNoteOn) played note by note on channel 10 in blocks of many
// sizes, with movements of controller 1 between the notes: the hi-hats
// choke each other, the legato ends and plays keys again, the release
// trigger plays the releases, the controller script turns the movements
// into notes and group changes; inside the counted scope, on the rendering
// thread, the send changes its level and offset and the release trigger's
// and the controller script's controls change as a host's automation
// changes them; between blocks the send and the slot are bypassed and
// switched on again.
TEST (RealTimeSafetyThreads, TheSendSlotChokeTransposerAndMidiScriptPresetsNeitherAllocateNorWait)
{
    for (const auto* name : { "test-send.json", "test-slot.json", "test-choke.json", "test-transposer.json", "test-midi-legato.json",
                              "test-midi-release.json", "test-midi-cc2note.json", "test-synth-keys.json" })
    {
        SCOPED_TRACE (name);

        auto processor = processorWithDataPreset (name);
        auto* root = processor->getRootChain();
        auto* send = Processor::findProcessorWithId (root, "Send");
        auto* slot = Processor::findProcessorWithId (root, "Slot");
        auto* release = Processor::findProcessorWithId (root, "Release");
        auto* ccToNote = Processor::findProcessorWithId (root, "CC To Note");

        auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
        {
            const int keys[] = { 42, 46, 60, 57 };
            const auto key = keys[(i / 10) % 4];

            if (i % 10 == 0)
                b.noteOn (b.audio.getNumSamples() / 4, key, 10);

            if (i % 10 == 5)
                b.noteOn (0, key == 42 ? 46 : 42, 10);

            if (i % 10 == 2 || i % 10 == 6 || i % 10 == 7)
                b.midi.addEvent (juce::MidiMessage::controllerEvent (10, 1, 20 + i), b.audio.getNumSamples() / 2);

            if (i % 10 == 8)
            {
                b.noteOff (0, key, 10);
                b.noteOff (0, key == 42 ? 46 : 42, 10);
            }
        });

        const auto between = [&] (size_t i)
        {
            for (auto* p : { send, slot })
                if (p != nullptr && (i == 40 || i == 70))
                    p->setBypassed (i == 40, dispatch::dontSendNotification);
        };

        const auto inside = [&] (size_t i)
        {
            if (send != nullptr)
            {
                send->setAttribute (SendEffect::Gain, -3.0f * (float) (i % 10), dispatch::dontSendNotification);
                send->setAttribute (SendEffect::ChannelOffset, (float) (i % 3), dispatch::dontSendNotification);

                // As a learned controller would, once the thread has
                // rendered a block (the guard knows it as an audio thread
                // then): the connection is the message thread's work.
                if (i > 0)
                    send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::dontSendNotification);
            }

            // A host automating the built-in scripts' controls: onControl
            // runs on this thread (the release trigger's shown controls
            // follow on the message thread).
            if (release != nullptr && i > 0)
            {
                release->setAttribute (0, (i / 10) % 2 == 1 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                release->setAttribute (1, 0.5f * (float) (i % 5), dispatch::dontSendNotification);
            }

            if (ccToNote != nullptr && i > 0)
            {
                ccToNote->setAttribute (0, (i / 20) % 2 == 1 ? 1.0f : 0.0f, dispatch::dontSendNotification);
                ccToNote->setAttribute (1, 1.0f, dispatch::dontSendNotification);
            }
        };

        const auto played = playCounted (*processor, blocks, between, inside);
        EXPECT_GT (played.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The background-task presets (tools/data/test-background-task.json and
// test-background-process.json, with the engine's sine in place of the test
// bundle's: a task started from onInit, a script
// function working for 200 ms or an outside program, whose finish callback
// sets the knob on the sine's gain) played in rounds of blocks of many sizes
// while the task runs, until its finish has set the gain: inside the
// counted scope, on the rendering thread, no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, TheBackgroundTaskPresetsNeitherAllocateNorWaitWhileTheirTasksRun)
{
    struct Preset
    {
        const char* name;
        float gain;
    };

    for (const auto& preset : { Preset { "test-background-task.json", 0.5f }, Preset { "test-background-process.json", 0.25f } })
    {
        SCOPED_TRACE (preset.name);

        // The presets play the test bundle's sine and hold envelope; here
        // the engine's own sine and simple envelope stand in for them.
        auto processor = processorWithEngineTypes (preset.name);
        auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
        ASSERT_NE (sine, nullptr);

        CountedPlay total;
        bool finished = false;
        const test::Deadline deadline (20000);

        while (! finished && ! deadline.hasPassed())
        {
            auto blocks = hostBlocksOfManySizes (40, [] (int i, HostBlock& b)
            {
                if (i % 10 == 0)
                    b.noteOn (0, 60 + (i / 10));

                if (i % 10 == 8)
                    b.noteOff (0, 60 + (i / 10));
            });

            const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
            total.peak = juce::jmax (total.peak, played.peak);
            total.heap += played.heap;
            total.locks += played.locks;

            // The finish callback's change may pass the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            finished = std::abs (sine->getAttribute (ModulatorSynth::Gain) - preset.gain) < 1.0e-4f;
        }

        EXPECT_TRUE (finished) << "the task's finish setting the sine's gain to " << preset.gain;
        EXPECT_GT (total.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (total.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (total.locks, 0) << "blocking lock calls while the preset plays";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The MIDI player preset (tools/data/test-midi-player.json: a script that
// starts the player "Player" at each key and stops it at the note-off, the
// player with a stored bar of C4, E4 and G4) with an asynchronous playback
// callback and an inline record function added to the script, played in
// blocks of many sizes: two keys, each held over several passes of the
// loop. The callback hears the changes on the message thread afterwards.
TEST (RealTimeSafetyThreads, TheMidiPlayerPresetNeitherAllocatesNorWaits)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-midi-player.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    const juce::String callbacks ("var changes = 0;\n"
                                  "var lastState = -1;\n"
                                  "function onPlayback(timestamp, state) { changes++; lastState = state; }\n"
                                  "inline function onRecord(e) { e.setVelocity(127); }\n"
                                  "mp.setPlaybackCallback(onPlayback, false);\n"
                                  "mp.setRecordEventCallback(onRecord);\n");
    std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
    {
        if (v["ID"].toString() == "Script")
            v.setProperty ("Script", v["Script"].toString().replace ("function onNoteOn()", callbacks + "function onNoteOn()"), nullptr);

        for (auto c : v)
            edit (c);
    };
    edit (preset);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Script"));
    ASSERT_NE (script, nullptr);

    auto blocks = hostBlocksOfManySizes (400, [] (int i, HostBlock& b)
    {
        if (i == 0 || i == 220)
            b.noteOn (b.audio.getNumSamples() / 3, 69);

        if (i == 200 || i == 390)
            b.noteOff (b.audio.getNumSamples() / 2, 69);
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    const auto global = [&] (const char* name)
    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
    };

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) global ("changes") >= 1 && (int) global ("lastState") == 0; }, 5000))
        << "the playback callback did not hear the last stop";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the player plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the player plays";
}

// The arpeggiator's preset (tools/data/test-arp.json) with Chords and MPE
// mode on: keys on MPE channels are held over many timer steps (chords,
// keys joining a sounding chord, the timbre, bend and pressure that go
// with every played note), released and pressed again, in blocks of many
// sizes; inside the counted scope, on the rendering thread, the step count
// and the output channel change as a host's automation changes them.
TEST (RealTimeSafetyThreads, TheArpeggiatorInChordsAndMpeModeNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-arp.json");
    auto* arp = dynamic_cast<Arpeggiator*> (Processor::findProcessorWithId (processor->getRootChain(), "Arpeggiator"));
    ASSERT_NE (arp, nullptr);

    arp->setAttribute (7, 6.0f, dispatch::sendNotificationSync); // Chords
    processor->getMidiControlAutomationHandler().getMPEData().setEnabled (true);

    auto blocks = hostBlocksOfManySizes (240, [] (int i, HostBlock& b)
    {
        const auto n = b.audio.getNumSamples();

        if (i % 40 == 1)
        {
            b.noteOn (0, 60, 2).noteOn (0, 64, 3);
            b.midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 20 + i % 50), n / 2);
            b.midi.addEvent (juce::MidiMessage::pitchWheel (3, 4000 + i), n / 2);
            b.midi.addEvent (juce::MidiMessage::channelPressureChange (2, 30), n / 2);
        }

        if (i % 40 == 2)
            b.noteOn (0, 67, 4);

        if (i % 40 == 30)
            b.noteOff (0, 60, 2).noteOff (0, 64, 3).noteOff (0, 67, 4);
    });

    const auto inside = [&] (size_t i)
    {
        if (i > 0 && i % 25 == 0)
        {
            arp->setAttribute (2, (float) (4 + i % 8), dispatch::dontSendNotification);
            arp->setAttribute (13, (float) (i % 50 == 0 ? 1 : 5), dispatch::dontSendNotification);
        }
    };

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, inside);
    EXPECT_GT (played.peak, 0.01f);

    processor->getMidiControlAutomationHandler().getMPEData().setEnabled (false);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the arpeggiator plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the arpeggiator plays";
}

// Block i of a preset's notes: a note of 60 ... 64 a quarter into every
// tenth block, a 48 five blocks later, both released three blocks after.
void addOverlappingNotes (int i, HostBlock& b)
{
    if (i % 10 == 0)
        b.noteOn (b.audio.getNumSamples() / 4, 60 + (i / 10) % 5);

    if (i % 10 == 5)
        b.noteOn (0, 48);

    if (i % 10 == 8)
    {
        b.noteOff (0, 60 + (i / 10) % 5);
        b.noteOff (0, 48);
    }
}

// The compiled-network hosts' preset (tools/data/test-hardcoded.json: a
// master effect, a polyphonic effect and a modulator, none with a network in
// this product) played with overlapping notes in blocks of many sizes, with
// a silence in which the master effect suspends itself; between blocks the
// master and the polyphonic effect are bypassed and switched on again. For
// blocks 130 to 149 (notes playing) another thread holds the write side of
// the three modules' locks, as a network change does: the blocks pass
// without waiting for it.
TEST (RealTimeSafetyThreads, TheHardcodedPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-hardcoded.json");
    auto* root = processor->getRootChain();
    auto* master = Processor::findProcessorWithId (root, "Master Network");
    auto* voices = Processor::findProcessorWithId (root, "Voice Network");
    auto* modulator = Processor::findProcessorWithId (root, "Modulation Network");
    ASSERT_NE (master, nullptr);
    ASSERT_NE (voices, nullptr);
    ASSERT_NE (modulator, nullptr);

    auto blocks = hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        if (i < 60 || i >= 120)
            addOverlappingNotes (i, b);
    });

    // 0 idle, 1 asked to take the locks, 2 holding them, 3 asked to let go.
    std::atomic<int> lockState { 0 };
    std::atomic<int> blocksWhileHeld { 0 };
    std::atomic<bool> holderTimedOut { false };

    std::thread holder ([&]
    {
        const auto waitFor = [&] (int state)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;

            while (lockState.load() < state)
            {
                if (juce::Time::getMillisecondCounterHiRes() > deadline)
                {
                    holderTimedOut = true;
                    return false;
                }

                std::this_thread::yield();
            }

            return true;
        };

        if (! waitFor (1))
            return;

        const SpinReadWriteLock::ScopedWrite a (dynamic_cast<HardcodedSwappableEffect*> (master)->getModuleLock());
        const SpinReadWriteLock::ScopedWrite b (dynamic_cast<HardcodedSwappableEffect*> (voices)->getModuleLock());
        const SpinReadWriteLock::ScopedWrite c (dynamic_cast<HardcodedSwappableEffect*> (modulator)->getModuleLock());
        lockState = 2;
        waitFor (3);
    });

    const auto between = [&] (size_t i)
    {
        for (auto* p : { master, voices })
            if (i == 30 || i == 45)
                p->setBypassed (i == 30, dispatch::dontSendNotification);

        if (i == 130)
        {
            lockState = 1;
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;

            while (lockState.load() != 2 && juce::Time::getMillisecondCounterHiRes() < deadline)
                std::this_thread::yield();
        }

        if (i == 150)
            lockState = 3;

        if (lockState.load() == 2)
            ++blocksWhileHeld;
    };

    const auto played = playCounted (*processor, blocks, between, [] (size_t) {});
    lockState = 3;
    holder.join();
    EXPECT_GT (played.peak, 0.01f);
    EXPECT_FALSE (holderTimedOut.load()) << "the lock holder waited more than 30 s for the rendering thread";
    EXPECT_EQ (blocksWhileHeld.load(), 20) << "blocks rendered while the locks were held";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The wavetable preset (tools/data/test-wavetable.json, its bank written
// into the sample folder) played with overlapping notes in blocks of many
// sizes; inside the counted scope, on the rendering thread, the table index
// moves and the voices switch to re-choosing their sounds.
TEST (RealTimeSafetyThreads, TheWavetablePresetNeitherAllocatesNorWaits)
{
    const test::BankFolders folders;
    test::HarnessWavetable::install (folders);

    auto processor = processorWithDataPreset ("test-wavetable.json");
    auto* synth = Processor::findProcessorWithId (processor->getRootChain(), "Wavetable");
    ASSERT_NE (synth, nullptr);

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

    const auto inside = [&] (size_t i)
    {
        synth->setAttribute (WavetableSynth::TableIndexValue, (float) (i % 7) / 6.0f, dispatch::dontSendNotification);
        synth->setAttribute (WavetableSynth::RefreshMipmap, i % 20 < 10 ? 1.0f : 0.0f, dispatch::dontSendNotification);
    };

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, inside);
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The wavetable preset shown in a "WavetableWaterfall" and a "Waveform"
// panel, the editor counted as open: the synthesiser publishes its table
// position and marks its waveform on the audio thread while the message
// thread's ticks read the position, copy the sound and redraw.
TEST (RealTimeSafetyThreads, TheWavetablePresetShownInItsPanelsNeitherAllocatesNorWaits)
{
    const test::BankFolders folders;
    test::HarnessWavetable::install (folders);

    auto processor = processorWithDataPreset ("test-wavetable.json");
    processor->incActiveEditors();
    auto* synth = dynamic_cast<WavetableSynth*> (Processor::findProcessorWithId (processor->getRootChain(), "Wavetable"));
    ASSERT_NE (synth, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return synth->getNumSounds() > 0; }, 10000)) << "the bank's load";

    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0}, {"Type": "Waveform", "ProcessorId": "Wavetable"}]})"));
    tile.setSize (600, 200);

    std::function<WaterfallComponent* (juce::Component&)> findWaterfall = [&] (juce::Component& c) -> WaterfallComponent*
    {
        if (auto* wf = dynamic_cast<WaterfallComponent*> (&c))
            return wf;

        for (auto* child : c.getChildren())
            if (auto* wf = findWaterfall (*child))
                return wf;

        return nullptr;
    };

    auto* waterfall = findWaterfall (tile);
    ASSERT_NE (waterfall, nullptr);
    EXPECT_EQ (waterfall->getPaths().size(), 2) << "the bank's two tables";

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    processor->decActiveEditors();
    EXPECT_GT (result.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the panels show the synthesiser";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the panels show the synthesiser";
}

// The network synthesiser's preset (tools/data/test-network-synth.json: a
// scripted synthesiser whose network of oscillator, filter, envelope and
// voice manager ends each voice through the voice killer) played with
// overlapping notes in blocks of many sizes, then silent blocks in which
// every voice ends: voice starts (the per-voice network reset), events to
// the voices, the network's voice resets and the voices' ends all run in
// the counted scopes.
TEST (RealTimeSafetyThreads, TheNetworkSynthPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-network-synth.json");
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (synth->getActiveNetwork(), nullptr) << synth->getLastError();

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

    for (int i = 0; i < 40; ++i)
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);
    EXPECT_EQ (synth->getNumActiveVoices(), 0) << "the network ended every voice";
    EXPECT_EQ (synth->getActiveVoiceList().getNumActiveVoices(), 0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The audio-file node presets (tools/data/test-node-fileplayer.json: a
// network voice whose file player plays a 48 kHz file in "MIDI" mode;
// test-node-granulator.json: a master effect's network playing grain
// clouds of a 1 kHz file), the files written first: 32 file-player voices
// started in one block and ended together, then overlapping notes of the
// granulator, in blocks of many sizes: note lookups, grains and voice ends
// run in the counted scopes.
TEST (RealTimeSafetyThreads, TheAudioFileNodePresetsNeitherAllocateNorWait)
{
    auto tone = [] (double hz, double rate)
    {
        juce::AudioSampleBuffer b (2, (int) (2.0 * rate));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

        return b;
    };

    ASSERT_TRUE (test::writeAudioFile ("tone48k.wav", tone (440.0, 48000.0), 48000.0, 32).isNotEmpty());
    ASSERT_TRUE (test::writeAudioFile ("tone1k.wav", tone (1000.0, 44100.0), 44100.0, 32).isNotEmpty());

    struct Case
    {
        const char* preset;
        const char* moduleId;
        std::function<void (int, HostBlock&)> notes;
        int voicesAtOnce; // 0: not counted
    };

    const Case cases[] = {
        { "test-node-fileplayer.json", "File Synth", [] (int i, HostBlock& b)
          {
              for (int n = 0; n < 32; ++n)
              {
                  if (i == 2)
                      b.noteOn (n % b.audio.getNumSamples(), 40 + n);

                  if (i == 60)
                      b.noteOff (0, 40 + n);
              }
          }, 32 },
        { "test-node-granulator.json", "Grain FX", addOverlappingNotes, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = processorWithDataPreset (c.preset);
        auto* module = Processor::findProcessorWithId (processor->getRootChain(), c.moduleId);
        auto* host = dynamic_cast<JavascriptProcessor*> (module);
        ASSERT_NE (host, nullptr);
        ASSERT_NE (host->getActiveNetwork(), nullptr) << host->getLastError();
        auto* synth = dynamic_cast<JavascriptSynthesiser*> (module);

        auto blocks = hostBlocksOfManySizes (120, c.notes);

        for (int i = 0; i < 40; ++i)
            blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

        int mostVoices = 0;
        const auto played = playCounted (*processor, blocks, [&] (size_t)
        {
            if (synth != nullptr)
                mostVoices = juce::jmax (mostVoices, synth->getNumActiveVoices());
        }, [] (size_t) {});
        EXPECT_GT (played.peak, 0.01f);

        if (synth != nullptr)
        {
            EXPECT_EQ (synth->getNumActiveVoices(), 0) << "the network ended every voice";
        }

        if (c.voicesAtOnce > 0)
        {
            EXPECT_EQ (mostVoices, c.voicesAtOnce);
        }

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

// The stretch player's and the recorder's presets (tools/data/
// test-node-stretch.json: a master effect's network looping a 3 s file of
// clicks through the time-stretch engine, here without the clock and then
// without stretching, at TimeRatio 1.5 and Pitch 7; test-node-recorder.json:
// a sine recorded into the audio file that a file player shares), the file
// written first: stretched reads across the file's end, the engine's
// transposition, resampled reads and the recording run in the counted
// scopes.
TEST (RealTimeSafetyThreads, TheStretchAndRecorderPresetsNeitherAllocateNorWait)
{
    juce::AudioSampleBuffer clicks (2, 3 * 44100);
    clicks.clear();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            clicks.setSample (c, i, 0.9f);

    ASSERT_TRUE (test::writeAudioFile ("clicks3s.wav", clicks, 44100.0, 32).isNotEmpty());

    struct Case
    {
        const char* preset;
        const char* moduleId;
        double enable; // -1: the preset's values
    };

    for (const auto& c : { Case { "test-node-stretch.json", "Stretch FX", 1.0 }, Case { "test-node-stretch.json", "Stretch FX", 0.0 },
                           Case { "test-node-recorder.json", "Recorder FX", -1.0 } })
    {
        SCOPED_TRACE (juce::String (c.preset) + " " + juce::String (c.enable));
        auto processor = processorWithDataPreset (c.preset);
        auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), c.moduleId));
        ASSERT_NE (fx, nullptr);
        auto* network = fx->getActiveNetwork();
        ASSERT_NE (network, nullptr) << fx->getLastError();

        if (c.enable >= 0.0)
        {
            auto* sp = network->getNodeForId ("sp");
            ASSERT_NE (sp, nullptr);

            for (const auto& [name, value] : { std::pair<const char*, double> { "ClockSync", 0.0 }, { "Enable", c.enable },
                                               { "TimeRatio", 1.5 }, { "Pitch", 7.0 } })
            {
                auto* p = sp->getParameterFromName (name);
                ASSERT_NE (p, nullptr) << name;
                p->setValueSync (value);
            }
        }

        // The recorder's buffer built by its timer's tick (no message loop
        // runs here) and a take started, so that the blocks record it.
        using RecorderObject = nodalis::wrap::data<nodalis::core::recorder, nodalis::data::dynamic::audiofile>;
        RecorderObject* recorder = nullptr;

        if (c.enable < 0.0)
        {
            auto* rec = dynamic_cast<nodalis::InterpretedNode*> (network->getNodeForId ("rec"));
            ASSERT_NE (rec, nullptr);
            recorder = static_cast<RecorderObject*> (rec->getOpaqueNode().getObjectPtr());
            ASSERT_NE (recorder->getInternalUpdater(), nullptr);
            recorder->getInternalUpdater()->timerCallback();
            ASSERT_GT (recorder->getRecordBuffer().getNumSamples(), 1000);
            rec->getParameterFromName ("State")->setValueSync (1.0);
            ASSERT_EQ (recorder->getState(), nodalis::core::recorder::Recording);
        }

        auto blocks = hostBlocksOfManySizes (400, [] (int, HostBlock&) {});
        const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
        EXPECT_GT (played.peak, 0.01f);

        if (recorder != nullptr)
            EXPECT_TRUE (recorder->getState() == nodalis::core::recorder::Full || recorder->getRecordPosition() > 0)
                << "the blocks recorded nothing";

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

namespace
{
// Plays a data preset with overlapping notes in blocks of many sizes while
// another thread sets the "Value" of one node of its scripted master
// effect's network 1000 times, about eight changes a block, each one after
// the rendering moved on (each change goes out through the node's outputs
// on that thread; the rendering thread's processing sends nothing more).
void expectNoHeapOrLockWhileAnotherThreadSetsTheValue (const char* preset, const char* nodeId)
{
    auto processor = processorWithDataPreset (preset);
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* node = network->getNodeForId (nodeId);
    ASSERT_NE (node, nullptr);
    auto* value = node->getParameterFromName ("Value");
    ASSERT_NE (value, nullptr);

    auto blocks = hostBlocksOfManySizes (130, addOverlappingNotes);
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> changes { 0 }, lateWaits { 0 };

    std::thread changer ([&]
    {
        for (int k = 0; k < 1000; ++k)
        {
            if (! test::waitFor ([&] { return blocksDone.load() >= k / 8; }, 5000))
                ++lateWaits;

            value->setValueAsync (k % 2 == 0 ? 0.25 : 0.75);
            ++changes;
        }
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i) { blocksDone = (int) i; });
    blocksDone = 1 << 20;
    changer.join();

    EXPECT_EQ (changes.load(), 1000);
    EXPECT_EQ (lateWaits.load(), 0) << "the changing thread waited over 5 s for the rendering to reach its block";
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}
} // namespace

// The control-node preset (tools/data/test-network-logic.json: the test
// sine under a scripted master effect whose pma and logic_op drive two
// mul nodes) while another thread changes the pma's "Value".
TEST (RealTimeSafetyThreads, TheNetworkLogicPresetNeitherAllocatesNorWaitsWhileItsPmaChanges)
{
    expectNoHeapOrLockWhileAnotherThreadSetsTheValue ("test-network-logic.json", "pma");
}

// The cross-fader preset (tools/data/test-network-xfader.json: the test
// sine under a scripted master effect whose xfader drives the two branches
// of a split and an unscaler the level after it) while another thread
// changes the xfader's "Value": its two gains go out on that thread.
TEST (RealTimeSafetyThreads, TheXFaderPresetNeitherAllocatesNorWaitsWhileItsValueChanges)
{
    expectNoHeapOrLockWhileAnotherThreadSetsTheValue ("test-network-xfader.json", "xf");
}

// The smoother and converter presets (tools/data/test-network-smoother.json:
// a 256-voice smoothed_parameter between each voice's envelope gate and a
// mul; tools/data/test-network-converter.json: a converter driving an
// oscillator's frequency under a scripted master effect). The smoother's
// preset plays a chord of 8 held notes while this (the message) thread
// switches the smoother's "Mode" 100 times through its property, about one
// switch a block: the switch publishes the new smoother with a store that
// the rendering neither waits for nor allocates around.
TEST (RealTimeSafetyThreads, TheSmootherAndConverterPresetsNeitherAllocateNorWaitWhileTheModeChanges)
{
    {
        auto processor = processorWithDataPreset ("test-network-smoother.json");
        auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Smoother Synth"));
        ASSERT_NE (synth, nullptr);
        auto* network = synth->getActiveNetwork();
        ASSERT_NE (network, nullptr) << synth->getLastError();
        auto* smoother = network->getNodeForId ("sp");
        ASSERT_NE (smoother, nullptr);

        auto blocks = hostBlocksOfManySizes (140, [] (int i, HostBlock& b)
        {
            for (int n = 0; n < 8; ++n)
            {
                if (i == 0)
                    b.noteOn (0, 60 + n);

                if (i == 120)
                    b.noteOff (0, 60 + n);
            }
        });

        std::atomic<int> blocksDone { 0 };
        CountedPlay played;
        std::thread player ([&] { played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i) { blocksDone = (int) i; }); });

        const char* modes[] = { "Low Pass", "NoSmoothing", "Linear Ramp", "Sideways" };
        int lateWaits = 0;

        for (int k = 0; k < 100; ++k)
        {
            if (! test::waitFor ([&] { return blocksDone.load() >= k; }, 5000))
                ++lateWaits;

            smoother->setPropertyValue ("Mode", modes[k % 4]);
        }

        player.join();
        EXPECT_EQ (lateWaits, 0) << "the message thread waited over 5 s for the rendering to reach its block";
        EXPECT_GT (played.peak, 0.1f) << "the chord sounds";

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (played.heap, 0) << "heap operations while the chord plays";
            EXPECT_EQ (played.locks, 0) << "blocking lock calls while the chord plays";
        }
    }

    auto processor = processorWithDataPreset ("test-network-converter.json");
    auto blocks = hostBlocksOfManySizes (60, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.1f) << "the converted oscillator sounds";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the converter's preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the converter's preset plays";
}

// The control-node presets (tools/data/test-node-timer.json: a timer
// toggling a mul every 100 ms beside a file analyser, and
// tools/data/test-node-midicc.json: a midi_cc inside a midichain driving a
// mul, both under a scripted master effect). The timer's preset plays
// overlapping notes while this (the message) thread loads WAV files into
// the analyser's slot and switches its mode, about one change every other
// block: the analysis runs here, the rendering neither waits for it nor
// allocates. The controller's preset plays notes and a controller sweep.
TEST (RealTimeSafetyThreads, TheControlNodePresetsNeitherAllocateNorWaitWhileAFileIsAnalysed)
{
    using Analyser = nodalis::wrap::data<nodalis::control::file_analyser<nodalis::parameter::dynamic_base_holder,
                                                                         nodalis::file_analysers::dynamic>,
                                         nodalis::data::dynamic::audiofile>;

    struct WavProvider : public MultiChannelAudioBuffer::DataProvider
    {
        WavProvider() { formatManager.registerBasicFormats(); }
        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& r) override { return loadAbsoluteFile (juce::File (r), r); }
        juce::String getAbsolutePath (const juce::String& r) override { return r; }
    };

    juce::TemporaryFile dirFile;
    const auto dir = dirFile.getFile();
    ASSERT_TRUE (dir.createDirectory());
    juce::StringArray files;

    for (int k = 0; k < 2; ++k)
    {
        auto f = dir.getChildFile ("tone" + juce::String (k) + ".wav");
        juce::AudioBuffer<float> tone (1, 8192 * (k + 1));

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (k + 1) * i / 44100.0));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        files.add (f.getFullPathName());
    }

    {
        auto processor = processorWithEngineTypes ("test-node-timer.json");
        auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Timer FX"));
        ASSERT_NE (fx, nullptr);
        auto* network = fx->getActiveNetwork();
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<nodalis::InterpretedCableNode*> (network->getNodeForId ("fa"));
        ASSERT_NE (node, nullptr);
        auto* analyser = static_cast<Analyser*> (node->getOpaqueNode().getObjectPtr());
        auto& file = analyser->slot.getInternalObject();
        file.setProvider (new WavProvider());

        constexpr int numBlocks = 120;
        auto blocks = hostBlocksOfManySizes (numBlocks, addOverlappingNotes);
        std::atomic<int> blocksDone { 0 };
        CountedPlay played;
        std::thread player ([&] { played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i) { blocksDone = (int) i; }); });

        const char* modes[] = { "Length", "Peak", "Pitch" };
        int lateWaits = 0;

        for (int k = 0; k < 50; ++k)
        {
            if (! test::waitFor ([&] { return blocksDone.load() >= 2 * k; }, 5000))
                ++lateWaits;

            file.fromBase64String (files[k % 2]);
            analyser->fType.mode.storeValue (modes[k % 3], nullptr);
        }

        player.join();
        EXPECT_EQ (lateWaits, 0) << "the message thread waited over 5 s for the rendering to reach its block";
        EXPECT_GT (played.peak, 0.1f) << "the notes sound";
        EXPECT_NE (analyser->getLastResult(), 0.0) << "the files were analysed";

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (played.heap, 0) << "heap operations while the timer's preset plays";
            EXPECT_EQ (played.locks, 0) << "blocking lock calls while the timer's preset plays";
        }
    }

    auto processor = processorWithEngineTypes ("test-node-midicc.json");
    auto blocks = hostBlocksOfManySizes (80, [] (int i, HostBlock& b)
    {
        addOverlappingNotes (i, b);
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i * 7) % 128), b.audio.getNumSamples() / 2);
    });
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f) << "the notes sound";

    dir.deleteRecursively();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the controller's preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the controller's preset plays";
}

// The analyser preset (tools/data/test-node-analyse.json: fft, oscilloscope,
// goniometer and specs in series behind the test sine, in a scripted
// master effect) plays overlapping notes while this (the message) thread
// keeps changing "BufferLength" and "Overlap" of the fft's buffer, about
// one change a block: each change resizes the ring under its lock, and the
// rendering drops its write meanwhile instead of waiting.
TEST (RealTimeSafetyThreads, TheAnalyserPresetNeitherAllocatesNorWaitsWhileTheSpectrumResizes)
{
    auto processor = processorWithDataPreset ("test-node-analyse.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Analyse FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);

    for (const auto* id : { "fft", "osc", "gon", "specs" })
        ASSERT_NE (network->getNodeForId (id), nullptr) << id;

    auto* fftNode = dynamic_cast<nodalis::InterpretedNode*> (network->getNodeForId ("fft"));
    ASSERT_NE (fftNode, nullptr);
    using FftType = nodalis::wrap::data<nodalis::analyse::analyse_base<nodalis::analyse::Helpers::FFT>, nodalis::data::dynamic::displaybuffer>;
    auto* fft = static_cast<FftType*> (fftNode->getOpaqueNode().getObjectPtr());
    SimpleRingBuffer::Ptr ring (fft->ringBuffer.get());
    ASSERT_NE (ring, nullptr);
    ASSERT_EQ (ring->getPropertyObject()->getClassIndex(), 3001);

    constexpr int numBlocks = 120;
    auto blocks = hostBlocksOfManySizes (numBlocks, addOverlappingNotes);
    std::atomic<int> blocksDone { 0 };
    CountedPlay played;
    std::thread player ([&] { played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i) { blocksDone = (int) i; }); });

    const int lengths[] = { 1024, 8192, 4096, 16384 };
    const double overlaps[] = { 0.0, 0.5, 0.875, 0.25 };
    int lateWaits = 0;

    for (int k = 0; k < 100; ++k)
    {
        if (! test::waitFor ([&] { return blocksDone.load() >= k; }, 5000))
            ++lateWaits;

        ring->setProperty ("BufferLength", lengths[k % 4]);
        ring->setProperty ("Overlap", overlaps[(k / 4) % 4]);
    }

    player.join();
    EXPECT_EQ (lateWaits, 0) << "the message thread waited over 5 s for the rendering to reach its block";
    EXPECT_GT (played.peak, 0.1f) << "the notes sound";
    auto* specs = dynamic_cast<nodalis::analyse::SpecNode*> (network->getNodeForId ("specs"));
    ASSERT_NE (specs, nullptr);
    EXPECT_GT (specs->getLastProcessTime(), 0u) << "the network behind the analysers ran";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the analysers record";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the analysers record";
}

// The JUCE DSP preset (tools/data/test-node-jdsp.json: a cubic delay line at
// 10 ms and a panner fully right behind the test sine, in a scripted master
// effect) plays overlapping notes while "Limit" of the delay changes before
// every block on the rendering thread itself (as a script callback on the
// audio thread sets it) and, about once a block, from this (the message)
// thread: the setters only store, the line is never resized outside
// prepare, so the rendering neither allocates nor waits.
TEST (RealTimeSafetyThreads, TheJdspPresetNeitherAllocatesNorWaitsWhileTheDelayLimitChanges)
{
    auto processor = processorWithDataPreset ("test-node-jdsp.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Jdsp FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* delay = network->getNodeForId ("delay");
    ASSERT_NE (delay, nullptr);
    ASSERT_NE (network->getNodeForId ("pan"), nullptr);
    auto* limit = delay->getParameterFromName ("Limit");
    ASSERT_NE (limit, nullptr);

    constexpr int numBlocks = 120;
    auto blocks = hostBlocksOfManySizes (numBlocks, addOverlappingNotes);
    std::atomic<int> blocksDone { 0 };
    CountedPlay played;
    std::thread player ([&]
    {
        played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
        {
            blocksDone = (int) i;
            limit->setValueAsync (i % 2 == 0 ? 20.0 : 500.0);
        });
    });

    int lateWaits = 0;

    for (int k = 0; k < 100; ++k)
    {
        if (! test::waitFor ([&] { return blocksDone.load() >= k; }, 5000))
            ++lateWaits;

        limit->setValueAsync (k % 2 == 0 ? 15.0 : 1000.0);
    }

    player.join();
    EXPECT_EQ (lateWaits, 0) << "the message thread waited over 5 s for the rendering to reach its block";

    float right = 0.0f;

    for (auto& b : blocks)
        right = juce::jmax (right, b->audio.getMagnitude (1, 0, b->audio.getNumSamples()));

    EXPECT_GT (right, 0.1f) << "the delayed notes sound on the right";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the delay's limit changes";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the delay's limit changes";
}

// Plays overlapping notes through the network of the scripted module
// `moduleId` while the node parameter alternates between two values before
// every block on the rendering thread. Expects sound; gives the counts.
CountedPlay playWhileANodeParameterAlternates (FrontendProcessor& processor, const char* moduleId, const char* nodeId,
                                               const char* parameterName, const double (&values)[2])
{
    auto* host = dynamic_cast<JavascriptProcessor*> (Processor::findProcessorWithId (processor.getRootChain(), moduleId));
    EXPECT_NE (host, nullptr);
    auto* network = host != nullptr ? host->getActiveNetwork() : nullptr;
    EXPECT_NE (network, nullptr) << (host != nullptr ? host->getLastError() : juce::String());
    auto* node = network != nullptr ? network->getNodeForId (nodeId) : nullptr;
    EXPECT_NE (node, nullptr);
    auto* parameter = node != nullptr ? node->getParameterFromName (parameterName) : nullptr;
    EXPECT_NE (parameter, nullptr);

    if (parameter == nullptr)
        return {};

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
        parameter->setValueAsync (values[i % 2]);
    });

    EXPECT_GT (played.peak, 0.05f) << "the notes sound through the network";
    return played;
}

// The effect node presets (tools/data/test-node-haas.json: "fx.haas" at
// position 1 in a scripted master effect; test-node-crush.json: sample and
// hold, then bitcrush; test-node-haas-poly.json: "fx.haas" in the sine's
// polyphonic scripted effect) play overlapping notes while a parameter of
// each changes before every block on the rendering thread (the haas lines
// move at the next block, the hold factor and bit depth are single
// stores): neither the rendering nor the changes allocate or wait. The
// polyphonic preset plays the engine's sine and envelope.
TEST (RealTimeSafetyThreads, TheEffectNodePresetsNeitherAllocateNorWait)
{
    struct Case
    {
        const char* preset;
        const char* moduleId;
        const char* nodeId;
        const char* parameter;
        double values[2];
        bool engineTypes; // the engine's sine and envelope for the bundle's
    };

    const Case cases[] = {
        { "test-node-haas.json", "Haas FX", "haas", "Position", { 1.0, -0.5 }, false },
        { "test-node-crush.json", "Crush FX", "crush", "BitDepth", { 4.0, 9.5 }, false },
        { "test-node-haas-poly.json", "Poly Haas FX", "haas", "Position", { 1.0, 0.25 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = c.engineTypes ? processorWithEngineTypes (c.preset) : processorWithDataPreset (c.preset);
        const auto played = playWhileANodeParameterAlternates (*processor, c.moduleId, c.nodeId, c.parameter, c.values);

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
            EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The neural preset (tools/data/test-node-neural.json: the network "gain"
// run by a "math.neural" node behind the test sine, in a scripted master
// effect) plays overlapping notes: one inference per sample and channel
// from the node's own copies of the model, off the heap and without a
// blocking wait.
TEST (RealTimeSafetyThreads, TheNeuralPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-node-neural.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Neural FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    ASSERT_NE (network->getNodeForId ("neural"), nullptr);

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.05f) << "the notes sound through the network";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the neural node runs";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the neural node runs";
}

// The dynamics presets (tools/data/test-node-dynamics.json: "dynamics.comp"
// behind the test sine; tools/data/test-node-envelope.json:
// "dynamics.envelope_follower" with "ProcessSignal" on), each in a scripted
// master effect, play overlapping notes while the compressor's threshold
// and the follower's release change before every block on the rendering
// thread itself: the nodes write their modulation display and neither
// allocate nor wait.
TEST (RealTimeSafetyThreads, TheDynamicsPresetsNeitherAllocateNorWait)
{
    struct Case
    {
        const char* preset;
        const char* module;
        const char* node;
        const char* parameter;
        double values[2];
    };

    const Case cases[] = { { "test-node-dynamics.json", "Dynamics FX", "comp", "Threshhold", { -12.0, -24.0 } },
                           { "test-node-envelope.json", "Envelope FX", "env", "Release", { 100.0, 20.0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = processorWithDataPreset (c.preset);
        const auto played = playWhileANodeParameterAlternates (*processor, c.module, c.node, c.parameter, c.values);

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (played.heap, 0) << "heap operations while the dynamics node runs";
            EXPECT_EQ (played.locks, 0) << "blocking lock calls while the dynamics node runs";
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The utility preset (tools/data/test-node-utility.json: "core.gain",
// "core.fix_delay" and "math.map" behind the test sine, in a scripted
// master effect) plays overlapping notes while "Gain" changes before every
// block on the rendering thread itself (as a script callback on the audio
// thread sets it), so the gain ramps all the time, and "DelayTime" changes
// now and then, so the delay lines cross-fade: neither allocates nor waits.
TEST (RealTimeSafetyThreads, TheUtilityNodePresetNeitherAllocatesNorWaitsWhileItsGainRamps)
{
    auto processor = processorWithDataPreset ("test-node-utility.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Utility FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* gainNode = network->getNodeForId ("gain");
    auto* delayNode = network->getNodeForId ("delay");
    ASSERT_TRUE (gainNode != nullptr && delayNode != nullptr && network->getNodeForId ("map") != nullptr);
    auto* gain = gainNode->getParameterFromName ("Gain");
    auto* delay = delayNode->getParameterFromName ("DelayTime");
    ASSERT_TRUE (gain != nullptr && delay != nullptr);

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
        gain->setValueAsync (i % 2 == 0 ? -3.0 : -9.0);

        if (i % 10 == 0)
            delay->setValueAsync (i % 20 == 0 ? 5.0 : 20.0);
    });

    EXPECT_GT (played.peak, 0.05f) << "the notes sound through the network";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the gain ramps and the delay fades";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the gain ramps and the delay fades";
}

// The all-node preset (tools/data/test-node-all.json: one node of every
// node type but the Faust placeholder in the scripted sound generator's
// polyphonic network, every 1-voice-only type in a scripted master
// effect's): both networks prepare without a node error, and overlapping
// notes in blocks of many sizes play finite output without a heap call or
// a blocking lock. The networks profile their nodes meanwhile, on a clock
// that advances at every reading: each node that processes audio (the
// interpreted nodes but the cable nodes, which process none) has measured
// a call, so the counted blocks rendered every one of them, the sound
// generator's through its voices.
TEST (RealTimeSafetyThreads, TheAllNodePresetNeitherAllocatesNorWaits)
{
    // Its project nodes come from the test bundle's project library.
    test::installTestProjectLibrary();
    auto processor = processorWithDataPreset ("test-node-all.json");
    std::vector<nodalis::DspNetwork*> networks;

    for (const auto* id : { "All Nodes Synth", "All Nodes FX" })
    {
        auto* holder = dynamic_cast<nodalis::DspNetwork::Holder*> (Processor::findProcessorWithId (processor->getRootChain(), id));
        ASSERT_NE (holder, nullptr) << id;
        auto* network = holder->getActiveNetwork();
        ASSERT_NE (network, nullptr) << id;
        network->setCpuProfiling (true);
        networks.push_back (network);

        juce::StringArray errors;

        for (auto* n : network->getNodeList())
            if (const auto text = network->getErrorList().getErrorMessageForNode (n); text.isNotEmpty())
                errors.add (n->getValueTree()["FactoryPath"].toString() + ": " + text);

        EXPECT_TRUE (errors.isEmpty()) << id << "\n" << errors.joinIntoString ("\n");
        EXPECT_GT (network->getNodeList().size(), 60) << id;
    }

    auto* synth = dynamic_cast<ModulatorSynth*> (Processor::findProcessorWithId (processor->getRootChain(), "All Nodes Synth"));
    ASSERT_NE (synth, nullptr);

    static std::atomic<long long> ticks { 0 };

    struct ScopedClock
    {
        ScopedClock() { nodalis::NodeProfiler::setClock ([] { return (double) ++ticks; }); }
        ~ScopedClock() { nodalis::NodeProfiler::setClock (nullptr); }
    };

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    bool finite = true;
    int voices = 0;
    CountedPlay played;

    {
        const ScopedClock clock;
        played = playCounted (*processor, blocks, [&] (size_t) { voices = juce::jmax (voices, synth->getNumActiveVoices()); }, [] (size_t) {});
    }

    for (const auto& b : blocks)
        for (int c = 0; c < b->audio.getNumChannels(); ++c)
            for (int i = 0; i < b->audio.getNumSamples(); ++i)
                finite = finite && std::isfinite (b->audio.getSample (c, i));

    EXPECT_TRUE (finite) << "every sample finite";
    EXPECT_TRUE (std::isfinite (played.peak));
    EXPECT_GT (voices, 0) << "the notes start voices of the sound generator";

    for (auto* network : networks)
    {
        juce::StringArray unrendered;

        for (auto* n : network->getNodeList())
        {
            const bool processesAudio = dynamic_cast<nodalis::InterpretedNode*> (n) != nullptr
                                        || dynamic_cast<nodalis::InterpretedModNode*> (n) != nullptr;

            if (processesAudio && n->getCpuUsage() == 0.0)
                unrendered.add (n->getValueTree()["FactoryPath"].toString());
        }

        EXPECT_TRUE (unrendered.isEmpty()) << "never processed: " << unrendered.joinIntoString (", ");
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while every node type plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while every node type plays";
}

// The script DSP library preset (tools/data/test-script-dsplib.json: the
// fixture library's "gain" module at 0.5, run by a scripted master effect
// behind the test sine, the library file placed into the test home's "dll"
// folder) plays overlapping notes: the instance's blocks (lock, sanitising,
// the module's call) neither allocate nor wait.
TEST (RealTimeSafetyThreads, TheScriptDspLibraryPresetNeitherAllocatesNorWaits)
{
    auto folder = DynamicDspFactory::getLibraryFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (CORVANE_FIXTURE_DSP_LIBRARY).copyFileTo (folder.getChildFile ("fixture_x64.so")));

    auto processor = processorWithDataPreset ("test-script-dsplib.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        const auto module = engine->evaluate ("gain");
        auto* gain = dynamic_cast<DspInstance*> (module.getObject());
        ASSERT_NE (gain, nullptr) << "the script made its module";
        EXPECT_TRUE (gain->isPrepared());
    }

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.02f) << "the notes sound through the module";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the module runs";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the module runs";
}

// The core DSP module preset (tools/data/test-script-dsp.json: the core
// library's smoothed gainer and biquad low pass, run by a scripted master
// effect behind the test sine) plays overlapping notes while the module
// parameters change between blocks: the instances' blocks and the
// coefficient updates neither allocate nor wait.
TEST (RealTimeSafetyThreads, TheCoreDspModulePresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-dsp.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);

    DspInstance::Ptr gainer, filter;

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        gainer = dynamic_cast<DspInstance*> (engine->evaluate ("gainer").getObject());
        filter = dynamic_cast<DspInstance*> (engine->evaluate ("filter").getObject());
        ASSERT_TRUE (gainer != nullptr && filter != nullptr) << "the script made its modules";
        EXPECT_TRUE (gainer->isPrepared() && filter->isPrepared());
    }

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
        // On the audio thread, as a script's processing callback would.
        filter->setParameter (0, 500.0f + 20.0f * (float) (i % 50));
        gainer->setParameter (0, i % 2 == 0 ? 0.5f : 0.25f);
    });
    EXPECT_GT (played.peak, 0.01f) << "the notes sound through the modules";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the modules run";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the modules run";
}

// A scripted master effect whose processBlock keeps its channels and views
// of them (Buffer.referTo, a view of a view) in variables and writes through
// them, behind the test sine of the core DSP module preset: lending the
// block's channels and taking them back from the buffers and every view
// after each call neither allocates nor waits.
TEST (RealTimeSafetyThreads, KeptChannelViewsOfAScriptedEffectEndWithoutAHeapCall)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-script-dsp.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    std::function<juce::ValueTree (juce::ValueTree)> findEffect = [&] (juce::ValueTree t)
    {
        if (t["Type"].toString() == "ScriptFX")
            return t;

        for (auto child : t)
            if (auto found = findEffect (child); found.isValid())
                return found;

        return juce::ValueTree();
    };

    auto effect = findEffect (preset);
    ASSERT_TRUE (effect.isValid());
    effect.setProperty ("Script", "var kept = 0;\nvar view = 0;\nvar inner = 0;\n"
                                  "function prepareToPlay(sampleRate, blockSize)\n{\n}\n"
                                  "function processBlock(channels)\n{\n"
                                  "\tkept = channels[1];\n\tview = Buffer.referTo(channels[0]);\n\tinner = Buffer.referTo(view, 1, 8);\n"
                                  "\tfor (var i = 0; i < view.length; i++)\n\t\tview[i] *= 0.5;\n"
                                  "\tinner[0] = 0.0;\n\tkept[0] = 0.0;\n}\n"
                                  "function onControl(number, value)\n{\n}\n",
                        nullptr);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });

    // Prepared for long blocks: the script's callback budget is the longest
    // block's duration, and its sample loop must not run out of it on a
    // loaded machine, where a time-out (and its error message) would be
    // what the counts see.
    processor->prepareToPlay (44100.0, 4096);
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (fx->wasLastCompileOK()) << fx->getLastError();

    // A first block uncounted: the interpreter's member names are made once
    // per process, at their first use (the string pool's lock).
    auto warmUp = hostBlocksOfManySizes (1, addOverlappingNotes);
    processor->processBlock (warmUp[0]->audio, warmUp[0]->midi);

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f) << "the notes sound through the script";

    // The sanitizer builds interpret too slowly for a block's budget: there
    // a block may end in a time-out, after which the views are let go all
    // the same.
    if (CORVANE_COUNTING_HOOKS)
        EXPECT_TRUE (fx->getLastResult().wasOk()) << fx->getLastResult().getErrorMessage();

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ ((int) engine->evaluate ("kept.length + view.length + inner.length"), 0) << "nothing kept shows a block";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the script lends and takes back its channels";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the script lends and takes back its channels";
}

// The analyser effect's preset (tools/data/effects/test-fx-analyser.json)
// plays overlapping notes while this (the message) thread shows the
// effect's ring buffer in the display its editor creation gives and lets
// the message loop run for 30 ms between repaints: the pooled updater's
// ticks copy the ring into the read buffer and the display draws from it.
// The rendering neither allocates nor waits meanwhile.
TEST (RealTimeSafetyThreads, TheAnalyserEffectNeitherAllocatesNorWaitsWhileItsDisplayRepaints)
{
    auto processor = processorWithDataPreset ("effects/test-fx-analyser.json");
    auto* analyser = dynamic_cast<AnalyserEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Analyser"));
    ASSERT_NE (analyser, nullptr);
    SimpleRingBuffer::Ptr ring (analyser->getDisplayBuffer (0));
    ASSERT_NE (ring, nullptr);

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (ring->createEditor());
    auto* display = dynamic_cast<juce::Component*> (editor.get());
    ASSERT_NE (display, nullptr);
    ASSERT_GT (display->getWidth(), 0);

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    std::atomic<bool> done { false };
    CountedPlay played;
    std::thread player ([&]
    {
        played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
        done = true;
    });

    juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
    int repaints = 0;
    const test::Deadline deadline (60000);

    while (! done && ! deadline.hasPassed())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        juce::Graphics g (image);
        display->paintEntireComponent (g, false);
        ++repaints;
    }

    player.join();
    EXPECT_TRUE (done.load()) << "the rendering ended within 60 s";
    EXPECT_GT (repaints, 0);
    EXPECT_GT (played.peak, 0.01f) << "the notes sound";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the display repaints";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the display repaints";
}

// The network synthesiser's preset with 256-voice control nodes in its
// polyphonic network: each voice's envelope drives a minmax, whose value a
// delay_cable hands on 100 samples later to the oscillator's gain. A chord
// of four notes held over 60 blocks of many sizes, then released: every
// voice's records are written and sent inside its own rendering.
TEST (RealTimeSafetyThreads, PolyphonicControlNodesUnderAHeldChordNeitherAllocateNorWait)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-synth.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    auto synthTree = preset.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Network Synth");
    ASSERT_TRUE (synthTree.isValid());
    synthTree.setProperty ("Script", synthTree["Script"].toString().replace ("env.connectTo(vm.getParameter(\"Kill Voice\"), 1);",
        "env.connectTo(vm.getParameter(\"Kill Voice\"), 1);\n"
        "const var mm = dsp.createAndAdd(\"control.minmax\", \"mm\", \"dsp\");\n"
        "const var dc = dsp.createAndAdd(\"control.delay_cable\", \"dc\", \"dsp\");\n"
        "env.connectTo(mm.getParameter(\"Value\"), 0);\n"
        "mm.connectTo(dc.getParameter(\"Value\"), 0);\n"
        "dc.connectTo(osc.getParameter(\"Gain\"), 0);\n"
        "dsp.setParameterDataFromJSON({ \"mm.Minimum\": 0.2, \"mm.Maximum\": 0.9, \"mm.Skew\": 2.0, \"dc.DelayTimeSamples\": 100.0 });\n"), nullptr);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr) << synth->getLastError();
    ASSERT_TRUE (network->isPolyphonic());
    ASSERT_NE (network->getNodeForId ("mm"), nullptr) << synth->getLastError();
    ASSERT_NE (network->getNodeForId ("dc"), nullptr) << synth->getLastError();
    EXPECT_TRUE (dynamic_cast<nodalis::InterpretedCableNode*> (network->getNodeForId ("mm"))->getOpaqueNode().isPolyphonic());
    EXPECT_TRUE (dynamic_cast<nodalis::InterpretedCableNode*> (network->getNodeForId ("dc"))->getOpaqueNode().isPolyphonic());

    auto blocks = hostBlocksOfManySizes (60, [] (int i, HostBlock& b)
    {
        for (const int note : { 60, 64, 67, 71 })
        {
            if (i == 0)
                b.noteOn (0, note);

            if (i == 50)
                b.noteOff (0, note);
        }
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the chord plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the chord plays";
}

// The audio loop player's preset (tools/data/test-looper.json, its file
// written into "AudioFiles") played with overlapping notes in blocks of many
// sizes, free running and then synchronised to the host tempo; inside the
// counted scope, on the rendering thread, looping, reversing and pitch
// tracking switch and the host tempo changes.
TEST (RealTimeSafetyThreads, TheLooperPresetNeitherAllocatesNorWaits)
{
    ASSERT_TRUE (test::HarnessLoop::write (test::HarnessLoop::beats()));

    for (const auto mode : { 1.0f, 4.0f })
    {
        SCOPED_TRACE (mode);
        auto processor = processorWithDataPreset ("test-looper.json");
        auto* looper = dynamic_cast<AudioLooper*> (Processor::findProcessorWithId (processor->getRootChain(), "Looper"));
        ASSERT_NE (looper, nullptr);
        looper->setAttribute (AudioLooper::SyncMode, mode, dispatch::dontSendNotification);

        auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

        const auto inside = [&] (size_t i)
        {
            looper->setAttribute (AudioLooper::LoopEnabled, i % 30 < 20 ? 1.0f : 0.0f, dispatch::dontSendNotification);
            looper->setAttribute (AudioLooper::Reversed, i % 14 < 7 ? 1.0f : 0.0f, dispatch::dontSendNotification);
            looper->setAttribute (AudioLooper::PitchTracking, i % 9 < 4 ? 1.0f : 0.0f, dispatch::dontSendNotification);
            looper->getTempoSyncer().tempoChanged (i % 2 == 0 ? 120.0 : 90.0);
        };

        const auto played = playCounted (*processor, blocks, [] (size_t) {}, inside);
        EXPECT_GT (played.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

// The synthesiser-group presets (tools/data/test-synthgroup-unison.json and
// test-synthgroup-fm.json) played with overlapping and repeated notes in
// blocks of many sizes; inside the counted scope, on the rendering thread,
// the unison amount, detune and spread change and FM is switched off and on
// (its check is handed on to the message thread from there).
TEST (RealTimeSafetyThreads, TheSynthGroupPresetsNeitherAllocateNorWait)
{
    for (const auto* name : { "test-synthgroup-unison.json", "test-synthgroup-fm.json" })
    {
        SCOPED_TRACE (name);

        auto processor = processorWithDataPreset (name);
        auto* group = dynamic_cast<ModulatorSynthGroup*> (processor->getRootChain()->getHandler()->getProcessor (0));
        ASSERT_NE (group, nullptr);

        auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
        {
            if (i % 10 == 0)
                b.noteOn (b.audio.getNumSamples() / 4, 60 + (i / 20));

            if (i % 10 == 3)
                b.noteOn (0, 60 + (i / 20));

            if (i % 10 == 8)
                b.noteOff (0, 60 + (i / 20));
        });

        const auto inside = [&] (size_t i)
        {
            const auto step = (float) (i % 10);
            group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 1.0f + (float) (i / 10 % 4), dispatch::dontSendNotification);
            group->setAttribute (ModulatorSynthGroup::UnisonoDetune, 0.1f * step, dispatch::dontSendNotification);
            group->setAttribute (ModulatorSynthGroup::UnisonoSpread, 0.1f * step, dispatch::dontSendNotification);

            if (i % 40 == 20 || i % 40 == 30)
                group->setAttribute (ModulatorSynthGroup::EnableFM, i % 40 == 30 ? 1.0f : 0.0f, dispatch::dontSendNotification);
        };

        const auto played = playCounted (*processor, blocks, [] (size_t) {}, inside);
        EXPECT_GT (played.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (played.heap, 0) << "heap operations while the group plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the group plays";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The global modulator preset (tools/data/test-global-mods.json: a container
// with an LFO and a velocity modulator, a sine whose gain follows the LFO)
// with an envelope added to the container and, in the sine's gain chain,
// the other three global modulators and both event-data modulators, and
// cables on the container's three kinds. Notes overlap in blocks of many
// sizes; inside the counted scope the rendering thread writes event data
// for the notes' ids, as a script callback would.
TEST (RealTimeSafetyThreads, TheGlobalModulatorPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-global-mods.json");
    auto* root = processor->getRootChain();
    auto* container = dynamic_cast<GlobalModulatorContainer*> (root->getHandler()->getProcessor (0));
    auto* sine = dynamic_cast<ModulatorSynth*> (root->getHandler()->getProcessor (1));
    ASSERT_NE (container, nullptr);
    ASSERT_NE (sine, nullptr);

    const auto add = [] (ModulatorChain* chain, const char* type, const char* id)
    {
        auto* f = chain->getFactoryType();
        auto* p = f->createProcessor (f->getTypeIndex (type), id);
        chain->getHandler()->add (p, nullptr);
        return p;
    };

    add (container->getGlobalModulatorChain(), "SimpleEnvelope", "Envelope");
    auto* gain = sine->getGainChain();

    for (auto [type, id, source] : { std::tuple { "GlobalVoiceStartModulator", "GV", "Velocity" },
                                     std::tuple { "GlobalStaticTimeVariantModulator", "GS", "LFO" },
                                     std::tuple { "GlobalEnvelopeModulator", "GE", "Envelope" } })
    {
        auto* m = dynamic_cast<GlobalModulator*> (add (gain, type, id));
        ASSERT_NE (m, nullptr) << type;
        ASSERT_TRUE (m->connectToGlobalModulator (juce::String ("Global Modulator Container:") + source));
    }

    add (gain, "EventDataModulator", "ED")->setAttribute (EventDataModulator::DefaultValue, 1.0f, dispatch::dontSendNotification);
    add (gain, "EventDataEnvelope", "EE")->setAttribute (EventDataEnvelope::SmoothingTime, 20.0f, dispatch::dontSendNotification);

    using Cable = nodalis::routing::GlobalRoutingManager::Cable;
    auto manager = nodalis::routing::GlobalRoutingManager::getOrCreate (processor.get());
    const char* sources[] = { "Velocity", "LFO", "Envelope" };

    for (auto* source : sources)
    {
        auto slot = manager->getOrCreateSlot (source, nodalis::routing::GlobalRoutingManager::SlotType::Cable);
        auto* m = dynamic_cast<Modulator*> (Processor::findProcessorWithId (container, source));
        ASSERT_NE (m, nullptr) << source;
        container->connectToGlobalCable (m, dynamic_cast<Cable*> (slot.get()), true);
    }

    processor->prepareToPlay (44100.0, 512);

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 10 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, 60 + (i / 20));

        if (i % 10 == 3)
            b.noteOn (0, 67 + (i / 20));

        if (i % 10 == 8)
        {
            b.noteOff (0, 60 + (i / 20));
            b.noteOff (0, 67 + (i / 20));
        }
    });

    const auto inside = [&] (size_t i)
    {
        for (juce::uint16 id = 1; id < 64; ++id)
            manager->eventData.write (id, 0, 0.25 + 0.5 * (double) (i % 2), juce::dontSendNotification);
    };

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, inside);
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the global modulators play";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the global modulators play";
}

// The first instrument's test preset (tools/data/test-wave-filter-gain.json:
// the waveform generator with its AHDSR, the polyphonic filter and the
// simple gain) with the rest of the modulators a user adds to it: the
// voice-start modulators (constant, velocity, key number, random, array)
// and a table envelope in the gain chain, an LFO on the pitch, another on
// the simple gain's delay, and a key number and a table envelope on the
// filter's frequency, which make the filter run one filter per voice. Notes
// 57 and 64 play and let go; between blocks the gain's delay, width,
// balance and level, the filter's frequency and Q and the LFOs' rates
// change from the rendering thread itself, inside the counted scope, as a
// host's automation or a script callback on the audio thread would, so
// that delay lines fade, ramps run, smoothers move and modulated delays
// cross-fade every block while it renders.
TEST (RealTimeSafetyThreads, TheFirstInstrumentNeitherAllocatesNorWaits)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wave-filter-gain.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    auto* wave = dynamic_cast<WaveSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* effects = wave->getEffectChain()->getHandler();
    ASSERT_EQ (effects->getNumProcessors(), 2);
    auto* filter = dynamic_cast<PolyFilterEffect*> (effects->getProcessor (0));
    auto* gain = dynamic_cast<GainEffect*> (effects->getProcessor (1));
    ASSERT_NE (filter, nullptr);
    ASSERT_NE (gain, nullptr);

    auto* mc = processor.get();
    const auto add = [] (Processor* chain, Processor* modulator)
    {
        dynamic_cast<ModulatorChain*> (chain)->getHandler()->add (modulator, nullptr);
    };

    // The constant and the array give 0 in gain mode: at half intensity
    // they halve the level.
    auto* gainChain = wave->getGainChain();
    auto* constant = new ConstantModulator (mc, "Constant", 8, Modulation::GainMode);
    auto* array = new ArrayModulator (mc, "Array", 8, Modulation::GainMode);
    constant->setIntensity (0.5f);
    array->setIntensity (0.5f);
    add (gainChain, constant);
    add (gainChain, new VelocityModulator (mc, "Velocity", 8, Modulation::GainMode));
    add (gainChain, new KeyModulator (mc, "Key", 8, Modulation::GainMode));
    add (gainChain, new RandomModulator (mc, "Random", 8, Modulation::GainMode));
    add (gainChain, array);
    add (gainChain, new TableEnvelope (mc, "Table Envelope", 8, Modulation::GainMode));

    auto* vibrato = new LfoModulator (mc, "Vibrato", Modulation::PitchMode);
    vibrato->setIntensity (0.02f);
    add (wave->getPitchChain(), vibrato);

    auto* delayLfo = new LfoModulator (mc, "Delay LFO", Modulation::GainMode);
    delayLfo->setIntensity (0.5f);
    add (gain->getChildProcessor (GainEffect::DelayChain), delayLfo);

    auto* cutoff = filter->getChildProcessor (PolyFilterEffect::FrequencyChain);
    add (cutoff, new KeyModulator (mc, "Cutoff Key", 8, Modulation::GainMode));
    add (cutoff, new TableEnvelope (mc, "Cutoff Envelope", 8, Modulation::GainMode));

    processor->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (filter->isPolyphonic());

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 160; ++i)
    {
        auto b = std::make_unique<HostBlock> (i % 4 == 0 ? 512 : 64 + 7 * i, 0.0f);

        if (i == 0 || i == 90)
            b->noteOn (0, 57);

        if (i == 10)
            b->noteOn (b->audio.getNumSamples() / 3, 64);

        if (i == 60 || i == 150)
            b->noteOff (b->audio.getNumSamples() / 2, 57);

        if (i == 70)
            b->noteOff (0, 64);

        blocks.push_back (std::move (b));
    }

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    float peak = 0.0f;

    std::thread host ([&]
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            {
                ScopedCounting counting;

                if (i == 20 || i == 100)
                {
                    gain->setAttribute (GainEffect::Delay, i == 20 ? 3.0f : 7.0f, dispatch::dontSendNotification);
                    gain->setAttribute (GainEffect::Width, 80.0f, dispatch::dontSendNotification);
                    gain->setAttribute (GainEffect::Balance, i == 20 ? 20.0f : -40.0f, dispatch::dontSendNotification);
                    gain->setAttribute (GainEffect::Gain, i == 20 ? -3.0f : -9.0f, dispatch::dontSendNotification);
                    filter->setAttribute (PolyFilterEffect::Frequency, i == 20 ? 2500.0f : 600.0f, dispatch::dontSendNotification);
                    filter->setAttribute (PolyFilterEffect::Q, i == 20 ? 2.0f : 0.7f, dispatch::dontSendNotification);
                    vibrato->setAttribute (LfoModulator::Frequency, i == 20 ? 6.0f : 3.0f, dispatch::dontSendNotification);
                    delayLfo->setAttribute (LfoModulator::Frequency, i == 20 ? 1.0f : 0.5f, dispatch::dontSendNotification);
                }

                if (i == 130)
                    gain->setAttribute (GainEffect::Delay, 0.0f, dispatch::dontSendNotification);

                processor->processBlock (blocks[i]->audio, blocks[i]->midi);
            }

            peak = juce::jmax (peak, blocks[i]->audio.getMagnitude (0, blocks[i]->audio.getNumSamples()));
        }
    });

    host.join();

    EXPECT_GT (peak, 0.01f);
    EXPECT_TRUE (filter->isPolyphonic());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the instrument plays";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the instrument plays";
}

// The dynamics test preset (tools/data/effects/test-fx-dynamics.json: the waveform
// generator's rectangle wave through a simple gain and the dynamics effect)
// with the other mix effects added to its chain: a stereo effect panned by
// velocity and an LFO, a saturator with an LFO on its amount, a chorus and a
// phaser swept by an LFO. Notes come and go while every stage of the
// dynamics effect runs; the limiter is switched (a cross-fade) and the
// effects' parameters change from the rendering thread itself between
// blocks.
TEST (RealTimeSafetyThreads, TheMixEffectsNeitherAllocateNorWait)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/effects/test-fx-dynamics.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    auto* wave = dynamic_cast<WaveSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* effects = wave->getEffectChain()->getHandler();
    ASSERT_EQ (effects->getNumProcessors(), 2);
    auto* dynamics = dynamic_cast<DynamicsEffect*> (effects->getProcessor (1));
    ASSERT_NE (dynamics, nullptr);

    auto* mc = processor.get();
    const auto add = [] (Processor* chain, Processor* modulator)
    {
        dynamic_cast<ModulatorChain*> (chain)->getHandler()->add (modulator, nullptr);
    };

    auto* stereo = new StereoEffect (mc, "Stereo", 8);
    auto* saturator = new SaturatorEffect (mc, "Saturator");
    auto* chorus = new ChorusEffect (mc, "Chorus");
    auto* phaser = new PhaseFX (mc, "Phaser");

    for (auto* fx : std::initializer_list<Processor*> { stereo, saturator, chorus, phaser })
        effects->add (fx, nullptr);

    add (stereo->getChildProcessor (StereoEffect::BalanceChain), new VelocityModulator (mc, "Pan Velocity", 8, Modulation::PanMode));
    add (stereo->getChildProcessor (StereoEffect::BalanceChain), new LfoModulator (mc, "Pan LFO", Modulation::PanMode));
    add (saturator->getChildProcessor (SaturatorEffect::SaturationChain), new LfoModulator (mc, "Drive LFO", Modulation::GainMode));
    auto* sweep = new LfoModulator (mc, "Sweep", Modulation::GainMode);
    add (phaser->getChildProcessor (PhaseFX::PhaseModulation), sweep);

    const auto set = [] (Processor* p, int index, float v) { p->setAttribute (index, v, dispatch::dontSendNotification); };

    for (auto index : { DynamicsEffect::GateEnabled, DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorMakeup,
                        DynamicsEffect::LimiterEnabled, DynamicsEffect::LimiterMakeup })
        set (dynamics, index, 1.0f);

    set (dynamics, DynamicsEffect::GateThreshold, -60.0f);
    set (saturator, SaturatorEffect::Saturation, 0.6f);
    set (stereo, StereoEffect::Width, 70.0f);

    processor->prepareToPlay (44100.0, 512);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 120; ++i)
    {
        auto b = std::make_unique<HostBlock> (i % 3 == 0 ? 512 : 48 + 9 * i, 0.0f);

        if (i == 0 || i == 70)
            b->noteOn (0, 57);

        if (i == 10)
            b->noteOn (b->audio.getNumSamples() / 2, 64);

        if (i == 50 || i == 110)
            b->noteOff (b->audio.getNumSamples() / 3, 57);

        if (i == 60)
            b->noteOff (0, 64);

        blocks.push_back (std::move (b));
    }

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    float peak = 0.0f;

    std::thread host ([&]
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            {
                ScopedCounting counting;

                if (i == 20 || i == 80)
                {
                    const auto first = i == 20;
                    set (dynamics, DynamicsEffect::LimiterEnabled, first ? 0.0f : 1.0f);
                    set (dynamics, DynamicsEffect::CompressorRatio, first ? 8.0f : 2.0f);
                    set (dynamics, DynamicsEffect::LimiterAttack, first ? 3.0f : 0.5f);
                    set (chorus, ChorusEffect::Feedback, first ? 0.7f : 0.2f);
                    set (chorus, ChorusEffect::Rate, first ? 0.8f : 0.1f);
                    set (phaser, PhaseFX::Frequency1, first ? 200.0f : 800.0f);
                    set (phaser, PhaseFX::Mix, first ? 0.5f : 1.0f);
                    set (saturator, SaturatorEffect::PreGain, first ? 6.0f : -3.0f);
                    set (stereo, StereoEffect::Pan, first ? -50.0f : 80.0f);
                    set (sweep, LfoModulator::Frequency, first ? 2.0f : 0.5f);
                }

                processor->processBlock (blocks[i]->audio, blocks[i]->midi);
            }

            peak = juce::jmax (peak, blocks[i]->audio.getMagnitude (0, blocks[i]->audio.getNumSamples()));
        }
    });

    host.join();

    EXPECT_GT (peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the mix effects play";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the mix effects play";
}

TEST (RealTimeSafety, TimeStretchingNeitherAllocatesNorWaits)
{
    timestretch_holder holder (true);
    holder.prepare (2, 44100.0);
    holder.setResampleRatio (1.0, nullptr, 0);

    std::vector<float> in (2048), left (512), right (512);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin ((float) i * 0.05f);

    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { left.data(), right.data() };

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;

        // Blocks at several stretch ratios, and the engine switched between
        // one and two channels (a mono sound after a stereo one).
        for (int block = 0; block < 40; ++block)
        {
            if (block == 20)
                holder.getEngine()->prepareToPlay (1, 44100.0);
            if (block == 30)
                holder.getEngine()->prepareToPlay (2, 44100.0);

            holder.setTransposeSemitones (block % 5 - 2.0, 0.0);
            holder.process (inputs, 256 + 128 * (block % 8), outputs, 512);
        }
    }

    EXPECT_GT (juce::FloatVectorOperations::findMaximum (left.data(), 512), 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while stretching";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while stretching";
}

// A previewed buffer is mixed in beside the voices: at its own rate (one
// buffer at the host's rate, then replaced while it plays by one at another
// rate, a mono one at half of it), while a stop fades it out, and when it
// ends by itself in a block (the end is told from the message thread). Other
// threads start and stop previews between blocks.
TEST (RealTimeSafetyThreads, BufferPreviewsNeitherAllocateNorWait)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);

    auto tone = [] (int numChannels, int numSamples)
    {
        juce::AudioSampleBuffer b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, 0.3f * std::sin (0.14f * (float) i));

        return b;
    };

    const auto stereo = tone (2, 44100);
    const auto mono = tone (1, 3000);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 120; ++i)
    {
        blocks.push_back (std::make_unique<HostBlock> (i % 3 == 0 ? 512 : 100 + 3 * i, 0.0f));

        if (i % 40 == 0)
            blocks.back()->noteOn (0, 60);
    }

    std::atomic<int> nextBlock { -1 }, doneBlock { -1 };

    std::thread host ([&]
    {
        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            test::waitFor ([&] { return nextBlock.load() >= i; }, 60000);

            {
                ScopedCounting counting;
                processor->processBlock (blocks[(size_t) i]->audio, blocks[(size_t) i]->midi);
            }

            doneBlock = i;
        }
    });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    int ended = 0;

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        if (i == 5)
            processor->setBufferToPlay (stereo, 44100.0);
        if (i == 20)
            processor->setBufferToPlay (stereo, 48000.0);
        if (i == 30)
            processor->stopBufferToPlay();
        if (i == 70)
            processor->setBufferToPlay (mono, 22050.0);
        if (i > 70 && processor->getPreviewBufferPosition() == -1)
            ++ended;

        nextBlock = i;

        if (! test::waitFor ([&] { return doneBlock.load() >= i; }, 60000))
        {
            ADD_FAILURE() << "block " << i << " did not finish";
            nextBlock = INT_MAX;
            break;
        }

        // The message thread's ticks run between the blocks.
        test::pumpFor (1);
    }

    host.join();

    // Both previews played and ended: the fade before block 70, the mono
    // buffer by itself.
    EXPECT_GT (ended, 0);
    EXPECT_EQ (processor->getPreviewBufferPosition(), -1);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while previews play";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while previews play";
}

// A script's previews (Engine.playBuffer: a mono buffer, then a stereo
// pair that replaces it) play through the host's blocks while the position
// reports go from the message thread's ticks to the script: the audio
// thread neither allocates nor waits.
TEST (RealTimeSafetyThreads, ScriptPreviewsNeitherAllocateNorWait)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    test::ContentTestModule module (processor.get());
    module.doc ("onInit").setTextNow ("var calls = [];\n"
                                      "function onPreview(isPlaying, position) { calls.push(isPlaying); }\n");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto tone = [] (int numSamples, float level)
    {
        auto* b = new VariantBuffer (numSamples);

        for (int i = 0; i < numSamples; ++i)
            b->getWritePointer()[i] = level * std::sin (0.07f * (float) i);

        return juce::var (b);
    };

    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        module.getEngine()->getRootObject()->setProperty ("mono", tone (20000, 0.5f));
        module.getEngine()->getRootObject()->setProperty ("left", tone (12000, 0.25f));
        module.getEngine()->getRootObject()->setProperty ("right", tone (9000, 0.125f));
    }

    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    std::atomic<float> peak { 0.0f };

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        juce::AudioSampleBuffer audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        while (running.load())
        {
            audio.clear();

            {
                ScopedCounting counting;
                processor->processBlock (audio, midi);
            }

            peak.store (juce::jmax (peak.load(), audio.getMagnitude (0, 512)));
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    ASSERT_TRUE (module.run ("Engine.playBuffer(mono, onPreview, 44100);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return numBlocks.load() > 10; }, 10000)) << "the host's blocks";
    ASSERT_TRUE (module.run ("Engine.playBuffer([left, right], onPreview, 22050);").wasOk());

    const auto ended = test::pumpUntil ([&]
    {
        const auto calls = module.global ("calls");
        return processor->getPreviewBufferPosition() == -1 && calls.size() > 0 && ! (bool) calls[calls.size() - 1];
    }, 20000);

    running.store (false);
    host.join();

    ASSERT_TRUE (ended) << "the end of the second preview";
    EXPECT_GT (peak.load(), 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while script previews play";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while script previews play";
}

int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;

    for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++n;

    return n;
}

// A logging run while the first instrument's test preset plays two notes:
// the audio thread hands over the block's events, the rate and size, the
// checks' failures, a priority inversion (the message thread holds the
// audio lock for two blocks), performance warnings and a text it makes
// while the text queue is full, without a heap call or a blocking wait.
// Nothing reaches the file until the message thread's timer runs; then the
// notes are there.
TEST (RealTimeSafetyThreads, ALoggingRunOnTheFirstInstrumentWritesOnlyFromTheMessageThread)
{
    juce::ValueTree preset;
    const auto presetFile = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wave-filter-gain.json");
    const auto result = JsonTree::readFile (presetFile, "Processor", preset);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    auto& logger = processor->getDebugLogger();
    DebugLogger::getLogFolder().deleteRecursively();
    logger.startLogging();
    test::pumpFor (50);

    const auto file = logger.getCurrentLogFile();
    const auto header = file.loadFileAsString();
    ASSERT_TRUE (header.startsWith ("# Debug Log file"));

    // A full text queue: a text from the audio thread is dropped there.
    while (logger.getNumPendingTexts() < DebugLogger::numPendingTexts)
        logger.logMessage ("Filler");

    const juce::String audioText ("Said on the audio thread");
    const float loud[] = { 40.0f, -50.0f, 0.0f, 0.0f };
    auto* root = processor->getRootChain();
    const auto droppedBefore = logger.getNumDroppedRecords();

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 100; ++i)
    {
        auto b = std::make_unique<HostBlock> (i % 3 == 0 ? 512 : 256, 0.0f);

        if (i == 0)
            b->noteOn (0, 57);
        if (i == 20)
            b->noteOn (8, 64);
        if (i == 60)
            b->noteOff (b->audio.getNumSamples() / 2, 57);
        if (i == 80)
            b->noteOff (0, 64);

        blocks.push_back (std::move (b));
    }

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::atomic<int> nextBlock { -1 };
    std::atomic<int> doneBlock { -1 };

    std::thread host ([&]
    {
        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            test::waitFor ([&] { return nextBlock.load() >= i; }, 60000);

            {
                ScopedCounting counting;
                processor->processBlock (blocks[(size_t) i]->audio, blocks[(size_t) i]->midi);

                if (i == 10)
                {
                    logger.logMessage (audioText);
                    logger.checkAssertion (root, 1, false, 1.0);
                    logger.checkAudioBuffer (root, 1, true, loud, 4, audioText);
                    logger.logPerformanceWarning (1, 90.0f, 10.0f, 0.7f, root);
                }
            }

            doneBlock = i;
        }
    });

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        const auto locked = i == 40 || i == 41;

        if (locked)
            processor->getAudioLock().enter();

        nextBlock = i;
        const auto done = test::waitFor ([&] { return doneBlock.load() >= i; }, 60000);

        if (locked)
            processor->getAudioLockUnchecked().exit();

        if (! done)
        {
            ADD_FAILURE() << "block " << i << " did not finish";
            nextBlock = INT_MAX;
            break;
        }
    }

    host.join();

    const auto heapInBlocks = test::getHeapOperationCount() - heap;
    const auto locksInBlocks = blockingLockCalls.load() - locks;

    EXPECT_EQ (file.loadFileAsString(), header) << "written while the message thread did not run its timer";
    EXPECT_GT (logger.getNumDroppedRecords(), droppedBefore);

    ASSERT_TRUE (test::pumpUntil ([&] { return file.loadFileAsString().contains ("**NoteOff**"); }, 5000));
    const auto text = file.loadFileAsString();

    // Both notes with their names, the first block's rate and size from -1.
    EXPECT_TRUE (text.contains ("**NoteOn** CI: `1` ID: `")) << text;
    EXPECT_EQ (countOf (text, "V1: `A2`"), 2);
    EXPECT_EQ (countOf (text, "V1: `E3`"), 2);
    EXPECT_TRUE (text.contains ("### SampleRateChange\n- Time: **"));
    EXPECT_TRUE (text.contains ("CallbackIndex: **1**  \n- Old: **-1**  \n- New: **44100**  \n\n"));
    EXPECT_TRUE (text.contains ("CallbackIndex: **1**  \n- Old: **-1**  \n- New: **512**  \n\n"));

    for (auto* part : { "### Assertion\n", "### BurstLeft\n", "- AdditionalInfo: **-50.000**", "### PriorityInversion\n",
                        "#### Stack back trace", "### PerformanceWarning\n" })
        EXPECT_TRUE (text.contains (part)) << part;

    EXPECT_FALSE (text.contains (audioText + "(CI:"));

    logger.stopLogging();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations while logging";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls while logging";
}

// 100,000 texts from three threads without a logging run, while an audio
// thread logs texts and records events and failures: the audio thread
// neither allocates nor waits, and the logger keeps at most its 256 texts.
TEST (RealTimeSafetyThreads, TextsFromManyThreadsNeverHoldUpTheAudioThread)
{
    test::TestMainController mc;
    auto& logger = mc.getDebugLogger();

    constexpr int numWriters = 3, numTexts = 100000;
    std::atomic<int> written { 0 };
    std::atomic<bool> audioDone { false };
    test::StartGate gate;

    VantorEventBuffer events;
    events.addEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
    const juce::String audioText ("From the audio thread");

    int heapInAudio = 0, locksInAudio = 0;

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        gate.arriveAndWait();

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        {
            ScopedCounting counting;

            while (written.load() < numTexts)
            {
                logger.logMessage (audioText);
                logger.checkAudioCallbackProperties (44100.0, 512);
                logger.logEvents (events);
                logger.checkAssertion (nullptr, 1, false, 1.0);
            }
        }

        heapInAudio = test::getHeapOperationCount() - heap;
        locksInAudio = blockingLockCalls.load() - locks;
        audioDone = true;
    });

    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&, w]
        {
            gate.arriveAndWait();

            for (int i = w; i < numTexts; i += numWriters)
            {
                logger.logMessage ("Text " + juce::String (i));
                ++written;
            }
        });

    ASSERT_TRUE (gate.openWhenArrived (numWriters + 1));

    for (auto& t : writers)
        t.join();

    audio.join();
    ASSERT_TRUE (audioDone.load());

    EXPECT_LE (logger.getNumPendingTexts(), DebugLogger::numPendingTexts);
    EXPECT_GE (logger.getNumDroppedRecords(), numTexts - DebugLogger::numPendingTexts);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInAudio, 0) << "heap operations on the audio thread";
    EXPECT_EQ (locksInAudio, 0) << "blocking lock calls on the audio thread";
}

// The first instrument loaded at run time while the host plays (the load
// runs on the sample-loading thread), played, then rendered offline while
// the host keeps calling: the host's blocks, held while the load and the
// render hold the engine and playing before and after, neither allocate nor
// wait.
TEST (RealTimeSafetyThreads, ARunTimePresetLoadAndAnOfflineRenderKeepTheHostsBlocksOffTheHeap)
{
    struct Renderer : public AudioRendererBase
    {
        explicit Renderer (MainController* mc) : AudioRendererBase (mc) {}
        ~Renderer() override { stopThread (1000); }

        void render (int length)
        {
            auto* events = eventBuffers.add (new VantorEventBuffer());
            events->addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            events->addEvent (juce::MidiMessage::noteOff (1, 57), length);
            initAfterFillingEventBuffer();
        }

        void callUpdateCallback (bool finished, double) override
        {
            if (finished)
                completed.store (true);
        }

        std::atomic<bool> completed { false };
    };

    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::atomic<bool> running { true };
    std::atomic<float> peak { 0.0f };
    std::atomic<int> numBlocks { 0 };

    std::thread host ([&]
    {
        juce::AudioSampleBuffer audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int i = 0; running.load(); ++i)
        {
            audio.clear();
            midi.clear();

            if (i % 100 == 10)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

            if (i % 100 == 60)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 256);

            {
                ScopedCounting counting;
                processor->processBlock (audio, midi);
            }

            peak.store (juce::jmax (peak.load(), audio.getMagnitude (0, 512)));
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    auto& guard = processor->getKillStateHandler();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised() && guard.getState() == test::KillState::Running; }, 10000));

    processor->loadPresetFromTree (test::filterGainPreset());

    const auto playing = [&]
    {
        return guard.getNumTickets() == 0 && guard.getState() == test::KillState::Running && ! processor->getSampleManager().isPreloading();
    };

    // The tree is looked at once the load is over (preloading was raised
    // before the load was handed on).
    ASSERT_TRUE (test::pumpUntil (playing, 20000));
    ASSERT_TRUE (test::hasTheWaveGenerator (*processor));
    ASSERT_TRUE (test::pumpUntil ([&] { return peak.load() > 0.01f; }, 10000));

    Renderer renderer (processor.get());
    renderer.render (22050);
    ASSERT_TRUE (renderer.waitForThreadToExit (20000));
    EXPECT_TRUE (renderer.completed.load());

    const auto seen = numBlocks.load();
    ASSERT_TRUE (test::pumpUntil ([&] { return playing() && numBlocks.load() > seen + 50; }, 20000));

    running.store (false);
    host.join();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the host's blocks";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the host's blocks";
}

// Host automation of a script interface on an audio thread: whatever the
// change's destination (onControl, a component's own callback, a macro, a
// module attribute), the audio thread neither allocates nor waits; the
// script code runs later, once, with the latest value. So do the widgets'
// deferred update, a linked copy and a value listener, which hears of the
// latest value later on the message thread.
TEST (RealTimeSafetyThreads, ScriptControlChangesOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar cbCalls = 0;\n"
                                      "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                      "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                                      "inline function cb(c, v) { cbCalls = cbCalls + 1; }\n"
                                      "b.setControlCallback(cb);\n"
                                      "const var m = TestContent.addKnob(\"M\", 0, 0);\n"
                                      "m.addToMacroControl(1);\n"
                                      "const var t = TestContent.addKnob(\"T\", 0, 0);\n"
                                      "const var copy = TestContent.addKnob(\"Copy\", 0, 0);\n"
                                      "copy.set(\"linkedTo\", \"A\");");
    module.doc ("onControl").setTextNow (test::onControlWith ("calls = calls + 1;\nlast = value;"));
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    test::TestModule target (&mc, "Target");
    module.getScriptingContent()->getComponent (3)->connectToProcessorAttribute (&target, 1);

    test::RecordingCallable valueListener;
    module.getScriptingContent()->getComponent (0)->setValueListener (&valueListener);
    ASSERT_EQ (valueListener.count(), 1);

    const auto calls = (int) module.global ("calls");
    const auto cbCalls = (int) module.global ("cbCalls");

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        for (const auto v : { 0.1f, 0.2f, 0.3f })
            for (int i = 0; i < 4; ++i)
                module.setAttribute (i, v * (float) (i + 1), dispatch::dontSendNotification);
    });

    audio.join();

    EXPECT_FLOAT_EQ (target.getAttribute (1), 1.2f);
    EXPECT_FLOAT_EQ (mc.getMacroChain()->getMacroControlData (1)->getCurrentValue(), 0.9f);

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("calls") == calls + 1 && (int) module.global ("cbCalls") == cbCalls + 1; }));
    test::pumpFor (100);
    EXPECT_EQ ((int) module.global ("calls"), calls + 1);
    EXPECT_EQ ((int) module.global ("cbCalls"), cbCalls + 1);
    EXPECT_FLOAT_EQ ((float) (double) module.global ("last"), 0.3f);

    EXPECT_FLOAT_EQ ((float) module.getScriptingContent()->getComponent (4)->getValueAsDouble(), 0.3f);
    ASSERT_EQ (valueListener.count(), 2);
    EXPECT_FLOAT_EQ ((float) (double) valueListener.last().value, 0.3f);
    EXPECT_EQ (valueListener.last().thread, juce::Thread::getCurrentThreadId());
    module.getScriptingContent()->getComponent (0)->setValueListener (nullptr);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the control changes";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the control changes";
}

// The global objects' calls that a MIDI callback may make on an audio
// thread: the console's clear request, stop and a failing assertion, the
// thread questions, an undoable action, which is refused before anything is
// made, and a key colour, whose change message reaches the keyboard's
// listeners at the next tick (a posted JUCE message locks and allocates).
TEST (RealTimeSafetyThreads, ConsoleThreadsAndUndoCallsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var obj = {};\nfunction act(isUndo) {}\n");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    // The bound calls, looked up as the parser binds them (before counting).
    struct Bound
    {
        vantor::ApiClass* object = nullptr;
        int index = -1;
        int numArgs = -1;
    };

    auto bind = [&] (const char* objectName, const char* method)
    {
        Bound b;

        for (auto* api : module.getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (api != nullptr && api->getObjectName().toString() == objectName)
                b.object = api;

        if (b.object != nullptr)
            b.object->getIndexAndNumArgsForFunction (method, b.index, b.numArgs);

        EXPECT_GE (b.index, 0) << objectName << "." << method;
        return b;
    };

    const Bound calls[] = { bind ("Console", "clear"), bind ("Console", "stop"), bind ("Console", "assertTrue"),
                            bind ("Console", "assertLegalNumber"), bind ("Threads", "getCurrentThread"),
                            bind ("Threads", "isLockedByCurrentThread"), bind ("Engine", "performUndoAction"),
                            bind ("Engine", "setKeyColour") };

    for (const auto& c : calls)
        ASSERT_NE (c.object, nullptr);

    const juce::var args[] = { module.getEngine()->getRootObject()->getProperty ("obj"),
                               module.getEngine()->getRootObject()->getProperty ("act") };
    const juce::var flags[] = { juce::var (true), juce::var (false) };
    const juce::var keyColour[] = { juce::var (60), juce::var ((juce::int64) 0xFFFF0000) };

    struct ChangeCounter : public vantor::SafeChangeListener
    {
        void changeListenerCallback (vantor::SafeChangeBroadcaster*) override { ++numChanges; }
        int numChanges = 0;
    } keyboardChanges;

    auto& keyboard = mc.getKeyboardState();
    keyboard.addChangeListener (&keyboardChanges);
    test::pumpUntil ([] { return false; }, 100); // the keyboard's first message

    const auto changesBefore = keyboardChanges.numChanges;

    auto& console = mc.getConsoleHandler();
    console.takeClearRequest();
    mc.getControlUndoManager()->clearUndoHistory();

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::vector<juce::var> results;
    results.reserve (16);

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        results.push_back (calls[0].object->callFunction (calls[0].index, nullptr, 0));
        results.push_back (calls[1].object->callFunction (calls[1].index, flags, 1));
        results.push_back (calls[2].object->callFunction (calls[2].index, flags + 1, 1));
        results.push_back (calls[3].object->callFunction (calls[3].index, flags, 1));
        results.push_back (calls[4].object->callFunction (calls[4].index, nullptr, 0));
        results.push_back (calls[5].object->callFunction (calls[5].index, flags, 1));
        results.push_back (calls[6].object->callFunction (calls[6].index, args, 2));
        results.push_back (calls[7].object->callFunction (calls[7].index, keyColour, 2));
    });

    audio.join();

    const auto keyboardHeard = test::pumpUntil ([&] { return keyboardChanges.numChanges > changesBefore; }, 10000);
    keyboard.removeChangeListener (&keyboardChanges);

    ASSERT_EQ (results.size(), 8u);
    EXPECT_EQ (keyboard.getColourForSingleKey (60), juce::Colours::red);
    EXPECT_TRUE (keyboardHeard) << "the key colour's change message";
    EXPECT_TRUE (results[0].isUndefined());
    EXPECT_EQ (results[4], juce::var (4));
    EXPECT_EQ (results[6], juce::var (false));
    EXPECT_TRUE (console.takeClearRequest());
    EXPECT_FALSE (console.takeClearRequest()) << "one request";
    EXPECT_FALSE (mc.getControlUndoManager()->canUndo());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the calls";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the calls";
}

// A script panel asked to repaint on an audio thread (by the script or by
// the control path of a connected panel) only queues itself: its paint
// routine runs later on the script thread.
TEST (RealTimeSafetyThreads, APanelRepaintOnAnAudioThreadNeitherAllocatesNorWaits)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var paints = 0;\nconst var p = Content.addPanel(\"P\", 0, 0);\n"
                                      "p.setPaintRoutine(function(g) { paints++; g.fillAll(0xFF0000FF); });");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (module.getScriptingContent()->getComponent (0));
    ASSERT_NE (panel, nullptr);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        for (int i = 0; i < 8; ++i)
        {
            panel->repaintOrDefer();
            panel->repaintFromControl();
        }
    });

    audio.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("paints") >= 1; })) << "the deferred paint";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the repaints";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the repaints";
}

// A script's synchronous grid callback on rendered blocks: an inline
// function on the host's audio thread, called at the sample offsets of the
// grid (1/16 at 120 bpm), under the internal clock (44.1 kHz: one step is
// 5512 samples) and under a playing host (48 kHz: 6000 samples), beside a
// deferred beat callback; the blocks neither allocate nor wait.
TEST (RealTimeSafetyThreads, ASynchronousGridCallbackFiresOnTheGridWithoutHeapOrLocks)
{
    struct Case
    {
        const char* mode;
        double sampleRate;
        int samplesPerStep;
        int tolerance; // the host's position arrives in quarter notes (doubles)
    };

    const Case cases[] = { { "InternalOnly", 44100.0, 5512, 0 }, { "ExternalOnly", 48000.0, 6000, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);

        auto processor = test::createProcessor();
        test::TestPlayHead playHead;
        playHead.sampleRate = c.sampleRate;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (c.sampleRate, 512);

        test::TransportTestModule module (processor.get());
        module.doc ("onInit").setTextNow (juce::String (R"(
const var TH = TransportHandler;
var n = 0;
var indexes = [];
var stamps = [];
var firsts = [];
for (var i = 0; i < 32; i++) { indexes.push(-1); stamps.push(-1); firsts.push(-1); }
inline function onGrid(index, timestamp, first)
{
    if (n < 32)
    {
        indexes[n] = index;
        stamps[n] = timestamp;
        firsts[n] = first;
    }
    n = n + 1;
}
TH.setEnableGrid(true, 16);
TH.setSyncMode(TH.)") + c.mode + R"();
TH.setOnGridChange(true, onGrid);
var beats = 0;
TH.setOnBeatChange(false, function(index, isNewBar) { beats = beats + 1; });
TH.startInternalClock(0);
)");
        const auto compiled = test::compileAndWait (module);
        ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

        constexpr int numBlocks = 80;
        std::vector<std::unique_ptr<HostBlock>> blocks;

        for (int i = 0; i < numBlocks; ++i)
            blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        std::thread host ([&]
        {
            for (auto& b : blocks)
            {
                {
                    ScopedCounting counting;
                    processor->processBlock (b->audio, b->midi);
                }

                playHead.position += b->audio.getNumSamples();
            }
        });

        host.join();

        const auto heapInBlocks = test::getHeapOperationCount() - heap;
        const auto locksInBlocks = blockingLockCalls.load() - locks;

        // The beats went the deferred way: the audio thread raised a pooled
        // message, the script thread ran the function.
        EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("beats") > 0; }));

        // A step at every multiple of the step length from the start on.
        const auto expectedSteps = (numBlocks * 512 - 1) / c.samplesPerStep + 1;
        ASSERT_EQ ((int) module.global ("n"), expectedSteps);

        const auto indexes = module.global ("indexes");
        const auto stamps = module.global ("stamps");
        const auto firsts = module.global ("firsts");
        ASSERT_TRUE (indexes.isArray() && stamps.isArray() && firsts.isArray());

        for (int k = 0; k < expectedSteps; ++k)
        {
            EXPECT_EQ ((int) indexes[k], k) << "step " << k;
            EXPECT_NEAR ((int) stamps[k], (k * c.samplesPerStep) % 512, c.tolerance) << "step " << k;
            EXPECT_EQ ((bool) firsts[k], k == 0) << "step " << k;
        }

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (heapInBlocks, 0) << "heap operations of the blocks";
        EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls of the blocks";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// A stop of the internal clock from inside the rendering (here the grid
// callback itself, on the audio thread) takes effect in the same block: the
// listeners hear the stop before the call returns, no later step comes, and
// nothing allocates or waits.
TEST (RealTimeSafetyThreads, AStopFromInsideTheRenderingEndsTheClockInTheSameBlock)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    test::TransportTestModule module (processor.get());
    module.doc ("onInit").setTextNow (R"(
const var TH = TransportHandler;
var steps = 0;
var stepsAtStop = -1;
var transportCalls = 0;
var lastPlaying = -1;
inline function onGrid(index, timestamp, first)
{
    steps = steps + 1;

    if (index == 2)
        TH.stopInternalClock(timestamp);
}
inline function onTransport(isPlaying)
{
    transportCalls = transportCalls + 1;
    lastPlaying = isPlaying;

    if (!isPlaying)
        stepsAtStop = steps;
}
TH.setEnableGrid(true, 16);
TH.setSyncMode(TH.InternalOnly);
TH.setOnGridChange(true, onGrid);
TH.setOnTransportChange(true, onTransport);
TH.startInternalClock(0);
)");
    const auto compiled = test::compileAndWait (module);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();
    ASSERT_EQ ((int) module.global ("transportCalls"), 1);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 60; ++i)
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        for (auto& b : blocks)
        {
            ScopedCounting counting;
            processor->processBlock (b->audio, b->midi);
        }
    });

    host.join();

    const auto heapInBlocks = test::getHeapOperationCount() - heap;
    const auto locksInBlocks = blockingLockCalls.load() - locks;

    // Steps 0, 1 and 2 (at 0, 5512 and 11024 of 30720 samples); the start
    // and the stop reached the transport callback once each.
    EXPECT_EQ ((int) module.global ("steps"), 3);
    EXPECT_EQ ((int) module.global ("stepsAtStop"), 3);
    EXPECT_EQ ((int) module.global ("transportCalls"), 3);
    EXPECT_FALSE ((bool) module.global ("lastPlaying"));
    EXPECT_FALSE (processor->getMasterClock().isPlaying());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations of the blocks";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls of the blocks";
}

// A sine generator with a script MIDI processor in its MIDI chain, the
// processor's callbacks given as (callback, body) pairs; compile() compiles
// and starts the engine, play() renders rounds of the given blocks on the
// calling thread (registered as an audio thread) under counting and answers
// the peak.
struct ScriptedSine
{
    ScriptedSine()
    {
        synth.addHoldEnvelope();
        script = new JavascriptMidiProcessor (&mc, "Script");
        script->setOwnerSynth (&synth);
        synth.getMidiProcessorChain()->getHandler()->add (script, nullptr);
        synth.prepareToPlay (44100.0, 512);
    }

    void setCallback (int callback, const char* name, const juce::String& body)
    {
        script->getCallbackDocument (callback)->setTextNow ("function " + juce::String (name) + "()\n{\n" + body + "}\n");
    }

    bool compile()
    {
        std::atomic<bool> compiled { false };
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });

        if (! test::pumpUntil ([&] { return compiled.load(); }))
            return false;

        test::startEngine (mc);
        return true;
    }

    float play (std::vector<VantorEventBuffer>& blocks, int rounds)
    {
        mc.getKillStateHandler().registerAudioThread();
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (auto& b : blocks)
            {
                ScopedCounting counting;
                out.clear();
                synth.renderNextBlockWithModulators (out, b);
                peak = juce::jmax (peak, out.getMagnitude (0, 512));
            }
        }

        return peak;
    }

    test::ScriptTestController mc;
    test::SineSynth synth { &mc, "Sine", 8 };
    JavascriptMidiProcessor* script = nullptr;
    juce::AudioSampleBuffer out { 2, 512 };
};

// A compiled script MIDI processor in a generator's MIDI chain transposes
// and ignores notes on the rendering thread: its callbacks, the Message
// binding and the key state take no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, AScriptProcessorChangingNotesNeitherAllocatesNorWaits)
{
    ScriptedSine f;
    auto& synth = f.synth;
    auto* script = f.script;
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tif (Message.getVelocity() < 20)\n\t\tMessage.ignoreEvent(true);\n"
                   "\telse\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOff, "onNoteOff", "\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n");
    f.setCallback (JavascriptMidiProcessor::onController, "onController", "\tMessage.getControllerValue();\n");
    ASSERT_TRUE (f.compile());

    // Each block: a note-on (loud or quiet), a controller and the previous
    // note's note-off. Made before the rendering.
    std::vector<VantorEventBuffer> blocks (48);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        auto on = test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0);
        on.setVelocity (i % 3 == 0 ? 10 : 100);
        blocks[(size_t) i].addEvent (on);
        blocks[(size_t) i].addEvent (VantorEvent (VantorEvent::Type::Controller, 1, (std::uint8_t) i, 1));

        if (i > 0)
            blocks[(size_t) i].addEvent (test::noteOffAt (48 + (i - 1) % 12, (std::uint16_t) i, 256));
    }

    std::atomic<int> noteOns { 0 }, untransposed { 0 };
    synth.onEvent = [&] (const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::NoteOn)
        {
            ++noteOns;

            if (e.getNoteNumber() < 60 || e.getVelocity() < 20)
                ++untransposed;
        }
    };

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (noteOns.load(), 4 * 32);
    EXPECT_EQ (untransposed.load(), 0);
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the script processor runs";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the script processor runs";
}

// A script's note callback writing its slider pack through the script
// reference (one number for all sliders, a Buffer, an Array, single values)
// and looking up its table on the rendering thread: the writes go straight
// into the values under the pack's read lock and leave a pending event, with
// no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, ScriptSliderPackAndTableEditsInANoteCallbackNeitherAllocateNorWait)
{
    ScriptedSine f;
    auto* script = f.script;
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var sp = Engine.createAndRegisterSliderPackData(0);\nsp.setNumSliders(16);\n"
                      "const var t = Engine.createAndRegisterTableData(0);\n"
                      "const var src = Buffer.create(8);\nsrc[1] = 0.75;\nconst var steps = [0.25, 0.5, 0.125];\n"
                      "reg looked = 0;\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tsp.setAllValues(0.5);\n\tsp.setAllValues(src);\n\tsp.setAllValues(steps);\n"
                   "\tsp.setValue(Message.getNoteNumber() % 16, sp.getValue(1));\n"
                   "\tlooked = t.getTableValueNormalised(0.25) + sp.getNumSliders() + sp.getCurrentlyDisplayedIndex();\n");
    ASSERT_TRUE (f.compile());

    auto* data = script->getSliderPack (0);
    ASSERT_NE (data, nullptr);

    std::vector<VantorEventBuffer> blocks (16);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
    }

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();
    EXPECT_FLOAT_EQ (data->getValue (0), 0.25f);
    EXPECT_FLOAT_EQ (data->getValue (1), 0.5f);
    EXPECT_FLOAT_EQ (data->getValue (2), 0.125f);
    EXPECT_FLOAT_EQ (data->getValue (3), 0.5f); // the last note, 51
    EXPECT_FLOAT_EQ (data->getValue (4), 0.0f);
    EXPECT_FLOAT_EQ (data->getValue (8), 0.5f);
    EXPECT_EQ (data->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::ContentChange);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback edits the pack";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback edits the pack";
}

// A note callback using the interface's table and slider-pack components
// on the rendering thread (the curve lookup, the pack's getters and a
// set-all and single-slider writes): the component's current object is read without a
// heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TableAndSliderPackComponentsInANoteCallbackNeitherAllocateNorWait)
{
    ScriptedSine f;
    auto* script = f.script;
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var T = Content.addTable(\"T\", 0, 0);\nconst var P = Content.addSliderPack(\"P\", 0, 0);\n"
                      "reg looked = 0;\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tP.setAllValues(0.25);\n\tP.setSliderAtIndex(Message.getNoteNumber() % 16, 0.5);\n"
                   "\tlooked = T.getTableValue(0.25) + P.getSliderValueAt(1) + P.getNumSliders();\n");
    ASSERT_TRUE (f.compile());

    std::vector<VantorEventBuffer> blocks (16);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
    }

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback uses the components";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback uses the components";
}

// A direct callback that loops, reckons and reads but builds no value (nested
// loops over registers, array reads, indexOf and contains on numbers, an
// inline function, compound assignments) on the rendering thread: its work
// counting and time-out checks take no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, AScriptProcessorsLoopsAndReadsNeitherAllocateNorWait)
{
    ScriptedSine f;
    auto& synth = f.synth;
    auto* script = f.script;
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var steps = [0, 2, 4, 5, 7, 9, 11];\nreg total = 0;\nreg found = 0;\nreg i = 0;\nreg j = 0;\n"
                      "inline function shift(n) { return n + 12; }\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\ttotal = 0;\n\tfor (i = 0; i < 8; i++)\n\t\tfor (j = 0; j < 8; j++)\n\t\t\ttotal += steps[(i + j) % 7];\n"
                   "\tfound = steps.indexOf(Message.getNoteNumber() % 12);\n"
                   "\tif (steps.contains(4) && total > 0)\n\t\tMessage.setNoteNumber(shift(Message.getNoteNumber()));\n");
    ASSERT_TRUE (f.compile());

    std::vector<VantorEventBuffer> blocks (16);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
    }

    std::atomic<int> transposed { 0 };
    synth.onEvent = [&] (const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::NoteOn && e.getNoteNumber() >= 60)
            ++transposed;
    };

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 2);
    const auto& last = script->getLastResult();

    // The budget is one block of real time: a sanitizer build on a loaded
    // machine may pass it with the loops, which ends that callback with the
    // time-out and leaves its note as it was (anything else is a fault in
    // any build; the counting build checks every note).
    if (! CORVANE_COUNTING_HOOKS && last.getErrorMessage().contains ("Execution timed out"))
        GTEST_SKIP() << "the sanitizer build passed the block's script budget: " << last.getErrorMessage();

    EXPECT_EQ (transposed.load(), 3 * 16);
    EXPECT_TRUE (last.wasOk()) << last.getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the script loops and reads";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the script loops and reads";
}

// Plays 16 blocks of a note each through the fixture's script, counting the
// heap and lock calls of the measured rounds; the script is to raise every
// note (48 ... 59) by an octave, which the test checks for every round.
StreamingCounts playNotesTransposedAnOctave (ScriptedSine& f)
{
    std::vector<VantorEventBuffer> blocks (16);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
    }

    std::atomic<int> transposed { 0 };
    f.synth.onEvent = [&] (const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::NoteOn && e.getNoteNumber() >= 60)
            ++transposed;
    };

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 2);
    f.synth.onEvent = nullptr;
    EXPECT_EQ (transposed.load(), 3 * 16);
    return counts;
}

// A direct callback calling plain script functions (one inside another, with
// fewer arguments than declared) on the rendering thread: after the first
// calls each function's kept scope object takes the call, so no call makes
// one on the heap.
TEST (RealTimeSafetyThreads, PlainScriptFunctionCallsNeitherAllocateNorWait)
{
    ScriptedSine f;
    auto* script = f.script;
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("function up(n, by) { return n + by; }\nfunction shift(n, unused) { return up(n, 12); }\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn", "\tMessage.setNoteNumber(shift(Message.getNoteNumber()));\n");
    ASSERT_TRUE (f.compile());

    const auto counts = playNotesTransposedAnOctave (f);
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the script calls plain functions";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the script calls plain functions";
}

// A direct callback that keeps the callbacks direct ("deferCallbacks(false)")
// on the rendering thread: the processor's own timer is not running there,
// and switching the mode takes no lock.
TEST (RealTimeSafetyThreads, KeepingAScriptProcessorDirectFromItsCallbackTakesNoLock)
{
    ScriptedSine f;
    auto* script = f.script;
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tSynth.deferCallbacks(false);\n\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n");
    ASSERT_TRUE (f.compile());

    const auto counts = playNotesTransposedAnOctave (f);
    EXPECT_FALSE (script->isDeferredMode());
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the script switches its mode";
}

// A failed direct callback's located text on its way to the console: the
// reporting thread puts the first text into the waiting slot and counts the
// repeats and the errors that find the slot full, without a heap call or a
// lock (the raise and the text itself are the script's error path); the
// message thread writes the text and then the count.
TEST (RealTimeSafety, ACallbackErrorIsHandedToTheConsoleWithoutHeapOrLocks)
{
    ScriptedSine f;
    ScriptErrorReporter reporter (f.synth);
    const juce::String first ("onNoteOn() - Line 2, column 5: the first error");
    const juce::String second ("onNoteOn() - Line 3, column 1: another error");

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;
        reporter.report (first);
        reporter.report (first);
        reporter.report (second);
    }

    const auto heapCalls = test::getHeapOperationCount() - heap;
    const auto lockCalls = blockingLockCalls.load() - locks;

    const auto countLine = ScriptErrorReporter::describeNotShown (2);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::flushConsole (f.mc).contains (countLine); }, 5000)) << test::flushConsole (f.mc);

    const auto console = test::flushConsole (f.mc);
    EXPECT_TRUE (console.contains (first)) << console;
    EXPECT_FALSE (console.contains (second)) << console;
    EXPECT_GT (console.indexOf (countLine), console.indexOf (first)) << console;

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0) << "heap operations while the errors were handed over";
    EXPECT_EQ (lockCalls, 0) << "blocking lock calls while the errors were handed over";
}

// Two callbacks that fail in turn (onNoteOn, then onNoteOff, note after
// note, each error delivered before the next comes): each text reaches the
// console once, the turns after that are counted.
TEST (RealTimeSafety, ErrorsThatAlternateReachTheConsoleOnceEach)
{
    ScriptedSine f;
    ScriptErrorReporter reporter (f.synth);
    const juce::String on ("onNoteOn() - Line 2, column 5: the first error");
    const juce::String off ("onNoteOff() - Line 7, column 3: another error");

    for (int note = 0; note < 4; ++note)
    {
        for (const auto* text : { &on, &off })
        {
            reporter.report (*text);
            EXPECT_TRUE (test::pumpUntil ([&] { return ! reporter.isTextWaiting(); }, 5000)) << "the delivery of " << *text;
        }
    }

    const auto countLine = ScriptErrorReporter::describeNotShown (6);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::flushConsole (f.mc).contains (countLine); }, 5000)) << test::flushConsole (f.mc);

    const auto console = test::flushConsole (f.mc);
    EXPECT_TRUE (console.contains (off)) << console;
    EXPECT_EQ (console.indexOf (on), console.lastIndexOf (on)) << console;
    EXPECT_EQ (console.indexOf (off), console.lastIndexOf (off)) << console;
}

TEST (RealTimeSafety, InterpretedNodesProcessBlocksWithoutHeapOrLocks)
{
    using namespace nodalis;
    using namespace nodalis::test;

    TestNetwork net (TestNetwork::withNodes ({ node ("gain", "interp.gain"), node ("mod", "interp.mod"),
                                               node ("target", "interp.two") }),
                     false, nullptr, interpretedLibrary);
    auto* mod = net["mod"];
    mod->addModulationConnection ({}, net["target"]->getParameterFromName ("A"));
    net["gain"]->getParameterFromName ("Gain")->setValueSync (0.5);

    const PrepareSpecs specs { 44100.0, 512, 2, nullptr };

    for (auto* id : { "gain", "mod", "target" })
        net[id]->prepare (specs);

    // Profiling on: its clock reads are part of the block.
    net->setCpuProfiling (true);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    ProcessData d;
    d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = 512;

    auto e = VantorEvent (VantorEvent::Type::NoteOn, 60, 127, 1);
    NodeBase* nodes[] = { net["gain"], net["mod"], net["target"] };
    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;

        for (int i = 0; i < 4; ++i)
        {
            for (auto* n : nodes)
            {
                n->handleEvent (e);
                n->process (d);
            }
        }
    }

    EXPECT_DOUBLE_EQ (objectOf<TwoParams> (net["target"]).a, 10.0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0);
}

TEST (RealTimeSafetyThreads, ConvolverJobsHandedToTheWorkerNeitherAllocateNorWait)
{
    // Every tail block of 128 samples starts a job on the worker; the audio
    // side wakes it (and waits for, or runs, the previous one).
    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
    c->reset();
    c->setBackgroundThread (&thread);
    ASSERT_TRUE (thread.isThreadRunning());

    std::vector<float> impulse (4000);

    for (size_t i = 0; i < impulse.size(); ++i)
        impulse[i] = std::exp (-(float) i / 800.0f) * ((i % 3) == 0 ? 0.5f : -0.25f);

    ASSERT_TRUE (c->init (32, 128, impulse.data(), (int) impulse.size()));
    ASSERT_TRUE (c->hasBackgroundStage());

    std::vector<float> x (200 * 128), y (x.size());

    for (size_t i = 0; i < x.size(); i += 97)
        x[i] = 1.0f;

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        const juce::ScopedNoDenormals noDenormals;
        ScopedCounting counting;

        for (size_t pos = 0; pos < x.size(); pos += 64)
            c->process (x.data() + pos, y.data() + pos, 64);
    }

    c->setBackgroundThread (nullptr);
    c = nullptr;

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while jobs go to the worker";
}

// The player-control presets of tools/data (a controller modulator, the
// pitch-wheel modulator, the MPE modulator connected in the preset's
// "MPEData", a macro modulation source driving a macro modulator) play their
// notes, controllers, bends and pressure on the calling thread, registered
// as the audio thread, without a heap call or a blocking lock.
TEST (RealTimeSafety, ThePlayerControlPresetsNeitherAllocateNorWait)
{
    using Type = VantorEvent::Type;

    for (auto* name : { "test-mod-cc.json", "test-mod-pitchwheel.json", "test-mod-mpe.json", "test-mod-macro.json" })
    {
        SCOPED_TRACE (name);

        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
        ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

        test::RootTestController mc;
        mc.getRoot().restoreFromValueTree (preset);
        mc.getMidiControlAutomationHandler().getMPEData().restoreFromValueTree (preset.getChildWithName ("MPEData"));

        // The MPE modulator, switched on by its connection, joins its
        // chain's rendered modulators through the message thread.
        if (auto* mpe = ProcessorHelpers::getFirstProcessorWithType<MPEModulator> (&mc.getRoot()))
        {
            auto* chain = dynamic_cast<ModulatorChain*> (mpe->getParentProcessor (false));
            ASSERT_NE (chain, nullptr);
            EXPECT_TRUE (test::pumpUntil ([&] { return chain->getHandler()->getActivePolyEnvelopes().contains (mpe); }))
                << "the MPE modulator among its chain's rendered envelopes";
        }

        mc.getKillStateHandler().registerAudioThread();
        test::startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);

        // The buffers exist before counting starts.
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;

        const auto play = [&] (int k)
        {
            const auto v = (std::uint8_t) ((k * 37) % 128);
            const auto channel = (std::uint8_t) (1 + k % 3);

            events.clear();

            for (const auto& e : { VantorEvent (Type::NoteOn, (std::uint8_t) (60 + k % 5), 100, channel),
                                   VantorEvent (Type::Controller, 1, v, 1),
                                   VantorEvent (Type::PitchBend, v, v, channel),
                                   VantorEvent (Type::Aftertouch, 60, v, channel),
                                   VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k + 3) % 5), 0, channel) })
                events.addEvent (e);

            out.clear();
            mc.getRoot().renderNextBlockWithModulators (out, events);
        };

        for (int k = 0; k < 4; ++k)
            play (k);

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();
        float peak = 0.0f;

        for (int k = 4; k < 40; ++k)
        {
            {
                ScopedCounting counting;
                play (k);
            }

            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }

        EXPECT_GT (peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the preset plays";
    }
}

// The scripted modulator presets of tools/data (onVoiceStart returning a
// value, processBlock writing every value, an envelope whose network of
// add, AHDSR and voice manager ends its voices) play overlapping notes and
// controllers on the calling thread, registered as the audio thread: the
// voice starts, the callbacks, the networks' blocks, events and voice
// resets run without a heap call or a blocking lock.
TEST (RealTimeSafety, TheScriptedModulatorPresetsNeitherAllocateNorWait)
{
    using Type = VantorEvent::Type;

    for (auto* name : { "test-mod-voicestart.json", "test-mod-timevariant.json", "test-mod-envelope.json" })
    {
        SCOPED_TRACE (name);

        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
        ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

        test::RootTestController mc;
        mc.getRoot().restoreFromValueTree (preset);
        mc.getRoot().compileAllScripts();

        JavascriptProcessor* script = nullptr;
        ProcessorIterator<Processor> it (&mc.getRoot());

        while (auto* p = it.getNextProcessor())
            if (script == nullptr)
                script = dynamic_cast<JavascriptProcessor*> (p);

        ASSERT_NE (script, nullptr) << "the preset's scripted modulator";
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastError();

        mc.getKillStateHandler().registerAudioThread();
        test::startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);

        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;
        std::uint16_t nextId = 1;

        const auto play = [&] (int k)
        {
            events.clear();

            if (k % 4 == 0)
            {
                auto on = VantorEvent (Type::NoteOn, (std::uint8_t) (60 + (k / 4) % 5), 100, 1);
                on.setEventId (nextId++);
                events.addEvent (on);
                events.addEvent (VantorEvent (Type::Controller, 1, (std::uint8_t) (k % 128), 1));
            }

            if (k % 4 == 2)
            {
                auto off = VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k / 4) % 5), 0, 1);
                off.setEventId ((std::uint16_t) (nextId - 1));
                off.setTimestamp (64);
                events.addEvent (off);
            }

            out.clear();
            mc.getRoot().renderNextBlockWithModulators (out, events);
        };

        for (int k = 0; k < 8; ++k)
            play (k);

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();
        float peak = 0.0f;

        for (int k = 8; k < 80; ++k)
        {
            {
                ScopedCounting counting;
                play (k);
            }

            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }

        EXPECT_GT (peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the preset plays";
    }
}

// The MPE preset (tools/data/test-mod-mpe.json) plays its notes, bends and
// pressure on a rendering thread while another thread switches the MPE
// modulator's gesture, monophonic mode and smoothing all the time: the
// rendering thread never waits for the modulator's state (the resets go to
// it as requests), nor allocates.
TEST (RealTimeSafetyThreads, TheMpeModulatorNeverWaitsWhileAnotherThreadChangesIt)
{
    using Type = VantorEvent::Type;

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-mod-mpe.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    test::RootTestController mc;
    mc.getRoot().restoreFromValueTree (preset);
    mc.getMidiControlAutomationHandler().getMPEData().restoreFromValueTree (preset.getChildWithName ("MPEData"));

    auto* mpe = ProcessorHelpers::getFirstProcessorWithType<MPEModulator> (&mc.getRoot());
    ASSERT_NE (mpe, nullptr);
    test::startEngine (mc);
    mc.getRoot().prepareToPlay (44100.0, 512);

    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;
    std::atomic<bool> done { false };
    std::atomic<int> changes { 0 }, lateWaits { 0 };
    float peak = 0.0f;
    long long heap = 0, locks = 0, waits = 0;

    std::thread render ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();
        const auto waitsBefore = spinLockWaits.load();

        for (int k = 0; k < 300; ++k)
        {
            const auto v = (std::uint8_t) ((k * 37) % 128);
            const auto channel = (std::uint8_t) (1 + k % 3);
            events.clear();

            for (const auto& e : { VantorEvent (Type::NoteOn, (std::uint8_t) (60 + k % 5), 100, channel),
                                   VantorEvent (Type::PitchBend, v, v, channel),
                                   VantorEvent (Type::Aftertouch, 60, v, channel),
                                   VantorEvent (Type::Controller, 74, v, channel),
                                   VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k + 3) % 5), 0, channel) })
                events.addEvent (e);

            out.clear();

            {
                ScopedCounting counting;
                mc.getRoot().renderNextBlockWithModulators (out, events);
            }

            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));

            // Some changes between the blocks at least.
            const auto c = changes.load();
            test::waitFor ([&] { return changes.load() > c; }, 1000);
        }

        heap = (long long) (test::getHeapOperationCount() - heapBefore);
        locks = (long long) (blockingLockCalls.load() - locksBefore);
        waits = (long long) (spinLockWaits.load() - waitsBefore);
        done = true;
    });

    for (int k = 0; ! done.load(); ++k)
    {
        mpe->setAttribute (EnvelopeModulator::Monophonic, (float) (k / 7 % 2), dispatch::dontSendNotification);
        mpe->setAttribute (MPEModulator::GestureCC, (float) (1 + k % 5), dispatch::dontSendNotification);
        mpe->setAttribute (MPEModulator::SmoothingTime, (float) (k % 3) * 50.0f, dispatch::dontSendNotification);
        ++changes;
    }

    render.join();

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (waits, 0) << "waits for a spin lock while the MPE modulator plays";

    if (! CORVANE_COUNTING_HOOKS)
        return;

    EXPECT_EQ (heap, 0) << "heap operations while the MPE modulator plays";
    EXPECT_EQ (locks, 0) << "blocking lock calls while the MPE modulator plays";
}

// Envelope networks render voices and send through their outputs while the
// editing thread changes the number of outputs: the rendering thread
// neither allocates nor waits.
TEST (RealTimeSafetyThreads, EnvelopeOutputsNeitherAllocateNorWaitWhileTheirCountChanges)
{
    using namespace nodalis;
    using namespace nodalis::test;
    using Ahdsr = envelope::ahdsr<256, list>;

    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr"), envelopeNode ("ar", "simple_ar"), envelopeNode ("vm", "voice_manager"),
                           envelopeNode ("sk", "silent_killer") },
                         true, 2);
    RecordingResetter resetter;
    resetter.calls.reserve (100000);
    net->setVoiceKillerToUse (&resetter);
    auto* env = net["env"];
    env->addModulationConnection (1, net["vm"]->getParameterFromName ("Kill Voice"));
    env->addModulationConnection (0, net["ar"]->getParameterFromName ("AttackCurve"));
    net.setValue ("env", "Release", 5.0);
    auto& l = net.object<Ahdsr> ("env").getParameter();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    int heapCalls = -1, lockCalls = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        ProcessData d;
        d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = 64;

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int b = 0; b < 4000; ++b)
            {
                const auto voice = b % 4;
                net->getVoiceHandler().voiceIndex = voice;

                if (b % 64 == voice)
                    net.event (b % 128 < 64 ? VantorEvent::Type::NoteOn : VantorEvent::Type::NoteOff, 60 + voice);

                buffer.clear();
                buffer.setSample (0, 0, 0.5f);
                net->process (d);

                {
                    const SpinReadWriteLock::ScopedTryRead sl (net->getProcessLock());

                    if (sl.holdsLock())
                        for (int o = 0; o < l.getNumOutputs(); ++o)
                            l.call (o, 0.5);
                }

                blocks.fetch_add (1);
            }

            net->getVoiceHandler().voiceIndex = -1;
        }

        heapCalls = test::getHeapOperationCount() - heap;
        lockCalls = blockingLockCalls.load() - locks;
        done = true;
    });

    // Never below two: the connected outputs stay.
    const int counts[] = { 3, 2, 4 };
    int changes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! done.load() && std::chrono::steady_clock::now() < deadline)
        env->setPropertyValue ("NumParameters", counts[changes++ % 3]);

    audio.join();
    EXPECT_TRUE (done.load()) << "waited 60 s for 4000 blocks, " << blocks.load() << " rendered";
    EXPECT_FALSE (resetter.calls.empty()) << "the envelopes' releases end their voices";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (lockCalls, 0);
}

// A scripted master effect in a generator's effect chain, on the rendering
// thread: first its processBlock halving the left channel (the pooled
// channel buffers re-pointed at each block), then a network of chains that
// its script built, with the effect bypassed and switched on again between
// rounds: no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, AScriptedMasterEffectNeitherAllocatesNorWaits)
{
    test::ScriptTestController mc;
    test::SineSynth synth { &mc, "Sine", 8 };
    synth.addHoldEnvelope();
    auto* fx = new JavascriptMasterEffect (&mc, "ScriptFX");
    synth.getEffectChain()->getHandler()->add (fx, nullptr);
    synth.prepareToPlay (44100.0, 512);

    auto compile = [&] (const juce::String& onInit, const juce::String& processBlockBody)
    {
        fx->getCallbackDocument (JavascriptMasterEffect::onInit)->setTextNow (onInit);
        fx->getCallbackDocument (JavascriptMasterEffect::processBlockCallback)
            ->setTextNow ("function processBlock(channels)\n{\n" + processBlockBody + "\n}\n");
        std::atomic<bool> compiled { false };
        fx->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
        return test::pumpUntil ([&] { return compiled.load(); });
    };

    std::vector<VantorEventBuffer> blocks (32);

    for (int i = 0; i < (int) blocks.size(); i += 8)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (60 + i / 8, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i + 6].addEvent (test::noteOffAt (60 + i / 8, (std::uint16_t) (i + 1), 0));
    }

    juce::AudioSampleBuffer out (2, 512);

    auto play = [&] (int rounds)
    {
        mc.getKillStateHandler().registerAudioThread();
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                if (b == 10 || b == 20)
                    fx->setBypassed (b == 10, dispatch::dontSendNotification);

                ScopedCounting counting;
                out.clear();
                synth.renderNextBlockWithModulators (out, blocks[b]);
                peak = juce::jmax (peak, out.getMagnitude (0, 512));
            }
        }

        return peak;
    };

    // The first 64 samples only: the sanitizer builds interpret slowly
    // enough for a whole block to pass the block's script budget.
    ASSERT_TRUE (compile (" ", "for (var i = 0; i < 64; i++)\n  channels[0][i] *= 0.5;"));
    test::startEngine (mc);
    const auto script = countStreamingRounds (play, 3);
    EXPECT_GT (script.peak, 0.01f);

    // The budget is one block of real time: a sanitizer build on a loaded
    // machine may pass it, which ends that block's run with the time-out
    // (anything else is a fault in any build).
    const auto& last = fx->getLastResult();
    EXPECT_TRUE (last.wasOk() || (! CORVANE_COUNTING_HOOKS && last.getErrorMessage().contains ("Execution timed out")))
        << last.getErrorMessage();

    ASSERT_TRUE (compile ("const var dsp = Engine.createDspNetwork(\"dsp\");\n"
                          "dsp.createAndAdd(\"container.chain\", \"inner\", \"dsp\");\n"
                          "dsp.createAndAdd(\"container.soft_bypass\", \"soft\", \"inner\");\n",
                          "channels[0][0] = 7.0;"));
    ASSERT_NE (fx->getActiveNetwork(), nullptr);
    const auto network = countStreamingRounds (play, 3);
    EXPECT_GT (network.peak, 0.01f);
    EXPECT_LT (network.peak, 7.0f) << "the network renders, not the script";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (script.heap, 0) << "heap operations of the script's blocks";
    EXPECT_EQ (script.locks, 0) << "blocking lock calls of the script's blocks";
    EXPECT_EQ (network.heap, 0) << "heap operations of the network's blocks";
    EXPECT_EQ (network.locks, 0) << "blocking lock calls of the network's blocks";
}

// A published control changed on the audio thread: the pair is stored and
// the parameter marked for the message thread, which tells the host later;
// nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, AHostParameterChangeOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = test::createScriptedParameterProcessor();
    processor->prepareToPlay (44100.0, 512);
    ASSERT_GT (processor->getParameters().size(), 0);

    HostBlock block (512, 0.0f);
    std::atomic<int> heap { 0 }, locks { 0 };

    std::thread host ([&]
    {
        // The first block makes this thread the engine's audio thread.
        processor->processBlock (block.audio, block.midi);

        // (As the control handler passes them: the components' names.)
        const juce::Identifier knobId ("Knob"), unknownId ("Unknown");
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            processor->setScriptedPluginParameter (knobId, 0.3f);
            processor->setScriptedPluginParameter (knobId, 0.7f);
            processor->setScriptedPluginParameter (unknownId, 0.7f);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    host.join();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls on the audio thread";
}

// The host's automation on its audio thread as JUCE's VST3 wrapper makes it
// (getValue, then setValue when the value differs), while no editor is open
// and the interface's timers rest: the control takes each value there
// without a heap or a blocking lock call, and onControl runs later on the
// script thread once per value, in the host's order. Both on a thread that
// rendered before and on one whose first block these changes come ahead of
// (a VST3 host hands them over before the block that makes its thread an
// audio thread of the engine): the host's call keeps to the audio thread's
// rules there too.
TEST (RealTimeSafetyThreads, TheHostsSetValueOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = test::createScriptedParameterProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto* knob = processor->getParameters()[0];
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_TRUE (knob != nullptr && front != nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    const auto global = [&] (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return front->getEngine()->getRootObject()->getProperty (name);
    };

    const struct
    {
        const char* name;
        bool renderedBefore;
        float values[3];
        const char* heard;
    } cases[] = { { "changes ahead of the thread's first block", false, { 0.3f, 0.5f, 0.7f }, "Knob=30 Knob=50 Knob=70 " },
                  { "a thread that rendered before", true, { 0.2f, 0.4f, 0.6f }, "Knob=20 Knob=40 Knob=60 " } };

    // First: a thread that ends may hand its id to the next one, which the
    // engine then knows as an audio thread already.

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::pumpFor (100);

        {
            const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
            front->getEngine()->getRootObject()->setProperty ("order", "");
        }

        HostBlock block (512, 0.0f);
        std::atomic<int> heap { 0 }, locks { 0 };
        std::atomic<bool> knownBefore { false };

        std::thread host ([&]
        {
            if (c.renderedBefore)
                processor->processBlock (block.audio, block.midi);

            knownBefore = processor->getKillStateHandler().isAudioThread();

            const auto heapBefore = test::getHeapOperationCount();
            const auto locksBefore = blockingLockCalls.load();

            {
                ScopedCounting counting;

                for (const auto v : c.values)
                    if (knob->getValue() != v)
                        knob->setValue (v);
            }

            heap = (int) (test::getHeapOperationCount() - heapBefore);
            locks = blockingLockCalls.load() - locksBefore;
            processor->processBlock (block.audio, block.midi);
        });

        host.join();
        EXPECT_EQ (knownBefore.load(), c.renderedBefore) << "whether the engine knew the host's thread as an audio thread";
        EXPECT_FLOAT_EQ (knob->getValue(), c.values[2]);

        EXPECT_TRUE (test::pumpUntil ([&] { return global ("order").toString() == c.heard; }))
            << "onControl heard " << global ("order").toString();
        test::pumpFor (100);
        EXPECT_EQ (global ("order").toString(), c.heard);
        EXPECT_EQ (global ("controlThread").toString(), "Scripting Thread");

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (heap.load(), 0) << "heap operations of the host's setValue on the audio thread";
            EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the host's setValue on the audio thread";
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// Two blocks of a node network on a thread of its own under the counting
// hooks, the buffer filled with `fill` before each one (`beforeBlock` runs
// then, `afterBlock` once the block is done): the heap and blocking lock
// calls they made.
struct NetworkBlocksCount
{
    long long heap = 0, locks = 0;
};

NetworkBlocksCount processTwiceOnAnAudioThread (nodalis::DspNetwork& network, juce::AudioBuffer<float>& buffer, float fill,
                                               const std::function<void (int)>& beforeBlock,
                                               const std::function<void (int)>& afterBlock)
{
    NetworkBlocksCount count;

    std::thread audio ([&]
    {
        nodalis::ProcessData d;
        d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        d.numChannels = buffer.getNumChannels();
        d.numSamples = buffer.getNumSamples();
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int round = 0; round < 2; ++round)
            {
                for (int c = 0; c < d.numChannels; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), fill, d.numSamples);

                beforeBlock (round);
                network.process (d);
                afterBlock (round);
            }
        }

        count.heap = (long long) (test::getHeapOperationCount() - heapBefore);
        count.locks = (long long) (blockingLockCalls.load() - locksBefore);
    });

    audio.join();
    return count;
}

// The containers' preset (tools/data/test-network-containers.json: split,
// clone in copy mode and branch built by a scripted master effect) played
// with overlapping notes in blocks of many sizes; then a clone container in
// parallel mode at 16 channels and 8192 samples, whose "SplitSignal" a
// connection inside the network changes from within a block: that block
// finishes in the old mode without a heap or a blocking lock call, and the
// message thread applies the mode later.
TEST (RealTimeSafetyThreads, ThePresetOfContainersAndSixteenChannelClonesNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-network-containers.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    using namespace nodalis;
    using namespace nodalis::test;

    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);

    for (int i = 1; i <= 4; ++i)
        cloneNodes.appendChild (node ("c" + juce::String (i), "container.chain", { scaleNode ("s" + juce::String (i), 1.0, 0.125) }), nullptr);

    clones.appendChild (cloneNodes, nullptr);
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), node ("count", "probe.sender"), clones }));
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (4.0);
    clone.getParameterFromName ("SplitSignal")->setValueSync (1.0);
    net.prepare (44100.0, 8192, 16);
    ASSERT_FALSE (net->getErrorList().hasErrors());
    net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("clone", "SplitSignal"), nullptr);
    ASSERT_EQ (clone.getSplitMode(), 0) << "the connection passed its value on";
    clone.setSplitSignal (1.0);
    ASSERT_EQ (clone.getSplitMode(), 1);
    net["count"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("clone", "NumClones"), nullptr);
    clone.setNumClones (4.0);

    struct CountListener : public wrap::clone_manager::Listener
    {
        void numClonesChanged (int n) override { last = n; }
        std::atomic<int> last { 0 };
    } listener;

    clone.getCloneManager().addListener (&listener);
    ASSERT_EQ (listener.last.load(), 4);
    auto* countSender = net.as<ProbeSender> ("count");

    // Sent as 1 (normalised): copy mode, from inside the block.
    net.as<ProbeSender> ("src")->armed = 1.0;
    juce::AudioBuffer<float> buffer (16, 8192);
    float first = 0.0f, second = 0.0f;

    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 0.5f, [&] (int round)
    {
        // The second block also lowers the count from inside the block (sent
        // as 0, normalised: one clone).
        if (round == 1)
            countSender->armed = 0.0;
    },
    [&] (int round) { (round == 0 ? first : second) = buffer.getSample (15, 8191); });

    // Parallel mode: the input plus four clones' 0.125 each, in both blocks
    // (the count's change reaches the clones after the sender ran, inside
    // the second block: with it only the first clone still adds).
    EXPECT_FLOAT_EQ (first, 1.0f);
    EXPECT_FLOAT_EQ (second, 0.625f);
    EXPECT_EQ (clone.getNumActiveClones(), 1);
    EXPECT_TRUE (net["c2"]->isBypassed());
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.last.load() == 1; }, 10000)) << "the listener heard the new count";
    clone.getCloneManager().removeListener (&listener);
    EXPECT_EQ (clone.getSplitMode(), 1);
    EXPECT_EQ (clone.getRequestedSplitMode(), 2);
    EXPECT_TRUE (test::pumpUntil ([&] { return clone.getSplitMode() == 2; }, 10000)) << "the message thread applied the mode";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the clone blocks";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the clone blocks";
}

// The clone_pack preset (tools/data/test-node-clone-pack.json: a serial
// clone container of four math.mul clones whose "Value" a clone_pack sets
// from a slider pack) played with overlapping notes in blocks of many
// sizes; then a clone_cable whose "Value" a modulation source sets from
// inside a block: it reaches every clone without a heap or a blocking lock
// call.
TEST (RealTimeSafetyThreads, TheClonePackPresetAndAClonedCableFromTheAudioThreadNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-node-clone-pack.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.001f);

    using namespace nodalis;
    using namespace nodalis::test;

    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);

    for (int i = 1; i <= 4; ++i)
        cloneNodes.appendChild (node ("c" + juce::String (i), "container.chain", { node ("m" + juce::String (i), "math.mul") }), nullptr);

    clones.appendChild (cloneNodes, nullptr);
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), node ("cable", "control.clone_cable"), clones }));
    net["clone"]->getParameterFromName ("NumClones")->setValueSync (4.0);
    net.prepare (44100.0, 512, 2);
    net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("cable", "Value"), nullptr);
    net["cable"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("m1", "Value"), nullptr);
    ASSERT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);

    const auto cloneValue = [&] (int i)
    {
        return net["m" + juce::String (i + 1)]->getParameterFromName ("Value")->getDynamicParameter()->getDisplayValue();
    };

    net.as<ProbeSender> ("src")->armed = 1.0;
    juce::AudioBuffer<float> buffer (2, 512);
    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 0.5f, [] (int) {}, [] (int) {});

    // "Spread" over four clones at value 1.
    EXPECT_NEAR (cloneValue (0), 0.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (1), 1.0 / 3.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (2), 2.0 / 3.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (3), 1.0, 1.0e-9);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the cloned cable's blocks";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the cloned cable's blocks";
}

// The block containers' preset (tools/data/test-network-blocks.json:
// fix32_block > repitch > oscillator, built by a scripted master effect)
// played with overlapping notes in blocks of many sizes; then a network in
// which a connection bypasses a fix32_block (the second clone of a clone
// container whose count it lowers) and switches a dynamic_blocksize to
// single samples, from within a block: the blocks keep running by what the children were
// prepared for, without a heap or a blocking lock call, and the message
// thread prepares the children again later.
TEST (RealTimeSafetyThreads, TheBlockContainersAndABypassFromTheAudioThreadNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-network-blocks.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.4f);

    using namespace nodalis;
    using namespace nodalis::test;

    // A clone container in serial mode bypasses the clones above its count:
    // a count sent from inside a block bypasses them on the audio thread.
    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);
    cloneNodes.appendChild (node ("fix1", "container.fix32_block", { scaleNode ("s1", 0.5) }), nullptr);
    cloneNodes.appendChild (node ("fix", "container.fix32_block", { scaleNode ("s2", 0.5) }), nullptr);
    clones.appendChild (cloneNodes, nullptr);

    ContainerNetwork net (node ("root", "container.chain",
                                { node ("src", "probe.sender"), clones,
                                  node ("dyn", "container.dynamic_blocksize", { scaleNode ("s3", 1.0) }) }));
    net["clone"]->getParameterFromName ("SplitSignal")->setValueSync (0.0);
    net["clone"]->getParameterFromName ("NumClones")->setValueSync (2.0);
    net.prepare (44100.0, 512, 2);
    ASSERT_FALSE (net->getErrorList().hasErrors());

    auto targets = net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    targets.appendChild (connectionTree ("clone", "NumClones"), nullptr);
    targets.appendChild (connectionTree ("dyn", "BlockSize"), nullptr);

    auto& fix = net.container<BlockSizeContainer> ("fix");
    auto& dyn = net.container<DynamicBlockSizeNode> ("dyn");
    net.as<CloneNode> ("clone")->setNumClones (2.0);
    dyn.setBlockSize (4.0);
    ASSERT_FALSE (fix.isBypassed());

    // Sent as 0 from inside the first block: one clone (the second one
    // bypassed), single samples.
    net.as<ProbeSender> ("src")->armed = 0.0;
    juce::AudioBuffer<float> buffer (2, 512);
    float first = 0.0f, second = 0.0f;

    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 1.0f, [] (int) {},
                                                            [&] (int round) { (round == 0 ? first : second) = buffer.getSample (1, 511); });

    EXPECT_FLOAT_EQ (first, 0.5f);
    EXPECT_FLOAT_EQ (second, 0.5f);
    EXPECT_TRUE (fix.isBypassed());
    EXPECT_TRUE (fix.isPreparationPending());
    EXPECT_EQ (dyn.getChosenBlockSize(), 1);
    EXPECT_EQ (dyn.getAppliedBlockSize(), 64) << "applied by the message thread, not the audio thread";

    EXPECT_TRUE (test::pumpUntil ([&] { return ! fix.isPreparationPending() && dyn.getAppliedBlockSize() == 1; }, 10000))
        << "the message thread prepared the children again";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the blocks that bypassed the containers";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the blocks that bypassed the containers";
}

// The oversampling preset (tools/data/test-network-oversample.json: chain >
// oversample4x > oscillator, built by a scripted master effect) with an
// "oversample" container beside the oscillator's, played in blocks of many
// sizes on a rendering thread while this (the message) thread changes its
// "Oversampling" and bypass again and again: each change prepares the
// container inside the write side of the network's processing lock, which
// the blocks only try, so the rendering thread neither allocates nor waits.
TEST (RealTimeSafetyThreads, TheOversamplingPresetPlaysWithoutHeapOrWaitWhileTheFactorChanges)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-oversample.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    std::function<bool (juce::ValueTree)> addVariableContainer = [&] (juce::ValueTree t)
    {
        if (t["ID"].toString() == "Script FX")
        {
            const auto script = t["Script"].toString();
            const auto edited = script.replace ("dsp.setParameterDataFromJSON",
                                                "const var vo = dsp.createAndAdd(\"container.oversample\", \"vo\", \"dsp\");\n"
                                                "dsp.createAndAdd(\"math.mul\", \"unity\", vo);\n"
                                                "dsp.setParameterDataFromJSON");
            t.setProperty ("Script", edited, nullptr);
            return edited != script;
        }

        for (auto child : t)
            if (addVariableContainer (child))
                return true;

        return false;
    };

    ASSERT_TRUE (addVariableContainer (preset));
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr) << fx->getLastResult().getErrorMessage();
    auto* vo = dynamic_cast<nodalis::OversampleNode<-1>*> (network->getNodeForId ("vo"));
    ASSERT_NE (vo, nullptr);
    auto* oversampling = vo->getParameterFromName ("Oversampling");
    ASSERT_NE (oversampling, nullptr);
    ASSERT_FALSE (network->getErrorList().hasErrors());

    auto blocks = hostBlocksOfManySizes (200, addOverlappingNotes);
    std::atomic<bool> done { false };
    CountedPlay played;

    std::thread host ([&]
    {
        played = playCounted (*processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (1)); },
                              [] (size_t) {});
        done = true;
    });

    const test::Deadline deadline (60000);
    int changes = 0;

    while (! done.load() && ! deadline.hasPassed())
    {
        if (changes % 7 == 6)
            vo->setBypassed (! vo->isBypassed());
        else
            oversampling->setValueSync ((double) (changes % 5));

        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    host.join();
    ASSERT_TRUE (done.load()) << "every block was played";
    EXPECT_GT (changes, 10);
    EXPECT_GT (played.peak, 0.4f);
    EXPECT_FALSE (vo->isPreparationPending());
    EXPECT_FALSE (network->getErrorList().hasErrors());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// Restores one MIDI assignment of controller 64 with the properties and
// returns a buffer (with room for more) that moves the controller to 127.
static juce::MidiBuffer mapController64 (MainController& mc, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree assignment ("Controller");
    assignment.setProperty ("Controller", 64, nullptr);

    for (const auto& p : properties)
        assignment.setProperty (p.first, p.second, nullptr);

    juce::ValueTree midiState ("MidiAutomation");
    midiState.appendChild (assignment, nullptr);
    mc.getMidiControlAutomationHandler().restoreFromValueTree (midiState);

    juce::MidiBuffer midi;
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    return midi;
}

// Custom automation slots set on an audio thread, by a host parameter, a
// MIDI controller and a slot call of their own: the module attributes, the
// cable and the meta slot take the values there, the host's report waits
// for the updater, and nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, CustomAutomationOnAnAudioThreadNeitherAllocatesNorWaits)
{
    test::AutomationFixture f;
    auto slots = f.makeSlots (R"([{"ID": "Base", "connections": [{"processorId": "Sine", "parameterId": "Pan"}]},
                                  {"ID": "Level", "min": 0, "max": 100, "stepSize": 1,
                                   "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"},
                                                   {"automationId": "Base"}]}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (slots));

    PooledUIUpdater updater;
    test::StubAudioProcessor plugin;
    auto* parameter = new CustomAutomationParameter (slots[1].get(), &updater);
    plugin.addParameter (parameter);

    auto midi = mapController64 (f.mc, { { "Processor", "Sine" }, { "MacroIndex", -1 }, { "Start", 0.0 }, { "End", 100.0 },
                                         { "Interval", 1.0 }, { "Attribute", "Level" } });

    auto cable = f.cable ("C");
    std::atomic<int> heap { 0 }, locks { 0 };
    std::atomic<float> afterHost { 0.0f }, afterMidi { 0.0f };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            parameter->setValue (0.25f);
            afterHost = f.sine->getAttribute (test::AutomatedModule::Gain);
            f.mc.getMidiControlAutomationHandler().applyToMidiBuffer (midi);
            afterMidi = f.sine->getAttribute (test::AutomatedModule::Gain);
            f.presets().callCustomAutomation (1, 40.0f, dispatch::sendNotificationSync);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    audio.join();

    EXPECT_EQ (afterHost.load(), 25.0f);
    EXPECT_EQ (afterMidi.load(), 100.0f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Gain), 40.0f);
    EXPECT_EQ (cable->getValue(), 1.0);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Pan), 1.0f);
    EXPECT_TRUE (parameter->hasPendingValue()) << "the slot call's report to the host";

    updater.timerCallback();
    EXPECT_FALSE (parameter->hasPendingValue());
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.4f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the slots on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the slots on the audio thread";
}

// A macro slot moved on an audio thread, by a MIDI-learned macro and by a
// call of its own (as a cable's macro target makes it): its read-only and
// writable attribute entries and its custom-automation entry take the
// values there, and nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, MacroSlotsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::AutomationFixture f;
    ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (R"([{"ID": "Base"},
        {"ID": "Level", "min": 0, "max": 100, "connections": [{"processorId": "Sine", "parameterId": "Pan"}]}])")));

    auto& slot = *f.mc.getMacroChain()->getMacroControlData (0);
    slot.addParameter (f.sine, test::AutomatedModule::Gain, "Gain", { 0.0, 1.0 }, true, {}, false, dispatch::dontSendNotification);
    slot.addParameter (f.sine, test::AutomatedModule::Pan, "Pan", { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);
    slot.addParameter (f.sine, 1, "Level", { 0.0, 100.0 }, false, {}, true, dispatch::dontSendNotification);

    auto midi = mapController64 (f.mc, { { "Processor", "Sine" }, { "MacroIndex", 0 }, { "Start", 0.0 }, { "End", 1.0 }, { "Attribute", 0 } });

    std::atomic<int> heap { 0 }, locks { 0 };
    std::atomic<float> gainAfterMidi { -1.0f };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            f.mc.getMidiControlAutomationHandler().applyToMidiBuffer (midi);
            gainAfterMidi = f.sine->getAttribute (test::AutomatedModule::Gain);
            slot.setValue (31.75f);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    audio.join();

    EXPECT_EQ (gainAfterMidi.load(), 1.0f);
    EXPECT_EQ (slot.getCurrentValue(), 31.75f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Gain), 0.25f);
    EXPECT_EQ (f.presets().findCustomAutomation (1)->getLastValue(), 25.0f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Pan), 25.0f) << "the slot's connection after the writable entry";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the macro slot on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the macro slot on the audio thread";
}

// The clock presets (tools/data/test-network-clock.json: a tempo_sync
// driving an oscillator's frequency; test-network-ramp.json: a clock_ramp
// added to the signal) under a scripted master effect, played in blocks of
// many sizes by a host whose transport starts, changes its tempo from 120
// to 90 beats per minute (as the second MIDI file's tempo event does),
// stops and starts again: the tempo syncer's callbacks reach the nodes on
// the rendering thread, inside the counted blocks.
TEST (RealTimeSafetyThreads, TheClockPresetsNeitherAllocateNorWaitWhileTheHostsTempoAndTransportChange)
{
    for (const auto* name : { "test-network-clock.json", "test-network-ramp.json" })
    {
        SCOPED_TRACE (name);
        auto processor = processorWithDataPreset (name);
        test::TestPlayHead playHead;
        playHead.playing = false;
        processor->setPlayHead (&playHead);

        auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
        ASSERT_NE (fx, nullptr);
        ASSERT_NE (fx->getActiveNetwork(), nullptr);
        ASSERT_EQ (fx->getActiveNetwork()->getTempoSyncer().getNumItems(), 1) << "the clock node registered";

        auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

        const auto played = playCounted (*processor, blocks, [&] (size_t i)
        {
            playHead.playing = (i >= 10 && i < 70) || i >= 90;
            playHead.bpm = i < 40 ? 120.0 : 90.0;
            playHead.position += i > 0 ? blocks[i - 1]->audio.getNumSamples() : 0;
        },
        [] (size_t) {});

        EXPECT_GT (played.peak, 0.05f);
        EXPECT_EQ (fx->getActiveNetwork()->getTempoSyncer().getTempo(), 90.0);
        EXPECT_TRUE (fx->getActiveNetwork()->getTempoSyncer().isPlaying());

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

// Notes 60 and 69 in turn over 120 host blocks of many sizes: the preset
// sounds, and (where the hooks count) without a heap call or a blocking wait.
void expectAlternatingNotesPlayWithoutHeapOrWaits (FrontendProcessor& processor)
{
    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 20 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, i % 40 == 0 ? 60 : 69);

        if (i % 20 == 12)
            b.noteOff (0, i % 40 == 12 ? 60 : 69);
    });

    const auto played = playCounted (processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The slider-pack script preset (tools/data/test-script-sliderpack.json: the
// test sine with an array modulator in its gain chain, whose pack a script
// processor's onInit set through a script reference) played note by note:
// the modulator reads the pack on the audio thread and posts its displayed
// index without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheSliderPackScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-sliderpack.json");
    auto* levels = dynamic_cast<ArrayModulator*> (Processor::findProcessorWithId (processor->getRootChain(), "Levels"));
    ASSERT_NE (levels, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return levels->getAttribute (69) == 0.5f; }, 10000)) << "the script never set slider 69";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The modulator script preset (tools/data/test-script-modulator.json: the
// test sine with a constant modulator in its pitch chain whose intensity a
// script processor's onInit set through a Modulator reference) played note
// by note: the pitch chain renders the intensity the script set without a
// heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheModulatorScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-modulator.json");
    auto* up = dynamic_cast<Modulation*> (Processor::findProcessorWithId (processor->getRootChain(), "Pitch Up"));
    ASSERT_NE (up, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (up->getIntensity() - 7.0f / 12.0f) < 1e-6f; }, 10000))
        << "the script never set the intensity";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The effects script preset (tools/data/test-script-effects.json: the test
// sine with an effect slot whose effect a script processor's onInit loaded
// and set through an Effect reference, and whose gain it set through a
// ChildSynth reference) played note by note: the slot renders the effect the
// script chose without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheEffectsScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-effects.json");
    auto* slot = dynamic_cast<HotswappableProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Slot"));
    ASSERT_NE (slot, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return slot->getCurrentEffectId() == "SimpleGain"; }, 10000))
        << "the script never loaded the effect";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The complex-data interface preset (tools/data/test-interface-complex.json:
// the sine with a velocity modulator whose table an interface table shows,
// and an interface slider pack) played note by note at changing velocities:
// the modulator reads the table on the audio thread without a heap call or a
// blocking wait.
TEST (RealTimeSafetyThreads, TheComplexDataInterfacePresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-interface-complex.json");
    ASSERT_NE (Processor::findProcessorWithId (processor->getRootChain(), "Velocity"), nullptr);

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 20 == 0)
            b.midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) (i % 40 == 0 ? 64 : 127)), b.audio.getNumSamples() / 4);

        if (i % 20 == 12)
            b.noteOff (0, 69);
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The script sine whose onInit makes the error handler "eh" and whose
// onNoteOn runs the given body, with 32 blocks of one note each.
// playWhile renders 20 rounds of them on another thread (an audio thread)
// under counting, while the message thread runs the step again and again
// (each time with its count) and its message loop; it answers the counts.
struct ErrorHandlerNotes
{
    ErrorHandlerNotes (const juce::String& registers, const juce::String& noteOnBody)
    {
        f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)
            ->setTextNow ("var eh = Engine.createErrorHandler();\n" + registers);
        f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn", noteOnBody);
        compiled = f.compile();

        if (compiled)
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            handle = f.script->getEngine()->getRootObject()->getProperty ("eh");
        }

        handler = dynamic_cast<ScriptingObjects::ScriptErrorHandler*> (handle.getObject());
        blocks.resize (32);

        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
            blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
        }
    }

    StreamingCounts playWhile (const std::function<void (int)>& step)
    {
        std::atomic<bool> done { false };
        StreamingCounts counts;

        std::thread driver ([&]
        {
            counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 20);
            done = true;
        });

        const auto deadline = juce::Time::getMillisecondCounter() + 120000;

        for (int i = 0; ! done.load() && juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            step (i);
            test::pumpFor (1);
        }

        EXPECT_TRUE (done.load()) << "the rendering rounds within two minutes";
        driver.join();
        return counts;
    }

    ScriptedSine f;
    bool compiled = false;
    juce::var handle;
    ScriptingObjects::ScriptErrorHandler* handler = nullptr;
    std::vector<VantorEventBuffer> blocks;
};

// A note callback reads the script error handler's level on the rendering
// thread while the message thread sends overlay states and delivers them to
// the handler: the level is an atomic mask, read with no heap call and no
// blocking wait.
TEST (RealTimeSafetyThreads, TheErrorHandlersLevelIsReadInANoteCallbackWhileOverlayStatesArrive)
{
    ErrorHandlerNotes n ("reg level = -2;\nreg reads = 0;\n", "\tlevel = eh.getCurrentErrorLevel();\n\treads = reads + 1;\n");
    ASSERT_TRUE (n.compiled);
    ASSERT_NE (n.handler, nullptr);
    auto& f = n.f;
    auto* handler = n.handler;

    // States 10, 11 and 13 in turn, each delivered on this thread.
    const int states[] = { OverlayMessageBroadcaster::SamplesNotFound, OverlayMessageBroadcaster::IllegalBufferSize,
                           OverlayMessageBroadcaster::CustomInformation };
    const auto counts = n.playWhile ([&] (int i) { f.mc.sendOverlayMessage (states[i % 3], "notice"); });

    EXPECT_TRUE (test::pumpUntil ([&] { return handler->getNumActiveErrors() > 0; })) << "a delivered overlay state";
    const auto level = (int) handler->getCurrentErrorLevel();
    EXPECT_TRUE (level == 10 || level == 11 || level == 13) << level;
    EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback reads the level";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback reads the level";
}

// A note callback sets the error handler's text of state 10 on the rendering
// thread while the message thread keeps giving that state texts of its own
// making, each the only owner of its characters: the text a note replaces
// is parked for the message thread, so the rendering thread neither
// allocates nor frees, and the note's text is the one shown afterwards.
TEST (RealTimeSafetyThreads, TheErrorHandlersTextIsSetInANoteCallbackWithoutFreeingTheReplacedOne)
{
    ErrorHandlerNotes n ("reg sets = 0;\n", "\teh.setCustomMessageToShow(10, \"From the note\");\n\tsets = sets + 1;\n");
    ASSERT_TRUE (n.compiled);
    ASSERT_NE (n.handler, nullptr);
    auto& f = n.f;
    auto* handler = n.handler;

    const auto counts = n.playWhile ([&] (int i)
    {
        handler->setCustomMessageToShow (OverlayMessageBroadcaster::SamplesNotFound, "Folder " + juce::String (i));
    });

    // After the message thread's last text a note's text stands and is
    // shown for the state (a note that found every parked place taken is
    // dropped: notes are played until the message thread has emptied them).
    f.mc.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    EXPECT_TRUE (test::pumpUntil ([&] { return handler->getCurrentErrorLevel() == 10; })) << "the delivered state 10";
    handler->setCustomMessageToShow (OverlayMessageBroadcaster::SamplesNotFound, "Folder " + juce::String (-1));
    EXPECT_EQ (handler->getErrorMessage(), "Folder -1");

    std::vector<VantorEventBuffer> last (1);
    last[0].addEvent (test::noteOnAt (60, 1000, 0));
    last[0].addEvent (test::noteOffAt (60, 1000, 256));
    test::ExecutorThread audio;

    EXPECT_TRUE (test::pumpUntil ([&]
    {
        audio.call ([&] { f.play (last, 1); });
        return handler->getErrorMessage() == "From the note";
    }, 20000)) << "a note's text shown for state 10: " << handler->getErrorMessage();
    EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback replaces the text";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback replaces the text";
}

// tools/data/test-midi-automation.json: the test sine with an interface
// script whose onInit maps controller 74 to the sine's gain through the
// script MIDI automation handler. Played with controller 74 moving in every
// block (a note held throughout): the mapping follows with no heap call and
// no blocking wait.
TEST (RealTimeSafetyThreads, TheScriptedMidiAutomationPresetFollowsItsControllerOffTheHeap)
{
    // The preset's interface script, compiled in the product's processor
    // beside the test tone (a processor made from the preset tree itself
    // leaves the scripted interface to the plug-in's own load).
    juce::var preset;
    ASSERT_TRUE (juce::JSON::parse (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-midi-automation.json").loadFileAsString(), preset).wasOk());
    const auto scriptText = preset["children"][1]["children"][0]["children"][1]["children"][0]["properties"]["Script"].toString();
    ASSERT_TRUE (scriptText.contains ("createMidiAutomationHandler"));

    auto processor = test::createProcessorWithoutInterface();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);
    auto& automation = processor->getMidiControlAutomationHandler();

    auto* root = processor->getRootChain();
    auto* interface = new JavascriptMidiProcessor (processor.get(), "Interface");
    interface->setOwnerSynth (root);
    root->getMidiProcessorChain()->getHandler()->add (interface, nullptr);
    interface->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (scriptText.upToFirstOccurrenceOf ("function onNoteOn", false, false));

    std::atomic<bool> compiled { false };
    interface->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.load(); }, 20000)) << "the compilation of the interface script";
    ASSERT_TRUE (test::pumpUntil ([&] { return automation.getNumMappings() == 1; }, 20000)) << "the script's mapping";

    auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);
    const auto gain = sine->getParameterIndexForIdentifier ("Gain");

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 1 + (i * 7) % 127), 0);

        if (i == 0)
            b.noteOn (0, 69);
    });

    // A first round outside the counting (first uses of the thread).
    const auto nothing = [] (size_t) {};
    playCounted (*processor, blocks, nothing, nothing);
    const auto counted = playCounted (*processor, blocks, nothing, nothing);

    EXPECT_GT (counted.peak, 0.01f);
    EXPECT_NEAR (sine->getAttribute (gain), (float) (1 + (119 * 7) % 127) / 127.0f, 1.0e-5f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counted.heap, 0) << "heap operations while the controller moves";
    EXPECT_EQ (counted.locks, 0) << "blocking lock calls while the controller moves";
}

// The test tone with its gain learnt on CC 7 and the MIDI learn list
// open: the message thread
// paints the list over and over while the mappings change under it (the
// range and the inversion edited in the list, a second mapping learnt and
// removed, each with its change message), and the audio thread plays the
// preset with CC 7 moving. The list paints from its copy of the rows: the
// audio thread makes no heap call and no blocking lock call.
TEST (RealTimeSafetyThreads, TheMidiLearnListPaintingWhileItsMappingsChangeKeepsTheAudioThreadFree)
{
    auto processor = test::createProcessorWithoutInterface();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);
    auto& automation = processor->getMidiControlAutomationHandler();
    auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);

    automation.beginLearning (sine, ModulatorSynth::Gain, { 0.0, 1.0 });
    automation.completeLearning (7);
    ASSERT_EQ (automation.getNumMappings(), 1);

    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "MidiLearnPanel"})"));
    tile.setSize (500, 300);
    auto* list = dynamic_cast<MidiLearnPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumRows(), 1);

    auto blocks = hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (i * 13) % 128), 0);

        if (i == 0)
            b.noteOn (0, 69);
    });

    // A first round outside the counting (first uses of the thread).
    playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});

    std::atomic<bool> done { false };
    CountedPlay played;
    std::thread player ([&]
    {
        played = playCounted (*processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (1)); },
                              [] (size_t) {});
        done = true;
    });

    juce::Image image (juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
    int paints = 0;
    const test::Deadline deadline (60000);

    while (! done && ! deadline.hasPassed())
    {
        switch (paints % 4)
        {
            case 0: list->setRowRange (0, juce::NormalisableRange<double> (0.1, 0.5 + 0.01 * (paints % 40))); break;
            case 1: list->setRowInverted (0, paints % 8 == 1); break;
            case 2: automation.beginLearning (sine, ModulatorSynth::Balance, { -1.0, 1.0 }); automation.completeLearning (10); break;
            default: automation.removeMapping (sine, ModulatorSynth::Balance, juce::sendNotification); break;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        juce::Graphics g (image);
        tile.paintEntireComponent (g, false);
        ++paints;
    }

    player.join();
    EXPECT_TRUE (done.load()) << "the rendering ended within 60 s";
    EXPECT_GT (paints, 0);
    EXPECT_GT (played.peak, 0.01f) << "the note sounds";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the list paints";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the list paints";
}

// tools/data/test-fixobj-notes.json (with the engine's sine and envelope):
// its script keeps the held notes in a stack of fixed-layout {note, id}
// records compared by note. Played in blocks of many sizes: each onNoteOn
// inserts (a key struck again while it sounds looks its record up, ends
// that note and sets the record), each onNoteOff looks its key up, ends the
// note and removes the record. A first round outside the counting, then a
// counted one: no heap call, no blocking lock, and every record is gone at
// the end.
TEST (RealTimeSafetyThreads, AFixedLayoutNoteTableNeitherAllocatesNorWaits)
{
    auto processor = processorWithEngineTypes ("test-fixobj-notes.json");
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Notes"));
    ASSERT_NE (script, nullptr);

    // The stack's count, asked of the script (-1 without one).
    const auto storedNotes = [&]
    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();

        try
        {
            return engine != nullptr ? (int) engine->evaluate ("notes.size()") : -1;
        }
        catch (const juce::String&)
        {
            return -1;
        }
    };

    ASSERT_EQ (storedNotes(), 0) << "the script's stack";

    // Fresh blocks for each round: a block's MIDI is used up when played.
    const auto makeBlocks = [] { return hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        const auto key = 48 + (i / 10) % 12;

        if (i % 10 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, key);

        if (i % 10 == 2)
            b.noteOn (0, key + 4);

        // The first key again while it sounds.
        if (i % 10 == 4)
            b.noteOn (b.audio.getNumSamples() / 2, key);

        if (i % 10 == 7)
        {
            b.noteOff (0, key);
            b.noteOff (b.audio.getNumSamples() / 3, key + 4);
        }
    }); };

    const auto nothing = [] (size_t) {};
    auto warmUp = makeBlocks();
    playCounted (*processor, warmUp, nothing, nothing);
    auto blocks = makeBlocks();
    const auto counted = playCounted (*processor, blocks, nothing, nothing);

    EXPECT_GT (counted.peak, 0.01f);
    EXPECT_EQ (storedNotes(), 0) << "records left in the stack";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counted.heap, 0) << "heap operations while the note table changes";
    EXPECT_EQ (counted.locks, 0) << "blocking lock calls while the note table changes";
}

} // namespace
} // namespace vantor

// The routing nodes render blocks (and, in a network of block size 1,
// frames), and set local and global cable values on the rendering thread,
// without the heap or a blocking lock.
TEST (RealTimeSafety, RoutingNodesRenderWithoutHeapOrLocks)
{
    using namespace nodalis;
    using namespace nodalis::test;

    vantor::test::TestMainController mc;
    auto nodes = [] (bool withGlobalNodes)
    {
        std::vector<juce::ValueTree> list { routingNode ("m", "matrix"), routingNode ("enc", "ms_encode"),
                                            routingNode ("dec", "ms_decode"), routingNode ("sel", "selector"),
                                            routingNode ("tx", "send", { { "Connection", "rx" } }), routingNode ("rx", "receive"),
                                            routingNode ("lc", "local_cable", { { "LocalId", "w" } }),
                                            routingNode ("lc2", "local_cable", { { "LocalId", "w" } }) };

        if (withGlobalNodes)
            for (auto t : { routingNode ("gs", "global_send", { { "Connection", "bus" } }),
                            routingNode ("gr", "global_receive", { { "Connection", "bus" } }),
                            routingNode ("gc", "global_cable", { { "Connection", "c" } }),
                            routingNode ("gc2", "global_cable", { { "Connection", "c" } }) })
                list.push_back (t);

        return list;
    };

    RoutingNetwork blocks (nodes (true), { false, 2, 44100.0, 64, &mc });
    RoutingNetwork frames (nodes (false), { false, 2, 44100.0, 1, &mc, "frames" });

    for (auto* net : { &blocks, &frames })
    {
        (*net)->runDeferredInitFunctions();
        net->setValue ("rx", "Feedback", 0.5);
        net->setValue ("sel", "ChannelIndex", 1);
        net->object<routing::dynamic_matrix> ("m").getMatrix().setDisplayedChannels ({ 0, 1 }, true);
        ASSERT_FALSE ((*net)->getErrorList().hasErrors()) << (*net)->getId();
    }

    auto* localValue = blocks["lc"]->getParameterFromIndex (0);
    auto* globalValue = blocks["gc"]->getParameterFromIndex (0);
    juce::AudioBuffer<float> buffer (2, 64), frame (2, 1);
    const auto heap = vantor::test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        vantor::test::ScopedCounting counting;

        for (int i = 0; i < 64; ++i)
        {
            buffer.clear();
            buffer.setSample (0, i, 0.5f);
            blocks.process (buffer);
            localValue->setValueAsync ((double) i / 64.0);
            globalValue->setValueAsync ((double) i / 64.0);

            frame.setSample (0, 0, 0.25f);
            frame.setSample (1, 0, -0.25f);
            frames.process (frame);
        }
    }

    EXPECT_EQ (blocks["lc2"]->getParameterFromIndex (0)->getValue(), 63.0 / 64.0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (vantor::test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0);
}

namespace vantor
{

namespace
{

// A sine generator whose MIDI chain holds a MIDI player, prepared for
// blocks of 512 samples at 44.1 kHz.
struct SineWithPlayer
{
    SineWithPlayer()
    {
        auto& sine = mc.addSine ("Sine");
        player = new MidiPlayer (&mc, "Player");
        player->setOwnerSynth (&sine);
        sine.getMidiProcessorChain()->getHandler()->add (player, nullptr);
    }

    void start()
    {
        test::startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);
    }

    test::RootTestController mc;
    MidiPlayer* player = nullptr;
};

vantor::VantorMidiSequence::Ptr loopSequence (double numBars)
{
    vantor::VantorMidiSequence::Ptr s (new vantor::VantorMidiSequence());
    auto track = std::make_unique<juce::MidiMessageSequence>();

    for (int q = 0; q < (int) (numBars * 4.0); ++q)
    {
        track->addEvent (juce::MidiMessage::noteOn (1, 60 + q % 4, (std::uint8_t) 100), q * 960.0);
        track->addEvent (juce::MidiMessage::noteOff (1, 60 + q % 4), q * 960.0 + 700.0);
        track->addEvent (juce::MidiMessage::controllerEvent (1, 64, q % 2 == 0 ? 127 : 0), q * 960.0 + 10.0);
    }

    track->updateMatchedPairs();
    s->createEmptyTrack();
    s->swapCurrentSequence (std::move (track));
    s->getTimeSignaturePtr()->numBars = numBars;
    return s;
}

} // namespace

// A player that plays and overdubs a looping sequence at speed 1.5: the
// blocks neither allocate nor wait (the merges run between them, as the
// message thread's timer makes them).
TEST (RealTimeSafety, AMidiPlayerPlayingAndOverdubbingALoopNeitherAllocatesNorWaits)
{
    using Type = VantorEvent::Type;

    SineWithPlayer rig;
    auto& mc = rig.mc;
    auto* player = rig.player;
    mc.getKillStateHandler().registerAudioThread();
    rig.start();

    player->addSequence (loopSequence (1.0));
    player->setAttribute (MidiPlayer::PlaybackSpeed, 1.5f, dispatch::dontSendNotification);
    player->play (0);
    player->record (0);

    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;
    float peak = 0.0f;

    const auto play = [&] (int k)
    {
        events.clear();
        auto on = VantorEvent (Type::NoteOn, (std::uint8_t) (70 + k % 8), 90, 1);
        on.setEventId ((std::uint16_t) (1000 + k));
        auto off = VantorEvent (Type::NoteOff, (std::uint8_t) (70 + (k + 7) % 8), 0, 1);
        off.setEventId ((std::uint16_t) (1000 + k - 1));
        off.setTimestamp (100);
        events.addEvent (on);
        events.addEvent (off);
        events.addEvent (VantorEvent (Type::Controller, 1, (std::uint8_t) (k % 128), 1));
        out.clear();
        mc.getRoot().renderNextBlockWithModulators (out, events);
    };

    for (int k = 0; k < 4; ++k)
        play (k);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    const auto waits = spinLockWaits.load();

    for (int k = 4; k < 204; ++k)
    {
        {
            ScopedCounting counting;
            play (k);
        }

        peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));

        if (k % 10 == 0)
            player->flushOverdub (-1.0);
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Record);
    EXPECT_GT (player->getCurrentSequence()->getNumEvents(), 12) << "the overdubbed notes joined the track";
    EXPECT_EQ (spinLockWaits.load() - waits, 0) << "spin lock waits while the player plays and records";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the player plays and records";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the player plays and records";
}

// Learned controllers set the player's attributes inside the block: while
// an edit on another thread holds the sequence, none of them waits for it.
TEST (RealTimeSafetyThreads, LearnedPlayerAttributesNeverWaitForAnEdit)
{
    SineWithPlayer rig;
    rig.start();
    auto s = loopSequence (1.0);
    rig.player->addSequence (s);

    std::atomic<bool> held { false }, release { false }, set { false };
    int waits = -1;

    std::thread editor ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (s->getLock());
        held = true;
        test::waitFor ([&] { return release.load(); }, 10000);
    });

    ASSERT_TRUE (test::waitFor ([&] { return held.load(); }, 5000)) << "the editor holding the sequence";

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        const auto before = spinLockWaits.load();

        {
            ScopedCounting counting;

            for (const auto& [attribute, value] : { std::pair { (int) MidiPlayer::CurrentPosition, 0.5f },
                                                    std::pair { (int) MidiPlayer::CurrentTrack, 1.0f },
                                                    std::pair { (int) MidiPlayer::LoopStart, 0.25f },
                                                    std::pair { (int) MidiPlayer::LoopEnd, 0.75f },
                                                    std::pair { (int) MidiPlayer::CurrentSequence, 1.0f } })
                rig.player->setAttribute (attribute, value, dispatch::dontSendNotification);
        }

        waits = spinLockWaits.load() - before;
        set = true;
        rig.mc.getKillStateHandler().unregisterAudioThread();
    });

    // A setter that waits for the editor returns only once it lets go.
    const auto setInTime = test::waitFor ([&] { return set.load(); }, 2000);
    release = true;
    audio.join();
    editor.join();

    EXPECT_TRUE (setInTime) << "the attributes set while the edit held the sequence";
    EXPECT_EQ (waits, 0) << "spin lock waits of the audio thread's attribute changes";
    EXPECT_EQ (rig.player->getAttribute (MidiPlayer::CurrentSequence), 1.0f);
}

// The audio thread records 200 notes into a long sequence while another
// thread merges every 30 ms, as the message thread's overdub timer does:
// every note reaches the track, and no audio-thread call waits.
TEST (MidiPlayerRecordingThreads, TwoHundredNotesReachTheTrackWhileMergesRun)
{
    using Type = VantorEvent::Type;

    SineWithPlayer rig;
    auto& mc = rig.mc;
    auto* player = rig.player;
    rig.start();

    vantor::VantorMidiSequence::Ptr s (new vantor::VantorMidiSequence());
    s->createEmptyTrack();
    s->getTimeSignaturePtr()->numBars = 100.0;
    player->addSequence (s);
    player->record (0);

    constexpr int numNotes = 200;
    std::atomic<bool> done { false };
    std::atomic<int> merges { 0 };
    long long waits = 0;

    std::thread render ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;
        const auto waitsBefore = spinLockWaits.load();

        for (int k = 0; k < 2 * numNotes; ++k)
        {
            events.clear();
            const auto id = (std::uint16_t) (1 + k / 2);
            auto e = VantorEvent (k % 2 == 0 ? Type::NoteOn : Type::NoteOff, (std::uint8_t) (40 + (k / 2) % 40), k % 2 == 0 ? 100 : 0, 1);
            e.setEventId (id);
            e.setTimestamp (k % 2 == 0 ? 0 : 256);
            events.addEvent (e);
            out.clear();

            {
                ScopedCounting counting;
                mc.getRoot().renderNextBlockWithModulators (out, events);
            }

            // Some merges run while the notes come in.
            if (k % 50 == 0)
            {
                const auto m = merges.load();
                EXPECT_TRUE (test::waitFor ([&] { return merges.load() > m; }, 2000)) << "a merge within 2 s";
            }
        }

        waits = (long long) (spinLockWaits.load() - waitsBefore);
        done = true;
    });

    while (! done.load())
    {
        player->flushOverdub (-1.0);
        ++merges;
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }

    render.join();
    player->flushOverdub (-1.0);

    int numRecorded = 0;

    for (const auto& e : s->getEventList (44100.0, 120.0, vantor::VantorMidiSequence::Ticks))
        numRecorded += e.getType() == Type::NoteOn ? 1 : 0;

    EXPECT_EQ (numRecorded, numNotes) << "recorded notes in the track";
    EXPECT_EQ (player->getNumPendingNotes(), 0);
    EXPECT_GT (merges.load(), 1);
    EXPECT_EQ (waits, 0) << "spin lock waits on the audio thread while merges ran";
}

// The interface script's custom automation (tools/data/test-custom-automation.json:
// the slot "Level" on the test sine's gain, a synchronous script callback
// attached to it): the host automates "Level" before every block while a
// note plays. No heap call and no blocking lock on the audio thread; the
// script callback hears the last value later, on the script thread.
TEST (RealTimeSafetyThreads, ScriptedCustomAutomationFromTheHostStaysOffTheHeap)
{
    auto processor = processorWithDataPreset ("test-custom-automation.json");
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    ASSERT_GT (processor->getParameters().size(), 0);
    auto* level = processor->getParameters()[0];
    ASSERT_EQ (level->getName (64), "Level");
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    const auto global = [&] (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return front->getEngine()->getRootObject()->getProperty (name);
    };

    HostBlock first (512, 0.0f);
    first.midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    HostBlock block (512, 0.0f);
    std::atomic<int> heap { 0 }, locks { 0 };

    std::thread host ([&]
    {
        processor->processBlock (first.audio, first.midi);

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int i = 0; i < 16; ++i)
            {
                level->setValue ((float) (i + 1) / 16.0f * 0.5f);
                processor->processBlock (block.audio, block.midi);
            }
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    host.join();
    EXPECT_FLOAT_EQ (level->getValue(), 0.5f);

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs ((double) global ("lastLevel") - 0.5) < 1.0e-6; }))
        << "the attached callback: " << global ("levelCalls").toString() << " calls, the last with " << global ("lastLevel").toString();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the automated blocks";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the automated blocks";
}

} // namespace vantor

namespace vantor
{
namespace
{

// The host parameter of that name, or null.
juce::AudioProcessorParameter* hostParameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (16) == name)
            return p;

    return nullptr;
}

// The knob preset whose interface copies K into K2 through a broadcaster
// (tools/data/test-broadcaster-knob.json), without an editor: the host's
// automation of K on the audio thread and the blocks around it allocate
// nothing and wait for nothing there; K2 follows, and the host hears of it,
// once the message and script threads delivered.
TEST (RealTimeSafetyThreads, TheBroadcasterKnobPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-broadcaster-knob.json");
    auto* k = hostParameterNamed (*processor, "K");
    auto* k2 = hostParameterNamed (*processor, "K2");

    ASSERT_TRUE (k != nullptr && k2 != nullptr) << "the preset's two published knobs";
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    // What the host hears of K2.
    struct HostSide : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { told.store (v); }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<float> told { -1.0f };
    } hostSide;

    k2->addListener (&hostSide);

    auto blocks = hostBlocksOfManySizes (24, [] (int, HostBlock&) {});
    const auto play = playCounted (*processor, blocks, [] (size_t) {}, [k] (size_t i)
    {
        // The host's automation, as JUCE's wrapper makes it.
        if (i == 4 && k->getValue() != 0.25f)
            k->setValue (0.25f);
    });

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (k2->getValue() - 0.25f) < 1.0e-6f; }, 5000))
        << "K2 never followed K: " << k2->getValue();

    // ... and the host heard of K2's new value.
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (hostSide.told.load() - 0.25f) < 1.0e-6f; }, 5000))
        << "the host heard " << hostSide.told.load();
    k2->removeListener (&hostSide);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (play.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (play.locks, 0) << "blocking lock calls on the rendering thread";
}

// The sine preset whose interface follows the sine's gain through a
// broadcaster on that module parameter (tools/data/test-broadcaster-module.json):
// the host's automation of K sets the gain on the audio thread, the dispatch
// system carries the change to the message thread and the broadcaster sets
// K2, with no heap call and no blocking wait on the audio thread.
TEST (RealTimeSafetyThreads, TheModuleParameterBroadcasterPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-broadcaster-module.json");
    auto* k = hostParameterNamed (*processor, "K");
    auto* k2 = hostParameterNamed (*processor, "K2");

    ASSERT_TRUE (k != nullptr && k2 != nullptr) << "the preset's two published knobs";

    auto blocks = hostBlocksOfManySizes (24, addOverlappingNotes);
    const auto play = playCounted (*processor, blocks, [] (size_t) {}, [k] (size_t i)
    {
        if (i == 4 && k->getValue() != 0.25f)
            k->setValue (0.25f);
    });

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (k2->getValue() - 0.25f) < 1.0e-6f; }, 5000))
        << "K2 never followed the sine's gain: " << k2->getValue();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (play.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (play.locks, 0) << "blocking lock calls on the rendering thread";
}

// A script's note callback sets a global cable on the rendering thread: the
// cable drives a macro slot, a module attribute with smoothing, an inline
// function called on the rendering thread and an asynchronous callback,
// which hears the value later on the script thread pool, with no heap call
// and no blocking wait while the blocks render.
TEST (RealTimeSafetyThreads, AGlobalCableSetInANoteCallbackDrivesItsTargetsOffTheHeap)
{
    test::ScriptHandlerInstance f ("var rm = Engine.getGlobalRoutingManager();\n"
                                   "var c = rm.getCable(\"a\");\n"
                                   "c.connectToMacroControl(0, true, false);\n"
                                   "c.connectToModuleParameter(\"Sine2\", \"Gain\", { \"SmoothingTime\": 30 });\n"
                                   "var heard = 0;\n"
                                   "c.registerCallback(function(v) { heard = v; }, AsyncNotification);\n"
                                   "var lastSync = 0.0;\n"
                                   "inline function onSync(v) { lastSync = v; }\n"
                                   "c.registerCallback(onSync, SyncNotification);\n",
                                   "function onNoteOn()\n{\n\tc.setValue(Message.getVelocity() / 127);\n}\n");
    f.processor->prepareToPlay (44100.0, 512);
    test::pumpFor (100);

    auto blocks = hostBlocksOfManySizes (60, addOverlappingNotes);
    const auto played = playCounted (*f.processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    EXPECT_GT (f.processor->getRootChain()->getMacroControlData (0)->getCurrentValue(), 0.0f) << "the macro slot followed";
    EXPECT_GT (f.second->getAttribute (ModulatorSynth::Gain), 0.0f) << "the attribute followed";
    EXPECT_TRUE (f.waitFor ([&] { return (double) f.global ("heard") > 0.0; })) << "the callback's value";
    EXPECT_GT ((double) f.eval ("lastSync"), 0.0) << "the inline function's value";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the note callback sets the cable";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the note callback sets the cable";
}

// The modulation-matrix test preset: a MIDI controller modulator of a global
// modulator container scales the sine's gain through a parameter target.
// Controller changes in every block send the source's value down its cable
// to the target, which recomputes and sets the gain on the rendering thread
// without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, AModulationMatrixTargetFollowsItsSourceOffTheHeap)
{
    test::ScriptHandlerInstance f ("");
    auto& container = test::addGenerator<GlobalModulatorContainer> (*f.processor, "Global", 16);
    auto* chain = container.getGlobalModulatorChain();
    auto* factory = chain->getFactoryType();
    chain->getHandler()->add (factory->createProcessor (factory->getTypeIndex ("MidiController"), "CC1"), nullptr);

    f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var K = Content.addKnob(\"K\", 0, 0);\nK.set(\"stepSize\", 0);\nK.setValue(1.0);\n"
                      "const var mm = Engine.createModulationMatrix(\"Global\");\n"
                      "mm.addParameterTarget({\"ID\": \"Level\", \"Target\": \"Sine\", \"Component\": \"K\", "
                      "\"Parameter\": \"Gain\", \"Mode\": \"Scale\"});\n"
                      "mm.connect(\"CC1\", \"Level\", true);\n");
    std::optional<bool> compiled;
    f.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.has_value(); })) << "the compilation of the interface script";
    ASSERT_TRUE (*compiled);

    auto& processor = f.processor;
    processor->prepareToPlay (44100.0, 512);
    test::pumpFor (100);
    auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);

    auto blocks = hostBlocksOfManySizes (60, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i * 13) % 128), 0);

        if (i % 20 == 0)
            b.noteOn (0, 69);
    });

    // The last block leaves controller 1 at 64; the blocks after it let the
    // controller's smoothing settle.
    blocks.back()->midi.clear();
    blocks.back()->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);

    for (int i = 0; i < 60; ++i)
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);
    EXPECT_NEAR (sine->getAttribute (ModulatorSynth::Gain), 64.0f / 127.0f, 0.02f) << "the gain followed the controller";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the matrix follows its source";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the matrix follows its source";
}

// A MIDI callback's calls of a script FFT object: the plain setters store
// their values without allocating or waiting (no identifier made from a
// text, which takes JUCE's string pool lock), and the calls that would
// allocate are refused before they do anything.
TEST (RealTimeSafetyThreads, ScriptFFTCallsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var fft = Engine.createFFT();\nfunction f(b, o) {}\nfft.prepare(256, 1);");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto* fft = dynamic_cast<ScriptingObjects::ScriptFFT*> (module.global ("fft").getObject());
    ASSERT_NE (fft, nullptr);

    const juce::var function = module.global ("f");
    const juce::var input (new VariantBuffer (1024));
    juce::var processed (1);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        fft->setOverlap (0.5);
        fft->setEnableSpectrum2D (true);
        fft->prepare (512, 2);
        fft->setWindowType (ScriptingObjects::ScriptFFT::Hann);
        fft->setEnableInverseFFT (true);
        fft->setMagnitudeFunction (function, true);
        processed = fft->process (input);
    });

    audio.join();

    EXPECT_EQ (fft->getOverlap(), 0.5);
    EXPECT_EQ ((int) fft->getParameters()->get ("Oversampling"), 2);
    EXPECT_TRUE (fft->isSpectrum2DEnabled());
    EXPECT_EQ (fft->getFFTSize(), 256) << "prepare is refused on an audio thread";
    EXPECT_EQ (fft->getWindowType(), (int) ScriptingObjects::ScriptFFT::Rectangle);
    EXPECT_FALSE (fft->isInverseFFTEnabled());
    EXPECT_TRUE (processed.isUndefined());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the FFT object's calls";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the FFT object's calls";
}

// tools/data/test-interface-complex.json's velocity modulator with its
// table shown in a table editor: notes of many velocities move the table's
// display position from the rendering thread (the pending form), and the
// editor follows on the message thread, which runs meanwhile.
TEST (RealTimeSafetyThreads, ATableShownInAnEditorNeitherAllocatesNorWaitsWhileNotesMoveItsPosition)
{
    auto processor = processorWithDataPreset ("test-interface-complex.json");
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (Processor::findProcessorWithId (processor->getRootChain(), "Velocity"));
    ASSERT_NE (holder, nullptr);
    auto* table = holder->getTable (0);
    ASSERT_NE (table, nullptr);

    TableEditor editor (nullptr, table);
    editor.setSize (400, 200);

    auto blocks = hostBlocksOfManySizes (60, [] (int i, HostBlock& b)
    {
        if (i % 6 == 0)
            b.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i)), 0);

        if (i % 6 == 3)
            b.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (auto& b : blocks)
        {
            ScopedCounting counting;
            processor->processBlock (b->audio, b->midi);
        }

        done = true;
    });

    const auto finished = test::pumpUntil ([&] { return done.load(); }, 60000);
    host.join();
    ASSERT_TRUE (finished) << "the rendering thread";

    const auto heapCalls = test::getHeapOperationCount() - heap;
    const auto lockCalls = blockingLockCalls.load() - locks;

    const auto last = table->getUpdater().getLastDisplayIndex();
    EXPECT_NEAR (last, 74.0f / 127.0f, 1.0e-3f) << "the last note's velocity";
    EXPECT_TRUE (test::pumpUntil ([&] { return editor.getDisplayedIndex() == last; }, 10000)) << "the editor's ruler following";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (lockCalls, 0) << "blocking lock calls on the rendering thread";
}

// An audio-file slot shown in its display while a thread standing in for a
// player reads the slot under the read side of its lock and moves its
// sample index every block (the pending form): the display follows on the
// message thread, which runs and paints meanwhile.
TEST (RealTimeSafetyThreads, APlayerMovingTheIndexOfAShownAudioFileNeitherAllocatesNorWaits)
{
    PooledUIUpdater updater;
    MultiChannelAudioBuffer::Ptr slot = new MultiChannelAudioBuffer();
    slot->setGlobalUIUpdater (&updater);

    constexpr int length = 44100;
    juce::AudioSampleBuffer data (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto v = std::sin ((float) i * 0.05f) * 0.5f;
        data.setSample (0, i, v);
        data.setSample (1, i, -v);
    }

    slot->loadFromEmbeddedData (data, 44100.0);

    MultiChannelAudioBufferDisplay display;
    display.setComplexDataUIBase (slot.get());
    display.setSize (400, 100);
    ASSERT_EQ (display.getSampleArea (0)->getSampleRange(), juce::Range<int> (0, length));

    constexpr int numBlocks = 300, blockSize = 128;
    std::atomic<bool> done { false };
    std::atomic<float> sum { 0.0f };

    const auto playBlock = [&] (int block)
    {
        const SpinReadWriteLock::ScopedRead sl (slot->getDataLock());
        const auto& b = slot->getBuffer();
        const auto index = (block * blockSize) % length;
        sum.store (sum.load() + (b.getNumSamples() > index ? b.getSample (0, index) : 0.0f));
        slot->sendDisplayIndexMessage ((float) index);
    };

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread player ([&]
    {
        // The first entry asks once for the thread's id.
        playBlock (0);

        for (int block = 1; block < numBlocks; ++block)
        {
            {
                ScopedCounting counting;
                playBlock (block);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 400, 100, true);
    const test::Deadline deadline (60000);
    int paints = 0;

    while (! done && ! deadline.hasPassed())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        updater.timerCallback();
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        ++paints;
    }

    player.join();
    ASSERT_TRUE (done.load()) << "the player ended within 60 s";
    EXPECT_GT (paints, 0);

    // The last index reaches the display.
    const auto lastIndex = ((numBlocks - 1) * blockSize) % length;
    updater.timerCallback();
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        updater.timerCallback();
        return std::abs (display.getPlaybackPosition() - (double) lastIndex / (double) length) < 1.0e-6;
    }, 10000)) << "the display following the player's index";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations on the player's thread";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls on the player's thread";
}

// tools/data/test-script-sliderpack.json's array modulator "Levels" with its
// slider pack shown in a slider-pack editor: a note in every block moves the
// pack's displayed index from the rendering thread (the pending form), and
// the editor follows and flashes the bar on the message thread, which runs
// meanwhile.
TEST (RealTimeSafetyThreads, ASliderPackShownInAnEditorNeitherAllocatesNorWaitsWhileNotesMoveItsIndex)
{
    auto processor = processorWithDataPreset ("test-script-sliderpack.json");
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (Processor::findProcessorWithId (processor->getRootChain(), "Levels"));
    ASSERT_NE (holder, nullptr);
    auto* pack = holder->getSliderPack (0);
    ASSERT_NE (pack, nullptr);

    SliderPack editor (pack);
    editor.setSize (512, 100);
    ASSERT_EQ (editor.getNumSliders(), pack->getNumSliders());

    auto blocks = hostBlocksOfManySizes (60, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), 0);
        b.midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 8);
    });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (auto& b : blocks)
        {
            ScopedCounting counting;
            processor->processBlock (b->audio, b->midi);
        }

        done = true;
    });

    const auto finished = test::pumpUntil ([&] { return done.load(); }, 60000);
    host.join();
    ASSERT_TRUE (finished) << "the rendering thread";

    const auto heapCalls = test::getHeapOperationCount() - heap;
    const auto lockCalls = blockingLockCalls.load() - locks;

    EXPECT_EQ (pack->getNextIndexToDisplay(), 99) << "the last note";
    EXPECT_TRUE (test::pumpUntil ([&] { return editor.getLastDisplayedIndex() == 99; }, 10000)) << "the editor following";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (lockCalls, 0) << "blocking lock calls on the rendering thread";
}

// A meter on the tone's routing matrix and a spectrum display on an analyser
// in the root chain, their panels ticking on the message thread while the
// blocks render: the block measures the displayed channels and fills the
// analyser's ring buffer without a heap call or a blocking lock.
TEST (RealTimeSafetyThreads, MeterAndSpectrumPanelsAddNothingToTheBlock)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto& tone = test::addTestTone (*processor);
    auto* analyser = new AnalyserEffect (processor.get(), "Analyser");
    processor->getRootChain()->getEffectChain()->getHandler()->add (analyser, nullptr);

    FloatingTile column (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "VerticalTile", "Content": [
        {"Type": "MatrixPeakMeter", "ProcessorId": "Sine", "UpDecayTime": 50, "DownDecayTime": 300},
        {"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2}]})"));
    column.setSize (300, 400);
    column.addToDesktop (0);
    column.setVisible (true);
    test::pumpFor (50);
    ASSERT_TRUE (analyser->getDisplayBuffer (0)->isActive()) << "the block writes into the ring buffer";
    ASSERT_TRUE (tone.getMatrix().isChannelDisplayed (0)) << "the meter is up";

    std::vector<std::unique_ptr<test::HostBlock>> blocks;

    for (int i = 0; i < 60; ++i)
    {
        auto b = std::make_unique<test::HostBlock> (512, 0.0f);

        if (i == 0)
            b->noteOn (0, 69);

        blocks.push_back (std::move (b));
    }

    std::atomic<int> nextBlock { -1 }, doneBlock { -1 };
    std::atomic<bool> finished { false };

    std::thread host ([&]
    {
        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            if (! test::waitFor ([&] { return nextBlock.load() >= i; }, 60000))
                return;

            {
                ScopedCounting counting;
                processor->processBlock (blocks[(size_t) i]->audio, blocks[(size_t) i]->midi);
            }

            doneBlock = i;
        }

        finished = true;
    });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        nextBlock = i;

        if (! test::pumpUntil ([&] { return doneBlock.load() >= i; }, 60000))
        {
            ADD_FAILURE() << "block " << i << " did not finish";
            nextBlock = INT_MAX;
            break;
        }
    }

    host.join();
    ASSERT_TRUE (finished.load());

    const auto heapInBlocks = test::getHeapOperationCount() - heap;
    const auto locksInBlocks = blockingLockCalls.load() - locks;

    // The tone played and the meter saw it.
    float peak = 0.0f;
    for (const auto& b : blocks)
        peak = juce::jmax (peak, b->audio.getMagnitude (0, b->audio.getNumSamples()));

    EXPECT_GT (peak, 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls on the rendering thread";
}

// The project network preset (tools/data/test-network-project.json: a
// stored network run as the node "project.half" of a scripted master
// effect's network), with the test bundle's project library, played with
// notes in blocks of many sizes.
TEST (RealTimeSafetyThreads, AStoredProjectNetworkInsideANetworkNeitherAllocatesNorWaits)
{
    test::installTestProjectLibrary();
    auto processor = processorWithEngineTypes ("test-network-project.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();
    ASSERT_NE (fx->getActiveNetwork()->getNodeForId ("half"), nullptr);

    auto blocks = hostBlocksOfManySizes (100, addOverlappingNotes);
    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    FrontendHostFactory::setHostFactory (nullptr);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the project network plays";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the project network plays";
}

} // namespace
} // namespace vantor
