// The text input of dialog pages: what it stores while typing, how it shows
// stored values, its multi-line size, its required check and its
// autocomplete popup (filtering, accepting, keys, placement and scrolling),
// on the message thread with a plain parent and no dialog window.

#include "dialogs/multipage/inputs/TextInput.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using factory::TextInput;

// A top-level parent for the input and its popup.
struct Page : public juce::Component
{
    explicit Page (std::unique_ptr<Dialog::PageBase> e) : element (std::move (e))
    {
        setSize (600, 400);
        addAndMakeVisible (*element);
        element->setBounds (20, 30, 400, 32);
        input().getEditor().setBounds (100, 0, 300, 32);
    }

    ~Page() override
    {
        element = nullptr;
    }

    TextInput& input() { return *dynamic_cast<TextInput*> (element.get()); }

    std::unique_ptr<Dialog::PageBase> element;
};

std::unique_ptr<Page> makePage (ElementFixture& f, const juce::String& descriptionJson)
{
    auto e = f.create (json (descriptionJson));
    EXPECT_NE (dynamic_cast<TextInput*> (e.get()), nullptr) << descriptionJson;
    auto page = std::make_unique<Page> (std::move (e));
    page->input().refreshFromState();
    return page;
}

juce::String visible (TextInput& t)
{
    auto* popup = t.getAutocomplete();
    return popup != nullptr ? popup->getVisibleItems().joinIntoString (",") : "(closed)";
}

TEST (MultipageTextInput, ThePopupFiltersByThePartAfterTheLastComma)
{
    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Items": ["Abc", "xab", "b", "Red", "Green", "grey"]})");
    auto& t = page->input();

    t.getEditor().setText ("ab", true);
    t.updateAutocomplete ("ab");
    EXPECT_EQ (visible (t), "Abc,xab") << "item order, case ignored";

    t.getEditor().setText ("red, gr", true);
    t.updateAutocomplete ("red, gr");
    EXPECT_EQ (visible (t), "Green,grey");
    t.getAutocomplete()->acceptSelection();
    EXPECT_EQ (t.getEditor().getText(), "red, Green");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.global()["t"] == juce::var ("red, Green"); }, 5000))
        << "waited for the text to be stored on its change";
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return t.getAutocomplete() == nullptr; }, 5000)) << "waited for the close";

    t.getEditor().setText ("gre", true);
    t.updateAutocomplete ("gre");
    t.getAutocomplete()->acceptSelection();
    EXPECT_EQ (t.getEditor().getText(), "Green") << "without commas the whole text is replaced";

    t.updateAutocomplete ("");
    EXPECT_EQ (t.getAutocomplete(), nullptr) << "an empty text closes at once";
}

TEST (MultipageTextInput, KeysMoveTheSelectionAndEscapeToggles)
{
    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Items": ["a1", "a2", "a3", "a4", "a5", "a6"]})");
    auto& t = page->input();
    auto& editor = t.getEditor();
    TextInput::AutocompleteNavigator nav (t);

    EXPECT_FALSE (nav.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &editor)) << "no popup";

    editor.setText ("a", true);
    t.textEditorEscapeKeyPressed (editor);
    ASSERT_NE (t.getAutocomplete(), nullptr) << "Escape with the popup closed opens it";
    auto& popup = *t.getAutocomplete();

    EXPECT_FALSE (nav.keyPressed (juce::KeyPress (juce::KeyPress::upKey), &editor)) << "Up on the first row";

    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE (nav.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &editor));

    EXPECT_EQ (popup.getSelectedIndex(), 5);
    EXPECT_EQ (popup.getFirstVisibleRow(), 2) << "the selected row is the window's last";
    EXPECT_FALSE (nav.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &editor)) << "Down on the last row";
    EXPECT_FALSE (nav.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), &editor));

    t.textEditorEscapeKeyPressed (editor);
    EXPECT_EQ (t.getAutocomplete(), nullptr) << "Escape again closes it";
}

TEST (MultipageTextInput, ThePopupSitsBelowTheEditorInTheTopLevelComponent)
{
    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Items": ["one", "two", "three", "four", "five"]})");
    auto& t = page->input();

    t.getEditor().setText ("o", true);
    t.updateAutocomplete ("o");
    auto* popup = t.getAutocomplete();
    ASSERT_NE (popup, nullptr);

    const auto editor = page->getLocalArea (&t.getEditor(), t.getEditor().getLocalBounds());
    EXPECT_EQ (popup->getParentComponent(), page.get());
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (editor.getX() - 10, editor.getBottom(), editor.getWidth() + 20, 137));
    EXPECT_EQ (visible (t), "one,two,four");

    // Down past the fourth row of four moves the window by one.
    t.getEditor().setText ("", true);
    popup->setFilter ("");
    popup->setSelectedIndex (3);
    EXPECT_EQ (popup->getFirstVisibleRow(), 0);
    popup->setSelectedIndex (4);
    EXPECT_EQ (popup->getFirstVisibleRow(), 1);
    popup->setSelectedIndex (0);
    EXPECT_EQ (popup->getFirstVisibleRow(), 0);

    // A click selects the row under it.
    popup->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, 15.0f + 28.0f * 2 + 3.0f },
                                        {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, popup, popup, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (popup->getSelectedIndex(), 2);
}

