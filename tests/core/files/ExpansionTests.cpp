// One expansion on its own: its metadata file (defaults, the written form,
// keys it keeps), its folders, the types that the marking files give and
// reading info files, XML or binary.

#include "core/files/Expansion.h"
#include "core/pools/PoolCollection.h"
#include "tests/core/ResourceTestSupport.h"
#include "tests/core/files/ExpansionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::TestServices;

// Keeps the order in which the attributes stand in the element, so comparing the result with a
// literal list checks order as well as content, and one attribute too many fails too.
std::vector<std::string> attributeNames (const juce::XmlElement& e)
{
    std::vector<std::string> names;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i).toStdString());

    return names;
}

// Only builds a path: getChildFile() touches nothing on disk, so the library folder has to be made
// by whatever is written into it first.
juce::File libraryFolder (const juce::String& name)
{
    return test::makeTemporaryFolder ("Libraries").getChildFile (name);
}

} // namespace

//==============================================================================
TEST (Expansion, ANewFileBasedExpansionWritesItsDefaultsAndMakesItsFolders)
{
    // Declared before the Expansion that gets its address, so it is destroyed after it.
    TestServices services;
    const auto root = libraryFolder ("Strings");
    const auto info = root.getChildFile ("expansion_info.xml");
    // File::create() makes the missing parent folder as well and leaves an empty file. The file is
    // there but holds no XML, so every value checked below has to be a default.
    ASSERT_TRUE (info.create());

    Expansion e (&services, root);
    ASSERT_TRUE (e.initialise().wasOk());

    const auto text = info.loadFileAsString();
    // Checked on the raw text, because a parser would accept another declaration or CRLF line ends
    // just as well.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("ExpansionInfo"));
    EXPECT_EQ (attributeNames (*xml), (std::vector<std::string> { "Name", "Version", "ProjectName", "ProjectVersion", "Tags" }));
    // The empty file gave no name, so the folder's own name is used; the wildcard below is built
    // from it.
    EXPECT_EQ (xml->getStringAttribute ("Name"), "Strings");
    EXPECT_EQ (xml->getStringAttribute ("Version"), "1.0.0");
    EXPECT_EQ (xml->getStringAttribute ("ProjectName"), "Corvane");
    EXPECT_EQ (xml->getStringAttribute ("ProjectVersion"), "1.0.1");
    EXPECT_EQ (xml->getStringAttribute ("Tags"), "");

    EXPECT_EQ (e.getWildcard(), "{EXP::Strings}");
    EXPECT_EQ (e.getExpansionType(), Expansion::FileBased);

    for (auto type : e.getSubDirectoryIds())
    {
        const auto folder = root.getChildFile (FileHandlerBase::getSubDirectoryName (type));
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
        EXPECT_EQ (e.getSubDirectory (type), folder);
    }

    // Initialising again rebuilds what went missing.
    root.getChildFile ("Images").deleteRecursively();
    ASSERT_TRUE (e.initialise().wasOk());
    EXPECT_TRUE (root.getChildFile ("Images").isDirectory());
}

