/*
 * Checks the controller's console and overlay messages, above all what happens when they are sent
 * from threads other than the message thread. In both cases a send only leaves something behind,
 * and a later step on the message thread writes the console document or calls the overlay
 * listeners. The tests therefore send first, then pump the message loop or run that step by hand,
 * and only then compare. Worker threads are joined before results that depend on them are read,
 * and some tests capture standard error to see what the echo writes.
 */
#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "frontend/controller/StandardErrorEcho.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/CapturedStandardError.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace vantor
{
namespace
{

using test::TestMainController;
using Console = MainController::CodeHandler;

} // namespace

// Writes from several threads reach the message thread in the order each
// thread wrote them.
TEST (ConsoleThreads, WritesFromAnyThreadArriveOnTheMessageThreadInOrder)
{
    TestMainController mc;
    auto& console = mc.getConsoleHandler();

    constexpr int numThreads = 4;
    constexpr int perThread = 500;

    {
        std::vector<std::unique_ptr<test::ExecutorThread>> writers;

        for (int t = 0; t < numThreads; ++t)
        {
            writers.push_back (std::make_unique<test::ExecutorThread>());
            writers.back()->post ([&console, t]
            {
                // The second argument alternates between 0 and 1, so the order has to hold across
                // both values and not just within one.
                for (int i = 0; i < perThread; ++i)
                    console.writeToConsole ("T" + juce::String (t) + " " + juce::String (i), i % 2);
            });
        }
    }

    // Each message ends in a newline and the document counts the empty line after the last one, so
    // 2000 messages make 2001 lines. That is why the test waits for more than the product, not for
    // equality.
    ASSERT_TRUE (test::pumpUntil ([&] { return console.getConsoleData().getNumLines() > numThreads * perThread; }));

    std::map<int, int> next;
    juce::StringArray lines;
    lines.addLines (console.getConsoleData().getAllContent());
    lines.removeEmptyStrings();

    ASSERT_EQ (lines.size(), numThreads * perThread);

    for (const auto& line : lines)
    {
        // "T2 17" gives t = 2 and i = 17. No source module is passed, so no name stands in front
        // of the text.
        const auto t = line.fromFirstOccurrenceOf ("T", false, false).upToFirstOccurrenceOf (" ", false, false).getIntValue();
        const auto i = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        // A missing map entry starts at 0, so each thread's first line must be number 0. A lost,
        // repeated or swapped line fails here, while lines of different threads may interleave
        // freely.
        EXPECT_EQ (i, next[t]) << line;
        next[t] = i + 1;
    }
}

// Nobody drains the console while no editor is open: 100,000 writes from
// several threads neither block nor grow the queue past its bound.
TEST (ConsoleThreads, ManyWritesNeitherBlockNorGrowWithoutBound)
{
    TestMainController mc;
    auto& console = mc.getConsoleHandler();

    constexpr int numThreads = 5;
    constexpr int perThread = 20000;

    test::StartGate gate;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> writers;

    for (int t = 0; t < numThreads; ++t)
    {
        writers.emplace_back ([&, t]
        {
            gate.arriveAndWait();

            for (int i = 0; i < perThread; ++i)
                console.writeToConsole ("message " + juce::String (t * perThread + i), 0);

            finished.fetch_add (1);
        });
    }

    ASSERT_TRUE (gate.openWhenArrived (numThreads));
    // The result is kept and asserted only after the joins: a failed ASSERT returns from the test,
    // and destroying a std::thread that is still joinable ends the process.
    const auto allDone = test::waitFor ([&] { return finished.load() == numThreads; }, 60000);

    for (auto& w : writers)
        w.join();

    ASSERT_TRUE (allDone);
    // The tolerance is one message for each writer, 5 here.
    EXPECT_LE (console.getNumQueuedMessages(), Console::maxQueuedMessages + numThreads);

    // What is kept arrives in each thread's order.
    console.handleAsyncUpdate();
    // Calling the handler directly empties the queue at once, without pumping. The one extra line
    // is the empty one after the last newline.
    EXPECT_LE (console.getConsoleData().getNumLines(), Console::maxDocumentLines + 1);
    EXPECT_EQ (console.getNumQueuedMessages(), 0);

    juce::StringArray lines;
    lines.addLines (console.getConsoleData().getAllContent());
    lines.removeEmptyStrings();
    EXPECT_GT (lines.size(), 0);

    std::map<int, int> last;

    for (const auto& line : lines)
    {
        // The numbers are unique over all threads, so the writer can be worked out from them:
        // 40017 / 20000 is thread 2.
        const auto n = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        const auto t = n / perThread;

        // Messages may have been dropped to keep the bound, so gaps are fine and a thread's first
        // kept line can have any number. From then on its numbers must rise strictly.
        if (last.count (t) > 0)
        {
            EXPECT_GT (n, last[t]) << line;
        }

        last[t] = n;
    }
}

TEST (Console, TheDocumentKeepsTheLastLinesAndTheSourceThatStillLives)
{
    TestMainController mc;
    auto& console = mc.getConsoleHandler();

    {
        // Destroyed while its message is still queued. The line must survive, but without the
        // "Gone: " prefix, since the name can no longer be asked for when the queue is written
        // out.
        test::SimpleModule gone (&mc, "Gone");
        console.writeToConsole ("from a module that goes", 1, &gone);
    }

    test::SimpleModule alive (&mc, "Alive");
    console.writeToConsole ("from a module that stays", 0, &alive);
    console.handleAsyncUpdate();

    EXPECT_EQ (console.getConsoleData().getAllContent(), "from a module that goes\nAlive: from a module that stays\n");

    for (int i = 0; i < Console::maxDocumentLines + 10; ++i)
        console.writeToConsole ("line " + juce::String (i));

    console.handleAsyncUpdate();
    EXPECT_EQ (console.getConsoleData().getLine (0), "line 10\n");

    console.clearConsole();
    EXPECT_EQ (console.getConsoleData().getAllContent(), "");
}

using test::CapturedStandardError;

// With the echo asked for, the console's error lines (when it moves them)
// and every overlay sent (with its own or the state's text) also go to
// standard error, but for the one state the overlay never shows (samples
// not installed, which every instance of this product sends as it starts);
// without it nothing does.
TEST (Console, ErrorsAndOverlaysGoToStandardErrorWhenTheEchoIsAskedFor)
{
    for (const bool asked : { true, false })
    {
        SCOPED_TRACE (asked ? "asked for" : "not asked for");
        test::ScopedEnvironment environment;

        // Set or unset before the controller exists. The explicit unset keeps a variable inherited
        // from the caller's environment from turning the echo on in the second pass.
        if (asked)
            environment.set (StandardErrorEcho::variable, "1");
        else
            environment.unset (StandardErrorEcho::variable);

        CapturedStandardError captured;

        {
            TestMainController mc;
            test::SimpleModule sine (&mc, "Sine");
            mc.getConsoleHandler().writeToConsole ("a message", Console::Message, &sine);
            mc.getConsoleHandler().writeToConsole ("an error", Console::Error, &sine);
            mc.getConsoleHandler().handleAsyncUpdate();
            mc.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotInstalled, {});
            mc.sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "its own text");
            mc.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
        }

        // Read after the controller is gone, so output from its destruction would count too.
        const auto text = captured.text();

        if (asked)
        {
            // Three of the six calls leave a line: the plain message and the samples-not-installed
            // state are missing, and the state sent without a text is echoed with its default one.
            EXPECT_EQ (text, "console error: Sine: an error\n"
                             "overlay: its own text\n"
                             "overlay: " + OverlayMessageBroadcaster::getDefaultTextForState (OverlayMessageBroadcaster::SamplesNotFound) + "\n");
        }
        else
        {
            EXPECT_EQ (text, "");
        }
    }
}

