/*
 * Turns heading lines into a tree of nodes and checks that builder, listeners and tree view stay
 * in step with the text. An edit makes the builder build a fresh root and hand it to its
 * listeners; the view is one of them and makes its items from the nodes. There is no tree before
 * the first edit, so a test has to change the document before it reads items. The results are
 * checked right after the edit, so the whole chain must run inside the editing call. Lifetimes
 * matter as much as content: listeners, views and even the builder may go away between or during
 * rebuilds.
 */
#include "editor/mcl/panels/DocTreeView.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using Node = DocTreeBuilder::TreeNode;

// One node per heading line: "#" lines are top-level entries, "##" lines
// belong to the last "#" before them; the root is named "root".
struct HeadingBuilder : public DocTreeBuilder
{
    using DocTreeBuilder::DocTreeBuilder;

    // A "## " line before the first "# " is dropped, because there is no section yet to hold it.
    // Deeper headings such as "### " match neither prefix and are skipped.
    Node::Ptr buildTree() override
    {
        ++builds;
        Node::Ptr root = new Node ("root");
        Node::Ptr section;

        for (int i = 0; i < document.getNumLines(); ++i)
        {
            // The line comes with its line ending, which would otherwise become part of the node's
            // name.
            const auto line = document.getLine (i).trimEnd();

            if (line.startsWith ("## ") && section != nullptr)
                section->addChild (new Node (line.substring (3)));
            else if (line.startsWith ("# "))
                root->addChild (section = new Node (line.substring (2)));
        }

        return root;
    }

    // Counts builds apart from listener calls, so a test can see a rebuild that reached nobody.
    int builds = 0;
};

struct CountingListener : public DocTreeBuilder::Listener
{
    void treeRebuilt (Node::Ptr newRoot) override
    {
        ++calls;
        last = newRoot;
    }

    int calls = 0;
    Node::Ptr last;
};

struct TreeFixture
{
    explicit TreeFixture (const juce::String& text = {})
    {
        // The text goes in before the builder exists and so causes no rebuild: a test that passes
        // text still needs an edit to get a tree.
        code.replaceAllContent (text);
        auto b = std::make_unique<HeadingBuilder> (code);
        // Taken before the move, since the view owns the builder afterwards; the pointer is good
        // only while the view lives.
        builder = b.get();
        view = std::make_unique<DocTreeView> (std::move (b));
        builder->addListener (view.get());
        view->setSize (300, 400);
    }

    juce::TreeViewItem* root() { return view->getTreeView().getRootItem(); }

    // Declared first and so destroyed last: the builder reads this document and must be gone
    // before it.
    juce::CodeDocument code;
    HeadingBuilder* builder = nullptr;
    std::unique_ptr<DocTreeView> view;
};

// Both sections hold an "x", so a name alone doesn't identify an entry. The final line break
// matters to the test that inserts just before the last character.
const char* const twoSections = "# a\n## x\n## y\n# b\n## x\n";

TEST (DocTree, EveryChangeRebuildsAllNodesAndItemsOpen)
{
    TreeFixture f;
    EXPECT_EQ (f.root(), nullptr);

    // A root without children: an empty tree with the root hidden.
    f.code.insertText (0, "plain text\n");
    ASSERT_NE (f.root(), nullptr);
    EXPECT_EQ (f.root()->getNumSubItems(), 0);
    EXPECT_FALSE (f.view->getTreeView().isRootItemVisible());
    EXPECT_EQ (f.view->getTreeView().getNumRowsInTree(), 0);
    EXPECT_EQ (f.view->getTreeView().getBounds(), f.view->getLocalBounds());

    f.code.replaceAllContent (twoSections);
    auto* firstRoot = f.view->getRootItem();
    const auto firstNodes = f.builder->getRoot();
    ASSERT_EQ (f.root()->getNumSubItems(), 2);
    // a, x, y, b, x: five rows. The hidden root takes none, and the sum is reached only with both
    // sections open.
    EXPECT_EQ (f.view->getTreeView().getNumRowsInTree(), 5);

    for (int i = 0; i < 2; ++i)
    {
        auto* section = f.root()->getSubItem (i);
        EXPECT_TRUE (section->isOpen());
        EXPECT_TRUE (section->mightContainSubItems());
        EXPECT_EQ (section->getNumSubItems(), i == 0 ? 2 : 1);
        EXPECT_FALSE (section->getSubItem (0)->mightContainSubItems());
    }

    // One character more: a new tree of nodes and of items.
    f.code.insertText (f.code.getNumCharacters() - 1, "z");
    EXPECT_NE (f.builder->getRoot(), firstNodes);
    EXPECT_NE (f.view->getRootItem(), firstRoot);
    EXPECT_EQ (f.view->getTreeView().getNumRowsInTree(), 5);
    // The text ends in "x" and a line break, so inserting before the last character turns the
    // final "x" into "xz".
    EXPECT_EQ (static_cast<DocTreeView::DocTreeViewItem*> (f.root()->getSubItem (1)->getSubItem (0))->node->name, "xz");
}

