// HTML markup turned into element descriptions, and the head's sheets and
// script applied to a dialog state.

#include "dialogs/multipage/script/HtmlConverter.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

juce::var convertMarkup (const juce::String& markup, HtmlConverter::HeadContent& head)
{
    auto xml = HtmlConverter::parseMarkup (markup);
    EXPECT_NE (xml, nullptr) << markup;
    return xml != nullptr ? HtmlConverter().convert (*xml, nullptr, head) : juce::var();
}

TEST (MultipageHtmlConverter, SnippetsBecomeDescriptions)
{
    struct Row
    {
        const char* markup;
        std::function<void (const juce::var&, const HtmlConverter::HeadContent&)> check;
    };

    const Row rows[] = {
        { R"(<html><head><style>.a { color: red; }</style></head><body><button id="ok">OK</button></body></html>)",
          [] (const juce::var& v, const HtmlConverter::HeadContent& head)
          {
              EXPECT_EQ (v["Type"].toString(), "List");
              ASSERT_EQ (v["Children"].size(), 1);
              EXPECT_EQ (juce::JSON::toString (v["Children"][0], true),
                         juce::JSON::toString (json (R"({"Type": "Button", "NoLabel": true, "ID": "ok", "Text": "OK"})"), true));
              EXPECT_EQ (head.css, ".a { color: red; }");
          } },
        { "<select><option>A</option><option>B</option></select>",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_EQ (v["Type"].toString(), "Choice");
              EXPECT_EQ (v["Items"].toString(), "A\nB");
          } },
        { "<table><tr><td>N</td><td>V</td></tr><tr><td>a</td><td>1</td></tr></table>",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_EQ (v["Type"].toString(), "Table");
              EXPECT_EQ (v["Columns"].toString(), "name:N\nname:V");
              EXPECT_EQ (v["Items"].toString(), "a | 1");
          } },
        { "<textarea/>",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_EQ (v["Type"].toString(), "TextInput");
              EXPECT_TRUE ((bool) v["Multiline"]);
          } },
        { R"(<input placeholder="x"/>)",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_EQ (v["Type"].toString(), "TextInput");
              EXPECT_EQ (v["EmptyText"].toString(), "x");
              EXPECT_FALSE (v.hasProperty ("Multiline"));
          } },
        { "<div><blink>a</blink><marquee><button/></marquee></div>",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_EQ (v["Type"].toString(), "List");
              ASSERT_TRUE (v["Children"].isArray());
              EXPECT_EQ (v["Children"].size(), 0);
          } },
        { R"(<div><button disabled="true"/><button disabled="no"/><button disabled="1"/></div>)",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              ASSERT_EQ (v["Children"].size(), 3);
              EXPECT_TRUE (v["Children"][0]["Enabled"].isBool());
              EXPECT_FALSE ((bool) v["Children"][0]["Enabled"]);
              EXPECT_TRUE ((bool) v["Children"][1]["Enabled"]);
              EXPECT_FALSE ((bool) v["Children"][2]["Enabled"]);
          } },
        { R"x(<div><p>para</p><span class="c" onclick="a()" onchange="b()">s</span><li/><img src="${logo}"/></div>)x",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              ASSERT_EQ (v["Children"].size(), 4);
              EXPECT_EQ (v["Children"][0]["Type"].toString(), "MarkdownText");
              EXPECT_EQ (v["Children"][0]["Text"].toString(), "para");
              EXPECT_EQ (v["Children"][1]["Type"].toString(), "SimpleText");
              EXPECT_EQ (v["Children"][1]["Class"].toString(), "c");
              EXPECT_EQ (v["Children"][1]["Code"].toString(), "b()"); // the later attribute wins
              EXPECT_EQ (v["Children"][2]["Type"].toString(), "TagList");
              EXPECT_EQ (v["Children"][3]["Source"].toString(), "${logo}");
          } },
        // Whitespace between elements leaves no "Text".
        { "<div>\n  <button>B</button>\n</div>",
          [] (const juce::var& v, const HtmlConverter::HeadContent&)
          {
              EXPECT_FALSE (v.hasProperty ("Text"));
              EXPECT_EQ (v["Children"].size(), 1);
          } },
        // Without a body the html element converts to nothing.
        { "<html><head><script>x = 1;</script></head></html>",
          [] (const juce::var& v, const HtmlConverter::HeadContent& head)
          {
              EXPECT_TRUE (v.isVoid());
              EXPECT_EQ (head.script, "x = 1;");
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.markup);
        HtmlConverter::HeadContent head;
        const auto v = convertMarkup (row.markup, head);
        row.check (v, head);

        if (v.isObject())
            EXPECT_TRUE ((bool) v["NoLabel"]);
    }
}

TEST (MultipageHtmlConverter, DeeplyNestedMarkupIsRefusedBeforeParsing)
{
    juce::String markup;

    for (int i = 0; i < 5000; ++i)
        markup << "<div>";

    for (int i = 0; i < 5000; ++i)
        markup << "</div>";

    juce::String error;
    EXPECT_EQ (HtmlConverter::parseMarkup (markup, &error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    EXPECT_EQ (HtmlConverter::parseMarkup ("<div><p>", &error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
}

TEST (MultipageHtmlConverter, TheHeadAppliesItsSheetsThenItsScript)
{
    auto state = makeState();

    struct Row
    {
        const char* css;
        const char* script;
        bool ok;
        const char* errorStart;
    };

    const Row rows[] = {
        { ".a { color: red; }", "state.ran = 1;", true, "" },
        { ".a { color: red; ", "state.ran = 1;", false, "Line 1" },
        { ".a { color: red; }", "state.ran = 1; missingFunction();", false, "Line 1, column 31 : This expression is not a function" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.css + juce::String (" / ") + row.script);
        state->setValue ("ran", 0);

        HtmlConverter::HeadContent head;
        head.css = row.css;
        head.script = row.script;
        const auto r = head.apply (nullptr, *state);

        EXPECT_EQ (r.wasOk(), row.ok) << r.getErrorMessage();

        if (row.ok)
        {
            EXPECT_EQ (head.getSheets().size(), 1);
            EXPECT_EQ ((int) state->getValue ("ran"), 1);
            continue;
        }

        EXPECT_TRUE (r.getErrorMessage().startsWith (row.errorStart)) << r.getErrorMessage();

        // The parser's failure runs no script; the engine's failure comes
        // after the script began.
        EXPECT_EQ ((int) state->getValue ("ran"), juce::String (row.css).endsWith ("}") ? 1 : 0);
    }
}

} // namespace
} // namespace vantor::multipage::test
