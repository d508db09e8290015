/*
 * Creates the panel a tile shows and moves its properties to and from a layout object. These are
 * separate steps: createPanelFromJson only uses the type name to pick a registry entry, and
 * fromDynamicObject must then run on the new panel to load its titles, font and colours. Property
 * names are looked up by enum index in two tables, which reading and writing share. Colours travel
 * as text through ColourHolder, which compares them with its own defaults. A panel reaches its
 * tile by the stored owner for layout data and the main controller, and by the component hierarchy
 * for repainting and bounds.
 */
#include "ui/floating/tiles/FloatingTileContent.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/panels/VisibilityToggleBar.h"
#include "ui/floating/panels/InterfaceContentPanel.h"
#include "ui/floating/panels/ActivityLedPanel.h"
#include "ui/floating/module/DataEditorPanels.h"
#include "ui/floating/module/DraggableFilterPanel.h"
#include "ui/floating/module/FilterDisplayPanel.h"
#include "ui/floating/module/MatrixPeakMeter.h"
#include "ui/views/displays/AudioAnalyserComponent.h"
#include "ui/floating/panels/ExpansionEditBar.h"
#include "ui/floating/tables/ExternalFileTableBase.h"
#include "ui/floating/panels/FrontendMacroPanel.h"
#include "ui/floating/midi/MidiLearnPanel.h"
#include "ui/floating/midi/MPEPanel.h"
#include "ui/floating/midi/MidiKeyboardPanel.h"
#include "ui/floating/midi/MidiOverlayPanel.h"
#include "ui/floating/tables/SampleMapBrowser.h"
#include "ui/floating/panels/SettingsPanels.h"
#include "ui/floating/module/GlobalConnectorPanel.h"
#include "ui/floating/panels/AboutPagePanel.h"
#include "ui/floating/panels/InformationPanels.h"
#include "ui/floating/panels/RLottieFloatingTile.h"
#include "ui/presets/PresetBrowserPanel.h"
#include "sampler/module/ModulatorSampler.h"
#include "ui/views/displays/WaterfallComponent.h"
#include "ui/views/displays/WaveformPanel.h"

namespace vantor
{

namespace
{
    // Indexed by ColourId, so the order must match that enum. The range checks below use
    // numColourIds, not the length of this array, so a new colour needs an entry in both places.
    const juce::Identifier colourIds[] = { "bgColour", "textColour", "itemColour1", "itemColour2", "itemColour3" };
    // Upper end of the range passed along when FontSize is read from a layout object.
    constexpr float maxFontSize = 1000.0f;

    // Indexed by PanelPropertyId in the same order. These texts are the keys in stored layouts, so
    // renaming one makes existing layouts lose that property.
    const juce::Identifier panelIds[] = { "Type", "Title", "StyleData", "ColourData", "LayoutData", "Font", "FontSize" };

    // The hexadecimal digits of the text, others skipped, in an unsigned
    // number that keeps the last sixteen of them (no signed overflow however
    // long the text is).
    juce::uint64 hexValue (const juce::String& text)
    {
        juce::uint64 result = 0;

        for (auto c : text)
        {
            // Gives -1 for a character that is no hexadecimal digit, which is how the "x" of a
            // "0x" prefix drops out.
            const auto digit = juce::CharacterFunctions::getHexDigitValue (c);

            // Each digit moves the earlier ones up by four bits: "0xff" runs through 0, 0, 15 and
            // ends at 255. From the seventeenth digit on, the oldest bits fall off the top.
            if (digit >= 0)
                result = (result << 4) | (juce::uint64) digit;
        }

        return result;
    }

    // The test for non-empty text is needed because containsOnly is also true for a text without
    // characters.
    bool isPlainDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }
}

//==============================================================================

FloatingTileContent::ColourHolder::ColourHolder() = default;
FloatingTileContent::ColourHolder::~ColourHolder() = default;

// The widening to 64 bits starts from an unsigned value, so a colour with a high alpha stays
// positive and gives eight digits instead of sixteen with a run of leading f. Leading zeros are
// dropped, which is why readColour must accept short texts.
juce::String FloatingTileContent::ColourHolder::toColourText (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb);
}

