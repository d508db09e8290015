// The script code editor's autocomplete popup on a test holder whose API
// documentation tree holds one class "Console" (documented "print" and
// "clear") and whose provider has hand-made entries and objects: the rows
// and their order, sizes, filtering, the popup's keys, the documentation
// link, the info box, the insertion of an accepted row, placement inside a
// TopLevelWindowWithOptionalOpenGL, the fade on closing, a snapshot
// compared with tests/ui/editors/images, and a real compiled script (a
// value that contains itself gives rows ten levels deep only).

#include "editor/code/AutoCompletePopup.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Popup = JavascriptCodeEditor::AutoCompletePopup;

// A hand-made row source for the popup. Its fields are public so that a test can build an entry
// and then change its type text, value, category or children before the popup gathers its rows. A
// changed entry shows up at the next gathering.
struct Entry : public DebugInformationBase
{
    Entry (const juce::String& n, const juce::String& lookup, int type = DebugInformation::Variables)
        : name (n), lookupName (lookup), entryType (type)
    {
    }

    // Returns the child and not the parent, so a chained add goes one level deeper. The array
    // shares ownership of the child, and the returned pointer lasts as long as some array still
    // holds it.
    Entry* add (Entry* child)
    {
        children.add (child);
        return child;
    }

    int getEntryType() const override { return entryType; }
    juce::String getNameText() const override { return name; }
    juce::String getLookupName() const override { return lookupName; }
    juce::String getTypeText() const override { return typeText; }
    juce::String getDataTypeText() const override { return typeText; }
    juce::String getValueText() const override { return value; }
    juce::String getCodeText() const override { return category; }
    int getNumChildren() const override { return children.size(); }
    DebugInformationBase::Ptr getChild (int index) override { return children[index].get(); }
    DebugableObjectBase* getObject() const override { return object; }

    juce::String name, lookupName, typeText { "int" }, value { "1" }, category;
    int entryType;
    // Not owned. In PopupFixture it points to an Object that the provider's objects array owns.
    // Null means that the entry stands for no object.
    DebugableObjectBase* object = nullptr;
    juce::ReferenceCountedArray<Entry> children;
};

// A scripting object reduced to its names. The method and constant lists are public, so a test can
// lengthen them after the object is registered, as the row bound test does.
struct Object : public DebugableObjectBase
{
    Object (const juce::String& className, juce::StringArray methodNames, juce::StringArray constantNames = {})
        : classId (className), methods (methodNames), constants (constantNames)
    {
    }

    juce::Identifier getObjectClassName() const override { return classId; }
    juce::String getCodeText() const override { return "API"; }
    bool isHiddenFromApi() const override { return hidden; }

    void addMethodNames (juce::Array<juce::Identifier>& names) const override
    {
        for (auto& m : methods)
            names.add (m);
    }

    void addConstantNames (juce::Array<juce::Identifier>& names) const override
    {
        for (auto& c : constants)
            names.add (c);
    }

    // Only index 0 gives a usable value. With the constants A and B, B is second in the list, but
    // A is answered by getConstantInformation, so B has to be asked for as index 0 and give 7.
    // Counting A as well would ask for index 1 and show "wrong".
    juce::var getConstantValue (int index) const override { return index == 0 ? juce::var (7) : juce::var ("wrong"); }

    // Only the bare name "A" has an entry of its own, and every other name gives null, which sends
    // the reader to getConstantValue. Each call makes a new entry that the returned pointer owns.
    // Its name is "Console.A" whichever object is asked.
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getConstantInformation (const juce::String& name) const override
    {
        if (name != "A")
            return nullptr;

        auto* e = new Entry ("Console.A", "Console.A", DebugInformation::Constant);
        e->typeText = "int";
        e->value = "3";
        return e;
    }

    juce::Identifier classId;
    juce::StringArray methods, constants;
    // When set, the popup is expected to leave out the entry that points to this object and that
    // entry's children too: neither "Secret" nor "Secret.inner" appears in the expected rows.
    bool hidden = false;
};

// Serves entries by index and objects by name from two separate lists. An entry and an object of
// the same name know of each other only when a test sets Entry::object.
struct Provider : public ApiProviderBase
{
    int getNumDebugObjects() const override { return entries.size(); }
    DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index].get(); }

    void getColourAndLetterForType (int type, juce::Colour& colour, char& letter) override
    {
        getEntryTypeColourAndLetter (type, colour, letter);
    }

    // Matches the whole class name, case included, and finds hidden objects too. The script object
    // answers only to "o", and any other token gives null. The provider keeps ownership of what it
    // returns.
    DebugableObjectBase* getDebugObject (const juce::String& token) override
    {
        for (auto* o : objects)
            if (o->classId.toString() == token)
                return o;

        return scriptObject != nullptr && token == "o" ? scriptObject.get() : nullptr;
    }

    // Reference counted, so a test can keep the raw pointer that add returns for as long as the
    // entry stays in this array.
    juce::ReferenceCountedArray<Entry> entries;
    juce::OwnedArray<Object> objects;
    std::unique_ptr<DebugableObjectBase> scriptObject; // a script object, named "o"
};

