#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

constexpr double controlRate = 44100.0 / 8.0;

struct LfoModulators : public ::testing::Test
{
    TreeTestController mc;
    LfoModulator lfo { &mc, "lfo", Modulation::GainMode };

    void SetUp() override { lfo.prepareToPlay (44100.0, 512); }

    // The raw values of the next n control samples.
    std::vector<float> values (int n)
    {
        std::vector<float> destination ((size_t) n, 1.0f), scratch ((size_t) n, 0.0f);
        lfo.render (destination.data(), scratch.data(), 0, n);
        return scratch;
    }

    void noteOn (int note) { lfo.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, note, 100, 1)); }
    void noteOff (int note) { lfo.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOff, note, 0, 1)); }

    // Full depth at once and no smoothing.
    void plain()
    {
        lfo.setInternalAttribute (LfoModulator::FadeIn, 0.0f);
        lfo.setInternalAttribute (LfoModulator::SmoothingTime, 0.0f);
    }
};

TEST_F (LfoModulators, NewModuleStateAndRow)
{
    EXPECT_EQ (lfo.getName(), "LFO Modulator");
    EXPECT_EQ (lfo.getDescription(), "A LFO Modulator modulates the signal with a low frequency");
    EXPECT_EQ (lfo.getNumParameters(), 11);
    EXPECT_EQ (lfo.getIdentifierForParameterIndex (LfoModulator::WaveFormType).toString(), "WaveFormType");
    EXPECT_EQ (lfo.getNumInternalChains(), 2);
    EXPECT_EQ (lfo.getChildProcessor (0)->getId(), "LFO Intensity Mod");
    EXPECT_EQ (lfo.getChildProcessor (1)->getId(), "LFO Frequency Mod");
    EXPECT_EQ (lfo.getChildProcessor (2), nullptr);

    const float expected[] = { 3.0f, 1000.0f, 1.0f, 1.0f, 0.0f, 5.0f, 16.0f, 1.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < LfoModulator::numParameters; ++i)
    {
        EXPECT_EQ (lfo.getAttribute (i), expected[i]) << i;
        EXPECT_EQ (lfo.getDefaultValue (i), expected[i]) << i;
    }

    EXPECT_EQ (lfo.getAttribute (40), 0.0f);
    EXPECT_EQ (lfo.getDefaultValue (40), -1.0f);

    // The slider count never drops below 1 and never passes what the slider
    // pack stores (a script may ask for any number); no number (an infinity
    // included) counts as 0.
    const std::pair<float, float> steps[] = {
        { 0.0f, 1.0f },
        { 32.0f, 32.0f },
        { 1e9f, (float) SliderPackData::MaxNumSliders },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -5.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };

    for (auto [value, count] : steps)
    {
        lfo.setInternalAttribute (LfoModulator::NumSteps, value);
        EXPECT_EQ (lfo.getAttribute (LfoModulator::NumSteps), count) << value;
    }
}

TEST_F (LfoModulators, FrequencyInHertzOrAsTempoIndex)
{
    struct Case { bool sync; float frequency; double bpm; double hz; };

    const Case cases[] = {
        { false, 3.0f, 120.0, 3.0 },
        { false, 0.5f, 60.0, 0.5 },
        { true, 10.0f, 120.0, 2.0 },  // "1/4" at 120 BPM
        { true, 10.0f, 0.0, 2.0 },    // no host tempo counts as 120
        { true, 10.0f, 60.0, 1.0 },
        { true, 13.0f, 120.0, 4.0 },  // "1/8"
        { true, 99.0f, 120.0, 2.0 },  // outside the table: "1/4"
    };

    for (const auto& c : cases)
    {
        lfo.setInternalAttribute (LfoModulator::TempoSync, c.sync ? 1.0f : 0.0f);
        lfo.setInternalAttribute (LfoModulator::Frequency, c.frequency);
        lfo.tempoChanged (c.bpm);

        EXPECT_NEAR (lfo.getPhaseIncrement(), c.hz / controlRate * 512.0, 1.0e-9) << c.frequency << " " << c.bpm;
        EXPECT_EQ (lfo.getAttribute (LfoModulator::Frequency), c.frequency);
    }
}