TEST (DocTree, ClosingDeletesSubItemsAndReopeningRemakesThemFromTheSameNodes)
{
    TreeFixture f (twoSections);
    // The two edits cancel out in the text, but they are the changes the builder needs to produce
    // a tree.
    f.code.insertText (0, " ");
    f.code.deleteSection (0, 1);

    auto* a = f.root()->getSubItem (0);
    // The node is kept rather than the item, because closing the section deletes the items below
    // it.
    const auto xNode = static_cast<DocTreeView::DocTreeViewItem*> (a->getSubItem (0))->node;

    a->setOpen (false);
    EXPECT_EQ (a->getNumSubItems(), 0);
    // Left are a, b and the x below b.
    EXPECT_EQ (f.view->getTreeView().getNumRowsInTree(), 3);

    a->setOpen (true);
    ASSERT_EQ (a->getNumSubItems(), 2);
    EXPECT_EQ (static_cast<DocTreeView::DocTreeViewItem*> (a->getSubItem (0))->node, xNode);
    EXPECT_EQ (f.view->getTreeView().getNumRowsInTree(), 5);
}

TEST (DocTree, UniqueNamesArePathsFromTheRoot)
{
    TreeFixture f;
    f.code.replaceAllContent (twoSections);

    auto* ax = f.root()->getSubItem (0)->getSubItem (0);
    auto* bx = f.root()->getSubItem (1)->getSubItem (0);
    EXPECT_EQ (ax->getUniqueName(), "root::a::x");
    EXPECT_EQ (bx->getUniqueName(), "root::b::x");
    EXPECT_EQ (f.root()->getSubItem (1)->getUniqueName(), "root::b");
}

TEST (DocTree, ARowDrawsItsNameAndShortensALongOne)
{
    const auto render = [] (const juce::String& name, int width)
    {
        // The item belongs to no tree and the image starts out transparent, so any visible pixel
        // comes from paintItem.
        DocTreeView::DocTreeViewItem item (new Node (name));
        juce::Image image (juce::Image::ARGB, width, 20, true);
        juce::Graphics g (image);
        item.paintItem (g, width, 20);
        return image;
    };

    // Looks for any non-transparent pixel in the columns from x0 up to, but not including, x1.
    const auto lit = [] (const juce::Image& image, int x0, int x1)
    {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    };

    // The colour: white, at most 0xB2 opaque, no background.
    const auto shortOne = render ("ab", 200);
    EXPECT_TRUE (lit (shortOne, 0, 40));
    EXPECT_FALSE (lit (shortOne, 60, 200));

    juce::uint8 strongest = 0;

    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
        {
            const auto c = shortOne.getPixelAt (x, y);
            strongest = juce::jmax (strongest, c.getAlpha());

            // Fainter edge pixels are left out: the image stores colours multiplied by alpha, so
            // at low alpha the red read back is too coarse to compare.
            if (c.getAlpha() > 0x40)
                EXPECT_GE (c.getRed(), 0xf8);
        }

    EXPECT_NEAR (strongest, 0xb2, 2);

    // A name far wider than the row ends in an ellipsis: not the same
    // pixels as the name merely cut at the row's end.
    const juce::String longName ("a_name_that_is_much_longer_than_the_row_it_sits_in");
    const auto longOne = render (longName, 120);
    juce::Image cut (juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g (cut);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
        g.setColour (juce::Colour (0xb2ffffff));
        // The last argument switches the ellipsis off, which gives the plain cut to compare with.
        g.drawText (longName, 0, 0, 120, 20, juce::Justification::centredLeft, false);
    }

    EXPECT_TRUE (lit (longOne, 100, 120));

    // Exactly the row of the monospaced typeface at 16, 0xB2FFFFFF, shortened.
    juce::Image shortened (juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g (shortened);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
        g.setColour (juce::Colour (0xb2ffffff));
        g.drawText (longName, 0, 0, 120, 20, juce::Justification::centredLeft, true);
    }

    // ASSERT stops at the first wrong pixel instead of reporting up to 2400 of them.
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ (longOne.getPixelAt (x, y), shortened.getPixelAt (x, y)) << x << ", " << y;

    bool differs = false;

    for (int x = 0; x < 120 && ! differs; ++x)
        for (int y = 0; y < 20 && ! differs; ++y)
            differs = longOne.getPixelAt (x, y) != cut.getPixelAt (x, y);

    EXPECT_TRUE (differs);
}

