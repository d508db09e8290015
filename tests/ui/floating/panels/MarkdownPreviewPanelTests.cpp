// The markdown panel: its preview flags from the three Show properties, the
// properties it writes and reads back (defaults left out, "StartURL" "/",
// "FixTocWidth" -1), the style it builds from its font and colours, the
// preview's area in a folded tile and under a title bar, a "CustomContent"
// panel that never reaches the documentation, the project holder built once
// for the first panel, and a damaged cache file in the application-data
// folder.

#include "docs/database/MarkdownContentProcessor.h"
#include "docs/display/MarkdownPreview.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// One tile with one markdown panel. Without a MainController the panel runs with no processor
// behind it, which is enough for flags, style and layout; the documentation tests pass a
// processor.
struct PanelFixture
{
    explicit PanelFixture (const juce::String& properties, MainController* mc = nullptr)
        : tile (mc, nullptr, {})
    {
        // The properties are the inside of a JSON object without braces, and the comma is added
        // only if there are some.
        tile.setContent (juce::JSON::parse (R"({"Type": "MarkdownPanel")" + juce::String (properties.isEmpty() ? "" : ", ")
                                            + properties + "}"));
        // The panel belongs to the tile, so this pointer is good for as long as the fixture lives
        // and its content is not replaced. It is null if the tile made another type.
        panel = dynamic_cast<MarkdownPreviewPanel*> (tile.getCurrentFloatingPanel());
    }

    FloatingTile tile;
    MarkdownPreviewPanel* panel = nullptr;
};

// The application-data folder's documentation, removed again at the end.
struct DocumentationFolder
{
    // Must run before the processor is made, since its holder looks for the cache in this folder.
    DocumentationFolder() { folder.deleteRecursively(); folder.createDirectory(); }
    ~DocumentationFolder() { folder.deleteRecursively(); }

    const juce::File folder = ProjectDocDatabaseHolder::getDocumentationFolder();
};

TEST (MarkdownPreviewPanel, TheFlagsOfThePreview)
{
    // The rows show how the sum is made up: 8 is in each, back adds 2, search adds 4, the contents
    // add 64, and 128 comes once when back or search is shown. The defaults give 8 + 128 + 4 + 2 +
    // 64 = 206, with 128 counted a single time.
    const struct
    {
        const char* properties;
        int flags;
    } rows[] = {
        { R"("ShowSearch": false, "ShowBack": true, "ShowToc": false)", 8 + 128 + 2 },
        { R"("ShowSearch": false, "ShowBack": false, "ShowToc": false)", 8 },
        { R"("ShowSearch": true, "ShowBack": false, "ShowToc": false)", 8 + 128 + 4 },
        { R"("ShowSearch": false, "ShowBack": false, "ShowToc": true)", 8 + 64 },
        { "", 8 + 128 + 4 + 2 + 64 },
    };

    for (const auto& r : rows)
    {
        PanelFixture f (r.properties);
        ASSERT_NE (f.panel, nullptr);
        ASSERT_NE (f.panel->getPreview(), nullptr);
        EXPECT_EQ (f.panel->getPreviewFlags(), r.flags) << r.properties;
        // The same number on the preview proves that the panel handed its flags on and did not
        // just compute them.
        EXPECT_EQ (f.panel->getPreview()->viewOptions, r.flags) << r.properties;
    }
}

