// The audio thumbnail: the reduction of one channel (a table of sizes and
// modes), the fitted results of whole thumbnails, where a reduction runs,
// the zero-crossing search, readers, the painting of dimmed ranges and of
// the default look, and the previews against stored PNGs in
// tests/ui/views/images (per channel within 8, at most 0.5 % of the pixels
// outside).

#include "ui/views/audio/VantorAudioThumbnail.h"

#include "ui/data/VariantBuffer.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

using Options = VantorAudioThumbnail::RenderOptions;

juce::var makeBuffer (int n, const std::function<float (int)>& f)
{
    auto* b = new VariantBuffer (n);

    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = f (i);

    return juce::var (b);
}

juce::var sine (int n, float gain = 1.0f, double period = 100.0)
{
    return makeBuffer (n, [gain, period] (int i) { return gain * (float) std::sin (juce::MathConstants<double>::twoPi * i / period); });
}

// The points a path goes through, in order (close markers left out).
struct PathPoints
{
    std::vector<juce::Point<float>> starts, lines;
    bool closed = false;
};

PathPoints pointsOf (const juce::Path& p)
{
    PathPoints r;

    for (juce::Path::Iterator it (p); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            r.starts.push_back ({ it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::lineTo)
            r.lines.push_back ({ it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::closePath)
            r.closed = true;
    }

    return r;
}

void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-3) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-3) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-3) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-3) << what;
}

// Runs the message loop until the condition holds (10 s at most).
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return condition();
}

// A reader of silence that claims whatever size it is given and counts its
// reads.
struct ClaimingReader : public juce::AudioFormatReader
{
    ClaimingReader (juce::int64 length, int channels) : juce::AudioFormatReader (nullptr, "claiming")
    {
        lengthInSamples = length;
        numChannels = (unsigned int) channels;
        sampleRate = 44100.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64, int num) override
    {
        ++reads;

        if (onRead)
            onRead();

        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::fill (dest[c] + startOffset, dest[c] + startOffset + num, 0);

        return true;
    }

    int& reads = counter;
    int counter = 0;

    // Told of each read on the reading thread (the reader may be gone when
    // the test looks).
    std::function<void()> onRead;
};

} // namespace

