#include "ui/presets/PresetArchive.h"

#include "core/compression/CompressedValueTreeFile.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "ui/dialogs/MessageWindows.h"

#include <filesystem>

namespace vantor
{

static_assert ((juce::int64) ValueTreeConverters::maxInflatedBytes == PresetArchive::maxArchiveBytes,
               "the clipboard import reads as many tree bytes as the file import");

namespace
{
    constexpr int infoIcon = 0;
    constexpr int errorIcon = 3;

    juce::String relativePath (const juce::File& f, const juce::File& root)
    {
        return f.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    }
}

juce::Array<juce::File> PresetArchive::findPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> result;

    if (! folder.isDirectory())
        return result;

    for (const auto& f : ChildFiles::findFilesBelow (folder, juce::File::findFiles, "*"))
        if (! f.isHidden() && ! f.getFileName().startsWithChar ('.') && f.getFileExtension() == ".preset")
            result.add (f);

    return result;
}

juce::ValueTree PresetArchive::collectPresets (const juce::File& root, const juce::File& category, MainController* mc)
{
    const auto hasCategory = category.isDirectory();
    const auto question = hasCategory ? "Export all presets from the Category " + relativePath (category, root) + "?"
                                      : juce::String ("Export All Presets?");

    if (! showYesNoWindow (mc, "Export Presets", question))
        return {};

    juce::ValueTree collection ("PresetCollection");

    for (const auto& f : findPresetFiles (hasCategory ? category : root))
    {
        auto xml = ValueTreeReader::parseXmlFile (f, (size_t) maxArchiveBytes);

        if (xml == nullptr)
        {
            showMessageWindow (mc, "Error", "The preset " + f.getFullPathName() + " could not be found", infoIcon);
            return {};
        }

        xml->setAttribute ("FilePath", relativePath (f, root));
        collection.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
    }

    // A collection that a reader refuses is not exported: the file import
    // and the clipboard import take at most maxArchiveBytes of the tree's
    // bytes.
    juce::MemoryOutputStream written;
    collection.writeToStream (written);

    if ((juce::int64) written.getDataSize() > maxArchiveBytes)
    {
        showMessageWindow (mc, "Error",
                           "The presets hold more than the " + juce::String (maxArchiveBytes / (1024 * 1024))
                               + " MB that a preset collection may hold",
                           errorIcon);
        return {};
    }

    return collection;
}

//==============================================================================
juce::String PresetArchive::createClipboardText (const juce::ValueTree& collection)
{
    return juce::String (startMarker) + ValueTreeConverters::convertValueTreeToBase64 (collection) + endMarker;
}

bool PresetArchive::hasMarkers (const juce::String& text)
{
    // The clipboard's bytes come as they are: checked before any walk.
    if (! ValueTreeReader::isWellFormedText (text))
        return false;

    const juce::String start (startMarker), end (endMarker);
    return text.length() >= start.length() + end.length() && text.startsWith (start) && text.endsWith (end);
}

juce::ValueTree PresetArchive::readClipboardText (const juce::String& text)
{
    if (! hasMarkers (text))
        return {};

    const juce::String start (startMarker), end (endMarker);
    const auto payload = text.substring (start.length(), text.length() - end.length());

    // What the memory-block decoder itself skips (blanks, line breaks and
    // everything outside '+' ... 'z') goes first; the checked decoder
    // refuses any character it does not know.
    juce::String kept;
    kept.preallocateBytes ((size_t) payload.getNumBytesAsUTF8());

    for (auto p = payload.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '+' && c <= 'z')
            kept << c;
    }

    return ValueTreeConverters::convertBase64ToValueTree (kept);
}

juce::MemoryBlock PresetArchive::compressCollection (const juce::ValueTree& collection)
{
    return compressValueTreeWithZlib (collection);
}

juce::ValueTree PresetArchive::readCollectionFile (const juce::File& file)
{
    // Only a regular file (or a link to one): a device such as /dev/zero
    // states a size of 0 and never ends, and opening a pipe waits for a
    // writer that may never come.
    std::error_code ec;
    const auto regular = std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec);

    if (! regular || ec || file.getSize() > maxArchiveBytes)
        return {};

    // Read through a capped stream all the same: the file may grow while
    // it is read.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    juce::MemoryBlock compressed;
    stream.readIntoMemoryBlock (compressed, (ssize_t) maxArchiveBytes + 1);

    if ((juce::int64) compressed.getSize() > maxArchiveBytes)
        return {};

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream in (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    // One byte past the cap tells a stream that inflates further.
    juce::MemoryBlock inflated;
    in.readIntoMemoryBlock (inflated, (ssize_t) maxArchiveBytes + 1);

    if ((juce::int64) inflated.getSize() > maxArchiveBytes)
        return {};

    juce::MemoryInputStream tree (inflated, false);
    return ValueTreeReader::readFromStream (tree, (size_t) maxArchiveBytes);
}

//==============================================================================
void PresetArchive::exportToClipboard (const juce::File& root, const juce::File& category, MainController* mc)
{
    const auto collection = collectPresets (root, category, mc);

    if (! collection.isValid())
        return;

    platform::DialogSeam::copyTextToClipboard (createClipboardText (collection));
    showMessageWindow (mc, "Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to the clipboard",
                       infoIcon);
}

