// The content as scripts reach it ("Content"): its 47 methods in order, the
// this check, the add methods and their positions, the lookups, the size and
// the front interface, visual guides and screenshots, the suspend callback
// and "clear".

#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

// A module compiled with the onInit text.
struct ScriptFixture
{
    // Compiles in the constructor, so a test that needs something in place before the compile
    // cannot use this fixture. A failed compile is an EXPECT and the test goes on: the ASSERT
    // macros return from the function, which a constructor does not allow.
    explicit ScriptFixture (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Read under the script lock by the module; a name the script did not set can be told from a
    // set one by its undefined or void value.
    juce::var global (const char* name) { return module.global (name); }

    // Hands the pointer through unchecked, unlike ContentTestModule::component, which fails the
    // test for an unknown name. Callers check it before they rely on it.
    ScriptComponent* component (const char* name) { return content.getComponentWithName (name); }

    // The order of these three members matters: the module is built with a pointer to the
    // controller, and the reference is bound to the module's content before the constructor body
    // compiles. Destruction runs the other way round, so the module goes before its controller.
    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptingApi::Content& content { module.content() };
};

// The sizes a content's size broadcaster sent, and on which thread.
struct SizeRecorder
{
    // Attaching adds no entry by itself: the full-screen test expects an empty list although its
    // recorder is attached before the compile. A recorder has to exist before the call whose size
    // it should hear.
    explicit SizeRecorder (ScriptingApi::Content& c)
    {
        // The lambda captures nothing and gets the recorder as its first argument, so it holds no
        // pointer of its own to a recorder that may be gone.
        c.getInterfaceSizeBroadcaster().addListener (*this, [] (SizeRecorder& r, int w, int h)
        {
            r.sizes.push_back ({ w, h });
            // Overwritten by every size that arrives, so it tells the thread of the last one.
            r.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }, false);
    }

    std::vector<std::pair<int, int>> sizes;
    bool onMessageThread = false;

    // Gives the struct the master reference that a juce::WeakReference to it needs.
    JUCE_DECLARE_WEAK_REFERENCEABLE (SizeRecorder)
};

// What a screenshot listener was told, in order.
struct RecordingScreenshotListener : public ScreenshotListener
{
    // The target and the area are those of the latest call; the order of all calls is kept in the
    // list.
    void makeScreenshot (const juce::File& target, juce::Rectangle<float> area) override
    {
        calls.add ("make");
        file = target;
        shotArea = area;
    }

    void prepareScreenshot() override { calls.add ("prepare"); }

    // The false returned here does not stop the shot: the screenshot test still gets "make" after
    // "finish".
    bool finishScreenshotPreparation() override
    {
        calls.add ("finish");
        return false;
    }

    void visualGuidesChanged() override { calls.add ("guides"); }

    juce::StringArray calls;
    juce::File file;
    juce::Rectangle<float> shotArea;
};

// Tells "no object" from "no value". A var made from a null object pointer still has the object
// type, so both conditions hold; an undefined or void var fails at isObject. The add methods give
// the first kind, getComponent the second.
bool holdsNoObject (const juce::var& v)
{
    return v.isObject() && v.getObject() == nullptr;
}

// Compared index by index with the content's properties, so a method that is added, removed or
// moved has to change here at the same place, together with the count of 47 in the first test.
const char* const methodNames[] = {
    "addButton", "addKnob", "addLabel", "addComboBox", "addTable", "addImage", "addViewport", "addPanel",
    "addAudioWaveform", "addSliderPack", "addFloatingTile", "addMultipageDialog", "addWebView", "setContentTooltip",
    "setToolbarProperties", "setHeight", "setWidth", "createScreenshot", "addVisualGuide", "makeFrontInterface",
    "makeFullScreenInterface", "showModalTextInput", "setName", "getComponent", "getAllComponents",
    "setPropertiesFromJSON", "setValuePopupData", "storeAllControlsAsPreset", "restoreAllControlsFromPreset",
    "setUseHighResolutionForPanels", "setColour", "clear", "isCtrlDown", "createPath", "createShader",
    "setSuspendTimerCallback", "setKeyPressCallback", "createMarkdownRenderer", "createSVG", "getScreenBounds",
    "getCurrentTooltip", "createLocalLookAndFeel", "isMouseDown", "getComponentUnderMouse", "callAfterDelay",
    "getComponentUnderDrag", "refreshDragImage"
};

} // namespace

