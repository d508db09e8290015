/*
 * Checks how PoolReference turns an input string and a file type into a mode, a reference string,
 * a file and a hash code. The fixture sets up two expansions, and the tests change which one is
 * current, or whether expansions are enabled, before building references, because parsing depends
 * on that state. Further tests cover validity and streams, references to items of a pool, the
 * round trip through a drag description, and parsing without services.
 */
#include "core/pools/PoolReference.h"
#include "tests/core/ResourceTestSupport.h"

#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using Mode = PoolReference::Mode;
using FH = FileHandlerBase;

namespace
{

// An empty file is a real expectation here: embedded resources, invalid input and the Windows path
// have none.
struct Expected
{
    Mode mode;
    juce::String reference;
    juce::File file;
};

void expectReference (const PoolReference& r, const Expected& e, const juce::String& name)
{
    EXPECT_EQ (r.getMode(), e.mode) << name;
    EXPECT_EQ (r.getReferenceString(), e.reference) << name;
    EXPECT_EQ (r.getFile(), e.file) << name;
    // The hash code comes from the resulting reference string, not from the input, so inputs that
    // are rewritten to the same string count as the same reference.
    EXPECT_EQ (r.getHashCode(), e.reference.hashCode64()) << name;
}

} // namespace

class PoolReferences : public ::testing::Test
{
protected:
    // Lib is added with 0 and Pack with 1, and the cases below show the difference: images of Lib
    // resolve to files in its folder, those of Pack to embedded resources. Samples resolve to
    // files for both.
    PoolReferences()
    {
        lib = services.addExpansion ("Lib", 0);
        pack = services.addExpansion ("Pack", 1);
    }

    juce::File expansionFolder() { return services.expansionHandler->folder; }
    juce::File sampleFolder() { return FrontendHandler::getSampleLocationForCompiledPlugin(); }

    TestServices services { true };
    TestExpansion* lib = nullptr;
    TestExpansion* pack = nullptr;
};

