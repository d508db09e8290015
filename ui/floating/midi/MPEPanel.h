#pragma once

// MPEPanel ("MPEPanel", menu number 70): the instrument's MPE settings.
//
// - The button "Enable MPE Mode" switches the MPE data's mode; the switch
//   runs through the kill-state handler on the sample-loading thread once
//   the voices are stopped. The panel takes the data's mode when it is made
//   and follows it through the notifications.
// - The list holds one Model::Row per MPE modulator connected to the MPE
//   data and, while the tree has an MPE modulator that is not connected, a
//   last Model::LastRow that connects one. A row edits its modulator at
//   once: gesture, voice mode (with bipolar forms for pan modulators),
//   intensity, smoothing, default value, a curve preview, a meter of its
//   output and a delete button. List, curve editor and plot show only while
//   MPE is on.
// - Selecting a row shows its modulator's curve in a large table editor and
//   its output in a Plotter beside it; Escape clears the selection.
// - A right click on a row offers "Reset", copying and pasting the curve
//   and copying and pasting all values through the clipboard (the platform
//   dialog seam). Pasted values must be the tree of a module of the
//   modulator's own type, read through the checked reader
//   (ValueTreeReader, at most maxClipboardBytes); pasted curves go through
//   the table's checked text reader. Anything else shows "No Valid Data" and
//   changes nothing.
//
// Notifications of the MPE data may come from any thread: they only set the
// notifier's two flags, which its 50 ms timer applies on the message thread.
// Mode changes, connecting and disconnecting run on the sample-loading
// thread through the kill-state handler.
//
// MPEPanel::LookAndFeel draws the panel's buttons, combo boxes and bar
// sliders over PopupLookAndFeel; MPEPanel::Factory ("MPE Icons") holds the
// seven icons "delete", "bypass", "stroke", "press", "glide", "lift",
// "slide" (names matched lower-cased).
//
// Threads: the message thread, except the MPE data's listener calls (any).

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "core/tree/Processor.h"
#include "ui/controls/VaComboBox.h"
#include "ui/controls/VaSlider.h"
#include "ui/editors/TableEditor.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/displays/Plotter.h"

#include <atomic>
#include <memory>

namespace vantor
{

class MPEModulator;

class MPEPanel : public FloatingTileContent,
                 public juce::Component,
                 public MidiControllerAutomationHandler::MPEData::Listener,
                 public juce::Button::Listener
{
public:
    // The largest clipboard text read as values.
    static constexpr int maxClipboardBytes = 1 << 20;

    // The header's column widths (label, gesture, mode, curve, intensity,
    // smoothing, default, meter) and titles.
    static constexpr int numColumns = 8;
    static const int columnWidths[numColumns];
    static const char* const columnTitles[numColumns];

    //==========================================================================
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "MPE Icons"; }

        // One of the seven names (any case), else an empty path.
        juce::Path createPath (const juce::String& name) const override;

