#pragma once

// VlacArchiver: extracts a multi-part sample archive into a folder.
//
// An archive is a stream of flags (signed 32-bit little-endian), sizes
// (signed 64-bit little-endian) and zero-terminated UTF-8 texts split over
// part files "<name>.vpk1", "<name>.vpk2" ...:
//
//   BeginMetadata, JSON text, EndMetadata
//   [BeginHeaderFile, size, bytes, EndHeaderFile]                    -> "header.dat"
//   {BeginAdditionalFile, size, relative name, bytes, EndAdditionalFile}
//   {BeginName, name, EndName, BeginTime, ISO 8601 time, EndTime,
//    BeginMonolithLength, L, EndMonolithLength, BeginMonolith, L bytes of FLAC,
//    (EndMonolith | SplitMonolith, and in the next part: BeginMonolithLength,
//     L2, EndMonolithLength, ResumeMonolith, L2 bytes, EndMonolith | ...)}
//   EndOfArchive
//
// Additional files are copied out as they are; every monolith is decoded from
// FLAC and written as a VLAC file (with per-chunk normalisation when full
// dynamics are asked for). Overwrite modes for existing monoliths: 0 replace
// only a file older than the archived time, 1 never replace (also any unknown
// mode), 2 always replace.
//
// Downloaded archives are not trusted: a name that is absolute or leads out
// of the target folder (a folder name of dots alone, as "..", included), a
// size that is negative or larger than what is left of its part, a stream
// that ends early or any unexpected flag ends the extraction with "Read
// error"; a part that cannot be opened with "Read error: the part <file
// name> is missing"; a failed write with "File write error for <name>". A
// link that already stands below the target folder (an archive cannot make
// one) is followed only while it leads to a place inside the target folder:
// a name that it would lead out of ends the extraction with "<name> would be
// written through a link that leads out of <target folder>".
//
// Nothing is half done: every file is written as the new content of a file
// transaction (vantor::FileTransaction: beside the file it replaces, under a
// hidden name; the FLAC data of a monolith in a scratch file there) and
// replaces the old file only once the whole archive was read. Every failure
// and a cancelled extraction return false with the target folder as it was
// (the folders it made removed again). A caller may hand in a transaction
// of its own (to commit the files together with files of its own); the
// extraction then leaves the commit, or the undo, to it.
//
// Cancelling: the thread given at construction is asked to exit; the
// extraction then returns false at its next check (before each monolith's
// file decision, between the parts of a skipped monolith, before each
// decoding step) without an error, and wasCancelled says so.
//
// Threads: extractSampleData runs on the calling thread (a background thread
// of the caller's); the progress values are atomic, so the caller's interface
// reads them on its own thread without locking; the listener is called on
// the extracting thread.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vantor
{
class FileTransaction;
}

namespace vlac
{

class VlacArchiver
{
public:
    enum Flag
    {
        BeginMetadata = 0,
        EndMetadata,
        BeginName,
        EndName,
        BeginTime,
        EndTime,
        BeginMonolithLength,
        EndMonolithLength,
        BeginMonolith,
        EndMonolith,
        SplitMonolith,
        ResumeMonolith,
        EndOfArchive,
        BeginHeaderFile,
        EndHeaderFile,
        BeginAdditionalFile,
        EndAdditionalFile,

        // What readFlag returns when the stream has no whole flag left.
        EndOfStream = -1
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void reportStatus (const juce::String& text) = 0;
        virtual void reportDetail (const juce::String& text) = 0;
        virtual void reportError (const juce::String& text) = 0;
    };

    struct ExtractionOptions
    {
        int overwriteMode = 0;
        bool supportFullDynamics = false;
        juce::File sourceFile;
        juce::File targetDirectory;

        // Written during the extraction when set: the decoding progress of
        // the current monolith, the read position within the current part
        // and the total progress (all 0..1).
        std::atomic<double>* progress = nullptr;
        std::atomic<double>* partProgress = nullptr;
        std::atomic<double>* totalProgress = nullptr;

        // When set, the files go into this transaction and the caller
        // commits it (see the class comment).
        vantor::FileTransaction* transaction = nullptr;

        // When set, asked for every file the archive names (below the
        // target folder, its links checked): a text refuses the file and
        // ends the extraction with that text as its error.
        std::function<juce::String (const juce::File&)> checkFile;
    };

    // The thread's exit request cancels (may be null: never cancelled).
    explicit VlacArchiver (juce::Thread* threadToUse = nullptr);

    void setListener (Listener* newListener) noexcept { listener = newListener; }

    bool extractSampleData (const ExtractionOptions& options);

    // The metadata text of the archive parsed as JSON (void when the archive
    // does not start with it).
    juce::var getMetadataJSON (const juce::File& archiveFile);

    // Reads a flag and reports "    R " + its name as detail.
    int readFlag (juce::InputStream& stream);

    // Reports "    R " + the expected flag's name, reads a flag and compares.
    bool checkFlag (juce::InputStream& stream, Flag expected);

    // The sibling part file k ("<name>.vpk<k>"); reports "New Part " + its name.
    juce::File getPartFile (const juce::File& sourceFile, int partIndex);

    // The files beside the archive with its name and any extension.
    static juce::Array<juce::File> getPartFiles (const juce::File& archiveFile);

    static juce::String getFlagName (int flag);

    int getLastFlag() const noexcept { return lastFlag; }

    // Whether the last extraction ended because its thread was asked to exit.
    bool wasCancelled() const noexcept { return cancelled; }

private:
    struct Extraction;

    bool extractInto (const ExtractionOptions& options, vantor::FileTransaction& files);

    void status (const juce::String& text) const;
    void detail (const juce::String& text) const;
    void error (const juce::String& text) const;
    bool shouldExit();

    juce::Thread* thread;
    Listener* listener = nullptr;
    int lastFlag = EndOfStream;
    bool cancelled = false;
};

} // namespace vlac
