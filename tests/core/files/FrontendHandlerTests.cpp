#include "core/files/FrontendHandler.h"
#include "tests/core/ResourceTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

using namespace vantor;
using vantor::test::FreshMachine;
using vantor::test::TestServices;

namespace
{

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock utf8 (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

} // namespace

//==============================================================================
TEST (FrontendFolders, FirstSampleRequestOnAFreshMachine)
{
    FreshMachine machine;
    ASSERT_FALSE (machine.config().exists());
    ASSERT_FALSE (machine.documents().exists());

    const auto samples = FrontendHandler::getSampleLocationForCompiledPlugin();

    // The default folder is made and recorded, together with the product folder.
    EXPECT_EQ (samples, machine.defaultSamples());
    EXPECT_TRUE (samples.isDirectory());
    EXPECT_TRUE (machine.appData().isDirectory());

    const auto link = machine.appData().getChildFile ("LinkWindows");
    EXPECT_EQ (FrontendHandler::getSampleLinkFile(), link);
    EXPECT_TRUE (FrontendHandler::isLinkFilePresent());
    EXPECT_EQ (bytesOf (link), utf8 (samples.getFullPathName())) << "the bare path: no byte-order mark, no line break";

    // Nothing else is left behind (the temporary file is gone).
    EXPECT_EQ (machine.appData().findChildFiles (juce::File::findFilesAndDirectories, false), juce::Array<juce::File> { link });

    // The second request reads the link back, even when the documents folder moved.
    machine.environment.set ("XDG_DOCUMENTS_DIR", machine.home.getChildFile ("Moved").getFullPathName());
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), samples);
    EXPECT_FALSE (machine.home.getChildFile ("Moved").exists());
}

TEST (FrontendFolders, LinkRedirectsTheSampleFolder)
{
    FreshMachine machine;
    const auto link = FrontendHandler::getSampleLinkFile();

    // An existing folder elsewhere.
    const auto library = machine.home.getChildFile ("Library/Samples");
    library.createDirectory();
    link.replaceWithText (library.getFullPathName());
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), library);

    // A folder that does not exist yet is made.
    const auto fresh = machine.home.getChildFile (juce::String (juce::CharPointer_UTF8 ("New Library/S\xc3\xa4mples")));
    link.replaceWithText (fresh.getFullPathName());
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), fresh);
    EXPECT_TRUE (fresh.isDirectory());

    // The handler's sample sub-folder follows the link on every request.
    TestServices services;
    EXPECT_EQ (services.frontend->getSubDirectory (FileHandlerBase::Samples), fresh);
    link.replaceWithText (library.getFullPathName());
    EXPECT_EQ (services.frontend->getSubDirectory (FileHandlerBase::Samples), library);

    EXPECT_FALSE (machine.defaultSamples().exists()) << "a present link never falls back to the default folder";
}

// A link file as a text editor saves it (a line break at its end, blanks
// around the path) names the same folder for every reader: the product's
// sample folder, a handler's redirected sub-folder and a folder's redirect.
TEST (FrontendFolders, ALinkWithWhiteSpaceAroundThePathNamesTheFolder)
{
    FreshMachine machine;
    const auto link = FrontendHandler::getSampleLinkFile();
    const auto library = machine.home.getChildFile ("Library/Samples");
    library.createDirectory();
    const auto redirected = machine.home.getChildFile ("Redirected");
    redirected.createDirectory();
    const auto path = library.getFullPathName();

    for (const auto& text : { path + "\n", path + "\r\n", "  " + path + " \t\n" })
    {
        SCOPED_TRACE (text.quoted().toStdString());
        ASSERT_TRUE (link.replaceWithText (text, false, false, nullptr));

        EXPECT_EQ (FrontendHandler::findSampleLocation(), library);
        EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), library);

        TestServices services;
        EXPECT_EQ (services.frontend->getSubDirectory (FileHandlerBase::Samples), library);

        ASSERT_TRUE (FileHandlerBase::getLinkFile (redirected).replaceWithText (text, false, false, nullptr));
        EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (redirected), library);
        FileHandlerBase::getLinkFile (redirected).deleteFile();
    }

    EXPECT_FALSE (machine.defaultSamples().exists());
}

