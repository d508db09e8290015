// The File object seen from scripts: its constants and method table, the
// answers of an empty path, names and extensions, rename, move and copy,
// reference strings, link folders, hashes, deletion, relative paths and the
// desktop requests of startAsProcess and show.

#include "tests/scripting/objects/files/ScriptFileTestSupport.h"
#include "tests/support/TestSupport.h"

#include "frontend/threads/KillStateHandler.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptFile;
using platform::shell::Action;

} // namespace

// The table below is the contract with existing scripts: a method that is renamed, reordered or
// given another argument count fails here, so change the table only together with the
// registration.
TEST (ScriptFile, RegistersItsConstantsAndFortyOneMethodsInOrder)
{
    // No module and an empty path are enough here, because constants and the method table are
    // filled by construction and nothing below calls a script method.
    ScriptFile f (nullptr, {});
    EXPECT_EQ (f.getObjectName().toString(), "File");

    const char* constants[] = { "FullPath", "NoExtension", "Extension", "Filename" };
    ASSERT_EQ (f.getNumConstants(), 4);

    // Each constant equals its position, which is why later tests can write toString(0) and mean
    // R.FullPath.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (f.getConstantName (i).toString(), constants[i]);
        EXPECT_EQ ((int) f.getConstantValue (i), i);
    }

    // Each pair is a method name and its argument count. The order of the rows matters, since the
    // expected slots are counted from it.
    const std::pair<const char*, int> methods[] = {
        { "getParentDirectory", 0 }, { "getChildFile", 1 }, { "createDirectory", 1 }, { "getSize", 0 },
        { "getHash", 0 }, { "toString", 1 }, { "isFile", 0 }, { "getBytesFreeOnVolume", 0 },
        { "setExecutePermission", 1 }, { "startAsProcess", 1 }, { "isDirectory", 0 }, { "deleteFileOrDirectory", 0 },
        { "hasWriteAccess", 0 }, { "writeObject", 1 }, { "writeString", 1 }, { "writeEncryptedObject", 2 },
        { "writeAudioFile", 3 }, { "loadAsString", 0 }, { "loadAsObject", 0 }, { "loadAsAudioFile", 0 },
        { "loadEncryptedObject", 1 }, { "loadMidiMetadata", 0 }, { "loadAudioMetadata", 0 }, { "rename", 1 },
        { "move", 1 }, { "copy", 1 }, { "show", 0 }, { "isChildOf", 2 },
        { "isSameFileAs", 1 }, { "getNonExistentSibling", 0 }, { "extractZipFile", 3 }, { "extractZipFileStaged", 4 }, { "getNumZippedItems", 0 },
        { "setReadOnly", 2 }, { "toReferenceString", 1 }, { "getRelativePathFrom", 1 }, { "loadFromXmlFile", 0 },
        { "writeAsXmlFile", 2 }, { "loadAsMidiFile", 1 }, { "writeMidiFile", 2 }, { "getRedirectedFolder", 0 },
    };

    juce::Array<juce::Identifier> names;
    f.getAllFunctionNames (names);
    // The total catches a method that is registered but absent from the table; the loop below
    // catches the opposite case.
    EXPECT_EQ (names.size(), 41);

    // Registration order: within one argument count the slots fill up in
    // the order of the table.
    int nextSlot[6] = {};

    // Slots are counted separately for each argument count. getParentDirectory takes slot 0 of the
    // methods without arguments, getChildFile slot 0 and createDirectory slot 1 of those with one,
    // and getSize then gets slot 1 of the first group.
    for (const auto& [name, numArgs] : methods)
    {
        int index = -1, count = -1;
        ASSERT_TRUE (f.getIndexAndNumArgsForFunction (name, index, count)) << name;
        EXPECT_EQ (count, numArgs) << name;
        EXPECT_EQ (index, nextSlot[numArgs]++) << name;
    }
}

