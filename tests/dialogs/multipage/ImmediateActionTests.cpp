// The immediate actions besides the file action and the skip: special
// folders, the link file, script code and bound callbacks, launching
// through the desktop layer, the clipboard through the dialog seam.

#include "core/files/FrontendHandler.h"
#include "platform/shell/DesktopShell.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/files/FileSizeLimit.h"

#include <sys/stat.h>

namespace vantor::multipage::test
{
namespace
{

// perform() hands nothing back, so the outcome is read from the action right after it returns. The
// tests using this helper therefore rely on the action finishing inside perform().
juce::Result runAction (factory::Action& action)
{
    action.perform();
    return action.getLastResult();
}

//==============================================================================
TEST (MultipageRelativeFileLoader, StoresTheFolderOnlyWhenTheValueIsEmpty)
{
    ElementFixture f;
    // The expected path comes from the same JUCE lookup the location name refers to, which keeps
    // the test independent of where this machine keeps its temporary files.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto loader = createAction (f, R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "tempDirectory", "RelativePath": "x"})");
    ASSERT_NE (loader, nullptr);

    // No value yet: runs anyway (this action is not gated by its value).
    EXPECT_TRUE (runAction (*loader).wasOk());
    // What is stored is the joined path as text. "Required" is not set, so the test does not have
    // to create "x" first.
    EXPECT_EQ (f.state->getValue ("p").toString(), temp.getChildFile ("x").getFullPathName());

    // The path need not exist: having any text stored is enough to keep the loader from replacing
    // it, and the run still counts as a success.
    f.state->setValue ("p", "/picked/by/the/user");
    EXPECT_TRUE (runAction (*loader).wasOk());
    EXPECT_EQ (f.state->getValue ("p").toString(), "/picked/by/the/user");

    // An empty string counts as no value. The same loader object runs for the third time, so the
    // decision is taken from the state at each run and not once at creation.
    f.state->setValue ("p", "");
    EXPECT_TRUE (runAction (*loader).wasOk());
    EXPECT_EQ (f.state->getValue ("p").toString(), temp.getChildFile ("x").getFullPathName());
}

TEST (MultipageRelativeFileLoader, FailuresNameWhatIsMissing)
{
    ElementFixture f;
    // A name that is free right now: a leftover of an earlier run would otherwise let the
    // "Required" row succeed.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-missing", {}, false);

    struct Row { juce::String description; juce::String failure; };
    // The first row joins the free name to the temporary folder and expects the full path in the
    // message. The second differs from a valid name only in its capital T, which shows that
    // location names are matched with their case; an empty name gives the same parse error.
    const Row rows[] = {
        { R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "tempDirectory", "Required": true, "RelativePath": ")"
              + missing.getFileName() + "\"}",
          "Can't find " + missing.getFullPathName() },
        { R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "TempDirectory"})", "Can't parse location type" },
        { R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": ""})", "Can't parse location type" },
        // No such folder on this system: no path is built on an empty one.
        { R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "windowsSystemDirectory", "RelativePath": "drivers"})",
          "Can't find windowsSystemDirectory" },
    };

    // The rows share one fixture. That works because no failure leaves a value behind: a stored
    // "p" from one row would make the loader of the next keep it and succeed.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.description);
        auto loader = createAction (f, row.description);
        ASSERT_NE (loader, nullptr);
        EXPECT_EQ (runAction (*loader).getErrorMessage(), row.failure);
        // Asks for the property itself, because reading the value could not tell a missing "p"
        // from one stored as empty text.
        EXPECT_FALSE (f.state->getValueStore()->hasProperty ("p"));
    }
}

TEST (MultipageRelativeFileLoader, ProjectFolderIsBelowTheApplicationDataFolder)
{
    // Declared before the fixture, so its folders are in place when the dialog is built and
    // outlive it.
    vantor::test::FreshMachine machine;
    ElementFixture f;
    auto loader = createAction (f, R"({"Type": "RelativeFileLoader", "ID": "p", "SpecialLocation": "projectAppDataDirectory", "RelativePath": "Presets"})");
    ASSERT_NE (loader, nullptr);

    EXPECT_TRUE (runAction (*loader).wasOk());
    // The stub dialog's properties: "MyCompany" and "MyProject".
    EXPECT_EQ (f.state->getValue ("p").toString(), machine.config().getChildFile ("MyCompany/MyProject/Presets").getFullPathName());
}

