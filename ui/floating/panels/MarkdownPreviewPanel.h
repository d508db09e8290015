#pragma once

// MarkdownPreviewPanel ("MarkdownPanel"): a floating-tile panel that shows
// the product's documentation, or a fixed markdown text, in a markdown
// preview.
//
// - Properties after the common ones: "ShowToc", "ShowSearch", "ShowBack"
//   (true), "BoldFontName" (empty), "FixTocWidth" (-1), "StartURL" ("/"),
//   "ServerUpdateURL" and "CustomContent" (empty); each written only where
//   it differs from its default. Reading them sets the style: the panel's
//   font and size, a bold font by name when "BoldFontName" is not empty,
//   "bgColour", "textColour", "itemColour1" (headlines) and "itemColour2"
//   (links). "ServerUpdateURL" is stored and restored only.
// - The preview is made once, at the first reading of the properties, for
//   the main controller's documentation holder (getDocumentationHolder):
//   top-bar flags 8, + 128 with the search field or when search and back
//   differ, + 4 search, + 2 back, + 64 contents. With "CustomContent" it
//   shows that text and never asks the holder for its database; otherwise
//   the holder rebuilds and the preview opens "StartURL" under the
//   holder's root folder.
// - Layout: a folded tile gives the preview a zero-size area, a shown title
//   bar the area 18 pixels below the top, else the whole panel.
//
// Threads: the message thread.

#include "docs/display/MarkdownPreview.h"
#include "ui/floating/tiles/FloatingTileContent.h"

namespace vantor
{

class MarkdownPreviewPanel : public FloatingTileContent,
                             public juce::Component
{
public:
    enum SpecialPanelIds
    {
        ShowToc = FloatingTileContent::numPropertyIds,
        ShowSearch,
        ShowBack,
        BoldFontName,
        FixTocWidth,
        StartURL,
        ServerUpdateURL,
        CustomContent,
        numSpecialPanelIds
    };

    static constexpr int titleBarHeight = 18;

    explicit MarkdownPreviewPanel (FloatingTile* parent);
    ~MarkdownPreviewPanel() override;

    static juce::Identifier getPanelId() { return "MarkdownPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // Makes the preview once (nothing without a holder).
    void initPreview();

    // The top-bar flags of the properties.
    static int getTopbarFlags (bool showSearch, bool showBack, bool showToc);

    void paint (juce::Graphics& g) override;
    void resized() override;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }
    const MarkdownStyleData& getMarkdownStyle() const noexcept { return style; }
    const juce::String& getStartUrl() const noexcept { return startUrl; }
    const juce::String& getServerUpdateUrl() const noexcept { return serverUpdateUrl; }
    const juce::String& getCustomContent() const noexcept { return customContent; }
    int getFixTocWidth() const noexcept { return fixTocWidth; }

protected:
    // The main controller's documentation holder; none without a main
    // controller.
    virtual MarkdownDatabaseHolder* getDocumentationHolder();

private:
    bool showSearch = true;
    bool showBack = true;
    bool showToc = true;
    int fixTocWidth = -1;
    juce::String boldFontName;
    MarkdownStyleData style;
    juce::String startUrl { "/" };
    juce::String serverUpdateUrl;
    juce::String customContent;

    // Last: it goes first.
    std::unique_ptr<VantorMarkdownPreview> preview;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreviewPanel)
};

} // namespace vantor