//==============================================================================
TEST (VantorAudioThumbnailReduction, OneChannelPerSizeAndMode)
{
    struct Case
    {
        const char* what;
        int n;
        double width;
        Options options;
        // Expected: number of lines, the right edge of the path, symmetric
        // (every point mirrored), useRectList, downsampled length.
        int lines;
        float right;
        bool symmetric;
        bool rectList;
        int downsampled;
    };

    Options minMax;
    minMax.forceSymmetry = 1;
    Options mode1;
    mode1.displayMode = 1;
    Options manual;
    manual.manualDownSampleFactor = 4.0f;
    // A script's answer that was no number arrives as 0; a fraction is
    // below 1 as well: both reduce as factor 1 (no point per sample).
    Options manualZero, manualFraction;
    manualZero.manualDownSampleFactor = 0.0f;
    manualFraction.manualDownSampleFactor = 0.5f;

    const Case cases[] = {
        // n / W at most 1: one line per sample, the last to (n, 0).
        { "10 samples at 500", 10, 500.0, {}, 10, 10.0f, false, false, 0 },
        // spp 2000, factor 1, stride 2000 > 60: 500 peaks forward and back.
        { "1e6 samples at 500", 1000000, 500.0, {}, 1000, 499.0f, true, false, 0 },
        // the same with forceSymmetry 1: min/max edges over the samples.
        { "1e6 samples, min/max", 1000000, 500.0, minMax, 499 + 500, 999999.0f, false, false, 0 },
        // spp 10 with factor 4: stride 40, not above 60: min/max edges.
        { "manual factor 4", 5000, 500.0, manual, 124 + 125, 4999.0f, false, false, 0 },
        { "manual factor 0", 1000000, 500.0, manualZero, 1000, 499.0f, true, false, 0 },
        { "manual factor 0.5", 1000000, 500.0, manualFraction, 1000, 499.0f, true, false, 0 },
        // Mode 1, spp 40: bars, step 20.
        { "mode 1 spp 40", 20000, 500.0, mode1, 0, 0.0f, false, true, 1000 },
        // Mode 1, spp 10: a curve, step 10.
        { "mode 1 spp 10", 5000, 500.0, mode1, 0, 0.0f, false, false, 500 },
        // No width: nothing is reduced.
        { "width 0", 1000, 0.0, {}, 0, 0.0f, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto v = sine (c.n, 0.5f);
        juce::AudioSampleBuffer down;
        VantorAudioThumbnail::ChannelResult result;

        ASSERT_TRUE (VantorAudioThumbnail::reduceChannel (VariantBuffer::getBuffer (v)->getReadPointer(), c.n, c.width, c.options, true,
                                                          1, down, result));

        const auto pts = pointsOf (result.path);
        EXPECT_EQ ((int) pts.lines.size(), c.lines);
        EXPECT_EQ (result.useRectList, c.rectList);
        EXPECT_EQ (down.getNumSamples(), c.downsampled);

        if (c.lines == 0)
        {
            EXPECT_TRUE (result.path.isEmpty() || pts.lines.empty());
            continue;
        }

        EXPECT_EQ (pts.starts.size(), 3u) << "the start points fix the vertical extent";
        EXPECT_TRUE (pts.closed);
        EXPECT_FLOAT_EQ (result.path.getBounds().getRight(), c.right);

        if (c.symmetric)
        {
            const auto half = pts.lines.size() / 2;

            for (size_t i = 0; i < half; ++i)
            {
                EXPECT_FLOAT_EQ (pts.lines[i].x, pts.lines[pts.lines.size() - 1 - i].x);
                EXPECT_FLOAT_EQ (pts.lines[i].y, -pts.lines[pts.lines.size() - 1 - i].y);
            }

            // Peaks of 0.5 stay at half of the full scale.
            float largest = 0.0f;

            for (const auto& pt : pts.lines)
                largest = juce::jmax (largest, std::abs (pt.y));

            EXPECT_NEAR (largest, 0.5f, 0.01f);
            EXPECT_FLOAT_EQ (result.path.getBounds().getBottom(), 1.0f);
        }
    }

    // The 10-sample case ends at (10, 0) and draws sample i at -sample.
    const auto v = sine (10, 0.5f, 8.0);
    juce::AudioSampleBuffer down;
    VantorAudioThumbnail::ChannelResult r;
    VantorAudioThumbnail::reduceChannel (VariantBuffer::getBuffer (v)->getReadPointer(), 10, 500.0, {}, true, 1, down, r);
    const auto pts = pointsOf (r.path);
    EXPECT_EQ (pts.lines.back(), juce::Point<float> (10.0f, 0.0f));
    EXPECT_FLOAT_EQ (pts.lines[1].y, -(*VariantBuffer::getBuffer (v))[2]);
}

TEST (VantorAudioThumbnailReduction, ModeOneKeepsPeaksOfEachStepAndTheGainWaitsForPainting)
{
    // 2000 samples at W 100: spp 20, not above 20: a curve with step 20 whose
    // values alternate the block's maximum and minimum (step above 9).
    const auto v = makeBuffer (2000, [] (int i) { return i % 20 == 3 ? 0.75f : (i % 20 == 7 ? -2.0f : 0.0f); });
    Options o;
    o.displayMode = 1;
    o.displayGain = 4.0f;
    juce::AudioSampleBuffer down;
    VantorAudioThumbnail::ChannelResult r;

    ASSERT_TRUE (VantorAudioThumbnail::reduceChannel (VariantBuffer::getBuffer (v)->getReadPointer(), 2000, 100.0, o, true, 2, down, r));
    EXPECT_FALSE (r.useRectList);
    ASSERT_EQ (down.getNumChannels(), 2);
    ASSERT_EQ (down.getNumSamples(), 100);
    EXPECT_FLOAT_EQ (down.getSample (0, 0), 0.75f);
    EXPECT_FLOAT_EQ (down.getSample (0, 1), -1.0f) << "clamped, the gain not applied";
}

TEST (VantorAudioThumbnailReduction, AnExitRequestAbandonsTheReduction)
{
    const auto v = sine (1000000);
    juce::AudioSampleBuffer down;
    VantorAudioThumbnail::ChannelResult r;
    int asked = 0;

    EXPECT_FALSE (VantorAudioThumbnail::reduceChannel (VariantBuffer::getBuffer (v)->getReadPointer(), 1000000, 500.0, {}, true, 1,
                                                       down, r, [&asked] { return ++asked > 3; }));
    EXPECT_EQ (asked, 4);
}

// A gain that is no number, or an infinite one over silent samples, gives
// no coordinate that is no number (the edge table would turn it into an
// integer): such values draw as silence.
TEST (VantorAudioThumbnailReduction, AGainThatIsNoNumberGivesFinitePoints)
{
    Options symmetric;
    symmetric.forceSymmetry = 2;
    Options minMax;
    minMax.forceSymmetry = 1;
    Options scaled;
    scaled.scaleVertically = true;

    struct Case
    {
        const char* what;
        int n;
        Options options;
    };

    const Case cases[] = {
        { "a line per sample", 100, {} },
        { "symmetric peaks", 100000, symmetric },
        { "min/max edges", 100000, minMax },
        { "scaled vertically", 100000, scaled },
    };

    // A sine starting at 0, with silence in its second half.
    const auto v = makeBuffer (100000, [] (int i) { return i < 50000 ? (float) std::sin (i * 0.01) : 0.0f; });
    const auto* samples = VariantBuffer::getBuffer (v)->getReadPointer();

    for (const auto gain : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        for (auto c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at gain " + juce::String (gain));
            c.options.displayGain = gain;
            juce::AudioSampleBuffer down;
            VantorAudioThumbnail::ChannelResult r;
            ASSERT_TRUE (VantorAudioThumbnail::reduceChannel (samples, c.n, 500.0, c.options, true, 1, down, r));

            const auto pts = pointsOf (r.path);
            ASSERT_FALSE (pts.lines.empty());

            for (const auto& p : pts.lines)
                ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << p.x << ", " << p.y;
        }

        // Mode 1 applies the gain when it paints.
        VantorAudioThumbnail th;
        th.setSize (200, 100);
        auto o = th.getRenderOptions();
        o.displayMode = 1;
        th.setRenderOptions (o);
        th.setBuffer (44100.0, v, {});
        th.setDisplayGain (gain);
        th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);

        const auto b = th.getLeftWaveform().getBounds();
        EXPECT_TRUE (std::isfinite (b.getY()) && std::isfinite (b.getHeight())) << "mode 1 at gain " << gain;
    }
}

