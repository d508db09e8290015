/*
 * Brings the bytes of a dialog's assets into memory, from disk or from compressed embedded data,
 * and turns them on request into pictures, fonts, text, style sheets or written files.
 * Descriptions enter through fromJSON, which takes either the file constructor, reading at once
 * through loadFromFile, or fromMemory, which expands the embedded bytes. Both ways fill the same
 * data block, and a new file asset whose file could not be read simply has an empty one. The
 * converters therefore test for empty data and answer with an empty or default result, while
 * writeToFile reports failure by throwing a juce::Result.
 */
#include "dialogs/multipage/Asset.h"

#include "core/compression/ZCompressor.h"
#include "core/files/CheckedFileWrite.h"
#include "dialogs/css/parser/StyleSheetParser.h"
#include "dialogs/multipage/Job.h"
#include "dialogs/multipage/State.h"

#include <cstring>

#include <sys/stat.h>

namespace vantor::multipage
{

namespace
{

// With size 0 the pointer is not read and the start value comes back, so a null pointer is allowed
// there.
juce::uint64 hashBytes (const void* data, size_t size) noexcept
{
    // FNV-1a
    juce::uint64 h = 14695981039346656037ull;
    auto* p = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;

    return h;
}

// Whole numbers are clamped in 64 bits before they are narrowed: 5000000000 with the range 0 to 4
// gives 4, not whatever its low 32 bits hold. Texts, objects and missing values give the fallback.
int readClampedInt (const juce::var& v, int minimum, int maximum, int fallback)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) juce::jlimit ((juce::int64) minimum, (juce::int64) maximum, (juce::int64) v);

    if (v.isDouble())
    {
        const auto d = (double) v;

        // A NaN passes through the clamp, as its comparisons are all false, and converting it to
        // int is undefined. Infinities take the fallback too instead of a range end.
        if (! std::isfinite (d))
            return fallback;

        // Clamped first, then cut towards zero: 2.9 in the range 0 to 4 gives 2.
        return (int) juce::jlimit ((double) minimum, (double) maximum, d);
    }

    return fallback;
}

} // namespace

juce::uint64 Asset::getMaxExpandedSize() noexcept
{
    return zstd::maxExpandedSize;
}

Asset::Asset (const juce::File& file, Type t)
    : type (t),
      id ("asset_" + juce::String (getPathHash (file.getFullPathName()))),
      filename (file.getFullPathName())
{
    loadFromFile();
}

// Worked example: "ab" gives 97 * 101 + 98 = 9895. Overflow wraps, as the type is unsigned. The
// whole path goes in, so the same file in another folder gets another hash.
juce::uint64 Asset::getPathHash (const juce::String& fullPath) noexcept
{
    juce::uint64 hash = 0;

    for (auto p = fullPath.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (juce::uint64) p.getAndAdvance();

    return hash;
}

void Asset::loadFromFile()
{
    // Regular files only (a device would never end), and no larger than an
    // embedded asset may be.
    struct stat info {};

    // Tested before the stream is opened, since opening a named pipe for reading can already
    // block.
    if (::stat (filename.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (juce::uint64) info.st_size > getMaxExpandedSize())
        return;

    juce::File f (filename);
    juce::FileInputStream in (f);

    if (! in.openedOk())
        return;

    juce::MemoryBlock bytes;

    // Only a complete read is swapped in, so a short one leaves the former bytes. An empty file
    // reads 0 of 0 bytes and does replace them with nothing.
    if (in.readIntoMemoryBlock (bytes) == (size_t) juce::jmax ((juce::int64) 0, in.getTotalLength()))
        data.swapWith (bytes);
}

// The caller's block is changed: after the call it holds the expanded bytes, and the asset has its
// own copy of them.
Asset::Ptr Asset::fromMemory (juce::MemoryBlock& block, Type type, const juce::String& filename, const juce::String& id)
{
    if (block.getSize() > 0)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
        compressor.expandInplace (block); // a refused frame leaves the block as it was
    }

    Ptr a (new Asset());
    a->type = type;

    // JUCE's copy of an empty block hands memcpy a null pointer.
    if (block.getSize() > 0)
        a->data = block;

    a->filename = filename;
    a->id = id;

    // Judged by the size after expansion. The value 4 makes writeToFile throw, which accepts only
    // 0 and 1.
    if (a->data.getSize() == 1)
        a->os = 4;

    return a;
}

Asset::Ptr Asset::fromJSON (const juce::var& description, const juce::File& rootDirectory)
{
    // An object that is no DynamicObject (a script's native object) is no
    // description either.
    auto* object = description.getDynamicObject();

    if (object == nullptr)
        return nullptr;

    // Clamped to a real enumerator before the cast: a stored 9 becomes 5 (Archive), a missing type
    // becomes File.
    const auto storedType = (Type) readClampedInt (description["Type"], 0, (int) Type::numTypes - 1, (int) Type::File);
    const auto id = description["ID"].toString();
    const auto relative = (bool) description.getProperty ("RelativePath", false);
    const auto os = readClampedInt (description["OperatingSystem"], 0, 4, 0);

    if (object->hasProperty ("Filename") && rootDirectory.isDirectory())
    {
        const auto name = description["Filename"].toString();

        // A name that is neither marked relative nor absolute is not used as a path; the entry
        // then falls through to its "Data".
        if (name.isNotEmpty() && (relative || juce::File::isAbsolutePath (name)))
        {
            const auto file = relative ? rootDirectory.getChildFile (name) : juce::File (name);
            Ptr a (new Asset (file, getTypeFromFile (file)));
            // Replaces the path-based ID from the constructor, because references use the
            // described one. The asset is returned even when its file could not be read; "Data" is
            // not tried then.
            a->id = id;
            a->useRelativePath = relative;
            a->os = os;
            return a;
        }
    }

    if (auto* bytes = description["Data"].getBinaryData())
    {
        // fromMemory expands in place, so without this copy the description's own bytes would be
        // changed.
        juce::MemoryBlock copy (*bytes);
        return fromMemory (copy, storedType, description["Filename"].toString(), id);
    }

    return nullptr;
}

juce::var Asset::toJSON (const juce::File& rootDirectory) const
{
    auto* o = new juce::DynamicObject();
    // The var takes its reference before the properties are set and from then on keeps the object
    // alive.
    juce::var result (o);
    o->setProperty ("Type", (int) type);
    o->setProperty ("ID", id);
    o->setProperty ("RelativePath", useRelativePath);
    o->setProperty ("OperatingSystem", os);
    o->setProperty ("Filename", getFilePath (rootDirectory));
    return result;
}

juce::String Asset::getFilePath (const juce::File& rootDirectory) const
{
    if (useRelativePath)
        return juce::File (filename).getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/');

    return filename;
}

Asset::Type Asset::getTypeFromFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto dot = path.lastIndexOfChar ('.');
    const auto separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    // The dot must come after the last separator: in "/a.b/readme" the dot is at 2 and the
    // separator at 4, so there is no extension. A file named just ".js" counts as having the
    // extension ".js".
    const auto extension = dot > separator ? path.substring (dot) : juce::String();

    if (extension.isNotEmpty() && juce::ImageFileFormat::findImageFormatForFileExtension (file) != nullptr)
        return Type::Image;

    static const char* const texts[] = { ".txt", ".md", ".js", ".html" };

    for (auto* t : texts)
        if (extension == t)
            return Type::Text;

    if (extension == ".ttf" || extension == ".otf")
        return Type::Font;

    if (extension == ".css")
        return Type::CSS;

    if (extension == ".zip")
        return Type::Archive;

    return Type::File;
}

