// The library builder's command line (corvane-library): its usage and its
// refusals, and a library made from a test preset with every kind of
// resource, read back by the product as an installed library: the header
// (name and icon) at once, everything else once it is current.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/vlac/VlacArchiver.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"
#include "tests/tools/ToolRunTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/library/LibraryBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

// CORVANE_LIBRARY_TOOL is the path of the built tool that the build passes in. The tests judge a
// run by its exit code and its output alone, so the wording of the tool's messages is part of what
// they check.
test::ToolRun runBuilder (const juce::StringArray& arguments)
{
    return test::runTool (CORVANE_LIBRARY_TOOL, arguments);
}

// The path is joined from two literals at compile time, so CORVANE_SOURCE_DIR has to be defined as
// a string literal. Nothing checks here that the file exists; a wrong name shows only where the
// file is read.
juce::File dataFile (const char* name)
{
    return juce::File (CORVANE_SOURCE_DIR "/tools/data").getChildFile (name);
}

// Makes the missing parent folders first, so a path such as Images/Backgrounds/Back.png needs no
// preparation. A failed ASSERT leaves only this function: the calling test is marked as failed but
// goes on.
void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// A picture of one colour, so that a test can tell which image it got from the pixel at 0, 0. PNG
// keeps colours without loss, and the comparison with the juce::Colour can therefore be exact.
juce::MemoryBlock pngBytes (juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 4, 4, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A mono 16-bit WAV file of 64 samples, made in memory; its sample data takes 64 * 2 = 128 bytes.
juce::MemoryBlock wavBytes()
{
    juce::MemoryBlock block;
    {
        // The writer takes over the stream and deletes it. Both have to be gone before the block
        // is returned, which is what the inner scope is for: the WAV header gets its final
        // lengths, and the block is trimmed to the bytes written, only when they are destroyed.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> click (1, 64);
        click.clear();
        // One sample that is not zero, so that the file holds more than silence.
        click.setSample (0, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (click, 0, 64);
    }
    return block;
}

// Lists what a pool's data provider has embedded, whether or not it has been loaded. The list is
// sorted, case-sensitively, so that the tests can compare it with a fixed array without depending
// on the order in which the provider keeps its items.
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

    // The temporary file serves only as an unused name, at which a folder is made. Its own
    // destructor does not delete a folder with content, so the guard does that; declared later, it
    // runs first.
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    const juce::ScopeGuard removeScratch { [folder] { folder.deleteRecursively(); } };

    // A readable preset whose module "Sine" has the type "TestSineSynth". The refusal has to name
    // both, so this case depends on those names in test-sine.json.
    const auto unknownModule = folder.getChildFile ("unknown.json");
    unknownModule.replaceWithText (dataFile ("test-sine.json").loadFileAsString());
    // Well-formed XML with a single sound generator at its root: it gets past the parser and has
    // to be refused for its content.
    const auto notAChain = folder.getChildFile ("sine.xml");
    notAChain.replaceWithText ("<Processor Type=\"SineSynth\" ID=\"Sine\"/>");

    // Only the path is made here, not the folder. Its absence after the loop shows that no refused
    // run began to write.
    const auto out = folder.getChildFile ("out").getFullPathName();
    const auto preset = dataFile ("libraries/library-sine.json").getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        // 2 stands for arguments that cannot be taken as a command and brings the usage with it; 1
        // stands for a name, folder or preset that is refused after the arguments were understood.
        int exitCode;
        juce::String message;
    };

    // Some cases lack more than one thing, and the message settles which refusal comes first:
    // "option without value" has no --out either, yet has to complain about --name. The sample
    // folder given without --archive does exist, so that only the missing option can be the
    // reason. The part size "1e6" would pass a floating-point parser, but it is no plain count of
    // bytes.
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
        { "samples without an archive", { "--preset", preset, "--name", "Lib", "--out", out, "--samples", folder.getFullPathName() },
          2, "--samples and --part-size belong to --archive" },
        { "part size no number", { "--preset", preset, "--name", "Lib", "--out", out, "--archive", out, "--part-size", "1e6" },
          2, "--part-size needs a number of bytes" },
        { "missing sample folder", { "--preset", preset, "--name", "Lib", "--out", out, "--archive", out,
                                     "--samples", folder.getChildFile ("none").getFullPathName() }, 1, "does not exist" },
    };

    for (const auto& c : cases)
    {
        // Names the case in each failure of the loop. The checks are EXPECTs, so one failing case
        // does not keep the later ones from running.
        SCOPED_TRACE (c.what);
        const auto run = runBuilder (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        if (c.exitCode == 2)
        {
            EXPECT_TRUE (run.output.contains ("usage: corvane-library")) << run.output;
        }
    }

    // Checked once for the whole table. The same path is also the --archive folder of two cases,
    // so this covers the archive parts as well.
    EXPECT_FALSE (folder.getChildFile ("out").exists());
}