TEST (FrontendFolders, WritingTheSampleLink)
{
    FreshMachine machine;
    const auto link = machine.appData().getChildFile ("LinkWindows");

    // A new folder is created before it is recorded, on a machine without
    // any product folder yet.
    const auto target = machine.home.getChildFile ("Installed/Corvane Library");
    EXPECT_TRUE (FrontendHandler::writeSampleFolderLinkFile (target).wasOk());
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (bytesOf (link), utf8 (target.getFullPathName()));

    // Carriage returns are left out; other characters go in as UTF-8.
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"));
    const juce::File withReturns (machine.home.getFullPathName() + "/Lib\rrary/" + accented + "\r");
    FrontendHandler::writeSampleFolderLinkFile (withReturns);
    EXPECT_EQ (bytesOf (link), utf8 (machine.home.getFullPathName() + "/Library/" + accented));

    // A folder that cannot be created (its parent is a file) is still recorded.
    const auto blocker = machine.home.getChildFile ("blocker");
    blocker.replaceWithText ("a file");
    const auto unreachable = blocker.getChildFile ("Samples");
    EXPECT_TRUE (FrontendHandler::writeSampleFolderLinkFile (unreachable).wasOk());
    EXPECT_FALSE (unreachable.isDirectory());
    EXPECT_EQ (link.loadFileAsString(), unreachable.getFullPathName());

    // An empty folder writes nothing.
    EXPECT_TRUE (FrontendHandler::writeSampleFolderLinkFile (juce::File()).failed());
    EXPECT_EQ (link.loadFileAsString(), unreachable.getFullPathName());

    // A link that cannot be replaced (a folder with content holds its place)
    // stays as it was, no temporary file is left, and the failure says so.
    link.deleteFile();
    ASSERT_TRUE (link.getChildFile ("keep").create());
    const auto refused = FrontendHandler::writeSampleFolderLinkFile (target);
    EXPECT_EQ (refused.getErrorMessage(), "The sample link " + link.getFullPathName() + " could not be replaced.");
    EXPECT_TRUE (link.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (link.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File> { link });
}

// A full disk stops the write part way: the old link stays byte for byte
// (a short write once went through as a success and left a cut path).
TEST (FrontendFolders, AFullDiskKeepsTheOldSampleLink)
{
    FreshMachine machine;
    const auto link = machine.appData().getChildFile ("LinkWindows");
    const auto old = machine.home.getChildFile ("Old");
    ASSERT_TRUE (FrontendHandler::writeSampleFolderLinkFile (old).wasOk());
    const auto before = bytesOf (link);

    const auto longer = machine.home.getChildFile ("A library folder whose path is longer than the limit");
    const auto result = vantor::test::withFileSizeLimit (8, [&] { return FrontendHandler::writeLinkFile (link, longer); });

    EXPECT_TRUE (result.getErrorMessage().startsWith ("The sample link " + link.getFullPathName() + " could not be written: "))
        << result.getErrorMessage();
    EXPECT_EQ (bytesOf (link), before);
    EXPECT_EQ (link.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File> { link });
}

TEST (FrontendFolders, FixedFoldersOfTheHandler)
{
    FreshMachine machine;
    TestServices services;
    auto& handler = *services.frontend;

    EXPECT_EQ (handler.getRootFolder(), machine.appData());
    EXPECT_EQ (FrontendHandler::getUserApplicationDataFolder(), machine.config());

    // "AudioFiles" is created on request.
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::AudioFiles), machine.appData().getChildFile ("AudioFiles"));
    EXPECT_TRUE (machine.appData().getChildFile ("AudioFiles").isDirectory());
    EXPECT_EQ (FrontendHandler::getAudioFilesFolder(), machine.appData().getChildFile ("AudioFiles"));

    // The user presets are neither created nor redirected by the handler.
    const auto userPresets = machine.appData().getChildFile ("User Presets");
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::UserPresets), userPresets);
    EXPECT_FALSE (userPresets.exists());

    for (auto type : { FileHandlerBase::Images, FileHandlerBase::SampleMaps, FileHandlerBase::MidiFiles, FileHandlerBase::Scripts,
                       FileHandlerBase::Presets, FileHandlerBase::DspNetworks })
        EXPECT_EQ (handler.getSubDirectory (type), juce::File()) << FileHandlerBase::getSubDirectoryName (type);

    // The engine's own folder sits beside the maker folder.
    EXPECT_EQ (FrontendHandler::getEngineAppDataFolder(), machine.config().getChildFile ("Vantor"));
    EXPECT_TRUE (machine.config().getChildFile ("Vantor").isDirectory());

    // The samples-found flag starts true.
    EXPECT_TRUE (handler.areSamplesFound());
    handler.setSamplesFound (false);
    EXPECT_FALSE (handler.areSamplesFound());
}

