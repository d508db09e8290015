/*
 * Keeps an expansion folder's metadata in one property tree and mirrors it to an XML file beside
 * the resource sub-folders. Initialisation loads that tree or starts a fresh one, fills in missing
 * properties, writes the result back, creates folders and then has two pools load their files. The
 * tree is swapped and fetched under dataLock, since setData may replace it while others read. A
 * package info file in the folder takes precedence: its presence decides the folder's type and
 * stops the XML from being written. The static helpers work from files alone and need no
 * initialised expansion.
 */
#include "core/files/Expansion.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "project/ProjectInfo.h"

namespace vantor
{

namespace
{

constexpr const char* xmlInfoFileName = "expansion_info.xml";
constexpr const char* packageInfoFileName = "info.vxi";

} // namespace

//==============================================================================
Expansion::Data::Data (const juce::File& rootFolder, const juce::ValueTree& infoTree)
    : v (infoTree.isValid() ? infoTree : juce::ValueTree ("ExpansionInfo"))
{
    // The fallback name is the folder's name cut at its last dot: a folder "Strings 1.2" gives
    // "Strings 1". Each fallback is used only while the tree lacks that property, so values loaded
    // from a file win.
    name.referTo (v, "Name", nullptr, rootFolder.getFileNameWithoutExtension());
    projectName.referTo (v, "ProjectName", nullptr, ProjectInfo::getProductName());
    version.referTo (v, "Version", nullptr, "1.0.0");
    projectVersion.referTo (v, "ProjectVersion", nullptr, ProjectInfo::getProductVersion());
    tags.referTo (v, "Tags", nullptr, juce::String());

    // A new file lists its properties in this order.
    for (auto* value : { &name, &version, &projectName, &projectVersion, &tags })
        if (! v.hasProperty (value->getPropertyID()))
            v.setProperty (value->getPropertyID(), value->getDefault(), nullptr);
}

//==============================================================================
Expansion::Expansion (ResourceServices* s, const juce::File& rootFolder)
    : FileHandlerBase (s),
      root (rootFolder)
{
    formatManager.registerBasicFormats();
}

Expansion::~Expansion()
{
    // Saved only where the XML still stands, so a folder whose file was removed meanwhile does not
    // get it back. This must come before data.reset(), as the save reads the tree.
    if (root.isDirectory() && root.getChildFile (xmlInfoFileName).existsAsFile())
        saveExpansionInfoFile();

    // Weak references turn null before the metadata goes, so none leads to an object that is
    // partly torn down.
    masterReference.clear();
    data.reset();
}

juce::Result Expansion::initialise()
{
    // The data must be set before the save, which writes nothing while there is no valid tree.
    setData (std::make_unique<Data> (root, loadInfoTree (root)));
    saveExpansionInfoFile();

    createSubFolder (Samples);

    // Samples is created for every type, the other folders only for a file-based expansion.
    if (getExpansionType() == FileBased)
        for (auto type : { AdditionalSourceCode, AudioFiles, Images, SampleMaps, MidiFiles, UserPresets })
            createSubFolder (type);

    checkSubDirectories();

    // Images and audio files load when they are asked for.
    if (auto* pools = getPoolCollection())
    {
        pools->getSampleMapPool().loadAllFilesFromProjectFolder();
        pools->getMidiFilePool().loadAllFilesFromProjectFolder();
    }

    return juce::Result::ok();
}

juce::ValueTree Expansion::getEmbeddedNetwork (const juce::String& id)
{
    if (services != nullptr)
        if (auto* project = services->getProjectHandler())
            return project->getEmbeddedNetwork (id);

    return {};
}

juce::Array<FileHandlerBase::SubDirectories> Expansion::getSubDirectoryIds() const
{
    return { AdditionalSourceCode, Images, AudioFiles, SampleMaps, MidiFiles, Samples, UserPresets };
}

PoolReference Expansion::createReferenceForFile (const juce::String& relativePath, SubDirectories type)
{
    const auto folder = getSubDirectory (type);

    if (folder == juce::File())
        return {};

    return PoolReference (services, folder.getChildFile (relativePath).getFullPathName(), type);
}

juce::String Expansion::getWildcard() const
{
    return "{EXP::" + getName() + "}";
}

juce::ValueTree Expansion::getPropertyTree() const
{
    // The lock covers only the fetching of the handle. The returned tree shares its properties
    // with data->v, so changes made through it show up here; it is invalid until setData has run.
    const juce::ScopedLock sl (dataLock);
    return data != nullptr ? data->v : juce::ValueTree();
}

juce::String Expansion::getProperty (const juce::Identifier& id) const
{
    const juce::ScopedLock sl (dataLock);
    // The text is made while the lock is held. A missing property and missing metadata both give
    // an empty string.
    return data != nullptr ? data->v.getProperty (id).toString() : juce::String();
}

juce::Result Expansion::writeInfoFile()
{
    return juce::Result::fail ("This expansion has no package file to write");
}

void Expansion::saveExpansionInfoFile()
{
    const auto tree = getPropertyTree();

    if (! tree.isValid() || root.getChildFile (packageInfoFileName).existsAsFile() || ! root.isDirectory())
        return;

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return;

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\n";

    // A write that stops part way leaves the file that was there.
    CheckedFileWrite::replaceWithText (root.getChildFile (xmlInfoFileName), xml->toString (format));
}

void Expansion::setData (std::unique_ptr<Data> newData)
{
    // The old metadata goes after the lock is left.
    {
        // After the swap newData owns the old metadata, so no reader waits on the lock while it is
        // destroyed.
        const juce::ScopedLock sl (dataLock);
        std::swap (data, newData);
    }

    newData.reset();
}

void Expansion::createSubFolder (SubDirectories type)
{
    if (root == juce::File())
        return;

    const auto folder = root.getChildFile (getSubDirectoryName (type));

    if (! folder.isDirectory())
        folder.createDirectory();
}

//==============================================================================
juce::ValueTree Expansion::loadInfoTree (const juce::File& rootFolder)
{
    if (auto v = ValueTreeReader::readXmlFile (rootFolder.getChildFile (xmlInfoFileName)); v.isValid())
        return v;

    return juce::ValueTree ("ExpansionInfo");
}

bool Expansion::isXmlInfoFile (const juce::File& file)
{
    // The first byte alone decides; an empty file or one that cannot be opened counts as not XML.
    juce::FileInputStream in (file);
    return in.openedOk() && ! in.isExhausted() && in.readByte() == '<';
}

juce::ValueTree Expansion::readInfoFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    if (isXmlInfoFile (file))
        return ValueTreeReader::readXmlFile (file);

    // A fresh stream, so that reading starts at the first byte again after the check above
    // consumed one.
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    return ValueTreeReader::readFromStream (in);
}

int Expansion::getExpansionTypeFromFolder (const juce::File& rootFolder)
{
    // Tested first, so a folder holding both files is Intermediate.
    if (rootFolder.getChildFile (packageInfoFileName).existsAsFile())
        return Intermediate;

    if (rootFolder.getChildFile (xmlInfoFileName).existsAsFile())
        return FileBased;

    return NoMetadataFile;
}

juce::String Expansion::getExpansionTypeName (int type)
{
    switch (type)
    {
        case FileBased:    return "FileBased";
        case Intermediate: return "Intermediate";
        default:           return {};
    }
}

juce::String Expansion::getInfoFileForType (int type)
{
    // Every type but Intermediate, NoMetadataFile included, gets the XML name.
    return type == Intermediate ? packageInfoFileName : xmlInfoFileName;
}

int Expansion::compareByName (const Expansion& a, const Expansion& b)
{
    // The comparison is case-sensitive: "Zebra" sorts before "apple".
    return a.getName().compare (b.getName());
}

} // namespace vantor
