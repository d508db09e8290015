/*
 * Pins down how a style sheet collection answers requests for a component or a bare selector. Most
 * tests build a small component tree, parse CSS text into the root's collection, ask for a sheet
 * and compare its property values as text. A rule that matches alone is handed out as the
 * collection's own object, while inherited values or several matches give a combined sheet that is
 * cached. Changing a component's properties directly leaves such a cached sheet as it was, so
 * tests that do so clear the entry before asking again. The later tests cover variables, deleted
 * components, debug text, malformed input and the size limits.
 */
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "ui/interface/ComponentHelpers.h"

#include <memory>

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;
using test::valueOf;

// The component under which the styled children sit. Its CSSRootComponent half supplies the
// collection that install() fills and the tests query.
struct Root : public juce::Component, public CSSRootComponent
{
};

// A root, a panel with the class "panel" and a button inside it.
struct Tree
{
    Tree()
    {
        // The class is an ordinary component property, and rules such as ".panel" match through
        // it. It has to be there before the first sheet is requested, since a cached sheet does
        // not follow later property changes.
        panel.getProperties().set ("class", "panel");
        root.addAndMakeVisible (panel);
        panel.addAndMakeVisible (button);
    }

    // Members are destroyed in reverse order, so the button goes first, then the panel, then the
    // root. Each child can therefore still detach from a living parent.
    Root root;
    juce::Component panel;
    juce::TextButton button;
};

// Parses the code and puts the result into the root's collection. The returned reference is the
// root's own object, so references from earlier calls on the same tree all show the newest sheets.
StyleSheet::Collection& install (Tree& tree, const juce::String& code)
{
    auto& c = tree.root.getCollection();
    // Assigning replaces the rules, and no cached answer from before may survive it.
    // EqualScoresMergeInCollectionOrder depends on this: there the button's width goes from 1px to
    // 2px between two installs with no clearCache() call.
    c = buildSheets (code);
    return c;
}

// Only "button" matches and nothing is inherited, so no merging is needed. The answer has to be
// the very object at index 0 of the collection, and the component cache stays empty.
TEST (StyleSheetCollection, OneMatchAloneIsHandedOutAsItIsAndNotCached)
{
    Tree tree;
    auto& collection = install (tree, "button { color: red; } .other { color: blue; }");

    auto first = collection.getForComponent (&tree.button);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), collection.getSheets().getObjectPointer (0));
    EXPECT_EQ (collection.getForComponent (&tree.button).get(), first.get());
    EXPECT_EQ (collection.getNumCachedComponents(), 0);

    // No rule matches the panel, and that gives null, not an empty sheet. Callers have to test the
    // pointer before they use it.
    EXPECT_EQ (collection.getForComponent (&tree.panel), nullptr);
    EXPECT_EQ (collection.getForComponent (nullptr), nullptr);
}

// A rule and its state rule make one sheet that keeps a property per name
// and state; handed out alone it would answer every state from the first.
TEST (StyleSheetCollection, OneMatchWithStateRulesAnswersEachState)
{
    Tree tree;
    auto& collection = install (tree, "button { background: blue; } button:hover { background: red; }"
                                      " button:checked { width: 3px; } button { width: 1px; }");

    auto sheet = collection.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);

    // Plain and state values live side by side under one name: background-color gives blue with no
    // state and red for hover. Colours read back as 0xAARRGGBB text, whatever form the CSS used.
    EXPECT_EQ (valueOf (sheet, "background-color"), "0xFF0000FF");
    EXPECT_EQ (valueOf (sheet, "background-color", PseudoClassHover), "0xFFFF0000");
    EXPECT_EQ (valueOf (sheet, "width"), "1px");
    EXPECT_EQ (valueOf (sheet, "width", PseudoClassChecked), "3px");
    // The width has no hover value, so the plain 1px answers. The 3px belongs to the checked state
    // alone and must not leak into another one.
    EXPECT_EQ (valueOf (sheet, "width", PseudoClassHover), "1px");
    EXPECT_EQ (collection.getForComponent (&tree.button).get(), sheet.get());
}

