// Installing a library from a multi-part sample archive into a fresh
// machine's expansion folder: the library's folder, the link to the chosen
// sample folder, the extracted monoliths and the package, what the
// listeners hear and in which order; archives whose metadata is missing or
// names a folder outside the expansion folder, damaged and hostile archives
// and folders that cannot be written, which change nothing in the home
// folder but the error the listeners hear.

#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/support/files/FileListing.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using vlac::test::TestArchive;

// What the listeners hear, in order, with the install progress at the time.
struct InstallListener : public ExpansionHandler::Listener
{
    explicit InstallListener (ExpansionHandler& h) : handler (h) { handler.addListener (this); }
    ~InstallListener() override { handler.removeListener (this); }

    void expansionInstallStarted (const juce::File& target, const juce::File& archive, const juce::File& samples) override
    {
        events.push_back ("started");
        startedWith = { target, archive, samples };
        progressAtStart = handler.getInstallProgress();
    }

    void expansionInstalled (Expansion* e) override
    {
        events.push_back ("installed:" + (e != nullptr ? e->getName().toStdString() : std::string ("none")));
        installed = e;
        progressAtEnd = handler.getInstallProgress();
    }

    void logMessage (const juce::String& message, bool isCritical) override
    {
        (isCritical ? errors : messages).add (message);
        progress.push_back (handler.getInstallProgress());
    }

    bool finished() const { return progressAtEnd >= 0.0; }

    ExpansionHandler& handler;
    std::vector<std::string> events;
    juce::Array<juce::File> startedWith;
    juce::StringArray messages, errors;
    std::vector<double> progress;
    double progressAtStart = -1.0, progressAtEnd = -1.0;
    Expansion* installed = nullptr;
};

using test::listFiles;

class ExpansionInstallTest : public ::testing::Test
{
protected:
    ExpansionHandler& handler() { return processor->getExpansionHandler(); }
    juce::File expansions() { return test::expansionFolderOf (machine); }

    // The library "Lib": its package and one monolith split over two parts.
    juce::File writeArchive (const juce::String& metadata = "{\"VxiName\": \"Lib\"}", bool withHeader = true,
                             const juce::String& version = "1.0.0")
    {
        return archives.write (source, metadata, withHeader, version);
    }

    // Installs and waits for the job's end.
    void install (const juce::File& archive, const juce::File& samples, InstallListener& listener)
    {
        ASSERT_TRUE (handler().installFromArchive (archive, samples));
        ASSERT_TRUE (test::pumpUntil ([&] { return listener.finished(); }, 20000));
    }

    void expectMonolith (const juce::File& file)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        vlac::VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);

        const auto decoded = vlac::test::readFloat (*reader, 0, material.getNumSamples());

        // One 16-bit step, with room for FLAC's and the material's scales
        // (2^15 and 2^15 - 1).
        const auto tolerance = 1.5f / 32767.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < material.getNumSamples(); ++i)
                ASSERT_NEAR (decoded.getSample (c, i), material.getSample (c, i), tolerance) << c << ":" << i;
    }

    test::FreshMachine machine;

    // Without the product's interface script: its start-up timers write the
    // product log into this home (the library-folder check, 750 ms after
    // the start), which the before-and-after listings would count.
    std::unique_ptr<FrontendProcessor> processor = test::createProcessorWithoutInterface();
    const juce::File source = machine.home.getChildFile ("Downloads");
    const juce::File chosen = machine.home.getChildFile ("Chosen Samples");
    const test::LibraryArchiveSource archives;
    const juce::AudioSampleBuffer& material = archives.material;
};

} // namespace

