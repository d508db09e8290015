// The waveform display base: its areas dragged with mouse events through a
// window (the 16 px minimum, the display's sides, allowed pixel ranges, the
// listeners told last first, a release without a change), the sample grid
// and the ruler as they are painted, the gamma limits, material of no or one
// sample and a display without width, and a playback position set from
// another thread.

#include "ui/views/audio/AudioDisplayComponent.h"

#include "ui/data/VariantBuffer.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// Draws nothing and records the ruler.
struct RecordingLaf : public juce::LookAndFeel_V3,
                      public VantorAudioThumbnail::LookAndFeelMethods
{
    void drawThumbnailBackground (juce::Graphics&, VantorAudioThumbnail&, bool, juce::Rectangle<int>) override {}
    void drawThumbnailPath (juce::Graphics&, VantorAudioThumbnail&, bool, const juce::Path&) override {}
    void drawThumbnailRectangleList (juce::Graphics&, VantorAudioThumbnail&, bool, const juce::RectangleList<float>&) override {}
    void drawThumbnailText (juce::Graphics&, VantorAudioThumbnail&, const juce::String&, juce::Rectangle<float>) override {}
    void drawThumbnailRange (juce::Graphics&, VantorAudioThumbnail&, juce::Rectangle<float>, int, juce::Colour, bool) override {}
    void drawThumbnailRuler (juce::Graphics&, VantorAudioThumbnail&, int x) override { rulers.push_back (x); }

    std::vector<int> rulers;
};

// A display of n samples at 44.1 kHz with one enabled area over all of them.
struct TestDisplay : public AudioDisplayComponent
{
    explicit TestDisplay (int numSamples, int width = 1000)
    {
        getThumbnail()->setLookAndFeel (&laf);
        area = addSampleArea (0);
        area->setAreaEnabled (true);
        setMaterial (numSamples);
        area->setSampleRange ({ 0, numSamples });
        setSize (width, 100);
        refreshSampleAreaBounds();
    }

    ~TestDisplay() override { getThumbnail()->setLookAndFeel (nullptr); }

    void setMaterial (int numSamples)
    {
        getThumbnail()->setBuffer (44100.0, numSamples > 0 ? juce::var (new VariantBuffer (numSamples)) : juce::var(), {});
    }

    void updateRanges (SampleArea* skip) override { refreshSampleAreaBounds (skip); }
    double getSampleRate() const override { return 44100.0; }

    void paintOverChildren (juce::Graphics& g) override
    {
        ++numPaints;
        AudioDisplayComponent::paintOverChildren (g);
    }

    // The display painted into a transparent image.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        juce::Graphics g (image);
        paintEntireComponent (g, false);
        return image;
    }

    RecordingLaf laf;
    SampleArea* area = nullptr;
    std::atomic<int> numPaints { 0 };
};

struct RecordingListener : public AudioDisplayComponent::Listener
{
    RecordingListener (std::vector<std::pair<RecordingListener*, int>>& l) : log (l) {}

    void rangeChanged (AudioDisplayComponent*, int index) override { log.push_back ({ this, index }); }

    std::vector<std::pair<RecordingListener*, int>>& log;
};

// The display in a window, for mouse events through its peer.
struct ShownDisplay
{
    explicit ShownDisplay (int numSamples) : display (numSamples)
    {
        display.addToDesktop (0);
        display.setVisible (true);
    }

    ~ShownDisplay() { display.removeFromDesktop(); }

    // Drags the edge by dx from its middle.
    bool dragEdge (bool left, int dx)
    {
        auto& edge = left ? display.area->getLeftEdge() : display.area->getRightEdge();
        return test::dragBy (edge, { edge.getWidth() / 2, edge.getHeight() / 2 }, dx);
    }

    TestDisplay display;
};

constexpr int fileLength = 44100;

} // namespace