TEST_F (PoolReferences, ParsingWithoutACurrentExpansion)
{
    const auto libImages = lib->getSubDirectory (FH::Images);
    const auto audioFiles = FrontendHandler::getAppDataDirectory().getChildFile ("AudioFiles");
    const auto inSamples = sampleFolder().getChildFile ("Piano/C3.wav");
    // This folder exists on disk but was never added as an expansion. A path inside it still
    // counts as an expansion path, with an empty name in the string: "{EXP::}y.png".
    const auto unknownExpansion = expansionFolder().getChildFile ("Unlisted/Images/y.png");
    expansionFolder().getChildFile ("Unlisted").createDirectory();

    const struct
    {
        const char* name;
        juce::String input;
        // The same prefix can resolve differently by type: {PROJECT_FOLDER} gives an embedded
        // resource for images, but a file in the sample folder for samples. Likewise a bare name
        // is invalid for audio files and accepted for sample maps.
        FH::SubDirectories type;
        // The string keeps its spelling while the file is normalised:
        // "{SAMPLE_FOLDER}Piano\C3.wav" keeps the backslash, yet its file is Piano/C3.wav in the
        // sample folder. The absolute path to that file becomes "{SAMPLE_FOLDER}Piano/C3.wav", so
        // these two have different strings and hash codes for one file.
        Expected expected;
    } cases[] = {
        { "empty", "", FH::Images, { Mode::Invalid, "", {} } },
        { "project image", "{PROJECT_FOLDER}Logo.png", FH::Images, { Mode::EmbeddedResource, "{PROJECT_FOLDER}Logo.png", {} } },
        { "bare name", "a", FH::AudioFiles, { Mode::Invalid, "", {} } },
        { "bare file name", "a.wav", FH::AudioFiles, { Mode::Invalid, "", {} } },
        { "unknown prefix", "{SOMEWHERE}a.wav", FH::AudioFiles, { Mode::Invalid, "", {} } },
        { "sample map path", "/any/where/map.xml", FH::SampleMaps, { Mode::EmbeddedResource, "/any/where/map.xml", {} } },
        { "sample map name", "Sustain", FH::SampleMaps, { Mode::EmbeddedResource, "Sustain", {} } },
        { "absolute in expansion", libImages.getChildFile ("x.png").getFullPathName(), FH::Images,
          { Mode::ExpansionPath, "{EXP::Lib}x.png", libImages.getChildFile ("x.png") } },
        { "absolute in unlisted expansion", unknownExpansion.getFullPathName(), FH::Images,
          { Mode::ExpansionPath, "{EXP::}y.png", unknownExpansion } },
        { "absolute in sample folder", inSamples.getFullPathName(), FH::AudioFiles,
          { Mode::ProjectPath, "{SAMPLE_FOLDER}Piano/C3.wav", inSamples } },
        { "absolute elsewhere", "/opt/audio/a.wav", FH::AudioFiles, { Mode::AbsolutePath, "/opt/audio/a.wav", juce::File ("/opt/audio/a.wav") } },
        { "windows path", "C:\\Samples\\a.wav", FH::AudioFiles, { Mode::AbsolutePath, "C:\\Samples\\a.wav", {} } },
        { "audio files folder", "{AUDIO_FILES}Loops/a.wav", FH::AudioFiles,
          { Mode::AbsolutePath, "{AUDIO_FILES}Loops/a.wav", audioFiles.getChildFile ("Loops/a.wav") } },
        { "expansion wildcard", "{EXP::Lib}b.png", FH::Images, { Mode::ExpansionPath, "{EXP::Lib}b.png", libImages.getChildFile ("b.png") } },
        { "packaged expansion", "{EXP::Pack}b.png", FH::Images, { Mode::EmbeddedResource, "{EXP::Pack}b.png", {} } },
        { "packaged expansion samples", "{EXP::Pack}s.wav", FH::Samples,
          { Mode::ExpansionPath, "{EXP::Pack}s.wav", pack->getSubDirectory (FH::Samples).getChildFile ("s.wav") } },
        { "sample folder", "{SAMPLE_FOLDER}Piano\\C3.wav", FH::AudioFiles, { Mode::ProjectPath, "{SAMPLE_FOLDER}Piano\\C3.wav", inSamples } },
        { "project sample", "{PROJECT_FOLDER}Piano/C3.wav", FH::Samples, { Mode::ProjectPath, "{PROJECT_FOLDER}Piano/C3.wav", inSamples } },
        // Parts that start with "~" are plain names inside the folder, never
        // a home folder ("~" alone is the test's own home here).
        { "project sample in a folder \"~\"", "{PROJECT_FOLDER}~/C3.wav", FH::Samples,
          { Mode::ProjectPath, "{PROJECT_FOLDER}~/C3.wav", juce::File (sampleFolder().getFullPathName() + "/~/C3.wav") } },
        { "expansion image named for no user", "{EXP::Lib}~corvane-no-such-user/b.png", FH::Images,
          { Mode::ExpansionPath, "{EXP::Lib}~corvane-no-such-user/b.png", juce::File (libImages.getFullPathName() + "/~corvane-no-such-user/b.png") } },
        { "audio file in a folder \"~\"", "{AUDIO_FILES}~/a.wav", FH::AudioFiles,
          { Mode::AbsolutePath, "{AUDIO_FILES}~/a.wav", juce::File (audioFiles.getFullPathName() + "/~/a.wav") } },
    };

    for (const auto& tc : cases)
        expectReference (PoolReference (&services, tc.input, tc.type), tc.expected, tc.name);

    // Pins the number itself, as the table compares with the hash of an empty string.
    EXPECT_EQ (PoolReference (&services, "", FH::Images).getHashCode(), 0);
}

TEST_F (PoolReferences, ACurrentExpansionTakesTheProjectFolder)
{
    const struct
    {
        TestExpansion* current;
        Expected expected;
    } cases[] = {
        { lib, { Mode::ExpansionPath, "{EXP::Lib}a.png", lib->getSubDirectory (FH::Images).getChildFile ("a.png") } },
        { pack, { Mode::EmbeddedResource, "{EXP::Pack}a.png", {} } },
    };

    for (const auto& tc : cases)
    {
        // Has to be set before the reference is built, since the string is rewritten during
        // parsing: with Lib current, "{PROJECT_FOLDER}a.png" becomes "{EXP::Lib}a.png".
        services.expansionHandler->current = tc.current;
        expectReference (PoolReference (&services, "{PROJECT_FOLDER}a.png", FH::Images), tc.expected, tc.current->name);
    }

    // The sample folder becomes the expansion's.
    services.expansionHandler->current = lib;
    const PoolReference sample (&services, "{SAMPLE_FOLDER}a.wav", FH::Samples);
    EXPECT_EQ (sample.getMode(), Mode::ExpansionPath);
    EXPECT_EQ (sample.getFile(), lib->getSubDirectory (FH::Samples).getChildFile ("a.wav"));
}

TEST_F (PoolReferences, DisabledExpansionsResolveNothing)
{
    // Both expansions stay registered, but parsing ignores them: a path inside Lib's folder is a
    // plain absolute path, and the {EXP::Lib} prefix becomes invalid.
    services.expansionHandler->enabled = false;

    const auto file = lib->getSubDirectory (FH::Images).getChildFile ("x.png");
    const PoolReference absolute (&services, file.getFullPathName(), FH::Images);
    EXPECT_EQ (absolute.getMode(), Mode::AbsolutePath);
    EXPECT_EQ (absolute.getReferenceString(), file.getFullPathName());

    EXPECT_EQ (PoolReference (&services, "{EXP::Lib}b.png", FH::Images).getMode(), Mode::Invalid);
}

