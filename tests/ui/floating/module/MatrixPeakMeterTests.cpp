// The matrix peak meter panel: its decay factors written into the matrix,
// its layout object (all eight keys, checked reading), the channels it shows
// and registers (also with the default empty list, which must register every
// channel so a playing module reads above 0), the peak hold, the repaint
// threshold, the geometry of the drawing it paints through, and renders of
// both meter modes compared with stored PNGs (the in-process tolerance: per
// channel within 8, at most 0.5 % of the pixels outside).

#include "ui/floating/module/MatrixPeakMeter.h"

#include "modules/generators/BasicGenerators.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

class MatrixPeakMeterTest : public ::testing::Test
{
protected:
    MatrixPeakMeterTest()
    {
        processor = createProcessorWithoutInterface();
        sine = &addTestTone (*processor);
    }

    ~MatrixPeakMeterTest() override { tiles.clear(); }

    MatrixPeakMeter& meterPanel (const juce::String& extra, int width = 20, int height = 100)
    {
        const auto json = "{\"Type\": \"MatrixPeakMeter\", \"ProcessorId\": \"Sine\"" + extra + "}";
        tiles.push_back (std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json)));
        auto& t = *tiles.back();
        t.setSize (width, height);
        t.addToDesktop (0);
        t.setVisible (true);
        auto* p = dynamic_cast<MatrixPeakMeter*> (t.getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr) << json;
        return *p;
    }

    MatrixPeakMeter::InternalComp& meterOf (MatrixPeakMeter& p)
    {
        auto* m = p.getMeter();
        EXPECT_NE (m, nullptr);
        return *m;
    }

    RoutableProcessor::MatrixData& matrix() { return sine->getMatrix(); }

    // Source peaks as the audio thread would leave them (factors 1: taken
    // as they are).
    void setPeaks (std::initializer_list<float> v)
    {
        std::vector<float> values (v);
        values.resize (16, 0.0f);
        matrix().updatePeakValues (values.data(), true);
    }

    std::unique_ptr<FrontendProcessor> processor;
    SineSynth* sine = nullptr;
    std::vector<std::unique_ptr<FloatingTile>> tiles;
};

