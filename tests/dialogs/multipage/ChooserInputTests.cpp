// The file selector, colour chooser and code editor elements of dialog
// pages: what a check creates and stores, what stored values show, the
// browse flow through the dialog seam (queued answers, no real chooser)
// and the colour's stored number. Files live in the test home.

#include "dialogs/multipage/inputs/ChooserInputs.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

namespace vantor::multipage::test
{
namespace
{

using factory::CodeEditor;
using factory::ColourChooser;
using factory::FileSelector;

// This only picks a path under the test home and creates nothing, so a test that needs the folder
// has to create it. If the name is taken, a number is added: a second "full" becomes "full2", and
// tests that use the same name don't share files.
juce::File freshFolder (const juce::String& name)
{
    auto f = vantor::test::testHome().getChildFile ("choosers").getNonexistentChildFile (name, "", false);
    return f;
}

// The element stays owned by the pointer passed in, so the reference ends with it. A test that
// resets the pointer must not use the reference afterwards.
template <typename T>
T& as (const std::unique_ptr<Dialog::PageBase>& e)
{
    auto* t = dynamic_cast<T*> (e.get());
    EXPECT_NE (t, nullptr);
    return *t;
}

// The first half types a good path that doesn't exist yet, two levels deep, and the check creates
// both levels and stores the path. The second half types paths that must be refused with nothing
// stored and nothing created.
TEST (MultipageFileSelector, TheCheckCreatesMissingDirectoriesAndRejectsRootsAndRelativePaths)
{
    ElementFixture f;
    const auto missing = freshFolder ("made").getChildFile ("deeper");

    auto e = f.create (json (R"({"Type": "FileSelector", "ID": "d", "Directory": true, "Required": true})"));
    auto& s = as<FileSelector> (e);
    s.refreshFromState();
    // The text is set without a change message, as if the user had typed and gone straight on. The
    // check therefore has to read the editor itself.
    s.getFileSelector().getEditor().setText (missing.getFullPathName(), false);
    EXPECT_TRUE (s.check (f.global()).wasOk());
    EXPECT_TRUE (missing.isDirectory()) << "created at the check";
    EXPECT_EQ (f.global()["d"], juce::var (missing.getFullPathName()));

    // A relative path such as "x/y" would resolve against this folder, so this is where a wrongly
    // created "x" would turn up.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    // A link to the root is the root.
    const auto linkToRoot = freshFolder ("links").getChildFile ("root");
    // The link needs its parent folder first, because freshFolder only names one.
    ASSERT_TRUE (linkToRoot.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (linkToRoot, true));
    const auto viaLink = linkToRoot.getFullPathName();
    // This path is absolute and its text is not "/", yet it resolves to the root. Comparing the
    // typed text with "/" would miss it, just as it would miss the link.
    const auto upToRoot = juce::String ("/tmp/..");

    for (const auto& typed : { juce::String ("/"), juce::String ("x/y"), juce::String(), viaLink, upToRoot })
    {
        // The first check stored a path under "d". It has to go before each round, or the
        // hasProperty test below would see that older value and not what this check did.
        f.state->getGlobalState().getDynamicObject()->removeProperty ("d");
        s.refreshFromState();
        // The selector is emptied as well, so that a file kept from an earlier round can't stand
        // in for the typed text.
        s.getFileSelector().setCurrentFile ({}, juce::dontSendNotification);
        s.getFileSelector().getEditor().setText (typed, false);
        EXPECT_EQ (s.check (f.global()).getErrorMessage(), "You need to select a directory") << typed;
        EXPECT_FALSE (f.global().hasProperty ("d")) << typed;
    }

    EXPECT_FALSE (workingFolder.getChildFile ("x").exists()) << "nothing created in the working folder";
    EXPECT_TRUE (linkToRoot.deleteFile()) << "the link goes before the test home is emptied";
}

TEST (MultipageFileSelector, MissingFilesPassOnlyForSaving)
{
    // An empty error stands for a check that passes, since the message of an ok result is the
    // empty string.
    struct Row { const char* description; const char* error; };
    const Row rows[] = {
        { R"({"Type": "FileSelector", "ID": "f", "SaveFile": true, "Required": true})", "" },
        { R"({"Type": "FileSelector", "ID": "f", "SaveFile": false, "Required": true})", "You need to select a file" },
        { R"({"Type": "FileSelector", "ID": "f", "SaveFile": false})", "" },
    };

    // Neither the file nor its folder exists, so the rows differ only in what their descriptions
    // allow.
    const auto missingFile = freshFolder ("files").getChildFile ("new.txt");

    for (const auto& row : rows)
    {
        ElementFixture f;
        auto e = f.create (json (row.description));
        auto& s = as<FileSelector> (e);
        s.refreshFromState();
        s.getFileSelector().getEditor().setText (missingFile.getFullPathName(), false);
        // The third row passes because the file is not required, the first because a file to be
        // saved may still be missing. Only the second, a required file to be opened, fails. None
        // of the three stores the path.
        EXPECT_EQ (s.check (f.global()).getErrorMessage(), juce::String (row.error)) << row.description;
        EXPECT_FALSE (f.global().hasProperty ("f")) << "a missing file is never stored";
        EXPECT_FALSE (missingFile.exists());
    }
}

TEST (MultipageFileSelector, BrowsingAFullSaveFolderAsksAndCancelReopensTheChooser)
{
    // The recorder is declared before the handler that refers to it, so it is destroyed after the
    // handler has gone.
    vantor::test::RecordingDialogs dialogs;
    platform::ScopedDialogHandler handler (dialogs);

    const auto full = freshFolder ("full");
    ASSERT_TRUE (full.getChildFile ("inside.txt").create().wasOk());
    const auto empty = freshFolder ("empty");
    ASSERT_TRUE (empty.createDirectory());

    ElementFixture f;
    auto e = f.create (json (R"({"Type": "FileSelector", "ID": "d", "Directory": true, "SaveFile": true})"));
    auto& s = as<FileSelector> (e);
    s.refreshFromState();
    auto& selector = s.getFileSelector();

    // Full folder, Cancel, then the empty one.
    dialogs.fileAnswers.push_back ({ full });
    // The message box answers are button results: 0 is Cancel and 1 is OK.
    dialogs.messageBoxAnswers.push_back (0);
    dialogs.fileAnswers.push_back ({ empty });
    // One call runs the whole chain: the chooser gives the full folder, the question is answered
    // with Cancel, the chooser opens again and gives the empty folder. The queued answers come
    // back within the call, so the results can be tested on the next line.
    selector.browse();
    EXPECT_EQ (dialogs.fileChooserTitles.joinIntoString ("|"), "Select directory|Select directory");
    // One question for two choosers: the empty folder was taken without asking.
    ASSERT_EQ (dialogs.messageBoxes.size(), 1);
    EXPECT_TRUE (dialogs.messageBoxes[0].startsWith ("Use existing directory: The directory you've selected is not empty."));
    EXPECT_EQ (selector.getCurrentFile(), empty);
    // The selector shows the new folder at once, but the state gets it later through the message
    // loop, which has to be pumped here.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.global()["d"] == juce::var (empty.getFullPathName()); }, 5000))
        << "waited for the asynchronous store";

    // Full folder, Cancel, then the chooser cancelled: the old path stays.
    dialogs.fileAnswers.push_back ({ full });
    // Only one file answer is queued this time, so the chooser that opens again after Cancel finds
    // none and counts as cancelled.
    dialogs.messageBoxAnswers.push_back (0);
    selector.browse();
    EXPECT_EQ (selector.getCurrentFile(), empty);

    // Full folder, OK: taken.
    dialogs.fileAnswers.push_back ({ full });
    dialogs.messageBoxAnswers.push_back (1);
    selector.browse();
    EXPECT_EQ (selector.getCurrentFile(), full);
}

// The host closes the dialog while a chooser or the message box is open:
// the answer that comes back afterwards touches nothing of the selector.
TEST (MultipageFileSelector, DeletedWhileItsChooserIsOpen)
{
    // The number counts choosers from 1. With 2, the element lives through the first chooser and
    // the Cancel in the message box, and goes while the reopened chooser is up.
    struct Row { const char* description; int chooserToDeleteIn; };
    const Row rows[] = {
        { R"({"Type": "FileSelector", "ID": "d", "Directory": true, "SaveFile": true})", 1 },
        { R"({"Type": "FileSelector", "ID": "d", "Directory": true, "SaveFile": true})", 2 },
        { R"({"Type": "FileSelector", "ID": "d", "Directory": false, "SaveFile": true})", 1 },
    };

    const auto full = freshFolder ("full");
    ASSERT_TRUE (full.getChildFile ("inside.txt").create().wasOk());

    for (const auto& row : rows)
    {
        vantor::test::RecordingDialogs dialogs;
        platform::ScopedDialogHandler handler (dialogs);

        ElementFixture f;
        auto e = f.create (json (row.description));
        as<FileSelector> (e).refreshFromState();
        // This refers into the element, which is deleted inside browse() below. Nothing after that
        // call may use it.
        auto& selector = as<FileSelector> (e).getFileSelector();

        int choosers = 0;
        // The hook runs as each chooser opens, before its answer is handed back, so the answer
        // always arrives at a selector that no longer exists.
        dialogs.onChooseFiles = [&]
        {
            if (++choosers == row.chooserToDeleteIn)
                e.reset();
        };

        // Enough answers are queued for two choosers and a question between them. If the selector
        // went on after its deletion, the next chooser would be answered and counted.
        dialogs.fileAnswers.push_back ({ full });
        dialogs.messageBoxAnswers.push_back (0);
        dialogs.fileAnswers.push_back ({ full });
        selector.browse();

        EXPECT_EQ (e, nullptr) << row.description;
        EXPECT_EQ (choosers, row.chooserToDeleteIn) << "no chooser after the deletion: " << row.description;
        // Storing goes through the message loop, so a late store would only show after some
        // pumping.
        vantor::test::pumpFor (50);
        EXPECT_FALSE (f.global().hasProperty ("d")) << row.description;
    }
}

TEST (MultipageFileSelector, StoredValuesShowFoldersExpandedPathsOrNothing)
{
    ElementFixture f;
    f.state->getGlobalState().getDynamicObject()->setProperty ("root", "/opt/corvane");

    // A stored whole number stands for one of JUCE's special locations, 2 for the desktop and 0
    // for the home folder. Text is a path in which $root is replaced from the state. Numbers
    // without a location, relative paths and bools show no file.
    struct Row { juce::var stored; juce::File shown; };
    const Row rows[] = {
        { juce::var (2), juce::File::getSpecialLocation (juce::File::userDesktopDirectory) },
        { juce::var (0), juce::File::getSpecialLocation (juce::File::userHomeDirectory) },
        { juce::var ("$root/lib"), juce::File ("/opt/corvane/lib") },
        { juce::var (99), {} },
        { juce::var (-1), {} },
        { juce::var ("relative/lib"), {} },
        { juce::var (true), {} },
    };

    for (const auto& row : rows)
    {
        f.state->getGlobalState().getDynamicObject()->setProperty ("f", row.stored);
        auto e = f.create (json (R"({"Type": "FileSelector", "ID": "f"})"));
        auto& s = as<FileSelector> (e);
        s.refreshFromState();
        EXPECT_EQ (s.getFileSelector().getCurrentFile(), row.shown) << row.stored.toString();
        EXPECT_EQ (f.global()["f"], row.stored) << "showing never stores";
    }

    // The desktop lies in the test home, so the rows above don't depend on the folders of the user
    // who runs the tests.
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).isAChildOf (vantor::test::testHome())
                 || juce::File::getSpecialLocation (juce::File::userDesktopDirectory) == vantor::test::testHome());
}

