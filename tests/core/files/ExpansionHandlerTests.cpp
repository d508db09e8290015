// The expansion handler of a controller on a fresh machine: the expansion
// folder and its link, scanning, allowed types, the current expansion, what
// its listeners hear, references that name expansions and names from
// outside that would lead out of the expansion folder.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/CodeHandler.h"
#include "ui/dialogs/MessageWindows.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::FreshMachine;
using test::TestMainController;

// Records what it hears as "list:<current>", "current:<current>" and
// "log:<text>".
struct RecordingListener : public ExpansionHandler::Listener
{
    // The part after the colon is the name of the expansion passed in, so a bare "list:" says that
    // the list changed while no expansion was current.
    void expansionListChanged (Expansion* current) override { events.push_back ("list:" + nameOf (current)); }
    void currentExpansionChanged (Expansion* current) override { events.push_back ("current:" + nameOf (current)); }
    // The flag is dropped, so two log events compare by their text alone.
    void logMessage (const juce::String& message, bool) override { events.push_back ("log:" + message.toStdString()); }

    // Null becomes an empty string. "current:" without a name therefore means that the selection
    // was cleared, which keeps that case apart from an event that never came.
    static std::string nameOf (Expansion* e) { return e != nullptr ? e->getName().toStdString() : std::string(); }

    // Holds the events in the order heard. Tests compare the whole vector, so a missing, extra or
    // swapped event fails them; clear it before the step under test.
    std::vector<std::string> events;
};

// Runs the message loop until every message posted so far was delivered.
void deliverPendingMessages()
{
    // The flag is shared with the callback, because the wait below may time out and return while
    // the callback is still queued; a plain local would then be written after its end.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    // The marker is posted last, so messages queued before it have run once it arrives. A failed
    // assertion leaves only this function, not the test that called it.
    ASSERT_TRUE (test::pumpUntil ([delivered] { return *delivered; }, 10000));
}

// Keeps the handler's own order instead of sorting, since tests use the result to check where a
// library was put.
std::vector<std::string> namesOf (ExpansionHandler& handler)
{
    std::vector<std::string> names;
    // Held in a local because the loop walks the array inside it; the array must stay alive until
    // the last name is copied.
    const auto list = handler.getExpansionNames();

    for (const auto& n : *list.getArray())
        names.push_back (n.toString().toStdString());

    return names;
}

// The fixture gives a test its own machine folder, a controller on it, and records of what
// listeners and message windows were told. The tests drive the handler directly and compare those
// records.
class ExpansionHandlerTest : public ::testing::Test
{
protected:
    ExpansionHandlerTest()
    {
        // Members are already built when this body runs, so the handler exists here. Whatever was
        // told while the controller was being made is not recorded.
        handler().addListener (&listener);
        // With this window set, a message is kept as "title|text|icon" instead of being shown, and
        // a refused call can be checked right after it returns.
        handler().setMessageWindow ([this] (const juce::String& title, const juce::String& text, int icon)
                                    { windows.push_back (title.toStdString() + "|" + text.toStdString() + "|" + std::to_string (icon)); });
    }

    // The listener is declared after the controller and so is destroyed before it. It has to be
    // taken out here, while both still live, or the handler would keep a dangling pointer.
    ~ExpansionHandlerTest() override { handler().removeListener (&listener); }

    ExpansionHandler& handler() { return mc->getExpansionHandler(); }

    juce::File folder() { return test::expansionFolderOf (machine); }

    // Scans a folder holding "Lib" (file-based) and "Pkg" (packaged).
    void scanLibAndPkg()
    {
        test::writeFileBasedExpansion (folder(), "Lib", "Lib");
        test::writePackagedExpansion (folder(), "Pkg", "Pkg");
        // The scan returns true because it added libraries. It also tells the listener, which is
        // why the record is emptied next: tests that call this start with no events.
        ASSERT_TRUE (handler().scanExpansionFolder());
        listener.events.clear();
    }

    juce::String consoleText()
    {
        // Messages still in the queue may write to the console, so they are delivered first. The
        // console's own update is then run by hand, which brings its text up to date before it is
        // read.
        deliverPendingMessages();
        mc->getConsoleHandler().handleAsyncUpdate();
        return mc->getConsoleHandler().getConsoleData().getAllContent();
    }