// The popup lives in the top-level component but belongs to the input: the
// input deleted with the popup open or its close posted, or the top-level
// component deleted first, leave nothing behind and touch nothing freed.
TEST (MultipageTextInput, ThePopupOutlivesNeitherItsInputNorItsParent)
{
    for (const bool closePosted : { false, true })
    {
        ElementFixture f;
        auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Items": ["one", "two"]})");
        auto& t = page->input();
        t.getEditor().setText ("o", true);
        t.updateAutocomplete ("o");
        ASSERT_NE (t.getAutocomplete(), nullptr);

        if (closePosted)
            t.getAutocomplete()->acceptSelection();

        page->element = nullptr;
        EXPECT_EQ (page->getNumChildComponents(), 0) << "the popup went with its input";
        vantor::test::pumpFor (50);
    }

    ElementFixture f;
    auto e = f.create (json (R"({"Type": "TextInput", "ID": "t", "Items": ["one", "two"]})"));
    auto& t = *dynamic_cast<TextInput*> (e.get());
    {
        juce::Component top;
        top.setSize (600, 400);
        top.addAndMakeVisible (t);
        t.setBounds (0, 0, 400, 32);
        t.refreshFromState();
        t.getEditor().setText ("o", true);
        t.updateAutocomplete ("o");
        ASSERT_NE (t.getAutocomplete(), nullptr);
        ASSERT_EQ (t.getAutocomplete()->getParentComponent(), &top);
    }

    EXPECT_EQ (t.getAutocomplete()->getParentComponent(), nullptr);
    t.getAutocomplete()->acceptSelection();
    vantor::test::pumpFor (50);
    EXPECT_EQ (t.getAutocomplete(), nullptr) << "the posted close ran";
    e.reset();
}

TEST (MultipageTextInput, DynamicItemsComeFromTheHostingComponent)
{
    struct Host : public juce::Component, public HardcodedDialogWithStateBase
    {
        juce::StringArray getAutocompleteItems (const juce::Identifier& id) override
        {
            asked = id.toString();
            return { "dyn1", "dyn2" };
        }

        juce::String asked;
    };

    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Items": "{DYNAMIC}"})");
    auto& t = page->input();

    t.getEditor().setText ("d", true);
    t.updateAutocomplete ("d");
    EXPECT_EQ (t.getAutocomplete(), nullptr) << "no provider: no popup";

    Host host;
    host.setSize (600, 400);
    host.addAndMakeVisible (*page);
    t.updateAutocomplete ("d");
    EXPECT_EQ (host.asked, "t");
    EXPECT_EQ (visible (t), "dyn1,dyn2");
    host.removeChildComponent (page.get());
    page = nullptr;
}

TEST (MultipageTextInput, ParsedArraysStoreAndShowTheirParts)
{
    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "ParseArray": true})");
    auto& t = page->input();

    t.getEditor().setText ("a, ,b", true);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.global()["t"].isArray(); }, 5000)) << "waited for the stored array";
    const auto stored = f.global()["t"];
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ (vantor::test::joinedValues (stored, "|"), "a||b");

    t.refreshFromState();
    EXPECT_EQ (t.getEditor().getText(), "a, , b");
}

TEST (MultipageTextInput, MultiLineHeightsAndReturn)
{
    struct Row { int height; int expected; };

    for (const auto row : { Row { 50, 80 }, Row { 120, 120 } })
    {
        ElementFixture f;
        auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Multiline": true, "Height": )" + juce::String (row.height) + "}");
        auto& t = page->input();
        EXPECT_EQ (t.getHeight(), row.expected) << row.height;
        EXPECT_TRUE (t.getProperties()["inline-style"].toString().contains ("height:" + juce::String (row.expected) + "px;"));
    }

    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Multiline": true})");
    auto& editor = page->input().getEditor();
    editor.setText ("a", true);
    editor.moveCaretToEnd();
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (editor.getText(), "a\n") << "Return types a new line";
}

TEST (MultipageTextInput, RequiredAndStoredValues)
{
    ElementFixture f;
    auto page = makePage (f, R"({"Type": "TextInput", "ID": "t", "Text": "Name", "Required": true})");
    EXPECT_EQ (page->input().check (f.global()).getErrorMessage(), "Name must not be empty");
    page->input().getEditor().setText ("Ann", true);
    EXPECT_TRUE (page->input().check (f.global()).wasOk());
    EXPECT_EQ (f.global()["t"], juce::var ("Ann"));

    // A stored asset reference shows the asset's text.
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    ASSERT_TRUE (root.getChildFile ("readme.txt").replaceWithText ("Read me first"));
    auto description = json (R"({"Assets": [{"ID": "readme", "Filename": "readme.txt", "RelativePath": true, "Type": 1}]})");
    ElementFixture g;
    g.state = makeState (description, root);
    g.state->getGlobalState().getDynamicObject()->setProperty ("r", "${readme}");
    DialogStub dialog (*g.state);
    auto e = std::unique_ptr<Dialog::PageBase> (g.factory.createPageInfo (json (R"({"Type": "TextInput", "ID": "r"})"))->createComponent (dialog, 400));
    Page assetPage (std::move (e));
    assetPage.input().refreshFromState();
    EXPECT_EQ (assetPage.input().getEditor().getText(), "Read me first");
    root.deleteRecursively();
}

TEST (MultipageTextInput, DefaultProperties)
{
    ElementFixture f;
    auto e = f.create (json (R"({"Type": "TextInput"})"));
    juce::StringArray names;

    for (auto& [id, v] : e->getDefaultProperties())
        names.add (id.toString());

    EXPECT_EQ (names.joinIntoString (","), "Text,ID,Help,Required,Multiline,Items");
}

} // namespace
} // namespace vantor::multipage::test
