// The documentation browser as a tile shows it: a 900 x 600 "MarkdownPanel"
// tile over the product's cached documentation (a "Documentation" folder in
// the test home's application-data folder, its "content.dat" and
// "images.dat" written here through the zstd layer), at "/" with its
// contents tree, and again with the search popup open for a keyword. Both
// are compared with their stored pictures.

#include "core/files/FrontendHandler.h"
#include "docs/display/MarkdownPreview.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/docs/database/DocumentationFixtures.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::ValueTree page (const juce::String& url, int type, const juce::String& title, const juce::String& keywords,
                      const juce::String& description, const juce::String& colour, const juce::String& content,
                      std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree v ("Item");
    v.setProperty ("URL", url, nullptr);
    v.setProperty ("LinkType", type, nullptr);
    v.setProperty ("TocString", title, nullptr);
    v.setProperty ("Keywords", keywords, nullptr);
    v.setProperty ("Description", description, nullptr);
    v.setProperty ("Colour", colour, nullptr);

    if (content.isNotEmpty())
        v.setProperty ("Content", content, nullptr);

    for (const auto& c : children)
        v.appendChild (c, nullptr);

    return v;
}

// A small banner: two bands and a dot, so a missing or misplaced image shows.
juce::MemoryBlock bannerPng()
{
    juce::Image image (juce::Image::ARGB, 240, 48, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff2b4b5c));
    g.setColour (juce::Colour (0xff90ffb1));
    g.fillRect (0, 36, 240, 12);
    g.setColour (juce::Colour (0xfff0c040));
    g.fillEllipse (12.0f, 8.0f, 24.0f, 24.0f);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// The product's documentation cache, written before the controller makes
// its holder, and taken away again afterwards (other tests of the process
// find no documentation).
struct CachedDocumentation
{
    CachedDocumentation()
    {
        folder.createDirectory();

        const auto start = "# Corvane documentation\n\n![Banner](/images/banner.png)\n\n"
                           "Welcome to the manual. Pick a topic from the contents at the left, or search for a "
                           "keyword above.\n\n## What you find here\n\n- How to **install** libraries\n"
                           "- How to play and shape the instruments\n- The scripting reference\n\n"
                           "See [Getting started](/getting-started) first.\n";

        const auto tree = page ("/", MarkdownLink::Folder, "", "Corvane", "The manual.", "ff90ffb1", start, {
            page ("/getting-started", MarkdownLink::Folder, "Getting Started", "Getting started", "First steps with the player.",
                  "ff4fa3e0", "# Getting started\n\nFirst steps.\n", {
                page ("/getting-started/installation", MarkdownLink::File, "Installation", "Installation",
                      "How to install a library and where its files go.", "ff4fa3e0", "# Installation\n\nPick the manifest.\n"),
                page ("/getting-started/first-sounds", MarkdownLink::File, "First sounds", "First sounds",
                      "Playing the first notes and picking a preset.", "ff4fa3e0", "# First sounds\n\nPlay a note.\n") }),
            page ("/playing", MarkdownLink::Folder, "Playing", "Playing", "Key switches, articulations and the keyboard.",
                  "ffe0844f", "# Playing\n\nThe keyboard.\n", {
                page ("/playing/key-switches", MarkdownLink::File, "Key switches", "Key switches",
                      "Choosing articulations with key switches.", "ffe0844f", "# Key switches\n\nLow keys.\n") }),
            page ("/scripting", MarkdownLink::Folder, "Scripting", "Scripting", "Interface scripts and their callbacks.",
                  "ffb07ce8", "# Scripting\n\nThe script engine.\n", {
                page ("/scripting/callbacks", MarkdownLink::File, "Callbacks", "Script callbacks",
                      "The callbacks a **script** gets for notes and controls.", "ffb07ce8", "# Callbacks\n\nonNoteOn.\n"),
                page ("/scripting/panels", MarkdownLink::File, "Panels", "Script panels",
                      "Drawing your own controls with script panels.", "ffb07ce8", "# Panels\n\nPaint routines.\n") }) });

        juce::ValueTree images ("Images");
        juce::ValueTree banner ("Image");
        banner.setProperty ("URL", "/images/banner.png", nullptr);
        banner.setProperty ("Data", bannerPng(), nullptr);
        images.appendChild (banner, nullptr);

        written = writeCacheFile (folder.getChildFile ("content.dat"), tree)
                  && writeCacheFile (folder.getChildFile ("images.dat"), images);
    }

    ~CachedDocumentation() { folder.deleteRecursively(); }

    const juce::File folder { FrontendHandler::getAppDataDirectory().getChildFile ("Documentation") };
    bool written = false;
};

// The page's scroll bar as it is before it fades (the fader would start
// after 500 ms without movement: a slow machine would see another alpha).
void holdScrollBar (MarkdownPreview& preview)
{
    auto& viewport = preview.getViewport();
    viewport.fader.stopTimer();
    viewport.getVerticalScrollBar().setAlpha (1.0f);
}

juce::String compare (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"),
                                  testHome().getChildFile ("markdown-panel-renders"), name);
}

TEST (MarkdownPanelSnapshot, TheStartPageWithItsContentsAndTheSearchPopup)
{
    CachedDocumentation docs;
    ASSERT_TRUE (docs.written);
    ASSERT_TRUE (FrontendHandler::getAppDataDirectory().isAChildOf (testHome()));

    auto processor = createProcessorWithoutInterface();
    FloatingTile root (processor.get(), nullptr, {});
    root.setContent (juce::JSON::parse (R"({"Type": "MarkdownPanel", "StartURL": "/"})"));
    root.setSize (900, 600);

    auto* panel = dynamic_cast<MarkdownPreviewPanel*> (root.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* preview = panel->getPreview();
    ASSERT_NE (preview, nullptr);

    // The page and the tree (built through a posted call) are there.
    auto& tree = preview->getContentsTree();
    ASSERT_TRUE (pumpUntil ([&] { return tree.rootEntry != nullptr && tree.rootEntry->getNumSubItems() == 3; }, 10000))
        << "the contents tree";
    pumpFor (50);
    EXPECT_EQ (preview->getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/");
    EXPECT_TRUE (preview->getRenderer().getCurrentText().startsWith ("# Corvane documentation"));
    EXPECT_EQ (preview->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 46, 300, 554));

    // The whole page, though it was shown before the preview had a size.
    EXPECT_EQ (preview->getInternalComponent().getHeight(), preview->getInternalComponent().getTextHeight());

    holdScrollBar (*preview);
    EXPECT_EQ (compare (root.createComponentSnapshot (root.getLocalBounds()), "markdown-panel-contents"), juce::String());

    // A keyword in the field and its popup under the field: the pages that
    // mention it, heaviest first, and the find-in-page bar for its hits on
    // this page.
    auto& field = preview->getTopbar().searchField;
    field.setText ("script", juce::dontSendNotification);
    preview->getTopbar().openSearchResults();
    auto* results = preview->getSearchResults();
    ASSERT_NE (results, nullptr);
    EXPECT_EQ (results->searchText, "script");
    EXPECT_GE (results->items.size(), 3);
    EXPECT_EQ (results->pageMatches.size(), 1);
    pumpFor (50);

    holdScrollBar (*preview);
    EXPECT_EQ (compare (root.createComponentSnapshot (root.getLocalBounds()), "markdown-panel-search"), juce::String());
}

} // namespace
} // namespace vantor::test
