/*
 * Builds sheets from short css texts and compares what was stored with the expected longhands,
 * states, transitions and variables. A text is parsed into rules first; shorthands are then
 * expanded and rules for equal selectors are merged into one sheet. Most checks read a sheet
 * through storedValues, which flattens it into one line, so both the content and the order of the
 * values count. The last test feeds oversized and broken texts and checks that the limits hold
 * without losing what was read before.
 */
#include "dialogs/css/parser/ColourParser.h"
#include "tests/dialogs/css/StyleSheetSupport.h"

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;
using test::firstSheet;
using test::valueOf;

// Every stored value of a sheet's state-0 list as "name=text" joined by
// " ", in stored order.
juce::String storedValues (const StyleSheet& sheet)
{
    juce::StringArray result;

    // Reads the list of the element itself, not those of ::before or ::after. A value whose state
    // is not 0 gets the state's text after the name, as in "color:hover=0xFF0000FF", and an active
    // transition shows up through toString().
    for (auto& p : sheet.getProperties (PseudoElementType::None))
        for (auto& [w, v] : p.values)
            result.add (p.name + (w != 0 ? getPseudoStateText (w) : juce::String()) + "=" + v.toString());

    return result.joinIntoString (" ");
}

TEST (StyleSheetBuilding, DeclarationsAreStoredAsTheirLonghands)
{
    struct Case
    {
        const char* declarations;
        juce::String expected;
    };

    // The expected shadow text comes from the shadow parser itself, so that row checks that the
    // builder stores this form without fixing the format here.
    const auto shadowText = ShadowParser::toString (ShadowParser::parse (juce::StringArray { "2px", "2px", "4px", "black" }));

    // Shorthands fill their sides clockwise, and a missing one copies its opposite: margin 1px 2px
    // 3px gives the left side 2px from the right. Too many values drop the whole declaration,
    // which leaves an empty text. An earlier !important beats a later plain value but not a later
    // !important one. A shadow containing a variable is kept as its separate words, joined by "|".
    const Case cases[] = {
        { "margin: 10px", "margin-top=10px margin-right=10px margin-bottom=10px margin-left=10px" },
        { "margin: 1px 2px 3px", "margin-top=1px margin-right=2px margin-bottom=3px margin-left=2px" },
        { "margin-left: 1px 2px", "margin-left=1px" },
        { "padding: 1px 2px 3px 4px", "padding-top=1px padding-right=2px padding-bottom=3px padding-left=4px" },
        { "padding: 1px 2px 3px 4px 5px", "" },
        { "border-radius: 4px 8px",
          "border-top-left-radius=4px border-top-right-radius=8px border-bottom-right-radius=4px border-bottom-left-radius=8px" },
        { "border-radius: 1px 2px 3px",
          "border-top-left-radius=1px border-top-right-radius=2px border-bottom-right-radius=3px border-bottom-left-radius=2px" },
        { "border-radius: 1px 2px 3px 4px 5px", "" },
        { "color: red !important; color: blue", "color=0xFFFF0000" },
        { "color: red !important; color: blue !important", "color=0xFF0000FF" },
        { "color: red; color: blue", "color=0xFF0000FF" },
        { "background: #fff", "background-color=0xFFFFFFFF" },
        { "background-image: linear-gradient(red, blue)", "background-color=linear-gradient(red, blue)" },
        { "border: 1px solid red", "border-width=1px border-style=solid border-color=0xFFFF0000" },
        { "border: solid", "border-style=solid" },
        { "border-color: var(--c) red", "border-color=0xFFFF0000" },
        { "font-family: Lato, sans-serif", "" },
        { "font-family: Lato", "font-family=Lato" },
        { "width: inherit", "width=default" },
        { "width: initial", "width=default" },
        { "width: unset", "width=default" },
        { "width: 1px 2px", "" },
        { "--accent: #f00", "" },
        { "transform: rotate(45deg) scale(2)", "transform=rotate(45deg)scale(2)" },
        // a later declaration replaces the functions of an earlier one
        { "transform: rotate(45deg) scale(2); transform: scale(3)", "transform=scale(3)" },
        { "box-shadow: 2px 2px 4px black", "box-shadow=" + shadowText },
        { "box-shadow: 2px var(--s)", "box-shadow=|2px|var(--s)" },
        { "box-shadow: 2px 2px 4px black; box-shadow: 2px var(--s)", "box-shadow=|2px|var(--s)" },
        { "transition: opacity 200ms ease-in 0.1s; opacity: 0.5; color: red",
          "opacity=0.5 trans(dur:0.20s, del:0.10s, f: true) color=0xFFFF0000" },
    };

    for (auto& c : cases)
    {
        // A rule whose declarations are all dropped must still give a sheet, which is why the
        // pointer is asserted before an empty expectation is compared.
        auto sheet = firstSheet (juce::String ("div { ") + c.declarations + "; }");
        ASSERT_NE (sheet, nullptr) << c.declarations;
        EXPECT_EQ (storedValues (*sheet), c.expected) << c.declarations;
    }

    // Variables are kept apart from the properties, under their name without the dashes, and their
    // colours are converted like any other. The property list therefore stays empty.
    auto variables = firstSheet ("div { --accent: #f00; }");
    ASSERT_NE (variables->getVariables(), nullptr);
    EXPECT_EQ (variables->getVariables()->getProperty ("accent").toString(), "0xFFFF0000");
    EXPECT_EQ (variables->getProperties (PseudoElementType::None).size(), 0u);
}

