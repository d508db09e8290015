// The audio thread never allocates and never waits for a lock: a host
// thread renders blocks of many sizes with MIDI through the real processor
// (a test tone playing), also while the engine is held, while another
// thread holds the audio lock and after a host bypass (notes, controllers,
// the pitch wheel and the pedals in its MIDI), and every heap operation and
// every blocking lock call or sleep it makes inside processBlock is counted.
//
// This executable replaces the C library's allocation functions (the shared
// heap counting, tests/support/HeapCounting.h), the blocking pthread calls
// and the sleeps with versions that count the calls of a thread while it has
// switched counting on, and forward to the C library. With a
// sanitizer (which brings its own versions) the rendering still runs, for
// the sanitizer's sake, but nothing is counted.

#include "frontend/KillStateHandler.h"
#include "frontend/MidiControllerAutomationHandler.h"
#include "ui/lookandfeel/TempoListener.h"
#include "tests/frontend/ProcessorTestSupport.h"
#include "tests/support/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <iterator>
#include <thread>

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

TEST (RealTimeSafety, ProcessBlockNeitherAllocatesNorWaits)
{
    auto processor = test::createProcessor();
    test::TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 512);

    test::addTestTone (*processor);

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

        nextBlock = i;
        const auto done = test::waitFor ([&] { return doneBlock.load() >= i; }, 60000);

        if (phase == locked)
            processor->getAudioLock().exit();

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

TEST (RealTimeSafety, LearningIntoARestoredTableDoesNotAllocate)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto& tone = test::addTestTone (*processor);

    // A first learn completes in an uncounted block (the rendering thread's
    // first change message sets up its place in the message queue). Then a
    // restore puts a new mapping table in place, and a second learn request,
    // completed inside a counted block, adds to that table.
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

} // namespace
} // namespace vantor
