// The dialog script's "Console", "document" and element objects, run in the
// engine of a shown three-page dialog.

#include "dialogs/multipage/inputs/LabelledInputs.h"
#include "dialogs/multipage/script/DocumentObjects.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

// Page 1: a submit check that counts its runs and fails until "allow" is 1,
// a button, a styled text, a manual action and a submit action; pages 2 and 3
// are empty lists.
const char* threePages = R"({
    "LayoutData": {"ConfirmClose": false},
    "GlobalState": {"checked": 0, "allow": 0, "called": 0},
    "Children": [
        {"Type": "List", "ID": "page1", "Children": [
            {"Type": "JavascriptFunction", "EventTrigger": "OnSubmit",
             "Code": "state.checked = state.checked + 1; if (state.allow != 1) notDefined();"},
            {"Type": "Button", "ID": "btn", "Text": "Go", "Help": "Press it"},
            {"Type": "SimpleText", "ID": "styled", "Text": "t", "Style": "a: 1; b: \"x;y\""},
            {"Type": "JavascriptFunction", "ID": "manual", "EventTrigger": "OnCall", "Code": "state.called = state.called + 1;"},
            {"Type": "JavascriptFunction", "ID": "onsubmit", "EventTrigger": "OnSubmit", "Code": ""}
        ]},
        {"Type": "List", "Children": []},
        {"Type": "List", "Children": []}
    ]
})";

struct ScriptFixture : public DialogFixture
{
    ScriptFixture() : DialogFixture (threePages)
    {
        dialog->setSize (600, 500);
        dialog->showFirstPage();
    }

    juce::Result run (const juce::String& code) { return state->createJavascriptEngine().execute (code); }
    juce::var eval (const juce::String& code) { return state->createJavascriptEngine().evaluate (code); }

    bool shows (int index) const
    {
        auto* page = dialog->getCurrentPage();
        return page != nullptr && pageIndex() == index
               && page->getInfoObject().getDynamicObject() == dialog->getPageInfos()[index]->data.getDynamicObject();
    }

    factory::Button* button() const { return dynamic_cast<factory::Button*> (dialog->findPageBaseForID ("btn")); }
};

TEST (MultipageDocumentObjects, MethodsRefuseWrongArgumentsWithTheirErrors)
{
    ScriptFixture f;

    struct Row { const char* code; const char* error; };
    const Row rows[] = {
        { "Console.print(1, 2);", "Argument amount mismatch: Expected 1" },
        { "Console.setError(\"btn\");", "Argument amount mismatch: Expected 2" },
        { "document.getStyleData(1);", "Argument amount mismatch: Expected 0" },
        { "document.getElementById();", "Argument amount mismatch: Expected 1" },
        { "document.callAction();", "Argument amount mismatch: Expected 1" },
        { "document.callAction(\"manual\", 2);", "Argument amount mismatch: Expected 1" },
        { "document.callAction(\"onsubmit\");", "Only manual actions can be called" },
        { "document.getElementById(\"btn\").setAttribute(\"href\", 1);", "Unknown attribute href" },
        { "document.getElementById(\"btn\").getAttribute(\"href\");", "Unknown attribute href" },
        { "document.getElementById(\"btn\").appendChild(document.createElement(\"div\"));", "Can't append to non-container type" },
        { "document.getElementById(\"btn\").replaceChildren([]);", "Can't replace children of non-container type" },
        { "document.getElementById(\"btn\").addEventListener(\"click\");", "addEventListener needs 2 arguments (event type and function)" },
        { "document.getElementById(\"page1\").innerHTML = \"<p>\";", "" }, // the XML parser's text
        // A method kept after its element went.
        { "var kept = document.createElement(\"div\").appendChild; kept(document.createElement(\"span\"));", "The element no longer exists" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.code);
        const auto r = f.run (row.code);
        ASSERT_TRUE (r.failed());

        if (juce::String (row.error).isNotEmpty())
        {
            EXPECT_EQ (r.getErrorMessage(), row.error);
        }
    }

    // Nothing above called the manual action, nor treated the button as one.
    EXPECT_TRUE (f.run ("document.callAction(\"btn\"); document.callAction(\"nobody\");").wasOk());
    EXPECT_EQ ((int) f.state->getValue ("called"), 0);

    EXPECT_TRUE (f.run ("document.callAction(\"manual\");").wasOk());
    EXPECT_EQ ((int) f.state->getValue ("called"), 1);
}

