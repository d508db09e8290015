// The real web view (built with CORVANE_WEBKIT; skipped otherwise and without
// a display): a WebKit page in its own process, shown by a WebViewWrapper in
// a window on the test display. The page reports what it sees through the
// bound function "report". Covered: the page and its script loaded through
// WebViewData::fetch in file mode and in embedded mode ("/" standing for the
// index file, a query part dropped), a missing file and a path out of the
// folder told to the error logger (the page getting nothing), bound
// functions whose answers (a text, a number, an object as JSON text) the
// page awaits before it goes on, stored calls and evaluated code run after
// DOMContentLoaded in a view made later, the zoom of a scaled view read back
// in the page, a navigation away from the data ignored (also of a frame or
// into a new window), nothing downloaded, and nothing of the view's process
// left once the view went (the process reaped), also when a bound function
// deletes the view while the page's call runs.

#include "platform/webview/WebKitProcessView.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/interface/displays/WebViewTestSupport.h"
#include "ui/interface/displays/WebViewData.h"
#include "ui/interface/displays/WebViewWrapper.h"

#include <gtest/gtest.h>

#include <map>

#include <signal.h>

namespace vantor::test
{
namespace
{

using platform::webview::WebKitProcessView;

// The page's script in both modes: what it reports once its content loaded.
const char* const pageScript = R"JS(
document.addEventListener('DOMContentLoaded', async function() {
  report('zoom ' + document.body.style.zoom);
  const text = await getText('a', 2);
  report('text ' + typeof text + ' ' + text);
  const number = await getNumber();
  report('number ' + typeof number + ' ' + number);
  const object = JSON.parse(await getObject());
  report('object ' + object.list.length + ' ' + object.name);
  fetch('/..%2Foutside.txt').then(function(r) { return r.text(); })
                            .then(function(t) { report('outside read ' + t); }, function() { report('outside refused'); });
});
)JS";

const char* const pageHtml = "<!DOCTYPE html><html><head><script src=\"app.js?v=2\"></script>"
                             "<link rel=\"stylesheet\" href=\"missing.css\"></head><body>page</body></html>";

class WebKitView : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if ! defined (CORVANE_WEBVIEW_PROGRAM)
        GTEST_SKIP() << "built without the real web view (CORVANE_WEBKIT)";
#else
        if (! hasDisplay())
            GTEST_SKIP() << "no display: run it under xvfb-run";

        WebKitProcessView::setProgram (juce::File (CORVANE_WEBVIEW_PROGRAM));
#endif
        root.deleteRecursively();
        ASSERT_TRUE (web.createDirectory().wasOk());
        ASSERT_TRUE (root.getChildFile ("outside.txt").replaceWithText ("not for the page"));

        data->setErrorLogger ([this] (const juce::String& t) { errors.add (t); });
        data->addCallback ("report", [this] (const juce::var& args) { reports.add (args[0].toString()); return juce::var(); });
        data->addCallback ("getText", [] (const juce::var& args) { return juce::var ("got " + args[0].toString() + args[1].toString()); });
        data->addCallback ("getNumber", [] (const juce::var&) { return juce::var (2.5); });
        data->addCallback ("getObject", [] (const juce::var&)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("name", "o");
            o->setProperty ("list", juce::Array<juce::var> { 1, 2, 3 });
            return juce::var (o);
        });

        window.setSize (400, 300);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        WebKitProcessView::setProgram (juce::File());
        root.deleteRecursively();
    }

    // A view of the data in the window (in a holder scaled by the factor)
    // once its posted build ran; null when it made no real view.
    std::unique_ptr<WebViewWrapper> openView (float scale = 1.0f)
    {
        holder.setTransform (juce::AffineTransform::scale (scale));
        holder.setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (holder);

        auto w = std::make_unique<WebViewWrapper> (data);
        w->setBounds (0, 0, 400, 300);
        holder.addAndMakeVisible (*w);
        EXPECT_TRUE (pumpUntil ([&] { return w->getView() != nullptr; })) << "the view's posted build";

        if (dynamic_cast<WebKitProcessView*> (w->getView()) == nullptr)
        {
            ADD_FAILURE() << "no real view: " << WebKitProcessView::getProgram().getFullPathName();
            return nullptr;
        }

        return w;
    }

    bool awaitReport (const juce::String& report)
    {
        return pumpUntil ([&] { return reports.contains (report); }, 60000);
    }

    void expectThePageRanWithItsCalls()
    {
        ASSERT_TRUE (awaitReport ("outside refused")) << reports.joinIntoString ("\n");

        // Each answer reached the page before its next line ran.
        const juce::StringArray expected { "zoom 1", "text string got a2", "number number 2.5", "object 3 o", "outside refused" };
        EXPECT_EQ (reports.joinIntoString ("\n"), expected.joinIntoString ("\n"));

        EXPECT_TRUE (errors.contains ("WebView Resource for /missing.css not found")) << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors.contains ("WebView Resource for /../outside.txt not found")) << errors.joinIntoString ("\n");
    }

    juce::File root { testHome().getChildFile ("WebKitView") };
    juce::File web { root.getChildFile ("web") };
    WebViewData::Ptr data { new WebViewData (juce::File()) };
    juce::StringArray errors, reports;
    juce::Component window, holder;
};

} // namespace

