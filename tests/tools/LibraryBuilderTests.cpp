// The library builder's command line (corvane-library): its usage and its
// refusals, and a library made from a test preset with every kind of
// resource, read back by the product as an installed library: the header
// (name and icon) at once, everything else once it is current.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runBuilder (const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (CORVANE_LIBRARY_TOOL);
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

juce::File dataFile (const char* name)
{
    return juce::File (CORVANE_SOURCE_DIR "/tools/data").getChildFile (name);
}

void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

juce::MemoryBlock pngBytes (juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 4, 4, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavBytes()
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> click (1, 64);
        click.clear();
        click.setSample (0, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (click, 0, 64);
    }
    return block;
}

juce::StringArray referencesOf (PoolBase& pool)
{
    juce::StringArray refs;
    for (const auto& ref : pool.getDataProvider()->getListOfEmbeddedReferences())
        refs.add (ref.getReferenceString());
    refs.sort (false);
    return refs;
}

//==============================================================================
TEST (LibraryBuilder, TellsItsUsageAndRefusesWhatItCannotBuild)
{
    const auto help = runBuilder ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: corvane-library --preset FILE --name NAME --out FOLDER")) << help.output;

    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    const juce::ScopeGuard removeScratch { [folder] { folder.deleteRecursively(); } };

    const auto unknownModule = folder.getChildFile ("unknown.json");
    unknownModule.replaceWithText (dataFile ("test-sine.json").loadFileAsString());
    const auto notAChain = folder.getChildFile ("sine.xml");
    notAChain.replaceWithText ("<Processor Type=\"SineSynth\" ID=\"Sine\"/>");

    const auto out = folder.getChildFile ("out").getFullPathName();
    const auto preset = dataFile ("library-sine.json").getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        juce::String message;
    };

    const Case cases[] = {
        { "no arguments", {}, 2, "--preset, --name and --out are needed" },
        { "unknown option", { "--preset", preset, "--name", "Lib", "--out", out, "--colour", "red" }, 2, "unknown option --colour" },
        { "option without value", { "--preset", preset, "--name" }, 2, "--name needs a value" },
        { "name with a path", { "--preset", preset, "--name", "../Lib", "--out", out }, 1, "is no plain folder name" },
        { "missing folder", { "--preset", preset, "--name", "Lib", "--out", out, "--images", folder.getChildFile ("none").getFullPathName() },
          1, "does not exist" },
        { "missing preset", { "--preset", folder.getChildFile ("none.json").getFullPathName(), "--name", "Lib", "--out", out }, 1, "does not exist" },
        { "module the product lacks", { "--preset", unknownModule.getFullPathName(), "--name", "Lib", "--out", out },
          1, "names the module \"Sine\" of the type \"TestSineSynth\", which the product cannot create" },
        { "no synth chain", { "--preset", notAChain.getFullPathName(), "--name", "Lib", "--out", out }, 1, "is no module tree" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runBuilder (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        if (c.exitCode == 2)
        {
            EXPECT_TRUE (run.output.contains ("usage: corvane-library")) << run.output;
        }
    }

    EXPECT_FALSE (folder.getChildFile ("out").exists());
}

// A library with every kind of resource, installed on a fresh machine.
TEST (LibraryBuilder, ALibraryReadsBackAsTheProductInstallsIt)
{
    juce::TemporaryFile scratch;
    const auto input = scratch.getFile();
    const juce::ScopeGuard removeInput { [input] { input.deleteRecursively(); } };

    writeFile (input.getChildFile ("Images/Icon.png"), pngBytes (juce::Colours::red));
    writeFile (input.getChildFile ("Images/Backgrounds/Back.png"), pngBytes (juce::Colours::blue));
    writeFile (input.getChildFile ("AudioFiles/click.wav"), wavBytes());
    juce::MemoryBlock midi;
    ASSERT_TRUE (dataFile ("a4.mid").loadFileAsData (midi));
    writeFile (input.getChildFile ("MidiFiles/a4.mid"), midi);
    const juce::String mapText ("<samplemap ID=\"Piano\" SaveMode=\"0\" RRGroupAmount=\"1\" MicPositions=\";\"/>");
    writeFile (input.getChildFile ("SampleMaps/Piano.xml"), juce::MemoryBlock (mapText.toRawUTF8(), mapText.getNumBytesAsUTF8()));
    ASSERT_TRUE (input.getChildFile ("UserPresets/Factory/Leads").createDirectory().wasOk());
    ASSERT_TRUE (input.getChildFile ("UserPresets/Factory/Leads/Bright.preset")
                     .replaceWithText (UserPresetFiles::createPresetText (juce::ValueTree ("Preset").setProperty ("Version", "1.0.1", nullptr)),
                                       false, false, "\n"));

    test::FreshMachine machine;
    const auto expansions = machine.appData().getChildFile ("Expansions");

    const auto run = runBuilder ({ "--preset", dataFile ("test-wave-ahdsr.json").getFullPathName(), "--name", "Wave Library",
                                   "--out", expansions.getFullPathName(),
                                   "--images", input.getChildFile ("Images").getFullPathName(),
                                   "--audio-files", input.getChildFile ("AudioFiles").getFullPathName(),
                                   "--midi-files", input.getChildFile ("MidiFiles").getFullPathName(),
                                   "--sample-maps", input.getChildFile ("SampleMaps").getFullPathName(),
                                   "--user-presets", input.getChildFile ("UserPresets").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Embedding user presets")) << run.output;

    // The library's folder holds the package alone.
    const auto root = expansions.getChildFile ("Wave Library");
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no),
               juce::Array<juce::File> { root.getChildFile ("info.vxi") });

    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (EmbeddedProject::open()));
    auto& handler = processor->getExpansionHandler();
    auto* library = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName ("Wave Library"));
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getExpansionType(), Expansion::Intermediate);

    const auto image = [&] (const juce::String& file)
    {
        const PoolReference ref (processor.get(), "{EXP::Wave Library}" + file, FileHandlerBase::Images);
        return handler.loadImageReference (ref, PoolBase::LoadNew).getData();
    };

    // Before its content is loaded: the name and the icon, nothing else.
    EXPECT_FALSE (library->isContentLoaded());
    ASSERT_NE (image ("Icon.png"), nullptr);
    EXPECT_EQ (image ("Icon.png")->getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image ("Backgrounds/Back.png"), nullptr);
    EXPECT_FALSE (root.getChildFile ("UserPresets").exists());

    handler.setCurrentExpansion (library, juce::sendNotificationSync);
    ASSERT_TRUE (library->isContentLoaded());
    EXPECT_EQ (processor->getRootChain()->getId(), "Test Wave");
    EXPECT_TRUE (processor->getRootChain()->exportAsValueTree().getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Wave").isValid());

    ASSERT_NE (image ("Backgrounds/Back.png"), nullptr);
    EXPECT_EQ (image ("Backgrounds/Back.png")->getPixelAt (0, 0), juce::Colours::blue);

    auto* pools = library->getPoolCollection();
    EXPECT_EQ (referencesOf (pools->getImagePool()), juce::StringArray ({ "{EXP::Wave Library}Backgrounds/Back.png", "{EXP::Wave Library}Icon.png" }));
    EXPECT_EQ (referencesOf (pools->getAudioSampleBufferPool()), juce::StringArray ("{EXP::Wave Library}click.wav"));
    EXPECT_EQ (referencesOf (pools->getMidiFilePool()), juce::StringArray ("{EXP::Wave Library}a4.mid"));
    EXPECT_EQ (referencesOf (pools->getSampleMapPool()), juce::StringArray ("{EXP::Wave Library}Piano.xml"));

    // The sample map and the MIDI file are loaded with the content.
    ASSERT_EQ (pools->getSampleMapPool().getNumEntries(), 1);
    auto map = pools->getSampleMapPool().loadFromReference (pools->getSampleMapPool().getReferenceAt (0), PoolBase::FindOnly);
    ASSERT_NE (map.getData(), nullptr);
    EXPECT_EQ ((*map.getData())["ID"].toString(), "Piano");
    EXPECT_EQ (pools->getMidiFilePool().getNumEntries(), 1);

    EXPECT_TRUE (root.getChildFile ("UserPresets/Factory/Leads/Bright.preset").existsAsFile());
}

} // namespace
} // namespace vantor