//==============================================================================
TEST (ContentScriptMethods, TheScriptsContentOffersItsFortySevenMethodsInOrder)
{
    ScriptFixture f ("var kind = typeof Content.addKnob;");

    const auto& properties = f.content.getProperties();
    // An ASSERT, because the loop below runs to the size of the properties and indexes methodNames
    // with it: a 48th property would read past the end of the array.
    ASSERT_EQ (properties.size(), 47);

    for (int i = 0; i < properties.size(); ++i)
    {
        EXPECT_EQ (properties.getName (i).toString(), juce::String (methodNames[i])) << i;
        EXPECT_TRUE (properties.getValueAt (i).isMethod()) << methodNames[i];
    }

    EXPECT_EQ (f.global ("kind").toString(), "function");

    // The same object in every compilation.
    const juce::var before = f.global ("Content");
    // f.content was bound before the fixture's compile, so equal pointers also show that this
    // first compile put no new content in its place.
    EXPECT_EQ (before.getObject(), &f.content);
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_EQ (f.global ("Content").getObject(), &f.content);
}

TEST (ContentScriptMethods, AMethodWhoseThisIsNoContentDoesNothing)
{
    // The two functions are copied to a plain object, so in other.setName(...) the this is
    // "other". Both calls return undefined without a script error, and the name stays "mine", set
    // by the one call made through Content.
    ScriptFixture f ("const var b = Content.addButton(\"b\");\n"
                     "Content.setName(\"mine\");\n"
                     "var other = {};\n"
                     "other.setName = Content.setName;\n"
                     "other.getComponent = Content.getComponent;\n"
                     "var named = other.setName(\"theirs\");\n"
                     "var found = other.getComponent(\"b\");");

    EXPECT_EQ (f.content.getContentName(), "mine");
    EXPECT_TRUE (f.global ("named").isUndefined());
    EXPECT_TRUE (f.global ("found").isUndefined());

    // Called from outside with a foreign this: no component is made.
    f.content.openInitWindow();
    // The init window was opened just before, because after onInit no component is added anyway.
    // With it open, the missing "k" is owed to the foreign this alone.
    juce::DynamicObject::Ptr foreign (new juce::DynamicObject());
    // A named variable, since NativeFunctionArgs keeps a pointer to its arguments and does not
    // copy them. The this argument may be a temporary: it lives until the end of the full
    // expression with the call.
    const juce::var name ("k");
    const auto addKnob = f.content.getProperty ("addKnob").getNativeFunction();
    EXPECT_TRUE (addKnob (juce::var::NativeFunctionArgs (juce::var (foreign.get()), &name, 1)).isUndefined());
    // The one component is the button "b" from onInit.
    EXPECT_EQ (f.content.getNumComponents(), 1);
}

TEST (ContentScriptMethods, AddMethodsMakeTheirTypesAtTheirPositions)
{
    struct Case
    {
        const char* call;
        const char* name;
        const char* type;
        // Whole pixels. A fraction is cut toward zero, so the web view's -3.7 becomes -3, and a
        // number beyond the int range is held at its end, so 1.0e300 becomes the largest int.
        int x, y;
    };

    // With the name alone the ten first add methods place at 0, 0; a missing
    // position argument is 0; the last three always read the position.
    const Case cases[] = {
        { "Content.addButton(\"b\")", "b", "ScriptButton", 0, 0 },
        { "Content.addKnob(\"k\", 5, 6)", "k", "ScriptSlider", 5, 6 },
        { "Content.addLabel(\"l\", 7)", "l", "ScriptLabel", 7, 0 },
        { "Content.addComboBox(\"c\", 1, 2)", "c", "ScriptComboBox", 1, 2 },
        { "Content.addTable(\"t\", 3, 4)", "t", "ScriptTable", 3, 4 },
        { "Content.addImage(\"i\", 5, 6)", "i", "ScriptImage", 5, 6 },
        { "Content.addViewport(\"v\", 7, 8)", "v", "ScriptedViewport", 7, 8 },
        { "Content.addPanel(\"p\", 9, 10)", "p", "ScriptPanel", 9, 10 },
        { "Content.addAudioWaveform(\"a\", 11, 12)", "a", "ScriptAudioWaveform", 11, 12 },
        { "Content.addSliderPack(\"s\", 13, 14)", "s", "ScriptSliderPack", 13, 14 },
        { "Content.addFloatingTile(\"f\")", "f", "ScriptFloatingTile", 0, 0 },
        { "Content.addMultipageDialog(\"m\", 15, 16)", "m", "ScriptMultipageDialog", 15, 16 },
        { "Content.addWebView(\"w\", 1.0e300, -3.7)", "w", "ScriptWebView", std::numeric_limits<int>::max(), -3 },
    };

    juce::String onInit;

    // All calls go into one onInit, so that a single compile makes every component and the cases
    // share one content.
    for (const auto& c : cases)
        onInit << c.call << ";\n";

    // "moved" starts as a button at 9, 9 and is then asked for as a knob at 1, 2. The ternary
    // tests in the script itself that the returned null object counts as false, which a script
    // relies on when it writes if (component).
    onInit << "const var moved = Content.addButton(\"moved\", 9, 9);\n"
              "var wrongType = Content.addKnob(\"moved\", 1, 2);\n"
              "var wrongTypeIsFalse = wrongType ? 0 : 1;";

    ScriptFixture f (onInit);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        auto* component = f.component (c.name);
        // Stops before the null pointer would be used in the two checks below.
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->getObjectName().toString(), c.type);
        EXPECT_EQ (component->getPosition().getPosition(), juce::Point<int> (c.x, c.y));
    }

    // A name of another type: no object, and the component moved.
    EXPECT_TRUE (holdsNoObject (f.global ("wrongType")));
    EXPECT_EQ ((int) f.global ("wrongTypeIsFalse"), 1);
    // The position was taken from the refused call: 9, 9 became 1, 2 although no knob came back.
    EXPECT_EQ (f.component ("moved")->getPosition().getPosition(), juce::Point<int> (1, 2));

    // After onInit nothing is made.
    const auto count = f.content.getNumComponents();
    // The late call is no script error: the run succeeds, the result is a null object and the
    // number of components stays as it was.
    ASSERT_TRUE (f.module.run ("var late = Content.addButton(\"late\");").wasOk());
    EXPECT_TRUE (holdsNoObject (f.global ("late")));
    EXPECT_EQ (f.content.getNumComponents(), count);
}

