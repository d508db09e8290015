// The install command (corvane-install): its usage; an archive whose
// metadata names no plain folder, which installs nothing; a library that
// installs whole (exit 0); and damaged and hostile archives and unusable
// folders, each of which exits 1 with its cause and leaves the home folder
// as it was, on a fresh machine and over the installed library. (A library
// that installs and plays: tests/e2e/product/InstalledLibraryE2ETests.cpp.)

#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"
#include "tests/support/files/FileListing.h"
#include "tests/tools/ToolRunTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantor
{
namespace
{

using vlac::test::TestArchive;

// Runs the built command in a process of its own, so the tests below judge it only by its exit
// code, its output and the files it leaves behind.
test::ToolRun runInstaller (const juce::StringArray& arguments)
{
    return test::runTool (CORVANE_INSTALL_TOOL, arguments);
}

} // namespace

// The usage checks come first because they need no archive. The exit codes differ by kind: 0 for
// the help, 2 for a call that lacks an argument, 1 for an archive that can't be installed.
TEST (InstallTool, TellsItsUsageAndInstallsNothingFromAnArchiveThatLeadsOutOfItsFolder)
{
    const auto help = runInstaller ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: corvane-install --archive FILE --sample-folder DIR")) << help.output;

    // The archive named here need not exist: the missing --sample-folder alone has to end the run
    // with 2.
    const auto missing = runInstaller ({ "--archive", "x.vpk1" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains ("--archive and --sample-folder are needed")) << missing.output;

    test::FreshMachine machine;
    TestArchive archive;
    // Joined to the Expansions folder, "../Outside" would resolve to a folder Outside beside it in
    // the app data folder, which is where the check below looks for it.
    archive.metadata ("{\"VxiName\": \"../Outside\"}").headerFile (juce::String ("package")).end();
    const auto first = archive.write (machine.home, "Bad");
    const auto samples = machine.home.getChildFile ("Samples Here");

    const auto bad = runInstaller ({ "--archive", first.getFullPathName(), "--sample-folder", samples.getFullPathName() });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.output.contains ("names no library folder that can be installed")) << bad.output;
    // The sample folder was not there before the run, so this also shows that the refusal leaves
    // no empty folder behind.
    EXPECT_FALSE (samples.exists());
    EXPECT_FALSE (machine.appData().getChildFile ("Outside").exists());
    EXPECT_TRUE (machine.appData().getChildFile ("Expansions").findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
}

// Every case that cannot install the library whole exits 1 with its cause
// and "the library was not installed", and the home folder holds what it
// did before: on a fresh machine, and over the installed 1.0.0, which the
// tool installed with exit 0.
TEST (InstallTool, ExitsZeroOnlyForALibraryInstalledWholeAndLeavesEverythingAsItWasOtherwise)
{
    test::FreshMachine machine;
    const test::LibraryArchiveSource archives;
    const auto chosen = machine.home.getChildFile ("Chosen Samples");
    const auto expansions = machine.appData().getChildFile ("Expansions");

    // A newer version, 1.1.0, of the library that is installed as 1.0.0 between the two rounds.
    // Each call returns an archive of its own, so a case can cut its parts without changing
    // another's.
    const auto next = [&] { return archives.archive ("{\"VxiName\": \"Lib\"}", true, "1.1.0"); };
    // The metadata and package are those of a proper Lib 1.1.0, which leaves the name of the one
    // additional file as the reason for the refusal.
    const auto withFile = [] (const juce::String& name)
    {
        TestArchive a;
        a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (test::packageBytes ("Lib", "1.1.0")).additionalFile (name, "hostile").end();
        return a;
    };

    // A case holds functions instead of finished archives because it runs in two rounds, each time
    // in a new folder. In a run, make comes first, then arguments with the archive's first part on
    // disk, then prepare, the tool, and cleanUp last. The last two members may stay empty and are
    // then skipped.
    struct Case
    {
        const char* what;
        std::function<TestArchive()> make;
        std::function<juce::StringArray (const juce::File& first)> arguments;
        juce::String cause;
        std::function<void()> prepare = {};
        std::function<void()> cleanUp = {};
    };

    // The returned function keeps its own copy of the folder, since it is called long after this
    // one has returned.
    const auto into = [] (const juce::File& samples)
    {
        return [samples] (const juce::File& first) { return juce::StringArray { "--archive", first.getFullPathName(), "--sample-folder", samples.getFullPathName() }; };
    };

    // Its folder is the target of the link that one case puts into the sample folder. It lies
    // within the home folder, so a file written through the link would show up in the listing.
    const auto elsewhere = machine.home.getChildFile ("Elsewhere/Lib.ch1");
    const auto notAFolder = machine.home.getChildFile ("Not a folder");

    // The functions refer to the locals above, so those must be declared before this list and
    // outlive it.
    const std::vector<Case> cases = {
        { "the second part missing", next, [&] (const juce::File& first)
          {
              // Deleted while the arguments are made, which is before the home folder is listed,
              // so the missing part doesn't count as a change made by the tool.
              first.getSiblingFile ("Lib.vpk2").deleteFile();
              return into (chosen) (first);
          }, "Read error: the part Lib.vpk2 is missing" },
        { "the first part cut", [&] { auto a = next(); a.parts[0].data.resize (a.parts[0].size() - 1000); return a; }, into (chosen), "Read error" },
        { "the second part cut", [&] { auto a = next(); a.parts[1].data.resize (a.parts[1].size() / 2); return a; }, into (chosen), "Read error" },
        { "a monolith named ../Lib.ch1", [&]
          {
              // From the folder "Chosen Samples" this name would lead to Lib.ch1 directly in the
              // home folder.
              TestArchive a;
              a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (test::packageBytes ("Lib", "1.1.0"))
                  .monolith ("../Lib.ch1", juce::Time (2020, 0, 1, 12, 0), archives.flac).end();
              return a;
          }, into (chosen), "Read error" },
        { "an absolute name", [&] { return withFile (machine.home.getChildFile (".profile").getFullPathName()); }, into (chosen), "Read error" },
        { "another library's link in the expansion folder", [&] { return withFile ("Other/Samples/LinkWindows"); }, into (expansions),
          "Refused \"Other/Samples/LinkWindows\": a link file would redirect a folder" },
        { "a file in another library's folder", [&] { return withFile ("Other/info.vxi"); }, into (expansions),
          "Refused \"Other/info.vxi\": it lies in the folder of another library" },
        { "a link out of the sample folder", [&] { return withFile ("Sub/extra.txt"); }, into (chosen),
          "\"Sub/extra.txt\" would be written through a link that leads out of " + chosen.getFullPathName(),
          [&] { chosen.createDirectory(); elsewhere.getParentDirectory().createSymbolicLink (chosen.getChildFile ("Sub"), true); },
          [&] { chosen.getChildFile ("Sub").deleteFile(); } },
        { "a package that cannot be read", [&]
          {
              // The monolith is given a plain name, so the unreadable package is what stops this
              // one.
              TestArchive a;
              a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (juce::String ("\x05 not a package"))
                  .monolith ("Lib.ch1", juce::Time (2020, 0, 1, 12, 0), archives.flac).end();
              return a;
          }, into (chosen), "The archive's library package can't be read: Error parsing vxi file" },
        { "a sample folder that is a file", next, into (notAFolder),
          "The sample folder " + notAFolder.getFullPathName() + " can't be written", [&] { notAFolder.replaceWithText ("a file"); } },
        { "an archive that is a folder", next, [] (const juce::File& first)
          {
              return juce::StringArray { "--archive", first.getParentDirectory().getFullPathName(), "--sample-folder", "x" };
          }, "is a directory" },
    };

    // The product has run on this machine before (its first start writes
    // its settings); another library is installed, and a file lies outside
    // the sample folder.
    {
        // Run before any listing is taken; otherwise the settings written at the first start would
        // look like a change made by the first case. Without a VxiName the archive itself ends
        // with 1.
        TestArchive unnamed;
        unnamed.metadata ("{}").end();
        ASSERT_EQ (runInstaller ({ "--archive", unnamed.write (machine.home, "Unnamed").getFullPathName(), "--sample-folder", "x" }).exitCode, 1);
    }

    // Two cases use the expansion folder as their sample folder and aim at files of this library,
    // so it has to be in place before the first round.
    test::writePackagedExpansion (expansions, "Other", "Other");
    elsewhere.create();
    elsewhere.replaceWithText ("not a monolith of this library");

    // One round over all cases. The ASSERT in it returns from this function, which therefore must
    // not return a value.
    const auto runCases = [&] (const char* situation)
    {
        SCOPED_TRACE (situation);

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.what);

            // A folder for each round and case, such as Downloads/fresh/0, keeps deleted or cut
            // parts away from the other archives, which are all called Lib.
            const auto folder = machine.home.getChildFile ("Downloads").getChildFile (situation).getChildFile (juce::String ((int) i));
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto first = c.make().write (folder, "Lib");
            const auto arguments = c.arguments (first);

            if (c.prepare)
                c.prepare();

            // Listed after the archive, the arguments and prepare have made their changes, and
            // compared before cleanUp makes its own: what differs between the two listings is the
            // tool's doing.
            const auto before = test::listFiles (machine.home);
            const auto run = runInstaller (arguments);

            EXPECT_EQ (run.exitCode, 1) << run.output;
            EXPECT_TRUE (run.output.contains (c.cause)) << run.output;
            EXPECT_EQ (test::listFiles (machine.home), before);

            if (c.cleanUp)
                c.cleanUp();
        }
    };

    runCases ("fresh");
    EXPECT_FALSE (expansions.getChildFile ("Lib").exists());

    // The whole library: 0, its name, and its files in place.
    const auto old = archives.write (machine.home.getChildFile ("Downloads/1.0.0"));
    const auto installed = runInstaller ({ "--archive", old.getFullPathName(), "--sample-folder", chosen.getFullPathName() });
    // The second round makes sense only over an installed library, so the test stops here if this
    // fails.
    ASSERT_EQ (installed.exitCode, 0) << installed.output;
    EXPECT_TRUE (installed.output.contains ("Installed \"Lib\"")) << installed.output;

    const auto package = expansions.getChildFile ("Lib/info.vxi");
    // Taken between the install and the second round, as the state that every failed update has to
    // preserve.
    const auto packageBefore = test::describeFileContent (package);
    const auto monolithBefore = test::describeFileContent (chosen.getChildFile ("Lib.ch1"));
    ASSERT_TRUE (package.existsAsFile());

    runCases ("update");
    // The listings compare the state around each single run; this compares the installed files'
    // content across the whole round.
    EXPECT_EQ (test::describeFileContent (package), packageBefore);
    EXPECT_EQ (test::describeFileContent (chosen.getChildFile ("Lib.ch1")), monolithBefore);
}

} // namespace vantor
