#include "tests/e2e/TestBundleSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace vantor::test::bundle;
using vantor::test::HarnessWavetable;

// The level (dB) of the spectrum around a frequency: the power of the bins
// within 4 of it, after a Hann window over 2^15 samples.
struct Spectrum
{
    static constexpr int order = 15, size = 1 << order;

    Spectrum (const float* x, double sampleRate) : rate (sampleRate), power ((size_t) size)
    {
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 * size), 0.0f);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = x[i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

        fft.performFrequencyOnlyForwardTransform (data.data());

        for (int i = 0; i < size / 2; ++i)
            power[(size_t) i] = (double) data[(size_t) i] * (double) data[(size_t) i];
    }

    double levelAt (double frequency) const
    {
        const auto centre = (int) std::lround (frequency * size / rate);
        double sum = 1e-30;

        for (int k = std::max (1, centre - 4); k <= std::min (size / 2 - 1, centre + 4); ++k)
            sum += power[(size_t) k];

        return 10.0 * std::log10 (sum);
    }

    double rate;
    std::vector<double> power;
};

// tools/data/test-wavetable.json: a wavetable synthesiser (gain 1, an AHDSR
// with attack 0 and sustain 0 dB) on bank 1 of the bank file that the test
// writes into the sample folder (tests/modules/generators/WavetableTestSupport.h).
// Note 60 at the bank's root plays 261.6 Hz; table index 0 is the sine, 1 the
// square.
TEST (TestBundle, TheWavetableSynthesiserPlaysItsBanksTables)
{
    const vantor::test::BankFolders folders;
    HarnessWavetable::install (folders);

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, HarnessWavetable::rootNote, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, HarnessWavetable::rootNote), rate);
    note.updateMatchedPairs();

    const auto f0 = 440.0 * std::pow (2.0, (HarnessWavetable::rootNote - 69) / 12.0);

    for (const auto index : { 0.0, 1.0 })
    {
        SCOPED_TRACE ("table index " + juce::String (index));
        const auto preset = editedPreset ("test-wavetable.json", "wavetable-index.json", [index] (juce::var& p)
        {
            rootChildren (p)[4].getDynamicObject()->getProperty ("properties").getDynamicObject()->setProperty ("TableIndexValue", index);
        });

        const auto out = renderPreset (preset, note);
        ASSERT_GT (out.getNumSamples(), (int) rate);
        const auto from = (int) rate / 10;
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (0, from), (int) rate - from, rate), f0, 0.5);
        EXPECT_GT (out.getMagnitude (0, from, 1000), 0.5f);

        const Spectrum spectrum (out.getReadPointer (0, from), rate);
        const auto fundamental = spectrum.levelAt (f0);

        for (int k = 2; k <= 9; ++k)
        {
            const auto relative = spectrum.levelAt (k * f0) - fundamental;

            if (index == 0.0 || k % 2 == 0)
                EXPECT_LT (relative, -60.0) << "harmonic " << k;
            else
                EXPECT_NEAR (relative, 20.0 * std::log10 (1.0 / k), 1.0) << "harmonic " << k;
        }
    }
}

} // namespace