TEST (MultipageColourChooser, StoredColoursComeBackAsTheSameNumber)
{
    // The expected value is 64 bits wide because an opaque colour doesn't fit a signed 32-bit int:
    // 4278190335 is 0xff0000ff, opaque blue.
    struct Row { juce::var stored; juce::int64 expected; };
    const Row rows[] = {
        { juce::var ((juce::int64) 4278190335LL), 4278190335LL },
        { juce::var(), 0 },
        // A damaged state: numbers outside 32 bits are clamped, others give 0.
        { juce::var (-1), 0 },
        { juce::var ((juce::int64) 1 << 40), 0xffffffffLL },
        { juce::var (std::nan ("")), 0 },
        { juce::var (1.0e300), 0xffffffffLL },
        { juce::var ("4278190335"), 0 },
        { juce::var (juce::Array<juce::var> { 1, 2 }), 0 },
    };

    // As examples of the clamping, 1 << 40 is above 4294967295 and becomes 0xffffffff, while -1
    // becomes 0. Text gives 0 even when its digits spell a valid colour.
    for (const auto& row : rows)
    {
        ElementFixture f;

        // The void row stands for a state without the property, so nothing is set at all.
        if (! row.stored.isVoid())
            f.state->getGlobalState().getDynamicObject()->setProperty ("c", row.stored);

        auto e = f.create (json (R"({"Type": "ColourChooser", "ID": "c"})"));
        auto& c = as<ColourChooser> (e);
        c.refreshFromState();

        EXPECT_EQ (c.getSelector().getCurrentColour().getARGB(), (juce::uint32) row.expected);
        // Only a whole number counts as stored: the damaged value (NaN among
        // them) is never read as a number before it is replaced.
        const auto storedNumber = [&]
        {
            const auto v = f.global()["c"];
            return (v.isInt() || v.isInt64()) && (juce::int64) v == row.expected;
        };
        // The selector shows the colour at once, but the state gets its number later, so the test
        // waits for it before the check.
        EXPECT_TRUE (vantor::test::pumpUntil (storedNumber, 5000))
            << "waited for the stored colour " << row.expected << " from " << row.stored.toString();
        EXPECT_TRUE (c.check (f.global()).wasOk());
    }
}

// The failing result doesn't mean that nothing happened: the new text is in the state although the
// check reports an error. A page with this element therefore never passes its check.
TEST (MultipageCodeEditor, EveryCheckStoresTheTextAndFails)
{
    ElementFixture f;
    f.state->getGlobalState().getDynamicObject()->setProperty ("code", "var x = 1;");
    auto e = f.create (json (R"({"Type": "CodeEditor", "ID": "code", "Syntax": "JavaScript"})"));
    auto& c = as<CodeEditor> (e);
    c.refreshFromState();
    EXPECT_EQ (c.getEditorType().language, "JavaScript");
    EXPECT_EQ (c.getHeight(), 360);

    // The document is changed directly and nothing is stored until the check, which replaces the
    // text that came from the state.
    c.getEditorType().getDocument().replaceAllContent ("var y = 2;");
    EXPECT_EQ (c.check (f.global()).getErrorMessage(), "not implemented");
    EXPECT_EQ (f.global()["code"], juce::var ("var y = 2;"));
    EXPECT_EQ (c.check (f.global()).getErrorMessage(), "not implemented");
}

} // namespace
} // namespace vantor::multipage::test
