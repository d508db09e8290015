/*
 * Turns a preset and its resource folders into a library package, and packs that package with
 * sample files into an archive of one or more parts. buildPackage() stages a throwaway library
 * folder inside a working instance of the product, lets the product export it and reads the
 * resulting info.vxi back into memory. writeArchive() checks the names and the part size, converts
 * one sample at a time to FLAC and streams it through an ArchiveWriter. The parts go to temporary
 * files held by a PendingFiles, so the output takes effect only when its owner commits. Failures
 * come back as juce::Result with a text for the user.
 */
#include "tools/library/LibraryBuilder.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/LockHelpers.h"
#include "project/EmbeddedProject.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/vlac/VlacArchiver.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "tools/embedded_project/JsonTree.h"
#include "tools/library/ModuleTreeCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>

namespace vantor::harness
{

namespace
{

// The resource folders of the input and the library's folders they become.
struct ResourceFolder
{
    // A pointer to member, so that one table serves both checkInput() and StagedLibrary::create():
    // each reads the folder of its own Input with input.*(r.source). A blank juce::File there
    // means that the folder was not given.
    juce::File LibraryBuilder::Input::*source;
    FileHandlerBase::SubDirectories type;
    const char* option;
};

// An entry added here is checked, copied and named in error messages without further code. Sample
// maps need one more step after the copy, loadSampleMaps(), before the export.
constexpr ResourceFolder resourceFolders[] = {
    { &LibraryBuilder::Input::sampleMaps, FileHandlerBase::SampleMaps, "sample maps" },
    { &LibraryBuilder::Input::audioFiles, FileHandlerBase::AudioFiles, "audio files" },
    { &LibraryBuilder::Input::images, FileHandlerBase::Images, "images" },
    { &LibraryBuilder::Input::midiFiles, FileHandlerBase::MidiFiles, "MIDI files" },
    { &LibraryBuilder::Input::userPresets, FileHandlerBase::UserPresets, "user presets" },
};

// Sample maps are pool items, never files of the library: this provider
// hands the sample-map pool the maps of the library's folder by their
// references ("{EXP::<Name>}" + path), encoded as the pool stores them, so
// that the export writes them into the package.
class SampleMapFolderProvider : public PoolBase::DataProvider
{
public:
    SampleMapFolderProvider (PoolBase* pool, const juce::File& mapFolder, const juce::String& libraryWildcard)
        : DataProvider (pool), folder (mapFolder), wildcard (libraryWildcard)
    {
    }

    // Gives nullptr for a reference of another library, for a path without a file and for a file
    // that is no XML value tree. With the wildcard "{EXP::Demo}", the reference
    // "{EXP::Demo}Keys/Soft.xml" is cut to "Keys/Soft.xml" and looked up below the folder.
    juce::MemoryInputStream* createInputStream (const juce::String& referenceString) override
    {
        if (! referenceString.startsWith (wildcard))
            return nullptr;

        const auto file = ChildFiles::getChildFileInside (folder, referenceString.substring (wildcard.length()), false);
        const auto map = file.existsAsFile() ? ValueTreeReader::readXmlFile (file) : juce::ValueTree();

        if (! map.isValid())
            return nullptr;

        juce::MemoryOutputStream item;
        getCompressor()->write (item, map, file);
        // The stream must keep its own copy of the data (true), as the local output stream is gone
        // when this returns.
        return new juce::MemoryInputStream (item.getMemoryBlock(), true);
    }

private:
    const juce::File folder;
    const juce::String wildcard;
};

// Prints the export's steps.
struct ReportForwarder : public ExpansionHandler::Listener
{
    explicit ReportForwarder (std::function<void (const juce::String&)> f) : report (std::move (f)) {}

    // The critical flag is ignored: a failed export is told by the result of writeInfoFile(), not
    // by its messages.
    void logMessage (const juce::String& message, bool) override
    {
        // Input::report may be empty, and calling an empty std::function throws.
        if (report)
            report (message);
    }

