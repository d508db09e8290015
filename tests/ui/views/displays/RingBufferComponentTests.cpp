// The ring-buffer display base (binding, events from other threads, the
// default hooks) and the modulation plotter's plot.

#include "ui/views/displays/RingBufferComponentBase.h"
#include "ui/editors/FilterGraph.h"

#include "ui/data/FilterDataObject.h"
#include "ui/data/Table.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace vantor::test
{
namespace
{

// Checks how a display is tied to its ring buffer: it registers as a listener, refreshes at once
// for events on the message thread, posts the refresh for events from elsewhere and drops it once
// deleted. CountingDisplay counts in an int the test owns, so the count can be read after the
// display is gone. The ModPlotter tests fill a buffer, let the plotter refresh and read its path
// back through columns().
struct CountingDisplay : public juce::Component,
                         public RingBufferComponentBase
{
    explicit CountingDisplay (int& counter) : refreshes (counter) {}

    void refresh() override { ++refreshes; }

    int& refreshes;
};

// Runs the message loop until everything posted before this call has run.
bool runPostedCalls()
{
    // Posted calls run in the order they were posted, so once this one has set the flag, the
    // earlier ones have run too.
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    return pumpUntil ([&done] { return done; });
}

TEST (RingBufferComponentBase, BindingRegistersAndRefreshesAndOtherDataClearsTheReference)
{
    auto rb = makeDisplayBuffer (nullptr, 1, 1024);
    // The buffer may have listeners of its own, so later counts are compared with this one and not
    // with 0.
    const auto listenersBefore = rb->getUpdater().getNumEventListeners();

    int refreshes = 0;
    CountingDisplay d (refreshes);
    EXPECT_EQ (d.getRingBuffer(), nullptr);

    d.setComplexDataUIBase (rb.get());
    EXPECT_EQ (d.getRingBuffer(), rb.get());
    EXPECT_EQ (rb->getUpdater().getNumEventListeners(), listenersBefore + 1);
    EXPECT_EQ (refreshes, 1) << "binding refreshes at once";

    // Another kind of data and null clear it; the buffer loses the listener.
    SampleLookupTable::Ptr table = new SampleLookupTable();
    // A table is no ring buffer: the display keeps no reference to it and leaves no listener on
    // it, yet the call still refreshes once, which takes the count from 1 to 2.
    d.setComplexDataUIBase (table.get());
    EXPECT_EQ (d.getRingBuffer(), nullptr);
    EXPECT_EQ (rb->getUpdater().getNumEventListeners(), listenersBefore);
    EXPECT_EQ (table->getUpdater().getNumEventListeners(), 0);
    EXPECT_EQ (refreshes, 2);

    d.setComplexDataUIBase (rb.get());
    d.setComplexDataUIBase (nullptr);
    EXPECT_EQ (d.getRingBuffer(), nullptr);
    EXPECT_EQ (rb->getUpdater().getNumEventListeners(), listenersBefore);

    // Deleting a bound display unregisters it.
    {
        // Declared before the display, whose reference to it has to stay valid until the display
        // is destroyed at the end of the block.
        int other = 0;
        CountingDisplay bound (other);
        bound.setComplexDataUIBase (rb.get());
    }

    EXPECT_EQ (rb->getUpdater().getNumEventListeners(), listenersBefore);
}

TEST (RingBufferComponentBase, AnEventFromAnotherThreadRefreshesOnTheMessageLoopAndNotAfterDeletion)
{
    auto rb = makeDisplayBuffer (nullptr, 1, 1024);
    int refreshes = 0;
    auto d = std::make_unique<CountingDisplay> (refreshes);
    d->setComplexDataUIBase (rb.get());
    ASSERT_EQ (refreshes, 1);

    // A resize sends ContentRedirected (and then the last display index)
    // synchronously on its own thread.
    std::thread ([&] { rb->setRingBufferSize (1, 2048); }).join();
    // After the join the resize and its events are over, and the message loop has not run since,
    // so a refresh counted here would have run on the other thread.
    EXPECT_EQ (refreshes, 1) << "posted, not run on the resizing thread";
    ASSERT_TRUE (runPostedCalls());
    const auto afterPosted = refreshes;
    EXPECT_GT (afterPosted, 1);

    // On the message thread the event refreshes at once.
    rb->getUpdater().sendContentRedirectMessage();
    const auto afterDirect = refreshes;
    EXPECT_GT (afterDirect, afterPosted);

    // Posted, then the display goes before the message loop runs.
    std::thread ([&] { rb->setRingBufferSize (1, 4096); }).join();
    EXPECT_EQ (refreshes, afterDirect);
    d.reset();
    ASSERT_TRUE (runPostedCalls());
    // A posted refresh that still ran would raise the counter, which outlives the display.
    EXPECT_EQ (refreshes, afterDirect);
}

// Another thread sends the buffer's synchronous events (as a resize does)
// while this thread binds plotters to the buffer and deletes them, without
// any other synchronisation with it: a delivery may meet a plotter whose
// derived parts are being destroyed (ThreadSanitizer tells whether it races
// with the destruction). What the deleted plotters posted is dropped.
TEST (RingBufferComponentBaseThreads, DisplaysDeletedWhileAnotherThreadSendsTheirBufferEvents)
{
    auto rb = makeDisplayBuffer (nullptr, 1, 1024);
    const auto listenersBefore = rb->getUpdater().getNumEventListeners();
    std::atomic<bool> stop { false };
    std::atomic<int> sends { 0 };

    std::thread sender ([&]
    {
        while (! stop.load())
        {
            rb->getUpdater().sendContentRedirectMessage();
            sends.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // Kept in a variable and asserted after the join: a failing ASSERT here would leave the
    // function with the thread still joinable, and its destructor would end the program.
    const auto started = waitFor ([&] { return sends.load() > 0; });
    const auto sendsBefore = sends.load();

    for (int i = 0; started && i < 100; ++i)
    {
        auto plotter = std::make_unique<ModPlotter>();
        plotter->setComplexDataUIBase (rb.get());
        // With about 100 microseconds between sends, 1 ms leaves room for several events to reach
        // each plotter before it is deleted.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        plotter.reset();
    }

    const auto sendsDuring = sends.load() - sendsBefore;
    stop = true;
    sender.join();

    ASSERT_TRUE (started) << "waited for the sender's first event";
    EXPECT_GT (sendsDuring, 0) << "events met the plotters";
    EXPECT_EQ (rb->getUpdater().getNumEventListeners(), listenersBefore);
    EXPECT_TRUE (runPostedCalls()) << "waited for the posted refreshes to be dropped";
}

TEST (RingBufferComponentBase, TheDefaultHooksDrawWithTheDisplayColours)
{
    // Each hook draws in its own part of the 40 x 40 area, so one pixel tells about one hook:
    // background up to x = 20 and y = 20, path from x = 20 to 30, grid in row 30, dots at x = 32
    // and 36.
    struct Display : public juce::Component,
                     public RingBufferComponentBase
    {
        Display() { setSpecialLookAndFeel (getSpecialLookAndFeel(), false); }
        void refresh() override {}
        juce::Colour getColourForAnalyserBase (int type) override
        {
            return type == bgColour ? juce::Colour (0xff102030) : type == fillColour ? juce::Colour (0xffff0000) : juce::Colour (0xff00ff00);
        }

        void paint (juce::Graphics& g) override
        {
            auto& laf = getDrawingMethods();
            laf.drawAnalyserBackground (g, *this, { 0.0f, 0.0f, 20.0f, 20.0f });

            juce::Path p;
            p.addRectangle (20.0f, 0.0f, 10.0f, 10.0f);
            laf.drawAnalyserPath (g, *this, p);

            juce::Path grid;
            // A stroke 1 px wide around y = 30.5 covers 30 to 31, exactly pixel row 30. On a whole
            // number it would spread over two rows at partial strength, and the exact colour check
            // would fail.
            grid.startNewSubPath (0.0f, 30.5f);
            grid.lineTo (40.0f, 30.5f);
            laf.drawAnalyserGrid (g, *this, grid);

            juce::RectangleList<float> dots;
            dots.addWithoutMerging ({ 32.0f, 12.0f, 2.0f, 2.0f });
            laf.drawGonioMeterDots (g, *this, dots, 1);
            // Emptied so that the first dot is not drawn again with the second one's age.
            dots.clear();
            dots.addWithoutMerging ({ 36.0f, 12.0f, 2.0f, 2.0f });
            laf.drawGonioMeterDots (g, *this, dots, 6);
        }
    };

    Display d;
    ASSERT_NE (dynamic_cast<RingBufferComponentBase::DefaultLookAndFeel*> (&d.getLookAndFeel()), nullptr)
        << "the base installs its own look-and-feel";

    d.setBounds (0, 0, 40, 40);
    // The display is not opaque, so pixels that nothing draws on keep alpha 0, which the checks
    // outside the shapes rely on.
    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff102030u) << "background: colour 12 over the area only";
    EXPECT_EQ (image.getPixelAt (35, 35).getAlpha(), 0) << "outside the background's area";
    EXPECT_EQ (image.getPixelAt (25, 5).getARGB(), 0xffff0000u) << "path: filled in colour 13";
    EXPECT_EQ (image.getPixelAt (10, 30).getARGB(), 0xff00ff00u) << "grid: stroked 1 px in colour 14";
    EXPECT_EQ (image.getPixelAt (10, 32).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (32, 12).getAlpha(), 128) << "a dot set of age 1: colour 13 at alpha 0.5";
    EXPECT_EQ (image.getPixelAt (36, 12).getAlpha(), 0) << "age 6 and beyond: invisible";

    // The base's own colours.
    int n = 0;
    CountingDisplay plain (n);
    EXPECT_EQ (plain.getColourForAnalyserBase (12), juce::Colours::transparentBlack);
    EXPECT_EQ (plain.getColourForAnalyserBase (13).getARGB(), 0x0DFFFFFFu);
    EXPECT_EQ (plain.getColourForAnalyserBase (14).getARGB(), 0xE6FFFFFFu);
    EXPECT_EQ (plain.getColourForAnalyserBase (7), juce::Colours::transparentBlack);
}

//==============================================================================
// The plotter's column points, without the start and the closing line.
std::vector<juce::Point<float>> columns (const ModPlotter& p)
{
    auto points = pathPoints (p.getPlotPath());

    // With fewer than two points, begin() + 1 would lie past end() - 1, which is no valid range.
    if (points.size() < 2)
        return {};

    return { points.begin() + 1, points.end() - 1 };
}

// The plotter keeps state between refreshes: the seen range only widens, and the signed drawing
// stays once a negative value was plotted. The steps build on each other, so their order matters.
TEST (ModPlotter, APositiveBufferPlotsMagnitudesUntilANegativeBlockMakesItSignedForGood)
{
    auto rb = makeDisplayBuffer (new ModPlotterPropertyObject(), 1, 4096);
    ModPlotter plotter;
    EXPECT_EQ (plotter.getBounds(), juce::Rectangle<int> (0, 0, 256, 80));
    EXPECT_TRUE (plotter.isOpaque());
    bool clicks = true, childClicks = true;
    plotter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // 0 in the first half, 1 in the second.
    fillReadBuffer (*rb, [] (int, int i) { return i < 2048 ? 0.0f : 1.0f; });
    plotter.setComplexDataUIBase (rb.get());

    // 80 px less a margin of 2 px above and below. In the signed plot a value v in the range lo
    // ... hi lands at y = h - (v - lo) / (hi - lo) * h + 2, so y runs from 78 at the bottom to 2
    // at the top.
    const auto h = 76.0f;
    auto cols = columns (plotter);
    ASSERT_FALSE (cols.empty());
    EXPECT_FALSE (plotter.isBipolar());
    EXPECT_FLOAT_EQ (cols.front().y, h + 2.0f) << "0 at the bottom";
    EXPECT_FLOAT_EQ (cols.back().y, 2.0f) << "1 at the top";

    const auto all = pathPoints (plotter.getPlotPath());
    // The outline starts and ends on the bottom line, 2 px in from either side: x = 2 and x = 256
    // - 2 = 254.
    EXPECT_EQ (all.front(), juce::Point<float> (2.0f, h + 2.0f));
    EXPECT_EQ (all.back(), juce::Point<float> (254.0f, h + 2.0f));

    // Magnitudes: -0.5 in one block makes it signed.
    fillReadBuffer (*rb, [] (int, int i) { return i < 16 ? -0.5f : 0.25f; });
    plotter.refresh();
    EXPECT_TRUE (plotter.isBipolar());
    EXPECT_EQ (plotter.getSeenRange(), juce::Range<float> (-0.5f, 1.0f));

    cols = columns (plotter);
    ASSERT_FALSE (cols.empty());
    EXPECT_FLOAT_EQ (cols.front().y, h + 2.0f) << "the lowest seen value at the bottom";
    // (0.25 + 0.5) / 1.5 = 0.5, so y = 76 - 38 + 2 = 40.
    EXPECT_NEAR (cols.back().y, h - (0.75f / 1.5f) * h + 2.0f, 1.0e-4f) << "0.25 within -0.5 ... 1";

    // Positive again: stays signed, the range does not narrow.
    fillReadBuffer (*rb, [] (int, int) { return 0.25f; });
    plotter.refresh();
    EXPECT_TRUE (plotter.isBipolar());
    EXPECT_EQ (plotter.getSeenRange(), juce::Range<float> (-0.5f, 1.0f));
    EXPECT_NEAR (columns (plotter).front().y, h - 0.5f * h + 2.0f, 1.0e-4f);

    // Wider values widen it.
    fillReadBuffer (*rb, [] (int, int i) { return i == 100 ? 3.0f : 0.0f; });
    // One sample is enough to widen the range: 100 lies in block 6 (samples 96 to 111), and its
    // 3.0 counts although the rest of the block is 0. The lower end stays at -0.5.
    plotter.refresh();
    EXPECT_EQ (plotter.getSeenRange(), juce::Range<float> (-0.5f, 3.0f));
}

TEST (ModPlotter, ColumnsTakeWholeBlocksAndValuesThatAreNoNormalFloatPlotAsZero)
{
    auto rb = makeDisplayBuffer (new ModPlotterPropertyObject(), 1, 65536);
    ASSERT_EQ (rb->getReadBuffer().getNumSamples(), 65536);

    ModPlotter plotter;
    // 260 px less 2 px on either side leave 256 columns, and 65536 / 256 gives 256 samples for
    // each.
    plotter.setSize (260, 80);
    fillReadBuffer (*rb, [] (int, int) { return 0.5f; });
    plotter.setComplexDataUIBase (rb.get());
    EXPECT_EQ (plotter.getSamplesPerColumn(), 256);
    EXPECT_EQ (columns (plotter).size(), 256u) << "one point per block of 256";

    // Column 3 holds only values that are not normal floats; column 5 one
    // of them among ordinary values.
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() };
    fillReadBuffer (*rb, [&] (int, int i)
    {
        if (i / 256 == 3)
            return odd[i % 4];

        if (i == 5 * 256 + 7)
            return std::numeric_limits<float>::quiet_NaN();

        return 0.5f;
    });

    plotter.refresh();
    const auto cols = columns (plotter);
    ASSERT_EQ (cols.size(), 256u);
    EXPECT_FALSE (plotter.isBipolar()) << "-inf counts as 0, not as a negative value";
    // 78 is the bottom, where 0 goes, while 0.5 goes to 76 - 38 + 2 = 40. Column 5 is there too,
    // since one sample counted as 0 does not lower the block's largest magnitude.
    EXPECT_FLOAT_EQ (cols[3].y, 78.0f);
    EXPECT_FLOAT_EQ (cols[5].y, 40.0f);
    EXPECT_FLOAT_EQ (cols[4].y, 40.0f);

    for (const auto& c : cols)
        EXPECT_TRUE (std::isfinite (c.y));
}

TEST (ModPlotter, TheSignedPlotOfValuesAtTheEndsOfTheFloatRangeStaysInPlace)
{
    // The seen range -max ... max spans more than a float holds.
    auto rb = makeDisplayBuffer (new ModPlotterPropertyObject(), 1, 4096);
    constexpr auto big = std::numeric_limits<float>::max();
    // Block 0 holds the lowest float, block 1 the highest and the rest 0. They match columns 0, 1
    // and 2 onwards only while a block is 16 samples, which is asserted below.
    fillReadBuffer (*rb, [] (int, int i) { return i < 16 ? -big : (i < 32 ? big : 0.0f); });

    ModPlotter plotter;
    plotter.setComplexDataUIBase (rb.get());
    ASSERT_EQ (plotter.getSamplesPerColumn(), 16);
    ASSERT_TRUE (plotter.isBipolar());
    // In float, big - (-big) overflows to infinity. Dividing by that would turn the highest value
    // into NaN and put 0 at the bottom, instead of halfway at y = 40.
    EXPECT_EQ (plotter.getSeenRange(), juce::Range<float> (-big, big));

    const auto cols = columns (plotter);
    ASSERT_GT (cols.size(), 3u);
    EXPECT_FLOAT_EQ (cols[0].y, 78.0f) << "the lowest at the bottom";
    EXPECT_FLOAT_EQ (cols[1].y, 2.0f) << "the highest at the top";
    EXPECT_FLOAT_EQ (cols[2].y, 40.0f) << "0 in the middle";

    for (const auto& c : cols)
        EXPECT_TRUE (std::isfinite (c.y));
}

TEST (ModPlotter, IsTheDefaultEditorOfARingBufferAndAnswersItsColourIds)
{
    // The plain object and the plotter's both make a plotter, bound.
    for (auto* po : { new SimpleRingBuffer::PropertyObject(), (SimpleRingBuffer::PropertyObject*) new ModPlotterPropertyObject() })
    {
        auto rb = makeDisplayBuffer (po, 1, 4096);
        // The caller owns the raw pointer it gets. Declared after rb, the editor is deleted first
        // and can still unregister from the buffer.
        std::unique_ptr<ComplexDataUIBase::EditorBase> editor (rb->createEditor());
        auto* plotter = dynamic_cast<ModPlotter*> (editor.get());
        ASSERT_NE (plotter, nullptr);
        EXPECT_EQ (plotter->getRingBuffer(), rb.get());
    }

    // Another kind gets its own editor, not a plotter: a filter object its
    // response graph.
    FilterDataObject::Ptr filter = new FilterDataObject();
    std::unique_ptr<ComplexDataUIBase::EditorBase> filterEditor (filter->createEditor());
    EXPECT_NE (dynamic_cast<FilterGraph*> (filterEditor.get()), nullptr);

    ModPlotter plotter;
    plotter.setColour (ModPlotter::backgroundColour, juce::Colours::red);
    plotter.setColour (ModPlotter::pathColour, juce::Colours::green);
    plotter.setColour (ModPlotter::outlineColour, juce::Colours::blue);
    EXPECT_EQ (plotter.getColourForAnalyserBase (12), juce::Colours::red);
    EXPECT_EQ (plotter.getColourForAnalyserBase (13), juce::Colours::green);
    EXPECT_EQ (plotter.getColourForAnalyserBase (14), juce::Colours::blue);
    EXPECT_EQ (plotter.getColourForAnalyserBase (0), juce::Colours::transparentBlack);

    ModPlotter fresh;
    // 0x4C is 76 of 255, so background and outline are black at about 30 % alpha, while the path
    // is an opaque grey.
    EXPECT_EQ (fresh.getColourForAnalyserBase (12).getARGB(), 0x4C000000u);
    EXPECT_EQ (fresh.getColourForAnalyserBase (13).getARGB(), 0xFF999999u);
    EXPECT_EQ (fresh.getColourForAnalyserBase (14).getARGB(), 0x4C000000u);

    // Without a buffer a refresh leaves the path alone.
    fresh.refresh();
    EXPECT_TRUE (fresh.getPlotPath().isEmpty());
}

} // namespace
} // namespace vantor::test
