// Installing a library from a multi-part sample archive into a fresh
// machine's expansion folder: the library's folder, the link to the chosen
// sample folder, the extracted monoliths and the package, what the
// listeners hear and in which order, and archives whose metadata is missing
// or names a folder outside the expansion folder.

#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/SampleManager.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/ProcessorTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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

// Every file and folder below the folder, as paths.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.add (f.getFullPathName());

    paths.sort (false);
    return paths;
}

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
    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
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

// An archive without "header.dat" extracts its samples but cannot make a
// library: the listeners hear why, and a library installed before keeps its
// package.
TEST_F (ExpansionInstallTest, AnArchiveWithoutItsPackageSaysSoAndKeepsTheInstalledOne)
{
    {
        InstallListener fresh (handler());
        install (writeArchive ("{\"VxiName\": \"Lib\"}", false), chosen, fresh);
        EXPECT_TRUE (fresh.messages.contains ("Can't override expansion metadata file"));
        EXPECT_EQ (fresh.events, (std::vector<std::string> { "started", "installed:none" }));
        expectMonolith (chosen.getChildFile ("Lib.ch1"));
        EXPECT_FALSE (expansions().getChildFile ("Lib/info.vxi").exists());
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

    juce::MemoryBlock after;
    ASSERT_TRUE (package.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_NE (again.installed, nullptr);
    EXPECT_NE (handler().getExpansionFromName ("Lib"), nullptr);
    EXPECT_EQ (handler().getExpansionFromName ("Stale"), nullptr);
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
        const auto before = listing (machine.home);

        EXPECT_EQ (handler().getExpansionFolderForArchive (archive), juce::File());
        EXPECT_FALSE (handler().installFromArchive (archive, chosen));
        test::pumpUntil ([] { return false; }, 50);

        EXPECT_EQ (listing (machine.home), before);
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

} // namespace vantor
