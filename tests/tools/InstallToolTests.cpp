// The install command (corvane-install): its usage, and an archive whose
// metadata names no plain folder, which installs nothing. (A library that
// installs and plays: tests/e2e/InstalledLibraryE2ETests.cpp.)

#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runInstaller (const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (CORVANE_INSTALL_TOOL);
    command.addArray (arguments);

    juce::ChildProcess process;
    Run run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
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