// A library with every kind of resource, installed on a fresh machine.
TEST (LibraryBuilder, ALibraryReadsBackAsTheProductInstallsIt)
{
    juce::TemporaryFile scratch;
    // The folder is not created here: the first writeFile makes it along with Images.
    const auto input = scratch.getFile();
    const juce::ScopeGuard removeInput { [input] { input.deleteRecursively(); } };

    writeFile (input.getChildFile ("Images/Icon.png"), pngBytes (juce::Colours::red));
    writeFile (input.getChildFile ("Images/Backgrounds/Back.png"), pngBytes (juce::Colours::blue));
    writeFile (input.getChildFile ("AudioFiles/click.wav"), wavBytes());
    // Loaded with its own check, because an empty block would be written without complaint and the
    // failure would show only much later, in the MIDI pool.
    juce::MemoryBlock midi;
    ASSERT_TRUE (dataFile ("midi/a4.mid").loadFileAsData (midi));
    writeFile (input.getChildFile ("MidiFiles/a4.mid"), midi);
    const juce::String mapText ("<samplemap ID=\"Piano\" SaveMode=\"0\" RRGroupAmount=\"1\" MicPositions=\";\"/>");
    // The byte count leaves out the terminating zero, so the file holds the XML text and nothing
    // after it.
    writeFile (input.getChildFile ("SampleMaps/Piano.xml"), juce::MemoryBlock (mapText.toRawUTF8(), mapText.getNumBytesAsUTF8()));
    // The nested folders have to exist before the preset is written, since replaceWithText does
    // not make them. Their names come back at the end of the test, in the path of the unpacked
    // preset.
    ASSERT_TRUE (input.getChildFile ("UserPresets/Factory/Leads").createDirectory().wasOk());
    ASSERT_TRUE (input.getChildFile ("UserPresets/Factory/Leads/Bright.preset")
                     .replaceWithText (UserPresetFiles::createPresetText (juce::ValueTree ("Preset").setProperty ("Version", "1.0.1", nullptr)),
                                       false, false, "\n"));

    // Has to stand before both the builder and the product run: the builder writes into this
    // machine's Expansions folder, and the product has to find the library there. Being declared
    // before the processor, it is also destroyed after it.
    test::FreshMachine machine;
    const auto expansions = machine.appData().getChildFile ("Expansions");

    // The name has a space on purpose to be carried through: it becomes the folder's name, the
    // name the handler looks up and the part of each reference between "{EXP::" and "}".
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
    // The search covers files and folders, so an unpacked resource folder beside the package would
    // fail the comparison too.
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no),
               juce::Array<juce::File> { root.getChildFile ("info.vxi") });

    // Created only after the package is in place, because the test never asks the handler to
    // search again.
    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (EmbeddedProject::open()));
    auto& handler = processor->getExpansionHandler();
    // The cast gives null both when no library of this name was found and when it is of another
    // type; the assertion below stops the test in either case, before the pointer is used.
    auto* library = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName ("Wave Library"));
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getExpansionType(), Expansion::Intermediate);

    // Fetches an image of the library by its full reference. Null stands for an image that cannot
    // be had, which is the expected answer for the background as long as the content is not
    // loaded.
    const auto image = [&] (const juce::String& file)
    {
        const PoolReference ref (processor.get(), "{EXP::Wave Library}" + file, FileHandlerBase::Images);
        return handler.loadImageReference (ref, PoolBase::LoadNew).getData();
    };

    // Before its content is loaded: the name and the icon, nothing else.
    EXPECT_FALSE (library->isContentLoaded());
    // Asserted before the pixel is read, since the next line follows the pointer.
    ASSERT_NE (image ("Icon.png"), nullptr);
    EXPECT_EQ (image ("Icon.png")->getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image ("Backgrounds/Back.png"), nullptr);
    EXPECT_FALSE (root.getChildFile ("UserPresets").exists());

    // The synchronous notification lets the very next line expect the content: no message loop
    // runs in this test that could deliver it later.
    handler.setCurrentExpansion (library, juce::sendNotificationSync);
    ASSERT_TRUE (library->isContentLoaded());
    EXPECT_EQ (processor->getRootChain()->getId(), "Test Wave");
    // Looks for the preset's child module in the exported tree. A lookup that finds nothing gives
    // an invalid tree on which the next call still works, so a missing level ends in a failed
    // check and not in a crash.
    EXPECT_TRUE (processor->getRootChain()->exportAsValueTree().getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Wave").isValid());

    // The same reference gave null above, so the earlier miss must not have been remembered.
    ASSERT_NE (image ("Backgrounds/Back.png"), nullptr);
    EXPECT_EQ (image ("Backgrounds/Back.png")->getPixelAt (0, 0), juce::Colours::blue);

    auto* pools = library->getPoolCollection();
    // The subfolder is part of the reference, and in the sorted list "Backgrounds" comes before
    // "Icon".
    EXPECT_EQ (referencesOf (pools->getImagePool()), juce::StringArray ({ "{EXP::Wave Library}Backgrounds/Back.png", "{EXP::Wave Library}Icon.png" }));
    EXPECT_EQ (referencesOf (pools->getAudioSampleBufferPool()), juce::StringArray ("{EXP::Wave Library}click.wav"));
    EXPECT_EQ (referencesOf (pools->getMidiFilePool()), juce::StringArray ("{EXP::Wave Library}a4.mid"));
    EXPECT_EQ (referencesOf (pools->getSampleMapPool()), juce::StringArray ("{EXP::Wave Library}Piano.xml"));

    // The sample map and the MIDI file are loaded with the content.
    ASSERT_EQ (pools->getSampleMapPool().getNumEntries(), 1);
    // Asked for with FindOnly, unlike the images above, because the map has to be in the pool
    // already. The reference is taken from the pool's own entry 0, which the count before it
    // guarantees.
    auto map = pools->getSampleMapPool().loadFromReference (pools->getSampleMapPool().getReferenceAt (0), PoolBase::FindOnly);
    ASSERT_NE (map.getData(), nullptr);
    EXPECT_EQ ((*map.getData())["ID"].toString(), "Piano");
    EXPECT_EQ (pools->getMidiFilePool().getNumEntries(), 1);

    // The counterpart of the check before loading: the preset files are unpacked into the
    // library's folder when the library becomes current.
    EXPECT_TRUE (root.getChildFile ("UserPresets/Factory/Leads/Bright.preset").existsAsFile());
}