TEST (ContentScriptMethods, GetComponentTakesExactlyOneKnownName)
{
    // Declared before the fixture, because the call with the unknown name runs during the
    // fixture's compile.
    ScopedMisuseTexts texts;
    ScriptFixture f ("const var b = Content.addButton(\"b\");\n"
                     "var same = Content.getComponent(\"b\") == b;\n"
                     "var withTwo = Content.getComponent(\"b\", 1);\n"
                     "var unknown = Content.getComponent(\"x\");");

    EXPECT_TRUE ((bool) f.global ("same"));
    // The first argument names a component that exists, so the undefined result comes from the
    // number of arguments.
    EXPECT_TRUE (f.global ("withTwo").isUndefined());
    EXPECT_TRUE (f.global ("unknown").isUndefined());
    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("Component with name x wasn't found."));
}

TEST (ContentScriptMethods, GetAllComponentsMatchesWholeNamesAndKeepsComponentsOfTheDesign)
{
    // A restored design whose "fromDesign" the script never adds.
    juce::ValueTree design ("ContentProperties");

    // The knob "k1" is both in the design and in the script, "fromDesign" is in the design alone,
    // and "k2" is in the script alone, which covers the three ways a component can come about.
    for (const auto& [type, id] : { std::pair ("ScriptPanel", "fromDesign"), std::pair ("ScriptSlider", "k1") })
    {
        juce::ValueTree node ("Component");
        node.setProperty ("type", type, nullptr);
        node.setProperty ("id", id, nullptr);
        node.setProperty ("x", 0, nullptr);
        node.setProperty ("y", 0, nullptr);
        design.appendChild (node, nullptr);
    }

    // ScriptFixture compiles in its constructor, which is too early here: the design has to be set
    // on the module before onInit runs.
    ScriptTestController mc;
    ContentTestModule module { &mc };
    module.setContentPropertyTree (design, true);
    // The last two calls differ in kind: "[" is a pattern that cannot be parsed, while the final
    // call passes no pattern at all. Their results are told apart below.
    module.doc ("onInit").setTextNow ("const var k1 = Content.addKnob(\"k1\", 0, 0);\n"
                                      "const var k2 = Content.addKnob(\"k2\", 0, 0);\n"
                                      "var all = Content.getAllComponents(\".*\");\n"
                                      "var knobs = Content.getAllComponents(\"k.*\");\n"
                                      "var whole = Content.getAllComponents(\"k\");\n"
                                      "var bad = Content.getAllComponents(\"[\");\n"
                                      "var none = Content.getAllComponents();");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    // Dereferences the array without a check, so it is meant for globals known to hold one; "bad"
    // and "none" are tested without it. An element that is no component is left out of the names.
    auto names = [&] (const char* global)
    {
        juce::StringArray n;

        for (const auto& v : *module.global (global).getArray())
            if (auto* c = dynamic_cast<ScriptComponent*> (v.getObject()))
                n.add (c->getName().toString());

        return n;
    };

    // The order is that of the content: the two components of the design first, then "k2", which
    // the script added after them.
    EXPECT_EQ (names ("all"), juce::StringArray ("fromDesign", "k1", "k2"));
    EXPECT_EQ (names ("knobs"), juce::StringArray ("k1", "k2"));
    // "k" occurs in both knob names but is the whole of neither, so a search for a part of the
    // name would fail here.
    EXPECT_TRUE (names ("whole").isEmpty());
    // A pattern that cannot be parsed gives an empty array, so a script can still loop over the
    // result; a missing argument gives undefined.
    ASSERT_TRUE (module.global ("bad").isArray());
    EXPECT_EQ (module.global ("bad").size(), 0);
    EXPECT_TRUE (module.global ("none").isUndefined());
}