TEST (MarkdownPreviewPanel, WritesWhatDiffersAndReadsItBack)
{
    PanelFixture defaults ("");
    const auto written = defaults.panel->toDynamicObject();

    for (const auto* id : { "ShowToc", "ShowSearch", "ShowBack", "BoldFontName", "FixTocWidth", "StartURL",
                            "ServerUpdateURL", "CustomContent" })
        EXPECT_FALSE (written.hasProperty (id)) << id;

    // The getters give the defaults although the written object does not contain them.
    EXPECT_EQ (defaults.panel->getStartUrl(), "/");
    EXPECT_EQ (defaults.panel->getFixTocWidth(), -1);
    EXPECT_EQ (defaults.panel->getPreview()->getFixedTocWidth(), -1);

    // Five properties are moved off their defaults and the search flag is left alone, so both the
    // written and the omitted kind can be checked in one object.
    PanelFixture changed (R"("ShowBack": false, "FixTocWidth": 220, "StartURL": "/intro", "ServerUpdateURL": "https://example.com/docs",
                             "CustomContent": "# Hi")");
    const auto object = changed.panel->toDynamicObject();
    EXPECT_EQ (object["ShowBack"], juce::var (false));
    EXPECT_EQ ((int) object["FixTocWidth"], 220);
    EXPECT_EQ (object["StartURL"].toString(), "/intro");
    EXPECT_EQ (object["ServerUpdateURL"].toString(), "https://example.com/docs");
    EXPECT_EQ (object["CustomContent"].toString(), "# Hi");
    EXPECT_FALSE (object.hasProperty ("ShowSearch"));
    EXPECT_EQ (changed.panel->getPreview()->getFixedTocWidth(), 220);

    // Writes the object on one line, takes off the outer braces and drops the type, because the
    // fixture adds both again. Cutting at the last closing brace keeps nested objects such as the
    // colours whole.
    PanelFixture again (juce::JSON::toString (object, true).fromFirstOccurrenceOf ("{", false, false).upToLastOccurrenceOf ("}", false, false)
                            .replace ("\"Type\": \"MarkdownPanel\",", ""));
    // The texts are compared, so the order of the properties has to survive the round trip as
    // well.
    EXPECT_EQ (juce::JSON::toString (again.panel->toDynamicObject()), juce::JSON::toString (object));

    // Damaged values fall back: a width that is no number is -1, one far
    // too large is limited.
    PanelFixture damaged (R"("FixTocWidth": "wide", "ShowToc": "x")");
    EXPECT_EQ (damaged.panel->getFixTocWidth(), -1);
    PanelFixture huge (R"("FixTocWidth": 1e12)");
    // 1e12 does not fit into an int, whose largest value is 2147483647, and counts as no width at
    // all.
    EXPECT_EQ (huge.panel->getFixTocWidth(), -1);
    PanelFixture large (R"("FixTocWidth": 99999)");
    // 99999 fits into an int but exceeds the upper limit, so it becomes 16384 and not -1.
    EXPECT_EQ (large.panel->getFixTocWidth(), 16384);
}