TEST (MatrixPeakMeterDecay, FactorsOfRatesAndTimes)
{
    struct Case
    {
        float rate, time, expected, tolerance;
    };

    const Case cases[] = {
        { 0.0f, 100.0f, 1.0f, 0.0f },
        { -5.0f, 100.0f, 1.0f, 0.0f },
        { 86.1328125f, 0.0f, 1.0f, 0.0f },
        { 44100.0f / 512.0f, 100.0f, 0.48216f, 1.0e-5f },
        // exp(-2 pi x 1000 / 0.001 / 86) is far below the smallest normal float.
        { 86.1328125f, 0.001f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MatrixPeakMeter::getDecayFactor (c.rate, c.time), c.expected, c.tolerance) << c.rate << " / " << c.time;

    EXPECT_FALSE (std::isnormal (std::exp ((1000.0f / 0.001f) * -6.2831855f / 86.1328125f)));
}

TEST_F (MatrixPeakMeterTest, TheDecayTimesBecomeTheMatrixFactors)
{
    // From 0, a rise to 1 gives the attack factor; a fall to 0 from there
    // keeps the release factor's share of it.
    auto riseAndFall = [this]
    {
        setPeaks ({ 0.0f, 0.0f });
        setPeaks ({ 0.0f, 0.0f });
        setPeaks ({ 1.0f, 1.0f });
        const auto risen = matrix().getGainValue (0, true);
        setPeaks ({ 0.0f, 0.0f });
        return std::make_pair (risen, matrix().getGainValue (0, true));
    };

    processor->prepareToPlay (44100.0, 512);
    meterPanel (", \"UpDecayTime\": 100, \"DownDecayTime\": 100");
    auto [risen, fallen] = riseAndFall();
    EXPECT_NEAR (risen, 0.48216f, 1.0e-5f);
    EXPECT_NEAR (fallen, 0.48216f * 0.48216f, 1.0e-5f);

    tiles.clear();
    meterPanel ("");
    std::tie (risen, fallen) = riseAndFall();
    EXPECT_EQ (risen, 1.0f) << "factors of 1: no smoothing";
    EXPECT_EQ (fallen, 0.0f);
}

TEST_F (MatrixPeakMeterTest, TheLayoutObjectHoldsAllEightKeys)
{
    auto& p = meterPanel ("");
    const auto object = p.toDynamicObject();
    auto* o = object.getDynamicObject();
    ASSERT_NE (o, nullptr);

    for (auto* key : { "SegmentLedSize", "UpDecayTime", "DownDecayTime", "UseSourceChannels", "SkewFactor",
                       "PaddingSize", "ShowMaxPeak", "ChannelIndexes" })
        EXPECT_TRUE (o->hasProperty (key)) << key;

    EXPECT_TRUE (o->getProperty ("ShowMaxPeak").isDouble());
    EXPECT_EQ ((double) o->getProperty ("ShowMaxPeak"), 1.0);
    EXPECT_TRUE (o->getProperty ("ChannelIndexes").isArray());

    auto& q = meterPanel (", \"ChannelIndexes\": [1, 0], \"ShowMaxPeak\": false, \"SkewFactor\": \"nan\", \"PaddingSize\": 1e300");
    const auto storedObject = q.toDynamicObject();
    auto* stored = storedObject.getDynamicObject();
    EXPECT_EQ (joinedValues (stored->getProperty ("ChannelIndexes")), "1,0");
    EXPECT_EQ ((double) stored->getProperty ("ShowMaxPeak"), 0.0);
    EXPECT_EQ ((double) stored->getProperty ("SkewFactor"), 1.0);
    EXPECT_LE ((double) stored->getProperty ("PaddingSize"), 10000.0);

    // A value that is no array leaves the list as it was.
    q.fromDynamicObject (juce::JSON::parse ("{\"ProcessorId\": \"Sine\", \"ChannelIndexes\": 5}"));
    EXPECT_EQ (joinedValues (q.toDynamicObject().getProperty ("ChannelIndexes", {})), "1,0");
}

TEST_F (MatrixPeakMeterTest, ListedChannelsAreShownInListOrderAndClamped)
{
    struct Case
    {
        const char* list;
        int numShown;
        std::vector<float> expected; // with source peaks 0.25 and 0.75
    };

    const Case cases[] = {
        { "[1, 0]", 2, { 0.75f, 0.25f } },
        { "[5]", 1, { 0.75f } },
        { "[]", 2, { 0.25f, 0.75f } },
        { "[0, 1, 1]", 2, { 0.25f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        auto& m = meterOf (meterPanel (juce::String (", \"UseSourceChannels\": true, \"ChannelIndexes\": ") + c.list));
        setPeaks ({ 0.25f, 0.75f });
        m.timerCallback();

        ASSERT_EQ (m.getNumChannels(), c.numShown) << c.list;

        for (int i = 0; i < c.numShown; ++i)
            EXPECT_FLOAT_EQ (m.getValue (i), c.expected[(size_t) i]) << c.list << " meter " << i;

        tiles.clear();
    }
}

// The matrix measures only registered channels: the channel each meter
// shows must be registered, or a playing module reads 0.
TEST_F (MatrixPeakMeterTest, TheShownChannelsAreRegisteredSoAPlayingModuleReads)
{
    struct Case
    {
        const char* extra;
        int shownChannel; // the channel of meter 0
    };

    const Case cases[] = {
        { "", 0 },                              // the default empty list: every channel
        { ", \"ChannelIndexes\": [5]", 1 },   // clamped to the last channel
        { ", \"ChannelIndexes\": [-2]", 0 },
        { ", \"ChannelIndexes\": [1, 0]", 1 },
    };

    processor->prepareToPlay (44100.0, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra);
        auto& m = meterOf (meterPanel (c.extra));
        setPeaks ({ 0.0f, 0.0f }); // no value left from the case before
        m.timerCallback();
        EXPECT_TRUE (matrix().isChannelDisplayed (c.shownChannel));

        for (int i = 0; i < 8; ++i)
        {
            HostBlock b (512, 0.0f);

            if (i == 0)
                b.noteOn (0, 69);

            processor->processBlock (b.audio, b.midi);
        }

        m.timerCallback();
        EXPECT_GE (m.getNumChannels(), 1);
        EXPECT_GT (m.getValue (0), 0.0f);

        tiles.clear();

        for (int channel = 0; channel < 16; ++channel)
            EXPECT_FALSE (matrix().isChannelDisplayed (channel)) << "the meter gives channel " << channel << " back";
    }
}

TEST_F (MatrixPeakMeterTest, APeakIsHeldFortyTicksUnlessHoldIsOff)
{
    auto& m = meterOf (meterPanel (", \"UseSourceChannels\": true"));

    setPeaks ({ 0.8f, 0.0f });
    m.timerCallback();
    setPeaks ({ 0.1f, 0.0f });

    for (int tick = 1; tick < MatrixPeakMeter::holdTicks; ++tick)
    {
        m.timerCallback();
        ASSERT_FLOAT_EQ (m.getMaxPeak (0), 0.8f) << "tick " << tick;
    }

    m.timerCallback();
    EXPECT_EQ (m.getMaxPeak (0), 0.0f);

    auto& off = meterOf (meterPanel (", \"UseSourceChannels\": true, \"ShowMaxPeak\": false"));
    setPeaks ({ 0.8f, 0.0f });
    off.timerCallback();
    EXPECT_EQ (off.getMaxPeak (0), 0.0f);
    EXPECT_FALSE (off.showMaxPeak);
}

TEST_F (MatrixPeakMeterTest, ChangesBelowAThousandthDoNotRepaint)
{
    auto& m = meterOf (meterPanel (", \"UseSourceChannels\": true, \"ShowMaxPeak\": false"));

    setPeaks ({ 0.5f, 0.5f });
    m.timerCallback();
    const auto before = m.getNumRepaintRequests();

    setPeaks ({ 0.5009f, 0.4992f });
    m.timerCallback();
    EXPECT_EQ (m.getNumRepaintRequests(), before);

    setPeaks ({ 0.502f, 0.5f });
    m.timerCallback();
    EXPECT_EQ (m.getNumRepaintRequests(), before + 1);
}

// The built drawing on a 20 x 100 meter, padding 1, two channels, segment
// size 4, value and maximum 0.5: area (1, 1, 18, 98), strips 8.5 wide, pitch
// 5, round(98 / 5) = 20 whole segments laid from the bottom (the top one
// reaches y 0), 10 lit, the hold on the 10th from the bottom (y 50 ... 53,
// its gap at y 54).
TEST_F (MatrixPeakMeterTest, TheSegmentGeometryOfTheDrawing)
{
    auto& panel = meterPanel (", \"UseSourceChannels\": true, \"SegmentLedSize\": 4");
    auto& m = meterOf (panel);
    m.setColour (MatrixPeakMeter::bgColour, juce::Colours::black);
    m.setColour (MatrixPeakMeter::trackColour, juce::Colour (0xff0000ff));
    m.setColour (MatrixPeakMeter::peakColour, juce::Colour (0xff00ff00));
    m.setColour (MatrixPeakMeter::maxPeakColour, juce::Colour (0xffff0000));

    setPeaks ({ 0.5f, 0.5f });
    m.timerCallback();
    ASSERT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 20, 100));

    const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
    auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };

    // Segment k (from the bottom) covers y 94 - 5k ... 98 - 5k, its gap
    // the row above it.
    EXPECT_EQ (at (0, 60), 0xff000000u) << "padding";
    EXPECT_EQ (at (4, 99), 0xff000000u) << "padding below the area";
    EXPECT_EQ (at (4, 98), 0xff00ff00u) << "lowest segment lit";
    EXPECT_EQ (at (4, 94), 0xff000000u) << "its gap";
    EXPECT_EQ (at (4, 58), 0xff00ff00u) << "9th segment lit";

    for (int y = 50; y <= 53; ++y)
        EXPECT_EQ (at (4, y), 0xffff0000u) << "hold on the 10th, y " << y;

    EXPECT_EQ (at (4, 49), 0xff000000u) << "gap of the 10th";
    EXPECT_EQ (at (4, 46), 0xff0000ffu) << "11th unlit";
    EXPECT_EQ (at (4, 0), 0xff0000ffu) << "the top segment reaches y 0";
    EXPECT_EQ (at (14, 51), 0xffff0000u) << "second strip";

    // Strips of 8.5: the padding between them covers x 9.5 ... 10.5.
    const auto between = image.getPixelAt (10, 60);
    EXPECT_NEAR (between.getGreen(), 0x80, 0x10) << "pixel 10 half covered by the second strip";
    EXPECT_NEAR (image.getPixelAt (9, 60).getGreen(), 0x80, 0x10) << "pixel 9 half covered by the first";
}

