// The event log's two consumers: the console (its lines, the clear command
// and its menu item, a snapshot of three lines) and the file logger (its
// header, one line per message, the first file winning, a reset's line).

#include "dialogs/multipage/console/EventConsole.h"
#include "dialogs/multipage/constants/ConstantProviders.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::multipage::test
{
namespace
{

// Feeds messages into a state with logMessage and reads back what the console's document or the
// log file then holds. The console puts a newline before a message, so its text opens with an
// empty line, while the file logger ends a message with one. A console also shows the last message
// logged before it was built; a log file begins with a header and the notice of its own logger.
// Both follow the state's reset, which empties the console but only adds an empty line to the
// file.
juce::String consoleText (EventConsole& c) { return c.getDocument().getAllContent(); }

TEST (MultipageEventConsole, StartsWithTheLastMessageAndAddsALineForEach)
{
    // The three messages are logged before the console exists. Only the last is picked up, so the
    // expected text is "\nthird" without "first" or "second".
    auto state = makeState();
    state->logMessage (MessageType::PageNavigation, "first");
    state->logMessage (MessageType::ActionLog, "second");
    state->logMessage (MessageType::StateChange, "third");

    EventConsole console (*state);
    EXPECT_EQ (console.getName(), "Console");
    EXPECT_EQ (consoleText (console), "\nthird");

    // A message with a line break of its own goes in unchanged: one newline before it, none added
    // inside.
    state->logMessage (MessageType::FileLog, "two\nlines");
    EXPECT_EQ (consoleText (console), "\nthird\ntwo\nlines");

    // From another thread: delivered by the message loop, in order.
    std::thread ([&] { state->logMessage (MessageType::ScriptLog, "elsewhere"); }).join();
    // The join only ends the logging thread. The text changes once this thread runs the message
    // loop, so the test has to pump and cannot compare straight away.
    EXPECT_TRUE (pumpUntil ([&] { return consoleText (console).endsWith ("\nelsewhere"); })) << consoleText (console);

    // (A bound "onFinish": the reset's call of it logs nothing after the
    // clear command.)
    state->setCustomCallback ("onFinish", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });
    state->reset (juce::var (new juce::DynamicObject()));
    EXPECT_EQ (consoleText (console), "");
}

TEST (MultipageEventConsole, ClearConsoleIsTheMenusFirstItemAndEmptiesIt)
{
    auto state = makeState();
    EventConsole console (*state);
    console.setSize (300, 200);
    state->logMessage (MessageType::ActionLog, "one");
    state->logMessage (MessageType::ActionLog, "two");

    juce::PopupMenu menu;
    // The menu is filled but not shown, so its items can be checked without a window or a mouse
    // event.
    console.getEditor().addPopupMenuItems (menu, nullptr);
    juce::PopupMenu::MenuItemIterator it (menu);
    // The iterator stands before the first item until next() is called, so getItem() may only be
    // used after this has succeeded.
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, EventConsole::clearConsoleItem);
    EXPECT_EQ (it.getItem().text, "Clear console");
    EXPECT_TRUE (it.next()) << "the editor's own items follow";

    console.getEditor().performPopupMenuAction (EventConsole::clearConsoleItem);
    EXPECT_EQ (consoleText (console), "");

    // Lines after a clear follow the same pattern as in a new console: a newline, then the
    // message, with nothing left of "one" and "two".
    state->logMessage (MessageType::ActionLog, "three");
    state->logMessage (MessageType::ActionLog, "four");
    EXPECT_EQ (consoleText (console), "\nthree\nfour");
    // Read-only applies to typing in the editor; the logged lines above still reached its
    // document.
    EXPECT_TRUE (console.getEditor().isReadOnly());
}

// The document would keep every line a second time as one growing undo
// step, copied whole at each new line (quadratic in the log's length), and
// the menu would offer to undo the log.
TEST (MultipageEventConsole, ManyLinesKeepNoUndoHistory)
{
    auto state = makeState();
    EventConsole console (*state);

    for (int i = 0; i < 2000; ++i)
        state->logMessage (MessageType::ActionLog, "line " + juce::String (i));

    EXPECT_TRUE (consoleText (console).endsWith ("\nline 1999"));
    EXPECT_FALSE (console.getDocument().getUndoManager().canUndo());

    console.getEditor().performPopupMenuAction (EventConsole::clearConsoleItem);
    // Emptying the document is an edit too, and must not become an undo step that could bring the
    // log back.
    EXPECT_FALSE (console.getDocument().getUndoManager().canUndo());

    juce::PopupMenu menu;
    console.getEditor().addPopupMenuItems (menu, nullptr);

    bool undoOffered = false;

    // An "Undo" item may be present as long as it is disabled; only an enabled one sets the flag.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        undoOffered = undoOffered || (it.getItem().text == "Undo" && it.getItem().isEnabled);

    EXPECT_FALSE (undoOffered);
}

TEST (MultipageEventConsole, ConsolesGoneBeforeTheStateAreForgotten)
{
    auto state = makeState();
    // The count is taken as a baseline, so the test does not depend on how many listeners the
    // state has without a console.
    const auto listeners = state->getEventLog().getNumListeners();

    {
        // Both consoles are destroyed at the end of this scope while the state lives on, which is
        // the order under test.
        EventConsole a (*state), b (*state);
        EXPECT_EQ (state->getEventLog().getNumListeners(), listeners + 2);
    }

    EXPECT_EQ (state->getEventLog().getNumListeners(), listeners);
    // A listener left behind by a destroyed console would be called here.
    state->logMessage (MessageType::ActionLog, "nobody listens");
}