TEST (MultipageDocumentObjects, PrintAndFilesGoThroughTheLog)
{
    ScriptFixture f;
    LogCollector log (*f.state);

    const auto folder = testHome().getChildFile ("document-files");
    folder.deleteRecursively();
    const auto target = folder.getChildFile ("sub/out.txt");
    f.state->setValue ("target", target.getFullPathName());

    EXPECT_TRUE (f.run ("Console.print(42);").wasOk());
    EXPECT_FALSE ((bool) f.eval ("document.writeFile(\"rel.txt\", \"x\")"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("rel.txt").exists());
    EXPECT_FALSE ((bool) f.eval ("document.writeFile(\"$target\")"));

    EXPECT_TRUE ((bool) f.eval ("document.writeFile(\"$target\", \"a\\nb\")"));
    EXPECT_EQ (target.loadFileAsString(), "a\nb");
    EXPECT_EQ (f.eval ("document.readFile(\"$target\")").toString(), "a\nb");
    EXPECT_EQ (f.eval ("document.readFile(\"rel.txt\")").toString(), "");

   #if JUCE_LINUX
    // A device that never ends gives the empty text after the bound.
    EXPECT_EQ (f.eval ("document.readFile(\"/dev/zero\")").toString(), "");
   #endif

    ASSERT_TRUE (pumpUntil ([&] { return log.texts.contains ("load " + target.getFullPathName() + " into JS"); }))
        << "the file lines reached the log";

    const int print = log.texts.indexOf ("42");
    ASSERT_GE (print, 0);
    EXPECT_EQ (log.types[print], (int) MessageType::ScriptLog);

    const int write = log.texts.indexOf ("write " + target.getFullPathName() + " from JS");
    ASSERT_GE (write, 0);
    EXPECT_EQ (log.types[write], (int) MessageType::FileLog);
    folder.deleteRecursively();
}

TEST (MultipageDocumentObjects, NavigateChecksThePageUnlessToldNot)
{
    {
        ScriptFixture f;
        EXPECT_FALSE ((bool) f.eval ("document.navigate(3)"));
        EXPECT_FALSE ((bool) f.eval ("document.navigate(-1)"));
        EXPECT_FALSE ((bool) f.eval ("document.navigate()"));
        EXPECT_FALSE ((bool) f.eval ("document.navigate([1])"));

        f.state->setValue ("allow", 1);
        EXPECT_TRUE ((bool) f.eval ("document.navigate(2)"));
        EXPECT_TRUE (pumpUntil ([&] { return f.shows (2); })) << f.pageIndex();
        EXPECT_EQ ((int) f.state->getValue ("checked"), 1);
    }

    {
        ScriptFixture f;
        EXPECT_TRUE ((bool) f.eval ("document.navigate(2, false)"));
        EXPECT_TRUE (pumpUntil ([&] { return f.shows (2); })) << f.pageIndex();
        EXPECT_EQ ((int) f.state->getValue ("checked"), 0);
    }

    {
        // An index that is a double (a division, a slider's value) names
        // its page like the whole number.
        ScriptFixture f;
        EXPECT_TRUE ((bool) f.eval ("document.navigate(4 / 2, false)"));
        EXPECT_TRUE (pumpUntil ([&] { return f.shows (2); })) << f.pageIndex();
        EXPECT_FALSE ((bool) f.eval ("document.navigate(2.5 + 0.6, false)"));
    }
}

// The navigation shows the page in each dialog of the state: the third
// page's head script has the host delete the second dialog while the first
// one shows it.
TEST (MultipageDocumentObjects, NavigationSkipsADialogDeletedOnTheWay)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}, "Children": [
        {"Type": "List", "Children": []},
        {"Type": "List", "Children": []},
        {"Type": "List", "Children": [
            {"Type": "HtmlElement", "Code": "<html><head><script>document.bindCallback(\"drop\", function() {})();</script></head><body><span>x</span></body></html>"}
        ]}
    ]})");
    f.dialog->setSize (600, 400);
    f.dialog->showFirstPage();

    auto second = std::make_unique<Dialog> (f.description, *f.state);
    second->setSize (600, 400);
    second->showFirstPage();
    int drops = 0;

    f.state->setCustomCallback ("drop", [&] (const juce::var::NativeFunctionArgs&)
    {
        ++drops;
        second.reset();
        return juce::var();
    });

    EXPECT_TRUE ((bool) f.state->createJavascriptEngine().evaluate ("document.navigate(2, false)"));
    ASSERT_TRUE (pumpUntil ([&] { return f.dialog->getCurrentPage() != nullptr && f.dialog->getCurrentPage()->getInfoObject().getDynamicObject()
                                          == f.dialog->getPageInfos()[2]->data.getDynamicObject(); })) << "the first dialog shows the third page";
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (drops, 1);
    EXPECT_EQ (f.state->getNumDialogs(), 1);
}