// Reads back what toColourText writes, and also accepts decimal texts and 64-bit numbers. The
// result is written only when the method returns true, so a caller can keep its old colour on
// false.
bool FloatingTileContent::ColourHolder::readColour (const juce::var& value, juce::uint32& result)
{
    if (value.isString())
    {
        const auto text = value.toString();

        // The writer gives up to eight hexadecimal digits without prefix; a
        // text of at most eight plain digits is one of those, while a decimal
        // colour with an alpha takes ten digits.
        const auto asHex = text.containsAnyOf ("ABCDEFabcdefx") || (isPlainDigits (text) && text.length() <= 8);
        // "12345678" has eight plain digits and is read as 0x12345678, while "4281545523" has ten
        // and is read as a decimal, giving 0xff333333. In "0x00112233" only the "x" marks the text
        // as hexadecimal. The mask keeps the low 32 bits, so of a longer hexadecimal text the last
        // eight digits count.
        result = asHex ? (juce::uint32) (hexValue (text) & 0xffffffff)
                       : (juce::uint32) ((juce::uint64) ValueTreeReader::toInt64 (text, 0) & 0xffffffff);
        return true;
    }

    // A var that holds a plain 32-bit int does not answer true here, so it ends at the false
    // below.
    if (value.isInt64())
    {
        result = (juce::uint32) ((juce::int64) value & 0xffffffff);
        return true;
    }

    return false;
}

// Value and default are both passed as text from toColourText, so equal colours compare as equal
// texts.
juce::var FloatingTileContent::ColourHolder::toDynamicObject() const
{
    juce::var object (new juce::DynamicObject());

    for (int i = 0; i < numColourIds; ++i)
        storePropertyInObject (object, i, toColourText (colours[(size_t) i]), getDefaultProperty (i));

    return object;
}

// A slot missing from the object comes back as the default's text and passes through readColour
// like a stored one. The defaults must therefore be set before a layout is read.
void FloatingTileContent::ColourHolder::fromDynamicObject (const juce::var& object)
{
    for (int i = 0; i < numColourIds; ++i)
    {
        // Stays local until readColour succeeds, so a value of the wrong kind cannot overwrite the
        // slot with 0.
        juce::uint32 c = 0;

        if (readColour (getPropertyFromObject (object, i), c))
            colours[(size_t) i] = c;
    }
}

// Returns text, not a number, because this value is both compared with written texts and parsed by
// readColour.
juce::var FloatingTileContent::ColourHolder::getDefaultProperty (int index) const
{
    if (juce::isPositiveAndBelow (index, (int) numColourIds))
        return toColourText (defaults[(size_t) index]);

    return {};
}

juce::Identifier FloatingTileContent::ColourHolder::getDefaultablePropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? colourIds[index] : juce::Identifier();
}

juce::Colour FloatingTileContent::ColourHolder::getColour (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? juce::Colour (colours[(size_t) index]) : juce::Colour();
}

juce::Colour FloatingTileContent::ColourHolder::getDefaultColour (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? juce::Colour (defaults[(size_t) index]) : juce::Colour();
}

void FloatingTileContent::ColourHolder::setColour (int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow (index, (int) numColourIds))
        colours[(size_t) index] = c.getARGB();
}

void FloatingTileContent::ColourHolder::setDefaultColour (int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow (index, (int) numColourIds))
        defaults[(size_t) index] = c.getARGB();
}

//==============================================================================

FloatingTileContent::FloatingTileContent (FloatingTile* ownerTile)
    : styleData (new juce::DynamicObject()),
      owner (ownerTile)
{
}

FloatingTileContent::~FloatingTileContent() = default;

// The values used for properties a layout object lacks. Type and LayoutData have none and give a
// void var.
juce::var FloatingTileContent::getDefaultProperty (int index) const
{
    switch (index)
    {
        case Title:      return juce::String();
        // A new object on each call, so panels that fall back to it do not share one style object.
        case StyleData:  return juce::var (new juce::DynamicObject());
        // Gives the colours that currently differ from their defaults, not an empty object.
        // Reading a layout without "ColourData" thus puts the present colours back and leaves them
        // unchanged.
        case ColourData: return colourHolder.toDynamicObject();
        // Applies once a layout without "Font" has been read. Until then fontName is empty and
        // getFont takes its fallback.
        case Font:       return "Oxygen Bold";
        case FontSize:   return 14.0;
        default:         return {};
    }
}

