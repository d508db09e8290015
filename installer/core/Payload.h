#pragma once

// The payload: the plug-in deliverables that the installer carries as one
// zip archive, written into the folders the user chose.
//
// extract_payload works in two passes over the archive. The pre-flight pass
// only opens the existing destination files (and asks the in-use layer), so
// a plug-in that a workstation still holds is found before anything is
// overwritten. The writing pass writes each file to a hidden sibling,
// flushes it, checks its size and CRC-32 and then renames it over the
// destination (CheckedFileWrite::StagedReplacement): a failed file stays as
// it was, no sibling is left, and a workstation that has the old library
// mapped keeps its bytes. Entries are copied at most to their declared size
// (ZipDirectory::copyEntry). Earlier files stay written after a later
// failure; entries without a safe relative path are skipped silently.
//
// Entry names use "\" as their separator; the destination rule looks at the
// name with "/" for "\": a name ending in ".vst3" or holding ".vst3/" goes
// into the VST3 folder, ".component" into the AU folder, ".aaxplugin" into
// the AAX folder (first match wins; an absent folder means no destination).
// AAX entries get the read-only handling: a destination file without write
// bits gets them for the step and its mode back afterwards.
//
// Threads: the installation task's thread (any but the audio thread).

#include "installer/core/FileErrors.h"

#include <optional>

namespace vantor::installer
{

// The folders of an installation (the library folder is not used here).
struct InstallOptions
{
    juce::String libraryPath;
    std::optional<juce::String> vst3Path, auPath, aaxPath;
};

// The destination folder of a converted entry name ("/" separators), or
// none.
std::optional<juce::String> destination_for_entry (const juce::String& convertedName, const InstallOptions& options);

// Whether a converted name is an AAX entry (ends with ".aaxplugin" or holds
// ".aaxplugin/").
bool is_aax_entry (const juce::String& convertedName);

// The entry name as a relative path with "/" separators, or none when it
// holds a NUL, a drive or network prefix or a root, or climbs above its
// start with ".."; "." components are dropped. A folder entry keeps its
// trailing "/".
std::optional<juce::String> safe_relative_path (const juce::String& entryName);

// The pre-flight step on one destination: the file opened for writing
// (existing files only, nothing changed) and asked about; a missing file or
// folder, and a link that will be replaced, pass. A failure is described
// with "check existing file".
juce::Result check_existing_file (const juce::File& destination);

// Runs step on the destination with the read-only handling of AAX entries.
juce::Result with_read_only_cleared (const juce::File& destination, bool isAaxEntry,
                                     const std::function<juce::Result()>& step);

// Writes every plug-in entry of the archive in `archive` into the folders of
// the options, or the text of the first failure: "Invalid ZIP archive: ",
// "Error reading archive entry <i>: ", a folder's system text, or a text of
// describe_file_error.
juce::Result extract_payload (juce::InputStream& archive, const InstallOptions& options);

// Whether an installation would overwrite an earlier one: true when, for any
// entry of the archive (folders too) with a destination and a safe relative
// path, the destination folder joined with the path's first component
// exists (file or folder). The library folder is not looked at. Failures:
// "Invalid ZIP archive: " or "Error reading archive entry <i>: " with the
// reader's message.
juce::Result check_existing_plugins (juce::InputStream& archive, const InstallOptions& options, bool& result);

} // namespace vantor::installer
