// The element registry: its fixed table of types, what a description
// creates (and what it does not, silently), the description property
// names for scripts and the registry's empty icon paths.

#include "tests/dialogs/multipage/ElementTestSupport.h"

#include <set>

namespace vantor::multipage::test
{
namespace
{

// Checks the registry from its table to the finished element. A description first becomes a
// PageInfo, which shares the description's object, and the info then creates the element for a
// dialog and a width. Either step can give null, and the tests keep the two cases apart. Infos can
// also be built in code, with children, a state object and a check of their own, and these have to
// reach the elements made from them. The last test covers the name object for scripts and the icon
// paths.
TEST (MultipageFactory, TheTableHoldsTheTypesInTheirOrder)
{
    Factory factory;
    const auto ids = factory.getIdList();

    // The fixed indices below, up to 40 for the last of 41 entries, need this size, so the test
    // stops here if it differs.
    ASSERT_EQ (ids.size(), 41);
    // Cutting the joined list at ",Column" leaves the first four ids, which places Column at index
    // 4.
    EXPECT_EQ (ids.joinIntoString (",").upToFirstOccurrenceOf (",Column", false, false), "Branch,FileSelector,Choice,ColourChooser");
    EXPECT_EQ (ids[4], "Column");
    EXPECT_EQ (ids[8], "List");
    EXPECT_EQ (ids[40], "CoallascatedTask");

    // Only the three containers carry the flag; each type is listed once.
    juce::StringArray containers;
    std::set<juce::String> unique;

    for (const auto& item : factory.getItems())
    {
        if (item.isContainer)
            containers.add (item.id.toString() + ":" + item.category.toString());

        // The set drops duplicates, so it reaches 41 entries only if no id occurs twice.
        unique.insert (item.id.toString());
    }

    EXPECT_EQ (containers.joinIntoString (" "), "Branch:Layout Column:Layout List:Layout");
    EXPECT_EQ (unique.size(), 41u);
}

TEST (MultipageFactory, DescriptionsCreateTheirElementOrNothingSilently)
{
    ElementFixture f;
    LogCollector log (*f.state);

    const auto description = json (R"({"Type": "Column"})");
    auto info = f.factory.createPageInfo (description);
    ASSERT_NE (info, nullptr);
    // Compares the object pointers, not the contents: the info refers to the description itself
    // and not to a copy. The element is held to the same below.
    EXPECT_EQ (info->data.getDynamicObject(), description.getDynamicObject());
    // createComponent returns a plain pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<Dialog::PageBase> column (info->createComponent (f.dialog, 321));
    ASSERT_NE (dynamic_cast<factory::Column*> (column.get()), nullptr);
    EXPECT_EQ (column->getWidth(), 321);
    EXPECT_EQ (column->getInfoObject().getDynamicObject(), description.getDynamicObject());

    EXPECT_NE (dynamic_cast<factory::List*> (f.create (json (R"({"Type": "List"})")).get()), nullptr);
    EXPECT_NE (dynamic_cast<factory::Branch*> (f.create (json (R"({"Type": "Branch"})")).get()), nullptr);

    // hasInfo tells the two steps apart. A Type that is a non-empty text gives an info even if no
    // element comes of it, as with "column", whose case does not match. An empty, numeric or
    // missing Type, or an array around the description, gives no info at all.
    struct Row { const char* description; bool hasInfo; };
    const Row rows[] = {
        { R"({"Type": "column"})", true },
        { R"({"Type": "Constants"})", true },
        { R"({"Type": "Container"})", true },
        { R"({"Type": ""})", false },
        { R"({"Type": 5})", false },
        { R"({})", false },
        { R"({"Text": "Hello"})", false },
        { R"([{"Type": "Column"}])", false },
    };

    for (const auto& row : rows)
    {
        auto rowInfo = f.factory.createPageInfo (juce::JSON::parse (row.description));
        EXPECT_EQ (rowInfo != nullptr, row.hasInfo) << row.description;

        if (rowInfo != nullptr)
        {
            EXPECT_EQ (rowInfo->createComponent (f.dialog, 100), nullptr) << row.description;
        }
    }

    EXPECT_EQ (f.factory.createPageInfo ({}), nullptr);
    // The collector has listened since the start of the test, so this covers the failed
    // descriptions as well as the successful ones.
    EXPECT_TRUE (log.texts.isEmpty()) << log.texts.joinIntoString ("|");
}

TEST (MultipageFactory, PageInfosCarryStateChecksAndStaticChildren)
{
    ElementFixture f;
    auto list = Dialog::PageInfo::createInfo<factory::List>();
    EXPECT_EQ (list->getType(), juce::var ("List"));

    juce::var childState (new juce::DynamicObject());
    auto& child = list->addChild<factory::Column> ({ { mpid::ID, "inner" }, { mpid::Value, 4 } });
    // An object other than the global state, so that the pointer comparisons below can tell which
    // of the two an element was given.
    child.stateObject = childState;
    child.customCheck = [] (Dialog::PageBase*, juce::var) { return juce::Result::fail ("inner fails"); };
    // Has to come before the access to Text below, which adds that property to the description and
    // would change this JSON.
    EXPECT_EQ (juce::JSON::toString (child.data, true), R"({"Type": "Column", "ID": "inner", "Value": 4})");

    // A missing property is made void; a description that is no object gives a dummy.
    EXPECT_TRUE (child[mpid::Text].isVoid());
    EXPECT_TRUE (child.data.getDynamicObject()->hasProperty (mpid::Text));
    Dialog::PageInfo empty;
    empty[mpid::Text] = 3;
    // The 3 written above went into the dummy and is not kept: the next access finds it void
    // again.
    EXPECT_TRUE (empty[mpid::Text].isVoid());

    std::unique_ptr<Dialog::PageBase> element (list->createComponent (f.dialog, 200));
    auto* container = dynamic_cast<factory::List*> (element.get());
    ASSERT_NE (container, nullptr);
    container->refreshFromState();

    ASSERT_EQ (container->getChildItems().size(), 1);
    auto* inner = container->getChildItems()[0];
    EXPECT_EQ (inner->getId().toString(), "inner");
    // The list hands its own state object down; the check comes with the info.
    EXPECT_EQ (inner->getStateObject().getDynamicObject(), f.global().getDynamicObject());
    // The child's Value of 4 has become the state's value under its ID, "inner".
    EXPECT_EQ (f.state->getValue ("inner"), juce::var (4));
    // The list's check fails with the child's message, so a container passes on the failure of a
    // child's custom check.
    EXPECT_EQ (container->check (f.global()).getErrorMessage(), "inner fails");

    // Built alone, the info's own state object is used.
    std::unique_ptr<Dialog::PageBase> alone (child.createComponent (f.dialog, 100));
    EXPECT_EQ (alone->getStateObject().getDynamicObject(), childState.getDynamicObject());
    // The flag takes precedence over the info's own state object, which is still set.
    child.useGlobalStateObject = true;
    std::unique_ptr<Dialog::PageBase> global (child.createComponent (f.dialog, 100));
    EXPECT_EQ (global->getStateObject().getDynamicObject(), f.global().getDynamicObject());
}

TEST (MultipageFactory, PropertyIdsAndIcons)
{
    const auto ids = createPropertyIdObject();
    // A plain pointer into the object that "ids" keeps alive; the props reference below depends on
    // it too.
    auto* o = ids.getDynamicObject();
    ASSERT_NE (o, nullptr);

    const auto& props = o->getProperties();
    ASSERT_EQ (props.size(), 89);
    EXPECT_EQ (ids["UseViewport"], juce::var ("UseViewport"));

    juce::StringArray firstNames;

    for (int i = 0; i < 6; ++i)
        firstNames.add (props.getName (i).toString());

    // The scripts' order, not the alphabetical one.
    EXPECT_EQ (firstNames.joinIntoString (","), "ActionType,Assets,Args,Autofocus,ButtonType,BinaryName");
    // Index 88 is the last of the 89 names.
    EXPECT_EQ (props.getName (88).toString(), "Wildcard");

    // Each name has its own text as its value, so a script that reads a property gets the string
    // to use as the key.
    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getValueAt (i), juce::var (props.getName (i).toString()));

    // The same 89 names as the identifiers the elements read.
    const juce::Identifier vocabulary[] = { mpid::ActionType, mpid::Children, mpid::Class, mpid::Code, mpid::Foldable,
                                            mpid::Folded, mpid::Help, mpid::ID, mpid::Items, mpid::Style, mpid::Text,
                                            mpid::Type, mpid::UseChildState, mpid::Value, mpid::Visibility, mpid::Wildcard };

    // Looks up a sample of the names through the mpid identifiers, so a difference in spelling
    // between the two lists would show here.
    for (const auto& name : vocabulary)
        EXPECT_TRUE (o->hasProperty (name)) << name.toString();

    Factory factory;

    // The path is empty for a registered type such as "Column" and for an empty name alike.
    for (const auto* name : { "help", "close", "", "Column" })
        EXPECT_TRUE (factory.createPath (name).isEmpty()) << name;
}

} // namespace
} // namespace vantor::multipage::test
