#include "ui/floating/panels/MarkdownPreviewPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/database/ProjectDocDatabaseHolder.h"
#include "frontend/controller/MainController.h"
#include "ui/floating/tiles/FloatingTile.h"

namespace vantor
{

namespace
{
    const char* const markdownPanelIds[] = { "ShowToc", "ShowSearch", "ShowBack", "BoldFontName",
                                             "FixTocWidth", "StartURL", "ServerUpdateURL", "CustomContent" };

    // The colour the preview's page takes from the fifth panel colour.
    constexpr int pageBackgroundColourId = 0x1000500;

    bool readFlag (const juce::var& v, bool fallback)
    {
        return ValueTreeReader::toInt (v, 0, 1, fallback ? 1 : 0) != 0;
    }
}

MarkdownPreviewPanel::MarkdownPreviewPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff252525));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xff708090));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0xff222222));
}

MarkdownPreviewPanel::~MarkdownPreviewPanel()
{
    preview.reset();
}

juce::Identifier MarkdownPreviewPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (markdownPanelIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var MarkdownPreviewPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    switch (index)
    {
        case ShowToc:
        case ShowSearch:
        case ShowBack:        return true;
        case BoldFontName:    return juce::String();
        case FixTocWidth:     return -1;
        case StartURL:        return "/";
        case ServerUpdateURL: return juce::String();
        case CustomContent:   return juce::String();
        default:              return {};
    }
}

juce::var MarkdownPreviewPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();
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
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };

    serverUpdateUrl = ValueTreeReader::toText (get (ServerUpdateURL));
    showSearch = readFlag (get (ShowSearch), true);
    showBack = readFlag (get (ShowBack), true);
    showToc = readFlag (get (ShowToc), true);

    startUrl = ValueTreeReader::toText (get (StartURL));

    customContent = ValueTreeReader::toText (get (CustomContent));
    boldFontName = ValueTreeReader::toText (get (BoldFontName));

    style.font = getFont();
    style.fontSize = style.font.getHeight();

    if (boldFontName.isNotEmpty())
    {
        style.useSpecialBoldFont = true;

        if (auto* mc = getMainController())
            style.boldFont = mc->getFontFromString (boldFontName, style.fontSize);
    }

    style.bgColour = getColour (ColourHolder::bgColour);
    style.textColour = getColour (ColourHolder::textColour);
    style.headlineColour = getColour (ColourHolder::itemColour1);
    style.linkColour = getColour (ColourHolder::itemColour2);

    fixTocWidth = ValueTreeReader::toInt (get (FixTocWidth), -1, 100000, -1);

    initPreview();
    resized();
    repaint();
}

int MarkdownPreviewPanel::getTopbarFlags (bool search, bool back, bool toc)
{
    int flags = 8;

    if (search || search != back)
        flags += 128;

    if (search)
        flags += 4;

    if (back)
        flags += 2;

    if (toc)
        flags += 64;

    return flags;
}

MarkdownDatabaseHolder* MarkdownPreviewPanel::getDocumentationHolder()
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getProjectDocHolder() : nullptr;
}

void MarkdownPreviewPanel::initPreview()
{
    if (preview != nullptr)
        return;

    auto* holder = getDocumentationHolder();

    if (holder == nullptr)
        return;

    preview = std::make_unique<VantorMarkdownPreview> (*holder);
    addAndMakeVisible (*preview);

    preview->viewOptions = getTopbarFlags (showSearch, showBack, showToc);
    preview->fixedTocWidth = fixTocWidth;

    const auto pageColour = getColour (ColourHolder::itemColour3);
    preview->setColour (pageBackgroundColourId, pageColour);
    preview->internalComponent.setColour (pageBackgroundColourId, pageColour);

    preview->renderer.setStyleData (style);
    preview->internalComponent.styleData = style;

    if (customContent.isNotEmpty())
    {
        preview->setNewText (customContent, true);
    }
    else
    {
        holder->rebuildDatabase();
        preview->renderer.gotoLink (MarkdownLink (holder->getDatabaseRootDirectory(), startUrl));
    }

    resized();
}

void MarkdownPreviewPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void MarkdownPreviewPanel::resized()
{
    if (preview == nullptr)
        return;

    auto* tile = getParentShell();

    if (tile == nullptr)
        tile = getOwnerTile();

    if (tile != nullptr && tile->getLayoutData().isFolded())
        preview->setBounds ({});
    else if (tile != nullptr && tile->isTitleBarDisplayed())
        preview->setBounds (0, titleBarHeight, getWidth(), juce::jmax (0, getHeight() - titleBarHeight));
    else
        preview->setBounds (getLocalBounds());
}

} // namespace vantor