    std::function<void (const juce::String&)> report;
};

// The product's instance with the preset's module tree.
juce::Result buildInstance (const juce::ValueTree& preset, const juce::String& source, std::unique_ptr<FrontendProcessor>& result)
{
    // Both trees are cleared before create(), which takes the project over. The preset's modules
    // are then built into the bare instance.
    auto project = EmbeddedProject::open();

    if (project.result.failed())
        return juce::Result::fail ("The product could not be started: " + project.result.getErrorMessage());

    // The library carries the preset's own scripts and fonts, never the
    // product's interface or its files.
    project.preset = juce::ValueTree();
    project.externalFiles = juce::ValueTree();
    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (std::move (project)));

    // The root chain exists as soon as the instance does, so it is given the preset's ID here
    // instead of being created with it.
    auto* root = processor->getRootChain();
    root->setId (preset.getProperty ("ID").toString());

    // Whatever the build throws ends here as a failed result. The callers pass results on and
    // catch nothing themselves.
    try
    {
        processor->buildModuleTree (preset);
    }
    catch (...)
    {
        return juce::Result::fail ("The preset " + source + " could not be built: " + LockHelpers::getCurrentExceptionText());
    }

    // A build that threw nothing may still have left a module out. The finished tree is therefore
    // compared with the preset, since the export would otherwise write a library that lacks the
    // module.
    if (const auto missing = findModuleNotBuilt (preset, *root); missing.isValid())
        return juce::Result::fail ("The preset " + source + " names the module \"" + missing["ID"].toString()
                                   + "\" of the type \"" + missing["Type"].toString() + "\", which the product cannot create");

    // Handed over only after the last check: on a failure the caller's pointer is unchanged and
    // the half-built instance is destroyed here.
    result = std::move (processor);
    return juce::Result::ok();
}

// A file-based library below the instance's expansion folder with copies of
// the resource folders; removed when this goes.
struct StagedLibrary
{
    // A blank root means that create() made no folder, so there is nothing to delete.
    ~StagedLibrary()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

    // Works on copies, so the export writes into the staged folder and not into the folders of the
    // input. May fail halfway: what was made by then goes with the destructor.
    juce::Result create (ExpansionHandler& handler, const LibraryBuilder::Input& input)
    {
        const auto expansionFolder = handler.getExpansionFolder();

        if (expansionFolder == juce::File() || ! expansionFolder.createDirectory())
            return juce::Result::fail ("The expansion folder of the working instance could not be made");

        const auto folder = expansionFolder.getChildFile (input.name);

        // A folder of that name belongs to someone else. It is refused while root is still blank,
        // so the destructor cannot delete it.
        if (folder.exists())
            return juce::Result::fail ("The working folder " + folder.getFullPathName() + " exists already");

        if (const auto r = folder.createDirectory(); r.failed())
            return juce::Result::fail ("The working folder could not be made: " + r.getErrorMessage());

        // Set as soon as the folder is made and before anything is written into it, so that every
        // later failure still removes it.
        root = folder;

        juce::ValueTree info ("ExpansionInfo");
        // The same name is used for the folder, for this property and for the lookup with
        // getExpansionFromName() in buildPackage().
        info.setProperty ("Name", input.name, nullptr);

        if (! CheckedFileWrite::replaceWithText (root.getChildFile ("expansion_info.xml"), info.toXmlString(), "\r\n"))
            return juce::Result::fail ("The working library's metadata could not be written");

        for (const auto& r : resourceFolders)
        {
            const auto& source = input.*(r.source);

            if (source == juce::File())
                continue;

            const auto target = root.getChildFile (FileHandlerBase::getSubDirectoryName (r.type));

            if (! source.copyDirectoryTo (target))
                return juce::Result::fail ("The " + juce::String (r.option) + " of " + source.getFullPathName() + " could not be copied");
        }

        return juce::Result::ok();
    }

    juce::File root;
};

// Every sample map of the library's folder into its sample-map pool.
void loadSampleMaps (FullInstrumentExpansion& library)
{
    // This is the staged copy of the maps, not the input's folder. If no maps were given, the
    // search below finds nothing and the pool stays as it was.
    const auto folder = library.getSubDirectory (FileHandlerBase::SampleMaps);
    auto& pool = library.getPoolCollection()->getSampleMapPool();

    // Must come before the loads below, which get their data through this provider.
    pool.setDataProvider (new SampleMapFolderProvider (&pool, folder, library.getWildcard()));

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::no))
    {
        // References use forward slashes on every platform, so the separators of a Windows path
        // are turned round. The path keeps its subfolders: two maps of the same file name in
        // different folders get different references.
        const auto path = file.getRelativePathFrom (folder).replace ("\\", "/");
        pool.loadFromReference (PoolReference (library.getResourceServices(), library.getWildcard() + path, FileHandlerBase::SampleMaps),
                                PoolBase::FindOrLoadKeep);
    }
}

