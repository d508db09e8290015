// Real-time cases: generators, effects and their presets, the convolution,
// arpeggiator, hardcoded, wavetable, looper, synth-group and global-
// modulator presets, the first instrument, mix effects and the MPE
// modulator. Each renders on a thread that counts its heap calls, blocking
// waits and sleeps (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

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

// Adds the modulator to the modulator chain.
void addToChain (Processor* chain, Processor* modulator)
{
    dynamic_cast<ModulatorChain*> (chain)->getHandler()->add (modulator, nullptr);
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
    auto processor = processorWithDataPreset ("test-wave-filter-gain.json");

    auto* wave = dynamic_cast<WaveSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* effects = wave->getEffectChain()->getHandler();
    ASSERT_EQ (effects->getNumProcessors(), 2);
    auto* filter = dynamic_cast<PolyFilterEffect*> (effects->getProcessor (0));
    auto* gain = dynamic_cast<GainEffect*> (effects->getProcessor (1));
    ASSERT_NE (filter, nullptr);
    ASSERT_NE (gain, nullptr);

    auto* mc = processor.get();

    // The constant and the array give 0 in gain mode: at half intensity
    // they halve the level.
    auto* gainChain = wave->getGainChain();
    auto* constant = new ConstantModulator (mc, "Constant", 8, Modulation::GainMode);
    auto* array = new ArrayModulator (mc, "Array", 8, Modulation::GainMode);
    constant->setIntensity (0.5f);
    array->setIntensity (0.5f);
    addToChain (gainChain, constant);
    addToChain (gainChain, new VelocityModulator (mc, "Velocity", 8, Modulation::GainMode));
    addToChain (gainChain, new KeyModulator (mc, "Key", 8, Modulation::GainMode));
    addToChain (gainChain, new RandomModulator (mc, "Random", 8, Modulation::GainMode));
    addToChain (gainChain, array);
    addToChain (gainChain, new TableEnvelope (mc, "Table Envelope", 8, Modulation::GainMode));

    auto* vibrato = new LfoModulator (mc, "Vibrato", Modulation::PitchMode);
    vibrato->setIntensity (0.02f);
    addToChain (wave->getPitchChain(), vibrato);

    auto* delayLfo = new LfoModulator (mc, "Delay LFO", Modulation::GainMode);
    delayLfo->setIntensity (0.5f);
    addToChain (gain->getChildProcessor (GainEffect::DelayChain), delayLfo);

    auto* cutoff = filter->getChildProcessor (PolyFilterEffect::FrequencyChain);
    addToChain (cutoff, new KeyModulator (mc, "Cutoff Key", 8, Modulation::GainMode));
    addToChain (cutoff, new TableEnvelope (mc, "Cutoff Envelope", 8, Modulation::GainMode));

    processor->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (filter->isPolyphonic());

    auto blocks = hostBlocksSized (160, [] (int i) { return i % 4 == 0 ? 512 : 64 + 7 * i; }, [] (int i, HostBlock& b)
    {
        if (i == 0 || i == 90)
            b.noteOn (0, 57);

        if (i == 10)
            b.noteOn (b.audio.getNumSamples() / 3, 64);

        if (i == 60 || i == 150)
            b.noteOff (b.audio.getNumSamples() / 2, 57);

        if (i == 70)
            b.noteOff (0, 64);
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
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
    });

    EXPECT_GT (played.peak, 0.01f);
    EXPECT_TRUE (filter->isPolyphonic());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the instrument plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the instrument plays";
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
    auto processor = processorWithDataPreset ("effects/test-fx-dynamics.json");

    auto* wave = dynamic_cast<WaveSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* effects = wave->getEffectChain()->getHandler();
    ASSERT_EQ (effects->getNumProcessors(), 2);
    auto* dynamics = dynamic_cast<DynamicsEffect*> (effects->getProcessor (1));
    ASSERT_NE (dynamics, nullptr);

    auto* mc = processor.get();

    auto* stereo = new StereoEffect (mc, "Stereo", 8);
    auto* saturator = new SaturatorEffect (mc, "Saturator");
    auto* chorus = new ChorusEffect (mc, "Chorus");
    auto* phaser = new PhaseFX (mc, "Phaser");

    for (auto* fx : std::initializer_list<Processor*> { stereo, saturator, chorus, phaser })
        effects->add (fx, nullptr);

    addToChain (stereo->getChildProcessor (StereoEffect::BalanceChain), new VelocityModulator (mc, "Pan Velocity", 8, Modulation::PanMode));
    addToChain (stereo->getChildProcessor (StereoEffect::BalanceChain), new LfoModulator (mc, "Pan LFO", Modulation::PanMode));
    addToChain (saturator->getChildProcessor (SaturatorEffect::SaturationChain), new LfoModulator (mc, "Drive LFO", Modulation::GainMode));
    auto* sweep = new LfoModulator (mc, "Sweep", Modulation::GainMode);
    addToChain (phaser->getChildProcessor (PhaseFX::PhaseModulation), sweep);

    const auto set = [] (Processor* p, int index, float v) { p->setAttribute (index, v, dispatch::dontSendNotification); };

    for (auto index : { DynamicsEffect::GateEnabled, DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorMakeup,
                        DynamicsEffect::LimiterEnabled, DynamicsEffect::LimiterMakeup })
        set (dynamics, index, 1.0f);

    set (dynamics, DynamicsEffect::GateThreshold, -60.0f);
    set (saturator, SaturatorEffect::Saturation, 0.6f);
    set (stereo, StereoEffect::Width, 70.0f);

    processor->prepareToPlay (44100.0, 512);

    auto blocks = hostBlocksSized (120, [] (int i) { return i % 3 == 0 ? 512 : 48 + 9 * i; }, [] (int i, HostBlock& b)
    {
        if (i == 0 || i == 70)
            b.noteOn (0, 57);

        if (i == 10)
            b.noteOn (b.audio.getNumSamples() / 2, 64);

        if (i == 50 || i == 110)
            b.noteOff (b.audio.getNumSamples() / 3, 57);

        if (i == 60)
            b.noteOff (0, 64);
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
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
    });

    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the mix effects play";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the mix effects play";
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

} // namespace
} // namespace vantor
