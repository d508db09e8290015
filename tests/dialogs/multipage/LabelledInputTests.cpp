// The labelled inputs (buttons with their radio groups and triggers, the
// drop-down choice), built from descriptions on the message thread with no
// window: what a click or a selection stores, what a stored value shows,
// the checks of required inputs and the label layout.

#include "dialogs/multipage/inputs/LabelledInputs.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using factory::Button;
using factory::Choice;
using factory::Container;
using factory::LabelledComponent;

// A plain page holding elements (the radio-group search stops here).
struct Page : public juce::Component
{
    // The typed pointer is taken before the ownership moves into the list, since the unique_ptr is
    // null afterwards. The returned reference stays valid when the list grows, because only the
    // pointers are moved and not the elements.
    template <typename T>
    T& add (std::unique_ptr<Dialog::PageBase> e)
    {
        auto* t = dynamic_cast<T*> (e.get());
        EXPECT_NE (t, nullptr);
        addAndMakeVisible (*e);
        owned.push_back (std::move (e));
        return *t;
    }

    // Destroyed before the page's component part, so the elements leave a parent that is still
    // there.
    std::vector<std::unique_ptr<Dialog::PageBase>> owned;
};

// Clicks as a user does (the click arrives through the message loop).
struct ClickCounter : public juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// triggerClick() only posts a message, so the helper runs the message loop until its own listener
// has heard the click. The listener lives on the stack and must be removed before the function
// returns.
void click (juce::Button& b)
{
    ClickCounter counter;
    b.addListener (&counter);
    b.triggerClick();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return counter.clicks == 1; }, 5000)) << "waited for the click";
    b.removeListener (&counter);
}

TEST (MultipageButtons, TwoButtonsWithOneIdAreARadioGroup)
{
    ElementFixture f;
    Page page;
    auto& first = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "g", "Text": "A"})")));
    auto& second = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "g", "Text": "B"})")));

    // Writing straight into the state object refreshes no element, so both buttons are refreshed
    // by hand afterwards. The value is the position in the group, counted from 0.
    f.state->getGlobalState().getDynamicObject()->setProperty ("g", 1);
    // A refresh is also when a button looks for the others with its ID, so both must be on the
    // page already.
    first.refreshFromState();
    second.refreshFromState();

    EXPECT_FALSE (first.getButton().getToggleState());
    EXPECT_TRUE (second.getButton().getToggleState()) << "a stored 1 shows the second on";

    click (first.getButton());
    // The click stores the position of the button, 0 for the first, and not true as a single
    // button does.
    EXPECT_EQ (f.global()["g"], juce::var (0));
    EXPECT_TRUE (first.getButton().getToggleState());
    EXPECT_FALSE (second.getButton().getToggleState());

    click (second.getButton());
    EXPECT_EQ (f.global()["g"], juce::var (1));
    EXPECT_FALSE (first.getButton().getToggleState()) << "the click turns the other off";
    EXPECT_TRUE (second.getButton().getToggleState());

    // Only the button that is on writes the group's value at the check.
    f.state->getGlobalState().getDynamicObject()->removeProperty ("g");
    // The value is gone but the buttons keep their look: the second is still on. The check of the
    // first succeeds without writing; the check of the second puts the 1 back.
    EXPECT_TRUE (first.check (f.global()).wasOk());
    EXPECT_TRUE (f.global()["g"].isVoid());
    EXPECT_TRUE (second.check (f.global()).wasOk());
    EXPECT_EQ (f.global()["g"], juce::var (1));
}

TEST (MultipageButtons, RequiredButtonsAndGroupsFailWithTheirTexts)
{
    // The descriptions are a JSON array with one entry for each button on the page. An empty error
    // text stands for success.
    struct Row { const char* descriptions; bool clickFirst; const char* error; };
    const Row rows[] = {
        { R"([{"ID": "t", "Required": true}])", false, "You need to tick this button" },
        { R"([{"ID": "t", "Required": true}])", true, "" },
        { R"([{"ID": "t", "Required": false}])", false, "" },
        { R"([{"ID": "t"}])", false, "" },
        { R"([{"ID": "g", "Required": true}, {"ID": "g", "Required": true}])", false, "You need to select one option" },
        { R"([{"ID": "g", "Required": true}, {"ID": "g", "Required": true}])", true, "" },
        { R"([{"ID": "g"}, {"ID": "g"}])", false, "" },
    };

    for (const auto& row : rows)
    {
        // A fresh fixture and page for each row, because a click stores a value that would tick
        // the buttons of the next row.
        ElementFixture f;
        Page page;
        juce::Array<Button*> buttons;

        const auto descriptions = json (row.descriptions);

        // Adds the type to the parsed objects, which keeps the rows down to what differs.
        for (auto& d : *descriptions.getArray())
        {
            d.getDynamicObject()->setProperty ("Type", "Button");
            buttons.add (&page.add<Button> (f.create (d)));
        }

        // A loop of its own, after all buttons are on the page: refreshed while being added, the
        // first of a group would find no partner and count as a single button.
        for (auto* b : buttons)
            b->refreshFromState();

        if (row.clickFirst)
            click (buttons[0]->getButton());

        // The click goes to the first button and the check to the last. In a group this shows that
        // a button which is off passes when another member is on; with a single button both are
        // the same.
        const auto result = buttons.getLast()->check (f.global());
        EXPECT_EQ (result.getErrorMessage(), juce::String (row.error)) << row.descriptions << " " << row.clickFirst;
    }
}

