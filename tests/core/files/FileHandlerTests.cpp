/*
 * Checks the path rules shared by all handlers, then how a project handler maps each sub-folder
 * type to its own folder or to the target named in a link file, how link files are written and
 * replaced, and where the frontend handler keeps its data. Link files tie these together: the
 * tests write them, directly or through createLinkFileInFolder(), and then ask for the folder. The
 * yes/no window is static state that outlives a test, so its fixture sets and clears it. The
 * sample link file lies under the user's application data and is deleted around the test that
 * changes it.
 */
#include "tests/core/ResourceTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include "tests/support/files/FileSizeLimit.h"
#endif

#include <thread>

using namespace vantor;
using namespace vantor::test;

TEST (FileHandlerBase, SubDirectoryNamesAndWildcards)
{
    // Types are plain numbers, so a reordered enum fails here. 0 to 12 are the real types; 13, 20
    // and -1 lie outside and give an empty name and "*.*". Names end in a slash except for type
    // 12, which callers that join strings have to know.
    const struct
    {
        int type;
        const char* name;
        const char* wildcard;
    } cases[] = {
        { 0, "AudioFiles/", "*.wav;*.aif;*.aiff;*.vlac;*.flac;*.WAV;*.AIF;*.AIFF;*.VLAC;*.FLAC" },
        { 1, "Images/", "*.jpg;*.png;*.PNG;*.JPG" },
        { 2, "SampleMaps/", "*.xml" },
        { 3, "MidiFiles/", "*.mid;*.MID" },
        { 4, "UserPresets/", "*.preset" },
        { 5, "Samples/", "*.wav;*.aif;*.aiff;*.vlac;*.flac;*.WAV;*.AIF;*.AIFF;*.VLAC;*.FLAC" },
        { 6, "Scripts/", "*.js" },
        { 7, "Binaries/", "*.*" },
        { 8, "Presets/", "*.vip" },
        { 9, "XmlPresetBackups/", "*.xml" },
        { 10, "AdditionalSourceCode/", "*.*" },
        { 11, "Documentation/", "*.*" },
        { 12, "DspNetworks", "*.xml" },
        { 13, "", "*.*" },
        { 20, "", "*.*" },
        { -1, "", "*.*" },
    };

    for (const auto& tc : cases)
    {
        EXPECT_EQ (FileHandlerBase::getSubDirectoryName (tc.type), tc.name) << tc.type;
        EXPECT_EQ (FileHandlerBase::getWildcardForFiles (tc.type), tc.wildcard) << tc.type;
    }
}