TEST_F (ExpansionInstallTest, InstallsTheLibraryFolderTheLinkToTheChosenSampleFolderAndTheMonoliths)
{
    const auto archive = writeArchive();
    ASSERT_TRUE (archive.getSiblingFile ("Lib.vpk2").existsAsFile());
    EXPECT_EQ (handler().getExpansionFolderForArchive (archive), expansions().getChildFile ("Lib"));

    InstallListener listener (handler());
    install (archive, chosen, listener);

    const auto root = expansions().getChildFile ("Lib");
    EXPECT_EQ (listener.events, (std::vector<std::string> { "started", "installed:Lib" }));
    EXPECT_EQ (listener.startedWith, (juce::Array<juce::File> { root, archive, chosen }));
    EXPECT_TRUE (listener.errors.isEmpty()) << listener.errors.joinIntoString ("\n");

    // The folder with its package, the link naming the sample folder, the
    // monolith extracted there (and no header left beside it).
    EXPECT_TRUE (root.getChildFile ("info.vxi").existsAsFile());
    EXPECT_EQ (root.getChildFile ("Samples/LinkWindows").loadFileAsString(), chosen.getFullPathName());
    expectMonolith (chosen.getChildFile ("Lib.ch1"));
    EXPECT_FALSE (chosen.getChildFile ("header.dat").exists());

    // The library is there at once, and its samples are the chosen folder's.
    auto* library = handler().getExpansionFromName ("Lib");
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (listener.installed, library);
    EXPECT_EQ (library->getExpansionType(), Expansion::Intermediate);
    EXPECT_EQ (library->getSubDirectory (FileHandlerBase::Samples), chosen);

    // The extraction's status texts reach the listeners and the sample
    // manager; the progress runs from 0 to 1 and never goes back.
    EXPECT_TRUE (listener.messages.contains ("Extracting Lib.ch1")) << listener.messages.joinIntoString ("\n");
    EXPECT_TRUE (listener.messages.contains ("Decompressing Lib.ch1")) << listener.messages.joinIntoString ("\n");
    EXPECT_EQ (processor->getSampleManager().getStatusText(), "Decompressing Lib.ch1");
    EXPECT_EQ (listener.progressAtStart, 0.0);
    EXPECT_EQ (listener.progressAtEnd, 1.0);
    EXPECT_TRUE (std::is_sorted (listener.progress.begin(), listener.progress.end()));
    ASSERT_FALSE (listener.progress.empty());
    EXPECT_GE (listener.progress.front(), 0.0);
}

// A second install of the library into the product's own sample folder: the
// link goes, the new package replaces the old one and the library loaded
// before reads it.
TEST_F (ExpansionInstallTest, TheProductsSampleFolderLeavesNoLinkAndANewPackageReplacesTheOld)
{
    {
        InstallListener first (handler());
        install (writeArchive(), chosen, first);
    }

    auto* library = handler().getExpansionFromName ("Lib");
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getProperty ("Version"), "1.0.0");

    const auto productSamples = processor->getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
    ASSERT_NE (productSamples, chosen);

    InstallListener second (handler());
    install (writeArchive ("{\"VxiName\": \"Lib\"}", true, "1.1.0"), productSamples, second);

    const auto root = expansions().getChildFile ("Lib");
    EXPECT_FALSE (root.getChildFile ("Samples/LinkWindows").exists());
    EXPECT_TRUE (root.getChildFile ("Samples").isDirectory());
    expectMonolith (productSamples.getChildFile ("Lib.ch1"));

    EXPECT_EQ (second.installed, library);
    EXPECT_EQ (handler().getNumExpansions(), 1);
    EXPECT_EQ (library->getProperty ("Version"), "1.1.0");
}

