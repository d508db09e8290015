#pragma once

// MatrixPeakMeter ("MatrixPeakMeter"): the module-bound panel that shows the
// peak values of a routing matrix's channels as bars or LED columns with an
// optional peak hold. Its module list holds every module of the tree with a
// routing matrix; the content, MatrixPeakMeter::InternalComp, polls the
// matrix's smoothed peaks on the pooled UI timer and draws them through
// LookAndFeelMethods (the look-and-feel of the component or its nearest
// parent that implements it, else the built-in default).
//
// The drawing (LookAndFeelMethods::drawMatrixPeakMeter, the default in
// MatrixPeakMeterDrawing.cpp): the whole component in the
// background colour; inside it, shrunk by the padding, one track per channel
// (stacked top to bottom for horizontal meters, side by side for vertical
// ones, with the padding between them). Continuous meters (segment size below
// 1) fill the track in the track colour and the value part (from the left, or
// from the bottom when vertical) in the value colour, plus a 2-pixel marker in
// the peak colour that ends at the maximum peak when one is given and above 0.
// Segmented meters draw round(length / (segment size + padding)) whole
// segments, the first round(segments x peak) in the value colour, the others
// in the track colour, and segment number round(segments x maximum peak)
// (counted from 1) in the peak colour. Colours come from the component; an id
// the component does not set comes from its look-and-feel, else a built-in
// default.
//
// Layout properties (all eight always written): "SegmentLedSize",
// "UpDecayTime", "DownDecayTime" (ms; 0 means no smoothing),
// "UseSourceChannels", "SkewFactor", "PaddingSize", "ShowMaxPeak" (written as
// a number), "ChannelIndexes" (a value that is no array leaves the list).
// Every number read from a layout is checked: not finite gives the default;
// the times, padding and segment size are kept within 0 ... 10000, the skew
// within 0.01 ... 100, and at most 16 channel indexes are kept.
//
// Channels: the listed channels in list order (an index outside the matrix
// shows its nearest channel; a list as long as the matrix's channels or
// longer shows the first ones); an empty list shows every channel and
// registers channels 0 ... 15 with the matrix's display counters (the matrix
// measures only displayed channels and ignores the ones it lacks); a list
// registers the channels it shows (an index outside the matrix: its nearest
// channel, followed as the matrix's count changes). The component
// unregisters its channels when it goes while the matrix lives.
// A new maximum is held for 40 ticks, then drops to 0; changes below 0.001
// do not repaint.
//
// Threads: the message thread. The matrix's peaks are computed on the audio
// thread without locks or heap calls; the meter only reads them.

#include "core/tree/routing/RoutingMatrix.h"
#include "frontend/controller/ControlledObject.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <array>

namespace vantor
{

class MatrixPeakMeter : public PanelWithProcessorConnection
{
public:
    enum ColourIds
    {
        bgColour = 0,
        trackColour,
        peakColour,
        maxPeakColour,
        numColourIds
    };

    enum SpecialPanelIds
    {
        SegmentLedSize = PanelWithProcessorConnection::numSpecialPanelIds,
        UseSourceChannels,
        ChannelIndexes,
        UpDecayTime,
        DownDecayTime,
        SkewFactor,
        PaddingSize,
        ShowMaxPeak,
        numSpecialPanelIds
    };

    static constexpr int maxChannels = 16;
    static constexpr int holdTicks = 40;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        // peakValues and (when not null) maxPeakValues hold numChannels
        // values 0 ... 1.
        virtual void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeakValues,
                                          int numChannels, bool isVertical, float segmentSize, float padding,
                                          juce::Component* c);
    };

    // The colour the drawing uses for the id (see the header comment).
    static juce::Colour getMeterColour (juce::Component& c, int colourId);

    class InternalComp : public juce::Component,
                         public ControlledObject,
                         public PooledUIUpdater::SimpleTimer
    {
    public:
        InternalComp (MainController* mc, RoutableProcessor::MatrixData* matrix);
        ~InternalComp() override;

        // Registers the channels the new list shows with the matrix's display
        // counters, the ones no longer shown unregistered (an empty list:
        // channels 0 ... 15; a listed index outside the matrix: the channel
        // it shows, followed on each tick as the matrix's count changes).
        void setChannelIndexes (const juce::Array<int>& newIndexes);

        void timerCallback() override;
        void paint (juce::Graphics& g) override;

        bool useSourceChannels = true;
        float skewFactor = 1.0f;
        float segmentSize = 0.0f;
        float paddingSize = 1.0f;
        bool showMaxPeak = false;

        int getNumChannels() const noexcept { return numChannels; }
        float getValue (int i) const { return values[(size_t) i]; }
        float getMaxPeak (int i) const { return maxPeaks[(size_t) i]; }
        const juce::Array<int>& getChannelIndexes() const noexcept { return channelIndexes; }

        // How many repaints the ticks asked for (tests).
        int getNumRepaintRequests() const noexcept { return numRepaintRequests; }

    private:
        int getAvailableChannels (const RoutableProcessor::MatrixData& m) const;
        int getShownChannel (int meterIndex, int available) const;
        void updateRegistration (RoutableProcessor::MatrixData& m);

        LookAndFeelMethods defaultMethods;
        juce::WeakReference<RoutableProcessor::MatrixData> matrix;
        int numChannels = 0;
        juce::Array<int> channelIndexes;
        juce::Array<int> registeredChannels;
        std::array<float, maxChannels> values {};
        std::array<float, maxChannels> maxPeaks {};
        std::array<int, maxChannels> holdCounters {};
        int numRepaintRequests = 0;

        JUCE_DECLARE_NON_COPYABLE (InternalComp)
    };

    explicit MatrixPeakMeter (FloatingTile* parent);
    ~MatrixPeakMeter() override;

    static juce::Identifier getPanelId() { return "MatrixPeakMeter"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;

    // The smoothing factor of a decay time (ms) at r blocks per second: 1
    // for r <= 0 or t = 0, else exp((1000 / t) x -2 pi / r) in single
    // precision, 0 when that is no normal number.
    static float getDecayFactor (float blocksPerSecond, float timeMs);

    InternalComp* getMeter() const { return dynamic_cast<InternalComp*> (getContentComponent()); }

private:
    float segmentLedSize = 0.0f;
    float upDecayTime = 1.0f;
    float downDecayTime = 1.0f;
    bool useSourceChannels = false;
    float skewFactor = 1.0f;
    float paddingSize = 1.0f;
    float showMaxPeak = 1.0f;
    juce::Array<int> channelIndexes;

    JUCE_DECLARE_NON_COPYABLE (MatrixPeakMeter)
};

} // namespace vantor
