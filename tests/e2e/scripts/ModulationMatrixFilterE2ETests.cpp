// A filter's frequency modulated by the script modulation matrix, through
// the test bundle and corvane-host: tools/data/test-modmatrix-filter.json
// plays a sawtooth (the waveform generator "Wave", note 48) through the
// polyphonic low-pass "Filter" at 10 kHz. Its interface script declares the
// filter's frequency chain as the modulator target "Cutoff" (one
// time-variant slot, "Scale") and connects the modulation wheel "CC1" of
// the global modulator container "Global" to it in onInit. The wheel rises
// from 8 to 127 in 16 steps over two seconds: the spectrum's centroid rises
// with it, step by step, to several times its start. The same preset
// without the connection keeps its centroid where it is.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantor::test::bundle;

namespace
{

constexpr int renderRate = 44100;
constexpr int stepLength = 5512; // samples per wheel step, 16 steps in 2 s
constexpr int numSteps = 16;

// The note at 0 and the wheel's steps, as corvane-host reads them.
juce::String wheelEvents()
{
    juce::StringArray events { "0:on:1:48:100" };

    for (int i = 0; i < numSteps; ++i)
        events.add (juce::String (i * stepLength) + ":cc:1:1:" + juce::String (8 + (119 * i) / (numSteps - 1)));

    events.add (juce::String (numSteps * stepLength) + ":off:1:48");
    return events.joinIntoString (",");
}

// The centroid (Hz) of a Hann-weighted 2048-sample window's spectrum at
// `start`, by a plain DFT of the bins up to 16 kHz.
double centroidAt (const juce::AudioBuffer<float>& b, int start)
{
    constexpr int n = 2048;
    double weighted = 0.0, total = 0.0;
    const auto* x = b.getReadPointer (0, start);

    for (int k = 1; k < n / 2 && k * renderRate / n < 16000; ++k)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
            const auto phase = juce::MathConstants<double>::twoPi * k * i / n;
            re += w * x[i] * std::cos (phase);
            im -= w * x[i] * std::sin (phase);
        }

        const auto magnitude = std::sqrt (re * re + im * im);
        weighted += magnitude * k * renderRate / n;
        total += magnitude;
    }

    return total > 0.0 ? weighted / total : 0.0;
}

// The centroid in the middle of every wheel step of a render of the preset.
std::vector<double> centroidsOf (const juce::File& preset, const juce::String& wavName)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile (wavName);
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                               wheelEvents(), "--out", wav.getFullPathName(), "--rate", juce::String (renderRate),
                                               "--block", "512", "--tail", "0.1" },
                                             120000);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("console error")) << run.output;

    const auto audio = readWav (wav, renderRate * 10);
    std::vector<double> result;

    if (audio.getNumSamples() < numSteps * stepLength)
    {
        ADD_FAILURE() << "the render is " << audio.getNumSamples() << " samples long";
        return result;
    }

    for (int i = 0; i < numSteps; ++i)
        result.push_back (centroidAt (audio, i * stepLength + 2048));

    return result;
}

} // namespace

TEST (ModulationMatrixFilterE2E, TheWheelMovesTheCutoffThroughTheMatrix)
{
    const auto moving = centroidsOf (dataFile ("test-modmatrix-filter.json"), "modmatrix-filter.wav");
    ASSERT_EQ (moving.size(), (size_t) numSteps);

    juce::String trace;

    for (auto c : moving)
        trace << juce::String (c, 0) << " ";

    SCOPED_TRACE ("centroids (Hz): " + trace);

    for (size_t i = 1; i < moving.size(); ++i)
        EXPECT_GT (moving[i], moving[i - 1]) << "step " << i;

    EXPECT_GT (moving.back(), 3.0 * moving.front());

    // Without the connection the slot is free and bypassed: the cutoff
    // stays at 10 kHz however the wheel moves.
    const auto unconnected = editedPreset ("test-modmatrix-filter.json", "test-modmatrix-filter-none.json", [] (juce::var& preset)
                                           {
                                               auto script = rootChildren (preset)[0]["children"][1]["children"][0];
                                               auto text = script["properties"]["Script"].toString();
                                               script["properties"].getDynamicObject()->setProperty (
                                                   "Script", text.replace ("mm.connect(\"CC1\", \"Cutoff\", true);", ""));
                                           });
    const auto steady = centroidsOf (unconnected, "modmatrix-filter-none.wav");
    ASSERT_EQ (steady.size(), (size_t) numSteps);

    for (auto c : steady)
        EXPECT_NEAR (c, steady.front(), 0.05 * steady.front());

    EXPECT_GT (steady.front(), moving.front());
}
