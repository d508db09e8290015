// The interpreter's completion tokens: matching, the text inserted, the
// ranges selected after it, priorities and colours; the call template; and
// the walkers over debug entries (members, constants, "Colours", strings).

#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/tokens/TokenProvider.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Token = mcl::TokenCollection::Token;
using TokenProvider = VantorJavascriptEngine::TokenProvider;

// Builds a method node in the form the tokens read. Without a description it gets "Does <name>.",
// the text that the description checks below expect.
juce::ValueTree method (const juce::String& name, const juce::String& arguments, const juce::String& description = {})
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);
    m.setProperty ("description", description.isEmpty() ? "Does " + name + "." : description, nullptr);
    return m;
}

// The node type is the class name and the methods are its children. That is how a walker finds the
// methods belonging to an object's class.
juce::ValueTree apiClass (const juce::String& className, std::initializer_list<juce::ValueTree> methods)
{
    juce::ValueTree c (className);

    for (const auto& m : methods)
        c.appendChild (m, nullptr);

    return c;
}

// lookupName falls back to the plain name. A separate one is given where it holds the %PARENT%
// placeholder, which a token replaces by the name of its parent.
DebugInformationBase::Ptr namedEntry (const juce::String& name, const juce::String& lookup = {})
{
    auto* e = new SettableDebugInfo();
    e->nameText = name;
    e->lookupName = lookup.isEmpty() ? name : lookup;
    return DebugInformationBase::Ptr (e);
}

