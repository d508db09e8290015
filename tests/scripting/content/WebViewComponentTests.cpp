// The script web-view component: its data shared by name and kept across
// recompilations, bound script functions answering the page, the calls
// posted to the message thread, the index file, the cache property, its
// properties and defaults, the console error of a missing resource, and the
// controller's restore of embedded web-view resources.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CodeHandler.h"
#include "scripting/content/components/displays/ScriptWebView.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using WebView = ScriptingApi::Content::ScriptWebView;

// Each test's onInit starts with the web view W at 3, 4 and then runs the extra lines, so those
// lines can already use W.
struct WebViewFixture : public CompiledContentFixture
{
    explicit WebViewFixture (const juce::String& extraInit = {})
        : CompiledContentFixture ("const var W = Content.addWebView(\"W\", 3, 4);\n" + extraInit)
    {
    }

    // Looked up by name at each call, so after recompile() it finds the W of the current script.
    WebView& view() { return component<WebView> ("W"); }
    // The reference points into the shared object that the component holds; the fixture keeps no
    // hold on it of its own.
    WebViewData& data() { return *view().getData(); }

    // Replaces the whole onInit text, so bindings and settings from the constructor's extra lines
    // are gone unless the new text repeats them. A failed compilation is recorded but does not
    // stop the test.
    void recompile (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::String console()
    {
        // Runs the handler's deferred update at once instead of waiting for the message loop, so
        // messages just written are in the text read next.
        mc.getConsoleHandler().handleAsyncUpdate();
        return mc.getConsoleHandler().getConsoleData().getAllContent();
    }
};

// Both files are written again at each call, so what an earlier test left in the folder does not
// matter.
juce::File webFolder()
{
    auto folder = testHome().getChildFile ("WebViewComponent").getChildFile ("web");
    folder.createDirectory();
    EXPECT_TRUE (folder.getChildFile ("index.html").replaceWithText ("<html></html>"));
    EXPECT_TRUE (folder.getChildFile ("app.js").replaceWithText ("var a;"));
    return folder;
}

// The quotes make the path a string literal when it is joined into script text.
juce::String quoted (const juce::File& f)
{
    return "\"" + f.getFullPathName() + "\"";
}

} // namespace

//==============================================================================
TEST (ScriptWebViewComponent, ItIsTwoHundredByOneHundredNotSavedAndHidesTheFifteenProperties)
{
    WebViewFixture f;
    auto& w = f.view();

    EXPECT_EQ (w.getObjectName(), juce::Identifier ("ScriptWebView"));
    // The script passes only a position, so this size comes from the component's defaults.
    EXPECT_EQ ((int) w.getPropertyByName ("width"), 200);
    EXPECT_EQ ((int) w.getPropertyByName ("height"), 100);
    EXPECT_FALSE ((bool) w.getPropertyByName ("saveInPreset"));
    // The property reads false although the data's own cache flag starts as true; the two agree
    // only once the property is written, which the next test relies on.
    EXPECT_FALSE ((bool) w.getPropertyByName ("enableCache"));
    EXPECT_TRUE ((bool) w.getPropertyByName ("enablePersistence"));
    EXPECT_TRUE ((bool) w.getPropertyByName ("scaleFactorToZoom"));
    EXPECT_FALSE ((bool) w.getPropertyByName ("enableDebugMode"));

    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue", "pluginParameterName",
                            "text", "tooltip", "useUndoManager", "processorId", "parameterId", "isMetaParameter", "linkedTo",
                            "automationID" })
        EXPECT_TRUE (w.isDeactivated (id)) << id;

    // The counterpart of the list above: a change that deactivated everything would pass that loop
    // but fail here.
    for (const auto* id : { "x", "width", "visible", "bgColour", "enableCache", "enableDebugMode" })
        EXPECT_FALSE (w.isDeactivated (id)) << id;
}