    // The order of these members matters: the controller is built on the fresh machine and has to
    // be gone before the machine is. Moving the controller above it would make it start without
    // that machine.
    FreshMachine machine;
    std::unique_ptr<TestMainController> mc = std::make_unique<TestMainController>();
    RecordingListener listener;
    std::vector<std::string> windows;
};

} // namespace

//==============================================================================
TEST_F (ExpansionHandlerTest, AScanListsFileBasedAndPackagedLibrariesByNameAndASecondAddsNothing)
{
    // A link in "Expansions" moves the expansion folder elsewhere.
    const auto libraries = machine.home.getChildFile ("Libraries");
    libraries.createDirectory();
    ASSERT_TRUE (folder().createDirectory());
    // The file's text is the absolute path of the folder to use instead. It is written before the
    // handler is first asked for its folder.
    folder().getChildFile ("LinkWindows").replaceWithText (libraries.getFullPathName());

    // The last argument is the library's name and the one before it the folder's. They differ on
    // purpose in "Middle"/"Mid" and "pkg"/"Alpha": sorted by name the package comes first, while
    // its folder name would put it elsewhere.
    test::writeFileBasedExpansion (libraries, "Zeta", "Zeta");
    test::writeFileBasedExpansion (libraries, "Middle", "Mid");
    test::writePackagedExpansion (libraries, "pkg", "Alpha");
    // A folder without an info file and a loose file are no libraries. They are passed over
    // without becoming pending, as the count of 0 below shows.
    libraries.getChildFile ("NoLibrary").createDirectory();
    libraries.getChildFile ("loose.txt").replaceWithText ("not a folder");
    // Here a backslash is an ordinary character of a file name, so this is one folder directly
    // below the libraries, but its name is not a plain one and the scan leaves it out.
    test::writeFileBasedExpansion (libraries, "a\\b", "Hidden");

    EXPECT_EQ (handler().getExpansionFolder(), libraries);
    EXPECT_TRUE (handler().scanExpansionFolder());

    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Alpha", "Mid", "Zeta" }));
    EXPECT_EQ (handler().getExpansion (0)->getExpansionType(), Expansion::Intermediate);
    EXPECT_EQ (handler().getExpansion (1)->getExpansionType(), Expansion::FileBased);
    // Three libraries have the indices 0 to 2; an index past the end gives null.
    EXPECT_EQ (handler().getExpansion (3), nullptr);
    EXPECT_EQ (handler().getNumPendingExpansions(), 0);

    // On the message thread the listeners hear of it at once.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "list:" }));
    // The refused folder is neither listed nor pending and the listeners hear nothing of it. The
    // console text is the place where its name turns up.
    EXPECT_TRUE (consoleText().contains ("a\\b"));

    // The package is read, not rewritten, and gets no folders of a
    // file-based library.
    const auto package = libraries.getChildFile ("pkg");
    EXPECT_FALSE (package.getChildFile ("expansion_info.xml").exists());
    EXPECT_FALSE (package.getChildFile ("Images").exists());

    // False means that nothing was added. The queue is emptied before counting, so that a
    // notification sent late would be caught too.
    EXPECT_FALSE (handler().scanExpansionFolder());
    deliverPendingMessages();
    EXPECT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (handler().getNumExpansions(), 3);
}

TEST_F (ExpansionHandlerTest, APackageThatCannotBeReadStaysPending)
{
    folder().createDirectory();
    const auto broken = folder().getChildFile ("Broken");
    broken.createDirectory();
    broken.getChildFile ("info.vxi").replaceWithText ("\x05garbage");

    // The result tells whether a library was added, so it is false although the scan met a
    // package. The package is kept as pending and the error is logged to the listeners before the
    // call returns.
    EXPECT_FALSE (handler().scanExpansionFolder());
    EXPECT_EQ (listener.events, (std::vector<std::string> { "log:Error parsing vxi file" }));
    EXPECT_EQ (handler().getNumPendingExpansions(), 1);
    EXPECT_EQ (handler().getNumExpansions(), 0);
}

