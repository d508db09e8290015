/*
 * Unpacks an archive by walking its flag stream from front to back and staging what it extracts in
 * a file transaction, which extractSampleData commits unless the caller supplied its own. The read
 * position drives everything: extractInto checks the metadata, then passes a look-ahead flag by
 * reference through extractAdditionalFiles and extractMonolith, which leave in it the flag after
 * what they consumed. A monolith may span several parts, so readMonolithData swaps the open stream
 * at a split and hands each piece to a callback that skips or copies it. Copied pieces join into
 * one scratch FLAC file, decoded only once it is complete. A failure travels up as a plain false
 * after its error was reported; a cancelled run returns false without one.
 */
#include "sampler/vlac/VlacArchiver.h"
#include "core/files/ChildFiles.h"
#include "core/files/FileTransaction.h"
#include "core/compression/ValueTreeReader.h"

#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"

#include <functional>

namespace vlac
{

namespace
{

constexpr int streamBufferSize = 16384;
// Frames decoded per step. This is a whole number of 4096-frame blocks (64), so only the last step
// of a monolith can leave the writer a remainder.
constexpr int decodingStep = 262144;

// The longest texts an archive may hold.
constexpr int maxMetadataBytes = 1 << 20;
// Also bounds the time text of a monolith, not just the names.
constexpr int maxNameBytes = 4096;

const juce::String readError ("Read error");

// A zero-terminated UTF-8 text of at most maxBytes bytes. Malformed UTF-8
// fails: text functions would read past its end.
bool readText (juce::InputStream& stream, int maxBytes, juce::String& text)
{
    juce::MemoryOutputStream bytes;

    // The bound is inclusive to leave room for the terminator: with maxBytes 4096 up to 4097 bytes
    // are read, and the last of them must be the zero.
    for (int i = 0; i <= maxBytes; ++i)
    {
        char c = 0;

        if (stream.read (&c, 1) != 1)
            return false;

        if (c == 0)
        {
            const auto* data = static_cast<const char*> (bytes.getData());
            const auto size = (int) bytes.getDataSize();

            if (! juce::CharPointer_UTF8::isValidString (data, size))
                return false;

            // The text is assigned only on success; on every failure the caller's string keeps its
            // old value.
            text = juce::String::fromUTF8 (data, size);
            return true;
        }

        bytes.writeByte (c);
    }

    return false;
}

// The bytes left in the stream. An unknown length (negative) counts as nothing left, so the size
// and flag checks built on this fail instead of reading blindly.
juce::int64 remainingBytes (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    return total < 0 ? 0 : std::max ((juce::int64) 0, total - stream.getPosition());
}

// A size that the rest of the stream can hold.
bool readSize (juce::InputStream& stream, juce::int64& size)
{
    // JUCE's readInt64 gives 0 at the end of a stream, which would pass for a valid empty size, so
    // the eight bytes are checked for first.
    if (remainingBytes (stream) < 8)
        return false;

    size = stream.readInt64();
    // Compared with what is left after the size field itself. Flags or a name may still stand
    // between here and the data, so callers compare again just before they use the bytes.
    return size >= 0 && size <= remainingBytes (stream);
}

// A buffered stream that writes the file from its start (JUCE's file
// streams append to an existing file).
std::unique_ptr<juce::FileOutputStream> openForReplacing (const juce::File& file)
{
    auto out = std::make_unique<juce::FileOutputStream> (file, streamBufferSize);

    // The order matters: truncate cuts the file at the current position, so without the move to 0
    // first the old content would stay in front of the new.
    if (! out->openedOk() || ! out->setPosition (0) || out->truncate().failed())
        return nullptr;

    return out;
}

// Tells a damaged archive (truncated) from a failing target (writeFailed), because the two are
// reported with different errors.
enum class CopyResult { ok, truncated, writeFailed };

// Copies exactly size bytes in pieces of at most streamBufferSize: 40000 bytes go as 16384, 16384
// and 7232. A size of 0 copies nothing and is ok.
CopyResult copyBytes (juce::InputStream& in, juce::OutputStream& out, juce::int64 size)
{
    juce::HeapBlock<char> buffer (streamBufferSize);

    while (size > 0)
    {
        const auto wanted = (int) std::min ((juce::int64) streamBufferSize, size);

        if (in.read (buffer.get(), wanted) != wanted)
            return CopyResult::truncated;

        if (! out.write (buffer.get(), (size_t) wanted))
            return CopyResult::writeFailed;

        size -= wanted;
    }

    return CopyResult::ok;
}

} // namespace

//==============================================================================
// The state of one extraction: the open part, its index, the options and
// the files it writes.
struct VlacArchiver::Extraction
{
    Extraction (VlacArchiver& a, const ExtractionOptions& o, vantor::FileTransaction& f) : archiver (a), options (o), files (f) {}