// One method node of the documentation tree. The tests expect the type number 41 again as the type
// of the row made from it, and also as the type of an object function that has no documentation.
juce::ValueTree method (const juce::String& name, const juce::String& arguments, const juce::String& description)
{
    return juce::ValueTree ("method", { { "name", name }, { "arguments", arguments }, { "description", description }, { "typenumber", 41 } });
}

// Joins the two sources the popup reads: the provider's live entries and objects, and the
// documentation tree. With withProvider false the provider is null while the tree is still there,
// and the tests then expect rows from the editor's aliases alone.
struct Holder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProviderBase() override { return withProvider ? &provider : nullptr; }

    juce::ValueTree getApiDocumentationTree() override
    {
        // The node's type is the class name and its children are the methods. "print" is also a
        // method of the fixture's Console object, while "clear" exists only here, so a row for it
        // must come from the tree.
        juce::ValueTree console ("Console");
        console.appendChild (method ("print", "(value)", "Prints a value"), nullptr);
        console.appendChild (method ("clear", "()", "Clears the console"), nullptr);

        juce::ValueTree tree ("Api");
        tree.appendChild (console, nullptr);
        return tree;
    }

    Provider provider;
    bool withProvider = true;
};

// Knob1 (with Knob1.x), a hidden object's entry with a child, and the
// Console object (functions print and undocumented, constants A with an
// entry and B without).
struct PopupFixture
{
    // Fills the provider before the editor exists and sets the text last, because setText needs
    // the editor. The text can mark the caret with "|"; without an argument the document is empty.
    explicit PopupFixture (const juce::String& textWithCaret = {})
    {
        auto& p = holder.provider;
        // The outer add returns Knob1, so Knob1.x becomes its child and not a second top-level
        // entry.
        p.entries.add (new Entry ("Knob1", "Knob1"))->add (new Entry ("Knob1.x", "Knob1.x"));

        auto* secret = p.objects.add (new Object ("Secret", {}));
        secret->hidden = true;
        auto* hidden = p.entries.add (new Entry ("Secret", "Secret"));
        hidden->object = secret;
        hidden->add (new Entry ("Secret.inner", "Secret.inner"));

        p.objects.add (new Object ("Console", { "print", "undocumented" }, { "A", "B" }));

        // One character for each line break keeps the caret positions in the tests countable and
        // lets them compare text such as "Kn\n" exactly. A CodeDocument starts out with "\r\n".
        document.setNewLineCharacters ("\n");
        editor = std::make_unique<JavascriptCodeEditor> (document, &tokeniser, &holder);
        editor->setFont (getCodeFont (15.0f));
        editor->setSize (600, 300);
        setText (textWithCaret);
    }

    void setText (const juce::String& textWithCaret)
    {
        // "x = Kn|;" becomes the text "x = Kn;" with the caret at 6. Without a mark indexOfChar
        // gives -1, which is raised to 0, the start of the document. Every "|" is removed, so a
        // test text can't contain one of its own.
        const auto caret = juce::jmax (0, textWithCaret.indexOfChar ('|'));
        document.replaceAllContent (textWithCaret.removeCharacters ("|"));
        editor->moveCaretTo ({ document, caret }, false);
    }

    // Makes a popup that the caller owns and that the editor doesn't know as its current one.
    // Tests of rows, sizes and links use it, while tests of keys and insertion open the editor's
    // own popup with Escape.
    std::unique_ptr<Popup> makePopup (const juce::String& token)
    {
        return std::make_unique<Popup> (15, editor.get(), &holder, token);
    }

    // The editor owns this popup and deletes it on closing, so a pointer taken earlier is dangling
    // after a Return, a double click or a second Escape. Fetch it again after each reopening.
    Popup* popup() const { return editor->getAutocompletePopup(); }