TEST (FrontendFolders, UserPresetFolderAndItsLink)
{
    FreshMachine machine;
    const auto userPresets = machine.appData().getChildFile ("User Presets");

    // Absent on a fresh machine, and asking does not create it: the embedded
    // presets are seeded only into a folder that is absent.
    EXPECT_EQ (FrontendHandler::getUserPresetDirectory(), userPresets);
    EXPECT_FALSE (userPresets.exists());

    userPresets.createDirectory();
    const auto elsewhere = machine.home.getChildFile ("Shared Presets");
    elsewhere.createDirectory();
    userPresets.getChildFile ("LinkWindows").replaceWithText (elsewhere.getFullPathName());
    EXPECT_EQ (FrontendHandler::getUserPresetDirectory(), elsewhere);

    // The handler's own sub-folder does not follow the link.
    TestServices services;
    EXPECT_EQ (services.frontend->getSubDirectory (FileHandlerBase::UserPresets), userPresets);
}

TEST (FrontendFolders, LinkFileThatIsAFolderIsNoLink)
{
    FreshMachine machine;
    const auto folder = machine.appData().getChildFile ("LinkWindows");
    folder.createDirectory();
    folder.getChildFile ("keep.txt").replaceWithText ("user data");

    EXPECT_FALSE (FrontendHandler::isLinkFilePresent());
    EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), machine.defaultSamples());
    EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "user data") << "the folder is left alone";
}

//==============================================================================
TEST (FolderRedirect, FollowsOnlyThePathOfAnExistingFolder)
{
    FreshMachine machine;
    const auto folder = machine.home.getChildFile ("Folder");
    const auto target = machine.home.getChildFile ("Target");
    folder.createDirectory();
    target.createDirectory();
    const auto path = target.getFullPathName();
    const auto link = folder.getChildFile ("LinkWindows");

    struct Case
    {
        const char* label;
        juce::MemoryBlock content;
        bool redirects;
    };

    const auto withPrefix = [] (std::initializer_list<unsigned char> prefix, const juce::MemoryBlock& rest)
    {
        juce::MemoryBlock block;
        for (auto b : prefix)
            block.append (&b, 1);
        block.append (rest.getData(), rest.getSize());
        return block;
    };

    const auto utf16le = [&]
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeText (path, true, true, nullptr);
        return block;
    };

    const Case cases[] = {
        { "exact path", utf8 (path), true },
        { "UTF-8 byte-order mark", withPrefix ({ 0xef, 0xbb, 0xbf }, utf8 (path)), true },
        { "UTF-16 with byte-order mark", utf16le(), true },
        // The white space around the path, as a text editor leaves it, is
        // not part of it.
        { "trailing line break", utf8 (path + "\n"), true },
        { "trailing blank", utf8 (path + " "), true },
        { "missing folder", utf8 (path + "/missing"), false },
        { "relative path", utf8 ("Target"), false },
        { "path of a file", utf8 (link.getFullPathName()), false },
        { "empty", juce::MemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        link.replaceWithData (c.content.getData(), c.content.getSize());
        EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), c.redirects ? target : folder) << c.label;
    }

    link.deleteFile();
    EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), folder) << "no link";

    link.createDirectory();
    EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), folder) << "a folder named like the link";

    EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (juce::File()), juce::File());
}
