// The master effects through the built test bundle: the test presets of
// tools/data (the engine's sine with one effect each) rendered against the
// same preset without its effects. The delay's echoes sit at its lag and
// halve; the reverb at no wet level returns the dry render and otherwise
// leaves a tail; the routing effect copies the hard-left sine onto the right
// channel; the empty effect with a metronome that follows no player, and
// the analyser, leave the render bit-identical; the convolution reverb
// plays half the convolution of the dry render with its impulse file; the
// limiter tells the host its look-ahead as latency, by which its render
// lags the dry one.

#include "tests/e2e/TestBundleSupport.h"

#include "nodes/convolution/ConvolutionEffectBase.h"
#include "tests/support/ChildRun.h"
#include "tests/support/files/TestImpulseFile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

// The preset's children of the sine's effect chain (child 3 of the sine,
// the root's child 4) and of the root's effect chain (its child 3); vars
// of objects share the object, so changes reach the preset.
juce::var sineEffects (juce::var& preset)
{
    return rootChildren (preset)[4]["children"][1]["children"][3]["children"][1];
}

juce::var rootEffects (juce::var& preset)
{
    return rootChildren (preset)[3]["children"][1];
}

// The preset as it is, or with its effects removed.
juce::AudioBuffer<float> render (const juce::File& presetFile, const juce::MidiMessageSequence& events, int minimumSamples = 0,
                                 int blockSize = 512, bool nonRealtime = true)
{
    return renderPreset (presetFile, events, minimumSamples, blockSize, nonRealtime);
}

juce::File withoutEffects (const char* source)
{
    return editedPreset (source, juce::String ("dry-") + dataFile (source).getFileName(), [] (juce::var& preset)
    {
        sineEffects (preset).getDynamicObject()->removeProperty ("children");
        rootEffects (preset).getDynamicObject()->removeProperty ("children");
    });
}

juce::MidiMessageSequence a4()
{
    return midiFile ("midi/a4.mid");
}

void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    ASSERT_GT (b.getMagnitude (0, 0, b.getNumSamples()), 0.1f);

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << "channel " << ch << ", sample " << i;
}

// Sum of a (t) x b (t - lag).
double crossCorrelation (const float* a, const float* b, int numSamples, int lag)
{
    double sum = 0.0;

    for (int t = lag; t < numSamples; ++t)
        sum += (double) a[t] * (double) b[t - lag];

    return sum;
}

//==============================================================================
// tools/data/effects/test-fx-delay.json: 100 ms (4,800 samples at 48 kHz) on both
// sides, feedback 0.5, Mix 0.5 (dry and wet at full level). A short note,
// after the delay's dry first block: its echoes, found by cross-correlating
// the render with the dry one around each multiple of the lag, lie at the
// lag to within a sample and halve from one to the next.
TEST (EffectPresets, TheDelaysEchoesSitAtItsLagAndHalve)
{
    constexpr int lag = 4800, length = 30000;

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 4800.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), 5800.0);
    note.updateMatchedPairs();

    const auto out = render (dataFile ("effects/test-fx-delay.json"), note, length);
    const auto dry = render (withoutEffects ("effects/test-fx-delay.json"), note, length);
    ASSERT_EQ (out.getNumSamples(), dry.getNumSamples());
    ASSERT_GE (out.getNumSamples(), length);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* o = out.getReadPointer (ch);
        const auto* d = dry.getReadPointer (ch);
        const auto n = out.getNumSamples();
        const auto self = crossCorrelation (d, d, n, 0);
        ASSERT_GT (self, 1.0);

        // The dry signal itself is there at full level.
        EXPECT_NEAR (crossCorrelation (o, d, n, 0) / self, 1.0, 0.01) << ch;

        for (int k = 1; k <= 3; ++k)
        {
            auto best = 0;
            auto bestValue = -1.0e30;

            for (int l = k * lag - 200; l <= k * lag + 200; ++l)
            {
                const auto r = crossCorrelation (o, d, n, l);

                if (r > bestValue)
                {
                    bestValue = r;
                    best = l;
                }
            }

            EXPECT_NEAR (best, k * lag, 1) << "echo " << k << ", channel " << ch;
            EXPECT_NEAR (bestValue / self, std::pow (0.5, k - 1), 0.02) << "echo " << k << ", channel " << ch;
        }
    }
}

