// The file action's eight operations, performed and simulated in a scratch
// folder, each with its one log line; paths the dialog did not name
// absolutely (relative ones, or built on an empty value) refused for all
// eight; deletions that may not or cannot happen.

#include "tests/dialogs/multipage/ActionTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/FileListing.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vantor::multipage::test
{
namespace
{

using vantor::test::listFiles;

struct FileActionFixture : public ElementFixture
{
    FileActionFixture()
    {
        folder.getChildFile ("a.txt").replaceWithText ("hello");
        folder.getChildFile ("obj.json").replaceWithText (R"({"k": 1})");
        folder.getChildFile ("sub/x.txt").create();
        state->setValue ("base", folder.getFullPathName());
    }

    ~FileActionFixture() { folder.deleteRecursively(); }

    // Runs a file action of the given properties; the log lines it wrote
    // (without the base's "Perform ...").
    juce::Result run (const juce::String& type, const juce::String& source, const juce::String& target, bool simulate = false)
    {
        auto* o = new juce::DynamicObject();
        juce::var description (o);
        o->setProperty ("Type", "FileAction");
        o->setProperty ("ActionType", type);
        o->setProperty ("SimulateFileAction", simulate);

        if (source.isNotEmpty())
            o->setProperty ("Source", source);

        if (target.isNotEmpty())
            o->setProperty ("Target", target);

        auto element = create (description);
        auto* action = dynamic_cast<factory::Action*> (element.get());
        EXPECT_NE (action, nullptr);

        if (action == nullptr)
            return juce::Result::fail ("no action");

        LogCollector log (*state);
        action->perform();
        lines = linesStartingWith (log, simulate ? "SIMULATE " : "PERFORM ");
        allLines = log.texts;
        return action->getLastResult();
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder { scratchFolder ("files") };
    juce::StringArray lines, allLines;
};

TEST (MultipageFileAction, EachOperationPerformedAndSimulatedWritesOneLine)
{
    struct Row
    {
        const char* type;
        const char* source;   // "@" + name: a file of the scratch folder
        const char* target;
        const char* detail;   // after " - ", empty for none; "@" as above
        std::function<void (FileActionFixture&)> performed;
    };

    const auto p = [] (FileActionFixture& f, const char* text)
    {
        const juce::String t (text);
        return t.startsWithChar ('@') ? f.path (text + 1) : t;
    };

    const Row rows[] = {
        { "CheckIfExists", "@a.txt", "exists", "File exists", [] (FileActionFixture& f) { EXPECT_EQ (f.state->getValue ("exists"), juce::var (true)); } },
        { "CheckIfExists", "@sub", "exists", "File exists", [] (FileActionFixture& f) { EXPECT_EQ (f.state->getValue ("exists"), juce::var (true)); } },
        { "CheckIfExists", "@missing", "exists", "File doesn't exist", [] (FileActionFixture& f) { EXPECT_EQ (f.state->getValue ("exists"), juce::var (false)); } },
        { "CheckIfExists", "@a.txt", "", "File exists", [] (FileActionFixture& f) { EXPECT_FALSE (f.state->getValueStore()->hasProperty ("exists")); } },
        { "DeleteFile", "", "@sub", "File to delete: @sub", [] (FileActionFixture& f) { EXPECT_FALSE (f.folder.getChildFile ("sub").exists()); } },
        { "DeleteFile", "", "@a.txt", "File to delete: @a.txt", [] (FileActionFixture& f) { EXPECT_FALSE (f.folder.getChildFile ("a.txt").exists()); } },
        { "CopyFile", "@a.txt", "@b.txt", "", [] (FileActionFixture& f) { EXPECT_EQ (f.folder.getChildFile ("b.txt").loadFileAsString(), "hello"); } },
        { "CopyFile", "@a.txt", "@obj.json", "", [] (FileActionFixture& f) { EXPECT_EQ (f.folder.getChildFile ("obj.json").loadFileAsString(), "hello"); } },
        { "MoveFile", "@a.txt", "@c.txt", "", [] (FileActionFixture& f)
          {
              EXPECT_FALSE (f.folder.getChildFile ("a.txt").exists());
              EXPECT_EQ (f.folder.getChildFile ("c.txt").loadFileAsString(), "hello");
          } },
        { "LoadAsString", "@a.txt", "text", "hello", [] (FileActionFixture& f) { EXPECT_EQ (f.state->getValue ("text"), juce::var ("hello")); } },
        { "LoadAsObject", "@obj.json", "obj", "{\"k\": 1}", [] (FileActionFixture& f) { EXPECT_EQ ((int) f.state->getValue ("obj")["k"], 1); } },
        { "WriteString", "abc", "@w.txt", "", [] (FileActionFixture& f) { EXPECT_EQ (f.folder.getChildFile ("w.txt").loadFileAsString(), "abc"); } },
        // The text as a JSON string: the three letters in double quotes.
        { "WriteObject", "abc", "@o.txt", "", [] (FileActionFixture& f) { EXPECT_EQ (f.folder.getChildFile ("o.txt").loadFileAsString(), "\"abc\""); } },
    };

    for (bool simulate : { true, false })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.type) + " " + row.source + " " + row.target + (simulate ? " simulated" : ""));
            FileActionFixture f;
            const auto source = p (f, row.source);
            const auto target = p (f, row.target);
            const auto filesBefore = listFiles (f.folder);

            const auto result = f.run (row.type, source, target, simulate);
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

            juce::String expected (simulate ? "SIMULATE " : "PERFORM ");
            expected << "File Action: " << row.type;

            if (source.isNotEmpty())
                expected << ", Source: " << source;

            if (target.isNotEmpty())
                expected << ", Target: " << target;

            if (juce::String (row.detail).isNotEmpty())
                expected << " - " << juce::String (row.detail).replace ("@", f.folder.getFullPathName() + "/");

            EXPECT_EQ (f.lines, juce::StringArray (expected));

            if (simulate)
            {
                EXPECT_EQ (listFiles (f.folder), filesBefore);
                EXPECT_FALSE (f.state->getValueStore()->hasProperty ("exists"));
                EXPECT_FALSE (f.state->getValueStore()->hasProperty ("text"));
            }
            else
            {
                row.performed (f);
            }
        }
    }
}