TEST (ScriptFile, EmptyPathAndNameFormats)
{
    FileFixture f;
    f.file ("x.tar.gz").replaceWithText ("x");

    // The rows pin down edge cases. Formats outside 0 to 3 give an empty text, and names split at
    // the last dot, so x.tar.gz has the extension .gz and its free sibling is x.tar2.gz. The
    // second argument of isChildOf admits any depth: a/b/c is below R with true, but not with
    // false, since its direct parent is a/b. An argument that is no File gives false or an empty
    // text instead of an error.
    const std::pair<const char*, juce::var> cases[] = {
        { "Empty.isFile()", false },
        { "Empty.isDirectory()", false },
        { "Empty.hasWriteAccess()", true },
        { "Empty.getSize()", 0 },
        { "Empty.toString(0)", "" },
        { "Empty.getChildFile(\"a\").toString(0)", "" },
        { "R.getChildFile(\"x.tar.gz\").toString(5)", "" },
        { "R.getChildFile(\"x.tar.gz\").toString(-1)", "" },
        { "R.getChildFile(\"x.tar.gz\").toString(R.NoExtension)", "x.tar" },
        { "R.getChildFile(\"x.tar.gz\").toString(R.Extension)", ".gz" },
        { "R.getChildFile(\"x.tar.gz\").toString(R.Filename)", "x.tar.gz" },
        { "R.getChildFile(\"a/b\").toString(R.Extension)", "" },
        { "R.getChildFile(\"a\\\\b\\\\c.txt\").getParentDirectory().toString(R.Filename)", "b" },
        { "R.getChildFile(\"a/../x.tar.gz\").isFile()", true },
        { "R.getChildFile(\"missing\").hasWriteAccess()", true },
        { "R.hasWriteAccess()", true },
        { "R.getChildFile(\"missing\").deleteFileOrDirectory()", false },
        { "R.getChildFile(\"missing\").getSize()", 0 },
        { "R.getChildFile(\"x.tar.gz\").isSameFileAs(R.getChildFile(\"y/../x.tar.gz\"))", true },
        { "R.getChildFile(\"x.tar.gz\").isSameFileAs(\"x.tar.gz\")", false },
        { "R.getChildFile(\"a/b/c\").isChildOf(R, true)", true },
        { "R.getChildFile(\"a/b/c\").isChildOf(R, false)", false },
        { "R.getChildFile(\"a\").isChildOf(R, false)", true },
        { "R.getChildFile(\"a\").isChildOf(5, true)", false },
        { "R.getChildFile(\"a/b/c.txt\").getRelativePathFrom(R)", "a/b/c.txt" },
        { "R.getChildFile(\"c.txt\").getRelativePathFrom(R.getChildFile(\"a/b\"))", "../../c.txt" },
        { "R.getChildFile(\"c.txt\").getRelativePathFrom(\"a\")", "" },
        { "R.getChildFile(\"x.tar.gz\").getNonExistentSibling().toString(R.Filename)", "x.tar2.gz" },
        { "R.getChildFile(\"new.txt\").getNonExistentSibling().toString(R.Filename)", "new.txt" },
    };

    for (const auto& [code, expected] : cases)
    {
        const auto result = f.eval (code);
        EXPECT_TRUE (result == expected) << code << " gave " << result.toString() << ", not " << expected.toString();
    }

    // These answers depend on the test's folder or the machine, so they can't stand in the table.
    // The size is 1 because the file holds the single byte x.
    EXPECT_EQ (f.eval ("R.getChildFile(\"x.tar.gz\").toString(R.FullPath)").toString(), f.file ("x.tar.gz").getFullPathName());
    EXPECT_EQ (f.eval ("R.getChildFile(\"x.tar.gz\").getSize()").toString(), "1");
    // Free space changes from run to run, so only its sign can be checked.
    EXPECT_GT ((double) f.eval ("R.getBytesFreeOnVolume()"), 0.0);

    // createDirectory makes every missing parent and answers the child.
    EXPECT_EQ (f.eval ("R.createDirectory(\"p/q\").isDirectory()"), juce::var (true));
    // This looks at the disk from C++, so the check doesn't rest on the script object's own
    // answer.
    EXPECT_TRUE (f.file ("p/q").isDirectory());

    // A read-only file is the one path without write access.
    f.eval ("R.getChildFile(\"x.tar.gz\").setReadOnly(true, false)");
    EXPECT_EQ (f.eval ("R.getChildFile(\"x.tar.gz\").hasWriteAccess()"), juce::var (false));
    // Lifting the flag has to bring write access back, which shows that the answer follows the
    // file's present state.
    f.eval ("R.getChildFile(\"x.tar.gz\").setReadOnly(false, false)");
    EXPECT_EQ (f.eval ("R.getChildFile(\"x.tar.gz\").hasWriteAccess()"), juce::var (true));

    // Deleting a folder takes everything in it.
    f.file ("p/q/r.txt").replaceWithText ("r");
    // The folder p holds q, which holds r.txt, so the deletion has to go down two levels before p
    // itself can vanish.
    EXPECT_EQ (f.eval ("R.getChildFile(\"p\").deleteFileOrDirectory()"), juce::var (true));
    EXPECT_FALSE (f.file ("p").exists());
}