// A refused checked move leaves the shown page's index: the next "Next"
// checks that page and moves one page on.
TEST (MultipageDocumentObjects, ARefusedNavigationKeepsTheShownPagesIndex)
{
    ScriptFixture f;
    EXPECT_TRUE ((bool) f.eval ("document.navigate(2)"));
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.state->getValue ("checked") == 1; })) << "the check ran";
    vantor::test::pumpFor (50);
    EXPECT_TRUE (f.shows (0)) << f.pageIndex();

    f.state->setValue ("allow", 1);
    f.dialog->navigate (true);
    EXPECT_TRUE (pumpUntil ([&] { return f.shows (1); })) << f.pageIndex();
    EXPECT_EQ ((int) f.state->getValue ("checked"), 2);
}

TEST (MultipageDocumentObjects, ElementsWrapTheDescriptions)
{
    ScriptFixture f;
    auto* btn = f.button();
    ASSERT_NE (btn, nullptr);

    EXPECT_TRUE ((bool) f.eval ("document.getElementById(\"btn\") === document.getElementById(\"btn\")"));
    EXPECT_TRUE (f.eval ("document.getElementById(\"nobody\")").isVoid());

    // Tag look-ups hand out the descriptions: a change alters the
    // description, not the button on display.
    ASSERT_TRUE (f.run ("var b = document.getElementByTagName(\"Button\"); b[0].Text = \"Changed\";").wasOk());
    EXPECT_EQ ((int) f.eval ("b.length"), 1);
    EXPECT_EQ (btn->getInfoObject()["Text"].toString(), "Changed");
    EXPECT_EQ (btn->getButton().getButtonText(), "Go");

    ASSERT_TRUE (f.run ("var e = document.getElementById(\"btn\"); e.setAttribute(\"disabled\", true);").wasOk());
    EXPECT_TRUE ((bool) f.eval ("e.getAttribute(\"disabled\")"));
    EXPECT_TRUE (btn->getInfoObject()["Enabled"].isBool());
    EXPECT_FALSE ((bool) btn->getInfoObject()["Enabled"]);

    // The style text becomes one property per declaration; a quoted ";"
    // does not split.
    auto styled = f.eval ("document.getElementById(\"styled\")");
    auto* element = dynamic_cast<Element*> (styled.getDynamicObject());
    ASSERT_NE (element, nullptr);
    auto* style = styled["style"].getDynamicObject();
    ASSERT_NE (style, nullptr);
    ASSERT_EQ (style->getProperties().size(), 2);
    EXPECT_EQ (style->getProperty ("a").toString(), "1");
    EXPECT_EQ (style->getProperty ("b").toString(), "\"x;y\"");

    // Written as JSON an element writes its description.
    EXPECT_TRUE (juce::JSON::toString (styled, true).contains ("\"Type\": \"SimpleText\"")) << juce::JSON::toString (styled, true);

    // "value" writes the store; "innerText" the description.
    EXPECT_TRUE (f.run ("var t = document.getElementById(\"styled\"); t.value = 5; t.innerText = \"new\";").wasOk());
    EXPECT_EQ ((int) f.state->getValue ("styled"), 5);
    EXPECT_EQ (element->info["Text"].toString(), "new");
}

TEST (MultipageDocumentObjects, ContainersTakeNewChildren)
{
    ScriptFixture f;
    auto* page = dynamic_cast<factory::Container*> (f.dialog->getCurrentPage());
    ASSERT_NE (page, nullptr);
    const int before = page->getChildItems().size();

    EXPECT_TRUE (f.run ("var p = document.getElementById(\"page1\"); var s = document.createElement(\"span\"); s.innerText = \"added\"; p.appendChild(s);").wasOk());
    EXPECT_EQ (page->getChildItems().size(), before + 1);

    // An element is never appended into itself.
    EXPECT_TRUE (f.run ("var p = document.getElementById(\"page1\"); p.appendChild(p);").wasOk());
    EXPECT_EQ (page->getChildItems().size(), before + 1);

    EXPECT_TRUE (f.run ("document.getElementById(\"page1\").innerHTML = \"<span>a</span><span>b</span>\";").wasOk());
    EXPECT_EQ (page->getChildItems().size(), 2);
    EXPECT_EQ (page->getInfoObject()["Children"][1]["Text"].toString(), "b");
}