TEST (ScriptWebViewComponent, TheFlagPropertiesReachTheDataOnlyWhenWritten)
{
    auto folder = webFolder();
    WebViewFixture f ("W.setIndexFile(FileSystem.fromAbsolutePath(" + quoted (folder.getChildFile ("index.html")) + "));\n");

    // Never written: the data's own flag, which caches.
    EXPECT_TRUE (f.data().isCacheEnabled());
    // The path is resolved against the index file's folder, and with the cache on the fetched file
    // is stored, which makes the count 1.
    EXPECT_FALSE (f.data().fetch ("/app.js").isEmpty());
    EXPECT_EQ (f.data().getNumResources(), 1);

    // A written value counts as a truth value as script arguments do.
    f.run ("W.set(\"enableCache\", 0.5);");
    // Converting 0.5 to an integer first would give 0 and switch the cache off; the stored
    // resource still being there shows that it never went off in between.
    EXPECT_TRUE (f.data().isCacheEnabled()) << "0.5 is true";
    EXPECT_EQ (f.data().getNumResources(), 1) << "0.5 is true";
    f.run ("W.set(\"enableDebugMode\", \"true\");");
    EXPECT_TRUE (f.data().isDebugModeEnabled()) << "\"true\" is true";
    // Off again, so that the last check of this test sees a new write and not this one.
    f.run ("W.set(\"enableDebugMode\", false);");

    f.run ("W.set(\"enableCache\", false);");
    EXPECT_EQ (f.data().getNumResources(), 0) << "emptied at once";
    f.run ("W.set(\"enableCache\", true);");
    EXPECT_EQ (f.data().getNumResources(), 0) << "not filled again";

    // Each value is the opposite of the property's default, so a write that failed to reach the
    // data would show.
    f.run ("W.set(\"enablePersistence\", false); W.set(\"scaleFactorToZoom\", false); W.set(\"enableDebugMode\", true);");
    EXPECT_FALSE (f.data().isUsingPersistentCalls());
    EXPECT_FALSE (f.data().isScaleFactorToZoom());
    EXPECT_TRUE (f.data().isDebugModeEnabled());
}

TEST (ScriptWebViewComponent, TheIndexFileTakesTheFilesFolderAndNameAndATextChangesNothing)
{
    auto folder = webFolder();
    WebViewFixture f;

    {
        // The inner block limits the collecting of misuse texts to this one call.
        const ScopedMisuseTexts misuse;
        f.run ("W.setIndexFile(\"index.html\");");
        EXPECT_TRUE (misuse.texts().contains ("setIndexFile must be called with a file object"));
    }

    // The state before any index file is set; the refused text has left both values alone.
    EXPECT_EQ (f.data().getServerType(), WebViewData::None);
    EXPECT_EQ (f.data().getIndexFile(), "/");

    // One path is split in two: the parent folder becomes the resource directory, and the file
    // name with a leading slash becomes the index.
    f.run ("W.setIndexFile(FileSystem.fromAbsolutePath(" + quoted (folder.getChildFile ("index.html")) + "));");
    EXPECT_EQ (f.data().getServerType(), WebViewData::FileSystem);
    EXPECT_EQ (f.data().getResourceDirectory(), folder);
    EXPECT_EQ (f.data().getIndexFile(), "/index.html");

    // Embedded resources keep their mode; the index still changes.
    juce::ValueTree tree ("WebViewResources");
    // A tree without any children is enough to switch the data to embedded mode.
    f.data().restoreFromValueTree (tree);
    // This test never creates start.html: only the name is taken from the file object.
    f.run ("W.setIndexFile(FileSystem.fromAbsolutePath(" + quoted (testHome().getChildFile ("other/start.html")) + "));");
    EXPECT_EQ (f.data().getServerType(), WebViewData::Embedded);
    EXPECT_EQ (f.data().getIndexFile(), "/start.html");
}