// Runs each case through its own Expansion, then reads the file from disk, so both the name in
// memory and the written form are covered.
TEST (Expansion, MetadataDefaultsAndKeysFromTheFile)
{
    struct Case
    {
        const char* folder;
        const char* fileText;   // nullptr: no file
        const char* name;
        // Root tag expected in the file afterwards.
        const char* element;
    };

    // "My.Library" gives "My": the part from the dot on is dropped as if it were a file extension.
    // Text that is no XML counts like a missing file, so "Broken" takes its folder's name and gets
    // a proper file. A root tag other than ExpansionInfo is kept as it is.
    const Case cases[] = {
        { "My.Library", nullptr, "My", "ExpansionInfo" },
        { "Broken", "not xml", "Broken", "ExpansionInfo" },
        { "Named", "<ExpansionInfo Name=\"Piano\" Version=\"2.1.0\"/>", "Piano", "ExpansionInfo" },
        { "Foreign", "<LibraryInfo Name=\"Organ\" Custom=\"kept\"/>", "Organ", "LibraryInfo" },
    };

    // Shared by all cases, since the checks after the loop open the files of "Foreign" and "Named"
    // again.
    const auto parent = test::makeTemporaryFolder ("Libraries");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        TestServices services;
        const auto root = parent.getChildFile (c.folder);
        // Made explicitly, because the nullptr case writes no file that would need it.
        root.createDirectory();

        if (c.fileText != nullptr)
            root.getChildFile ("expansion_info.xml").replaceWithText (c.fileText);

        Expansion e (&services, root);
        ASSERT_TRUE (e.initialise().wasOk());
        EXPECT_EQ (e.getName(), c.name);

        // The Expansion is still alive here, so what is read was written by initialise() and not
        // on destruction.
        const auto xml = juce::parseXML (root.getChildFile ("expansion_info.xml"));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName (c.element));
        EXPECT_EQ (xml->getStringAttribute ("Name"), c.name);
        // Filled in for every case: none of the given texts has this key.
        EXPECT_EQ (xml->getStringAttribute ("ProjectName"), "Corvane");
    }

    // Keys the engine does not know stay, and values it knows are not reset.
    const auto foreign = juce::parseXML (parent.getChildFile ("Foreign/expansion_info.xml"));
    ASSERT_NE (foreign, nullptr);
    // The Expansion of this case is gone by now, so a key lost at initialise() or at its end would
    // show here.
    EXPECT_EQ (foreign->getStringAttribute ("Custom"), "kept");

    const auto named = juce::parseXML (parent.getChildFile ("Named/expansion_info.xml"));
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (named->getStringAttribute ("Version"), "2.1.0");
}