// Hostile patterns and names: every call ends within the run's time limit,
// with the components whose whole name matches or with the located time-out
// error (30,000 nested groups and a 131,072-character name overflowed the
// stack of the library's search, "(a|a)*c" against a 35-character name
// backtracked without end).
TEST (ContentScriptMethods, AllComponentsOfHostilePatternsEndWithinTheTimeLimit)
{
    // The texts are built by doubling: 30,000 appends of one character copy
    // the whole text each time, which took the AddressSanitizer build past
    // the compilation's limit of 5 s.
    CompiledContentFixture f ("var longName = \"a\";\n"
                              "for (var i = 0; i < 17; i++) longName += longName;\n"
                              "const var shortOne = Content.addKnob(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\", 0, 0);\n"
                              "const var longOne = Content.addKnob(longName, 0, 0);\n"
                              "var open = \"(\";\n"
                              "var close = \")\";\n"
                              "for (var i = 0; i < 15; i++) { open += open; close += close; }\n"
                              "var nested = open.substring(0, 30000) + \"a\" + close.substring(0, 30000);\n");
    // The 15 doublings give 32,768 brackets of each kind, enough for the cut to 30,000, so the
    // length is 30,000 + 1 + 30,000. Were a text shorter than planned, the cases below could pass
    // without putting any load on the search.
    ASSERT_EQ ((int) f.eval ("nested.length"), 60001);
    // One character doubled 17 times: 2^17 = 131,072.
    ASSERT_EQ ((int) f.eval ("longName.length"), 131072);

    // The passes over the long name take about 0.8 s each in the
    // AddressSanitizer build (its code is many times slower), past the
    // limit that holds them in the other builds.
#if defined (__SANITIZE_ADDRESS__)
    constexpr double limitSeconds = 5.0;
#else
    constexpr double limitSeconds = 0.5;
#endif
    // Set after the fixture's compile, so that building the long texts runs under the compile's
    // own limit and this one applies to the searches.
    f.module.getEngine()->maximumExecutionTime = limitSeconds;

    // The number of components found, or -1 for the time-out error.
    struct Case { const char* pattern; int found; };

    // A pattern is script source: nested names the global built above, the others are string
    // literals. Both component names consist of "a" alone, 35 and 131,072 of them, so "(a|a)*"
    // finds 2, "a{35}" finds 1 and whatever must end in "b" or "c" finds 0. The nested groups
    // match a single "a", which is neither name. The four backslashes shrink to two in the script
    // and to one in the pattern.
    const Case cases[] = {
        { "nested", 0 },
        { "\"(a|a)*c\"", 0 },
        { "\"(a|a)*\"", 2 },
        { "\"(a|b)*a\"", 2 },
        { "\"a{35}\"", 1 },
        { "\"(a*)*b\"", 0 },
        // A back-reference needs the recursive search, which backtracks
        // over the short name until the time limit.
        { "\"(a|a)*\\\\1c\"", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto r = f.module.run (juce::String ("var found = Content.getAllComponents(") + c.pattern + ");");
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

        // The extra 5 seconds leave room for a slow machine; the check is that the call ends, not
        // that it ends exactly at the limit.
        EXPECT_LT (seconds, limitSeconds + 5.0);

        if (c.found < 0)
        {
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains ("Execution timed out")) << r.getErrorMessage();
            EXPECT_TRUE (r.getErrorMessage().contains ("Line 1")) << r.getErrorMessage();
        }
        else
        {
            // An ASSERT, because all cases write the same global: after a failed run, "found"
            // could still hold the array of an earlier case and be counted for this one.
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            ASSERT_TRUE (f.eval ("found").isArray());
            EXPECT_EQ (f.eval ("found").size(), c.found);
        }
    }

#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
    // A look-ahead needs the backtracking path, whose states of the longest
    // pattern take more stack than is left inside a function of the script:
    // the call says so with its error (it gave no components, as if none
    // matched). The sanitizer builds allow a script more stack.
    const auto r = f.module.run ("function within(p) { return Content.getAllComponents(p); }\n"
                                 "var found = within(\"(?=a)\" + longName.substring(0, 2043));");
    // The pattern is 5 + 2043 = 2048 characters long. The text of the error is checked as well,
    // since a time-out would also make the run fail.
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("getAllComponents: the pattern is too long to search for here")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().contains ("Line 1")) << r.getErrorMessage();
#endif
}

