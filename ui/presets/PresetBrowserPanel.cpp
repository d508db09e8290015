#include "ui/presets/PresetBrowserPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/floating/FloatingTile.h"

namespace vantor
{

namespace
{
    const char* const optionIds[] = {
        "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons", "ShowFavoriteIcon",
        "ShowExpansionsAsColumn", "NumColumns", "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
        "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar", "ButtonsInsideBorder",
        "ColumnRowPadding", "SearchBarBounds", "SaveButtonBounds", "MoreButtonBounds", "FavoriteButtonBounds",
        "FullPathFavorites"
    };

    // The order in which the options are written.
    constexpr int writeOrder[] = {
        PresetBrowserPanel::ShowSaveButton, PresetBrowserPanel::ShowExpansionsAsColumn,
        PresetBrowserPanel::ShowFolderButton, PresetBrowserPanel::ShowNotes, PresetBrowserPanel::ShowEditButtons,
        PresetBrowserPanel::EditButtonOffset, PresetBrowserPanel::ShowAddButton, PresetBrowserPanel::ShowRenameButton,
        PresetBrowserPanel::ShowDeleteButton, PresetBrowserPanel::ShowSearchBar, PresetBrowserPanel::ShowFavoriteIcon,
        PresetBrowserPanel::FullPathFavorites, PresetBrowserPanel::ButtonsInsideBorder, PresetBrowserPanel::NumColumns,
        PresetBrowserPanel::ColumnWidthRatio, PresetBrowserPanel::ListAreaOffset, PresetBrowserPanel::ColumnRowPadding,
        PresetBrowserPanel::SearchBarBounds, PresetBrowserPanel::MoreButtonBounds, PresetBrowserPanel::SaveButtonBounds,
        PresetBrowserPanel::FavoriteButtonBounds
    };

    constexpr int numOptions = PresetBrowserPanel::numSpecialPanelIds - FloatingTileContent::numPropertyIds;
    static_assert (std::size (optionIds) == (size_t) numOptions);
    static_assert (std::size (writeOrder) == (size_t) numOptions);

    juce::var list (std::initializer_list<juce::var> values)
    {
        juce::Array<juce::var> a (values);
        return juce::var (a);
    }

    bool readFlag (const juce::var& v, bool fallback)
    {
        return ValueTreeReader::toInt (v, fallback ? 1 : 0) != 0;
    }

    // An array replaces the list; anything else leaves it as it was.
    void readList (const juce::var& v, juce::Array<juce::var>& target)
    {
        if (auto* a = v.getArray())
            target = *a;
    }
}

PresetBrowserPanel::PresetBrowserPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xf7000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white);
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));

    // The record before any properties were read: no layout lists.
    options.columnWidthRatios.clear();
    options.listAreaOffset.clear();
    options.columnRowPadding.clear();

    auto* mc = getMainController();

    // A tile without an instance (a layout read for its structure alone)
    // has no presets to browse.
    if (mc == nullptr)
        return;

    browser = std::make_unique<PresetBrowser> (mc, 810, 500);
    addAndMakeVisible (*browser);

    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc->getScriptLookAndFeel().get()) != nullptr)
    {
        scriptLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
        browser->setLookAndFeel (scriptLookAndFeel.get());
    }
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    // The browser still draws with the look-and-feel until it is gone.
    browser = nullptr;
    scriptLookAndFeel = nullptr;
}

juce::Identifier PresetBrowserPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (optionIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var PresetBrowserPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    switch (index)
    {
        case ShowExpansionsAsColumn:
        case ButtonsInsideBorder:
        case FullPathFavorites:   return false;
        case NumColumns:          return 3;
        case ColumnWidthRatio:    return list ({ 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0 });
        case EditButtonOffset:    return 10;
        case ListAreaOffset:
        case ColumnRowPadding:    return list ({ 0, 0, 0, 0 });
        case SearchBarBounds:
        case SaveButtonBounds:
        case MoreButtonBounds:
        case FavoriteButtonBounds: return juce::var (juce::Array<juce::var>());
        case ShowFolderButton:
        case ShowSaveButton:
        case ShowNotes:
        case ShowEditButtons:
        case ShowFavoriteIcon:
        case ShowAddButton:
        case ShowRenameButton:
        case ShowDeleteButton:
        case ShowSearchBar:       return true;
        default:                  return {};
    }
}

