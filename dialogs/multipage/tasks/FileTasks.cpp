#include "dialogs/multipage/tasks/FileTasks.h"

#include "core/files/FileTransaction.h"
#include "dialogs/multipage/tasks/TaskLimits.h"
#include "core/files/ZipDirectory.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantor::multipage::factory
{

namespace
{
using WaitJob = BackgroundTask::WaitJob;

void logFile (WaitJob& job, const juce::String& text)
{
    job.getState().logMessage (MessageType::FileLog, text);
}

Asset::Ptr findSourceAsset (WaitJob& job)
{
    auto* o = new juce::DynamicObject();
    juce::var info (o);
    o->setProperty (mpid::Source, job.getProperty (mpid::Source));
    return job.getState().getAssetFromProperty (info);
}

// Whether an existing part of the path between the folder and the file is a
// link (it could lead the write anywhere).
bool passesThroughLink (const juce::File& folder, const juce::File& file)
{
    for (auto f = file; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return true;

    return false;
}

// No FLAC frame carries its (at most 65535) samples in fewer than about 11
// bytes, so a stream holds fewer samples than this many per byte of file.
constexpr juce::int64 maxFlacSamplesPerByte = 8192;

// What an extraction may still write: the largest extraction or, when
// less, what the target's volume holds beyond its margin. Every byte put on
// disk is counted (the declared sizes were checked before the first entry,
// but a FLAC decoded to WAV grows).
struct WriteBudget
{
    WriteBudget (const juce::File& target)
        : writable (TaskLimits::getWritableBytes (target)),
          limit (juce::jmin (TaskLimits::get().maxExtractedBytes, writable))
    {
    }

    // Whether n more bytes fit beside what is written and what the entries
    // still to come declared.
    bool fits (juce::int64 n, juce::int64 stillDeclared = 0) const noexcept
    {
        return n >= 0 && written + n + stillDeclared <= limit;
    }

    // The text of a task that would pass the budget with this many bytes.
    juce::String describeExcess (juce::int64 total) const
    {
        const auto& limits = TaskLimits::get();

        if (total > limits.maxExtractedBytes)
            return "The archive unpacks to " + TaskLimits::describe (total) + ", more than the largest extraction allowed ("
                   + TaskLimits::describe (limits.maxExtractedBytes) + ")";

        return "The archive unpacks to " + TaskLimits::describe (total) + ", more than the free space of the target drive allows ("
               + TaskLimits::describe (writable) + ")";
    }

    // The text of a write that would pass the budget.
    juce::String describeExcess() const
    {
        if (limit == TaskLimits::get().maxExtractedBytes)
            return "The extracted files grow beyond the largest extraction allowed (" + TaskLimits::describe (limit) + ")";

        return "The extracted files grow beyond the free space of the target drive (" + TaskLimits::describe (writable) + ")";
    }

    const juce::int64 writable, limit;
    juce::int64 written = 0;
};

// Decodes a FLAC file into a WAV file of the same material; false (and
// nothing usable written) when it is no readable FLAC, the write fails or
// the job is asked to exit. A header that states more samples than the file
// can hold is taken as unreadable: the reader would fill the rest with
// silence, as large as the header says.
// The WAV file counts against the budget: a decode that would pass it
// (beside the bytes the entries still to come declared) fails the task
// with its text in overBudget.
bool decodeFlacToWav (WaitJob& job, const juce::File& flacFile, const juce::File& wavFile, WriteBudget& budget,
                      juce::int64 stillDeclared, juce::String& overBudget)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (flacFile), true));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels == 0)
        return false;

    const auto length = reader->lengthInSamples;

    if (length < 0 || length > flacFile.getSize() * maxFlacSamplesPerByte)
        return false;

    // The WAV writer stores whole bytes per sample, and a header.
    const juce::int64 bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) juce::jmax (1, ((int) reader->bitsPerSample + 7) / 8);
    constexpr juce::int64 wavHeaderBytes = 4096;

    if (! budget.fits (length * bytesPerFrame + wavHeaderBytes, stillDeclared))
    {
        overBudget = budget.describeExcess (budget.written + length * bytesPerFrame + wavHeaderBytes + stillDeclared);
        return false;
    }

    auto out = std::make_unique<juce::FileOutputStream> (wavFile, 16384);

    if (out->failedToOpen())
        return false;

    out->setPosition (0);
    out->truncate();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), reader->sampleRate, reader->numChannels,
                                                                         (int) reader->bitsPerSample, reader->metadataValues, 0));

    if (writer == nullptr)
        return false;

    out.release();

    constexpr juce::int64 blockSamples = 1 << 16;

    for (juce::int64 pos = 0; pos < length; pos += blockSamples)
    {
        if (job.shouldExit())
            return false;

        const auto numSamples = juce::jmin (blockSamples, length - pos);

        if (! budget.fits (numSamples * bytesPerFrame, stillDeclared))
        {
            overBudget = budget.describeExcess();
            return false;
        }

        if (! writer->writeFromAudioReader (*reader, pos, numSamples))
            return false;

        budget.written += numSamples * bytesPerFrame;
    }

    budget.written += wavHeaderBytes;
    return writer->flush();
}