TEST_F (PoolReferences, ValidityAndStreams)
{
    const auto file = makeTemporaryFolder ("refs").getChildFile ("data.txt");
    file.replaceWithText ("hello");

    const PoolReference existing (&services, file.getFullPathName(), FH::AdditionalSourceCode);
    EXPECT_TRUE (existing.isValid());
    // createInputStream returns a raw pointer that the caller has to delete.
    std::unique_ptr<juce::InputStream> stream (existing.createInputStream());
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), "hello");

    const PoolReference missing (&services, file.getSiblingFile ("none.txt").getFullPathName(), FH::AdditionalSourceCode);
    EXPECT_FALSE (missing.isValid());
    EXPECT_EQ (missing.createInputStream(), nullptr);

    // An existing folder is not enough: a reference to a path is valid when it leads to a file.
    const PoolReference folder (&services, file.getParentDirectory().getFullPathName(), FH::AdditionalSourceCode);
    EXPECT_FALSE (folder.isValid());
    EXPECT_EQ (folder.createInputStream(), nullptr);

    const PoolReference invalid;
    EXPECT_FALSE (invalid.isValid());
    EXPECT_EQ (invalid.createInputStream(), nullptr);
    // numSubDirectories stands for no type, so don't use the type of a default reference as an
    // index.
    EXPECT_EQ (invalid.getFileType(), FH::numSubDirectories);

    // Embedded references without an owning pool have no stream.
    const PoolReference embedded (&services, "{PROJECT_FOLDER}Logo.png", FH::Images);
    // Valid does not mean loadable: an embedded reference counts as valid although nothing here
    // could supply its data.
    EXPECT_TRUE (embedded.isValid());
    EXPECT_EQ (embedded.createInputStream(), nullptr);
}

TEST_F (PoolReferences, ArchiveItemsDragDescriptionsAndEquality)
{
    auto* imagePool = services.frontend->getPoolCollection()->getPoolBase (FH::Images);

    // Built from a pool, a name needs no prefix and gives an embedded resource. The hash code of
    // "a" is its character code, 97.
    const PoolReference item (imagePool, "a", FH::Images);
    EXPECT_EQ (item.getHashCode(), 97);
    EXPECT_EQ (item.getMode(), Mode::EmbeddedResource);
    EXPECT_EQ (item.getPool(), imagePool);
    EXPECT_EQ (item.getFile(), juce::File());

    const auto file = lib->getSubDirectory (FH::Images).getChildFile ("x.png");
    const PoolReference original (&services, file.getFullPathName(), FH::Images);
    const PoolReference restored (original.createDragDescription());

    EXPECT_EQ (restored.getHashCode(), original.getHashCode());
    EXPECT_EQ (restored.getMode(), original.getMode());
    EXPECT_EQ (restored.getReferenceString(), original.getReferenceString());
    EXPECT_EQ (restored.getFileType(), original.getFileType());
    EXPECT_EQ (restored.getFile(), original.getFile());

    // A var that holds no description object gives an invalid reference with hash code 0.
    const PoolReference fromNothing ((juce::var (42)));
    EXPECT_EQ (fromNothing.getMode(), Mode::Invalid);
    EXPECT_EQ (fromNothing.getHashCode(), 0);

    // Equal hash codes are equal references, whatever their files.
    auto description = original.createDragDescription();
    // Changes the file alone; the hash code stored in the description stays, and equality follows
    // it.
    description.getDynamicObject()->setProperty ("File", "/somewhere/else.png");
    const PoolReference otherFile (description);
    EXPECT_NE (otherFile.getFile(), original.getFile());
    EXPECT_TRUE (otherFile == original);
    EXPECT_FALSE (PoolReference (&services, "{PROJECT_FOLDER}b.png", FH::Images) == original);
}

TEST (PoolReferenceWithoutServices, ParsesWhatNeedsNoFolders)
{
    // The typed constant selects the constructor that takes services, as in a call with real ones.
    ResourceServices* const none = nullptr;
    EXPECT_EQ (PoolReference (none, "{PROJECT_FOLDER}Logo.png", FH::Images).getMode(), Mode::EmbeddedResource);
    EXPECT_EQ (PoolReference (none, "/tmp/a.wav", FH::AudioFiles).getMode(), Mode::AbsolutePath);

    // The prefix alone settles the mode, but without services there is no sample folder to resolve
    // against, so the file stays empty.
    const PoolReference audio (none, "{SAMPLE_FOLDER}a.wav", FH::AudioFiles);
    EXPECT_EQ (audio.getMode(), Mode::ProjectPath);
    EXPECT_EQ (audio.getFile(), juce::File());
}
