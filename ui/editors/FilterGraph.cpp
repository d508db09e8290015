/*
 * Draws the combined magnitude curve of a set of filter bands over a grid. Bands are filled either
 * from a FilterDataObject, copied when it is attached and again on its DisplayIndex events, or one
 * at a time through setCoefficients. Nothing drawn is cached: paint builds the grid and curve
 * paths anew from the bands, so a setter only stores its state and asks for a repaint. Both paths
 * share the logarithmic frequency axis of xFromFrequency and its inverse frequencyFromX, and
 * numFilters has to follow the band list for new bands to show.
 */
#include "ui/editors/FilterGraph.h"

#include <cmath>
#include <complex>

namespace vantor
{

namespace
{

bool isPositiveRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }

// The largest power of ten not above f (f > 0), robust against the rounding
// of log10 at exact powers.
double powerOfTenBelow (double f)
{
    // log10 of 1000 may come out just below 3, which floors to 2 and gives 100; the first
    // correction then lifts it to 1000. For 350 the result stays 100, since 1000 is above it.
    auto p = std::pow (10.0, std::floor (std::log10 (f)));

    if (p * 10.0 <= f * (1.0 + 1.0e-12))
        p *= 10.0;
    else if (p > f * (1.0 + 1.0e-12))
        p /= 10.0;

    return p;
}

} // namespace

//==============================================================================
double FilterGraph::FilterInfo::getContribution (double frequency) const
{
    // The frequency as a fraction of the band's sample rate, so half the rate is 0.5. A custom
    // function gets this fraction too, not hertz.
    const auto w = frequency / sampleRate;
    double magnitude;

    if (coefficients.customFunction != nullptr)
    {
        // Without an object of its own, the custom function is handed the coefficients themselves.
        auto* object = coefficients.customObject != nullptr ? coefficients.customObject
                                                            : const_cast<CoefficientData*> (&coefficients);
        magnitude = coefficients.customFunction (object, true, w);
    }
    else
    {
        const auto& c = coefficients.coefficients;
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * w);
        const auto z2 = z1 * z1;
        // The biquad's transfer function on the unit circle, with the order b0, b1, b2, a1, a2 and
        // a0 taken as 1. At frequency 0 both powers are 1, leaving (c0 + c1 + c2) / (1 + c3 + c4).
        const auto num = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z2;
        const auto den = 1.0 + (double) c[3] * z1 + (double) c[4] * z2;
        // Equal stages in series multiply: a magnitude of 0.5 over two stages becomes 0.25.
        magnitude = std::pow (std::abs (num) / std::abs (den), (double) coefficients.numStages);
    }

    return magnitude * gain;
}

//==============================================================================
FilterGraph::LookAndFeelMethods::~LookAndFeelMethods() = default;

void FilterGraph::LookAndFeelMethods::drawFilterBackground (juce::Graphics& g, FilterGraph& graph)
{
    if (graph.isUsingFlatDesign())
    {
        g.fillAll (graph.findColour (bgColour));
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff444444), 0.0f, 0.0f, juce::Colour (0xff222222), 0.0f,
                                             (float) graph.getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x66));
    g.drawRect (graph.getLocalBounds(), 1);
}

void FilterGraph::LookAndFeelMethods::drawFilterPath (juce::Graphics& g, FilterGraph& graph, const juce::Path& path)
{
    if (graph.isUsingFlatDesign())
    {
        g.setColour (graph.findColour (fillColour));
        g.fillPath (path);
        g.setColour (graph.findColour (lineColour));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        return;
    }

    if (! path.isEmpty())
        GlobalVantorLookAndFeel::drawPathWithDefaultStyle (g, path);
}

void FilterGraph::LookAndFeelMethods::drawFilterGridLines (juce::Graphics& g, FilterGraph& graph, const juce::Path& grid)
{
    const auto w = graph.getWidth();
    const auto h = graph.getHeight();
    const juce::Colour colour (0x22ffffff);

    g.setColour (colour);
    g.setFont (juce::Font (13.0f));

    const auto text = juce::String (graph.getGainRange(), 1) + "dB";
    const auto boxWidth = juce::jmax (juce::jmin (w, 300) - 8, 0);
    const auto topHeight = juce::jmax (0, juce::jmin (h - 8, 18));
    g.drawText (text, 4, 4, boxWidth, topHeight, juce::Justification::centredLeft);

    // The lower label gets only the height the upper one leaves. At a height of 30 the upper takes
    // 18 and the lower 4, so they meet at 22 without overlapping.
    const auto bottomHeight = juce::jmax (0, juce::jmin (h - 8 - topHeight, 18));
    g.drawText ("-" + text, 4, h - 4 - bottomHeight, boxWidth, bottomHeight, juce::Justification::centredLeft);

    g.strokePath (grid, juce::PathStrokeType (0.5f));
}