// The pieces of an archive's stream: flags, sizes, texts, and the framing
// of the metadata, the header file and a monolith's name and time.
struct ArchiveStream
{
    using Flag = vlac::VlacArchiver::Flag;

    // A flag takes 4 bytes and a size 8. pieceOverhead counts on both: 4 + 8 + 4 before a piece's
    // start flag, 4 for that flag and 4 for the end or split flag make 24. A change to either
    // width must change that constant too.
    static void flag (juce::OutputStream& out, Flag f) { out.writeInt ((int) f); }
    static void size (juce::OutputStream& out, juce::int64 s) { out.writeInt64 (s); }

    static void text (juce::OutputStream& out, const juce::String& t)
    {
        // getNumBytesAsUTF8() leaves out the terminator, so the zero byte that marks the end of
        // the text is written separately.
        out.write (t.toRawUTF8(), t.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    static void metadata (juce::OutputStream& out, const juce::String& name)
    {
        // The var made below takes shared ownership of the object and frees it.
        auto* metadata = new juce::DynamicObject();
        metadata->setProperty ("VxiName", name);

        flag (out, vlac::VlacArchiver::BeginMetadata);
        text (out, juce::JSON::toString (juce::var (metadata), true));
        flag (out, vlac::VlacArchiver::EndMetadata);
    }

    // Adds 16 bytes to the package: two flags and the size. The size stands before the data
    // because the package is binary and may hold any byte, so no end mark could be searched for.
    static void headerFile (juce::OutputStream& out, const juce::MemoryBlock& data)
    {
        flag (out, vlac::VlacArchiver::BeginHeaderFile);
        size (out, (juce::int64) data.getSize());
        out.write (data.getData(), data.getSize());
        flag (out, vlac::VlacArchiver::EndHeaderFile);
    }

    // Written once per monolith, ahead of its first piece. getSmallestPartSize() measures its
    // length by calling it on a memory stream, so whatever is added here is counted there as well.
    static void monolithName (juce::OutputStream& out, const juce::String& name, juce::Time time)
    {
        flag (out, vlac::VlacArchiver::BeginName);
        text (out, name);
        flag (out, vlac::VlacArchiver::EndName);
        flag (out, vlac::VlacArchiver::BeginTime);
        text (out, time.toISO8601 (true));
        flag (out, vlac::VlacArchiver::EndTime);
    }

    // Each piece of a monolith: its length between two flags, a start flag,
    // the data and an end or split flag.
    static constexpr juce::int64 pieceOverhead = 24;
};

// The parts of an archive as they are written: flags, sizes and texts go
// into the current part; a monolith's data continues in a new part once the
// current one holds the part size. The parts are pending files.
class ArchiveWriter
{
public:
    // Keeps a reference to the pending files, which must outlive the writer. A part size of 0 or
    // less means a single part without a limit.
    ArchiveWriter (const juce::File& folder, const juce::String& base, juce::int64 maxPartSize, PendingFiles& files)
        : outputFolder (folder), baseName (base), partSize (maxPartSize), pending (files)
    {
    }

    // Must have succeeded before any other method is called, as they all write to the stream
    // without testing that there is one. The order after it is metadata, header file, monoliths,
    // finish().
    juce::Result open() { return openPart(); }

    void metadata() { ArchiveStream::metadata (*stream, baseName); }
    void headerFile (const juce::MemoryBlock& data) { ArchiveStream::headerFile (*stream, data); }

    // Writes one FLAC file as one or more pieces and opens further parts as needed. An empty block
    // still gives one piece of length 0 with its start and end flags.
    juce::Result monolith (const juce::String& name, juce::Time time, const juce::MemoryBlock& flac)
    {
        using S = ArchiveStream;
        S::monolithName (*stream, name, time);

        const auto total = (juce::int64) flac.getSize();
        juce::int64 written = 0;
        bool first = true;

        do
        {
            auto piece = total - written;

            // The piece fills what the part has left after its framing. With a part size of 1000
            // and the position at 900 it gets 1000 - 900 - 24 = 76 bytes and the part ends at
            // exactly 1000. At position 990 the room would be -14, so the lower limit of 1 applies
            // and the part ends at 1015. That limit makes each round move forward; without it the
            // loop could open parts for ever.
            if (partSize > 0)
                piece = juce::jlimit ((juce::int64) std::min ((juce::int64) 1, piece), piece,
                                      partSize - stream->getPosition() - S::pieceOverhead);

            S::flag (*stream, vlac::VlacArchiver::BeginMonolithLength);
            // The length of this piece alone, not of the whole monolith.
            S::size (*stream, piece);
            S::flag (*stream, vlac::VlacArchiver::EndMonolithLength);
            S::flag (*stream, first ? vlac::VlacArchiver::BeginMonolith : vlac::VlacArchiver::ResumeMonolith);
            stream->write (static_cast<const char*> (flac.getData()) + written, (size_t) piece);
            written += piece;
            first = false;

            if (written == total)
            {
                S::flag (*stream, vlac::VlacArchiver::EndMonolith);
                break;
            }

            S::flag (*stream, vlac::VlacArchiver::SplitMonolith);

            // The new part begins directly with the length of the next piece. Metadata, header
            // file, name and time are not repeated, so a continued piece is tied to its monolith
            // only by the order of the parts.
            if (auto r = openPart(); r.failed())
                return r;
        }
        while (true);

        // Checked after each monolith, so that a full disk stops the run before the next sample is
        // read and encoded.
        return checkStream();
    }

    // Only the last part gets the end flag; the others end with a split flag.
    juce::Result finish()
    {
        ArchiveStream::flag (*stream, vlac::VlacArchiver::EndOfArchive);

        if (auto r = checkStream(); r.failed())
            return r;

        // Closes the file, so that it is complete and no longer held open when the caller commits.
        stream.reset();
        return juce::Result::ok();
    }

private:
    juce::Result openPart()
    {
        if (stream != nullptr)
        {
            // The last chance to see a write error of the part being left, since closing the
            // stream reports none.
            if (auto r = checkStream(); r.failed())
                return r;

            stream.reset();
        }

        // Counted up before use, so the first part is ".vpk1". The name is the final one; the
        // bytes go to the temporary file that stands in for it until the commit.
        current = outputFolder.getChildFile (baseName + ".vpk" + juce::String (++numParts));
        juce::String error;
        const auto temporary = pending.add (current, error);

        if (temporary == juce::File())
            return juce::Result::fail ("The archive part " + current.getFullPathName() + " could not be written: " + error);

        stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (! stream->openedOk())
            return juce::Result::fail ("The archive part " + current.getFullPathName() + " could not be written");

        return juce::Result::ok();
    }

    juce::Result checkStream()
    {
        // The file stream buffers its writes, so an error of the last bytes shows in the status
        // only after a flush.
        stream->flush();

        if (stream->getStatus().failed())
            return juce::Result::fail ("The archive part " + current.getFullPathName() + " could not be written: "
                                       + stream->getStatus().getErrorMessage());

        return juce::Result::ok();
    }

    const juce::File outputFolder;
    const juce::String baseName;
    const juce::int64 partSize;
    PendingFiles& pending;
    juce::File current;
    int numParts = 0;
    std::unique_ptr<juce::FileOutputStream> stream;
};

// A sample file as FLAC: FLAC itself as it is, anything else the product
// reads encoded at 16 bits. One or two channels.
juce::Result readAsFlac (const juce::File& file, juce::MemoryBlock& flac)
{
    // Each format tells its data by its header, whatever the file's name;
    // VLAC comes last, as it has no magic text (a first byte of 0 or 1 is
    // a raw VLAC file).
    juce::AudioFormatManager formats;
    // The formats are tried in the order of registration, so the order of these lines decides
    // which one gets a file.
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::WavAudioFormat(), false);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new vlac::VantorLosslessAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));

    // A reader without channels or sample rate is treated like no reader at all, as neither could
    // be given to the FLAC writer.
    if (reader != nullptr && (reader->numChannels == 0 || reader->sampleRate <= 0.0))
        reader.reset();

    if (reader == nullptr)
        return juce::Result::fail ("The sample file " + file.getFullPathName() + " is no audio file the product reads");

    if (reader->numChannels > 2)
        return juce::Result::fail ("The sample file " + file.getFullPathName() + " has " + juce::String (reader->numChannels)
                                   + " channels: a monolith holds one or two");

    // A FLAC file is copied byte for byte and so keeps its own bit depth. The reader served only
    // to recognise it and to check its channels, and is closed before the file is loaded.
    if (reader->getFormatName() == juce::FlacAudioFormat().getFormatName())
    {
        reader.reset();
        return file.loadFileAsData (flac) ? juce::Result::ok()
                                          : juce::Result::fail ("The sample file " + file.getFullPathName() + " could not be read");
    }

    flac.reset();
    // The encoder finishes its data when the writer is destroyed, at the end of this function. The
    // block is complete only once the caller has it back, so it must not be read in here.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                            reader->sampleRate, reader->numChannels,
                                                                                            16, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
        return juce::Result::fail ("The sample file " + file.getFullPathName() + " could not be encoded as FLAC");

    return juce::Result::ok();
}

} // namespace