juce::Identifier FloatingTileContent::getDefaultablePropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numPropertyIds) ? panelIds[index] : juce::Identifier();
}

// The type id comes from the concrete panel's getTypeId and is what createPanelFromJson later
// looks up. LayoutData belongs to the tile, not the panel, so it is written only while an owner
// tile exists.
juce::var FloatingTileContent::toDynamicObject() const
{
    juce::var object (new juce::DynamicObject());

    storePropertyInObject (object, Type, getTypeId().toString());
    // The only property here passed with an explicit default, the empty title.
    storePropertyInObject (object, Title, customTitle, juce::String());
    storePropertyInObject (object, StyleData, styleData);
    storePropertyInObject (object, Font, fontName);
    storePropertyInObject (object, FontSize, (double) fontSize);

    if (auto* tile = getOwnerTile())
        storePropertyInObject (object, LayoutData, tile->getLayoutData().toDynamicObject());

    storePropertyInObject (object, ColourData, colourHolder.toDynamicObject());
    return object;
}

// Type is not read, since it already decided which class was created. The dynamic title is neither
// stored nor reset here, so one that is set still wins in getBestTitle after loading.
void FloatingTileContent::fromDynamicObject (const juce::var& object)
{
    customTitle = getPropertyFromObject (object, Title).toString();
    styleData = getPropertyFromObject (object, StyleData);
    fontName = getPropertyFromObject (object, Font).toString();
    // Passes 0 to maxFontSize as the range and 14 as the fallback, the same size the member starts
    // with.
    fontSize = ValueTreeReader::toFloat (getPropertyFromObject (object, FontSize), 0.0f, maxFontSize, 14.0f);

    colourHolder.fromDynamicObject (getPropertyFromObject (object, ColourData));

    // Writes into the owner tile's own layout data, so loading a panel also changes its tile.
    // Without an owner this part of the object is ignored.
    if (auto* tile = getOwnerTile())
        tile->getLayoutData().fromDynamicObject (getPropertyFromObject (object, LayoutData));
}

int FloatingTileContent::getFixedSizeForOrientation() const
{
    if (auto* tile = getOwnerTile())
    {
        // The enum names the container, not the measured side: in a Vertical one the tiles stand
        // side by side, so the width is what can be fixed. A tile in any other kind of parent gets
        // 0.
        switch (tile->getParentType())
        {
            case FloatingTile::Vertical:   return getFixedWidth();
            case FloatingTile::Horizontal: return getFixedHeight();
            default: break;
        }
    }

    return 0;
}

// The owner is held as a SafePointer to juce::Component, which becomes null when the tile is
// deleted, so the cast back to FloatingTile is needed and callers must check for null.
FloatingTile* FloatingTileContent::getOwnerTile() const
{
    return dynamic_cast<FloatingTile*> (owner.getComponent());
}

void FloatingTileContent::setOwnerTile (FloatingTile* tile)
{
    owner = tile;
}

// Casts sideways from the panel base to juce::Component, which only the concrete class derives
// from. Only the direct parent is looked at, so the result is null until the panel has been added
// to a tile, even if an owner is already set.
FloatingTile* FloatingTileContent::getParentShell() const
{
    if (auto* c = dynamic_cast<const juce::Component*> (this))
        return dynamic_cast<FloatingTile*> (c->getParentComponent());

    return nullptr;
}

MainController* FloatingTileContent::getMainController() const
{
    auto* tile = getOwnerTile();
    return tile != nullptr ? tile->getMainController() : nullptr;
}

// Call this before a layout is read, normally while the panel is being set up: it also replaces
// the current colour, so a colour loaded earlier would be lost.
void FloatingTileContent::setDefaultPanelColour (int index, juce::Colour c)
{
    colourHolder.setDefaultColour (index, c);
    colourHolder.setColour (index, c);
}

// The fallback is also taken when a name is set but no main controller can be reached, and it
// ignores the panel's font size.
juce::Font FloatingTileContent::getFont() const
{
    if (fontName.isNotEmpty())
        if (auto* mc = getMainController())
            return mc->getFontFromString (fontName, fontSize);

    return juce::Font (14.0f);
}