TEST_F (LfoModulators, SineCycleHasThePeriodOfTheFrequencyAtFullDepth)
{
    plain();
    noteOn (60);

    // 3 Hz at 5512.5 Hz: 1837.5 control samples per cycle. In gain mode the
    // output is the table value itself: 1 at the start, 0 half-way.
    const auto v = values (3700);
    const auto period = controlRate / 3.0;

    EXPECT_NEAR (v[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (v[(size_t) std::lround (period / 2)], 0.0f, 1.0e-3f);
    EXPECT_NEAR (v[(size_t) std::lround (period / 4)], 0.5f, 1.0e-2f);
    EXPECT_NEAR (v[(size_t) std::lround (2 * period)], 1.0f, 1.0e-3f);
}

TEST_F (LfoModulators, WaveformsAndTheirOneShotForms)
{
    plain();
    lfo.setInternalAttribute (LfoModulator::Frequency, (float) controlRate / 64.0f); // 64 samples per cycle

    // The fixed tables at the quarter of a cycle.
    struct Case { int waveform; float atQuarter; };
    const Case cases[] = { { 1, 0.5f }, { 2, 0.5f }, { 3, 0.25f }, { 4, 1.0f }, { 0, 0.5f }, { 42, 0.5f } };

    for (const auto& c : cases)
    {
        lfo.setInternalAttribute (LfoModulator::WaveFormType, (float) c.waveform);
        noteOn (60);
        EXPECT_NEAR (values (17)[16], c.atQuarter, 1.0e-3f) << c.waveform;
        noteOff (60);
    }

    // Random: one value per cycle.
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 5.0f);
    noteOn (60);
    const auto r = values (64 * 4);
    int changes = 0;

    for (size_t i = 1; i < r.size(); ++i)
        changes += r[i] != r[i - 1] ? 1 : 0;

    EXPECT_LE (changes, 4);
    EXPECT_GE (changes, 2);
    noteOff (60);

    // Steps: one slider per cycle; looping wraps, one-shot holds the last.
    auto* pack = lfo.getSliderPack (0);
    lfo.setInternalAttribute (LfoModulator::NumSteps, 3.0f);
    pack->setValue (0, 0.1f);
    pack->setValue (1, 0.2f);
    pack->setValue (2, 0.3f);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 7.0f);

    for (auto loop : { true, false })
    {
        lfo.setInternalAttribute (LfoModulator::LoopEnabled, loop ? 1.0f : 0.0f);
        noteOn (60);
        const auto s = values (64 * 5);

        // The middle of step k of the sequence.
        const float expectedLoop[] = { 0.1f, 0.2f, 0.3f, 0.1f, 0.2f };
        const float expectedOneShot[] = { 0.1f, 0.2f, 0.3f, 0.3f, 0.3f };

        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (s[(size_t) (k * 64 + 32)], loop ? expectedLoop[k] : expectedOneShot[k], 1.0e-5f) << loop << " " << k;

        noteOff (60);
    }

    // Custom one-shot: after one cycle the table's last value is held.
    auto* table = lfo.getTable (0);
    juce::Array<Table::CurvePoint> points;
    points.add ({ 0.0f, 0.0f, 0.5f });
    points.add ({ 1.0f, 0.8f, 0.5f });
    table->setPoints (points);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 6.0f);
    lfo.setInternalAttribute (LfoModulator::LoopEnabled, 0.0f);
    noteOn (60);
    const auto custom = values (64 * 3);
    EXPECT_NEAR (custom[32], table->getLookupReadPointer()[256], 1.0e-4f);
    EXPECT_NEAR (custom[64 * 2 + 10], table->getLookupReadPointer()[511], 1.0e-6f);
    EXPECT_NEAR (custom[64 * 3 - 1], table->getLookupReadPointer()[511], 1.0e-6f);
}

