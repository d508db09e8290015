#pragma once

// SliderPack: the editor of a SliderPackData (ui/data/SliderPackData.h), a
// row of vertical bars, one juce::Slider (LinearBarVertical, no text box,
// transparent to the mouse) per value. The pack takes the mouse itself:
//
// - a left drag draws values across the bars; a move that skips bars sets
//   the skipped ones on the straight line between its two ends;
// - a drag with the right button (or Ctrl) draws a line, which sets every
//   bar whose column it touches to the line's height at the column's centre
//   when the button goes up (Shift keeps it horizontal);
// - in step-sequencer mode a click toggles a bar between its range ends
//   (with Shift, Ctrl or Alt: to the middle);
// - a double click resets the bar under the mouse (with Shift: every bar)
//   to the data's default value (limited to the data's range);
// - with Shift held the value under the mouse shows in the text box.
//
// Edits go to the data as they happen (synchronously, undoable with the
// data's undo manager) or, with the mouse-up callback on, as one undoable
// whole-array edit when the button goes up. Every value written lies in
// the data's range (a range with equal ends writes its start; the sliders
// then draw over that start widened by 0.01, as ParameterRange does). When
// the data's displayed index moves, its bar flashes (0.4, fading by 0.05
// per 30 ms tick); -1 flashes nothing.
//
// Layout: equal bars with a one-pixel gap (w = width / count; bar i at
// floor (i w), floor (frac (i w) + w) - 1 wide), or the boundaries of a
// widths array with one more entry than there are bars (numbers limited to
// 0 ... 1; every bar at least 5 px). A pack narrower or lower than one
// pixel lays out nothing and ignores the mouse; every index taken from the
// mouse lies within the bars.
//
// Drawing goes through SliderPack::LookAndFeelMethods of the look-and-feel
// the component uses (a script look-and-feel, the engine's global one),
// else through the pack's own SliderLookAndFeel
// (ui/lookandfeel/SpecialisedLookAndFeels.h), which also draws the bars.
// Colour ids: juce::Slider's backgroundColourId ("bgColour"), thumbColourId
// ("itemColour"), textBoxOutlineColourId ("itemColour2") and trackColourId
// ("textColour"), copied to the sliders whenever one is set on the pack.
//
// Threads: the message thread. Data events from other threads (a slider
// count changed, values written synchronously elsewhere, a displayed index)
// only post their work to the message thread, one call of each kind at a
// time (a displayed index posted meanwhile counts with its latest value); a
// new slider count rebuilds the sliders at the pack's next 30 ms tick. The audio thread only moves
// the displayed index, whose pending event the data's updater delivers on
// the message thread.