// The title is stored first because refreshLayout runs at once and may ask for it. There is no
// check for an unchanged title, so each call repaints and lays out the container again.
void FloatingTileContent::setDynamicTitle (const juce::String& t)
{
    dynamicTitle = t;

    auto* tile = getParentShell();

    // The panel may not lie in a tile yet; the title is then kept and only the panel itself is
    // repainted.
    if (tile != nullptr)
        tile->repaint();

    if (auto* c = dynamic_cast<juce::Component*> (this))
        c->repaint();

    if (tile != nullptr)
    {
        if (auto* container = tile->getParentContainer())
        {
            container->refreshLayout();

            // The container type is not known to be a component here, so it is cast before
            // repainting.
            if (auto* cc = dynamic_cast<juce::Component*> (container))
                cc->repaint();
        }
    }
}

juce::String FloatingTileContent::getBestTitle() const
{
    if (dynamicTitle.isNotEmpty())
        return dynamicTitle;

    if (customTitle.isNotEmpty())
        return customTitle;

    // The base getTitle returns the type id, so the container step below is reached only by a
    // class that overrides it with an empty text.
    const auto title = getTitle();

    // The call on the first tile's panel is recursive, so nested containers without titles pass
    // the question down. If the innermost first panel has the dynamic title "Mixer", the outer
    // container reports "Mixer" too. A container without tiles, or whose first tile has no panel,
    // returns the empty title.
    if (title.isEmpty())
        if (auto* container = dynamic_cast<const FloatingTileContainer*> (this); container != nullptr && container->getNumComponents() > 0)
            if (auto* first = container->getComponent (0); first != nullptr && first->getCurrentFloatingPanel() != nullptr)
                return first->getCurrentFloatingPanel()->getBestTitle();

    return title;
}

juce::Rectangle<int> FloatingTileContent::getParentContentBounds() const
{
    auto* tile = getParentShell();
    return tile != nullptr ? tile->getContentBounds() : juce::Rectangle<int>();
}

// The tile must not be null, as its registry is used directly. An id the registry lacks still
// gives a panel, made from entry 0.
std::unique_ptr<FloatingTileContent> FloatingTileContent::createPanelForTile (const juce::Identifier& id, FloatingTile* tile)
{
    return tile->getPanelFactory().createPanelOfType (id, tile);
}

std::unique_ptr<FloatingTileContent> FloatingTileContent::createPanelFromJson (const juce::var& object, FloatingTile* tile)
{
    // Built directly and not through the registry, so this case does not depend on which types the
    // tile has registered.
    if (! object.isObject())
        return std::make_unique<EmptyComponent> (tile);

    auto type = object.getProperty (panelIds[Type], {}).toString();

    // juce::Identifier must not be made from an empty string, so the name is filled in before the
    // conversion below.
    if (type.isEmpty())
        type = "Empty";

    return createPanelForTile (juce::Identifier (type), tile);
}

//==============================================================================

void FloatingTileContent::Factory::addPanelType (const juce::Identifier& id, int menuNumber, CreateFunction create)
{
    // Appends without looking for duplicates. As indexOf returns the first match, a second entry
    // with the same id is never picked by id, though it still counts in getNumEntries. Running one
    // of the add methods twice on a registry doubles its entries.
    entries.push_back ({ id, menuNumber, std::move (create) });
}

void FloatingTileContent::Factory::addLayoutPanelTypes()
{
    // The factory functions take the tile as the panel's owner and hand the new panel to the
    // caller. The menu number is independent of the position in the list.
    addPanelType ("Spacer", 2, [] (FloatingTile* t) { return std::make_unique<SpacerPanel> (t); });
    addPanelType ("VisibilityToggleBar", 3, [] (FloatingTile* t) { return std::make_unique<VisibilityToggleBar> (t); });
    addPanelType ("HorizontalTile", 5, [] (FloatingTile* t) { return std::make_unique<HorizontalTile> (t); });
    addPanelType ("VerticalTile", 6, [] (FloatingTile* t) { return std::make_unique<VerticalTile> (t); });
    addPanelType ("Tabs", 7, [] (FloatingTile* t) { return std::make_unique<FloatingTabComponent> (t); });
}