TEST (ContentScriptMethods, SetPropertiesFromJsonAndTheStoredSettings)
{
    // The calls to setToolbarProperties and showModalTextInput have no check of their own below;
    // for them the test asks that the compile goes through.
    ScriptFixture f ("const var b = Content.addButton(\"b\");\n"
                     "Content.setPropertiesFromJSON(\"b\", { \"x\": 40, \"tooltip\": \"hi\" });\n"
                     "Content.setContentTooltip(\"tip\");\n"
                     "Content.setColour(255, 300, -4);\n"
                     "Content.setValuePopupData({ \"fontSize\": 12 });\n"
                     "Content.setUseHighResolutionForPanels(true);\n"
                     "Content.setToolbarProperties({ \"anything\": 1 });\n"
                     "Content.showModalTextInput({}, function(ok, text) {});\n"
                     "var path = Content.createPath();\n"
                     "var svg = Content.createSVG(\"\");\n"
                     "var shader = Content.createShader(\"\");\n"
                     "var markdown = Content.createMarkdownRenderer();\n"
                     "var laf = Content.createLocalLookAndFeel();");

    EXPECT_EQ ((int) f.component ("b")->getPropertyByName ("x"), 40);
    EXPECT_EQ (f.component ("b")->getPropertyByName ("tooltip").toString(), "hi");
    EXPECT_EQ (f.content.getContentTooltip(), "tip");
    // The three numbers are red, green and blue, each held within 0 to 255: 300 becomes 255 and -4
    // becomes 0. With full alpha this gives FF FF FF 00.
    EXPECT_EQ (f.content.getContentColour(), 0xFFFFFF00u);
    EXPECT_EQ ((int) f.content.getValuePopupData()["fontSize"], 12);
    EXPECT_TRUE (f.content.isUsingHighResolutionForPanels());

    // Paths, vector images, shaders, markdown renderers and local
    // look-and-feels are made (the image of an empty text stays empty).
    for (const auto* name : { "path", "svg", "shader", "markdown", "laf" })
        EXPECT_FALSE (holdsNoObject (f.global (name))) << name;
}

//==============================================================================
TEST (ContentScriptMethods, TheSizeIsSentWhenItChangesWithBothSidesSet)
{
    ScriptFixture f ("");
    SizeRecorder r (f.content);

    // A content starts at 600 x 50, the size the visual guides test relies on too, so this width
    // is no change and nothing is sent.
    f.content.setWidth (600);
    EXPECT_TRUE (r.sizes.empty());

    // Sent as 600 x 0: the height changed and the other side, the width, is not 0.
    f.content.setHeight (0);
    // Stored but not sent, because the height is 0 at this moment. The new width goes out with the
    // next height, as 800 x 300.
    f.content.setWidth (800);
    EXPECT_EQ (f.content.getContentWidth(), 800);
    ASSERT_EQ (r.sizes.size(), 1u);
    EXPECT_EQ (r.sizes[0], std::pair (600, 0));

    // Two changes give two sizes, 800 x 300 and then 640 x 300: the setters do not wait for one
    // another to send a common size.
    ASSERT_TRUE (f.module.run ("Content.setHeight(300);\nContent.setWidth(640);").wasOk());
    ASSERT_EQ (r.sizes.size(), 3u);
    EXPECT_EQ (r.sizes[1], std::pair (800, 300));
    EXPECT_EQ (r.sizes[2], std::pair (640, 300));
    // run executes the script on the calling thread, here the test's, so the sizes arrive on the
    // message thread.
    EXPECT_TRUE (r.onMessageThread);

    // Not a script MIDI processor: the size goes out, nobody is marked.
    ASSERT_TRUE (f.module.run ("Content.makeFrontInterface(900, 600);").wasOk());
    EXPECT_EQ (r.sizes.back(), std::pair (900, 600));
    // ContentTestModule is a ScriptBaseMidiProcessor but no JavascriptMidiProcessor, so the
    // dispatcher that a front interface starts stays stopped.
    EXPECT_FALSE (f.content.getUpdateDispatcher()->isTimerRunning());
}

