// The shared web-view data and the view that shows it, through the headless
// web view acting as the page: resource requests in the three modes, the
// cache, paths that try to leave the resource folder, the restore of
// embedded resources, reset, the call texts, stored calls replayed in views
// made later, and the zoom scripts.

#include "core/compression/ValueTreeReader.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/interface/displays/WebViewTestSupport.h"
#include "ui/interface/displays/WebViewData.h"
#include "ui/interface/displays/WebViewWrapper.h"

#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using HeadlessView = platform::webview::HeadlessView;

// Passes the byte count, since the resource data need not end in a zero. An empty resource gives
// an empty string.
juce::String textOf (const WebViewData::Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

// Only the "IndexFile" property follows the parameter; the one resource stays "/index.html". A
// caller that passes another name gets a tree whose index file has no resource, which is enough to
// check what a restore stores.
juce::ValueTree embeddedTree (const juce::String& indexFile = "/index.html")
{
    juce::ValueTree tree ("WebViewResources");
    tree.setProperty ("IndexFile", indexFile, nullptr);
    tree.appendChild (resourceChild ("/index.html", "text/html", "<html>embedded</html>"), nullptr);
    return tree;
}

// A folder with the page's files and a secret beside it; the data reads
// the folder and records what its logger hears.
struct FileFixture
{
    // Clears what an earlier run may have left, writes the files and only then points the data at
    // the folder. Setting the root directory is what puts the data into file mode.
    FileFixture()
    {
        root.deleteRecursively();
        // Creates the missing parents too, so root and web exist from here on. "sub" has to be
        // real for the request that goes into it and then climbs out with "..".
        web.getChildFile ("sub").createDirectory();
        EXPECT_TRUE (web.getChildFile ("index.html").replaceWithText ("<html>files</html>"));
        EXPECT_TRUE (web.getChildFile ("app.js").replaceWithText ("var a = 1;"));
        EXPECT_TRUE (web.getChildFile ("style.css").replaceWithText ("body {}"));
        EXPECT_TRUE (web.getChildFile ("logo.png").replaceWithText ("not really a png"));
        EXPECT_TRUE (root.getChildFile ("secret.txt").replaceWithText ("secret"));
        // The link lies inside the served folder but its target does not, so a check of the path
        // text alone would accept it.
        EXPECT_TRUE (root.getChildFile ("secret.txt").createSymbolicLink (web.getChildFile ("link.txt"), true));

        data->setRootDirectory (web);
        data->setIndexFile ("/index.html");
        data->setErrorLogger ([this] (const juce::String& t) { errors.add (t); });
    }

    ~FileFixture() { root.deleteRecursively(); }

    // Declared before web, which is initialised from it; members are initialised in the order of
    // their declaration.
    juce::File root { testHome().getChildFile ("WebViewData") };
    juce::File web { root.getChildFile ("web") };
    WebViewData::Ptr data { new WebViewData (juce::File()) };
    juce::StringArray errors;
};

// A view of the data once its posted build ran.
std::unique_ptr<WebViewWrapper> openView (const WebViewData::Ptr& data, int width = 600, int height = 400)
{
    // The constructor only posts the build of the view, so the message loop has to run before
    // getView gives anything. The size is set first, so the view is built for a wrapper that
    // already has its bounds.
    auto w = std::make_unique<WebViewWrapper> (data);
    w->setSize (width, height);
    EXPECT_TRUE (pumpUntil ([&] { return w->getView() != nullptr; })) << "the view's posted build";
    return w;
}

// Gives the headless view behind the wrapper, on which a test plays the page: it requests
// resources, calls bound functions and fires DOMContentLoaded. Call it only after the posted build
// has run.
HeadlessView& page (WebViewWrapper& w)
{
    auto* v = dynamic_cast<HeadlessView*> (w.getView());
    EXPECT_NE (v, nullptr);
    return *v;
}

} // namespace