//==============================================================================
namespace
{

struct OverlayRecorder : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent (int state, const juce::String& message) override
    {
        received.push_back ({ state, message });

        // Runs after the entry is stored, so a hook that removes this listener still leaves the
        // message on record.
        if (onMessage)
            onMessage();
    }

    std::vector<std::pair<int, juce::String>> received;
    std::function<void()> onMessage;
};

using Received = std::vector<std::pair<int, juce::String>>;

} // namespace

TEST (OverlayMessageThreads, BurstsAreCoalescedIntoTheLastState)
{
    OverlayMessageBroadcaster b;
    OverlayRecorder r;
    b.addOverlayListener (&r);
    b.addOverlayListener (&r);
    EXPECT_EQ (b.getNumOverlayListeners(), 1);

    // Both sent from another thread before the message thread runs again.
    std::thread worker ([&]
    {
        b.sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "first");
        b.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    });
    // The join holds up the message thread until both sends are done, so no delivery can slip in
    // between them.
    worker.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return ! r.received.empty(); }));
    // Keeps pumping after the first call so that a second, uncoalesced one would show up.
    test::pumpFor (50);
    EXPECT_EQ (r.received, Received ({ { 10, "" } }));
}

// With the echo asked for, an overlay sent on the audio thread is only
// stored there: nothing reaches standard error from that thread. Its text
// is written when the pooled delivery brings the state to the message
// thread, before the listeners hear of it.
TEST (OverlayMessageThreads, AnOverlayFromTheAudioThreadIsEchoedWhenItIsDelivered)
{
    test::ScopedEnvironment environment;
    environment.set (StandardErrorEcho::variable, "1");

    // Lets a test thread pass as the audio thread. A default-constructed id matches no running
    // thread, so until one is stored no caller counts as audio; the id is atomic because different
    // threads read and write it.
    struct AudioThreadBroadcaster : public OverlayMessageBroadcaster
    {
        bool isCallerOnAudioThread() const noexcept override { return std::this_thread::get_id() == audioThread.load(); }
        std::atomic<std::thread::id> audioThread {};
    };

    AudioThreadBroadcaster b;
    PooledUIUpdater updater;
    // With the timer suspended, delivery waits for the explicit timerCallback() below, which makes
    // the moment of the echo exact.
    updater.suspendTimer (true);
    b.enablePooledDelivery (&updater);
    OverlayRecorder r;
    b.addOverlayListener (&r);

    {
        CapturedStandardError onTheAudioThread;

        std::thread audio ([&]
        {
            b.audioThread = std::this_thread::get_id();
            b.sendOverlayMessage (OverlayMessageBroadcaster::IllegalBufferSize, {});
        });
        audio.join();

        EXPECT_EQ (onTheAudioThread.text(), "");
    }

    // The state can be read at once, although no listener has been told yet.
    EXPECT_EQ (b.getCurrentOverlayState(), OverlayMessageBroadcaster::IllegalBufferSize);
    EXPECT_TRUE (r.received.empty());

    CapturedStandardError delivered;
    updater.timerCallback();
    EXPECT_EQ (delivered.text(), "overlay: " + OverlayMessageBroadcaster::getDefaultTextForState (OverlayMessageBroadcaster::IllegalBufferSize) + "\n");
    // The listener gets the empty text as it was sent; only the echo fills in the default.
    EXPECT_EQ (r.received, Received ({ { OverlayMessageBroadcaster::IllegalBufferSize, "" } }));
}