// tools/data/effects/test-fx-reverb.json: WetLevel 0.3; a copy at WetLevel 0.
TEST (EffectPresets, TheReverbAtNoWetLevelIsTheDryRenderAndOtherwiseLeavesATail)
{
    const auto note = a4();
    const auto dry = render (withoutEffects ("effects/test-fx-reverb.json"), note);

    const auto noWet = render (editedPreset ("effects/test-fx-reverb.json", "no-wet.json", [] (juce::var& preset)
    {
        sineEffects (preset)["children"][0]["properties"].getDynamicObject()->setProperty ("WetLevel", 0.0);
    }), note);

    expectSameSamples (noWet, dry, 1.0e-5f);

    // After the note and its 20 ms release the dry render is silent; the
    // reverb still sounds.
    const auto wet = render (dataFile ("effects/test-fx-reverb.json"), note);
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
    const auto after = (int) rate + 2400;
    ASSERT_GT (wet.getNumSamples(), after + 4800);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (dry.getMagnitude (ch, after, 4800), 0.0f) << ch;
        EXPECT_GT (wet.getRMSLevel (ch, after, 4800), 1.0e-3f) << ch;
    }
}

// tools/data/effects/test-fx-route.json: the sine panned hard left, the routing
// effect in the root's effect chain sending channel 0 to channel 1.
TEST (EffectPresets, TheRoutingEffectCopiesTheLeftChannelOntoTheRight)
{
    const auto out = render (dataFile ("effects/test-fx-route.json"), a4());
    ASSERT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "sample " << i;

    // Without the send the right channel is silent.
    const auto dry = render (withoutEffects ("effects/test-fx-route.json"), a4());
    EXPECT_EQ (dry.getMagnitude (1, 0, dry.getNumSamples()), 0.0f);
    EXPECT_GT (dry.getMagnitude (0, 0, dry.getNumSamples()), 0.1f);
}

// tools/data/effects/test-fx-empty.json (the empty effect and a metronome, enabled
// at 0 dB, without a player) and tools/data/effects/test-fx-analyser.json.
TEST (EffectPresets, TheEmptyEffectAPlayerlessMetronomeAndTheAnalyserChangeNothing)
{
    for (const auto* file : { "effects/test-fx-empty.json", "effects/test-fx-analyser.json" })
    {
        SCOPED_TRACE (file);
        expectSameSamples (render (dataFile (file), a4()), render (withoutEffects (file), a4()), 0.0f);
    }
}

//==============================================================================
// tools/data/effects/test-fx-convolution.json: the reverb at its defaults (dry
// -100 dB, wet 0 dB) with "{AUDIO_FILES}ir.wav", which the test writes:
// 0.5 s of decaying stereo noise at 44.1 kHz (32-bit float samples). The
// engine resamples it to 48 kHz. A note from 100 ms on (the first impulse's
// cross-fade and the gains are settled before it): from 50 ms on the render
// is half the direct convolution of the render without the reverb with the
// resampled impulse, within 1e-4 of its peak, at host blocks of 64, 512 and
// 4096, and with the worker (rendered in real time, so that the convolvers
// have it) the same.
TEST (EffectPresets, TheConvolutionReverbPlaysHalfTheConvolutionOfTheDryRenderWithItsImpulse)
{
    const auto ir = vantor::test::writeTestImpulseFile();
    ASSERT_EQ (ir.getNumSamples(), 22050);
    juce::AudioSampleBuffer h;
    ASSERT_TRUE (vantor::ConvolutionEffectBase::resampleBuffer (ir, h, nullptr, {}, rate / 44100.0));
    ASSERT_EQ (h.getNumSamples(), 24000);

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 4800.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), 28800.0);
    note.updateMatchedPairs();
    constexpr int length = 40000;

    const auto dry = render (withoutEffects ("effects/test-fx-convolution.json"), note, length);
    ASSERT_GE (dry.getNumSamples(), length);
    ASSERT_GT (dry.getMagnitude (0, 0, length), 0.1f);

    std::vector<double> reference[2];
    double peak = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        const auto* x = dry.getReadPointer (c);
        const auto* k = h.getReadPointer (c);
        reference[c].assign ((size_t) length, 0.0);

        for (int n = 0; n < length; ++n)
        {
            double sum = 0.0;

            for (int i = juce::jmax (0, n - length + 1); i <= n && i < h.getNumSamples(); ++i)
                sum += (double) k[i] * (double) x[n - i];

            reference[c][(size_t) n] = 0.5 * sum;
            peak = std::max (peak, std::abs (reference[c][(size_t) n]));
        }
    }

    ASSERT_GT (peak, 0.1);

    auto expectReverb = [&] (const juce::AudioSampleBuffer& out)
    {
        ASSERT_GE (out.getNumSamples(), length);

        for (int c = 0; c < 2; ++c)
            for (int n = 2400; n < length; ++n)
                ASSERT_NEAR (out.getSample (c, n), reference[c][(size_t) n], 1.0e-4 * peak) << "channel " << c << ", sample " << n;
    };

    for (const int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        expectReverb (render (dataFile ("effects/test-fx-convolution.json"), note, length, blockSize));
    }

    const auto threaded = editedPreset ("effects/test-fx-convolution.json", "convolution-worker.json", [] (juce::var& preset)
    {
        sineEffects (preset)["children"][0]["properties"].getDynamicObject()->setProperty ("UseBackgroundThread", 1.0);
    });

    SCOPED_TRACE ("with the worker");
    expectReverb (render (threaded, note, length, 512, false));
}

} // namespace