//==============================================================================
TEST (WebViewData, RequestsAnswerTheIndexEmbeddedResourcesAndFilesWithTheirTypes)
{
    WebViewData::Ptr embeddedData (new WebViewData (juce::File {}));
    auto& embedded = *embeddedData;
    embedded.restoreFromValueTree (embeddedTree());

    auto r = embedded.fetch ("/");
    EXPECT_EQ (textOf (r), "<html>embedded</html>");
    EXPECT_EQ (r.mimeType, "text/html");
    EXPECT_EQ (textOf (embedded.fetch ("/?x=1")), "<html>embedded</html>") << "\"/\" once the query is gone";

    FileFixture f;

    struct Case
    {
        const char* request;
        const char* mime;
        const char* content;
    };

    // The content of "logo.png" is plain text, so its "image/png" can only come from the file's
    // extension. The first case also shows that the query is dropped before the file and its type
    // are looked up.
    for (const auto& c : { Case { "/app.js?v=2", "text/javascript", "var a = 1;" }, Case { "/logo.png", "image/png", "not really a png" },
                           Case { "/style.css", "text/css", "body {}" }, Case { "/", "text/html", "<html>files</html>" } })
    {
        const auto answer = f.data->fetch (c.request);
        EXPECT_EQ (answer.mimeType, c.mime) << c.request;
        EXPECT_EQ (textOf (answer), c.content) << c.request;
    }

    EXPECT_TRUE (f.errors.isEmpty()) << f.errors.joinIntoString ("; ");
}

TEST (WebViewData, WithoutCacheEveryRequestReadsTheDiskWithItTheMemoryAnswers)
{
    FileFixture f;
    // Has to be switched off first, as file mode caches by default.
    f.data->setEnableCache (false);

    EXPECT_EQ (textOf (f.data->fetch ("/app.js")), "var a = 1;");
    ASSERT_TRUE (f.web.getChildFile ("app.js").replaceWithText ("var b = 2;"));
    EXPECT_EQ (textOf (f.data->fetch ("/app.js")), "var b = 2;");
    EXPECT_EQ (f.data->getNumResources(), 0);

    f.data->setEnableCache (true);
    // The first request after switching the cache on still reads the disk and stores the answer.
    // That stored copy is what the request after the deletion gets.
    EXPECT_EQ (textOf (f.data->fetch ("/app.js")), "var b = 2;");
    ASSERT_TRUE (f.web.getChildFile ("app.js").deleteFile());
    EXPECT_EQ (textOf (f.data->fetch ("/app.js")), "var b = 2;") << "served from memory";
    EXPECT_EQ (f.data->getNumResources(), 1);

    // Turning the cache off empties it.
    f.data->setEnableCache (false);
    EXPECT_EQ (f.data->getNumResources(), 0);
    // The file was deleted above and its copy went with the cache, so nothing is left to answer
    // from.
    EXPECT_TRUE (f.data->fetch ("/app.js").isEmpty());
}

TEST (WebViewData, MissingFilesAndPathsOutOfTheFolderAnswerEmptyAndAreLogged)
{
    FileFixture f;

    // Besides the missing file, the paths try to leave by "..", by ".." after a real subfolder, by
    // the symbolic link and by an absolute path after the slash. "?x" is empty once its query is
    // cut.
    for (const auto& path : { juce::String ("/missing.js"), juce::String ("/../secret.txt"), juce::String ("/sub/../../secret.txt"),
                              juce::String ("/link.txt"), "/" + f.root.getChildFile ("secret.txt").getFullPathName(), juce::String ("?x") })
    {
        // Emptied for each path, so that exactly one message must come from each request.
        f.errors.clear();
        const auto answer = f.data->fetch (path);
        EXPECT_TRUE (answer.isEmpty()) << path << ": " << textOf (answer);
        ASSERT_EQ (f.errors.size(), 1) << path;
        // The message names the path without its query. For "?x" the name is empty, which leaves
        // two spaces between "for" and "not".
        EXPECT_EQ (f.errors[0], "WebView Resource for " + path.upToFirstOccurrenceOf ("?", false, false) + " not found");
    }

    // The cache is on here, so this also shows that a failed request leaves no empty entry behind.
    EXPECT_EQ (f.data->getNumResources(), 0);

    // Parts that start with "~" are plain names inside the folder (the link
    // check had read them as home folders and recursed for ever).
    for (const auto& name : tildePaths ("page.js"))
    {
        // The path is joined as text because getChildFile would take a name starting with "~" for
        // an absolute path and leave the web folder.
        const juce::File file (f.web.getFullPathName() + "/" + name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("var at = \"" + name + "\";"));
        EXPECT_EQ (textOf (f.data->fetch ("/" + name)), "var at = \"" + name + "\";") << name;
    }

    // No resource mode: empty, and no error.
    WebViewData::Ptr noneData (new WebViewData (juce::File {}));
    auto& none = *noneData;
    juce::StringArray errors;
    none.setErrorLogger ([&] (const juce::String& t) { errors.add (t); });
    EXPECT_TRUE (none.fetch ("/index.html").isEmpty());
    EXPECT_TRUE (errors.isEmpty());
}