    // The editor refers to the document, the tokeniser and the holder. They are declared before it
    // so that they are destroyed after it.
    juce::CodeDocument document;
    JavascriptTokeniser tokeniser;
    Holder holder;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

// Turns the filtered rows into one string, so that a single comparison checks names, order and
// count together.
juce::String visibleNames (const Popup& p)
{
    juce::StringArray names;

    for (int i = 0; i < p.getNumVisibleRows(); ++i)
        names.add (p.getVisibleRow (i)->name);

    return names.joinIntoString ("|");
}

// Walks one popup through empty, dotted, filtered and aliased tokens. The rows are gathered on
// construction and again on each rebuild, so an alias has to be added before either of them to be
// seen.
TEST (AutoCompletePopup, RowsInGatheringOrder)
{
    PopupFixture f;
    f.editor->getAliases().add ({ "t", "Template" });
    auto popup = f.makePopup ({});

    // With an empty token the two sources aren't merged: "Console.print()" comes from the object
    // without its arguments, and "Console.print(value)" comes again from the documentation tree.
    EXPECT_EQ (visibleNames (*popup), "t|Knob1|Knob1.x|Console.print()|Console.undocumented()|Console.A|Console.B"
                                      "|Console.print(value)|Console.clear()")
        << "templates, entries (parents first, the hidden object's none), the object's members, the class's methods";

    // The reference is good only until the next rebuild, which replaces the rows.
    const auto row = [&] (int i) -> const Popup::RowInfo& { return *popup->getVisibleRow (i); };
    EXPECT_EQ (row (0).category, "Template");
    EXPECT_EQ (row (0).value, "Template");
    EXPECT_EQ (row (0).classId, "Template");
    EXPECT_EQ (row (3).type, 41) << "an object function without documentation";
    EXPECT_EQ (row (3).category, "API");
    EXPECT_EQ (row (5).value, "3") << "A has an entry";
    EXPECT_EQ (row (5).type, DebugInformation::Constant);
    EXPECT_EQ (row (6).value, "7") << "B is the first constant without an entry: index 0";
    EXPECT_EQ (row (6).typeName, "int");
    EXPECT_EQ (row (6).type, 0);
    EXPECT_EQ (row (7).classId, "Console");
    EXPECT_EQ (row (7).type, 41);
    EXPECT_TRUE (row (7).description.getText().contains ("Prints a value"));

    // A dotted token: the object's members, documented from the tree.
    popup->rebuild ("Console.");
    // Here the object decides which members come and the tree only documents them: print gains its
    // "(value)", undocumented stays bare, and clear, which the object doesn't have, is missing.
    EXPECT_EQ (visibleNames (*popup), "Console.print(value)|Console.undocumented()|Console.A|Console.B");
    EXPECT_EQ (popup->getAllRows()[0]->name, "t") << "the template row is gathered, and filtered out";
    EXPECT_EQ (popup->getVisibleRow (0)->category, "API");

    // Filtering ignores case and keeps the order.
    popup->rebuild ({});
    popup->rebuildVisibleItems ("KN");
    EXPECT_EQ (visibleNames (*popup), "Knob1|Knob1.x");
    // The filter matches anywhere in a name, not just at its start: "cl" is found in the middle of
    // "Console.clear()".
    popup->rebuildVisibleItems ("cl");
    EXPECT_EQ (visibleNames (*popup), "Console.clear()");

    // An alias of the class: its methods, the alias in place of the class.
    f.editor->getAliases().add ({ "c", "Console" });
    popup->rebuild ("c.");
    // The provider has no object named "c", so undocumented, A and B don't come and the rows are
    // those of the tree. The template rows "t" and "c" are filtered out because neither contains
    // "c.".
    EXPECT_EQ (visibleNames (*popup), "c.print(value)|c.clear()");

    // Without a provider only the templates come.
    f.holder.withProvider = false;
    popup->rebuild ({});
    EXPECT_EQ (visibleNames (*popup), "t|c");
}

// The limit on entry rows must hold by itself here. The depth limit alone would still let over a
// million rows through, as 4^10 is 1,048,576.
TEST (AutoCompletePopup, AnEntryThatHoldsItselfGivesBoundedRows)
{
    PopupFixture f;
    auto& p = f.holder.provider;
    p.entries.clear();
    auto* self = p.entries.add (new Entry ("self", "self"));

    // The entry now holds four references to itself besides the one in the provider's array.
    for (int i = 0; i < 4; ++i)
        self->children.add (self);

    // Four children at every level: 4^10 entries within ten levels.
    auto popup = f.makePopup ({});
    auto selfRows = 0;

    for (auto* row : popup->getAllRows())
        if (row->name == "self")
            ++selfRows;

    // The count meets the limit exactly, so gathering stopped because of the number of rows. The
    // limit covers the entries' rows and leaves room for the documented methods after them.
    EXPECT_EQ (selfRows, Popup::maxEntryRows);
    EXPECT_EQ (popup->getAllRows().getLast()->name, "Console.clear()") << "the API rows still follow";

    // Breaks the cycle of references. Without this the entry's count would never reach zero and it
    // would leak when the provider is destroyed.
    self->children.clear();
}

// Checks the members of a real DynamicObject behind the wrapper, then the row limit for an object
// with too many members.
TEST (AutoCompletePopup, AScriptObjectsMembersInOneWalkAndBounded)
{
    PopupFixture f;
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("first", 1);
    // Set between two properties on purpose: a method that was counted among the values would
    // shift "two" and 2.5 to the wrong rows.
    object->setMethod ("f", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });
    object->setProperty ("second", "two");
    object->setProperty ("third", juce::var (2.5));
    f.holder.provider.scriptObject = std::make_unique<DynamicDebugableObjectWrapper> (object, "", "o");

    // The values of the properties in their order, the method left out.
    auto popup = f.makePopup ("o.");
    // Functions come before values, so f moves to row 0 and the properties take rows 1 to 3 in the
    // order they were set.
    EXPECT_EQ (visibleNames (*popup), "o.f()|o.first|o.second|o.third");
    const juce::StringArray values { popup->getVisibleRow (1)->value, popup->getVisibleRow (2)->value,
                                     popup->getVisibleRow (3)->value };
    EXPECT_EQ (values.joinIntoString ("|"), "1|two|2.5");
    EXPECT_EQ (popup->getVisibleRow (2)->typeName, getVarTypeText ("two"));

