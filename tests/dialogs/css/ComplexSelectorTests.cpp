/*
 * Follows selector text from parsing to matching: a one-rule sheet is parsed, and its complex
 * selectors are compared, matched against plain selector lists and scored for the merge order. The
 * component tests come from the other side, turning a widget's kind and its "class" and "id"
 * properties into the sort of list that matching takes as input. Expected values are mostly texts,
 * so a failure shows how a selector was split. The tests share no state; each builds its own
 * sheets and components.
 */
#include "dialogs/css/components/FlexboxComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"

namespace vantor::simple_css
{
namespace
{

// The complex selectors of a one-rule text.
ComplexSelector::List selectorsOf (const juce::String& selectorText)
{
    // A bare selector is no rule, so a dummy declaration is added to make the text parse. When no
    // sheet comes back the list is empty, so callers that index [0] need a text known to parse.
    auto sheet = test::firstSheet (selectorText + " { color: red; }");
    return sheet != nullptr ? sheet->getSelectors() : ComplexSelector::List();
}

// The comma shows where one item ends and the next begins: the own part of "a b c" reads "b,c"
// here, while toString() runs the items together.
juce::String partText (const std::vector<SelectorItem>& part)
{
    juce::StringArray items;

    for (auto& item : part)
        items.add (item.selector.toString());

    return items.joinIntoString (",");
}

juce::String selectorsText (const std::vector<Selector>& list)
{
    juce::StringArray items;

    for (auto& s : list)
        items.add (s.toString());

    return items.joinIntoString (",");
}

TEST (ComplexSelectors, PartsEqualityAndText)
{
    struct Case
    {
        const char* text;
        const char* parent;
        const char* own;
        const char* written;
    };

    // The first blank divides parent from own items. In "a b c" the parent is "a", and both "b"
    // and "c" land in the own part, where the second blank is lost, hence the written form "a bc".
    // "#a.b" has no blank, so its parent part is empty.
    const Case cases[] = {
        { "a b c", "a", "b,c", "a bc" },
        { ".panel .knob", ".panel", ".knob", ".panel .knob" },
        { "#a.b", "", "#a,.b", "#a.b" },
        { "*", "", "*", "*" },
    };

    for (auto& c : cases)
    {
        auto list = selectorsOf (c.text);
        // Has to be fatal, since the checks below dereference list[0].
        ASSERT_EQ (list.size(), 1) << c.text;
        EXPECT_EQ (partText (list[0]->parentSelectors), c.parent) << c.text;
        EXPECT_EQ (partText (list[0]->thisSelectors), c.own) << c.text;
        EXPECT_EQ (list[0]->toString(), c.written) << c.text;
    }

    // A trailing blank splits nothing.
    const ComplexSelector trailing ({ { Selector ("a"), {} }, { Selector (" "), {} } });
    // With nothing after the blank, "a" stays the element itself; were it moved to the parent
    // part, the selector would have no own item left to match.
    EXPECT_TRUE (trailing.parentSelectors.empty());
    EXPECT_EQ (partText (trailing.thisSelectors), "a");

    // Equality ignores pseudo states, so ":hover" and ":focus" compare equal, but a pseudo element
    // makes a different selector.
    EXPECT_TRUE (*selectorsOf (".x:hover")[0] == *selectorsOf (".x:focus")[0]);
    EXPECT_FALSE (*selectorsOf (".x::before")[0] == *selectorsOf (".x")[0]);
    EXPECT_FALSE (*selectorsOf ("a b")[0] == *selectorsOf ("a.b")[0]);
}

TEST (ComplexSelectors, PartsMatchSelectorLists)
{
    const std::vector<Selector> none;
    const std::vector<Selector> xy { Selector ("div"), Selector (SelectorType::Class, "x"), Selector (SelectorType::Class, "y") };

    // "*" needs no partner and so matches even an empty list. In "*.x" the class still needs one,
    // so the part fails as a whole.
    EXPECT_TRUE (ComplexSelector::matchesPart (selectorsOf ("*")[0]->thisSelectors, none));
    EXPECT_FALSE (ComplexSelector::matchesPart (selectorsOf ("*.x")[0]->thisSelectors, none));
    EXPECT_FALSE (ComplexSelector::matchesPart (selectorsOf (".x")[0]->thisSelectors, none));
    // Order plays no role: ".y.x" is found in a list that holds x before y. One item without a
    // partner, such as ".z" in the next check, is enough to fail.
    EXPECT_TRUE (ComplexSelector::matchesPart (selectorsOf (".y.x")[0]->thisSelectors, xy));
    EXPECT_FALSE (ComplexSelector::matchesPart (selectorsOf (".y.z")[0]->thisSelectors, xy));
    // The wildcard also works from the component's side: a list holding "*" satisfies a class it
    // never names.
    EXPECT_TRUE (ComplexSelector::matchesPart (selectorsOf (".q")[0]->thisSelectors, { Selector (SelectorType::All, "*") }));

    auto descendant = selectorsOf (".panel .knob")[0];
    const std::vector<Selector> knob { Selector (SelectorType::Class, "knob") };
    // The first list describes the element, the second its ancestors, and both parts have to
    // match. In the last check of this group the parent part is satisfied, but ".knob" is not
    // found on the element.
    EXPECT_TRUE (descendant->matches (knob, { Selector ("div"), Selector (SelectorType::Class, "panel") }));
    EXPECT_FALSE (descendant->matches (knob, { Selector ("div") }));
    EXPECT_FALSE (descendant->matches ({ Selector (SelectorType::Class, "panel") }, { Selector (SelectorType::Class, "panel") }));

    // Parent items may be found on different ancestors.
    auto twoAncestors = selectorsOf (".a.b .c")[0];
    EXPECT_TRUE (twoAncestors->matches ({ Selector (SelectorType::Class, "c") },
                                        { Selector (SelectorType::Class, "b"), Selector (SelectorType::Class, "a") }));
}

TEST (ComplexSelectors, ManyClassesOnBothSidesMatchAndCountAsFew)
{
    std::vector<Selector> classes { Selector ("div") };
    juce::String rule, missing;

    for (int i = 0; i < 40; ++i)
        classes.push_back (Selector (SelectorType::Class, "k" + juce::String (i)));

    // The multiplication binds tighter than <<, so this writes .k0.k2 up to .k38: 20 classes, all
    // among the k0 to k39 of the component.
    for (int i = 0; i < 20; ++i)
        rule << ".k" << i * 2;

    auto matching = selectorsOf (rule)[0];
    EXPECT_TRUE (matching->matches (classes, {}));
    EXPECT_EQ (ComplexSelector::Score (*matching, classes).numClasses, 20);
    // One absent class, k99, fails the long rule, yet the next check passes with the same rule
    // because "*" stands in for every item.
    EXPECT_FALSE (selectorsOf (rule + ".k99")[0]->matches (classes, {}));
    EXPECT_TRUE (selectorsOf (rule + ".k99")[0]->matches ({ Selector (SelectorType::All, "*") }, {}));
}

TEST (ComplexSelectors, ScoresCountOwnItemsAndOrderTheMerge)
{
    const std::vector<Selector> xy { Selector ("div"), Selector (SelectorType::Class, "x"), Selector (SelectorType::Class, "y"),
                                     Selector (SelectorType::ID, "a") };

    struct Case
    {
        const char* selector;
        int ids, classes, types;
        bool parent;
    };

    // Only own items found in the list are counted. In ".z .x:hover" the parent adds no class and
    // merely sets the flag, and the state adds nothing, leaving one class. "#b#a" counts no id
    // although "#a" is in the list, and "*" counts nothing.
    const Case cases[] = {
        { ".y.x", 0, 2, 0, false }, { "#a", 1, 0, 0, false },      { "#b#a", 0, 0, 0, false },
        { "div.x", 0, 1, 1, false }, { ".z .x:hover", 0, 1, 0, true }, { "*", 0, 0, 0, false },
    };

    for (auto& c : cases)
    {
        const ComplexSelector::Score score (*selectorsOf (c.selector)[0], xy);
        EXPECT_EQ (score.numIds, c.ids) << c.selector;
        EXPECT_EQ (score.numClasses, c.classes) << c.selector;
        EXPECT_EQ (score.numTypes, c.types) << c.selector;
        EXPECT_EQ (score.hasParentSelectors, c.parent) << c.selector;
    }

    // Builds a score from bare numbers, so the ordering is checked apart from parsing and
    // counting.
    auto score = [] (bool parent, int ids, int classes, int types = 0)
    {
        ComplexSelector::Score s;
        s.hasParentSelectors = parent;
        s.numIds = ids;
        s.numClasses = classes;
        s.numTypes = types;
        return s;
    };

    // True means the first score is the weaker one. The parent flag is weighed first, then ids,
    // classes and types: five classes still lose to one id, and a type decides only when the
    // classes are equal.
    EXPECT_TRUE (ComplexSelector::compareSpecificity (score (false, 0, 3), score (true, 0, 0)));
    EXPECT_TRUE (ComplexSelector::compareSpecificity (score (false, 0, 5), score (false, 1, 0)));
    EXPECT_TRUE (ComplexSelector::compareSpecificity (score (false, 0, 1, 0), score (false, 0, 1, 1)));
    // Equal scores must give false, because a sort needs a strict ordering.
    EXPECT_FALSE (ComplexSelector::compareSpecificity (score (false, 1, 0), score (false, 1, 0)));
    EXPECT_EQ (ComplexSelector::Score::compare (score (false, 1, 0), score (false, 1, 0)), 0);
    EXPECT_EQ (ComplexSelector::Score::compare (score (true, 0, 0), score (false, 9, 9)), 1);
    EXPECT_TRUE (score (true, 0, 0) > score (false, 9, 9));
    EXPECT_TRUE (score (false, 1, 2, 3) == score (false, 1, 2, 3));
}

TEST (ComplexSelectors, AtRulesAllSheetsAndDebugTexts)
{
    // The sheets keep the order of the text, so the indexes used below are 0 for the font rule, 1
    // for "*", 2 for "a, *" and 3 for "* .a".
    auto sheets = test::buildSheets ("@font-face { src: x; } * { color: red; } a, * { width: 1px; } * .a { color: red; }");
    ASSERT_EQ (sheets.getSheets().size(), 4);
    EXPECT_EQ (sheets.getSheets().getObjectPointer (0)->getAtRuleName(), "font-face");
    EXPECT_TRUE (sheets.getSheets().getObjectPointer (1)->isAll());
    // One "*" among several selectors makes the sheet match all. In "* .a" the star is only the
    // parent and the own part is still ".a", so sheet 3 does not.
    EXPECT_TRUE (sheets.getSheets().getObjectPointer (2)->isAll());
    EXPECT_FALSE (sheets.getSheets().getObjectPointer (3)->isAll());

    ComplexSelector::List atRuleAndClass;
    atRuleAndClass.add (new ComplexSelector (Selector (SelectorType::AtRule, "font-face")));
    atRuleAndClass.add (new ComplexSelector (Selector (SelectorType::Class, "a")));
    StyleSheet mixed (atRuleAndClass);
    // A name is given for the pure at-rule sheet above, but a list that mixes in a class, or an
    // empty list, gives an empty text.
    EXPECT_EQ (mixed.getAtRuleName(), "");
    EXPECT_EQ (StyleSheet (ComplexSelector::List {}).getAtRuleName(), "");

    EXPECT_TRUE (mixed.matchesComplexSelectorList (selectorsOf (".a:hover, b")) == false);
    // Lists are compared without regard to order or pseudo states: "a, *" matches "*, a:hover".
    // Sharing one selector is not enough, as "a" alone fails in the next check.
    EXPECT_TRUE (sheets.getSheets().getObjectPointer (2)->matchesComplexSelectorList (selectorsOf ("*, a:hover")));
    EXPECT_FALSE (sheets.getSheets().getObjectPointer (2)->matchesComplexSelectorList (selectorsOf ("a")));

    // A raw list matches own parts; a parent part only when it is "*".
    EXPECT_TRUE (sheets.getSheets().getObjectPointer (3)->matchesRawList ({ Selector (SelectorType::Class, "a") }));
    EXPECT_FALSE (test::firstSheet (".p .a { color: red; }")->matchesRawList ({ Selector (SelectorType::Class, "a") }));

    // The state is a set of bits named from the lowest up: 40 is 8 + 32, hover and focus, and 511
    // has all nine bits set.
    EXPECT_EQ (getPseudoStateText (40), ":hover:focus");
    EXPECT_EQ (getPseudoStateText (0), "");
    EXPECT_EQ (getPseudoStateText (511), ":first:last:root:hover:active:focus:disabled:hidden:checked");
    // The name for 0 ends in a blank, which a text comparison has to include.
    EXPECT_EQ (getPseudoElementName (0), "none ");
    EXPECT_EQ (getPseudoElementName (2), "after");
    EXPECT_EQ (getPseudoElementName (5), "Unknown");
}

TEST (Selectors, TextsElementTypesAndWildcardEquality)
{
    struct Case
    {
        juce::String text;
        SelectorType type;
        juce::String name;
    };

    // The first character picks the type, and "*" as text becomes a Type; the All type is given
    // explicitly elsewhere in these tests. Blanks around an at-rule name are dropped, and a name
    // of 1200 characters is cut to 999.
    const Case cases[] = {
        { "#a", SelectorType::ID, "a" },        { ".a b", SelectorType::Class, "a b" },
        { " x", SelectorType::ParentDivider, " " }, { "*", SelectorType::Type, "*" },
        { "@ import ", SelectorType::AtRule, "import" }, { "button", SelectorType::Type, "button" },
        { "." + juce::String::repeatedString ("n", 1200), SelectorType::Class, juce::String::repeatedString ("n", 999) },
    };

    for (auto& c : cases)
    {
        const Selector s (c.text);
        EXPECT_EQ (s.type, c.type) << c.text;
        EXPECT_EQ (s.name, c.name) << c.text;
    }

    EXPECT_EQ (Selector (ElementType::Body).name, "body");
    EXPECT_EQ (Selector (ElementType::Select).name, "select");
    EXPECT_EQ (Selector (ElementType::Scrollbar).name, "scrollbar");
    // A value with no known element still gives a Type selector, only with an empty name.
    EXPECT_EQ (Selector ((ElementType) 19).type, SelectorType::Type);
    EXPECT_EQ (Selector ((ElementType) 19).name, "");

    EXPECT_EQ (Selector (SelectorType::Element, "1f").toString(), "element(1f)");
    // The == operator takes All as a wildcard on either side. Code that must tell "*" from a real
    // class needs isSameAs, which compares exactly.
    EXPECT_TRUE (Selector (SelectorType::All, "*") == Selector (SelectorType::Class, "x"));
    EXPECT_TRUE (Selector (SelectorType::Class, "x") == Selector (SelectorType::All, "*"));
    EXPECT_FALSE (Selector (SelectorType::Class, "x") == Selector (SelectorType::ID, "x"));
    EXPECT_FALSE (Selector (SelectorType::All, "*").isSameAs (Selector (SelectorType::Class, "x")));
}

TEST (ComponentSelectors, WidgetKindsClassesAndIds)
{
    juce::TextButton button;
    button.getProperties().set ("class", ".big");
    button.getProperties().set ("id", "ok");
    // The list runs kind, classes, id. The class property may carry its dot, while the id is
    // stored without "#".
    EXPECT_EQ (selectorsText (getComponentSelectors (button)), "button,.big,#ok");

    juce::ComboBox combo;
    juce::TextEditor editor;
    juce::TableListBox table;
    juce::TableHeaderComponent header;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    juce::Component plain;
    juce::ToggleButton toggle;

    EXPECT_EQ (selectorsText (getComponentSelectors (combo)), "select");
    EXPECT_EQ (selectorsText (getComponentSelectors (editor)), "input");
    EXPECT_EQ (selectorsText (getComponentSelectors (table)), "table");
    EXPECT_EQ (selectorsText (getComponentSelectors (header)), "th");
    EXPECT_EQ (selectorsText (getComponentSelectors (bar)), "progress");
    EXPECT_EQ (selectorsText (getComponentSelectors (toggle)), "button");
    EXPECT_EQ (selectorsText (getComponentSelectors (plain)), "div");

    // The property replaces the kind found from the widget's C++ type, so a plain component
    // answers "td" and no longer "div".
    plain.getProperties().set ("custom-type", "td");
    EXPECT_EQ (selectorsText (getComponentSelectors (plain)), "td");

    // Identities: given once, kept, never shared.
    juce::Component other;
    const auto first = getElementSelector (plain);
    EXPECT_EQ (first.type, SelectorType::Element);
    EXPECT_EQ (getElementSelector (plain).name, first.name);
    EXPECT_NE (getElementSelector (other).name, first.name);
    EXPECT_EQ (first.name, first.name.toLowerCase());
}

TEST (ComponentSelectors, ClassPropertyValues)
{
    struct Case
    {
        juce::var value;
        const char* expected;
    };

    juce::Array<juce::var> array { ".a", "b", "..c" };

    // One leading dot is removed, so "..c" keeps its second. A text is one class even with a blank
    // in it; only an array gives several. A number gives none.
    const Case cases[] = {
        { ".big", "big" },
        { "a b", "a b" },
        { juce::var (array), "a,b,.c" },
        { 12, "" },
        { juce::var(), "" },
    };

    for (auto& c : cases)
    {
        juce::Component component;

        // The void case leaves the property unset, which tests a component without any class.
        if (! c.value.isVoid())
            component.getProperties().set ("class", c.value);

        juce::StringArray names;

        for (auto& s : FlexboxComponent::getClassSelectors (component))
        {
            EXPECT_EQ (s.type, SelectorType::Class);
            names.add (s.name);
        }

        EXPECT_EQ (names.joinIntoString (","), c.expected) << c.value.toString();
    }
}

} // namespace
} // namespace vantor::simple_css