TEST (StyleSheetBuilding, TransitionsReachTheRulesValuesAndDefaultSlots)
{
    // The transition names no property and comes last, yet it must reach both values declared
    // before it, for each of the two selectors.
    auto sheet = firstSheet ("div, div::after { color: red; opacity: 1; transition: 0.5s; }");
    ASSERT_NE (sheet, nullptr);

    EXPECT_EQ (storedValues (*sheet), "color=0xFFFF0000 trans(dur:0.50s, del:0.00s) opacity=1 trans(dur:0.50s, del:0.00s)");

    const auto& after = sheet->getProperties (PseudoElementType::After);
    ASSERT_EQ (after.size(), 2u);
    EXPECT_DOUBLE_EQ (after.front().values.front().second.transition.duration, 0.5);

    // The default slot holds the transition for properties the rule does not list. It is set for
    // the elements named in the selectors only, so ::before has none.
    for (auto e : { PseudoElementType::None, PseudoElementType::After })
        EXPECT_EQ (sheet->getTransition ({}, e).toString(), " trans(dur:0.50s, del:0.00s)");

    EXPECT_FALSE (sheet->getTransition ({}, PseudoElementType::Before).active);

    // A transition that names opacity touches this value alone: the colour in the same rule and
    // the default slot stay inactive. 200ms is stored as 0.2 seconds.
    auto single = firstSheet ("div { transition: opacity 200ms ease-in 0.1s; opacity: 0.5; color: red; }");
    const auto opacity = single->getPropertyValue ({ "opacity", 0 });
    EXPECT_TRUE (opacity.transition.active);
    EXPECT_DOUBLE_EQ (opacity.transition.duration, 0.2);
    EXPECT_DOUBLE_EQ (opacity.transition.delay, 0.1);
    ASSERT_TRUE (opacity.transition.f);
    // Function objects cannot be compared with each other, so both curves are evaluated at the
    // midpoint instead.
    EXPECT_NEAR (opacity.transition.f (0.5), getTimingFunction ("ease-in") (0.5), 1e-12);
    EXPECT_FALSE (single->getPropertyValue ({ "color", 0 }).transition.active);
    EXPECT_FALSE (single->getTransition ({}, PseudoElementType::None).active);

    // Durations are finite and bounded whatever the text says.
    auto huge = firstSheet ("div { transition: 1e400s; color: red; }");
    const auto t = huge->getPropertyValue ({ "color", 0 }).transition;
    EXPECT_TRUE (std::isfinite (t.duration));
    EXPECT_LE (t.duration, TransitionData::maxSeconds);
}