TEST (OverlayMessages, ACriticalErrorIsSticky)
{
    OverlayMessageBroadcaster b;
    OverlayRecorder r;
    b.addOverlayListener (&r);

    b.sendOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "the first error");
    // Waits for delivery before sending more. Otherwise coalescing alone could explain a single
    // call, and the test would not show that the critical state resists later ones, even another
    // critical one.
    ASSERT_TRUE (test::pumpUntil ([&] { return r.received.size() == 1; }));

    b.sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "later");
    b.sendOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "another error");
    test::pumpFor (50);

    EXPECT_EQ (r.received, Received ({ { 8, "the first error" } }));
    EXPECT_EQ (b.getCurrentOverlayState(), 8);
    EXPECT_EQ (b.getCurrentOverlayMessage(), "the first error");
}

TEST (OverlayMessages, DeadListenersAreDroppedAndListenersMayRemoveThemselves)
{
    OverlayMessageBroadcaster b;
    OverlayRecorder first, last;
    auto doomed = std::make_unique<OverlayRecorder>();

    b.addOverlayListener (&first);
    b.addOverlayListener (doomed.get());
    b.addOverlayListener (&last);
    // Deleted without being removed, and placed between two live listeners, so the delivery has to
    // step over it and still reach the last one.
    doomed.reset();

    first.onMessage = [&] { b.removeOverlayListener (&first); };

    b.sendOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "note");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! last.received.empty(); }));

    EXPECT_EQ (first.received, Received ({ { 13, "note" } }));
    EXPECT_EQ (last.received, Received ({ { 13, "note" } }));
    // Three were added: one removed itself during its call and the dead one was dropped, which
    // leaves the last.
    EXPECT_EQ (b.getNumOverlayListeners(), 1);
}

TEST (OverlayMessages, DefaultTexts)
{
    // The states are written as numbers, not by name, so renumbering them fails here as well as
    // changing a text.
    const std::pair<int, const char*> expected[] = {
        { 0, "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)" },
        { 8, "" },
        { 9, "This should never show :)" },
        { 10, "The sample directory could not be located. \nClick below to choose the sample folder." },
        { 11, "The audio buffer size should be a multiple of 8. Please adjust your audio settings" },
        { 12, "" },
        { 13, "" },
        { 14, "" },
    };

    for (const auto& e : expected)
        EXPECT_EQ (OverlayMessageBroadcaster::getDefaultTextForState (e.first), juce::String (e.second)) << e.first;
}

TEST (OverlayMessages, TheControllerIsABroadcasterWithTheDefaultOverlayOn)
{
    TestMainController mc;
    EXPECT_TRUE (mc.isDefaultOverlayEnabled());
    // Nothing has been sent yet, and the state already reads 0, a value that also has a text in
    // the table above.
    EXPECT_EQ (mc.getCurrentOverlayState(), 0);

    mc.disableDefaultOverlay();
    EXPECT_FALSE (mc.isDefaultOverlayEnabled());
}

} // namespace vantor
