#pragma once

// The panel base of the floating-tile layout.
//
// - FloatingTileContent: what every panel that a FloatingTile shows stands
//   on: the owning tile, the layout properties that a layout object stores
//   ("Type", "Title", "StyleData", "ColourData", "LayoutData", "Font",
//   "FontSize") and their reading and writing, the titles and the panel font.
//   Concrete panels also derive from juce::Component; the base is none.
// - FloatingTileContent::ColourHolder: the five panel colours ("bgColour",
//   "textColour", "itemColour1", "itemColour2", "itemColour3") with their
//   defaults, written as lower-case hexadecimal texts without prefix, only
//   where they differ from the default.
// - FloatingTileContent::Factory: the registry of panel types a tile creates
//   its panel through (type id, menu number, create function), and the icon
//   outlines of the menu numbers.
// - FloatingTileContainer (ui/floating/tiles/FloatingTileContainer.h): the panel
//   that holds further tiles.
// - PoolTableHelpers::Factory ("Pool Table Icons"): the icons of the pool
//   table panels.
//
// Threads: message thread only.

#include "core/tree/ObjectWithDefaultProperties.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class FloatingTile;
class FloatingTileContainer;
class MainController;

class FloatingTileContent : public ObjectWithDefaultProperties
{
public:
    enum PanelPropertyId
    {
        Type = 0,
        Title,
        StyleData,
        ColourData,
        LayoutData,
        Font,
        FontSize,
        numPropertyIds
    };

    class ColourHolder : public ObjectWithDefaultProperties
    {
    public:
        enum ColourId
        {
            bgColour = 0,
            textColour,
            itemColour1,
            itemColour2,
            itemColour3,
            numColourIds
        };

        ColourHolder();
        ~ColourHolder() override;

        // The colours that differ from their defaults, as texts.
        juce::var toDynamicObject() const override;

        // Every slot from the object; a slot the object lacks takes its
        // default. A text is read as hexadecimal when it holds a letter of
        // "ABCDEFabcdefx" or is at most eight plain digits (the form the
        // writer gives), a longer text of digits as a decimal number; a
        // 64-bit number gives its low 32 bits; any other value keeps the slot.
        void fromDynamicObject (const juce::var& object) override;

        juce::var getDefaultProperty (int index) const override;
        int getNumDefaultableProperties() const override { return numColourIds; }
        juce::Identifier getDefaultablePropertyId (int index) const override;

        // Transparent black outside 0 ... 4.
        juce::Colour getColour (int index) const;
        juce::Colour getDefaultColour (int index) const;

        // Both ignore an index outside 0 ... 4.
        void setColour (int index, juce::Colour c);
        void setDefaultColour (int index, juce::Colour c);

        // 0xff333333 -> "ff333333", 0x00ffffff -> "ffffff", 0 -> "0".
        static juce::String toColourText (juce::uint32 argb);

        // The colour a stored value gives, or false for a value of no colour
        // kind (the colour then stays as it is).
        static bool readColour (const juce::var& value, juce::uint32& result);

    private:
        std::array<juce::uint32, numColourIds> colours {};
        std::array<juce::uint32, numColourIds> defaults {};
    };

    using CreateFunction = std::function<std::unique_ptr<FloatingTileContent> (FloatingTile*)>;

    class Factory
    {
    public:
        void addPanelType (const juce::Identifier& id, int menuNumber, CreateFunction create);

        // The layout types: "Spacer", "VisibilityToggleBar", "HorizontalTile",
        // "VerticalTile", "Tabs".
        void addLayoutPanelTypes();

        // The panel types a scripted interface may choose: "Empty", then
        // "PresetBrowser" (ui/presets/PresetBrowserPanel.h), "AboutPagePanel"
        // (ui/floating/panels/AboutPagePanel.h), "Keyboard"
        // (ui/floating/midi/MidiKeyboardPanel.h), "PerformanceLabel"
        // (ui/floating/panels/InformationPanels.h), "MidiOverlayPanel"
        // (ui/floating/midi/MidiOverlayPanel.h), "ActivityLed"
        // (ui/floating/panels/ActivityLedPanel.h), "CustomSettings", "MidiSources"
        // and "MidiChannelList" (ui/floating/panels/SettingsPanels.h),
        // "TooltipPanel" (ui/floating/panels/InformationPanels.h), "MidiLearnPanel"
        // (ui/floating/midi/MidiLearnPanel.h), "FrontendMacroPanel"
        // (ui/floating/panels/FrontendMacroPanel.h), "Plotter"
        // (ui/floating/module/DataEditorPanels.h), "AudioAnalyser"
        // (ui/views/displays/AudioAnalyserComponent.h), "Waveform"
        // (ui/views/displays/WaveformPanel.h), "FilterDisplay"
        // (ui/floating/module/FilterDisplayPanel.h), "DraggableFilterPanel"
        // (ui/floating/module/DraggableFilterPanel.h), "WavetableWaterfall"
        // (ui/views/displays/WaterfallComponent.h), "MPEPanel"
        // (ui/floating/midi/MPEPanel.h), "AHDSRGraph"
        // (ui/floating/module/DataEditorPanels.h), "MarkdownPanel"
        // (ui/floating/panels/MarkdownPreviewPanel.h) and "MatrixPeakMeter"
        // (ui/floating/module/MatrixPeakMeter.h).
        void addFrontEndPanelTypes();