TEST (ContentScriptMethods, MakeFrontInterfaceSendsTheSizeAndMarksTheScriptProcessor)
{
    ScriptProcessorFixture f;
    auto& content = *f.script->getScriptingContent();
    // Attached before the compile, since the size to be heard is sent by onInit.
    SizeRecorder r (content);
    EXPECT_FALSE (content.getUpdateDispatcher()->isTimerRunning());

    f.setCallback (JavascriptMidiProcessor::onInit, "Content.makeFrontInterface(900, 600);");
    ASSERT_TRUE (f.compile().r.wasOk());

    // One entry for both sides: makeFrontInterface sends the finished size once, where setWidth
    // and setHeight would send two.
    ASSERT_EQ (r.sizes.size(), 1u);
    EXPECT_EQ (r.sizes[0], std::pair (900, 600));
    EXPECT_EQ (content.getContentWidth(), 900);
    EXPECT_EQ (content.getContentHeight(), 600);
    EXPECT_TRUE (f.script->isFrontInterface());
    EXPECT_TRUE (content.getUpdateDispatcher()->isTimerRunning());
    EXPECT_EQ (content.getUpdateDispatcher()->getTimerInterval(), UpdateDispatcher::intervalMs);
}

// A side beyond what a display shows is stored as the bound (an editor of
// 16,384 x 16,384 took 4.2 GB and 25 s a snapshot); the console hears of it
// once a compilation.
TEST (ContentScriptMethods, AnInterfaceLargerThanADisplayIsCappedAndReportedOnce)
{
    constexpr int bound = ScriptingApi::Content::maxInterfaceSide;
    // Calls the console's update by hand, so the messages are there without waiting for the
    // message loop. The text returned is everything logged so far, which is why the count further
    // down is 2 and not 1 again.
    const auto console = [] (ScriptTestController& mc)
    {
        mc.getConsoleHandler().handleAsyncUpdate();
        return mc.getConsoleHandler().getConsoleData().getAllContent();
    };
    const auto count = [] (const juce::String& text, const juce::String& part)
    {
        int n = 0;

        // Starts the next search one character after the last hit; indexOf gives -1 when nothing
        // is left, which ends the loop.
        for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
            ++n;

        return n;
    };

    // Four sides are set beyond the bound or at it: both of makeFrontInterface and the width of
    // 20000 are cut to 8192, while the height of 8192 is taken as it is.
    ScriptFixture f ("Content.makeFrontInterface(1e9, 1e9);\nContent.setWidth(20000);\nContent.setHeight(8192);");
    SizeRecorder r (f.content);
    EXPECT_EQ (f.content.getContentWidth(), bound);
    EXPECT_EQ (f.content.getContentHeight(), bound);

    auto text = console (f.mc);
    EXPECT_EQ (count (text, "each side is at most 8192 pixels"), 1) << text;
    // The message tells the number asked for before the cut, and it is the first call's: the later
    // 20000 adds no message of its own.
    EXPECT_TRUE (text.contains ("asked for 1000000000")) << text;

    // Sides within the bound are taken as they are.
    ASSERT_TRUE (f.module.run ("Content.makeFrontInterface(900, 8192);").wasOk());
    // The bound itself is allowed, so 8192 goes out unchanged.
    EXPECT_EQ (r.sizes.back(), std::pair (900, bound));

    // The next compilation tells it again.
    const auto result = compileAndWait (f.module);
    EXPECT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();
    text = console (f.mc);
    // One message from the fixture's compile and one from this compile, although onInit exceeds
    // the bound several times in both.
    EXPECT_EQ (count (text, "each side is at most 8192 pixels"), 2) << text;
}

TEST (ContentScriptMethods, MakeFullScreenInterfaceTakesTheDeviceSizeSilently)
{
    ScriptProcessorFixture f;
    auto& content = *f.script->getScriptingContent();
    SizeRecorder r (content);

    f.setCallback (JavascriptMidiProcessor::onInit, "Content.makeFullScreenInterface();");
    ASSERT_TRUE (f.compile().r.wasOk());

    // The recorder was attached in time, so an empty list means that no size was sent, although
    // the content's own width and height did change.
    EXPECT_TRUE (r.sizes.empty());
    EXPECT_EQ (content.getContentWidth(), 1024);
    EXPECT_EQ (content.getContentHeight(), 768);
    // Leaving out the size message does not leave out the mark: the processor is a front interface
    // as after makeFrontInterface.
    EXPECT_TRUE (f.script->isFrontInterface());
}

