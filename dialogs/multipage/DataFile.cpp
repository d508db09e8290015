/*
 * Turns a dialog state into a binary stream of markers and length-prefixed compressed blocks, and
 * reads such a stream back. Writing passes JSON text through compressText and writeBlock; reading
 * takes the reverse path through readMarker, readBlock, expandBlock and readJsonObject. The
 * position of the stream is the only state the readers share, so the description has to be read
 * before the asset records of the same stream. The writers report failure as a juce::Result, while
 * the reading helpers throw a juce::String.
 */
#include "dialogs/multipage/DataFile.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ZipDirectory.h"
#include "dialogs/multipage/State.h"

#include <cstring>
#include <limits>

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
    // The + 1 takes the terminating zero along: "ab" becomes three bytes, and an empty text still
    // gives one byte to compress.
    juce::MemoryBlock bytes (utf8, std::strlen (utf8) + 1);
    juce::MemoryBlock compressed;

    // An empty block stands for failure. writeBlock refuses it, so the callers see the error in
    // their write chain without a test of their own.
    if (compressor.compress (bytes, compressed).failed())
        return {};

    return compressed;
}

bool writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block)
{
    // A size of 0 is not written, in step with readBlock, which rejects every size below 1.
    return block.getSize() > 0
        && out.writeInt64 ((juce::int64) block.getSize())
        && out.write (block.getData(), block.getSize());
}

juce::String toJsonText (const juce::var& v)
{
    // The arguments ask for text on several lines and for at most 15 decimal places in
    // floating-point values.
    return juce::JSON::toString (v, false, 15);
}