// The button matches just one rule, but the panel above it passes its colour down. Holding both
// needs a new sheet, and that new sheet is what gets cached.
TEST (StyleSheetCollection, ACombinedSheetIsCachedUntilItsEntryIsCleared)
{
    Tree tree;
    auto& collection = install (tree, ".panel { color: green; } button { width: 2px; }");

    auto combined = collection.getForComponent (&tree.button);
    ASSERT_NE (combined, nullptr);
    // Index 1 is the "button" rule itself. Getting a different object shows that the inherited
    // colour was merged into a separate sheet and the shared rule was left untouched.
    EXPECT_NE (combined.get(), collection.getSheets().getObjectPointer (1));
    EXPECT_EQ (valueOf (combined, "color"), "0xFF008000");
    EXPECT_EQ (valueOf (combined, "width"), "2px");
    EXPECT_EQ (collection.getForComponent (&tree.button).get(), combined.get());

    // A cached sheet keeps what it had; the cleared entry is built again.
    tree.button.getProperties().set ("inline-style", "width: 5px");
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "width"), "2px");

    // clearCache() with a component returns whether there was an entry to remove, so the second
    // call answers false. The count taken here shows that the selector cache is not affected.
    const auto cachedSelectors = collection.getNumCachedSelectors();
    EXPECT_TRUE (collection.clearCache (&tree.button));
    EXPECT_FALSE (collection.clearCache (&tree.button));
    EXPECT_EQ (collection.getNumCachedSelectors(), cachedSelectors);

    // "combined" still holds its reference, so the old sheet stays alive and the rebuilt one
    // cannot land at the same address. That makes the pointer comparison meaningful.
    auto rebuilt = collection.getForComponent (&tree.button);
    EXPECT_NE (rebuilt.get(), combined.get());
    EXPECT_EQ (valueOf (rebuilt, "width"), "5px");

    juce::Component stranger;
    EXPECT_FALSE (collection.clearCache (&stranger));
    EXPECT_EQ (collection.getNumCachedSelectors(), cachedSelectors);
}

// Traces the order in which sources win for one component: "inline-style", then matched rules,
// then values inherited from the parent, then the "style" property, and the "*" rule last. Each
// property below is set by a different mix of these sources.
TEST (StyleSheetCollection, InlineStyleRulesStyleAndInheritedValuesStackInOrder)
{
    Tree tree;
    auto& collection = install (tree, "* { color: #111; font-size: 10px; background-color: #222; }"
                                      ".panel { color: #333; background-color: #444; letter-spacing: 2px; }"
                                      "button { width: 7px; }"
                                      "#ok { width: 8px; height: 3px; font-size: 12px; }");

    tree.button.getProperties().set ("id", "ok");
    tree.button.getProperties().set ("style", "width: 1px; height: 1px; margin-top: 1px; color: #555");
    // The blanks around the declaration are deliberate: the text has to parse with leading and
    // trailing white space and without a closing semicolon.
    tree.button.getProperties().set ("inline-style", "  height: 9px  ");

    auto sheet = collection.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);

    EXPECT_EQ (valueOf (sheet, "height"), "9px");        // inline beats every rule
    EXPECT_EQ (valueOf (sheet, "width"), "8px");         // the id beats the type
    EXPECT_EQ (valueOf (sheet, "margin-top"), "1px");    // "style" where nothing else says
    // Three sources compete here: #111 from "*", #555 from "style" and #333 from the panel. No
    // matched rule of the button names a colour, so the panel's value decides.
    EXPECT_EQ (valueOf (sheet, "color"), "0xFF333333");  // the parent's inherited value over "style" and "*"
    EXPECT_EQ (valueOf (sheet, "letter-spacing"), "2px");
    EXPECT_EQ (valueOf (sheet, "font-size"), "12px");    // a matched rule over inherited values
    // Both "*" and ".panel" set a background, yet the button reports none. The star rule hands on
    // only properties that inherit, so it does not act as an ordinary match.
    EXPECT_EQ (valueOf (sheet, "background-color"), ""); // not inherited

    // An inline text whose rule does not parse adds nothing.
    tree.button.getProperties().set ("inline-style", "height: 4px; width: ");
    // The cached sheet still holds the 9px, so the entry must go before the new inline text can be
    // read.
    collection.clearCache (&tree.button);
    // The first declaration, 4px, is complete, but the unfinished width after it discards the
    // whole inline text. The height therefore falls back to the 3px of "#ok".
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "height"), "3px");

    // The star sheet's inherited value where nothing else says.
    auto& starOnly = install (tree, "* { font-size: 10px; background-color: #222; }");
    auto plain = starOnly.getForComponent (&tree.panel);
    EXPECT_EQ (valueOf (plain, "font-size"), "10px");
    EXPECT_EQ (valueOf (plain, "background-color"), "");
}