juce::var PresetBrowserPanel::getOptionValue (int index) const
{
    const auto& o = options;

    switch (index)
    {
        case ShowFolderButton:       return o.showFolderButton;
        case ShowSaveButton:         return o.showSaveButton;
        case ShowNotes:              return o.showNotes;
        case ShowEditButtons:        return o.showEditButtons;
        case ShowFavoriteIcon:       return o.showFavoriteIcon;
        case ShowExpansionsAsColumn: return o.showExpansionsAsColumn;
        case NumColumns:             return o.numColumns;
        case ColumnWidthRatio:       return juce::var (o.columnWidthRatios);
        case EditButtonOffset:       return o.editButtonOffset;
        case ListAreaOffset:         return juce::var (o.listAreaOffset);
        case ShowAddButton:          return o.showAddButton;
        case ShowRenameButton:       return o.showRenameButton;
        case ShowDeleteButton:       return o.showDeleteButton;
        case ShowSearchBar:          return o.showSearchBar;
        case ButtonsInsideBorder:    return o.buttonsInsideBorder;
        case ColumnRowPadding:       return juce::var (o.columnRowPadding);
        case SearchBarBounds:        return juce::var (o.searchBarBounds);
        case SaveButtonBounds:       return juce::var (o.saveButtonBounds);
        case MoreButtonBounds:       return juce::var (o.moreButtonBounds);
        case FavoriteButtonBounds:   return juce::var (o.favoriteButtonBounds);
        case FullPathFavorites:      return o.fullPathFavorites;
        default:                     return {};
    }
}

juce::var PresetBrowserPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    // Every option, also where it equals its default.
    for (auto index : writeOrder)
        storePropertyInObject (object, index, getOptionValue (index));

    return object;
}

void PresetBrowserPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };
    auto& o = options;

    o.showFolderButton = readFlag (get (ShowFolderButton), true);
    o.showSaveButton = readFlag (get (ShowSaveButton), true);
    o.showNotes = readFlag (get (ShowNotes), true);
    o.showEditButtons = readFlag (get (ShowEditButtons), true);
    o.showFavoriteIcon = readFlag (get (ShowFavoriteIcon), true);
    o.showExpansionsAsColumn = readFlag (get (ShowExpansionsAsColumn), false);
    o.numColumns = ValueTreeReader::toInt (get (NumColumns), 1, 3, 3);
    o.editButtonOffset = ValueTreeReader::toInt (get (EditButtonOffset), -1000, 1000, 10);
    o.showAddButton = readFlag (get (ShowAddButton), true);
    o.showRenameButton = readFlag (get (ShowRenameButton), true);
    o.showDeleteButton = readFlag (get (ShowDeleteButton), true);
    o.showSearchBar = readFlag (get (ShowSearchBar), true);
    o.buttonsInsideBorder = readFlag (get (ButtonsInsideBorder), false);
    o.fullPathFavorites = readFlag (get (FullPathFavorites), false);

    readList (get (ColumnWidthRatio), o.columnWidthRatios);
    readList (get (ListAreaOffset), o.listAreaOffset);
    readList (get (ColumnRowPadding), o.columnRowPadding);
    readList (get (SearchBarBounds), o.searchBarBounds);
    readList (get (SaveButtonBounds), o.saveButtonBounds);
    readList (get (MoreButtonBounds), o.moreButtonBounds);
    readList (get (FavoriteButtonBounds), o.favoriteButtonBounds);

    applyOptions();
}

void PresetBrowserPanel::applyOptions()
{
    options.highlightColour = getColour (ColourHolder::itemColour1);
    options.backgroundColour = getColour (ColourHolder::bgColour);
    options.textColour = getColour (ColourHolder::textColour);
    options.font = getFont();

    if (browser != nullptr)
        browser->setOptions (options);
}

void PresetBrowserPanel::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());

    applyOptions();
}

} // namespace vantor
