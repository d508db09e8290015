// corvane-embed-project <source folder> <maker settings> <output .cpp>
//
// Build-time tool: turns the embedded project sources (project/embedded, see
// the README there) into the C++ source of the blobs that EmbeddedData hands
// out:
//   - the preset (Preset.json) with the interface script (scripts/Interface.js)
//     as the "Script" of its "Interface" processor and the interface layout
//     (Layout.json) as that processor's design tree;
//   - the external files (ExternalFiles.json) with each script's text and
//     each font's bytes filled in;
//   - the image pool (the PNG files of Images/, in the order of Images.json,
//     under "{PROJECT_FOLDER}" references) and the three empty pools;
//   - the user-preset seed (UserPresets.json).
// The maker settings (a JSON object of five texts, project/MakerSettings.json
// for the product) are written into the scripts wherever "@NAME@" stands.
// The value trees are compressed with the engine's own compressor and the
// product's dictionaries, the pools are written by the engine's own pool
// archive writer (the image pool's items are the PNG files as they are, in
// the same format). The output is only rewritten when its content changes.
// Exit code 0 on success; 1 with a message on standard error otherwise.

#include "core/files/CheckedFileWrite.h"
#include "core/files/FileHandlerBase.h"
#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/ImageDecoder.h"
#include "core/pools/PoolHelpers.h"
#include "core/pools/PoolReference.h"
#include "project/DictionaryProviders.h"
#include "tools/embedded_project/JsonTree.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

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
// Reading the sources.

juce::String readText (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        fail (path + ": missing");

    if (file.getSize() > JsonTree::maxFileBytes)
        fail (path + ": larger than " + juce::String (JsonTree::maxFileBytes) + " bytes");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > JsonTree::maxFileBytes)
        fail (path + ": cannot be read");

    const auto* data = static_cast<const char*> (bytes.getData());

    if (! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
        fail (path + ": not UTF-8");

    return juce::String::fromUTF8 (data, (int) bytes.getSize());
}

juce::var readJson (const juce::File& file)
{
    const auto value = ValueTreeReader::readJson (readText (file));

    if (value.isVoid())
        fail (file.getFullPathName() + ": not a JSON object or array");

    return value;
}

juce::ValueTree readTree (const juce::File& file, const juce::Identifier& expectedType)
{
    juce::ValueTree tree;

    if (const auto r = JsonTree::readFile (file, expectedType, tree); r.failed())
        fail (r.getErrorMessage());

    return tree;
}

// A plain name of a file inside the folder: no separator, no "..".
juce::File childOf (const juce::File& folder, const juce::String& name, const juce::String& where)
{
    if (name.isEmpty() || name.containsAnyOf ("/\\:") || name == "." || name == "..")
        fail (where + ": \"" + name + "\" is not a plain file name");

    return folder.getChildFile (name);
}

//==============================================================================
// The maker settings.

