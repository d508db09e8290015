// Real-time cases: modules and data shown in displays, panels and editors
// while the audio thread plays them. Each renders on a thread that counts
// its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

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

    bool finished = false;
    const auto played = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    ASSERT_TRUE (finished) << "the rendering thread";

    const auto last = table->getUpdater().getLastDisplayIndex();
    EXPECT_NEAR (last, 74.0f / 127.0f, 1.0e-3f) << "the last note's velocity";
    EXPECT_TRUE (test::pumpUntil ([&] { return editor.getDisplayedIndex() == last; }, 10000)) << "the editor's ruler following";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls on the rendering thread";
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

    bool finished = false;
    const auto played = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    ASSERT_TRUE (finished) << "the rendering thread";

    EXPECT_EQ (pack->getNextIndexToDisplay(), 99) << "the last note";
    EXPECT_TRUE (test::pumpUntil ([&] { return editor.getLastDisplayedIndex() == 99; }, 10000)) << "the editor following";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls on the rendering thread";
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
    EXPECT_GT (peakOf (blocks), 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls on the rendering thread";
}

} // namespace
} // namespace vantor