//==============================================================================
// A dialog of the product itself: its link file is the one the engine reads.
struct LinkFixture
{
    // The members are initialised in the order they are declared: the state is made from the
    // description, then the dialog from both. The product name is joined into the JSON by the
    // compiler, so the macro must be a plain string literal.
    LinkFixture()
        : description (json (R"({"Properties": {"Company": "VelmoraSounds", "ProjectName": ")" CORVANE_PRODUCT_NAME R"("}})")),
          state (makeState (description)),
          dialog (description, *state)
    {
        auto info = Factory().createPageInfo (json (R"({"Type": "AppDataFileWriter", "ID": "lib", "Target": "LinkFile"})"));
        // A component of another class becomes null in the cast. A constructor cannot use the
        // ASSERT macros, as they return, so the failure is only recorded here and the tests stop
        // on a null writer themselves.
        writer.reset (dynamic_cast<factory::AppDataFileWriter*> (info->createComponent (dialog, 300)));
        EXPECT_NE (writer, nullptr);
    }

    // Only builds the path; the file need not exist, and the tests use that to check that nothing
    // was written.
    juce::File link() const { return machine.appData().getChildFile ("LinkWindows"); }

    // First in the list, so it is destroyed last, after the writer, dialog and state that work
    // with its folders.
    vantor::test::FreshMachine machine;
    juce::var description;
    State::Ptr state;
    Dialog dialog;
    // Last in the list, so the component goes before the dialog it was created for.
    std::unique_ptr<factory::AppDataFileWriter> writer;
};

TEST (MultipageAppDataFileWriter, WritesTheLinkFileTheEngineReads)
{
    LinkFixture f;
    ASSERT_NE (f.writer, nullptr);
    // The target is known before a value is stored and before any file exists.
    EXPECT_EQ (f.writer->getTargetFile(), f.link().getFullPathName());

    // Nothing is stored under "lib" yet. The action fails before it touches the disk, so no empty
    // link file appears.
    EXPECT_EQ (runAction (*f.writer).getErrorMessage(), "No link file target");
    EXPECT_FALSE (f.link().exists());

    const auto library = f.machine.home.getChildFile ("Library");
    // The line break at the end is cut off before writing: the file is compared below with the
    // bare path.
    f.state->setValue ("lib", library.getFullPathName() + "\r\n");
    EXPECT_TRUE (runAction (*f.writer).wasOk());

    // Read as raw data, so that a line ending added by the writer would show up in the comparison.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.link().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), library.getFullPathName());
    // The round trip: the reader outside the dialog code finds the same folder through the link,
    // although that folder does not exist yet.
    EXPECT_EQ (FrontendHandler::findSampleLocation(), library);

    // Nothing but the link: the folder it names is not made here.
    EXPECT_FALSE (library.exists());
}