TEST (MultipageDocumentObjects, StyleTextsSplitAtUnquotedSemicolons)
{
    using Pairs = std::vector<std::pair<juce::String, juce::String>>;

    struct Row { juce::String style; Pairs expected; };
    const Row rows[] = {
        { "", {} },
        { "a: 1", { { "a", "1" } } },
        { " a : 1 ;; b:2; ", { { "a", "1" }, { "b", "2" } } },
        { "a: \"x;y\"; c: 3", { { "a", "\"x;y\"" }, { "c", "3" } } },
        { "font: \"open", { { "font", "\"open" } } },
        { ": 1; novalue; d:", {} },
        { juce::String (juce::CharPointer_UTF8 ("t: \xc3\xa4\xe2\x82\xac; u: \xf0\x9f\x8e\xb5")),
          { { "t", juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xe2\x82\xac")) }, { "u", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5")) } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.style);
        EXPECT_EQ (Element::StyleObject::parseStyle (row.style), row.expected);
    }

    // One long declaration (a text from a file or a script): cut once, not
    // grown a character at a time (which measured the text at each one).
    const auto longValue = juce::String::repeatedString ("x", 4 << 20);
    const auto parsed = Element::StyleObject::parseStyle ("a: " + longValue + "; b: 1");
    ASSERT_EQ (parsed.size(), 2u);
    EXPECT_EQ (parsed[0].second.length(), longValue.length());
    EXPECT_EQ (parsed[1].second, "1");
}

// Each element appended below the last one is built inside the one before
// it: the component tree stays within the containers' nesting bound (a
// chain as deep as the dialog's element bound would end the stack).
TEST (MultipageDocumentObjects, AppendedChainsStayWithinTheNestingBound)
{
    ScriptFixture f;

    EXPECT_TRUE (f.run ("var cur = document.getElementById(\"page1\");"
                        "for (var i = 0; i < 200; i++) { var n = document.createElement(\"div\"); cur.appendChild(n); cur = n; }").wasOk());

    int deepest = 0;
    std::function<void (juce::Component&, int)> walk = [&] (juce::Component& c, int depth)
    {
        if (dynamic_cast<factory::Container*> (&c) != nullptr)
            deepest = juce::jmax (deepest, ++depth);

        for (auto* child : c.getChildren())
            walk (*child, depth);
    };

    walk (*f.dialog, 0);
    EXPECT_GT (deepest, 2);
    EXPECT_LE (deepest, factory::Container::maxDepth + 1);

    // The description stops at its own bound too (what writes it as JSON
    // walks it level by level).
    std::function<int (const juce::var&)> height = [&] (const juce::var& v)
    {
        int h = 0;

        if (auto* children = v["Children"].getArray())
            for (const auto& c : *children)
                h = juce::jmax (h, height (c));

        return h + 1;
    };

    EXPECT_LE (height (f.dialog->getPageListData()[0]), ApiObject::maxDescriptionDepth);
    EXPECT_GT (height (f.dialog->getPageListData()[0]), ApiObject::maxDescriptionDepth - 2);
}

// Listeners and the element's own code get its element object as "this":
// an attribute written there reaches the description.
TEST (MultipageDocumentObjects, ElementEventsSeeTheirElementObject)
{
    ScriptFixture f;
    auto* btn = f.button();
    ASSERT_NE (btn, nullptr);

    ASSERT_TRUE (f.run ("function onClick() { state.clicked = this.id; this.setAttribute(\"class\", \"pressed\"); }"
                        "document.getElementById(\"btn\").addEventListener(\"click\", onClick);").wasOk());
    btn->callOnValueChange ("click");
    EXPECT_EQ (f.state->getValue ("clicked").toString(), "btn");
    EXPECT_EQ (btn->getInfoObject()["Class"].toString(), "pressed");

    ASSERT_TRUE (f.run ("document.getElementById(\"btn\").removeEventListener(\"click\", onClick);").wasOk());
    EXPECT_EQ (btn->getNumEventListeners(), 0);
}

TEST (MultipageDocumentObjects, ListenerGroupsHoldNoDuplicates)
{
    ScriptFixture f;
    EXPECT_TRUE (f.run ("function g1() {} document.clearEventListeners(\"g\"); document.addEventListener(\"x\", g1); document.addEventListener(\"x\", g1);").wasOk());
    EXPECT_EQ (f.state->getEventListeners ("g").size(), 1);

    // Running the same script again starts the group afresh.
    EXPECT_TRUE (f.run ("document.clearEventListeners(\"g\"); document.addEventListener(\"x\", g1);").wasOk());
    EXPECT_EQ (f.state->getEventListeners ("g").size(), 1);
}