// An archive without "header.dat" brings samples only: on its own it makes
// no library, so nothing is installed and the listeners hear why; over an
// installed library its samples are installed and the library keeps its
// package.
TEST_F (ExpansionInstallTest, AnArchiveWithoutItsPackageInstallsNoNewLibraryAndKeepsTheInstalledOne)
{
    {
        const auto archive = writeArchive ("{\"VxiName\": \"Lib\"}", false);
        const auto before = listFiles (machine.home);

        InstallListener fresh (handler());
        install (archive, chosen, fresh);
        EXPECT_TRUE (fresh.messages.contains ("Can't override expansion metadata file"));
        EXPECT_EQ (fresh.errors, juce::StringArray ("The archive holds no library package (\"header.dat\")")) << fresh.errors.joinIntoString ("\n");
        EXPECT_EQ (fresh.events, (std::vector<std::string> { "started", "installed:none" }));
        EXPECT_EQ (listFiles (machine.home), before);

        // Nothing installed: the progress does not end as if it were.
        EXPECT_EQ (fresh.progressAtEnd, 0.0);
    }

    {
        InstallListener full (handler());
        install (writeArchive(), chosen, full);
        ASSERT_NE (full.installed, nullptr);
    }

    const auto package = expansions().getChildFile ("Lib/info.vxi");
    juce::MemoryBlock before;
    ASSERT_TRUE (package.loadFileAsData (before));

    // Nor does a package left in the sample folder count as the archive's.
    chosen.getChildFile ("header.dat").replaceWithData (test::packageBytes ("Stale").getData(), test::packageBytes ("Stale").getSize());

    InstallListener again (handler());
    install (writeArchive ("{\"VxiName\": \"Lib\"}", false), chosen, again);
    EXPECT_TRUE (again.messages.contains ("Can't override expansion metadata file"));
    EXPECT_TRUE (again.errors.isEmpty()) << again.errors.joinIntoString ("\n");
    expectMonolith (chosen.getChildFile ("Lib.ch1"));

    juce::MemoryBlock after;
    ASSERT_TRUE (package.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_NE (again.installed, nullptr);
    EXPECT_NE (handler().getExpansionFromName ("Lib"), nullptr);
    EXPECT_EQ (handler().getExpansionFromName ("Stale"), nullptr);
}

// The library links to another sample folder already, and the user, asked
// on the message thread whether to replace that link, keeps it: the
// install is cancelled and nothing changes.
TEST_F (ExpansionInstallTest, KeepingTheLibrarysSampleLinkCancelsTheInstall)
{
    {
        InstallListener first (handler());
        install (writeArchive(), chosen, first);
        ASSERT_NE (first.installed, nullptr);
    }

    const auto archive = writeArchive ("{\"VxiName\": \"Lib\"}", true, "1.1.0");
    const auto elsewhere = machine.home.getChildFile ("Other Samples");
    const auto before = listFiles (machine.home);

    juce::StringArray questions;
    FileHandlerBase::setYesNoWindow ([&] (const juce::String& title, const juce::String&) { questions.add (title); return false; });

    InstallListener listener (handler());
    install (archive, elsewhere, listener);
    FileHandlerBase::setYesNoWindow ({});

    EXPECT_EQ (questions, juce::StringArray ("Already there"));
    EXPECT_EQ (listener.errors, juce::StringArray ("The installation was cancelled: the library keeps its sample folder"));
    EXPECT_EQ (listener.events, (std::vector<std::string> { "installed:none" }));
    EXPECT_EQ (listFiles (machine.home), before);
    EXPECT_EQ (handler().getExpansionFromName ("Lib")->getProperty ("Version"), "1.0.0");
}

// Metadata from a download names the folder: only a plain folder name below
// the expansion folder installs; anything else returns false and writes
// nothing anywhere.
TEST_F (ExpansionInstallTest, MetadataThatNamesNoPlainFolderInstallsNothing)
{
    struct Case
    {
        const char* what;
        juce::String metadata;
    };

    const Case cases[] = {
        { "a parent folder", "{\"VxiName\": \"../Escaped\"}" },
        { "dots alone", "{\"VxiName\": \"..\"}" },
        { "a sub-folder", "{\"VxiName\": \"Lib/Inner\"}" },
        { "a backslash", "{\"VxiName\": \"Lib\\\\Inner\"}" },
        { "an absolute path", "{\"VxiName\": \"" + machine.home.getChildFile ("Elsewhere").getFullPathName() + "\"}" },
        { "a drive path", "{\"VxiName\": \"C:\\\\Libraries\"}" },
        { "an empty name", "{\"VxiName\": \"\"}" },
        { "no name", "{\"Name\": \"Lib\"}" },
        { "a number", "{\"VxiName\": 5}" },
        { "no object", "[\"Lib\"]" },
        { "no JSON", "VxiName: Lib" },
    };

    InstallListener listener (handler());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto archive = writeArchive (c.metadata);
        const auto before = listFiles (machine.home);

        EXPECT_EQ (handler().getExpansionFolderForArchive (archive), juce::File());
        EXPECT_FALSE (handler().installFromArchive (archive, chosen));
        test::pumpUntil ([] { return false; }, 50);

        EXPECT_EQ (listFiles (machine.home), before);
        EXPECT_TRUE (listener.events.empty());
    }

    // The metadata block must start with 0 and end with 1.
    TestArchive wrongMarker;
    wrongMarker.flag (1).text ("{\"VxiName\": \"Lib\"}").flag (1).end();
    const auto archive = wrongMarker.write (source, "Marker");
    EXPECT_FALSE (handler().installFromArchive (archive, chosen));

    // Nor does an install go ahead without a sample folder.
    EXPECT_FALSE (handler().installFromArchive (writeArchive(), juce::File()));
    EXPECT_FALSE (expansions().getChildFile ("Lib").exists());
    EXPECT_TRUE (listener.events.empty());
}