TEST (FileHandlerBase, AbsolutePathsOfEverySystemAreRecognised)
{
    // The two flags differ on purpose of the check: a drive letter or a double backslash is
    // recognised as absolute on this system too, though it names no file here. Texts that start
    // with a wildcard in braces are not absolute.
    const struct
    {
        const char* path;
        bool absolute;
        bool fileHere; // names a file on this system
    } cases[] = {
        { "C:\\Samples\\Piano\\a.wav", true, false },
        { "D:/Libraries/x.png", true, false },
        { "\\\\server\\share\\a.wav", true, false },
        { "/Users/me/Samples/a.wav", true, true },
        { "{PROJECT_FOLDER}Logo.png", false, false },
        { "{EXP::Lib}Logo.png", false, false },
        { "Images/x.png", false, false },
        { "a.wav", false, false },
        { "", false, false },
        // "~name" of no user: juce::File keeps it as a path without a start.
        { "~corvane-no-such-user/Samples", true, false },
    };

    for (const auto& tc : cases)
    {
        EXPECT_EQ (FileHandlerBase::isAbsolutePathCrossPlatform (tc.path), tc.absolute) << tc.path;

        // A path of another system is never resolved against the working folder.
        const auto f = FileHandlerBase::getFileForAbsolutePath (tc.path);
        // An empty juce::File is the answer for a path that names nothing here.
        EXPECT_EQ (f != juce::File(), tc.fileHere) << tc.path;
        if (tc.fileHere)
        {
            // The path has to come back unchanged, not normalised or resolved.
            EXPECT_EQ (f.getFullPathName(), tc.path);
        }
    }

    // The home folder's own forms are its path.
    EXPECT_EQ (FileHandlerBase::getFileForAbsolutePath ("~/Samples"), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Samples"));
}

TEST (FileHandlerBase, PortableFilePaths)
{
    // A slash path keeps its last folder and the file name, a backslash path only the file name. A
    // wildcard is cut off after its closing brace. "/a.wav" has no folder to keep and "{NO_END" no
    // closing brace, so both stay as they are.
    const struct
    {
        const char* path;
        const char* portable;
    } cases[] = {
        { "C:\\Users\\me\\Samples\\a.wav", "a.wav" },
        { "/Users/me/Samples/Piano/a.wav", "Piano/a.wav" },
        { "{PROJECT_FOLDER}Piano/a.wav", "Piano/a.wav" },
        { "/a.wav", "/a.wav" },
        { "Piano/a.wav", "Piano/a.wav" },
        { "{NO_END", "{NO_END" },
    };

    for (const auto& tc : cases)
        EXPECT_EQ (FileHandlerBase::getPortableFilePath (tc.path), tc.portable) << tc.path;
}

//==============================================================================
class FileHandlerFolders : public ::testing::Test
{
protected:
    // Has to stand before handler, which is built with its address: members are made in this order
    // and destroyed in reverse.
    TestServices services;
    TestProjectHandler handler { &services };

    // The path a type has without any redirect. juce::File drops the slash at the end of the name,
    // so the result compares equal to the handler's paths.
    juce::File subFolder (FileHandlerBase::SubDirectories t) { return handler.root.getChildFile (FileHandlerBase::getSubDirectoryName (t)); }
    // Writes the link file directly, without the checks and the question of
    // createLinkFileInFolder(), so any content can be tried.
    void writeLink (FileHandlerBase::SubDirectories t, const juce::String& content) { FileHandlerBase::getLinkFile (subFolder (t)).replaceWithText (content); }
};

TEST_F (FileHandlerFolders, LinkFilesRedirectSubFolders)
{
    const auto elsewhere = makeTemporaryFolder ("OtherDrive");
    // Only a path: it is not created here, and the last check makes sure that following the link
    // did not create it either.
    const auto missing = elsewhere.getChildFile ("not/there");

    // The cases overwrite the same link file one after another. The token in braces stands for the
    // sample location of the frontend handler. A path of another system gives an empty file, while
    // words that are no path leave the normal folder in place.
    const struct
    {
        const char* name;
        juce::String content;
        juce::File expected;
    } cases[] = {
        { "existing folder", elsewhere.getFullPathName(), elsewhere },
        { "missing folder still redirects", missing.getFullPathName(), missing },
        { "global sample folder", "{GLOBAL_SAMPLE_FOLDER}", FrontendHandler::getSampleLocationForCompiledPlugin() },
        { "path of another system names nothing here", "E:\\Samples", juce::File() },
        { "other content is ignored", "just some words", subFolder (FileHandlerBase::Samples) },
    };

    for (const auto& tc : cases)
    {
        writeLink (FileHandlerBase::Samples, tc.content);
        EXPECT_EQ (handler.getFolderOrRedirect (FileHandlerBase::Samples), tc.expected) << tc.name;

        // Rebuilds the entry list from the link just written, before the entry and
        // getSubDirectory() are checked.
        handler.checkSubDirectories();
        const auto& entries = handler.getSubDirectoryEntries();
        const auto samples = std::find_if (entries.begin(), entries.end(), [] (auto& e) { return e.fileType == FileHandlerBase::Samples; });
        // Stops the test before the iterator is used if there is no entry.
        ASSERT_NE (samples, entries.end());
        // True even for the ignored words, whose folder is the normal one: the flag tells that a
        // link file exists, not that it led elsewhere.
        EXPECT_TRUE (samples->isReference) << tc.name;
        EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), tc.expected) << tc.name;
    }

    EXPECT_FALSE (missing.exists());
}

