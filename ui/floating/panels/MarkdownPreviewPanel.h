#pragma once

// MarkdownPreviewPanel ("MarkdownPanel"): the documentation browser
// (docs/display/MarkdownPreview.h) in a floating tile, or a fixed markdown
// text ("CustomContent") shown in the same preview.
//
// Properties after the panel base's, with their defaults (a value at its
// default is not written): "ShowToc" true, "ShowSearch" true, "ShowBack"
// true, "BoldFontName" "", "FixTocWidth" -1, "StartURL" "/",
// "ServerUpdateURL" "", "CustomContent" "".
//
// - Reading a layout object: the style's font is the panel's font (its
//   height the font size), a non-empty "BoldFontName" loads the bold font
//   through the main controller and sets the special-bold flag; "bgColour",
//   "textColour", "itemColour1" and "itemColour2" become the style's
//   background, text, headline and link colours. The first reading creates
//   the preview (initPreview); later ones apply the style, the flags and
//   the contents width to it.
// - The preview's flags (getPreviewFlags): 8, plus 128 when "ShowSearch"
//   is set or differs from "ShowBack", 4 for "ShowSearch", 2 for
//   "ShowBack", 64 for "ShowToc".
// - With "CustomContent" the preview shows that text over a holder of the
//   panel's own that has no documentation: nothing is read from disk and
//   the main controller's documentation holder is not asked for. Otherwise
//   the preview shows the main controller's documentation holder
//   (MainController::getProjectDocHolder) at "StartURL"; the first panel
//   uses the holder's first build, later ones rebuild it.
// - Layout: the preview fills the panel below an 18-pixel title bar when
//   the tile shows one, has no size while the tile is folded.
// - The project's documentation is shown in a VantorMarkdownPreview (its
//   edit switch works); a fixed text in a plain preview.
// - "ServerUpdateURL" is stored and restored; when the panel becomes
//   visible with its preview made, an http or https address with a host is
//   handed to the project's documentation holder
//   (ProjectDocDatabaseHolder::setServerUpdateURL, which updates the cached
//   documentation from it once per new address), also by a panel with
//   "CustomContent".
//
// Threads: the message thread.

#include "docs/parser/MarkdownStyleData.h"
#include "ui/floating/tiles/FloatingTileContent.h"

#include <memory>

namespace vantor
{

class MarkdownDatabaseHolder;
class MarkdownPreview;

class MarkdownPreviewPanel : public juce::Component,
                             public FloatingTileContent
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

    explicit MarkdownPreviewPanel (FloatingTile* parent);
    ~MarkdownPreviewPanel() override;

    static juce::Identifier getPanelId() { return "MarkdownPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // Creates the preview once (see above).
    void initPreview();

    int getPreviewFlags() const noexcept;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }
    const MarkdownStyleData& getPanelStyleData() const noexcept { return styleData; }
    const juce::String& getStartUrl() const noexcept { return startUrl; }
    int getFixTocWidth() const noexcept { return fixTocWidth; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void applyToPreview();

    bool showSearch = true;
    bool showBack = true;
    bool showToc = true;
    int fixTocWidth = -1;
    juce::String boldFontName;
    MarkdownStyleData styleData;
    juce::String startUrl { "/" };
    juce::String serverUpdateUrl;
    juce::String customContent;

    // The holder of a panel with "CustomContent" (no documentation); it
    // outlives the preview.
    std::unique_ptr<MarkdownDatabaseHolder> fixedTextHolder;
    std::unique_ptr<MarkdownPreview> preview;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreviewPanel)
};

} // namespace vantor
