// The filter response graph: its bands from a filter object and from
// setCoefficients, the axes and grid, the gain range, the tooltip, the
// limits that keep the curve a number, and its renders (compared with
// tests/ui/editors/images at the in-process tolerance: per channel within
// 8, at most 0.5 % of the pixels outside).

#include "ui/editors/FilterGraph.h"

#include "nodes/filters/FilterDesign.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using CoefficientData = FilterDataObject::CoefficientData;

CoefficientData lowPass (double rate = 44100.0, double frequency = 1000.0, double q = 0.7071)
{
    return toCurveCoefficients (juce::IIRCoefficients::makeLowPass (rate, frequency, q), 1);
}

CoefficientData highPass (double rate = 44100.0, double frequency = 1000.0)
{
    return toCurveCoefficients (juce::IIRCoefficients::makeHighPass (rate, frequency, 0.7071), 1);
}

struct FixedSource : public FilterDataObject::Broadcaster
{
    explicit FixedSource (CoefficientData c) : data (c) {}
    CoefficientData getCurveCoefficients() override { return data; }
    CoefficientData data;
};

// What the graph hands its look-and-feel, instead of drawing.
struct RecordingFilterLaf : public juce::LookAndFeel_V4,
                            public FilterGraph::LookAndFeelMethods
{
    void drawFilterBackground (juce::Graphics&, FilterGraph&) override { calls.add ("background"); }

    void drawFilterPath (juce::Graphics&, FilterGraph&, const juce::Path& p) override
    {
        calls.add ("path");
        path = p;
    }

    void drawFilterGridLines (juce::Graphics&, FilterGraph&, const juce::Path& g) override
    {
        calls.add ("grid");
        grid = g;
    }

    juce::StringArray calls;
    juce::Path path, grid;
};

void paintWith (FilterGraph& graph, RecordingFilterLaf& laf)
{
    graph.setLookAndFeel (&laf);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, graph.getWidth()), juce::jmax (1, graph.getHeight()), true);
    juce::Graphics g (image);
    graph.paint (g);
    graph.setLookAndFeel (nullptr);
}

// Every vertex and control point of the path is a finite number.
bool allPointsFinite (const juce::Path& p)
{
    juce::Path::Iterator it (p);
    int n = 0;

    while (it.next())
    {
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;
        ++n;
    }

    return n >= 0;
}

// The graph's curve at one column, in dB, from the path.
double pathGainAt (const FilterGraph& graph, const juce::Path& p, int column, float pixelsPerDb)
{
    juce::Path::Iterator it (p);
    int x = -1;

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo && ++x == column)
            return ((double) graph.getHeight() / 2.0 - it.y1) / pixelsPerDb;

    return std::numeric_limits<double>::quiet_NaN();
}

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                  testHome().getChildFile ("filter-graph-renders"), name);
}

//==============================================================================
TEST (FilterGraph, NoFiltersDrawBackgroundAndGridOnlyAndNewBandsAreFlat)
{
    // No filters to show: a graph made for none, and one on a filter object
    // without sources.
    FilterDataObject::Ptr data = new FilterDataObject();

    for (bool withData : { false, true })
    {
        FilterGraph graph (0);

        if (withData)
            graph.setComplexDataUIBase (data.get());

        EXPECT_EQ (graph.getNumFilters(), 0);

        RecordingFilterLaf laf;
        paintWith (graph, laf);
        EXPECT_EQ (laf.calls.joinIntoString (","), "background,grid,path") << withData;
        EXPECT_TRUE (laf.path.isEmpty()) << withData;
        EXPECT_FALSE (laf.grid.isEmpty()) << withData;
        EXPECT_EQ (graph.getTooltipForX (100.0f), "") << withData;
    }

    // Bands added by a panel stay flat at 0 dB until their coefficients come.
    FilterGraph graph (0);
    graph.addEqBand (0);
    graph.addEqBand (1);
    EXPECT_EQ (graph.getNumFilters(), 2);

    const auto flat = graph.createFilterPath();
    juce::Path::Iterator it (flat);
    int columns = 0;

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo && it.x1 >= 0.0f && it.x1 < 500.0f)
        {
            EXPECT_EQ (it.y1, 150.0f) << it.x1;
            ++columns;
        }

    EXPECT_EQ (columns, 500);
}