//==============================================================================
juce::Result LibraryBuilder::readPreset (const juce::File& file, juce::ValueTree& preset)
{
    // Emptied first, so that no tree of an earlier call is left when a check below fails.
    preset = {};

    if (file.isDirectory())
        return juce::Result::fail ("The preset " + file.getFullPathName() + " is a directory");

    if (! file.existsAsFile())
        return juce::Result::fail ("The preset " + file.getFullPathName() + " does not exist");

    if (file.hasFileExtension (".json"))
    {
        if (auto r = JsonTree::readFile (file, "Processor", preset); r.failed())
            return r;
    }
    else if (file.hasFileExtension (".xml"))
    {
        preset = ValueTreeReader::readXmlFile (file);

        if (! preset.isValid())
            return juce::Result::fail ("The preset " + file.getFullPathName() + " is no XML form of a value tree");
    }
    else
    {
        return juce::Result::fail ("The preset " + file.getFullPathName() + " is neither a .json nor an .xml file");
    }

    if (! preset.hasType ("Processor") || preset["Type"].toString() != "SynthChain")
    {
        // The file was readable but holds some other tree; it is dropped so that the caller cannot
        // go on with it.
        preset = {};
        return juce::Result::fail ("The preset " + file.getFullPathName() + " is no module tree: its root must be a \"Processor\" of the type \"SynthChain\"");
    }

    return juce::Result::ok();
}