TEST_F (ExpansionHandlerTest, InfoFilesNestedTooDeepAreNotParsed)
{
    // Deep enough to end the stack of an unchecked XML parser.
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    const auto library = folder().getChildFile ("Deep");
    ASSERT_TRUE (library.createDirectory());
    library.getChildFile ("expansion_info.xml").replaceWithText (deep);

    const auto package = folder().getChildFile ("DeepPackage");
    ASSERT_TRUE (package.createDirectory());
    package.getChildFile ("info.vxi").replaceWithText (deep);

    // The file-based library reads as one without metadata; the package
    // cannot be read.
    EXPECT_TRUE (handler().scanExpansionFolder());
    // Without readable metadata the library takes the name of its folder.
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Deep" }));
    EXPECT_EQ (handler().getNumPendingExpansions(), 1);
    // The list change comes once and after the log message, so listeners hear of the new list when
    // the scan has dealt with both folders.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "log:Error parsing vxi file", "list:" }));
}

// Uses no fixture, because the link has to be in place before a controller is made and each case
// needs a machine of its own.
TEST (ExpansionFolder, TheLinkFileMovesItOnlyToAnAbsolutePath)
{
    struct Case
    {
        const char* name;
        // Both functions get the default expansion folder and the home folder of the case's
        // machine, since neither path is known until that machine exists.
        std::function<void (const juce::File& expansions, const juce::File& home)> makeLink;
        std::function<juce::File (const juce::File& expansions, const juce::File& home)> expected;
    };

    // The expectation for a link that is ignored: the expansion folder stays where it was.
    const auto same = [] (const juce::File& expansions, const juce::File&) { return expansions; };

    // A usable link is a file holding an absolute path, whether or not that folder exists yet. A
    // relative path, an empty file, a drive-letter path (not absolute here) and a folder bearing
    // the link's name leave the default in place.
    const Case cases[] = {
        { "no link", [] (const juce::File&, const juce::File&) {}, same },
        { "existing folder",
          [] (const juce::File& e, const juce::File& h) { h.getChildFile ("Libs").createDirectory(); e.getChildFile ("LinkWindows").replaceWithText (h.getChildFile ("Libs").getFullPathName()); },
          [] (const juce::File&, const juce::File& h) { return h.getChildFile ("Libs"); } },
        { "folder not made yet",
          [] (const juce::File& e, const juce::File& h) { e.getChildFile ("LinkWindows").replaceWithText (h.getChildFile ("Later").getFullPathName()); },
          [] (const juce::File&, const juce::File& h) { return h.getChildFile ("Later"); } },
        { "relative", [] (const juce::File& e, const juce::File&) { e.getChildFile ("LinkWindows").replaceWithText ("../Elsewhere"); }, same },
        { "empty", [] (const juce::File& e, const juce::File&) { e.getChildFile ("LinkWindows").create(); }, same },
        { "Windows path", [] (const juce::File& e, const juce::File&) { e.getChildFile ("LinkWindows").replaceWithText ("D:\\Libraries"); }, same },
        { "link is a folder", [] (const juce::File& e, const juce::File&) { e.getChildFile ("LinkWindows").createDirectory(); }, same },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshMachine machine;
        const auto expansions = test::expansionFolderOf (machine);
        ASSERT_TRUE (expansions.createDirectory());
        c.makeLink (expansions, machine.home);

        TestMainController mc;
        EXPECT_EQ (mc.getExpansionHandler().getExpansionFolder(), c.expected (expansions, machine.home));

        // Nothing is made at a path the link does not name.
        EXPECT_FALSE (expansions.getParentDirectory().getChildFile ("Elsewhere").exists());
    }
}