TEST (FilterGraph, FollowsTheSourcesOfAFilterObjectAndDisablesAllZeroOnes)
{
    FilterDataObject::Ptr data = new FilterDataObject();
    // A source with no curve yet: all zero, one stage (a response of 0
    // everywhere, which would empty the curve were it not disabled).
    CoefficientData none;
    none.numStages = 1;
    FixedSource zero { none }, pass { highPass() };
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&zero, data.get()));
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&pass, data.get()));
    data->setSampleRate (44100.0);

    // The editor factory makes the graph; the event makes it fetch the curves.
    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (data->createEditor());
    auto* graph = dynamic_cast<FilterGraph*> (editor.get());
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getNumBands(), 2);

    data->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);
    ASSERT_EQ (graph->getNumFilters(), 2);
    EXPECT_FALSE (graph->getBand (0).enabled);
    EXPECT_TRUE (graph->getBand (1).enabled);
    EXPECT_EQ (graph->getSampleRate(), 44100.0);

    // The curve is the one of the high-pass alone.
    FilterGraph single (1);
    single.addFilter (0);
    single.setCoefficients (0, 44100.0, highPass());
    EXPECT_EQ (graph->createFilterPath().toString(), single.createFilterPath().toString());

    // The zero band still enters the tooltip's product (it makes it 0).
    EXPECT_NE (graph->getTooltipForX (200.0f), single.getTooltipForX (200.0f));
    EXPECT_FALSE (graph->getTooltipForX (200.0f).containsIgnoreCase ("nan"));
    EXPECT_TRUE (graph->getTooltipForX (200.0f).startsWith (single.getTooltipForX (200.0f).upToFirstOccurrenceOf ("Hz", true, false)));

    // A third source: the next event rebuilds the bands.
    FixedSource third { lowPass() };
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&third, data.get()));
    data->getUpdater().sendDisplayIndexMessage (2.0f, juce::sendNotificationSync, true);
    EXPECT_EQ (graph->getNumBands(), 3);
    EXPECT_EQ (graph->getNumFilters(), 3);
    EXPECT_TRUE (graph->getBand (2).enabled);

    // Other data drops the bands.
    graph->setComplexDataUIBase (nullptr);
    EXPECT_EQ (graph->getNumBands(), 0);
    EXPECT_EQ (graph->getFilterData(), nullptr);
}

TEST (FilterGraph, BandsOfAFilterObjectUseTheObjectsRate)
{
    // The sources design their curves at the object's rate (48 kHz here):
    // evaluated at the band's default 44.1 kHz, the 1 kHz low-pass would
    // read its -3 dB point near 919 Hz instead.
    FilterDataObject::Ptr data = new FilterDataObject();
    FixedSource source { lowPass (48000.0) };
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&source, data.get()));
    data->setSampleRate (48000.0);

    FilterGraph graph (0);
    graph.setSize (500, 300);
    const auto column = std::round (graph.xFromFrequency (1000.0));

    auto gainAt1k = [&]
    {
        const auto t = graph.getTooltipForX (column);
        return t.fromFirstOccurrenceOf (", ", false, false).upToFirstOccurrenceOf ("dB", false, false).getDoubleValue();
    };

    // Bound to the object (its curves come with its next event), then after
    // the event.
    graph.setComplexDataUIBase (data.get());
    ASSERT_EQ (graph.getNumBands(), 1);
    EXPECT_EQ (graph.getBand (0).sampleRate, 48000.0);

    data->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);
    EXPECT_EQ (graph.getBand (0).sampleRate, 48000.0);
    EXPECT_EQ (graph.getSampleRate(), 48000.0);
    EXPECT_NEAR (gainAt1k(), -3.0, 0.1);

    // An object whose rate is not known yet (-1) leaves the bands at theirs.
    FilterDataObject::Ptr unknown = new FilterDataObject();
    FixedSource other { lowPass() };
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&other, unknown.get()));
    graph.setComplexDataUIBase (unknown.get());
    unknown->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);
    EXPECT_EQ (graph.getBand (0).sampleRate, 44100.0);
    EXPECT_NEAR (gainAt1k(), -3.0, 0.1);

    graph.setComplexDataUIBase (nullptr);
    FilterDataObject::removeBroadcaster (&source, data.get());
    FilterDataObject::removeBroadcaster (&other, unknown.get());
}