TEST (MultipageAppDataFileWriter, AFailedWriteKeepsTheOldLinkByteForByte)
{
    LinkFixture f;
    ASSERT_NE (f.writer, nullptr);
    const auto oldLibrary = f.machine.home.getChildFile ("Old Library").getFullPathName();
    ASSERT_TRUE (f.link().getParentDirectory().createDirectory().wasOk());
    // The old link is put there directly and not by the writer, so the test begins from a known
    // file whatever the writer does.
    ASSERT_TRUE (f.link().replaceWithText (oldLibrary));

    juce::MemoryBlock before;
    ASSERT_TRUE (f.link().loadFileAsData (before));
    // This value stays in place for both failing writes below. It differs from the old path, so a
    // write that went through would change the bytes.
    f.state->setValue ("lib", f.machine.home.getChildFile ("A library with a long name that does not fit").getFullPathName());

    // A full disk.
    const auto full = vantor::test::withFileSizeLimit (4, [&] { return runAction (*f.writer); });
    // The limit of 4 is far below the length of the new path, so the text cannot be written whole.
    // The old link must outlive this, which rules out cutting it short before the new text is
    // complete.
    EXPECT_EQ (full.getErrorMessage(), "Couldn't write link file");

    // A folder that may not be changed (root may change any).
    const auto folder = f.link().getParentDirectory();

    // For root the write would go through and replace the link, and the comparison with the old
    // bytes would then fail.
    if (geteuid() != 0)
    {
        // 0555 leaves reading and entering but takes away writing, so no file can be created,
        // renamed or removed in the folder.
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
        // The result is kept and the permission given back before it is judged, so the rest of the
        // test and the clean-up of the machine find a writable folder again.
        const auto readOnly = runAction (*f.writer);
        chmod (folder.getFullPathName().toRawUTF8(), 0755);
        EXPECT_EQ (readOnly.getErrorMessage(), "Couldn't write link file");
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (f.link().loadFileAsData (after));
    EXPECT_EQ (after, before);
    // The one file is the link itself; a temporary file from either failed write would make it
    // two.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file is left";

    // A value that is no single absolute path is no link.
    for (const char* value : { "relative/folder", "/a\n/b" })
    {
        // The second value has its line break in the middle. Only one at the end is trimmed, as
        // the test above shows; this one is refused.
        f.state->setValue ("lib", value);
        EXPECT_EQ (runAction (*f.writer).getErrorMessage(), "Couldn't write link file") << value;
    }

    // Read once more, because the two refused values came after the first comparison and must not
    // have touched the file either.
    juce::MemoryBlock last;
    ASSERT_TRUE (f.link().loadFileAsData (last));
    EXPECT_EQ (last, before);
}

//==============================================================================
TEST (MultipageJavascriptFunction, BoundCallbacksCodeAndErrors)
{
    ElementFixture f;
    // The callback below holds a reference to this array, so it must be unregistered before the
    // array goes out of scope.
    juce::Array<juce::var> received;
    f.state->setCustomCallback ("save", [&] (const juce::var::NativeFunctionArgs& a)
    {
        for (int i = 0; i < a.numArguments; ++i)
            received.add (a.arguments[i]);

        return juce::var();
    });

    // When the code is a "{BIND::name}" text, the action calls the callback registered under that
    // name.
    auto bound = createAction (f, R"({"Type": "JavascriptFunction", "ID": "j", "Code": "{BIND::save}"})");
    ASSERT_NE (bound, nullptr);
    EXPECT_TRUE (runAction (*bound).wasOk());
    // The callback gets two arguments: the ID of the action and the global state.
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0], juce::var ("j"));
    // Compares the object pointers and not the contents: the callback sees the live state, so what
    // it changes there is changed for the dialog.
    EXPECT_EQ (received[1].getDynamicObject(), f.global().getDynamicObject());

    // Attached before the run, since the log line is the only trace a missing callback leaves: the
    // action itself succeeds.
    LogCollector log (*f.state);
    auto unbound = createAction (f, R"({"Type": "JavascriptFunction", "ID": "j", "Code": "{BIND::missing}"})");
    EXPECT_TRUE (runAction (*unbound).wasOk());
    EXPECT_EQ (linesStartingWith (log, "Firing custom callback: missing - args: ").size(), 1) << log.texts.joinIntoString ("|");

    // A callback reports failure by throwing a juce::Result. The action catches it and takes it
    // over as its own result, text included.
    f.state->setCustomCallback ("refuse", [] (const juce::var::NativeFunctionArgs&) -> juce::var { throw juce::Result::fail ("Refused by the host"); });
    auto throwing = createAction (f, R"({"Type": "JavascriptFunction", "Code": "{BIND::refuse}"})");
    EXPECT_EQ (runAction (*throwing).getErrorMessage(), "Refused by the host");

    // Without "Code" the action fills in a placeholder. It is a script comment, so running it does
    // nothing and succeeds.
    auto description = json (R"({"Type": "JavascriptFunction"})");
    auto empty = createAction (f, juce::JSON::toString (description));
    ASSERT_NE (empty, nullptr);
    // Read from the action's own info object: the description went through text, so the variable
    // here is a separate object and does not get the placeholder.
    EXPECT_EQ (empty->getInfoObject()["Code"].toString(), "// Enter the code here...");
    EXPECT_TRUE (runAction (*empty).wasOk());

    // The script's "state" is the dialog's state: 6 * 7 is assigned in the script and read back
    // through getValue as 42.
    auto code = createAction (f, R"({"Type": "JavascriptFunction", "Code": "state.answer = 6 * 7;"})");
    EXPECT_TRUE (runAction (*code).wasOk());
    EXPECT_EQ ((int) f.state->getValue ("answer"), 42);

    auto broken = createAction (f, R"({"Type": "JavascriptFunction", "Code": "var x = ;"})");
    // Only the failure is checked, because the text of a syntax error belongs to the script
    // engine.
    EXPECT_TRUE (runAction (*broken).failed());

    // The fixture was declared before the array and is destroyed after it. Removing the callbacks
    // keeps the state from holding a reference to an array that is gone.
    f.state->setCustomCallback ("save", nullptr);
    f.state->setCustomCallback ("refuse", nullptr);
}

