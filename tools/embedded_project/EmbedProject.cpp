// corvane-embed-project <source folder> <output .cpp>
//
// Build-time tool: turns the embedded project sources (project/embedded, see
// the README there) into the C++ source of the blobs that EmbeddedData hands
// out. The value trees are compressed with the engine's own compressor and
// the product's dictionaries, the pools are written by the engine's own pool
// archive writer. The output is only rewritten when its content changes.
// Exit code 0 on success; 1 with a message on standard error otherwise.

#include "core/files/FileHandlerBase.h"
#include "core/pools/PoolCollection.h"
#include "project/DictionaryProviders.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{

using namespace vantor;

struct Failure
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw Failure { message };
}

//==============================================================================
// JSON node -> value tree.

juce::var toPropertyValue (const juce::var& v, const juce::String& where)
{
    if (v.isString() || v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
        return v;

    fail (where + ": a property value must be text, a boolean or a number");
}

juce::ValueTree toTree (const juce::var& node, const juce::String& where)
{
    auto* object = node.getDynamicObject();

    if (object == nullptr)
        fail (where + ": a node must be an object");

    for (const auto& p : object->getProperties())
        if (p.name.toString() != "type" && p.name.toString() != "properties" && p.name.toString() != "children")
            fail (where + ": unknown key \"" + p.name.toString() + "\"");

    const auto type = node["type"];

    if (! type.isString() || type.toString().isEmpty() || ! juce::Identifier::isValidIdentifier (type.toString()))
        fail (where + ": \"type\" must be a valid identifier");

    juce::ValueTree tree (juce::Identifier (type.toString()));
    const auto here = where + "/" + type.toString();

    if (object->hasProperty ("properties"))
    {
        auto* properties = node["properties"].getDynamicObject();

        if (properties == nullptr)
            fail (here + ": \"properties\" must be an object");

        for (const auto& p : properties->getProperties())
            tree.setProperty (p.name, toPropertyValue (p.value, here + "." + p.name.toString()), nullptr);
    }

    if (object->hasProperty ("children"))
    {
        const auto* children = node["children"].getArray();

        if (children == nullptr)
            fail (here + ": \"children\" must be an array");

        for (const auto& child : *children)
            tree.appendChild (toTree (child, here), nullptr);
    }

    return tree;
}

juce::ValueTree readTree (const juce::File& file, const juce::Identifier& expectedType)
{
    if (! file.existsAsFile())
        fail (file.getFullPathName() + ": missing");

    juce::var json;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), json);

    if (parsed.failed())
        fail (file.getFullPathName() + ": " + parsed.getErrorMessage());

    auto tree = toTree (json, file.getFileName());

    if (! tree.hasType (expectedType))
        fail (file.getFullPathName() + ": the root must be \"" + expectedType.toString() + "\"");

    return tree;
}

void checkExternalFiles (const juce::ValueTree& tree)
{
    static const char* const children[] = { "ExternalScripts", "CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" };

    bool ok = tree.getNumChildren() == (int) std::size (children);

    for (int i = 0; ok && i < tree.getNumChildren(); ++i)
        ok = tree.getChild (i).getType().toString() == children[i];

    if (! ok)
        fail ("ExternalFiles: the children must be ExternalScripts, CustomFonts, MarkdownDocs, Networks, WebViewResources, DefaultPreset in this order");
}

void checkUserPresets (const juce::ValueTree& tree)
{
    // Writing the seed's presets into the user's folder is not possible yet:
    // refuse a seed that would be dropped.
    if (tree.getNumChildren() != 0 || tree.getNumProperties() != 0)
        fail ("UserPresets: the seed must be empty until preset files can be unpacked");
}

//==============================================================================
template <typename Provider>
juce::MemoryBlock compressTree (const juce::ValueTree& tree)
{
    zstd::ZCompressor<Provider> compressor;
    juce::MemoryBlock bytes;
    const auto result = compressor.compress (tree, bytes);

    if (result.failed())
        fail (tree.getType().toString() + ": " + result.getErrorMessage());

    return bytes;
}

// A file handler without folders: only its pools are used.
class PoolWriter : public FileHandlerBase
{
public:
    PoolWriter() : FileHandlerBase (nullptr) {}
    juce::File getRootFolder() override { return {}; }

    juce::MemoryBlock writeArchive (int type)
    {
        juce::MemoryBlock bytes;
        auto* pool = getPoolCollection()->getPoolBase (type);
        const auto result = pool->getDataProvider()->writePool (new juce::MemoryOutputStream (bytes, false));

        if (result.failed())
            fail (getSubDirectoryName (type) + ": " + result.getErrorMessage());

        return bytes;
    }
};

//==============================================================================
void writeArray (juce::MemoryOutputStream& out, const char* name, const juce::MemoryBlock& bytes)
{
    out << "extern const unsigned char " << name << "[];\n"
        << "extern const std::size_t " << name << "Size;\n"
        << "alignas (8) const unsigned char " << name << "[] = {";

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (i % 16 == 0)
            out << "\n    ";

        out << "0x" << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2) << ",";
    }

    out << "\n};\nconst std::size_t " << name << "Size = " << (juce::int64) bytes.getSize() << ";\n\n";
}

void run (const juce::File& sourceFolder, const juce::File& output)
{
    const auto preset = readTree (sourceFolder.getChildFile ("Preset.json"), "Processor");
    const auto externalFiles = readTree (sourceFolder.getChildFile ("ExternalFiles.json"), "ExternalFiles");
    const auto userPresets = readTree (sourceFolder.getChildFile ("UserPresets.json"), "UserPresets");

    checkExternalFiles (externalFiles);
    checkUserPresets (userPresets);

    PoolWriter pools;

    juce::MemoryOutputStream code;
    code << "// Generated by corvane-embed-project from project/embedded; do not edit.\n"
         << "#include <cstddef>\n\nnamespace vantor::embedded_project\n{\n\n";

    // Every pool gets its own copy, also where the bytes are equal.
    writeArray (code, "audioFilesPool", pools.writeArchive (FileHandlerBase::AudioFiles));
    writeArray (code, "imagesPool", pools.writeArchive (FileHandlerBase::Images));
    writeArray (code, "sampleMapsPool", pools.writeArchive (FileHandlerBase::SampleMaps));
    writeArray (code, "midiFilesPool", pools.writeArchive (FileHandlerBase::MidiFiles));
    writeArray (code, "userPresets", compressTree<UserPresetDictionaryProvider> (userPresets));
    writeArray (code, "externalFiles", compressTree<JavascriptDictionaryProvider> (externalFiles));
    writeArray (code, "preset", compressTree<PresetDictionaryProvider> (preset));

    code << "} // namespace vantor::embedded_project\n";

    const auto text = code.toString();

    if (output.existsAsFile() && output.loadFileAsString() == text)
        return;

    if (! output.getParentDirectory().createDirectory() || ! output.replaceWithText (text, false, false, "\n"))
        fail (output.getFullPathName() + ": cannot be written");
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: corvane-embed-project <source folder> <output .cpp>\n");
        return 1;
    }

    try
    {
        run (juce::File (juce::String::fromUTF8 (argv[1])), juce::File (juce::String::fromUTF8 (argv[2])));
    }
    catch (const Failure& f)
    {
        std::fprintf (stderr, "corvane-embed-project: %s\n", f.message.toRawUTF8());
        return 1;
    }

    return 0;
}