    // More members than rows: functions first, then constants, up to the
    // bound.
    auto* many = f.holder.provider.objects.add (new Object ("Many", { "f" }));

    // With the function f this makes one member more than the limit, so exactly one constant has
    // to be dropped. The name "B" is used because "A" would bring an entry of its own.
    for (int i = 0; i < Popup::maxEntryRows; ++i)
        many->constants.add ("B");

    popup->rebuild ("Many.");
    EXPECT_EQ (popup->getAllRows().size(), Popup::maxEntryRows);
    EXPECT_EQ (popup->getAllRows()[0]->name, "Many.f()");
    EXPECT_EQ (popup->getAllRows().getLast()->name, "Many.B");
}

// The expected height is the rows' height plus 45 for the info box, capped at 200, plus 6 for the
// margins. The width is 450 plus the same 6.
TEST (AutoCompletePopup, SizesFollowTheVisibleRows)
{
    PopupFixture f;
    // Leaves the aliases as the only rows, so their number sets the height directly.
    f.holder.withProvider = false;

    for (int i = 0; i < 12; ++i)
        f.editor->getAliases().add ({ "alias" + juce::String (i), "Type" });

    auto popup = f.makePopup ({});
    EXPECT_EQ (popup->getNumVisibleRows(), 12);
    // Twelve rows of 19 are 228, and 45 more make 273, so the cap applies. It does so from nine
    // rows on: eight need 197, nine need 216.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (0, 0, 456, 206)) << "capped at 200 + 6";

    popup->rebuildVisibleItems ("alias1");
    EXPECT_EQ (visibleNames (*popup), "alias1|alias10|alias11");
    popup->rebuildVisibleItems ("alias10");
    EXPECT_EQ (popup->getNumVisibleRows(), 1);
    EXPECT_EQ (popup->getHeight(), 19 + 45 + 6);

    // Leaves alias0 and alias1. The rows have to be gathered again to notice this, since filtering
    // works on the rows already there. Two rows give 38 + 45 + 6 = 89.
    f.editor->getAliases().removeRange (2, 10);
    popup->rebuild ({});
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (0, 0, 456, 89));

    // The info box and the list share the popup.
    EXPECT_EQ (popup->getInfoBox().getBounds(), juce::Rectangle<int> (3, 3, 450, 39));
    // The list starts below the info box at 3 + 45 = 48 and ends 3 above the bottom edge: 89 - 51
    // = 38, exactly two rows of 19.
    EXPECT_EQ (popup->getList().getBounds(), juce::Rectangle<int> (3, 48, 450, 89 - 51));
    EXPECT_EQ (popup->getList().getRowHeight(), 19);
    EXPECT_FALSE (popup->getHelpButton().isVisible());

    // Keyboard focus that reaches the popup goes to the editor.
    EXPECT_FALSE (popup->getWantsKeyboardFocus());
    EXPECT_FALSE (popup->getList().getWantsKeyboardFocus());
    // All three questions lead to the editor, whichever part of the popup asks, so typing goes on
    // in the editor while the popup shows.
    const auto traverser = popup->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (popup.get()), f.editor.get());
    EXPECT_EQ (traverser->getNextComponent (&popup->getList()), f.editor.get());
    EXPECT_EQ (traverser->getPreviousComponent (&popup->getInfoBox()), f.editor.get());
}

// Follows one selection through the link and the info box, both of which have to change together
// with the selected row.
TEST (AutoCompletePopup, SelectionLinkAndInfoBox)
{
    PopupFixture f;
    auto popup = f.makePopup ({});
    EXPECT_EQ (popup->getSelectedIndex(), -1);
    EXPECT_EQ (popup->getLink(), MarkdownLink());

    // The number of separators before a name is its row index. Six names come before the
    // documented print, so this is 6, while the undocumented "Console.print()" is row 2.
    const auto print = visibleNames (*popup).upToFirstOccurrenceOf ("Console.print(value)", false, false)
                           .retainCharacters ("|").length();
    popup->selectRowInfo (print);
    const auto link = MarkdownLink (juce::File(), "scripting/scripting-api/Console#print/");
    EXPECT_EQ (popup->getLink(), link);
    // Shows that links differing only in the part after "#" compare as different. Without that the
    // equality above would prove nothing about the method.
    EXPECT_NE (link, MarkdownLink (juce::File(), "scripting/scripting-api/Console#clear/"));
    EXPECT_EQ (popup->getInfoBox().getInfo(), popup->getVisibleRow (print));
    EXPECT_EQ (popup->getInfoBox().getText().getText(), popup->getVisibleRow (print)->description.getText())
        << "a documented row shows its description";

    // An index outside the visible rows changes neither.
    popup->selectRowInfo (99);
    EXPECT_EQ (popup->getLink(), link);
    EXPECT_EQ (popup->getInfoBox().getInfo(), popup->getVisibleRow (print));

    // A row without a description: its type and value.
    popup->selectRowInfo (0);
    // Knob1 keeps the defaults of Entry, "int" and "1".
    EXPECT_EQ (popup->getInfoBox().getText().getText(), "Type: int Value: 1");
    EXPECT_EQ (popup->getLink(), MarkdownLink (juce::File(), "scripting/scripting-api/#/")) << "Knob1: no class, no method";

    // The rows go with a rebuild: the box keeps nothing it could paint.
    popup->rebuild ("zzz");
    // No row matches "zzz". The box held a pointer to a row that the rebuild has removed, and the
    // snapshot that follows paints the popup in just this state.
    EXPECT_EQ (popup->getInfoBox().getInfo(), nullptr);
    (void) popup->createComponentSnapshot (popup->getLocalBounds());
}

