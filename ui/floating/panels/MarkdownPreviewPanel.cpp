/*
 * Shows a markdown preview inside a floating tile and translates the tile's stored properties into
 * its options, style and content. fromDynamicObject drives it: it reads the properties into
 * members, then the first call builds the preview through initPreview and later calls only pass
 * flags, contents width and style on through applyToPreview. The content comes either from the
 * controller's shared documentation holder or from a private holder behind a fixed text, decided
 * once when the preview is built. Until then resized and visibilityChanged do nothing, so
 * initPreview calls both at its end.
 */
#include "ui/floating/panels/MarkdownPreviewPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/display/MarkdownPreview.h"
#include "docs/display/VantorMarkdownPreview.h"
#include "frontend/controller/MainController.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "ui/floating/tiles/FloatingTile.h"

namespace vantor
{

namespace
{
    // The order is part of the contract: getDefaultablePropertyId takes entry index -
    // numPropertyIds, so a new property needs its name at the place its index has.
    const char* const markdownPanelIds[] = { "ShowToc", "ShowSearch", "ShowBack", "BoldFontName",
                                             "FixTocWidth", "StartURL", "ServerUpdateURL", "CustomContent" };

    // The holder behind a fixed text: no documentation folder, no
    // generators, nothing cached; only web links and anchors resolve.
    class FixedTextHolder : public MarkdownDatabaseHolder
    {
    public:
        void setupContentProcessor (MarkdownContentProcessor* processor) override
        {
            if (processor != nullptr)
                processor->linkResolvers.add (new MarkdownParser::DefaultLinkResolver (nullptr));
        }

        void createItemGenerators() override {}
        juce::File getCacheFolder() const override { return {}; }
        juce::File getSourceFolder() const override { return {}; }
    };
}

MarkdownPreviewPanel::MarkdownPreviewPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    // The item colours have fixed roles here: itemColour1 is for headlines, itemColour2 for links
    // and itemColour3 for the background of the contents tree.
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff333333));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xff708090));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0xff222222));
}

MarkdownPreviewPanel::~MarkdownPreviewPanel()
{
    // The preview was built on a reference to its holder, which can be the panel's own
    // fixedTextHolder, so it goes first, while the holder still exists.
    preview = nullptr;
}

// Indices below numPropertyIds belong to the base class. One past the last special id gives a null
// Identifier instead of reading beyond the table.
juce::Identifier MarkdownPreviewPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (markdownPanelIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var MarkdownPreviewPanel::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ShowToc:         return true;
        case ShowSearch:      return true;
        case ShowBack:        return true;
        case BoldFontName:    return juce::String();
        case FixTocWidth:     return -1;
        case StartURL:        return juce::String ("/");
        case ServerUpdateURL: return juce::String();
        case CustomContent:   return juce::String();
        default:              return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var MarkdownPreviewPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    // Passes the default along with each value, taken from the same getDefaultProperty that the
    // flags fall back on when they are read.
    const auto store = [&] (int index, const juce::var& value) { storePropertyInObject (object, index, value, getDefaultProperty (index)); };

    store (ShowBack, showBack);
    store (ShowSearch, showSearch);
    store (ShowToc, showToc);
    store (BoldFontName, boldFontName);
    store (FixTocWidth, fixTocWidth);
    store (StartURL, startUrl);
    store (ServerUpdateURL, serverUpdateUrl);
    store (CustomContent, customContent);
    return object;
}

void MarkdownPreviewPanel::fromDynamicObject (const juce::var& object)
{
    // The base class reads its part first; font and colours are asked for further down.
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };
    // Flags are read as numbers: 0 is false and any other value true, with the property's own
    // default as fallback.
    const auto flag = [&] (int index) { return ValueTreeReader::toInt (get (index), (bool) getDefaultProperty (index) ? 1 : 0) != 0; };

    serverUpdateUrl = ValueTreeReader::toText (get (ServerUpdateURL));
    showSearch = flag (ShowSearch);
    showBack = flag (ShowBack);
    showToc = flag (ShowToc);
    startUrl = ValueTreeReader::toText (get (StartURL));
    customContent = ValueTreeReader::toText (get (CustomContent));
    boldFontName = ValueTreeReader::toText (get (BoldFontName));

    const auto f = getFont();
    styleData.font = f;
    styleData.fontSize = f.getHeight();

    if (boldFontName.isNotEmpty())
    {
        styleData.useSpecialBoldFont = true;

        // Asked for at the height of the normal font, so bold and plain text have one size.
        // Finding a font by name needs the controller.
        if (auto* mc = getMainController())
            styleData.boldFont = mc->getFontFromString (boldFontName, f.getHeight());
    }

    styleData.bgColour = getColour (ColourHolder::bgColour);
    styleData.textColour = getColour (ColourHolder::textColour);
    styleData.headlineColour = getColour (ColourHolder::itemColour1);
    styleData.linkColour = getColour (ColourHolder::itemColour2);

    // -1 lets the contents tree choose; a fixed width is at most a wide
    // screen's.
    fixTocWidth = juce::jlimit (-1, 16384, ValueTreeReader::toInt (get (FixTocWidth), -1));

    // StartURL and CustomContent are loaded by initPreview alone, so a later call stores new
    // values without changing the page shown. Out-of-range widths are already limited here: -5
    // became -1 and 20000 became 16384.
    if (preview == nullptr)
        initPreview();
    else
        applyToPreview();
}

