#pragma once

// The engine's settings and MIDI choices inside a product's interface.
//
// - CustomSettingsWindow: one row per setting (the six audio-device rows,
//   interface zoom, OpenGL, streaming mode, maximum voices, "Clear MIDI CC",
//   the sample folder with its path, and the debug-logging toggle), each row
//   hidden or shown by its flag. Changes apply at once to the plug-in's
//   global settings (GlobalSettingManager) and the running engine; the
//   settings file is written when the plug-in object goes. In the plug-in the
//   device rows have no entries (there is no device of its own).
//   The zoom list ("ScaleFactorList") keeps only usable zooms: numbers above
//   0.2 whose percentage fits an integer; a list left without one keeps the
//   list as it was.
// - CustomSettingsWindowPanel ("CustomSettings"): the window in a viewport,
//   fourteen properties beyond the panel base's seven: the thirteen row
//   flags and "ScaleFactorList", always written.
// - MidiChannelPanel ("MidiChannelList"): "All Channels" and "Channel 1" ...
//   "Channel 16", read from and written into the root chain's channel filter.
// - MidiSourcePanel ("MidiSources"): a toggle list of MIDI inputs, checked
//   every 4000 ms; the plug-in has none, so it stays empty.
// - CombinedSettingsWindow: a shell that owns a settings window, a viewport
//   showing it (a pointer it does not own, cleared before the viewport goes)
//   and a channel list.
//
// Threads: the message thread ("Clear MIDI CC" empties the table under the
// audio lock).

#include "core/tree/ToggleButtonList.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <array>
#include <memory>

namespace vantor
{

class MainController;
class GlobalSettingManager;

class CustomSettingsWindow : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener
{
public:
    enum ColourIds
    {
        backgroundColour = 0xF1242,
        textColour = 0xF1244
    };

    enum Row
    {
        Driver = 0,
        Device,
        Output,
        BufferSize,
        SampleRate,
        GlobalBPM,
        ScaleFactor,
        UseOpenGL,
        StreamingMode,
        VoiceAmountMultiplier,
        ClearMidiCC,
        SampleLocation,
        DebugMode,
        numRows
    };

    static constexpr int rowHeight = 40;

    CustomSettingsWindow (MainController* mc, bool buildMenus);
    ~CustomSettingsWindow() override;

    // The property of a row ("Driver" ... "DebugMode"); numRows gives
    // "ScaleFactorList".
    static juce::Identifier getPropertyId (int row);

    void setFont (const juce::Font& f);
    const juce::Font& getFont() const noexcept { return font; }

    bool isRowShown (int row) const noexcept { return juce::isPositiveAndBelow (row, (int) numRows) && flags[(size_t) row]; }
    void setRowShown (int row, bool shouldBeShown);

    // The height the shown rows take (and the sample path's line).
    int getContentHeight() const;

    // Replaces the zoom list by the usable numbers of the array (see the
    // class comment) and refills the box; false (nothing changed) when none
    // is usable.
    bool setScaleFactorList (const juce::Array<juce::var>& values);
    const juce::Array<double>& getScaleFactorList() const noexcept { return scaleFactorList; }

    void rebuildMenus();
    void rebuildScaleFactorList();

    juce::ComboBox& getComboBox (int row) const;
    juce::TextButton& getButton (int row) const;

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* b) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    GlobalSettingManager* getSettings() const;
    void changeSampleFolder();

    GlobalVantorLookAndFeel lookAndFeel;
    juce::Font font;
    std::array<bool, numRows> flags {};
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::Array<double> scaleFactorList { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
    MainController* mainController;
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;
    juce::OwnedArray<juce::ComboBox> boxes;
    juce::OwnedArray<juce::TextButton> buttons;

    JUCE_DECLARE_NON_COPYABLE (CustomSettingsWindow)
};

class CustomSettingsWindowPanel : public FloatingTileContent,
                                  public juce::Component
{
public:
    explicit CustomSettingsWindowPanel (FloatingTile* parent);
    ~CustomSettingsWindowPanel() override;

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return (int) numPropertyIds + CustomSettingsWindow::numRows + 1; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    CustomSettingsWindow& getWindow() noexcept { return *window; }
    juce::Viewport& getViewport() noexcept { return *viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<CustomSettingsWindow> window;
};

// The area of a MIDI list panel's viewport and the list's width within a
// tile (shared by both MIDI panels).
struct MidiListPanelLayout
{
    juce::Rectangle<int> viewportBounds;
    int listWidth = 0;

    static MidiListPanelLayout compute (const FloatingTileContent& panel, const juce::Viewport& viewport);
};

// What both MIDI list panels share: a list of toggles in a vertical
// viewport (drawn by the script's look-and-feel when the interface has one),
// the panel's background and text colours, and the tile's layout. Message
// thread.
class MidiListPanel : public FloatingTileContent,
                      public juce::Component,
                      public ToggleButtonList::Listener
{
public:
    ~MidiListPanel() override;

    ToggleButtonList& getList() noexcept { return *list; }
    juce::Viewport& getViewport() noexcept { return *viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    MidiListPanel (FloatingTile* parent, const juce::StringArray& names);

private:
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<ToggleButtonList> list;
};

class MidiChannelPanel : public MidiListPanel
{
public:
    explicit MidiChannelPanel (FloatingTile* parent);

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }

    // "All Channels", "Channel 1" ... "Channel 16".
    static juce::StringArray getChannelNames();

    void toggleButtonWasClicked (ToggleButtonList* l, int index, bool value) override;
    void periodicCheckCallback (ToggleButtonList*) override {}
};

class MidiSourcePanel : public MidiListPanel
{
public:
    static constexpr int checkIntervalMs = 4000;

    explicit MidiSourcePanel (FloatingTile* parent);
    ~MidiSourcePanel() override;

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    // The inputs the list shows; the plug-in has none.
    juce::StringArray getDeviceList() const { return {}; }

    void toggleButtonWasClicked (ToggleButtonList* l, int index, bool value) override;
    void periodicCheckCallback (ToggleButtonList* l) override;

private:
    int numShownEntries = 0;
};

class CombinedSettingsWindow : public juce::Component,
                               public juce::Button::Listener,
                               public ToggleButtonList::Listener
{
public:
    explicit CombinedSettingsWindow (MainController* mc);
    ~CombinedSettingsWindow() override;

    CustomSettingsWindow& getSettingsWindow() noexcept { return *settings; }
    ToggleButtonList& getChannelList() noexcept { return *channels; }

    void buttonClicked (juce::Button*) override {}
    void toggleButtonWasClicked (ToggleButtonList* l, int index, bool value) override;
    void periodicCheckCallback (ToggleButtonList*) override {}
    void resized() override;

private:
    GlobalVantorLookAndFeel lookAndFeel;
    MainController* mainController;
    std::unique_ptr<CustomSettingsWindow> settings;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<ToggleButtonList> channels;
    juce::Component* shownComponent = nullptr;
};

} // namespace vantor
