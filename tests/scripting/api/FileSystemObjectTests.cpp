// The FileSystem script object in the product's instance: its constants and
// method table, the folders of the location types (the sample folder of the
// current library), file searches, paths and pool references as File
// objects, sizes and free space, the choosers through the dialog seam, and
// its refusal on an audio thread.

#include "core/files/FrontendHandler.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingApi::FileSystem;

// A failing snippet is recorded with its text and the engine's message, and the test goes on, so a
// later check may fail merely because this one did not run.
void run (ExpansionScriptFixture& f, const juce::String& code)
{
    const auto r = f.run (code);
    EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
}

// The path of a File object the expression answers, "undefined" when it
// answers none.
juce::String pathOf (ExpansionScriptFixture& f, const juce::String& expression)
{
    // The expression is evaluated once into a local, so a call with side effects, such as
    // getFolder making a missing folder, happens a single time for both the test and the read.
    return f.eval ("(function() { var x = " + expression + "; return isDefined(x) ? x.toString(0) : \"undefined\"; })()").toString();
}

// Gives the paths of the File objects in the list the expression answers. Anything but an array
// gives an empty list, the same as a search without hits.
juce::StringArray pathsOf (ExpansionScriptFixture& f, const juce::String& expression)
{
    juce::StringArray paths;
    const auto list = f.eval ("(function() { var r = []; for (f in " + expression + ") r.push(f.toString(0)); return r; })()");

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            paths.add (v.toString());

    // Folder listings have no fixed order, so both this list and the expected one are sorted,
    // case-sensitively, before they are compared.
    paths.sort (false);
    return paths;
}

} // namespace

TEST (FileSystemObject, ConstantsAndMethodsAreThePartsTables)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));
    // A second object built straight on the module, beside the one scripts reach by name, so that
    // the C++ tables and the script's view can be held against the same numbers.
    FileSystem fs (&f.module);

    // The order here is the order of registration, not of value: index 0 is Samples with the value
    // 2, and AudioFiles with the value 0 sits at index 2. Index and value must not be swapped for
    // each other.
    const std::pair<const char*, int> constants[] = { { "Samples", 2 }, { "Expansions", 1 }, { "AudioFiles", 0 },
                                                      { "UserPresets", 3 }, { "AppData", 4 }, { "UserHome", 5 },
                                                      { "Documents", 6 }, { "Desktop", 7 }, { "Downloads", 8 },
                                                      { "Applications", 9 }, { "Temp", 10 } };
    // The loop below only walks this table, so a constant the object has beyond it would go
    // unnoticed without the size check.
    ASSERT_EQ (fs.getNumConstants(), (int) std::size (constants));

    for (int i = 0; i < (int) std::size (constants); ++i)
    {
        EXPECT_EQ (fs.getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ ((int) fs.getConstantValue (i), constants[i].second) << constants[i].first;
        EXPECT_EQ ((int) f.eval (juce::String ("FileSystem.") + constants[i].first), constants[i].second);
    }

    // The second number is the argument count a script call has to match, and the order is that of
    // the method list.
    const std::pair<const char*, int> methods[] = { { "getFolder", 1 }, { "findFiles", 3 }, { "descriptionOfSizeInBytes", 1 },
                                                    { "browse", 4 }, { "browseForDirectory", 2 }, { "fromAbsolutePath", 1 },
                                                    { "fromReferenceString", 2 }, { "getBytesFreeOnVolume", 1 },
                                                    { "findFileSystemRoots", 0 }, { "loadExampleAssets", 0 },
                                                    { "createFileTransaction", 0 } };
    const auto& list = FileSystem::getMethodList();
    ASSERT_EQ (list.size(), (int) std::size (methods));

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ (list[i].name, methods[i].first);
        // No method in the table has -1 arguments, so a lookup that leaves the numbers untouched
        // fails the comparison below.
        int index = -1, numArgs = -1;
        EXPECT_TRUE (fs.getIndexAndNumArgsForFunction (methods[i].first, index, numArgs)) << methods[i].first;
        EXPECT_EQ (numArgs, methods[i].second) << methods[i].first;
    }

    juce::Array<juce::Identifier> names;
    fs.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), list.size());
}