TEST (Expansion, ChangedMetadataIsWrittenBackWhenTheExpansionGoes)
{
    TestServices services;
    const auto root = test::writeFileBasedExpansion (test::makeTemporaryFolder ("Libraries"), "Lib", "Lib");

    {
        Expansion e (&services, root);
        ASSERT_TRUE (e.initialise().wasOk());
        // No save call follows: leaving the scope destroys the Expansion, and that alone has to
        // write the change.
        e.getPropertyTree().setProperty ("Tags", "Strings, Warm", nullptr);
    }

    const auto xml = juce::parseXML (root.getChildFile ("expansion_info.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("Tags"), "Strings, Warm");
}

TEST (Expansion, APackagedFolderNeverHasItsXmlFileRewritten)
{
    TestServices services;
    // The folder gets both marking files. The XML one holds plain text, which a file-based
    // expansion would replace, as the "Broken" case shows.
    const auto root = test::writePackagedExpansion (test::makeTemporaryFolder ("Libraries"), "Pkg", "Pkg");
    const auto info = root.getChildFile ("expansion_info.xml");
    info.replaceWithText ("left alone");

    EXPECT_EQ (Expansion::getExpansionTypeFromFolder (root), Expansion::Intermediate);

    {
        Expansion e (&services, root);
        ASSERT_TRUE (e.initialise().wasOk());
        // Two chances to write: this explicit save and the end of the scope. Neither may touch the
        // file.
        e.saveExpansionInfoFile();
    }

    EXPECT_EQ (info.loadFileAsString(), "left alone");
}

TEST (Expansion, TypesNamesAndInfoFiles)
{
    struct Case
    {
        const char* folder;
        // Which entries to create; packageIsFolder makes "info.vxi" a folder instead of a file.
        bool package, xml, packageIsFolder;
        int type;
    };

    // With both files present the package wins. A folder named "info.vxi" does not mark a package,
    // so looking only for an existing path would get the last case wrong.
    const Case cases[] = {
        { "Package", true, false, false, Expansion::Intermediate },
        { "Xml", false, true, false, Expansion::FileBased },
        { "Both", true, true, false, Expansion::Intermediate },
        { "Neither", false, false, false, Expansion::NoMetadataFile },
        { "PackageFolder", false, false, true, Expansion::NoMetadataFile },
    };

    const auto parent = test::makeTemporaryFolder ("Libraries");

    for (const auto& c : cases)
    {
        const auto root = parent.getChildFile (c.folder);
        root.createDirectory();

        // Empty files are enough: the type follows from which files are there, not from what they
        // hold.
        if (c.package)
            root.getChildFile ("info.vxi").create();

        if (c.xml)
            root.getChildFile ("expansion_info.xml").create();

        if (c.packageIsFolder)
            root.getChildFile ("info.vxi").createDirectory();

        EXPECT_EQ (Expansion::getExpansionTypeFromFolder (root), c.type) << c.folder;
    }

    EXPECT_EQ (Expansion::getExpansionTypeName (0), "FileBased");
    EXPECT_EQ (Expansion::getExpansionTypeName (1), "Intermediate");
    // 3 has no type name, yet getInfoFileForType() answers it with the XML file's name.
    EXPECT_EQ (Expansion::getExpansionTypeName (3), "");
    EXPECT_EQ (Expansion::getInfoFileForType (0), "expansion_info.xml");
    EXPECT_EQ (Expansion::getInfoFileForType (1), "info.vxi");
    EXPECT_EQ (Expansion::getInfoFileForType (3), "expansion_info.xml");
}

TEST (Expansion, InfoFilesAreReadAsXmlOrThroughTheCheckedReader)
{
    const auto folder = test::makeTemporaryFolder ("InfoFiles");

    juce::ValueTree tree ("FullData");
    tree.appendChild (juce::ValueTree ("ExpansionInfo").setProperty ("Name", "Lib", nullptr), nullptr);

    // The binary form is the source of three files: the whole one, one cut short and, by contrast
    // with its format, the damaged one.
    juce::MemoryOutputStream binary;
    tree.writeToStream (binary);

    // The names carry no extension, so the format can only be told from the content.
    const auto binaryFile = folder.getChildFile ("binary");
    binaryFile.replaceWithData (binary.getData(), binary.getDataSize());

    const auto xmlFile = folder.getChildFile ("xml");
    xmlFile.replaceWithText (tree.toXmlString());

    const auto damagedFile = folder.getChildFile ("damaged");
    // The escape ends before "g", which is no hex digit: one byte 5 and the seven letters of
    // "garbage" make 8.
    damagedFile.replaceWithData ("\x05garbage", 8);

    const auto truncatedFile = folder.getChildFile ("truncated");
    // Three bytes short: the reader has to refuse the whole tree, not hand out the part it could
    // read.
    truncatedFile.replaceWithData (binary.getData(), binary.getDataSize() - 3);

    const auto emptyFile = folder.getChildFile ("empty");
    emptyFile.create();

    EXPECT_TRUE (Expansion::isXmlInfoFile (xmlFile));
    EXPECT_FALSE (Expansion::isXmlInfoFile (binaryFile));
    EXPECT_FALSE (Expansion::isXmlInfoFile (emptyFile));

    // isEquivalentTo() compares types, properties and children; == on a ValueTree only asks
    // whether both share the same node.
    EXPECT_TRUE (Expansion::readInfoFile (binaryFile).isEquivalentTo (tree));
    EXPECT_TRUE (Expansion::readInfoFile (xmlFile).isEquivalentTo (tree));

    // A missing file and a folder in place of a file give an invalid tree too, like unreadable
    // content.
    for (const auto& f : { damagedFile, truncatedFile, emptyFile, folder.getChildFile ("missing"), folder })
        EXPECT_FALSE (Expansion::readInfoFile (f).isValid()) << f.getFileName();
}

TEST (Expansion, InitialiseLoadsTheMidiFilesOfItsFolder)
{
    TestServices services;
    const auto root = test::writeFileBasedExpansion (test::makeTemporaryFolder ("Libraries"), "Lib", "Lib");
    const auto midiFolder = root.getChildFile ("MidiFiles");
    // Made by hand, since the MIDI file must be in place before initialise() runs.
    midiFolder.createDirectory();

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    // 96 ticks at 96 per quarter note: the note lasts one quarter.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);

    {
        // The inner scope closes the stream, so the bytes are on disk before initialise() reads
        // the folder.
        juce::FileOutputStream out (midiFolder.getChildFile ("groove.mid"));
        ASSERT_TRUE (midi.writeTo (out));
    }

    Expansion e (&services, root);
    ASSERT_TRUE (e.initialise().wasOk());

    auto& pool = e.getPoolCollection()->getMidiFilePool();
    // Nothing here asks the pool to load, so the one entry comes from initialise().
    EXPECT_EQ (pool.getNumEntries(), 1);
}

} // namespace vantor