TEST (MultipageButtons, ATriggerRunsTheFirstActionWithItsIdAndStoresNothingAtTheCheck)
{
    ElementFixture f;
    Page page;
    auto& trigger = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "run", "Trigger": true})")));
    // The plain pointers are kept to read the run counts; the page takes over the ownership two
    // lines further down.
    auto* first = new ProbeAction (f.dialog, 100, json (R"({"ID": "run", "EventTrigger": "OnCall"})"));
    auto* second = new ProbeAction (f.dialog, 100, json (R"({"ID": "run", "EventTrigger": "OnCall"})"));
    // The order of adding is the order of the search, so this one is found first.
    page.add<ProbeAction> (std::unique_ptr<Dialog::PageBase> (first));
    page.add<ProbeAction> (std::unique_ptr<Dialog::PageBase> (second));
    trigger.refreshFromState();

    click (trigger.getButton());
    // The click stores true under the trigger's ID even though its purpose is to run an action.
    EXPECT_EQ (f.global()["run"], juce::var (true));
    EXPECT_EQ (first->runs, 1);
    EXPECT_EQ (second->runs, 0) << "the search stops at the first action";
    EXPECT_FALSE (trigger.getButton().getToggleState()) << "a text trigger does not toggle";

    // Removed so that a write by the check below would be seen; the value from the click would
    // hide it.
    f.state->getGlobalState().getDynamicObject()->removeProperty ("run");
    // Required and not clicked: a plain button in this condition fails with "You need to tick this
    // button".
    auto required = json (R"({"Type": "Button", "ID": "run2", "Trigger": true, "Required": true})");
    auto& requiredTrigger = page.add<Button> (f.create (required));
    requiredTrigger.refreshFromState();
    EXPECT_TRUE (requiredTrigger.check (f.global()).wasOk()) << "a trigger never fails";
    EXPECT_TRUE (trigger.check (f.global()).wasOk());
    EXPECT_FALSE (f.global().hasProperty ("run"));
    EXPECT_FALSE (f.global().hasProperty ("run2"));
}

TEST (MultipageButtons, ButtonTypesClassesAndLabels)
{
    ElementFixture f;

    struct Row { const char* description; const char* type; const char* buttonClass; bool label; };
    // The third row has "text" in small letters and gets a toggle button: the names are matched
    // with their case, and an unknown one falls back to the toggle. The icon type has a button
    // class of its own but shares the style class of the toggle.
    const Row rows[] = {
        { R"({"ButtonType": "Toggle", "Text": "x"})", "toggle", "toggle-button", true },
        { R"({"ButtonType": "Text", "Text": "x"})", "text", "text-button", true },
        { R"({"ButtonType": "text", "Text": "x"})", "toggle", "toggle-button", true },
        { R"({"ButtonType": "Icon", "Text": "x"})", "icon", "toggle-button", true },
        { R"({"Text": "x", "NoLabel": true})", "toggle", "toggle-button", false },
    };

    for (const auto& row : rows)
    {
        auto d = json (row.description);
        d.getDynamicObject()->setProperty ("Type", "Button");
        d.getDynamicObject()->setProperty ("ID", "b");
        auto e = f.create (d);
        auto& b = *dynamic_cast<Button*> (e.get());
        b.refreshFromState();

        // The kind is read from the class of the button that was built, not from the description.
        // A class outside these three gives "?", which matches no row.
        const juce::String type = dynamic_cast<VantorShapeButton*> (&b.getButton()) != nullptr ? "icon"
                                : dynamic_cast<juce::TextButton*> (&b.getButton()) != nullptr ? "text"
                                : dynamic_cast<juce::ToggleButton*> (&b.getButton()) != nullptr ? "toggle" : "?";
        EXPECT_EQ (type, row.type) << row.description;

        juce::StringArray classes;

        for (auto& s : simple_css::FlexboxComponent::getClassSelectors (b.getButton()))
            classes.add (s.name);

        // Looks for one class among those the button has, as it may carry others, such as
        // "no-label".
        EXPECT_TRUE (classes.contains (row.buttonClass)) << row.description << ": " << classes.joinIntoString (" ");
        EXPECT_EQ (classes.contains ("no-label"), ! row.label) << row.description;
        EXPECT_EQ (b.getLabelDisplay() != nullptr, row.label) << row.description;
        // The element works on the same object as this variable, so the defaults it adds to its
        // description can be read here.
        EXPECT_TRUE (d["Enabled"].isBool() && (bool) d["Enabled"]) << "written when missing";
        EXPECT_TRUE (d.hasProperty ("Code"));
    }
}