// A broken "style" text must not cost the component the rest of its styling. The sheet is still
// built, with the matched 7px and the colour inherited from the panel.
TEST (StyleSheetCollection, AStyleTextThatDoesNotParseStillGetsTheMatchedValues)
{
    Tree tree;
    auto& collection = install (tree, "button { width: 7px; } .panel { color: #333; }");
    tree.button.getProperties().set ("style", "color: red; {{");

    auto sheet = collection.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (valueOf (sheet, "width"), "7px");
    EXPECT_EQ (valueOf (sheet, "color"), "0xFF333333");
}

// Sheets can also be registered for one component. In an ordinary collection they reach what lies
// below that component but not the component itself; in an isolated one they cover it as well.
TEST (StyleSheetCollection, PerComponentListsApplyBelowTheirComponentOrToItWhenIsolated)
{
    Tree tree;
    auto& collection = tree.root.getCollection();
    const auto extra = buildSheets ("div { color: red; } button { width: 3px; }");
    collection.setSheetsForComponent (&tree.panel, extra);

    // "extra" has a "div" rule and a plain component counts as a div, so the null shows that the
    // list skips the component it is registered for.
    EXPECT_EQ (collection.getForComponent (&tree.panel), nullptr);
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "width"), "3px");

    // Registering again replaces the list.
    collection.setSheetsForComponent (&tree.panel, buildSheets ("button { width: 4px; }"));
    // Empties every cache, so the next answer has to come from the replaced list and not from a
    // sheet made with the old 3px.
    collection.clearCache();
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "width"), "4px");

    // This collection belongs to no root. The null just below shows that it does not look into the
    // tree's own collection, which does hold a "button" rule for this panel.
    StyleSheet::Collection isolated;
    isolated.setIsolated (true);
    EXPECT_EQ (isolated.getForComponent (&tree.button, Selector ("button")), nullptr);
    isolated.setSheetsForComponent (&tree.panel, extra);

    EXPECT_EQ (valueOf (isolated.getForComponent (&tree.panel), "color"), "0xFFFF0000");
    EXPECT_EQ (valueOf (isolated.getForComponent (&tree.button), "width"), "3px");
    EXPECT_EQ (valueOf (isolated.getForComponent (&tree.panel, Selector ("div")), "color"), "0xFFFF0000");
}

// A request with a selector looks for rules made of that single selector. Longer ones, such as
// ".popup .item" and ".popup.big", do not count, and star values are not mixed in.
TEST (StyleSheetCollection, SelectorRequestsFindLoneSelectorsAndStarsOnlyForStars)
{
    Tree tree;
    auto& collection = install (tree, "* { color: red; } .popup { width: 1px; } .popup .item { height: 1px; }"
                                      ".popup.big { height: 2px; } scrollbar { width: 9px; }");

    auto star = collection.getForComponent (nullptr, Selector (SelectorType::All, "*"));
    ASSERT_NE (star, nullptr);
    EXPECT_EQ (valueOf (star, "color"), "0xFFFF0000");
    EXPECT_EQ (valueOf (star, "width"), "");

    auto popup = collection.getForComponent (nullptr, Selector (".popup"));
    ASSERT_NE (popup, nullptr);
    // The star's red is absent here, unlike in a component's sheet, where inheritable star values
    // fill the gaps. Only a request for "*" itself returns them.
    EXPECT_EQ (valueOf (popup, "color"), "");
    EXPECT_EQ (valueOf (popup, "width"), "1px");
    EXPECT_EQ (valueOf (popup, "height"), "");
    EXPECT_EQ (collection.getForComponent (nullptr, Selector (".popup")).get(), popup.get());

    // The requested selector decides the match, not the type of the component passed along: a
    // button receives the "scrollbar" sheet.
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button, Selector ("scrollbar")), "width"), "9px");
    EXPECT_EQ (collection.getForComponent (nullptr, Selector (".none")), nullptr);

    // getForSelector() returns the collection's own sheets: ".popup" is at index 1, and an unknown
    // selector falls back to the star sheet at index 0. getForComponent() answers null for the
    // same unknown selector.
    EXPECT_EQ (collection.getForSelector (Selector (".popup")).get(), collection.getSheets().getObjectPointer (1));
    EXPECT_EQ (collection.getForSelector (Selector (".none")).get(), collection.getSheets().getObjectPointer (0));
}

