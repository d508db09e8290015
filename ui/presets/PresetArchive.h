#pragma once

// PresetArchive: whole sets of user presets moved between installations,
// as a collection file (".vpa") or as text on the clipboard. Both carry the
// tree "PresetCollection" with one child per ".preset" file: the file's XML
// as a tree, plus "FilePath", its path relative to the user-preset root
// with '/' between folders.
//
// - ".vpa" file: one zlib stream (level 9) of the collection in JUCE's
//   binary tree form.
// - Clipboard text: "[START_PRESETS]", the same zlib stream in JUCE's
//   memory-block Base64 form, "[END_PRESETS]", without blanks or line
//   breaks. Reading skips blanks, line breaks and other characters outside
//   '+' ... 'z' inside the payload (a mail program may wrap it), but nothing
//   before the start or after the end marker; a text that is not
//   well-formed UTF-8 holds no markers.
//
// Every command takes the root and the category folder selected in the
// browser (a path that is no folder when none is). Exports of a category
// keep root-relative paths; an import into an existing category folder
// writes every preset flat into it, otherwise it recreates the bank and
// category folders below the root.
//
// Collections come from outside: only a regular file is read, the file and
// its inflated bytes are capped (maxArchiveBytes each; beyond that it
// counts as corrupt) and read through the checked tree reader, preset files
// through the checked XML reader. A child whose path is absolute, leads out
// of the root (or out of the target folder when importing flat), also
// through a link standing there, or does not name a ".preset" file is not
// written and counts as refused, and so is one whose XML text would not read
// back through the checked reader (a type or property name that is no XML
// name). Writes replace a file whole or leave it as
// it was (CheckedFileWrite); the final message names how many were
// imported, not updated (an existing file kept without the replace answer),
// refused and could not be written. An export whose file could not be written, or
// whose collection holds more than an import reads, shows "Error" and
// leaves an existing file as it was.
//
// Questions and messages go through the engine's message windows
// (ui/dialogs/MessageWindows.h), the file choosers and the clipboard
// through the platform dialog seam.
//
// Threads: the message thread (the commands block in modal windows).

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;

struct PresetArchive
{
    // The largest collection file read, and the most bytes it may inflate to.
    static constexpr juce::int64 maxArchiveBytes = 64 * 1024 * 1024;

    static constexpr const char* startMarker = "[START_PRESETS]";
    static constexpr const char* endMarker = "[END_PRESETS]";

    static void exportToClipboard (const juce::File& root, const juce::File& category, MainController* mc = nullptr);
    static void exportToFile (const juce::File& root, const juce::File& category, MainController* mc = nullptr);
    static void importFromClipboard (const juce::File& root, const juce::File& category, MainController* mc = nullptr);
    static void importFromFile (const juce::File& root, const juce::File& category, MainController* mc = nullptr);

    // The collection of the category (or of the whole root when the
    // category is no folder), after the export question; invalid when the
    // user declined, a preset file could not be read or the collection holds
    // more than an import reads (both "Error").
    static juce::ValueTree collectPresets (const juce::File& root, const juce::File& category, MainController* mc = nullptr);

    // Writes the collection's presets (see the header comment), after the
    // import and replace questions.
    static void importCollection (const juce::File& root, const juce::File& targetFolder,
                                  const juce::ValueTree& collection, MainController* mc = nullptr);

    // Every file below the folder, in the order of the listing, but hidden
    // files, names starting with "." and extensions other than ".preset"
    // (exactly, case-sensitive).
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder);

    // The clipboard text of a collection, and the collection of such a text
    // (invalid when the markers are missing or the payload does not decode).
    static juce::String createClipboardText (const juce::ValueTree& collection);
    static bool hasMarkers (const juce::String& text);
    static juce::ValueTree readClipboardText (const juce::String& text);

    // The file form of a collection, and the collection of a file (invalid
    // for a missing, larger, damaged or foreign file, and for anything but a
    // regular file: a device or a pipe).
    static juce::MemoryBlock compressCollection (const juce::ValueTree& collection);
    static juce::ValueTree readCollectionFile (const juce::File& file);

    // Where a child with that "FilePath" lands: below the root, or directly
    // in the target folder when that is a folder; an empty file for a path
    // that is refused (see the header comment).
    static juce::File getDestination (const juce::File& root, const juce::File& targetFolder, const juce::String& path);
};

} // namespace vantor
