// The codec's sample buffer and audio utilities.

#include "sampler/vlac/VlacCompressionHelpers.h"
#include "sampler/vlac/VlacSampleBuffer.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <limits>

namespace vlac
{
namespace
{

// Checks the 16-bit and float sample buffer of the codec, then the audio helpers that trim,
// resample, scale and load sound. A 16-bit buffer holds samples together with ranges of left and
// right shifts; converting to float divides the shifts out, and copies, clears, views and moves
// have to keep the ranges in step with the samples. Ranges come either from packed words, in the
// order prepare, store, build, or directly from addNormalisationRange. The small functions here
// build ranges, fill one channel and list a buffer's ranges for comparison. The last test works on
// real files in a folder of its own.
NormalisationRange range (int left, int right, int start, int end)
{
    NormalisationRange r;
    r.leftShift = (uint8_t) left;
    r.rightShift = (uint8_t) right;
    r.start = start;
    r.end = end;
    return r;
}

// Fills one channel through its 16-bit pointer, so it is meant for 16-bit buffers. Other channels
// keep what they had, which is zero in a newly constructed buffer.
void fill (VlacSampleBuffer& b, int channel, int16_t value)
{
    std::fill (b.getInt16WritePointer (channel), b.getInt16WritePointer (channel) + b.getNumSamples(), value);
}

// Turns the ranges into tuples, which compare and print in a failed expectation without an
// operator of their own.
std::vector<std::tuple<int, int, int, int>> rangesOf (const VlacSampleBuffer& b)
{
    std::vector<std::tuple<int, int, int, int>> result;

    for (const auto& r : b.getNormalisationRanges())
        result.emplace_back (r.leftShift, r.rightShift, r.start, r.end);

    // Sorted by start, so an expected list does not depend on the order in which the buffer holds
    // its ranges.
    std::sort (result.begin(), result.end(), [] (auto& x, auto& y) { return std::get<2> (x) < std::get<2> (y); });
    return result;
}

TEST (VlacSampleBuffer, ConvertsWithShiftsDividedOut)
{
    VlacSampleBuffer b (false, 2, 4096);
    fill (b, 0, 16384);
    fill (b, 1, -16384);

    // As the decoder stores them: chunk 0 of the block shifted by 2 on the
    // left and 1 on the right.
    b.prepareNormalisation (0);
    // Each word packs one byte per chunk of 1024 samples, the lowest byte for chunk 0. The
    // arguments are channel, word index and word, so the two channels' words meet in one range
    // with shifts 2 and 1.
    b.storeNormalisationWord (0, 0, 0x00000002);
    b.storeNormalisationWord (1, 0, 0x00000001);
    b.buildNormalisationRanges ({ 0, 4096 });
    ASSERT_TRUE (b.hasPendingNormalisation());
    EXPECT_EQ (rangesOf (b), (std::vector<std::tuple<int, int, int, int>> { { 2, 1, 0, 1024 } }));

    std::vector<float> left (4), right (4);
    float* out[] = { left.data(), right.data() };
    // Four samples from 1022 straddle the end of the range at 1024: indices 0 and 1 are still
    // shifted, 2 and 3 are not.
    b.convertToFloat (out, 2, 1022, 4);

    EXPECT_NEAR (left[0], 0.125f, 1.0e-5f);
    // A shift of 2 divides by 4. Exact equality works because dividing a float of this size by a
    // power of two loses no bits.
    EXPECT_EQ (left[0], 16384.0f / 32767.0f / 4.0f);
    EXPECT_EQ (right[1], -16384.0f / 32767.0f / 2.0f);
    EXPECT_EQ (left[2], 16384.0f / 32767.0f);
    EXPECT_EQ (right[3], -16384.0f / 32767.0f);

    // The chunks count from the buffer's position in its block.
    VlacSampleBuffer offset (false, 1, 2000);
    // The buffer starts 1000 samples into its block. The word 0x500 has 5 in its second byte, so
    // it shifts chunk 1, block samples 1024 to 2048, which are buffer samples 1024 - 1000 = 24 to
    // 2048 - 1000 = 1048.
    offset.prepareNormalisation (4096 + 1000);
    offset.storeNormalisationWord (0, 0, 0x00000500);
    offset.buildNormalisationRanges ({ 0, 2000 });
    EXPECT_EQ (rangesOf (offset), (std::vector<std::tuple<int, int, int, int>> { { 5, 0, 24, 1048 } }));

    // Data from one channel: channel 0 stands for both.
    VlacSampleBuffer mono (false, 2, 8);
    fill (mono, 0, 100);
    mono.setUseOneChannelForBoth (true);
    // Only the left shift is set, yet the right output is expected halved too, 100 / 2 = 50: with
    // one channel for both, the left shift goes with the samples.
    mono.addNormalisationRange (range (1, 0, 0, 8));
    mono.convertToFloat (out, 2, 0, 4);
    EXPECT_EQ (right[3], 50.0f / 32767.0f);
}

TEST (VlacSampleBuffer, CopiesKeepTheirRanges)
{
    // Between kinds nothing happens.
    VlacSampleBuffer f (true, 1, 10), s (false, 1, 10);
    fill (s, 0, 5);
    f.copyFrom (s, 0, 0, 10);
    f.addFrom (s, 0, 10);
    EXPECT_EQ (f.getFloatReadPointer (0)[3], 0.0f);
    s.copyFrom (f, 0, 0, 10);
    EXPECT_EQ (s.getInt16ReadPointer (0)[3], 5);

    VlacSampleBuffer source (false, 2, 100);
    fill (source, 0, 7);
    // Ranges are half-open: start 10 and end 30 cover samples 10 to 29.
    source.addNormalisationRange (range (4, 4, 10, 30));
    source.addNormalisationRange (range (6, 0, 50, 100));

    VlacSampleBuffer dest (false, 2, 200);
    dest.addNormalisationRange (range (4, 4, 0, 60));
    dest.addNormalisationRange (range (8, 8, 120, 200));

    // Source samples 20..79 land at 60..119: the part of (4, 4) touching the
    // destination's range of the same shifts extends it.
    dest.copyFrom (source, 60, 20, 60);
    EXPECT_EQ (dest.getInt16ReadPointer (0)[60], 7);
    EXPECT_EQ (dest.getInt16ReadPointer (0)[59], 0);
    EXPECT_EQ (rangesOf (dest), (std::vector<std::tuple<int, int, int, int>> { { 4, 4, 0, 70 }, { 6, 0, 90, 120 }, { 8, 8, 120, 200 } }));

    // A copy over the middle of a range cuts it in two.
    VlacSampleBuffer plain (false, 2, 10);
    // The plain source has no ranges, so its samples 150 to 159 must lose the old shift of 8;
    // otherwise they would be divided by 256 when read.
    dest.copyFrom (plain, 150, 0, 10);
    EXPECT_EQ (rangesOf (dest), (std::vector<std::tuple<int, int, int, int>> { { 4, 4, 0, 70 }, { 6, 0, 90, 120 }, { 8, 8, 120, 150 }, { 8, 8, 160, 200 } }));

    // So does clearing; clearing everything ends the pending normalisation.
    dest.clear (20, 30);
    EXPECT_EQ (rangesOf (dest)[0], std::make_tuple (4, 4, 0, 20));
    EXPECT_EQ (rangesOf (dest)[1], std::make_tuple (4, 4, 50, 70));
    dest.clear();
    EXPECT_FALSE (dest.hasPendingNormalisation());

    // A mono source feeds both channels.
    VlacSampleBuffer monoSource (false, 1, 4);
    fill (monoSource, 0, -3);
    VlacSampleBuffer stereo (false, 2, 4);
    stereo.copyFrom (monoSource, 0, 0, 4);
    EXPECT_EQ (stereo.getInt16ReadPointer (1)[2], -3);

    // Moving takes everything over.
    VlacSampleBuffer moved (std::move (source));
    EXPECT_EQ (moved.getNumSamples(), 100);
    EXPECT_EQ (moved.getNormalisationRanges().size(), 2);
    // Reading the moved-from buffer is intended here: it has to report itself empty, not keep
    // sizes for storage it gave away.
    EXPECT_EQ (source.getNumSamples(), 0);
    EXPECT_EQ (source.getNormalisationRanges().size(), 0);
}

TEST (VlacSampleBuffer, AViewReadsTheSourcesSamplesAndRanges)
{
    // The three cases cover separate channels, two channels with the first standing for both, and
    // a single channel, with two, no and one range.
    struct Case
    {
        int channels;
        bool oneForBoth;
        int numRanges;
    };

    for (const auto& c : std::vector<Case> { { 2, false, 2 }, { 2, true, 0 }, { 1, true, 1 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.numRanges) + " ranges");

        VlacSampleBuffer source (false, c.channels, 100);
        fill (source, 0, 9);
        source.setUseOneChannelForBoth (c.oneForBoth);

        if (c.numRanges > 0)
            source.addNormalisationRange (range (4, 4, 10, 30));

        if (c.numRanges > 1)
            source.addNormalisationRange (range (6, 0, 50, 100));

        const auto view = VlacSampleBuffer::viewOf (source);

        // The source's own samples, not a copy: a write into the source is
        // what the view reads.
        ASSERT_EQ (view.getNumSamples(), 100);
        ASSERT_EQ (view.getNumChannels(), c.channels);
        EXPECT_FALSE (view.isFloatingPoint());
        EXPECT_EQ (view.usesOneChannelForBoth(), c.oneForBoth);

        // This compares addresses, not sample values, which proves that the view shares the
        // storage. The source must therefore outlive the view.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (view.getInt16ReadPointer (ch), source.getInt16ReadPointer (ch)) << ch;

        source.getInt16WritePointer (0)[40] = 1234;
        EXPECT_EQ (view.getInt16ReadPointer (0)[40], 1234);

        EXPECT_EQ (rangesOf (view), rangesOf (source));
        EXPECT_EQ (view.hasPendingNormalisation(), c.numRanges > 0);

        // Read as the source reads: the same floats with the shifts divided
        // out, and copied into a buffer of its own with the same ranges.
        std::vector<float> a ((size_t) c.channels * 100), b (a.size());
        // With one channel the second pointer falls back to the start of the same vector, as an
        // offset of 100 would point at its end.
        float* pa[2] = { a.data(), a.data() + (c.channels > 1 ? 100 : 0) };
        float* pb[2] = { b.data(), b.data() + (c.channels > 1 ? 100 : 0) };
        source.convertToFloat (pa, c.channels, 0, 100);
        view.convertToFloat (pb, c.channels, 0, 100);
        EXPECT_EQ (a, b);

        // The copy owns its storage, so it shows that a view can serve as the source of copyFrom
        // and brings its ranges along.
        VlacSampleBuffer copy (false, c.channels, 100);
        copy.copyFrom (view, 0, 0, 100);
        EXPECT_EQ (rangesOf (copy), rangesOf (source));
        EXPECT_EQ (copy.getInt16ReadPointer (0)[40], 1234);
    }
}

// Reversing moves samples away from the positions their ranges name, so the shifts are applied to
// the samples and the ranges dropped.
TEST (VlacSampleBuffer, ReverseBakesTheShiftsIn)
{
    VlacSampleBuffer b (false, 2, 2048);

    for (int i = 0; i < 2048; ++i)
        b.getInt16WritePointer (0)[i] = (int16_t) (i < 1024 ? 25600 : i);

    b.addNormalisationRange (range (8, 0, 0, 1024));
    b.reverse (0, 2048);

    EXPECT_FALSE (b.hasPendingNormalisation());
    // 25600 / 2^8 = 100. Old samples 0 and 1023 end up at 2047 and 1024, the two ends of the
    // formerly shifted half, and unshifted sample 2047 comes first with its value unchanged.
    EXPECT_EQ (b.getInt16ReadPointer (0)[2047], 100);
    EXPECT_EQ (b.getInt16ReadPointer (0)[1024], 100);
    EXPECT_EQ (b.getInt16ReadPointer (0)[0], 2047);

    // Burning into the own float storage keeps the float values.
    VlacSampleBuffer c (false, 1, 4);
    fill (c, 0, -25601);
    c.addNormalisationRange (range (8, 0, 0, 2));
    c.burnNormalisation (true);
    // -25601 / 256 is about -100.004 and becomes -100; a plain arithmetic right shift would give
    // -101. Sample 3 lies outside the range 0..2 and stays.
    EXPECT_EQ (c.getInt16ReadPointer (0)[0], -100);
    EXPECT_EQ (c.getInt16ReadPointer (0)[3], -25601);
    // The float storage keeps the fraction that the 16-bit value lost, so it is compared with the
    // unrounded quotient.
    EXPECT_EQ (c.getFloatData().getSample (0, 1), -25601.0f / 32767.0f / 256.0f);
}

TEST (VlacSampleBuffer, GainRampsAndSums)
{
    VlacSampleBuffer b (false, 2, 5);
    fill (b, 0, 1000);
    fill (b, 1, 1000);

    // The arguments are channel, count, first gain and last gain. The gain falls by 0.25 a sample
    // and reaches 0 on the fifth.
    b.applyGainRamp (0, 5, 1.0f, 0.0f);
    EXPECT_EQ (std::vector<int16_t> (b.getInt16ReadPointer (0), b.getInt16ReadPointer (0) + 5),
               (std::vector<int16_t> { 1000, 750, 500, 250, 0 }));

    // The last argument is an exponent: gains 1, 0.75, 0.5 and 0.25 are squared, so 1000 * 0.5625
    // = 562.5 is stored as 562 and 62.5 as 62. The fifth sample is beyond the count of 4 and keeps
    // 1000.
    b.applyGainRamp (1, 4, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ (std::vector<int16_t> (b.getInt16ReadPointer (1), b.getInt16ReadPointer (1) + 5),
               (std::vector<int16_t> { 1000, 562, 250, 62, 1000 }));

    b.applyGainRamp (2, 5, 0.0f, 0.0f);   // no such channel

    VlacSampleBuffer more (false, 1, 5);
    fill (more, 0, 32000);
    // A mono source is added to both channels, here for the first two samples only. Channel 0
    // would reach 1000 + 32000 = 33000 and stops at 32767; channel 1 reaches 32562, which fits.
    b.addFrom (more, 0, 2);
    EXPECT_EQ (b.getInt16ReadPointer (0)[0], 32767) << "a loud sum saturates instead of wrapping round";
    EXPECT_EQ (b.getInt16ReadPointer (1)[1], (int16_t) (562 + 32000));
    EXPECT_EQ (b.getInt16ReadPointer (1)[2], 250);

    // 16-bit sums with a gain, at and beyond the limits.
    struct SumCase
    {
        int16_t a, b;
        float gain;
        int16_t expected;
    };

    // The gain applies to the added sample alone, and the limit to the sum: 1000 + 3001 * 0.5 =
    // 2500.5 is stored as 2501, and -20000 - 80000 stops at -32768. A gain that is not a number
    // leaves the destination as it was.
    for (const auto& c : { SumCase { 30000, 30000, 1.0f, 32767 }, SumCase { -30000, -30000, 1.0f, -32768 },
                           SumCase { -32768, -1, 1.0f, -32768 }, SumCase { 1000, 3001, 0.5f, 2501 },
                           SumCase { 20000, 20000, 4.0f, 32767 }, SumCase { -20000, 20000, -4.0f, -32768 },
                           SumCase { 1234, 32767, std::numeric_limits<float>::quiet_NaN(), 1234 } })
    {
        VlacSampleBuffer x (false, 1, 1), y (false, 1, 1);
        x.getInt16WritePointer (0)[0] = c.a;
        y.getInt16WritePointer (0)[0] = c.b;
        x.addFrom (y, 0, 1, c.gain);
        EXPECT_EQ (x.getInt16ReadPointer (0)[0], c.expected) << c.a << " + " << c.gain << " * " << c.b;
    }

    VlacSampleBuffer f (true, 2, 3);
    VlacSampleBuffer g (true, 1, 3);
    juce::FloatVectorOperations::fill (g.getFloatWritePointer (0), 0.25f, 3);
    f.addFrom (g, 0, 3, 2.0f);
    EXPECT_EQ (f.getFloatReadPointer (1)[2], 0.5f);
    // A channel index past the end gives a null pointer, so callers can test for it.
    EXPECT_EQ (f.getWritePointer (2), nullptr);
}

//==============================================================================
// A move hands the storage, samples, ranges and sizes over and leaves an
// empty buffer of no channels that takes a new one; a buffer moved onto
// itself stays as it was. A buffer made with its samples unset is of the
// kind, channels and size a zeroed one has.
TEST (VlacSampleBuffer, MovesHandEverythingOverAndAMoveOntoItselfKeepsIt)
{
    for (const auto isFloat : { true, false })
    {
        SCOPED_TRACE (isFloat ? "float" : "16-bit");

        // Builds a buffer whose values differ by channel and position, so swapped channels or
        // shifted samples would show up after a move.
        const auto make = [isFloat]
        {
            VlacSampleBuffer b (isFloat, 2, 3000);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 3000; ++i)
                    if (isFloat)
                        b.getFloatWritePointer (c, i)[0] = (float) (i + c) * 0.0001f;
                    else
                        b.getInt16WritePointer (c, i)[0] = (int16_t) (i + 7 * c);

            if (! isFloat)
                b.addNormalisationRange (range (2, 1, 100, 2000));

            return b;
        };

        // The ASSERT macros return from this lambda alone, which must therefore return void. They
        // stop it before it reads samples of a buffer with the wrong size, but the calling test
        // goes on.
        const auto expectHeld = [isFloat] (const VlacSampleBuffer& b)
        {
            ASSERT_EQ (b.getNumSamples(), 3000);
            ASSERT_EQ (b.getNumChannels(), 2);
            EXPECT_EQ (b.isFloatingPoint(), isFloat);

            for (int c = 0; c < 2; ++c)
                for (const auto i : { 0, 1234, 2999 })
                    if (isFloat)
                        EXPECT_EQ (b.getFloatReadPointer (c, i)[0], (float) (i + c) * 0.0001f);
                    else
                        EXPECT_EQ (b.getInt16ReadPointer (c, i)[0], (int16_t) (i + 7 * c));

            if (isFloat)
                EXPECT_TRUE (b.getNormalisationRanges().isEmpty());
            else
                EXPECT_EQ (rangesOf (b), (std::vector<std::tuple<int, int, int, int>> { { 2, 1, 100, 2000 } }));
        };

        const auto expectEmpty = [] (const VlacSampleBuffer& b)
        {
            EXPECT_EQ (b.getNumSamples(), 0);
            EXPECT_EQ (b.getNumChannels(), 0);
            EXPECT_TRUE (b.getNormalisationRanges().isEmpty());
            // The float storage is checked apart from the reported sizes, for 16-bit buffers as
            // well.
            EXPECT_EQ (b.getFloatData().getNumSamples(), 0);
        };

        auto source = make();
        VlacSampleBuffer constructed (std::move (source));
        expectHeld (constructed);
        expectEmpty (source);

        // The target starts with the other kind, channel count and length, so the assignment has
        // to replace every one of them.
        VlacSampleBuffer assigned (! isFloat, 1, 50);
        assigned = std::move (constructed);
        expectHeld (assigned);
        expectEmpty (constructed);

        // Going through a reference makes this a move onto itself at run time without naming the
        // same variable on both sides, which compilers can warn about.
        auto& alias = assigned;
        assigned = std::move (alias);
        expectHeld (assigned);

        // The emptied buffers take new ones.
        source = make();
        expectHeld (source);
        constructed = std::move (source);
        expectHeld (constructed);

        // The sample values are unspecified, so only the shape and the pointer are checked. A
        // single channel already counts as one channel for both.
        auto unset = VlacSampleBuffer::withSamplesUnset (isFloat, 1, 777);
        EXPECT_EQ (unset.isFloatingPoint(), isFloat);
        EXPECT_EQ (unset.getNumChannels(), 1);
        EXPECT_EQ (unset.getNumSamples(), 777);
        EXPECT_TRUE (unset.usesOneChannelForBoth());
        EXPECT_TRUE (unset.getNormalisationRanges().isEmpty());
        EXPECT_NE (unset.getWritePointer (0, 776), nullptr);
    }
}

TEST (VlacCompressionHelpers, TrimAndChannels)
{
    juce::AudioSampleBuffer quietHead (2, 3000);
    quietHead.clear();

    // The first 1000 samples alternate between the channels just below 0.0001, so silence has to
    // be judged over both channels.
    for (int i = 0; i < 1000; ++i)
        quietHead.setSample (i % 2, i, 0.00009f);

    quietHead.setSample (1, 1000, 0.0001f);
    quietHead.setSample (0, 2500, -0.5f);

    auto trimmed = VlacCompressionHelpers::trimSilence (quietHead);
    // The kept part runs from sample 1000, where 0.0001 already counts as sound, to 2500, where
    // only the magnitude of -0.5 matters: 2500 - 1000 + 1 = 1501.
    EXPECT_EQ (trimmed.getNumSamples(), 1501);
    EXPECT_EQ (trimmed.getSample (1, 0), 0.0001f);
    EXPECT_EQ (trimmed.getSample (0, 1500), -0.5f);

    juce::AudioSampleBuffer silent (1, 50);
    silent.clear();
    trimmed = VlacCompressionHelpers::trimSilence (silent);
    // All silence trims to a single zero sample rather than to an empty buffer.
    EXPECT_EQ (trimmed.getNumSamples(), 1);
    EXPECT_EQ (trimmed.getSample (0, 0), 0.0f);

    EXPECT_EQ (VlacCompressionHelpers::withChannelCount (quietHead, false).getNumChannels(), 1);
    EXPECT_EQ (VlacCompressionHelpers::withChannelCount (quietHead, true).getNumChannels(), 2);
    // An empty buffer has no channel to copy from; the result is one sample of value 1.
    const auto one = VlacCompressionHelpers::withChannelCount (juce::AudioSampleBuffer(), true);
    EXPECT_EQ (one.getNumSamples(), 1);
    EXPECT_EQ (one.getSample (0, 0), 1.0f);
}

TEST (VlacCompressionHelpers, ResampleAndEnergy)
{
    juce::AudioSampleBuffer tone (1, 48000);

    for (int i = 0; i < 48000; ++i)
        tone.setSample (0, i, std::sin ((float) i * 0.05f));

    const auto resampled = VlacCompressionHelpers::resample (tone, 48000.0, 44100.0);
    EXPECT_EQ (resampled.getNumSamples(), 44100);
    // The peak is taken from samples 1000 to 40999, away from both ends, where a resampling filter
    // runs out of input.
    EXPECT_GT (resampled.getMagnitude (0, 1000, 40000), 0.9f);
    // Equal rates keep the length, whatever the rate is.
    EXPECT_EQ (VlacCompressionHelpers::resample (tone, 44100.0, 44100.0).getNumSamples(), 48000);

    // A rate stored as 1 Hz would ask for 2 * 10^9 samples (beyond an int):
    // nothing is allocated.
    EXPECT_EQ (VlacCompressionHelpers::resample (tone, 1.0, 44100.0).getNumSamples(), 0);
    // 48000 * 44100 / 1.0e-300 is about 2.1 * 10^309, more than a double can hold, and this too
    // must give an empty buffer.
    EXPECT_EQ (VlacCompressionHelpers::resample (tone, 1.0e-300, 44100.0).getNumSamples(), 0);

    juce::AudioSampleBuffer energy (2, 4);
    energy.clear();
    energy.setSample (1, 0, 2.0f);    // the larger sum: 4
    energy.setSample (0, 0, 1.0f);
    // One gain serves both channels, taken from the louder one: 0.125 / 2 and 0.0625 / 1 are both
    // 0.0625, so the balance between them stays.
    VlacCompressionHelpers::normaliseEnergy (energy);
    EXPECT_FLOAT_EQ (energy.getSample (1, 0), 0.125f);
    EXPECT_FLOAT_EQ (energy.getSample (0, 0), 0.0625f);
    // Next to no energy gives a gain of 1, so near-silence is not blown up.
    EXPECT_EQ (VlacCompressionHelpers::getEnergyGain (1.0e-9), 1.0f);

    EXPECT_NEAR (VlacCompressionHelpers::besselI0 (0.0), 1.0, 1.0e-7);
    EXPECT_NEAR (VlacCompressionHelpers::besselI0 (1.0), 1.2660659, 1.0e-6);
    // The function is even, so a negative argument gives the value of 5. The tolerances widen as
    // the values grow.
    EXPECT_NEAR (VlacCompressionHelpers::besselI0 (-5.0), 27.239872, 1.0e-3);
    EXPECT_NEAR (VlacCompressionHelpers::besselI0 (10.0), 2815.7166, 0.5);
    // The expected value equals 2 * 3 - 7.
    EXPECT_FLOAT_EQ (VlacCompressionHelpers::cosineTerm (2.0f, 3.0f, 7.0f), -1.0f);
}

TEST (VlacCompressionHelpers, LoadingFiles)
{
    // A name not yet taken keeps the files of an earlier, broken-off run out of this one.
    const auto folder = vantor::test::testHome().getChildFile ("helpers").getNonexistentSibling();
    folder.createDirectory();
    const auto wav = folder.getChildFile ("three.wav");

    {
        juce::AudioSampleBuffer audio (3, 500);
        for (int c = 0; c < 3; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.25f * (float) (c + 1), 500);

        juce::WavAudioFormat format;
        // The writer owns the stream once it is created. Both go at the end of this block, which
        // completes the file before it is loaded below.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 3, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 500);
    }

    auto loaded = VlacCompressionHelpers::loadFile (wav);
    // Three channels come back as two. Channel 1 still holds its own 0.5, so the third was
    // dropped, not mixed in; the tolerance covers 16-bit rounding.
    EXPECT_EQ (loaded.getNumChannels(), 2);
    EXPECT_EQ (loaded.getNumSamples(), 500);
    EXPECT_NEAR (loaded.getSample (1, 10), 0.5f, 1.0e-4f);

    // The second argument caps the number of samples loaded.
    EXPECT_EQ (VlacCompressionHelpers::loadFile (wav, 100).getNumSamples(), 100);

    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    EXPECT_EQ (VlacCompressionHelpers::loadFromMemory (bytes.getData(), bytes.getSize()).getNumSamples(), 500);

    double speed = 0.0;
    EXPECT_EQ (VlacCompressionHelpers::loadFileWithSpeed (wav, speed).getNumSamples(), 500);
    EXPECT_GT (speed, 0.0);

    const auto junk = folder.getChildFile ("junk.wav");
    junk.replaceWithText ("no audio");
    EXPECT_EQ (VlacCompressionHelpers::loadFile (junk).getNumSamples(), 0);

    // Returns the text that loadFileWithSpeed throws as a juce::String, or an empty string if it
    // throws nothing, which then fails the comparisons below.
    const auto thrown = [&] (const juce::File& f)
    {
        try { VlacCompressionHelpers::loadFileWithSpeed (f, speed); }
        catch (const juce::String& text) { return text; }
        return juce::String();
    };

    // A folder counts as a missing file, and its message carries the full path. An existing file
    // that cannot be decoded is named without its folder, whereas loadFile reported the same file
    // by an empty buffer.
    EXPECT_EQ (thrown (folder), "File " + folder.getFullPathName() + " does not exist");
    EXPECT_EQ (thrown (junk), "File junk.wav can not be opened");
    folder.deleteRecursively();
}

} // namespace
} // namespace vlac