int MarkdownPreviewPanel::getPreviewFlags() const noexcept
{
    auto flags = (int) MarkdownPreview::editFlag;

    // True when at least one of the two is on: with only "back" on, showSearch differs from
    // showBack; with both off the bar is left out.
    if (showSearch || showSearch != showBack)
        flags |= MarkdownPreview::topbarFlag;

    if (showSearch)
        flags |= MarkdownPreview::searchFlag;

    if (showBack)
        flags |= MarkdownPreview::backFlag;

    if (showToc)
        flags |= MarkdownPreview::tocFlag;

    return flags;
}

// The options, width and style are set before resized(), so that the new layout is made with all
// of them.
void MarkdownPreviewPanel::applyToPreview()
{
    if (preview == nullptr)
        return;

    preview->viewOptions = getPreviewFlags();
    preview->setFixedTocWidth (fixTocWidth);

    const auto background = getColour (ColourHolder::itemColour3);
    preview->setColour (juce::TreeView::backgroundColourId, background);
    preview->getInternalComponent().setColour (juce::TreeView::backgroundColourId, background);

    preview->setStyleData (styleData);
    preview->resized();
}

void MarkdownPreviewPanel::initPreview()
{
    if (preview != nullptr)
        return;

    auto* mc = getMainController();
    ProjectDocDatabaseHolder* projectHolder = nullptr;
    MarkdownDatabaseHolder* holder = nullptr;

    // A fixed text never reaches the documentation (nor does a panel
    // without a controller).
    if (customContent.isEmpty() && mc != nullptr)
    {
        // The holder belongs to the controller and is shared, unlike the one made below, which
        // this panel owns.
        projectHolder = &mc->getProjectDocHolder();
        holder = projectHolder;
    }
    else
    {
        fixedTextHolder = std::make_unique<FixedTextHolder>();
        holder = fixedTextHolder.get();
    }

    // The product's documentation can be edited; a fixed text cannot.
    if (projectHolder != nullptr)
        preview = std::make_unique<VantorMarkdownPreview> (*projectHolder);
    else
        preview = std::make_unique<MarkdownPreview> (*holder);
    addAndMakeVisible (*preview);

    // Style and flags go in before the content, so the first page is already laid out with them.
    applyToPreview();

    if (customContent.isNotEmpty())
    {
        preview->setNewText (customContent, true);
    }
    else if (projectHolder != nullptr)
    {
        // The controller rebuilt a new holder once already: the first
        // panel shows that build.
        if (! projectHolder->takeFreshBuild())
            projectHolder->rebuildDatabase();

        // Comes after the build, so the start address is looked up in a filled database.
        preview->gotoLink (MarkdownLink (projectHolder->getDatabaseRootDirectory(), startUrl));
    }

    // Both returned early while there was no preview, so calls made before this point had no
    // effect and are made up for here.
    visibilityChanged();
    resized();
}

void MarkdownPreviewPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

// Folding is tested before the title bar, since a folded tile leaves the preview no room at all. A
// panel lower than the title bar gives it a height of 0, not a negative one.
void MarkdownPreviewPanel::resized()
{
    if (preview == nullptr)
        return;

    auto* tile = getParentShell();

    if (tile != nullptr && tile->getLayoutData().isFolded())
        preview->setBounds ({});
    else if (tile != nullptr && tile->isTitleBarDisplayed())
        preview->setBounds (0, FloatingTile::titleBarHeight, getWidth(), juce::jmax (0, getHeight() - FloatingTile::titleBarHeight));
    else
        preview->setBounds (getLocalBounds());
}

// Runs at each change of visibility, so a hidden panel hands its address over only when it is
// shown, and does so again each time.
void MarkdownPreviewPanel::visibilityChanged()
{
    if (! isVisible() || preview == nullptr || serverUpdateUrl.isEmpty())
        return;

    // The cast gives null for the fixed-text holder, which leads to the controller's holder below.
    auto* projectHolder = dynamic_cast<ProjectDocDatabaseHolder*> (preview->getLiveHolder());

    // A fixed text shows no documentation, but its address still updates
    // the product's.
    if (projectHolder == nullptr && customContent.isNotEmpty())
        if (auto* mc = getMainController())
            projectHolder = &mc->getProjectDocHolder();

    if (projectHolder != nullptr)
    {
        const juce::URL url (serverUpdateUrl);
        const auto scheme = url.getScheme().toLowerCase();

        // Only a web address with a host reaches the updater.
        if (url.isWellFormed() && (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty())
            projectHolder->setServerUpdateURL (url);
    }
}

} // namespace vantor