//==============================================================================
TEST (VantorAudioThumbnail, FitsMonoConstantAndStereoMaterialIntoItsBounds)
{
    VantorAudioThumbnail th;
    th.setSize (200, 100);

    // Constant: a flat closed line at half height across the width.
    th.setBuffer (44100.0, makeBuffer (1000, [] (int) { return 0.3f; }), {});
    ASSERT_FALSE (th.isClear());
    auto b = th.getLeftWaveform().getBounds();
    EXPECT_EQ (b, juce::Rectangle<float> (0.0f, 50.0f, 200.0f, 0.0f));
    EXPECT_TRUE (pointsOf (th.getLeftWaveform()).closed);
    EXPECT_TRUE (th.getRightWaveform().isEmpty());

    // Mono: the whole height.
    th.setBuffer (44100.0, sine (1000), {});
    expectNear (th.getLeftWaveform().getBounds(), { 0.0f, 0.0f, 200.0f, 100.0f }, "mono");

    // Stereo: each channel in its half.
    th.setBuffer (44100.0, sine (1000), sine (1000, 0.5f));
    expectNear (th.getLeftWaveform().getBounds(), { 0.0f, 0.0f, 200.0f, 50.0f }, "left");
    expectNear (th.getRightWaveform().getBounds(), { 0.0f, 50.0f, 200.0f, 50.0f }, "right");
    EXPECT_NEAR (th.getTotalLength(), 1000.0 / 44100.0, 1e-12);
}

TEST (VantorAudioThumbnail, AnEmptyBufferOverAnEmptyOneAndAMissingWidthChangeNothing)
{
    VantorAudioThumbnail th;
    th.setSize (200, 100);
    th.setBuffer (48000.0, juce::var (new VariantBuffer (0)), {});
    EXPECT_TRUE (th.isClear());
    EXPECT_TRUE (th.getLeftBuffer().isVoid()) << "nothing installed";
    EXPECT_DOUBLE_EQ (th.getSampleRate(), 48000.0) << "the rate is taken";

    // W = 0: nothing reduced, nothing drawn, nothing read outside a buffer.
    VantorAudioThumbnail narrow;
    narrow.setBuffer (44100.0, sine (1000), {});
    EXPECT_TRUE (narrow.isClear());
    EXPECT_TRUE (narrow.getLeftWaveform().isEmpty());

    // The next layout with a width reduces.
    narrow.setSize (100, 50);
    EXPECT_FALSE (narrow.isClear());
    EXPECT_FALSE (narrow.getLeftWaveform().isEmpty());

    // Switched to mode 1 after a reduction in mode 0: the downsampled
    // buffer is empty until the next rebuild, and painting reads nothing.
    VantorAudioThumbnail m;
    m.setSize (100, 50);
    m.setBuffer (44100.0, sine (1000), {});
    auto o = m.getRenderOptions();
    o.displayMode = 1;
    m.setRenderOptions (o);
    EXPECT_EQ (m.getDownsampledBuffer().getNumSamples(), 0);
    const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (image.isValid());

    // The next rebuild fills it.
    m.rebuild (false);
    EXPECT_EQ (m.getDownsampledBuffer().getNumSamples(), 100);
    EXPECT_TRUE (VantorAudioThumbnail::createPreview (juce::AudioSampleBuffer (1, 100), 0).isNull());
}

