// The documentation preview's "edit this page": a layout of a tab
// component beside the preview, inside a component with a backend
// connection, pages in a folder below the test home.

#include "docs/display/VantorMarkdownPreview.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/tiles/ComponentWithBackendConnection.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Gives the preview a real folder as documentation root, so that a link such as "/present" leads
// to a file the test can create, read and delete.
struct RootedHolder : public PlainDatabaseHolder
{
    explicit RootedHolder (const juce::File& r) : root (r) {}
    juce::File getDatabaseRootDirectory() const override { return root; }
    juce::File root;
};

// Parent of both the layout and the preview, which is how a request made in the preview can reach
// the tabs. The layout takes the left 400 pixels and the fixture puts the preview into the right
// 400.
struct Backend : public juce::Component,
                 public ComponentWithBackendConnection
{
    explicit Backend (const char* layout) : root (nullptr, nullptr, juce::JSON::parse (layout))
    {
        addAndMakeVisible (root);
        setSize (800, 400);
        root.setBounds (0, 0, 400, 400);
    }

    FloatingTile* getRootFloatingTile() override { return &root; }

    FloatingTile root;
};

// The order of the members matters, as they are destroyed from last to first: the preview goes
// before the holder it refers to, and the dialog handler outlives everything that could still ask
// a question.
struct EditFixture
{
    explicit EditFixture (const char* layout = R"({"Type": "Tabs"})")
        : backend (layout), holder (folder())
    {
        backend.addAndMakeVisible (preview);
        preview.setBounds (400, 0, 400, 400);
    }

    // Takes the preview out of its parent while both still exist.
    ~EditFixture() { backend.removeChildComponent (&preview); }

    static juce::File folder()
    {
        // The static makes the folder once per run: the first call empties it, later fixtures
        // share it. A page left by one test is therefore visible to the next, which is why the
        // tests use names of their own or delete their page first.
        static const auto f = [] {
            auto d = testHome().getChildFile ("edit-pages");
            d.deleteRecursively();
            d.createDirectory();
            return d;
        }();
        return f;
    }

    FloatingTabComponent* tabs() const
    {
        // Stays null when the layout has no tab component, as with the Note layout below;
        // lastEditor() and the tests rely on that.
        FloatingTabComponent* t = nullptr;
        FloatingTile::forEach<FloatingTabComponent> (&backend.root, [&t] (FloatingTabComponent* c) { t = c; return true; });
        return t;
    }

    MarkdownEditorPanel* lastEditor() const
    {
        auto* t = tabs();

        if (t == nullptr || t->getNumComponents() == 0)
            return nullptr;

        // A new editor is expected in the last tab. The result is also null when that tab holds
        // another kind of panel.
        return dynamic_cast<MarkdownEditorPanel*> (t->getTileAt (t->getNumComponents() - 1)->getCurrentFloatingPanel());
    }

    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    Backend backend;
    RootedHolder holder;
    VantorMarkdownPreview preview { holder };
};

} // namespace

TEST (MarkdownEditPage, AnExistingPageOpensWithoutAQuestionInATabBoundToThePreview)
{
    EditFixture f;
    const auto page = EditFixture::folder().getChildFile ("present.md");
    // The line ending is given because JUCE would otherwise write "\r\n", and the text compared
    // below has a plain "\n".
    page.replaceWithText ("# Present\n", false, false, "\n");
    // The layout may start with tabs of its own, so the tests compare with this count and not with
    // a fixed number.
    const auto before = f.tabs()->getNumComponents();

    // The link carries no extension; "/present" must lead to "present.md" below the root. The
    // false asks for the file, the true used further down for the text on show.
    f.preview.editCurrentPage (MarkdownLink (EditFixture::folder(), "/present"), false);

    EXPECT_TRUE (f.dialogs.alerts.empty());
    EXPECT_EQ (f.tabs()->getNumComponents(), before + 1);
    auto* editor = f.lastEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getCurrentFile(), page);
    EXPECT_EQ (editor->getText(), "# Present\n");
    EXPECT_EQ (editor->getPreview(), &f.preview);
    EXPECT_EQ (editor->getCustomTitle(), "Editor - present.md");
}