TEST_F (FileHandlerFolders, SubFoldersWithoutLinks)
{
    // Registered in type order, none redirected.
    const auto& entries = handler.getSubDirectoryEntries();
    // Stops here on another count, since the loop uses each index as a type number.
    ASSERT_EQ (entries.size(), 13);
    for (int i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ ((int) entries[i].fileType, i);
        EXPECT_FALSE (entries[i].isReference);
        EXPECT_EQ (entries[i].file, subFolder ((FileHandlerBase::SubDirectories) i));
    }

    // A missing sub-folder still gives its path; a plain file in its place
    // gives nothing.
    subFolder (FileHandlerBase::Images).deleteRecursively();
    EXPECT_EQ (handler.getFolderOrRedirect (FileHandlerBase::Images), subFolder (FileHandlerBase::Images));

    // Puts a file where the folder was; possible only because the folder was deleted above.
    subFolder (FileHandlerBase::Images).replaceWithText ("not a folder");
    EXPECT_EQ (handler.getFolderOrRedirect (FileHandlerBase::Images), juce::File());

    // A symbolic link to a folder is used as the folder; one whose target is
    // gone gives the target's path.
    const auto target = makeTemporaryFolder ("LinkedMidi");
    const auto link = subFolder (FileHandlerBase::MidiFiles);
    // The real folder has to go first, as a symbolic link needs a free path.
    link.deleteRecursively();
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    // While the target exists the result is the link's own path, not the target's.
    EXPECT_EQ (handler.getFolderOrRedirect (FileHandlerBase::MidiFiles), link);

    target.deleteRecursively();
    EXPECT_EQ (handler.getFolderOrRedirect (FileHandlerBase::MidiFiles), target);
}

TEST_F (FileHandlerFolders, FileListsFollowTheWildcardAndSkipDotFiles)
{
    const auto images = subFolder (FileHandlerBase::Images);
    // create() makes the "nested" folder on the way. Three of the six files match: "c.gif" and
    // "f.txt" are not in the wildcard, and ".d.png" is, but starts with a dot.
    for (auto name : { "a.png", "b.JPG", "c.gif", ".d.png", "nested/e.png", "nested/f.txt" })
        images.getChildFile (name).create();

    // Links that lead round (back up, and through a link to a link): each
    // file still once, at once.
    ASSERT_TRUE (images.createSymbolicLink (images.getChildFile ("nested/loop"), true));
    // Points to "l2" before that exists, which a symbolic link may do. With the next line the
    // chain runs l1, l2 and back to the images folder.
    ASSERT_TRUE (juce::File::createSymbolicLink (images.getChildFile ("l1"), images.getChildFile ("l2").getFullPathName(), true));
    ASSERT_TRUE (images.createSymbolicLink (images.getChildFile ("l2"), true));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::StringArray names;
    for (const auto& f : handler.getFileList (FileHandlerBase::Images))
        names.add (f.getRelativePathFrom (images));
    // The order of a folder listing is not fixed, so the names are sorted before they are
    // compared.
    names.sort (false);
    // Guards against a walk that finds the right files but goes round the links many times first.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    EXPECT_EQ (names, juce::StringArray ({ "a.png", "b.JPG", "nested/e.png" }));
    // The number of types is itself no type and gives an empty list.
    EXPECT_TRUE (handler.getFileList (FileHandlerBase::numSubDirectories).isEmpty());
}

//==============================================================================
class LinkFileWriting : public ::testing::Test
{
protected:
    // Installs a window that notes each question and returns answer as it stands at that moment,
    // so a test can change its reply between calls.
    void SetUp() override
    {
        FileHandlerBase::setYesNoWindow ([this] (const juce::String& title, const juce::String& text)
        {
            questions.add (title + ": " + text);
            return answer;
        });
    }

    // The window is static and holds this fixture's this pointer, so it must not stay installed
    // once the fixture is gone.
    void TearDown() override { FileHandlerBase::setYesNoWindow ({}); }