//==============================================================================
TEST (ScriptTokens, MatchInsertRangesPriorityAndColourOfEachKind)
{
    // Used for building paths only; the test creates neither the folder nor the file.
    const auto scripts = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Scripts");
    const auto obj = namedEntry ("obj");
    const auto t = namedEntry ("t");

    const Token::Ptr api = new TokenProvider::ApiToken ("Content", method ("addKnob", "(String name, int x, int y)"));
    // The class tree is a temporary that ends with this statement. The method node is reference
    // counted and lives on, but without a parent, so whatever depends on the class has to be read
    // while the token is constructed.
    const Token::Ptr timer = new TokenProvider::ObjectMethodToken (apiClass ("ScriptTimer", { method ("setTimerCallback", "(var timerCallback)") })
                                                                       .getChild (0),
                                                                   t);
    const Token::Ptr listener = new TokenProvider::ObjectMethodToken (apiClass ("ScriptBroadcaster", { method ("addListener", "(var callback)") })
                                                                          .getChild (0),
                                                                      obj);
    const Token::Ptr tempo = new TemplateToken (method ("setOnTempoChange", "(var sync, var f)"), "th");
    const Token::Ptr keyword = new TokenProvider::KeywordToken ("var");
    // %PARENT% is replaced by the name of the entry given last, so the token stands for "obj.x".
    // The colour passed here is the one expected in the table.
    const Token::Ptr member = new TokenProvider::DebugInformationToken (namedEntry ("x", "%PARENT%.x"), {}, juce::Colours::red, obj.get());
    const Token::Ptr include = new IncludeFileToken (scripts, scripts.getChildFile ("lib/Tools.js"));
    const Token::Ptr laf = new LookAndFeelToken ("laf", "drawToggleButton");
    const Token::Ptr constant = new ObjectConstantToken (*obj, "MAX", 7);

    using R = juce::Range<int>;

    const struct
    {
        const char* name;
        Token::Ptr token;
        // What has been typed so far. Besides the match, it decides the inserted text: "Cont" gets
        // the full "Content.addKnob(...)", while "Content.add" already has the object and gets
        // only "addKnob(...)".
        const char* input;
        // The token in front of the input. The keyword matches "va" only when this is empty,
        // whereas the include token still matches with "x" before it.
        const char* previous;
        bool matches;
        // Checked for cases that do not match as well, since the insertion follows from the input
        // and not from the match.
        const char* inserted;
        // Half-open ranges into the inserted text. "Content.addKnob(" has 16 characters and
        // "String name" has 11, giving 16 to 27; without the eight characters of "Content." the
        // range moves to 8 to 19. For a callback the range is the single space in the function
        // body, so typing replaces it.
        juce::Array<R> ranges;
        int priority;
        // Written as ARGB with alpha first, so 0x88EE55CC is half transparent.
        juce::uint32 colour;
    } cases[] = {
        { "api, no dot", api, "Cont", "", true, "Content.addKnob(String name, int x, int y)", { R (16, 27), R (29, 34), R (36, 41) }, 100, 0xFF66AACC },
        { "api, after the dot", api, "Content.add", "", true, "addKnob(String name, int x, int y)", { R (8, 19), R (21, 26), R (28, 33) }, 100, 0xFF66AACC },
        { "api, another object", api, "Engine.add", "", false, "addKnob(String name, int x, int y)", { R (8, 19), R (21, 26), R (28, 33) }, 100, 0xFF66AACC },
        { "callback argument", timer, "t.set", "", true, "setTimerCallback(function()\n{\n\t \n});", { R (31, 32) }, 100, 0xFFEE88CC },
        { "non-callback method", listener, "obj.add", "", true, "addListener(function()\n{\t \n})", { R (25, 26) }, 100, 0xFFEE88CC },
        { "transport callback", tempo, "th.setOn", "", true, "setOnTempoChange(var sync, function(newTempo)\n{\n\t \n});",
          Token::parseParameterRanges ("setOnTempoChange(var sync, function(newTempo)\n{\n\t \n});"), 110, 0xFFAAAA66 },
        { "keyword alone", keyword, "va", "", true, "var", {}, 50, 0x88EE55CC },
        { "keyword after a token", keyword, "va", "Engine", false, "var", {}, 50, 0x88EE55CC },
        { "member of a parent", member, "obj.", "", true, "x", {}, 110, 0xFFFF0000 },
        { "member, whole", member, "ob", "", true, "obj.x", {}, 110, 0xFFFF0000 },
        { "include", include, "incl", "", true, "include(\"lib/Tools.js\");", { R (8, 22) }, 100, 0xFFFF00FF },
        { "include after a token", include, "incl", "x", true, "include(\"lib/Tools.js\");", { R (8, 22) }, 100, 0xFFFF00FF },
        { "look and feel", laf, "laf.reg", "", true, "registerFunction(\"drawToggleButton\", function(g, obj)\n{\n\t \n});", { R (57, 58) }, 0, 0xFFFFF5EE },
        { "constant", constant, "obj.MA", "", true, "MAX", {}, 99, 0xFF88EECC },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.token->isMatch (c.input, c.previous, 3), c.matches);
        // Text and ranges are asked for with the same input. Ranges computed for another input
        // would be shifted by the length of the object prefix.
        EXPECT_EQ (c.token->getTextToInsert (c.input), c.inserted);
        EXPECT_EQ (c.token->getParameterRanges (c.input), c.ranges);
        EXPECT_EQ (c.token->priority, c.priority);
        EXPECT_EQ (c.token->colour.getARGB(), c.colour);
    }

    // The class is the part before the dot, here the name of the parent entry.
    EXPECT_EQ (dynamic_cast<TokenWithDot*> (member.get())->classId, "obj");
    EXPECT_EQ (member->text, "obj.x");
    EXPECT_EQ (include->description, "`" + scripts.getChildFile ("lib/Tools.js").getFullPathName() + "`");
    // The token's text keeps the "laf." prefix, which the insertion leaves out once the input
    // contains the dot.
    EXPECT_EQ (laf->text, "laf.registerFunction(\"drawToggleButton\", function(g, obj)\n{\n\t \n});");
    EXPECT_EQ (laf->description, "Override the paint routine for `drawToggleButton`.  \n> Press F1 for additional information.");
    EXPECT_EQ (constant->description, "Constant value: `7`");
    // The link is built from the class and the method name, both in lower case.
    EXPECT_EQ (api->description, "Does addKnob.  \n[Doc Reference](https://docs.velmora.com/"
                                 "scripting/scripting-api/content#addknob/)");
    EXPECT_NE (api->getDocumentationLink().getType(), MarkdownLink::Invalid);
}