TEST (VantorAudioThumbnail, SmallMaterialIsReducedAtOnceLargeOnTheLoadingThread)
{
    VantorAudioThumbnail th;
    th.setSize (500, 100);

    // 43,000 samples: done when setBuffer returns.
    th.setBuffer (44100.0, sine (43000), {});
    ASSERT_FALSE (th.isClear());
    const auto first = th.getLeftWaveform();
    EXPECT_FALSE (th.isLoadingThreadRunning());

    // 50,000 samples of another shape: the old result stays on screen until
    // the thread swaps in the new one.
    th.setBuffer (44100.0, makeBuffer (50000, [] (int i) { return i < 25000 ? 0.9f : -0.1f; }), {});
    EXPECT_TRUE (th.getLeftWaveform() == first) << "the old result until the swap";
    EXPECT_FALSE (th.isClear());

    ASSERT_TRUE (pumpUntil ([&] { return ! (th.getLeftWaveform() == first); })) << "waited for the loading thread's result";
    EXPECT_FALSE (th.isClear());
    EXPECT_NEAR (th.getLeftWaveform().getBounds().getWidth(), 500.0f, 1e-3);
}

//==============================================================================
TEST (VantorAudioThumbnail, NextZeroPicksTheNearerCrossing)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        int index, expected;
    };

    const Case cases[] = {
        // forward crossing at 4 (sample 4 larger than 3: 3), backward none.
        { "just after", { 0.5f, 0.4f, 0.3f, 0.1f, -0.6f, -0.7f }, 1, 3 },
        // backward crossing: sample 1 negative, sample 2 smaller: 1 + 1.
        { "just before", { -0.2f, -0.9f, 0.1f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f }, 3, 2 },
        // both at distance 2: the forward one.
        // zeros are no crossing: forward 5 gives 4, backward 1 gives 2.
        { "tie", { 0.5f, -0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.5f }, 3, 4 },
        { "none", { 0.5f, 0.4f, 0.3f }, 1, 1 },
        { "zeros count as not positive", { 0.0f, 0.0f, 0.0f }, 1, 1 },
        { "outside", { 0.5f, -0.5f }, 7, 7 },
        { "negative", { 0.5f, -0.5f }, -1, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VantorAudioThumbnail::findNextZero (c.samples.data(), (int) c.samples.size(), c.index), c.expected) << c.what;

    VantorAudioThumbnail th;
    EXPECT_EQ (th.getNextZero (12), 12) << "no buffer";
    th.setBuffer (44100.0, makeBuffer (6, [] (int i) { return std::vector<float> { 0.5f, 0.4f, 0.3f, 0.1f, -0.6f, -0.7f }[(size_t) i]; }), {});
    EXPECT_EQ (th.getNextZero (1), 3);
}

//==============================================================================
TEST (VantorAudioThumbnail, AReaderClaimingTooMuchLeavesItClearWithoutReading)
{
    // A damaged header: 2^40 samples, a negative length, no channels, more
    // channels than any file has.
    const std::pair<juce::int64, int> claims[] = { { (juce::int64) 1 << 40, 2 }, { -5, 2 }, { 1000, 0 }, { 1000, 300 } };

    for (const auto& [length, channels] : claims)
    {
        SCOPED_TRACE (juce::String (length) + " samples, " + juce::String (channels) + " channels");
        VantorAudioThumbnail th;
        th.setSize (200, 100);
        th.setBuffer (44100.0, sine (1000), {});
        ASSERT_FALSE (th.isClear());

        std::atomic<int> reads { 0 };
        auto claiming = std::make_unique<ClaimingReader> (length, channels);
        claiming->onRead = [&reads] { ++reads; };
        th.setReader (std::move (claiming));

        ASSERT_TRUE (pumpUntil ([&] { return th.isClear() && ! th.isLoadingThreadRunning(); })) << "waited for the run to refuse the reader";
        EXPECT_TRUE (th.getLeftBuffer().isVoid());
        EXPECT_TRUE (th.getLeftWaveform().isEmpty());
        EXPECT_EQ (reads.load(), 0);
    }
}