// The product's folders on a fresh machine; the sample folder only while a
// library is current, where its link leads; unknown types none.
TEST (FileSystemObject, LocationTypesGiveTheirFolders)
{
    ExpansionScriptFixture f;
    const auto root = writeFileBasedExpansion (f.m.expansions(), "Strings", "Strings");
    // The link's target lies outside the library's own folder, so getting this path back at the
    // end shows that the link was followed.
    const auto moved = f.m.machine.home.getChildFile ("Moved Samples");
    moved.createDirectory();
    root.getChildFile ("Samples").createDirectory();
    root.getChildFile ("Samples/LinkWindows").replaceWithText (moved.getFullPathName());
    const auto appData = f.m.machine.appData();
    // Removed so that getFolder has to make it again.
    appData.getChildFile ("AudioFiles").deleteRecursively();
    // The scan comes after the files are on disk, as the library has to be known by name when it
    // is made current at the end.
    f.m.scan();
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    // The library has been scanned but is not current yet, which is not enough for a sample
    // folder.
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Samples)"), "undefined");
    // The constants run from 0 to 10, so 11 and -1 lie just outside on either side. The name of a
    // constant as a string is not accepted in place of its value.
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(11)"), "undefined");
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(-1)"), "undefined");
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(\"Samples\")"), "undefined");

    // Created when missing.
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.AudioFiles)"), appData.getChildFile ("AudioFiles").getFullPathName());
    // The path alone would not prove that the folder was made, since a File object may name
    // something that does not exist.
    EXPECT_TRUE (appData.getChildFile ("AudioFiles").isDirectory());
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Expansions)"), f.m.expansions().getFullPathName());

    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.AppData)"), appData.getFullPathName());
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.UserHome)"), f.m.machine.home.getFullPathName());
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Temp)"),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());

    // Folders that do not exist are undefined, not made.
    const auto downloads = f.m.machine.home.getChildFile ("Downloads");
    // Without this the undefined below could not be put down to the missing folder.
    ASSERT_FALSE (downloads.exists());
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Downloads)"), "undefined");
    // Making the folder changes the answer with no new scan or compilation, so the folder is
    // looked for at each call.
    downloads.createDirectory();
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Downloads)"), downloads.getFullPathName());

    // Only now is a library current, and the expression that gave undefined at the start leads to
    // the linked folder.
    ASSERT_TRUE (f.m.handler().setCurrentExpansionByName ("Strings"));
    EXPECT_EQ (pathOf (f, "FileSystem.getFolder(FileSystem.Samples)"), moved.getFullPathName());
}