//==============================================================================
TEST_F (WebKitView, AFilePageLoadsThroughFetchAndAwaitsTheAnswersOfBoundFunctions)
{
    ASSERT_TRUE (web.getChildFile ("index.html").replaceWithText (pageHtml));
    ASSERT_TRUE (web.getChildFile ("app.js").replaceWithText (pageScript));
    data->setRootDirectory (web);
    data->setIndexFile ("/index.html");

    auto w = openView();
    ASSERT_NE (w, nullptr);
    expectThePageRanWithItsCalls();

    // The two files that were read, cached under their paths (the query of
    // the script's request dropped).
    EXPECT_EQ (data->getNumResources(), 2);
}

TEST_F (WebKitView, AnEmbeddedPageLoadsFromItsResources)
{
    juce::ValueTree tree ("WebViewResources");
    tree.setProperty ("IndexFile", "/index.html", nullptr);
    tree.appendChild (resourceChild ("/index.html", "text/html", pageHtml), nullptr);
    tree.appendChild (resourceChild ("/app.js", "text/javascript", pageScript), nullptr);
    data->restoreFromValueTree (tree);

    auto w = openView();
    ASSERT_NE (w, nullptr);
    expectThePageRanWithItsCalls();
}

TEST_F (WebKitView, StoredCallsEvaluatedCodeAndTheZoomReachAViewMadeLater)
{
    ASSERT_TRUE (web.getChildFile ("index.html").replaceWithText (
        "<!DOCTYPE html><html><head><script>"
        "function show(v) { report('show ' + v + ' ' + document.readyState); }"
        "document.addEventListener('DOMContentLoaded', function() { report('zoom ' + document.body.style.zoom); });"
        "</script></head><body>page</body></html>"));
    data->setRootDirectory (web);
    data->setIndexFile ("/index.html");

    // Before any view: only the latest call of a function is replayed.
    data->call ("show", "first");
    data->call ("show", "second");
    data->evaluate ("state", "report('state ' + document.readyState);");

    auto w = openView (1.5f);
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (awaitReport ("zoom 1.5")) << reports.joinIntoString ("\n");

    EXPECT_TRUE (reports.contains ("show second interactive")) << reports.joinIntoString ("\n");
    EXPECT_TRUE (reports.contains ("state interactive")) << reports.joinIntoString ("\n");
    EXPECT_FALSE (reports.joinIntoString ("\n").contains ("first"));
    EXPECT_FALSE (reports.joinIntoString ("\n").contains ("loading"));

    // Evaluated in the live page.
    data->evaluate ("check", "report('live zoom ' + document.body.style.zoom);");
    EXPECT_TRUE (awaitReport ("live zoom 1.5")) << reports.joinIntoString ("\n");
}

// A page elsewhere (the loopback server's) would reach the bound functions
// if the view went there, and a frame or window of one would reach the
// page's message handler directly (without the bound names).
TEST_F (WebKitView, ThePageCannotNavigateAwayFromTheData)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setRoute ("/elsewhere", LoopbackHttpServer::text ("<html><script>report('elsewhere');</script></html>", 200, "text/html"));
    server.setRoute ("/frame", LoopbackHttpServer::text (
        "<html><script>window.webkit.messageHandlers.corvane.postMessage('1\\nreport\\n[\\\"outside\\\"]');</script></html>",
        200, "text/html"));

    ASSERT_TRUE (web.getChildFile ("index.html").replaceWithText (
        "<!DOCTYPE html><html><head><script>"
        "document.addEventListener('DOMContentLoaded', function() {"
        "  var f = document.createElement('iframe'); f.src = '" + server.getBaseUrl() + "frame'; document.body.appendChild(f);"
        "  var d = document.createElement('iframe');"
        "  d.src = 'data:text/html,<script>window.webkit.messageHandlers.corvane.postMessage(\\'1\\\\nreport\\\\n[\\\"data\\\"]\\');</scr' + 'ipt>';"
        "  document.body.appendChild(d);"
        "  window.open('" + server.getBaseUrl() + "frame');"
        "  location.href = '" + server.getBaseUrl() + "elsewhere';"
        "  setTimeout(function() { report('still here ' + location.protocol); }, 1500);"
        "});"
        "</script></head><body>page</body></html>"));
    data->setRootDirectory (web);
    data->setIndexFile ("/index.html");

    auto w = openView();
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (awaitReport ("still here corvane:")) << reports.joinIntoString ("\n");
    pumpFor (300);

    for (const auto* other : { "elsewhere", "outside", "data" })
        EXPECT_FALSE (reports.contains (other)) << other << "\n" << reports.joinIntoString ("\n");

    EXPECT_EQ (server.getNumRequests(), 0);
}