    // Empty if there is no link file, as loading a missing file gives an empty string.
    juce::String linkContent() const { return FileHandlerBase::getLinkFile (folder).loadFileAsString(); }

    // The folder that gets the link file; first and second are existing targets for it.
    juce::File folder = makeTemporaryFolder ("Samples");
    juce::File first = makeTemporaryFolder ("First");
    juce::File second = makeTemporaryFolder ("Second");
    juce::StringArray questions;
    // Declines unless a test says otherwise.
    bool answer = false;
};

using LinkFileWritingThreads = LinkFileWriting;

// Without a yes/no window of its own the question is the engine's yes/no
// window, run through the dialog seam: never a real modal window in a test.
TEST_F (LinkFileWriting, WithoutItsOwnWindowTheQuestionIsTheEnginesYesNoWindow)
{
    // Takes out the window that SetUp() installed.
    FileHandlerBase::setYesNoWindow ({});
    RecordingDialogs dialogs;
    // Used up in order: 0 is Cancel, 1 is OK.
    dialogs.alertAnswers = { 0, 1 };
    // Declared after dialogs, so it ends before the object it refers to.
    const platform::ScopedDialogHandler scope (dialogs);

    FileHandlerBase::createLinkFileInFolder (folder, first);
    FileHandlerBase::createLinkFileInFolder (folder, second); // Cancel
    EXPECT_EQ (linkContent(), first.getFullPathName());
    FileHandlerBase::createLinkFileInFolder (folder, second); // OK
    EXPECT_EQ (linkContent(), second.getFullPathName());

    // Three calls but two questions: the first found no link file to replace.
    ASSERT_EQ (dialogs.alerts.size(), 2u);

    for (const auto& alert : dialogs.alerts)
    {
        EXPECT_EQ (alert.title, "Already there");
        EXPECT_EQ (alert.buttons, juce::StringArray ({ "OK", "Cancel" }));
    }

    EXPECT_TRUE (dialogs.messageBoxes.isEmpty());
}

TEST_F (LinkFileWritingThreads, WritesThePathAloneAndAsksOnlyBeforeReplacing)
{
    FileHandlerBase::createLinkFileInFolder (folder, first);

    juce::MemoryBlock raw;
    FileHandlerBase::getLinkFile (folder).loadFileAsData (raw);
    // Compared as raw bytes, because loading the file as a string would hide a byte-order mark.
    EXPECT_EQ (raw.toString(), first.getFullPathName()); // no byte-order mark, no line break
    EXPECT_TRUE (questions.isEmpty());

    // The same target: nothing asked, nothing written.
    FileHandlerBase::createLinkFileInFolder (folder, first);
    EXPECT_TRUE (questions.isEmpty());

    // Another target on the message thread: the user is asked.
    answer = false;
    FileHandlerBase::createLinkFileInFolder (folder, second);
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "Already there: Link redirect file exists. Do you want to replace it?");
    // Declined, so the old target stays.
    EXPECT_EQ (linkContent(), first.getFullPathName());

    answer = true;
    FileHandlerBase::createLinkFileInFolder (folder, second);
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (linkContent(), second.getFullPathName());

    // A background installation replaces it without asking.
    std::thread ([this] { FileHandlerBase::createLinkFileInFolder (folder, first); }).join();
    // answer is still true, so the new content alone would not show that nobody was asked; the
    // count does.
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (linkContent(), first.getFullPathName());
}

TEST_F (LinkFileWriting, ATargetThatIsNoFolderWritesNothing)
{
    const auto missing = first.getChildFile ("missing");

    // The target is checked before anything is written, so not even an empty link file appears.
    FileHandlerBase::createLinkFileInFolder (folder, missing);
    EXPECT_FALSE (FileHandlerBase::getLinkFile (folder).exists());

    // A differing link file is deleted.
    FileHandlerBase::createLinkFileInFolder (folder, first);
    FileHandlerBase::createLinkFileInFolder (folder, missing);
    // The old link is gone without a question, although it named another target. A call with a
    // missing target thus ends the redirect.
    EXPECT_FALSE (FileHandlerBase::getLinkFile (folder).exists());
    EXPECT_TRUE (questions.isEmpty());
}