//==============================================================================
// Damaged archives of the library's next version, on a fresh machine and
// over the installed 1.0.0: nothing in the home folder changes, the
// listeners hear the cause and that nothing was installed, and the
// installed library keeps its package, monolith and place in the list.
TEST_F (ExpansionInstallTest, ADamagedArchiveChangesNothingButTheError)
{
    using vlac::test::TestArchive;

    struct Case
    {
        const char* what;
        std::function<TestArchive()> make;
        juce::String error;
        bool withoutSecondPart = false;
    };

    const auto next = [this] { return archives.archive ("{\"VxiName\": \"Lib\"}", true, "1.1.0"); };
    const auto named = [] (const juce::String& name, const auto& flac)
    {
        TestArchive a;
        a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (test::packageBytes ("Lib", "1.1.0"))
            .monolith (name, juce::Time (2020, 0, 1, 12, 0), flac).end();
        return a;
    };

    const std::vector<Case> cases = {
        { "the second part missing", next, "Read error: the part Lib.vpk2 is missing", true },
        { "the first part cut inside the sample data", [&] { auto a = next(); a.parts[0].data.resize (a.parts[0].size() - 1000); return a; }, "Read error" },
        { "the second part cut inside the sample data", [&] { auto a = next(); a.parts[1].data.resize (a.parts[1].size() / 2); return a; }, "Read error" },
        { "the second part without its end", [&] { auto a = next(); a.parts[1].data.resize (a.parts[1].size() - 4); return a; }, "Read error" },
        { "a monolith named ../Lib.ch1", [&] { return named ("../Lib.ch1", archives.flac); }, "Read error" },
        { "a monolith named by an absolute path", [&] { return named (chosen.getChildFile ("Lib.ch1").getFullPathName(), archives.flac); }, "Read error" },
        { "an additional file named by an absolute path", [&] {
              TestArchive a;
              a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (test::packageBytes ("Lib", "1.1.0"))
                  .additionalFile (machine.home.getChildFile (".profile").getFullPathName(), "echo hostile").end();
              return a; }, "Read error" },
        { "a package that cannot be read", [&] {
              TestArchive a;
              a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (juce::String ("\x05 not a package"))
                  .monolith ("Lib.ch1", juce::Time (2020, 0, 1, 12, 0), archives.flac).end();
              return a; }, "The archive's library package can't be read: Error parsing vxi file" },
    };

    const auto runCases = [&] (const char* situation)
    {
        SCOPED_TRACE (situation);

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.what);

            const auto folder = source.getChildFile (situation).getChildFile (juce::String ((int) i));
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto first = c.make().write (folder, "Lib");

            if (c.withoutSecondPart)
            {
                ASSERT_TRUE (first.getSiblingFile ("Lib.vpk2").deleteFile());
            }

            const auto before = listFiles (machine.home);

            InstallListener listener (handler());
            install (first, chosen, listener);

            EXPECT_EQ (listener.events, (std::vector<std::string> { "started", "installed:none" }));
            EXPECT_TRUE (listener.errors.contains (c.error)) << listener.errors.joinIntoString ("\n");
            EXPECT_EQ (listFiles (machine.home), before);
            EXPECT_EQ (listener.progressAtEnd, 0.0);
        }
    };

    // Folders made for the archives are in the listing before the install.
    source.createDirectory();
    runCases ("fresh");
    EXPECT_EQ (handler().getNumExpansions(), 0);
    EXPECT_FALSE (expansions().getChildFile ("Lib").exists());

    {
        InstallListener first (handler());
        install (writeArchive(), chosen, first);
        ASSERT_NE (first.installed, nullptr);
    }

    // Current, it stays current (its package holds no instrument, which the
    // window tells).
    juce::StringArray windows;
    handler().setMessageWindow ([&] (const juce::String& title, const juce::String&, int) { windows.add (title); });

    auto* library = handler().getExpansionFromName ("Lib");
    handler().setCurrentExpansion (library, juce::sendNotificationSync);

    runCases ("update");

    EXPECT_EQ (handler().getExpansionFromName ("Lib"), library);
    EXPECT_EQ (handler().getCurrentExpansion(), library);
    EXPECT_EQ (library->getProperty ("Version"), "1.0.0");
    EXPECT_EQ (handler().getNumPendingExpansions(), 0);
    expectMonolith (chosen.getChildFile ("Lib.ch1"));
}