// Cheap checks that run before a product instance is started. The preset is not among them:
// readPreset() reports on it.
juce::Result LibraryBuilder::checkInput (const Input& input)
{
    // The name becomes a folder below the working instance's expansion folder, so it must not
    // contain a path.
    if (! ExpansionHandler::isPlainFolderName (input.name))
        return juce::Result::fail ("The name " + input.name.quoted() + " is no plain folder name");

    for (const auto& r : resourceFolders)
    {
        const auto& folder = input.*(r.source);

        if (folder != juce::File() && ! folder.isDirectory())
            return juce::Result::fail ("The folder of " + juce::String (r.option) + " " + folder.getFullPathName() + " does not exist");
    }

    return juce::Result::ok();
}

juce::Result LibraryBuilder::buildPackage (const Input& input, juce::MemoryBlock& package)
{
    package.reset();

    // The steps build on each other: input and preset, instance, staged folder, scan, sample maps,
    // export, read back. Each failure returns at once with the package still empty.
    if (const auto r = checkInput (input); r.failed())
        return r;

    juce::ValueTree preset;

    if (const auto r = readPreset (input.preset, preset); r.failed())
        return r;

    // Declared before the instance: the working folder goes once the
    // instance let go of it.
    StagedLibrary staged;
    std::unique_ptr<FrontendProcessor> processor;

    if (const auto r = buildInstance (preset, input.preset.getFullPathName(), processor); r.failed())
        return r;

    auto& handler = processor->getExpansionHandler();

    if (const auto r = staged.create (handler, input); r.failed())
        return r;

    // The scan makes the handler open the folder staged just before; until then the library cannot
    // be found by its name.
    handler.scanExpansionFolder();

    auto* library = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName (input.name));

    if (library == nullptr)
        return juce::Result::fail ("The working library " + input.name.quoted() + " could not be opened: "
                                   + (handler.getNumPendingExpansions() > 0 ? "its folder was refused" : "it was not found"));

    // Has to precede the export, which takes the maps from the pool.
    loadSampleMaps (*library);

    FullInstrumentExpansion::ExportSettings settings;
    settings.embedUserPresets = input.userPresets != juce::File();
    library->setExportSettings (settings);

    ReportForwarder forwarder (input.report);
    // The forwarder lives on the stack, so it is removed right after the export and before the
    // result is looked at, on success and failure alike.
    handler.addListener (&forwarder);
    const auto exported = library->writeInfoFile();
    handler.removeListener (&forwarder);

    if (exported.failed())
        return juce::Result::fail ("The library could not be exported: " + exported.getErrorMessage());

    if (! staged.root.getChildFile ("info.vxi").loadFileAsData (package) || package.isEmpty())
        return juce::Result::fail ("The library's package could not be read back from the working folder");

    return juce::Result::ok();
}

} // namespace vantor::harness