// The whole data is hashed at each call, even when the picture is already cached, so the cost
// grows with the size of the asset.
juce::Image Asset::toImage() const
{
    if (type != Type::Image || data.isEmpty())
        return {};

    // The ID and the bytes, never the address: a freed block's address is
    // taken again by the next allocation.
    const auto key = (juce::int64) (((juce::uint64) id.hashCode64() * 1099511628211ull) ^ hashBytes (data.getData(), data.getSize()));

    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isNull())
    {
        image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());

        // Bytes that do not decode are not cached; the next call tries to decode them again.
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }

    return image;
}

juce::Font Asset::toFont() const
{
    if (type == Type::Font && ! data.isEmpty())
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
            return juce::Font (typeface);

    return juce::Font (13.0f);
}

juce::String Asset::toText (bool reload)
{
    if (type != Type::Text && type != Type::CSS)
        return {};

    // Without an absolute filename there is nothing to reload, and the bytes in memory are used. A
    // failed reload also keeps them, so the text falls back to the last good read.
    if (reload && juce::File::isAbsolutePath (filename))
        loadFromFile();

    if (data.isEmpty())
        return {};

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) juce::jmin (data.getSize(), (size_t) std::numeric_limits<int>::max())))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

simple_css::StyleSheet::Collection Asset::toStyleSheet (const juce::String& additionalCss) const
{
    juce::String code;

    // The type is not tested here. Bytes that are not UTF-8 count as no text, so the additional
    // CSS is still parsed on its own.
    if (! data.isEmpty() && data.getSize() < (size_t) std::numeric_limits<int>::max()
        && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        code = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());

    simple_css::StyleSheet::Parser parser (code + additionalCss);
    parser.parse();
    return parser.expandShorthands();
}

// What is thrown is a juce::Result by value, which is no std::exception: a caller has to catch
// that type.
bool Asset::writeToFile (const juce::File& target, Job& job) const
{
    if (os != 0 && os != 1)
        throw juce::Result::fail ("Trying to access an asset that isn't included in the current OS");

    CheckedFileWrite::StagedReplacement replacement (target);

    if (replacement.getFailedStep() != CheckedFileWrite::StagedReplacement::Step::none)
        throw juce::Result::fail ("Error at writing file: " + juce::String (std::strerror (replacement.getError())));

    constexpr size_t chunkSize = 8192;
    const auto size = data.getSize();
    auto* bytes = static_cast<const char*> (data.getData());
    size_t written = 0;

    // The position is the start of the chunk that failed: a failure in the third chunk reports
    // 16384 / 1024 = 16kb.
    auto failAt = [] (size_t position)
    {
        return juce::Result::fail ("File write operation failed at " + juce::String ((juce::int64) (position / 1024)) + "kb. Disk full?");
    };

    // The writing thread's exit request (the job thread's, as a rule) ends
    // the write.
    auto* thread = juce::Thread::getCurrentThread();

    // For 20000 bytes the chunks are 8192, 8192 and 3616, with progress 0, 0.4096 and 0.8192; this
    // loop does not set 1. Empty data skips the loop, and with it the division by size, and goes
    // straight to the commit.
    while (written < size)
    {
        const auto n = juce::jmin (chunkSize, size - written);
        job.setProgress ((double) written / (double) size);

        // The exit request is looked at after each chunk, so a stop takes effect within one
        // chunk's write, and also after the last one, before the commit.
        if (! replacement.write (bytes + written, n) || (thread != nullptr && thread->threadShouldExit()))
            throw failAt (written);

        written += n;
    }

    if (! replacement.commit())
        throw failAt (written);

    return true;
}

} // namespace vantor::multipage
