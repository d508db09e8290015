/*
 * Opens the embedded project and checks what comes out of it: the trees, the pool streams and the
 * user preset folder on disk. EmbeddedProject::open returns a result with the preset, the external
 * files and four pool streams, and restorePools then moves the streams into the pools of a
 * FrontendHandler. Opening also creates the user preset folder if it is missing, so the fixture
 * deletes that folder around each test. The seeding tests call seedUserPresetFolder directly with
 * bytes of their own, as the embedded seed holds no presets to write.
 */
#include "core/files/FrontendHandler.h"
#include "core/files/ResourceServices.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/SharedPool.h"
#include "core/compression/ZCompressor.h"
#include "project/DictionaryProviders.h"
#include "project/EmbeddedData.h"
#include "project/EmbeddedProject.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

using FH = FileHandlerBase;

juce::File userPresetFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile ("User Presets");
}

// Each test starts as a first start would: without the user-preset folder.
class EmbeddedProjectTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so a folder that could not
    // be deleted is not mistaken for one the code created.
    void SetUp() override
    {
        userPresetFolder().deleteRecursively();
        ASSERT_FALSE (userPresetFolder().exists());
    }

    void TearDown() override { userPresetFolder().deleteRecursively(); }
};

// Collects log messages so that a test can require silence: the pool test takes any line as a sign
// of a damaged archive.
struct RecordingServices : public ResourceServices
{
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::StringArray lines;
};

// Keeps order and duplicates, so comparing the list checks which children there are, how many and
// in which order. An invalid tree gives an empty list.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& c : tree)
        types.add (c.getType().toString());
    return types;
}

} // namespace

TEST_F (EmbeddedProjectTest, OpeningExpandsThePresetAndTheExternalFiles)
{
    auto project = EmbeddedProject::open();
    ASSERT_TRUE (project.result.wasOk()) << project.result.getErrorMessage();

    // The external files have their six children, in this order: the
    // product scripts with their texts, the two interface fonts with their
    // bytes, and nothing else.
    EXPECT_EQ (childTypes (project.externalFiles),
               juce::StringArray ({ "ExternalScripts", "CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" }));

    // The names are collected and compared after the loop: if ExternalScripts were missing,
    // getChildWithName would give an invalid tree, the loop would run zero times and the
    // comparison would be what fails.
    juce::StringArray scripts;
    for (const auto& script : project.externalFiles.getChildWithName ("ExternalScripts"))
    {
        scripts.add (script["FileName"].toString());
        EXPECT_TRUE (script["Content"].toString().contains ("namespace ")) << script["FileName"].toString();
        EXPECT_FALSE (script["Content"].toString().contains ("@DOWNLOAD_HOST_PREFIX@"));
    }
    EXPECT_EQ (scripts, juce::StringArray ({ "utilities.js", "destinations.js", "Paths.js", "LAF.js", "Dialogs.js", "LibraryModule/LibraryPanels.js",
                                             "LibraryModule/MetaDataManagement.js", "LibraryModule/LibraryManagement.js", "SettingsManagement.js", "LibraryDownload.js",
                                             "download.js", "LinkFileManagement.js", "Migration.js", "Updates.js", "install.js",
                                             "ZoomHandler.js" }));

    juce::StringArray fonts;
    for (const auto& font : project.externalFiles.getChildWithName ("CustomFonts"))
    {
        fonts.add (font["FontId"].toString());
        EXPECT_EQ (font.getPropertyName (0).toString() + "," + font.getPropertyName (1).toString() + ","
                       + font.getPropertyName (2).toString() + "," + font.getPropertyName (3).toString(), "Name,Data,Size,FontId");
        // getBinaryData is null for a value that is not binary, such as a string, so this has to
        // stop the test before the size is read through it.
        ASSERT_NE (font["Data"].getBinaryData(), nullptr);
        EXPECT_EQ ((int) font["Data"].getBinaryData()->getSize(), (int) font["Size"]);
        EXPECT_TRUE (font["Name"].toString().startsWith ("{PROJECT_FOLDER}"));
    }
    EXPECT_EQ (fonts, juce::StringArray ({ "Barlow", "Inter" }));

    // A missing child would count 0 here as well; the childTypes comparison above is what proves
    // that these four exist.
    for (const auto* empty : { "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" })
        EXPECT_EQ (project.externalFiles.getChildWithName (empty).getNumChildren(), 0) << empty;

    // The preset is a root chain in the module format: "Type", "ID" and
    // "Bypassed" first, editor states and child modules as its first two
    // children, values with their kinds.
    const auto& preset = project.preset;
    ASSERT_TRUE (preset.hasType ("Processor"));
    EXPECT_EQ (preset.getPropertyName (0).toString(), "Type");
    EXPECT_EQ (preset.getPropertyName (1).toString(), "ID");
    EXPECT_EQ (preset.getPropertyName (2).toString(), "Bypassed");
    EXPECT_EQ (preset["Type"].toString(), "SynthChain");
    // A var converts between kinds on reading, so a text "1" would pass as true; asking for the
    // kind catches a value stored as the wrong one.
    EXPECT_TRUE (preset["Bypassed"].isBool());
    EXPECT_TRUE (preset["Gain"].isDouble());
    EXPECT_TRUE (preset["IconColour"].isString());

    EXPECT_EQ (childTypes (preset),
               juce::StringArray ({ "EditorStates", "ChildProcessors", "RoutingMatrix", "macro_controls", "MidiAutomation", "MPEData" }));

    // Its chains hold no modules but the interface script (ProductPresetTests
    // check the tree in full).
    const auto chains = preset.getChildWithName ("ChildProcessors");
    ASSERT_EQ (chains.getNumChildren(), 4);
    for (const auto& chain : chains)
    {
        EXPECT_TRUE (chain.hasType ("Processor"));
        EXPECT_EQ (chain.getChildWithName ("ChildProcessors").getNumChildren(), chain["ID"].toString() == "Midi Processor" ? 1 : 0)
            << chain["ID"].toString();
    }

    EXPECT_EQ (preset.getChildWithName ("macro_controls").getNumChildren(), 8);
    EXPECT_TRUE (preset.getChildWithName ("RoutingMatrix")["NumSourceChannels"].isInt());
}