// Copies one entry's data into the file, bounded, checksummed and counted
// against the budget; a stop ends it between two buffers (an entry may hold
// gigabytes).
juce::Result writeEntry (WaitJob& job, juce::ZipFile& zip, int index, const ZipDirectory::Entry& stored, const juce::String& name,
                         const juce::File& destination, WriteBudget& budget)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail ("Failed to open the zip entry: " + name);

    juce::FileOutputStream out (destination, 16384);

    if (out.failedToOpen())
        return juce::Result::fail ("Write error: " + destination.getFullPathName());

    out.setPosition (0);
    out.truncate();

    bool overBudget = false;

    const auto status = ZipDirectory::copyEntry (*in, stored, 16384, [&] (const void* data, size_t n)
    {
        if (job.shouldExit())
            return false;

        if (! budget.fits ((juce::int64) n))
        {
            overBudget = true;
            return false;
        }

        budget.written += (juce::int64) n;
        return out.write (data, n);
    });

    out.flush();

    if (job.shouldExit())
        return juce::Result::fail ("Aborted");

    if (overBudget)
        return juce::Result::fail (budget.describeExcess());

    switch (status)
    {
        case ZipDirectory::CopyStatus::copied:
            return out.getStatus().failed() ? juce::Result::fail ("Write error: " + destination.getFullPathName())
                                             : juce::Result::ok();
        case ZipDirectory::CopyStatus::endedEarly:         return juce::Result::fail ("Failed to read the zip entry: " + name);
        case ZipDirectory::CopyStatus::longerThanDeclared: return juce::Result::fail ("Zip entry holds more than its declared size: " + name);
        case ZipDirectory::CopyStatus::checksumMismatch:   return juce::Result::fail ("Zip entry is damaged, its checksum doesn't match: " + name);
        case ZipDirectory::CopyStatus::writeFailed:        break;
    }

    return juce::Result::fail ("Write error: " + destination.getFullPathName());
}

// The short progress run of a task that was quicker than the eye; false
// when the thread is asked to exit.
bool showProgressRun (WaitJob& job, int steps, int stepMs, bool useThreadWait)
{
    for (int i = 0; i < steps; ++i)
    {
        if (useThreadWait)
        {
            if (! job.waitOnThread (stepMs))
                return false;
        }

        job.setProgress ((double) i / (double) steps);

        if (! useThreadWait)
            juce::Thread::sleep (stepMs);
    }

    return true;
}
} // namespace

//==============================================================================
UnzipTask::UnzipTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& UnzipTask::getStaticId()
{
    static const juce::Identifier typeId ("UnzipTask");
    return typeId;
}