TEST_F (ExpansionHandlerTest, AllowedTypesMoveLibrariesToThePendingListAndBack)
{
    scanLibAndPkg();
    // Posts a current change that is not delivered yet. The next call clears the selection again,
    // so the listener later hears a single "current:" and never "current:Lib".
    ASSERT_TRUE (handler().setCurrentExpansionByName ("Lib"));
    auto* lib = handler().getExpansionFromName ("Lib");

    // Type 1 is the packaged kind and type 0 the file-based one. With { 1 } "Pkg" stays listed,
    // while "Lib" goes to the pending list with an error and stops being current.
    EXPECT_TRUE (handler().setAllowedExpansionTypes ({ 1 }));
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Pkg" }));
    EXPECT_EQ (handler().getNumPendingExpansions(), 1);
    EXPECT_EQ (handler().getInitialisationError (*lib), "Trying to load a FileBased expansion");
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);

    deliverPendingMessages();
    EXPECT_EQ (listener.events, (std::vector<std::string> { "log:Trying to load a FileBased expansion", "current:" }));
    listener.events.clear();

    EXPECT_TRUE (handler().setAllowedExpansionTypes ({ 0, 1 }));
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Lib", "Pkg" }));
    // The same pointer as before: a library is moved between the two lists, not loaded anew, so
    // pointers to it stay valid across the change.
    EXPECT_EQ (handler().getExpansionFromName ("Lib"), lib);
    EXPECT_EQ (handler().getInitialisationError (*lib), "");
    EXPECT_EQ (handler().getNumPendingExpansions(), 0);

    deliverPendingMessages();
    // The name is empty because a library that comes back is not selected again, though it was
    // current when it was refused.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "list:" }));

    // Nothing moves: nothing is told.
    listener.events.clear();
    EXPECT_FALSE (handler().setAllowedExpansionTypes ({ 0, 1 }));
    deliverPendingMessages();
    EXPECT_TRUE (listener.events.empty());
}

TEST_F (ExpansionHandlerTest, ALibraryRefusedOnSeveralScansIsListedOnceWhenAllowed)
{
    handler().setAllowedExpansionTypes ({ 1 });
    test::writeFileBasedExpansion (folder(), "Lib", "Lib");

    EXPECT_FALSE (handler().scanExpansionFolder());
    EXPECT_FALSE (handler().scanExpansionFolder());
    // A refused library is not recognised by the next scan, so two scans leave two pending entries
    // for one folder. Allowing its type must still list it once.
    EXPECT_EQ (handler().getNumPendingExpansions(), 2);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "log:Trying to load a FileBased expansion", "log:Trying to load a FileBased expansion" }));

    EXPECT_TRUE (handler().setAllowedExpansionTypes ({ 0, 1 }));
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Lib" }));
}

TEST_F (ExpansionHandlerTest, SelectingByName)
{
    scanLibAndPkg();

    struct Case
    {
        const char* currentBefore;   // nullptr: none
        const char* name;
        bool result;
        const char* currentAfter;
        std::vector<std::string> events;
    };

    // An empty name clears the selection and succeeds only if there was one. Selecting the current
    // library again still sends an event. An unknown name, which includes one in another case,
    // fails; from "Lib" it also clears the selection, and no event follows.
    const Case cases[] = {
        { nullptr, "", false, nullptr, {} },
        { "Lib", "", true, nullptr, { "current:" } },
        { nullptr, "Lib", true, "Lib", { "current:Lib" } },
        { "Pkg", "Lib", true, "Lib", { "current:Lib" } },
        { "Lib", "Lib", true, "Lib", { "current:Lib" } },
        { "Lib", "Missing", false, nullptr, {} },
        { nullptr, "lib", false, nullptr, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.currentBefore != nullptr ? c.currentBefore : "none") + " -> \"" + c.name + "\"");

        // Brings the handler to the row's starting state. The change is told at once, leftovers of
        // the previous row are delivered, and both are then wiped from the record.
        handler().setCurrentExpansion (c.currentBefore != nullptr ? handler().getExpansionFromName (c.currentBefore) : nullptr, juce::sendNotificationSync);
        deliverPendingMessages();
        listener.events.clear();

        EXPECT_EQ (handler().setCurrentExpansionByName (c.name), c.result);
        EXPECT_EQ (handler().getCurrentExpansion(), c.currentAfter != nullptr ? handler().getExpansionFromName (c.currentAfter) : nullptr);

        // Selecting by name tells the listeners later, on the message thread.
        EXPECT_TRUE (listener.events.empty());
        deliverPendingMessages();
        EXPECT_EQ (listener.events, c.events);
    }
}