TEST (DocTree, ListenersAreCalledOncePerChangeAndNeverAfterTheyAreGone)
{
    juce::CodeDocument code;
    HeadingBuilder builder (code);
    CountingListener a;
    auto b = std::make_unique<CountingListener>();
    builder.addListener (&a);
    builder.addListener (b.get());
    EXPECT_EQ (builder.getRoot(), nullptr);

    code.insertText (0, "# one\n");
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b->calls, 1);
    EXPECT_EQ (a.last, builder.getRoot());
    // Two listeners, but one build: both get the same root.
    EXPECT_EQ (builder.builds, 1);

    // Destroyed without being removed first; the builder has to notice by itself.
    b.reset();
    code.insertText (0, "x");
    EXPECT_EQ (a.calls, 2);

    builder.removeListener (&a);
    code.insertText (0, "y");
    EXPECT_EQ (a.calls, 2);
    // The third edit still builds, although no listener is left.
    EXPECT_EQ (builder.builds, 3);
}

TEST (DocTree, AViewDestroyedBeforeItsBuilderIsNeverCalledAgain)
{
    juce::CodeDocument code;
    HeadingBuilder builder (code);

    {
        // This view owns no builder, so it can go at the end of the scope while the builder stays.
        DocTreeView view;
        builder.addListener (&view);
        code.insertText (0, "# one\n");
        ASSERT_NE (view.getTreeView().getRootItem(), nullptr);
    }

    // The view's weak reference is gone: the next rebuild calls nobody.
    code.insertText (0, "# two\n");
    EXPECT_EQ (builder.builds, 2);
}

// A listener of the view's builder may delete the view, and with it the
// builder, while the builder hands out a rebuild: the listeners after it are
// not called and nothing of the deleted builder is read.
TEST (DocTree, AListenerDeletingTheViewAndItsBuilderDuringARebuildIsSafe)
{
    struct Deleter : public DocTreeBuilder::Listener
    {
        void treeRebuilt (Node::Ptr) override
        {
            ++calls;
            // Resets the fixture's own pointer through the reference, which deletes the builder in
            // the middle of its notification. The deleter is not part of the view, so its members
            // outlive this.
            view.reset();
        }

        std::unique_ptr<DocTreeView>& view;
        int calls = 0;

        explicit Deleter (std::unique_ptr<DocTreeView>& v) : view (v) {}
    };

    TreeFixture f;
    Deleter deleter (f.view);
    CountingListener after;
    // The order counts: the deleter is added before the second listener, which is therefore still
    // waiting when the view goes.
    f.builder->addListener (&deleter);
    f.builder->addListener (&after);

    f.code.insertText (0, "# one\n");
    // From here on f.builder points at a deleted object and must not be used.
    EXPECT_EQ (f.view, nullptr);
    EXPECT_EQ (deleter.calls, 1);
    EXPECT_EQ (after.calls, 0);

    // The document lives on; its next edit reaches nobody.
    f.code.insertText (0, "x");
    EXPECT_EQ (deleter.calls, 1);
}

} // namespace
} // namespace mcl
