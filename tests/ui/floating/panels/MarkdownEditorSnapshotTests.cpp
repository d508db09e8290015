// The markdown editor as an author meets it: a 1000 x 560 window (a
// component with a backend connection) holding a tab layout of 600 x 560 at
// the left and the documentation preview (without its contents tree) at
// the right; the preview's "edit
// this page" opened a fixture page (a folder below the test home) in a
// "Markdown Editor" tab bound to the preview, and the link button's popup
// is open in the root tile's popup, its name taken from the page's first
// keyword and its URL from the clipboard. Compared with its stored picture
// (per channel within 8, at most 0.5 % of the pixels outside).

#include "docs/display/VantorMarkdownPreview.h"
#include "editor/mcl/editor/FullEditor.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/panels/MarkdownEditorPopups.h"
#include "ui/floating/tiles/ComponentWithBackendConnection.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct RootedHolder : public PlainDatabaseHolder
{
    explicit RootedHolder (const juce::File& r) : root (r) {}
    juce::File getDatabaseRootDirectory() const override { return root; }
    juce::File root;
};

struct AuthorWindow : public juce::Component,
                      public ComponentWithBackendConnection
{
    AuthorWindow() : root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Tabs"})"))
    {
        addAndMakeVisible (root);
        setSize (1000, 560);
        root.setBounds (0, 0, 600, 560);
    }

    FloatingTile* getRootFloatingTile() override { return &root; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }

    FloatingTile root;
};

const char* const fixturePage = "---\n"
                                "keywords:\n"
                                "- Filter Envelope\n"
                                "summary: How the filter follows the envelope.\n"
                                "---\n"
                                "# Filter envelope\n"
                                "\n"
                                "The envelope opens the **filter** with every note.\n"
                                "\n"
                                "- Attack\n"
                                "- Release\n";

} // namespace

TEST (MarkdownEditorSnapshot, APageInAnEditorTabBesideThePreviewWithTheLinkPopupOpen)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    dialogs.clipboardText = "/sound/filters";

    const auto folder = testHome().getChildFile ("editor-snapshot-docs").getNonexistentSibling();
    folder.createDirectory();
    const auto page = folder.getChildFile ("filter-envelope.md");
    ASSERT_TRUE (page.replaceWithText (fixturePage, false, false, "\n"));

    AuthorWindow window;
    RootedHolder holder (folder);
    VantorMarkdownPreview preview (holder);
    window.addAndMakeVisible (preview);
    preview.viewOptions = MarkdownPreview::allViewOptions & ~MarkdownPreview::tocFlag;
    preview.setBounds (600, 0, 400, 560);
    preview.setNewText (fixturePage, true);

    preview.editCurrentPage (MarkdownLink (folder, "/filter-envelope"), false);
    EXPECT_TRUE (dialogs.alerts.empty()) << "the page exists: no question";

    FloatingTabComponent* tabs = nullptr;
    FloatingTile::forEach<FloatingTabComponent> (&window.root, [&tabs] (FloatingTabComponent* t) { tabs = t; return true; });
    ASSERT_NE (tabs, nullptr);
    auto* tile = tabs->getTileAt (tabs->getNumComponents() - 1);
    auto* panel = tile != nullptr ? dynamic_cast<MarkdownEditorPanel*> (tile->getCurrentFloatingPanel()) : nullptr;
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getCurrentFile(), page);
    EXPECT_EQ (panel->getPreview(), &preview);
    EXPECT_EQ (panel->getCustomTitle(), "Editor - filter-envelope.md");

    // The caret at the start of the headline's word, not blinking.
    auto& editor = panel->getEditor().editor;
    editor.getTextDocument().setSelections ({ mcl::Selection (5, 2, 5, 2) }, false);
    editor.caret.setVisible (false);

    panel->buttonClicked (&panel->createLink);
    auto* popup = window.root.getCurrentFloatingTilePopup();
    ASSERT_NE (popup, nullptr);
    auto* link = dynamic_cast<MarkdownEditorPopupComponents::LinkCreator*> (popup->getContent());
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->createMarkdownText(), "[Filter Envelope](/sound/filters)");

    // The posted layouts and the preview's refresh of the editor's text
    // (which comes after the syncer's delay) have run.
    pumpFor (700);
    editor.caret.setVisible (false);

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"),
                                      testHome().getChildFile ("markdown-editor-renders"), "markdown-editor-link-popup"),
               juce::String());

    window.root.closePopup (popup);
    window.removeChildComponent (&preview);
}

} // namespace vantor::test
