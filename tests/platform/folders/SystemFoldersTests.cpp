/*
 * Checks how the per-user folders are found, first as pure text parsing of a user-dirs file, then
 * through the real environment on Linux and BSD. The environment tests each build a FreshMachine,
 * change one variable or file at a time and ask for the folder again, so the steps within a test
 * build on each other and their order matters. They also check that asking for a folder does not
 * create it.
 */
#include "platform/folders/SystemFolders.h"
#include "tests/platform/folders/FolderTestSupport.h"

#include <gtest/gtest.h>

using namespace vantor;
using vantor::test::FreshMachine;

namespace
{

struct UserDirsCase
{
    const char* label;
    const char* fileText;
    const char* expected; // "~" stands for the home folder
};

} // namespace

TEST (SystemFolders, UserDirsEntries)
{
    // This folder need not exist: the parser gets the file's text and the home folder as
    // arguments, so the cases do not depend on the machine.
    const juce::File home ("/home/someone");

    // An empty expected text means that no usable entry was found. The longer name
    // XDG_DOCUMENTS_DIRECTORY is there so that a match on the beginning of a name alone fails, and
    // the two assignments so that stopping at the first one does.
    const UserDirsCase cases[] = {
        { "home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs" },
        { "absolute", "XDG_DOCUMENTS_DIR=\"/data/My Documents\"", "/data/My Documents" },
        { "unquoted", "XDG_DOCUMENTS_DIR=/data/docs", "/data/docs" },
        { "blanks and other entries", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"$HOME/D\"  \n", "~/D" },
        { "escaped quote", "XDG_DOCUMENTS_DIR=\"/data/a\\\"b\"", "/data/a\"b" },
        { "last assignment wins", "XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"", "/second" },
        { "commented out", "# XDG_DOCUMENTS_DIR=\"/data/docs\"", "" },
        { "relative path", "XDG_DOCUMENTS_DIR=\"Documents\"", "" },
        { "other variable", "XDG_DOCUMENTS_DIRECTORY=\"/data/docs\"", "" },
        { "empty file", "", "" },
        { "CRLF lines", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n", "~/Docs" },
    };

    for (const auto& c : cases)
    {
        // Puts the test's home in place of the marker: "~/Docs" becomes "/home/someone/Docs",
        // while absolute and empty expectations stay as they are.
        const auto expected = juce::String (c.expected).replace ("~", home.getFullPathName());
        EXPECT_EQ (platform::findUserDirsEntry (c.fileText, "XDG_DOCUMENTS_DIR", home), expected) << c.label;
    }

    EXPECT_EQ (platform::findUserDirsEntry ("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "XDG_DOCUMENTS_DIR", juce::File()), "")
        << "$HOME without a home folder names nothing";
}

#if JUCE_LINUX || JUCE_BSD

TEST (SystemFolders, ApplicationDataFollowsXdgConfigHome)
{
    // Changes made through env end with this object, which puts back the values from before the
    // test, however often a variable was set in between.
    FreshMachine machine;
    auto& env = machine.environment;

    EXPECT_EQ (platform::getUserHomeFolder(), machine.home);
    EXPECT_EQ (platform::getUserApplicationDataFolder(), machine.config());

    const auto elsewhere = machine.home.getChildFile ("elsewhere");
    env.set ("XDG_CONFIG_HOME", elsewhere.getFullPathName());
    EXPECT_EQ (platform::getUserApplicationDataFolder(), elsewhere) << "the variable wins over ~/.config";

    // Relative or empty values are not valid XDG paths: ~/.config is used.
    for (const auto* value : { "relative/config", "", "~/config" })
    {
        // "~/config" counts as relative because the tilde is shell syntax and does not start with
        // a slash. The empty value is still a set variable, so the unset one gets its own check
        // below.
        env.set ("XDG_CONFIG_HOME", value);
        EXPECT_EQ (platform::getUserApplicationDataFolder(), machine.home.getChildFile (".config")) << value;
    }

    env.unset ("XDG_CONFIG_HOME");
    EXPECT_EQ (platform::getUserApplicationDataFolder(), machine.home.getChildFile (".config"));

    // Without a usable HOME the account's home folder from the system serves.
    env.set ("HOME", "not/absolute");
    // The account's home differs between machines and may be unknown, so only its form is checked:
    // no folder at all or an absolute path, but not the relative HOME.
    const auto accountHome = platform::getUserHomeFolder();
    EXPECT_TRUE (accountHome == juce::File() || accountHome.getFullPathName().startsWithChar ('/'));

    EXPECT_FALSE (machine.config().exists()) << "nothing is created";
}

TEST (SystemFolders, ProgramFilesAreTheUsersDataHomeOnLinux)
{
    FreshMachine machine;
    auto& env = machine.environment;

    // FreshMachine does not set this variable, so a value from the session running the tests would
    // otherwise decide the result.
    env.unset ("XDG_DATA_HOME");
    EXPECT_EQ (platform::getProgramFilesFolder(), machine.home.getChildFile (".local/share"));

    const auto data = machine.home.getChildFile ("data");
    env.set ("XDG_DATA_HOME", data.getFullPathName());
    EXPECT_EQ (platform::getProgramFilesFolder(), data);

    for (const auto* value : { "relative/data", "", "~/data" })
    {
        env.set ("XDG_DATA_HOME", value);
        EXPECT_EQ (platform::getProgramFilesFolder(), machine.home.getChildFile (".local/share")) << value;
    }

    EXPECT_FALSE (machine.home.getChildFile (".local").exists()) << "nothing is created";
}

TEST (SystemFolders, DocumentsFollowUserDirsThenEnvironmentThenHome)
{
    FreshMachine machine;
    auto& env = machine.environment;
    const auto userDirs = machine.config().getChildFile ("user-dirs.dirs");

    // No user-dirs file: the environment variable.
    EXPECT_EQ (platform::getUserDocumentsFolder(), machine.documents());

    // The user-dirs file in the configuration folder wins.
    machine.config().createDirectory();
    // "Dokumente" differs from the "Documents" folder that the variable still names, so the result
    // shows which source was used.
    userDirs.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ (platform::getUserDocumentsFolder(), machine.home.getChildFile ("Dokumente"));

    // ... also when XDG_CONFIG_HOME moves it somewhere else.
    const auto otherConfig = machine.home.getChildFile ("other-config");
    otherConfig.createDirectory();
    otherConfig.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"/srv/papers\"\n");
    env.set ("XDG_CONFIG_HOME", otherConfig.getFullPathName());
    EXPECT_EQ (platform::getUserDocumentsFolder(), juce::File ("/srv/papers"));
    // Points back to the first configuration folder, so that the rewrite of userDirs below is the
    // file being read.
    env.set ("XDG_CONFIG_HOME", machine.config().getFullPathName());

    // A file without a usable entry falls through to the variable, then ~/Documents.
    userDirs.replaceWithText ("XDG_DOCUMENTS_DIR=\"Documents\"\n");
    EXPECT_EQ (platform::getUserDocumentsFolder(), machine.documents());

    env.unset ("XDG_DOCUMENTS_DIR");
    EXPECT_EQ (platform::getUserDocumentsFolder(), machine.home.getChildFile ("Documents"));

    // With the user-dirs entry still unusable, a relative variable is passed over just like a
    // missing one.
    env.set ("XDG_DOCUMENTS_DIR", "relative");
    EXPECT_EQ (platform::getUserDocumentsFolder(), machine.home.getChildFile ("Documents"));

    // The test made the configuration folders itself, so only the documents folder can show
    // whether a lookup created something.
    EXPECT_FALSE (machine.documents().exists()) << "nothing is created";
}

#endif