//==============================================================================
// tools/data/effects/test-fx-limiter.json: the root chain's limiter, 1 ms of
// look-ahead, above the level it plays (so it changes no gain). The harness's
// info (at 44.1 kHz) prints the latency; at 48 kHz the host is told 48
// samples, and the render (a short note, an impulse-like onset) is the dry
// render delayed by exactly that: cross-correlation peaks there, and sample
// for sample after the limiter's switch-on fade of the first block.
TEST (EffectPresets, TheLimiterTellsTheHostItsLatencyAndItsRenderLagsTheDryOneByIt)
{
    const auto limiter = dataFile ("effects/test-fx-limiter.json");

    {
        const ScopedTestPreset preset (limiter.getFullPathName());
        const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "info", "--plugin", testBundle().getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("\nlatency: 44 samples\n")) << run.output;
    }

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 4800.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), 9600.0);
    note.updateMatchedPairs();

    constexpr int length = 20000;
    int latency = -1;
    juce::AudioBuffer<float> out;

    {
        const ScopedTestPreset preset (limiter.getFullPathName());
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        auto o = options (512);
        o.minimumSamples = length;
        out = plugin->render (note, o);

        // The plug-in tells a change of its latency through the host's
        // message thread (a component restart).
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return plugin->report().latencySamples == 48; }))
            << "the host was told " << plugin->report().latencySamples << " samples";
        latency = plugin->report().latencySamples;
    }

    const auto dryPreset = editedPreset ("effects/test-fx-limiter.json", "limiter-dry.json", [] (juce::var& preset)
    {
        rootEffects (preset).getDynamicObject()->removeProperty ("children");
    });
    const auto dry = render (dryPreset, note, length);

    ASSERT_EQ (latency, 48);
    ASSERT_EQ (out.getNumSamples(), dry.getNumSamples());
    ASSERT_GE (out.getNumSamples(), length);
    ASSERT_GT (dry.getMagnitude (0, 0, dry.getNumSamples()), 0.1f);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* o = out.getReadPointer (ch);
        const auto* d = dry.getReadPointer (ch);
        const auto n = out.getNumSamples();

        auto best = 0;
        auto bestValue = -1.0e30;

        for (int l = 0; l <= 400; ++l)
        {
            if (const auto r = crossCorrelation (o, d, n, l); r > bestValue)
            {
                bestValue = r;
                best = l;
            }
        }

        EXPECT_EQ (best, latency) << "channel " << ch;

        for (int i = 1024; i < n; ++i)
            ASSERT_NEAR (o[i], d[i - latency], 1.0e-6f) << "channel " << ch << ", sample " << i;
    }
}
