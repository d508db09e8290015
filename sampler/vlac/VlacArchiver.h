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
// of the target folder, a size that is negative or larger than what is left
// of its part, a stream that ends early, a missing next part or any
// unexpected flag ends the extraction with "Read error"; a failed write with
// "File write error for <name>". Every failure returns false, and a file
// whose extraction failed (or, for a monolith, was cancelled) is removed
// rather than left incomplete; files finished before stay.
//
// Cancelling: the thread given at construction is asked to exit; the
// extraction then returns false at its next check (before each monolith's
// file decision, between the parts of a skipped monolith, before each
// decoding step).
//
// Threads: extractSampleData runs on the calling thread (a background thread
// of the caller's); the progress values are plain doubles that the caller's
// interface reads without locking; the listener is called on that thread.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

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
        double* progress = nullptr;
        double* partProgress = nullptr;
        double* totalProgress = nullptr;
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

private:
    struct Extraction;

    void status (const juce::String& text) const;
    void detail (const juce::String& text) const;
    void error (const juce::String& text) const;
    bool shouldExit() const;

    juce::Thread* thread;
    Listener* listener = nullptr;
    int lastFlag = EndOfStream;
};

} // namespace vlac