TEST_F (LfoModulators, LegatoAndIgnoreNoteOnDecideTheRestart)
{
    plain();
    noteOn (60);
    values (100);
    const auto running = lfo.getPhasePosition();
    EXPECT_GT (running, 0.0);

    // A second overlapping key does not restart; a key after all keys are up does.
    noteOn (62);
    EXPECT_EQ (lfo.getPhasePosition(), running);
    noteOff (60);
    noteOff (62);
    EXPECT_EQ (lfo.getNumPressedKeys(), 0);
    noteOn (64);
    EXPECT_EQ (lfo.getPhasePosition(), 0.0);

    // Without legato every key restarts.
    lfo.setInternalAttribute (LfoModulator::Legato, 0.0f);
    values (50);
    noteOn (65);
    EXPECT_EQ (lfo.getPhasePosition(), 0.0);

    // IgnoreNoteOn: keys run on; switching it on restarts before the next value.
    values (50);
    lfo.setInternalAttribute (LfoModulator::IgnoreNoteOn, 1.0f);
    values (1);
    EXPECT_NEAR (lfo.getPhasePosition(), lfo.getPhaseIncrement(), 1.0e-9);
    values (50);
    const auto free = lfo.getPhasePosition();
    noteOn (66);
    EXPECT_EQ (lfo.getPhasePosition(), free);
}

TEST_F (LfoModulators, FadeInStartsAtTheNeutralValueAndReachesFullDepth)
{
    lfo.setInternalAttribute (LfoModulator::SmoothingTime, 0.0f);
    lfo.setInternalAttribute (LfoModulator::FadeIn, 100.0f);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 4.0f); // square: 1 for the first half
    lfo.setInternalAttribute (LfoModulator::Frequency, 1.0f);
    noteOn (60);

    const auto v = values (1000);
    EXPECT_NEAR (v[0], 1.0f, 0.01f);
    EXPECT_GT (lfo.getFadeValue(), 0.999f);

    // In gain mode with g = 0 (the square's upper half) the output is 1 - m * 0 = 1 throughout;
    // the saw shows the fade: its value is 1 - m * (1 - h).
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 3.0f);
    noteOff (60);
    noteOn (60);
    EXPECT_EQ (lfo.getFadeValue(), 0.0f);
    const auto saw = values (552);
    EXPECT_GT (saw[0], 0.9f);                       // m near 0: the neutral value
    EXPECT_NEAR (saw[551], (float) (551.0 / controlRate * 1.0), 0.01f); // 100 ms: full depth, h itself
}

TEST_F (LfoModulators, ValueTreeRestoresTheStoredSpellingAndReadsTheFrequencyAsTempoIndexUnderSync)
{
    lfo.setInternalAttribute (LfoModulator::WaveFormType, 3.0f);
    lfo.setInternalAttribute (LfoModulator::TempoSync, 1.0f);
    lfo.setInternalAttribute (LfoModulator::Frequency, 10.0f);
    lfo.setInternalAttribute (LfoModulator::FadeIn, 250.0f);
    lfo.setInternalAttribute (LfoModulator::PhaseOffset, 0.25f);
    lfo.setInternalAttribute (LfoModulator::NumSteps, 4.0f);
    lfo.getSliderPack (0)->setValue (2, 0.4f);

    const auto tree = lfo.exportAsValueTree();
    EXPECT_EQ ((double) tree["WaveformType"], 3.0);
    EXPECT_FALSE (tree.hasProperty ("WaveFormType"));
    EXPECT_FALSE (tree.hasProperty ("NumSteps"));
    EXPECT_EQ ((double) tree["Frequency"], 10.0);

    LfoModulator restored (&mc, "lfo", Modulation::GainMode);
    restored.restoreFromValueTree (tree);
    EXPECT_TRUE (restored.exportAsValueTree().isEquivalentTo (tree));
    EXPECT_EQ (restored.getAttribute (LfoModulator::WaveFormType), 3.0f);
    EXPECT_EQ (restored.getAttribute (LfoModulator::NumSteps), 4.0f);
    EXPECT_FLOAT_EQ (restored.getSliderPack (0)->getValue (2), 0.4f);

    // "Frequency" before "TempoSync" in the tree: still a tempo index.
    juce::ValueTree reordered ("Processor");
    reordered.setProperty ("Type", "LFO", nullptr);
    reordered.setProperty ("Frequency", 10.0, nullptr);
    reordered.setProperty ("TempoSync", 1.0, nullptr);
    LfoModulator fromReordered (&mc, "o", Modulation::GainMode);
    fromReordered.prepareToPlay (44100.0, 512);
    fromReordered.restoreFromValueTree (reordered);
    fromReordered.tempoChanged (120.0);
    EXPECT_NEAR (fromReordered.getPhaseIncrement(), 2.0 / controlRate * 512.0, 1.0e-9);

    // Missing flags: Legato and the waveform read as 0, LoopEnabled stays,
    // the parameter's own spelling is not read.
    EXPECT_EQ (fromReordered.getAttribute (LfoModulator::Legato), 0.0f);
    EXPECT_EQ (fromReordered.getAttribute (LfoModulator::LoopEnabled), 1.0f);
    reordered.setProperty ("WaveFormType", 4.0, nullptr);
    fromReordered.restoreFromValueTree (reordered);
    EXPECT_EQ (fromReordered.getAttribute (LfoModulator::WaveFormType), 0.0f);

    // Unreadable numbers go through the checked conversions.
    reordered.setProperty ("WaveformType", std::nan (""), nullptr);
    reordered.setProperty ("FadeIn", "x", nullptr);
    fromReordered.restoreFromValueTree (reordered);
    EXPECT_EQ (fromReordered.getAttribute (LfoModulator::WaveFormType), 0.0f);
    EXPECT_EQ (fromReordered.getAttribute (LfoModulator::FadeIn), 0.0f);
}