TEST (WebViewData, AnEmbeddedRestoreKeepsItsModeAndOnlyItsOwnTreeTypeIsRead)
{
    WebViewData::Ptr ptr (new WebViewData (juce::File {}));
    auto& data = *ptr;
    // Switched off so that the successful restore, which turns the cache on, can be told from the
    // two ignored ones, which must leave it off.
    data.setEnableCache (false);

    // Another type, or none: nothing changes.
    data.restoreFromValueTree (juce::ValueTree ("Other").createCopy());
    data.restoreFromValueTree ({});
    EXPECT_EQ (data.getServerType(), WebViewData::None);
    EXPECT_FALSE (data.isCacheEnabled());
    EXPECT_EQ (data.getNumResources(), 0);

    // The tree has no resource called "/start.html": the restore stores the name without looking
    // it up.
    data.restoreFromValueTree (embeddedTree ("/start.html"));
    EXPECT_EQ (data.getServerType(), WebViewData::Embedded);
    EXPECT_TRUE (data.isCacheEnabled());
    EXPECT_EQ (data.getIndexFile(), "/start.html");
    EXPECT_EQ (data.getNumResources(), 1);

    // Once resources are embedded, a root directory is ignored: neither the mode nor the directory
    // changes, so a later call cannot send requests to the disk.
    data.setRootDirectory (testHome());
    EXPECT_EQ (data.getServerType(), WebViewData::Embedded);
    EXPECT_EQ (data.getResourceDirectory(), juce::File());
}

// The page's arguments are outside input: the function hears them only
// when they are a JSON array that the checked reader takes, no longer than
// the bound and with no more containers than the engine writes as JSON.
TEST (WebViewData, ThePagesArgumentsReachTheFunctionOnlyWithinTheReadersBounds)
{
    WebViewData data (juce::File {});
    int heard = 0;
    // The answer is a number, even for an empty array, so a void answer below can only mean that
    // the function was not called.
    data.addCallback ("f", [&] (const juce::var& args) { ++heard; return juce::var (args.size()); });

    auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    // Puts n empty arrays into one outer array: containers (3) gives "[[],[],[]]", four containers
    // in all, only two deep. So the count is tested apart from the depth.
    auto containers = [] (int n) { return "[" + juce::String::repeatedString ("[],", n - 1) + "[]]"; };
    // The text alone fills the bound, and the brackets and quotes add four more characters, so the
    // whole argument is just too long.
    const auto longText = "[\"" + juce::String::repeatedString ("x", (int) WebViewData::maxArgumentBytes) + "\"]";

    struct Case
    {
        const char* what;
        juce::String json;
        bool reaches;
    };

    // The refused cases differ in their reason: an object and a number are valid JSON but no
    // argument list, while the later ones are arrays that break one bound each. The accepted large
    // ones show that the bounds leave room for big calls.
    const Case cases[] = {
        { "an array", "[1, \"a\", {\"b\": [2]}]", true },
        { "an empty array", "[]", true },
        { "no JSON", "not json", false },
        { "an object", "{\"a\": 1}", false },
        { "a number", "3", false },
        { "200 deep", nested (200), true },
        { "past the reader's depth", nested (ValueTreeReader::maxDepth + 10), false },
        { "20 digits in a row", "[12345678901234567890]", false },
        { "60000 containers", containers (60000), true },
        { "more containers than the engine writes", containers (ScriptValues::maxJsonContainers + 10), false },
        { "longer than the bound", longText, false },
    };

    for (const auto& c : cases)
    {
        const auto before = heard;
        const auto answer = data.callFromPage ("f", c.json);
        EXPECT_EQ (heard - before, c.reaches ? 1 : 0) << c.what;
        EXPECT_EQ (answer.isVoid(), ! c.reaches) << c.what;
    }
}

