// Renders of the ring-buffer displays, compared with the PNGs in
// tests/ui/views/images (per channel within 8, at most 0.5 % of the pixels
// outside): the modulation plotter on a ramp, the oscilloscope on a 440 Hz
// sine, the spectrum of a 1 kHz sine and without a buffer, and the
// goniometer on a stereo sine pair 90 degrees apart.

#include "ui/views/displays/RingBufferComponentBase.h"

#include "nodes/analyse/AnalyserDisplays.h"
#include "nodes/analyse/AnalyserNodes.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

// Fills ring buffers with computed signals, renders the display bound to each one and hands the
// image to matchesReference(). Apart from the plotter, the displays come from createEditor(), so
// the buffer's property object decides which kind is made, and a cast checks it. The signals
// depend only on the sample index and this rate, so each run draws the same input.
constexpr double rate = 44100.0;

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    // A snapshot of an opaque component has no alpha channel, so the conversion gives the
    // comparison one pixel format for every display.
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                  testHome().getChildFile ("ring-buffer-renders"), name);
}

// The phase is in radians and is worked out in double before the result is narrowed. At 440 Hz one
// period takes 44100 / 440, about 100.2 samples.
float sineAt (double frequency, int i, double phase = 0.0)
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + phase);
}

TEST (RingBufferDisplaySnapshots, ThePlotterOnARamp)
{
    auto rb = makeDisplayBuffer (new ModPlotterPropertyObject(), 1, 4096);
    // Dividing by 2047 lets each ramp reach exactly 1 at its last sample; the 4096 samples hold
    // two ramps.
    fillReadBuffer (*rb, [] (int, int i) { return (float) (i % 2048) / 2047.0f; });

    ModPlotter plotter;
    plotter.setComplexDataUIBase (rb.get());
    EXPECT_EQ (matchesReference (plotter, "mod-plotter-ramp"), "");
}

TEST (RingBufferDisplaySnapshots, TheOscilloscopeOnA440HzSine)
{
    auto rb = makeDisplayBuffer (new nodalis::analyse::Helpers::Oscilloscope(), 1, 2048);
    rb->setSamplerate (rate);
    fillReadBuffer (*rb, [] (int, int i) { return 0.8f * sineAt (440.0, i); });

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (rb->createEditor());
    auto* display = dynamic_cast<nodalis::analyse::ui::simple_osc_display*> (editor.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (matchesReference (*display, "osc-display-440hz"), "");
}

TEST (RingBufferDisplaySnapshots, TheSpectrumOfA1kHzSineAndWithoutABuffer)
{
    auto rb = makeDisplayBuffer (new nodalis::analyse::Helpers::FFT(), 1, 8192);
    rb->setSamplerate (rate);
    auto po = rb->getPropertyObject();
    po->setProperty ("Decay", 0.0);

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (rb->createEditor());
    auto* display = dynamic_cast<nodalis::analyse::ui::simple_fft_display*> (editor.get());
    ASSERT_NE (display, nullptr);

    fillReadBuffer (*rb, [] (int, int i) { return 0.5f * sineAt (1000.0, i); });

    {
        // The lock covers only the transform and is released before the path is made and the
        // display is rendered.
        const juce::ScopedLock sl (rb->getWriterLock());
        po->transformReadBuffer (rb->getReadBuffer());
    }

    // The peak (the path's highest point) lies between 500 Hz and 5 kHz on
    // the display's 20 Hz ... 20 kHz axis.
    const auto bounds = display->getLocalBounds().toFloat();
    // Maps 20 Hz to 0 and 20 kHz to 1 on a log scale, then into the width less 2.5 px on either
    // side. 1 kHz gives log (50) / log (1000), about 0.57 of the way.
    const auto xOf = [&] (double f) { return std::log (f / 20.0) / std::log (1000.0) * (bounds.getWidth() - 5.0) + 2.5; };
    const auto path = po->createPath ({}, {}, bounds, 0.0);
    // y grows downwards, so the search starts at the bottom and looks for smaller values. For a
    // flat path x stays 0 and the 500 Hz check fails.
    auto peak = juce::Point<float> (0.0f, bounds.getBottom());

    for (const auto& p : pathPoints (path))
        if (p.y < peak.y)
            peak = p;

    EXPECT_GT (peak.x, xOf (500.0));
    EXPECT_LT (peak.x, xOf (5000.0));
    EXPECT_EQ (matchesReference (*display, "fft-display-1khz"), "");

    nodalis::analyse::ui::simple_fft_display empty;
    EXPECT_EQ (empty.getSamplerate(), 44100.0);
    EXPECT_EQ (matchesReference (empty, "fft-display-empty"), "");
}

TEST (RingBufferDisplaySnapshots, TheGoniometerOnASinePairInQuadrature)
{
    auto rb = makeDisplayBuffer (new nodalis::analyse::Helpers::GonioMeter(), 2, 1024);
    // A quarter period apart, the channels are 0.7 sin and 0.7 cos, so their squares add up to
    // 0.49 at each sample and the pair traces a circle, about seven times in 1024 samples.
    fillReadBuffer (*rb, [] (int c, int i) { return 0.7f * sineAt (300.0, i, c == 0 ? 0.0 : juce::MathConstants<double>::halfPi); });

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (rb->createEditor());
    auto* display = dynamic_cast<nodalis::analyse::ui::simple_gon_display*> (editor.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (matchesReference (*display, "gon-display-quadrature"), "");
}

} // namespace
} // namespace vantor::test