void PresetArchive::exportToFile (const juce::File& root, const juce::File& category, MainController* mc)
{
    const auto collection = collectPresets (root, category, mc);

    if (! collection.isValid())
        return;

    const auto chosen = platform::DialogSeam::chooseFiles ("Select Preset Archive Destination", {}, "*.vpa",
                                                           juce::FileBrowserComponent::saveMode
                                                               | juce::FileBrowserComponent::canSelectFiles
                                                               | juce::FileBrowserComponent::warnAboutOverwriting);

    if (chosen.isEmpty() || chosen.getFirst() == juce::File())
        return;

    const auto target = chosen.getFirst().withFileExtension (".vpa");

    // Written whole or not at all: an existing file stays as it was when
    // the new one cannot be written.
    if (! writeCompressedValueTree (collection, target).wasOk())
    {
        showMessageWindow (mc, "Error", "The preset collection could not be written to " + target.getFullPathName(), errorIcon);
        return;
    }

    showMessageWindow (mc, "Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to "
                                      + target.getFullPathName(),
                       infoIcon);
}

void PresetArchive::importFromClipboard (const juce::File& root, const juce::File& category, MainController* mc)
{
    const auto text = platform::DialogSeam::getTextFromClipboard();

    if (! hasMarkers (text))
    {
        showMessageWindow (mc, "No preset data found in clipboard",
                           "Make sure you've copied everything including the [START_PRESETS] and [END_PRESETS] tags", errorIcon);
        return;
    }

    const auto collection = readClipboardText (text);

    if (! collection.isValid())
    {
        showMessageWindow (mc, "Preset Data is corrupt", "The preset data can't be parsed from the clipboard data. Aborting...", errorIcon);
        return;
    }

    importCollection (root, category, collection, mc);
}

void PresetArchive::importFromFile (const juce::File& root, const juce::File& category, MainController* mc)
{
    const auto chosen = platform::DialogSeam::chooseFiles ("Select Preset Collection to load", {}, "*.vpa",
                                                           juce::FileBrowserComponent::openMode
                                                               | juce::FileBrowserComponent::canSelectFiles);

    if (chosen.isEmpty() || chosen.getFirst() == juce::File())
        return;

    // Damaged data gives an invalid tree, which still reaches the import
    // question.
    importCollection (root, category, readCollectionFile (chosen.getFirst()), mc);
}

//==============================================================================
juce::File PresetArchive::getDestination (const juce::File& root, const juce::File& targetFolder, const juce::String& path)
{
    if (! path.endsWith (".preset"))
        return {};

    auto destination = ChildFiles::getChildFileInside (root, path, false);

    if (destination == juce::File() || ! ChildFiles::staysInsideThroughLinks (root, destination))
        return {};

    if (targetFolder.isDirectory())
    {
        destination = ChildFiles::getChildFileInside (targetFolder, destination.getFileName(), false);

        if (destination == juce::File() || ! ChildFiles::staysInsideThroughLinks (targetFolder, destination))
            return {};
    }

    if (destination.getFileName().startsWithChar ('.') || destination.getFileExtension() != ".preset")
        return {};

    return destination;
}

void PresetArchive::importCollection (const juce::File& root, const juce::File& targetFolder, const juce::ValueTree& collection,
                                      MainController* mc)
{
    const auto question = targetFolder.isDirectory()
                              ? "Import all presets from the collection into " + relativePath (targetFolder, root) + "?"
                              : juce::String ("Import All Presets from the collection?");

    if (! showYesNoWindow (mc, "Import Presets", question))
        return;

    int imported = 0, notUpdated = 0, refused = 0, failed = 0;

    if (! collection.isValid())
        return;

    const auto replace = showYesNoWindow (mc, "Replace existing presets",
                                          "Do you want to replace existing presets? Press Cancel to keep the old ones.");

    for (const auto& child : collection)
    {
        const auto path = ValueTreeReader::toText (child.getProperty ("FilePath"));
        const auto destination = getDestination (root, targetFolder, path);

        if (destination == juce::File())
        {
            ++refused;
            continue;
        }

        auto xml = child.createXml();

        if (xml == nullptr)
        {
            ++refused;
            continue;
        }

        xml->removeAttribute ("FilePath");

        // Only a text the preset browser reads back: a type or property
        // name that is no XML name ("a/b") would write a preset no reader
        // takes.
        const auto text = xml->toString();

        if (! ValueTreeReader::readXml (text).isValid())
        {
            ++refused;
            continue;
        }

        if (! replace && destination.exists())
        {
            ++notUpdated;
            continue;
        }

        if (destination.getParentDirectory().createDirectory().wasOk()
            && CheckedFileWrite::replaceWithText (destination, text))
            ++imported;
        else
            ++failed;
    }

    auto text = juce::String (imported) + " presets were imported from the collection";

    if (notUpdated > 0)
        text << "\n" << notUpdated << " presets were not updated.";

    if (refused > 0)
        text << "\n" << refused << " presets were refused.";

    if (failed > 0)
        text << "\n" << failed << " presets could not be written.";

    if (failed > 0)
        showMessageWindow (mc, "Error", text, errorIcon);
    else
        showMessageWindow (mc, "Successful", text, infoIcon);
}

} // namespace vantor