TEST (FileSystemObject, FindFilesLeavesOutHiddenFilesAndDSStore)
{
    ExpansionScriptFixture f;
    const auto folder = f.m.machine.home.getChildFile ("search");
    for (const auto* name : { "a.wav", "b.txt", ".hidden", ".DS_Store", "sub/c.wav", "sub/.DS_Store" })
        writeFile (folder.getChildFile (name), juce::MemoryBlock ("x", 1));
    // A link back to the folder is listed once and not followed round, nor
    // is one that leads back through another link.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("sub/loop"), true));
    // The target sub/l2 does not exist yet, so the link is made from a path text. The next line
    // completes the chain: l1 leads to l2, and l2 leads back to the searched folder.
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("sub/l1"), folder.getChildFile ("sub/l2").getFullPathName(), true));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("sub/l2"), true));
    // These names are what the scripts below use for the two File objects.
    f.addFile ("Folder", folder);
    f.addFile ("AFile", folder.getChildFile ("a.wav"));
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    // Turns names relative to the searched folder into full paths, sorted in the same way as
    // pathsOf sorts its answer.
    auto expected = [&] (std::initializer_list<const char*> names)
    {
        juce::StringArray paths;
        for (const auto* n : names)
            paths.add (folder.getChildFile (n).getFullPathName());
        paths.sort (false);
        return paths;
    };

    // The links appear as entries of their own, but nothing like sub/loop/a.wav does, which is how
    // following them would show. The names with a leading dot are absent at both levels although
    // the wildcard matches them.
    EXPECT_EQ (pathsOf (f, "FileSystem.findFiles(Folder, \"*\", true)"), expected ({ "a.wav", "b.txt", "sub", "sub/c.wav", "sub/l1", "sub/l2", "sub/loop" }));
    // Without recursion the subfolder itself is still listed, but nothing inside it.
    EXPECT_EQ (pathsOf (f, "FileSystem.findFiles(Folder, \"*\", false)"), expected ({ "a.wav", "b.txt", "sub" }));
    // The wildcard decides what is listed, not where the search goes: sub does not match and is
    // left out, yet c.wav inside it is found.
    EXPECT_EQ (pathsOf (f, "FileSystem.findFiles(Folder, \"*.wav\", true)"), expected ({ "a.wav", "sub/c.wav" }));
    // The first argument has to be a File object that is a folder. A plain file, or the folder's
    // path as a string, gives an empty list.
    EXPECT_TRUE (pathsOf (f, "FileSystem.findFiles(AFile, \"*\", true)").isEmpty());
    EXPECT_TRUE (pathsOf (f, "FileSystem.findFiles(\"" + folder.getFullPathName() + "\", \"*\", true)").isEmpty());
}

TEST (FileSystemObject, PathsAndReferencesBecomeFileObjects)
{
    ExpansionScriptFixture f;
    const auto root = writeFileBasedExpansion (f.m.expansions(), "Strings", "Strings");
    writeFile (root.getChildFile ("AudioFiles/hit.wav"), juce::MemoryBlock ("x", 1));
    f.m.scan();
    ASSERT_TRUE (f.m.handler().setCurrentExpansionByName ("Strings"));
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    // Neither the file nor its parent folder exists; an absolute path becomes a File object
    // without a look at the disk's content.
    const auto missing = f.m.machine.home.getChildFile ("not/there.txt");
    EXPECT_EQ (pathOf (f, "FileSystem.fromAbsolutePath(\"" + missing.getFullPathName() + "\")"), missing.getFullPathName());
    // Relative and empty paths are turned down rather than completed from some working folder.
    EXPECT_EQ (pathOf (f, "FileSystem.fromAbsolutePath(\"relative/file.txt\")"), "undefined");
    EXPECT_EQ (pathOf (f, "FileSystem.fromAbsolutePath(\"\")"), "undefined");
    // A Windows path names no file of this system.
    EXPECT_EQ (pathOf (f, "FileSystem.fromAbsolutePath(\"C:\\\\Samples\\\\a.wav\")"), "undefined");

    const auto hit = root.getChildFile ("AudioFiles/hit.wav").getFullPathName();
    // The location type picks the subfolder, so hit.wav is looked for under AudioFiles of the
    // named library.
    EXPECT_EQ (pathOf (f, "FileSystem.fromReferenceString(\"{EXP::Strings}hit.wav\", FileSystem.AudioFiles)"), hit);
    // With Strings as the current library, the project wildcard leads to the same file as the
    // library's own wildcard.
    EXPECT_EQ (pathOf (f, "FileSystem.fromReferenceString(\"{PROJECT_FOLDER}hit.wav\", FileSystem.AudioFiles)"), hit);
    // An absolute path is taken as it stands: the location type does not move it, and the file
    // need not exist.
    EXPECT_EQ (pathOf (f, "FileSystem.fromReferenceString(\"" + missing.getFullPathName() + "\", FileSystem.AudioFiles)"),
               missing.getFullPathName());
    EXPECT_EQ (pathOf (f, "FileSystem.fromReferenceString(\"\", FileSystem.AudioFiles)"), "undefined");
    // A library name nobody has gives undefined; the reference does not fall back to the current
    // library, which does hold a hit.wav.
    EXPECT_EQ (pathOf (f, "FileSystem.fromReferenceString(\"{EXP::Nobody}hit.wav\", FileSystem.AudioFiles)"), "undefined");
}