// The view writes nothing to disk: a resource the page cannot show, or a
// link that asks for a download, is no download into the user's folders.
TEST_F (WebKitView, ThePageDownloadsNothing)
{
    juce::ValueTree tree ("WebViewResources");
    tree.setProperty ("IndexFile", "/index.html", nullptr);
    tree.appendChild (resourceChild ("/index.html", "text/html",
        "<!DOCTYPE html><html><head><script>"
        "document.addEventListener('DOMContentLoaded', function() {"
        "  var a = document.createElement('a'); a.href = '/notes.txt'; a.download = 'saved-notes.txt';"
        "  document.body.appendChild(a); a.click();"
        "  setTimeout(function() { report('clicked'); location.href = '/archive.zip'; }, 500);"
        "  setTimeout(function() { report('still here ' + location.pathname); }, 2000);"
        "});"
        "</script></head><body>page</body></html>"), nullptr);
    tree.appendChild (resourceChild ("/notes.txt", "text/plain", "notes"), nullptr);
    tree.appendChild (resourceChild ("/archive.zip", "application/zip", "PK not really"), nullptr);
    data->restoreFromValueTree (tree);

    // What other tests of the process left in the home is no download, but
    // a file of theirs the page writes over is; a download is known by its
    // name or by holding one of the two resources, under any name.
    std::map<juce::String, std::pair<juce::int64, juce::int64>> before;

    for (const auto& entry : juce::RangedDirectoryIterator (testHome(), true, "*", juce::File::findFiles))
        before[entry.getFile().getFullPathName()] = { entry.getFileSize(), entry.getModificationTime().toMilliseconds() };

    auto w = openView();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (awaitReport ("still here /")) << reports.joinIntoString ("\n");
    pumpFor (500);

    for (const auto& entry : juce::RangedDirectoryIterator (testHome(), true, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto found = before.find (file.getFullPathName());

        if (found != before.end()
            && found->second == std::make_pair (entry.getFileSize(), entry.getModificationTime().toMilliseconds()))
            continue;

        const auto named = file.getFileName().containsIgnoreCase ("notes") || file.getFileName().containsIgnoreCase ("archive");
        const auto body = entry.getFileSize() < 64 ? file.loadFileAsString() : juce::String();
        EXPECT_FALSE (named || body == "notes" || body == "PK not really")
            << file.getFullPathName() << (found != before.end() ? " (written over)" : " (new)");
    }
}

TEST_F (WebKitView, NothingOfTheViewIsLeftOnceItWentAlsoFromInsideAPageCall)
{
    ASSERT_TRUE (web.getChildFile ("index.html").replaceWithText (
        "<!DOCTYPE html><html><head><script>"
        "document.addEventListener('DOMContentLoaded', async function() {"
        "  report('loaded'); await closeView(); report('after close');"
        "});"
        "</script></head><body>page</body></html>"));
    data->setRootDirectory (web);
    data->setIndexFile ("/index.html");

    std::unique_ptr<WebViewWrapper> w;
    int group = 0;

    data->addCallback ("closeView", [&] (const juce::var&)
    {
        w.reset();
        return juce::var (1);
    });

    for (int round = 0; round < 3; ++round)
    {
        reports.clear();
        w = openView();
        ASSERT_NE (w, nullptr);
        group = dynamic_cast<WebKitProcessView*> (w->getView())->getProcessId();
        ASSERT_GT (group, 0);
        ASSERT_TRUE (awaitReport ("loaded")) << round;

        // The page's call deleted the view that serves it.
        ASSERT_TRUE (pumpUntil ([&] { return w == nullptr; }, 60000)) << "the page's call of closeView";
        EXPECT_EQ (data->getNumViews(), 0);
        EXPECT_TRUE (pumpUntil ([&] { return liveProcessesInGroup (group) == 0; }, 10000))
            << "the view's processes to end: " << liveProcessesInGroup (group) << " left";
        EXPECT_FALSE (juce::File ("/proc").getChildFile (juce::String (group)).exists()) << "the view's process reaped";
        pumpFor (50);
        EXPECT_FALSE (reports.contains ("after close"));
    }
}

} // namespace vantor::test
