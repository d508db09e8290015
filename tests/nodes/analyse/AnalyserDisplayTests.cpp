// The analyser displays that the property objects create: what their
// painters hand the look-and-feel hooks (grids, goniometer dots and their
// ages), their sizes and colours.

#include "nodes/analyse/AnalyserDisplays.h"

#include "nodes/analyse/AnalyserNodes.h"

#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nodalis::test
{
namespace
{

using vantor::SimpleRingBuffer;
using vantor::test::fillReadBuffer;
using vantor::test::makeDisplayBuffer;
using vantor::test::pathPoints;
using vantor::test::RecordingDisplayLaf;

// The display, bound to the buffer, drawing through the recorder.
template <typename D>
std::unique_ptr<D> recordedDisplay (SimpleRingBuffer* rb, RecordingDisplayLaf& laf)
{
    // The recorder goes in before the buffer, so any drawing after the binding already reaches it.
    // Each test declares its recorder before the display, so the recorder is destroyed after the
    // display that points at it.
    auto d = std::make_unique<D>();
    d->setSpecialLookAndFeel (&laf, false);
    d->setComplexDataUIBase (rb);
    return d;
}

// The same editor pointer is cast to three bases in turn: the ring-buffer side for the binding,
// the JUCE component for its bounds and the defined-size side for its fixed bounds. No setSize is
// called, so the bounds checked are those the display gives itself on creation.
TEST (AnalyserDisplays, EachPropertyObjectCreatesItsBoundDisplayOfItsSize)
{
    struct Case
    {
        SimpleRingBuffer::PropertyObject* object;
        int channels;
        juce::Rectangle<int> size;
    };

    for (const auto& c : { Case { new analyse::Helpers::FFT(), 1, { 0, 0, 512, 256 } },
                           Case { new analyse::Helpers::Oscilloscope(), 1, { 0, 0, 512, 200 } },
                           Case { new analyse::Helpers::GonioMeter(), 2, { 0, 0, 256, 256 } } })
    {
        // The class index is read from the raw object before the buffer takes it. It names the
        // case in a failure and later picks the expected display class.
        const auto index = c.object->getClassIndex();
        SCOPED_TRACE (index);
        auto rb = makeDisplayBuffer (c.object, c.channels, 4096);
        std::unique_ptr<vantor::ComplexDataUIBase::EditorBase> editor (rb->createEditor());
        auto* display = dynamic_cast<vantor::RingBufferComponentBase*> (editor.get());
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (display->getRingBuffer(), rb.get());

        auto* component = dynamic_cast<juce::Component*> (editor.get());
        auto* sized = dynamic_cast<vantor::ComponentWithDefinedSize*> (editor.get());
        ASSERT_NE (component, nullptr);
        ASSERT_NE (sized, nullptr);
        EXPECT_EQ (component->getBounds(), c.size);
        EXPECT_EQ (sized->getFixedBounds(), c.size);

        // 3001 and 3002 are matched by number and anything else falls to the goniometer branch, so
        // a fourth case added to the table needs a branch of its own here.
        const bool rightClass = index == 3001 ? dynamic_cast<analyse::ui::simple_fft_display*> (display) != nullptr
                                : index == 3002 ? dynamic_cast<analyse::ui::simple_osc_display*> (display) != nullptr
                                                : dynamic_cast<analyse::ui::simple_gon_display*> (display) != nullptr;
        EXPECT_TRUE (rightClass);
    }

    // The oscilloscope's and goniometer's colours; the spectrum keeps the base's.
    analyse::ui::simple_osc_display osc;
    analyse::ui::simple_gon_display gon;
    analyse::ui::simple_fft_display fft;

    // The casts give both list entries one pointer type; without them the element type of the
    // braced list could not be deduced from two different classes.
    for (vantor::RingBufferComponentBase* d : { (vantor::RingBufferComponentBase*) &osc, (vantor::RingBufferComponentBase*) &gon })
    {
        // getARGB packs alpha into the top byte: 0xb2ffffff is white at 178/255, about 70 %. Id 3
        // stands for an id without a simple colour and gives 0, fully transparent.
        EXPECT_EQ (d->getColourForAnalyserBase (12).getARGB(), 0xff333333u);
        EXPECT_EQ (d->getColourForAnalyserBase (13).getARGB(), 0xb2ffffffu);
        EXPECT_EQ (d->getColourForAnalyserBase (14).getARGB(), 0xffffffffu);
        EXPECT_EQ (d->getColourForAnalyserBase (3).getARGB(), 0u);
    }

    // White at 13/255, about 5 %, where the other two displays answer about 70 % for the same id.
    EXPECT_EQ (fft.getColourForAnalyserBase (13).getARGB(), 0x0DFFFFFFu);

    // The goniometer's colour flag: off at first; set, the component's own
    // colours answer (an id it has none for: transparent); cleared, the
    // simple colours again. The oscilloscope does not read the flag.
    EXPECT_FALSE (gon.usesOwnColours());
    // The colours are set while the flag is still off, so the next check shows that setColour
    // alone changes nothing.
    gon.setColour (12, juce::Colour (0xff102030));
    gon.setColour (13, juce::Colour (0x80405060));
    EXPECT_EQ (gon.getColourForAnalyserBase (12).getARGB(), 0xff333333u) << "the flag is off";

    struct ColourCase
    {
        int id;
        juce::uint32 expected;
    };

    gon.setUseOwnColours (true);

    for (const auto& c : { ColourCase { 12, 0xff102030u }, ColourCase { 13, 0x80405060u }, ColourCase { 14, 0u } })
        EXPECT_EQ (gon.getColourForAnalyserBase (c.id).getARGB(), c.expected) << c.id;

    // The component's colours stay set here, so the answer for 13 shows that the flag decides and
    // not the presence of a colour.
    gon.setUseOwnColours (false);
    EXPECT_EQ (gon.getColourForAnalyserBase (13).getARGB(), 0xb2ffffffu);

    osc.setColour (12, juce::Colour (0xff102030));
    osc.setUseOwnColours (true);
    EXPECT_EQ (osc.getColourForAnalyserBase (12).getARGB(), 0xff333333u);
}

TEST (AnalyserDisplays, TheOscilloscopeDrawsBackgroundGridAndWaveform)
{
    auto rb = makeDisplayBuffer (new analyse::Helpers::Oscilloscope(), 1, 1024);
    // One period is 2 pi / 0.05, about 126 samples, so the 1024 samples hold about eight periods
    // and the waveform cannot come out flat.
    fillReadBuffer (*rb, [] (int, int i) { return std::sin ((float) i * 0.05f); });

    RecordingDisplayLaf laf;
    auto d = recordedDisplay<analyse::ui::simple_osc_display> (rb.get(), laf);
    d->setSize (100, 61);
    vantor::test::paintOnce (*d);

    // Joining the names checks the order and the number of hook calls at once: a second grid or a
    // path drawn before the grid fails too.
    EXPECT_EQ (laf.names().joinIntoString (","), "background,grid,path");
    EXPECT_EQ (laf.first ("background")->area, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 61.0f));

    // Height 61: halves of 30 and 31; x from 2 to 98.
    const auto grid = pathPoints (laf.first ("grid")->path);
    // Consecutive pairs are the two ends of a line: the centre of the upper half, the centre of
    // the lower half, then the border between them. The odd height shows the whole-pixel steps:
    // the lower half starts at 30 and is 31 high, so its centre is 30 + 15 = 45 and not 45.5. The
    // comparison is exact and in path order.
    const std::vector<juce::Point<float>> expected { { 2.0f, 15.0f }, { 98.0f, 15.0f }, { 2.0f, 45.0f },
                                                     { 98.0f, 45.0f }, { 2.0f, 30.0f }, { 98.0f, 30.0f } };
    EXPECT_EQ (grid, expected);

    const auto waveform = laf.first ("path")->path.getBounds();
    // A rectangle without width or height counts as empty, so a flat line would fail here as well.
    EXPECT_FALSE (waveform.isEmpty());
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 61.0f).contains (waveform));

    // Without a buffer nothing is drawn.
    laf.calls.clear();
    // The recorded calls are cleared before the second paint; otherwise the list would still hold
    // those of the first.
    d->setComplexDataUIBase (nullptr);
    vantor::test::paintOnce (*d);
    EXPECT_TRUE (laf.calls.empty());
}

