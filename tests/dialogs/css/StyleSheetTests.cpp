/*
 * Checks how style sheets answer for a property: by state, through variables, after merging, and
 * as debug text. Several tests build sheets from text with the shared helpers, merge them into a
 * new sheet with copyPropertiesFrom and read values back with valueOf; the tables call getForState
 * and resolveVariables directly. A sheet read from text may hold several properties of one name,
 * which a merge joins into one, so answers before and after a merge can differ.
 */
#include "tests/dialogs/css/StyleSheetSupport.h"

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;
using test::firstSheet;
using test::valueOf;

// Nothing sorts the values here: the caller lists the states in ascending order, as a merge would
// leave them.
Property makeProperty (std::initializer_list<std::pair<int, const char*>> values)
{
    Property p;
    p.name = "color";

    for (auto& [state, text] : values)
        p.values.push_back ({ state, PropertyValue (PropertyType::Other, text, false) });

    return p;
}

TEST (StyleSheetLookup, AStateFallsBackToSingleBitsThenToTheDefault)
{
    constexpr int hover = PseudoClassHover, active = PseudoClassActive, focus = PseudoClassFocus;

    struct Case
    {
        Property property;
        int asked;
        const char* expected;
    };

    // An exact state wins. Otherwise single bits of the asked word are looked up, the higher one
    // first: hover is 8 and active is 16, so 24 without an entry of its own gives "active". A
    // stored combination is no partial match: hover, active and focus together find only "hover".
    // The value for 0 is the last resort, and without it the answer is empty.
    const Case cases[] = {
        // merged order (ascending state words)
        { makeProperty ({ { 0, "zero" }, { hover, "hover" }, { active, "active" } }), hover | active, "active" },
        { makeProperty ({ { 0, "zero" }, { hover, "hover" }, { active, "active" } }), focus, "zero" },
        { makeProperty ({ { 0, "zero" }, { hover, "hover" }, { active, "active" } }), 0, "zero" },
        { makeProperty ({ { hover, "hover" }, { hover | active, "both" } }), hover, "hover" },
        { makeProperty ({ { hover, "hover" }, { hover | active, "both" } }), hover | active | focus, "hover" },
        { makeProperty ({ { hover, "hover" }, { hover | active, "both" } }), hover | active, "both" },
        { makeProperty ({ { hover, "hover" } }), 0, "" },
        { makeProperty ({}), hover, "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.property.getForState (c.asked).valueAsString, c.expected) << c.asked;
}

TEST (StyleSheetLookup, AfterAMergeTheHigherBitWinsAndOnlyTheFirstPropertyOfANameIsRead)
{
    // Read from text: three "color" properties, the later states in later
    // ones; the lookup sees the first only.
    auto read = firstSheet ("a { color: red; } a:checked { color: green; } a:hover { color: blue; }");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (test::propertyNames (*read), "color,color,color");
    EXPECT_EQ (valueOf (read, "color", PseudoClassChecked | PseudoClassHover), "0xFFFF0000");

    StyleSheet::Ptr merged = new StyleSheet (Selector ("a"));
    merged->copyPropertiesFrom (*read);

    EXPECT_EQ (test::propertyNames (*merged), "color");
    // The single property now holds all three states. No entry matches checked and hover together,
    // so the higher bit, checked, decides and gives green, 0xFF008000.
    EXPECT_EQ (valueOf (merged, "color", PseudoClassChecked | PseudoClassHover), "0xFF008000");
    EXPECT_EQ (valueOf (merged, "color", PseudoClassHover), "0xFF0000FF");
    EXPECT_EQ (valueOf (merged, "color", PseudoClassFocus), "0xFFFF0000");
    EXPECT_EQ (valueOf (merged, "missing", 0), "");
}

TEST (StyleSheetVariables, ReferencesAreReplacedAndEveryLoopStops)
{
    // Names are stored without the dashes that references carry. self, twice and the pair a and b
    // never reach plain text, whereas y takes two steps: "var(--x) 2px", then "10px 2px".
    juce::DynamicObject::Ptr vars = new juce::DynamicObject();
    vars->setProperty ("x", "10px");
    vars->setProperty ("self", "var(--self)");
    vars->setProperty ("a", "var(--b)");
    vars->setProperty ("b", "var(--a)");
    vars->setProperty ("twice", "var(--twice)var(--twice)");
    vars->setProperty ("y", "var(--x) 2px");

    struct Case
    {
        const char* text;
        bool withVariables;
        const char* expected;
    };

    // Without a variable set, a text holding a reference resolves to nothing, while plain text
    // passes through. A missing variable becomes empty text and its neighbours stay, so "1px
    // var(--missing) 2px" keeps both blanks.
    const Case cases[] = {
        { "var(--x)", true, "10px" },
        { "1px var(--x)", true, "1px 10px" },
        { "var(--x) var(--x)", true, "10px 10px" },
        { "red", false, "red" },
        { "red", true, "red" },
        { "1px var(--x)", false, "" },
        { "var(--x)", false, "" },
        { "var(--missing)", true, "" },
        { "1px var(--missing) 2px", true, "1px  2px" },
        { "1px var(--y)", true, "1px 10px 2px" },
        // cannot be replaced: the text stays as it was
        { "1px var(--x", true, "1px var(--x" },
        { "1px var(--self)", true, "1px var(--self)" },
    };

    for (auto& c : cases)
    {
        const PropertyValue v (PropertyType::Other, c.text, false);
        EXPECT_EQ (StyleSheet::resolveVariables (v, c.withVariables ? vars : nullptr), c.expected) << c.text;
    }

    // Mutually referring: at most the pass bound, then the rest stays.
    const auto mutual = StyleSheet::resolveVariables ({ PropertyType::Other, "1px var(--a)", false }, vars);
    // A pass turns a into b or b into a, so the one left depends on whether the number of passes
    // is odd or even; both are accepted.
    EXPECT_TRUE (mutual == "1px var(--a)" || mutual == "1px var(--b)") << mutual;

    // A variable holding itself twice doubles the text per pass: the
    // replacement stops at the length bound.
    const auto doubled = StyleSheet::resolveVariables ({ PropertyType::Other, "1px var(--twice)", false }, vars);
    // After n passes the text would have 4 + 12 * 2^n characters: 28 after one, 52 after two.
    EXPECT_LE (doubled.length(), StyleSheet::maxResolvedLength);
    EXPECT_TRUE (doubled.startsWith ("1px var(--twice)"));

    // Thousands of references to a long value: no pass may build the
    // multiplied text (it would hold hundreds of megabytes); the passes
    // that fit are made, the rest stays.
    vars->setProperty ("long", juce::String::repeatedString ("x", 60000));
    vars->setProperty ("short", "ab");
    // Replacing the long references would give 5000 * 60000 = 300 million characters. They stay,
    // yet the short one still becomes "ab": reaching the bound does not undo replacements already
    // made.
    const auto many = "1px var(--short)" + juce::String::repeatedString ("var(--long)", 5000);
    const auto bounded = StyleSheet::resolveVariables ({ PropertyType::Other, many, false }, vars);
    EXPECT_EQ (bounded, "1px ab" + juce::String::repeatedString ("var(--long)", 5000));

    const auto fits = "1px " + juce::String::repeatedString ("var(--short)", 30000);
    EXPECT_EQ (StyleSheet::resolveVariables ({ PropertyType::Other, fits, false }, vars),
               "1px " + juce::String::repeatedString ("ab", 30000));
}

TEST (StyleSheetVariables, SheetsReadTheirOwnVariablesAndAnswerKeywordIndexes)
{
    auto sheet = firstSheet ("div { --accent: #f00; --dir: column; color: var(--accent); flex-direction: var(--dir); }");
    ASSERT_NE (sheet, nullptr);

    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
    // The variable is resolved before the keyword is looked up, and column has index 2. The
    // fallbacks differ between the calls, which shows that the caller's own value comes back for a
    // non-keyword and for a missing name.
    EXPECT_EQ (sheet->getKeywordIndex ({ "flex-direction", 0 }, -1), 2);
    EXPECT_EQ (sheet->getKeywordIndex ({ "color", 0 }, -7), -7);
    EXPECT_EQ (sheet->getKeywordIndex ({ "missing", 0 }, 3), 3);
}

TEST (StyleSheetMerge, ImportantValuesFiltersAndAll)
{
    auto sheets = buildSheets (".imp { color: red !important; width: 1px !important; }"
                               ".plain { color: blue; width: 2px; background-color: #000; }"
                               ".loud { width: 3px !important; }"
                               ".all:hover { all: initial; }");
    ASSERT_EQ (sheets.getSheets().size(), 4);
    // Plain pointers that hold no reference; the collection in sheets keeps the objects alive and
    // must outlast them.
    auto* imp = sheets.getSheets().getObjectPointer (0);
    auto* plain = sheets.getSheets().getObjectPointer (1);
    auto* loud = sheets.getSheets().getObjectPointer (2);
    auto* all = sheets.getSheets().getObjectPointer (3);

    StyleSheet::Ptr target = new StyleSheet (Selector ("a"));
    // The important values arrive first and resist the plain sheet: red and 1px stay, and only the
    // background, which had no entry, is added.
    target->copyPropertiesFrom (*imp);
    target->copyPropertiesFrom (*plain);
    EXPECT_EQ (valueOf (target, "color"), "0xFFFF0000");
    EXPECT_EQ (valueOf (target, "width"), "1px");
    EXPECT_EQ (valueOf (target, "background-color"), "0xFF000000");

    target->copyPropertiesFrom (*loud);
    EXPECT_EQ (valueOf (target, "width"), "3px");

    StyleSheet::Ptr overwritten = new StyleSheet (Selector ("a"));
    overwritten->copyPropertiesFrom (*plain);
    overwritten->copyPropertiesFrom (*imp);
    EXPECT_EQ (valueOf (overwritten, "color"), "0xFFFF0000");

    // A filter without "color" leaves "color" as it was.
    StyleSheet::Ptr filtered = new StyleSheet (Selector ("a"));
    filtered->copyPropertiesFrom (*plain);
    filtered->copyPropertiesFrom (*imp, juce::StringArray ("width"));
    EXPECT_EQ (valueOf (filtered, "color"), "0xFF0000FF");
    EXPECT_EQ (valueOf (filtered, "width"), "1px");

    // "all" replaces every entry's value, important or not, states kept.
    target->copyPropertiesFrom (*all);
    // The all rule is written for :hover, yet the values at state 0 are replaced too, and the
    // first entry still has state 0 afterwards.
    EXPECT_EQ (valueOf (target, "color"), "default");
    EXPECT_EQ (valueOf (target, "width"), "default");
    EXPECT_EQ (target->getProperties (PseudoElementType::None).front().values.front().first, 0);
}

TEST (StyleSheetMerge, PropertiesOfOneNameBecomeOneWithSortedStatesAndVariablesWinByName)
{
    // The rules come in the order active, default, hover, so the expected 0,8,16 shows that the
    // merge sorts. --v and --w stand in the active rule but are read by name, without a state.
    auto source = firstSheet ("a:active { color: red; --v: 1; --w: 2; } a { color: green; } a:hover { color: blue; }");
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (test::propertyNames (*source), "color,color,color");

    StyleSheet::Ptr target = new StyleSheet (Selector ("a"));
    target->copyPropertiesFrom (*source);
    ASSERT_EQ (test::propertyNames (*target), "color");

    juce::StringArray states;

    for (auto& [w, v] : target->getProperties (PseudoElementType::None).front().values)
        states.add (juce::String (w));

    EXPECT_EQ (states.joinIntoString (","), "0,8,16");

    // A sheet without variables receives a copy: later changes of the
    // source's set do not reach it.
    ASSERT_NE (target->getVariables(), nullptr);
    EXPECT_NE (target->getVariables().get(), source->getVariables().get());
    EXPECT_EQ (target->getVariables()->getProperty ("v").toString(), "1");

    // A name present on both sides takes the source's value, so v goes from 9 to 1; own exists
    // only in the target and survives.
    StyleSheet::Ptr other = new StyleSheet (Selector ("b"));
    other->setPropertyVariable ("v", "9");
    other->setPropertyVariable ("own", "3");
    other->copyVariablesFrom (*source);
    EXPECT_EQ (other->getVariables()->getProperty ("v").toString(), "1");
    EXPECT_EQ (other->getVariables()->getProperty ("w").toString(), "2");
    EXPECT_EQ (other->getVariables()->getProperty ("own").toString(), "3");
}

TEST (StyleSheetText, SheetsPropertiesAndTransitionsWriteTheirDebugText)
{
    // The rules for a, .b and for their hover forms end up in one sheet, as only the states
    // differ. width: inherit leaves no line in the text.
    auto read = firstSheet ("a, .b { color: red; transition: 0.5s; } a:hover, .b:hover { color: blue; } a, .b { width: inherit; }");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->toString(), "a, .b {\n  color[]: 0xFFFF0000 trans(dur:0.50s, del:0.00s)\n  color[:hover]: 0xFF0000FF\n}\n");

    StyleSheet::Ptr merged = new StyleSheet (Selector ("a"));
    merged->copyPropertiesFrom (*read);
    // One property with two states now: the second line has blanks in place of the name, 2 of
    // indent and 5 for "color". The heading is the target's selector, not the source's.
    EXPECT_EQ (merged->toString(), "a {\n  color[]: 0xFFFF0000 trans(dur:0.50s, del:0.00s)\n       [:hover]: 0xFF0000FF\n}\n");

    auto before = firstSheet ("a::before { height: 2px; }");
    ASSERT_NE (before, nullptr);
    EXPECT_EQ (before->toString(), "a::before {\n  height[]: 2px\n}\n");

    TransitionData t;
    EXPECT_EQ (t.toString(), "");
    t.active = true;
    t.duration = 0.5;
    t.f = getTimingFunction ("ease");
    EXPECT_EQ (t.toString(), " trans(dur:0.50s, del:0.00s, f: true)");

    EXPECT_FALSE (read->getActiveTransition ({ "color", 0 }).active);
    EXPECT_TRUE (matchesTransitionProperty ("border", "border-width"));
    EXPECT_TRUE (matchesTransitionProperty ("all", "color"));
    EXPECT_FALSE (matchesTransitionProperty ("color", "opacity"));
    EXPECT_EQ (PropertyKey ("margin", 0).withSuffix ("left").name, "margin-left");
    // A suffix that is already there is not added twice, so the name stays margin-left.
    EXPECT_EQ (PropertyKey ("margin-left", 0).withSuffix ("left").name, "margin-left");
}

} // namespace
} // namespace vantor::simple_css
