#pragma once

// The background tasks that put files on disk (namespace
// multipage::factory), each whole or not at all: what they write is staged
// beside its place (core/files/FileTransaction.h) and moved in only when the
// whole task succeeded, so a failed or stopped task leaves the target as it
// was and says why.
// - UnzipTask ("Unzip Action"): extracts a zip file ("Source", an absolute
//   path) or the archive asset named by "Source" into "Target"; "Overwrite"
//   (true when missing) keeps existing files when false, "SkipIfNoSource"
//   succeeds without an archive, "SkipFirstFolder" drops the first folder of
//   every entry path (entries left with no name are skipped), "DecodeFlac"
//   writes a ".flac" entry (any case) as a ".wav" file (a FLAC that does not
//   decode, or whose header states more samples than the file can hold, is
//   kept), "Cleanup" deletes a zip file afterwards. Entries whose
//   path leads out of "Target" (an absolute name, "..") and link entries are
//   skipped: nothing is written, converted or recorded for them. Each
//   entry's data is read bounded by its declared size and checked against
//   its checksum; the first entry that fails ends the task with the reason.
//   The archive unpacks within TaskLimits (TaskLimits.h): the sum of the
//   declared sizes is checked against the largest extraction and the free
//   space of the target drive before the first entry, and every byte
//   written is counted against the same bound (a FLAC's WAV included).
// - CopyAsset ("CopyAsset"): writes the asset named by "Source" into the
//   folder "Target" under the asset's file name.
// - CopySiblingFile ("CopySiblingFile"): copies the file or folder "Source"
//   into the existing folder "Target" (a folder as a folder of its name,
//   with its tree).
// - VlacDecoder ("VLAC Decoder"): extracts the multi-part sample archive
//   "Source" into "Target" with the engine's archiver (its reports reach the
//   event log as type 15); "Cleanup" deletes the archive's part files.
//
// Threads: the tasks run on the dialog state's job thread and stop at the
// thread's exit request (between entries and between the buffers of an
// entry or a FLAC decode, in the archiver, in waits).

#include "dialogs/multipage/tasks/BackgroundTask.h"

namespace vantor::multipage::factory
{

class UnzipTask : public BackgroundTask
{
public:
    UnzipTask (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "Unzip Action"; }
    static juce::Result performTask (WaitJob& job);
};

class CopyAsset : public BackgroundTask
{
public:
    CopyAsset (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "CopyAsset"; }
    static juce::Result performTask (WaitJob& job);
};

class CopySiblingFile : public BackgroundTask
{
public:
    CopySiblingFile (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "CopySiblingFile"; }
    static juce::Result performTask (WaitJob& job);
};

class VlacDecoder : public BackgroundTask
{
public:
    VlacDecoder (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "VLAC Decoder"; }
    static juce::Result performTask (WaitJob& job);
};

} // namespace vantor::multipage::factory