TEST (ScriptWebViewComponent, BoundFunctionsAnswerThePageAndSurviveARecompilationUntilResetOrRebound)
{
    // The four functions cover a number, the argument count, a script error and an object as the
    // answer.
    WebViewFixture f ("W.bindCallback(\"twice\", function(args) { return args[0] * 2; });\n"
                      "W.bindCallback(\"name\", function(args) { return \"x\" + args.length; });\n"
                      "W.bindCallback(\"fails\", function(args) { return undefinedFunction(); });\n"
                      "W.bindCallback(\"obj\", function(args) { return { a: args[0] }; });\n");

    auto& data = f.data();
    // The page sends its arguments as the text of a JSON array, which the function receives as its
    // single parameter: "[2.5]" makes args[0] 2.5 and the answer 5.
    EXPECT_EQ ((double) data.callFromPage ("twice", "[2.5]"), 5.0);
    EXPECT_EQ (data.callFromPage ("name", "[1, 2, 3]").toString(), "x3");
    // A script error inside the bound function reaches the page as an empty answer, not as an
    // exception.
    EXPECT_TRUE (data.callFromPage ("fails", "[]").isVoid());
    // An object is answered as JSON text, so it has to be parsed before its member can be read;
    // the number above came back as a plain value.
    EXPECT_EQ (ValueTreeReader::readJson (data.callFromPage ("obj", "[7]").toString())["a"].toString(), "7");

    // A second module's web view "W" shares the data: what the first bound
    // answers its page.
    ContentTestModule second (&f.mc, "Interface2");
    // Both modules belong to the same controller, which hands out web-view data by name; the
    // different position plays no part.
    second.doc ("onInit").setTextNow ("const var W = Content.addWebView(\"W\", 0, 0);\n");
    ASSERT_TRUE (compileAndWait (second).r.wasOk());
    auto* other = dynamic_cast<WebView*> (second.content().getComponentWithName ("W"));
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getData().get(), &data);
    EXPECT_EQ ((double) other->getData()->callFromPage ("twice", "[4]"), 8.0);

    // A recompilation without bindings: the old ones are still there (their
    // engine went, so they answer empty) until a rebind or a reset.
    f.recompile ("const var W = Content.addWebView(\"W\", 3, 4);\n");
    // The same object as before, which is also why the reference taken at the start of the test
    // may still be used.
    EXPECT_EQ (f.view().getData().get(), &data);
    EXPECT_TRUE (data.getCallbackNames().contains ("twice"));
    // A name in the list does not promise an answer: the binding is listed while its function can
    // no longer run.
    EXPECT_TRUE (data.callFromPage ("twice", "[2]").isVoid());

    // Binding a name that exists replaces the old function: 2 now gives 6, where the first binding
    // gave 4.
    f.run ("W.bindCallback(\"twice\", function(args) { return args[0] * 3; });");
    EXPECT_EQ ((double) data.callFromPage ("twice", "[2]"), 6.0);

    // The cache property has not been written yet, so the data's own flag is still on and the
    // reset keeps the bindings.
    f.run ("W.reset();");
    EXPECT_TRUE (data.getCallbackNames().contains ("twice")) << "the cache is on";
    // The order matters: the cache has to be off before the reset for the bindings to be dropped.
    f.run ("W.set(\"enableCache\", false); W.reset();");
    EXPECT_TRUE (data.getCallbackNames().isEmpty());
    EXPECT_TRUE (data.callFromPage ("twice", "[2]").isVoid());
}

TEST (ScriptWebViewComponent, CallsAndEvaluationsArePostedToTheMessageThread)
{
    WebViewFixture f;

    // Array elements become separate arguments, while a text goes into the call as it stands: the
    // script's value includes its own quotes, which gives g("a"); below.
    f.run ("W.callFunction(\"f\", [1, 2.5]); W.callFunction(\"g\", \"\\\"a\\\"\"); W.evaluate(\"e\", \"one();\"); W.evaluate(\"e\", \"two();\");");
    EXPECT_EQ (f.data().getPersistentCalls().size(), 0) << "posted, not run yet";

    // Four calls leave three entries, because calls are kept by name and both evaluations use "e",
    // where the later code replaces the earlier.
    ASSERT_TRUE (pumpUntil ([&] { return f.data().getPersistentCalls().size() == 3; })) << "the posted calls";
    const auto calls = f.data().getPersistentCalls();
    EXPECT_EQ (calls["f"], WebViewData::createCallCode ("f", juce::Array<juce::var> { 1, 2.5 }));
    EXPECT_EQ (calls["g"], "g(\"a\");");
    EXPECT_EQ (calls["e"], "two();");

    // A value that cannot be written as JSON is the script's error.
    EXPECT_TRUE (f.module.run ("var o = {}; o.self = o; W.callFunction(\"h\", o);").failed());
}