// When scores do not separate two rules, the one later in the collection is merged last and wins.
// The order of the names in the component's class list plays no part.
TEST (StyleSheetCollection, EqualScoresMergeInCollectionOrder)
{
    Tree tree;
    tree.button.getProperties().set ("class", juce::Array<juce::var> { "a", "b" });
    auto& collection = install (tree, "#ok { width: 9px; } .b { width: 2px; } .a { width: 1px; } .panel button { width: 3px; }");

    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "width"), "3px");

    // "#ok" now matches as well, yet 3px is still expected: an id alone does not override the
    // later ".panel button" rule here. Keep this in mind before changing how selectors are scored.
    tree.button.getProperties().set ("id", "ok");
    collection.clearCache (&tree.button);
    EXPECT_EQ (valueOf (collection.getForComponent (&tree.button), "width"), "3px");

    // The classes stay "a", "b" while the two rules swap places. With ".a" last the width is 1px,
    // with ".b" last it is 2px.
    auto& plain = install (tree, ".b { width: 2px; } .a { width: 1px; }");
    EXPECT_EQ (valueOf (plain.getForComponent (&tree.button), "width"), "1px");
    auto& swapped = install (tree, ".a { width: 1px; } .b { width: 2px; }");
    EXPECT_EQ (valueOf (swapped.getForComponent (&tree.button), "width"), "2px");
}

// The panel's inheritable colour makes the cell's sheet a combined, cached one. Setting the custom
// type must therefore drop that entry itself, as no clearCache() call stands between the two width
// checks.
TEST (StyleSheetCollection, ACustomTypeChangesTheNextCombinedSheet)
{
    Tree tree;
    juce::Component cell;
    tree.panel.addAndMakeVisible (cell);
    auto& collection = install (tree, ".panel { color: red; } div { width: 1px; } td { width: 2px; }");

    EXPECT_EQ (valueOf (collection.getForComponent (&cell), "width"), "1px");
    ComponentHelpers::setCustomTypeProperty (cell, Selector ("td"));
    EXPECT_EQ (cell.getProperties()["custom-type"].toString(), "td");
    EXPECT_EQ (valueOf (collection.getForComponent (&cell), "width"), "2px");

    // Without a root above it only the property changes.
    juce::Component loose;
    ComponentHelpers::setCustomTypeProperty (loose, Selector (ElementType::Label));
    EXPECT_EQ (loose.getProperties()["custom-type"].toString(), "label");
}

TEST (StyleSheetCollection, VariablesReachEverySheetTheCollectionHolds)
{
    Tree tree;
    auto& collection = install (tree, ".panel { color: var(--fg); } button { width: 1px; } .popup { color: var(--fg); }");

    auto button = collection.getForComponent (&tree.button);
    auto popup = collection.getForComponent (nullptr, Selector (".popup"));
    ASSERT_NE (button, nullptr);
    ASSERT_NE (popup, nullptr);
    // Sheets carry no variable set until a variable is given to the collection.
    EXPECT_EQ (button->getVariables(), nullptr);

    // The name is passed without the leading dashes, and var(--fg) finds it. The two sheets
    // fetched above are not requested again: the pointers already handed out must resolve the new
    // value.
    collection.setPropertyVariable ("fg", "#123456");

    EXPECT_EQ (collection.getSheets().getObjectPointer (0)->getPropertyValueString ({ "color", 0 }), "#123456");
    EXPECT_EQ (button->getPropertyValueString ({ "color", 0 }), "#123456");
    EXPECT_EQ (popup->getPropertyValueString ({ "color", 0 }), "#123456");
    // The "button" rule uses no variable at all but still receives the set, so nothing depends on
    // which rules mention the name.
    EXPECT_EQ (collection.getSheets().getObjectPointer (1)->getVariables()->getProperty ("fg").toString(), "#123456");

    // Five are expected: the three installed rules, the button's combined sheet and the one held
    // for ".popup". The count must stay at five although the first call already empties both
    // caches.
    int visited = 0;
    collection.forEach ([&] (StyleSheet::Ptr)
    {
        ++visited;
        collection.clearCache(); // the function may empty the caches it walks
    });
    EXPECT_EQ (visited, 5);
}

