#include "dialogs/multipage/DataFile.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ZipDirectory.h"
#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

namespace
{

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
namespace M = DataFileMarkers;

//==============================================================================
// Writing

// A text's UTF-8 bytes and one zero byte, compressed.
juce::MemoryBlock compressText (Compressor& compressor, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    juce::MemoryBlock bytes (utf8, std::strlen (utf8) + 1);
    juce::MemoryBlock compressed;

    if (compressor.compress (bytes, compressed).failed())
        return {};

    return compressed;
}

bool writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block)
{
    return block.getSize() > 0
        && out.writeInt64 ((juce::int64) block.getSize())
        && out.write (block.getData(), block.getSize());
}

juce::String toJsonText (const juce::var& v)
{
    return juce::JSON::toString (v, false, 15);
}

juce::var createAssetJson (const Asset& asset, const juce::File& rootDirectory)
{
    auto json = asset.toJSON (rootDirectory);
    auto* o = json.getDynamicObject();
    o->removeProperty ("Filename");

    const auto& path = asset.filename;

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        const juce::File file (path);

        if (file.existsAsFile())
            o->setProperty ("Filename", file.getFileName());
    }

    return json;
}

//==============================================================================
// Reading

juce::String failedToRead (juce::int64 n)
{
    return "Failed to read " + juce::String (n) + " bytes";
}

int readMarker (juce::InputStream& in)
{
    char bytes[4];

    if (in.read (bytes, 4) != 4)
        return 0; // no marker of this file is 0

    return (int) juce::ByteOrder::littleEndianInt (bytes);
}

// One block: its int64 size (checked before anything is allocated) and its
// bytes.
juce::MemoryBlock readBlock (juce::InputStream& in)
{
    char sizeBytes[8];

    if (in.read (sizeBytes, 8) != 8)
        throw failedToRead (8);

    const auto n = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizeBytes);
    const auto remaining = in.getNumBytesRemaining();
    const auto largestFrame = (juce::int64) ZSTD_compressBound ((size_t) zstd::maxExpandedSize);

    if (n < 1 || n > largestFrame || (remaining >= 0 && n > remaining))
        throw failedToRead (n);

    juce::MemoryBlock block ((size_t) n);
    juce::int64 done = 0;

    while (done < n)
    {
        const auto chunk = (int) juce::jmin ((juce::int64) (1 << 20), n - done);
        const auto got = in.read (static_cast<char*> (block.getData()) + done, chunk);

        if (got <= 0)
            throw failedToRead (n);

        done += got;
    }

    return block;
}

// The bytes of a frame, expanded (the compressor's text thrown when they do
// not expand).
juce::MemoryBlock expandBlock (const juce::MemoryBlock& frame)
{
    Compressor compressor;
    return compressor.decompressBlock (frame);
}

// The JSON object of an expanded text block (up to its first zero byte),
// or void when the bytes are not UTF-8 or no object the checked reader
// accepts.
juce::var readJsonObject (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t length = 0;

    while (length < bytes.getSize() && data[length] != 0)
        ++length;

    if (length == 0 || ! ZipDirectory::isWellFormedUtf8 (data, length))
        return {};

    juce::MemoryBlock terminated (data, length);
    terminated.append ("", 1);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (terminated.getData()), (int) length);

    auto v = ValueTreeReader::readJson (text);
    return v.getDynamicObject() != nullptr ? v : juce::var();
}

} // namespace

