/*
 * Moves user presets between three forms: the live state of the instance, a single ".preset" XML
 * file, and one tree that holds a whole preset folder. Saving builds the tree from the live state,
 * takes over what only the replaced file knows, then writes the XML and announces the result.
 * Collecting and extracting are opposite walks over the same node layout, tied together by the
 * "FileName" and "isDirectory" properties, so a change to one walk needs the matching change in
 * the other. No function here keeps state between calls.
 */
#include "scripting/presets/UserPresetFiles.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/presets/UserPresetHandler.h"
#include "project/ProjectInfo.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

namespace
{

const juce::Identifier fileNameId ("FileName");
const juce::Identifier isDirectoryId ("isDirectory");

// The extension test ignores case, so "Lead.PRESET" counts, while a dot file such as
// "._Lead.preset" does not.
bool isPresetFile (const juce::File& f)
{
    return f.existsAsFile() && f.hasFileExtension (".preset") && ! f.getFileName().startsWithChar ('.');
}

// Looks at one level only; createPresetCollection nests its own loops to go deeper.
juce::Array<juce::File> childrenOf (const juce::File& folder, int whatToLookFor)
{
    return folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::no);
}

// A file that gives no valid node is left out, so one unreadable preset does not stop the rest of
// its folder.
void appendPresetFiles (juce::ValueTree& node, const juce::File& folder)
{
    for (const auto& f : childrenOf (folder, juce::File::findFiles))
        if (auto fileNode = UserPresetFiles::createPresetFileNode (f); fileNode.isValid())
            node.appendChild (fileNode, nullptr);
}

// The flag is set as a bool, but a tree that has been through XML holds its properties as text, so
// it is compared as a number.
bool isDirectoryNode (const juce::ValueTree& node)
{
    return ValueTreeReader::toInt (node[isDirectoryId], 0) != 0;
}

} // namespace

juce::String UserPresetFiles::createPresetText (const juce::ValueTree& preset)
{
    const auto xml = preset.isValid() ? preset.createXml() : nullptr;

    if (xml == nullptr)
        return {};

    // JUCE ends lines with "\r\n" by default; the fixed "\n" keeps the text the same on every
    // platform.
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

    // "Deep.preset" becomes FileName "Deep" with the preset as first child. writePresetFileNode
    // reads child 0 and puts the extension back, so nothing may be inserted before the preset.
    juce::ValueTree node ("PresetFile");
    node.setProperty (fileNameId, file.getFileNameWithoutExtension(), nullptr);
    node.setProperty (isDirectoryId, false, nullptr);
    node.appendChild (preset, nullptr);
    return node;
}

bool UserPresetFiles::writePresetFileNode (const juce::ValueTree& fileNode, const juce::File& folder)
{
    const auto name = fileNode[fileNameId].toString();

    // An empty name would end up as ".preset", a dot file that isPresetFile skips.
    if (name.isEmpty())
        return false;

    const auto target = ChildFiles::getChildFileInside (folder, name + ".preset", false);

    // One file directly in the folder: a name with folder parts is no file
    // name of a collection.
    if (target == juce::File() || target.getParentDirectory() != folder)
        return false;

    return CheckedFileWrite::replaceWithText (target, createPresetText (fileNode.getChild (0)));
}

bool UserPresetFiles::writePresetFile (const juce::File& target, const juce::ValueTree& preset)
{
    return CheckedFileWrite::replaceWithText (target, createPresetText (preset));
}

juce::ValueTree UserPresetFiles::createPresetCollection (MainController*, Expansion* expansion)
{
    const auto root = expansion != nullptr ? expansion->getSubDirectory (FileHandlerBase::UserPresets)
                                           : FrontendHandler::getUserPresetDirectory();
    return createPresetCollection (root);
}

// Reads two folder levels: Bass/Sub/Deep.preset becomes Bank "Bass", Category "Sub", PresetFile
// "Deep". Presets may also lie directly in a bank or in the root, but folders inside a category
// are not visited. A missing root gives a valid, empty "UserPresets" tree.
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
            // Extraction goes by this flag and not by the node type; without it the category would
            // be handled as a preset file.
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

// Follows directory nodes to whatever depth the tree has. An entry that cannot be created is
// passed over and the walk goes on with its siblings.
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

            // createDirectory also succeeds for an existing folder, so a collection merges into a
            // library that is already there. A failure drops the whole subtree.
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