TEST (MultipageEventConsoleSnapshot, ThreeLines)
{
    auto state = makeState();
    // Logged before the console is built, this becomes its first line; the other two arrive while
    // it is listening.
    state->logMessage (MessageType::PageNavigation, "Goto page 1");
    EventConsole console (*state);
    console.setSize (360, 120);
    state->logMessage (MessageType::ActionLog, "Perform skipPage()");
    state->logMessage (MessageType::StateChange, "state.volume = 0.5");
    // Stops the test when the text is already wrong, so that an image mismatch points to the
    // drawing.
    ASSERT_EQ (consoleText (console), "\nGoto page 1\nPerform skipPage()\nstate.volume = 0.5");

    // The editor lays out its lines by the next message-loop pass.
    vantor::test::pumpFor (100);

    const auto references = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data");
    const auto output = vantor::test::testHome().getChildFile ("multipage-console");
    // An empty string means that the image matches. The scale of 1.0 keeps the snapshot at 360 by
    // 120 pixels whatever the display's own scale.
    EXPECT_EQ (vantor::test::checkAgainstReference (console.createComponentSnapshot (console.getLocalBounds(), true, 1.0f),
                                                    references, output, "multipage-event-console"),
               juce::String());
}

//==============================================================================
struct LoggerFixture : public ElementFixture
{
    // The destructor's body runs before the base's members are released, so the folder is deleted
    // while the state still exists.
    juce::File folder { scratchFolder ("logs") };
    ~LoggerFixture() { folder.deleteRecursively(); }
};

TEST (MultipageFileLogger, HeaderThenOneLinePerMessageUntilTheStateGoes)
{
    LoggerFixture f;
    const auto file = f.folder.getChildFile ("install.log");
    const auto other = f.folder.getChildFile ("other.log");
    // Attached before the file logger, so that it also collects the "Added file logger" message.
    LogCollector log (*f.state);

    f.state->addFileLogger (file);
    EXPECT_EQ (f.state->getLogFile(), file);
    f.state->logMessage (MessageType::ActionLog, "Perform skipPage()");

    const auto text = file.loadFileAsString();
    const auto header = text.upToFirstOccurrenceOf ("\n\n", false, false);
    EXPECT_TRUE (header.startsWith ("Logfile "));
    // fromISO8601 gives a time of zero for text it cannot parse, so a positive value shows that
    // the header holds a readable date.
    EXPECT_TRUE (juce::Time::fromISO8601 (header.fromFirstOccurrenceOf ("Logfile ", false, false)).toMilliseconds() > 0) << header;
    // The logger's own notice is the first line after the header, so the logger must be listening
    // before that message is sent.
    EXPECT_EQ (text.fromFirstOccurrenceOf ("\n\n", false, false),
               "Added file logger " + file.getFullPathName() + "\nPerform skipPage()\n");
    EXPECT_EQ (log.texts, juce::StringArray ("Added file logger " + file.getFullPathName(), "Perform skipPage()"));

    // The first file wins: a second one writes nothing anywhere and says nothing.
    const auto before = file.loadFileAsString();
    f.state->addFileLogger (other);
    EXPECT_FALSE (other.exists());
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (log.texts.size(), 2);

    // A reset's clear command is an empty line; the logger stays on.
    f.state->setCustomCallback ("onFinish", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });
    f.state->reset (juce::var (new juce::DynamicObject()));
    f.state->logMessage (MessageType::ActionLog, "after");
    // The text in "before" already ends with a newline, so the clear command's single "\n" shows
    // up as an empty line ahead of "after".
    EXPECT_EQ (file.loadFileAsString(), before + "\n" + "after\n");
}

TEST (MultipageFileLogger, TheConstantTakesOnlyAnAbsoluteNamedFile)
{
    LoggerFixture f;
    f.state->setValue ("logs", f.folder.getFullPathName());
    const juce::File previousWorkingFolder (juce::File::getCurrentWorkingDirectory());
    // The working folder becomes the scratch folder, so a "relative.log" created by mistake would
    // turn up in the listing below. The setting is process-wide, hence the saved folder and its
    // restoration.
    f.folder.setAsCurrentWorkingDirectory();

    for (const char* name : { "relative.log", "$nope/x.log", "" })
    {
        auto element = f.create (json (juce::String (R"({"Type": "FileLogger", "Filename": ")") + name + "\"}"));
        ASSERT_NE (element, nullptr);
        element->refreshFromState();
        EXPECT_EQ (f.state->getLogFile(), juce::File()) << name;
    }

    EXPECT_EQ (f.folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    previousWorkingFolder.setAsCurrentWorkingDirectory();

    // Uses the same state as the refused names. Since the first file wins, this also shows that a
    // refused name does not take the logger's place. "$logs" is replaced by the scratch folder's
    // full path, which makes the name absolute.
    auto element = f.create (json (R"({"Type": "FileLogger", "Filename": "$logs/setup.log"})"));
    element->refreshFromState();
    EXPECT_EQ (f.state->getLogFile(), f.folder.getChildFile ("setup.log"));
    EXPECT_TRUE (f.folder.getChildFile ("setup.log").loadFileAsString().startsWith ("Logfile "));
}

} // namespace
} // namespace vantor::multipage::test