TEST_F (ExpansionHandlerTest, ALibraryMadeWithANewerEngineIsSelectedWithAWarning)
{
    struct Case
    {
        const char* version;
        bool warns;
    };

    // The engine is 4.0.0. A leading "V" is skipped, and a version without three parts, such as
    // "5.1", gives no warning. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, hiding the
    // warning; taking 4 from -2147483648 would overflow to a positive number and raise a false
    // one.
    const Case cases[] = { { "4.0.1", true }, { "V4.0.1", true }, { "5.0.0", true }, { "4.0.0", false }, { "3.9.9", false }, { "5.1", false }, { "", false },
                           { "4294967297.0.0", true }, { "-2147483648.0.0", false } };

    // Folder and library share a name made from the row's index, "V0" to "V8", so the loop below
    // can find the library of a row again.
    for (size_t i = 0; i < std::size (cases); ++i)
        test::writeFileBasedExpansion (folder(), "V" + juce::String ((int) i), "V" + juce::String ((int) i),
                                       "VantorVersion=\"" + juce::String (cases[i].version) + "\"");

    ASSERT_TRUE (handler().scanExpansionFolder());

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].version);
        const auto name = "V" + juce::String ((int) i);

        handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
        listener.events.clear();

        // The warning does not stop the selection: the call succeeds and the library becomes
        // current.
        EXPECT_TRUE (handler().setCurrentExpansionByName (name));
        EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName (name));

        std::vector<std::string> expected;

        if (cases[i].warns)
            expected.push_back ("log:The expansion " + name.toStdString() + " was made with Vantor version " + cases[i].version
                                + " but the player was compiled with the Vantor version 4.0.0. Please upgrade the player to ensure full compatibility.");

        // The queue is not run before this check. The log message is told at once, while the
        // current change is still waiting, so a row without a warning expects no events.
        EXPECT_EQ (listener.events, expected);
    }
}

TEST_F (ExpansionHandlerTest, ACurrentChangeAndAListChangeBeforeOneDeliveryArriveAsOneListChange)
{
    scanLibAndPkg();

    ASSERT_TRUE (handler().setCurrentExpansionByName ("Lib"));
    // Made before the queued current change is delivered. Both reach the listeners as one event,
    // and "list:Lib" carries the current library too, so the selection is not lost.
    handler().createNewExpansion (folder().getChildFile ("Fresh"));

    deliverPendingMessages();
    EXPECT_EQ (listener.events, (std::vector<std::string> { "list:Lib" }));

    // A listener without its own list handler hears it as a current change.
    struct CurrentOnly : public ExpansionHandler::Listener
    {
        // This listener leaves the list callback to its base class, which passes a list change on
        // to this one.
        void currentExpansionChanged (Expansion* e) override { heard.push_back (e); }
        std::vector<Expansion*> heard;
    } currentOnly;

    handler().addListener (&currentOnly);
    handler().createNewExpansion (folder().getChildFile ("Second"));
    deliverPendingMessages();
    EXPECT_EQ (currentOnly.heard, (std::vector<Expansion*> { handler().getExpansionFromName ("Lib") }));
    // The listener is a local and ends with this test, before the handler does, so it must be
    // removed by hand.
    handler().removeListener (&currentOnly);
}

// A listener that, as it is told, removes one told before it (a module tree
// replaced by a library takes the old tree's script handlers with it) or
// adds one: the next in line still hears the event, every listener once.
TEST_F (ExpansionHandlerTest, EveryListenerHearsAnEventOnceWhileOthersComeAndGo)
{
    scanLibAndPkg();
    listener.events.clear();

    RecordingListener leaving, last, joining;

    struct Changer : public ExpansionHandler::Listener
    {
        // Changes the handler's listeners while the handler is telling them. Removing "leaving"
        // moves the later ones down: "last" goes from index 3 to 2, and a walk that simply went on
        // with index 3 would skip it.
        void currentExpansionChanged (Expansion*) override
        {
            ++calls;
            handler->removeListener (toRemove);
            handler->addListener (toAdd);
        }

        ExpansionHandler* handler = nullptr;
        ExpansionHandler::Listener* toRemove = nullptr;
        ExpansionHandler::Listener* toAdd = nullptr;
        int calls = 0;
    } changer;

    changer.handler = &handler();
    changer.toRemove = &leaving;
    changer.toAdd = &joining;

    // The order of adding is what the test rests on: "leaving" is told before the changer, and
    // "last" after it.
    handler().addListener (&leaving);
    handler().addListener (&changer);
    handler().addListener (&last);

    // Told synchronously, so the removal and the addition both happen inside this call and the
    // results can be checked at once.
    handler().setCurrentExpansion (handler().getExpansionFromName ("Lib"), juce::sendNotificationSync);

    EXPECT_EQ (leaving.events, (std::vector<std::string> { "current:Lib" }));
    EXPECT_EQ (changer.calls, 1);
    EXPECT_EQ (last.events, (std::vector<std::string> { "current:Lib" }));
    // Added in the middle of the event, it still hears it, and once.
    EXPECT_EQ (joining.events, (std::vector<std::string> { "current:Lib" }));
    EXPECT_EQ (listener.events, (std::vector<std::string> { "current:Lib" }));

    handler().removeListener (&changer);
    handler().removeListener (&last);
    handler().removeListener (&joining);
}

