#pragma once

// ActivityLedPanel ("ActivityLed"): a small light that shows whether MIDI
// reached the engine. Every 100 ms it takes and clears the main
// controller's MIDI-activity flag and repaints in its "on" colour
// (itemColour1, green) or "off" colour (itemColour2, black) over bgColour
// (transparent). It draws an optional label at the left ("ShowMidiLabel",
// "MidiLabel", "MIDI" by default) and either a circle of the panel's height
// at the right or, with "UseMidiPath", a shape that the layout stores as
// the Base64 text of juce::Path's binary form ("Base64MidiPath"), fitted
// into the panel less one pixel all round. That text comes from outside:
// it is decoded by the checked reader (ValueTreeReader::fromBase64, at most
// maxPathBytes); a text it refuses, or a shape with coordinates that are no
// finite numbers, leaves the shape empty. The four properties are written
// only where they differ from their defaults.
//
// Threads: the message thread.

#include "ui/floating/tiles/FloatingTileContent.h"

namespace vantor
{

class ActivityLedPanel : public FloatingTileContent,
                         public juce::Timer,
                         public juce::Component
{
public:
    enum SpecialPanelIds
    {
        ShowMidiLabel = FloatingTileContent::numPropertyIds,
        MidiLabel,
        UseMidiPath,
        Base64MidiPath,
        numSpecialPanelIds
    };

    static constexpr size_t maxPathBytes = 64 * 1024;
    static constexpr int intervalMs = 100;

    explicit ActivityLedPanel (FloatingTile* parent);
    ~ActivityLedPanel() override;

    static juce::Identifier getPanelId() { return "ActivityLed"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    bool isOn() const noexcept { return on; }
    const juce::Path& getMidiPath() const noexcept { return midiPath; }
    const juce::String& getMidiLabel() const noexcept { return midiLabel; }
    bool isShowingMidiLabel() const noexcept { return showMidiLabel; }
    bool isUsingMidiPath() const noexcept { return useMidiPath; }

    // The square the circle fills.
    juce::Rectangle<int> getCircleArea() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool showMidiLabel = true;
    bool useMidiPath = false;
    juce::String midiLabel;
    juce::String base64MidiPath;
    juce::Path midiPath;
    bool on = false;
};

} // namespace vantor