//==============================================================================
TEST (ContentScriptMethods, VisualGuidesAreLinesRectanglesOrNone)
{
    ScriptFixture f ("");
    RecordingScreenshotListener listener;
    // The null added next must be passed over: the script's calls below notify the listeners and
    // would otherwise reach a null pointer.
    f.content.addScreenshotListener (&listener);
    f.content.addScreenshotListener (nullptr);

    // In a pair, the 0 chooses the direction: [0, 100] is a horizontal line at y = 100 and [50, 0]
    // a vertical one at x = 50. Four numbers are a rectangle. A colour may be a number or a text
    // in hexadecimal.
    ASSERT_TRUE (f.module.run ("Content.addVisualGuide([0, 100], 0xFFFF0000);\n"
                               "Content.addVisualGuide([50, 0], 0xFF00FF00);\n"
                               "Content.addVisualGuide([1, 2, 3.5, 4], \"0xFF0000FF\");\n"
                               "Content.addVisualGuide([3, 4], 0);\n"
                               "Content.addVisualGuide([7], 0);").wasOk());

    using Guide = ScriptingApi::Content::VisualGuide;
    const auto guides = f.content.getVisualGuides();
    ASSERT_EQ (guides.size(), 5);

    // Lines span the content: 600 wide, 50 high.
    EXPECT_EQ (guides[0].kind, Guide::HorizontalLine);
    EXPECT_EQ (guides[0].area, juce::Rectangle<float> (0.0f, 100.0f, 600.0f, 1.0f));
    EXPECT_EQ (guides[0].colour, 0xFFFF0000u);
    EXPECT_EQ (guides[1].kind, Guide::VerticalLine);
    EXPECT_EQ (guides[1].area, juce::Rectangle<float> (50.0f, 0.0f, 1.0f, 50.0f));
    EXPECT_EQ (guides[2].kind, Guide::Rectangle);
    // The four numbers are x, y, width and height, with the fraction of 3.5 kept.
    EXPECT_EQ (guides[2].area, juce::Rectangle<float> (1.0f, 2.0f, 3.5f, 4.0f));
    EXPECT_EQ (guides[2].colour, 0xFF0000FFu);

    // [3, 4] has no 0 to choose a direction and [7] is too short. Both are still stored, as
    // horizontal lines with an empty area, so the number of guides equals the number of calls.
    for (const int i : { 3, 4 })
    {
        EXPECT_EQ (guides[i].kind, Guide::HorizontalLine) << i;
        EXPECT_TRUE (guides[i].area.isEmpty()) << i;
    }

    // A first argument that is no array removes all guides.
    ASSERT_TRUE (f.module.run ("Content.addVisualGuide(0, 0);").wasOk());
    EXPECT_TRUE (f.content.getVisualGuides().isEmpty());
    // Five guides and the removal make six notifications, the two guides with an empty area
    // included.
    EXPECT_EQ (listener.calls, juce::StringArray ("guides", "guides", "guides", "guides", "guides", "guides"));

    // A compilation starts without guides.
    ASSERT_TRUE (f.module.run ("Content.addVisualGuide([0, 1], 0);").wasOk());
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_TRUE (f.content.getVisualGuides().isEmpty());
    // The content holds a plain pointer to the listener and outlives it, since the fixture was
    // declared first, so the listener is taken out before it goes.
    f.content.removeScreenshotListener (&listener);
}

TEST (ContentScriptMethods, ScreenshotsNeedListenersAndADirectory)
{
    ScriptFixture f ("const var parent = Content.addPanel(\"parent\", 100, 5);\n"
                     "const var child = Content.addButton(\"child\", 10, 20);\n"
                     "child.set(\"parentComponent\", \"parent\");\n"
                     "child.set(\"width\", 30);\n"
                     "child.set(\"height\", 40);");

    const auto folder = testHome().getChildFile ("shots/new");
    // The var holds the component as an object, the form in which a script would pass it.
    const juce::var childArea (f.component ("child"));

    // Nobody listens: nothing happens, not even the folder.
    f.content.makeScreenshot (childArea, folder, "first");
    EXPECT_FALSE (folder.exists());

    RecordingScreenshotListener listener;
    f.content.addScreenshotListener (&listener);

    // The component: its global position and its size.
    f.content.makeScreenshot (childArea, folder, "first");
    // The folder was made with its parent "shots", which the plain file further down relies on.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (listener.calls, juce::StringArray ("prepare", "finish", "make"));
    EXPECT_EQ (listener.file, folder.getChildFile ("first.png"));
    // The child's position is relative to its parent: 100 + 10 = 110 and 5 + 20 = 25. The size is
    // the child's own 30 x 40.
    EXPECT_EQ (listener.shotArea, juce::Rectangle<float> (110.0f, 25.0f, 30.0f, 40.0f));

    // A rectangle array.
    f.content.makeScreenshot (juce::Array<juce::var> { 1, 2, 3, 4 }, folder, "second");
    EXPECT_EQ (listener.shotArea, juce::Rectangle<float> (1.0f, 2.0f, 3.0f, 4.0f));

    // A name that leaves the folder, a folder that is a file: nothing.
    listener.calls.clear();
    // Resolved against the folder, this name would point to "shots", one level above it. The
    // listener hears nothing, not even "prepare".
    f.content.makeScreenshot (childArea, folder, "../outside");
    const auto file = testHome().getChildFile ("shots/plain");
    file.replaceWithText ("x");
    f.content.makeScreenshot (childArea, file, "x");
    EXPECT_TRUE (listener.calls.isEmpty());

    // A path text is no File object: nothing.
    ASSERT_TRUE (f.module.run ("Content.createScreenshot(child, \"" + folder.getFullPathName() + "\", \"third\");").wasOk());
    // The run itself succeeded, so a text in place of the File object is passed over without a
    // script error.
    EXPECT_TRUE (listener.calls.isEmpty());
    f.content.removeScreenshotListener (&listener);
}

