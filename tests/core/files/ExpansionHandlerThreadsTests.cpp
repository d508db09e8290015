// The expansion handler asked from the thread that loads resources while the
// message thread scans, selects and unloads expansions, and from another
// thread while a listener of a change waits for its answers.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/CallDepth.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace vantor
{

// A controller on a fresh machine whose expansion folder holds the
// file-based library "Lib".
class ExpansionHandlerThreads : public ::testing::Test
{
protected:
    ExpansionHandlerThreads() { test::writeFileBasedExpansion (folder, "Lib", "Lib"); }

    test::FreshMachine machine;
    test::TestMainController mc;
    ExpansionHandler& handler = mc.getExpansionHandler();
    const juce::File folder = test::expansionFolderOf (machine);
};

TEST_F (ExpansionHandlerThreads, LookupsWhileTheListAndTheCurrentExpansionChange)
{
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");

    std::atomic<bool> done { false };
    std::atomic<int> misses { 0 };

    // What a load asks while it parses its references.
    std::thread loader ([&]
    {
        while (! done.load())
        {
            if (handler.getExpansionForWildcardReference ("{EXP::Lib}Images/a.png") != lib)
                ++misses;

            const PoolReference byProject (&mc, "{PROJECT_FOLDER}a.png", FileHandlerBase::Images);
            const auto reference = byProject.getReferenceString();

            // None current or "Lib".
            if (reference != "{PROJECT_FOLDER}a.png" && reference != "{EXP::Lib}a.png")
                ++misses;

            if (! handler.getExpansionNames().getArray()->contains ("Lib"))
                ++misses;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        // Libraries arrive before and after "Lib" in the sorted list.
        test::writeFileBasedExpansion (folder, "A" + juce::String (i), "A" + juce::String (i));
        test::writeFileBasedExpansion (folder, "Z" + juce::String (i), "Z" + juce::String (i));
        EXPECT_TRUE (handler.scanExpansionFolder());

        for (int j = 0; j < 10; ++j)
        {
            handler.setCurrentExpansion (lib, juce::sendNotificationSync);
            handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
        }

        EXPECT_TRUE (handler.setCurrentExpansionByName ("Lib"));
        EXPECT_TRUE (handler.setCurrentExpansionByName (""));
        handler.unloadExpansion (handler.getExpansionFromName ("A" + juce::String (i)));
    }

    done = true;
    loader.join();

    EXPECT_EQ (misses.load(), 0);

    // Each scan found the folders of the libraries unloaded before it again.
    EXPECT_EQ (handler.getNumExpansions(), 40);
    EXPECT_EQ (handler.getExpansionFromName ("A19"), nullptr);
}

// A listener of a change (told at once on the message thread, while the
// change goes on) hands a question to another thread and waits for its
// answer: every lookup answers at once, the pending list and the error
// texts as well.
TEST_F (ExpansionHandlerThreads, AListenerOfAChangeGetsAnswersFromAnotherThread)
{
    folder.getChildFile ("Broken").createDirectory();
    folder.getChildFile ("Broken/info.vxi").replaceWithText ("\x05 not a package");
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");
    ASSERT_NE (lib, nullptr);

    struct Asking : public ExpansionHandler::Listener
    {
        Asking (ExpansionHandler& h, Expansion& e) : handler (h), library (e) {}

        void currentExpansionChanged (Expansion*) override
        {
            const std::function<bool()> questions[] = {
                [this] { return handler.getNumPendingExpansions() == 1; },
                [this] { return handler.getInitialisationError (library).isEmpty(); },
                [this] { return handler.getCurrentExpansion() == &library; },
                [this] { return handler.getExpansionFromName ("Lib") == &library; },
            };

            for (size_t i = 0; i < answers.size(); ++i)
            {
                // An asker that waits for the change ends after it (joined there).
                askers.emplace_back ([this, i, question = questions[i]] { answers[i].store (question() ? 1 : 0); });

                for (int waited = 0; waited < 5000 && answers[i].load() < 0; waited += 5)
                    juce::Thread::sleep (5);

                answeredInTime.push_back (answers[i].load());
            }
        }

        ExpansionHandler& handler;
        Expansion& library;
        std::array<std::atomic<int>, 4> answers { -1, -1, -1, -1 };
        std::vector<std::thread> askers;
        std::vector<int> answeredInTime;
    } asking (handler, *lib);

    handler.addListener (&asking);
    handler.setCurrentExpansion (lib, juce::sendNotificationSync);
    handler.removeListener (&asking);

    for (auto& t : asking.askers)
        t.join();

    // -1: no answer within 5 s; 0: a wrong one.
    EXPECT_EQ (asking.answeredInTime, (std::vector<int> { 1, 1, 1, 1 }));
}

// A listener removed and deleted on one thread while another thread is
// inside one of its calls: the removal waits for that call to return, so no
// listener runs on after its deletion (the script objects are dropped on the
// script thread while an install job tells them of its progress).
TEST_F (ExpansionHandlerThreads, RemovingAListenerWaitsForItsRunningCall)
{
    // Outside the listener: it must not touch its own members once deleted.
    static std::atomic<bool> entered, destroyed, ranAfterDeletion;
    entered = destroyed = ranAfterDeletion = false;

    struct Slow : public ExpansionHandler::Listener
    {
        ~Slow() override { destroyed = true; }

        void logMessage (const juce::String&, bool) override
        {
            entered = true;

            // Long enough for the deletion to end meanwhile, were it not held.
            juce::Thread::sleep (200);

            if (destroyed.load())
                ranAfterDeletion = true;
        }
    };

    auto* slow = new Slow();
    handler.addListener (slow);

    std::thread sender ([this] { handler.sendLogMessage ("installing", false); });

    for (int waited = 0; waited < 5000 && ! entered.load(); waited += 1)
        juce::Thread::sleep (1);

    ASSERT_TRUE (entered.load()) << "the sending thread never reached the listener within 5 s";

    handler.removeListener (slow);
    delete slow;
    sender.join();

    EXPECT_FALSE (ranAfterDeletion.load());

    // A listener that removes itself from within its own call does not wait.
    struct SelfRemoving : public ExpansionHandler::Listener
    {
        explicit SelfRemoving (ExpansionHandler& h) : handler (h) {}
        void logMessage (const juce::String&, bool) override { handler.removeListener (this); ++calls; }
        ExpansionHandler& handler;
        int calls = 0;
    } self (handler);

    handler.addListener (&self);
    handler.sendLogMessage ("once", false);
    handler.sendLogMessage ("twice", false);
    EXPECT_EQ (self.calls, 1);
}

// Whether the calling thread gets the script lock (tried every millisecond)
// within timeoutMs; it lets it go again at once.
static bool takesScriptLockWithin (MainController& mc, int timeoutMs)
{
    const test::Deadline deadline (timeoutMs);

    for (;;)
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

        if (sl.holdsLock())
            return true;

        if (deadline.hasPassed())
            return false;

        juce::Thread::sleep (1);
    }
}

// A script asks for changes while its thread holds the script lock, and a
// change on the message thread may need that lock while it holds the change
// lock (a library's content compiles its scripts at once, a listener's script
// callback runs at once). Each script change here meets such a change: it
// must not wait for the change lock while it holds the script lock (the two
// threads would wait for each other); it runs on the message thread once the
// other change has ended.
TEST_F (ExpansionHandlerThreads, AChangeAskedUnderTheScriptLockNeverWaitsForARunningChange)
{
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");
    ASSERT_NE (lib, nullptr);

    struct Case
    {
        const char* what;
        std::function<void (ExpansionHandler&)> change;
    };

    const Case cases[] = {
        { "setCurrentExpansionByName", [] (ExpansionHandler& h) { h.setCurrentExpansionByName ("Lib"); } },
        { "scanExpansionFolder", [] (ExpansionHandler& h) { h.scanExpansionFolder(); } },
        { "setAllowedExpansionTypes", [] (ExpansionHandler& h) { h.setAllowedExpansionTypes ({ Expansion::FileBased, Expansion::Intermediate }); } },
        { "revalidateExpansionTypes", [] (ExpansionHandler& h) { h.revalidateExpansionTypes(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Told at once, under the change lock: the script thread asks for
        // its change while holding the script lock, then this listener needs
        // that lock, as a library's content load does.
        struct NeedsScriptLock : public ExpansionHandler::Listener
        {
            NeedsScriptLock (test::TestMainController& m, ExpansionHandler& h, const Case& c) : mc (m), handler (h), scriptChange (c) {}

            void currentExpansionChanged (Expansion*) override
            {
                if (scriptThread.joinable())
                    return;

                scriptThread = std::thread ([this]
                {
                    const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
                    holdsScriptLock = sl.holdsLock();
                    scriptChange.change (handler);
                    scriptChangeReturned = true;
                });

                ASSERT_TRUE (test::sleepUntil ([this] { return holdsScriptLock.load(); }, 5000))
                    << "the script thread never took the script lock within 5 s";

                // Given 3 s to take the lock: the script thread asks for the
                // change lock and leaves the script lock only then.
                gotScriptLock = takesScriptLockWithin (mc, 3000);
            }

            test::TestMainController& mc;
            ExpansionHandler& handler;
            const Case& scriptChange;
            std::thread scriptThread;
            std::atomic<bool> holdsScriptLock { false }, scriptChangeReturned { false };
            bool gotScriptLock = false;
        } listener (mc, handler, c);

        handler.addListener (&listener);
        handler.setCurrentExpansion (handler.getCurrentExpansion() == lib ? nullptr : lib, juce::sendNotificationSync);
        handler.removeListener (&listener);

        ASSERT_TRUE (listener.scriptThread.joinable());
        listener.scriptThread.join();

        EXPECT_TRUE (listener.gotScriptLock) << "the script thread held the script lock while it waited for the change lock";
        EXPECT_TRUE (listener.scriptChangeReturned.load());
    }

    // The changes handed over run on the message thread: the last change
    // left none current, the selection of "Lib" makes it current.
    ASSERT_EQ (handler.getCurrentExpansion(), nullptr);
    EXPECT_TRUE (test::pumpUntil ([&] { return handler.getCurrentExpansion() == lib; }));

    // The other changes handed over run as well before the next one.
    std::atomic<bool> allRan { false };
    juce::MessageManager::callAsync ([&] { allRan = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return allRan.load(); })) << "the message thread never ran the marker within 5 s";

    // Without a change running, a change under the script lock runs at once.
    handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
        EXPECT_TRUE (handler.setCurrentExpansionByName ("Lib"));
        EXPECT_EQ (handler.getCurrentExpansion(), lib);
    });

    scriptThread.join();
}


// A thread that holds the script lock and waits for another thread to stop
// lends it the lock (a background task's worker stopped under the lock).
// The borrower's change meets one on the message thread that needs the
// script lock while it holds the change lock: the borrower must not wait for
// the change lock either (its lender waits for it, and the change for the
// lender).
TEST_F (ExpansionHandlerThreads, AChangeAskedOnALentScriptLockNeverWaitsForARunningChange)
{
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");
    ASSERT_NE (lib, nullptr);

    struct NeedsScriptLock : public ExpansionHandler::Listener
    {
        NeedsScriptLock (test::TestMainController& m, ExpansionHandler& h) : mc (m), handler (h) {}

        void currentExpansionChanged (Expansion*) override
        {
            if (lender.joinable())
                return;

            lender = std::thread ([this]
            {
                const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
                holdsScriptLock = sl.holdsLock();

                std::thread borrower ([this]
                {
                    ScriptSlices::setRunsOnLentLock (true);
                    handler.setCurrentExpansionByName ("Lib");
                    ScriptSlices::setRunsOnLentLock (false);
                    borrowerReturned = true;
                });

                borrower.join();
            });

            ASSERT_TRUE (test::sleepUntil ([this] { return holdsScriptLock.load(); }, 5000))
                << "the lender never took the script lock within 5 s";

            // Given 3 s to take the lock: the lender lets it go once the
            // borrower has returned.
            gotScriptLock = takesScriptLockWithin (mc, 3000);
        }

        test::TestMainController& mc;
        ExpansionHandler& handler;
        std::thread lender;
        std::atomic<bool> holdsScriptLock { false }, borrowerReturned { false };
        bool gotScriptLock = false;
    } listener (mc, handler);

    handler.setCurrentExpansion (lib, juce::sendNotificationSync);
    ASSERT_EQ (handler.getCurrentExpansion(), lib);

    handler.addListener (&listener);
    handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    handler.removeListener (&listener);

    ASSERT_TRUE (listener.lender.joinable());
    listener.lender.join();

    EXPECT_TRUE (listener.gotScriptLock) << "the borrower waited for the change lock while its lender held the script lock";
    EXPECT_TRUE (listener.borrowerReturned.load());

    // The borrower's change was handed to the message thread.
    EXPECT_TRUE (test::pumpUntil ([&] { return handler.getCurrentExpansion() == lib; }));
}

// A change asked for under the script lock while an earlier one waits for the
// message thread follows it there: the script's selections take effect in
// the order asked ("Lib", then none, leaves none current).
TEST_F (ExpansionHandlerThreads, ChangesHandedOverKeepTheOrderTheyWereAskedIn)
{
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");
    ASSERT_NE (lib, nullptr);

    auto underScriptLock = [this] (std::function<void()> f)
    {
        std::thread t ([&]
        {
            const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
            f();
        });
        t.join();
    };

    // Asked for while a change (this listener's call) holds the change lock.
    struct AsksDuringAChange : public ExpansionHandler::Listener
    {
        std::function<void()> ask;
        bool asked = false;

        void currentExpansionChanged (Expansion*) override
        {
            if (! std::exchange (asked, true))
                ask();
        }
    } listener;

    listener.ask = [&] { underScriptLock ([&] { handler.setCurrentExpansionByName ("Lib"); }); };

    handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    handler.addListener (&listener);
    handler.setCurrentExpansion (lib, juce::sendNotificationSync);
    handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    handler.removeListener (&listener);
    ASSERT_TRUE (listener.asked);

    // The change lock is free now; "Lib" still waits for the message thread.
    underScriptLock ([&] { handler.setCurrentExpansionByName (""); });

    std::atomic<bool> marker { false };
    juce::MessageManager::callAsync ([&] { marker = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return marker.load(); })) << "the message thread never ran the marker within 5 s";

    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);
}

} // namespace vantor
