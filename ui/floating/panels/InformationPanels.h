#pragma once

// Three small stock panels, each a thin host around one component.
//
// - TooltipPanel ("TooltipPanel"): the editor's TooltipBar
//   (ui/lookandfeel/TooltipBar.h) over the whole panel. Reading a layout
//   object hands the bar bgColour (its colour 0x100), itemColour1 (0x1),
//   textColour (0x10) and the panel font. 30 pixels high where a container
//   stacks its tiles; no title bar.
// - PerformanceLabelPanel ("PerformanceLabel"): one line of engine
//   statistics, rewritten every 200 ms: "CPU: " + the CPU usage truncated to
//   a whole percent + "%, RAM: " + the sample memory in megabytes with one
//   decimal + "MB , Voices: " + the active voices of the root chain. The
//   memory is the controller's sample pool plus, when expansions are
//   enabled, the pool of every loaded expansion. While another thread
//   changes the module tree (a preset load) the voice count stays as it
//   was. No title bar.
// - Note ("Note"): a multi-line text editor whose text the layout stores as
//   "Text" (left out while empty). The editor leaves the panel's top 16
//   pixels free; 150 pixels high where a container stacks its tiles.
//
// Threads: the message thread.

#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/TooltipBar.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <memory>

namespace vantor
{

class TooltipPanel : public FloatingTileContent,
                     public juce::Component
{
public:
    explicit TooltipPanel (FloatingTile* parent);
    ~TooltipPanel() override;

    static juce::Identifier getPanelId() { return "TooltipPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    void fromDynamicObject (const juce::var& object) override;

    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return 30; }

    TooltipBar& getTooltipBar() noexcept { return *tooltipBar; }

    void resized() override;

private:
    std::unique_ptr<TooltipBar> tooltipBar;
};

class PerformanceLabelPanel : public juce::Component,
                              public juce::Timer,
                              public FloatingTileContent
{
public:
    static constexpr int intervalMs = 200;

    explicit PerformanceLabelPanel (FloatingTile* parent);
    ~PerformanceLabelPanel() override;

    static juce::Identifier getPanelId() { return "PerformanceLabel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    void fromDynamicObject (const juce::var& object) override;

    bool wantsTitleBar() const override { return false; }

    // "CPU: 12%, RAM: 45.2MB , Voices: 3" for 12.9, 47395635 bytes and 3.
    static juce::String createStatisticsText (double cpuPercent, juce::int64 sampleBytes, int voices);

    // The bytes of the controller's sample pool and, when expansions are
    // enabled, of every loaded expansion's.
    static juce::int64 getSampleMemory (MainController& mc);

    juce::Label& getStatisticsLabel() noexcept { return *statisticsLabel; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Label> statisticsLabel;
    int lastNumVoices = 0;
};

class Note : public juce::Component,
             public FloatingTileContent,
             public juce::TextEditor::Listener
{
public:
    enum SpecialPanelIds
    {
        Text = FloatingTileContent::numPropertyIds,
        numSpecialPanelIds
    };

    explicit Note (FloatingTile* parent);
    ~Note() override;

    static juce::Identifier getPanelId() { return "Note"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    int getFixedHeight() const override { return 150; }

    juce::TextEditor& getEditor() noexcept { return *editor; }

    void resized() override;

private:
    PopupLookAndFeel editorLookAndFeel;
    std::unique_ptr<juce::TextEditor> editor;
};

} // namespace vantor
