// The FFT object's round trip through the test bundle and corvane-host:
// tools/data/test-fft-roundtrip.json holds a script effect "FFT FX" whose
// onInit cuts a one-second 441 Hz tone at half scale into Hann-windowed
// chunks of 1024 samples at 75 % overlap, hands their magnitudes and phases
// to functions that change nothing and rebuilds the signal by overlap-add;
// its processBlock plays the rebuilt signal. The render is the input tone,
// every sample within 1e-5 (the 24-bit file's step is 1.2e-7).

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

TEST (FFTRoundTripE2E, TheRebuiltToneIsTheInputWithinOneInAHundredThousand)
{
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // processBlock copies the rebuilt signal sample by sample in script: on
    // the sanitizer's many times slower code that loop runs past its block's
    // budget (one block's duration) and ends "timed out". The transform's
    // round trip itself runs under the sanitizers in the unit tests of the
    // FFT object.
    GTEST_SKIP() << "the per-sample script loop keeps its block budget only in the release build";
#endif

    const ScopedTestPreset preset (dataFile ("test-fft-roundtrip.json").getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("fft-roundtrip.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                               "0:on:1:69:100,44100:off:1:69", "--out", wav.getFullPathName(), "--rate", "44100",
                                               "--block", "512", "--tail", "0.2" },
                                             120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("console error")) << run.output;

    const auto audio = readWav (wav, 44100 * 5);
    ASSERT_GE (audio.getNumSamples(), 44100);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto largest = 0.0;
        auto at = -1;

        for (int i = 0; i < 44100; ++i)
        {
            const auto expected = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0);
            const auto d = std::abs ((double) audio.getSample (ch, i) - expected);

            if (d > largest)
            {
                largest = d;
                at = i;
            }
        }

        EXPECT_LT (largest, 1.0e-5) << "channel " << ch << ", largest difference at sample " << at;
    }

    // After the rebuilt second: silence.
    EXPECT_LT (audio.getMagnitude (0, 44100 + 512, audio.getNumSamples() - 44100 - 512), 1.0e-6f);
}