void FloatingTileContent::Factory::addFrontEndPanelTypes()
{
    // When this method is the first to fill a registry, Empty is entry 0 and so the panel created
    // for unknown ids. Its number 1 is also what getMenuNumberOfTile gives for a tile without a
    // panel.
    addPanelType ("Empty", 1, [] (FloatingTile* t) { return std::make_unique<EmptyComponent> (t); });
    addPanelType (PresetBrowserPanel::getPanelId(), 15, [] (FloatingTile* t) { return std::make_unique<PresetBrowserPanel> (t); });
    addPanelType (AboutPagePanel::getPanelId(), 60, [] (FloatingTile* t) { return std::make_unique<AboutPagePanel> (t); });
    addPanelType (MidiKeyboardPanel::getPanelId(), 12, [] (FloatingTile* t) { return std::make_unique<MidiKeyboardPanel> (t); });
    addPanelType (PerformanceLabelPanel::getPanelId(), 51, [] (FloatingTile* t) { return std::make_unique<PerformanceLabelPanel> (t); });
    addPanelType (MidiOverlayPanel::getPanelId(), 13, [] (FloatingTile* t) { return std::make_unique<MidiOverlayPanel> (t); });
    addPanelType (ActivityLedPanel::getPanelId(), 52, [] (FloatingTile* t) { return std::make_unique<ActivityLedPanel> (t); });
    addPanelType (CustomSettingsWindowPanel::getPanelId(), 56, [] (FloatingTile* t) { return std::make_unique<CustomSettingsWindowPanel> (t); });
    addPanelType (MidiSourcePanel::getPanelId(), 58, [] (FloatingTile* t) { return std::make_unique<MidiSourcePanel> (t); });
    addPanelType (MidiChannelPanel::getPanelId(), 59, [] (FloatingTile* t) { return std::make_unique<MidiChannelPanel> (t); });
    addPanelType (TooltipPanel::getPanelId(), 57, [] (FloatingTile* t) { return std::make_unique<TooltipPanel> (t); });
    addPanelType (MidiLearnPanel::getPanelId(), 11, [] (FloatingTile* t) { return std::make_unique<MidiLearnPanel> (t); });
    addPanelType (FrontendMacroPanel::getPanelId(), 14, [] (FloatingTile* t) { return std::make_unique<FrontendMacroPanel> (t); });
    addPanelType (PlotterPanel::getPanelId(), 29, [] (FloatingTile* t) { return std::make_unique<PlotterPanel> (t); });
    addPanelType (AudioAnalyserComponent::Panel::getPanelId(), 30, [] (FloatingTile* t) { return std::make_unique<AudioAnalyserComponent::Panel> (t); });
    addPanelType (WaveformComponent::Panel::getPanelId(), 62, [] (FloatingTile* t) { return std::make_unique<WaveformComponent::Panel> (t); });
    addPanelType (FilterGraph::Panel::getPanelId(), 67, [] (FloatingTile* t) { return std::make_unique<FilterGraph::Panel> (t); });
    addPanelType (FilterDragOverlay::Panel::getPanelId(), 68, [] (FloatingTile* t) { return std::make_unique<FilterDragOverlay::Panel> (t); });
    addPanelType (WaterfallComponent::Panel::getPanelId(), 69, [] (FloatingTile* t) { return std::make_unique<WaterfallComponent::Panel> (t); });
    addPanelType (MPEPanel::getPanelId(), 70, [] (FloatingTile* t) { return std::make_unique<MPEPanel> (t); });
    addPanelType (AhdsrEnvelope::Panel::getPanelId(), 63, [] (FloatingTile* t) { return std::make_unique<AhdsrEnvelope::Panel> (t); });
    addPanelType (MarkdownPreviewPanel::getPanelId(), 66, [] (FloatingTile* t) { return std::make_unique<MarkdownPreviewPanel> (t); });
    addPanelType (MatrixPeakMeter::getPanelId(), 53, [] (FloatingTile* t) { return std::make_unique<MatrixPeakMeter> (t); });
}