//==============================================================================
juce::Result writeDialogDataFile (State& state, juce::OutputStream& out)
{
    const auto dialogs = state.getDialogs();

    if (dialogs.isEmpty())
        return juce::Result::fail ("No dialog to export");

    juce::var description;
    dialogs.getFirst()->exportAsJSON (description);

    if (auto* o = description.getDynamicObject())
    {
        o->removeProperty ("GlobalState");
        o->removeProperty ("Assets");
    }

    Compressor compressor;
    const auto descriptionBlock = compressText (compressor, toJsonText (description));

    const auto headerWritten = out.writeInt (M::headerStart) && out.writeInt (1) && out.writeInt (0)
                            && out.writeInt (0) && out.writeInt (M::headerEnd)
                            && out.writeInt (M::descriptionStart) && writeBlock (out, descriptionBlock)
                            && out.writeInt (M::descriptionEnd) && out.writeInt (M::assetSectionStart);

    if (! headerWritten)
        return juce::Result::fail ("Error writing description");

    for (auto& asset : state.getAssets())
    {
        if (asset->os != 0 && asset->os != 1)
            continue;

        const auto json = compressText (compressor, toJsonText (createAssetJson (*asset, state.rootDirectory)));

        juce::MemoryBlock data;
        const auto compressed = compressor.compress (asset->data, data).wasOk();

        const auto written = compressed
                          && out.writeInt (M::assetJsonStart) && writeBlock (out, json) && out.writeInt (M::assetJsonEnd)
                          && out.writeInt (M::assetDataStart) && writeBlock (out, data) && out.writeInt (M::assetDataEnd);

        if (! written)
            return juce::Result::fail ("Error writing asset " + asset->id);
    }

    if (! out.writeInt (M::fileEnd))
        return juce::Result::fail ("Error writing the end of the file");

    out.flush();
    return juce::Result::ok();
}

juce::Result writeDialogDataFile (State& state, const juce::File& target)
{
    juce::MemoryOutputStream out;
    const auto result = writeDialogDataFile (state, out);

    if (result.failed())
        return result;

    if (! CheckedFileWrite::replaceWithData (target, out.getData(), out.getDataSize()))
        return juce::Result::fail ("Error writing " + target.getFullPathName());

    return juce::Result::ok();
}

//==============================================================================
juce::var readDialogDescription (juce::InputStream& in)
{
    auto marker = readMarker (in);

    if (marker == M::headerStart)
    {
        // The rest of the header: 1, 0, 0, 9134.
        const int expected[] = { 1, 0, 0, M::headerEnd };

        for (auto e : expected)
            if (readMarker (in) != e)
                return {};

        marker = readMarker (in);
    }

    if (marker != M::descriptionStart)
        return {};

    const auto block = readBlock (in);
    const auto description = readJsonObject (expandBlock (block));

    if (description.isVoid())
        throw juce::String ("Invalid description");

    return description;
}

Asset::List readDialogAssets (juce::InputStream& in)
{
    const juce::String invalidSection ("Invalid asset section");

    auto marker = readMarker (in);

    if (marker == M::descriptionEnd)
        marker = readMarker (in);

    if (marker != M::assetSectionStart)
        throw invalidSection;

    Asset::List assets;

    for (;;)
    {
        marker = readMarker (in);

        if (marker == M::fileEnd)
            return assets;

        if (marker != M::assetJsonStart)
            throw invalidSection;

        const auto json = readJsonObject (expandBlock (readBlock (in)));

        if (json.isVoid())
            throw juce::String ("Invalid asset");

        if (readMarker (in) != M::assetJsonEnd || readMarker (in) != M::assetDataStart)
            throw invalidSection;

        const auto id = json["ID"].toString();
        const auto frame = readBlock (in);

        if (readMarker (in) != M::assetDataEnd)
            throw invalidSection;

        const auto os = ValueTreeReader::toInt (json["OperatingSystem"], -1);

        if (os != 0 && os != 1)
            continue;

        juce::MemoryBlock data;

        try
        {
            data = expandBlock (frame);
        }
        catch (const juce::String&)
        {
            throw "Invalid data of asset " + id;
        }

        const auto type = (Asset::Type) ValueTreeReader::toInt (json["Type"], 0, (int) Asset::Type::numTypes - 1,
                                                                (int) Asset::Type::File);

        // The data is expanded already: the asset takes it as it is (and the
        // record's own os, which a one-byte embedded block would override).
        juce::MemoryBlock none;
        auto asset = Asset::fromMemory (none, type, json["Filename"].toString(), id);
        asset->data.swapWith (data);
        asset->os = os;
        assets.add (asset);
    }
}

} // namespace vantor::multipage