// A plug-in killed while it installed 1.1.0 over 1.0.0, in the midst of its
// commit: the new package and monolith were still hidden beside the old
// ones, with scratch files, and the old package stood aside. The library is
// not listed at the next start; the next install of the library, damaged or
// whole, clears what the killed one left and puts the old package back, so
// the failed one leaves 1.0.0 in place and the whole one installs 1.1.0,
// and no hidden file stays anywhere.
TEST_F (ExpansionInstallTest, TheNextInstallClearsWhatAKilledInstallLeftAndBringsBackTheOldPackage)
{
    {
        InstallListener first (handler());
        install (writeArchive(), chosen, first);
        ASSERT_NE (first.installed, nullptr);
    }

    const auto root = expansions().getChildFile ("Lib");
    const auto info = root.getChildFile ("info.vxi");
    const auto oldPackage = info.loadFileAsString();
    const auto killed = [] (const juce::File& beside, const char* suffix) { return beside.getSiblingFile ("." + beside.getFileName() + ".0123456789ab" + suffix); };

    processor.reset();
    ASSERT_TRUE (info.moveFileTo (killed (info, ".old")));
    ASSERT_TRUE (killed (info, ".new").replaceWithText ("half a package"));
    ASSERT_TRUE (killed (chosen.getChildFile ("Lib.ch1"), ".new").replaceWithText ("half a monolith"));
    ASSERT_TRUE (killed (chosen.getChildFile ("Lib.ch1"), ".tmp").replaceWithText ("half a FLAC file"));
    ASSERT_TRUE (killed (chosen.getChildFile ("header.dat"), ".tmp").create().wasOk());
    ASSERT_TRUE (killed (root.getChildFile ("Samples/LinkWindows"), ".tmp").create().wasOk());
    ASSERT_TRUE (killed (root.getChildFile ("Samples/LinkWindows"), ".new").replaceWithText (chosen.getFullPathName()));

    processor = test::createProcessorWithoutInterface();
    EXPECT_EQ (handler().getExpansionFromName ("Lib"), nullptr);

    const auto leftovers = [&]
    {
        juce::StringArray found;

        for (const auto& f : machine.home.findChildFiles (juce::File::findFiles, true, "*0123456789ab*", juce::File::FollowSymlinks::no))
            found.add (f.getRelativePathFrom (machine.home));

        return found;
    };

    ASSERT_EQ (leftovers().size(), 7);

    {
        const auto folder = source.getChildFile ("damaged");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto first = archives.archive ("{\"VxiName\": \"Lib\"}", true, "1.1.0").write (folder, "Lib");
        ASSERT_TRUE (first.getSiblingFile ("Lib.vpk2").deleteFile());

        InstallListener damaged (handler());
        install (first, chosen, damaged);
        EXPECT_EQ (damaged.installed, nullptr);
        EXPECT_EQ (damaged.errors, juce::StringArray ("Read error: the part Lib.vpk2 is missing"));
    }

    EXPECT_EQ (info.loadFileAsString(), oldPackage);
    EXPECT_EQ (leftovers(), juce::StringArray());
    expectMonolith (chosen.getChildFile ("Lib.ch1"));

    InstallListener whole (handler());
    install (writeArchive ("{\"VxiName\": \"Lib\"}", true, "1.1.0"), chosen, whole);
    ASSERT_NE (whole.installed, nullptr);
    EXPECT_EQ (whole.installed->getProperty ("Version"), "1.1.0");
    EXPECT_EQ (leftovers(), juce::StringArray());
    EXPECT_EQ (listFiles (machine.home).indexOf ("/."), -1) << listFiles (machine.home);
}