TEST (MultipageDocumentObjects, SetErrorOpensTheElementsPopupWithTheError)
{
    ScriptFixture f;
    auto* btn = f.button();
    ASSERT_NE (btn, nullptr);

    // Another element's popup is open, and then the button's own.
    for (auto* opener : { static_cast<Dialog::PageBase*> (f.dialog->findPageBaseForID ("styled")), static_cast<Dialog::PageBase*> (btn) })
    {
        opener->showHelp ("something else");
        ASSERT_TRUE (f.run ("Console.setError(\"btn\", \"bad\");").wasOk());
        ASSERT_NE (btn->getHelpPopup(), nullptr);
        EXPECT_EQ (btn->getHelpPopup()->getText(), "bad");
        EXPECT_EQ (f.dialog->getCurrentErrorElement(), btn);
    }

    // Again with the error shown: it stays open.
    ASSERT_TRUE (f.run ("Console.setError(\"btn\", \"bad\");").wasOk());
    ASSERT_NE (btn->getHelpPopup(), nullptr);
    EXPECT_EQ (btn->getHelpPopup()->getText(), "bad");
}

TEST (MultipageDocumentObjects, BoundCallbacksPreferTheHostsFunction)
{
    ScriptFixture f;
    int hostCalls = 0;

    ASSERT_TRUE (f.run ("var cb = document.bindCallback(\"unbound\", function(x) { return x + 1; });").wasOk());
    EXPECT_EQ ((int) f.eval ("cb(1)"), 2);

    f.state->setCustomCallback ("done", [&] (const juce::var::NativeFunctionArgs& a) { ++hostCalls; return juce::var ((int) a.arguments[0] * 10); });
    ASSERT_TRUE (f.run ("var d = document.bindCallback(\"done\", function(x) { return 0; });").wasOk());
    EXPECT_EQ ((int) f.eval ("d(3)"), 30);
    EXPECT_EQ (hostCalls, 1);
    f.state->setCustomCallback ("done", nullptr);

    // Called from program code without a this-object, the script function
    // still runs in a scope of its own.
    ASSERT_TRUE (f.run ("var g = document.bindCallback(\"unbound2\", function(x) { return state.allow + x; });").wasOk());
    auto g = f.eval ("g");
    ASSERT_TRUE (g.isMethod());
    juce::var args[] = { 5 };
    EXPECT_EQ ((int) g.getNativeFunction() (juce::var::NativeFunctionArgs (juce::var(), args, 1)), 5);
}

TEST (MultipageDocumentObjects, StyleDataRoundTrips)
{
    ScriptFixture f;
    EXPECT_TRUE (f.run ("var s = document.getStyleData(); s.FontSize = 21; document.setStyleData(s);").wasOk());
    EXPECT_FLOAT_EQ (f.dialog->getStyleData().fontSize, 21.0f);
    EXPECT_TRUE (f.eval ("document.getStyleData()").hasProperty ("tableLineColour"));
}

// A job that runs dialog script (with the message-manager lock, as a
// background task's script function does): what touches components is
// posted to the message thread and done there.
TEST (MultipageDocumentObjectsThreads, AJobsScriptReachesTheComponentsThroughTheMessageThread)
{
    ScriptFixture f;
    RunRecord record;
    juce::Result scriptResult = juce::Result::fail ("not run");
    juce::String scriptThread;

    juce::ReferenceCountedObjectPtr<RecordingJob> job (new RecordingJob (*f.state, record, "script"));
    job->onRun = [&] (RecordingJob&)
    {
        scriptResult = f.state->callWithMessageManagerLock ([&]
        {
            scriptThread = juce::MessageManager::existsAndIsCurrentThread() ? "message" : "job";
            return f.state->createJavascriptEngine().execute (
                "document.callAction(\"manual\"); document.callAction(\"onsubmit\"); Console.setError(\"btn\", \"late\");"
                "document.getElementById(\"styled\").addEventListener(\"click\", function() {});");
        });
    };

    f.state->addJob (job);
    ASSERT_TRUE (pumpUntil ([&] { return record.joined() == "script" && f.state->getCurrentJob() == nullptr; }))
        << "the job ran";
    EXPECT_EQ (scriptThread, "job");
    EXPECT_TRUE (scriptResult.wasOk()) << scriptResult.getErrorMessage();

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.state->getValue ("called") == 1; })) << "the manual action ran";

    auto* btn = f.button();
    ASSERT_NE (btn, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return btn->getHelpPopup() != nullptr; })) << "the error popup opened";
    EXPECT_EQ (btn->getHelpPopup()->getText(), "late");

    auto* styled = f.dialog->findPageBaseForID ("styled");
    ASSERT_TRUE (pumpUntil ([&] { return styled->getNumEventListeners() == 1; })) << "the listener reached the element";
}

} // namespace
} // namespace vantor::multipage::test