TEST (MultipageButtons, AnEmptyTextHidesTheLabelFromTheLayout)
{
    ElementFixture f;
    auto e = f.create (json (R"({"Type": "Button", "ID": "b", "Text": ""})"));
    auto& b = *dynamic_cast<Button*> (e.get());
    b.refreshFromState();
    // An empty text still builds the label, unlike "NoLabel", which leaves none. It is only kept
    // out of the layout, so a later text can bring it back.
    ASSERT_NE (b.getLabelDisplay(), nullptr);
    EXPECT_TRUE (b.getChildVisibility (b.getLabelDisplay()).forceHidden);

    // Changing the description shows nothing by itself; the refresh reads the text again and lifts
    // the hiding.
    b.getInfoObject().getDynamicObject()->setProperty ("Text", "Now");
    b.refreshFromState();
    EXPECT_FALSE (b.getChildVisibility (b.getLabelDisplay()).forceHidden);
    EXPECT_EQ (b.getLabelDisplay()->getText(), "Now");
}

TEST (MultipageButtons, AnIconButtonTogglesAlsoAsTrigger)
{
    ElementFixture f;
    Page page;
    // No action with this ID is on the page. The click still stores the value, and the icon stays
    // on until the second click, where a text trigger would not toggle.
    auto& icon = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "i", "ButtonType": "Icon", "Trigger": true})")));
    icon.refreshFromState();

    click (icon.getButton());
    EXPECT_TRUE (icon.getButton().getToggleState());
    EXPECT_EQ (f.global()["i"], juce::var (true));
    click (icon.getButton());
    EXPECT_FALSE (icon.getButton().getToggleState());
}

// A rebuilt container deletes the group member it held and builds a new
// one: a click counts the live buttons in tree order, the new one included,
// as a freshly shown page does.
TEST (MultipageButtons, AGroupRebuiltByAScriptCountsLikeAFreshPage)
{
    ElementFixture f;
    Page page;
    // The group spans two levels: A and C are in the column, B is inside the list between them. In
    // tree order they are at 0, 1 and 2.
    auto& column = page.add<Container> (f.create (json (R"({"Type": "Column", "ID": "c", "Children": [
        {"Type": "Button", "ID": "g", "Text": "A"},
        {"Type": "List", "ID": "l", "Children": [{"Type": "Button", "ID": "g", "Text": "B"}]},
        {"Type": "Button", "ID": "g", "Text": "C"}]})")));
    column.refreshFromState();

    auto* first = dynamic_cast<Button*> (column.getChildItems()[0]);
    auto* list = dynamic_cast<Container*> (column.getChildItems()[1]);
    auto* third = dynamic_cast<Button*> (column.getChildItems()[2]);
    ASSERT_TRUE (first != nullptr && list != nullptr && third != nullptr);

    // The list builds its button in its own refresh, after the first one
    // looked for its group: the first refreshes again, as a page shown anew.
    first->refreshFromState();
    // All three are found, the one inside the list too, so the search does not stop at the edge of
    // a container.
    ASSERT_EQ (first->getRadioButtons().size(), 3);

    // What a script's replaceChildren does to the list.
    list->getInfoObject().getDynamicObject()->setProperty ("Children", json (R"([{"Type": "Button", "ID": "g", "Text": "B2"}])"));
    list->rebuildChildren();
    // Fetched again from the list, as the button is a new object.
    auto* rebuilt = dynamic_cast<Button*> (list->getChildItems()[0]);
    ASSERT_NE (rebuilt, nullptr);

    // The deleted member is not touched (AddressSanitizer), the new one is
    // a member.
    click (first->getButton());
    EXPECT_TRUE (first->getButton().getToggleState());
    EXPECT_FALSE (third->getButton().getToggleState());
    EXPECT_EQ (first->getRadioButtons().size(), 3);
    EXPECT_EQ (f.global()["g"], juce::var (0));

    click (rebuilt->getButton());
    // B2 takes the place of B between A and C, which gives position 1.
    EXPECT_EQ (f.global()["g"], juce::var (1));
    EXPECT_FALSE (first->getButton().getToggleState()) << "the rebuilt member's click turns the first off";

    click (third->getButton());
    // A, B2 and C give 0, 1 and 2. Without the new button C would be stored as 1, the position of
    // B2.
    EXPECT_EQ (f.global()["g"], juce::var (2)) << "counted over the live buttons, the new one included";
    EXPECT_FALSE (rebuilt->getButton().getToggleState()) << "the click turns the new member off";
    EXPECT_TRUE (third->check (f.global()).wasOk());
    EXPECT_EQ (f.global()["g"], juce::var (2));
}