    // Reports the error and returns false, so that callers can write return fail(). It must run
    // once per failure: code that gets false from a method that already called it returns a plain
    // false.
    bool fail (const juce::String& text = readError)
    {
        archiver.error (text);
        return false;
    }

    // A part that cannot be opened is named.
    bool openPart (const juce::File& file)
    {
        auto in = std::make_unique<juce::FileInputStream> (file);

        if (! in->openedOk())
        {
            // The previous part's stream is dropped too, so stream is null after this failure and
            // the extraction must end here.
            stream.reset();
            return fail (readError + ": the part " + file.getFileName() + " is missing");
        }

        // At least 1, because setPartProgress divides by it and a part may be empty.
        partLength = std::max ((juce::int64) 1, in->getTotalLength());
        // The buffered stream takes over the file stream and deletes it; the stream of the
        // previous part is closed by this assignment.
        stream = std::make_unique<juce::BufferedInputStream> (in.release(), streamBufferSize, true);
        return true;
    }

    // The first part is opened under the caller's own file name as index 1, so the first split
    // leads to ".vpk2".
    bool openNextPart()
    {
        ++partIndex;
        return openPart (archiver.getPartFile (options.sourceFile, partIndex));
    }

    bool check (Flag expected) { return archiver.checkFlag (*stream, expected); }

    // Called once at the start of each monolith, so these two values move in steps while
    // options.progress follows the decoding. Half way through part 2 of 4 the total is 1/4 + 0.5/4
    // = 0.375.
    void setPartProgress()
    {
        const auto part = (double) stream->getPosition() / (double) partLength;

        if (options.partProgress != nullptr)
            *options.partProgress = part;

        if (options.totalProgress != nullptr)
            *options.totalProgress = (partIndex - 1) / (double) numParts + part / (double) numParts;
    }

    // The file that a name of the archive gives below the target folder.
    // A name that would lie elsewhere is a "Read error"; one that a link
    // below the target folder leads out of it, or that the caller refuses,
    // ends the extraction with the reason.
    bool resolveEntry (const juce::String& name, juce::File& file)
    {
        const auto& target = options.targetDirectory;
        // An empty File is the answer for a name that does not lie inside the target folder.
        file = vantor::ChildFiles::getChildFileInside (target, name, false);

        if (file == juce::File())
            return fail();

        if (! vantor::ChildFiles::staysInsideThroughLinks (target, file))
            return fail (name.quoted() + " would be written through a link that leads out of " + target.getFullPathName());

        if (options.checkFile)
            if (const auto refusal = options.checkFile (file); refusal.isNotEmpty())
                return fail (refusal);

        return true;
    }

    // The stream that writes the new content of the file (it replaces the
    // file when the transaction is committed).
    std::unique_ptr<juce::FileOutputStream> openStaged (const juce::File& file)
    {
        const auto staged = files.stage (file);
        return staged != juce::File() ? openForReplacing (staged) : nullptr;
    }

    // Copies `size` bytes of the archive into the file's new content.
    bool extractFile (const juce::File& file, juce::int64 size)
    {
        auto out = openStaged (file);

        if (out == nullptr)
            return fail ("File write error for " + file.getFileName());

        const auto result = copyBytes (*stream, *out, size);
        // The stream buffers its writes, so a full disk may show only at the flush; the status is
        // therefore read after it. The reset then closes the file before anything else touches it.
        out->flush();
        const auto written = result == CopyResult::ok && out->getStatus().wasOk();
        out.reset();

        if (written)
            return true;

        return result == CopyResult::truncated ? fail() : fail ("File write error for " + file.getFileName());
    }