TEST (StyleSheetCollection, DeletedComponentsLeaveNoCacheEntriesBehind)
{
    Tree tree;
    auto& collection = install (tree, ".panel { color: red; } div { width: 1px; }");

    for (int i = 0; i < 1000; ++i)
    {
        // The component dies at the end of each round, so its two cache entries outlive it.
        // Matching "div" together with the inherited colour is what makes its sheet a cached one.
        auto c = std::make_unique<juce::Component>();
        tree.panel.addChildComponent (*c);
        ASSERT_NE (collection.getForComponent (c.get()), nullptr);
        collection.getForComponent (c.get(), Selector ("div"));
    }

    EXPECT_GT (collection.getNumCachedComponents(), 1);

    // Asking for this component's sheets is enough to purge what the thousand deleted ones left
    // behind; no clearCache() is called.
    juce::Component next;
    tree.panel.addChildComponent (next);
    ASSERT_NE (collection.getForComponent (&next), nullptr);
    ASSERT_NE (collection.getForComponent (&next, Selector ("div")), nullptr);

    // The panel and the new component remain.
    EXPECT_EQ (collection.getNumCachedComponents(), 2);
    EXPECT_EQ (collection.getNumCachedSelectors(), 1);

    // A component made where a deleted one was never meets its entry.
    auto again = std::make_unique<juce::Component>();
    tree.panel.addChildComponent (*again);
    again->getProperties().set ("custom-type", "td");
    EXPECT_EQ (valueOf (collection.getForComponent (again.get()), "width"), "");
}

TEST (StyleSheetCollection, TheDebugTextNamesTheChainAndTheSheets)
{
    Tree tree;
    tree.button.getProperties().set ("id", "ok");
    auto& collection = install (tree, ".panel { color: red; } button { color: blue; width: 1px; }");

    auto sheet = collection.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);

    const auto text = collection.getDebugText (&tree.button);
    // The chain runs from the root down to the component, one more space of indent per level, with
    // type, class and id as the selectors see them.
    EXPECT_TRUE (text.startsWith ("/* CSS for component hierarchy: */\n\ndiv\n div .panel\n  button #ok\n")) << text;
    EXPECT_TRUE (text.contains ("/** Component stylesheet: */\nbutton #ok {\n  color[]: 0xFF0000FF")) << text;
    EXPECT_TRUE (text.contains ("/** Inherited style sheets: */\nbutton {\n  color[]: 0xFF0000FF\n  width[]: 1px\n}")) << text;
    // The panel's red lost to the button's own blue. Debug text still lists it, commented out, so
    // that a reader can see what was overridden.
    EXPECT_TRUE (text.contains ("/*  color[]: 0xFFFF0000*/")) << text;
    EXPECT_FALSE (text.contains ("element(")) << text;

    // The mode affects how sheets are built, so the cache is emptied and the sheet requested anew
    // before the debug text is read. toString() still lists the rules with the mode off.
    collection.setUseDebugMode (false);
    collection.clearCache();
    collection.getForComponent (&tree.button);
    EXPECT_EQ (collection.getDebugText (&tree.button), "");
    EXPECT_TRUE (collection.toString().startsWith (".panel {\n")) << collection.toString();
}

} // namespace
} // namespace vantor::simple_css