// A damaged state's value for a group: nothing on, no undefined cast.
TEST (MultipageButtons, StoredGroupValuesThatAreNoPositionShowNothingOn)
{
    // NaN, the infinities and 1.0e300 have no int value, and converting them is undefined in C++.
    // 1 << 40 fits an int64, but its low 32 bits are 0, so cutting it to an int would turn the
    // first button on. The text "1" would turn on the second if it were converted, and -5 lies
    // before the first position.
    const juce::var rows[] = { juce::var (std::nan ("")), juce::var (std::numeric_limits<double>::infinity()),
                               juce::var (-std::numeric_limits<double>::infinity()), juce::var (1.0e300),
                               juce::var ((juce::int64) 1 << 40), juce::var ("1"), juce::var (-5) };

    for (const auto& stored : rows)
    {
        // Built anew for each value, so no button carries its state over from the row before.
        ElementFixture f;
        Page page;
        auto& first = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "g", "Text": "A"})")));
        auto& second = page.add<Button> (f.create (json (R"({"Type": "Button", "ID": "g", "Text": "B"})")));
        f.state->getGlobalState().getDynamicObject()->setProperty ("g", stored);
        first.refreshFromState();
        second.refreshFromState();
        EXPECT_FALSE (first.getButton().getToggleState() || second.getButton().getToggleState()) << stored.toString();
    }
}

TEST (MultipageChoices, ValueModesStoreTextIndexOrId)
{
    struct Row { const char* mode; juce::var stored; bool stores; };
    // The second item, B, is selected in each row. Its index counts from 0 and its ID from 1,
    // hence 1 and 2. "index" in small letters is no known mode, and then nothing is stored.
    const Row rows[] = {
        { "Text", juce::var ("B"), true },
        { "Index", juce::var (1), true },
        { "ID", juce::var (2), true },
        { "index", juce::var(), false },
    };

    for (const auto& row : rows)
    {
        ElementFixture f;
        auto d = json (R"({"Type": "Choice", "ID": "c", "Items": ["A", "B", "C"], "Code": "{BIND::nothing}"})");
        d.getDynamicObject()->setProperty ("ValueMode", row.mode);
        auto e = f.create (d);
        auto& c = *dynamic_cast<Choice*> (e.get());
        c.refreshFromState();

        int changes = 0;
        c.addEventListener ("change", juce::var());
        auto& box = c.getComboBox();
        // The element's own handler does the storing. It is kept and called from the new one, as
        // simply replacing it would leave the state empty.
        auto previous = box.onChange;
        box.onChange = [&] { ++changes; previous(); };
        // The synchronous notification calls the handler before this line returns, so no message
        // loop is needed.
        box.setSelectedItemIndex (1, juce::sendNotificationSync);

        EXPECT_EQ (changes, 1) << row.mode;
        EXPECT_EQ (f.global().hasProperty ("c"), row.stores) << row.mode;

        if (row.stores)
        {
            EXPECT_EQ (f.global()["c"], row.stored) << row.mode;
            // A juce::var holding 1 equals one holding the text "1", so the comparison above would
            // accept the wrong type; this checks it separately.
            EXPECT_EQ (f.global()["c"].isString(), row.stored.isString()) << row.mode;
        }

        // The check passes also for the unknown mode, where there is no stored value.
        EXPECT_TRUE (c.check (f.global()).wasOk()) << row.mode;
    }
}