juce::Result UnzipTask::performTask (WaitJob& job)
{
    auto& state = job.getState();
    const auto overwriteValue = job.getProperty (mpid::Overwrite);
    const bool overwrite = overwriteValue.isVoid() || (bool) overwriteValue;
    const auto target = job.getFileProperty (mpid::Target);
    const auto source = job.getFileProperty (mpid::Source);

    if (target == juce::File())
        return juce::Result::fail ("No target directory specified");

    const bool sourceIsFile = source.existsAsFile();
    const bool skipIfNoSource = (bool) job.getProperty (mpid::SkipIfNoSource);
    Asset::Ptr asset;

    if (! sourceIsFile)
    {
        asset = findSourceAsset (job);

        if (asset == nullptr || asset->type != Asset::Type::Archive)
        {
            if (skipIfNoSource)
            {
                logFile (job, "Skip extracting of nonexistent source " + source.getFullPathName());
                return juce::Result::ok();
            }

            return juce::Result::fail (asset == nullptr ? "No source archive specified" : "Asset type is not an archive");
        }

        logFile (job, "Open zip file from asset with filename " + asset->filename);
    }

    logFile (job, "Create directory " + target.getFullPathName());

    FileTransaction files;

    if (target.existsAsFile() || ! files.createDirectory (target))
        return juce::Result::fail ("Can't create directory " + target.getFullPathName());

    std::unique_ptr<juce::ZipFile> zip;
    ZipDirectory directory;
    auto read = juce::Result::ok();

    if (sourceIsFile)
    {
        logFile (job, "Open zip file from " + source.getFullPathName());
        zip = std::make_unique<juce::ZipFile> (source);
        read = ZipDirectory::read (source, *zip, directory);
    }
    else
    {
        // The asset's bytes are read in place (the state holds the asset).
        zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (asset->data, false), true);
        juce::MemoryInputStream in (asset->data, false);
        read = ZipDirectory::read (in, *zip, directory);
    }

    if (read.failed())
        return juce::Result::fail (read.getErrorMessage());

    const bool skipFirstFolder = (bool) job.getProperty (mpid::SkipFirstFolder);
    const bool decodeFlac = (bool) job.getProperty (mpid::DecodeFlac);
    const int n = zip->getNumEntries();
    juce::Array<juce::File> written;

    // What the entries declare must fit before anything is written; the
    // bytes themselves are counted as they are written (a declared size
    // bounds the copy of its entry, a decoded FLAC grows).
    WriteBudget budget (target);
    juce::int64 stillDeclared = 0;

    for (auto& e : directory.entries)
        stillDeclared += e.uncompressedSize;

    if (! budget.fits (stillDeclared))
        return juce::Result::fail (budget.describeExcess (stillDeclared));

    for (int i = 0; i < n; ++i)
    {
        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        job.setProgress ((double) i / (double) n);

        const auto& stored = directory.entries[(size_t) i];
        stillDeclared -= stored.uncompressedSize;
        juce::String name;

        if (! ZipDirectory::getName (stored, name))
            return juce::Result::fail ("Zip entry name is not valid UTF-8: " + ZipDirectory::getPrintableName (stored));

        name = name.replaceCharacter ('\\', '/');

        if (skipFirstFolder)
            name = name.fromFirstOccurrenceOf ("/", false, false);

        const auto* entry = zip->getEntry (i);
        const bool isFolder = name.endsWithChar ('/');
        const auto relative = name.trimCharactersAtEnd ("/");
        const auto destination = target.getChildFile (relative);

        // Nothing lands outside the target folder.
        if (relative.isEmpty() || name.startsWithChar ('/') || ! destination.isAChildOf (target))
        {
            if (relative.isNotEmpty())
                logFile (job, "Skip entry outside the target folder: " + name);

            continue;
        }

        if (entry != nullptr && entry->isSymbolicLink)
        {
            logFile (job, "Skip link entry " + name);
            continue;
        }

        if (passesThroughLink (target, destination))
            return juce::Result::fail (name + " would be written through a link in " + target.getFullPathName());

        if (isFolder)
        {
            if (! files.createDirectory (destination))
                return juce::Result::fail ("Can't create directory " + destination.getFullPathName());

            continue;
        }

        const bool exists = destination.exists() || files.getStagedFile (destination) != juce::File();

        if (exists && ! overwrite)
        {
            written.add (destination);
        }
        else
        {
            if (destination.isDirectory())
                return juce::Result::fail ("Write error: " + destination.getFullPathName());

            const bool convert = decodeFlac && destination.getFileExtension().equalsIgnoreCase (".flac");
            auto placed = destination;

            if (convert)
            {
                const auto scratch = files.createScratchFile (destination);

                if (scratch == juce::File())
                    return juce::Result::fail ("Write error: " + destination.getFullPathName());

                if (auto r = writeEntry (job, *zip, i, stored, name, scratch, budget); r.failed())
                    return r;

                const auto wavFile = destination.withFileExtension ("wav");
                const auto scratchWav = files.createScratchFile (wavFile);
                juce::String overBudget;

                const bool decoded = scratchWav != juce::File() && decodeFlacToWav (job, scratch, scratchWav, budget, stillDeclared, overBudget);

                if (job.shouldExit())
                    return juce::Result::fail ("Aborted");

                if (overBudget.isNotEmpty())
                    return juce::Result::fail (overBudget);

                if (decoded)
                {
                    const auto stagedWav = files.stage (wavFile);

                    if (stagedWav == juce::File() || ! scratchWav.moveFileTo (stagedWav))
                        return juce::Result::fail ("Write error: " + wavFile.getFullPathName());

                    placed = wavFile;

                    // The FLAC goes: one standing there from before as well.
                    if (destination.existsAsFile())
                        files.remove (destination);
                }
                else
                {
                    // Not decodable: the FLAC stays as it came (a copy of
                    // the scratch file, counted again).
                    if (! budget.fits (stored.uncompressedSize, stillDeclared))
                        return juce::Result::fail (budget.describeExcess());

                    budget.written += stored.uncompressedSize;
                    const auto staged = files.stage (destination);

                    if (staged == juce::File() || ! scratch.copyFileTo (staged))
                        return juce::Result::fail ("Write error: " + destination.getFullPathName());
                }
            }
            else
            {
                const auto staged = files.stage (destination);

                if (staged == juce::File())
                    return juce::Result::fail ("Write error: " + destination.getFullPathName());

                if (auto r = writeEntry (job, *zip, i, stored, name, staged, budget); r.failed())
                    return r;
            }

            written.add (placed);
        }

        if (state.getEventLog().getNumListeners() > 0)
            logFile (job, "  Uncompressing " + destination.getFullPathName() + " ("
                              + juce::String (stored.uncompressedSize / 1024) + "kB)");

        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        if (n < 10 && ! job.waitOnThread (100))
            return juce::Result::fail ("Aborted");
    }

    if (auto r = files.commit(); r.failed())
        return r;

    for (auto& f : written)
        state.addWrittenFile (f);

    logFile (job, "Unzip operation complete (" + juce::String (n) + " files)");

    if (sourceIsFile && (bool) job.getProperty (mpid::Cleanup))
    {
        zip = nullptr;

        if (! source.deleteFile())
            return juce::Result::fail ("Can't delete source archive");
    }

    return juce::Result::ok();
}