TEST (MultipageFileAction, UnknownTypesAndCopiesThatCannotHappen)
{
    FileActionFixture f;
    const auto before = listFiles (f.folder);

    // Not one of the eight (the names compare exactly): nothing, not even a line.
    for (const char* type : { "Delete", "deletefile", "" })
    {
        EXPECT_TRUE (f.run (type, f.path ("a.txt"), f.path ("sub")).wasOk());
        EXPECT_TRUE (f.lines.isEmpty());
    }

    EXPECT_EQ (f.run ("CopyFile", f.path ("missing"), f.path ("b.txt")).getErrorMessage(), "Couldn't copy file");
    EXPECT_EQ (f.run ("MoveFile", f.path ("missing"), f.path ("b.txt")).getErrorMessage(), "Couldn't copy file");

    // A copy onto itself succeeds and changes nothing.
    EXPECT_TRUE (f.run ("CopyFile", f.path ("a.txt"), f.path ("a.txt")).wasOk());
    EXPECT_EQ (listFiles (f.folder), before);
}

// "$nope" is no value and "$base" the scratch folder: "$base/$nope" would be
// the folder itself, "$nope/x" the root's "x", "x/y" the working folder's.
TEST (MultipageFileAction, PathsNotNamedAbsolutelyAreRefusedForAllEight)
{
    FileActionFixture f;
    const auto work = scratchFolder ("working");
    work.getChildFile ("x/y").create();
    const juce::File previousWorkingFolder (juce::File::getCurrentWorkingDirectory());
    work.setAsCurrentWorkingDirectory();

    const auto good = f.path ("a.txt");
    const auto before = listFiles (f.folder);
    const auto workBefore = listFiles (work);

    struct Row { const char* type; bool badSource; bool badTarget; const char* failure; };
    const Row rows[] = {
        { "CheckIfExists", true, false, "" },
        { "DeleteFile", false, true, "Couldn't delete file" },
        { "CopyFile", true, false, "Couldn't copy file" },
        { "CopyFile", false, true, "Couldn't copy file" },
        { "MoveFile", true, false, "Couldn't copy file" },
        { "MoveFile", false, true, "Couldn't copy file" },
        { "LoadAsString", true, false, "" },
        { "LoadAsObject", true, false, "" },
        { "WriteString", false, true, "Couldn't write file" },
        { "WriteObject", false, true, "Couldn't write file" },
    };

    for (bool simulate : { false, true })
    {
        for (const char* bad : { "$nope/x", "x/y", "$base/$nope", "x" })
        {
            for (const auto& row : rows)
            {
                SCOPED_TRACE (juce::String (row.type) + " " + bad + (row.badSource ? " as source" : " as target") + (simulate ? " simulated" : ""));
                const bool readsSource = juce::String (row.type).startsWith ("Load") || juce::String (row.type) == "CheckIfExists";
                const bool writes = juce::String (row.type).startsWith ("Write");
                const auto source = row.badSource ? juce::String (bad) : (writes ? juce::String ("abc") : good);
                const auto target = row.badTarget ? juce::String (bad) : (readsSource ? juce::String ("result") : f.path ("copy.txt"));

                f.state->setValue ("result", "before");
                const auto result = f.run (row.type, source, target, simulate);
                EXPECT_EQ (result.getErrorMessage(), row.failure);

                if (readsSource && ! simulate)
                {
                    // A read of no named file: nothing exists, nothing loads.
                    const auto stored = f.state->getValue ("result");
                    EXPECT_TRUE (stored == juce::var (false) || stored == juce::var ("") || stored.isVoid()) << stored.toString();
                }
            }
        }
    }

    EXPECT_EQ (listFiles (f.folder), before);
    EXPECT_EQ (listFiles (work), workBefore);
    previousWorkingFolder.setAsCurrentWorkingDirectory();
    work.deleteRecursively();
}