//==============================================================================
// The archive form: the library folder's package and its sample files packed
// in parts, read back by the product's extractor.
class LibraryArchive : public ::testing::Test
{
protected:
    // The tests start with an existing but empty sample and output folder and a library folder
    // that holds only the package. Any text will do as the package, since the archive has to carry
    // its bytes unchanged.
    LibraryArchive()
    {
        library.createDirectory();
        samples.createDirectory();
        output.createDirectory();

        package = juce::MemoryBlock (packageText.toRawUTF8(), packageText.getNumBytesAsUTF8());
        library.getChildFile ("info.vxi").replaceWithData (package.getData(), package.getSize());

        // The two sources differ in channel count and in length (30000 and 12000 samples), so
        // monoliths mixed up during extraction would not pass for each other.
        stereo = vlac::test::toFloat ({ vlac::test::structuredValues (30000, 71), vlac::test::structuredValues (30000, 72) });
        mono = vlac::test::toFloat ({ vlac::test::structuredValues (12000, 73) });
    }

    ~LibraryArchive() override { scratch.deleteRecursively(); }

    // Collects the sample files anew on each call, so whatever a test has put into the folder
    // since is included. The paths of the written parts end up in the fixture's parts, which the
    // tests read afterwards.
    juce::Result write (juce::int64 partSize)
    {
        return harness::LibraryBuilder::writeArchive (library, harness::LibraryBuilder::getSampleFiles (samples), output, partSize, parts);
    }