namespace vantor::simple_css
{
namespace
{

// Feeds extreme and malformed texts through parsing, matching, variable resolving and debug
// output. The looks of the result hardly matter: calls have to return, and resolved values have to
// stay within a length limit.
TEST (StyleSheetCollection, DamagedAndHostileTextsStillAnswer)
{
    const juce::String longSelector = juce::String::repeatedString ("div ", 5000) + "button";
    const juce::String manyClasses = juce::String::repeatedString (".panel", 5000);
    const juce::String deepValue = juce::String::repeatedString ("(", 20000);
    const juce::String manyDeclarations = juce::String::repeatedString ("margin: 1px 2px; transition: opacity 1s; ", 5000);
    juce::String sameSelector;

    for (int i = 0; i < 4000; ++i)
        sameSelector << "button { transition: 1s; p" << i << ": 1px; }";

    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so the colour value is
    // malformed UTF-8. The closing 0 ends the text for fromUTF8().
    const char bytes[] = { 'a', ' ', '{', ' ', 'c', 'o', 'l', 'o', 'r', ':', ' ', (char) 0xC3, (char) 0x28, ';', '}', 0 };

    // Among the cases are variables that refer to each other, unclosed brackets, stray braces,
    // very deep selectors and very long lists. Several target recursion depth or work that grows
    // with the square of the input.
    const juce::String texts[] = {
        longSelector + " { color: red; }",
        manyClasses + " { color: red; }",
        "button { width: " + deepValue + "; }",
        "* { " + manyDeclarations + " }",
        ".panel { --a: var(--b); --b: var(--a); color: 1px var(--a); width: var(--a; }",
        "button { transition: all 1e308s steps(99999999) 1e308s; color: red; }",
        "button { box-shadow: var(--s) 1px; border-radius: 1px 2px 3px 4px 5px; }",
        juce::String::fromUTF8 (bytes),
        "@import x; @font-face { src: y; } :: { } * { all: unset; }",
        "a { color: red; } }}}} {{{{",
        sameSelector,
        juce::String::repeatedString ("div ", 50000) + "{ color: red; }",
        juce::String::repeatedString (".x, ", 50000) + "button { color: red; }",
        "button { transform: " + juce::String::repeatedString ("scale(1) ", 50000) + "; }",
        "button { box-shadow: var(--s) " + juce::String::repeatedString ("1px ", 50000) + "; }",
    };

    juce::Array<juce::var> classList;

    for (int i = 0; i < 20000; ++i)
        classList.add ("x");

    for (auto& text : texts)
    {
        Root root;
        juce::Component panel;
        juce::TextButton button;
        panel.getProperties().set ("class", "panel");
        root.addAndMakeVisible (panel);
        panel.addAndMakeVisible (button);
        // The same text serves as the sheet, as "style" and as "inline-style", so a whole rule set
        // also arrives where only declarations belong.
        button.getProperties().set ("style", text);
        button.getProperties().set ("inline-style", text);
        button.getProperties().set ("class", classList);

        StyleSheet::Parser parser (text);
        parser.parse();
        root.getCollection() = parser.expandShorthands();
        auto& collection = root.getCollection();
        // A variable that names itself twice would double with every substitution: 2, 4, 8 copies
        // and so on. Resolving has to stop by itself, which the length check below verifies.
        collection.setPropertyVariable ("a", "var(--a)var(--a)");

        for (juce::Component* c : { (juce::Component*) &root, &panel, (juce::Component*) &button })
        {
            if (auto sheet = collection.getForComponent (c))
            {
                sheet->forEachProperty ([&sheet] (PseudoElementType e, const Property& p)
                {
                    const auto resolved = sheet->getPropertyValueString ({ p.name, PseudoState (PseudoClassHover, e) });
                    // The limit is the resolving maximum plus the length of the unresolved text,
                    // because a long literal value such as the 50000 scale() calls may pass
                    // through as it is.
                    EXPECT_LE (resolved.length(), StyleSheet::maxResolvedLength + p.getForState (PseudoClassHover).valueAsString.length());
                    return false;
                });

                EXPECT_TRUE (collection.getDebugText (c).isEmpty()
                             || collection.getDebugText (c).startsWith ("/* CSS for component hierarchy: */"));
            }

            collection.getForComponent (c, Selector ("scrollbar"));
        }
    }
}

} // namespace
} // namespace vantor::simple_css