        static juce::StringArray getIconNames();
    };

    //==========================================================================
    class LookAndFeel : public PopupLookAndFeel
    {
    public:
        LookAndFeel();

        void setFont (const juce::Font& f);
        const juce::Font& getFont() const noexcept { return font; }

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& f) override;

        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour, bool over,
                                   bool down) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool over, bool down) override;
        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override { return font; }
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minPos,
                               float maxPos, juce::Slider::SliderStyle style, juce::Slider& s) override;

        juce::Colour backgroundColour = juce::Colours::transparentBlack;
        juce::Colour textColour = juce::Colours::white;
        juce::Colour highlightColour = juce::Colours::white.withAlpha ((juce::uint8) 0x80);
        juce::Colour accentColour = juce::Colours::white.withAlpha ((juce::uint8) 0x1a);

    private:
        juce::Font font { 14.0f };
        juce::Typeface::Ptr typeface;
        Factory factory;
    };

    //==========================================================================
    // Applies the MPE data's changes on the message thread.
    class Notifier : public juce::Timer
    {
    public:
        explicit Notifier (MPEPanel& p);

        void timerCallback() override;

        std::atomic<bool> mpeEnabled { false };
        std::atomic<bool> dirty { false };

    private:
        MPEPanel& parent;
    };

    //==========================================================================
    class Model : public juce::ListBoxModel
    {
    public:
        //======================================================================
        class Row : public juce::Component,
                    public juce::Button::Listener,
                    public Processor::OtherListener,
                    public juce::ComboBox::Listener,
                    public juce::Timer
        {
        public:
            static constexpr int labelWidth = 100;

            Row (MPEModulator* m, LookAndFeel& laf);
            ~Row() override;

            MPEModulator* getModulator() const;

            // The modulator's state shown again (mode, enablement); no
            // notification.
            void update();

            void paint (juce::Graphics& g) override;
            void resized() override;
            bool keyPressed (const juce::KeyPress& k) override;

            void buttonClicked (juce::Button* b) override;
            void comboBoxChanged (juce::ComboBox* box) override;
            void otherChange (Processor*) override { update(); }
            void timerCallback() override;

            // The row's label: the MPE data's display name of the id.
            juce::String getLabel() const;

            TableEditor curvePreview;
            VaComboBox gestureSelector { "Gesture" };
            juce::ShapeButton deleteButton;
            juce::ComboBox modeSelector;
            VaSlider smoothingSlider { "Smoothing" };
            VaSlider defaultSlider { "Default" };
            VaSlider intensitySlider { "Intensity" };
            juce::Slider meter;

        private:
            juce::WeakReference<Processor> modulator;
            MidiControllerAutomationHandler::MPEData& data;
            LookAndFeel& laf;
        };

        //======================================================================
        class LastRow : public juce::Component,
                        public juce::Button::Listener
        {
        public:
            explicit LastRow (MPEPanel& p);
            ~LastRow() override;

            void resized() override { addButton.setBounds (getLocalBounds()); }
            void buttonClicked (juce::Button* b) override;

            // Connects the modulator at that position (0 based) of the list
            // of unconnected ones as it stands now (MPEPanel::connectModulator);
            // the add menu's item index + 1 connects the id it listed there.
            void connectUnconnected (int index);

            juce::TextButton addButton { "Add MPE Modulation" };

        private:
            MPEPanel& panel;
        };

        Model (MPEPanel& p, MidiControllerAutomationHandler::MPEData& d);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void deleteKeyPressed (int row) override;

        // The modulator of a row, none for the last row.
        MPEModulator* getModulator (int row) const;

    private:
        MPEPanel& panel;
        MidiControllerAutomationHandler::MPEData& data;
    };

    //==========================================================================
    enum MenuIds
    {
        ResetItem = 1,
        CopyCurveItem,
        PasteCurveItem,
        CopyValuesItem,
        PasteValuesItem
    };

    explicit MPEPanel (FloatingTile* parent);
    ~MPEPanel() override;

    static juce::Identifier getPanelId() { return "MPEPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    void fromDynamicObject (const juce::var& object) override;

    // MPE data (any thread).
    void enabledStateChanged (bool isEnabled) override;
    void connectionChanged (Processor*, bool) override { notifier.dirty.store (true); }
    void stateRestored() override { notifier.dirty.store (true); }
    void modulatorListChanged() override { notifier.dirty.store (true); }

    void buttonClicked (juce::Button* b) override;

    // Applies the pending MPE data changes now (what the notifier's tick
    // does while a change is pending).
    void applyPendingChanges();

    void setCurrentModulator (MPEModulator* m);
    MPEModulator* getCurrentModulator() const;

    void updateColours();

    // The row menu and what its items do.
    juce::PopupMenu createRowMenu() const;
    void handleRowMenuResult (MPEModulator& m, int result);

    // Connects the MPE modulator of that id (when the tree has one) on the
    // sample-loading thread once the voices are stopped; 51 ms after the
    // connection's notification has reached the message thread the panel
    // shows the change and selects the modulator's row.
    void connectModulator (const juce::String& id);

    // The modulator of a row, disconnected on the sample-loading thread
    // once the voices are stopped; the selection is cleared.
    void removeModulator (MPEModulator* m);

    // Whether a text has the form of a table's exported data.
    static bool looksLikeCurveData (const juce::String& text);

    // The tree of a clipboard text when it is a module tree of that type (at
    // most maxClipboardBytes, through the checked reader), else invalid.
    static juce::ValueTree readModuleTree (const juce::String& text, const juce::Identifier& type);

    struct Layout
    {
        juce::Rectangle<int> button, header, list, curveTitle, curve;
    };

    Layout computeLayout() const;

    // The text the header shows in place of the column titles: "MPE is
    // disabled", "No Active Modulations", or none.
    juce::String getStatusText() const;

    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getEnableButton() noexcept { return enableButton; }
    TableEditor& getCurveEditor() noexcept { return curveEditor; }
    Plotter* getPlotter() const noexcept { return plotter.get(); }
    LookAndFeel& getPanelLookAndFeel() noexcept { return laf; }
    MidiControllerAutomationHandler::MPEData& getMPEData() noexcept { return mpeData; }

    // The row component of a list row, or none.
    Model::Row* getRowComponent (int row) const;
    Model::LastRow* getLastRowComponent() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& k) override;

private:
    LookAndFeel laf;
    MidiControllerAutomationHandler::MPEData& mpeData;
    juce::WeakReference<Processor> currentModulator;
    Notifier notifier;
    Model model;
    juce::ListBox list;
    juce::TextButton enableButton { "Enable MPE Mode" };
    TableEditor curveEditor;
    std::unique_ptr<Plotter> plotter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MPEPanel)
};

} // namespace vantor