// An allocation that fails inside the code (a native call that runs out of
// memory) fails the action with "out of memory" instead of leaving the
// dialog as an exception; the engine runs the next code.
TEST (MultipageJavascriptFunction, AnAllocationFailureFailsTheAction)
{
    ElementFixture f;
    // A DynamicObject is reference counted and the engine takes a reference to it, so it is not
    // deleted here.
    auto* memory = new juce::DynamicObject();
    memory->setMethod ("exhaust", [] (const juce::var::NativeFunctionArgs&) -> juce::var { throw std::bad_alloc(); });
    // The action's script has to run in this same engine. In another one "memory" would be unknown
    // and the error text below would be a different one.
    f.state->createJavascriptEngine().registerNativeObject ("memory", memory);

    auto hungry = createAction (f, R"({"Type": "JavascriptFunction", "Code": "memory.exhaust();"})");
    ASSERT_NE (hungry, nullptr);
    // Declared outside the macro, which runs its statement in a scope of its own. It starts as a
    // success, so an exception that escapes fails the text check as well.
    juce::Result r = juce::Result::ok();
    EXPECT_NO_THROW (r = runAction (*hungry));
    EXPECT_EQ (r.getErrorMessage(), "out of memory");

    // Same fixture as before: the failed run must not leave the engine unusable for the next
    // script.
    auto code = createAction (f, R"({"Type": "JavascriptFunction", "Code": "state.answer = 6 * 7;"})");
    EXPECT_TRUE (runAction (*code).wasOk());
    EXPECT_EQ ((int) f.state->getValue ("answer"), 42);
}

//==============================================================================
TEST (MultipageLaunch, WebAddressesFoldersFilesAndPathsThatNameNothing)
{
    ElementFixture f;
    juce::Array<std::pair<platform::shell::Action, juce::StringArray>> requests;
    // The recorder stands in for the desktop: requests are noted and nothing opens. Returning true
    // tells the caller that the launch worked.
    platform::shell::setRecorder ([&] (platform::shell::Action a, const juce::StringArray& args)
    {
        requests.add ({ a, args });
        return true;
    });

    const auto folder = scratchFolder ("launch");
    folder.getChildFile ("readme.txt").replaceWithText ("x");
    // "$folder" in the texts below is replaced by this value, which gives absolute paths.
    f.state->setValue ("folder", folder.getFullPathName());

    // A relative path is neither a web address nor an absolute path. It is passed over quietly:
    // success, but no request.
    auto relative = createAction (f, R"({"Type": "Launch", "Text": "docs/readme.txt"})");
    EXPECT_TRUE (runAction (*relative).wasOk());
    EXPECT_TRUE (requests.isEmpty());

    // An absolute path to nothing is an error, unlike the relative one, and it is found before the
    // desktop is asked.
    auto missing = createAction (f, R"({"Type": "Launch", "Text": "$folder/missing.txt"})");
    EXPECT_EQ (runAction (*missing).getErrorMessage(), "The file does not exist");
    EXPECT_TRUE (requests.isEmpty());

    auto web = createAction (f, R"({"Type": "Launch", "Text": "https://example.invalid"})");
    EXPECT_EQ (web->getDescription(), "launch(\"https://example.invalid\")");
    EXPECT_TRUE (runAction (*web).wasOk());
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].first, platform::shell::Action::browse);
    // The address is looked for among the arguments, so the test does not depend on what else the
    // desktop layer passes along.
    EXPECT_TRUE (requests[0].second.contains ("https://example.invalid")) << requests[0].second.joinIntoString (" ");

    // The same kind of text leads to different requests depending on what is on the disk: a folder
    // is revealed, the file below is opened.
    auto reveal = createAction (f, R"({"Type": "Launch", "Text": "$folder"})");
    EXPECT_TRUE (runAction (*reveal).wasOk());
    ASSERT_EQ (requests.size(), 2);
    EXPECT_EQ (requests[1].first, platform::shell::Action::reveal);

    auto open = createAction (f, R"({"Type": "Launch", "Text": "$folder/readme.txt"})");
    EXPECT_TRUE (runAction (*open).wasOk());
    ASSERT_EQ (requests.size(), 3);
    EXPECT_EQ (requests[2].first, platform::shell::Action::open);
    EXPECT_TRUE (requests[2].second.contains (folder.getChildFile ("readme.txt").getFullPathName()));

    // The recorder is set for the whole process and refers to the local list, so it has to go
    // before the test returns.
    platform::shell::setRecorder ({});
    folder.deleteRecursively();
}