#if ! JUCE_WINDOWS
// A link that the file system stops part way (a full disk) is reported and
// leaves the link that was there.
TEST_F (LinkFileWriting, AStoppedWriteKeepsTheOldLink)
{
    ASSERT_TRUE (FileHandlerBase::createLinkFileInFolder (folder, first));
    // Agrees to the replacement, so the false below comes from the stopped write and not from a
    // declined question.
    answer = true;

    EXPECT_FALSE (withFileSizeLimit (4, [this] { return FileHandlerBase::createLinkFileInFolder (folder, second); }));
    EXPECT_EQ (linkContent(), first.getFullPathName());
    // The one file is the old link.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
}
#endif

TEST_F (LinkFileWriting, HandlerLinkRebuildsTheSubFolderList)
{
    TestServices services;
    TestProjectHandler handler (&services);

    handler.createLinkFile (first);
    // Nothing calls checkSubDirectories() in between, so createLinkFile() has to rebuild the list
    // itself.
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), first);
}

//==============================================================================
TEST (FrontendHandler, SampleFolderComesFromTheLinkFile)
{
    const auto link = FrontendHandler::getSampleLinkFile();
    // Without a link file the first request below has to fall back to the default folder.
    link.deleteFile();

    const auto appData = FrontendHandler::getAppDataDirectory();
    EXPECT_TRUE (appData.isDirectory());
    EXPECT_EQ (appData, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VelmoraSounds/Corvane"));
    EXPECT_EQ (link, appData.getChildFile ("LinkWindows"));

    // The first request writes the default folder into a new link file.
    const auto expected = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VelmoraSounds/Corvane/Samples");
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), expected);
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (link.loadFileAsString(), expected.getFullPathName());
    // The second request finds the link file written by the first and has to give the same folder.
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), expected);

    // A link naming a folder that does not exist makes it.
    const auto elsewhere = makeTemporaryFolder ("Elsewhere").getChildFile ("Samples");
    link.replaceWithText (elsewhere.getFullPathName());
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), elsewhere);
    // Unlike the project handler, which only returns the path of a missing target, this one
    // creates it.
    EXPECT_TRUE (elsewhere.isDirectory());

    // A path of another system is not resolved here.
    link.replaceWithText ("D:\\Samples");
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), juce::File());

    // Otherwise later tests would read the foreign path left in the link file and get no sample
    // folder.
    link.deleteFile();
}

TEST (FrontendHandler, FixedSubFolders)
{
    TestServices services;
    auto& handler = *services.frontend;
    const auto appData = FrontendHandler::getAppDataDirectory();

    // Deleted first, so the check below shows that the request itself makes the folder.
    appData.getChildFile ("AudioFiles").deleteRecursively();
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::AudioFiles), appData.getChildFile ("AudioFiles"));
    EXPECT_TRUE (appData.getChildFile ("AudioFiles").isDirectory());

    appData.getChildFile ("User Presets").deleteRecursively();
    // The folder here is "User Presets" with a space, not the "UserPresets/" of
    // getSubDirectoryName(), and asking for it does not create it.
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::UserPresets), appData.getChildFile ("User Presets"));
    EXPECT_FALSE (appData.getChildFile ("User Presets").exists());

    // Images have no folder of their own here, so the result is an empty file.
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Images), juce::File());
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), FrontendHandler::getSampleLocationForCompiledPlugin());
    EXPECT_EQ (handler.getRootFolder(), appData);

    juce::ValueTree network ("Network");
    network.setProperty ("ID", "reverb", nullptr);
    handler.networks.appendChild (network, nullptr);
    // == on a ValueTree asks for the same node, so a copy with equal content would fail.
    EXPECT_EQ (handler.getEmbeddedNetwork ("reverb"), network);
    // An unknown ID gives an invalid tree, which callers can test with isValid().
    EXPECT_FALSE (handler.getEmbeddedNetwork ("unknown").isValid());
}
