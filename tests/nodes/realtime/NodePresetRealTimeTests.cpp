// Real-time cases: the node presets: networks of every node family, some
// while another thread changes their values. Each renders on a thread that
// counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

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
        {
            EXPECT_TRUE (recorder->getState() == nodalis::core::recorder::Full || recorder->getRecordPosition() > 0)
                << "the blocks recorded nothing";
        }

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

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

} // namespace
} // namespace vantor