#include "ui/data/SliderPackData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vantor
{

class SliderPack : public juce::Component,
                   public juce::Slider::Listener,
                   public SliderPackData::Listener,
                   public juce::Timer,
                   public juce::SettableTooltipClient,
                   public ComplexDataUIBase::EditorBase
{
public:
    // The drawing hooks; the bodies are the engine's default drawing.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        // A vertical gradient of "bgColour" (brightness x 0.8 at the bottom)
        // and a 1 px outline in "itemColour2".
        virtual void drawSliderPackBackground (juce::Graphics& g, SliderPack& pack);

        // The bar in white at the intensity as alpha.
        virtual void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                                 juce::Rectangle<int> sliderBounds, float intensity);

        // The line with a small square around each end.
        virtual void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw);

        // The text in a light box in the top right corner (the code font at 14).
        virtual void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw);
    };

    // The pack's own look-and-feel (ui/lookandfeel/SpecialisedLookAndFeels.h).
    class SliderLookAndFeel;

    // The flash a displayed index starts and its fall per tick.
    static constexpr float flashStart = 0.4f;
    static constexpr float flashStep = 0.05f;
    static constexpr int timerInterval = 30;

    // Without data the pack edits one of its own with 128 sliders.
    explicit SliderPack (SliderPackData* data = nullptr);
    ~SliderPack() override;

    //==========================================================================
    // Another pack (null: none): the sliders are rebuilt at the next tick.
    void setSliderPackData (SliderPackData* newData);

    // A slider pack becomes the edited data; anything else changes nothing.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    // Installs the look-and-feel and makes the sliders anew.
    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn) override;

    // Makes a slider per value (nothing without data) with the data's
    // range, values and the pack's colours, then lays them out.
    void rebuildSliders();

    // Every slider takes the data's value (without notification), then the
    // layout.
    void updateSliders();

    // Every slider takes the data's range, step and value.
    void updateSliderRanges();

    // The pack's "bgColour", "itemColour" and "textColour" onto every
    // slider, "itemColour2" transparent.
    void updateSliderColours();

    // The bar boundaries (see the header comment); lays out again.
    void setSliderWidths (const juce::var& widths);
    const juce::Array<double>& getSliderWidths() const noexcept { return sliderWidths; }

    void setStepSequencerMode (bool shouldBeInStepMode) { stepSequencerMode = shouldBeInStepMode; }
    bool isStepSequencerMode() const noexcept { return stepSequencerMode; }
    void setCallbackOnMouseUp (bool shouldFireOnMouseUp) { mouseUpCallback = shouldFireOnMouseUp; }
    bool isCallbackOnMouseUp() const noexcept { return mouseUpCallback; }

    // The data's switches.
    void setFlashActive (bool shouldBeActive);
    void setShowValueOverlay (bool shouldShow);

    // Appended to the value text.
    void setSuffix (const juce::String& newSuffix) { suffix = newSuffix; }

    //==========================================================================
    SliderPackData* getData() const { return data.get(); }

    // The data's value (0 without data).
    double getValue (int index) const;

    // The slider components.
    int getNumSliders() const noexcept { return sliders.size(); }
    juce::Slider* getSlider (int index) const noexcept { return sliders[index]; }

    // The index of one of the pack's sliders, -1 for any other component;
    // read from the slider's component id, without a search.
    int getIndexOfSlider (const juce::Component& c) const;

    // The displayed index the data told last.
    int getLastDisplayedIndex() const noexcept { return lastDisplayedIndex; }

    int getCurrentlyDraggedSliderIndex() const noexcept { return currentIndex; }
    double getCurrentlyDraggedSliderValue() const noexcept { return currentDisplayValue; }

    // 24 for the dragged slider while dragging, else 8 for the hovered one;
    // 0 for the others.
    int getSliderStateFlags (int sliderIndex) const;

    // The flash intensity of a bar (0 outside).
    float getFlashValue (int index) const noexcept { return juce::isPositiveAndBelow (index, flashValues.size()) ? flashValues[index] : 0.0f; }
    int getNumFlashValues() const noexcept { return flashValues.size(); }

    juce::Line<float> getRightClickLine() const noexcept { return { rightClickLineStart, rightClickLineEnd }; }
    juce::Rectangle<int> getValuePopupArea() const noexcept { return valuePopupArea; }

    // Where the value text appears; a look-and-feel may place it (until the
    // next resize puts it back in the top right corner).
    void setValuePopupArea (juce::Rectangle<int> area) noexcept { valuePopupArea = area; }
    bool isRebuildPending() const noexcept { return rebuildPending.load(); }

    // The text box's text for the current slider.
    juce::String getValueText() const;

    // The value's decimals for a step size: -round (log10 (step)) within
    // 0 ... 6; 2 for a step that is not positive.
    static int getDecimalsForStepSize (double stepSize);

    // The range the sliders draw over: the data's, with equal ends
    // widened.
    static juce::Range<double> getDrawingRange (const SliderPackData& d);

    // Registers another listener with the current data.
    void addDataListener (SliderPackData::Listener* l);

    // The drawing hooks in use: those of the look-and-feel the component
    // uses now, else the pack's own.
    LookAndFeelMethods& getPackLookAndFeel();

    //==========================================================================
    // SliderPackData::Listener (posted to the message thread when they come
    // on another).
    void sliderPackChanged (SliderPackData* d, int index) override;
    void sliderAmountChanged (SliderPackData* d) override;
    void displayedIndexChanged (SliderPackData* d, int index) override;

    void sliderValueChanged (juce::Slider* s) override;

    void timerCallback() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

private:
    bool acceptsMouse() const;
    bool usesCustomWidths() const noexcept { return sliders.size() > 0 && sliderWidths.size() == sliders.size() + 1; }

    // The bar under an x position (-1 without bars).
    int getSliderIndexForMouse (float x) const;

    // The value the mouse at y gives that slider (the toggle target in
    // step-sequencer mode).
    double getValueForPosition (juce::Slider& s, float y) const;

    // The value as the data takes it: within the data's range.
    float toDataValue (double v) const;

    void computeToggleTarget (int index, const juce::ModifierKeys& mods);
    juce::NotificationType getGestureNotification() const noexcept;
    // The slider takes the value with the gesture's notification.
    void setSliderValue (juce::Slider& s, double v);
    void applyLine();
    bool hasLine() const noexcept;
    void clearLine();
    void startFlashTimer();
    void handleDisplayedIndex (int index);

    // Values read from the data (or a buffer it was given) as a slider
    // takes them: anything not finite as 0.
    static double sanitised (float v);

    juce::WeakReference<SliderPackData> data;
    SliderPackData::Ptr ownData;
    std::unique_ptr<SliderLookAndFeel> ownLookAndFeel;

    juce::OwnedArray<juce::Slider> sliders;
    juce::Array<float> flashValues;
    juce::Array<double> sliderWidths;

    juce::Rectangle<int> valuePopupArea;
    juce::String suffix;
    juce::Point<float> rightClickLineStart, rightClickLineEnd;

    std::atomic<bool> rebuildPending { false };

    // What other threads posted and the message thread has not run yet.
    std::atomic<bool> valuesUpdatePosted { false }, timerStartPosted { false }, displayIndexPosted { false };
    std::atomic<int> postedDisplayIndex { -1 };
    bool stepSequencerMode = false;
    bool currentlyDragged = false;
    bool shiftHover = false;
    bool mouseUpCallback = false;

    int lastDragIndex = -1;
    float lastDragValue = -1.0f;
    double toggleTargetValue = 0.0;
    int lastDisplayedIndex = -1;
    int currentIndex = -1;
    int hoverIndex = -1;
    double currentDisplayValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE (SliderPack)
};

} // namespace vantor