TEST (MultipageFileAction, TheHomeFolderTheRootAndUndeletableFilesFailToDelete)
{
    // HOME is a disposable folder here: nothing of the test home is at stake.
    vantor::test::FreshMachine machine;
    machine.home.getChildFile ("keep.txt").replaceWithText ("keep");
    FileActionFixture f;

    const auto homeBefore = listFiles (machine.home);
    EXPECT_EQ (f.run ("DeleteFile", {}, machine.home.getFullPathName()).getErrorMessage(), "Couldn't delete file");
    EXPECT_EQ (f.run ("DeleteFile", {}, machine.home.getParentDirectory().getFullPathName()).getErrorMessage(), "Couldn't delete file");
    EXPECT_EQ (listFiles (machine.home), homeBefore);

    // The root only in a simulation: the refusal comes before anything is
    // done, and a regression must not reach the machine's files.
    EXPECT_EQ (f.run ("DeleteFile", {}, "/", true).getErrorMessage(), "Couldn't delete file");

    // What cannot be deleted: a file of the process file system (for root
    // too), and a file in a folder that may not be changed (for others).
    EXPECT_EQ (f.run ("DeleteFile", {}, "/proc/self/status").getErrorMessage(), "Couldn't delete file");

    if (geteuid() != 0)
    {
        const auto locked = f.folder.getChildFile ("locked");
        ASSERT_TRUE (locked.createDirectory().wasOk());
        locked.getChildFile ("f.txt").replaceWithText ("x");
        ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
        const auto result = f.run ("DeleteFile", {}, locked.getChildFile ("f.txt").getFullPathName());
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
        EXPECT_EQ (result.getErrorMessage(), "Couldn't delete file");
        EXPECT_TRUE (locked.getChildFile ("f.txt").existsAsFile());
    }
}

// Only well-formed UTF-8 becomes a value: an overlong "/", a lone
// surrogate and a cut-short sequence load as nothing.
TEST (MultipageFileAction, LoadsOnlyWellFormedText)
{
    FileActionFixture f;
    const char* damaged[] = { "a\xC0\xAF" "b", "a\xED\xA0\x80" "b", "ab\xE2\x82" };

    for (const auto* bytes : damaged)
    {
        ASSERT_TRUE (f.folder.getChildFile ("bad.txt").replaceWithData (bytes, strlen (bytes)));
        f.state->setValue ("result", "before");
        EXPECT_TRUE (f.run ("LoadAsString", f.path ("bad.txt"), "result").wasOk());
        EXPECT_EQ (f.state->getValue ("result"), juce::var ("")) << bytes;
    }

    const char good[] = "\xEF\xBB\xBF" "caf\xC3\xA9";
    ASSERT_TRUE (f.folder.getChildFile ("good.txt").replaceWithData (good, strlen (good)));
    EXPECT_TRUE (f.run ("LoadAsString", f.path ("good.txt"), "result").wasOk());
    EXPECT_EQ (f.state->getValue ("result"), juce::var (juce::String::fromUTF8 ("caf\xC3\xA9"))) << "the byte-order mark left out";
}