class MakerSettings
{
public:
    MakerSettings (const juce::File& file)
    {
        const auto where = file.getFullPathName();
        const auto json = readJson (file);
        auto* object = json.getDynamicObject();

        if (object == nullptr || json.isArray())
            fail (where + ": not a JSON object");

        for (const auto& p : object->getProperties())
            if (std::none_of (std::begin (names), std::end (names), [&p] (const char* n) { return p.name.toString() == n; }))
                fail (where + ": unknown setting " + p.name.toString());

        for (const auto* name : names)
        {
            const auto value = object->getProperty (name);

            if (! value.isString())
                fail (where + ": " + name + " must be a text");

            const auto text = value.toString();

            // The value stands inside a script's text literal.
            for (auto c : text)
                if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
                    fail (where + ": " + name + " may only hold printable ASCII without quotes and backslashes");

            if (text.isEmpty() || findPlaceholder (text).isNotEmpty())
                fail (where + ": " + name + " is empty or holds a placeholder");

            values[name] = text;
        }

        // The manifest check compares addresses in lower case with the host.
        const auto& host = values["DOWNLOAD_HOST_PREFIX"];

        if (! host.endsWithChar ('/') || host.length() < 2 || host.contains ("..")
            || ! host.dropLastCharacters (1).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-_"))
            fail (where + ": DOWNLOAD_HOST_PREFIX must be a lower-case host name followed by \"/\"");

        const auto& base = values["DOWNLOAD_BASE_ADDRESS"];

        if (! base.startsWith ("https://") && ! base.startsWith ("http://"))
            fail (where + ": DOWNLOAD_BASE_ADDRESS must start with https:// or http://");
    }

    // The script with every "@NAME@" replaced.
    juce::String apply (const juce::String& script, const juce::String& where)
    {
        auto text = script;

        for (const auto& [name, value] : values)
        {
            const auto placeholder = "@" + name + "@";

            if (text.contains (placeholder))
                used.insert (name);

            text = text.replace (placeholder, value);
        }

        if (const auto left = findPlaceholder (text); left.isNotEmpty())
            fail (where + ": unknown setting " + left);

        return text;
    }

    void checkAllUsed (const juce::String& where) const
    {
        for (const auto* name : names)
            if (used.count (name) == 0)
                fail (where + ": no script uses the setting " + name);
    }

private:
    // The first "@WORD@" of upper-case letters, digits and "_".
    static juce::String findPlaceholder (const juce::String& text)
    {
        for (int start = text.indexOfChar ('@'); start >= 0; start = text.indexOfChar (start + 1, '@'))
        {
            int end = start + 1;

            while (end < text.length() && (juce::CharacterFunctions::isUpperCase (text[end]) || juce::CharacterFunctions::isDigit (text[end]) || text[end] == '_'))
                ++end;

            if (end > start + 1 && end < text.length() && text[end] == '@' && juce::CharacterFunctions::isUpperCase (text[start + 1]))
                return text.substring (start, end + 1);
        }

        return {};
    }

    static constexpr const char* names[] = { "DOWNLOAD_HOST_PREFIX", "DOWNLOAD_BASE_ADDRESS", "SUPPORT_EMAIL", "WEB_PAGE", "UPDATE_INFO_ADDRESS" };

    std::map<juce::String, juce::String> values;
    std::set<juce::String> used;
};

//==============================================================================
// The interface layout: rows [id, type, parent, [x, y, w, h], properties]
// become "Component" nodes nested below their parents.

bool isColourProperty (const juce::String& name)
{
    return name == "bgColour" || name == "itemColour" || name == "itemColour2" || name == "textColour";
}

juce::var layoutValue (const juce::String& name, const juce::var& value, const juce::String& where)
{
    if (value.isString() && isColourProperty (name))
    {
        const auto text = value.toString();

        if (text.length() != 10 || ! text.startsWith ("0x") || ! text.substring (2).containsOnly ("0123456789abcdefABCDEF"))
            fail (where + ": " + name + " must be a colour 0xAARRGGBB");

        return (juce::int64) (juce::uint32) text.substring (2).getHexValue64();
    }

    if (value.isString() || value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return value;

    fail (where + ": " + name + " must be a text, true/false or a number");
}

juce::ValueTree buildDesign (const juce::File& file)
{
    const auto where = file.getFullPathName();
    const auto json = readJson (file);

    static const juce::StringArray types { "ScriptSlider", "ScriptButton", "ScriptComboBox", "ScriptLabel", "ScriptImage",
                                           "ScriptTable", "ScriptSliderPack", "ScriptPanel", "ScriptedViewport",
                                           "ScriptAudioWaveform", "ScriptWebView", "ScriptFloatingTile", "ScriptMultipageDialog" };

    const auto defaults = json.getProperty ("defaults", {});
    const auto* rows = json.getProperty ("components", {}).getArray();

    if (rows == nullptr)
        fail (where + ": \"components\" must be an array of rows");

    juce::ValueTree design ("ContentProperties");
    design.setProperty ("DeviceType", "Desktop", nullptr);

    std::map<juce::String, juce::ValueTree> nodes;

    for (const auto& row : *rows)
    {
        const auto* cells = row.getArray();

        if (cells == nullptr || cells->size() != 5)
            fail (where + ": every row is [id, type, parent, position, properties]");

        const auto id = (*cells)[0].toString();
        const auto type = (*cells)[1].toString();
        const auto parent = (*cells)[2].toString();
        const auto* position = (*cells)[3].getArray();
        auto* properties = (*cells)[4].getDynamicObject();
        const auto rowWhere = where + ": " + id;

        if (id.isEmpty() || ! id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
            || juce::CharacterFunctions::isDigit (id[0]))
            fail (where + ": \"" + id + "\" is not a component id");

        if (nodes.count (id) != 0)
            fail (rowWhere + ": named twice");

        if (! types.contains (type))
            fail (rowWhere + ": unknown type " + type);

        if (parent.isNotEmpty() && nodes.count (parent) == 0)
            fail (rowWhere + ": the parent " + parent + " is not named before it");

        if (position == nullptr || position->size() < 2 || position->size() > 4)
            fail (rowWhere + ": the position is [x, y] with an optional width and height");

        if (properties == nullptr)
            fail (rowWhere + ": the properties must be an object");

        juce::ValueTree node ("Component");
        node.setProperty ("type", type, nullptr);
        node.setProperty ("id", id, nullptr);

        static const char* const positionNames[] = { "x", "y", "width", "height" };

        for (int i = 0; i < position->size(); ++i)
        {
            const auto& v = (*position)[i];

            if (! v.isInt() && ! (v.isInt64() && (juce::int64) v >= std::numeric_limits<int>::min()
                                  && (juce::int64) v <= std::numeric_limits<int>::max()))
                fail (rowWhere + ": " + positionNames[i] + " must be a whole number of 32 bits");

            node.setProperty (positionNames[i], (int) v, nullptr);
        }

        if (auto* typeDefaults = defaults.getProperty (type, {}).getDynamicObject())
            for (const auto& p : typeDefaults->getProperties())
                node.setProperty (p.name, layoutValue (p.name.toString(), p.value, rowWhere), nullptr);

        for (const auto& p : properties->getProperties())
        {
            static const juce::StringArray reserved { "type", "id", "x", "y", "width", "height", "parentComponent" };

            if (reserved.contains (p.name.toString()))
                fail (rowWhere + ": " + p.name.toString() + " belongs in its own column");

            node.setProperty (p.name, layoutValue (p.name.toString(), p.value, rowWhere), nullptr);
        }

        if (parent.isNotEmpty())
        {
            node.setProperty ("parentComponent", parent, nullptr);
            nodes[parent].appendChild (node, nullptr);
        }
        else
        {
            design.appendChild (node, nullptr);
        }

        nodes[id] = node;
    }

    return design;
}

//==============================================================================
// The preset: the interface script and its design go into the one
// "Interface" script processor.

void findInterface (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& found)
{
    if (tree.hasType ("Processor") && tree["Type"].toString() == "ScriptProcessor" && tree["ID"].toString() == "Interface")
        found.add (tree);

    for (const auto& child : tree)
        findInterface (child, found);
}

void addInterface (juce::ValueTree& preset, const juce::File& sourceFolder, MakerSettings& settings)
{
    juce::Array<juce::ValueTree> found;
    findInterface (preset, found);

    if (found.size() != 1)
        fail ("Preset.json: it must hold exactly one ScriptProcessor \"Interface\"");

    auto processor = found.getFirst();

    if (processor.hasProperty ("Script") || processor.getChildWithName ("UIData").isValid())
        fail ("Preset.json: the Interface's script and layout come from scripts/Interface.js and Layout.json");

    const auto scriptFile = sourceFolder.getChildFile ("scripts/Interface.js");
    processor.setProperty ("Script", settings.apply (readText (scriptFile), scriptFile.getFullPathName()), nullptr);

    juce::ValueTree uiData ("UIData");
    uiData.appendChild (buildDesign (sourceFolder.getChildFile ("Layout.json")), nullptr);
    processor.appendChild (uiData, nullptr);
}

//==============================================================================
// The external files: the scripts' texts and the fonts' bytes.

void checkExternalFiles (const juce::ValueTree& tree)
{
    static const char* const children[] = { "ExternalScripts", "CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" };

    bool ok = tree.getNumChildren() == (int) std::size (children);

    for (int i = 0; ok && i < tree.getNumChildren(); ++i)
        ok = tree.getChild (i).getType().toString() == children[i];

    if (! ok)
        fail ("ExternalFiles: the children must be ExternalScripts, CustomFonts, MarkdownDocs, Networks, WebViewResources, DefaultPreset in this order");
}

void fillExternalFiles (juce::ValueTree& externalFiles, const juce::File& sourceFolder, MakerSettings& settings)
{
    const auto scriptFolder = sourceFolder.getChildFile ("scripts");

    for (auto script : externalFiles.getChildWithName ("ExternalScripts"))
    {
        const auto name = script["FileName"].toString();

        if (! script.hasType ("Script") || script.getNumProperties() != 1 || name.isEmpty())
            fail ("ExternalFiles: every script is a \"Script\" with only its \"FileName\"");

        // A name relative to the script folder, with "/" between folders.
        auto file = scriptFolder;

        for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
            file = childOf (file, part, "ExternalFiles");

        script.setProperty ("Content", settings.apply (readText (file), file.getFullPathName()), nullptr);
    }

    for (auto font : externalFiles.getChildWithName ("CustomFonts"))
    {
        const auto name = font["Name"].toString();
        const auto fontId = font["FontId"].toString();
        const auto source = font["Source"].toString();

        if (! font.hasType ("Font") || font.getNumProperties() != 3 || name.isEmpty() || fontId.isEmpty() || source.isEmpty())
            fail ("ExternalFiles: every font is a \"Font\" with its \"Name\", \"FontId\" and \"Source\"");

        const auto file = juce::File::isAbsolutePath (source) ? juce::File (source) : sourceFolder.getChildFile (source);
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || file.getSize() > JsonTree::maxFileBytes || ! file.loadFileAsData (bytes) || bytes.isEmpty())
            fail ("ExternalFiles: the font " + file.getFullPathName() + " cannot be read");

        font.removeAllProperties (nullptr);
        font.setProperty ("Name", name, nullptr);
        font.setProperty ("Data", bytes, nullptr);
        font.setProperty ("Size", (int) bytes.getSize(), nullptr);
        font.setProperty ("FontId", fontId, nullptr);
    }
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

// A file handler without folders: only its pools are used, to write the
// empty pool archives.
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

// The image pool archive (the format of PoolBase.h): the images of the list,
// in its order, each as its PNG file, under the reference "{PROJECT_FOLDER}"
// and its name, with the metadata the image pool gives it.
juce::MemoryBlock writeImageArchive (const juce::File& sourceFolder)
{
    const auto listFile = sourceFolder.getChildFile ("Images.json");
    const auto list = readJson (listFile);
    const auto* names = list.getArray();

    if (names == nullptr)
        fail (listFile.getFullPathName() + ": an array of file names");

    juce::ValueTree index ("PoolData");
    juce::MemoryOutputStream items;

    for (const auto& n : *names)
    {
        const auto file = childOf (sourceFolder.getChildFile ("Images"), n.toString(), listFile.getFullPathName());
        juce::MemoryBlock png;

        if (! file.existsAsFile() || file.getSize() > JsonTree::maxFileBytes || ! file.loadFileAsData (png))
            fail (file.getFullPathName() + ": cannot be read");

        if (! juce::PNGImageFormat().canUnderstand (*std::make_unique<juce::MemoryInputStream> (png, false)))
            fail (file.getFullPathName() + ": not a PNG file");

        const auto image = ImageDecoder::decode (png.getData(), png.getSize());

        if (! image.isValid())
            fail (file.getFullPathName() + ": not an image");

        juce::var metadata (new juce::DynamicObject());
        PoolHelpers::fillMetadata (image, metadata);

        const PoolReference ref ((ResourceServices*) nullptr, "{PROJECT_FOLDER}" + file.getFileName(), FileHandlerBase::Images);
        juce::ValueTree item ("Item");

        for (const auto& p : metadata.getDynamicObject()->getProperties())
            item.setProperty (p.name, p.value, nullptr);

        item.setProperty ("ID", ref.getReferenceString(), nullptr);
        item.setProperty ("HashCode", ref.getHashCode(), nullptr);
        item.setProperty ("ChunkStart", (juce::int64) items.getDataSize(), nullptr);
        items.write (png.getData(), png.getSize());
        item.setProperty ("ChunkEnd", (juce::int64) items.getDataSize(), nullptr);
        index.appendChild (item, nullptr);
    }

    juce::MemoryBlock compressedIndex;

    if (const auto r = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (index, compressedIndex); r.failed())
        fail ("Images: " + r.getErrorMessage());

    juce::MemoryOutputStream archive;
    archive.writeInt64 ((juce::int64) compressedIndex.getSize());
    archive << compressedIndex;
    archive.write (items.getData(), items.getDataSize());
    return archive.getMemoryBlock();
}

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

void run (const juce::File& sourceFolder, const juce::File& settingsFile, const juce::File& output)
{
    MakerSettings settings (settingsFile);

    auto preset = readTree (sourceFolder.getChildFile ("Preset.json"), "Processor");
    auto externalFiles = readTree (sourceFolder.getChildFile ("ExternalFiles.json"), "ExternalFiles");
    const auto userPresets = readTree (sourceFolder.getChildFile ("UserPresets.json"), "UserPresets");

    checkExternalFiles (externalFiles);

    if (userPresets.getNumChildren() != 0)
        fail ("UserPresets.json: the seed holds no presets");

    addInterface (preset, sourceFolder, settings);
    fillExternalFiles (externalFiles, sourceFolder, settings);
    settings.checkAllUsed (settingsFile.getFullPathName());

    PoolWriter pools;

    juce::MemoryOutputStream code;
    code << "// Generated by corvane-embed-project from project/embedded; do not edit.\n"
         << "#include <cstddef>\n\nnamespace vantor::embedded_project\n{\n\n";

    // Every pool gets its own copy, also where the bytes are equal.
    writeArray (code, "audioFilesPool", pools.writeArchive (FileHandlerBase::AudioFiles));
    writeArray (code, "imagesPool", writeImageArchive (sourceFolder));
    writeArray (code, "sampleMapsPool", pools.writeArchive (FileHandlerBase::SampleMaps));
    writeArray (code, "midiFilesPool", pools.writeArchive (FileHandlerBase::MidiFiles));
    writeArray (code, "userPresets", compressTree<UserPresetDictionaryProvider> (userPresets));
    writeArray (code, "externalFiles", compressTree<JavascriptDictionaryProvider> (externalFiles));
    writeArray (code, "preset", compressTree<PresetDictionaryProvider> (preset));

    code << "} // namespace vantor::embedded_project\n";

    const auto text = code.toString();

    if (output.existsAsFile() && output.loadFileAsString() == text)
        return;

    if (! output.getParentDirectory().createDirectory() || ! CheckedFileWrite::replaceWithText (output, text))
        fail (output.getFullPathName() + ": cannot be written");
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4 || argv[1][0] == '-' || argv[2][0] == '-' || argv[3][0] == '-')
    {
        std::fprintf (stderr, "usage: corvane-embed-project <source folder> <maker settings> <output .cpp>\n");
        return 1;
    }

    try
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        run (juce::File (juce::String::fromUTF8 (argv[1])), juce::File (juce::String::fromUTF8 (argv[2])),
             juce::File (juce::String::fromUTF8 (argv[3])));
    }
    catch (const Failure& f)
    {
        std::fprintf (stderr, "corvane-embed-project: %s\n", f.message.toRawUTF8());
        return 1;
    }

    return 0;
}
