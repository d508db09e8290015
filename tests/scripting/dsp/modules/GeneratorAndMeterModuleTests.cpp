// The generator modules (the sine's increment, glide, amplitude ramp and
// stereo copy; the noise's channels, range and first fade-in; the additive
// synthesiser's silence and level rise) and the peak meter (its decays per
// block length, stereo mode, RMS and factors outside 0 ... 1).

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

namespace vantor::test
{
namespace
{

using ScriptingDsp::AdditiveSynthesiser;
using ScriptingDsp::NoiseGenerator;
using ScriptingDsp::PeakMeter;
using ScriptingDsp::SineGenerator;

constexpr double twoPi = juce::MathConstants<double>::twoPi;

TEST (CoreDspSine, TheIncrementGlidesToANewPitchOverTheGlideTime)
{
    SineGenerator s;
    s.prepareToPlay (44100.0, 512);
    EXPECT_DOUBLE_EQ (s.getTargetIncrement(), twoPi * 220.0 / 44100.0);
    EXPECT_DOUBLE_EQ (s.getIncrementRamp().getCurrentValue(), twoPi * 220.0 / 44100.0);

    // The glide time goes in before the frequency, so that it is already in force when the new
    // pitch starts its ramp.
    s.setParameter (SineGenerator::GlideTime, 0.1f);
    s.setParameter (SineGenerator::Frequency, 440.0f);
    const auto target = 440.0f / 44100.0 * twoPi;

    // A glide of 0.1 s at 44.1 kHz takes 4410 steps, one per sample. This block stops one step
    // short and the single sample after it completes the ramp.
    Block b (1, 4409);
    b.runThrough (s);
    EXPECT_LT (s.getIncrementRamp().getCurrentValue(), target) << "still gliding after 4409 samples";
    Block last (1, 1);
    last.runThrough (s);
    EXPECT_DOUBLE_EQ (s.getIncrementRamp().getCurrentValue(), target) << "reached after 4410";
    EXPECT_FALSE (s.getIncrementRamp().isSmoothing());

    // Without a glide a change is there at once.
    s.setParameter (SineGenerator::GlideTime, 0.0f);
    s.setParameter (SineGenerator::Frequency, 100.0f);
    EXPECT_DOUBLE_EQ (s.getIncrementRamp().getCurrentValue(), 100.0f / 44100.0 * twoPi);
}

TEST (CoreDspSine, AStereoCallAddsTheSameSineToChannelZerosInput)
{
    SineGenerator s;
    s.prepareToPlay (44100.0, 256);
    s.setParameter (SineGenerator::Phase, 0.5f);

    Block b (2, 256);
    juce::Random random (2);
    b.fillWithNoise (random, 0.1f);
    // Keeps the noise as it was, because the generator adds its sine into b itself.
    const auto input = b;
    b.runThrough (s);

    const auto increment = 220.0f / 44100.0 * twoPi;

    for (int i = 0; i < 256; ++i)
    {
        // The amplitude ramp starts at its target 1.
        const auto sine = (float) std::sin (i * increment + 0.5);
        ASSERT_NEAR (b.get (0, i), input.get (0, i) + sine, 1.0e-5f) << "sample " << i;
        // Channel 1 must equal channel 0's sum of input and sine, so its own input does not come
        // through.
        ASSERT_EQ (b.get (1, i), b.get (0, i)) << "sample " << i;
    }

    // Amplitude ramps over 20 ms (882 steps at 44.1 kHz); parameters read -1.
    s.setParameter (SineGenerator::ResetPhase, 0.0f);
    s.setParameter (SineGenerator::Amplitude, 0.0f);
    Block ramp (1, 882);
    ramp.runThrough (s);
    EXPECT_FLOAT_EQ (s.getAmplitudeRamp().getCurrentValue(), 0.0f);
    EXPECT_FALSE (s.getAmplitudeRamp().isSmoothing());
    // The ramp steps before each sample, so sample 440 has taken 441 of the 882 steps and has gain
    // 0.5.
    EXPECT_NEAR (ramp.get (0, 440), (1.0f - 441.0f / 882.0f) * (float) std::sin (440 * increment + 0.5), 1.0e-5f);
    EXPECT_EQ (s.getParameter (SineGenerator::Frequency), -1.0f);
}

TEST (CoreDspNoise, OneChannelIsReplacedTwoGetTheSameSampleAddedWithinTheGain)
{
    NoiseGenerator n;
    // A fixed seed makes the run repeatable, which the lower bounds on the magnitude rely on.
    n.getRandom().setSeed (8);

    // Unprepared: the gain rises from 0 over 882 samples.
    Block first (1, 1000, 5.0f);
    first.runThrough (n);

    for (int i = 0; i < 1000; ++i)
        ASSERT_LE (std::abs (first.get (0, i)), juce::jmin (1.0f, (float) (i + 1) / 882.0f) + 1.0e-6f) << "sample " << i;

    // Samples 900 to 999 lie past the 882 steps of the ramp. Had the noise been added to the input
    // of 5, the bound of 1 in the loop above would have failed.
    EXPECT_GT (first.audio.getMagnitude (0, 900, 100), 0.5f) << "replaced, and at full gain";

    n.setParameter (0, 0.25f);
    // The gain stood at 1 after the first block. Preparing puts it at the new 0.25 at once,
    // otherwise the first samples below could exceed that bound.
    n.prepareToPlay (44100.0, 512);
    EXPECT_FLOAT_EQ (n.getParameter (3), 0.25f);

    Block two (2, 512);
    // Opposite inputs in the first sample tell adding from replacing or copying: with noise a the
    // channels must read 1 + a and -1 + a. The magnitude check at the end skips this sample, as
    // the input alone would satisfy it.
    two[0][0] = 1.0f;
    two[1][0] = -1.0f;
    two.runThrough (n);

    for (int i = 0; i < 512; ++i)
    {
        const auto added = two.get (0, i) - (i == 0 ? 1.0f : 0.0f);
        ASSERT_LE (std::abs (added), 0.25f);
        ASSERT_NEAR (two.get (1, i) - (i == 0 ? -1.0f : 0.0f), added, 1.0e-6f) << "sample " << i;
    }

    EXPECT_GT (two.audio.getMagnitude (0, 1, 511), 0.2f);
}

TEST (CoreDspAdditive, SilentUntilATargetThenItsLevelRisesByTheFactorPerSample)
{
    AdditiveSynthesiser a;
    a.prepareToPlay (44100.0, 512);

    Block silent (2, 512, 0.3f);
    silent.runThrough (a);
    EXPECT_EQ (silent.audio.getMagnitude (0, 512), 0.0f) << "channel 0 replaced by silence";
    EXPECT_EQ (silent.audio.getMagnitude (1, 0, 512), 0.0f);

    a.setParameter (0, 1.0f);
    Block b (2, 2000);
    b.runThrough (a);

    auto level = 0.0f;
    // The phase runs on while the synthesiser is silent, so the tone sets in 512 increments along
    // and not at phase 0.
    const double start = 512 * AdditiveSynthesiser::phaseIncrement;

    for (int i = 0; i < 2000; ++i)
    {
        // The level steps before the sample is made, so sample 0 already sounds at levelInput.
        level = AdditiveSynthesiser::levelFeedback * level + AdditiveSynthesiser::levelInput;
        const auto phase = std::fmod (start + i * AdditiveSynthesiser::phaseIncrement, twoPi);
        ASSERT_NEAR (b.get (0, i), level * std::sin (phase), 2.0e-5f) << "sample " << i;
        ASSERT_EQ (b.get (1, i), b.get (0, i));
    }

    // The recursion in closed form: 1 - 0.999^2000 is about 0.865, so the level is still on its
    // way to the target 1.
    EXPECT_NEAR (a.getLevel (0), 1.0f - std::pow (0.999f, 2000.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ (a.getLevel (1), 0.0f);
}

//==============================================================================
float peakAfter (PeakMeter& m, float value, int blockSize, int channel = 0)
{
    // Feeds the meter one further block of a constant value. The meter keeps its levels between
    // calls, so successive calls form a sequence with one decay step each.
    Block b (2, blockSize, value);
    b.runThrough (m);
    return m.getParameter (channel == 0 ? PeakMeter::PeakLevelLeft : PeakMeter::PeakLevelRight);
}

TEST (CoreDspPeakMeter, APeakDecaysByItsFactorPerBlockOf512At44kAndBySquareRootAt256)
{
    for (const auto blockSize : { 512, 256, 1024 })
    {
        PeakMeter m;
        m.prepareToPlay (44100.0, blockSize);
        // Gives 0.3 for 512 samples, about 0.548 for 256 and 0.09 for 1024, so the fall per second
        // is the same at every block length.
        const auto expected = std::pow (0.3f, (float) blockSize / 512.0f);

        EXPECT_FLOAT_EQ (peakAfter (m, 1.0f, blockSize), 1.0f);
        const auto decayed = peakAfter (m, 0.0f, blockSize);

        if (blockSize == 512)
            EXPECT_EQ (decayed, 0.3f) << "exactly the factor";
        else
            EXPECT_NEAR (decayed, expected, 1.0e-6f) << blockSize;

        EXPECT_NEAR (peakAfter (m, 0.0f, blockSize), expected * expected, 1.0e-6f) << blockSize;
        EXPECT_FLOAT_EQ (peakAfter (m, 0.5f, blockSize), 0.5f) << "a higher block takes over";
    }
}

TEST (CoreDspPeakMeter, StereoModeRmsAndFactorsOutsideTheRange)
{
    PeakMeter m;
    m.prepareToPlay (44100.0, 256);
    m.setParameter (PeakMeter::EnableRMS, 1.0f);

    Block b (2, 256);

    // The left channel alternates, so its peak and RMS are both 0.5. The right has one negative
    // sample: the peak takes its magnitude 0.8, and the RMS is sqrt (0.64 / 256) = 0.05.
    for (int i = 0; i < 256; ++i)
    {
        b[0][i] = i % 2 == 0 ? 0.5f : -0.5f;
        b[1][i] = i == 3 ? -0.8f : 0.0f;
    }

    b.runThrough (m);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.5f);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelRight), 0.8f);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::RMSLevelLeft), 0.5f);
    EXPECT_NEAR (m.getParameter (PeakMeter::RMSLevelRight), 0.8f / 16.0f, 1.0e-6f);

    // Stereo mode off: only the left levels move.
    m.setParameter (PeakMeter::StereoMode, 0.0f);
    Block louder (2, 256, 0.9f);
    louder.runThrough (m);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.9f);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelRight), 0.8f);
    EXPECT_NEAR (m.getParameter (PeakMeter::RMSLevelRight), 0.05f, 1.0e-6f);

    // Switching the peak off and on clears its levels.
    m.setParameter (PeakMeter::EnablePeak, 1.0f);
    // Setting EnablePeak to 1 while the peak is already on is enough to clear the level of 0.9.
    EXPECT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.0f);

    // A negative factor decays at once to the block's value, one above 1
    // holds the level; both stay numbers and read back as set.
    for (const auto& [factor, held] : { std::pair<float, float> { -0.5f, 0.0f }, { 3.0f, 1.0f } })
    {
        PeakMeter odd;
        // Blocks of 256 make the decay exponent 0.5, and a negative factor raised to it would be
        // NaN. That makes this length a real test of the factor -0.5.
        odd.prepareToPlay (44100.0, 256);
        odd.setParameter (PeakMeter::PeakDecayFactor, factor);
        odd.setParameter (PeakMeter::RMSDecayFactor, factor);
        odd.setParameter (PeakMeter::EnableRMS, 1.0f);
        EXPECT_FLOAT_EQ (odd.getParameter (PeakMeter::PeakDecayFactor), factor);

        peakAfter (odd, 1.0f, 256);
        const auto level = peakAfter (odd, 0.0f, 256);
        EXPECT_TRUE (std::isfinite (level) && std::isfinite (odd.getParameter (PeakMeter::RMSLevelLeft))) << factor;
        EXPECT_FLOAT_EQ (level, held) << factor;
        EXPECT_TRUE (std::isfinite (odd.getPeakDecay()) && std::isfinite (odd.getRmsDecay()));
    }
}

// Finite samples whose squares overflow a float: the RMS is still the
// samples' level, and it decays again.
TEST (CoreDspPeakMeter, TheRmsOfVeryLargeSamplesStaysFiniteAndDecays)
{
    PeakMeter m;
    m.prepareToPlay (44100.0, 512);
    m.setParameter (PeakMeter::EnableRMS, 1.0f);

    // One square of 1e19 is 1e38 and still fits a float, but four of them added do not; the second
    // level, the largest finite float, overflows with its first square. The levels rise because
    // the meter is kept: half of the larger one would outlast 1e19.
    for (const auto level : { 1.0e19f, 3.4028235e38f })
    {
        Block loud (2, 512, level);
        loud.runThrough (m);
        EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::RMSLevelLeft), level);
        EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::RMSLevelRight), level);

        Block silent (2, 512);
        silent.runThrough (m);
        EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::RMSLevelLeft), level * 0.5f) << "decayed by its factor";
    }
}

} // namespace
} // namespace vantor::test