TEST (FilterGraph, GainRangeAndLineCountStayUsable)
{
    struct Case
    {
        float maxGain;
        float range;
        int lines;
    };

    for (const auto& c : { Case { 24.0f, 18.0f, 7 }, Case { 12.0f, 6.0f, 3 }, Case { 6.0f, 1.0f, 1 }, Case { -5.0f, 1.0f, 1 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 1.0f, 1 } })
    {
        FilterGraph graph (1);
        graph.addFilter (0);
        graph.setCoefficients (0, 44100.0, lowPass());
        graph.setGainRange (c.maxGain);
        EXPECT_EQ (graph.getGainRange(), c.range) << c.maxGain;
        EXPECT_EQ (graph.getNumHorizontalLines(), c.lines) << c.maxGain;

        const auto p = graph.createFilterPath();
        EXPECT_FALSE (p.isEmpty()) << c.maxGain;
        EXPECT_TRUE (allPointsFinite (p)) << c.maxGain;
        EXPECT_TRUE (allPointsFinite (graph.createGridPath())) << c.maxGain;
    }

    FilterGraph graph (0);
    graph.setNumHorizontalLines (-1);
    EXPECT_EQ (graph.getNumHorizontalLines(), 1);
    EXPECT_TRUE (allPointsFinite (graph.createGridPath()));
}

TEST (FilterGraph, GridLinesSitAtTheDecadeSteps)
{
    FilterGraph graph (0);
    const auto f = graph.getGridFrequencies();

    std::vector<double> expected;

    for (double decade : { 10.0, 100.0, 1000.0 })
        for (int k = decade == 10.0 ? 3 : 1; k <= 9; ++k)
            expected.push_back (k * decade);

    expected.push_back (10000.0);
    ASSERT_EQ (f.size(), expected.size());

    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR (f[i], expected[i], 1.0e-9 * expected[i]) << i;

    // The vertical lines stand at those frequencies, from 2.5 to H - 2.5.
    const auto bounds = graph.createGridPath().getBounds();
    EXPECT_EQ (bounds.getY(), 2.5f);
    EXPECT_EQ (bounds.getBottom(), 297.5f);

    // The axes: 20 Hz at 2.5, 20 kHz at width - 2.5, and back.
    EXPECT_FLOAT_EQ (graph.xFromFrequency (20.0), 2.5f);
    EXPECT_FLOAT_EQ (graph.xFromFrequency (20000.0), 497.5f);
    EXPECT_NEAR (graph.frequencyFromX (graph.xFromFrequency (1000.0)), 1000.0, 1.0e-3);
    EXPECT_EQ (FilterGraph::yFromGain (18.0, 18.0, 300.0f), 0.0f);
    EXPECT_EQ (FilterGraph::yFromGain (-40.0, 18.0, 300.0f), 300.0f);
    EXPECT_EQ (FilterGraph::gainFromY (150.0f, 18.0, 300.0f), 0.0);
    EXPECT_EQ (FilterGraph::gainFromY (10.0f, 18.0, 0.0f), 0.0);
}

TEST (FilterGraph, TooltipReadsTheLowPassAtItsCutoff)
{
    FilterGraph graph (1);
    graph.addFilter (0);
    graph.setCoefficients (0, 44100.0, lowPass());

    const auto column = (float) juce::roundToInt (graph.xFromFrequency (1000.0));
    const auto text = graph.getTooltipForX (column);

    // "<f>Hz, <g>dB"
    ASSERT_TRUE (text.endsWith ("dB")) << text;
    const auto frequency = text.upToFirstOccurrenceOf ("Hz", false, false).getDoubleValue();
    const auto gain = text.fromFirstOccurrenceOf ("Hz, ", false, false).upToFirstOccurrenceOf ("dB", false, false).getDoubleValue();
    EXPECT_NEAR (frequency, 1000.0, 10.0) << text;
    EXPECT_NEAR (gain, -3.0, 0.1) << text;
    EXPECT_EQ (text.fromFirstOccurrenceOf ("Hz", false, false).substring (0, 2), ", ");

    // Exactly at 1000 Hz the text reads as the panels show it.
    FilterGraph::FilterInfo band;
    band.coefficients = lowPass();
    EXPECT_EQ (juce::String (20.0 * std::log10 (band.getContribution (1000.0)), 1), "-3.0");

    // The path agrees with the tooltip at that column.
    const auto H = (float) graph.getHeight();
    const auto pixelsPerDb = (H / 2.0f - (H - 5.0f) / 8.0f - 2.5f) / 18.0f;
    EXPECT_NEAR (pathGainAt (graph, graph.createFilterPath(), (int) column, pixelsPerDb), gain, 0.1);

    // The mouse sets it.
    graph.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { column, 10.0f }, {},
                                       juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &graph, &graph,
                                       juce::Time::getCurrentTime(), { column, 10.0f }, juce::Time::getCurrentTime(), 0, false));
    EXPECT_EQ (graph.getTooltip(), text);
}

