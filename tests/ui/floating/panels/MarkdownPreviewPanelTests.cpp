// The "MarkdownPanel" panel: its top-bar flags, the properties it writes and
// reads back, the style its properties make, the preview's area in a folded
// or titled tile, a fixed text that never asks the holder for its
// database, and a damaged cache file of the product's documentation.

#include "core/files/FrontendHandler.h"
#include "docs/database/ProjectDocDatabaseHolder.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// A holder over an empty cache folder that counts its rebuilds.
struct CountingHolder : public FolderHolder
{
    explicit CountingHolder (const juce::File& cache) : FolderHolder (cache, juce::File()) {}

    void createItemGenerators() override
    {
        ++rebuilds;
        FolderHolder::createItemGenerators();
    }

    int rebuilds = 0;
};

struct PanelWithHolder : public MarkdownPreviewPanel
{
    PanelWithHolder (FloatingTile* t, MarkdownDatabaseHolder* h) : MarkdownPreviewPanel (t), holder (h) {}

    MarkdownDatabaseHolder* getDocumentationHolder() override { return holder; }

    MarkdownDatabaseHolder* holder;
};

struct PanelFixture
{
    PanelFixture() : tile (nullptr, nullptr, {})
    {
        holder = std::make_unique<CountingHolder> (docs.folder ("cache"));
    }

    ~PanelFixture()
    {
        panel.reset();
        holder.reset();
    }

    PanelWithHolder& read (const juce::String& object)
    {
        panel = std::make_unique<PanelWithHolder> (&tile, holder.get());
        panel->setSize (400, 300);
        panel->fromDynamicObject (json (R"({"Type": "MarkdownPanel")" + juce::String (object.isEmpty() ? "" : ", ") + object + "}"));
        return *panel;
    }

    TemporaryDocs docs;
    FloatingTile tile;
    std::unique_ptr<CountingHolder> holder;
    std::unique_ptr<PanelWithHolder> panel;
};

TEST (MarkdownPreviewPanel, TopbarFlagsFollowThePanelsSwitches)
{
    const struct
    {
        bool search, back, toc;
        int flags;
    } cases[] = {
        { false, true, false, 138 },
        { false, false, false, 8 },
        { true, true, true, 206 },
        { true, false, false, 8 + 128 + 4 },
        { false, false, true, 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flags));
        EXPECT_EQ (MarkdownPreviewPanel::getTopbarFlags (c.search, c.back, c.toc), c.flags);

        PanelFixture f;
        auto& p = f.read (juce::String ("\"ShowSearch\": ") + (c.search ? "true" : "false") + ", \"ShowBack\": "
                          + (c.back ? "true" : "false") + ", \"ShowToc\": " + (c.toc ? "true" : "false")
                          + ", \"CustomContent\": \"x\"");
        ASSERT_NE (p.getPreview(), nullptr);
        EXPECT_EQ (p.getPreview()->viewOptions, c.flags);
    }
}

TEST (MarkdownPreviewPanel, WritesOnlyWhatDiffersAndReadsItBack)
{
    static const char* const ids[] = { "ShowToc", "ShowSearch", "ShowBack", "BoldFontName",
                                       "FixTocWidth", "StartURL", "ServerUpdateURL", "CustomContent" };
    {
        PanelFixture f;
        auto& p = f.read ({});
        EXPECT_EQ (p.getStartUrl(), "/");
        EXPECT_EQ (p.getFixTocWidth(), -1);

        const auto stored = p.toDynamicObject();

        for (auto* id : ids)
            EXPECT_FALSE (stored.hasProperty (id)) << id;
    }

    PanelFixture f;
    auto& p = f.read (R"("ShowToc": false, "ShowBack": false, "FixTocWidth": 250, "StartURL": "/intro",
                         "ServerUpdateURL": "https://example.invalid/docs", "CustomContent": "# Hi")");
    const auto stored = p.toDynamicObject();

    EXPECT_EQ (stored["ShowToc"], juce::var (false));
    EXPECT_EQ (stored["ShowBack"], juce::var (false));
    EXPECT_FALSE (stored.hasProperty ("ShowSearch"));
    EXPECT_EQ ((int) stored["FixTocWidth"], 250);
    EXPECT_EQ (stored["StartURL"].toString(), "/intro");
    EXPECT_EQ (stored["ServerUpdateURL"].toString(), "https://example.invalid/docs");
    EXPECT_EQ (stored["CustomContent"].toString(), "# Hi");

    // Read back by another panel, it writes the same.
    PanelFixture g;
    auto& q = g.read (juce::JSON::toString (stored).fromFirstOccurrenceOf ("{", false, false).upToLastOccurrenceOf ("}", false, false)
                          .replace ("\"Type\": \"MarkdownPanel\",", ""));
    EXPECT_EQ (juce::JSON::toString (q.toDynamicObject()), juce::JSON::toString (stored));

    // Stored values from outside are checked.
    PanelFixture h;
    EXPECT_EQ (h.read (R"("FixTocWidth": 1e300, "ShowToc": "yes")").getFixTocWidth(), 100000);
}