TEST_F (EmbeddedProjectTest, EveryOpeningSharesTheExternalFilesAndGetsAPresetOfItsOwn)
{
    auto first = EmbeddedProject::open();
    auto second = EmbeddedProject::open();
    ASSERT_TRUE (first.result.wasOk() && second.result.wasOk());

    // The external files are read only: one tree for the process.
    EXPECT_EQ (first.externalFiles, second.externalFiles);

    // The preset is each instance's own: a change to one reaches neither
    // the other nor a later instance.
    ASSERT_NE (first.preset, second.preset);
    // For trees, == asks whether both refer to the same shared object, while isEquivalentTo
    // compares type, properties and children. The two presets must differ in the first sense and
    // match in the second.
    ASSERT_TRUE (first.preset.isEquivalentTo (second.preset));
    // A deep copy; a plain assignment would refer to the second preset itself and follow any
    // change to it.
    const auto untouched = second.preset.createCopy();

    first.preset.setProperty ("ID", "Changed", nullptr);
    // The nested change matters: had only the root been copied, the second preset would lose the
    // chains in its ChildProcessors node too.
    first.preset.getChildWithName ("ChildProcessors").removeAllChildren (nullptr);

    EXPECT_TRUE (second.preset.isEquivalentTo (untouched));
    EXPECT_TRUE (EmbeddedProject::open().preset.isEquivalentTo (untouched));
}

TEST_F (EmbeddedProjectTest, ThePoolStreamsRestoreTheProjectPools)
{
    auto project = EmbeddedProject::open();
    ASSERT_NE (project.imagePool, nullptr);
    ASSERT_NE (project.audioFilePool, nullptr);
    ASSERT_NE (project.sampleMapPool, nullptr);
    ASSERT_NE (project.midiFilePool, nullptr);

    // Declared before the handler, which gets its address, so that it is destroyed after it.
    RecordingServices services;
    FrontendHandler handler (&services);
    auto& pools = *handler.getPoolCollection();

    project.restorePools (pools);

    // The pools own their streams now, and none found its archive damaged.
    EXPECT_EQ (project.imagePool, nullptr);
    EXPECT_EQ (project.midiFilePool, nullptr);
    EXPECT_TRUE (services.lines.isEmpty()) << services.lines.joinIntoString ("\n");

    // The three empty pools; the image pool's entries are the interface
    // images, in their order, under project references, each with the size
    // it is stored at and the half of it that the interface shows.
    for (int type : { (int) FH::AudioFiles, (int) FH::SampleMaps, (int) FH::MidiFiles })
    {
        auto* provider = pools.getPoolBase (type)->getDataProvider();
        // 28 bytes is an archive with an 8-byte index length, a 20-byte index and no item data.
        EXPECT_EQ (provider->getSizeOfEmbeddedData(), 28) << type;
        EXPECT_TRUE (provider->getListOfEmbeddedReferences().isEmpty()) << type;
    }

    auto* images = pools.getImagePool().getDataProvider();
    const auto imageArchiveSize = images->getSizeOfEmbeddedData();
    juce::StringArray references;
    for (const auto& ref : images->getListOfEmbeddedReferences())
        references.add (ref.getReferenceString());
    EXPECT_EQ (references, juce::StringArray ({ "{PROJECT_FOLDER}SettingsBackground_1145_594.png", "{PROJECT_FOLDER}Add_Library_Button_90_30.png",
                                                "{PROJECT_FOLDER}Logo.png", "{PROJECT_FOLDER}Configure_Settings_Button_233_39.png",
                                                "{PROJECT_FOLDER}Velmora Sounds Logo.png" }));

    juce::int64 end = 0;
    for (const auto& item : images->getIndex())
    {
        EXPECT_EQ ((juce::int64) item["ChunkStart"], end) << item["ID"].toString();
        end = (juce::int64) item["ChunkEnd"];
    }
    EXPECT_EQ (images->getIndex().getChild (0)["Size"].toString(), "2306 px x 1204 px");
    // The property name includes the colon and the trailing space, and a lookup without them finds
    // nothing. The values are half of the stored size: 2306 / 2 = 1153 and 1204 / 2 = 602.
    EXPECT_EQ (images->getIndex().getChild (0)["Non-retina size: "].toString(), "1153 px x 602 px");

    // The checks so far read the index; this one makes the pool take an image's data from the
    // stream and decode it.
    const auto logo = pools.getImagePool().loadFromReference (PoolReference (&services, "{PROJECT_FOLDER}Logo.png", FH::Images), PoolBase::FindOrLoad);
    ASSERT_NE (logo.getData(), nullptr);
    EXPECT_EQ (logo.getData()->getBounds(), juce::Rectangle<int> (0, 0, 730, 150));

    // A second restore has nothing left to hand over.
    project.restorePools (pools);
    EXPECT_EQ (pools.getImagePool().getDataProvider()->getSizeOfEmbeddedData(), imageArchiveSize);
}