//==============================================================================
FilterGraph::FilterGraph (int numFiltersToShow)
    : numFilters (juce::jmax (0, numFiltersToShow))
{
    setColour (bgColour, juce::Colour (0xff333333));
    setColour (lineColour, juce::Colour (0xffffffff));
    setColour (fillColour, juce::Colour (0x80ffffff));
    setColour (gridColour, juce::Colour (0x33ffffff));
    setColour (textColour, juce::Colour (0xffffffff));

    // An opaque component must cover its whole area, so any replacement for drawFilterBackground
    // has to fill all of it.
    setOpaque (true);
    setSize (500, 300);
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
}

FilterGraph::~FilterGraph()
{
    // The listener is removed while filterData still leads to the updater; after the reset below
    // it could not be reached.
    if (filterData != nullptr)
        filterData->getUpdater().removeEventListener (this);

    filterData = nullptr;
}

//==============================================================================
void FilterGraph::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Must come before filterData is overwritten, or the old object's events would keep arriving
    // here.
    if (filterData != nullptr)
        filterData->getUpdater().removeEventListener (this);

    clearBands();
    filterData = dynamic_cast<FilterDataObject*> (newData);

    if (filterData != nullptr)
    {
        const auto n = filterData->getNumCoefficients();

        for (int i = 0; i < n; ++i)
        {
            appendBand();
            bands.back().coefficients = filterData->getCoefficients (i);

            // Without a usable rate the new band keeps its default one.
            if (const auto rate = filterData->getSampleRate(); isPositiveRate (rate))
                bands.back().sampleRate = rate;
        }

        numFilters = n;
        filterData->getUpdater().addEventListener (this);
    }

    requestRepaint();
}

void FilterGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex || filterData == nullptr)
        return;

    const auto n = filterData->getNumCoefficients();

    // The list is rebuilt only when the count changes. Otherwise the bands are reused, and what
    // the loop below does not write, such as the gain, is kept.
    if (n != numFilters || n != getNumBands())
    {
        clearBands();

        for (int i = 0; i < n; ++i)
            appendBand();

        numFilters = n;
    }

    const auto rate = filterData->getSampleRate();

    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[(size_t) i];
        b.coefficients = filterData->getCoefficients (i);
        // Written on each event, so a state set through setBandEnabled lasts only until the next
        // one.
        b.enabled = ! b.coefficients.isEmpty();

        // The object's rate is the rate of its sources' coefficients.
        if (isPositiveRate (rate))
            b.sampleRate = rate;
    }

    if (isPositiveRate (rate))
        sampleRate = rate;

    requestRepaint();
}

void FilterGraph::setCoefficients (int bandIndex, double newSampleRate, const CoefficientData& data)
{
    if (! juce::isPositiveAndBelow (bandIndex, getNumBands()))
        return;

    auto& b = bands[(size_t) bandIndex];

    if (std::equal (std::begin (data.coefficients), std::end (data.coefficients), std::begin (b.coefficients.coefficients)))
        return;

    // An unusable rate does not stop the update: the coefficients are still stored and the band
    // keeps its previous rate.
    if (isPositiveRate (newSampleRate))
    {
        b.sampleRate = newSampleRate;
        sampleRate = newSampleRate;
    }

    b.coefficients = data;
    requestRepaint();
}

void FilterGraph::addEqBand (int)
{
    appendBand();
    // createFilterPath looks at no more than numFilters bands, so the count must grow with the
    // list.
    numFilters = getNumBands();
}

void FilterGraph::addFilter (int)
{
    appendBand();
    numFilters = getNumBands();
}

void FilterGraph::removeAllBands()
{
    clearBands();
    numFilters = 0;
    requestRepaint();
}

void FilterGraph::setBypassed (bool shouldBeBypassed)
{
    if (bypassed != shouldBeBypassed)
    {
        bypassed = shouldBeBypassed;
        requestRepaint();
    }
}

