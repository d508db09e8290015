// The product's expansion class on packaged folders ("info.vxi"): where its
// metadata comes from, which folders it has, and packages it cannot read.

#include "scripting/expansions/FullInstrumentExpansion.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

namespace vantor
{

TEST (FullInstrumentExpansion, APackageGivesItsMetadataAndItsFolders)
{
    // Declared before the controller and the expansion, so it is destroyed after both of them.
    test::FreshMachine machine;
    test::TestMainController mc;
    const auto parent = machine.home.getChildFile ("Libraries");

    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", "Grand", nullptr).setProperty ("Tags", "Piano", nullptr);
    juce::ValueTree package ("FullData");
    package.appendChild (info, nullptr);

    struct Case
    {
        // Doubles as the expected name where the package carries none: "NoInfo" has no
        // "ExpansionInfo" child, so getName() falls back to the name of the folder.
        const char* folder;
        juce::MemoryBlock content;   // of "info.vxi"
        bool userPresets;
        const char* name;
    };

    // The same tree is stored twice, in JUCE's binary form here and as XML text below; both must
    // give the name "Grand".
    juce::MemoryOutputStream binary;
    package.writeToStream (binary);

    // getNumBytesAsUTF8() leaves out the terminating zero, so the block holds just the characters,
    // as a text file would.
    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    const Case cases[] = {
        { "Binary", binary.getMemoryBlock(), false, "Grand" },
        { "Xml", text (package.toXmlString()), true, "Grand" },
        { "NoInfo", text (juce::ValueTree ("FullData").toXmlString()), false, "NoInfo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const auto root = parent.getChildFile (c.folder);
        ASSERT_TRUE (root.createDirectory());

        // The file has to be there before the constructor runs: the type is compared right after
        // it, ahead of initialise().
        root.getChildFile ("info.vxi").replaceWithData (c.content.getData(), c.content.getSize());

        if (c.userPresets)
            root.getChildFile ("UserPresets").createDirectory();

        FullInstrumentExpansion e (&mc, root);
        EXPECT_EQ (e.getExpansionType(), Expansion::Intermediate);
        ASSERT_TRUE (e.initialise().wasOk());

        EXPECT_EQ (e.getName(), c.name);
        EXPECT_EQ (e.getProperty ("ProjectName"), "Corvane");

        // The arrays compare in order, so UserPresets must come before Samples. Samples is listed
        // in each case although the folder has no such directory; UserPresets only where the
        // directory exists.
        const auto expected = c.userPresets ? juce::Array<FileHandlerBase::SubDirectories> { FileHandlerBase::UserPresets, FileHandlerBase::Samples }
                                            : juce::Array<FileHandlerBase::SubDirectories> { FileHandlerBase::Samples };
        EXPECT_EQ (e.getSubDirectoryIds(), expected);

        // Nothing is made or written in an installed library.
        EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), c.userPresets ? 2 : 1);
    }
}

TEST (FullInstrumentExpansion, AFileBasedFolderBehavesAsAnyExpansion)
{
    test::FreshMachine machine;
    test::TestMainController mc;
    const auto root = test::writeFileBasedExpansion (machine.home.getChildFile ("Libraries"), "Lib", "Lib");

    FullInstrumentExpansion e (&mc, root);
    EXPECT_EQ (e.getExpansionType(), Expansion::FileBased);
    ASSERT_TRUE (e.initialise().wasOk());
    EXPECT_EQ (e.getName(), "Lib");
    EXPECT_EQ (e.getSubDirectoryIds(), (juce::Array<FileHandlerBase::SubDirectories> {
                                           FileHandlerBase::AdditionalSourceCode, FileHandlerBase::Images, FileHandlerBase::AudioFiles,
                                           FileHandlerBase::SampleMaps, FileHandlerBase::MidiFiles, FileHandlerBase::Samples,
                                           FileHandlerBase::UserPresets }));
    EXPECT_TRUE (root.getChildFile ("SampleMaps").isDirectory());
}

TEST (FullInstrumentExpansion, APackageThatCannotBeReadFails)
{
    test::FreshMachine machine;
    test::TestMainController mc;
    const auto root = machine.home.getChildFile ("Libraries/Broken");
    root.createDirectory();

    // No bytes at all, a byte that starts no complete tree, and an XML declaration without a root
    // element. The letter g is no hex digit, so the escape before it ends at \x05.
    for (const auto* content : { "", "\x05garbage", "<?xml version=\"1.0\"?>" })
    {
        SCOPED_TRACE (content);
        // Each round overwrites the same file and then builds a new expansion, so no state of an
        // earlier round can hide a failure.
        root.getChildFile ("info.vxi").replaceWithText (content);

        FullInstrumentExpansion e (&mc, root);
        EXPECT_EQ (e.initialise().getErrorMessage(), "Error parsing vxi file");
    }
}

} // namespace vantor