TEST_F (MatrixPeakMeterTest, ABarMeterFillsItsValueFromTheBottom)
{
    auto& m = meterOf (meterPanel (", \"UseSourceChannels\": true, \"ShowMaxPeak\": false"));
    m.setColour (MatrixPeakMeter::trackColour, juce::Colour (0xff0000ff));
    m.setColour (MatrixPeakMeter::peakColour, juce::Colour (0xff00ff00));
    setPeaks ({ 0.5f, 0.5f });
    m.timerCallback();

    const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (4, 97).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (4, 52).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (4, 48).getARGB(), 0xff0000ffu);
    EXPECT_EQ (image.getPixelAt (4, 2).getARGB(), 0xff0000ffu);
}

TEST_F (MatrixPeakMeterTest, SnapshotsOfBothModes)
{
    struct Case
    {
        const char* name;
        const char* json;
    };

    const Case cases[] = {
        { "matrix-peak-meter-bars", ", \"UseSourceChannels\": true, \"PaddingSize\": 2" },
        { "matrix-peak-meter-leds", ", \"UseSourceChannels\": true, \"PaddingSize\": 2, \"SegmentLedSize\": 3" },
    };

    for (const auto& c : cases)
    {
        auto& m = meterOf (meterPanel (c.json, 60, 120));
        setPeaks ({ 0.9f, 0.0f });
        m.timerCallback();
        setPeaks ({ 0.6f, 0.35f });
        m.timerCallback();

        const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
        EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/module/images"),
                                          testHome().getChildFile ("meter-renders"), c.name),
                   juce::String())
            << c.name;

        tiles.clear();
    }
}

} // namespace
} // namespace vantor::test
