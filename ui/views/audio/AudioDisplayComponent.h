#pragma once

// AudioDisplayComponent: the base of the engine's waveform views. It owns a
// VantorAudioThumbnail that fills it and a list of sample areas drawn over
// the thumbnail. A sample area marks a range of samples with a coloured
// overlay whose left and right edges the user drags to change the range.
// The base turns pixels into samples and back through the thumbnail's
// length and the subclass's sample rate, keeps the areas' bounds in step
// with their ranges, tells its listeners (last added first) when the user
// changed a range, and draws a per-sample grid when zoomed in (more than
// nine pixels a sample) and a playback ruler.
//
// Conversions: with fewer than two samples every sample lies at x 0; a
// display narrower than one pixel maps every x to sample 0 and draws no
// grid, so no coordinate is ever infinite.
//
// An area's range changes only through setSampleRange (from the model) or
// a completed drag (mouseUp); during a drag only its bounds change. An
// area is kept at least 16 px wide, inside the display and, with allowed
// pixel ranges, with its edges inside them. Releasing an edge without a
// change of width tells nobody.
//
// Threads: the message thread, except setPlaybackPosition (any thread but
// the audio thread): the position is an atomic, and a call from another
// thread posts one repaint (coalesced while one is pending) that is dropped
// when the display is gone.