TEST (AnalyserDisplays, TheSpectrumGridHasItsDecadeLinesAndNoBufferMeans44100)
{
    RecordingDisplayLaf laf;
    // With no buffer bound the spectrum still paints its background and grid and hands on an empty
    // path, unlike the oscilloscope, which draws nothing.
    auto d = recordedDisplay<analyse::ui::simple_fft_display> (nullptr, laf);
    EXPECT_EQ (d->getSamplerate(), 44100.0);
    d->setSize (505, 256);
    vantor::test::paintOnce (*d);

    EXPECT_EQ (laf.names().joinIntoString (","), "background,grid,path");
    EXPECT_TRUE (laf.first ("path")->path.isEmpty());

    // Vertical lines over the full height; the two corner sub-paths only
    // hold the bounds.
    std::vector<float> lines;

    for (juce::Path::Iterator it (laf.first ("grid")->path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            lines.push_back (it.x1);

    ASSERT_EQ (lines.size(), 3u);
    // The offsets match a logarithmic axis of three decades over 500 pixels, the width of 505 less
    // 2.5 on either side. With 20 Hz at the left, 100 Hz falls at 500 * log10 (5) / 3 = 116.5, and
    // the next lines follow 500 / 3 = 166.7 pixels apart.
    EXPECT_NEAR (lines[0], 2.5f + 116.5f, 0.1f);
    EXPECT_NEAR (lines[1], 2.5f + 283.2f, 0.1f);
    EXPECT_NEAR (lines[2], 2.5f + 449.8f, 0.1f);
    EXPECT_EQ (laf.first ("grid")->path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 505.0f, 256.0f));

    // A bound buffer's rate; a buffer without one still draws at 44100.
    auto rb = makeDisplayBuffer (new analyse::Helpers::FFT(), 1, 4096);
    d->setComplexDataUIBase (rb.get());
    EXPECT_EQ (d->getSamplerate(), 44100.0);
    // The rate changes after the binding, and the display has to report it without being bound
    // again.
    rb->setSamplerate (48000.0);
    EXPECT_EQ (d->getSamplerate(), 48000.0);
}

TEST (AnalyserDisplays, GoniometerDotsFollowTheStereoImage)
{
    constexpr int s = 256;
    const auto centre = (float) s / 2.0f;

    struct Case
    {
        const char* what;
        // Plain function pointers: the lambdas of the table convert to them because they capture
        // nothing.
        float (*left) (int);
        float (*right) (int);
        // The skip applies to y alone; x is compared in every case, so a new case has to give a
        // real x.
        float x, y;  // < 0: not checked
    };

    const Case cases[] = {
        { "silence", [] (int) { return 0.0f; }, [] (int) { return 0.0f; }, centre, centre },
        { "equal full-scale channels", [] (int) { return 1.0f; }, [] (int) { return 1.0f; }, centre, 0.0f },
        { "every second sample: the odd ones are never read", [] (int i) { return i % 2 == 0 ? 0.0f : 1.0f; },
          [] (int i) { return i % 2 == 0 ? 0.0f : -1.0f; }, centre, centre },
        { "a mono signal", [] (int i) { return std::sin ((float) i * 0.3f); }, [] (int i) { return std::sin ((float) i * 0.3f); },
          centre, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A read buffer of 256 samples: a step of 2.
        juce::AudioSampleBuffer b (2, 256);

        for (int i = 0; i < 256; ++i)
        {
            b.setSample (0, i, c.left (i));
            b.setSample (1, i, c.right (i));
        }

        // The first rectangle passed to createDots is the square that scales the dots, the second
        // the display area that limits them. Here they are the same.
        const juce::Rectangle<float> square (0.0f, 0.0f, (float) s, (float) s);
        const auto dots = vantor::GoniometerBase::createDots (b, square, square);
        // 256 samples at a step of 2 give 128 dots. In the silent case all of them lie on one spot
        // and still count as 128, so equal dots must not be merged.
        ASSERT_EQ (dots.getNumRectangles(), 128);

        for (const auto& r : dots)
        {
            EXPECT_EQ (r.getWidth(), 2.0f);
            // The position is the top left corner of the 2 pixel dot: silence puts that corner on
            // 128, not the middle of the dot.
            EXPECT_NEAR (r.getX(), c.x, 1.0e-3f);

            if (c.y >= 0.0f)
                EXPECT_NEAR (r.getY(), c.y, 1.0e-3f);
        }
    }

    // The square is centred in a wide display; one channel gives no dots.
    EXPECT_EQ (vantor::GoniometerBase::getSquare ({ 0, 0, 300, 100 }), juce::Rectangle<float> (100.0f, 0.0f, 100.0f, 100.0f));
    juce::AudioSampleBuffer mono (1, 256);
    // A new sample buffer is not zeroed, so it is cleared to make the input defined.
    mono.clear();
    EXPECT_TRUE (vantor::GoniometerBase::createDots (mono, { 0.0f, 0.0f, 10.0f, 10.0f }, { 0.0f, 0.0f, 10.0f, 10.0f }).isEmpty());
}

TEST (AnalyserDisplays, GoniometerDotsOfHugeSamplesStayJustOutsideTheDisplay)
{
    // The renderer sizes its scratch storage by the bounds of a dot set:
    // samples of 1e9 would put dots millions of pixels away. Dots of
    // ordinary samples beyond the square but within the display stay.
    auto rb = makeDisplayBuffer (new analyse::Helpers::GonioMeter(), 2, 512);
    fillReadBuffer (*rb, [] (int c, int i)
    {
        // The pattern changes every 4 samples and repeats after 16. 512 samples give 128 dots, one
        // for every 4 samples, so each of the four cases gets a quarter of the dots, 32. Equal
        // huge channels push a dot up, opposite ones push it to either side.
        switch ((i / 4) % 4)
        {
            case 0: return 1.0e9f;
            case 1: return c == 0 ? -1.0e9f : 1.0e9f;
            case 2: return c == 0 ? 1.0e9f : -1.0e9f;
            default: return 0.0f;
        }
    });

    RecordingDisplayLaf laf;
    auto d = recordedDisplay<analyse::ui::simple_gon_display> (rb.get(), laf);
    vantor::test::paintOnce (*d);

    const auto* newest = laf.first ("dots");
    ASSERT_NE (newest, nullptr);
    ASSERT_EQ (newest->dots.getNumRectangles(), 128);
    // The allowed area is the 256 pixel display grown by one dot width on each side, so a dot may
    // lie directly outside the edge but no further.
    EXPECT_TRUE (juce::Rectangle<float> (-2.0f, -2.0f, 260.0f, 260.0f).contains (newest->dots.getBounds()))
        << newest->dots.getBounds().toString();

    int centred = 0;

    for (const auto& r : newest->dots)
    {
        // Touching edges do not count as intersecting, so a dot from -2 to 0 passes. Anything
        // neither in the exact centre nor fully outside fails.
        if (r.getPosition() == juce::Point<float> (128.0f, 128.0f))
            ++centred;
        else
            EXPECT_FALSE (r.intersects (juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 256.0f))) << "a huge sample's dot is not seen: " << r.toString();
    }

    EXPECT_EQ (centred, 32) << "the silent samples in the centre";

    // A dot beside the square of a wide display is kept where it is.
    juce::AudioSampleBuffer b (2, 128);
    b.clear();
    // The root of 4 is 2, which moves the dot one whole side of the square to the left of its
    // centre: 150 - 100 = 50. That is outside the square, which starts at 100, but inside the 300
    // pixel display, so it must not be moved.
    b.setSample (0, 0, 4.0f);
    b.setSample (1, 0, -4.0f);
    const juce::Rectangle<float> square (100.0f, 0.0f, 100.0f, 100.0f);
    const auto wide = vantor::GoniometerBase::createDots (b, square, { 0.0f, 0.0f, 300.0f, 100.0f });
    EXPECT_EQ (wide.getRectangle (0).getPosition(), juce::Point<float> (50.0f, 50.0f));
}

TEST (AnalyserDisplays, TheHooksDrawAfterThePainterLetGoOfTheBuffer)
{
    // A hook that resizes the buffer (as a script's may) would wait for the
    // painter's own registration as a reader for ever: it checks first.
    struct ResizingLaf : public RecordingDisplayLaf
    {
        void drawAnalyserPath (juce::Graphics& g, vantor::RingBufferComponentBase& c, const juce::Path& p) override
        {
            // The base records the call first, then the reader count is noted, and only then may
            // the resize run. If the painter were still registered, the resize is skipped and the
            // test fails on the noted count instead of hanging.
            RecordingDisplayLaf::drawAnalyserPath (g, c, p);
            note (c);

            if (readersSeen.back() == 0)
                c.getRingBuffer()->setRingBufferSize (c.getRingBuffer()->getReadBuffer().getNumChannels(), 2048);
        }

        void drawAnalyserGrid (juce::Graphics& g, vantor::RingBufferComponentBase& c, const juce::Path& p) override
        {
            RecordingDisplayLaf::drawAnalyserGrid (g, c, p);
            note (c);
        }

        // Notes the readers without resizing. The goniometer calls no path hook, so its buffer
        // keeps its size and is not among the size checks at the end.
        void drawGonioMeterDots (juce::Graphics& g, vantor::RingBufferComponentBase& c, const juce::RectangleList<float>& d,
                                 int age) override
        {
            RecordingDisplayLaf::drawGonioMeterDots (g, c, d, age);
            note (c);
        }

        // Takes the reader count of the data lock at the moment of the hook; 0 means that the
        // paint has already given up its read access.
        void note (vantor::RingBufferComponentBase& c) { readersSeen.push_back (c.getRingBuffer()->getDataLock().getNumReaders()); }

        std::vector<int> readersSeen;
    };

    auto oscBuffer = makeDisplayBuffer (new analyse::Helpers::Oscilloscope(), 1, 1024);
    auto fftBuffer = makeDisplayBuffer (new analyse::Helpers::FFT(), 1, 4096);
    auto gonBuffer = makeDisplayBuffer (new analyse::Helpers::GonioMeter(), 2, 1024);
    ResizingLaf oscLaf, fftLaf, gonLaf;
    auto osc = recordedDisplay<analyse::ui::simple_osc_display> (oscBuffer.get(), oscLaf);
    auto fft = recordedDisplay<analyse::ui::simple_fft_display> (fftBuffer.get(), fftLaf);
    auto gon = recordedDisplay<analyse::ui::simple_gon_display> (gonBuffer.get(), gonLaf);
    vantor::test::paintOnce (*osc);
    vantor::test::paintOnce (*fft);
    vantor::test::paintOnce (*gon);

    for (auto* laf : { &oscLaf, &fftLaf, &gonLaf })
    {
        // Without this an empty list would let the loop below pass with nothing checked.
        ASSERT_FALSE (laf->readersSeen.empty());

        for (const auto n : laf->readersSeen)
            EXPECT_EQ (n, 0) << laf->names().joinIntoString (",");
    }

    EXPECT_EQ (oscBuffer->getReadBuffer().getNumSamples(), 2048) << "the oscilloscope's hook resized its buffer";
    // The spectrum fits a requested length to its own frame rules, so the check asks for a change
    // and not for an exact length.
    EXPECT_NE (fftBuffer->getReadBuffer().getNumSamples(), 4096) << "the spectrum's hook resized its buffer";
}

TEST (AnalyserDisplays, SevenGoniometerPaintsShowTheLastSixSetsNewestFirst)
{
    auto rb = makeDisplayBuffer (new analyse::Helpers::GonioMeter(), 2, 512);
    RecordingDisplayLaf laf;
    auto d = recordedDisplay<analyse::ui::simple_gon_display> (rb.get(), laf);

    // Paint k shows equal channels of level k / 10: its dots at one height.
    const auto heightOfPaint = [] (int k)
    {
        // This reduces to (1 - sqrt (k / 10)) * 128: paint 7 lies at about 20.9 and paint 2 at
        // about 70.8, so louder paints lie higher and each paint is known by its height.
        const auto a = 0.5f + std::sqrt ((float) k / 10.0f) * 0.5f;
        const auto b = 1.0f - a;
        return (b + 1.0f - a) * 0.5f * 256.0f;
    };

    for (int k = 1; k <= 7; ++k)
    {
        fillReadBuffer (*rb, [k] (int, int) { return (float) k / 10.0f; });
        // Cleared in every round, so only the calls of the seventh paint are left after the loop.
        laf.calls.clear();
        vantor::test::paintOnce (*d);
    }

    // The background over the whole display, the diagonals, six dot sets.
    ASSERT_EQ (laf.names().joinIntoString (","), "background,grid,dots,dots,dots,dots,dots,dots");
    EXPECT_EQ (laf.first ("background")->area, juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 256.0f));
    EXPECT_EQ (pathPoints (laf.first ("grid")->path),
               (std::vector<juce::Point<float>> { { 0.0f, 0.0f }, { 256.0f, 256.0f }, { 0.0f, 256.0f }, { 256.0f, 0.0f } }));

    // Age 0 is paint 7, then the oldest kept (paint 2) up to paint 6.
    const int paintOfAge[] = { 7, 2, 3, 4, 5, 6 };

    // The ages follow the slots forward from the newest: paint 7 took the slot of paint 1, and the
    // next slot holds paint 2, the oldest left. After age 0 the sets therefore run from old to
    // new.
    for (int age = 0; age < 6; ++age)
    {
        // The offset skips the background and grid calls; the list of names asserted above makes
        // sure that all six entries exist. One rectangle is enough, as all samples of a paint are
        // equal.
        const auto& call = laf.calls[(size_t) age + 2];
        EXPECT_EQ (call.age, age);
        ASSERT_EQ (call.dots.getNumRectangles(), 128);
        EXPECT_NEAR (call.dots.getRectangle (0).getY(), heightOfPaint (paintOfAge[age]), 1.0e-3f) << "age " << age;
    }

    // Slots count modulo 6, below 0 too.
    EXPECT_EQ (&d->getShape (-1), &d->getShape (5));
    // Addresses are compared, so it must be the same slot and not one of equal content.
    EXPECT_EQ (&d->getShape (6), &d->getShape (0));

    // Without a buffer only the display's background is drawn.
    laf.calls.clear();
    d->setComplexDataUIBase (nullptr);
    vantor::test::paintOnce (*d);
    EXPECT_EQ (laf.names().joinIntoString (","), "background");
}

} // namespace
} // namespace nodalis::test