TEST (ScriptFile, RenameMoveAndCopy)
{
    FileFixture f;

    // rename keeps the current extension.
    const std::tuple<const char*, const char*, const char*> renames[] = {
        { "song.wav", "new.txt", "new.wav" },
        { "notes", "new", "new" },
        { "memo", "new.txt", "new" },
    };

    // Each file contains its own old name, so reading that text under the new name proves that the
    // file was renamed and not made afresh.
    for (const auto& [from, to, result] : renames)
    {
        f.file (from).replaceWithText (from);
        const auto code = juce::String ("R.getChildFile(\"") + from + "\").rename(\"" + to + "\")";
        EXPECT_EQ (f.eval (code), juce::var (true)) << code;
        EXPECT_FALSE (f.file (from).exists()) << from;
        EXPECT_EQ (f.file (result).loadFileAsString(), from) << result;
        // The second and third rows both end up as "new", so the result has to go before the next
        // row. The count of files further down also relies on none being left.
        f.file (result).deleteFile();
    }

    // Onto the same path: true, untouched.
    f.file ("a.txt").replaceWithText ("A");
    // The time is taken before both calls. If it is unchanged afterwards, the file wasn't
    // rewritten with equal content, which the text alone couldn't show.
    const auto time = f.file ("a.txt").getLastModificationTime();
    EXPECT_EQ (f.eval ("R.getChildFile(\"a.txt\").move(R.getChildFile(\"a.txt\"))"), juce::var (true));
    EXPECT_EQ (f.eval ("R.getChildFile(\"a.txt\").copy(R.getChildFile(\"x/../a.txt\"))"), juce::var (true));
    EXPECT_EQ (f.file ("a.txt").loadFileAsString(), "A");
    EXPECT_EQ (f.file ("a.txt").getLastModificationTime(), time);

    // Onto another file: it is replaced, and nothing is left beside it.
    f.file ("b.txt").replaceWithText ("B");
    // After this copy both files hold A. The move that follows replaces a.txt with C, so each
    // step's content tells which file won.
    EXPECT_EQ (f.eval ("R.getChildFile(\"a.txt\").copy(R.getChildFile(\"b.txt\"))"), juce::var (true));
    EXPECT_EQ (f.file ("b.txt").loadFileAsString(), "A");
    f.file ("c.txt").replaceWithText ("C");
    EXPECT_EQ (f.eval ("R.getChildFile(\"c.txt\").move(R.getChildFile(\"a.txt\"))"), juce::var (true));
    EXPECT_EQ (f.file ("a.txt").loadFileAsString(), "C");
    EXPECT_FALSE (f.file ("c.txt").exists());

    // The names only serve the failure message; the check itself is the count.
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (f.module.root, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::no))
        names.add (entry.getFile().getFileName());
    // The two entries are a.txt and b.txt. This count takes in hidden files as well, so a hidden
    // temporary file left by a replacement would fail it too.
    EXPECT_EQ (f.module.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << names.joinIntoString (", ");

    // Misuse and impossible moves change nothing: no File, a missing
    // source, a folder copied, a folder moved into itself or onto the folder
    // that holds it.
    f.file ("d/e.txt").create();
    // The last two rows are the dangerous ones: a folder can't be placed inside itself, and
    // replacing d with d/e.txt would delete the source along with its parent.
    const char* refused[] = {
        "R.getChildFile(\"a.txt\").move(\"b.txt\")",
        "R.getChildFile(\"a.txt\").copy(5)",
        "R.getChildFile(\"gone.txt\").move(R.getChildFile(\"b.txt\"))",
        "R.getChildFile(\"d\").copy(R.getChildFile(\"d2\"))",
        "R.getChildFile(\"d\").move(R.getChildFile(\"d/inner\"))",
        "R.getChildFile(\"d/e.txt\").move(R.getChildFile(\"d\"))",
    };

    for (auto* code : refused)
        EXPECT_EQ (f.eval (code), juce::var (false)) << code;

    // The answer false isn't enough, because a refused call could already have removed something.
    // The source inside d and the intended target b.txt must both still be there.
    EXPECT_TRUE (f.file ("d/e.txt").existsAsFile());
    EXPECT_EQ (f.file ("b.txt").loadFileAsString(), "A");

    // A folder moves whole.
    EXPECT_EQ (f.eval ("R.getChildFile(\"d\").move(R.getChildFile(\"f\"))"), juce::var (true));
    EXPECT_TRUE (f.file ("f/e.txt").existsAsFile());
}