TEST (FileSystemObject, SizesFreeSpaceAndRoots)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    EXPECT_EQ (f.eval ("FileSystem.descriptionOfSizeInBytes(2048)").toString(), juce::File::descriptionOfSizeInBytes (2048));
    // 1.0e300 is far beyond the largest 64-bit integer, about 9.2e18, and C++ defines no result
    // for casting it directly. The expected text is the one for that largest value, so the size is
    // limited first.
    EXPECT_EQ (f.eval ("FileSystem.descriptionOfSizeInBytes(1.0e300)").toString(),
               juce::File::descriptionOfSizeInBytes (std::numeric_limits<juce::int64>::max()));
    // The volume can be named by a location type or by a File object. The number differs between
    // machines, so it only has to be above zero.
    EXPECT_GT ((juce::int64) f.eval ("FileSystem.getBytesFreeOnVolume(FileSystem.Temp)"), 0);
    EXPECT_GT ((juce::int64) f.eval ("FileSystem.getBytesFreeOnVolume(FileSystem.getFolder(FileSystem.Temp))"), 0);
    EXPECT_EQ ((juce::int64) f.eval ("FileSystem.getBytesFreeOnVolume(undefined)"), 0);
    // 42 is a number but no location type, and is answered with 0 just as undefined is.
    EXPECT_EQ ((juce::int64) f.eval ("FileSystem.getBytesFreeOnVolume(42)"), 0);
    EXPECT_TRUE (pathsOf (f, "FileSystem.findFileSystemRoots()").contains ("/"));
    EXPECT_TRUE (f.eval ("FileSystem.loadExampleAssets()").isUndefined());
}

// The choosers open on the message thread after the call; a cancel never
// calls back, a chosen file arrives as a File object from the script thread
// pool.
TEST (FileSystemObject, ChoosersAnswerThroughTheCallback)
{
    // Declared before the scope that refers to it, and so destroyed after it.
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("var chosen = [];"));

    run (f, "FileSystem.browse(FileSystem.Temp, false, \"*.txt\", function(file) { chosen.push(file.toString(0)); });");
    // Nothing has pumped the message loop since the call, so a title recorded by now would mean
    // that the chooser ran inside it.
    EXPECT_TRUE (dialogs.fileChooserTitles.isEmpty()) << "the chooser opened inside the script call";
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.fileChooserTitles.size() == 1; }));
    EXPECT_EQ (dialogs.fileChooserTitles[0], "Open file");
    // No answer was queued, which stands for a cancel. The condition never holds, so this simply
    // pumps for the whole 200 ms and gives a wrong callback time to arrive.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (f.sizeOf ("chosen"), 0);

    const auto picked = f.m.machine.home.getChildFile ("picked.txt");
    // One queued answer serves the next chooser.
    dialogs.fileAnswers.push_back ({ picked });
    run (f, "FileSystem.browse(undefined, true, \"*.txt\", function(file) { chosen.push(file.toString(0)); });");
    ASSERT_TRUE (f.waitForEntries ("chosen", 1)) << "the chosen file never reached the callback";
    // The file is the first entry, since the cancelled chooser added none, while the titles count
    // that chooser too and the new one is at index 1.
    EXPECT_EQ (f.copyOf ("chosen")[0].toString(), picked.getFullPathName());
    EXPECT_EQ (dialogs.fileChooserTitles[1], "Save file");

    dialogs.fileAnswers.push_back ({ f.m.machine.home });
    run (f, "FileSystem.browseForDirectory(FileSystem.UserHome, function(file) { chosen.push(file.toString(0)); });");
    ASSERT_TRUE (f.waitForEntries ("chosen", 2));
    EXPECT_EQ (f.copyOf ("chosen")[1].toString(), f.m.machine.home.getFullPathName());
    EXPECT_EQ (dialogs.fileChooserTitles[2], "Browse for directory");
}