// A told listener that goes, and a new one made where it lay (a replaced
// module tree's script handler and the next tree's, when the allocator hands
// out the same place): the new one is another listener and hears the event.
TEST_F (ExpansionHandlerTest, AListenerMadeWhereAToldOneLayHearsTheEventToo)
{
    scanLibAndPkg();
    listener.events.clear();

    // Raw storage with the listener's size and alignment. Building two listeners in it one after
    // the other gives both the same address without relying on the allocator.
    alignas (RecordingListener) unsigned char place[sizeof (RecordingListener)];
    auto* first = new (place) RecordingListener();

    struct Replacer : public ExpansionHandler::Listener
    {
        void currentExpansionChanged (Expansion*) override
        {
            // The swap is done once. A second run would remove and destroy the first listener
            // again after its life has ended.
            if (second != nullptr)
                return;

            // The order is fixed: unregister the first while it lives, copy its events because
            // they die with it, destroy it, and only then build the second in its place.
            handler->removeListener (first);
            firstEvents = first->events;
            first->~RecordingListener();
            second = new (place) RecordingListener();
            handler->addListener (second);
        }

        ExpansionHandler* handler = nullptr;
        RecordingListener* first = nullptr;
        RecordingListener* second = nullptr;
        unsigned char* place = nullptr;
        std::vector<std::string> firstEvents;
    } replacer;

    replacer.handler = &handler();
    replacer.first = first;
    replacer.place = place;

    handler().addListener (first);
    handler().addListener (&replacer);
    handler().setCurrentExpansion (handler().getExpansionFromName ("Lib"), juce::sendNotificationSync);

    ASSERT_NE (replacer.second, nullptr);
    // Makes sure that the second listener really has the first one's address; otherwise the check
    // of its events would prove nothing.
    ASSERT_EQ ((void*) replacer.second, (void*) place);
    EXPECT_EQ (replacer.firstEvents, (std::vector<std::string> { "current:Lib" }));
    // A handler that remembered told listeners by address alone would take this one for the first
    // and leave it out.
    EXPECT_EQ (replacer.second->events, (std::vector<std::string> { "current:Lib" }));

    handler().removeListener (&replacer);
    handler().removeListener (replacer.second);
    // Built by placement new, so nothing else ends its life. It is unregistered first, as the
    // handler still points to it.
    replacer.second->~RecordingListener();
}