    // Extracts the first part into a new folder; the extractor's errors.
    juce::StringArray extract (const juce::File& target)
    {
        // Keeps the error texts and drops status and detail. It is declared before the archiver,
        // which is given its address, and so outlives it.
        struct Errors : public vlac::VlacArchiver::Listener
        {
            void reportStatus (const juce::String&) override {}
            void reportDetail (const juce::String&) override {}
            void reportError (const juce::String& t) override { texts.add (t); }
            juce::StringArray texts;
        } errors;

        vlac::VlacArchiver archiver;
        archiver.setListener (&errors);
        vlac::VlacArchiver::ExtractionOptions options;
        options.overwriteMode = 2;
        // Only the first part is named; the extractor has to find the following ones beside it.
        options.sourceFile = output.getChildFile ("Lib.vpk1");
        options.targetDirectory = target;

        // A failure that reported nothing gets a text of its own, so that an empty list can be
        // read as success by the callers.
        if (! archiver.extractSampleData (options) && errors.texts.isEmpty())
            errors.texts.add ("the extraction failed");

        return errors.texts;
    }

    // Decodes an extracted monolith and compares it with the samples it was made from, whichever
    // format they were packed from.
    static void expectMonolith (const juce::File& file, const juce::AudioSampleBuffer& source)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        vlac::VantorLosslessAudioFormat format;
        // The released stream belongs to the format from here on; with true as the second argument
        // it is deleted even if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        ASSERT_EQ ((int) reader->numChannels, source.getNumChannels());
        // The tolerance below is one and a half steps of a 16-bit sample, 1.5 / 32767 or about
        // 0.000046, as the sources pass through 16-bit files on their way.
        const auto decoded = vlac::test::readFloat (*reader, 0, source.getNumSamples());

        for (int c = 0; c < source.getNumChannels(); ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
                ASSERT_NEAR (decoded.getSample (c, i), source.getSample (c, i), 1.5f / 32767.0f) << file.getFileName() << " " << c << ":" << i;
    }

    // createTempFile only picks an unused name. The folder itself comes into being when the
    // constructor creates the folders below it. The three folders after it are built from this
    // member, so it has to stay declared before them.
    const juce::File scratch = juce::File::createTempFile ("archive");
    const juce::File library = scratch.getChildFile ("Lib");
    const juce::File samples = scratch.getChildFile ("Samples");
    const juce::File output = scratch.getChildFile ("Out");
    const juce::String packageText { "a package that the builder copies as it is" };
    juce::MemoryBlock package;
    juce::AudioSampleBuffer stereo, mono;
    // In the order of the part numbers: parts[0] is Lib.vpk1.
    juce::Array<juce::File> parts;
};

TEST_F (LibraryArchive, PacksThePackageAndEverySampleFileInPartsThatTheExtractorReads)
{
    // A FLAC file goes in as it is, a VLAC monolith and a WAV file are
    // encoded; the extensions ".flac" and ".wav" are not the monoliths'.
    samples.getChildFile ("Lib.ch1.flac").replaceWithData (vlac::test::makeFlac (stereo, 48000.0).getData(),
                                                          vlac::test::makeFlac (stereo, 48000.0).getSize());
    // Stored without an extension, as the product names its monoliths.
    const auto vlacBytes = vlac::test::encode (mono, 48000.0);
    samples.getChildFile ("Lib.ch2").replaceWithData (vlacBytes.getData(), vlacBytes.getSize());
    {
        // The inner scope destroys the writer, and with it the file's stream, so that the WAV file
        // is complete before the builder reads it.
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (
            samples.getChildFile ("Other.ch1.wav").createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (mono, 0, mono.getNumSamples());
    }
    // Must be passed over: it is no audio, so the builder would refuse the whole folder if it took
    // the file in.
    samples.getChildFile (".hidden").replaceWithText ("not a sample");

    // An older, longer archive of the same name loses its extra parts.
    output.getChildFile ("Lib.vpk9").replaceWithText ("old part");

    // The smallest part size: every part carries a block of samples.
    const auto partSize = harness::LibraryBuilder::getSmallestPartSize ("Lib", package, harness::LibraryBuilder::getSampleFiles (samples));
    ASSERT_TRUE (write (partSize).wasOk());
    // At least three parts, so that there is one in the middle that neither begins nor ends the
    // archive.
    ASSERT_GT (parts.size(), 2);
    EXPECT_FALSE (output.getChildFile ("Lib.vpk9").exists());

    // A part ends at the part size within a monolith; only the name and
    // time of a monolith that starts near its end (and one byte of it) may
    // reach past it.
    for (int i = 0; i < parts.size(); ++i)
    {
        EXPECT_EQ (parts[i], output.getChildFile ("Lib.vpk" + juce::String (i + 1)));
        EXPECT_LE (parts[i].getSize(), partSize + 128) << i;
    }

    // The metadata names the folder; the header is the package.
    vlac::VlacArchiver archiver;
    EXPECT_EQ (archiver.getMetadataJSON (parts[0])["VxiName"].toString(), "Lib");

    const auto target = scratch.getChildFile ("Extracted");
    const auto errors = extract (target);
    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");

    juce::MemoryBlock header;
    ASSERT_TRUE (target.getChildFile ("header.dat").loadFileAsData (header));
    EXPECT_EQ (header, package);

    expectMonolith (target.getChildFile ("Lib.ch1"), stereo);
    expectMonolith (target.getChildFile ("Lib.ch2"), mono);
    expectMonolith (target.getChildFile ("Other.ch1"), mono);
    // The header and the three monoliths. The search includes hidden files, so a temporary left by
    // the extractor would count as a fifth.
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, false, "*").size(), 4);

    // Without a part size everything is one part.
    ASSERT_TRUE (write (0).wasOk());
    EXPECT_EQ (parts, juce::Array<juce::File> { output.getChildFile ("Lib.vpk1") });
    // This archive replaces one of several parts, whose second part would otherwise be left behind
    // and taken for a continuation.
    EXPECT_FALSE (output.getChildFile ("Lib.vpk2").exists());
    EXPECT_TRUE (extract (scratch.getChildFile ("Whole")).isEmpty());
}