// What the dialog's texts (and the values the user typed into them) reach:
// never a command line, never a second argument or an option of the opener.
TEST (MultipageLaunch, ArgumentsStayOneArgumentAndNamesStayNames)
{
    ElementFixture f;
    juce::Array<std::pair<platform::shell::Action, juce::StringArray>> requests;
    platform::shell::setRecorder ([&] (platform::shell::Action a, const juce::StringArray& args)
    {
        requests.add ({ a, args });
        return true;
    });

    const auto folder = scratchFolder ("launch-args");
    const auto tool = folder.getChildFile ("tool");
    ASSERT_TRUE (tool.replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (tool.setExecutePermission (true));
    f.state->setValue ("folder", folder.getFullPathName());
    // Holds a closing quote, something that looks like an option and shell separators, which would
    // each do harm if the text were split or given to a shell.
    f.state->setValue ("typed", "My Library\" --uninstall; rm -rf ~");

    // The blanks around "Args" are trimmed and the typed value is put in without splitting. The
    // request is then two strings: the path of the tool and the whole remaining text.
    auto withArgs = createAction (f, R"({"Type": "Launch", "Text": "$folder/tool", "Args": "  --target $typed  "})");
    EXPECT_TRUE (runAction (*withArgs).wasOk());
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].first, platform::shell::Action::open);
    EXPECT_EQ (requests[0].second, juce::StringArray (tool.getFullPathName(), "--target My Library\" --uninstall; rm -rf ~"));

    // A path built on an empty value is no path: "/tool" is not started.
    auto unset = createAction (f, R"({"Type": "Launch", "Text": "$nope/tool"})");
    EXPECT_TRUE (runAction (*unset).wasOk());
    // The count is still the 1 from the run before, so the unset name led to no request, and to no
    // error either.
    EXPECT_EQ (requests.size(), 1);

    // A name that JUCE takes for a web address goes to the browser as one,
    // never to the opener as a file of the working folder.
    const struct { const char* text; const char* address; } addresses[] = {
        { "setup.exe", "https://setup.exe" },
        { "www.example.com/page", "https://www.example.com/page" },
        { "HTTP://example.invalid", "HTTP://example.invalid" },
    };

    for (const auto& a : addresses)
    {
        SCOPED_TRACE (a.text);
        // Cleared for each row, so the count of 1 and the index 0 refer to this row's request.
        requests.clear();
        auto web = createAction (f, juce::String (R"({"Type": "Launch", "Text": ")") + a.text + "\"}");
        EXPECT_TRUE (runAction (*web).wasOk());
        ASSERT_EQ (requests.size(), 1);
        EXPECT_EQ (requests[0].first, platform::shell::Action::browse);
        // The expected list is built by the desktop layer itself, which keeps its platform's form
        // of the arguments out of this test.
        EXPECT_EQ (requests[0].second, platform::shell::getUrlArguments (a.address));
    }

    // For real: the program gets the text as its one argument, and nothing
    // in it runs.
    platform::shell::setRecorder ({});
    const auto seen = folder.getChildFile ("seen.txt");
    const auto marker = folder.getChildFile ("ran");
    // The script writes the number of its arguments and then each one on its own line. It writes
    // to a ".part" file and renames it, because the wait below looks only for the final name and
    // could otherwise read half a file. The explicit "\n" matters: JUCE writes "\r\n" by default,
    // and the "\r" would become part of the interpreter's name.
    ASSERT_TRUE (tool.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen.getFullPathName() + ".part'\nmv '"
                                       + seen.getFullPathName() + ".part' '" + seen.getFullPathName() + "'\n", false, false, "\n"));
    // Set again, because the rewritten file may not have kept the permission.
    ASSERT_TRUE (tool.setExecutePermission (true));
    // A shell would run the part in backticks and create the marker. The action is the one created
    // above: its text is resolved at each run, so it picks up this new value.
    f.state->setValue ("typed", "a b `touch " + marker.getFullPathName() + "`; c");
    EXPECT_TRUE (runAction (*withArgs).wasOk());
    // The started program runs on its own after perform() has returned, so its output has to be
    // waited for.
    EXPECT_TRUE (pumpUntil ([&] { return seen.existsAsFile(); }, 5000)) << "the started program's arguments";
    // The leading 1 is the argument count; the text after it arrived in one piece, with the
    // backticks intact.
    EXPECT_EQ (juce::StringArray::fromLines (seen.loadFileAsString().trimEnd()).joinIntoString ("|"),
               "1|--target a b `touch " + marker.getFullPathName() + "`; c");
    // Checked after the output has arrived: a shell would have run the backticks before starting
    // the tool, so the marker would be there by now.
    EXPECT_FALSE (marker.exists());

    folder.deleteRecursively();
}

