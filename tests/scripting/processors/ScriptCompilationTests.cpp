// Compiling a scripted module: results and error texts, what is compiled,
// the interface values across recompilations, time limits, and the
// post-compile step (console, watched files, compile listeners).

#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/engine/Callback.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantor::test
{
namespace
{

using SnippetResult = JavascriptProcessor::SnippetResult;

// Compiles and waits for the completion callback (which runs on the message
// thread after the post-compile step).
SnippetResult compile (JavascriptProcessor& m)
{
    std::optional<SnippetResult> result;
    m.compileScript ([&] (const SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    return result.value_or (SnippetResult (juce::Result::fail ("no result"), -1));
}

bool consoleContains (MainController& mc, const juce::String& text)
{
    return pumpUntil ([&] { return mc.getConsoleHandler().getConsoleData().getAllContent().contains (text); }, 2000);
}

struct Fixture
{
    ScriptTestController mc;
    TestScriptModule module { &mc, "Script1" };
};

//==============================================================================
TEST (ScriptCompilation, AGoodScriptCompilesEveryCallbackInANewEngine)
{
    Fixture f;
    f.module.doc ("onInit").setTextNow ("var x = 1;\nconst var y = 2;");
    f.module.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tx = y + 1;\n}\n");
    f.module.doc ("onTimer").setTextNow ("function onTimer()\n{\n\tx = 5;\n}\n");

    const auto first = compile (f.module);
    EXPECT_TRUE (first.r.wasOk()) << first.r.getErrorMessage();
    EXPECT_EQ (first.c, 6);
    EXPECT_TRUE (f.module.wasLastCompileOK());
    EXPECT_TRUE (f.module.getLastError().isEmpty());

    EXPECT_TRUE (f.module.isCompiled (1));
    EXPECT_FALSE (f.module.isCompiled (2)); // the template of onNoteOff
    EXPECT_TRUE (f.module.isCompiled (4));

    // The callbacks run in the engine that compiled them.
    juce::Result r = juce::Result::ok();
    f.module.getEngine()->executeCallback (1, &r);
    EXPECT_TRUE (r.wasOk());
    EXPECT_EQ ((int) f.module.getEngine()->getRootObject()->getProperty ("x"), 3);

    // Every compilation replaces the engine; the old one's functions refuse
    // to run from then on.
    const auto oldLife = f.module.getEngine()->getRootObject()->getLifeFlag();
    const auto second = compile (f.module);
    EXPECT_TRUE (second.r.wasOk());
    EXPECT_FALSE (oldLife->load());
    EXPECT_EQ (f.module.numCompilations, 2);
}

TEST (ScriptCompilation, APIObjectsAreRegisteredBeforeGlobalsAndTheCallbacks)
{
    Fixture f;
    f.module.doc ("onInit").setTextNow ("Globals.shared = 4;");

    ASSERT_TRUE (compile (f.module).r.wasOk());
    EXPECT_EQ (f.module.numApiRegistrations, 1);
    EXPECT_TRUE (f.module.apiObjectsFirst);

    // Globals is the controller's shared object; the callbacks follow the
    // documents, with their parameter counts.
    EXPECT_EQ ((int) f.mc.getScriptDataObject (0)->getProperty ("shared"), 4);

    const auto& callbacks = f.module.getEngine()->getRootObject()->getSpecialData().callbacks;
    ASSERT_EQ (callbacks.size(), 6);
    EXPECT_EQ (callbacks[1]->getName(), juce::Identifier ("onNoteOn"));
    EXPECT_EQ (callbacks[5]->getName(), juce::Identifier ("onControl"));
    EXPECT_EQ (callbacks[5]->getNumParameters(), 2);
}

// Where the failing callback stands decides the index, the text's form and
// which callbacks the new engine holds.
TEST (ScriptCompilation, AFailingCallbackGivesItsIndexAndLocatedText)
{
    struct Case
    {
        const char* failing;
        juce::String code;
        int index;
        juce::String prefix;
    };

    const Case cases[] = {
        { "onInit", "var a = 1;\nvar b = ;", 0, "Line 2, column " },
        { "onNoteOn", "function onNoteOn()\n{\n\tvar q = ;\n}\n", 1, "onNoteOn() - Line 3, column " },
        { "onTimer", "function onTimer()\n{\n\tx = ;\n}\n", 4, "onTimer() - Line 3, column " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.failing);
        Fixture f;
        f.module.doc ("onInit").setTextNow ("var x = 1;");
        f.module.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tx = 2;\n}\n");
        f.module.doc ("onControl").setTextNow ("function onControl(number, value)\n{\n\tx = value;\n}\n");
        f.module.doc (c.failing).setTextNow (c.code);

        const auto result = compile (f.module);
        EXPECT_TRUE (result.r.failed());
        EXPECT_EQ (result.c, c.index);
        EXPECT_TRUE (result.r.getErrorMessage().startsWith (c.prefix)) << result.r.getErrorMessage();
        EXPECT_EQ (f.module.getLastError(), result.r.getErrorMessage());
        EXPECT_FALSE (f.module.wasLastCompileOK());

        // Earlier callbacks stay compiled, later ones are not.
        EXPECT_EQ (f.module.isCompiled (1), c.index > 1);
        EXPECT_FALSE (f.module.isCompiled (5));

        // The console shows the module id and the located text.
        EXPECT_TRUE (consoleContains (f.mc, "Script1: " + result.r.getErrorMessage()));
    }
}

// A thread that holds a later lock of the order cannot take the script
// lock: the compilation fails without replacing the engine.
TEST (ScriptCompilation, ACompilationWithoutTheScriptLockFailsAndKeepsTheEngine)
{
    Fixture f;
    f.module.doc ("onInit").setTextNow ("var x = 1;");
    ASSERT_TRUE (compile (f.module).r.wasOk());
    auto* engine = f.module.getEngine();

    std::optional<SnippetResult> result;

    {
        const LockHelpers::ScopedCheckedLock audio (&f.mc, LockHelpers::Type::AudioLock);
        f.module.compileScript ([&] (const SnippetResult& r) { result.emplace (r); });
    }

    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    EXPECT_TRUE (result->r.failed());
    EXPECT_EQ (result->c, 0);
    EXPECT_EQ (f.module.getEngine(), engine);
    EXPECT_EQ (f.module.numCompilations, 1);
    EXPECT_TRUE (consoleContains (f.mc, "Error at acquiring ScriptLock"));
}

TEST (ScriptCompilation, TemplateCallbacksAreNotCompiledUnlessAPreprocessorRuns)
{
    Fixture f;

    // The template with other blanks and line breaks is still a template.
    f.module.doc ("onNoteOn").setTextNow ("function onNoteOn()   {\r\n\n  \t }");
    f.module.doc ("onNoteOff").setTextNow ("function onNoteOff(){}");

    ASSERT_TRUE (compile (f.module).r.wasOk());

    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE (f.module.isCompiled (i)) << i;

    // With a preprocessor, every callback goes through it and is compiled.
    juce::StringArray seen;
    f.module.addPreprocessor ([&] (const juce::Identifier& id, juce::String& code)
    {
        seen.add (id.toString());

        if (id == juce::Identifier ("onTimer"))
            code = "function onTimer() { var t = 1; }";
    });

    ASSERT_TRUE (compile (f.module).r.wasOk());
    EXPECT_EQ (seen.joinIntoString (","), "onInit,onNoteOn,onNoteOff,onController,onTimer,onControl");
    EXPECT_TRUE (f.module.isCompiled (4));
}

//==============================================================================
TEST (ScriptCompilation, ValuesSurviveRecompilationsAndAFailedOneRestoresNothing)
{
    Fixture f;
    auto& m = f.module;
    m.contentEnabled = true;
    m.doc ("onInit").setTextNow ("var x = 1;");

    // The first compilation takes nothing from the content: it puts back
    // what the stored values hold (nothing yet).
    m.setValue ("Knob", 0.25);
    ASSERT_TRUE (compile (m).r.wasOk());
    EXPECT_EQ (m.numRestores, 1);
    EXPECT_EQ (m.getValue ("Knob"), -1.0);

    // From then on the content's values are taken before and put back after.
    m.setValue ("Knob", 0.5);
    ASSERT_TRUE (compile (m).r.wasOk());
    EXPECT_EQ (m.numRestores, 2);
    EXPECT_EQ (m.getValue ("Knob"), 0.5);

    // A failing onInit takes the values but restores none.
    m.doc ("onInit").setTextNow ("var x = ;");
    const auto failed = compile (m);
    ASSERT_TRUE (failed.r.failed());
    EXPECT_EQ (failed.c, 0);
    EXPECT_EQ (m.numRestores, 2);

    // Whatever the interface holds after the failure, the next good
    // compilation puts back the values held before it.
    m.setValue ("Knob", 0.9);
    m.doc ("onInit").setTextNow ("var x = 2;");
    ASSERT_TRUE (compile (m).r.wasOk());
    EXPECT_EQ (m.numRestores, 3);
    EXPECT_EQ (m.getValue ("Knob"), 0.5);
}

// With a custom user-preset data model the front interface script re-sends
// its components' automation ids instead of restoring their values; any
// other script (or without the model) restores them.
TEST (ScriptCompilation, WithACustomDataModelTheFrontInterfaceResendsItsAutomationIds)
{
    struct Case
    {
        bool front;
        bool customModel;
        bool resends;
    };

    const Case cases[] = {
        { true, true, true },
        { false, true, false },
        { true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.front) + " " + juce::String ((int) c.customModel));
        ScriptTestController mc;
        FrontScriptModule m (&mc, "Interface");
        m.setFrontInterface (c.front);
        m.contentEnabled = true;

        if (c.customModel)
            mc.getUserPresetHandler().enableCustomDataModel (true);

        m.setValue ("Knob", 0.5);
        ASSERT_TRUE (compile (m).r.wasOk());
        m.setValue ("Knob", 0.25);
        ASSERT_TRUE (compile (m).r.wasOk());

        EXPECT_EQ (m.numAutomationResends, c.resends ? 2 : 0);
        EXPECT_EQ (m.numRestores, c.resends ? 0 : 2);

        // The values stay as the interface holds them, or come back as they
        // were taken before the compilation.
        EXPECT_EQ (m.getValue ("Knob"), 0.25);
    }
}

TEST (ScriptCompilation, ATextThrownWhileRestoringDoesNotFailTheCompilation)
{
    Fixture f;
    f.module.contentEnabled = true;
    f.module.throwOnRestore = true;

    const auto result = compile (f.module);
    EXPECT_TRUE (result.r.wasOk());
    EXPECT_EQ (result.c, 6);
    EXPECT_TRUE (f.module.wasLastCompileOK());
    EXPECT_FALSE (f.module.insideCallback.load());
}

//==============================================================================
TEST (ScriptCompilation, TheTimeLimitIsTheCompileTimeoutButAtLeastTwoSeconds)
{
    struct Case
    {
        juce::var setting;
        double expected;
    };

    const Case cases[] = {
        { juce::var(), 5.0 },    // the default
        { 0.5, 2.0 },
        { 12.0, 12.0 },
        { "7.5", 7.5 },
        { "none", 5.0 },         // not a number: the default
        { "abc", 5.0 },
        { 30.0, 30.0 },
        { std::numeric_limits<double>::infinity(), 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting.toString());
        Fixture f;

        if (! c.setting.isVoid())
            f.mc.setSetting ("CompileTimeout", c.setting);

        // The controller reads it anew each time; the compilation asks it.
        EXPECT_DOUBLE_EQ (f.mc.getCompileTimeout(), c.expected);
        ASSERT_TRUE (compile (f.module).r.wasOk());
        EXPECT_DOUBLE_EQ (f.module.getEngine()->maximumExecutionTime, c.expected);
    }
}

TEST (ScriptCompilation, ACallbackGetsOneBlockInMillisecondsAsItsBudget)
{
    Fixture f;
    f.module.prepareToPlay (48000.0, 480);

    ASSERT_TRUE (compile (f.module).r.wasOk());

    for (auto* cb : f.module.getEngine()->getRootObject()->getSpecialData().callbacks)
        EXPECT_DOUBLE_EQ (cb->getBudget(), 10.0);
}

TEST (ScriptCompilation, TheCallStackSettingIsReadWhenTheModuleIsMade)
{
    ScriptTestController mc;
    TestScriptModule before (&mc);
    EXPECT_FALSE (mc.isCallStackEnabled());
    mc.setSetting ("EnableCallstack", "Yes");
    EXPECT_TRUE (mc.isCallStackEnabled());
    TestScriptModule after (&mc);

    // Any stored value reads as the other flags do: a NaN is off, a number
    // beyond the int range on.
    mc.setSetting ("EnableCallstack", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE (mc.isCallStackEnabled());
    mc.setSetting ("EnableCallstack", "4294967296");
    EXPECT_TRUE (mc.isCallStackEnabled());
    mc.setSetting ("EnableCallstack", "Yes");

    // The global script folder is read the same way, as text.
    mc.setSetting ("GlobalScriptPath", "/some/scripts");
    EXPECT_EQ (mc.getGlobalScriptPath(), "/some/scripts");

    // A stored key without a value names no folder (not "undefined").
    {
        auto* settings = mc.getSettingsObject();
        ASSERT_NE (settings, nullptr);
        const juce::ScopedWriteLock sl (settings->getTreeLock());

        for (auto category : settings->getValueTree())
            category.getChildWithName ("GlobalScriptPath").removeProperty ("value", nullptr);
    }

    EXPECT_EQ (mc.getGlobalScriptPath(), juce::String());

    EXPECT_FALSE (before.isCallStackEnabled());
    EXPECT_TRUE (after.isCallStackEnabled());

    ASSERT_TRUE (compile (after).r.wasOk());
    EXPECT_TRUE (after.getEngine()->getRootObject()->callStackEnabled);
}

//==============================================================================
class CompileListener : public GlobalScriptCompileListener
{
public:
    void onScriptCompiled (JavascriptProcessor* p) override { compiled.add (p); }
    juce::Array<JavascriptProcessor*> compiled;
};

TEST (ScriptCompilation, AnErrorInAnIncludedFileMarksItsWatchedFile)
{
    Fixture f;
    CompileListener listener;
    f.mc.addScriptCompileListener (&listener);

    f.mc.addEmbeddedScript ("good.js", "var fine = 1;");
    f.mc.addEmbeddedScript ("a.js", "var a = 1;\nvar b = ;");
    f.module.doc ("onInit").setTextNow ("include(\"good.js\");\ninclude(\"a.js\");");

    const auto result = compile (f.module);
    ASSERT_TRUE (result.r.failed());
    EXPECT_TRUE (result.r.getErrorMessage().startsWith ("a.js (2): ")) << result.r.getErrorMessage();

    // Both included files are watched; the failing one carries the error.
    const auto watched = f.module.getWatchedFiles();
    ASSERT_EQ (watched.size(), 2);
    EXPECT_EQ (watched[0]->getFile(), f.mc.scripts.getChildFile ("good.js"));
    EXPECT_TRUE (watched[0]->getErrorMessage().isEmpty());
    EXPECT_EQ (watched[1]->getFile(), f.mc.scripts.getChildFile ("a.js"));
    EXPECT_EQ (watched[1]->getErrorMessage(), result.r.getErrorMessage());

    EXPECT_TRUE (consoleContains (f.mc, "Script1: " + result.r.getErrorMessage()));
    EXPECT_EQ (listener.compiled.size(), 1);
    EXPECT_EQ (listener.compiled[0], &f.module);

    // Fixed, the file's error goes and the listeners hear again.
    f.mc.setExternalScriptData ({});
    f.mc.addEmbeddedScript ("good.js", "var fine = 1;");
    f.mc.addEmbeddedScript ("a.js", "var a = 1;\nvar b = 2;");
    ASSERT_TRUE (compile (f.module).r.wasOk());
    ASSERT_EQ (f.module.getWatchedFiles().size(), 2);
    EXPECT_TRUE (f.module.getWatchedFiles()[1]->getErrorMessage().isEmpty());
    EXPECT_EQ (listener.compiled.size(), 2);
}

TEST (ScriptCompilation, AnErrorOfTheScriptItselfMarksNoFile)
{
    Fixture f;
    f.mc.addEmbeddedScript ("a.js", "var a = 1;");
    f.module.doc ("onInit").setTextNow ("include(\"a.js\");\nvar c = ;");

    const auto result = compile (f.module);
    ASSERT_TRUE (result.r.failed());
    EXPECT_TRUE (result.r.getErrorMessage().startsWith ("Line 2")) << result.r.getErrorMessage();
    ASSERT_EQ (f.module.getWatchedFiles().size(), 1);
    EXPECT_TRUE (f.module.getWatchedFiles()[0]->getErrorMessage().isEmpty());
}

struct Follower
{
    int numTrue = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Follower)
};

TEST (ScriptCompilation, CompilingEmptiesTheCallableObjectsAndTellsTheirFollowers)
{
    Fixture f;

    struct Callable : public WeakCallbackHolder::CallableObject
    {
        bool isRealtimeSafe() const override { return true; }
        juce::Identifier getCallableName() const override { return "c"; }
    } callable;

    f.module.registerCallableObject (&callable);
    f.module.registerCallableObject (&callable);
    EXPECT_EQ (f.module.getNumCallableObjects(), 1);

    Follower follower;

    f.module.getCallableObjectBroadcaster().addListener (follower, [] (Follower& fl, bool v)
    {
        if (v)
            ++fl.numTrue;
    }, false);

    ASSERT_TRUE (compile (f.module).r.wasOk());
    EXPECT_EQ (f.module.getNumCallableObjects(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return follower.numTrue == 1; }));

    f.module.getCallableObjectBroadcaster().removeListener (follower);
}

TEST (ScriptCompilation, ReleasingTheEngineLeavesNoEngine)
{
    Fixture f;
    ASSERT_TRUE (compile (f.module).r.wasOk());
    ASSERT_NE (f.module.getEngine(), nullptr);
    EXPECT_EQ (f.module.getProviderBase(), f.module.getEngine());

    f.module.releaseEngine();
    EXPECT_EQ (f.module.getEngine(), nullptr);
    EXPECT_EQ (f.module.getProviderBase(), nullptr);
}

TEST (ScriptCompilation, TheCodeFontSizeIsTheSettingButAtLeast14)
{
    Fixture f;
    EXPECT_EQ (f.module.getCodeFontSize(), 17);

    f.mc.setSetting ("CodeFontSize", 9.0);
    EXPECT_EQ (f.module.getCodeFontSize(), 14);

    f.mc.setSetting ("CodeFontSize", 21.5);
    EXPECT_EQ (f.module.getCodeFontSize(), 21);
}

} // namespace
} // namespace vantor::test
