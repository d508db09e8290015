#pragma once

// FilterGraph: the combined magnitude response of a set of filter bands on a
// logarithmic frequency axis (20 Hz ... 20 kHz) and a symmetric decibel axis
// (+-gainRange), over a grid. It is the editor of a FilterDataObject (the
// bands then follow the object's sources: a display-index event copies
// every source's coefficients, disables the all-zero ones and rebuilds the
// bands when the count changed) and the display of panels that set their
// bands one by one (addEqBand / addFilter, then setCoefficients).
//
// The curve multiplies the magnitudes of the enabled bands among the first
// numFilters per pixel column; the tooltip under the mouse multiplies all
// bands, enabled or not ("1000.0Hz, -3.0dB"). A band's magnitude is its
// custom response function, else the biquad formula at f / its rate, raised
// to its stage count, times its gain.
//
// Limits that keep every drawn point a number: the gain range is at least
// 1 dB and the horizontal line count at least 1; a graph 5 pixels wide or
// less draws its background and grid only and shows no tooltip; a rate that
// is not a positive finite number is not stored (the band keeps its rate);
// a column whose product is not a number is drawn at 0 dB.
//
// Drawing goes through FilterGraph::LookAndFeelMethods of the look-and-feel
// the component uses now (a script look-and-feel: "drawFilterBackground",
// "drawFilterPath", "drawFilterGridLines"), else through its own
// DefaultLookAndFeel. Colour ids 1024 background, 1025 path outline, 1026
// path fill, 1027 and 1028 (the scripted looks read them as 0x400 ... 0x404).
//
// Threads: the message thread. The data object's events reach the graph
// through its updater on the message thread.

#include "ui/data/FilterDataObject.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantor
{

class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient,
                    public ComplexDataUIUpdaterBase::EventListener,
                    public ComplexDataUIBase::EditorBase
{
public:
    using CoefficientData = FilterDataObject::CoefficientData;

    // The "FilterDisplay" panel (ui/floating/module/FilterDisplayPanel.h).
    class Panel;

    enum ColourIds
    {
        bgColour = 1024,
        lineColour,
        fillColour,
        gridColour,
        textColour
    };

    // One band of the curve.
    struct FilterInfo
    {
        bool enabled = true;
        double gain = 1.0;
        double sampleRate = 44100.0;
        CoefficientData coefficients;

        // The band's contribution at f Hz: magnitude times gain.
        double getContribution (double frequency) const;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawFilterBackground (juce::Graphics& g, FilterGraph& graph);
        virtual void drawFilterPath (juce::Graphics& g, FilterGraph& graph, const juce::Path& path);
        virtual void drawFilterGridLines (juce::Graphics& g, FilterGraph& graph, const juce::Path& grid);
    };

    class DefaultLookAndFeel : public PopupLookAndFeel,
                               public LookAndFeelMethods
    {
    };

    // 500 x 300, opaque, no bands yet (numFilters is the count given).
    explicit FilterGraph (int numFilters = 0);
    ~FilterGraph() override;

    //==========================================================================
    // Leaves the old object, drops every band, then keeps the new object
    // when it is a filter object: one band per source with its coefficients.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    FilterDataObject* getFilterData() const noexcept { return filterData.get(); }

    // Display-index events copy the object's sources (see above).
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    // Ignored for an index beyond the bands or five unchanged coefficients.
    void setCoefficients (int bandIndex, double sampleRate, const CoefficientData& data);

    // Appends a flat band (the type does not change the drawing).
    void addEqBand (int bandType);
    void addFilter (int bandType);

    // Drops every band (the panels rebuild theirs one by one) and repaints.
    void removeAllBands();

    // The module's bypass state as the panels copy it (a change repaints).
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    // Whether the band takes part in the curve; ignored outside the bands.
    void setBandEnabled (int bandIndex, bool shouldBeEnabled);

    //==========================================================================
    // gainRange = v - 6 and round ((v - 6) / 3) + 1 lines, at least 1 dB and
    // one line.
    void setGainRange (float maxGainDb);
    void setNumHorizontalLines (int numLines);

    // Draws the curve on the scale of yFromGain with this range (the range
    // at the top edge, its negative at the bottom), so that an editor which
    // places handles with yFromGain sees the curve pass through them; grid
    // and labels keep the gain range above. 0 (the default) draws the curve
    // on the grid's scale; a value that is no positive finite number is 0.
    void setCurveScale (double fullScaleDb);
    double getCurveScale() const noexcept { return curveScale; }
    void setCurveHidden (bool shouldBeHidden);
    void setShowLines (bool shouldShowLines);
    void setUseFlatDesign (bool shouldUseFlatDesign);

    float getGainRange() const noexcept { return gainRange; }
    int getNumHorizontalLines() const noexcept { return numHorizontalLines; }
    bool isShowingLines() const noexcept { return showLines; }
    bool isUsingFlatDesign() const noexcept { return useFlatDesign; }
    bool isCurveHidden() const noexcept { return curveHidden; }
    int getNumFilters() const noexcept { return numFilters; }
    int getNumBands() const noexcept { return (int) bands.size(); }
    const FilterInfo& getBand (int index) const { return bands[(size_t) index]; }
    double getSampleRate() const noexcept { return sampleRate; }

    //==========================================================================
    // The axes (see the header comment).
    float xFromFrequency (double frequency) const;
    double frequencyFromX (float x) const;
    static float yFromGain (double gainDb, double range, float height);
    static double gainFromY (float y, double range, float height);

    // Whether the graph is wide enough for a curve and a tooltip.
    bool canShowCurve() const noexcept { return getWidth() > 5; }

    // The paths as the next paint draws them.
    juce::Path createFilterPath() const;
    juce::Path createGridPath() const;

    // The frequencies of the vertical grid lines.
    std::vector<double> getGridFrequencies() const;

    // The tooltip at an x position ("" when the graph shows none).
    juce::String getTooltipForX (float x) const;

    // How many repaints the graph asked for (tests).
    int getNumRepaintRequests() const noexcept { return numRepaintRequests; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;

private:
    LookAndFeelMethods& getDrawingMethods();
    void requestRepaint();
    void clearBands();
    void appendBand();

    float gainRange = 18.0f;
    double curveScale = 0.0;
    int numHorizontalLines = 7;
    const float lowFrequency = 20.0f;
    const float highFrequency = 20000.0f;
    double sampleRate = 44100.0;
    bool showLines = true;
    bool useFlatDesign = false;
    bool curveHidden = false;
    bool bypassed = false;
    int numFilters = 0;
    int numRepaintRequests = 0;

    std::vector<FilterInfo> bands;
    FilterDataObject::Ptr filterData;

    JUCE_DECLARE_NON_COPYABLE (FilterGraph)
};

} // namespace vantor