//==============================================================================
// Shows what it was refreshed with.
struct ShownValue : public Dialog::PageBase
{
    ShownValue (Dialog& d, const juce::var& description) : PageBase (d, 100, description) {}
    // The field copies the value only when it is refreshed, so a value that was stored without a
    // refresh leaves "shown" void.
    void refreshFromState() override { shown = getStoredValue(); }
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }
    juce::var shown;
};

TEST (MultipageClipboardLoader, StoresTheClipboardTextAndRefreshesItsElement)
{
    ElementFixture f;
    // Answers clipboard reads with a fixed text and counts them, so the real clipboard of the
    // machine plays no part.
    vantor::test::RecordingDialogs dialogs;
    dialogs.clipboardText = "copied text";
    // Declared after the dialogs it refers to, and so taken away before they are destroyed.
    const platform::ScopedDialogHandler scope (dialogs);

    auto none = createAction (f, R"({"Type": "ClipboardLoader"})");
    EXPECT_TRUE (runAction (*none).wasOk());
    // With no target there is nowhere to put the text, and the clipboard is not read at all.
    EXPECT_EQ (dialogs.clipboardReads, 0);

    ShownValue field (f.dialog, json (R"({"ID": "t"})"));
    // Made a child of the dialog, so the refresh of the elements with the ID "t" can reach it.
    f.dialog.addAndMakeVisible (field);

    auto loader = createAction (f, R"({"Type": "ClipboardLoader", "Target": "t"})");
    EXPECT_EQ (loader->getDescription(), "loadClipboard(t)");
    EXPECT_TRUE (runAction (*loader).wasOk());
    EXPECT_EQ (f.state->getValue ("t"), juce::var ("copied text"));
    // Storing and refreshing are two effects: the check above would pass without the refresh, this
    // one would not.
    EXPECT_EQ (field.shown, juce::var ("copied text"));
    // The dialog does not own the field, which lives on the stack, so it is taken out while both
    // still exist.
    f.dialog.removeChildComponent (&field);

    // A loader that shows its own target loads once, not from its own refresh.
    auto self = createAction (f, R"({"Type": "ClipboardLoader", "ID": "s", "Target": "s"})");
    f.dialog.addAndMakeVisible (*self);
    // Earlier loaders have read the clipboard too, so the count is compared with this starting
    // point. If the refresh of "s" ran the action again, the difference would be 2 or more.
    const auto reads = dialogs.clipboardReads;
    EXPECT_TRUE (runAction (*self).wasOk());
    EXPECT_EQ (dialogs.clipboardReads, reads + 1);
    f.dialog.removeChildComponent (self.get());
}

} // namespace
} // namespace vantor::multipage::test