void FloatingTileContent::Factory::addAllPanelTypes()
{
    // Running first makes Spacer entry 0, so in this registry an unknown id creates a Spacer and
    // not an Empty panel. Moving this call changes that fallback.
    addLayoutPanelTypes();
    addPanelType (Note::getPanelId(), 8, [] (FloatingTile* t) { return std::make_unique<Note> (t); });
    addPanelType (RLottieFloatingTile::getPanelId(), 33, [] (FloatingTile* t) { return std::make_unique<RLottieFloatingTile> (t); });
    addPanelType (ExpansionEditBar::getPanelId(), 42, [] (FloatingTile* t) { return std::make_unique<ExpansionEditBar> (t); });
    addPanelType (MarkdownEditorPanel::getPanelId(), 71, [] (FloatingTile* t) { return std::make_unique<MarkdownEditorPanel> (t); });
    addPanelType (ImagePoolTable::getPanelId(), 46, [] (FloatingTile* t) { return std::make_unique<ImagePoolTable> (t); });
    addPanelType (MidiFilePoolTable::getPanelId(), 50, [] (FloatingTile* t) { return std::make_unique<MidiFilePoolTable> (t); });
    addPanelType (AudioFilePoolTable::getPanelId(), 47, [] (FloatingTile* t) { return std::make_unique<AudioFilePoolTable> (t); });
    addPanelType (SampleMapPoolTable::getPanelId(), 49, [] (FloatingTile* t) { return std::make_unique<SampleMapPoolTable> (t); });
    // Adds "Empty" among others, so a layout object without a type finds its entry here.
    addFrontEndPanelTypes();
    addPanelType (InterfaceContentPanel::getPanelId(), 26, [] (FloatingTile* t) { return std::make_unique<InterfaceContentPanel> (t); });
    addPanelType (SampleMapBrowser::getPanelId(), 61, [] (FloatingTile* t) { return std::make_unique<SampleMapBrowser> (t); });
    addPanelType (GlobalConnectorPanel<ModulatorSampler>::getPanelId(), 16,
                  [] (FloatingTile* t) { return std::make_unique<GlobalConnectorPanel<ModulatorSampler>> (t); });
    addPanelType (TableEditorPanel::getPanelId(), 27, [] (FloatingTile* t) { return std::make_unique<TableEditorPanel> (t); });
    addPanelType (SliderPackPanel::getPanelId(), 28, [] (FloatingTile* t) { return std::make_unique<SliderPackPanel> (t); });
}

// A linear search in the order of registration; -1 means the id is not registered.
int FloatingTileContent::Factory::indexOf (const juce::Identifier& id) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return (int) i;

    return -1;
}

juce::Identifier FloatingTileContent::Factory::getIdAt (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t) index].id : juce::Identifier();
}

int FloatingTileContent::Factory::getMenuNumberAt (int index) const
{
    // None of the types registered above uses 0, so for them it marks an index out of range.
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t) index].menuNumber : 0;
}

std::unique_ptr<FloatingTileContent> FloatingTileContent::Factory::createPanelOfType (const juce::Identifier& id, FloatingTile* tile) const
{
    // Reports the misuse in debug builds; in release builds the check below returns null, as there
    // is no entry 0 to fall back on.
    jassert (! entries.empty());

    if (entries.empty())
        return nullptr;

    const auto index = indexOf (id);
    // indexOf gives -1 for an unknown id and jmax turns that into 0, the fallback entry. The
    // entry's create function must not be empty, since calling an empty std::function throws.
    return entries[(size_t) juce::jmax (0, index)].create (tile);
}

int FloatingTileContent::Factory::getMenuNumberOfTile (const FloatingTile& tile) const
{
    auto* panel = tile.getCurrentFloatingPanel();

    if (panel == nullptr)
        return 1;

    const auto index = indexOf (panel->getTypeId());
    // Unlike createPanelOfType, an unknown type does not fall back to entry 0 here, so a panel of
    // a foreign type is not reported under another type's number.
    return index < 0 ? 0 : entries[(size_t) index].menuNumber;
}

std::unique_ptr<juce::Drawable> FloatingTileContent::Factory::getIconDrawable (int menuNumber)
{
    const auto path = getIconPath (menuNumber);
    auto hasSegment = false;

    // Looks for at least one line or curve. A path that only moves to a point and closes there
    // draws nothing and gives null, while a move followed by one line is enough for an icon.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::closePath)
            hasSegment = true;

    if (! hasSegment)
        return nullptr;

    // A new drawable on each call, owned by the caller, who can recolour it without affecting
    // other icons.
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (juce::Colours::white);
    return drawable;
}

} // namespace vantor