namespace vantor::harness
{

// Drops only the listed audio extensions, in any case of letters, and only one of them.
// "Keys.ch1.WAV" gives "Keys.ch1", and "Keys.ch1" stays whole, where cutting at the last dot would
// give "Keys".
juce::String LibraryBuilder::getMonolithName (const juce::File& sampleFile)
{
    for (const auto* extension : { ".flac", ".wav", ".aif", ".aiff" })
        if (sampleFile.getFileName().endsWithIgnoreCase (extension))
            return sampleFile.getFileName().dropLastCharacters ((int) strlen (extension));

    return sampleFile.getFileName();
}

// Takes the files directly in the folder, without those whose names start with a dot.
juce::Array<juce::File> LibraryBuilder::getSampleFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (! f.getFileName().startsWith ("."))
            files.add (f);

    // The order in which a file system lists its files is not fixed; sorting gives the same
    // archive order on every run.
    files.sort();
    return files;
}

// The size at which the first part holds the header, the longest name and time framing and one
// block of samples. With a header of 5000 bytes and a longest framing of 80, it is 5000 + 80 + 24
// = 5104 plus sampleBlockSize. Without sample files the framing counts as 0.
juce::int64 LibraryBuilder::getSmallestPartSize (const juce::String& name, const juce::MemoryBlock& package,
                                                 const juce::Array<juce::File>& sampleFiles)
{
    juce::MemoryOutputStream header;
    ArchiveStream::metadata (header, name);
    ArchiveStream::headerFile (header, package);

    juce::int64 longestFraming = 0;

    for (const auto& f : sampleFiles)
    {
        juce::MemoryOutputStream framing;
        ArchiveStream::monolithName (framing, getMonolithName (f), f.getLastModificationTime());
        longestFraming = std::max (longestFraming, (juce::int64) framing.getDataSize() + ArchiveStream::pieceOverhead);
    }

    return (juce::int64) header.getDataSize() + longestFraming + sampleBlockSize;
}

// Adds the parts to the pending files but does not commit them; that is left to the caller. Names
// and part size are checked before anything is added, so a refused call leaves the pending files
// as they were.
juce::Result LibraryBuilder::writeArchive (const juce::String& name, const juce::MemoryBlock& package,
                                           const juce::Array<juce::File>& sampleFiles, const juce::File& outputFolder,
                                           juce::int64 partSize, PendingFiles& pending)
{
    if (! ExpansionHandler::isPlainFolderName (name))
        return juce::Result::fail ("The library's name " + name.quoted() + " is no plain folder name");

    if (package.isEmpty())
        return juce::Result::fail ("The library " + name.quoted() + " has no package");

    // Runs parallel to sampleFiles: names[i] is the monolith of sampleFiles[i] in the writing loop
    // below.
    juce::StringArray names;

    for (const auto& f : sampleFiles)
    {
        const auto monolith = getMonolithName (f);

        if (! ExpansionHandler::isPlainFolderName (monolith) || monolith == "TmpFlac.flac")
            return juce::Result::fail ("The sample file " + f.getFullPathName() + " gives no usable monolith name");

        // "Keys.wav" and "Keys.flac" both give "Keys", and the archive could not tell the two
        // apart.
        if (names.contains (monolith))
            return juce::Result::fail ("Two sample files give the monolith " + monolith);

        names.add (monolith);
    }

    // A smaller part would carry a few bytes of samples each: an archive of
    // countless parts.
    if (const auto smallest = getSmallestPartSize (name, package, sampleFiles); partSize > 0 && partSize < smallest)
        return juce::Result::fail ("The part size " + juce::String (partSize) + " is below the smallest part size of this archive, "
                                   + juce::String (smallest) + " bytes (its header of " + juce::String (smallest - sampleBlockSize)
                                   + " bytes and one block of " + juce::String (sampleBlockSize) + " bytes of sample data)");

    // Parts of an older archive of that name would pass for more of this one.
    for (const auto& f : outputFolder.findChildFiles (juce::File::findFiles, false, name + ".vpk*", juce::File::FollowSymlinks::no))
        if (f.getFileExtension().substring (4).containsOnly ("0123456789"))
            pending.removeAtCommit (f);

    ArchiveWriter writer (outputFolder, name, partSize, pending);

    if (auto r = writer.open(); r.failed())
        return r;

    writer.metadata();
    writer.headerFile (package);

    for (int i = 0; i < sampleFiles.size(); ++i)
    {
        // A fresh block for each round, so only one encoded sample is in memory at a time.
        juce::MemoryBlock flac;

        if (auto r = readAsFlac (sampleFiles[i], flac); r.failed())
            return r;

        if (auto r = writer.monolith (names[i], sampleFiles[i].getLastModificationTime(), flac); r.failed())
            return r;
    }

    return writer.finish();
}

