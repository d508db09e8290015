// The core library's modules through the test bundle:
// tools/data/test-script-dsp.json puts a scripted master effect behind the
// test sine whose onInit loads "core" and makes a smoothed gainer at 0.5
// and a biquad low pass at 1 kHz, prepared in its prepareToPlay and run on
// both channels in its processBlock. Rendered at 44.1 and 96 kHz, a 220 Hz
// tone comes out 6.02 dB lower (plus the filter's small loss there) and a 5
// kHz tone lower by the gain and the Butterworth attenuation at 5 kHz. The
// same script with the "delay" module at 4410 samples gives the note back
// exactly 4410 samples later.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-dsp.json";
constexpr int blockSize = 512;

juce::var effectOf (juce::var& preset)
{
    return rootChildren (preset)[3]["children"][1]["children"][0];
}

// The preset with the effect's script edited and the sine's pitch set: the
// multiplier of its note (a coarse ratio and a fine part).
juce::File presetVariant (const juce::String& name, const std::function<juce::String (const juce::String&)>& editScript,
                          double coarse, double fine)
{
    return editedPreset (presetName, name + ".json", [&] (juce::var& p)
    {
        auto* fx = effectOf (p)["properties"].getDynamicObject();
        fx->setProperty ("Script", editScript (fx->getProperty ("Script").toString()));

        auto* sine = rootChildren (p)[4]["properties"].getDynamicObject();
        ASSERT_EQ (sine->getProperty ("Type").toString(), "SineSynth");
        sine->setProperty ("UseFreqRatio", 1.0);
        sine->setProperty ("CoarseFreqRatio", coarse);
        sine->setProperty ("FineFreqRatio", fine);
    });
}

// Note 57 (220 Hz) from 0.1 s to 1.1 s at the rate.
juce::MidiMessageSequence note57 (double sampleRate)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.1 * sampleRate);
    s.addEvent (juce::MidiMessage::noteOff (1, 57), 1.1 * sampleRate);
    s.updateMatchedPairs();
    return s;
}

juce::AudioBuffer<float> renderAt (const juce::File& preset, double sampleRate)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    juce::String error;
    auto plugin = HostedPlugin::load (testBundle(), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    auto o = options (blockSize);
    o.sampleRate = sampleRate;
    o.tailSeconds = 0.5;
    return plugin->render (note57 (sampleRate), o);
}

double rmsOf (const juce::AudioBuffer<float>& b, int channel, int from, int length)
{
    double sum = 0.0;

    for (int i = from; i < from + length && i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return std::sqrt (sum / length);
}

// The bilinear Butterworth low pass's gain in dB at f for the corner fc.
double butterworthDecibels (double f, double fc, double fs)
{
    const auto ratio = std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * fc / fs);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}

juce::String withoutProcessing (const juce::String& script)
{
    return script.replace ("\tgainer.processBlock(channels);\n", "").replace ("\tfilter.processBlock(channels);\n", "");
}

} // namespace

TEST (ScriptDspModulesE2E, TheGainerAndLowPassLowerTonesByTheirFormulasAtEitherRate)
{
    struct Tone
    {
        const char* name;
        double frequency, coarse, fine, tolerance;
    };

    // A multiplier of 1 plays the note's 220 Hz; 22 + 0.727... makes 5 kHz.
    const Tone tones[] = { { "low", 220.0, 1.0, 0.0, 0.1 }, { "high", 5000.0, 22.0, 5000.0 / 220.0 - 22.0, 0.5 } };

    for (const auto rate : { 44100.0, 96000.0 })
    {
        for (const auto& t : tones)
        {
            SCOPED_TRACE (juce::String (t.frequency) + " Hz at " + juce::String (rate));
            const auto tag = juce::String (t.name) + juce::String ((int) rate);
            const auto wet = renderAt (presetVariant ("dsp-wet-" + tag, [] (const juce::String& s) { return s; }, t.coarse, t.fine), rate);
            const auto dry = renderAt (presetVariant ("dsp-dry-" + tag, withoutProcessing, t.coarse, t.fine), rate);

            ASSERT_EQ (wet.getNumChannels(), 2);
            ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());

            // From 0.5 s after the note on, for 0.4 s.
            const auto from = (int) (0.6 * rate), length = (int) (0.4 * rate);
            ASSERT_GT (rmsOf (dry, 0, from, length), 0.05) << "the note sounds";

            const auto expected = juce::Decibels::gainToDecibels (0.5) + butterworthDecibels (t.frequency, 1000.0, rate);

            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (juce::Decibels::gainToDecibels (rmsOf (wet, c, from, length) / rmsOf (dry, c, from, length)), expected, t.tolerance)
                    << "channel " << c;
        }
    }
}

TEST (ScriptDspModulesE2E, TheDelayModuleGivesTheNoteBackExactly4410SamplesLater)
{
    const auto delayed = [] (const juce::String& script)
    {
        return script.replace ("const var gainer = core.createModule(\"smoothed_gainer\");\ngainer[gainer.Gain] = 0.5;\n",
                               "const var gainer = core.createModule(\"delay\");\ngainer.setParameter(0, 4410);\n")
                     .replace ("\tfilter.processBlock(channels);\n", "");
    };

    const auto wet = renderAt (presetVariant ("dsp-delay", delayed, 1.0, 0.0), 44100.0);
    const auto dry = renderAt (presetVariant ("dsp-delay-dry", withoutProcessing, 1.0, 0.0), 44100.0);
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());

    const auto onset = onsetOf (dry, 0);
    ASSERT_GT (onset, 2048) << "the note starts after the delay's first fade";
    EXPECT_EQ (onsetOf (wet, 0), onset + 4410);
    EXPECT_EQ (onsetOf (wet, 1), onsetOf (dry, 1) + 4410);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i + 4410 < wet.getNumSamples(); ++i)
            ASSERT_EQ (wet.getSample (c, i + 4410), dry.getSample (c, i)) << "channel " << c << ", sample " << i;
}
