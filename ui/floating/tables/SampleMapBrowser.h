#pragma once

// SampleMapBrowser ("SampleMapBrowser", menu number 61): a panel of a
// scripted interface that shows browsable entries in columns side by side
// for one sampler. It belongs to the script processor whose interface holds
// its tile: at construction it looks among the tile's parents for the first
// ScriptContentComponent and keeps that component's script processor by weak
// reference (none outside a scripted interface, none once the processor is
// deleted).
//
// Its two settings after the panel base's seven: 7 "SamplerId" (the
// sampler's id, default empty) and 8 "SampleList" (the entries, default an
// empty array). A layout object's "SamplerId" is taken when it is a text and
// its "SampleList" when it is an array; any other kind keeps the default.
// Both are written only where they differ from their defaults. Nothing
// builds the columns from them yet: columns come only through addColumn.
//
// Colours: background 0xf7000000 and itemColour1 0xff90ffb1, both current
// and default. The panel fills its area with the background.
//
// Layout of n columns in a w x h panel (nothing for none): column i at
// (3 + i * (w / n), 3), w / n - 6 wide and h - 6 high, sizes not below 0.
//
// Threads: the message thread.

#include "ui/floating/tiles/FloatingTileContent.h"

#include <memory>
#include <vector>

namespace vantor
{

class JavascriptProcessor;

class SampleMapBrowser : public juce::Component,
                         public FloatingTileContent
{
public:
    enum SpecialPanelIds
    {
        SamplerId = FloatingTileContent::numPropertyIds,
        SampleList,
        numSpecialPanelIds
    };

    static constexpr juce::uint32 defaultBackgroundColour = 0xf7000000;
    static constexpr juce::uint32 defaultItemColour = 0xff90ffb1;
    static constexpr int columnMargin = 3;

    explicit SampleMapBrowser (FloatingTile* parent);
    ~SampleMapBrowser() override;

    static juce::Identifier getPanelId() { return "SampleMapBrowser"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    const juce::String& getSamplerId() const noexcept { return samplerId; }
    const juce::Array<juce::var>& getSampleList() const noexcept { return sampleList; }

    // The script processor of the interface the panel was made in, or none.
    JavascriptProcessor* getScriptProcessor() const;

    // Takes over a column, shows it and lays the columns out again.
    void addColumn (std::unique_ptr<juce::Component> column);
    int getNumColumns() const noexcept { return (int) columns.size(); }
    juce::Component* getColumn (int index) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String samplerId;
    juce::Array<juce::var> sampleList;
    juce::WeakReference<JavascriptProcessor> scriptProcessor;
    std::vector<std::unique_ptr<juce::Component>> columns;

    JUCE_DECLARE_NON_COPYABLE (SampleMapBrowser)
};

} // namespace vantor
