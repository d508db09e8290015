#pragma once

// Fixtures of the documentation database tests: a temporary documentation
// folder, and cache files written as the documentation site writes them (a
// zstd frame with its content size around a binary value tree) or damaged
// on purpose.

#include "core/compression/ZCompressor.h"
#include "core/compression/ZstdStreams.h"
#include "tests/support/TestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <string>

namespace vantor::test
{

struct TemporaryDocs
{
    TemporaryDocs() { root.createDirectory(); }
    ~TemporaryDocs() { root.deleteRecursively(); }

    juce::File write (const juce::String& path, const juce::String& text) const
    {
        const auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    juce::File folder (const juce::String& path) const
    {
        const auto f = root.getChildFile (path);
        f.createDirectory();
        return f;
    }

    // Inside the process's own test home: test processes run side by side,
    // and a shared temporary folder would let two of them pick one name.
    const juce::File root { testHome().getNonexistentChildFile ("docs-db", {}, false) };
};

// A page with a header: its keywords, then the other "key: value" lines.
inline juce::String page (const juce::StringArray& keywords, const juce::StringArray& headerLines = {},
                          const juce::String& body = {})
{
    juce::String s ("---\nkeywords:\n");

    for (const auto& k : keywords)
        s << "- " << k << "\n";

    for (const auto& l : headerLines)
        s << l << "\n";

    return s + "---\n" + body;
}

inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// One frame with its content size, as the block compressor writes it.
inline bool writeFrame (const juce::File& file, const juce::MemoryBlock& content)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor;
    juce::MemoryBlock frame;

    if (compressor.compress (content, frame).failed())
        return false;

    return file.replaceWithData (frame.getData(), frame.getSize());
}

inline bool writeCacheFile (const juce::File& file, const juce::ValueTree& tree)
{
    return writeFrame (file, bytesOf (tree));
}

// A frame written by the streaming compressor: no content size.
inline bool writeFrameWithoutSize (const juce::File& file, const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream* target = new juce::MemoryOutputStream();
    juce::MemoryBlock frame;

    {
        zstd::ZstdOutputStream out (target);
        out.write (content.getData(), content.getSize());
        out.flush();
        frame = target->getMemoryBlock();
    }

    return file.replaceWithData (frame.getData(), frame.getSize());
}

// A frame header that states the content size, then one raw block of one
// byte.
inline bool writeFrameClaiming (const juce::File& file, juce::uint64 contentSize)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0xFD2FB528);
    out.writeByte ((char) 0xe0); // 8 bytes of content size, single segment
    out.writeInt64 ((juce::int64) contentSize);
    const char block[] = { 0x09, 0x00, 0x00, 'x' }; // last, raw, one byte
    out.write (block, sizeof (block));
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// "Item" trees nested depth deep, in the binary form.
inline juce::MemoryBlock nestedTreeBytes (int depth)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("Item");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i + 1 < depth ? 1 : 0);
    }

    return out.getMemoryBlock();
}

// Every file and folder below the folder, hidden ones among them, by
// relative path: folders as "path/" (no bytes), files with their bytes. The
// bytes are kept as std::string, whose comparison is defined for empty
// files (juce::MemoryBlock's passes a null pointer to memcmp).
using Listing = std::map<juce::String, std::string>;

inline Listing listingBelow (const juce::File& folder)
{
    Listing entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto path = file.getRelativePathFrom (folder);

        if (file.isDirectory())
        {
            entries[path + "/"] = {};
        }
        else
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            entries[path] = bytes.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
    }

    return entries;
}

// The paths of the listing whose name starts with a dot.
inline juce::StringArray hiddenPaths (const Listing& listing)
{
    juce::StringArray paths;

    for (const auto& [path, bytes] : listing)
        if (juce::File::createFileWithoutCheckingPath ("/" + path.trimCharactersAtEnd ("/")).getFileName().startsWithChar ('.'))
            paths.add (path);

    return paths;
}

} // namespace vantor::test