#include "ui/views/audio/VantorAudioThumbnail.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vantor
{

class AudioDisplayComponent : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    // The thumbnail's look with the engine's defaults.
    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public VantorAudioThumbnail::LookAndFeelMethods
    {
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // The user changed the range of the area at that index (-1 when the
        // pressed area is not one of the display's).
        virtual void rangeChanged (AudioDisplayComponent* display, int areaIndex) = 0;
    };

    // The smallest width of an area in pixels.
    static constexpr int minimumAreaWidth = 16;

    // The width of an edge handle in pixels.
    static constexpr int edgeWidth = 8;

    class SampleArea : public juce::Component
    {
    public:
        // A drag handle at one side of its area.
        class AreaEdge : public juce::ResizableEdgeComponent,
                         public juce::SettableTooltipClient
        {
        public:
            AreaEdge (SampleArea& area, Edge edge);

            Edge getEdgeKind() const noexcept { return edgeKind; }

            // A look-and-feel that draws edges with the edge at hand
            // (EdgeDrawing) draws it; otherwise the stock hook does.
            void paint (juce::Graphics& g) override;

        private:
            const Edge edgeKind;
        };

        // The hook of look-and-feels that draw a range edge knowing which
        // edge it is; false leaves it to the stock hook.
        class EdgeDrawing
        {
        public:
            virtual ~EdgeDrawing() = default;
            virtual bool drawRangeEdge (juce::Graphics& g, AreaEdge& edge, bool isMouseOver, bool isMouseDragging) = 0;
        };

        // Draws both edges of its area: while dragged a white veil with a
        // bar at the side that was grabbed, else the area colour while the
        // mouse is over it.
        class EdgeLookAndFeel : public juce::LookAndFeel_V3
        {
        public:
            explicit EdgeLookAndFeel (SampleArea& area) : parentArea (area) {}

            void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                                  bool isMouseDragging) override;

        private:
            SampleArea& parentArea;
        };

        // Area types select the colour: 0 white, 1 green, 2 blue, 3 yellow
        // (drawn as a fade curve); any other is transparent.
        SampleArea (int areaType, AudioDisplayComponent& parentDisplay);
        ~SampleArea() override;

        static juce::Colour getColourForType (int areaType) noexcept;
        juce::Colour getAreaColour() const noexcept { return getColourForType (areaType); }
        int getAreaType() const noexcept { return areaType; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        // Limited to [0.125, 16]; repaints.
        void setGamma (float newGamma);
        float getGamma() const noexcept { return gamma; }

        void setReversed (bool shouldBeReversed);
        bool isReversed() const noexcept { return reversed; }

        // The edges take mouse clicks exactly while enabled and resizable.
        void setAreaEnabled (bool shouldBeEnabled);
        bool isAreaEnabled() const noexcept { return areaEnabled; }

        // An area whose edges have nowhere to go is not resizable (true at
        // construction).
        void setResizable (bool shouldBeResizable);
        bool isResizable() const noexcept { return resizable; }

        void setSampleRange (juce::Range<int> newRange);
        juce::Range<int> getSampleRange() const noexcept { return sampleRange; }

        // Both empty: the edges are not constrained. Otherwise the sample
        // ranges become the allowed pixel ranges of the left and right edge.
        void setAllowedPixelRanges (juce::Range<int> leftSamples, juce::Range<int> rightSamples);
        bool isUsingConstrainer() const noexcept { return useConstrainer; }
        juce::Range<int> getLeftEdgeRange() const noexcept { return leftEdgeRange; }
        juce::Range<int> getRightEdgeRange() const noexcept { return rightEdgeRange; }

        // x in the area's parent's coordinates to a sample (truncated), and
        // a sample to x (rounded, halves to even).
        int xToSample (int x) const;
        int sampleToX (int sample) const;

        bool wasLeftEdgeClicked() const noexcept { return leftEdgeClicked; }

        AreaEdge& getLeftEdge() noexcept { return *leftEdge; }
        AreaEdge& getRightEdge() noexcept { return *rightEdge; }

    private:
        void checkBounds();

        bool leftEdgeClicked = false;
        std::unique_ptr<AreaEdge> leftEdge, rightEdge;
        float gamma = 1.0f;
        bool reversed = false;
        bool useConstrainer = false;
        bool areaEnabled = false;
        bool resizable = true;
        int widthAtMouseDown = 0;
        std::unique_ptr<EdgeLookAndFeel> edgeLaf;
        AudioDisplayComponent& parentWaveform;
        const int areaType;
        juce::Range<int> sampleRange;
        juce::Range<int> leftEdgeRange, rightEdgeRange;

        JUCE_DECLARE_NON_COPYABLE (SampleArea)
    };

    AudioDisplayComponent();
    ~AudioDisplayComponent() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The subclass copies its model's ranges into the areas (all but the
    // one to skip).
    virtual void updateRanges (SampleArea* areaToSkip) = 0;
    virtual double getSampleRate() const = 0;
    // The gain the waveform is drawn with beside the thumbnail's own scaling.
    virtual float getNormalisationGain() const { return 1.0f; }

    // Null for an index outside the list.
    SampleArea* getSampleArea (int index) const;
    int getNumSampleAreas() const noexcept { return areas.size(); }

    // The whole samples in sample rate x thumbnail length in seconds (a
    // millionth of a sample of rounding taken up), 0 for what is no finite
    // number or below 0.
    int getTotalSampleAmount() const;

    VantorAudioThumbnail* getThumbnail() const noexcept { return thumbnail.get(); }

    void setCurrentArea (SampleArea* area) noexcept { currentArea = area; }
    SampleArea* getCurrentArea() const noexcept { return currentArea; }

    // Added once (null ignored); removed.
    void addAreaListener (Listener* l);
    void removeAreaListener (Listener* l);

    // rangeChanged (this, index of the current area) to every listener from
    // the last to the first, then a repaint.
    void sendAreaChangedMessage();

    // Places every area but the one to skip by its range, sets the tooltips
    // of its edges and, for the main area, the thumbnail's dimmed sides.
    void refreshSampleAreaBounds (SampleArea* areaToSkip = nullptr);

    // The position inside the main area, 0 ... 1 (0: no ruler). Any thread
    // but the audio thread.
    void setPlaybackPosition (double normalisedPosition);
    double getPlaybackPosition() const noexcept { return playbackPosition.load(); }

    void setHoverSuspended (bool shouldBeSuspended) noexcept { hoverFlag = shouldBeSuspended; }
    bool isHoverSuspended() const noexcept { return hoverFlag; }
    float getHoverSample() const noexcept { return hoverSample; }

    // The look-and-feel whose thumbnail hooks draw ranges and the ruler: the
    // thumbnail's when it has them, else the default.
    VantorAudioThumbnail::LookAndFeelMethods& getThumbnailMethods();

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

protected:
    // Adds an area as a visible child above the thumbnail (owned).
    SampleArea* addSampleArea (int areaType);

    DefaultLookAndFeel defaultLaf;

private:
    juce::OwnedArray<SampleArea> areas;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<VantorAudioThumbnail> thumbnail;
    bool hoverFlag = false;
    float hoverSample = 0.0f;
    std::atomic<double> playbackPosition { 0.0 };
    std::atomic<bool> positionRepaintPending { false };
    SampleArea* currentArea = nullptr;
    juce::Array<Listener*> listeners;

    // Made in the constructor: other threads copy it to post their repaint.
    juce::WeakReference<juce::Component> selfReference;

    JUCE_DECLARE_NON_COPYABLE (AudioDisplayComponent)
};

} // namespace vantor
