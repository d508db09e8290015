/*
 * Turns the stored properties of a floating-tile panel into the layout options of one preset
 * browser, and back. Reading goes through fromDynamicObject, which fills the shared options record
 * by way of the field tables and lets applyOptions hand it to the browser; writing goes through
 * toDynamicObject, which asks getOptionValue for every entry of writeOrder. The tables tie the
 * properties to their names, their output order and their record fields, so a new option has to be
 * added to them together; NumColumns and EditButtonOffset are read and written by hand. Without a
 * controller there is no browser, but the options are still read and written.
 */
#include "ui/presets/PresetBrowserPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/floating/tiles/FloatingTile.h"

namespace vantor
{

namespace
{
    // Indexed by property id minus numPropertyIds, so the order has to be that of SpecialPanelIds.
    // Two swapped names would still compile, and their values would be stored under each other's
    // names.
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

    // Counts the options without the base panel's properties: 28 - 7 = 21. The asserts below
    // compare sizes only, so they do not notice an option listed twice in place of another.
    constexpr int numOptions = PresetBrowserPanel::numSpecialPanelIds - FloatingTileContent::numPropertyIds;
    static_assert (std::size (optionIds) == (size_t) numOptions);
    static_assert (std::size (writeOrder) == (size_t) numOptions);

    // The options' fields by property.
    using O = PresetBrowser::Options;

    // The on/off options, with the record member each one fills. Both fromDynamicObject and
    // getOptionValue walk this table; a flag left out of it would not be read, and would be
    // written as a void value.
    const std::pair<int, bool O::*> flagFields[] = {
        { PresetBrowserPanel::ShowFolderButton, &O::showFolderButton }, { PresetBrowserPanel::ShowSaveButton, &O::showSaveButton },
        { PresetBrowserPanel::ShowNotes, &O::showNotes }, { PresetBrowserPanel::ShowEditButtons, &O::showEditButtons },
        { PresetBrowserPanel::ShowFavoriteIcon, &O::showFavoriteIcon }, { PresetBrowserPanel::ShowExpansionsAsColumn, &O::showExpansionsAsColumn },
        { PresetBrowserPanel::ShowAddButton, &O::showAddButton }, { PresetBrowserPanel::ShowRenameButton, &O::showRenameButton },
        { PresetBrowserPanel::ShowDeleteButton, &O::showDeleteButton }, { PresetBrowserPanel::ShowSearchBar, &O::showSearchBar },
        { PresetBrowserPanel::ButtonsInsideBorder, &O::buttonsInsideBorder }, { PresetBrowserPanel::FullPathFavorites, &O::fullPathFavorites }
    };

    // The array options, walked the same way as flagFields. Their elements are taken over as they
    // come, since readList checks only that the value is an array.
    const std::pair<int, juce::Array<juce::var> O::*> listFields[] = {
        { PresetBrowserPanel::ColumnWidthRatio, &O::columnWidthRatios }, { PresetBrowserPanel::ListAreaOffset, &O::listAreaOffset },
        { PresetBrowserPanel::ColumnRowPadding, &O::columnRowPadding }, { PresetBrowserPanel::SearchBarBounds, &O::searchBarBounds },
        { PresetBrowserPanel::SaveButtonBounds, &O::saveButtonBounds }, { PresetBrowserPanel::MoreButtonBounds, &O::moreButtonBounds },
        { PresetBrowserPanel::FavoriteButtonBounds, &O::favoriteButtonBounds }
    };

    juce::var list (std::initializer_list<juce::var> values)
    {
        juce::Array<juce::var> a (values);
        return juce::var (a);
    }

    // Goes through the integer conversion with the fallback passed as 1 or 0, so a stored 0 gives
    // false and another integer, such as 2, gives true.
    bool readFlag (const juce::var& v, bool fallback)
    {
        return ValueTreeReader::toInt (v, fallback ? 1 : 0) != 0;
    }

    // An array replaces the list; anything else leaves it as it was.
    void readList (const juce::var& v, juce::Array<juce::var>& target)
    {
        // getArray gives null for a var that holds no array, a void one included, and the target
        // then stays untouched. An empty array is still an array and does empty the list.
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

    // Checked once, while the panel is built: a script look-and-feel installed later is not picked
    // up by this panel.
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

// The base answers for its own seven ids and the table for the rest: index 7 gives
// "ShowFolderButton", 27 gives "FullPathFavorites", and 28 is past the end and gives a null
// identifier.
juce::Identifier PresetBrowserPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (optionIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

// fromDynamicObject takes its flag fallbacks from here, so changing a flag's default also changes
// what a layout without a usable value for it shows.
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

// The two numbers are in no table and are answered first, then the field tables are searched. An
// index found in neither, such as one of the base panel's properties, gives a void value.
juce::var PresetBrowserPanel::getOptionValue (int index) const
{
    if (index == NumColumns)
        return options.numColumns;

    if (index == EditButtonOffset)
        return options.editButtonOffset;

    for (const auto& [i, flag] : flagFields)
        if (i == index)
            return options.*flag;

    for (const auto& [i, list] : listFields)
        if (i == index)
            return juce::var (options.*list);

    return {};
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
    // The base reads its part first, because applyOptions at the end takes the colours and the
    // font from it.
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };
    auto& o = options;

    for (const auto& [index, flag] : flagFields)
        o.*flag = readFlag (get (index), (bool) getDefaultProperty (index));

    // The closing 3 and 10 repeat the defaults in getDefaultProperty and have to change together
    // with them.
    o.numColumns = ValueTreeReader::toInt (get (NumColumns), 1, 3, 3);
    o.editButtonOffset = ValueTreeReader::toInt (get (EditButtonOffset), -1000, 1000, 10);

    for (const auto& [index, list] : listFields)
        readList (get (index), o.*list);

    applyOptions();
}

// Colours and font belong to the base panel and not to the 21 options, so they are copied into the
// record each time before the whole record goes to the browser. With no browser the record is
// still brought up to date.
void PresetBrowserPanel::applyOptions()
{
    options.highlightColour = getColour (ColourHolder::itemColour1);
    options.backgroundColour = getColour (ColourHolder::bgColour);
    options.textColour = getColour (ColourHolder::textColour);
    options.font = getFont();

    if (browser != nullptr)
        browser->setOptions (options);
}

// Applying the options here as well lets a panel colour or font that changed since the properties
// were read reach the browser at the next layout.
void PresetBrowserPanel::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());

    applyOptions();
}

} // namespace vantor