TEST (ScriptWebViewComponent, OnAnAudioThreadTheSharedDataIsNeitherLockedNorGrown)
{
    auto folder = webFolder();
    // The cache is off so that a reset that got through would really remove "kept"; with the cache
    // on it would keep the bindings and the check at the end would prove nothing.
    WebViewFixture f ("W.set(\"enableCache\", false);\nW.bindCallback(\"kept\", function(args) { return 1; });\n"
                      "var other = function(args) { return 2; };\n");
    auto& w = f.view();

    // The file and function values are made here in advance, so the audio thread does nothing but
    // the method call under test.
    const juce::var file = f.eval ("FileSystem.fromAbsolutePath(" + quoted (folder.getChildFile ("index.html")) + ")");
    const juce::var function = f.eval ("other");
    ASSERT_TRUE (file.isObject());

    struct Case
    {
        const char* method;
        std::vector<juce::var> args;
        // An empty text means that the call must return without throwing.
        const char* error;
    };

    // The first three methods refuse with an error, while callFunction and evaluate return quietly
    // and drop the call.
    const Case cases[] = { { "setIndexFile", { file }, "setIndexFile can't be called on the audio thread" },
                           { "bindCallback", { juce::var ("added"), function }, "bindCallback can't be called on the audio thread" },
                           { "reset", {}, "reset can't be called on the audio thread" },
                           { "callFunction", { juce::var ("f"), juce::var ("a") }, "" },
                           { "evaluate", { juce::var ("e"), juce::var ("one();") }, "" } };

    for (const auto& c : cases)
    {
        int index = -1, numArgs = -1;
        ASSERT_TRUE (w.getIndexAndNumArgsForFunction (c.method, index, numArgs)) << c.method;
        juce::String error;

        std::thread audio ([&]
        {
            // The registration makes this plain thread count as an audio thread; without it the
            // methods would have no reason to refuse.
            f.mc.getKillStateHandler().registerAudioThread();

            try
            {
                // The cast picks ApiClass's call by index, which shares its name with the script
                // method callFunction.
                static_cast<ApiClass&> (w).callFunction (index, c.args.data(), (int) c.args.size());
            }
            catch (const juce::String& e)
            {
                // Script errors are thrown as strings. They must be caught inside the thread,
                // since an exception leaving a std::thread's function ends the program.
                error = e;
            }

            f.mc.getKillStateHandler().unregisterAudioThread();
        });

        // After the join the thread's write to error is complete, so it can be read without a
        // lock.
        audio.join();
        EXPECT_EQ (error, c.error) << c.method;
    }

    // A call posted by mistake would only show up once the message loop has run, so the loop gets
    // time before the count is checked.
    pumpFor (50);
    EXPECT_EQ (f.data().getServerType(), WebViewData::None);
    EXPECT_EQ (f.data().getIndexFile(), "/");
    EXPECT_EQ (f.data().getCallbackNames(), juce::StringArray ("kept")) << "neither added nor reset";
    EXPECT_EQ (f.data().getPersistentCalls().size(), 0) << "nothing posted";
}

// The page calls a bound function while the script thread compiles the
// script again (deleting the engine and the function the binding holds):
// the call looks at them only under the script lock, so every answer is
// the old binding's, the new one's or nothing (TSan clean).
TEST (ScriptWebViewComponentThreads, PageCallsDuringARecompilationAnswerABindingOrNothing)
{
    WebViewFixture f ("W.bindCallback(\"twice\", function(args) { return args[0] * 2; });\n");
    auto& data = f.data();

    for (int round = 0; round < 10; ++round)
    {
        // Filled by the compilation's callback, so having a value doubles as the sign that this
        // round is finished.
        std::optional<JavascriptProcessor::SnippetResult> result;
        f.module.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });

        const auto compiled = pumpUntil ([&]
        {
            // The page calls are made inside the wait condition, so they keep coming for as long
            // as the compilation runs.
            for (int i = 0; i < 20; ++i)
            {
                const auto answer = data.callFromPage ("twice", "[2]");
                // The old and the new binding both give 4 for 2, so any other number would come
                // from a broken state; void covers the time when neither can run.
                EXPECT_TRUE (answer.isVoid() || (double) answer == 4.0) << answer.toString();
            }

            return result.has_value();
        }, 20000);

        ASSERT_TRUE (compiled) << "compilation " << round << " within 20 s";
        EXPECT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();
    }

    // With no compilation running, void is no longer accepted: 3 must give 6.
    EXPECT_EQ ((double) data.callFromPage ("twice", "[3]"), 6.0) << "the last compilation's binding";
}

// A bound function answers an array of the script that script code on
// another thread empties and fills again under the script lock: the answer
// is written as JSON before the lock is free again, so every answer the page
// gets is one whole filling (32 equal numbers; TSan clean). Fixed amounts of
// work on both sides, so it holds pinned to one core.
TEST (ScriptWebViewComponentThreads, APageCallsAnswerIsOneWholeStateOfTheScriptsArray)
{
    WebViewFixture f ("const var list = [];\n"
                      "W.bindCallback(\"list\", function(args) { return list; });\n"
                      "W.bindCallback(\"refill\", function(args) {\n"
                      "  list.clear();\n"
                      "  for (var i = 0; i < 32; i++) list.push(args[0]);\n"
                      "  return list.length; });\n");
    auto& data = f.data();
    // Fills the array once before the threads start; otherwise a read ahead of the filler's first
    // call would find it empty and count as torn.
    ASSERT_EQ ((juce::int64) data.callFromPage ("refill", "[0]"), 32);

    constexpr int numFillings = 1500;

    // Stands in for the script thread: its calls run the script function
    // under the script lock as a callback there would.
    std::thread filler ([&]
    {
        for (int n = 1; n <= numFillings; ++n)
            data.callFromPage ("refill", "[" + juce::String (n) + "]");
    });

    int torn = 0;
    juce::String firstTorn;

    for (int i = 0; i < numFillings; ++i)
    {
        const auto answer = data.callFromPage ("list", "[]");
        const auto list = ValueTreeReader::readJson (answer.toString());
        // Too few elements already mean a torn answer, for example a read between list.clear() and
        // the last push.
        bool whole = answer.isString() && list.isArray() && list.size() == 32;

        // Equal elements prove a single filling: a mix of 5s and 6s would have the right length
        // but come from two.
        for (int k = 0; whole && k < 32; ++k)
            whole = list[k] == list[0];

        // Counts every torn answer but keeps the text of the first one only, for the failure
        // message.
        if (! whole && torn++ == 0)
            firstTorn = answer.toString();
    }

    // Joined before the last read, so the final filling, 32 times 1500, is certain to be in place.
    filler.join();

    EXPECT_EQ (torn, 0) << "first torn answer: " << firstTorn;
    EXPECT_EQ (ValueTreeReader::readJson (data.callFromPage ("list", "[]").toString())[0].toString(),
               juce::String (numFillings));
}