// A reader whose rate is no usable number is measured at the rate kept: a
// large one is decoded on the loading thread, never on the caller's.
TEST (VantorAudioThumbnail, AReaderWithoutARateIsDecodedOnTheLoadingThread)
{
    for (const auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (rate);
        VantorAudioThumbnail th;
        th.setSize (200, 100);

        auto reader = std::make_unique<ClaimingReader> (200000, 1);
        reader->sampleRate = rate;
        std::atomic<int> reads { 0 };
        reader->onRead = [&reads] { ++reads; };
        th.setReader (std::move (reader));

        EXPECT_EQ (reads.load(), 0) << "nothing decoded on the calling thread";
        EXPECT_NEAR (th.getTotalLength(), 200000.0 / 44100.0, 1e-9);
        ASSERT_TRUE (pumpUntil ([&] { return ! th.isClear() && ! th.isLoadingThreadRunning(); })) << "waited for the loading thread";
        EXPECT_GT (reads.load(), 0);
    }
}

TEST (VantorAudioThumbnail, AWavReaderIsDecodedAndItsChannelsBroadcastOnce)
{
    const auto file = test::testHome().getChildFile ("thumbnail-two-seconds.wav");
    file.deleteFile();
    constexpr int n = 88200;

    {
        juce::AudioSampleBuffer source (2, n);

        for (int i = 0; i < n; ++i)
        {
            source.setSample (0, i, 0.5f * (float) std::sin (i * 0.01));
            source.setSample (1, i, -0.25f);
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, n));
    }

    struct Receiver
    {
        int calls = 0;
        juce::var left, right;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    } receiver;

    VantorAudioThumbnail th;
    th.setSize (400, 100);
    th.sampleBroadcaster.addListener (receiver, [] (Receiver& r, const juce::var& l, const juce::var& rt)
    {
        ++r.calls;
        r.left = l;
        r.right = rt;
    }, false);

    juce::WavAudioFormat wav;
    th.setReader (std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true)));
    EXPECT_NEAR (th.getTotalLength(), 2.0, 1e-9);

    ASSERT_TRUE (pumpUntil ([&] { return receiver.calls > 0 && ! th.isClear() && ! th.isLoadingThreadRunning(); }))
        << "waited for the decoded channels";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (receiver.calls, 1);

    auto* l = VariantBuffer::getBuffer (receiver.left);
    auto* r = VariantBuffer::getBuffer (receiver.right);
    ASSERT_NE (l, nullptr);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (l->getNumSamples(), n);
    EXPECT_NEAR ((*l)[1000], 0.5f * (float) std::sin (10.0), 1e-5);
    EXPECT_NEAR ((*r)[n - 1], -0.25f, 1e-5);
    EXPECT_EQ (th.getLeftBuffer().getObject(), receiver.left.getObject());
    EXPECT_FALSE (th.getRightWaveform().isEmpty());
    file.deleteFile();
}

//==============================================================================
TEST (VantorAudioThumbnailPaint, TheRangeOutsideTheBoundsIsDrawnDimmed)
{
    VantorAudioThumbnail th;
    th.setColour (VantorAudioThumbnail::backgroundColourId, juce::Colour (0xff204080));
    th.setSize (200, 40);
    th.setBuffer (44100.0, makeBuffer (1000, [] (int) { return 0.0f; }), {});
    th.setRange (50, 170);
    EXPECT_EQ (th.getLeftBound(), 50);
    EXPECT_EQ (th.getRightBound(), 30);

    const auto image = th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);
    const auto dimmedAlpha = (juce::uint8) juce::roundToInt (0xff * 0.3f);

    // Probes away from the flat line in the middle.
    for (const int x : { 0, 25, 49, 170, 185, 199 })
        EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), dimmedAlpha) << x;

    for (const int x : { 50, 100, 169 })
        EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), 0xff) << x;
}

