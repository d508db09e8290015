// The web-view data while a script thread binds, resets and flips its flags
// and the message thread serves the page's requests and calls: every answer
// is a whole resource or an empty one, every call answers its binding's
// value or nothing. Fixed amounts of work on both sides (no timing), so it
// holds pinned to one core.

#include "tests/support/TestSupport.h"
#include "ui/interface/displays/WebViewData.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantor::test
{

TEST (WebViewDataThreads, ScriptThreadChangesNeverTearWhatThePageIsServed)
{
    const auto folder = testHome().getChildFile ("WebViewDataThreads");
    folder.createDirectory();
    const juce::String content = juce::String::repeatedString ("0123456789", 400);
    ASSERT_TRUE (folder.getChildFile ("page.js").replaceWithText (content));

    WebViewData::Ptr data (new WebViewData (juce::File {}));
    data->setRootDirectory (folder);
    data->setErrorLogger ([] (const juce::String&) {});

    std::atomic<bool> finished { false };

    struct ScriptThread : public juce::Thread
    {
        ScriptThread (WebViewData& d, std::atomic<bool>& f) : juce::Thread ("web view script"), data (d), finished (f) {}

        void run() override
        {
            for (int i = 0; i < 3000; ++i)
            {
                data.addCallback ("f", [i] (const juce::var&) { return juce::var (i); });
                data.setEnableCache ((i % 3) != 0);
                data.setUsePersistentCalls ((i % 2) == 0);
                data.setScaleFactorToZoom ((i % 5) != 0);
                data.addInitScript ("init" + juce::String (i) + "();");
                data.reset();
                data.clearCache();
            }

            finished.store (true);
        }

        WebViewData& data;
        std::atomic<bool>& finished;
    };

    ScriptThread script (*data, finished);
    script.startThread();

    int served = 0, whole = 0, calls = 0;

    // The message thread serves until the script thread is done, and some
    // more after it.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while ((! finished.load() || served < 200) && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto r = data->fetch (served % 2 == 0 ? "/page.js?v=1" : "/page.js");
        ++served;

        if (! r.isEmpty())
        {
            ASSERT_EQ (r.mimeType, "text/javascript");
            ASSERT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size()), content);
            ++whole;
        }

        const auto answer = data->callFromPage ("f", "[1]");
        ASSERT_TRUE (answer.isVoid() || (answer.isInt64() && (juce::int64) answer >= 0 && (juce::int64) answer < 3000));
        calls += answer.isVoid() ? 0 : 1;

        data->evaluate ("id", "code();");
        (void) data->getViewSetup();
    }

    EXPECT_TRUE (finished.load()) << "the script thread's changes, within 60 s";
    EXPECT_TRUE (script.stopThread (10000)) << "the script thread's end";
    EXPECT_GT (whole, 0);
    EXPECT_GE (served, 200);
    (void) calls;
}

} // namespace vantor::test