TEST (WebViewData, ResetDropsEverythingOnlyWhileTheCacheIsOff)
{
    FileFixture f;
    f.data->addCallback ("f", [] (const juce::var&) { return juce::var (1); });
    f.data->evaluate ("a", "one();");
    f.data->addInitScript ("init();");
    f.data->fetch ("/app.js");

    // With the cache on, reset changes nothing: the callback, the stored call, the init script and
    // the cached file all stay.
    f.data->reset();
    EXPECT_EQ (f.data->getCallbackNames(), juce::StringArray ("f"));
    EXPECT_EQ (f.data->getPersistentCalls().size(), 1);
    EXPECT_EQ (f.data->getInitScripts().size(), 1);
    EXPECT_EQ (f.data->getNumResources(), 1);

    f.data->setEnableCache (false);
    f.data->fetch ("/app.js");
    f.data->reset();
    EXPECT_TRUE (f.data->getCallbackNames().isEmpty());
    EXPECT_EQ (f.data->getPersistentCalls().size(), 0);
    EXPECT_TRUE (f.data->getInitScripts().isEmpty());
    EXPECT_EQ (f.data->getNumResources(), 0);
}

//==============================================================================
TEST (WebViewCalls, TheCallTextIsTheFunctionWithItsArgumentAndNoTextCanEndItEarly)
{
    juce::Array<juce::var> list { 1, 2.5 };
    // A list becomes one JSON argument and is not spread over several: the function gets a single
    // array.
    EXPECT_EQ (WebViewData::createCallCode ("f", list), "f(" + ScriptValues::toJSON (list, false, 15) + ");");
    EXPECT_EQ (WebViewData::createCallCode ("f", 3), "f(3);");
    EXPECT_EQ (WebViewData::createCallCode ("f", "a"), "f(\"a\");");
    // A text that already stands in quotes is not quoted again, so it gives the same call as the
    // bare text above.
    EXPECT_EQ (WebViewData::createCallCode ("f", "\"a\""), "f(\"a\");");

    // Whatever the text holds, the call has one argument: that whole text.
    for (const auto& text : { juce::String ("x\"); alert(1); (\""), juce::String ("back\\slash"), juce::String ("line\nbreak"),
                              juce::String ("</script><script>alert(1)</script>"), juce::String::fromUTF8 ("sep\xe2\x80\xa8" "arator") })
    {
        const auto code = WebViewData::createCallCode ("f", text);
        ASSERT_TRUE (code.startsWith ("f(\"") && code.endsWith ("\");")) << code;
        EXPECT_FALSE (code.containsAnyOf ("\n\r")) << code;
        // Inside an HTML script element "</script" ends the script even within a string, so the
        // code must not contain "</" in plain form.
        EXPECT_FALSE (code.contains ("</")) << code;

        // Cuts the argument out of the call: f("x"); becomes "x" once the text up to the first
        // bracket and the last two characters are gone. Put into brackets, it must read back as an
        // array of one element that equals the input.
        const auto parsed = ValueTreeReader::readJson ("[" + code.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (2) + "]");
        ASSERT_EQ (parsed.size(), 1) << code;
        EXPECT_EQ (parsed[0].toString(), text) << code;
    }
}

TEST (WebViewCalls, StoredCallsRunInLaterViewsOnceTheirContentHasLoaded)
{
    WebViewData::Ptr ptr (new WebViewData (juce::File {}));
    auto& data = *ptr;
    // The two ids differ only in case, so the second call replaces the first. That is why
    // "first();" must not run in the view made later.
    data.evaluate ("f", "first();");
    data.evaluate ("F", "second();");
    data.call ("g", 3);
    EXPECT_EQ (data.getPersistentCalls().size(), 2) << "one id, ignoring case, and the call's";

    auto view = openView (ptr);
    auto& p = page (*view);
    EXPECT_FALSE (p.getRunCode().contains ("second();")) << "before DOMContentLoaded";

    p.fireDOMContentLoaded();
    EXPECT_TRUE (p.getRunCode().contains ("second();"));
    EXPECT_TRUE (p.getRunCode().contains ("g(3);"));
    EXPECT_FALSE (p.getRunCode().contains ("first();"));

    // Without persistence: existing views only.
    data.setUsePersistentCalls (false);
    data.evaluate ("h", "now();");
    // With persistence off, the code goes straight to the open view and is not stored, so the view
    // opened next must not have it.
    EXPECT_EQ (p.getEvaluatedCode().strings.getLast(), "now();");

    auto later = openView (ptr);
    page (*later).fireDOMContentLoaded();
    EXPECT_FALSE (page (*later).getRunCode().contains ("now();"));
}

