// The install command (corvane-install): its usage, and an archive whose
// metadata names no plain folder, which installs nothing. (A library that
// installs and plays: tests/e2e/InstalledLibraryE2ETests.cpp.)

#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"
#include "tests/tools/ToolRunTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

test::ToolRun runInstaller (const juce::StringArray& arguments)
{
    return test::runTool (CORVANE_INSTALL_TOOL, arguments);
}

} // namespace

TEST (InstallTool, TellsItsUsageAndInstallsNothingFromAnArchiveThatLeadsOutOfItsFolder)
{
    const auto help = runInstaller ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: corvane-install --archive FILE --sample-folder DIR")) << help.output;

    const auto missing = runInstaller ({ "--archive", "x.vpk1" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains ("--archive and --sample-folder are needed")) << missing.output;

    test::FreshMachine machine;
    vlac::test::TestArchive archive;
    archive.metadata ("{\"VxiName\": \"../Outside\"}").headerFile (juce::String ("package")).end();
    const auto first = archive.write (machine.home, "Bad");
    const auto samples = machine.home.getChildFile ("Samples Here");

    const auto bad = runInstaller ({ "--archive", first.getFullPathName(), "--sample-folder", samples.getFullPathName() });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.output.contains ("names no library folder that can be installed")) << bad.output;
    EXPECT_FALSE (samples.exists());
    EXPECT_FALSE (machine.appData().getChildFile ("Outside").exists());
    EXPECT_TRUE (machine.appData().getChildFile ("Expansions").findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
}

} // namespace vantor
