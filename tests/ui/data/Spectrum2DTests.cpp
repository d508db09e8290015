// The spectrogram worker: frame counts and offsets, the parameters' set
// rules, JSON form and messages, gain and gamma shaping, the frequency axis
// of a sine under both interpolations, windows, colours, the scaling
// routines, and the drawing and parameter editor (compared with stored PNGs
// in tests/ui/data/images: per channel within 8, at most 0.5 % of the
// pixels outside).

#include "ui/data/Spectrum2D.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace vantor::test
{
namespace
{

using Parameters = Spectrum2D::Parameters;

// The phase comes from the sample index in double precision instead of being summed up, so no
// error builds up over a long signal.
juce::AudioSampleBuffer sine (double frequency, int numSamples, float gain = 1.0f, double sampleRate = 44100.0)
{
    juce::AudioSampleBuffer b (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        b.setSample (0, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return b;
}

// A spectrum of the source with these settings (order 11 unless given).
juce::AudioSampleBuffer spectrumOf (const juce::AudioSampleBuffer& source, std::initializer_list<std::pair<const char*, juce::var>> settings)
{
    Spectrum2D s (nullptr, source);
    // Has to come first: a new parameter object has FFT order 0, with which nothing is computed.
    // An FFTSize among the settings then replaces the 11 set here.
    s.parameters->initialiseFFTSize();

    for (const auto& [id, value] : settings)
        s.parameters->set (id, value, juce::dontSendNotification);

    return s.createSpectrumBuffer();
}

// Returns an empty string when the image matches and a message otherwise, so callers test for
// emptiness and print the rest.
juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data/images"),
                                  testHome().getChildFile ("spectrum-renders"), name);
}

//==============================================================================
TEST (Spectrum2D, FrameCountsAndOffsets)
{
    struct Case
    {
        // The expected frames are the whole FFT sizes in the source times the oversampling, less
        // one, and never below 0. 44100 samples hold 21 blocks of 2048, so 21 * 4 - 1 = 83; 4095
        // samples hold one, so 1 * 1 - 1 = 0.
        int numSamples, order, oversampling, frames;
    };

    for (const auto& c : { Case { 44100, 11, 4, 83 }, Case { 2047, 11, 4, 0 }, Case { 2047, 11, 128, 0 },
                           Case { 4095, 11, 1, 0 }, Case { 4096, 11, 1, 1 }, Case { 1024, 7, 2, 15 } })
    {
        // Left uncleared, since only the dimensions of the result are checked.
        const juce::AudioSampleBuffer source (1, c.numSamples);
        const auto b = spectrumOf (source, { { "FFTSize", c.order }, { "Oversampling", c.oversampling } });
        EXPECT_EQ (b.getNumChannels(), c.frames) << c.numSamples << " samples, oversampling " << c.oversampling;
        // One channel per frame and half the FFT size in samples, so 1024 at order 11. Without
        // frames both dimensions are 0.
        EXPECT_EQ (b.getNumSamples(), c.frames > 0 ? (1 << c.order) / 2 : 0);
    }

    // An impulse at sample 5120 reaches exactly the frames whose 2048
    // samples from 512 i on hold it: 7 to 10.
    juce::AudioSampleBuffer impulse (1, 44100);
    impulse.clear();
    impulse.setSample (0, 5120, 1.0f);

    // The rectangle is needed here: sample 5120 is the very first one of frame 10, where a window
    // that starts at 0 would erase the impulse. Frame 6 ends at sample 5119, just before it.
    const auto b = spectrumOf (impulse, { { "WindowType", 0 }, { "GainFactor", 0 }, { "Gamma", 100 } });
    ASSERT_EQ (b.getNumChannels(), 83);

    for (int frame = 5; frame <= 12; ++frame)
        EXPECT_EQ (b.getMagnitude (frame, 0, b.getNumSamples()) > 0.0f, frame >= 7 && frame <= 10) << "frame " << frame;

    // More hops than frames: every stride-th hop, the frames still covering
    // the source to its end. 2049 hops at order 7 take every second one;
    // 2^23 samples with oversampling 128 (2^23 - 1 hops) every 4096th, an
    // impulse near the end showing in the last frame.
    struct Decimated
    {
        // The hop is the distance in samples between the frames kept: stride 2 times 128 samples
        // is 256 in the first case, stride 4096 times one sample in the second.
        int numSamples, oversampling, frames, hop;
    };

    for (const auto& d : { Decimated { 2050 * 128, 1, 1025, 256 }, Decimated { 1 << 23, 128, 2048, 4096 } })
    {
        juce::AudioSampleBuffer source (1, d.numSamples);
        source.clear();
        // In the first case 1024 * 256 = 262144, so the last frame covers samples 262144 to 262271
        // and the impulse at 262244 lies inside it.
        const auto lastStart = (d.frames - 1) * d.hop;
        source.setSample (0, lastStart + 100, 1.0f);

        const auto s = spectrumOf (source, { { "FFTSize", 7 }, { "Oversampling", d.oversampling }, { "WindowType", 0 },
                                             { "GainFactor", 0 }, { "Gamma", 100 } });
        ASSERT_EQ (s.getNumChannels(), d.frames) << d.numSamples;
        EXPECT_LE (s.getNumChannels(), Spectrum2D::maxFrames);
        EXPECT_EQ (s.getNumSamples(), 64);
        EXPECT_GT (s.getMagnitude (d.frames - 1, 0, 64), 0.0f) << "the last frame starts at " << lastStart;
        // These hops are longer than the 128 samples of a frame, so the frame before ends ahead of
        // the impulse and must be silent.
        EXPECT_EQ (s.getMagnitude (d.frames - 2, 0, 64), 0.0f);
    }

    // Without an FFT size nothing is computed.
    Spectrum2D unset (nullptr, impulse);
    EXPECT_EQ (unset.createSpectrumBuffer().getNumChannels(), 0);

    // An exit request between frames abandons the computation.
    Spectrum2D stopped (nullptr, impulse);
    stopped.parameters->initialiseFFTSize();
    int asked = 0;
    // Answers no five times and yes on the sixth call. The result is then empty rather than the
    // five frames done so far, so a caller never gets a partial spectrum.
    stopped.shouldExit = [&asked] { return ++asked > 5; };
    EXPECT_EQ (stopped.createSpectrumBuffer().getNumChannels(), 0);
    EXPECT_EQ (asked, 6) << "asked once a frame, up to the request";
}

TEST (Spectrum2D, ParameterSetRules)
{
    struct Case
    {
        const char* id;
        juce::var value, stored;
    };

    // Most numbers are limited to a range: order 7 to 13, gamma 0 to 150, oversampling 1 to 128,
    // dynamic range 10 to 300. At the smallest size of 128 the highest oversampling still leaves a
    // hop of one sample. An unknown quality, or one given as a number, becomes "Low". Gain, window
    // type and colour scheme are stored as given, even a window type outside the available ones.
    const Case cases[] = {
        { "FFTSize", 20, 13 },       { "FFTSize", 3, 7 },          { "Gamma", 200, 150 },         { "Gamma", -4, 0 },
        { "ResamplingQuality", "Mid", "Mid" }, { "ResamplingQuality", "Best", "Low" }, { "ResamplingQuality", 2, "Low" },
        { "Oversampling", 0, 1 },    { "Oversampling", -5, 1 },    { "Oversampling", 1.0e6, 128 }, { "Oversampling", 8, 8 },
        { "DynamicRange", 0, 10 },   { "DynamicRange", 1000, 300 }, { "DynamicRange", 90, 90 },
        { "GainFactor", -20, -20 },  { "WindowType", 9, 9 },        { "ColourScheme", 3, 3 },
        { "Gamma", std::nan (""), 0 }, { "NoSuchParameter", 5, 0 },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so no value left by an earlier one can pass for the result.
        Parameters p;
        p.set (c.id, c.value, juce::dontSendNotification);
        EXPECT_EQ (p.get (c.id).toString(), c.stored.toString()) << c.id << " = " << c.value.toString();
    }

    Parameters p;
    p.set ("FFTSize", 20, juce::dontSendNotification);
    // The parameter holds the order and getFFTSize the size: 2 to the power of 13 is 8192, and the
    // 7 below gives 128.
    EXPECT_EQ (p.getFFTSize(), 8192);
    p.set ("FFTSize", 3, juce::dontSendNotification);
    EXPECT_EQ (p.getFFTSize(), 128);
    p.set ("ResamplingQuality", "High", juce::dontSendNotification);
    // The stored name turns into the number of juce::Graphics::highResamplingQuality.
    EXPECT_EQ (p.getResamplingQuality(), 2);
}

TEST (Spectrum2D, DefaultsInJsonAndTheirMessages)
{
    Parameters::Ptr p (new Parameters());
    juce::DynamicObject::Ptr saved (new juce::DynamicObject());
    p->saveToJSON (saved.get());

    // Compares the whole text, so the order of the properties counts as well as their values. A
    // renamed, added or moved parameter shows up here.
    EXPECT_EQ (juce::JSON::toString (juce::var (saved.get()), true),
               "{\"FFTSize\": 0, \"DynamicRange\": 110, \"Oversampling\": 4, \"ColourScheme\": 2, \"GainFactor\": 1000, "
               "\"ResamplingQuality\": \"Low\", \"Gamma\": 60, \"WindowType\": 4}");

    struct Listener
    {
        juce::Array<std::pair<juce::Identifier, int>> messages;
        // The notifier holds its listeners weakly, which needs this macro. The lambdas get the
        // listener passed in and capture nothing.
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    p->notifier.addListener (listener, [] (Listener& l, juce::Identifier id, int v) { l.messages.add ({ id, v }); }, false);

    Parameters::Ptr loaded (new Parameters());
    loaded->notifier.addListener (listener, [] (Listener& l, juce::Identifier id, int v) { l.messages.add ({ id, v }); }, false);
    saved->setProperty ("Gamma", 30);
    loaded->loadFromJSON (juce::var (saved.get()));
    EXPECT_EQ ((int) loaded->get ("Gamma"), 30);
    // Saving an unset order and loading it again does not give an unset order: the 0 passes
    // through the same limits as a set and becomes 7.
    EXPECT_EQ ((int) loaded->get ("FFTSize"), 7) << "a stored 0 reads as the smallest order";

    ASSERT_TRUE (pumpUntil ([&listener] { return listener.messages.size() == 1; })) << "the Allofem message";
    // Waits on after the first message, so a further one, such as one per loaded value, would be
    // caught by the count below.
    pumpFor (50);
    ASSERT_EQ (listener.messages.size(), 1);
    EXPECT_EQ (listener.messages[0].first.toString(), "Allofem");
    EXPECT_EQ (listener.messages[0].second, 0);

    // A value without an object sets nothing but still sends.
    listener.messages.clear();
    loaded->loadFromJSON (42);
    EXPECT_EQ ((int) loaded->get ("Gamma"), 30);
    ASSERT_TRUE (pumpUntil ([&listener] { return listener.messages.size() == 1; })) << "the second Allofem message";

    // A synchronous set sends at once, also when nothing changed.
    listener.messages.clear();
    // No pumping here: the message must be there when set returns. It carries the value as given,
    // even for an unknown parameter.
    loaded->set ("Unknown", 3, juce::sendNotificationSync);
    ASSERT_EQ (listener.messages.size(), 1);
    EXPECT_EQ (listener.messages[0].second, 3);

    listener.messages.clear();
    p->initialiseFFTSize();
    EXPECT_EQ ((int) p->get ("FFTSize"), 11);
    EXPECT_EQ (p->getFFTSize(), 2048);
    // The last value can be read at once, while the listener gets its message only when the
    // message loop runs.
    const auto last = p->notifier.getLastValue();
    EXPECT_EQ (std::get<0> (last).toString(), "All");
    EXPECT_EQ (std::get<1> (last), -1);
    ASSERT_TRUE (pumpUntil ([&listener] { return listener.messages.size() == 1; })) << "the All message";
}

TEST (Spectrum2D, GainAndGammaShaping)
{
    const auto source = sine (1000.0, 16384, 0.5f);

    // The default GainFactor of 1000 stands for automatic gain, which scales the largest value of
    // the spectrum to 1.
    const auto automatic = spectrumOf (source, {});
    auto largest = 0.0f;

    for (int i = 0; i < automatic.getNumChannels(); ++i)
        largest = juce::jmax (largest, automatic.getMagnitude (i, 0, automatic.getNumSamples()));

    EXPECT_EQ (largest, 1.0f);

    const auto unscaled = spectrumOf (source, { { "GainFactor", 0 } });
    ASSERT_EQ (unscaled.getNumChannels(), automatic.getNumChannels());
    auto rawLargest = 0.0f;

    for (int i = 0; i < unscaled.getNumChannels(); ++i)
        rawLargest = juce::jmax (rawLargest, unscaled.getMagnitude (i, 0, unscaled.getNumSamples()));

    // Keeps the comparison below meaningful: with a raw maximum of 1, scaled and unscaled values
    // would be the same anyway.
    EXPECT_GT (rawLargest, 0.1f);
    EXPECT_LT (rawLargest, 0.95f);

    // One factor has to fit every frame. Scaling each frame by its own maximum would fail here.
    // Every seventh position is enough to show it.
    for (int i = 0; i < unscaled.getNumChannels(); ++i)
        for (int k = 0; k < unscaled.getNumSamples(); k += 7)
            EXPECT_NEAR (unscaled.getSample (i, k), automatic.getSample (i, k) * rawLargest, 1.0e-5f);

    // +6 dB doubles the unscaled values.
    const auto louder = spectrumOf (source, { { "GainFactor", 6 } });
    // 6 dB is a factor of 10^(6 / 20), about 1.995. It reaches the output in full at the default
    // gamma of 60.
    EXPECT_NEAR (louder.getSample (3, 100), unscaled.getSample (3, 100) * std::pow (10.0f, 0.3f), 1.0e-5f);

    // With gamma 0 every value becomes 1, as any number to the power of 0 does. The loop asserts,
    // so a failure stops at the first position instead of printing thousands.
    const auto flat = spectrumOf (source, { { "Gamma", 0 } });

    for (int i = 0; i < flat.getNumChannels(); ++i)
        for (int k = 0; k < flat.getNumSamples(); ++k)
            ASSERT_EQ (flat.getSample (i, k), 1.0f) << i << ", " << k;

    // Silence stays silent.
    juce::AudioSampleBuffer silence (1, 8192);
    silence.clear();
    // The largest value is 0 here, and an automatic gain that divided by it would turn the silence
    // into NaN.
    const auto quiet = spectrumOf (silence, {});
    EXPECT_EQ (quiet.getMagnitude (0, 0, quiet.getNumSamples()), 0.0f);
}

TEST (Spectrum2D, ASineLiesAtItsFrequencyPosition)
{
    // Order 12: 1 kHz lies close to bin 93 (92.88), and the output position
    // follows bin E = (c - 1)(1 - (j / c)^0.2) with k = c - 1 - j.
    const auto source = sine (1000.0, 44100);
    const auto c = 2048;
    const auto bin = 1000.0 / 44100.0 * 4096.0;
    // The formula above solved for k: E / (c - 1) is about 0.0454, and 2048 * 0.9546^5 is about
    // 1623.7, so the peak belongs near 2047 - 1623.7 = 423.3. The axis thus gives low frequencies
    // far more room than bin 93 of 2048 would.
    const auto expected = (double) (c - 1) - c * std::pow (1.0 - bin / (double) (c - 1), 5.0);

    // The position of the largest value in a frame, the first one if several are equal.
    const auto peakOf = [] (const juce::AudioSampleBuffer& b, int frame)
    {
        const auto* d = b.getReadPointer (frame);
        return (int) (std::max_element (d, d + b.getNumSamples()) - d);
    };

    const auto low = spectrumOf (source, { { "FFTSize", 12 }, { "ResamplingQuality", "Low" } });
    const auto high = spectrumOf (source, { { "FFTSize", 12 }, { "ResamplingQuality", "High" } });
    // 44100 samples hold ten blocks of 4096, so 10 * 4 - 1 frames.
    ASSERT_EQ (low.getNumChannels(), 39);
    ASSERT_EQ (high.getNumChannels(), 39);
    ASSERT_EQ (low.getNumSamples(), c);

    for (int frame = 0; frame < low.getNumChannels(); ++frame)
    {
        EXPECT_NEAR (peakOf (low, frame), expected, 1.0) << "frame " << frame;
        // The interpolation may change the shape around the peak but must not move it.
        EXPECT_EQ (peakOf (high, frame), peakOf (low, frame)) << "frame " << frame;
    }
}

TEST (Spectrum2D, WindowsColoursAndScaling)
{
    EXPECT_EQ (SpectrumTools::getWindowName (4), "Blackman Harris");
    EXPECT_EQ (SpectrumTools::getWindowName (0), "Rectangle");
    EXPECT_EQ (SpectrumTools::getWindowName (7), "");
    EXPECT_EQ (SpectrumTools::getAvailableWindowTypes(), (juce::Array<int> { 0, 1, 2, 3, 4, 5, 6 }));

    struct WindowCase
    {
        int type;
        bool normalise;
        // For type 3 the values follow 0.5 - 0.5 cos (2 pi n / 7): 0.95048 at n = 4 and 0 at n =
        // 0. Types without a window, here 7 and -1, set the samples to 0.
        float middle, edge;
    };

    // Eight ones through each window: the value at sample 4 (JUCE's tables
    // are symmetric over size - 1 points) and at sample 0.
    for (const auto& c : { WindowCase { 0, true, 1.0f, 1.0f }, WindowCase { 3, false, 0.95048f, 0.0f },
                           WindowCase { 7, false, 0.0f, 0.0f }, WindowCase { -1, true, 0.0f, 0.0f } })
    {
        float samples[8];
        std::fill (std::begin (samples), std::end (samples), 1.0f);
        SpectrumTools::applyWindow (c.type, samples, 8, c.normalise);
        EXPECT_NEAR (samples[4], c.middle, 1.0e-4f) << "window " << c.type;
        EXPECT_NEAR (samples[0], c.edge, 1.0e-4f) << "window " << c.type;
    }

    // A window of one point is that point's full weight: JUCE's tables divide
    // by size - 1, which would make it NaN.
    for (int type = 0; type <= 7; ++type)
        for (const bool normalise : { false, true })
        {
            float one = 1.0f;
            SpectrumTools::applyWindow (type, &one, 1, normalise);
            EXPECT_EQ (one, type < 7 ? 1.0f : 0.0f) << "one point of window " << type << (normalise ? ", normalised" : "");
        }

    // Normalised windows have a mean of 1.
    std::vector<float> ones (256, 1.0f);
    // Applied to ones, the samples become the weights themselves, so their average is the mean of
    // the window.
    SpectrumTools::applyWindow (4, ones.data(), 256, true);
    EXPECT_NEAR (std::accumulate (ones.begin(), ones.end(), 0.0f) / 256.0f, 1.0f, 1.0e-4f);

    juce::AudioSampleBuffer half (1, 8);
    half.clear();
    std::fill (half.getWritePointer (0), half.getWritePointer (0) + 8, 1.0f);
    // Type 7 clears whatever it touches, which makes the reach of the call visible: samples 0 to 3
    // only.
    SpectrumTools::applyWindowToBuffer (7, half, false);
    EXPECT_EQ (half.getMagnitude (0, 0, 4), 0.0f);
    EXPECT_EQ (half.getSample (0, 4), 1.0f) << "the second half is left alone";

    Spectrum2D::LookupTable table;
    EXPECT_EQ (table.getColourScheme(), 2);
    EXPECT_EQ (table.getColour (1.0f), juce::Colours::white);
    EXPECT_EQ (table.getColour (0.0f), juce::Colours::black);

    // Allows a difference of 4 in each channel, as a looked-up colour need not hit a stop of the
    // gradient exactly.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 4 && std::abs (a.getGreen() - b.getGreen()) <= 4
               && std::abs (a.getBlue() - b.getBlue()) <= 4;
    };

    // The darkening expected on top of the gradient: a factor of 0.3 at position 0, rising to 1 at
    // position 1. At 0.2 it is 0.44. The casts cut off the fraction.
    const auto shaded = [] (juce::Colour c, float v)
    {
        const auto f = v * 0.7f + 0.3f;
        return juce::Colour ((juce::uint8) (c.getRed() * f), (juce::uint8) (c.getGreen() * f), (juce::uint8) (c.getBlue() * f));
    };

    const std::pair<float, juce::Colour> stops[] = {
        { 0.2f, juce::Colour (0xff537374).withMultipliedBrightness (0.5f) },
        { 0.4f, juce::Colour (0xff57339d).withMultipliedBrightness (0.8f) },
        { 0.6f, juce::Colour (0xffb35259).withMultipliedBrightness (0.9f) },
        { 0.8f, juce::Colour (0xffff8c00) },
        { 0.9f, juce::Colour (0xffc0a252) },
    };

    for (const auto& [position, colour] : stops)
        EXPECT_TRUE (near (table.getColour (position), shaded (colour, position)))
            << position << ": " << table.getColour (position).toDisplayString (false) << " against "
            << shaded (colour, position).toDisplayString (false);

    // Scheme 0 is the plain gradient; selecting the current scheme again
    // keeps it.
    table.setColourScheme (0);
    // Halfway the gradient is 128, and 128 * 0.65 gives about 83 in each channel.
    EXPECT_TRUE (near (table.getColour (0.5f), shaded (juce::Colour (0xff808080), 0.5f)));
    const auto grey = table.getColour (0.5f);
    table.setColourScheme (0);
    EXPECT_EQ (table.getColour (0.5f), grey);
    // All channels of a grey are equal, so red can stand for the brightest one.
    EXPECT_EQ (table.getPixel (0.5f).getAlpha(), grey.getRed()) << "alpha is the brightest channel";

    float spectrum[] = { 0.5f, 0.0f, 1.0f };
    // The forward direction multiplies by 2 / N before taking decibels: 0.5 * 2 / 3 is 0.333, or
    // -9.54 dB, and 1 * 2 / 3 gives -3.52 dB. A 0 has no logarithm and gets the floor of -100 dB.
    SpectrumTools::scaleSpectrum (spectrum, 3, true, false);
    EXPECT_NEAR (spectrum[0], -9.54f, 0.01f);
    EXPECT_EQ (spectrum[1], -100.0f);
    EXPECT_NEAR (spectrum[2], -3.52f, 0.01f);

    // The inverse undoes the forward scaling: every value comes back, but
    // for the floored one.
    SpectrumTools::scaleSpectrum (spectrum, 3, true, true);
    EXPECT_NEAR (spectrum[0], 0.5f, 1.0e-6f);
    // The floor turns back into exactly 0, not into the small gain that -100 dB would be.
    EXPECT_EQ (spectrum[1], 0.0f);
    EXPECT_NEAR (spectrum[2], 1.0f, 1.0e-6f);

    float linear[] = { 2.0f, 4.0f, 8.0f, 0.25f };
    // With N = 4 the factor is 0.5 forward and 2 back. Powers of two survive both without
    // rounding, so exact comparison works.
    SpectrumTools::scaleSpectrum (linear, 4, false, false);
    EXPECT_EQ (linear[0], 1.0f) << "2 / N forward";
    SpectrumTools::scaleSpectrum (linear, 4, false, true);
    EXPECT_EQ (linear[0], 2.0f);
    EXPECT_EQ (linear[1], 4.0f);
    EXPECT_EQ (linear[2], 8.0f);
    EXPECT_EQ (linear[3], 0.25f);
    // Nothing to compare: the call only has to return without touching the null pointer.
    SpectrumTools::scaleSpectrum (nullptr, 0, true, false);

    // Real and imaginary parts in turn: 3 and 4 have the magnitude 5, while 0 and -2 have the
    // magnitude 2 and the phase -pi / 2.
    const float pairs[] = { 3.0f, 4.0f, 0.0f, -2.0f };
    float magnitudes[2], phases[2], rebuilt[4];
    SpectrumTools::toMagnitudes (pairs, magnitudes, 2);
    SpectrumTools::toPhases (pairs, phases, 2);
    // Takes the phases before the magnitudes. Both are float arrays, so swapped arguments would
    // compile.
    SpectrumTools::toComplex (phases, magnitudes, rebuilt, 2);
    EXPECT_EQ (magnitudes[0], 5.0f);
    EXPECT_NEAR (phases[1], -juce::MathConstants<float>::halfPi, 1.0e-6f);

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (rebuilt[i], pairs[i], 1.0e-5f);

    // 20 Hz and 20 kHz lie 2.5 inside the two ends of the width: 1005 - 2.5 = 1002.5.
    EXPECT_FLOAT_EQ (SpectrumTools::getFrequencyPosition (20.0f, 1005.0f), 2.5f);
    EXPECT_FLOAT_EQ (SpectrumTools::getFrequencyPosition (20000.0f, 1005.0f), 1002.5f);
}

TEST (Spectrum2D, LevelAndFrequencyMapping)
{
    struct TestHolder : public Spectrum2D::Holder
    {
        Parameters::Ptr getParameters() const override { return p; }
        Parameters::Ptr p { new Parameters() };
    } holder;

    EXPECT_FLOAT_EQ (holder.mapLevel (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (holder.mapLevel (0.0f), 0.0f);
    // -55 dB is the middle of the default range of 110 dB. The level there is 0.25, the square of
    // 0.5, so the mapping is not linear in decibels.
    EXPECT_NEAR (holder.mapLevel (std::pow (10.0f, -55.0f / 20.0f)), 0.25f, 1.0e-5f);
    EXPECT_EQ (holder.mapFrequencyPosition (0.0), 1.0);

    // DynamicRange 0 is stored as 10, so the mapping never divides by 0.
    holder.p->set ("DynamicRange", 0, juce::dontSendNotification);
    EXPECT_TRUE (std::isfinite (holder.mapLevel (0.5f)));
}

//==============================================================================
TEST (Spectrum2D, DrawingRunsTimeRightAndFrequencyUp)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Rows are frames, columns frequency positions (column 0 lowest).
    juce::Image image (juce::Image::RGB, 4, 2, true);
    const juce::Colour colours[2][4] = { { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::yellow },
                                         { juce::Colours::cyan, juce::Colours::magenta, juce::Colours::white, juce::Colours::orange } };

    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            image.setPixelAt (column, row, colours[row][column]);

    // A software image, so the pixels do not depend on the platform's own renderer.
    juce::Image canvas (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());

    {
        // The block ends the graphics context before the pixels are read, so all drawing has
        // reached the image by then.
        juce::Graphics g (canvas);
        // Low quality does not blend neighbouring pixels, which lets the test compare exact
        // colours in the enlarged image.
        Spectrum2D::draw (g, image, { 0, 0, 200, 100 }, juce::Graphics::lowResamplingQuality);
    }

    // Frame 0 on the left half, frame 1 on the right; column 0 at the
    // bottom quarter, column 3 at the top.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // The middle of each enlarged pixel, 100 wide and 25 high: x is 50 or 150, and y goes
            // from 88 for column 0 up to 13 for column 3.
            const auto x = 50 + 100 * row, y = 100 - (12 + 25 * column);
            EXPECT_EQ (canvas.getPixelAt (x, y), colours[row][column]) << "frame " << row << ", position " << column;
        }

    const auto message = matchesReference (canvas, "spectrum-draw");
    EXPECT_TRUE (message.isEmpty()) << message;

    // An invalid image draws nothing.
    juce::Image empty (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (empty);
        Spectrum2D::draw (g, {}, { 0, 0, 20, 20 });
    }
    EXPECT_EQ (empty.getPixelAt (10, 10).getAlpha(), 0);
}

TEST (Spectrum2D, ImageOfASpectrum)
{
    juce::AudioSampleBuffer values (2, 3);
    const float v[2][3] = { { 0.0f, 0.5f, 1.0f }, { 1.0f, 0.25f, 0.0f } };

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            values.setSample (i, j, v[i][j]);

    // Replaces the last value of the second frame, which is why the comparison with v below leaves
    // out the last column.
    values.setSample (1, 2, std::nanf (""));

    const juce::AudioSampleBuffer none;
    Spectrum2D s (nullptr, none);
    EXPECT_FALSE (s.createSpectrumImage (none).isValid());

    const auto rgb = s.createSpectrumImage (values);
    ASSERT_EQ (rgb.getFormat(), juce::Image::RGB);
    // One column per frequency position and one row per frame, the layout that draw turns into
    // time to the right and frequency upwards.
    EXPECT_EQ (rgb.getWidth(), 3);
    EXPECT_EQ (rgb.getHeight(), 2);
    const auto table = s.parameters->getLookupTable();

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ (rgb.getPixelAt (j, i), table->getColour (v[i][j])) << i << ", " << j;

    EXPECT_EQ (rgb.getPixelAt (2, 1), juce::Colours::black) << "a value that is no number draws as 0";

    // With alpha the table's brightest channel becomes the opacity: a value of 0 is black and
    // fully transparent, a value of 1 white and opaque.
    s.useAlpha = true;
    const auto argb = s.createSpectrumImage (values);
    ASSERT_EQ (argb.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (argb.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (argb.getPixelAt (2, 0).getAlpha(), 255);
}

TEST (Spectrum2D, ParameterEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    Parameters::Ptr p (new Parameters());
    Parameters::Editor editor (p);
    editor.setSize (1000, 60);

    juce::Image canvas (juce::Image::ARGB, 1000, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        // Paints the editor and its child components straight into the image, without a window on
        // the screen.
        editor.paintEntireComponent (g, false);
    }

    EXPECT_EQ (canvas.getPixelAt (5, 5), juce::Colour (0xff222222));
    const auto message = matchesReference (canvas, "spectrum-parameter-editor");
    EXPECT_TRUE (message.isEmpty()) << message;

    // Item id k sets value k - 1.
    struct Case
    {
        const char* id;
        // Ids start at 1 because a juce::ComboBox uses 0 for no selection. For the quality the
        // value is a position in the list of names: id 3 gives 2, "High".
        int itemId;
        juce::var value;
    };

    for (const auto& c : { Case { "DynamicRange", 61, 60 }, Case { "Oversampling", 9, 8 }, Case { "FFTSize", 13, 12 },
                           Case { "WindowType", 4, 3 }, Case { "ResamplingQuality", 3, "High" }, Case { "Gamma", 1, 0 },
                           Case { "GainFactor", 1001, 1000 }, Case { "ColourScheme", 2, 1 } })
    {
        auto* box = editor.getComboBox (c.id);
        ASSERT_NE (box, nullptr) << c.id;
        EXPECT_EQ (box->getName(), c.id);
        // Sent synchronously, so the parameter has to hold the new value as soon as the call
        // returns.
        box->setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ (p->get (c.id).toString(), c.value.toString()) << c.id;
    }

    // A small dynamic range still draws its one label.
    p->set ("DynamicRange", 5, juce::dontSendNotification);
    juce::Graphics g (canvas);
    editor.paintEntireComponent (g, false);
    EXPECT_EQ (editor.getComboBox ("Nothing"), nullptr);
}

} // namespace
} // namespace vantor::test
