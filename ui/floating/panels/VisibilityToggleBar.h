#pragma once

// VisibilityToggleBar ("VisibilityToggleBar"): a thin strip with one icon
// per tile it controls; a click on an icon shows or hides that tile (its
// layout "Visible") and its container lays out again. It controls the other
// tiles of its own container, or the tiles its "IconIds" name by their
// layout "ID" (resolved once all of them exist, at a notification of its
// container). "Alignment" 36 centres the icons, another value starts them
// at the edge.
//
// Threads: message thread only.

#include "ui/floating/tiles/FloatingTileContainer.h"

namespace vantor
{

class VisibilityToggleBar : public FloatingTileContent,
                            public juce::Component
{
public:
    enum BarPropertyIds
    {
        Alignment = FloatingTileContent::numPropertyIds,
        IconIds,
        numBarPropertyIds
    };

    static constexpr int centred = 36;

    class Icon : public juce::Component,
                 private juce::Button::Listener
    {
    public:
        static constexpr juce::uint32 offColours[3] = { 0x66ffffff, 0x80ffffff, 0x99ffffff };
        static constexpr juce::uint32 onColours[3] = { 0xffffffff, 0xffffffff, 0xffffffff };

        explicit Icon (FloatingTile* tile);
        ~Icon() override;

        // Colours and tooltip from the tile's visibility.
        void refreshIconState();

        juce::ShapeButton& getButton() noexcept { return *button; }
        FloatingTile* getTile() const;
        bool isOn() const noexcept { return on; }

        // The button's colour at rest, as last set.
        juce::Colour getNormalColour() const noexcept { return normalColour; }

        void resized() override;

    private:
        void buttonClicked (juce::Button* b) override;

        bool on = true;
        juce::Colour normalColour;
        std::unique_ptr<juce::ShapeButton> button;
        juce::DropShadowEffect shadow;
        juce::Component::SafePointer<FloatingTile> tile;
    };

    explicit VisibilityToggleBar (FloatingTile* parent);
    ~VisibilityToggleBar() override;

    juce::Identifier getTypeId() const override { return "VisibilityToggleBar"; }
    bool wantsTitleBar() const override { return false; }
    int getFixedWidth() const override { return 32; }
    int getFixedHeight() const override { return 26; }

    // "IconIds" (the controlled tiles' ids, or the pending ids while none
    // are resolved) and "Alignment", always.
    juce::var toDynamicObject() const override;

    // "IconIds" are added to the pending ids.
    void fromDynamicObject (const juce::var& object) override;

    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numBarPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // Resolves pending ids (when every one names a tile) and rebuilds the
    // icons.
    void siblingsChanged() override;

    void rebuildIcons();
    void addIconFor (FloatingTile* tile);

    int getNumIcons() const noexcept { return (int) icons.size(); }
    Icon* getIcon (int index) const;
    const juce::StringArray& getPendingIds() const noexcept { return pendingIds; }
    int getAlignment() const noexcept { return alignment; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    FloatingTileContainer* getControlledContainer() const;

    juce::StringArray pendingIds;
    int alignment = centred;
    juce::Component::SafePointer<juce::Component> controlledContainer;
    std::vector<juce::Component::SafePointer<FloatingTile>> controlledTiles;
    std::vector<std::unique_ptr<Icon>> icons;
};

} // namespace vantor