TEST (FilterGraph, SetCoefficientsIgnoresUnchangedValuesAndBadRates)
{
    FilterGraph graph (1);
    graph.addFilter (0);
    graph.setCoefficients (0, 48000.0, lowPass (48000.0));
    EXPECT_EQ (graph.getBand (0).sampleRate, 48000.0);

    const auto repaints = graph.getNumRepaintRequests();
    graph.setCoefficients (0, 48000.0, lowPass (48000.0));
    graph.setCoefficients (3, 48000.0, highPass());
    EXPECT_EQ (graph.getNumRepaintRequests(), repaints);

    // A rate of 0 is not stored; the band keeps its rate.
    graph.setCoefficients (0, 0.0, highPass (48000.0));
    EXPECT_EQ (graph.getNumRepaintRequests(), repaints + 1);
    EXPECT_EQ (graph.getBand (0).sampleRate, 48000.0);
    EXPECT_EQ (graph.getSampleRate(), 48000.0);
    EXPECT_TRUE (allPointsFinite (graph.createFilterPath()));
    EXPECT_FALSE (graph.getTooltipForX (100.0f).containsIgnoreCase ("nan"));
}

TEST (FilterGraph, NarrowGraphsDrawNoCurveAndNoTooltip)
{
    for (int width : { 0, 1, 5 })
    {
        FilterGraph graph (1);
        graph.addFilter (0);
        graph.setCoefficients (0, 44100.0, lowPass());
        graph.setSize (width, 100);

        RecordingFilterLaf laf;
        paintWith (graph, laf);
        EXPECT_EQ (laf.calls.joinIntoString (","), "background,grid,path") << width;
        EXPECT_TRUE (laf.path.isEmpty()) << width;
        EXPECT_TRUE (allPointsFinite (laf.grid)) << width;
        EXPECT_EQ (graph.getTooltipForX (2.0f), "") << width;
    }

    // Six pixels are enough for a curve of numbers.
    FilterGraph graph (1);
    graph.addFilter (0);
    graph.setCoefficients (0, 44100.0, lowPass());
    graph.setSize (6, 4);
    const auto p = graph.createFilterPath();
    EXPECT_FALSE (p.isEmpty());
    EXPECT_TRUE (allPointsFinite (p));
}

TEST (FilterGraph, HiddenCurveAndFlatDesign)
{
    FilterGraph graph (1);
    graph.addFilter (0);
    graph.setCoefficients (0, 44100.0, lowPass());

    const auto repaints = graph.getNumRepaintRequests();
    graph.setCurveHidden (false);
    EXPECT_EQ (graph.getNumRepaintRequests(), repaints);
    graph.setCurveHidden (true);
    EXPECT_TRUE (graph.createFilterPath().isEmpty());

    graph.setCurveHidden (false);
    graph.setShowLines (false);

    RecordingFilterLaf laf;
    paintWith (graph, laf);
    EXPECT_EQ (laf.calls.joinIntoString (","), "background,path");
}

TEST (FilterGraph, RendersTheLowPass)
{
    for (bool flat : { false, true })
    {
        FilterGraph graph (1);
        graph.addFilter (0);
        graph.setCoefficients (0, 44100.0, lowPass());
        graph.setUseFlatDesign (flat);
        EXPECT_EQ (matchesReference (graph, flat ? "filter-graph-lowpass-flat" : "filter-graph-lowpass"), "");
    }
}

} // namespace
} // namespace vantor::test