TEST (MarkdownEditPage, AMissingPageIsMadeOnYesAndLeftAloneOnNo)
{
    EditFixture f;
    const auto page = EditFixture::folder().getChildFile ("absent.md");
    page.deleteFile();
    const auto before = f.tabs()->getNumComponents();

    // Answers are queued before the call, since the question is asked and answered inside it. 0
    // stands for No and 1 for Yes.
    f.dialogs.alertAnswers.push_back (0);
    f.preview.editCurrentPage (MarkdownLink (EditFixture::folder(), "/absent"), false);
    ASSERT_EQ (f.dialogs.alerts.size(), 1u);
    EXPECT_EQ (f.dialogs.alerts[0].title, "No file found");
    EXPECT_FALSE (page.exists());
    EXPECT_EQ (f.tabs()->getNumComponents(), before);

    f.dialogs.alertAnswers.push_back (1);
    f.preview.editCurrentPage (MarkdownLink (EditFixture::folder(), "/absent"), false);
    ASSERT_TRUE (page.existsAsFile());
    // The new page is not empty: this sentence comes from the template it was filled with.
    EXPECT_TRUE (page.loadFileAsString().contains ("Please enter a brief description."));
    ASSERT_NE (f.lastEditor(), nullptr);
    EXPECT_EQ (f.lastEditor()->getCurrentFile(), page);
    EXPECT_EQ (f.tabs()->getNumComponents(), before + 1);
}

TEST (MarkdownEditPage, TheCurrentContentOpensUntitledAndNoTabsOpenNothing)
{
    EditFixture f;
    f.preview.setNewText ("# Shown text", true);
    // The link is empty and the text comes from the preview itself, so the editor is bound to no
    // file and its title names none.
    f.preview.editCurrentPage ({}, true);
    ASSERT_NE (f.lastEditor(), nullptr);
    EXPECT_EQ (f.lastEditor()->getText(), "# Shown text");
    EXPECT_EQ (f.lastEditor()->getCustomTitle(), "Editor");
    EXPECT_EQ (f.lastEditor()->getCurrentFile(), juce::File());

    EditFixture plain (R"({"Type": "Note"})");
    const auto page = EditFixture::folder().getChildFile ("present2.md");
    page.replaceWithText ("# P\n");
    // The page exists, so a missing file cannot be the reason that nothing opens here; without
    // tabs the request ends without a question.
    plain.preview.editCurrentPage (MarkdownLink (EditFixture::folder(), "/present2"), false);
    EXPECT_EQ (plain.tabs(), nullptr);
    EXPECT_TRUE (plain.dialogs.alerts.empty());
}

TEST (MarkdownEditPage, APreviewDeletedDuringTheQuestionMakesNoPageAndALinkOutsideTheFolderOffersNone)
{
    EditFixture f;
    const auto page = EditFixture::folder().getChildFile ("asked.md");
    page.deleteFile();
    const auto before = f.tabs()->getNumComponents();

    // A second preview on the heap, because the one in the fixture is a member and could not be
    // deleted in the middle of a call.
    auto doomed = std::make_unique<VantorMarkdownPreview> (f.holder);
    f.backend.addAndMakeVisible (*doomed);
    // Deletes the preview while its own editCurrentPage() is still running, and the queued Yes
    // arrives after that. The code behind the question must then touch no member and make no page.
    f.dialogs.onAlertWindow = [&doomed] (juce::AlertWindow&) { doomed.reset(); };
    f.dialogs.alertAnswers.push_back (1);
    doomed->editCurrentPage (MarkdownLink (EditFixture::folder(), "/asked"), false);
    EXPECT_EQ (doomed, nullptr);
    EXPECT_FALSE (page.exists()) << "the answer came after the preview went";
    EXPECT_EQ (f.tabs()->getNumComponents(), before);

    // The hook has done its work, and clearing the alerts lets the next check count from zero.
    f.dialogs.onAlertWindow = nullptr;
    f.dialogs.alerts.clear();
    const auto outside = EditFixture::folder().getSiblingFile ("outside-page.md");
    outside.deleteFile();
    f.dialogs.alertAnswers.push_back (1);
    // The ".." leads to a sibling of the root folder. The title "File not found" differs from the
    // question "No file found" above, and the queued Yes must not create the page.
    f.preview.editCurrentPage (MarkdownLink (EditFixture::folder(), "/../outside-page"), false);
    ASSERT_EQ (f.dialogs.alerts.size(), 1u);
    EXPECT_EQ (f.dialogs.alerts[0].title, "File not found");
    EXPECT_FALSE (outside.exists());
    EXPECT_EQ (f.tabs()->getNumComponents(), before);
}

} // namespace vantor::test