// A module deleted while its chooser is open is called back by nobody; one
// deleted before its chooser opens gets no chooser. The job and its kept
// function end on the message thread without touching the module.
TEST (FileSystemObject, AChooserOutlivesItsModule)
{
    // Runs a hook in the middle of the chooser call and then lets the base class record the title
    // and answer as usual, so a chooser whose module vanished under it is still counted.
    struct DeletingDialogs : RecordingDialogs
    {
        juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& start, const juce::String& wildcard,
                                             int flags) override
        {
            if (whileOpen)
                whileOpen();

            return RecordingDialogs::chooseFiles (title, start, wildcard, flags);
        }

        std::function<void()> whileOpen;
    };

    DeletingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    LibraryMachine m;
    const auto picked = m.machine.home.getChildFile ("picked.txt");

    // The first round deletes the module from inside the open chooser, the second between the
    // script call and the pumping that would open it.
    for (const bool deleteWhileOpen : { true, false })
    {
        auto module = std::make_unique<ExpansionScriptModule> (m.processor.get());
        module->doc ("onInit").setTextNow ("const var ready = 1;");
        ASSERT_TRUE (compileAndWait (*module).r.wasOk());

        dialogs.fileAnswers.push_back ({ picked });
        dialogs.whileOpen = [&] { module.reset(); };
        // Titles pile up over both rounds, so each compares with its own start: the first goes
        // from 0 to 1, the second stays at 1.
        const auto before = dialogs.fileChooserTitles.size();
        ASSERT_TRUE (module->run ("FileSystem.browse(FileSystem.Temp, false, \"*\", function(f) { var kept = f; });").wasOk());

        if (! deleteWhileOpen)
            module.reset();

        if (deleteWhileOpen)
            ASSERT_TRUE (pumpUntil ([&] { return dialogs.fileChooserTitles.size() == before + 1; }));
        else
            pumpUntil ([] { return false; }, 200);

        EXPECT_EQ (dialogs.fileChooserTitles.size(), before + (deleteWhileOpen ? 1 : 0))
            << "a chooser opened for a module that was gone";
        // In the first round this also shows that the hook ran, as nothing else there deletes the
        // module.
        EXPECT_EQ (module, nullptr);
        // Leaves the chosen file's way back time to end while the module is gone.
        pumpUntil ([] { return false; }, 200);
        // The hook refers to this round's module variable, which ends with the loop body. The
        // second round opens no chooser, so its queued answer has to be cleared as well.
        dialogs.whileOpen = nullptr;
        dialogs.fileAnswers.clear();
    }
}

TEST (FileSystemObject, AudioThreadsAreRefused)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));
    FileSystem fs (&f.module);

    int index = -1, numArgs = -1;
    // Looked up on the test's thread, so that the call itself is the only use of the object on the
    // audio thread.
    ASSERT_TRUE (fs.getIndexAndNumArgsForFunction ("getFolder", index, numArgs));
    juce::String error;

    std::thread audio ([&]
    {
        // Makes the kill state handler count this thread as an audio thread; without it the call
        // would come from an ordinary thread.
        f.m.processor->getKillStateHandler().registerAudioThread();
        const juce::var type (FileSystem::AudioFiles);

        // The refusal is thrown as a string and has to be caught in here, because an exception
        // that leaves a thread's function ends the process.
        try
        {
            fs.callFunction (index, &type, numArgs);
        }
        catch (const juce::String& e)
        {
            error = e;
        }
    });

    // The text is read only after the join, so the two threads never use it at the same time.
    audio.join();
    EXPECT_EQ (error, "FileSystem methods can't be called on the audio thread");
}

} // namespace vantor::test