void FilterGraph::setBandEnabled (int bandIndex, bool shouldBeEnabled)
{
    if (! juce::isPositiveAndBelow (bandIndex, getNumBands()))
        return;

    auto& band = bands[(size_t) bandIndex];

    if (band.enabled != shouldBeEnabled)
    {
        band.enabled = shouldBeEnabled;
        requestRepaint();
    }
}

void FilterGraph::appendBand()
{
    bands.emplace_back();
}

void FilterGraph::clearBands()
{
    bands.clear();
}

//==============================================================================
void FilterGraph::setGainRange (float maxGainDb)
{
    // The shown range is 6 dB less than the argument: 24 gives 18 dB and 18 / 3 + 1 = 7 lines. An
    // argument that is not finite gives a range of 1.
    const auto range = std::isfinite (maxGainDb) ? maxGainDb - 6.0f : 1.0f;
    gainRange = juce::jmax (1.0f, range);
    // The limits keep the rounding within int for huge arguments.
    numHorizontalLines = juce::jmax (1, juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, range) / 3.0f) + 1);
    requestRepaint();
}

void FilterGraph::setCurveScale (double fullScaleDb)
{
    // Zero switches the fixed scale off, and the curve then follows gainRange and the grid lines.
    const auto scale = std::isfinite (fullScaleDb) && fullScaleDb > 0.0 ? fullScaleDb : 0.0;

    if (scale != curveScale)
    {
        curveScale = scale;
        requestRepaint();
    }
}

void FilterGraph::setNumHorizontalLines (int numLines)
{
    // Replaces the count derived by setGainRange until that is called again. It also rescales the
    // curve, because pixelsPerDb depends on the number of lines.
    numHorizontalLines = juce::jmax (1, numLines);
    requestRepaint();
}

void FilterGraph::setCurveHidden (bool shouldBeHidden)
{
    if (curveHidden != shouldBeHidden)
    {
        curveHidden = shouldBeHidden;
        requestRepaint();
    }
}

void FilterGraph::setShowLines (bool shouldShowLines)
{
    showLines = shouldShowLines;
    requestRepaint();
}

void FilterGraph::setUseFlatDesign (bool shouldUseFlatDesign)
{
    useFlatDesign = shouldUseFlatDesign;
    requestRepaint();
}

void FilterGraph::requestRepaint()
{
    ++numRepaintRequests;
    repaint();
}

//==============================================================================
float FilterGraph::xFromFrequency (double frequency) const
{
    // A margin of 2.5 pixels stays free at each side: at a width of 500 the span is 495, with
    // lowFrequency at 2.5 and highFrequency at 497.5.
    const auto span = (float) getWidth() - 5.0f;
    return (float) (std::log (frequency / lowFrequency) / std::log ((double) highFrequency / lowFrequency)) * span + 2.5f;
}

double FilterGraph::frequencyFromX (float x) const
{
    const auto span = (double) getWidth() - 5.0;
    return lowFrequency * std::pow ((double) highFrequency / lowFrequency, ((double) x - 2.5) / span);
}

float FilterGraph::yFromGain (double gainDb, double range, float height)
{
    // 0 dB lies in the middle, +range at the top and -range at the bottom. With a range of 24, +12
    // dB gives 0.5 - 12 / 48, a quarter of the height.
    return height * (float) juce::jlimit (0.0, 1.0, 0.5 - gainDb / (2.0 * range));
}

double FilterGraph::gainFromY (float y, double range, float height)
{
    // Avoids the division by zero of a component without height.
    if (height == 0.0f)
        return 0.0;

    return range * (1.0 - 2.0 * juce::jlimit (0.0, 1.0, (double) (y / height)));
}

