/*
 * Feeds style-sheet texts to the parser and checks the rules, warnings and error message that come
 * back. parse runs first and returns an empty string on success, or the first error with its line
 * and column; getRules and getWarnings are then read from the same parser object.
 * describeSelectors and describeProperties flatten a rule to one line of text that is compared
 * with a literal. Further tests cover broken, huge and non-ASCII texts, the process locale and a
 * worker thread.
 */
#include "dialogs/css/parser/StyleSheetParser.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>

namespace vantor::simple_css
{
namespace
{

using Parser = StyleSheet::Parser;

// A rule's selectors as text: groups joined by " | ", items by ",", each
// item "type:name" with ":state/element" when either is set.
juce::String describeSelectors (const RawRule& rule)
{
    juce::StringArray groups;

    for (auto& group : rule.selectors)
    {
        juce::StringArray items;

        for (auto& item : group)
        {
            auto text = juce::String ((int) item.selector.type) + ":" + item.selector.name;

            // State flags are bits of one word, so several states print as one sum: ":hover" gives
            // 8/0 and ":hover:focus" gives 40/0, which is 8 + 32.
            if (item.state.stateFlag != 0 || item.state.element != PseudoElementType::None)
                text << ":" << item.state.stateFlag << "/" << (int) item.state.element;

            items.add (text);
        }

        groups.add (items.joinIntoString (","));
    }

    return groups.joinIntoString (" | ");
}

// The declarations as "name=[a][b]" joined by " ".
juce::String describeProperties (const RawRule& rule)
{
    juce::StringArray result;

    for (auto& p : rule.properties)
    {
        auto text = p.name + "=";

        for (auto& v : p.values)
            text << "[" << v << "]";

        result.add (text);
    }

    return result.joinIntoString (" ");
}

// One row of the table test; an empty error means that the text parses. selectors and properties
// need the same length: only the size of selectors is compared with the rules, and both are then
// read by the same index.
struct ParseCase
{
    const char* code;
    const char* error;
    std::vector<const char*> selectors;  // one per rule
    std::vector<const char*> properties; // one per rule
};

TEST (StyleSheetParser, TextsGiveTheirRulesOrTheirFirstError)
{
    // Columns start at 1, and an error at the end of the text points one past it: "a { color: red
    // }" has 16 characters and fails at column 17, as even the last declaration needs its
    // semicolon. A rule that fails is not kept, but finished ones before it are: the row with a, b
    // and c lists two rules. An item of type 7 named by a blank follows a tag or class name with a
    // blank behind it, not one with a comma behind it.
    const std::vector<ParseCase> cases {
        { "", "", {}, {} },
        { " \n\t/* only a comment */  /* and another */ ", "", {}, {} },
        { "a { color: red }", "Line 1, column 17: Expected ;", {}, {} },
        { "p { width: calc(100% - 10px); }", "", { "1:p,7: " }, { "width=[calc(100% - 10px)]" } },
        { "p { margin: 0 auto; }", "", { "1:p,7: " }, { "margin=[0][auto]" } },
        { "p { content: ''; }", "", { "1:p,7: " }, { "content=[]" } },
        { "p { font-family: \"Open Sans\"; }", "", { "1:p,7: " }, { "font-family=[Open Sans]" } },
        { "p { color: re\nd; }", "", { "1:p,7: " }, { "color=[red]" } },
        { "p { color: red\n; }", "", { "1:p,7: " }, { "color=[red]" } },
        { "p { color: red /* why */; }", "", { "1:p,7: " }, { "color=[red]" } },
        { "@import url(other.css);", "", { "5:import" }, { "src=[url(other.css)]" } },
        { "@font-face { font-family: x; } .x { color: red; }", "", { "5:font-face", "2:x,7: " },
          { "font-family=[x]", "color=[red]" } },
        { "button:hover:focus, .panel::before { color: red; }", "", { "1:button:40/0 | 2:panel:0/1" },
          { "color=[red]" } },
        { ".a .b { }", "", { "2:a,7: ,2:b,7: " }, { "" } },
        { "element(ab) { }", "", { "4:ab,7: " }, { "" } },
        { "*:hover { }", "", { "6:*:8/0" }, { "" } },
        { "#main, ::selection { }", "", { "3:main | 2:::selection,7: " }, { "" } },
        { "{ color: red; }", "", { "" }, { "color=[red]" } },
        { "a, { }", "Line 1, column 4: Expected token: css keyword", {}, {} },
        { "a > b { }", "Line 1, column 3: Expected token: css keyword", {}, {} },
        { "a { color: red;", "Line 1, column 16: Expected token: }", {}, {} },
        { "a { color red; }", "Line 1, column 11: Expected token: :", {}, {} },
        { "a { } b { color: red; } c { width: 1 }", "Line 1, column 39: Expected ;", { "1:a,7: ", "1:b,7: " },
          { "", "color=[red]" } },
        { "@import", "Line 1, column 8: Expected token: value", {}, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        Parser parser (c.code);
        EXPECT_EQ (parser.parse(), juce::String (c.error));

        const auto& rules = parser.getRules();
        // Ends the test on a wrong count, because the loop below uses the rule's index on the
        // expected lists.
        ASSERT_EQ (rules.size(), c.selectors.size());

        for (size_t i = 0; i < rules.size(); ++i)
        {
            EXPECT_EQ (describeSelectors (rules[i]), juce::String (c.selectors[i]));
            EXPECT_EQ (describeProperties (rules[i]), juce::String (c.properties[i]));
        }
    }
}

TEST (StyleSheetParser, UnknownNamesOnlyWarnAtTheirPlaces)
{
    // Unknown names are kept as rules, so parse returns no error. foo, bar and wobble give one
    // warning apiece, in text order; "button:" takes 7 columns, which puts wobble at column 8.
    Parser parser ("foo { bar: 1; }\nbutton:wobble { color: red; }");
    EXPECT_EQ (parser.parse(), "");
    ASSERT_EQ (parser.getRules().size(), 2u);

    const auto& warnings = parser.getWarnings();
    ASSERT_EQ (warnings.size(), 3);
    EXPECT_EQ (warnings[0], "Line 1, column 1: unsupported type: foo");
    EXPECT_TRUE (warnings[1].endsWith ("unsupported property: bar")) << warnings[1];
    EXPECT_EQ (warnings[2], "Line 2, column 8: unsupported pseudo-class: wobble");

    // Listed names give no warning, at-rule names are never checked.
    Parser quiet ("@whatever { } div:hover::after { border-radius: 2px; }");
    EXPECT_EQ (quiet.parse(), "");
    EXPECT_TRUE (quiet.getWarnings().isEmpty()) << quiet.getWarnings().joinIntoString ("\n");
}

TEST (StyleSheetParser, ColumnsCountCharactersAndLinesCountBreaks)
{
    // Both texts lack the semicolon and must fail at the same place. Counted in bytes, the column
    // in the second text would be one higher.
    Parser plain ("a { x: \"e\" }");
    Parser accented (juce::String (juce::CharPointer_UTF8 ("a { x: \"\xc3\xa9\" }")));
    Parser onLineThree ("a { }\n\nb { x: 1 }");

    const auto plainError = plain.parse();
    const auto accentedError = accented.parse();

    EXPECT_EQ (plainError, accentedError) << "a two-byte character is one column";
    EXPECT_EQ (onLineThree.parse(), "Line 3, column 11: Expected ;");
}

TEST (StyleSheetParser, RulesBeforeAnErrorStayReadable)
{
    Parser parser ("div { color: red; width: 10px; }\n.b { height: 5px; } !");
    EXPECT_EQ (parser.parse(), "Line 2, column 21: Expected token: css keyword");

    ASSERT_EQ (parser.getRules().size(), 2u);
    EXPECT_EQ (describeProperties (parser.getRules()[0]), "color=[red] width=[10px]");
    EXPECT_EQ (describeProperties (parser.getRules()[1]), "height=[5px]");
}

// Texts that stop a reader in the middle of something: each ends with an
// answer, never a crash or a read past the end; the big ones would take
// minutes with a reader that is not linear.
TEST (StyleSheetParser, MalformedAndHugeTextsEndInLinearTime)
{
    // Only the end of the message is compared, so positions are left open; an empty end matches
    // any answer and asks just that parse returns. The row with the null passes the length 21 (11
    // characters, the null, 9 more), since a std::string made from the bare literal would stop at
    // the null.
    const std::vector<std::pair<juce::String, const char*>> cases {
        { "a { x: 'unclosed; }", "Expected token: }" },
        { "a { x: calc(1px", "Expected token: }" },
        { "a { x: 1; } /* never closed", "" },
        { juce::String (std::string ("a { x: 1; }\0garbage {", 21)), "" },
        { "a { x: \"", "Expected token: value" },
        { "@", "Expected token: css keyword" },
        { "element(", "Expected token: css keyword" },
        { "a:", "Expected token: css keyword" },
    };

    for (auto& [code, errorEnd] : cases)
    {
        SCOPED_TRACE (code);
        Parser parser (code);
        const auto error = parser.parse();
        EXPECT_TRUE (error.endsWith (errorEnd)) << error;
    }

    // Malformed UTF-8: a lead byte right before the end, a stray
    // continuation byte; read as U+FFFD, never stepping over the end.
    const char bytes[] = { 'a', ' ', '{', ' ', 'x', ':', ' ', (char) 0x80, 'y', ';', ' ', '}', ' ', (char) 0xf0, 0 };
    // The final 0xf0 announces a four-byte character with no bytes left for it. The length passed
    // leaves out the terminating null, so a decoder that believed the lead byte would run past the
    // array.
    Parser broken (ScriptCharacters::fromUtf8Bytes (bytes, sizeof (bytes) - 1));
    EXPECT_TRUE (broken.parse().isNotEmpty());

    auto parse = [] (const juce::String& code)
    {
        Parser parser (code);
        return parser.parse();
    };

    juce::String hugeWord = "a { x: ";
    hugeWord << juce::String::repeatedString ("w", 1 << 20) << "; }";

    juce::String nested = "a { x: ";
    // The open brackets swallow the "; }" behind them, so the text ends with the rule's closing
    // brace still missing.
    nested << juce::String::repeatedString ("(", 10000) << "; }";

    juce::String manyWarnings;

    for (int i = 0; i < 5000; ++i)
        manyWarnings << "unknown" << i << " { nope: 1; }\n";

    EXPECT_EQ (parse (hugeWord), "");

    const auto nestedError = parse (nested);
    EXPECT_TRUE (nestedError.endsWith ("Expected token: }")) << nestedError;

    Parser warned (manyWarnings);
    EXPECT_EQ (warned.parse(), "");
    EXPECT_EQ (warned.getWarnings().size(), 10000);
    // A line gives two warnings, one for the type and one for the property, hence 10000 for 5000
    // lines. In the last one unknown4999 takes 11 columns and the brace is at 13; the reported 14
    // is the place right after the brace.
    EXPECT_EQ (warned.getWarnings()[9999], "Line 5000, column 14: unsupported property: nope");
}

// Letters outside ASCII are letters of a keyword whatever the process's
// locale says (the C library's answers follow it; in the "C" locale it knows
// ASCII letters only).
TEST (StyleSheetParser, KeywordsReadTheSameInEveryLocale)
{
    // The literal is split before the final e because e is a hex digit and would otherwise be read
    // as part of the escape before it.
    const juce::String code (juce::CharPointer_UTF8 (".caf\xc3\xa9, #gr\xc3\xb6\xc3\x9f" "e { f\xc3\xa4rbe: red; }"));
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale (LC_CTYPE, nullptr);

    for (auto* name : { "C", "C.UTF-8", "en_US.UTF-8" })
    {
        if (std::setlocale (LC_CTYPE, name) == nullptr)
            continue;

        SCOPED_TRACE (name);
        Parser parser (code);
        EXPECT_EQ (parser.parse(), "");
        ASSERT_EQ (parser.getRules().size(), 1u);
        EXPECT_EQ (describeSelectors (parser.getRules()[0]),
                   juce::String (juce::CharPointer_UTF8 ("2:caf\xc3\xa9 | 3:gr\xc3\xb6\xc3\x9f" "e,7: ")));
        EXPECT_EQ (describeProperties (parser.getRules()[0]),
                   juce::String (juce::CharPointer_UTF8 ("f\xc3\xa4rbe=[red]")));
    }

    std::setlocale (LC_CTYPE, saved.c_str());
}

TEST (StyleSheetParser, ParsesOffTheMessageThread)
{
    // Declared outside the worker because the parser dies with the lambda: the rules are copied
    // out, and they are read only after join, when the worker no longer writes to them.
    juce::String error;
    std::vector<RawRule> rules;

    std::thread worker ([&]
    {
        Parser parser ("div:hover { color: red; }");
        error = parser.parse();
        rules = parser.getRules();
    });
    worker.join();

    EXPECT_EQ (error, "");
    ASSERT_EQ (rules.size(), 1u);
    EXPECT_EQ (describeSelectors (rules[0]), "1:div:8/0");
}

} // namespace
} // namespace vantor::simple_css