//==============================================================================
juce::ValueTree UserPresetFiles::createPresetTree (ModulatorSynthChain* root)
{
    auto* mc = root != nullptr ? root->getMainController() : nullptr;
    auto* front = mc != nullptr ? mc->findInterfaceScriptProcessor() : nullptr;

    // The invalid tree tells saveUserPreset to write nothing.
    if (front == nullptr || front->getScriptingContent() == nullptr)
        return {};

    auto& presets = mc->getUserPresetHandler();
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", ProjectInfo::getProductVersion(), nullptr);

    // The preset carries either the custom data or the interface content, never both.
    if (presets.isUsingCustomDataModel())
    {
        presets.saveStateManagers (preset, "CustomJSON");
    }
    else
    {
        auto content = front->getScriptingContent()->exportAsValueTree();
        content.setProperty ("Processor", front->getId(), nullptr);
        preset.appendChild (content, nullptr);
    }

    // ScriptUserPresetHandler looks up these three children by the same names when it converts a
    // preset to a script object and back.
    presets.saveStateManagers (preset, "Modules");
    presets.saveStateManagers (preset, "MidiAutomation");
    presets.saveStateManagers (preset, "MPEData");

    addRequiredExpansions (mc, preset);

    if (mc->hasMacroControlsInFrontEnd())
        root->saveMacrosToValueTree (preset);

    presets.saveStateManagers (preset, MainController::UserPresetHandler::getAdditionalStatesId());
    return preset;
}

void UserPresetFiles::addRequiredExpansions (MainController* mc, juce::ValueTree& preset)
{
    if (mc == nullptr || ! preset.isValid())
        return;

    auto& expansions = mc->getExpansionHandler();

    if (! expansions.isEnabled())
        return;

    // Each name is followed by a separator, so two expansions in use give "Strings;Brass;". With
    // none in use the property is not set at all.
    juce::String names;

    for (int i = 0; i < expansions.getNumExpansions(); ++i)
        if (auto* e = expansions.getExpansion (i); e != nullptr && e->getNumActiveReferences() != 0)
            names << e->getName() << ";";

    if (names.isNotEmpty())
        preset.setProperty ("RequiredExpansions", names, nullptr);
}

// Returns true only when the file was written. The saved notification also goes out after a
// declined overwrite or a failed write, but not after the argument checks.
bool UserPresetFiles::saveUserPreset (ModulatorSynthChain* root, const juce::File& target, bool setAsCurrent)
{
    auto* mc = root != nullptr ? root->getMainController() : nullptr;

    if (mc == nullptr || target == juce::File() || target.isDirectory())
        return false;

    auto& presets = mc->getUserPresetHandler();
    bool written = false;

    const bool exists = target.existsAsFile();
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    // The question runs a modal loop: the instance may be deleted while it
    // waits for an answer, and with it the root and the service.
    const juce::WeakReference<Dispatchable> service (&presets);

    // Off the message thread no dialog is shown and an existing file is replaced without a
    // question.
    if (exists && onMessageThread)
    {
        const bool replace = FileHandlerBase::showYesNoWindow ("Confirm overwrite", "Do you want to overwrite the preset (Press cancel to create a new user preset?",
                                                              mc);

        // Once the service is gone, root, mc and presets may dangle too, so this has to come
        // before any use of them, the notification included.
        if (service.get() == nullptr)
            return false;

        if (! replace)
        {
            presets.sendPresetSavedNotification();
            return false;
        }
    }

    {
        // The tree comes first: without one the old file stays as it is.
        auto preset = createPresetTree (root);

        if (preset.isValid())
        {
            // createPresetTree sets neither notes nor tags, so they are read from the old file
            // before the write replaces it. Tags "Dark" and "Pad" are stored as "Dark;Pad".
            if (exists)
            {
                if (const auto notes = PresetFileUtils::getNotes (target); notes.isNotEmpty())
                    preset.setProperty ("Notes", notes, nullptr);

                if (const auto tags = PresetFileUtils::getTags (target); ! tags.isEmpty())
                    preset.setProperty ("Tags", tags.joinIntoString (";"), nullptr);
            }

            // A new bank, category or library folder is made for the file.
            written = target.getParentDirectory().createDirectory() && writePresetFile (target, preset);

            // A failed write leaves the currently loaded file as it was.
            if (written && setAsCurrent)
            {
                presets.setCurrentlyLoadedFile (target);
                presets.notifyPresetListChanged();
            }
        }
    }

    presets.sendPresetSavedNotification();
    return written;
}

void UserPresetFiles::loadUserPresetFile (ModulatorSynthChain* root, const juce::File& file)
{
    auto* mc = root != nullptr ? root->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    // Logged before the load starts, so the name is in the log even if loading fails.
    mc->getDebugLogger().logMessage ("### Loading user preset " + file.getFileNameWithoutExtension() + "\n");
    mc->getUserPresetHandler().loadPresetFile (file);
}

} // namespace vantor
