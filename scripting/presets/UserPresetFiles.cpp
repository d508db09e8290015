#include "scripting/presets/UserPresetFiles.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/Expansion.h"
#include "core/files/FrontendHandler.h"

namespace vantor
{

namespace
{

const juce::Identifier fileNameId ("FileName");
const juce::Identifier isDirectoryId ("isDirectory");

bool isPresetFile (const juce::File& f)
{
    return f.existsAsFile() && f.hasFileExtension (".preset") && ! f.getFileName().startsWithChar ('.');
}

juce::Array<juce::File> childrenOf (const juce::File& folder, int whatToLookFor)
{
    return folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::no);
}

void appendPresetFiles (juce::ValueTree& node, const juce::File& folder)
{
    for (const auto& f : childrenOf (folder, juce::File::findFiles))
        if (auto fileNode = UserPresetFiles::createPresetFileNode (f); fileNode.isValid())
            node.appendChild (fileNode, nullptr);
}

bool isDirectoryNode (const juce::ValueTree& node)
{
    return ValueTreeReader::toInt (node[isDirectoryId], 0) != 0;
}

bool writeTextReplacing (const juce::File& target, const juce::String& text)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (! temporary.getFile().replaceWithText (text, false, false, "\n"))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace

juce::String UserPresetFiles::createPresetText (const juce::ValueTree& preset)
{
    const auto xml = preset.isValid() ? preset.createXml() : nullptr;

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\n";
    return xml->toString (format);
}

juce::ValueTree UserPresetFiles::createPresetFileNode (const juce::File& file)
{
    if (! isPresetFile (file))
        return {};

    const auto preset = ValueTreeReader::readXmlFile (file);

    if (! preset.isValid())
        return {};

    juce::ValueTree node ("PresetFile");
    node.setProperty (fileNameId, file.getFileNameWithoutExtension(), nullptr);
    node.setProperty (isDirectoryId, false, nullptr);
    node.appendChild (preset, nullptr);
    return node;
}

bool UserPresetFiles::writePresetFileNode (const juce::ValueTree& fileNode, const juce::File& folder)
{
    const auto name = fileNode[fileNameId].toString();

    if (name.isEmpty())
        return false;

    const auto target = ChildFiles::getChildFileInside (folder, name + ".preset", false);

    // One file directly in the folder: a name with folder parts is no file
    // name of a collection.
    if (target == juce::File() || target.getParentDirectory() != folder)
        return false;

    return writeTextReplacing (target, createPresetText (fileNode.getChild (0)));
}

bool UserPresetFiles::writePresetFile (const juce::File& target, const juce::ValueTree& preset)
{
    return writeTextReplacing (target, createPresetText (preset));
}

juce::ValueTree UserPresetFiles::createPresetCollection (MainController*, Expansion* expansion)
{
    const auto root = expansion != nullptr ? expansion->getSubDirectory (FileHandlerBase::UserPresets)
                                           : FrontendHandler::getUserPresetDirectory();
    return createPresetCollection (root);
}

juce::ValueTree UserPresetFiles::createPresetCollection (const juce::File& root)
{
    juce::ValueTree collection ("UserPresets");

    if (root == juce::File() || ! root.isDirectory())
        return collection;

    for (const auto& bankFolder : childrenOf (root, juce::File::findDirectories))
    {
        juce::ValueTree bank ("Bank");
        bank.setProperty (fileNameId, bankFolder.getFileName(), nullptr);

        for (const auto& categoryFolder : childrenOf (bankFolder, juce::File::findDirectories))
        {
            juce::ValueTree category ("Category");
            category.setProperty (fileNameId, categoryFolder.getFileName(), nullptr);
            category.setProperty (isDirectoryId, true, nullptr);
            appendPresetFiles (category, categoryFolder);
            bank.appendChild (category, nullptr);
        }

        appendPresetFiles (bank, bankFolder);
        bank.setProperty (isDirectoryId, true, nullptr);
        collection.appendChild (bank, nullptr);
    }

    appendPresetFiles (collection, root);
    return collection;
}

void UserPresetFiles::extractPresetCollection (const juce::ValueTree& collection, const juce::File& targetFolder)
{
    for (const auto& child : collection)
    {
        if (isDirectoryNode (child))
        {
            const auto name = child[fileNameId].toString();

            if (name.isEmpty())
                continue;

            const auto folder = ChildFiles::getChildFileInside (targetFolder, name, false);

            if (folder == juce::File() || ! folder.createDirectory())
                continue;

            extractPresetCollection (child, folder);
        }
        else
        {
            writePresetFileNode (child, targetFolder);
        }
    }
}

} // namespace vantor