TEST (VantorAudioThumbnailPaint, TheDefaultLookDrawsRulerAndQuarterLines)
{
    VantorAudioThumbnail th;
    th.setSize (100, 40);
    VantorAudioThumbnail::DefaultLookAndFeel laf;

    // The ruler: 5 pixels at x 0, 10 elsewhere (read on a black ground).
    const auto rulerWidth = [&] (int x)
    {
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        laf.drawThumbnailRuler (g, th, x);

        int w = 0;

        for (int i = x + 1; i < 100; ++i)
            if (image.getPixelAt (i, 20).getRed() > 0)
                ++w;

        return w + 1;
    };

    EXPECT_EQ (rulerWidth (0), 5);
    EXPECT_EQ (rulerWidth (40), 10);

    // Quarter lines only with drawHorizontalLines.
    const auto lineRows = [&] (bool lines)
    {
        th.setDrawHorizontalLines (lines);
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        laf.drawThumbnailBackground (g, th, true, { 0, 0, 100, 40 });

        juce::Array<int> rows;

        for (int y = 0; y < 40; ++y)
            if (image.getPixelAt (50, y).getAlpha() > 0)
                rows.add (y);

        return rows;
    };

    EXPECT_EQ (lineRows (true), juce::Array<int> ({ 10, 30 }));
    EXPECT_TRUE (lineRows (false).isEmpty());
}

TEST (VantorAudioThumbnailPaint, PaintingModeZeroReadsNoSample)
{
    VantorAudioThumbnail th;
    th.setSize (300, 80);
    const auto v = sine (5000, 0.8f);
    th.setBuffer (44100.0, v, {});

    const auto before = th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);

    // Samples changed behind the thumbnail's back: painting draws what was
    // prepared.
    VariantBuffer::getBuffer (v)->fill (0.0f);
    th.repaint();
    const auto after = th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);
    const auto d = test::compareImages (before, after, 0);
    EXPECT_TRUE (d.sizeMatches && d.pixelsOutside == 0);
}

TEST (VantorAudioThumbnailPaint, PreviewsMatchTheStoredImages)
{
    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images");
    const auto out = test::testHome().getChildFile ("views-renders");

    // The previews are transparent where nothing is drawn: they are shown
    // over a dark ground (the light fill), the bars over a light one (they
    // take the dark outline colour).
    const auto onGround = [] (const juce::Image& image, juce::Colour ground)
    {
        return test::renderImage (image.getWidth(), image.getHeight(), [&image, ground] (juce::Graphics& g)
        {
            g.fillAll (ground);
            g.drawImageAt (image, 0, 0);
        });
    };

    const auto onDark = [&onGround] (const juce::Image& image) { return onGround (image, juce::Colour (0xff1d1d1d)); };

    juce::AudioSampleBuffer sine440 (1, 44100);

    for (int i = 0; i < 44100; ++i)
        sine440.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));

    const auto mono = VantorAudioThumbnail::createPreview (sine440, 400);
    ASSERT_EQ (mono.getBounds(), juce::Rectangle<int> (0, 0, 400, 150));
    EXPECT_EQ (test::checkAgainstReference (onDark (mono), folder, out, "thumbnail-preview-sine"), "");

    juce::AudioSampleBuffer pair (2, 44100);

    for (int i = 0; i < 44100; ++i)
    {
        const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * 3.0 * i / 44100.0);
        pair.setSample (0, i, s);
        pair.setSample (1, i, 0.5f * s);
    }

    EXPECT_EQ (test::checkAgainstReference (onDark (VantorAudioThumbnail::createPreview (pair, 400)), folder, out,
                                            "thumbnail-preview-stereo"), "");

    // Mode 1 in bars (spp 100 at 400 px: bars, step 50).
    VantorAudioThumbnail bars;
    auto o = bars.getRenderOptions();
    o.displayMode = 1;
    bars.setRenderOptions (o);
    bars.setSize (400, 150);
    juce::AudioSampleBuffer decay (1, 40000);

    for (int i = 0; i < 40000; ++i)
        decay.setSample (0, i, (float) (std::exp (-i / 10000.0) * std::sin (i * 0.05)));

    bars.setBuffer (44100.0, juce::var (new VariantBuffer (decay.getWritePointer (0), 40000)), {});
    ASSERT_TRUE (bars.getRenderOptions().useRectList);
    EXPECT_EQ (test::checkAgainstReference (onGround (bars.createComponentSnapshot (bars.getLocalBounds(), true, 1.0f), juce::Colour (0xffe8e8e8)), folder, out,
                                            "thumbnail-mode1-bars"), "");
}

} // namespace vantor