TEST (StyleSheetBuilding, RulesForEqualSelectorsShareOneSheet)
{
    {
        // The hover rule joins the sheet of the plain one instead of making a second. Each state
        // has an entry of its own, so the name color appears twice, and the plain red is not
        // overwritten by the hover blue.
        auto sheets = buildSheets ("a { color: red; } a:hover { color: blue; }");
        ASSERT_EQ (sheets.getSheets().size(), 1);
        auto* sheet = sheets.getSheets().getObjectPointer (0);
        EXPECT_EQ (test::propertyNames (*sheet), "color,color");
        EXPECT_EQ (storedValues (*sheet), "color=0xFFFF0000 color:hover=0xFF0000FF");
        EXPECT_EQ (sheet->getProperties (PseudoElementType::None)[1].values.front().first, 8);
    }

    {
        // A hover rule without a plain counterpart also fills the plain state, so each declaration
        // is stored twice with the same value.
        auto sheet = firstSheet ("button.primary:hover { color: red; width: 2px; }");
        EXPECT_EQ (storedValues (*sheet), "color=0xFFFF0000 color:hover=0xFFFF0000 width=2px width:hover=2px");
    }

    {
        // The order inside a selector list does not matter: "a, b" and "b, a" share the first
        // sheet, which gathers colour and width. "b" alone and "a::before" are different selectors
        // and make the other two.
        auto sheets = buildSheets ("a, b { color: red; } b, a { width: 1px; } b { height: 1px; } a::before { x: 1px; }");
        ASSERT_EQ (sheets.getSheets().size(), 3);
        EXPECT_EQ (storedValues (*sheets.getSheets().getObjectPointer (0)), "color=0xFFFF0000 width=1px");
    }

    {
        // A rule without a selector still makes a sheet, but only its variables are kept; the
        // colour is dropped.
        auto sheet = firstSheet ("{ --x: 1px; color: red; }");
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (storedValues (*sheet), "");
        ASSERT_NE (sheet->getVariables(), nullptr);
        EXPECT_EQ (sheet->getVariables()->getProperty ("x").toString(), "1px");
    }
}

TEST (StyleSheetBuilding, HostileTextsStayBoundedAndKeepWhatTheyRead)
{
    // Many distinct states in one rule: values are stored for the first
    // ones only.
    juce::StringArray groups;
    const char* classes[] = { "hover", "active", "focus", "disabled", "hidden", "checked", "root", "first-child", "last-child" };

    // Nine classes give 2^9 = 512 combinations, one bit for each class. For example, bits = 5 sets
    // the first and third and gives "a:hover:focus"; bits = 0 gives the plain "a".
    for (int bits = 0; bits < 512; ++bits)
    {
        juce::String group ("a");

        for (int b = 0; b < 9; ++b)
            if ((bits & (1 << b)) != 0)
                group << ":" << classes[b];

        groups.add (group);
    }

    // All 512 groups share one declaration, so without a limit a single short value would be
    // stored 512 times.
    auto sheet = firstSheet (groups.joinIntoString (", ") + " { color: red; }");
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ ((int) sheet->getProperties (PseudoElementType::None).size(), StyleSheet::Parser::maxStatesPerRule);

    // Many variables: the set stops growing, the text still builds.
    juce::String many ("div { ");

    // Runs 100 names past the limit. The colour that follows must still be built, and it refers to
    // --v1, which was read early enough to be kept.
    for (int i = 0; i < StyleSheet::maxVariables + 100; ++i)
        many << "--v" << i << ": " << i << "; ";

    auto variables = firstSheet (many + "color: var(--v1); }");
    EXPECT_EQ (variables->getVariables()->getProperties().size(), StyleSheet::maxVariables);
    EXPECT_EQ (variables->getPropertyValueString ({ "color", 0 }), "1");

    // Across the sheets of one text the names are bounded too.
    juce::String twoSheets;

    for (auto selector : { "a", "b" })
    {
        twoSheets << selector << " { ";

        // The selector is part of each name, so a0 and b0 count as different variables and the two
        // sheets together add up to 6000 names.
        for (int i = 0; i < 3000; ++i)
            twoSheets << "--" << selector << i << ": 1; ";

        twoSheets << "}";
    }

    // The first sheet gets its full 3000 names, and the second only what is left of the limit for
    // the whole parse. Both sheets exist all the same.
    auto both = buildSheets (twoSheets);
    ASSERT_EQ (both.getSheets().size(), 2);
    EXPECT_EQ (both.getSheets().getObjectPointer (0)->getVariables()->getProperties().size(), 3000);
    EXPECT_EQ (both.getSheets().getObjectPointer (1)->getVariables()->getProperties().size(),
               StyleSheet::Parser::maxVariablesPerParse - 3000);

    // A text cut short keeps the rules read before the error.
    StyleSheet::Parser parser ("a { color: red; } b { color: ");
    // parse() has to run first, as expandShorthands() works on the rules it has read. It reports
    // the error, but the finished rule for a still becomes a sheet, while the unfinished b does
    // not.
    EXPECT_NE (parser.parse(), "");
    EXPECT_EQ (parser.expandShorthands().getSheets().size(), 1);
}

} // namespace
} // namespace vantor::simple_css