namespace vantor::simple_css
{
namespace
{

// Rules beyond the match limit are dropped from the least specific end, whereas a property list
// that is full keeps its first names and ignores later ones.
TEST (StyleSheetCollection, BeyondItsBoundsASheetKeepsTheMostSpecificRulesAndTheFirstNames)
{
    Tree tree;
    juce::Array<juce::var> classes;
    juce::String code;
    const int numRules = StyleSheet::Collection::maxMatchesPerComponent + 76;

    // All these rules score alike, so the earlier ones yield. With 76 too many, p0 to p75 are lost
    // and p76 is the first to survive.
    for (int i = 0; i < numRules; ++i)
    {
        classes.add ("a" + juce::String (i));
        code << ".a" << i << " button { p" << i << ": 1px; }\n";
    }

    code << "button { width: 1px; }"; // less specific than all of them
    tree.panel.getProperties().set ("class", classes);

    auto& collection = install (tree, code);
    auto sheet = collection.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);

    // The plain "button" rule stands last in the text but is still dropped, so the limit is
    // applied after sorting by specificity and not in text order.
    EXPECT_EQ (valueOf (sheet, "width"), "");
    EXPECT_EQ (valueOf (sheet, "p75"), "");
    EXPECT_EQ (valueOf (sheet, "p76"), "1px");
    EXPECT_EQ (valueOf (sheet, "p" + juce::String (numRules - 1)), "1px");

    juce::String many ("div { ");

    for (int i = 0; i < StyleSheet::maxPropertiesPerList + 10; ++i)
        many << "q" << i << ": 1px; ";

    auto big = test::firstSheet (many + "}");
    // Ten names too many were declared. q0 is kept, and the name numbered with the maximum itself
    // is the first to be refused.
    EXPECT_EQ ((int) big->getProperties (PseudoElementType::None).size(), StyleSheet::maxPropertiesPerList);
    EXPECT_EQ (valueOf (big, "q0"), "1px");
    EXPECT_EQ (valueOf (big, "q" + juce::String (StyleSheet::maxPropertiesPerList)), "");
}

TEST (StyleSheetCollection, ARuleMatchingThroughManySelectorsMergesAsOnce)
{
    // Matched at two places with a sheet in between: the later place wins
    // over the plain value in between, the important one stays.
    {
        Tree tree;
        tree.button.getProperties().set ("class", juce::Array<juce::var> { "a", "b" });
        // In rising specificity the order is ".a", "button.b", ".a.b", with the first and last
        // being one rule. Its red returns over green, the 2px marked important resists its later
        // 1px, and its own important 1px height resists the 2px in between.
        auto& collection = install (tree, ".a, .a.b { color: red; width: 1px; height: 1px !important; }"
                                          "button.b { color: green; width: 2px !important; height: 2px; }"
                                          ".panel { color: blue; }");
        auto sheet = collection.getForComponent (&tree.button);
        EXPECT_EQ (valueOf (sheet, "color"), "0xFFFF0000");
        EXPECT_EQ (valueOf (sheet, "width"), "2px");
        EXPECT_EQ (valueOf (sheet, "height"), "1px");
    }

    // One selector listed a thousand times over thousands of variables and
    // properties, on a chain of a hundred components: each component
    // merges the rule once (merged at every place, and each variable
    // looked up in the whole set, this took minutes).
    juce::String code;

    for (int i = 0; i < StyleSheet::Collection::maxMatchesPerComponent; ++i)
        code << (i > 0 ? ", " : "") << "div";

    code << " {";

    // Each property pN reads its own variable --vN, so resolving touches the whole set. The check
    // on p4095 needs maxVariables to be at least 4096.
    for (int i = 0; i < StyleSheet::maxVariables; ++i)
        code << " --v" << i << ": " << i << "px; p" << i << ": var(--v" << i << ");";

    code << " }";

    Root root;
    juce::OwnedArray<juce::Component> chain;

    // Each component becomes the child of the one before, the first a child of the root. Asking
    // for the deepest one draws inherited values through the whole chain.
    for (int i = 0; i < 100; ++i)
    {
        auto* c = chain.add (new juce::Component());
        (i == 0 ? static_cast<juce::Component&> (root) : *chain[i - 1]).addAndMakeVisible (c);
    }

    root.getCollection() = buildSheets (code);
    auto sheet = root.getCollection().getForComponent (chain.getLast());
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "p4095", 0 }), "4095px");
    EXPECT_EQ (sheet->getVariables()->getProperties().size(), StyleSheet::maxVariables);
}

} // namespace
} // namespace vantor::simple_css