TEST_F (LfoModulators, FrequencyChainScalesTheRateAtTheRestart)
{
    plain();

    // An array modulator at 0.5 for every note halves the frequency.
    auto* chain = dynamic_cast<ModulatorChain*> (lfo.getChildProcessor (LfoModulator::FrequencyChain));
    auto* array = new ArrayModulator (&mc, "a", 1, Modulation::GainMode);

    for (int i = 0; i < ArrayModulator::NumSliders; ++i)
        array->setInternalAttribute (i, 0.5f);

    chain->getHandler()->add (array, nullptr);
    lfo.prepareToPlay (44100.0, 512);
    noteOn (60);
    EXPECT_NEAR (lfo.getPhaseIncrement(), 1.5 / controlRate * 512.0, 1.0e-9);
}

// Frequencies and phase offsets are not limited, but whatever a preset or a
// script sets, every waveform stays within 0 ... 1 in gain mode (no cast of a
// position beyond the range of a whole number, no NaN reaching the output).
TEST_F (LfoModulators, ExtremeFrequenciesAndPhaseOffsetsKeepTheOutputInRange)
{
    plain();

    struct Case { float frequency; float phaseOffset; };
    const Case cases[] = {
        { 1.0e30f, 0.0f },
        { 3.0e38f, 0.0f },
        { 3.0f, 1.0e30f },
        { -1.0e30f, -1.0e30f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { std::nanf (""), 0.0f },
        { 3.0f, std::nanf ("") },
    };

    for (int waveform = 1; waveform <= 7; ++waveform)
    {
        lfo.setInternalAttribute (LfoModulator::WaveFormType, (float) waveform);

        for (const auto& c : cases)
        {
            lfo.setInternalAttribute (LfoModulator::Frequency, c.frequency);
            lfo.setInternalAttribute (LfoModulator::PhaseOffset, c.phaseOffset);
            noteOn (60);

            int outside = 0;

            for (auto v : values (64))
                outside += (v >= 0.0f && v <= 1.0f) ? 0 : 1;

            EXPECT_EQ (outside, 0) << waveform << " " << c.frequency << " " << c.phaseOffset;
            noteOff (60);
        }
    }

    // A preset's number is finite but may be huge.
    juce::ValueTree v ("Processor");
    v.setProperty ("Frequency", 1.0e30, nullptr);
    v.setProperty ("PhaseOffset", 1.0e30, nullptr);
    v.setProperty ("WaveformType", 3.0, nullptr);
    lfo.restoreFromValueTree (v);
    plain();
    noteOn (60);

    for (auto x : values (64))
        EXPECT_TRUE (x >= 0.0f && x <= 1.0f) << x;
}

//==============================================================================
// Rendered through a generator: the LFO in the gain chain shapes the sine's
// amplitude with its own period.
TEST (LfoInAGainChain, ModulatesTheRenderedAmplitudeWithItsPeriod)
{
    RootTestController mc;
    auto& sine = mc.addSine ("Sine");
    auto* gain = sine.getGainChain();
    gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));

    auto* lfo = gain->getFactoryType()->createProcessor (gain->getFactoryType()->getTypeIndex ("LFO"), "LFO");
    ASSERT_NE (lfo, nullptr);
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);
    lfo->setAttribute (LfoModulator::SmoothingTime, 0.0f, dispatch::dontSendNotification);
    gain->getHandler()->add (lfo, nullptr);

    startEngine (mc);
    mc.getRoot().prepareToPlay (44100.0, 512);

    // 3 Hz: 14700 samples per cycle.
    juce::AudioSampleBuffer out (2, 512 * 30);
    out.clear();

    for (int b = 0; b < 30; ++b)
    {
        auto block = b == 0 ? mc.renderRoot (512, { noteOnAt (69, 1, 0) }) : mc.renderRoot (512);
        out.copyFrom (0, b * 512, block, 0, 0, 512);
    }

    // The peak of each 256-sample window around a sample.
    auto peakAround = [&out] (int centre) { return out.getMagnitude (0, juce::jlimit (0, out.getNumSamples() - 256, centre - 128), 256); };

    const auto top = peakAround (128);
    ASSERT_GT (top, 0.01f);
    EXPECT_LT (peakAround (7350), 0.05f * top);
    EXPECT_NEAR (peakAround (3675) / top, 0.5f, 0.08f);
    EXPECT_GT (peakAround (14700) / top, 0.95f);
}