//==============================================================================
TEST (WebViewWrapperView, AViewIsBuiltByAPostedCallFromTheDataAndNoneOnceTheWrapperWent)
{
    WebViewData::Ptr ptr (new WebViewData (juce::File {}));
    auto& data = *ptr;
    data.addInitScript ("init();");
    data.evaluate ("a", "one();");
    data.addCallback ("f", [] (const juce::var& args) { return juce::var ((int) args.size() * 10); });
    data.setEnableDebugMode (true);

    // The list of live views is shared by the whole process, so the test compares with a count
    // taken beforehand and does not expect zero.
    const auto viewsBefore = HeadlessView::getLiveViews().size();

    {
        // The wrapper registers with the data at once but only posts the build of its view. It is
        // destroyed before the message loop runs, and the pumping below gives that posted call its
        // chance to do harm.
        WebViewWrapper gone (ptr);
        EXPECT_EQ (data.getNumViews(), 1);
    }

    EXPECT_EQ (data.getNumViews(), 0);
    pumpFor (50);
    EXPECT_EQ (HeadlessView::getLiveViews().size(), viewsBefore) << "no view for a wrapper that went";

    WebViewWrapper w (ptr);
    data.addView (&w);
    EXPECT_EQ (data.getNumViews(), 1) << "registered once";
    EXPECT_EQ (w.getView(), nullptr) << "built later, on the message thread";
    ASSERT_TRUE (pumpUntil ([&] { return w.getView() != nullptr; })) << "the view's posted build";

    auto& p = page (w);
    EXPECT_TRUE (p.isDebugMode());
    // Scripts run in this order: the data's own init scripts, then the stored calls, each wrapped
    // to wait for the content. Only the first two are checked by text; more may follow.
    ASSERT_GE (p.getInitScripts().size(), 3);
    EXPECT_EQ (p.getInitScripts()[0], "init();");
    EXPECT_EQ (p.getInitScripts()[1], "document.addEventListener('DOMContentLoaded', function() { one(); }, false);");
    EXPECT_EQ (p.getBoundNames(), juce::StringArray ("f"));
    // The JSON array becomes the argument list: two elements, so 2 * 10 = 20.
    EXPECT_EQ ((int) p.callFunction ("f", "[1, 2]"), 20);
    EXPECT_TRUE (p.callFunction ("f", "not json").isVoid());

    // A binding made later answers this view's page too; a reset drops it.
    data.addCallback ("f", [] (const juce::var&) { return juce::var ("new"); });
    EXPECT_EQ (p.callFunction ("f", "[]").toString(), "new");
    // Needed before the reset, which drops nothing while the cache is on.
    data.setEnableCache (false);
    data.reset();
    EXPECT_TRUE (p.callFunction ("f", "[]").isVoid());

    // The page's requests go to the data.
    data.restoreFromValueTree (embeddedTree());
    // The resources were restored after this view was built, so the view has to ask the data on
    // each request rather than keep a copy.
    EXPECT_EQ (textOf (p.requestResource ("/")), "<html>embedded</html>");

    ASSERT_NE (w.getNativeChild(), nullptr);
    EXPECT_EQ (w.getNativeChild()->getBounds(), w.getLocalBounds());
}

TEST (WebViewWrapperView, TheScaleZoomsTheBodyOrResizesTheWindow)
{
    WebViewData::Ptr ptr (new WebViewData (juce::File {}));
    auto& data = *ptr;
    auto view = openView (ptr, 600, 400);
    auto& p = page (*view);

    view->setScale (1.5f);
    const juce::String zoom ("document.body.style.zoom = 1.5;");
    // The zoom is stored under a fixed id, so a later scale replaces it, runs at once in the open
    // page and is also added as an init script that waits for the content.
    EXPECT_EQ (data.getPersistentCalls()["scaleFactor"], zoom);
    EXPECT_EQ (p.getEvaluatedCode().strings.getLast(), zoom);
    EXPECT_EQ (p.getInitScripts().strings.getLast(), WebViewWrapper::wrapInContentLoaded (zoom));

    data.setScaleFactorToZoom (false);
    // Shrunk to nothing so that the bounds checked below can only come from setScale. In this mode
    // the window gets the wrapper's own 600 by 400, not multiplied by the scale of 1.5.
    view->getNativeChild()->setSize (0, 0);
    view->setScale (1.5f);
    EXPECT_EQ (p.getEvaluatedCode().strings.getLast(), "window.resizeTo(600, 400);");
    EXPECT_EQ (view->getNativeChild()->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
}

} // namespace vantor::test