TEST_F (ExpansionHandlerTest, ReferencesThatNameALibrary)
{
    scanLibAndPkg();
    auto* lib = handler().getExpansionFromName ("Lib");
    auto* project = mc->getProjectHandler();

    struct Case
    {
        const char* reference;
        const char* withoutCurrent;   // expansion name, nullptr: none
        const char* withLibCurrent;
    };

    // A reference names a library by its exact name, case included, and the closing brace is
    // needed. A further brace in the rest of the path makes it name none. {PROJECT_FOLDER} means
    // the current library if there is one, and a path without a wildcard names none.
    const Case cases[] = {
        { "{EXP::Lib}Images/a.png", "Lib", "Lib" },
        { "{EXP::Pkg}Images/a.png", "Pkg", "Pkg" },
        { "{EXP::Lib}Images/{x}.png", nullptr, nullptr },
        { "{EXP::lib}Images/a.png", nullptr, nullptr },
        { "{EXP::Lib", nullptr, nullptr },
        { "{PROJECT_FOLDER}Images/a.png", nullptr, "Lib" },
        { "Images/a.png", nullptr, nullptr },
    };

    for (const bool libCurrent : { false, true })
    {
        handler().setCurrentExpansion (libCurrent ? lib : nullptr, juce::sendNotificationSync);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.reference) + (libCurrent ? " (Lib current)" : ""));
            const auto* expectedName = libCurrent ? c.withLibCurrent : c.withoutCurrent;
            auto* expected = expectedName != nullptr ? handler().getExpansionFromName (expectedName) : nullptr;

            EXPECT_EQ (handler().getExpansionForWildcardReference (c.reference), expected);
            // A reference that names no library falls back to the project's handler. The cast
            // gives both sides of the choice one type.
            EXPECT_EQ (handler().getFileHandlerForReference (c.reference), expected != nullptr ? (FileHandlerBase*) expected : project);
        }
    }

    // The pools find the files through the handler (a reference's path
    // starts inside the folder of its type).
    const auto png = lib->getRootFolder().getChildFile ("Images/a.png");
    {
        // The block closes the stream before the image is read back. Its width of 3 is checked at
        // the end to show that this very file was loaded.
        juce::Image image (juce::Image::ARGB, 3, 2, true);
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const PoolReference byName (mc.get(), "{EXP::Lib}a.png", FileHandlerBase::Images);
    EXPECT_EQ (byName.getFile(), png);

    // Relies on the loop above having ended with "Lib" as the current library: the project
    // wildcard is turned into a reference that names it, which still points to "Lib" after the
    // selection changes.
    const PoolReference byProject (mc.get(), "{PROJECT_FOLDER}a.png", FileHandlerBase::Images);
    EXPECT_EQ (byProject.getReferenceString(), "{EXP::Lib}a.png");

    const auto image = handler().loadImageReference (byProject, PoolBase::FindOrLoad);
    ASSERT_TRUE (image);
    EXPECT_EQ (image.getData()->getWidth(), 3);
}

TEST_F (ExpansionHandlerTest, ANewLibraryWritesItsInfoFile)
{
    scanLibAndPkg();
    const auto fresh = folder().getChildFile ("Fresh");

    handler().createNewExpansion (fresh);

    const auto text = fresh.getChildFile ("expansion_info.xml").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ExpansionInfo");
    // The attributes are checked by position, so their number and the order of the first two
    // belong to the file's form. The name is taken from the folder, and the version starts at
    // 1.0.0.
    ASSERT_EQ (xml->getNumAttributes(), 5);
    EXPECT_EQ (xml->getAttributeName (0), "Name");
    EXPECT_EQ (xml->getAttributeValue (0), "Fresh");
    EXPECT_EQ (xml->getAttributeName (1), "Version");
    EXPECT_EQ (xml->getAttributeValue (1), "1.0.0");

    // Appended, not sorted, and told later.
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Lib", "Pkg", "Fresh" }));
    EXPECT_TRUE (listener.events.empty());
    deliverPendingMessages();
    EXPECT_EQ (listener.events, (std::vector<std::string> { "list:" }));

    // A folder that is a library already is left alone.
    handler().createNewExpansion (folder().getChildFile ("Pkg"));
    EXPECT_FALSE (folder().getChildFile ("Pkg/expansion_info.xml").exists());
    EXPECT_EQ (handler().getNumExpansions(), 3);
    EXPECT_TRUE (windows.empty());
}

// Without a window of its own the handler's messages are the engine's message
// window, posted to the message thread from any thread (the refusal above is
// made under the handler's lock): nothing shows while the caller runs.
using ExpansionHandlerMessagesThreads = ExpansionHandlerTest;