//==============================================================================
// Renders blocks of 64 values on its own thread (the audio thread) until
// stopped, counting the blocks and the values outside 0 ... 1.
struct RenderThread
{
    explicit RenderThread (LfoModulator& lfo)
        : thread ([this, &lfo]
          {
              std::vector<float> destination (64), scratch (64);

              while (! done.load())
              {
                  std::fill (destination.begin(), destination.end(), 1.0f);
                  lfo.render (destination.data(), scratch.data(), 0, 64);

                  for (auto v : scratch)
                      if (! (v >= 0.0f && v <= 1.0f))
                          outside.fetch_add (1);

                  blocks.fetch_add (1);
              }
          })
    {
    }

    ~RenderThread() { stop(); }

    void waitForFirstBlock()
    {
        for (int spin = 0; spin < 10000 && blocks.load() == 0; ++spin)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void stop()
    {
        done.store (true);

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, outside { 0 };
    std::thread thread;
};

//==============================================================================
// The custom waveform is read on the audio thread while the message thread
// links the table to those of fresh donors: each link frees the table linked
// before, so an unguarded read touches freed memory.
TEST (LfoLinkThreads, RelinkingTheCustomTableWhileRendering)
{
    TreeTestController mc;
    LfoModulator lfo (&mc, "lfo", Modulation::GainMode);
    lfo.prepareToPlay (44100.0, 512);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Custom);
    lfo.setInternalAttribute (LfoModulator::SmoothingTime, 0.0f);
    lfo.setInternalAttribute (LfoModulator::FadeIn, 0.0f);

    RenderThread render (lfo);
    render.waitForFirstBlock();

    for (int i = 0; i < 200; ++i)
    {
        auto donor = std::make_unique<LfoModulator> (&mc, "donor", Modulation::GainMode);
        juce::Array<Table::CurvePoint> points;
        points.add ({ 0.0f, (i % 2) == 0 ? 0.2f : 0.8f, 0.5f });
        points.add ({ 1.0f, 0.5f, 0.5f });
        donor->getTable (0)->setPoints (points);
        lfo.linkTo (ProcessorWithExternalData::DataType::Table, *donor, 0, 0);
    }

    render.stop();

    EXPECT_GT (render.blocks.load(), 0);
    EXPECT_EQ (render.outside.load(), 0);
}

//==============================================================================
// The message thread changes the frequency, the tempo sync and the bypass
// while the audio thread starts notes and renders: the rate recomputed on
// either thread reads the frequency chain's factor, and a bypass clears the
// held keys that note-ons count.
TEST (LfoParameterThreads, FrequencyAndBypassChangesWhileNotesRestartThePhase)
{
    TreeTestController mc;
    LfoModulator lfo (&mc, "lfo", Modulation::GainMode);
    lfo.prepareToPlay (44100.0, 512);
    lfo.setInternalAttribute (LfoModulator::Legato, 0.0f);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, outside { 0 };

    std::thread render ([&]
    {
        std::vector<float> destination (64), scratch (64);

        for (int b = 0; ! done.load(); ++b)
        {
            lfo.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
            std::fill (destination.begin(), destination.end(), 1.0f);
            lfo.render (destination.data(), scratch.data(), 0, 64);
            lfo.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOff, 60, 0, 1));

            for (auto v : scratch)
                if (! (v >= 0.0f && v <= 1.0f))
                    outside.fetch_add (1);

            blocks.fetch_add (1);
        }
    });

    for (int spin = 0; spin < 10000 && blocks.load() == 0; ++spin)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    for (int i = 0; i < 2000; ++i)
    {
        lfo.setInternalAttribute (LfoModulator::TempoSync, (i % 3) == 0 ? 1.0f : 0.0f);
        lfo.setInternalAttribute (LfoModulator::Frequency, (float) (1 + i % 20));
        lfo.setBypassed ((i % 2) == 0, dispatch::dontSendNotification);
    }

    done.store (true);
    render.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (outside.load(), 0);
}

