#include "editor/mcl/editor/EditorAccess.h"

#include "editor/mcl/editor/FullEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST (EditorAccess, InsertReplacesEverySelectionAndFailsWithoutEditor)
{
    EditorBox box ("one two three");
    juce::Component leaf;
    box.editor->addAndMakeVisible (leaf);
    box.doc.doc->setSelections ({ Selection (0, 0, 0, 3), Selection (0, 8, 0, 13) }, false);

    InsertCounter counter (box.doc.code);
    EXPECT_TRUE (EditorAccess::insertText (&leaf, "X"));
    EXPECT_EQ (box.doc.code.getAllContent(), "X two X");
    EXPECT_EQ (counter.insertions, 2);

    juce::Component alone;
    EXPECT_FALSE (EditorAccess::insertText (&alone, "Y"));
    EXPECT_FALSE (EditorAccess::insertText (nullptr, "Y"));
    EXPECT_EQ (box.doc.code.getAllContent(), "X two X");

    box.editor->removeChildComponent (&leaf);
}

// The editor's undo timer groups every edit between two of its ticks into
// one step; an insertion through the access functions makes one step per
// selection, and neither an edit made just before it nor one just after it
// is taken back with any of them. No message is pumped here: the timer
// cannot tick between the edits.
TEST (EditorAccess, AnInsertionIsOneUndoStepPerSelectionApartFromTheEditsAround)
{
    const struct
    {
        const char* what;
        juce::Array<Selection> carets;
        // The text after each undo step, latest first, ending at the text
        // before the insertion ("one two three!").
        std::vector<const char*> steps;
    } cases[] = {
        { "two carets", { Selection (0, 1, 0, 1), Selection (0, 5, 0, 5) },
          { "o[]ne t[]wo three!", "o[]ne two three!", "one two three!" } },
        { "three carets, one over a selection", { Selection (0, 0, 0, 0), Selection (0, 4, 0, 7), Selection (0, 13, 0, 13) },
          { "[]one [] three[]!", "[]one [] three!", "[]one two three!", "one two three!" } },
    };

    for (const auto& c : cases)
    {
        EditorBox box ("one two three");
        auto& code = box.doc.code;
        auto& undo = code.getUndoManager();

        // An edit typed just before: "!" at the end, then the carets set.
        code.insertText (code.getNumCharacters(), "!");
        box.doc.doc->setSelections (c.carets, false);
        ASSERT_TRUE (EditorAccess::insertText (box.editor.get(), "[]")) << c.what;
        ASSERT_EQ (code.getAllContent(), juce::String (c.steps.front())) << c.what;

        // And one typed just after it.
        code.insertText (0, "#");
        EXPECT_TRUE (undo.undo()) << c.what;
        EXPECT_EQ (code.getAllContent(), juce::String (c.steps.front())) << c.what << ": the later edit alone";

        // One undo per selection, the last caret's copy first.
        for (size_t k = 1; k < c.steps.size(); ++k)
        {
            EXPECT_TRUE (undo.undo()) << c.what;
            EXPECT_EQ (code.getAllContent(), juce::String (c.steps[k])) << c.what << ": undo " << k;
        }

        // Redo puts them back one by one.
        for (size_t k = c.steps.size() - 1; k-- > 0;)
        {
            EXPECT_TRUE (undo.redo()) << c.what;
            EXPECT_EQ (code.getAllContent(), juce::String (c.steps[k])) << c.what << ": redo to step " << k;
        }

        for (size_t k = 1; k < c.steps.size(); ++k)
            EXPECT_TRUE (undo.undo()) << c.what;

        EXPECT_TRUE (undo.undo()) << c.what;
        EXPECT_EQ (code.getAllContent(), "one two three") << c.what << ": the earlier edit was a step of its own";
    }
}

} // namespace mcl