// Packs a library that is already on disk: the folder's name becomes the library's name and the
// base name of the parts. Unlike the other form it commits, and parts is filled only when that
// succeeded.
juce::Result LibraryBuilder::writeArchive (const juce::File& libraryFolder, const juce::Array<juce::File>& sampleFiles,
                                           const juce::File& outputFolder, juce::int64 partSize, juce::Array<juce::File>& parts)
{
    parts.clear();
    juce::MemoryBlock package;

    if (! libraryFolder.getChildFile ("info.vxi").loadFileAsData (package) || package.isEmpty())
        return juce::Result::fail ("The library folder " + libraryFolder.getFullPathName() + " holds no package info.vxi");

    PendingFiles pending;

    if (auto r = writeArchive (libraryFolder.getFileName(), package, sampleFiles, outputFolder, partSize, pending); r.failed())
        return r;

    if (juce::String error; ! pending.commit (error))
        return juce::Result::fail (error);

    parts = pending.getTargets();
    return juce::Result::ok();
}

// Missing monoliths are no failure: the result is ok and the caller has to look at the list. It
// fails only when the preset cannot be read or a map gives no valid file names.
juce::Result LibraryBuilder::findMissingMonoliths (const Input& input, const juce::Array<juce::File>& sampleFiles,
                                                   juce::StringArray& missing)
{
    missing.clear();
    juce::ValueTree preset;

    if (auto r = readPreset (input.preset, preset); r.failed())
        return r;

    // The maps inside the preset and those of the sample-map folder.
    juce::Array<juce::ValueTree> maps;

    // A std::function, because the lambda calls itself by name. Maps may lie at any depth of the
    // module tree.
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& tree)
    {
        if (tree.hasType ("samplemap"))
            maps.add (tree);

        for (const auto& child : tree)
            collect (child);
    };

    collect (preset);

    if (input.sampleMaps != juce::File())
        for (const auto& f : input.sampleMaps.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::no))
            if (const auto map = ValueTreeReader::readXmlFile (f); map.hasType ("samplemap"))
                maps.add (map);

    juce::StringArray given;

    for (const auto& f : sampleFiles)
        given.add (getMonolithName (f));

    for (const auto& map : maps)
    {
        const MonolithFileReference reference (map);

        // Maps that use no monolith, or that hold no samples, need nothing from the archive.
        if (! reference.isMonolith() || map.getNumChildren() == 0)
            continue;

        // getAllFileNames() reports a faulty map by throwing a juce::Result, which is turned into
        // a failure that names the map.
        try
        {
            for (const auto& name : reference.getAllFileNames())
                if (! given.contains (name))
                    missing.addIfNotAlreadyThere (name);
        }
        catch (const juce::Result& r)
        {
            return juce::Result::fail ("The sample map " + map["ID"].toString().quoted() + ": " + r.getErrorMessage());
        }
    }

    return juce::Result::ok();
}

} // namespace vantor::harness