//==============================================================================
// The display reads the steps' slider pack (message thread) while a script's
// link on the loading thread replaces it and drops the last reference of the
// pack linked before.
TEST (LfoLinkThreads, TheStepDisplayReadsWhileTheSliderPackIsRelinked)
{
    TreeTestController mc;
    LfoModulator lfo (&mc, "lfo", Modulation::GainMode);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Steps);

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, outside { 0 };

    std::thread display ([&]
    {
        while (! done.load())
        {
            const float* values = nullptr;
            int numValues = 0;
            float normalize = 0.0f;
            lfo.getWaveformTableValues (0, &values, numValues, normalize);

            for (int i = 0; i < numValues; ++i)
                if (! (values[i] >= 0.0f && values[i] <= 1.0f))
                    outside.fetch_add (1);

            reads.fetch_add (1);
        }
    });

    for (int spin = 0; spin < 10000 && reads.load() == 0; ++spin)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    for (int i = 0; i < 200; ++i)
    {
        auto donor = std::make_unique<LfoModulator> (&mc, "donor", Modulation::GainMode);
        donor->setInternalAttribute (LfoModulator::NumSteps, (float) (1 + i % 32));
        lfo.linkTo (ProcessorWithExternalData::DataType::SliderPack, *donor, 0, 0);
    }

    done.store (true);
    display.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (outside.load(), 0);
}

//==============================================================================
// "NumSteps" is set on one thread (a script) while a link on another replaces
// the steps' slider pack and drops the pack linked before, and the audio
// thread plays the steps: the setter resizes the pack in the slot, never one
// a link has just freed.
TEST (LfoLinkThreads, NumStepsChangesWhileTheSliderPackIsRelinked)
{
    TreeTestController mc;
    LfoModulator lfo (&mc, "lfo", Modulation::GainMode);
    lfo.prepareToPlay (44100.0, 512);
    lfo.setInternalAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Steps);
    lfo.setInternalAttribute (LfoModulator::Frequency, 400.0f);
    lfo.setInternalAttribute (LfoModulator::SmoothingTime, 0.0f);
    lfo.setInternalAttribute (LfoModulator::FadeIn, 0.0f);

    std::atomic<bool> done { false };
    std::atomic<int> sets { 0 };
    RenderThread render (lfo);

    std::thread script ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            lfo.setInternalAttribute (LfoModulator::NumSteps, (float) (1 + i % 48));
            sets.fetch_add (1);
        }
    });

    render.waitForFirstBlock();

    for (int spin = 0; spin < 10000 && sets.load() == 0; ++spin)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    for (int i = 0; i < 200; ++i)
    {
        auto donor = std::make_unique<LfoModulator> (&mc, "donor", Modulation::GainMode);
        lfo.linkTo (ProcessorWithExternalData::DataType::SliderPack, *donor, 0, 0);
    }

    done.store (true);
    script.join();
    render.stop();

    EXPECT_GT (render.blocks.load(), 0);
    EXPECT_GT (sets.load(), 0);
    EXPECT_EQ (render.outside.load(), 0);
}

} // namespace
} // namespace vantor::test