TEST (AudioDisplayComponent, DraggedEdgesKeepTheAreaWideEnoughAndInsideTheDisplay)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* what;
        juce::Range<int> start;
        bool left;
        int dx;
        juce::Rectangle<int> expected;
    };

    // 44100 samples over 1000 px: 44.099 samples a pixel.
    const Case cases[] = {
        { "the left edge so the area would be 10 px: 16 px, right side fixed", { 0, fileLength }, true, 990, { 984, 0, 16, 100 } },
        { "the right edge so the area would be 4 px: 16 px from the left", { 0, fileLength }, false, -996, { 0, 0, 16, 100 } },
        { "the left edge below 0", { 882, fileLength }, true, -50, { 0, 0, 1000, 100 } },
        { "the right edge beyond the width", { 0, 43218 }, false, 50, { 0, 0, 1000, 100 } },
    };

    for (const auto& c : cases)
    {
        ShownDisplay shown (fileLength);
        auto& d = shown.display;
        d.area->setSampleRange (c.start);
        d.refreshSampleAreaBounds();

        ASSERT_TRUE (shown.dragEdge (c.left, c.dx)) << c.what;
        EXPECT_EQ (d.area->getBounds(), c.expected) << c.what;

        // The range follows the bounds at the release.
        const auto range = d.area->getSampleRange();
        EXPECT_EQ (c.left ? range.getStart() : range.getEnd(),
                   (int) ((double) fileLength * (c.left ? c.expected.getX() : c.expected.getRight()) / 1000.0))
            << c.what;
        EXPECT_LE (range.getStart(), range.getEnd()) << c.what;
    }
}

TEST (AudioDisplayComponent, AllowedPixelRangesStopTheEdgesUnlessBothAreEmpty)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    {
        ShownDisplay shown (fileLength);
        auto& d = shown.display;

        // The left edge within the first half, the right one within the second.
        d.area->setAllowedPixelRanges ({ 0, 22050 }, { 22050, fileLength });
        EXPECT_TRUE (d.area->isUsingConstrainer());
        EXPECT_EQ (d.area->getLeftEdgeRange(), juce::Range<int> (0, 500));
        EXPECT_EQ (d.area->getRightEdgeRange(), juce::Range<int> (500, 1000));

        ASSERT_TRUE (shown.dragEdge (true, 700));
        EXPECT_EQ (d.area->getX(), 500);
        EXPECT_EQ (d.area->getRight(), 1000);

        ASSERT_TRUE (shown.dragEdge (false, -700));
        EXPECT_EQ (d.area->getX(), 500);
        EXPECT_EQ (d.area->getRight(), 500 + AudioDisplayComponent::minimumAreaWidth)
            << "the edge stops at its range's start, then the minimum width holds";
    }

    {
        ShownDisplay shown (fileLength);
        auto& d = shown.display;
        d.area->setAllowedPixelRanges ({ 0, 22050 }, { 22050, fileLength });
        d.area->setAllowedPixelRanges ({}, {});
        EXPECT_FALSE (d.area->isUsingConstrainer());

        ASSERT_TRUE (shown.dragEdge (true, 700));
        EXPECT_EQ (d.area->getX(), 700);
    }
}

TEST (AudioDisplayComponent, AChangedWidthTellsEveryListenerLastFirstAndAClickTellsNobody)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    ShownDisplay shown (fileLength);
    auto& d = shown.display;
    std::vector<std::pair<RecordingListener*, int>> log;
    RecordingListener first (log), second (log);
    d.addAreaListener (&first);
    d.addAreaListener (&second);
    d.addAreaListener (&first);
    d.addAreaListener (nullptr);

    // A press and release on the edge changes no width.
    auto& edge = d.area->getRightEdge();
    ASSERT_TRUE (test::clickAt (edge, { 4, 50 }));
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (d.area->getSampleRange(), juce::Range<int> (0, fileLength));

    ASSERT_TRUE (shown.dragEdge (false, -500));
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].first, &second);
    EXPECT_EQ (log[1].first, &first);
    EXPECT_EQ (log[0].second, 0) << "the main area's index";
    EXPECT_NEAR (d.area->getSampleRange().getEnd(), 22050, 1);
    EXPECT_EQ (d.area->getSampleRange().getStart(), 0);

    d.removeAreaListener (&second);
    log.clear();
    ASSERT_TRUE (shown.dragEdge (true, 100));
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].first, &first);
}

TEST (AudioDisplayComponent, TheSampleGridNeedsMoreThanNinePixelsASample)
{
    // With a look that draws nothing, only the grid's bars leave pixels.
    const auto columnsWithPixels = [] (int numSamples)
    {
        TestDisplay d (numSamples);
        const auto image = d.render();
        int n = 0;

        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, 50).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    // 10 px a sample: one bar for each sample but the last, whose bar lies
    // at x 1000, just outside.
    EXPECT_EQ (columnsWithPixels (100), 99);
    EXPECT_EQ (columnsWithPixels (200), 0) << "5 px a sample";
}