TEST (MarkdownPreviewPanel, TheStyleFromFontAndColours)
{
    PanelFixture f (R"("FontSize": 20, "ColourData": {"bgColour": "ff102030", "textColour": "ff405060",
                                                   "itemColour1": "ff708090", "itemColour2": "ffa0b0c0"})");
    // A reference to the panel's own data, taken once the properties have been read.
    const auto& style = f.panel->getPanelStyleData();
    EXPECT_EQ (style.bgColour.getARGB(), 0xff102030u);
    EXPECT_EQ (style.textColour.getARGB(), 0xff405060u);
    // The four colours differ in each part, so a mix-up between the two item colours would show:
    // itemColour1 goes to the headlines and itemColour2 to the links.
    EXPECT_EQ (style.headlineColour.getARGB(), 0xff708090u);
    EXPECT_EQ (style.linkColour.getARGB(), 0xffa0b0c0u);
    // The panel's font (without a font name the default at 14) gives the
    // size.
    EXPECT_FLOAT_EQ (style.fontSize, 14.0f);
    EXPECT_FALSE (style.useSpecialBoldFont);

    // The preview and its renderer got it.
    EXPECT_EQ (f.panel->getPreview()->getStyleData().bgColour.getARGB(), 0xff102030u);
    // The preview is checked by the background and the renderer by the link colour; the renderer
    // has style data of its own that must follow.
    EXPECT_EQ (f.panel->getPreview()->getRenderer().getStyleData().linkColour.getARGB(), 0xffa0b0c0u);

    // An empty bold font name leaves the flag as it was; a name sets it.
    f.panel->fromDynamicObject (juce::JSON::parse (R"({"BoldFontName": ""})"));
    EXPECT_FALSE (f.panel->getPanelStyleData().useSpecialBoldFont);
    f.panel->fromDynamicObject (juce::JSON::parse (R"({"BoldFontName": "Lato Bold"})"));
    EXPECT_TRUE (f.panel->getPanelStyleData().useSpecialBoldFont);
    f.panel->fromDynamicObject (juce::JSON::parse (R"({"BoldFontName": ""})"));
    // The flag was set by the name before, and the empty name does not clear it again.
    EXPECT_TRUE (f.panel->getPanelStyleData().useSpecialBoldFont);

    // Later readings keep the preview.
    auto* preview = f.panel->getPreview();
    f.panel->fromDynamicObject (juce::JSON::parse (R"({"ShowToc": false})"));
    // Pointers taken from the preview stay good across a second reading, because the panel updates
    // it in place.
    EXPECT_EQ (f.panel->getPreview(), preview);
    // Just the 64 of the contents is gone from the full sum of 206, which leaves 142. The two
    // flags the object does not mention stay on.
    EXPECT_EQ (preview->viewOptions, 8 + 128 + 4 + 2);
}