juce::Path FilterGraph::createFilterPath() const
{
    juce::Path p;

    if (numFilters == 0 || curveHidden || ! canShowCurve())
        return p;

    std::vector<const FilterInfo*> taken;

    // The constructor can set numFilters before any band exists, so the shorter of the two counts
    // is the limit.
    for (int i = 0; i < juce::jmin (numFilters, getNumBands()); ++i)
        if (bands[(size_t) i].enabled)
            taken.push_back (&bands[(size_t) i]);

    // The emptiness test has to come first, since front() needs an element.
    if (taken.empty() || taken.front()->getContribution (lowFrequency) == 0.0)
        return p;

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto mid = H / 2.0f;
    // Places +gainRange exactly on the topmost grid line. With a height of 305, 7 lines and 18 dB,
    // that line is at 40 and the middle at 152.5, so 112.5 / 18 = 6.25 pixels per dB.
    const auto pixelsPerDb = (mid - (H - 5.0f) / (float) (numHorizontalLines + 1) - 2.5f) / gainRange;

    // These two lone points draw nothing but stretch the path's bounds beyond the component, so
    // the bounds stay the same whatever the curve does.
    p.startNewSubPath (-3.0f, -3.0f);
    p.startNewSubPath (W + 6.0f, H + 6.0f);
    // The curve starts and ends on the 0 dB line outside the visible area, so a fill covers what
    // lies between the curve and that line.
    p.startNewSubPath (-3.0f, mid);

    for (int x = 0; (float) x < W; ++x)
    {
        const auto f = frequencyFromX ((float) x);
        // Magnitudes are linear and multiply, so bands add up in dB: 2.0 and 0.5 give 1.0, which
        // is 0 dB.
        double product = 1.0;

        for (const auto* b : taken)
            product *= b->getContribution (f);

        auto db = 20.0 * std::log10 (product);

        // NaN would pass through the limits below unchanged, so it is replaced first; the minus
        // infinity of a zero product is left to them.
        if (std::isnan (db))
            db = 0.0;

        const auto y = curveScale > 0.0 ? (double) yFromGain (db, curveScale, H)
                                        : juce::jlimit (0.0, (double) H, (double) mid - db * (double) pixelsPerDb);
        p.lineTo ((float) x, (float) y);
    }

    p.lineTo (W + 3.0f, mid);
    return p;
}

std::vector<double> FilterGraph::getGridFrequencies() const
{
    std::vector<double> frequencies;
    const auto step = powerOfTenBelow (lowFrequency);
    // The first line lies strictly above lowFrequency: for 20 the step is 10 and the result (2 +
    // 1) x 10 = 30.
    auto f = (std::floor (lowFrequency / step) + 1.0) * step;

    while (f < highFrequency)
    {
        frequencies.push_back (f);
        // The step grows with each decade: 90 is followed by 100, then 200. Exact powers must be
        // recognised here, or the line after 100 would be 110.
        f += powerOfTenBelow (f);
    }

    return frequencies;
}

juce::Path FilterGraph::createGridPath() const
{
    juce::Path grid;
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    for (int i = 1; i <= numHorizontalLines; ++i)
    {
        // The same spacing as in createFilterPath; change both together, or the curve no longer
        // fits the lines.
        const auto y = (float) i * (H - 5.0f) / (float) (numHorizontalLines + 1) + 2.5f;
        grid.startNewSubPath (0.0f, y);
        grid.lineTo (W, y);
    }

    if (canShowCurve())
    {
        for (auto f : getGridFrequencies())
        {
            const auto x = xFromFrequency (f);
            grid.startNewSubPath (x, 2.5f);
            grid.lineTo (x, H - 2.5f);
        }
    }

    return grid;
}

juce::String FilterGraph::getTooltipForX (float x) const
{
    if (bands.empty() || ! canShowCurve())
        return {};

    const auto f = frequencyFromX (x);
    double product = 1.0;

    for (const auto& b : bands)
        product *= b.getContribution (f);

    return juce::String (f, 1) + "Hz, " + juce::String (20.0 * std::log10 (product), 1) + "dB";
}

//==============================================================================
FilterGraph::LookAndFeelMethods& FilterGraph::getDrawingMethods()
{
    // The look-and-feel the component uses now (a special one swapped since,
    // or deleted, is not asked).
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    // One shared fallback that outlives each call, so returning a reference to it is valid.
    static LookAndFeelMethods plain;
    return plain;
}

void FilterGraph::paint (juce::Graphics& g)
{
    auto& laf = getDrawingMethods();
    // The background fills everything, so it goes first, then the grid, then the curve on top.
    laf.drawFilterBackground (g, *this);

    if (showLines)
        laf.drawFilterGridLines (g, *this, createGridPath());

    laf.drawFilterPath (g, *this, createFilterPath());
}

void FilterGraph::mouseMove (const juce::MouseEvent& e)
{
    // The text depends on the pointer's position, so it is made again on each move.
    setTooltip (getTooltipForX ((float) e.getPosition().getX()));
}

} // namespace vantor
