// The Engine object's JSON files, compressed JSON and Base64 value trees
// (see ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/data/ValueTreeConverters.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor::ScriptingApi
{

namespace
{

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// The decimals of the JSON texts: files are for people, compressed texts
// keep what a double holds.
constexpr int fileDecimalPlaces = 8;
constexpr int compressedDecimalPlaces = 15;

// The most bytes an outside text may expand to: a compressed JSON text
// holds at most a script text; a tree no more than the tree converters
// inflate.
constexpr juce::uint64 maxJsonBytes = (juce::uint64) ScriptValues::maxTextBytes;
constexpr juce::uint64 maxTreeBytes = (juce::uint64) ValueTreeConverters::maxInflatedBytes;

// Whether the bytes are one zstd frame that states a content size of at
// most maxBytes (checked before anything is allocated for it).
bool statesSizeWithin (const juce::MemoryBlock& frame, juce::uint64 maxBytes)
{
    const auto size = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());
    return size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size <= maxBytes;
}

juce::var voidForUndefined (const juce::var& v)
{
    return v.isUndefined() ? juce::var() : v;
}

// The tree of a text that is one zstd frame itself (its UTF-8 bytes and a
// zero byte) holding a binary tree.
juce::ValueTree readFrameText (const juce::String& text)
{
    juce::MemoryBlock frame (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    if (! statesSizeWithin (frame, maxTreeBytes))
        return {};

    juce::ValueTree tree;
    Compressor compressor;

    if (compressor.expand (frame, tree).failed())
        return {};

    return tree;
}

} // namespace

juce::File Engine::getJsonFile (const juce::String& fileName) const
{
    if (juce::File::isAbsolutePath (fileName))
        return juce::File (fileName);

    auto* mc = getMainController();

    if (mc == nullptr)
        return {};

    const auto folder = mc->getUserPresetHandler().getPresetRootFolder();
    const auto file = ChildFiles::getChildFileInside (folder, fileName, false);

    // A link standing in the preset folder may not lead out of it.
    if (file == juce::File() || ! ChildFiles::staysInsideThroughLinks (folder, file))
        return {};

    return file;
}

void Engine::dumpAsJSON (const juce::var& object, const juce::String& fileName) const
{
    if (! object.isObject() && ! object.isArray())
        return;

    if (ApiThreadCalls::isOnAudioThread (getMainController()))
        return;

    const auto file = getJsonFile (fileName);

    if (file == juce::File())
        return;

    juce::String text;

    try
    {
        text = ScriptValues::toJSON (object, false, fileDecimalPlaces);
    }
    catch (const juce::String&)
    {
        // A value that holds itself or nests too deeply writes nothing.
        return;
    }

    // Whole or not at all; line ends as "\n" only.
    CheckedFileWrite::replaceWithText (file, text, "\n");
}

juce::var Engine::loadFromJSON (const juce::String& fileName) const
{
    if (ApiThreadCalls::isOnAudioThread (getMainController()))
        return {};

    const auto file = getJsonFile (fileName);

    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // The File object's reading: bounded size, the checked JSON reader.
    const juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> reader (
        new ScriptingObjects::ScriptFile (nullptr, file));
    return voidForUndefined (reader->loadAsObject());
}

juce::String Engine::compressJSON (const juce::var& object)
{
    juce::String text;

    try
    {
        text = ScriptValues::toJSON (object, true, compressedDecimalPlaces);
    }
    catch (const juce::String&)
    {
        return {};
    }

    juce::MemoryBlock compressed;
    Compressor compressor;

    if (compressor.compress (text, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

juce::var Engine::uncompressJSON (const juce::String& b64)
{
    juce::MemoryBlock compressed;

    if (! ValueTreeReader::fromBase64 (b64, compressed, (size_t) maxJsonBytes) || ! statesSizeWithin (compressed, maxJsonBytes))
        return {};

    juce::String text;
    Compressor compressor;

    if (compressor.expand (compressed, text).failed())
        return {};

    return voidForUndefined (ScriptingObjects::ScriptFile::parseJsonText (text));
}

juce::String Engine::decodeBase64ValueTree (const juce::String& b64Data)
{
    if (b64Data.isEmpty())
        return {};

    // The compact form, a zstd frame as the text itself, then the plain
    // binary form in base 64.
    auto tree = ValueTreeConverters::convertBase64ToValueTree (b64Data);

    if (! tree.isValid())
        tree = readFrameText (b64Data);

    if (! tree.isValid())
    {
        juce::MemoryBlock bytes;

        if (ValueTreeReader::fromBase64 (b64Data, bytes, (size_t) maxTreeBytes))
            tree = ValueTreeReader::read (bytes);
    }

    if (! tree.isValid())
        return {};

    if (auto xml = tree.createXml())
        return xml->toString();

    return {};
}

} // namespace vantor::ScriptingApi