TEST (AudioDisplayComponent, TheRulerIsLimitedToTheMainAreaAndZeroDrawsNone)
{
    TestDisplay d (fileLength);
    d.area->setSampleRange ({ 0, 22050 });
    d.refreshSampleAreaBounds();
    ASSERT_EQ (d.area->getRight(), 500);

    d.setPlaybackPosition (1.5);
    d.render();
    ASSERT_EQ (d.laf.rulers.size(), 1u);
    EXPECT_EQ (d.laf.rulers.back(), 500);
    EXPECT_EQ (d.getPlaybackPosition(), 1.0);

    d.setPlaybackPosition (0.5);
    d.render();
    EXPECT_EQ (d.laf.rulers.back(), 250);

    d.setPlaybackPosition (0.0);
    d.render();
    EXPECT_EQ (d.laf.rulers.size(), 2u) << "no ruler at 0";
}

TEST (AudioDisplayComponent, GammaIsKeptBetweenAnEighthAndSixteen)
{
    TestDisplay d (100);

    for (const auto& [given, stored] : std::vector<std::pair<float, float>> {
             { 100.0f, 16.0f }, { 0.0f, 0.125f }, { -3.0f, 0.125f }, { 2.0f, 2.0f }, { std::nanf (""), 1.0f } })
    {
        d.area->setGamma (given);
        EXPECT_EQ (d.area->getGamma(), stored) << given;
    }
}

TEST (AudioDisplayComponent, NoOrOneSampleAndNoWidthGiveFiniteCoordinates)
{
    struct Case
    {
        int numSamples, width;
    };

    for (const auto& c : { Case { 0, 1000 }, Case { 1, 1000 }, Case { 2, 1000 }, Case { 100, 0 }, Case { 1, 0 } })
    {
        TestDisplay d (c.numSamples, c.width);
        auto* fade = d.area;
        d.area->setSampleRange ({ 0, c.numSamples });
        d.refreshSampleAreaBounds();
        d.setPlaybackPosition (0.5);

        for (const auto s : { -1, 0, 1, 50, 1 << 30 })
        {
            const auto x = fade->sampleToX (s);
            EXPECT_GE (x, c.numSamples < 2 ? 0 : -1000) << c.numSamples << " samples in " << c.width << " px";
            EXPECT_LE (x, c.width);

            if (c.numSamples < 2)
                EXPECT_EQ (x, 0) << "every sample at x 0";
        }

        for (const auto x : { -5, 0, 1, 999, 1 << 30 })
        {
            if (c.width < 1)
                EXPECT_EQ (fade->xToSample (x), 0) << "every x at sample 0";
        }

        const auto image = d.render();
        EXPECT_TRUE (image.isValid());
        EXPECT_GE (d.area->getWidth(), 0);
    }
}

TEST (AudioDisplayComponent, TheSampleCountSurvivesTheRoundTripThroughSeconds)
{
    // n / 44100 x 44100 is a little below n for these.
    for (const auto n : { 15, 23, 46, 106, 44100, 1 })
    {
        TestDisplay d (n);
        EXPECT_EQ (d.getTotalSampleAmount(), n);
    }
}

TEST (AudioDisplayComponentThreads, APositionFromAnotherThreadRepaintsOnceAndNeverAfterTheDisplayWent)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    {
        // Material reduced on the calling thread: no later repaint of its own.
        ShownDisplay shown (4410);
        auto& d = shown.display;

        // The window's own paints (the server's expose events, late on a
        // loaded or single core) come first: counting starts once 200 ms
        // pass without one.
        {
            const test::Deadline settled (10000);
            int before = -1;

            while (d.numPaints.load() != before && ! settled.hasPassed())
            {
                before = d.numPaints.load();
                test::pumpFor (200);
            }

            ASSERT_EQ (d.numPaints.load(), before) << "waited 10 s for the window's own paints to end";
        }

        d.numPaints = 0;

        std::thread t ([&d]
        {
            for (int i = 1; i <= 20; ++i)
                d.setPlaybackPosition (i / 40.0);
        });
        t.join();

        EXPECT_EQ (d.numPaints.load(), 0) << "nothing painted off the message thread";
        ASSERT_TRUE (test::pumpUntil ([&d] { return d.numPaints.load() > 0; }, 5000)) << "waited for the posted repaint";
        test::pumpFor (200);

        // The twenty positions post one repaint. The window system may
        // split or repeat the paint that follows (seen with all threads
        // on one core), so up to two paints count as that one.
        EXPECT_LE (d.numPaints.load(), 2);
        ASSERT_FALSE (d.laf.rulers.empty());
        EXPECT_EQ (d.laf.rulers.back(), 500);
    }

    // The display goes before the posted call runs.
    {
        auto d = std::make_unique<TestDisplay> (fileLength);
        std::thread t ([&d] { d->setPlaybackPosition (0.75); });
        t.join();
        d.reset();
        test::pumpFor (100);
    }
}

} // namespace vantor