// Sends keys in two ways: through the editor to see their effect on the text, and straight to the
// popup where its answer matters, true for a key it has used up and false for one it leaves to the
// editor.
TEST (AutoCompletePopup, ThePopupsKeys)
{
    PopupFixture f ("Kn|");
    // Escape opens the popup when none is showing and closes it when one is.
    f.editor->handleEscapeKey();
    auto* popup = f.popup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (visibleNames (*popup), "Knob1|Knob1.x");

    const auto down = juce::KeyPress (juce::KeyPress::downKey), up = juce::KeyPress (juce::KeyPress::upKey);
    // The selection goes from -1 to 0, stays at 0, then goes to 1 and stays there, as it doesn't
    // wrap at either end.
    EXPECT_TRUE (f.editor->keyPressed (up));
    EXPECT_EQ (popup->getSelectedIndex(), 0) << "up from nothing";
    EXPECT_TRUE (f.editor->keyPressed (up));
    EXPECT_EQ (popup->getSelectedIndex(), 0);
    EXPECT_TRUE (f.editor->keyPressed (down));
    EXPECT_TRUE (f.editor->keyPressed (down));
    EXPECT_EQ (popup->getSelectedIndex(), 1) << "the last row stays";
    EXPECT_EQ (f.editor->getCaretPos().getPosition(), 2) << "the caret did not move";

    // Return on a row inserts its code and is consumed.
    EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr);
    // Row 1 replaces the typed "Kn" as a whole and isn't appended to it.
    EXPECT_EQ (f.document.getAllContent(), "Knob1.x");

    // Row 2 of the empty expression's rows.
    f.setText ("|");
    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);

    // Three steps from -1 reach row 2.
    for (int i = 0; i < 3; ++i)
        f.editor->keyPressed (down);

    ASSERT_EQ (f.popup()->getSelectedIndex(), 2);
    // Copied before Return is pressed, because the popup and its rows are gone afterwards.
    const auto code = f.popup()->getVisibleRow (2)->codeToInsert;
    EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.document.getAllContent(), code);
    EXPECT_EQ (code, "Console.print()");

    // Return with nothing selected closes and lets the editor break the line.
    f.setText ("Kn|");
    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);
    // Called directly, so the editor adds no line break and only the popup's answer is seen. The
    // popup is then opened again and the same key sent through the editor to check the break
    // itself.
    EXPECT_FALSE (f.popup()->handleEditorKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr);
    f.editor->handleEscapeKey();
    f.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr);
    EXPECT_EQ (f.document.getAllContent(), "Kn\n");

    // Space, tab, ";" and "(" close without inserting and are left to the
    // editor.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), juce::KeyPress (juce::KeyPress::tabKey),
                             juce::KeyPress (';', {}, ';'), juce::KeyPress ('9', juce::ModifierKeys::shiftModifier, '(') })
    {
        f.setText ("Kn|");
        f.editor->handleEscapeKey();
        ASSERT_NE (f.popup(), nullptr);
        // The text stays "Kn" because the key went to the popup alone. The editor would insert its
        // character only after getting this false.
        EXPECT_FALSE (f.popup()->handleEditorKeyPress (key)) << key.getTextDescription();
        EXPECT_EQ (f.editor->getCurrentPopup(), nullptr) << key.getTextDescription();
        EXPECT_EQ (f.document.getAllContent(), "Kn");
    }

    // Down with no rows selects nothing.
    auto empty = f.makePopup ("zzz");
    EXPECT_EQ (empty->getNumVisibleRows(), 0);
    // The key is used up even though there is nothing to select, so the caret doesn't move behind
    // an empty popup.
    EXPECT_TRUE (empty->handleEditorKeyPress (down));
    EXPECT_EQ (empty->getSelectedIndex(), -1);

    // Escape on an expression without rows opens nothing.
    f.setText ("zzz|");
    f.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr);
}