// An archive writes its own library's files only, and never through a link
// that leads out of the sample folder; folders that cannot be written are
// named. Each is refused with the home folder as it was.
TEST_F (ExpansionInstallTest, HostileArchivesAndUnwritableFoldersAreRefused)
{
    using vlac::test::TestArchive;

    // Another library, and a file outside every folder of the install.
    test::writePackagedExpansion (expansions(), "Other", "Other");
    ASSERT_TRUE (handler().scanExpansionFolder());
    auto* other = handler().getExpansionFromName ("Other");
    ASSERT_NE (other, nullptr);

    const auto elsewhere = machine.home.getChildFile ("Elsewhere");
    elsewhere.getChildFile ("Lib.ch1").create();
    elsewhere.getChildFile ("Lib.ch1").replaceWithText ("not a monolith of this library");

    const auto withFile = [] (const juce::String& name)
    {
        TestArchive a;
        a.metadata ("{\"VxiName\": \"Lib\"}").headerFile (test::packageBytes ("Lib")).additionalFile (name, "hostile").end();
        return a;
    };

    struct Case
    {
        const char* what;
        TestArchive archive;
        juce::File sampleFolder;
        juce::String error;
        std::function<void()> prepare;
    };

    const auto productSamples = processor->getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);

    const std::vector<Case> cases = {
        { "another library's link", withFile ("Other/Samples/LinkWindows"), expansions(),
          "Refused \"Other/Samples/LinkWindows\": a link file would redirect a folder", {} },
        { "another library's package", withFile ("Other/expansion_info.xml"), expansions(),
          "Refused \"Other/expansion_info.xml\": it lies in the folder of another library", {} },
        { "a file in another library's folder", withFile ("Other/Samples/Other.ch1"), expansions(),
          "Refused \"Other/Samples/Other.ch1\": it lies in the folder of another library", {} },
        { "the expansion folder's link", withFile ("LinkWindows"), expansions(),
          "Refused \"LinkWindows\": a link file would redirect a folder", {} },
        { "its own library's package", withFile ("Lib/info.vxi"), expansions(),
          "Refused \"Lib/info.vxi\": it would replace a library's package", {} },
        { "the product's sample link", withFile ("LinkWindows"), productSamples,
          "Refused \"LinkWindows\": a link file would redirect a folder", {} },
        { "a sample folder inside another library", archives.archive(), expansions().getChildFile ("Other/Samples"),
          "Refused \"header.dat\": it lies in the folder of another library", {} },
        { "a monolith linked out of the sample folder", archives.archive(), chosen,
          "\"Lib.ch1\" would be written through a link that leads out of " + chosen.getFullPathName(),
          [&] { chosen.createDirectory(); elsewhere.getChildFile ("Lib.ch1").createSymbolicLink (chosen.getChildFile ("Lib.ch1"), true); } },
        { "a sample folder that is a file", archives.archive(), machine.home.getChildFile ("Samples File"),
          "The sample folder " + machine.home.getChildFile ("Samples File").getFullPathName() + " can't be written",
          [&] { machine.home.getChildFile ("Samples File").replaceWithText ("a file"); } },
        { "a library folder that is a file", archives.archive(), chosen,
          "The library folder " + expansions().getChildFile ("Lib").getFullPathName() + " can't be written",
          [&] { expansions().getChildFile ("Lib").replaceWithText ("a file"); } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);

        const auto folder = source.getChildFile ("hostile").getChildFile (juce::String ((int) i));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto first = c.archive.write (folder, "Lib");

        if (c.prepare)
            c.prepare();

        const auto before = listFiles (machine.home);

        InstallListener listener (handler());
        install (first, c.sampleFolder, listener);

        EXPECT_EQ (listener.events.back(), "installed:none");
        EXPECT_EQ (listener.errors, juce::StringArray (c.error)) << listener.errors.joinIntoString ("\n");
        EXPECT_EQ (listFiles (machine.home), before);

        chosen.getChildFile ("Lib.ch1").deleteFile();
        expansions().getChildFile ("Lib").deleteFile();
    }

    EXPECT_EQ (handler().getNumExpansions(), 1);
    EXPECT_EQ (handler().getExpansionFromName ("Other"), other);

    // With the expansion folder as the sample folder, the library's own
    // files install beside the libraries, which stay as they were.
    const auto otherBefore = listFiles (expansions().getChildFile ("Other"));
    InstallListener listener (handler());
    install (writeArchive(), expansions(), listener);
    ASSERT_NE (listener.installed, nullptr);
    expectMonolith (expansions().getChildFile ("Lib.ch1"));
    EXPECT_FALSE (expansions().getChildFile ("Lib/Samples/LinkWindows").exists());
    EXPECT_EQ (listFiles (expansions().getChildFile ("Other")), otherBefore);
}

} // namespace vantor
