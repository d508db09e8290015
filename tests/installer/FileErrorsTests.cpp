#include "installer/core/FileErrors.h"
#include "tests/platform/inuse/HeldFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantor::installer;
using vantor::test::HeldFile;

namespace
{

const std::string vst3Library = "/plugins/VST3/Corvane.vst3/Contents/x86_64-linux/Corvane.so";

} // namespace

TEST (InstallerFileErrors, TextsOfActionsPathsAndErrors)
{
    struct Row
    {
        const char* action;
        std::string path;
        FileError error;
        juce::String expected;
    };

    const auto composed = [] (const char* action, const std::string& path, const juce::String& text)
    { return "\nCould not " + juce::String (action) + " " + juce::String (path) + ": " + text; };

    const Row rows[] = {
        { FileAction::create, vst3Library, FileError::system (ENOSPC),
          "\nCould not create file " + juce::String (vst3Library) + ": No space left on device (os error 28)" },
        { FileAction::checkExisting, vst3Library, FileError::system (EBUSY), closeWorkstationText },
        { FileAction::write, "/a/PlugIn.ico", FileError::system (EIO),
          composed (FileAction::write, "/a/PlugIn.ico", "Input/output error (os error 5)") },
        { FileAction::flush, "/a/x.aaxplugin", FileError::heldByAnotherProcess(), closeWorkstationText },
        { FileAction::open, vst3Library, FileError::system (EACCES),
          composed (FileAction::open, vst3Library, "Permission denied (os error 13)") },
        { FileAction::truncate, "/a/b.vst3", FileError::system (EPERM),
          composed (FileAction::truncate, "/a/b.vst3", "Operation not permitted (os error 1)") },
        { FileAction::readAttributes, "/a/b", FileError::system (ENOENT),
          composed (FileAction::readAttributes, "/a/b", "No such file or directory (os error 2)") },
        { FileAction::clearReadOnly, "/a/b", FileError::system (EROFS),
          composed (FileAction::clearReadOnly, "/a/b", "Read-only file system (os error 30)") },
        { FileAction::restoreReadOnly, "/a/b", FileError::library ("the archive entry is damaged"),
          composed (FileAction::restoreReadOnly, "/a/b", "the archive entry is damaged") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.action);
        EXPECT_EQ (describe_file_error (row.action, row.path, row.error), row.expected);
    }

    // Every action text appears in the table once.
    juce::StringArray actions;

    for (const auto& row : rows)
        actions.addIfNotAlreadyThere (row.action);

    EXPECT_EQ (actions.size(), 9);
    EXPECT_EQ ((int) std::size (rows), 9);

    // A text file busy (a loaded library) on any file; a path that is no UTF-8.
    EXPECT_EQ (describe_file_error (FileAction::write, "/a/PlugIn.ico", FileError::system (ETXTBSY)), closeWorkstationText);
    EXPECT_EQ (describe_file_error (FileAction::write, "/a/\xff\xfe.so", FileError::system (EIO)),
               "\nCould not write file /a/" + juce::String::charToString (0xfffd) + juce::String::charToString (0xfffd)
                   + ".so: Input/output error (os error 5)");
    EXPECT_FALSE (describe_file_error (FileAction::write, "/x", FileError::library ("bad entry")).contains ("(os error"));
    EXPECT_FALSE (juce::String (closeWorkstationText).startsWithChar ('\n'));
}

TEST (InstallerFileErrors, ExtensionOfTheFinalComponent)
{
    const std::pair<std::string, bool> rows[] = {
        { "/a/Contents/x64/Corvane.aaxplugin", true },
        { "/a/Contents/x64/Corvane.AAXPLUGIN", true },
        { "C:\\a\\Corvane.AaxPlugin", true },
        { "/a/.aaxplugin", false },
        { "/a/x.aaxplugin/..", false },
        { "/a/x.aaxplugin/PlugIn.ico", false },
        { "/a/x.aaxplugins", false },
        { "/a/x.aaxplugin/", true },
    };

    for (const auto& [path, expected] : rows)
        EXPECT_EQ (has_aaxplugin_extension (path), expected) << path;
}

TEST (InstallerFileErrors, AccessDeniedOnTheAaxLibraryAsksTheInUseLayer)
{
    const auto folder = vantor::test::testHome().getNonexistentChildFile ("aaxerror", {}, false);
    const auto library = folder.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin");
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    ASSERT_TRUE (library.replaceWithText ("library"));

    const auto composed = "\nCould not open file " + library.getFullPathName() + ": Permission denied (os error 13)";
    EXPECT_EQ (describe_file_error (FileAction::open, library, FileError::system (EACCES)), composed) << "nobody holds it";

    for (const auto mode : { HeldFile::Mode::open, HeldFile::Mode::mapped })
    {
        HeldFile holder (library, mode);
        ASSERT_TRUE (holder.isHeld());
        EXPECT_EQ (describe_file_error (FileAction::open, library, FileError::system (EACCES)), closeWorkstationText);

        // Other errors and other files keep their composed text.
        EXPECT_TRUE (describe_file_error (FileAction::open, library, FileError::system (ENOSPC)).startsWith ("\nCould not"));
    }

    const auto vst3 = folder.getChildFile ("Corvane.vst3");
    ASSERT_TRUE (vst3.replaceWithText ("x"));
    HeldFile holder (vst3, HeldFile::Mode::open);
    EXPECT_EQ (describe_file_error (FileAction::open, vst3, FileError::system (EACCES)),
               "\nCould not open file " + vst3.getFullPathName() + ": Permission denied (os error 13)")
        << "the in-use question is only asked for an AAX library";
    holder.end();
    folder.deleteRecursively();
}