// Sends mouse events to the list's real row components, so the path from the list box to the popup
// is tested and not just the popup's own methods.
TEST (AutoCompletePopup, AClickSelectsADoubleClickAccepts)
{
    PopupFixture f ("x = Kn|;");
    f.editor->handleEscapeKey();
    auto* popup = f.popup();
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (visibleNames (*popup), "Knob1|Knob1.x");

    // The list's own row components, which take the mouse.
    const auto rowComponent = [&] (int row) -> juce::Component*
    {
        // Asks the list which row each child of its viewport shows, because the order of the
        // children need not be the order of the rows. Null means the row has no component.
        auto& list = popup->getList();

        for (auto* c : list.getViewport()->getViewedComponent()->getChildren())
            if (list.getRowNumberOfComponent (c) == row)
                return c;

        return nullptr;
    };
    const auto eventOn = [] (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> p (5.0f, 5.0f);
        // The press position equals the current one and the drag flag is false, so the event
        // counts as a click in place.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p, now, 2, false);
    };

    auto* second = rowComponent (1);
    ASSERT_NE (second, nullptr) << "the list lays out its rows";
    // Both press and release are sent, since a list box can be set to select on either of them.
    second->mouseDown (eventOn (*second));
    second->mouseUp (eventOn (*second));
    EXPECT_EQ (popup->getSelectedIndex(), 1);
    EXPECT_EQ (popup->getInfoBox().getInfo(), popup->getVisibleRow (1));

    // The double click closes (and deletes) the popup from within the row's
    // own mouse callback.
    auto* first = rowComponent (0);
    ASSERT_NE (first, nullptr);
    // Leaves popup, first and second dangling, so the checks after it ask the editor and the
    // document only.
    first->mouseDoubleClick (eventOn (*first));
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr);
    EXPECT_EQ (f.document.getAllContent(), "x = Knob1;");
}

// Typing within a token filters the rows already gathered, while adding or removing a dot gathers
// them again. Comparing the pointer of the first row tells the two apart.
TEST (AutoCompletePopup, TypingFiltersAndADotGathersAgain)
{
    PopupFixture f ("Console|");
    f.holder.provider.entries.add (new Entry ("Console", "Console"));
    f.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    auto* popup = f.popup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getCurrentText(), "Console");

    // Carries the character as the key's text as well as its code, as a real key press would, so
    // that the editor inserts it.
    const auto type = [&] (juce::juce_wchar c) { f.editor->keyPressed (juce::KeyPress ((int) c, {}, c)); };
    const auto backspace = [&] { f.editor->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); };

    type ('.');
    // The popup stays open across typing, so the pointer taken at the start remains valid
    // throughout this part.
    ASSERT_EQ (f.popup(), popup);
    EXPECT_EQ (popup->getCurrentText(), "Console.");
    EXPECT_EQ (visibleNames (*popup), "Console.print(value)|Console.undocumented()|Console.A|Console.B") << "gathered again";
    const auto* firstRow = popup->getAllRows()[0];

    type ('p');
    EXPECT_EQ (f.document.getAllContent(), "Console.p");
    EXPECT_EQ (visibleNames (*popup), "Console.print(value)");
    EXPECT_EQ (popup->getAllRows()[0], firstRow) << "only filtered";

    backspace();
    EXPECT_EQ (popup->getCurrentText(), "Console.");
    EXPECT_EQ (popup->getAllRows()[0], firstRow);
    backspace();
    EXPECT_EQ (popup->getCurrentText(), "Console");
    EXPECT_EQ (f.document.getAllContent(), "Console");
    // The new Console entry leads, followed by the object's members in their bare form. The
    // documented methods, which do come for an empty token, aren't among these rows.
    EXPECT_EQ (visibleNames (*popup), "Console|Console.print()|Console.undocumented()|Console.A|Console.B") << "gathered again";

    // Backspace on a one-character token leaves the empty token.
    f.editor->closeAutocomplete ({});
    f.setText ("K|");
    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);
    backspace();
    EXPECT_EQ (f.popup()->getCurrentText(), "");
    // An empty token filters nothing out, so as many rows are visible as were gathered.
    EXPECT_EQ (f.popup()->getNumVisibleRows(), f.popup()->getAllRows().size());
}

// Calls closeAutocomplete directly with the accepted text, so the replacement is tested without a
// popup or any rows.
TEST (AutoCompletePopup, TheAcceptedRowReplacesTheExpression)
{
    struct Case
    {
        const char* name;
        const char* before;
        const char* accepted;
        // The "|" marks the caret expected afterwards, in the same way as in the text before.
        const char* after;
        juce::Range<int> selection;
    };

    // In the first case the line break ends at 16, four spaces lead to 20 and "bar(" to 24, so the
    // arguments "a, b" cover 24 to 28 with the caret at their end. In the third the whole "abcd"
    // is replaced, not just the part before the caret.
    const Case cases[] = {
        { "the namespace's prefix goes, the arguments are selected", "namespace Foo {\n    Foo.b|\n}", "Foo.bar(a, b)",
          "namespace Foo {\n    bar(a, b|)\n}", { 24, 28 } },
        { "after () the caret stays", "y = x|;", "x()", "y = x()|;", {} },
        { "a caret inside the expression", "y = ab|cd;", "abcdef", "y = |abcdef;", {} },
        { "outside the namespace the prefix stays", "Foo.b|", "Foo.bar()", "Foo.bar()|", {} },
    };

    for (const auto& c : cases)
    {
        PopupFixture f (c.before);
        f.editor->closeAutocomplete (c.accepted);
        const auto text = f.document.getAllContent();
        const auto caret = f.editor->getCaretPos().getPosition();
        // Puts the mark back at the caret, so one comparison covers both the text and the caret.
        EXPECT_EQ (text.substring (0, caret) + "|" + text.substring (caret), juce::String (c.after)) << c.name;
        // An empty selection still has a position, such as 7 to 7, which wouldn't equal the
        // default range of 0 to 0 in the table.
        EXPECT_EQ (f.editor->getHighlightedRegion().isEmpty() ? juce::Range<int>() : f.editor->getHighlightedRegion(), c.selection)
            << c.name;
        // A single undo must give back the text before the insertion, neither half of the
        // replacement nor the empty document from before the text was set.
        f.document.undo();
        EXPECT_EQ (f.document.getAllContent(), juce::String (c.before).removeCharacters ("|")) << c.name << ": one undo step";
    }
}

