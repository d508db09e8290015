#pragma once

// FilterDragOverlay: the interactive editor of a parametric equaliser
// (CurveEq). Three layers: the equaliser's spectrum at the back
// (FilterDragOverlay::FFTDisplay), its combined response curve (a
// FilterGraph) in the middle and one 24 x 24 handle per band on top, which
// the overlay draws itself (paintOverChildren, through LookAndFeelMethods).
//
// Geometry: the curve area is the overlay reduced by offset (12) on every
// side, W x H, over 20 Hz ... 20 kHz and +-gainRange dB (R):
//   x = offset + trunc(ln(f / 20) / ln(1000) x (W - 5) + 2.5)
//   f = 20 x 1000 ^ ((x - offset - 2.5) / (W - 5))
//   y = offset + trunc(H x clamp(0.5 - g / 2R, 0, 1))
//   g = R - 2R x clamp((y - offset) / H, 0, 1), 0 when H is 0.
//
// Input (message thread):
// - a background click adds a Peak band at the click (frequency clamped to
//   20 ... 20000 Hz, linear gain 10^(dB / 20), 0 at -100 dB and below);
//   clicks are ignored while W <= 5 or H <= 0 (no frequency could be
//   computed). With resizing off the click goes to the handle(s) whose left
//   edge is nearest, each selected in turn; the right button (or Ctrl)
//   opens the background menu when allowed;
// - a handle drag moves the band (Freq within 20 ... 20000, then Gain); a
//   shift-drag changes Q on a 0.3 ... 9.0 range skewed to put 1 in the
//   middle, the other way round on a cutting band; the wheel scales Q by
//   1 + 4 x delta (the delta negated over a boosting band), at most +-30 %
//   a step, within 0.1 ... 8.0; a double click resets (Gain 0, then
//   disabled) when resetOnDoubleClick, else toggles Enabled while resizing
//   is off; the handle menu deletes (9000, with resizing), toggles (10000)
//   or retypes (8000 ... 8004) the band.
// - every edit goes through setEqAttribute: an undoable control event of
//   the undo manager when one is set (one transaction per edit), else the
//   attribute set with an asynchronous change message. Band additions and
//   removals are FilterResizeActions under an undo manager; undoing a
//   removal adds the band back at the end of the list (with its type, Q and
//   enabled state), so undoing "Delete all bands" gives the reversed list.
// - selectBand sends ("BandSelected", index) through the equaliser's
//   broadcaster, never for -1; a rebuild selects the last handle without a
//   message.
//
// The overlay holds the equaliser weakly: once it is gone every action,
// menu, tick and drawing step does nothing and the spectrum reports 44100 Hz.
// It follows the band list through the equaliser's change messages (other
// slot 4) and re-sends the coefficients every 50 ms (the graph ignores
// unchanged ones).
//
// Colour ids: 0x1E8E8 background, 0x1E8E9 handles (from the look-and-feel
// when not set on the overlay).
//
// Threads: the message thread only.