TEST (MarkdownPreviewPanel, FoldedAndTitledTiles)
{
    PanelFixture plain ("");
    plain.tile.setSize (400, 300);
    plain.panel->setBounds (0, 0, 400, 300);
    // No title bar is shown here, so the preview gets the whole panel.
    EXPECT_EQ (plain.panel->getPreview()->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    PanelFixture titled (R"("LayoutData": {"ForceShowTitle": 2})");
    ASSERT_TRUE (titled.tile.isTitleBarDisplayed());
    titled.panel->setBounds (0, 0, 400, 300);
    // The title bar takes the top 18 pixels: the preview starts at 18 and has 300 - 18 = 282 left.
    EXPECT_EQ (titled.panel->getPreview()->getBounds(), juce::Rectangle<int> (0, 18, 400, 282));

    titled.tile.getLayoutData().setFoldState (1);
    // The height differs by one pixel on purpose. JUCE calls resized() only when the size changes,
    // so the same bounds would leave the layout from before the fold in place.
    titled.panel->setBounds (0, 0, 400, 299);
    EXPECT_TRUE (titled.panel->getPreview()->getBounds().isEmpty());
    // An empty rectangle may still have a width, so this is checked separately.
    EXPECT_EQ (titled.panel->getPreview()->getWidth(), 0);
}

TEST (MarkdownPreviewPanel, CustomContentNeverReachesTheDocumentation)
{
    DocumentationFolder docs;
    // The cache has a page for "/", so a panel that did consult it would have a text to show and
    // the checks below would notice.
    ASSERT_TRUE (writeCacheFile (docs.folder.getChildFile ("content.dat"),
                                 cacheItem ("/", MarkdownLink::Folder, "Root", "# From the cache")));

    auto processor = createProcessorWithoutInterface();
    auto& project = processor->getProjectDocHolder();
    CountingListener listener;
    project.addDatabaseListener (&listener);
    // Taken before the panel exists, to show that the panel adds no content processor to the
    // project's holder.
    const auto processorsBefore = project.getNumContentProcessors();

    // In a raw string \n stays as two characters, and the JSON parser turns them into line breaks.
    PanelFixture f (R"("CustomContent": "# Corvane\n\nA paragraph with a [link](/x).")", processor.get());
    auto* preview = f.panel->getPreview();
    ASSERT_NE (preview, nullptr);

    // Its own holder, with no folder and nothing built.
    EXPECT_NE (&preview->getHolder(), static_cast<MarkdownDatabaseHolder*> (&project));
    EXPECT_EQ (preview->getHolder().getDatabaseRootDirectory(), juce::File());
    EXPECT_EQ (preview->getHolder().getDatabase().rootItem.children.size(), 0u);
    EXPECT_EQ (listener.rebuilt, 0);
    EXPECT_EQ (project.getNumContentProcessors(), processorsBefore);

    EXPECT_TRUE (preview->getRenderer().getCurrentText().startsWith ("# Corvane"));

    // A link it cannot resolve reads nothing of the cache either.
    preview->gotoLink (MarkdownLink (juce::File(), "/"));
    EXPECT_FALSE (preview->getRenderer().getCurrentText().contains ("From the cache"));

    // The listener is a local that is destroyed before the processor, so it has to leave the
    // holder's list first.
    project.removeDatabaseListener (&listener);
}

TEST (MarkdownPreviewPanel, TheProjectHolderIsBuiltOnceForTheFirstPanel)
{
    DocumentationFolder docs;
    ASSERT_TRUE (writeCacheFile (docs.folder.getChildFile ("content.dat"),
                                 cacheItem ("/", MarkdownLink::Folder, "Root", "# The cached start page",
                                            { cacheItem ("/intro", MarkdownLink::File, "Intro", "# Intro page") })));

    auto processor = createProcessorWithoutInterface();
    auto& project = processor->getProjectDocHolder();
    // A second call gives the same object, so all panels of a processor share one holder.
    EXPECT_EQ (&processor->getProjectDocHolder(), &project);
    EXPECT_EQ (project.getDatabaseRootDirectory(), docs.folder);
    EXPECT_FALSE (project.cachedContentMissing);

    CountingListener listener;
    project.addDatabaseListener (&listener);

    PanelFixture first ("", processor.get());
    // This check has to come before the second panel is made, as the count is 1 afterwards. The
    // page is readable at this point even though the listener has heard of no rebuild.
    EXPECT_EQ (listener.rebuilt, 0);
    EXPECT_EQ (&first.panel->getPreview()->getHolder(), static_cast<MarkdownDatabaseHolder*> (&project));
    EXPECT_TRUE (first.panel->getPreview()->getRenderer().getCurrentText().contains ("The cached start page"));

    PanelFixture second (R"("StartURL": "/intro")", processor.get());
    EXPECT_EQ (listener.rebuilt, 1);
    // The start address picks the child page of the same cache, without the root's text being
    // needed.
    EXPECT_TRUE (second.panel->getPreview()->getRenderer().getCurrentText().contains ("Intro page"));

    project.removeDatabaseListener (&listener);
}

TEST (MarkdownPreviewPanel, ADamagedCacheFileShowsThatNothingResolves)
{
    DocumentationFolder docs;
    // The files exist but hold no valid data, which is a different case from a missing cache.
    ASSERT_TRUE (docs.folder.getChildFile ("content.dat").replaceWithText ("not a compressed tree"));
    ASSERT_TRUE (docs.folder.getChildFile ("images.dat").replaceWithText ("nor this"));

    auto processor = createProcessorWithoutInterface();
    PanelFixture f ("", processor.get());
    auto* preview = f.panel->getPreview();
    ASSERT_NE (preview, nullptr);

    EXPECT_EQ (preview->getHolder().getDatabase().rootItem.children.size(), 0u);
    // The address in the message is the default start URL, as the panel was given none.
    EXPECT_EQ (preview->getRenderer().getCurrentText().trim(), "Can't resolve link /");

    f.panel->setSize (600, 400);
    // Painting must also work with an empty database. The snapshot draws into an image, so no
    // window on the desktop is needed.
    const auto image = f.panel->createComponentSnapshot (f.panel->getLocalBounds());
    EXPECT_TRUE (image.isValid());
}

} // namespace
} // namespace vantor::test