//==============================================================================
struct Window : public juce::Component,
                public TopLevelWindowWithOptionalOpenGL
{
};

// Puts the editor into a window of the type the popup looks for as its parent. The height is a
// parameter because it decides whether the popup fits under the expression.
struct WindowFixture : public PopupFixture
{
    explicit WindowFixture (int height, const juce::String& text) : PopupFixture (text)
    {
        window.setSize (600, height);
        // The editor fills the window from its origin, so bounds measured in the editor can be
        // compared directly with the popup's position in the window.
        editor->setBounds (0, 0, 600, height);
        window.addAndMakeVisible (*editor);
    }

    // Destroyed before the base class's editor. A component lets go of its children without
    // deleting them, so the editor is still deleted just once.
    Window window;
};

TEST (AutoCompletePopup, PlacedUnderTheExpressionOrAboveIt)
{
    WindowFixture f (400, "var a;\nvar b;\nx = Kn|;\n");
    f.editor->handleEscapeKey();
    auto* popup = f.popup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &f.window);
    EXPECT_TRUE (popup->isVisible());

    const auto start = f.editor->getCharacterBounds ({ f.document, 2, 4 });
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (start.getX(), start.getBottom()));

    // Too low a window: above the caret, never above the window's top.
    WindowFixture low (120, "var a;\nvar b;\nx = Kn|;\n");
    low.holder.provider.entries.add (new Entry ("Knob2", "Knob2"));
    low.holder.provider.entries.add (new Entry ("Knob3", "Knob3"));
    low.editor->handleEscapeKey();
    ASSERT_NE (low.popup(), nullptr);
    // Four rows match "Kn", which makes 76 + 45 + 6 = 127, more than the window's 120. The popup
    // can't fit above or below.
    EXPECT_EQ (low.popup()->getHeight(), 19 * 4 + 45 + 6);
    const auto lowStart = low.editor->getCharacterBounds ({ low.document, 2, 4 });
    // An expression that starts inside the 120 pixels is less than 127 from the top, so the
    // difference is negative and the popup ends up at 0.
    EXPECT_EQ (low.popup()->getY(), juce::jmax (0, lowStart.getY() - low.popup()->getHeight()));
    EXPECT_GE (low.popup()->getY(), 0);

    // Without such a window: in the editor's top level, by the same rule.
    juce::Component plain;
    PopupFixture alone ("x = Kn|");
    plain.setSize (600, 400);
    plain.addAndMakeVisible (*alone.editor);
    alone.editor->handleEscapeKey();
    ASSERT_NE (alone.popup(), nullptr);
    EXPECT_EQ (alone.popup()->getParentComponent(), &plain);
    // One line of text in a height of 400 leaves enough room below, so the popup goes under the
    // expression.
    EXPECT_EQ (alone.popup()->getY(), alone.editor->getCharacterBounds ({ alone.document, 0, 4 }).getBottom());
    EXPECT_EQ (alone.editor->getLink(), MarkdownLink());
}

TEST (AutoCompletePopup, ClosingFadesAndLeavesNothingBehind)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the fade needs a showing window";

    WindowFixture f (400, "x = Kn|;\n");
    f.window.addToDesktop (0);
    f.window.setVisible (true);

    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);
    ASSERT_TRUE (f.popup()->isShowing());
    f.editor->handleEscapeKey();
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr) << "deleted at once";
    EXPECT_EQ (f.window.getNumChildComponents(), 2) << "the editor and the fading proxy";
    EXPECT_TRUE (test::pumpUntil ([&] { return f.window.getNumChildComponents() == 1; }, 5000)) << "the proxy after 200 ms";

    // The editor goes while the fade runs.
    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);
    f.editor->closeAutocomplete ({});
    // The window still lives and holds the fading proxy, which must finish without its editor.
    // From here f.popup() must not be called, as it would go through a null pointer.
    f.editor.reset();
    EXPECT_TRUE (test::pumpUntil ([&] { return f.window.getNumChildComponents() == 0; }, 5000)) << "the proxy after 200 ms";
    f.window.removeFromDesktop();
}