// A path whose last part is "." or ".." names a folder above what its text
// seems to name (JUCE keeps a last one as it is); a link is deleted, never
// what it points at; "~" is the home folder.
TEST (MultipageFileAction, DeletesThatWouldReachTheHomeFolderThroughItsPathAreRefused)
{
    vantor::test::FreshMachine machine;
    machine.home.getChildFile ("keep.txt").replaceWithText ("keep");
    const auto inside = machine.home.getChildFile ("inside");
    ASSERT_TRUE (inside.createDirectory().wasOk());
    inside.getChildFile ("f.txt").replaceWithText ("f");
    FileActionFixture f;
    f.state->setValue ("home", machine.home.getFullPathName());

    const auto toHome = f.folder.getChildFile ("to-home");
    const auto toRoot = f.folder.getChildFile ("to-root");
    ASSERT_EQ (symlink (machine.home.getFullPathName().toRawUTF8(), toHome.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/", toRoot.getFullPathName().toRawUTF8()), 0);

    const auto homeBefore = listFiles (machine.home);

    for (const auto* target : { "$home/inside/..", "$home/inside/../", "$home/.", "$home/inside/../.", "~", "~/", "~/inside/.." })
    {
        SCOPED_TRACE (target);
        EXPECT_EQ (f.run ("DeleteFile", {}, target).getErrorMessage(), "Couldn't delete file");
        EXPECT_EQ (listFiles (machine.home), homeBefore);
    }

    // Through a link that names the home folder (or the root) as its folder.
    for (const auto& target : { toHome.getFullPathName() + "/.", toHome.getFullPathName() + "/inside/.." })
    {
        SCOPED_TRACE (target);
        EXPECT_EQ (f.run ("DeleteFile", {}, target).getErrorMessage(), "Couldn't delete file");
        EXPECT_EQ (listFiles (machine.home), homeBefore);
    }

    EXPECT_EQ (f.run ("DeleteFile", {}, toRoot.getFullPathName() + "/.", true).getErrorMessage(), "Couldn't delete file");

    // The links themselves go, and nothing they point at.
    for (const auto& link : { toHome, toRoot })
    {
        EXPECT_TRUE (f.run ("DeleteFile", {}, link.getFullPathName()).wasOk());
        EXPECT_FALSE (link.existsAsFile() || link.isDirectory() || link.isSymbolicLink());
    }

    EXPECT_EQ (listFiles (machine.home), homeBefore);

    // A folder tree is deleted with its links, never through them.
    const auto tree = f.folder.getChildFile ("tree");
    ASSERT_TRUE (tree.getChildFile ("deeper").createDirectory().wasOk());
    ASSERT_EQ (symlink (machine.home.getFullPathName().toRawUTF8(), tree.getChildFile ("deeper/home").getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (f.run ("DeleteFile", {}, tree.getFullPathName()).wasOk());
    EXPECT_FALSE (tree.exists());
    EXPECT_EQ (listFiles (machine.home), homeBefore);

    // Moving the home folder away loses it as surely as deleting it.
    EXPECT_EQ (f.run ("MoveFile", machine.home.getFullPathName(), f.path ("moved")).getErrorMessage(), "Couldn't copy file");
    EXPECT_EQ (listFiles (machine.home), homeBefore);

    // A folder inside the home folder is the dialog's to delete.
    EXPECT_TRUE (f.run ("DeleteFile", {}, "$home/inside").wasOk());
    EXPECT_FALSE (inside.exists());
    EXPECT_TRUE (machine.home.getChildFile ("keep.txt").existsAsFile());
}

} // namespace
} // namespace vantor::multipage::test
