// Regular expressions over long texts on a thread with a small stack, as a
// script thread has: the library's recursive search would overflow it; the
// calls answer (or give void) and never crash.

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vantor::test
{
namespace
{

// Runs one function on a thread of its own with a 512 KB stack.
class SmallStackThread : public juce::Thread
{
public:
    explicit SmallStackThread (std::function<void()> f)
        : juce::Thread ("Small Stack", 512 * 1024), function (std::move (f))
    {
    }

    void run() override
    {
        function();
        done = true;
    }

    std::function<void()> function;
    std::atomic<bool> done { false };
};

// The searches take about a second in the release build and well over a
// minute in the ThreadSanitizer build on a busy machine (84 s were seen), so
// the deadline is 240 s, inside the test's limit of 300. A thread that is
// still searching then ends the test's process with that message: its
// function and what it refers to (the caller's fixture) cannot be destroyed
// under it (when the wait ran out at 120 s, the thread's function was
// deleted while the thread still read it).
bool runOnSmallStack (std::function<void()> f)
{
    SmallStackThread thread (std::move (f));
    thread.startThread();

    if (! thread.waitForThreadToExit (240000))
    {
        std::fprintf (stderr, "the searches on the small stack did not end within 240 s\n");
        std::abort();
    }

    return thread.done.load();
}

TEST (EngineTextToolsThreads, LongTextsOnASmallStack)
{
    EngineScriptFixture f;

    // The AddressSanitizer build's code is many times slower: a pass over a
    // million characters took about 6 s there (0.2 s in a release build),
    // past the engine's limit of 5 s and, on a busy machine, a search's own
    // of 10 s. It searches a quarter of the text (whose recursive search
    // would still take some 280 MB of stack there, far past this thread's)
    // under a longer limit of the engine.
#if defined (__SANITIZE_ADDRESS__)
    constexpr int doublings = 8;
    f.script->getEngine()->maximumExecutionTime = 60.0;
#else
    constexpr int doublings = 10;
#endif
    constexpr int length = 1000 << doublings;

    f.eval ("var longA = \"\"; for (var i = 0; i < 1000; i++) longA += \"a\";");
    f.eval ("var chunk = longA; for (var j = 0; j < " + juce::String (doublings) + "; j++) chunk += chunk;");

    // 1,024,000 characters (256,000), with and without the "c" that
    // completes a match.
    f.eval ("var noMatch = chunk;");
    f.eval ("var withMatch = chunk + \"c\";");
    ASSERT_EQ ((int) f.eval ("withMatch.length"), length + 1);

    juce::var matchesNone, matchesOne, matchesNoneList, matchesOneList, shortList;

    ASSERT_TRUE (runOnSmallStack ([&]
    {
        matchesNone = f.eval ("Engine.matchesRegex(noMatch, \"(a|b)*c\")");
        matchesOne = f.eval ("Engine.matchesRegex(withMatch, \"(a|b)*c\")");
        matchesNoneList = f.eval ("Engine.getRegexMatches(noMatch, \"(a|b)*c\")");
        matchesOneList = f.eval ("Engine.getRegexMatches(withMatch, \"(a|b)*c\")");
        shortList = f.eval ("Engine.getRegexMatches(chunk.substring(0, 50000) + \"c\", \"(a|b)*c\")");
    })) << "the searches did not end";

    EXPECT_FALSE ((bool) matchesNone);

    // The thread sanitizer makes a search over a million characters many
    // times slower: each may end at a search's time limit (no match, no
    // list), so only the searches' end is its check; the other builds check
    // the results.
#if defined (__SANITIZE_THREAD__)
    return;
#endif
    EXPECT_TRUE ((bool) matchesOne);
    EXPECT_TRUE (matchesNoneList.isVoid());

    // Too long for the stack of the worker: void, not a crash.
    EXPECT_TRUE (matchesOneList.isVoid() || (matchesOneList.isArray() && matchesOneList[0].toString().length() == length + 1));

    // Fits the worker's stack: the whole match and its last group.
    ASSERT_TRUE (shortList.isArray());
    EXPECT_EQ (shortList.size(), 2);
    EXPECT_EQ (shortList[0].toString().length(), 50001);
    EXPECT_EQ (shortList[1].toString(), "a");
}

// Patterns whose backtracking search would not end (the alternatives of a
// repeated group that match the same text, before a character that is not
// there) are answered by the linear engine, right and within the run's time
// limit; those it cannot take (back-references) stop at the limit with a
// located error, on the calling thread and on the worker alike, as does a
// search that the limit leaves no room for; the run after them goes on.
TEST (EngineTextToolsThreads, EndlessBacktrackingStopsAtTheRunsTimeLimit)
{
    EngineScriptFixture f;
    f.script->getEngine()->maximumExecutionTime = 0.5;
    f.eval ("var shortRun = \"\"; for (var i = 0; i < 60; i++) shortRun += \"a\";");
    f.eval ("var longRun = \"\"; for (var i = 0; i < 600; i++) longRun += \"a\";");
    f.eval ("var veryLongRun = \"a\"; for (var i = 0; i < 17; i++) veryLongRun += veryLongRun;");

    struct Case
    {
        const char* call;
        const char* answer; // nullptr: the located time-out
    };

    // Short texts are searched on the calling thread, long ones (for this
    // small stack) on the worker. Over 131,072 characters "(a|b){1000}c"
    // takes seconds, more than the limit leaves.
    const Case cases[] = {
        { "Engine.getRegexMatches(shortRun + \"Xb\", \"(a|aa)*b\")[0]", "b" },
        { "Engine.getRegexMatches(longRun + \"Xb\", \"(a|aa)*b\").length", "2" },
        { "Engine.matchesRegex(longRun + \"b\", \"^(a|aa)*b$\")", "1" },
        // The backtracking path stopped here and answered "no match".
        { "Engine.matchesRegex(veryLongRun + \"c\", \"(a|b)*c\")", "1" },
        { "Engine.getRegexMatches(veryLongRun + \"c\", \"(a|b)*c\")[0].length", "131073" },
        { "Engine.matchesRegex(shortRun, \"(a|aa)*\\\\1c\")", nullptr },
        { "Engine.matchesRegex(longRun, \"(a|aa)*\\\\1c\")", nullptr },
        { "Engine.matchesRegex(veryLongRun, \"(a|b){1000}c\")", nullptr },
        { "Engine.getRegexMatches(veryLongRun, \"(a|b){1000}c\")", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        juce::var answer, after;

        ASSERT_TRUE (runOnSmallStack ([&]
        {
            answer = c.answer != nullptr ? f.eval (c.call) : f.eval (juce::String ("var answer = ") + c.call + ";");
            after = f.eval ("Engine.getRegexMatches(\"xab\", \"a(b)\")");
        })) << "the search did not end";

        if (c.answer == nullptr)
            EXPECT_TRUE (answer.toString().contains ("Execution timed out")) << answer.toString();
        else
            EXPECT_EQ (answer.toString(), juce::String (c.answer));

        ASSERT_TRUE (after.isArray());
        EXPECT_EQ (after[1].toString(), "b");
    }
}

// Patterns whose repetitions may match nothing: the library walks every
// copy of such a repetition without taking a character, one nested call a
// step ("(a?){4000}" took about 1 MB of stack for a text of one character,
// and overflowed this thread's 512 KB). Such a wide pattern is refused as
// an invalid one; a repetition that must take a character stays narrow at
// any count, and narrow patterns are searched as before.
TEST (EngineTextToolsThreads, WidePatternsAreRefusedNotWalkedOffTheStack)
{
    EngineScriptFixture f;

    // A narrow repetition of 1000 over as many characters: the pass visits
    // every copy at every character, which took 1.2 s in the
    // AddressSanitizer build (its code is many times slower), past the
    // engine's limit of 5 s on a busy machine, as it did in the
    // ThreadSanitizer build; 250 copies there.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr int copies = 250;
#else
    constexpr int copies = 1000;
#endif
    f.eval ("var ab = \"\"; for (var i = 0; i < " + juce::String (copies / 2) + "; i++) ab += \"ab\";");
    const auto narrowCall = "Engine.matchesRegex(ab + \"c\", \"(a|b){" + juce::String (copies) + "}c\")";

    struct Case
    {
        juce::String call;
        const char* answer;  // as text: "0", "1", "" for void, or a match
    };

    const Case cases[] = {
        { "Engine.matchesRegex(\"b\", \"(a?){4000}\")", "0" },
        { "Engine.matchesRegex(\"b\", \"((a?)?){1500}b\")", "0" },
        { "Engine.matchesRegex(\"b\", \"(?:(^|$|\\\\b)){3000}\")", "0" },
        { "Engine.getRegexMatches(\"b\", \"(a|){3000}b\")", "" },
        { "Engine.matchesRegex(\"aab\", \"(a?){100}b\")", "1" },
        { "Engine.getRegexMatches(\"xaab\", \"(a?){100}b\")[0]", "aab" },
        { narrowCall, "1" },
        { "Engine.matchesRegex(\"aaa\", \"a{0,5000}$\")", "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        juce::var answer;

        ASSERT_TRUE (runOnSmallStack ([&] { answer = f.eval (c.call); }))
            << "the search did not end";

        EXPECT_EQ (answer.isVoid() ? juce::String() : answer.toString(), juce::String (c.answer));
    }
}

} // namespace
} // namespace vantor::test