TEST (ScriptFile, ReferenceStringsLinksAndHashes)
{
    FileFixture f;

    // A file in no known folder keeps its absolute path; only the
    // sub-folder names in their exact case count.
    const auto path = f.file ("s.wav").getFullPathName();
    // The trailing slash of the next line makes no difference, while the lower-case spelling, a
    // different folder name and an empty name all give an empty text.
    EXPECT_EQ (f.eval ("R.getChildFile(\"s.wav\").toReferenceString(\"Samples\")").toString(), path);
    EXPECT_EQ (f.eval ("R.getChildFile(\"s.wav\").toReferenceString(\"Samples/\")").toString(), path);
    EXPECT_EQ (f.eval ("R.getChildFile(\"s.wav\").toReferenceString(\"samples\")").toString(), "");
    EXPECT_EQ (f.eval ("R.getChildFile(\"s.wav\").toReferenceString(\"DspNetworks\")").toString(), "");
    EXPECT_EQ (f.eval ("R.getChildFile(\"s.wav\").toReferenceString(\"\")").toString(), "");

    // Link files: one that names a missing folder leaves the object itself;
    // one that names an existing folder gives that folder.
    f.file ("linked").createDirectory();
    f.file ("linked/LinkWindows").replaceWithText (f.file ("nowhere").getFullPathName());
    EXPECT_EQ (f.eval ("R.getChildFile(\"linked\").getRedirectedFolder().toString(0)").toString(), f.file ("linked").getFullPathName());
    // L is kept in a variable so that the comparison is with the very object the call was made on,
    // not merely with a File of equal path.
    f.module.run ("const var L = R.getChildFile(\"linked\");");
    EXPECT_EQ (f.eval ("L.getRedirectedFolder() == L"), juce::var (true));

    f.file ("real").createDirectory();
    // L was made before this rewrite and has just answered with itself. Its new answer shows that
    // the link file is read at the call and not remembered from earlier.
    f.file ("linked/LinkWindows").replaceWithText (f.file ("real").getFullPathName());
    EXPECT_EQ (f.eval ("L.getRedirectedFolder().toString(0)").toString(), f.file ("real").getFullPathName());
    f.module.run ("const var N = R.getChildFile(\"no-folder\");");
    EXPECT_EQ (f.eval ("N.getRedirectedFolder() == N"), juce::var (true));

    // SHA-256: of no bytes, of "abc", and 64 zeros for a missing file.
    f.file ("empty.bin").create();
    f.file ("abc.txt").replaceWithText ("abc");
    EXPECT_EQ (f.eval ("R.getChildFile(\"empty.bin\").getHash()").toString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (f.eval ("R.getChildFile(\"abc.txt\").getHash()").toString(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 64 zeros have the length of a SHA-256 digest in hex, so a script gets a text of the usual
    // form for a missing file too.
    EXPECT_EQ (f.eval ("R.getChildFile(\"missing\").getHash()").toString(), juce::String::repeatedString ("0", 64));
}

TEST (ScriptFile, DesktopRequestsTakeThePathAsOneArgument)
{
    FileFixture f;
    // The name is a shell command substitution. If the path ever went through a shell unquoted,
    // touch would run and leave a file named x behind.
    const auto hostile = f.file ("$(touch x)");
    hostile.replaceWithText ("x");
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("x");
    // A file x may already be in the working directory, so the end of the test compares with this
    // state instead of demanding that there is none.
    const bool markerExisted = marker.exists();

    // After both levels of escaping the parameter text is -a "b c", with the quotes still in it.
    EXPECT_EQ (f.eval ("R.getChildFile(\"$(touch x)\").startAsProcess(\"-a \\\"b c\\\"\")"), juce::var (true));
    EXPECT_EQ (f.eval ("R.getChildFile(\"missing\").startAsProcess(\"\")"), juce::var (false));
    f.eval ("R.getChildFile(\"$(touch x)\").show()");
    // Exactly two requests are expected, so this also shows that the missing file above made none.
    // It is an ASSERT because both entries are indexed below.
    ASSERT_TRUE (pumpUntil ([&] { return f.module.getRequests().size() == 2; }, 5000)) << "the reveal request";

    const auto requests = f.module.getRequests();
    EXPECT_EQ (requests[0].action, Action::open);
    // StringArray::contains compares whole elements, so the path has to be one argument of its
    // own, not a part of a longer command text.
    EXPECT_TRUE (requests[0].arguments.contains (hostile.getFullPathName())) << requests[0].arguments.joinIntoString ("|");
    EXPECT_EQ (requests[1].action, Action::reveal);
    // The reveal request ends with the folder that holds the file, not with the file itself.
    EXPECT_EQ (requests[1].arguments[requests[1].arguments.size() - 1], f.module.root.getFullPathName());

    // An executable is started itself, its parameters split into arguments
    // (a quoted part stays one).
    f.file ("tool").replaceWithText ("#!/bin/sh\n");
    // The execute permission is what sets this file apart from a document, so it must be set
    // before the arguments are asked for.
    f.file ("tool").setExecutePermission (true);
    EXPECT_EQ (platform::shell::getOpenArguments (f.file ("tool"), "-a \"b c\""),
               juce::StringArray (f.file ("tool").getFullPathName(), "-a", "b c"));

    // For real, without the recorder, with a desktop opener of the test's
    // own first on the search path (it writes down the arguments it got): a
    // document, also one whose name starts like an option, reaches it as its
    // one argument, and the name runs no command.
    const auto bin = f.file ("bin");
    bin.createDirectory();
    const auto seen = f.file ("seen.txt");
    // The script writes the argument count and then one argument per line. It writes to a .part
    // file and renames it, so the wait below can't see a half-written seen.txt. The line ending is
    // given because replaceWithText would otherwise write CR LF, and the first line would then
    // name an interpreter that doesn't exist.
    bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen.getFullPathName()
                                                   + ".part'\nmv '" + seen.getFullPathName() + ".part' '" + seen.getFullPathName() + "'\n",
                                                   false, false, "\n");
    bin.getChildFile ("xdg-open").setExecutePermission (true);
    // The old search path is kept to be restored at the end, since the environment belongs to the
    // whole process and later tests would otherwise find this opener.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
    // Without a recorder the requests start real processes, so the test's opener has to be on the
    // search path before this.
    platform::shell::setRecorder ({});

    const auto optionLike = f.file ("--help");
    optionLike.replaceWithText ("x");

    for (const auto& document : { hostile, optionLike })
    {
        // The previous round's file has to go first, or the wait would end at once on old
        // arguments.
        seen.deleteFile();
        EXPECT_TRUE (platform::shell::openWithDefaultAction (document, "--verbose")) << document.getFileName();
        EXPECT_TRUE (pumpUntil ([&] { return seen.existsAsFile(); }, 5000)) << "the opener's arguments for " << document.getFileName();
        // For one argument the opener writes 1 and the path on two lines, which join to "1|" and
        // the path. The --verbose given above must not appear: a document's parameters aren't
        // handed to the opener.
        EXPECT_EQ (juce::StringArray::fromLines (seen.loadFileAsString().trimEnd()).joinIntoString ("|"),
                   "1|" + document.getFullPathName());
    }

    ::setenv ("PATH", path.toRawUTF8(), 1);
    // A command run from the name would have made x in the directory of its process, so both the
    // working directory and the test's folder are checked.
    EXPECT_EQ (marker.exists(), markerExisted);
    EXPECT_FALSE (f.module.root.getChildFile ("x").exists());
}

TEST (ScriptFile, AudioThreadsAreRefusedAndScreenshotsTakeAFolder)
{
    // This test brings its own script because the screenshot needs a component to capture, the
    // button B.
    FileFixture f ("const var R = Root;\nconst var B = Content.addButton(\"B\", 0, 0);");

    // On an audio thread (a MIDI callback) no method touches the disk.
    ScriptFile file (&f.module, f.file ("a.txt"));
    int index = -1, numArgs = -1;
    // callFunction takes a slot and an argument count, so the method is looked up by name first
    // instead of relying on a fixed slot.
    ASSERT_TRUE (file.getIndexAndNumArgsForFunction ("writeString", index, numArgs));
    juce::String error;

    // The registration names no thread, so it has to run on the new thread itself, before the
    // call.
    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        const juce::var text ("x");

        // The refusal is thrown as a juce::String. It has to be caught here, since an exception
        // that leaves a std::thread function ends the whole process.
        try
        {
            file.callFunction (index, &text, numArgs);
        }
        catch (const juce::String& e)
        {
            error = e;
        }
    });

    // The thread writes error, so it may be read only after the join.
    audio.join();
    EXPECT_EQ (error, "File methods can't be called on the audio thread");
    // No file at all, not even an empty one, shows that the refusal comes before the file is
    // opened.
    EXPECT_FALSE (f.file ("a.txt").exists());

    // Content.createScreenshot takes its folder as a File object.
    struct Listener : public ScreenshotListener
    {
        // Only the target is kept. Nothing is drawn, so the next check is about the path alone:
        // the folder shots, the name one and the added .png.
        void makeScreenshot (const juce::File& target, juce::Rectangle<float>) override { file = target; }
        void visualGuidesChanged() override {}
        juce::File file;
    } listener;

    f.module.content().addScreenshotListener (&listener);
    ASSERT_TRUE (f.module.run ("Content.createScreenshot(B, R.getChildFile(\"shots\"), \"one\");").wasOk());
    EXPECT_EQ (listener.file, f.file ("shots/one.png"));
    // The listener is a local object registered by its address and is destroyed before the
    // fixture, so the content must not keep that address.
    f.module.content().removeScreenshotListener (&listener);
}

} // namespace vantor::test
