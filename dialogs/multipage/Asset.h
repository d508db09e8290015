#pragma once

// Asset: one file a dialog description brings (an image, a font, a text, a
// style sheet, a zip archive or any file to copy), read from a file next to
// the description or carried in it as zstd data. Elements and style sheets
// refer to it as "${" + ID + "}"; the dialog state (State.h) keeps the list
// and answers the look-ups.
//
// Description of one asset (an object of the "Assets" array): "Type" (int,
// only for embedded assets: a file asset takes its type from its
// extension), "ID", "Filename" (relative to the state's root folder with "/"
// separators when "RelativePath" is true), "RelativePath", "OperatingSystem"
// (0 every platform, 1 Windows, 4 left out of this build) and "Data" (the
// embedded bytes, compressed).
//
// Threads: look-ups on the message thread and the job thread; an asset is
// not changed while a description is shown (loadFromFile and toText with
// reload only on the message thread). writeToFile on the job thread.

#include "dialogs/css/sheets/StyleSheetCollection.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor::multipage
{

class Job;

class Asset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Asset>;
    using List = juce::ReferenceCountedArray<Asset>;

    enum class Type : int
    {
        Image = 0,
        File = 1,
        Font = 2,
        Text = 3,
        CSS = 4,
        Archive = 5,
        numTypes
    };

    // The bytes an embedded "Data" may expand to (a larger frame is refused
    // before anything is allocated for it).
    static juce::uint64 getMaxExpandedSize() noexcept;

    // A file asset: ID "asset_" + getPathHash (the full path), the file
    // read at once (empty data when it cannot be opened).
    Asset (const juce::File& file, Type type);

    // "asset_" + the unsigned decimal text of the path's hash: from 0, for
    // every code point c, hash = hash * 101 + c (modulo 2^64).
    static juce::uint64 getPathHash (const juce::String& fullPath) noexcept;

    // Reads the file named by filename; the data stays as it was when it
    // cannot be opened, is no regular file or is larger than
    // getMaxExpandedSize.
    void loadFromFile();

    // An embedded asset from the compressed block (expanded in place; a frame
    // that cannot be expanded, or would exceed getMaxExpandedSize, leaves the
    // block as it was). Data of exactly one byte marks the asset os 4.
    static Ptr fromMemory (juce::MemoryBlock& data, Type type, const juce::String& filename, const juce::String& id);

    // From one "Assets" entry: a file asset when "Filename" is there and the
    // root folder exists, else an embedded asset from "Data". Null for an
    // entry that is no object, or has neither a usable file nor data.
    static Ptr fromJSON (const juce::var& description, const juce::File& rootDirectory);

    // "Type", "ID", "RelativePath", "OperatingSystem", "Filename" (the data
    // is not written).
    juce::var toJSON (const juce::File& rootDirectory) const;
    juce::String getFilePath (const juce::File& rootDirectory) const;

    // Image for extensions an image format accepts; ".txt", ".md", ".js",
    // ".html" Text; ".ttf", ".otf" Font; ".css" CSS; ".zip" Archive
    // (compared with case); anything else File.
    static Type getTypeFromFile (const juce::File& file);

    // The decoded picture of an image asset (null for other types). Pictures
    // are cached by the asset ID and a hash of the data, so a new asset that
    // takes an old one's ID or memory never shows the old picture.
    juce::Image toImage() const;

    // A font on the typeface of a font asset (JUCE's default height), else
    // the default font at 13.
    juce::Font toFont() const;

    // The data as UTF-8 text, for text and CSS assets ("" for other types or
    // bytes that are not UTF-8). With reload an absolute file is read again.
    juce::String toText (bool reload);

    // The data followed by the additional CSS, parsed into style sheets
    // (parse errors dropped: the rules read before the error stay).
    simple_css::StyleSheet::Collection toStyleSheet (const juce::String& additionalCss) const;

    // Writes the data to the target in chunks of 8192 bytes, setting the
    // job's progress to the share written before each chunk. The target is
    // replaced whole or not at all. Throws a failed juce::Result:
    // "Trying to access an asset that isn't included in the current OS" (os
    // neither 0 nor 1), "Error at writing file: " + the system's error (the
    // file cannot be made), "File write operation failed at <k>kb. Disk
    // full?" (a short write, a failed flush or an exit request of the writing
    // thread, the job thread as a rule; nothing reached the target).
    bool writeToFile (const juce::File& target, Job& job) const;

    int os = 0;
    Type type = Type::File;
    juce::MemoryBlock data;
    juce::String id;
    juce::String filename;
    bool useRelativePath = false;

private:
    Asset() = default;

    JUCE_DECLARE_NON_COPYABLE (Asset)
};

} // namespace vantor::multipage
