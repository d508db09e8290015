// Real-time cases: the counting fixture itself and the plug-in processor's
// block: host blocks of many sizes, MIDI learn, channel changes, pooled
// messages, overlays, buffer previews, logging runs, texts from many
// threads, run-time preset loads and offline renders. Each renders on a
// thread that counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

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
    ASSERT_TRUE (spinLockProbeInstalled());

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
    EXPECT_GT (peakOf (blocks), 0.1f);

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

} // namespace
} // namespace vantor