    bool readFileSize (const juce::String& report, juce::int64& size);
    bool extractAdditionalFiles (int& flag);
    bool extractMonolith (int& flag);
    bool readMonolithData (bool writing, const std::function<bool (juce::int64)>& consume);
    bool skipMonolithData();
    bool copyMonolithData (juce::OutputStream& out, const juce::File& file);
    bool decodeMonolith (const juce::File& flacFile, const juce::File& target, const juce::String& name);

    VlacArchiver& archiver;
    // Held by reference, like the transaction: both must outlive the extraction.
    const ExtractionOptions& options;
    vantor::FileTransaction& files;
    std::unique_ptr<juce::InputStream> stream;
    juce::int64 partLength = 1;
    int partIndex = 1;
    // Set by extractInto to at least 1, since the total progress divides by it.
    int numParts = 1;
};

// Returns false without reporting an error; the callers do that, so one bad size gives one error.
bool VlacArchiver::Extraction::readFileSize (const juce::String& report, juce::int64& size)
{
    archiver.detail (report);

    if (! readSize (*stream, size))
        return false;

    archiver.detail (juce::String (size) + " bytes");
    return true;
}

// Takes the flag already read after the metadata and returns in it the first flag that belongs to
// neither a header nor an additional file. Both kinds are optional, so a flag that fits neither
// passes through untouched for extractInto to judge.
bool VlacArchiver::Extraction::extractAdditionalFiles (int& flag)
{
    juce::int64 size = 0;

    if (flag == BeginHeaderFile)
    {
        juce::File header;

        if (! readFileSize ("    Read Header file", size))
            return fail();

        if (! resolveEntry ("header.dat", header) || ! extractFile (header, size))
            return false;

        if (! check (EndHeaderFile))
            return fail();

        flag = archiver.readFlag (*stream);
    }

    while (flag == BeginAdditionalFile)
    {
        juce::String name;

        // The size stands before the name, so it is compared again once the name is consumed. With
        // 100 bytes left after a size of 98, the name "a" and its zero leave 98, which is enough;
        // "ab" leaves 97 and fails before any file is staged.
        if (! readFileSize ("    Read Additional file", size) || ! readText (*stream, maxNameBytes, name)
            || size > remainingBytes (*stream))
            return fail();

        juce::File file;

        if (! resolveEntry (name, file) || ! extractFile (file, size))
            return false;

        if (! check (EndAdditionalFile))
            return fail();

        flag = archiver.readFlag (*stream);
    }

    return true;
}

// Walks the data of one monolith over all its parts and calls consume once per part with the
// number of bytes there. Consume must read or skip exactly that many, because the next flag is
// read right behind them; it reports its own errors, so its false is passed on as it is.
bool VlacArchiver::Extraction::readMonolithData (bool writing, const std::function<bool (juce::int64)>& consume)
{
    juce::int64 size = 0;

    if (! check (BeginMonolithLength) || ! readSize (*stream, size) || ! check (EndMonolithLength))
        return fail();

    if (writing)
        archiver.status ("Creating temp file");

    if (! check (BeginMonolith))
        return fail();

    if (! consume (size))
        return false;

    auto flag = archiver.readFlag (*stream);

    while (flag == SplitMonolith)
    {
        // Replaces the stream member, so everything below reads from the new part, which repeats
        // the length fields but marks its data with ResumeMonolith instead of BeginMonolith.
        if (! openNextPart())
            return false;

        if (! check (BeginMonolithLength) || ! readSize (*stream, size) || ! check (EndMonolithLength))
            return fail();

        // Only a skipped monolith can be cancelled here; one being copied runs on until
        // decodeMonolith checks before its first step.
        if (! writing && archiver.shouldExit())
            return false;

        if (! check (ResumeMonolith))
            return fail();

        if (! consume (size))
            return false;

        flag = archiver.readFlag (*stream);
    }

    return flag == EndMonolith || fail();
}

// A skipped monolith still has to be walked to its end, through every part it spans, since the
// next entry starts behind it.
bool VlacArchiver::Extraction::skipMonolithData()
{
    return readMonolithData (false, [this] (juce::int64 size)
    {
        // Two flags were read since readSize compared the size. With 100 bytes left then, a size
        // of 95 passed, but only 92 remain now. The stream is looked up through this on every call
        // because a split replaces it.
        if (size > remainingBytes (*stream))
            return fail();

        stream->skipNextBytes (size);
        return true;
    });
}

// Appends the pieces of all parts to one output, so the parts of a split FLAC stream become
// continuous again. The file is used only to name the error.
bool VlacArchiver::Extraction::copyMonolithData (juce::OutputStream& out, const juce::File& file)
{
    return readMonolithData (true, [&] (juce::int64 size)
    {
        if (size > remainingBytes (*stream))
            return fail();

        switch (copyBytes (*stream, out, size))
        {
            case CopyResult::ok:          return true;
            case CopyResult::truncated:   return fail();
            case CopyResult::writeFailed: break;
        }

        return fail ("File write error for " + file.getFileName());
    });
}

bool VlacArchiver::Extraction::decodeMonolith (const juce::File& flacFile, const juce::File& target, const juce::String& name)
{
    juce::FlacAudioFormat flac;
    // The reader owns the file stream, and the flag has it deleted as well when no reader can be
    // made. Both are gone when this method returns, so the caller can delete the scratch file.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (flacFile), true));

    // Written as a negation so that a rate that is not a number is refused too.
    if (reader == nullptr || ! (reader->sampleRate > 0.0))
        return fail();

    archiver.detail ("    Samplerate: " + juce::String (reader->sampleRate, 1));
    archiver.detail ("    Channels: " + juce::String (reader->numChannels));
    archiver.detail ("    Length: " + juce::String (reader->lengthInSamples));

    const auto numChannels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    // VLAC holds one or two channels and at most as many blocks as its
    // offsets can address. A FLAC frame takes at least 8 bytes and holds at
    // most 65535 samples, so a header that states more samples than the data
    // can carry is damaged (the reader would fill the rest with silence).
    const auto mostSamples = (flacFile.getSize() / 8 + 1) * 65535;

    // An 80-byte file may state at most (80 / 8 + 1) * 65535 = 720,885 samples. The cast comes
    // before the multiplication because 1,048,576 blocks of 4096 frames make 2^32, more than an
    // int holds.
    if (numChannels < 1 || numChannels > 2 || length < 0 || length > mostSamples
        || length > (juce::int64) VlacConstants::maxBlocksPerFile * VlacConstants::blockSize)
        return fail();

    auto out = openStaged (target);

    if (out == nullptr)
        return fail ("File write error for " + target.getFileName());

    VantorLosslessAudioFormatWriter writer (out.release(), reader->sampleRate, numChannels);

    archiver.status ("Decompressing " + name);
    // Has to come before the first write, since it chooses where the encoded blocks are collected.
    writer.prepareForSize (length, numChannels);
    writer.setOptions (VlacEncoderOptions::getWritingPreset (options.supportFullDynamics));

    juce::AudioSampleBuffer buffer (numChannels, decodingStep);

    // A length of 600,000 is decoded in steps of 262,144, 262,144 and 75,712 frames; a length of 0
    // skips the loop and goes straight to the flush.
    for (juce::int64 pos = 0; pos < length; pos += decodingStep)
    {
        if (archiver.shouldExit())
            return false;

        const auto num = (int) std::min ((juce::int64) decodingStep, length - pos);

        if (! reader->read (&buffer, 0, num, pos, true, numChannels > 1)
            || ! writer.writeFromFloatArrays (buffer.getArrayOfReadPointers(), numChannels, num))
            return fail ("File write error for " + target.getFileName());

        if (options.progress != nullptr)
            *options.progress = (double) (pos + num) / (double) length;
    }

    // The writer's destructor would flush as well, but its result would be lost, and a monolith
    // that could not be written would count as extracted.
    if (! writer.flush())
        return fail ("File write error: Flushing file " + target.getFileName());

    return true;
}

// Handles one monolith, from the name behind the BeginName flag already read to its last data, and
// returns the following flag. The target is resolved even when the monolith ends up skipped, so a
// bad or refused name ends the extraction in every overwrite mode.
bool VlacArchiver::Extraction::extractMonolith (int& flag)
{
    juce::String name, timeText;

    if (! readText (*stream, maxNameBytes, name) || ! check (EndName))
        return fail();

    archiver.detail ("  Reading Monolith " + name);
    archiver.status ("Extracting " + name);
    setPartProgress();

    if (! check (BeginTime) || ! readText (*stream, maxNameBytes, timeText) || ! check (EndTime))
        return fail();

    if (archiver.shouldExit())
        return false;

    juce::File target;

    if (! resolveEntry (name, target))
        return false;

    // A monolith that is written replaces the existing one at the commit.
    bool write = true;

    if (target.exists())
    {
        switch (options.overwriteMode)
        {
            case 2:  write = true; break;
            // Strictly older: a file with exactly the archived time is kept. A time text that JUCE
            // cannot parse becomes the start of 1970, so a file with a later date is kept as well.
            case 0:  write = target.getLastModificationTime() < juce::Time::fromISO8601 (timeText); break;
            default: write = false; break;
        }
    }

    if (! write)
    {
        archiver.detail ("  Skipping File ");

        if (! skipMonolithData())
            return false;
    }
    else
    {
        archiver.detail ("  Overwriting File ");

        // The FLAC data goes into a scratch file of the transaction beside
        // the monolith, never over a file that stands there.
        const auto flacFile = files.createScratchFile (target);

        if (flacFile == juce::File())
            return fail ("File write error for " + target.getFileName());

        // The inner scope closes the scratch file, so that all of it is on disk before
        // decodeMonolith opens it for reading.
        bool ok = false;
        {
            auto flacOut = openForReplacing (flacFile);

            if (flacOut == nullptr)
                return fail ("File write error for " + target.getFileName());

            ok = copyMonolithData (*flacOut, flacFile);
            flacOut->flush();

            // Asked only when the copy succeeded, as a failed copy has already reported its error.
            if (ok && flacOut->getStatus().failed())
                ok = fail ("File write error for " + target.getFileName());
        }

        ok = ok && decodeMonolith (flacFile, target, name);
        // Runs after success and failure alike, so the FLAC data of at most one monolith takes up
        // space at a time.
        flacFile.deleteFile();

        if (! ok)
            return false;
    }

    flag = archiver.readFlag (*stream);
    return true;
}

//==============================================================================
VlacArchiver::VlacArchiver (juce::Thread* threadToUse)
    : thread (threadToUse)
{
}

bool VlacArchiver::extractSampleData (const ExtractionOptions& options)
{
    // Cleared for every run, so wasCancelled speaks of the latest extraction only.
    cancelled = false;

    // With a caller's transaction a true result means only that the archive was read completely;
    // the files replace the old ones when the caller commits.
    if (options.transaction != nullptr)
        return extractInto (options, *options.transaction);

    // Nothing stays of an extraction that did not read the whole archive;
    // the files it wrote replace the old ones only when it did.
    vantor::FileTransaction files;

    // The streams and the Extraction live inside this call, so the staged files are closed by the
    // time commit replaces the old ones with them.
    if (! extractInto (options, files))
        return false;

    if (const auto r = files.commit(); r.failed())
    {
        error (r.getErrorMessage());
        return false;
    }

    return true;
}

bool VlacArchiver::extractInto (const ExtractionOptions& options, vantor::FileTransaction& files)
{
    const auto& target = options.targetDirectory;

    if (! files.createDirectory (target))
        status ("Can't create target directory");

    Extraction x (*this, options, files);
    // The count serves the progress display alone; which part comes next is decided by the split
    // flags.
    x.numParts = std::max (1, getPartFiles (options.sourceFile).size());

    if (! x.openPart (options.sourceFile))
        return false;

    juce::String metadata;

    if (! x.check (BeginMetadata) || ! readText (*x.stream, maxMetadataBytes, metadata) || ! x.check (EndMetadata))
        return x.fail();

    detail (metadata);

    auto flag = readFlag (*x.stream);

    if (! x.extractAdditionalFiles (flag))
        return false;

    // Each round consumes one monolith and replaces the flag, so the loop ends at the first flag
    // that does not start another.
    while (flag == BeginName)
        if (! x.extractMonolith (flag))
            return false;

    // The archive ends with its end flag: a stream that simply stops was cut
    // short, and any other flag would drop what follows it.
    return flag == EndOfArchive || x.fail();
}

// Opens the file itself and reads only its beginning, so no extraction is needed. It shares
// checkFlag with the extraction and so changes getLastFlag and reports to the listener as well.
juce::var VlacArchiver::getMetadataJSON (const juce::File& archiveFile)
{
    juce::FileInputStream in (archiveFile);
    juce::String text;

    if (! in.openedOk() || ! checkFlag (in, BeginMetadata) || ! readText (in, maxMetadataBytes, text)
        || ! checkFlag (in, EndMetadata))
        return {};

    return vantor::ValueTreeReader::readJson (text);
}

int VlacArchiver::readFlag (juce::InputStream& stream)
{
    // The length is tested first because JUCE's readInt gives 0 at the end of a stream, and 0 is
    // BeginMetadata. The -1 used instead matches no flag an archive may contain.
    lastFlag = remainingBytes (stream) >= 4 ? stream.readInt() : EndOfStream;
    detail ("    R " + getFlagName (lastFlag));
    return lastFlag;
}

// The flag is consumed even when it does not match, so a caller cannot try another one on the same
// bytes; optional entries go through readFlag instead. The flag actually found stays in lastFlag.
bool VlacArchiver::checkFlag (juce::InputStream& stream, Flag expected)
{
    detail ("    R " + getFlagName (expected));
    lastFlag = remainingBytes (stream) >= 4 ? stream.readInt() : EndOfStream;
    return lastFlag == expected;
}

juce::File VlacArchiver::getPartFile (const juce::File& sourceFile, int partIndex)
{
    const auto file = sourceFile.getSiblingFile (sourceFile.getFileNameWithoutExtension() + ".vpk" + juce::String (partIndex));
    detail ("New Part " + file.getFileName());
    return file;
}

// Compares whole names without their extension: for "Lib.vpk1" the file "Lib.vpk2" counts, while
// "Lib2.vpk1" does not. The archive itself is in the list when it exists and has an extension.
juce::Array<juce::File> VlacArchiver::getPartFiles (const juce::File& archiveFile)
{
    juce::Array<juce::File> parts;
    const auto base = archiveFile.getFileNameWithoutExtension();

    for (const auto& f : archiveFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileNameWithoutExtension() == base && f.getFileExtension().isNotEmpty())
            parts.add (f);

    return parts;
}

juce::String VlacArchiver::getFlagName (int flag)
{
    static const char* const names[] = { "BeginMetadata", "EndMetadata", "BeginName", "EndName", "BeginTime",
                                         "EndTime", "BeginMonolithLength", "EndMonolithLength", "BeginMonolith",
                                         "EndMonolith", "SplitMonolith", "ResumeMonolith", "EndOfArchive" };

    // The range check also keeps EndOfStream (-1) and arbitrary values from a damaged archive from
    // indexing the table.
    return juce::isPositiveAndBelow (flag, (int) juce::numElementsInArray (names)) ? names[flag] : "Undefined";
}

void VlacArchiver::status (const juce::String& text) const
{
    if (listener != nullptr)
        listener->reportStatus (text);
}

void VlacArchiver::detail (const juce::String& text) const
{
    if (listener != nullptr)
        listener->reportDetail (text);
}

void VlacArchiver::error (const juce::String& text) const
{
    if (listener != nullptr)
        listener->reportError (text);
}

// Once the exit request was seen, the answer stays true for the rest of the run. Without a thread
// it is false throughout.
bool VlacArchiver::shouldExit()
{
    if (thread != nullptr && thread->threadShouldExit())
        cancelled = true;

    return cancelled;
}

} // namespace vlac