// The alias gives this test a suite name of its own while it runs on the same fixture.
TEST_F (ExpansionHandlerMessagesThreads, WithoutItsOwnWindowMessagesArePostedToTheEnginesMessageWindow)
{
    // An empty function takes away the window that the fixture set, so messages go to the
    // engine's. The fixture's record must therefore stay empty to the end.
    handler().setMessageWindow ({});
    test::RecordingDialogs dialogs;
    // Catches the dialogs while it lives. It refers to the recorder, which is declared before it
    // and so outlasts it.
    const platform::ScopedDialogHandler scope (dialogs);

    juce::Array<int> iconTypes;
    // The icon type is held by a child component of the window, so it is looked up among the
    // children while the window is at hand.
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        for (auto* c : w.getChildren())
            if (auto* body = dynamic_cast<MessageWithIcon*> (c))
                iconTypes.add (body->getIconType());
    };

    handler().createNewExpansion (folder().getChildFile (".."));
    std::thread other ([this] { handler().showMessageWindow ("From elsewhere", "A message", 1); });
    // Joining shows that the other thread does not wait for the message loop, which is not running
    // here. After it both messages are posted, in a known order, and none is shown yet.
    other.join();
    EXPECT_TRUE (dialogs.alerts.empty());

    ASSERT_TRUE (test::pumpUntil ([&] { return dialogs.alerts.size() == 2; }, 5000)) << "both messages shown";
    EXPECT_EQ (dialogs.alerts[0].title, "Invalid location");
    EXPECT_EQ (dialogs.alerts[1].title, "From elsewhere");
    EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ({ "OK" }));
    EXPECT_EQ (iconTypes, juce::Array<int> ({ 3, 1 }));
    EXPECT_TRUE (windows.empty());
}

TEST_F (ExpansionHandlerTest, NamesThatWouldLeaveTheExpansionFolderAreRefused)
{
    const auto outside = machine.home.getChildFile ("outside");

    for (const auto* name : { "..", "a/b", "", "a\\b", "C:x", "." })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (ExpansionHandler::isPlainFolderName (name));
    }

    // Dots are refused only where they are the whole name, as in "." and ".."; within a longer
    // name they are allowed.
    for (const auto* name : { "Lib", "My.Library", "..Lib", "Lib.." })
        EXPECT_TRUE (ExpansionHandler::isPlainFolderName (name)) << name;

    EXPECT_FALSE (ExpansionHandler::isPlainFolderName (outside.getFullPathName()));

    // Joined to the expansion folder these lead to its parent, to a path elsewhere, to a folder
    // two levels down, to the folder itself, to a child whose name is not plain, and again two
    // levels down.
    const juce::StringArray names { "..", outside.getFullPathName(), "a/b", "", "a\\b", "Lib/Sub" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // Emptied for each name, so the comparison below also proves that a refusal shows exactly
        // one message.
        windows.clear();

        handler().createNewExpansion (folder().getChildFile (name));
        EXPECT_EQ (windows, (std::vector<std::string> { "Invalid location|An expansion must be a child folder of the expansion folder|3" }));
    }

    // Nothing was written anywhere.
    EXPECT_EQ (handler().getNumExpansions(), 0);
    EXPECT_EQ (handler().getNumPendingExpansions(), 0);
    EXPECT_EQ (machine.home.findChildFiles (juce::File::findFiles, true, "expansion_info.xml").size(), 0);
    EXPECT_FALSE (outside.exists());
}

TEST_F (ExpansionHandlerTest, UnloadingTheCurrentLibraryClearsItAtOnce)
{
    scanLibAndPkg();
    auto* lib = handler().getExpansionFromName ("Lib");
    handler().setCurrentExpansion (lib, juce::sendNotificationSync);
    listener.events.clear();

    handler().unloadExpansion (lib);
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    // Heard without running the queue: listeners learn of the cleared selection before the call
    // returns, so they can let go of the library in time.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "current:" }));
    EXPECT_EQ (namesOf (handler()), (std::vector<std::string> { "Pkg" }));

    // It stays alive for whoever still holds it, and is not unloaded twice.
    EXPECT_EQ (lib->getName(), "Lib");
    // The library is no longer listed, so the second call does nothing and the number of events
    // stays at 1.
    handler().unloadExpansion (lib);
    EXPECT_EQ (listener.events.size(), 1u);

    // A scan finds its folder again.
    EXPECT_TRUE (handler().scanExpansionFolder());
    // The scan builds a new object for the folder. The old one is still alive, so the two cannot
    // share an address and comparing pointers is enough.
    EXPECT_NE (handler().getExpansionFromName ("Lib"), lib);
}

} // namespace vantor