TEST (ScriptWebViewComponent, AMissingResourceIsAConsoleErrorOfTheRootModule)
{
    auto folder = webFolder();
    WebViewFixture f ("W.setIndexFile(FileSystem.fromAbsolutePath(" + quoted (folder.getChildFile ("index.html")) + "));\n");

    EXPECT_TRUE (f.data().fetch ("/missing.js").isEmpty());
    const auto console = f.console();
    const juce::String line ("WebView Resource for /missing.js not found");
    // Equal positions mean that the line does not occur twice. They are also equal, both -1, when
    // it is absent, so the next check is needed as well.
    EXPECT_EQ (console.indexOf (line), console.lastIndexOf (line)) << console;
    ASSERT_TRUE (console.contains (line)) << console;

    if (auto* root = f.mc.getMainSynthChain())
    {
        EXPECT_TRUE (console.contains (root->getId() + ": " + line)) << console;
    }
}

//==============================================================================
TEST (WebViewResourcesRestore, EachChildBecomesEmbeddedDataUnderItsIdAndARestoreReplacesThem)
{
    ScriptTestController mc;

    // Builds the tree of one web view: its ID names the data, and its single resource has the same
    // path as its index file.
    auto child = [] (const juce::String& id, const juce::String& content)
    {
        juce::ValueTree c ("WebViewResources");
        c.setProperty ("ID", id, nullptr);
        c.setProperty ("IndexFile", "/index.html", nullptr);
        juce::ValueTree r ("Resource");
        r.setProperty ("path", "/index.html", nullptr);
        r.setProperty ("mime-type", "text/html", nullptr);
        // The bytes are stored without a terminating zero, so that the text read back has exactly
        // the same length.
        r.setProperty ("data", juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), nullptr);
        c.appendChild (r, nullptr);
        return c;
    };

    auto textAt = [&] (const char* id)
    {
        // "/" stands for the index file, so this finds the resource at "/index.html". Asking for
        // an unknown id would create data for it, which is why the tests below compare the list of
        // ids first.
        const auto r = mc.getOrCreateWebViewData (id)->fetch ("/");
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
    };

    juce::ValueTree project ("WebViewResources");
    project.appendChild (child ("A", "a page"), nullptr);
    project.appendChild (child ("B", "b page"), nullptr);
    mc.restoreWebResources (project);

    EXPECT_EQ (mc.getWebViewDataIds(), (juce::Array<juce::Identifier> { "A", "B" }));
    EXPECT_EQ (textAt ("A"), "a page");
    EXPECT_EQ (textAt ("B"), "b page");
    EXPECT_EQ (mc.getOrCreateWebViewData ("A")->getServerType(), WebViewData::Embedded);
    EXPECT_TRUE (mc.getOrCreateWebViewData ("A")->isCacheEnabled());

    // A library's package replaces them.
    juce::ValueTree library ("WebViewResources");
    library.appendChild (child ("C", "c page"), nullptr);
    // The restore does not merge: A and B are gone afterwards and only C is left.
    mc.restoreWebResources (library);
    EXPECT_EQ (mc.getWebViewDataIds(), (juce::Array<juce::Identifier> { "C" }));
    EXPECT_EQ (textAt ("C"), "c page");

    // Restoring an empty tree leaves no web-view data at all.
    mc.restoreWebResources ({});
    EXPECT_TRUE (mc.getWebViewDataIds().isEmpty());
}

} // namespace vantor::test
