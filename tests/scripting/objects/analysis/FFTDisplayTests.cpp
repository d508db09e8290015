// The FFT object's debug popup: its size, name and corner resizer, the
// notice while the spectrogram is off, the input spectrogram over the whole
// area or above the output's with the inverse transform on, images not
// there yet, and an object that went with a recompilation.

#include "scripting/objects/analysis/ScriptFFTDisplay.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptFFT;
using Display = ScriptFFT::FFTDebugComponent;

juce::var sineBuffer (double frequency, int numSamples)
{
    VariantBuffer::Ptr b (new VariantBuffer (numSamples));

    for (int i = 0; i < numSamples; ++i)
        b->setSample (i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));

    return juce::var (b.get());
}

struct FFTDisplayFixture : public CompiledContentFixture
{
    FFTDisplayFixture()
        : CompiledContentFixture ("var fft = Engine.createFFT();\n"
                                  "function nothing(b, o) {}\n"
                                  "function silence(b, o) { for (i = 0; i < b.length; i++) b[i] = 0; }\n")
    {
        fft = dynamic_cast<ScriptFFT*> (module.global ("fft").getObject());

        if (fft != nullptr)
        {
            EXPECT_TRUE (stampLookupName (module, fft.get()));
            call ("prepare", { 1024, 1 });
            call ("setMagnitudeFunction", { module.global ("nothing"), false });
            display = std::make_unique<Display> (*fft);
        }
    }

    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*fft, name, args); }

    ScriptFFT::Ptr fft;
    std::unique_ptr<Display> display;
};

// The display drawn without its corner resizer.
juce::Image drawWithoutResizer (Display& d)
{
    d.resizer.setVisible (false);
    auto image = renderComponent (d);
    d.resizer.setVisible (true);
    return image;
}

// An image drawn stretched over an area the size of the target.
juce::Image stretched (const juce::Image& source, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.drawImage (source, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), juce::RectanglePlacement::stretchToFit);
    return image;
}

bool areaMatches (const juce::Image& image, juce::Rectangle<int> area, const juce::Image& expected)
{
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (image.getPixelAt (area.getX() + x, area.getY() + y) != expected.getPixelAt (x, y))
                return false;

    return true;
}

TEST (FFTDisplay, SizeNameResizerAndTheNoticeWhileTheSpectrogramIsOff)
{
    FFTDisplayFixture f;
    ASSERT_NE (f.display, nullptr);
    auto& d = *f.display;

    EXPECT_EQ (d.getName(), "FFT Display");
    EXPECT_NE (dynamic_cast<Display*> (popupOf (*f.fft).get()), nullptr) << "the object's debug popup";
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 500, 500));
    EXPECT_EQ (d.resizer.getBounds(), juce::Rectangle<int> (485, 485, 15, 15));
    EXPECT_TRUE (d.resizer.isVisible());

    d.setSize (10, 8);
    EXPECT_EQ (d.resizer.getBounds(), juce::Rectangle<int> (0, 0, 10, 8));
    d.setSize (500, 500);

    // Off: white text at alpha 178 in the middle, no background anywhere.
    const auto image = drawWithoutResizer (d);
    EXPECT_EQ (strongestAlpha (image, { 0, 0, 500, 230 }), 0);
    EXPECT_EQ (strongestAlpha (image, { 0, 270, 500, 230 }), 0);
    EXPECT_NEAR (strongestAlpha (image, { 150, 230, 200, 40 }), 178, 2);
    EXPECT_EQ (image.getPixelAt (250, 0).getAlpha(), 0);
}

TEST (FFTDisplay, TheSpectrogramsFillTheAreaOrShareIt)
{
    FFTDisplayFixture f;
    ASSERT_NE (f.display, nullptr);
    auto& d = *f.display;

    // On but nothing processed yet: no image, nothing drawn.
    f.call ("setEnableSpectrum2D", { true });
    EXPECT_EQ (strongestAlpha (drawWithoutResizer (d), { 0, 0, 500, 500 }), 0);

    // The input's spectrogram over the whole area.
    f.call ("process", { sineBuffer (1000.0, 44100) });
    const auto input = f.fft->getSpectrumImage (false);
    ASSERT_TRUE (input.isValid());
    EXPECT_TRUE (areaMatches (drawWithoutResizer (d), { 0, 0, 500, 500 }, stretched (input, 500, 500)));

    // With the inverse transform and silent spectra: the input above, the
    // (dark) output below.
    f.call ("setEnableInverseFFT", { true });
    f.call ("setMagnitudeFunction", { f.module.global ("silence"), false });
    f.call ("process", { sineBuffer (1000.0, 44100) });
    const auto newInput = f.fft->getSpectrumImage (false);
    const auto output = f.fft->getSpectrumImage (true);
    ASSERT_TRUE (newInput.isValid());
    ASSERT_TRUE (output.isValid());

    d.setSize (500, 501);
    const auto shared = drawWithoutResizer (d);
    EXPECT_TRUE (areaMatches (shared, { 0, 0, 500, 250 }, stretched (newInput, 500, 250)));
    EXPECT_TRUE (areaMatches (shared, { 0, 250, 500, 251 }, stretched (output, 500, 251)));
    EXPECT_FALSE (areaMatches (shared, { 0, 250, 500, 250 }, stretched (newInput, 500, 250))) << "the two halves differ";

    // A source too short for two frames clears the images: nothing drawn.
    f.call ("process", { sineBuffer (1000.0, 1000) });
    EXPECT_EQ (strongestAlpha (drawWithoutResizer (d), { 0, 0, 500, 501 }), 0);
}

TEST (FFTDisplay, AnObjectThatWentDrawsNothing)
{
    FFTDisplayFixture f;
    ASSERT_NE (f.display, nullptr);
    f.fft = nullptr;

    f.module.doc ("onInit").setTextNow ("var fft = 1;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_EQ (strongestAlpha (drawWithoutResizer (*f.display), { 0, 0, 500, 500 }), 0);
}

} // namespace
} // namespace vantor::test