TEST (MarkdownPreviewPanel, PropertiesMakeThePreviewsStyle)
{
    PanelFixture f;
    auto& p = f.read (R"("ColourData": {"bgColour": "0xFF102030", "textColour": "0xFF405060",
                                         "itemColour1": "0xFF708090", "itemColour2": "0xFFA0B0C0"},
                         "CustomContent": "text")");
    const auto& s = p.getMarkdownStyle();
    EXPECT_EQ (s.bgColour, juce::Colour (0xff102030));
    EXPECT_EQ (s.textColour, juce::Colour (0xff405060));
    EXPECT_EQ (s.headlineColour, juce::Colour (0xff708090));
    EXPECT_EQ (s.linkColour, juce::Colour (0xffa0b0c0));
    EXPECT_FALSE (s.useSpecialBoldFont);
    EXPECT_EQ (p.getPreview()->renderer.getStyleData().bgColour, juce::Colour (0xff102030));

    PanelFixture g;
    EXPECT_TRUE (g.read (R"("BoldFontName": "Lato Bold", "CustomContent": "text")").getMarkdownStyle().useSpecialBoldFont);
}

TEST (MarkdownPreviewPanel, FoldedOrTitledTilesGiveThePreviewItsArea)
{
    PanelFixture f;
    auto& p = f.read (R"("CustomContent": "text")");
    ASSERT_NE (p.getPreview(), nullptr);

    p.resized();
    EXPECT_EQ (p.getPreview()->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    f.tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);
    ASSERT_TRUE (f.tile.isTitleBarDisplayed());
    p.resized();
    EXPECT_EQ (p.getPreview()->getBounds(), juce::Rectangle<int> (0, 18, 400, 282));

    f.tile.getLayoutData().setFoldState (1);
    p.resized();
    EXPECT_TRUE (p.getPreview()->getBounds().isEmpty());
}

TEST (MarkdownPreviewPanel, CustomContentNeverAsksForTheDatabase)
{
    PanelFixture f;
    auto& p = f.read (R"("CustomContent": "# Corvane\n\nA paragraph.")");
    EXPECT_EQ (f.holder->rebuilds, 0);
    EXPECT_EQ (p.getPreview()->renderer.getCurrentText(), "# Corvane\n\nA paragraph.");

    // A second reading keeps the preview.
    auto* first = p.getPreview();
    p.fromDynamicObject (p.toDynamicObject());
    EXPECT_EQ (p.getPreview(), first);

    PanelFixture g;
    g.read ({});
    EXPECT_EQ (g.holder->rebuilds, 1);
}

TEST (MarkdownPreviewPanel, DamagedCachedDocumentationShowsTheUnresolvedStartPage)
{
    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile ("Documentation");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("content.dat").replaceWithText ("damaged");

    {
        ProjectDocDatabaseHolder holder (nullptr);
        FloatingTile tile (nullptr, nullptr, {});
        PanelWithHolder panel (&tile, &holder);
        panel.setSize (600, 400);
        panel.fromDynamicObject (json (R"({"Type": "MarkdownPanel"})"));

        ASSERT_NE (panel.getPreview(), nullptr);
        EXPECT_TRUE (holder.getDatabase().rootItem.children.empty());
        EXPECT_TRUE (panel.getPreview()->renderer.getCurrentText().contains ("Can't resolve link /"))
            << panel.getPreview()->renderer.getCurrentText();
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace vantor::test
