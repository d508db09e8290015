#pragma once

// PresetBrowserPanel ("PresetBrowser"): the floating-tile panel that shows
// one preset browser (PresetBrowser.h) in an interface layout. Besides the
// seven base properties of every panel it stores the browser's 21 layout
// options ("ShowFolderButton" ... "FullPathFavorites", 28 properties in
// all), always all of them when written. Stored values come from outside:
// flags and numbers go through the checked conversions ("NumColumns" is held
// to 1 ... 3), and an array option is taken only when the stored value is an
// array (anything else keeps the list it had). The panel's colours default
// to bgColour 0xF7000000, textColour white and itemColour1 0xFF90FFB1 and
// become the browser's background, text and highlight colours; its font the
// browser's font. The options reach the browser when the panel reads its
// properties and at every layout.
//
// While the product script installed a global script look-and-feel the
// panel gives the browser a script-drawn look-and-feel of its own (the
// preset-browser drawing stays the browser's default where that one has
// none); the browser goes before that look-and-feel. The tile shows no
// title bar unless its layout data forces one.
//
// Threads: the message thread.

#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/presets/PresetBrowser.h"

#include <memory>

namespace vantor
{

class PresetBrowserPanel : public FloatingTileContent,
                           public juce::Component
{
public:
    enum SpecialPanelIds
    {
        ShowFolderButton = FloatingTileContent::numPropertyIds,
        ShowSaveButton,
        ShowNotes,
        ShowEditButtons,
        ShowFavoriteIcon,
        ShowExpansionsAsColumn,
        NumColumns,
        ColumnWidthRatio,
        EditButtonOffset,
        ListAreaOffset,
        ShowAddButton,
        ShowRenameButton,
        ShowDeleteButton,
        ShowSearchBar,
        ButtonsInsideBorder,
        ColumnRowPadding,
        SearchBarBounds,
        SaveButtonBounds,
        MoreButtonBounds,
        FavoriteButtonBounds,
        FullPathFavorites,
        numSpecialPanelIds
    };

    explicit PresetBrowserPanel (FloatingTile* parent);
    ~PresetBrowserPanel() override;

    static juce::Identifier getPanelId() { return "PresetBrowser"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    const PresetBrowser::Options& getOptions() const noexcept { return options; }
    PresetBrowser* getPresetBrowser() const noexcept { return browser.get(); }
    juce::LookAndFeel* getBrowserLookAndFeel() const noexcept { return scriptLookAndFeel.get(); }

    void resized() override;

private:
    // The option's value as stored (the Options field of the property).
    juce::var getOptionValue (int index) const;

    // Colours and font into the record, the record to the browser.
    void applyOptions();

    PresetBrowser::Options options;
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;
    std::unique_ptr<PresetBrowser> browser;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserPanel)
};

} // namespace vantor
