#pragma once

// The dialog data file: a dialog's description and its assets in one binary
// file. Integers are little-endian (int32 and int64); a block of compressed
// bytes is preceded by its byte count (int64) and holds one zstd frame
// (level 19, no dictionary) of its bytes; a text is compressed as its UTF-8
// bytes and one zero byte.
//
//   header              int32 9133, 1, 0, 0, 9134
//   description block   int32 9124; block: the description JSON; int32 9125
//   asset section       int32 9126
//   each asset          int32 9127; block: the asset JSON; int32 9128;
//                       int32 9130; block: the asset's data; int32 9131
//   end                 int32 9132
//
// The description JSON is Dialog::exportAsJSON of the state's first dialog
// without "GlobalState" and "Assets"; the asset JSON is Asset::toJSON with
// "Filename" only for an asset whose path names an existing regular file,
// and then only that file's name. Assets of an operating system other than
// 0 (every one) and 1 (Windows) are not written.
//
// The file is outside input when read: every block size is checked against
// the bytes the stream has left (or the largest frame the compressor takes
// when its length is unknown) before anything is allocated, texts must be
// UTF-8 and JSON goes through the checked reader (ValueTreeReader), so a
// damaged file throws a text, never more.
//
// Threads: the writers on the message thread (they read the state's dialog
// list), never while the state is reset; the readers on any thread but the
// audio thread (they keep no state).

#include "dialogs/multipage/Asset.h"

#include <juce_core/juce_core.h>

namespace vantor::multipage
{

class State;

namespace DataFileMarkers
{
    enum : int
    {
        descriptionStart = 9124,
        descriptionEnd = 9125,
        assetSectionStart = 9126,
        assetJsonStart = 9127,
        assetJsonEnd = 9128,
        assetDataStart = 9130,
        assetDataEnd = 9131,
        fileEnd = 9132,
        headerStart = 9133,
        headerEnd = 9134
    };
}

// Writes the whole file to the stream. Fails "No dialog to export" when the
// state shows no dialog (nothing written), "Error writing description" when
// the header, the description block or the asset section start did not
// reach the stream, "Error writing asset " + ID when an asset's records did
// not, and "Error writing the end of the file" for the end marker. On a
// failure the stream keeps what reached it before.
juce::Result writeDialogDataFile (State& state, juce::OutputStream& stream);

// The same file into target, replaced whole or not at all
// (CheckedFileWrite): on any failure the target is as it was. Fails as
// above, or "Error writing " + the target's path.
juce::Result writeDialogDataFile (State& state, const juce::File& target);

// Reads the description block at the stream's position, skipping the
// header first when the stream starts with it, and leaves the stream
// behind the block's bytes (before its 9125). A void var when the stream
// starts with neither the header nor the block marker (those four bytes
// consumed). Throws a juce::String: "Failed to read " + n + " bytes" for a
// size below 1, beyond the stream or beyond the largest frame, or a stream
// that ends inside the block; the compressor's text for a frame that does
// not expand; "Invalid description" for a text that is not UTF-8 or not a
// JSON object the checked reader accepts.
juce::var readDialogDescription (juce::InputStream& stream);

// Reads the asset records that follow a description block: from the
// stream's position where readDialogDescription left it (its 9125), or at
// the 9126 of the asset section, up to and including the end marker 9132.
// Each record becomes an embedded asset (Asset::fromMemory: its "Type",
// "ID", "Filename" and "OperatingSystem", the data expanded); a record of an
// operating system other than 0 or 1 is skipped. Throws a juce::String:
// "Failed to read " + n + " bytes" as above, "Invalid asset section" for a
// marker out of place or a stream that ends before 9132, "Invalid asset"
// for a record JSON that is not a UTF-8 JSON object, "Invalid data of asset
// " + ID for data that does not expand.
Asset::List readDialogAssets (juce::InputStream& stream);

// The whole file from the stream's position: the description
// (readDialogDescription) with "Assets" set to its asset records as
// embedded entries ("Type", "ID", "Filename" only when it is a plain name,
// "RelativePath" false, "OperatingSystem", "Data": the compressed data), as
// the dialog state builds its assets from (State.h); an "Assets" key of the
// description itself, which the writer never writes, is replaced (a file
// from outside may not make a state read files of this machine: a
// description read alone keeps it). Void and throwing as
// the two readers above. As for every embedded entry, a state takes data of
// exactly one byte as left out of this build.
juce::var readDialogWithAssets (juce::InputStream& stream);

} // namespace vantor::multipage