//==============================================================================
TEST (ContentScriptMethods, TheSuspendCallbackHearsTheInterfaceTimers)
{
    ScriptProcessorFixture f;
    // "heard" starts at -1, a value the callback does not write, so neither wait below can pass
    // before a call. The 5 and the text are no functions; the last one comes after the real
    // callback and must not displace it.
    f.setCallback (JavascriptMidiProcessor::onInit, "var heard = -1;\n"
                                                    "Content.setSuspendTimerCallback(5);\n"
                                                    "Content.setSuspendTimerCallback(function(isSuspended) { heard = isSuspended ? 1 : 0; });\n"
                                                    "Content.setSuspendTimerCallback(\"no function\");");
    ASSERT_TRUE (f.compile().r.wasOk());

    // The callback's effect is waited for by pumping messages, not read straight after this call.
    f.script->onSuspendStateChanged (true);
    EXPECT_TRUE (pumpUntil ([&] { return f.global ("heard") == 1; })) << "the suspension was not heard";
    f.script->onSuspendStateChanged (false);
    EXPECT_TRUE (pumpUntil ([&] { return f.global ("heard") == 0; })) << "the resumption was not heard";
}

TEST (ContentScriptMethods, ClearRemovesEveryMethodForTheContentsLife)
{
    // typeof is taken before and after clear in the same script, so the removal is seen to work at
    // once and not with the next compile.
    ScriptFixture f ("var before = typeof Content.addKnob;\nContent.clear();\nvar kind = typeof Content.addKnob;");
    EXPECT_EQ (f.global ("before").toString(), "function");
    EXPECT_NE (f.global ("kind").toString(), "function");
    EXPECT_EQ (f.content.getProperties().size(), 0);

    // A second compile with a new onInit that does not call clear: the content object is kept from
    // one compile to the next, and its methods do not come back.
    f.module.doc ("onInit").setTextNow ("var kind = typeof Content.setName;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_NE (f.global ("kind").toString(), "function");
    EXPECT_EQ (f.content.getProperties().size(), 0);
}

TEST (ContentScriptMethods, DesktopQueriesAnswerOnTheMessageThread)
{
    ScriptFixture f ("var bounds = Content.getScreenBounds(true);\n"
                     "var userBounds = Content.getScreenBounds(false);\n"
                     "var mouse = Content.isMouseDown();\n"
                     "var ctrl = Content.isCtrlDown();\n"
                     "var under = Content.getComponentUnderMouse();\n"
                     "var tip = Content.getCurrentTooltip();");

    // Read after the script ran, so the comparison expects that the desktop did not change in
    // between.
    const auto state = DesktopStateCopy::get();
    const auto bounds = f.global ("bounds");
    ASSERT_TRUE (bounds.isArray());
    // An ASSERT, as the four elements are indexed next: x, y, width and height.
    ASSERT_EQ (bounds.size(), 4);
    // true asks for the whole area of the display, false for the user area compared below.
    EXPECT_EQ (juce::Rectangle<int> (bounds[0], bounds[1], bounds[2], bounds[3]), state.totalArea);

    const auto userBounds = f.global ("userBounds");
    EXPECT_EQ (juce::Rectangle<int> (userBounds[0], userBounds[1], userBounds[2], userBounds[3]), state.userArea);

    // Without a display the area may be empty, so its content is checked just where there is one;
    // the two comparisons above hold either way.
    if (hasDisplay())
    {
        EXPECT_FALSE (state.totalArea.isEmpty());
    }

    EXPECT_EQ ((int) f.global ("mouse"), 0);
    EXPECT_FALSE ((bool) f.global ("ctrl"));
    // An undefined var reads "undefined" as text, so these two checks also show that the script
    // gets an empty text and not undefined.
    EXPECT_EQ (f.global ("under").toString(), "");
    EXPECT_EQ (f.global ("tip").toString(), "");
}

} // namespace vantor::test