//==============================================================================
CopyAsset::CopyAsset (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& CopyAsset::getStaticId()
{
    static const juce::Identifier typeId ("CopyAsset");
    return typeId;
}

juce::Result CopyAsset::performTask (WaitJob& job)
{
    auto& state = job.getState();
    auto asset = findSourceAsset (job);

    if (asset == nullptr)
        return juce::Result::fail ("Can't find asset");

    auto filename = asset->filename;

    if (juce::File::isAbsolutePath (filename))
        filename = juce::File (filename).getFileName();

    const auto target = job.getFileProperty (mpid::Target);

    if (target == juce::File())
        return juce::Result::fail ("No target directory specified");

    const auto targetFile = target.getChildFile (filename);
    logFile (job, "Trying to write asset " + asset->id + " to " + targetFile.getFullPathName());

    if (! targetFile.isAChildOf (target))
        return juce::Result::fail ("Write error: " + targetFile.getFullPathName());

    const bool newFolder = ! target.isDirectory();

    // The folders made for the file go again when it cannot be written.
    FileTransaction folders;

    if (! folders.createDirectory (targetFile.getParentDirectory()))
        return juce::Result::fail ("Can't create directory " + target.getFullPathName());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    bool ok = false;

    try
    {
        // Replaces the file whole or not at all.
        ok = asset->writeToFile (targetFile, job);
    }
    catch (const juce::Result& r)
    {
        logFile (job, r.getErrorMessage());
    }

    if (! ok)
        return juce::Result::fail ("Write error: " + targetFile.getFullPathName());

    folders.commit();

    if (newFolder)
        state.addWrittenFile (target);

    if (juce::Time::getMillisecondCounterHiRes() - start < 500.0)
    {
        job.setProgress (0.0);

        if (! showProgressRun (job, 100, 10, true))
            return juce::Result::fail ("Aborted");

        job.setProgress (1.0);
    }

    state.addWrittenFile (targetFile);
    logFile (job, "... Done");
    return juce::Result::ok();
}

//==============================================================================
CopySiblingFile::CopySiblingFile (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& CopySiblingFile::getStaticId()
{
    static const juce::Identifier typeId ("CopySiblingFile");
    return typeId;
}

juce::Result CopySiblingFile::performTask (WaitJob& job)
{
    const auto source = job.getFileProperty (mpid::Source);
    const auto target = job.getFileProperty (mpid::Target);

    if (target == juce::File() || ! target.isDirectory())
        return juce::Result::fail ("Target is not a directory");

    FileTransaction files;

    const auto copyInto = [&files] (const juce::File& from, const juce::File& to)
    {
        const auto staged = files.stage (to);
        return staged != juce::File() && from.copyFileTo (staged);
    };

    if (source.existsAsFile())
    {
        if (! copyInto (source, target.getChildFile (source.getFileName())) || files.commit().failed())
            return juce::Result::fail ("Can't copy file to target");

        return juce::Result::ok();
    }

    if (source == juce::File() || ! source.isDirectory())
        return juce::Result::fail ("Can't find source file " + source.getFullPathName());

    // A folder copied into itself would copy its own copy.
    if (target == source || target.isAChildOf (source))
        return juce::Result::fail ("Error at writing file " + target.getChildFile (source.getFileName()).getFullPathName());

    const auto items = source.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    const auto root = source.getParentDirectory();
    const auto folder = target.getChildFile (source.getFileName());

    if (! files.createDirectory (folder))
        return juce::Result::fail ("Error at writing file " + folder.getFullPathName());

    for (const auto& item : items)
    {
        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        const auto destination = target.getChildFile (item.getRelativePathFrom (root));

        if (item.isSymbolicLink())
            continue;

        const bool ok = item.isDirectory() ? files.createDirectory (destination)
                                           : (files.createDirectory (destination.getParentDirectory()) && copyInto (item, destination));

        if (! ok)
            return juce::Result::fail ("Error at writing file " + destination.getFullPathName());
    }

    if (auto r = files.commit(); r.failed())
        return juce::Result::fail ("Error at writing file " + r.getErrorMessage());

    // The files are in: a stop only cuts the bar's run short.
    showProgressRun (job, 30, 30, true);
    return juce::Result::ok();
}

//==============================================================================
VlacDecoder::VlacDecoder (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& VlacDecoder::getStaticId()
{
    static const juce::Identifier typeId ("VlacDecoder");
    return typeId;
}

juce::Result VlacDecoder::performTask (WaitJob& job)
{
    auto& state = job.getState();
    const bool fullDynamics = (bool) job.getProperty (mpid::SupportFullDynamics);
    const bool useTotalProgress = (bool) job.getProperty (mpid::UseTotalProgress);
    const auto source = job.getFileProperty (mpid::Source);
    const auto target = job.getFileProperty (mpid::Target);

    if (source == juce::File())
        return juce::Result::fail ("No source archive specified");

    if (target == juce::File())
        return juce::Result::fail ("No target directory specified");

    // The folders made here go again when the extraction fails.
    FileTransaction files;
    files.createDirectory (target);

    std::atomic<double> fileProgress { 0.0 }, partProgress { 0.0 }, totalProgress { 0.0 };
    auto& shown = job.getProgress();

    vlac::VlacArchiver archiver (juce::Thread::getCurrentThread());
    archiver.setListener (&state);

    vlac::VlacArchiver::ExtractionOptions options;
    options.overwriteMode = 0;
    options.sourceFile = source;
    options.targetDirectory = target;
    options.supportFullDynamics = fullDynamics;
    options.progress = useTotalProgress ? &fileProgress : &shown;
    options.partProgress = &partProgress;
    options.totalProgress = useTotalProgress ? &shown : &totalProgress;
    options.transaction = &files;

    if (! archiver.extractSampleData (options))
        return juce::Result::fail (archiver.wasCancelled() ? "Aborted" : "VLAC extraction failed");

    if (auto r = files.commit(); r.failed())
        return juce::Result::fail ("VLAC extraction failed: " + r.getErrorMessage());

    // Only the archive's own parts (".vpk" + a number) go, not every file
    // that shares its name (a manual, a description beside it).
    if ((bool) job.getProperty (mpid::Cleanup))
    {
        for (auto& part : vlac::VlacArchiver::getPartFiles (source))
        {
            const auto ext = part.getFileExtension();

            if (ext.startsWithIgnoreCase (".vpk") && ext.length() > 4 && ext.substring (4).containsOnly ("0123456789"))
                part.deleteFile();
        }
    }

    return juce::Result::ok();
}

} // namespace vantor::multipage::factory