        // Everything a tile's registry holds: the layout types, "Note"
        // (ui/floating/panels/InformationPanels.h), "RLottieDevPanel"
        // (ui/floating/panels/RLottieFloatingTile.h),
        // "ExpansionEditBar" (ui/floating/panels/ExpansionEditBar.h), "Markdown
        // Editor" (ui/floating/panels/MarkdownEditorPanel.h), the pool
        // tables "ImagePool", "MidiFilePool", "AudioFilePool" and
        // "SampleMapPool" (ui/floating/tables/ExternalFileTableBase.h), then the
        // front-end types, "InterfacePanel" (ui/floating/panels/InterfaceContentPanel.h)
        // "SampleMapBrowser" (ui/floating/tables/SampleMapBrowser.h),
        // "GlobalConnectorStreamingSampler" (ui/floating/module/GlobalConnectorPanel.h),
        // "TableEditor" and "SliderPackEditor" (ui/floating/module/DataEditorPanels.h).
        void addAllPanelTypes();

        // A new panel of the type, or of entry 0 for an id no entry has.
        // Needs at least one entry.
        std::unique_ptr<FloatingTileContent> createPanelOfType (const juce::Identifier& id, FloatingTile* tile) const;

        int getNumEntries() const noexcept { return (int) entries.size(); }
        juce::Identifier getIdAt (int index) const;
        int getMenuNumberAt (int index) const;
        int indexOf (const juce::Identifier& id) const;

        // 1 for a tile without a panel, 0 for a type this registry lacks.
        int getMenuNumberOfTile (const FloatingTile& tile) const;

        // The outline of a menu number; empty for a number without one.
        static juce::Path getIconPath (int menuNumber);

        // A drawable of the outline, or none when the outline has no segment.
        static std::unique_ptr<juce::Drawable> getIconDrawable (int menuNumber);

    private:
        struct Entry
        {
            juce::Identifier id;
            int menuNumber = 0;
            CreateFunction create;
        };

        std::vector<Entry> entries;
    };

    explicit FloatingTileContent (FloatingTile* owner);
    ~FloatingTileContent() override;

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // The panel's own title; the base gives its type id.
    virtual juce::String getTitle() const { return getTypeId().toString(); }

    virtual juce::Identifier getTypeId() const = 0;

    // Whether the tile shows its title bar when the layout leaves it open.
    virtual bool wantsTitleBar() const { return true; }

    // Called on every panel of a container when its tiles or their contents
    // change.
    virtual void siblingsChanged() {}

    virtual int getFixedWidth() const { return 0; }
    virtual int getFixedHeight() const { return 0; }

    // The fixed width in a container that places its tiles side by side, the
    // fixed height in one that stacks them, 0 otherwise.
    int getFixedSizeForOrientation() const;

    // The tile that owns the panel, or none once it is gone.
    FloatingTile* getOwnerTile() const;

    // The tile the panel component lies in.
    FloatingTile* getParentShell() const;

    // A tile that takes the panel over from another (a swap).
    void setOwnerTile (FloatingTile* tile);

    MainController* getMainController() const;

    ColourHolder& getColourHolder() noexcept { return colourHolder; }
    const ColourHolder& getColourHolder() const noexcept { return colourHolder; }
    juce::Colour getColour (int index) const { return colourHolder.getColour (index); }

    // Sets the colour and its default, so it is written only once changed.
    void setDefaultPanelColour (int index, juce::Colour c);

    // The main controller's font of that name at the panel's size, or the
    // default font of height 14 without a name.
    juce::Font getFont() const;

    const juce::String& getFontName() const noexcept { return fontName; }
    float getFontSize() const noexcept { return fontSize; }
    const juce::var& getStyleData() const noexcept { return styleData; }

    void setCustomTitle (const juce::String& t) { customTitle = t; }
    const juce::String& getCustomTitle() const noexcept { return customTitle; }

    // Stores the title and repaints the tile, the panel and the container.
    void setDynamicTitle (const juce::String& t);
    const juce::String& getDynamicTitle() const noexcept { return dynamicTitle; }

    // The dynamic title, else the custom title, else getTitle, else (for a
    // container) the best title of its first tile's panel.
    juce::String getBestTitle() const;

    // The panel's bounds within its tile (see FloatingTile::getContentBounds).
    juce::Rectangle<int> getParentContentBounds() const;

    // A new panel for the tile through its registry.
    static std::unique_ptr<FloatingTileContent> createPanelForTile (const juce::Identifier& id, FloatingTile* tile);

    // The panel a layout object describes, not yet having read it: an Empty
    // panel for a value that is no object; otherwise by its "Type" ("Empty"
    // when absent or empty) through the tile's registry.
    static std::unique_ptr<FloatingTileContent> createPanelFromJson (const juce::var& object, FloatingTile* tile);

private:
    ColourHolder colourHolder;
    juce::String fontName;
    float fontSize = 14.0f;
    juce::var styleData;
    juce::Component::SafePointer<juce::Component> owner;
    juce::String customTitle;
    juce::String dynamicTitle;
};

namespace PoolTableHelpers
{
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "Pool Table Icons"; }

        // "preview" and "reload"; an empty path for any other name.
        juce::Path createPath (const juce::String& name) const override;
    };
}

} // namespace vantor