juce::var createAssetJson (const Asset& asset, const juce::File& rootDirectory)
{
    auto json = asset.toJSON (rootDirectory);
    auto* o = json.getDynamicObject();
    // Dropped first and set again only under the tests below, so a path that toJSON put there does
    // not reach the file.
    o->removeProperty ("Filename");

    const auto& path = asset.filename;

    // juce::File expects an absolute path, so a relative one is sorted out before the object is
    // built. For an existing "/art/logo.png" the JSON gets "logo.png".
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
        return std::numeric_limits<int>::min(); // no marker, nor a header value

    // Assembled byte by byte order rather than by a cast, so the result is the same on every CPU:
    // A4 23 00 00 gives 9124.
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
    // Negative when the stream does not know its length; then only the frame bound limits n.
    const auto remaining = in.getNumBytesRemaining();
    const auto largestFrame = (juce::int64) ZSTD_compressBound ((size_t) zstd::maxExpandedSize);

    if (n < 1 || n > largestFrame || (remaining >= 0 && n > remaining))
        throw failedToRead (n);

    juce::MemoryBlock block ((size_t) n);
    juce::int64 done = 0;

    while (done < n)
    {
        // read takes an int count, so a large block arrives in pieces of at most 1048576 bytes.
        // For n = 2500000 these are 1048576, 1048576 and 402848 when each read is filled.
        const auto chunk = (int) juce::jmin ((juce::int64) (1 << 20), n - done);
        const auto got = in.read (static_cast<char*> (block.getData()) + done, chunk);

        // A stream that delivers nothing more has to end the loop here, since done would no longer
        // grow.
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

    // The size bounds the search because a block from a file need not contain a zero byte.
    while (length < bytes.getSize() && data[length] != 0)
        ++length;

    // The check comes before the juce::String is made, which expects valid UTF-8. A block that
    // starts with a zero byte counts as no object.
    if (length == 0 || ! ZipDirectory::isWellFormedUtf8 (data, length))
        return {};

    juce::MemoryBlock terminated (data, length);
    terminated.append ("", 1);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (terminated.getData()), (int) length);

    auto v = ValueTreeReader::readJson (text);
    // Arrays, numbers and plain strings are valid JSON but have no dynamic object, so they come
    // back as void too.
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

    // One compressor serves the description and every asset of this call.
    Compressor compressor;
    const auto descriptionBlock = compressText (compressor, toJsonText (description));

    // The && chain writes in file order and stops at the first failure, so nothing follows a part
    // that did not get through.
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
        // The asset's data is compressed before its first marker is written, so a failure here
        // leaves no partial record behind.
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
    // The file is built in memory first, so a failed export returns before the target is touched.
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

        // A stream that ends early also fails here, as the value readMarker then gives matches
        // none of the expected ones.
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

namespace
{

// One asset record as the file holds it: its JSON and its data, both read
// and checked (the frame expands), with what an asset takes from them.
struct AssetRecord
{
    juce::var json;
    juce::MemoryBlock frame, data;
    juce::String id, filename;
    Asset::Type type = Asset::Type::File;
    int os = 0;
};

// Calls f for each record of an operating system 0 or 1, from the
// description block's end (or the asset section's start) up to 9132.
template <typename F>
void forEachAssetRecord (juce::InputStream& in, F&& f)
{
    const juce::String invalidSection ("Invalid asset section");

    auto marker = readMarker (in);

    // Accepts both starting points: directly behind the description block, where its end marker is
    // still unread, or at the section marker itself.
    if (marker == M::descriptionEnd)
        marker = readMarker (in);

    if (marker != M::assetSectionStart)
        throw invalidSection;

    for (;;)
    {
        marker = readMarker (in);

        if (marker == M::fileEnd)
            return;

        if (marker != M::assetJsonStart)
            throw invalidSection;

        AssetRecord r;
        r.json = readJsonObject (expandBlock (readBlock (in)));

        if (r.json.isVoid())
            throw juce::String ("Invalid asset");

        // The || operator evaluates from left to right, so the two calls consume the two markers
        // in file order.
        if (readMarker (in) != M::assetJsonEnd || readMarker (in) != M::assetDataStart)
            throw invalidSection;

        r.id = r.json["ID"].toString();
        r.frame = readBlock (in);

        if (readMarker (in) != M::assetDataEnd)
            throw invalidSection;

        // -1 is neither 0 nor 1, so a record for which toInt gives it is skipped below.
        r.os = ValueTreeReader::toInt (r.json["OperatingSystem"], -1);

        // Tested only after the whole record is consumed: continue then finds the stream at the
        // next marker. The data of a skipped record is not expanded.
        if (r.os != 0 && r.os != 1)
            continue;

        // Replaces the compressor's text with one that names the asset.
        try
        {
            r.data = expandBlock (r.frame);
        }
        catch (const juce::String&)
        {
            throw "Invalid data of asset " + r.id;
        }

        r.type = (Asset::Type) ValueTreeReader::toInt (r.json["Type"], 0, (int) Asset::Type::numTypes - 1,
                                                       (int) Asset::Type::File);
        r.filename = r.json["Filename"].toString();
        f (r);
    }
}

} // namespace

Asset::List readDialogAssets (juce::InputStream& in)
{
    Asset::List assets;

    forEachAssetRecord (in, [&assets] (AssetRecord& r)
    {
        // The data is expanded already: the asset takes it as it is (and the
        // record's own os, which a one-byte embedded block would override).
        juce::MemoryBlock none;
        auto asset = Asset::fromMemory (none, r.type, r.filename, r.id);
        // Swapping hands the expanded bytes over without copying them; the record is discarded
        // after this call.
        asset->data.swapWith (r.data);
        asset->os = r.os;
        assets.add (asset);
    });

    return assets;
}

juce::var readDialogWithAssets (juce::InputStream& in)
{
    auto description = readDialogDescription (in);

    if (description.isVoid())
        return description;

    juce::Array<juce::var> entries;

    forEachAssetRecord (in, [&entries] (AssetRecord& r)
    {
        auto* o = new juce::DynamicObject();
        // The var takes a reference to the new object and so owns it from here on.
        juce::var entry (o);
        o->setProperty ("Type", (int) r.type);
        o->setProperty ("ID", r.id);

        // Only a plain name: a path would make the state read a file of
        // this machine instead of the data.
        if (r.filename.isNotEmpty() && ! r.filename.containsAnyOf ("/\\:"))
            o->setProperty ("Filename", r.filename);

        o->setProperty ("RelativePath", false);
        o->setProperty ("OperatingSystem", r.os);
        // Stores the compressed frame, not r.data; forEachAssetRecord has already expanded it
        // once, so a damaged frame has thrown before this point.
        o->setProperty ("Data", juce::var (r.frame));
        entries.add (entry);
    });

    // Changes the object that description refers to, so the returned var carries the entries.
    description.getDynamicObject()->setProperty ("Assets", entries);
    return description;
}

} // namespace vantor::multipage