TEST_F (LibraryArchive, RefusesWhatWouldNotInstallAndLeavesNoParts)
{
    struct Case
    {
        const char* what;
        // Spoils one thing in a fixture that the loop has just reset.
        std::function<void()> prepare;
        juce::String message;
        // Shared by the cases that are not about the part size, so that only the last one, which
        // brings its own, is refused for it.
        juce::int64 partSize = 20000;
    };

    // A short silent WAV file; only its name and channel count matter to the cases. The writer
    // goes at the end of the lambda, which closes the file.
    const auto wav = [] (const juce::File& f, int channels)
    {
        juce::AudioSampleBuffer b (channels, 100);
        b.clear();
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (f.createOutputStream().release(), 44100.0,
                                                                                            (unsigned int) channels, 16, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, 100);
    };

    // A monolith takes the file's name without ".wav", so A.ch1 and A.ch1.wav both give A.ch1 and
    // collide. The last case allows a part exactly one block of samples, which leaves no room for
    // anything else that a part has to carry.
    const Case cases[] = {
        { "no package", [this] { library.getChildFile ("info.vxi").deleteFile(); }, "holds no package info.vxi" },
        { "two files for one monolith", [&] { wav (samples.getChildFile ("A.ch1"), 1); wav (samples.getChildFile ("A.ch1.wav"), 1); },
          "Two sample files give the monolith A.ch1" },
        { "no audio", [this] { samples.getChildFile ("Notes.txt").replaceWithText ("text"); }, "is no audio file the product reads" },
        { "three channels", [&] { wav (samples.getChildFile ("Wide.ch1.wav"), 3); }, "has 3 channels" },
        { "the extractor's temporary name", [&] { wav (samples.getChildFile ("TmpFlac.flac.wav"), 1); }, "gives no usable monolith name" },
        { "parts too small for a block of samples", [&] { wav (samples.getChildFile ("A.ch1.wav"), 1); }, "is below the smallest part size",
          harness::LibraryBuilder::sampleBlockSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Undoes the case before: its sample files go, and the package, which the first case
        // deletes, is written again. Without this a later case could be refused for an earlier
        // one's reason.
        samples.deleteRecursively();
        samples.createDirectory();
        library.getChildFile ("info.vxi").replaceWithData (package.getData(), package.getSize());
        c.prepare();

        const auto r = write (c.partSize);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        // A refusal has to leave neither a list of parts nor a file in the output folder, also
        // where it comes only after some input was accepted.
        EXPECT_TRUE (parts.isEmpty());
        EXPECT_TRUE (output.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }
}

} // namespace
} // namespace vantor