#include "core/tree/Processor.h"
#include "modules/effects/filters/CurveEq.h"
#include "ui/editors/FilterGraph.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class FilterDragOverlay : public juce::Component,
                          public juce::SettableTooltipClient,
                          public Processor::OtherListener,
                          public juce::Timer
{
public:
    enum ColourIds
    {
        bgColour = 0x1E8E8,
        dragHandleColour = 0x1E8E9
    };

    enum MenuIds
    {
        DeleteAllBands = 1,
        EnableSpectrumAnalyser = 2,
        Cancel = 3,
        SelectTypeOffset = 8000,
        DeleteBand = 9000,
        EnableBand = 10000
    };

    static constexpr int handleSize = 24;
    static constexpr int coefficientInterval = 50;

    // The "DraggableFilterPanel" panel (ui/floating/module/DraggableFilterPanel.h).
    class Panel;

    struct FilterDragHandleData
    {
        bool selected = false;
        bool enabled = false;
        bool dragging = false;
        bool hover = false;
        float frequency = 0.0f;
        float q = 0.0f;
        float gainDb = 0.0f;
        juce::String typeName;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& o, int index,
                                           juce::Rectangle<float> handleBounds, const FilterDragHandleData& d);
    };

    // The band-type icons: "low-pass", "high-pass", "low-shelf", "high-shelf"
    // and "peak" (names normalised the path-factory way, so "Low Pass" is
    // "low-pass"); an empty path for any other id.
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "Filter Icons"; }
        juce::Path createPath (const juce::String& id) const override;

        // The normalised form of an icon name.
        static juce::String normaliseId (const juce::String& id);
    };

    class FFTDisplay : public juce::Component,
                       public FFTDisplayBase
    {
    public:
        explicit FFTDisplay (FilterDragOverlay& parent);

        double getSamplerate() const override;
        juce::Colour getColourForAnalyserBase (int colourType) override;
        void paint (juce::Graphics& g) override;

        // Whether paint draws the spectrum now.
        bool isDrawingSpectrum() const;

    private:
        FilterDragOverlay& parent;
    };

    class FilterResizeAction : public juce::UndoableAction
    {
    public:
        // An addition (index -1) of a band at the frequency and linear gain,
        // or the removal of band index.
        FilterResizeAction (CurveEq* eq, int index, bool isAdd, double frequency = 1000.0, double gain = 1.0);

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<Processor> eq;
        int index;
        bool isAdd;
        double frequency, gain, q = 1.0;
        int type = CurveEq::Peak;
        bool enabled = true;
    };

    class FilterDragComponent : public juce::Component
    {
    public:
        FilterDragComponent (FilterDragOverlay& parent, int index);

        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }
        int getIndex() const noexcept { return index; }

        void paint (juce::Graphics&) override {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

        // The Q the shift-drag gives for a drag of dy pixels on an overlay
        // of height h (the direction turned on a cutting band).
        static float getDraggedQ (float qAtMouseDown, int dy, int h, bool cutting);

        // The Q after a wheel step over a band of that linear gain.
        static float getWheelQ (float currentQ, float deltaY, double linearGain);

        bool down = false;
        bool over = false;
        bool dragStarted = false;
        bool menuActive = false;

    private:
        FilterDragOverlay& parent;
        const int index;
        bool selected = false;
        float qAtMouseDown = 1.0f;
        juce::ComponentDragger dragger;
    };

    explicit FilterDragOverlay (CurveEq* eq);
    ~FilterDragOverlay() override;

    //==========================================================================
    void setUndoManager (juce::UndoManager* um) { undoManager = um; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    void setAllowFilterResizing (bool shouldAllow) { allowFilterResizing = shouldAllow; }
    bool isFilterResizingAllowed() const noexcept { return allowFilterResizing; }
    void setSpectrumAnalyserMode (int mode);
    int getSpectrumAnalyserMode() const noexcept { return spectrumAnalyserMode; }
    void setAllowContextMenu (bool shouldAllow) { allowContextMenu = shouldAllow; }
    bool isContextMenuAllowed() const noexcept { return allowContextMenu; }
    void setResetOnDoubleClick (bool shouldReset) { resetOnDoubleClick = shouldReset; }
    bool isResettingOnDoubleClick() const noexcept { return resetOnDoubleClick; }

    // The overlay keeps the range within 1 ... 36 dB; the graph gets the
    // value handed in.
    void setGainRange (double range);
    double getGainRange() const noexcept { return gainRange; }

    void setFont (const juce::Font& f) { font = f; }
    const juce::Font& getFont() const noexcept { return font; }

    CurveEq* getEq() const { return dynamic_cast<CurveEq*> (eq.get()); }
    FilterGraph& getFilterGraph() noexcept { return filterGraph; }
    FFTDisplay& getFFTDisplay() noexcept { return fftDisplay; }
    int getNumHandles() const noexcept { return dragComponents.size(); }
    FilterDragComponent* getHandle (int index) const { return dragComponents[index]; }
    int getSelectedIndex() const noexcept { return selectedIndex; }

    //==========================================================================
    // The single write path to the equaliser (index bandIndex x 5 + parameter).
    void setEqAttribute (int bandParameter, int bandIndex, float value);
    float getEqAttribute (int bandParameter, int bandIndex) const;

    void selectBand (int index, juce::NotificationType n);

    void updatePositions();
    void updateFilters();
    void updateCoefficients();
    void refreshBandStates();

    // The band and background menus (bandIndex -1).
    virtual void fillPopupMenu (juce::PopupMenu& m, int bandIndex);
    virtual void popupMenuAction (int result, int bandIndex);

    // The curve-area mapping (see the header comment).
    int getXPosition (double frequency) const;
    double getFrequencyForX (float x) const;
    int getYPosition (double gainDb) const;
    double getGain (float y) const;
    juce::Rectangle<int> getCurveArea() const;

    // The tooltip text at a position: "6.0 dB / 975 Hz".
    juce::String getTooltipAt (juce::Point<int> p) const;

    // Adds a band at the position (see the header comment); false when the
    // click adds nothing.
    bool addBandAt (juce::Point<float> p);

    // Removes the band (undoable with an undo manager).
    void removeBand (int index);

    // The band's drawing data; false when the band does not exist.
    bool getHandleData (int index, FilterDragHandleData& d) const;

    //==========================================================================
    void otherChange (Processor*) override;
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    friend class FilterDragComponent;

    // Builds and shows a menu at the mouse; 0 when nothing was chosen.
    int showMenu (int bandIndex);

    const int offset = 12;
    juce::Font font;
    juce::WeakReference<Processor> eq;
    int numFilters = 0;
    FilterGraph filterGraph;
    FFTDisplay fftDisplay;
    juce::UndoManager* undoManager = nullptr;
    bool allowContextMenu = true;
    double gainRange = 24.0;
    bool resetOnDoubleClick = false;
    bool allowFilterResizing = true;
    int spectrumAnalyserMode = 0;
    LookAndFeelMethods defaultMethods;
    int selectedIndex = -1;
    juce::ComponentBoundsConstrainer constrainer;
    juce::OwnedArray<FilterDragComponent> dragComponents;
    PopupLookAndFeel popupLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (FilterDragOverlay)
};

} // namespace vantor