// A callback method gets a function with its parameters written out and a closing semicolon; other
// methods keep their declared arguments and get no semicolon. In setOnBeatChange only the last
// argument turns into a function. filter and findIndex declare the same argument, but only filter
// is expanded, so the method name counts as well.
TEST (ScriptTokens, TheCallTemplateWritesOutTheCallbacksOfEachKind)
{
    const struct
    {
        const char* name;
        const char* arguments;
        const char* expected;
    } cases[] = {
        { "setPaintRoutine", "(var paintFunction)", "p.setPaintRoutine(function(g)\n{\n\t \n});" },
        { "setMouseCallback", "(var mouseCallbackFunction)", "p.setMouseCallback(function(event)\n{\n\t \n});" },
        { "setErrorFunction", "(var errorCallback)", "p.setErrorFunction(function(state, message)\n{\n\t \n});" },
        { "setOnBeatChange", "(var sync, var f)", "p.setOnBeatChange(var sync, function(beatIndex, isNewBar)\n{\n\t \n});" },
        { "filter", "(var testFunction)", "p.filter(function(currentValue, index, arr)\n{\n\t \n});" },
        // A callback method whose argument the table does not name keeps it.
        { "setLoadCallback", "(var unknownCallback)", "p.setLoadCallback(var unknownCallback);" },
        // Names that merely resemble the callback kinds.
        { "findIndex", "(var testFunction)", "p.findIndex(var testFunction)" },
        { "setValue", "(double value)", "p.setValue(double value)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The object name is put in front together with a dot, so "p" gives "p.filter(...)".
        EXPECT_EQ (ScriptTokenTexts::createCallTemplate ("p", method (c.name, c.arguments)), c.expected);
    }

    const TemplateToken graphics (method ("fillAll", "(var colour)"), "g");
    const TemplateToken other (method ("setValue", "(double value)"), "knob");
    // The name "g" ranks lower than other object names, 100 against 110.
    EXPECT_EQ (graphics.priority, 100);
    EXPECT_EQ (other.priority, 110);
    EXPECT_EQ (other.description, "Does setValue.");
}

//==============================================================================
// An API object with a plain constant and one that holds an object with a
// text property.
class TestApiObject : public ApiClass
{
public:
    // The 2 matches the two constants added below. Their order fixes the indexes: MAX is 0 and
    // config is 1, and a later test fetches config by that index.
    TestApiObject() : ApiClass (2)
    {
        auto* config = new juce::DynamicObject();
        config->setProperty ("label", "text");
        addConstant ("MAX", 7);
        // The var takes a reference to the object, so config lives as long as the constant does.
        addConstant ("config", juce::var (config));
    }

    // Has to equal the class name in the fixture's tree, because the methods are looked up by it.
    juce::Identifier getObjectName() const override { return "TestApi"; }
};

// Everything a walk needs: a provider on a script module, a small API tree and the list that
// receives the tokens. The list is only appended to, so a test that walks twice has to clear it in
// between.
struct WalkFixture
{
    WalkFixture()
    {
        apiTree.appendChild (apiClass ("TestApi", { method ("doIt", "()") }), nullptr);
        // The class whose methods are offered on text values.
        apiTree.appendChild (apiClass ("String", { method ("length", "()") }), nullptr);
    }

    // The texts in the order the walk added them, so comparing with a list checks the order too.
    juce::StringArray texts() const
    {
        juce::StringArray s;

        for (auto* t : tokens)
            s.add (t->text);

        return s;
    }

    // The order of these members matters: the module takes the controller's address and the
    // provider takes the module's. They are constructed from top to bottom and destroyed the other
    // way round.
    ScriptTestController mc;
    TestScriptModule module { &mc, "Script1" };
    TokenProvider provider { &module };
    juce::ValueTree apiTree { "Api" };
    mcl::TokenCollection::List tokens;
};

TEST (ScriptTokenWalkers, AnApiObjectGivesItsMethodsAndConstantsAndStringsOfAConstantObjectGetNoMethods)
{
    WalkFixture f;
    TestApiObject api;
    DebugInformationBase::Ptr entry (new ObjectDebugInformation (&api, DebugInformation::ApiClass));

    // True means that the entry was handled, either through a class in the tree or through its
    // value.
    EXPECT_TRUE (f.provider.addObjectTokens (f.tokens, entry, f.apiTree, true));

    // The method, the plain constant, the object constant and its text
    // property (without "length()": it was reached through a constant).
    EXPECT_EQ (f.texts(), juce::StringArray ({ "TestApi.doIt()", "TestApi.MAX", "TestApi.config", "config.label" }));
    // The same priority as a constant token made by hand in the first test.
    EXPECT_EQ (f.tokens[1]->priority, 99);
    // The constant belongs to the API object, while its property is listed under the constant
    // itself, as "config.label".
    EXPECT_EQ (dynamic_cast<TokenWithDot*> (f.tokens[2].get())->classId, "TestApi");

    // A text at the top level gets the string methods.
    f.tokens.clear();
    // The value comes from a function and the entry is named "s", which becomes the prefix of the
    // token.
    DebugInformationBase::Ptr text (new LambdaValueInformation ([] { return juce::var ("abc"); }, "s", {}, DebugInformation::Variables, {}));
    EXPECT_TRUE (f.provider.addObjectTokens (f.tokens, text, f.apiTree, true));
    EXPECT_EQ (f.texts(), juce::StringArray ({ "s.length()" }));

    f.tokens.clear();
    // The same entry with only the last flag changed: string methods are now off, so nothing is
    // added and the entry counts as not handled.
    EXPECT_FALSE (f.provider.addObjectTokens (f.tokens, text, f.apiTree, false));
    EXPECT_TRUE (f.tokens.isEmpty());

    // A class the tree does not know handles nothing.
    EXPECT_FALSE (f.provider.addObjectTokens (f.tokens, namedEntry ("n"), f.apiTree, true));
}

TEST (ScriptTokenWalkers, AConstantObjectThatHoldsItsOwnerEndsAtTheDepthBound)
{
    // A script may store the object in its constant's object (a panel's
    // "data"): every level of the walk starts again through the constant.
    WalkFixture f;
    // The var owns the object by reference count, and storing that same var in config below closes
    // a circle: the object holds config, and config holds the object.
    juce::var api (new TestApiObject());
    auto* owner = dynamic_cast<TestApiObject*> (api.getObject());
    auto* config = owner->getConstantValue (1).getDynamicObject();
    ASSERT_NE (config, nullptr);
    config->setProperty ("self", api);

    DebugInformationBase::Ptr entry (new ObjectDebugInformation (owner, DebugInformation::ApiClass));
    EXPECT_TRUE (f.provider.addObjectTokens (f.tokens, entry, f.apiTree, true));

    // A few tokens per level, a bounded number of levels.
    EXPECT_LT (f.tokens.size(), 10 * (TokenProvider::maxChildDepth + 1));
    // Shows that the walk did enter the constant's object, as the size limit above would also hold
    // for an empty list.
    EXPECT_TRUE (f.texts().contains ("config.self"));

    f.tokens.clear();
    // Breaks the circle. Otherwise the two objects would keep each other alive after the test.
    config->removeProperty ("self");
}

TEST (ScriptTokenWalkers, ChildrenOfColoursTakeTheirOwnColourAndRankBelowTheOtherEntries)
{
    WalkFixture f;

    // "Colours" with two constants; another object with one child.
    struct Parent : public SettableDebugInfo
    {
        int getNumChildren() const override { return children.size(); }
        DebugInformationBase::Ptr getChild (int index) override { return children[index]; }
        juce::ReferenceCountedArray<DebugInformationBase> children;
    };

    // Returns a raw pointer that nobody owns yet; the children array takes the reference when the
    // entry is added.
    const auto child = [] (const juce::String& name, const juce::String& value, int type)
    {
        auto* e = new SettableDebugInfo();
        e->lookupName = "%PARENT%." + name;
        e->nameText = name;
        e->valueText = value;
        e->entryType = type;
        return e;
    };

    juce::ReferenceCountedObjectPtr<Parent> colours (new Parent());
    colours->nameText = "Colours";
    // 4294901760 is 0xFFFF0000 in decimal, an opaque red. The next child gives its colour in
    // hexadecimal with half alpha, so both notations are covered.
    colours->children.add (child ("red", "4294901760", DebugInformation::Constant));
    colours->children.add (child ("teal", "0x8000FFFF", DebugInformation::Constant));

    juce::ReferenceCountedObjectPtr<Parent> other (new Parent());
    other->nameText = "obj";
    // The same value as "red", so any difference in colour or priority must come from the parent's
    // name.
    other->children.add (child ("x", "4294901760", DebugInformation::Constant));

    // White is neither a child's own colour nor expected in any check, so it would stand out if a
    // child simply took the colour passed in.
    f.provider.addChildTokens (f.tokens, colours.get(), juce::Colours::white, f.apiTree, true);
    f.provider.addChildTokens (f.tokens, other.get(), juce::Colours::white, f.apiTree, true);

    ASSERT_EQ (f.texts(), juce::StringArray ({ "Colours.red", "Colours.teal", "obj.x" }));
    EXPECT_EQ (f.tokens[0]->colour.getARGB(), 0xFFFF0000u);
    EXPECT_EQ (f.tokens[1]->colour.getARGB(), 0x8000FFFFu);
    // 60 against 110 puts the entries of "Colours" below ordinary members in the list.
    EXPECT_EQ (f.tokens[0]->priority, 60);
    EXPECT_EQ (f.tokens[2]->priority, 110);

    juce::Colour constantColour;
    char letter = 0;
    getEntryTypeColourAndLetter (DebugInformation::Constant, constantColour, letter);
    // Outside "Colours" the number is just a value, so the token gets the general colour for
    // constants and not red.
    EXPECT_EQ (f.tokens[2]->colour, constantColour);

    // An entry that offers no completion gives no child tokens.
    f.tokens.clear();
    // Set on the parent, it suppresses the children too, although they are unchanged.
    other->completable = false;
    f.provider.addChildTokens (f.tokens, other.get(), juce::Colours::white, f.apiTree, true);
    EXPECT_TRUE (f.tokens.isEmpty());
}

TEST (ScriptTokenWalkers, AValueThatHoldsItselfIsWalkedToABoundedDepth)
{
    WalkFixture f;
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    // The object now holds a reference to itself, so a walk through its properties would never end
    // without a bound.
    o->setProperty ("self", juce::var (o.get()));

    DebugInformationBase::Ptr entry (new LambdaValueInformation ([o] { return juce::var (o.get()); }, "o", {}, DebugInformation::Variables, {}));
    f.provider.addChildTokens (f.tokens, entry, juce::Colours::white, f.apiTree, true);

    // An exact count is possible because the object has a single property: each level adds one
    // token until the bound is reached.
    EXPECT_EQ (f.tokens.size(), TokenProvider::maxChildDepth);

    // Removes the property that refers to the object itself. Its reference count could not fall to
    // zero otherwise.
    o->clear();
}

} // namespace
} // namespace vantor::test