TEST (AutoCompletePopup, Snapshot)
{
    WindowFixture f (400, "// completion\nvar a = 1;\nx = Kn|;\n");
    auto& p = f.holder.provider;
    // Removes Knob1 and its child, which would match "Kn" as well and change the picture.
    p.entries.clear();

    for (auto* name : { "Knob1", "Knob2", "Knob3", "Knob4" })
    {
        auto* e = p.entries.add (new Entry (name, name, DebugInformation::Constant));
        e->typeText = "ScriptSlider";
        e->value = "0.5";
        e->category = "Slider";
    }

    f.editor->handleEscapeKey();
    ASSERT_NE (f.popup(), nullptr);
    ASSERT_EQ (f.popup()->getNumVisibleRows(), 4);
    // Two steps from -1 select Knob2, so the image shows a selected row between unselected ones
    // and a filled info box.
    f.editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    f.editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_EQ (f.popup()->getSelectedIndex(), 1);
    EXPECT_EQ (f.popup()->getInfoBox().getText().getText(), "Type: ScriptSlider Value: 0.5");

    // The in-process tolerance: each channel within 8, at most 0.5 % of the
    // pixels outside.
    const auto image = f.window.createComponentSnapshot (f.window.getLocalBounds(), true, 1.0f);
    // An empty string means the images match. Otherwise the text says what differs and becomes the
    // failure message.
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                            test::testHome().getChildFile ("images"), "javascript-code-editor-autocomplete",
                                            { test::referenceChannelTolerance, test::referenceMaxOutsideFraction }),
               "");
}

//==============================================================================
TEST (AutoCompletePopup, ACompiledScript)
{
    // Here the compiled module takes the place of the hand-made holder. The last line of the
    // script makes the array its own element, so following its children would never end. The
    // fixture is declared before the editor and so outlives it.
    test::CompiledContentFixture compiled ("const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\n"
                                           "namespace Foo { const var bar = 1; }\n"
                                           "var a = [];\n"
                                           "a.push(a);\n");
    juce::CodeDocument document;
    document.setNewLineCharacters ("\n");
    JavascriptTokeniser tokeniser;
    JavascriptCodeEditor editor (document, &tokeniser, &compiled.module);
    editor.setSize (600, 300);

    document.replaceAllContent ("Kn");
    editor.moveCaretTo ({ document, 2 }, false);
    editor.handleEscapeKey();
    auto* popup = editor.getAutocompletePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (visibleNames (*popup).contains ("Knob1")) << visibleNames (*popup);
    editor.closeAutocomplete ({});

    // a holds itself: its rows end ten levels down.
    document.replaceAllContent ("a");
    editor.moveCaretTo ({ document, 1 }, false);
    editor.handleEscapeKey();
    popup = editor.getAutocompletePopup();
    ASSERT_NE (popup, nullptr);

    // Counts the row "a" and the unbroken run of rows after it whose names start with "a[". This
    // relies on children coming directly after their parent.
    auto first = -1, fromA = 0;

    for (int i = 0; i < popup->getNumVisibleRows(); ++i)
    {
        const auto name = popup->getVisibleRow (i)->name;

        // The filter lets through any name that contains an "a", so other rows can come first. The
        // count starts at the exact name.
        if (name == "a" && first < 0)
            first = i;

        if (first >= 0 && i > first && ! name.startsWith ("a["))
            break;

        if (first >= 0)
            ++fromA;
    }

    ASSERT_GE (first, 0) << visibleNames (*popup);
    // The row "a" itself and one row for each level below it: with ten levels that makes 11.
    EXPECT_EQ (fromA, Popup::maxEntryLevel + 1) << visibleNames (*popup);

    popup->selectRowInfo (first);
    const auto info = popup->getInfoBox().getText().getText();
    // The texts come from the script engine, so only their form is checked.
    EXPECT_TRUE (info.startsWith ("Type: ")) << info;
    EXPECT_TRUE (info.contains (" Value: ")) << info;

    // A compilation frees the script's objects while the popup shows: its
    // rows go with the provider, and painting, moving and Return touch none.
    ASSERT_TRUE (test::compileAndWait (compiled.module).r.wasOk());
    // The clearing reaches the popup through the message loop, so the test has to keep that
    // running while it waits. The popup itself stays open and its pointer stays valid.
    EXPECT_TRUE (test::pumpUntil ([&] { return popup->getAllRows().isEmpty(); }, 10000)) << "the rows after the clear";
    EXPECT_EQ (popup->getNumVisibleRows(), 0);
    EXPECT_EQ (popup->getInfoBox().getInfo(), nullptr);
    (void) popup->createComponentSnapshot (popup->getLocalBounds());
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (editor.getCurrentPopup(), nullptr);
    // Compares only the start, because a Return with nothing selected is left to the editor, which
    // can add a line break after the "a".
    EXPECT_TRUE (document.getAllContent().startsWith ("a")) << "no row was inserted";
}

} // namespace
} // namespace vantor