TEST_F (EmbeddedProjectTest, AFirstStartCreatesAnEmptyUserPresetFolder)
{
    EmbeddedProject::open();

    ASSERT_TRUE (userPresetFolder().isDirectory());
    EXPECT_EQ (userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (EmbeddedProjectTest, ALaterStartLeavesTheUserPresetFolderUntouched)
{
    EmbeddedProject::open();

    const auto mine = userPresetFolder().getChildFile ("Mine.preset");
    ASSERT_TRUE (mine.replaceWithText ("<Preset/>"));
    const auto modified = mine.getLastModificationTime();

    EmbeddedProject::open();

    EXPECT_EQ (mine.loadFileAsString(), "<Preset/>");
    // Rewriting the file with the same text would pass the check above, so the time is compared
    // too.
    EXPECT_EQ (mine.getLastModificationTime(), modified);
    EXPECT_EQ (userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (EmbeddedProjectTest, SeedingWithBrokenBytesStillCreatesOnlyTheFolder)
{
    const char broken[] = "not a zstd frame";
    // sizeof counts the terminating zero, so the 16 characters are passed as 17 bytes.
    seedUserPresetFolder (broken, sizeof (broken));

    ASSERT_TRUE (userPresetFolder().isDirectory());
    EXPECT_EQ (userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

// A seed that carries presets writes them, folders and all, into the new
// folder; names that would lead out of it are dropped.
TEST_F (EmbeddedProjectTest, ASeedWithPresetsWritesThemIntoTheNewFolder)
{
    // Builds a preset entry: the name has no extension, as writing adds .preset, and the marker is
    // a property that comes back as an XML attribute and tells the files apart.
    const auto fileNode = [] (const juce::String& name, const juce::String& marker)
    {
        juce::ValueTree node ("PresetFile");
        node.setProperty ("FileName", name, nullptr).setProperty ("isDirectory", false, nullptr);
        node.appendChild (juce::ValueTree ("Preset").setProperty ("Marker", marker, nullptr), nullptr);
        return node;
    };

    juce::ValueTree bank ("Bank");
    bank.setProperty ("FileName", "Factory", nullptr).setProperty ("isDirectory", true, nullptr);
    bank.appendChild (fileNode ("Warm", "bank"), nullptr);

    juce::ValueTree seed ("UserPresets");
    seed.appendChild (bank, nullptr);
    seed.appendChild (fileNode ("Init", "top"), nullptr);
    // Joined to the folder as it stands, this name would give Outside.preset next to User Presets,
    // which is the path checked below.
    seed.appendChild (fileNode ("../Outside", "escape"), nullptr);

    juce::MemoryBlock bytes;
    // The embedded user preset seed uses this dictionary as well, so these bytes are read back in
    // the same way.
    ASSERT_TRUE (zstd::ZCompressor<UserPresetDictionaryProvider>().compress (seed, bytes).wasOk());
    seedUserPresetFolder (bytes.getData(), bytes.getSize());

    const auto readMarker = [] (const juce::File& f)
    {
        // parseXML gives null for a missing or unreadable file, and the text returned for it
        // differs from the empty string of a missing attribute, so a failure tells the two apart.
        const auto xml = juce::parseXML (f);
        return xml != nullptr ? xml->getStringAttribute ("Marker") : juce::String ("(no file)");
    };

    EXPECT_EQ (readMarker (userPresetFolder().getChildFile ("Init.preset")), "top");
    EXPECT_EQ (readMarker (userPresetFolder().getChildFile ("Factory/Warm.preset")), "bank");
    EXPECT_FALSE (userPresetFolder().getSiblingFile ("Outside.preset").exists());

    // A later start with the same seed leaves an edited preset alone.
    ASSERT_TRUE (userPresetFolder().getChildFile ("Init.preset").replaceWithText ("<Preset Marker=\"edited\"/>"));
    seedUserPresetFolder (bytes.getData(), bytes.getSize());
    EXPECT_EQ (readMarker (userPresetFolder().getChildFile ("Init.preset")), "edited");
}

} // namespace vantor