TEST (MultipageChoices, StoredValuesShowAndItemsReadAsArrayOrLines)
{
    ElementFixture f;

    struct Row { const char* description; juce::var stored; const char* shown; };
    // A text that is no item is still shown in text mode. In index mode 1 is the second item and 5
    // is past the end, which leaves the box with its empty text; in ID mode the same 1 is the
    // first item.
    const Row rows[] = {
        { R"({"ValueMode": "Text", "Items": ["A", "B"]})", juce::var ("B"), "B" },
        { R"({"ValueMode": "Text", "Items": ["A", "B"]})", juce::var ("free"), "free" },
        { R"({"ValueMode": "Index", "Items": ["A", "B"], "EmptyText": "none"})", juce::var (1), "B" },
        { R"({"ValueMode": "Index", "Items": ["A", "B"], "EmptyText": "none"})", juce::var (5), "none" },
        { R"({"ValueMode": "ID", "Items": ["A", "B"], "EmptyText": "none"})", juce::var (1), "A" },
    };

    for (const auto& row : rows)
    {
        auto d = json (row.description);
        d.getDynamicObject()->setProperty ("Type", "Choice");
        d.getDynamicObject()->setProperty ("ID", "c");
        // Stored before the element is created, and overwritten by each row, so the fixture can be
        // shared.
        f.state->getGlobalState().getDynamicObject()->setProperty ("c", row.stored);
        auto e = f.create (d);
        auto& c = *dynamic_cast<Choice*> (e.get());
        c.refreshFromState();

        auto& box = c.getComboBox();
        // A combo box with no selection paints its placeholder, but getText() does not return it,
        // so the test asks for it separately. "free" also has the selected ID 0, but its text is
        // not empty and is taken as it is.
        const auto shown = box.getSelectedId() == 0 && box.getText().isEmpty() ? box.getTextWhenNothingSelected() : box.getText();
        EXPECT_EQ (shown, row.shown) << row.description << " " << row.stored.toString();
    }

    // Lists the items as "id:text". There is no refresh in between, so they must be in the box
    // once the element is created.
    auto itemsOf = [&] (const char* description)
    {
        auto e = f.create (json (description));
        auto& box = dynamic_cast<Choice*> (e.get())->getComboBox();
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));

        return texts.joinIntoString (",");
    };

    EXPECT_EQ (itemsOf (R"({"Type": "Choice", "Items": ["One", "Two"]})"), "1:One,2:Two");
    // The lines are trimmed and blank ones dropped before the numbering, so "Two" gets the ID 2
    // although it is on the third line.
    EXPECT_EQ (itemsOf (R"({"Type": "Choice", "Items": "  One \n\n Two\n"})"), "1:One,2:Two");
}

TEST (MultipageInputs, DefaultPropertiesAndPresets)
{
    ElementFixture f;
    auto button = f.create (json (R"({"Type": "Button", "ID": "b"})"));
    auto choice = f.create (json (R"({"Type": "Choice", "ID": "c"})"));

    // Puts the properties into one text, in their given order. An array is joined from its values,
    // and a false prints as 0.
    auto names = [] (const Dialog::PageBase::DefaultProperties& p)
    {
        juce::StringArray s;

        for (auto& [id, v] : p)
            s.add (id.toString() + "=" + (v.isArray() ? vantor::test::joinedValues (v, "|") : v.toString()));

        return s.joinIntoString (",");
    };

    EXPECT_EQ (names (button->getDefaultProperties()), "Text=Label,ID=tickId,Help=,Required=0");
    EXPECT_EQ (names (choice->getDefaultProperties()), "Text=Label,ID=choiceId,Help=,Items=Option 1|Option 2");

    // "InitValue" applies only while nothing is stored.
    auto init = f.create (json (R"({"Type": "Button", "ID": "i", "UseInitValue": true, "InitValue": true})"));
    // The initial value gets into the state at the refresh, without a click.
    init->refreshFromState();
    EXPECT_EQ (f.global()["i"], juce::var (true));

    // A stored false is still a stored value: whether something is there decides, not whether it
    // is true, so the initial true does not replace it.
    f.state->getGlobalState().getDynamicObject()->setProperty ("j", false);
    auto kept = f.create (json (R"({"Type": "Button", "ID": "j", "UseInitValue": true, "InitValue": true})"));
    kept->refreshFromState();
    EXPECT_EQ (f.global()["j"], juce::var (false));
}

} // namespace
} // namespace vantor::multipage::test
