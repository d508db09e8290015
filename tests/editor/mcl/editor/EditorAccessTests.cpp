#include "editor/mcl/editor/EditorAccess.h"

#include "editor/mcl/editor/FullEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

juce::File accessSettingsFile()
{
    const auto folder = vantor::test::testHome().getChildFile ("access-settings").getNonexistentSibling();
    folder.createDirectory();
    return folder.getChildFile ("CodeEditorSettings.json");
}

// One editor over a small document with its own settings file.
struct EditorBox
{
    explicit EditorBox (const juce::String& text = "one two three")
        : doc (text), editor (std::make_unique<FullEditor> (*doc.doc, accessSettingsFile()))
    {
        editor->setSize (300, 200);
    }

    test::EditedDocument doc;
    std::unique_ptr<FullEditor> editor;
};

struct InsertCounter : public juce::CodeDocument::Listener
{
    explicit InsertCounter (juce::CodeDocument& d) : doc (d) { doc.addListener (this); }
    ~InsertCounter() override { doc.removeListener (this); }
    void codeDocumentTextInserted (const juce::String&, int) override { ++insertions; }
    void codeDocumentTextDeleted (int, int) override {}
    juce::CodeDocument& doc;
    int insertions = 0;
};

} // namespace

TEST (EditorAccess, FindsItselfThenTheNearestAncestorThenADirectChildOnly)
{
    // outer editor > middle component > inner editor > leaf; a plain box
    // holding an editor child, and one holding an editor only as grandchild.
    EditorBox outer, inner, child, grandchild;
    juce::Component middle, leaf, plainWithChild, plainWithGrandchild, wrapper, lonely;

    outer.editor->addAndMakeVisible (middle);
    middle.addAndMakeVisible (*inner.editor);
    inner.editor->addAndMakeVisible (leaf);
    plainWithChild.addAndMakeVisible (*child.editor);
    plainWithGrandchild.addAndMakeVisible (wrapper);
    wrapper.addAndMakeVisible (*grandchild.editor);

    struct Case
    {
        const char* what;
        juce::Component* start;
        FullEditor* expected;
    };

    const Case cases[] = {
        { "an editor is found before its own ancestor editor", inner.editor.get(), inner.editor.get() },
        { "a leaf finds the nearest enclosing editor", &leaf, inner.editor.get() },
        { "a component inside an editor finds it, not its child editor", &middle, outer.editor.get() },
        { "no editor above: the direct child", &plainWithChild, child.editor.get() },
        { "a grandchild editor is not found", &plainWithGrandchild, nullptr },
        { "nothing anywhere", &lonely, nullptr },
        { "null", nullptr, nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorAccess::findEditor (c.start), c.expected) << c.what;

    middle.removeChildComponent (inner.editor.get());
    outer.editor->removeChildComponent (&middle);
    inner.editor->removeChildComponent (&leaf);
    plainWithChild.removeChildComponent (child.editor.get());
    wrapper.removeChildComponent (grandchild.editor.get());
    plainWithGrandchild.removeChildComponent (&wrapper);
}

TEST (EditorAccess, SelectedTextIsTheFirstSelectionOrTheStartOrEmpty)
{
    EditorBox box ("one two three");
    juce::Component leaf;
    box.editor->addAndMakeVisible (leaf);
    auto& doc = *box.doc.doc;

    doc.setSelections ({ Selection (0, 4, 0, 7), Selection (0, 0, 0, 3) }, false);
    EXPECT_EQ (EditorAccess::getSelectedText (&leaf), "two");

    doc.setSelections ({}, false);
    EXPECT_EQ (EditorAccess::getSelectedText (&leaf), "");

    juce::Component alone;
    EXPECT_EQ (EditorAccess::getSelectedText (&alone), "");
    EXPECT_EQ (EditorAccess::getSelectedText (nullptr), "");

    box.editor->removeChildComponent (&leaf);
}

TEST (EditorAccess, InsertReplacesEverySelectionInItsOwnTransactionAndFailsWithoutEditor)
{
    EditorBox box ("one two three");
    juce::Component leaf;
    box.editor->addAndMakeVisible (leaf);
    box.doc.doc->setSelections ({ Selection (0, 0, 0, 3), Selection (0, 8, 0, 13) }, false);

    InsertCounter counter (box.doc.code);
    EXPECT_TRUE (EditorAccess::insertText (&leaf, "X"));
    EXPECT_EQ (box.doc.code.getAllContent(), "X two X");
    EXPECT_EQ (counter.insertions, 2);

    // Both insertions are undoable; the editor groups the edits between two
    // ticks of its undo timer, so one undo takes back both.
    box.doc.code.undo();
    EXPECT_EQ (box.doc.code.getAllContent(), "one two three");
    box.doc.code.redo();
    EXPECT_EQ (box.doc.code.getAllContent(), "X two X");

    juce::Component alone;
    EXPECT_FALSE (EditorAccess::insertText (&alone, "Y"));
    EXPECT_FALSE (EditorAccess::insertText (nullptr, "Y"));
    EXPECT_EQ (box.doc.code.getAllContent(), "X two X");

    box.editor->removeChildComponent (&leaf);
}

} // namespace mcl
