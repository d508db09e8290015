// The package "info.vxi" of a full-instrument library: its payload texts,
// what initialising reads (the header only: name, networks, the icon), what
// the content load decodes (fonts, preset, scripts, user presets, pools),
// damaged packages (refused within a small address space) and the export.

#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "ui/interface/displays/WebViewData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vantor
{
namespace
{

using test::dataNode;
using test::LibraryMachine;
using test::packageWithPreset;
using test::packedText;
using test::presetCollection;
using test::sinePreset;

//==============================================================================
TEST (FullInstrumentPackage, DataTextsDecodeWithinWhatTheyCarryPlusALittleSlack)
{
    // The number before the dot is the byte count that the text claims, and the characters after
    // it carry the bytes, six bits each. A count may exceed what the characters fill by a few
    // bytes, as in "5.", but a count of 2147483647 with nothing behind it is refused.
    struct Case
    {
        const char* text;
        bool ok;
        size_t size;
    };

    const Case cases[] = {
        { "", true, 0 },
        { "0.", true, 0 },
        { "5.", true, 5 },                 // five zero bytes
        { "2147483647.", false, 0 },       // would ask for 2 GB
        { "-1.", false, 0 },               // would ask for the largest size
        { "99999999999999999999.", false, 0 },
        { "5.AA-A", false, 0 },
        { "no dot", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Filled beforehand so that a leftover would show: the size must end at 0 for refused
        // texts as well as for empty ones.
        juce::MemoryBlock bytes ("stale", 5);
        EXPECT_EQ (FullInstrumentExpansion::decodeData (dataNode ("Part", c.text), bytes), c.ok);
        EXPECT_EQ (bytes.getSize(), c.size);

        if (c.size > 0)
        {
            EXPECT_EQ (bytes, juce::MemoryBlock (c.size, true));
        }
    }

    // The length is passed because the bytes are no C text. The encoding starts with the count,
    // here "4.", which is the form decodeData() reads.
    const juce::MemoryBlock payload ("\x01\x02\x03\xff", 4);
    juce::MemoryBlock back;
    ASSERT_TRUE (FullInstrumentExpansion::decodeData (dataNode ("Part", payload.toBase64Encoding()), back));
    EXPECT_EQ (back, payload);

    // No node: nothing to decode.
    EXPECT_TRUE (FullInstrumentExpansion::decodeData ({}, back));
    // The block still held the four payload bytes before that call, so success without a node also
    // has to clear it.
    EXPECT_TRUE (back.isEmpty());
}

TEST (FullInstrumentPackage, ScriptKeysAreTheThirtyOneHashOfTheModuleId)
{
    // Each step multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105, then 3105 * 31
    // + 99 = 96354. The script test further down uses this number as its "Hash".
    EXPECT_EQ (FullInstrumentExpansion::getScriptKey ("abc"), 96354);
    EXPECT_EQ (FullInstrumentExpansion::getScriptKey (""), 0);
    EXPECT_EQ (FullInstrumentExpansion::getScriptKey ("Interface"), -1788375783);  // wraps around
    // Two characters in five bytes: 233 * 31 + 8364 = 15587. Hashing the UTF-8 bytes would give
    // another key.
    EXPECT_EQ (FullInstrumentExpansion::getScriptKey (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")), 15587);  // code points
}

TEST (FullInstrumentPackage, TheIconProviderServesTheIconAndNothingElse)
{
    struct Case
    {
        const char* reference;
        bool isIcon;
    };

    // The file name is matched without regard to case, and the prefix may be a library, the
    // project folder or absent. A subfolder or a further ending makes it another file.
    for (const auto& c : { Case { "{EXP::Lib}Icon.png", true }, Case { "{EXP::Lib}ICON.PNG", true }, Case { "Icon.png", true },
                           Case { "{PROJECT_FOLDER}icon.png", true }, Case { "{EXP::Lib}Back.png", false },
                           Case { "{EXP::Lib}Sub/Icon.png", false }, Case { "{EXP::Lib}Icon.png.bak", false } })
    {
        SCOPED_TRACE (c.reference);
        EXPECT_EQ (PublicIconProvider::isIconReference (c.reference), c.isIcon);
    }
}

//==============================================================================
// A library with an icon and an image pool that holds a second image: before
// the content load only the icon is there, afterwards both.
TEST (FullInstrumentPackage, InitialisingReadsTheHeaderOnly)
{
    // The image pool's archive, as an exporting library writes it.
    juce::MemoryBlock imageArchive;

    {
        // The block ends this machine before the loop below makes its own, and only the archive's
        // bytes are carried over.
        LibraryMachine source;
        const auto folder = test::writeFileBasedExpansion (source.expansions(), "Src", "Grand");
        const auto png = test::pngBytes (juce::Colours::blue);
        test::writeFile (folder.getChildFile ("Images/Back.png"), png);
        source.scan();
        auto& images = source.library ("Grand")->getPoolCollection()->getImagePool();
        images.loadAllFilesFromProjectFolder();
        // The stream writes into imageArchive itself and starts at its beginning (false: no
        // appending). The images are loaded before the pool is written.
        ASSERT_TRUE (images.getDataProvider()->writePool (new juce::MemoryOutputStream (imageArchive, false)).wasOk());
    }

    for (const bool asXml : { false, true })
    {
        SCOPED_TRACE (asXml ? "XML" : "binary");
        LibraryMachine m;

        auto package = packageWithPreset ("Grand", sinePreset ("Grand", "Sine"));
        juce::ValueTree header ("HeaderData");
        // Red here and blue for "Back.png", so one pixel is enough to tell which image came back.
        header.appendChild (dataNode ("Icon", test::pngBytes (juce::Colours::red).toBase64Encoding()), nullptr);
        package.appendChild (header, nullptr);

        juce::ValueTree networks ("Networks");
        networks.appendChild (juce::ValueTree ("Network").setProperty ("ID", "Verb", nullptr), nullptr);
        package.appendChild (dataNode ("Networks", packedText<zstd::NoDictionaryProvider<void>> (networks)), nullptr);

        juce::ValueTree pools ("PoolData");
        pools.appendChild (dataNode ("Images", imageArchive.toBase64Encoding()), nullptr);
        package.appendChild (pools, nullptr);

        auto* e = m.install ("Grand", package, asXml);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->getName(), "Grand");
        // After installing, the header parts are ready and the content is not: the network is
        // found by its ID while the preset copy is still invalid.
        EXPECT_FALSE (e->isContentLoaded());
        EXPECT_FALSE (e->getPresetCopy().isValid());
        EXPECT_TRUE (e->getEmbeddedNetwork ("Verb").isValid());
        EXPECT_FALSE (e->getEmbeddedNetwork ("Other").isValid());

        // Each call builds the reference anew, so the same file can be asked for before and after
        // the content load. An image the library cannot give yet comes back as null.
        const auto image = [&] (const char* file)
        {
            const PoolReference ref (m.processor.get(), juce::String ("{EXP::Grand}") + file, FileHandlerBase::Images);
            return m.handler().loadImageReference (ref, PoolBase::LoadNew).getData();
        };

        ASSERT_NE (image ("Icon.png"), nullptr);
        EXPECT_EQ (image ("Icon.png")->getPixelAt (0, 0), juce::Colours::red);
        EXPECT_EQ (image ("Back.png"), nullptr);

        ASSERT_TRUE (e->loadContent().wasOk());
        EXPECT_TRUE (e->isContentLoaded());
        EXPECT_EQ (e->getPresetCopy()["ID"].toString(), "Grand");
        ASSERT_NE (image ("Back.png"), nullptr);
        EXPECT_EQ (image ("Back.png")->getPixelAt (0, 0), juce::Colours::blue);
    }
}

// The module ids of a preset carry keys to the scripts, which travel once
// per key: two modules with one id share the text, a key without a script
// leaves an empty one.
TEST (FullInstrumentPackage, ScriptsReturnIntoTheModulesThatNameTheirKeys)
{
    LibraryMachine m;

    const auto scriptNode = [] (const juce::String& id)
    {
        juce::ValueTree p ("Processor");
        p.setProperty ("Type", "ScriptProcessor", nullptr).setProperty ("ID", id, nullptr);
        // The property holds the number of the script in place of its text; loadContent() swaps
        // the text in.
        p.setProperty ("Script", FullInstrumentExpansion::getScriptKey (id), nullptr);
        return p;
    };

    juce::ValueTree preset ("Processor");
    preset.setProperty ("Type", "Container", nullptr).setProperty ("ID", "Root", nullptr);
    auto children = juce::ValueTree ("ChildProcessors");
    children.appendChild (scriptNode ("abc"), nullptr);
    children.appendChild (scriptNode ("abc"), nullptr);
    children.appendChild (scriptNode ("Lonely"), nullptr);
    preset.appendChild (children, nullptr);

    auto package = packageWithPreset ("Scripted", preset);
    juce::ValueTree scripts ("Scripts");
    // The "Hash" of the node is what a module's key is matched with, so it has to equal
    // getScriptKey ("abc").
    scripts.appendChild (dataNode ("Script", packedText<JavascriptDictionaryProvider> (juce::String ("Content.makeFrontInterface(600, 500);")))
                             .setProperty ("Hash", 96354, nullptr), nullptr);
    package.appendChild (scripts, nullptr);

    auto* e = m.install ("Scripted", package);
    ASSERT_NE (e, nullptr);
    ASSERT_TRUE (e->loadContent().wasOk());

    const auto loaded = e->getPresetCopy().getChildWithName ("ChildProcessors");
    EXPECT_EQ (loaded.getChild (0)["Script"].toString(), "Content.makeFrontInterface(600, 500);");
    EXPECT_EQ (loaded.getChild (1)["Script"].toString(), "Content.makeFrontInterface(600, 500);");
    // toString() alone would also be empty for a property that was removed; this line demands a
    // real, empty text in place of the number.
    EXPECT_TRUE (loaded.getChild (2)["Script"].isString());
    EXPECT_EQ (loaded.getChild (2)["Script"].toString(), "");
}

// The presets a library ships are written into its folder when it has none;
// presets the user edited stay as they are.
TEST (FullInstrumentPackage, UserPresetsAreExtractedOnlyWhenTheFolderIsMissing)
{
    LibraryMachine m;

    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.1", nullptr);
    const auto collection = presetCollection (preset);

    auto package = packageWithPreset ("Presets", sinePreset ("Presets", "Sine"));
    package.appendChild (dataNode ("UserPresets", packedText<UserPresetDictionaryProvider> (collection)), nullptr);

    auto* e = m.install ("Presets", package);
    ASSERT_NE (e, nullptr);

    const auto folder = e->getRootFolder().getChildFile ("UserPresets");
    const auto presetFile = folder.getChildFile ("Factory/Pads/Soft.preset");
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (e->getSubDirectoryIds(), juce::Array<FileHandlerBase::SubDirectories> { FileHandlerBase::Samples });

    ASSERT_TRUE (e->loadContent().wasOk());
    ASSERT_TRUE (presetFile.existsAsFile());
    // Trees are compared, not bytes, so the layout of the written XML does not matter.
    EXPECT_TRUE (ValueTreeReader::readXmlFile (presetFile).isEquivalentTo (preset));
    EXPECT_EQ (e->getSubDirectoryIds(), (juce::Array<FileHandlerBase::SubDirectories> { FileHandlerBase::UserPresets, FileHandlerBase::Samples }));

    // This text is no preset, so any rewriting by the second load would be seen.
    presetFile.replaceWithText ("edited by the user");
    ASSERT_TRUE (e->loadContent().wasOk());
    EXPECT_EQ (presetFile.loadFileAsString(), "edited by the user");

    // Forced, or with the folder gone, the shipped presets come back.
    ASSERT_TRUE (e->extractUserPresets (e->readPackageTree (Expansion::Intermediate), true));
    // The true argument overrides the check for an existing folder, so the edited file is
    // overwritten.
    EXPECT_TRUE (ValueTreeReader::readXmlFile (presetFile).isEquivalentTo (preset));

    // The load looks for the folder, not for single files: with the folder gone, the next
    // loadContent() writes the collection again.
    folder.deleteRecursively();
    ASSERT_TRUE (e->loadContent().wasOk());
    EXPECT_TRUE (presetFile.existsAsFile());

    // A collection without presets makes no folder.
    auto empty = packageWithPreset ("Empty", sinePreset ("Empty", "Sine"));
    empty.appendChild (dataNode ("UserPresets", packedText<UserPresetDictionaryProvider> (juce::ValueTree ("UserPresets"))), nullptr);
    auto* noPresets = m.install ("Empty", empty);
    ASSERT_NE (noPresets, nullptr);
    ASSERT_TRUE (noPresets->loadContent().wasOk());
    EXPECT_FALSE (noPresets->getRootFolder().getChildFile ("UserPresets").exists());
}

TEST (FullInstrumentPackage, AContentLoadNeedsAPackageWithChildren)
{
    LibraryMachine m;

    // A file-based folder's metadata is no package.
    test::writeFileBasedExpansion (m.expansions(), "Plain", "Plain");
    m.scan();
    ASSERT_NE (m.library ("Plain"), nullptr);
    EXPECT_TRUE (m.library ("Plain")->loadContent().failed());
    EXPECT_FALSE (m.library ("Plain")->isContentLoaded());

    auto* e = m.install ("Bare", packageWithPreset ("Bare", {}));
    ASSERT_NE (e, nullptr);
    // Handing over the tree directly skips the file: a "FullData" root of the right type but
    // without children is refused.
    EXPECT_TRUE (e->restoreFromPackage (juce::ValueTree ("FullData")).failed());
}

//==============================================================================
// Damaged packages: each case changes one part of a good package. The header
// parts fail the initialisation, the others the content load.
struct Damage
{
    const char* name;
    // In the table, one of the two changes is set per case: this one edits the tree before it is
    // written, the other the finished bytes.
    std::function<void (juce::ValueTree& package)> changeTree;      // may be empty
    std::function<void (juce::MemoryBlock& file)> changeFile;       // may be empty
    // A successful juce::Result has an empty message, so comparing the messages checks success and
    // the exact error text at once.
    const char* initialiseError;   // empty: initialises
    const char* contentError;      // empty: loads
};

// Builds a new tree on each call. juce::ValueTree is a handle to shared data, so a package reused
// between cases would carry the damage of the earlier ones along.
juce::ValueTree goodPackage()
{
    auto package = packageWithPreset ("Damaged", sinePreset ("Damaged", "Sine"));
    juce::ValueTree header ("HeaderData");
    // The parts that are not damaged must decode, hence a real frame with an empty font list and a
    // real PNG: otherwise a case could fail for another reason than its own.
    header.appendChild (dataNode ("Fonts", packedText<zstd::NoDictionaryProvider<void>> (juce::ValueTree ("CustomFonts"))), nullptr);
    header.appendChild (dataNode ("Icon", test::pngBytes (juce::Colours::red).toBase64Encoding()), nullptr);
    package.appendChild (header, nullptr);
    package.appendChild (juce::ValueTree ("Scripts"), nullptr);
    package.appendChild (juce::ValueTree ("PoolData"), nullptr);
    return package;
}

// Sets the "Data" of the node at the path of types (made when missing).
std::function<void (juce::ValueTree&)> dataAt (const juce::StringArray& path, const juce::String& text)
{
    return [path, text] (juce::ValueTree& package)
    {
        // Copies the handle, not the tree: what is appended or set through node ends up in the
        // package.
        auto node = package;

        for (const auto& type : path)
        {
            // For { "Scripts", "Script" } the first step finds the empty "Scripts" node of
            // goodPackage() and the second adds a "Script" to it; for { "HeaderData", "Icon" }
            // both nodes exist and only the text is replaced.
            auto child = node.getChildWithName (type);

            if (! child.isValid())
            {
                child = juce::ValueTree (type);
                node.appendChild (child, nullptr);
            }

            node = child;
        }

        node.setProperty ("Data", text, nullptr);
    };
}

// A zstd frame whose content is a binary tree that claims a billion children.
juce::String frameOfDamagedTree()
{
    // JUCE's binary form is the type name, the number of properties, the properties, the number of
    // children and the children. Here no child follows the count.
    juce::MemoryOutputStream tree;
    tree.writeString ("Preset");
    tree.writeCompressedInt (0);
    tree.writeCompressedInt (1000000000);
    juce::MemoryBlock frame;
    // Compressed properly and with the dictionary the preset is read with, so the failure comes
    // from the tree and not from the frame.
    zstd::ZCompressor<PresetDictionaryProvider>().compress (tree.getMemoryBlock(), frame);
    return frame.toBase64Encoding();
}

std::vector<Damage> damages()
{
    // The frame magic, then what no frame holds.
    static const char notAFrame[] = "\x28\xb5\x2f\xfd garbage that is no frame";
    // sizeof counts the terminating zero of the literal, which is left out here. The base64 text
    // itself is well formed, so decoding gets as far as the frame.
    const auto garbage = juce::MemoryBlock (notAFrame, sizeof (notAFrame) - 1).toBase64Encoding();
    const char* const header = "Error parsing vxi file";
    const char* const content = "Can't parse ValueTree";

    // Damage to the file itself fails both calls, since neither can read a tree. Damaged networks
    // or icons fail only initialise(), and loadContent() still succeeds afterwards, so it does not
    // depend on them; for the remaining parts it is the other way round.
    return {
        { "truncated file", {}, [] (juce::MemoryBlock& f) { f.setSize (f.getSize() / 2); }, header, content },
        { "random file", {}, [] (juce::MemoryBlock& f) { f = juce::MemoryBlock ("\x05\x00\x00\xff\xff\xff\xff\x7f", 8); }, header, content },
        { "networks count 2147483647", dataAt ({ "Networks" }, "2147483647."), {}, header, "" },
        { "networks garbage frame", dataAt ({ "Networks" }, garbage), {}, header, "" },
        { "icon count -1", dataAt ({ "HeaderData", "Icon" }, "-1."), {}, header, "" },
        { "preset count 2147483647", dataAt ({ "Preset" }, "2147483647."), {}, "", content },
        { "preset count -1", dataAt ({ "Preset" }, "-1.AAAA"), {}, "", content },
        { "preset garbage frame", dataAt ({ "Preset" }, garbage), {}, "", content },
        { "preset damaged tree", dataAt ({ "Preset" }, frameOfDamagedTree()), {}, "", content },
        { "fonts count 2147483647", dataAt ({ "HeaderData", "Fonts" }, "2147483647."), {}, "", content },
        { "script garbage frame", dataAt ({ "Scripts", "Script" }, garbage), {}, "", content },
        { "pool count 2147483647", dataAt ({ "PoolData", "SampleMaps" }, "2147483647."), {}, "", content },
        { "user presets garbage frame", dataAt ({ "UserPresets" }, garbage), {}, "", content },
    };
}

// Installs every damaged package and returns the cases whose results
// differ from what they should be (empty: all as expected).
juce::StringArray readDamagedPackages (LibraryMachine& m)
{
    // Findings are collected, not asserted, because the child process further down has only its
    // exit code to report with.
    juce::StringArray wrong;
    int index = 0;

    for (const auto& d : damages())
    {
        auto package = goodPackage();

        if (d.changeTree)
            d.changeTree (package);

        juce::MemoryOutputStream out;
        package.writeToStream (out);
        auto file = out.getMemoryBlock();

        if (d.changeFile)
            d.changeFile (file);

        const auto root = m.expansions().getChildFile ("Damaged" + juce::String (index++));
        root.createDirectory();
        root.getChildFile ("info.vxi").replaceWithData (file.getData(), file.getSize());

        // Made directly and not by a folder scan, so that the result of initialise() can be read
        // here.
        FullInstrumentExpansion e (m.processor.get(), root);
        const auto initialised = e.initialise();

        if (initialised.getErrorMessage() != d.initialiseError)
            wrong.add (juce::String (d.name) + ": initialise gave \"" + initialised.getErrorMessage() + "\"");

        // Runs even after a failed initialise(): the table states a result for that order too.
        const auto loaded = e.loadContent();

        if (loaded.getErrorMessage() != d.contentError)
            wrong.add (juce::String (d.name) + ": loadContent gave \"" + loaded.getErrorMessage() + "\"");

        if (loaded.failed() && e.isContentLoaded())
            wrong.add (juce::String (d.name) + ": counted as loaded");
    }

    return wrong;
}

// The package's "WebViewResources" replace the controller's web-view data
// when its content loads; a package without them leaves the data as it is.
TEST (FullInstrumentPackage, TheWebViewResourcesOfAPackageReplaceTheControllersWebViewData)
{
    LibraryMachine m;

    // Two levels share the type name: the outer tree holds one node per web view, and that node,
    // with its ID, holds the resources.
    auto webViews = [] (const juce::String& id, const juce::String& content)
    {
        juce::ValueTree tree ("WebViewResources");
        juce::ValueTree view ("WebViewResources");
        view.setProperty ("ID", id, nullptr);
        juce::ValueTree resource ("Resource");
        resource.setProperty ("path", "/index.html", nullptr);
        resource.setProperty ("mime-type", "text/html", nullptr);
        resource.setProperty ("data", juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), nullptr);
        view.appendChild (resource, nullptr);
        tree.appendChild (view, nullptr);
        return tree;
    };

    // Gives the controller a page first: an empty list could not show whether data is kept or
    // replaced.
    m.processor->restoreWebResources (webViews ("Embedded", "embedded page"));
    ASSERT_EQ (m.processor->getWebViewDataIds(), (juce::Array<juce::Identifier> { "Embedded" }));

    {
        const auto root = m.expansions().getChildFile ("NoPage");
        test::writePackageFile (root, goodPackage());
        FullInstrumentExpansion e (m.processor.get(), root);
        ASSERT_TRUE (e.initialise().wasOk());
        ASSERT_TRUE (e.loadContent().wasOk());
        EXPECT_EQ (m.processor->getWebViewDataIds(), (juce::Array<juce::Identifier> { "Embedded" })) << "no tree: kept";
    }

    auto package = goodPackage();
    package.appendChild (webViews ("Library", "library page"), nullptr);
    const auto root = m.expansions().getChildFile ("WithPage");
    test::writePackageFile (root, package);
    FullInstrumentExpansion e (m.processor.get(), root);
    ASSERT_TRUE (e.initialise().wasOk());
    const auto loaded = e.loadContent();
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

    // "Embedded" is gone from the list: the library's data takes its place and is not added to it.
    ASSERT_EQ (m.processor->getWebViewDataIds(), (juce::Array<juce::Identifier> { "Library" }));
    auto data = m.processor->getOrCreateWebViewData ("Library");
    EXPECT_EQ (data->getServerType(), WebViewData::Embedded);
    const auto answer = data->fetch ("/index.html");
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (answer.data.data()), (int) answer.data.size()), "library page");
}

TEST (FullInstrumentPackage, DamagedPackagesFailWithTheirTexts)
{
    LibraryMachine m;
    EXPECT_EQ (readDamagedPackages (m), juce::StringArray());
}

// The same packages in a child process whose address space may grow by
// 256 MB only: a count or a frame taken at its word would ask for gigabytes.
// (Sanitizers reserve address space of their own: the check needs a plain
// build.)
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
size_t currentAddressSpace()
{
    // Linux gives the size in kB: for "VmSize:   204800 kB" the label's seven characters are cut
    // off, std::stoull skips the blanks and stops at the unit, and the result is 204800 * 1024 =
    // 209715200 bytes.
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return (size_t) std::stoull (line.substr (7)) * 1024;

    return 0;
}

[[noreturn]] void readDamagedPackagesWithinBudget()
{
    // Set up before the limit is taken, so what the machine needs counts towards the current size
    // and not towards the 256 MB.
    LibraryMachine m;
    rlimit limit {};
    // Existing size plus 268435456 bytes. The limit covers address space, so even memory that is
    // reserved and never touched counts.
    limit.rlim_cur = currentAddressSpace() + ((size_t) 256 << 20);
    limit.rlim_max = RLIM_INFINITY;
    setrlimit (RLIMIT_AS, &limit);
    // std::_Exit leaves at once, without destructors or exit handlers. 0 means that no case
    // differed and 3 that some did; a crash or an uncaught std::bad_alloc gives neither, so it
    // cannot be mistaken for success.
    std::_Exit (readDamagedPackages (m).isEmpty() ? 0 : 3);
}

TEST (FullInstrumentPackageDeathTest, DamagedPackagesAreRefusedWithinASmallMemoryBudget)
{
    // This style starts the test program anew for the child instead of only forking. That matters
    // because a fork copies just the calling thread, while locks held by others would stay locked.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (readDamagedPackagesWithinBudget(), ::testing::ExitedWithCode (0), "");
}
#endif

//==============================================================================
// The export writes the library that is loaded in the engine: the layout
// of the package, the steps it reports and a package that reads back.
TEST (FullInstrumentPackage, TheExportWritesThePackageOfTheLoadedInstrument)
{
    test::FreshMachine machine;
    // As the library builder makes it: the instrument's preset, without the
    // product's own scripts and fonts.
    auto project = EmbeddedProject::open();
    // The changes come before create(), which takes the project over by move.
    project.preset = sinePreset ("Exported Chain", "Exported Sine");
    project.externalFiles = juce::ValueTree();
    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (std::move (project)));
    auto& handler = processor->getExpansionHandler();

    const auto folder = test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Src", "Src");
    const auto icon = test::pngBytes (juce::Colours::green);
    test::writeFile (folder.getChildFile ("Images/Icon.png"), icon);
    test::writeFile (folder.getChildFile ("AdditionalSourceCode/notes.txt"), juce::MemoryBlock ("hello", 5));
    // The lambda is called on the spot and yields a collection with one preset file, "Init", which
    // is unpacked into the folder to give the export something to embed.
    UserPresetFiles::extractPresetCollection ([]
    {
        juce::ValueTree file ("PresetFile");
        file.setProperty ("FileName", "Init", nullptr).setProperty ("isDirectory", false, nullptr);
        file.appendChild (juce::ValueTree ("Preset"), nullptr);
        juce::ValueTree c ("UserPresets");
        c.appendChild (file, nullptr);
        return c;
    }(), folder.getChildFile ("UserPresets"));

    handler.scanExpansionFolder();
    auto* e = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName ("Src"));
    ASSERT_NE (e, nullptr);

    struct Recorder : public ExpansionHandler::Listener
    {
        // A critical message gets a suffix, so that one in the run would no longer match the
        // expected list.
        void logMessage (const juce::String& m, bool critical) override { messages.add (m + (critical ? " (critical)" : "")); }
        juce::StringArray messages;
    } recorder;

    handler.addListener (&recorder);
    FullInstrumentExpansion::ExportSettings settings;
    settings.embedUserPresets = true;
    e->setExportSettings (settings);
    ASSERT_TRUE (e->writeInfoFile().wasOk());
    handler.removeListener (&recorder);

    // Order counts here. The zero fonts and scripts fit the project prepared above, whose external
    // files were emptied.
    EXPECT_EQ (recorder.messages, juce::StringArray ({ "Encoding Fonts and Icons", "0 fonts found.", "Collecting scripts", "0 scripts found.",
                                                       "Embedding currently loaded project", "Preparing pool export",
                                                       "Exporting AdditionalSourceCode/", "Exporting AudioFiles/", "Exporting Images/",
                                                       "Exporting MidiFiles/", "Exporting SampleMaps/", "Embedding user presets",
                                                       "Writing file", "Done" }));

    // Read from disk without the expansion object, so the file itself is checked and not a state
    // kept in memory.
    const auto package = Expansion::readInfoFile (folder.getChildFile ("info.vxi"));
    ASSERT_EQ (package.getType().toString(), "FullData");

    juce::StringArray children;
    for (const auto& c : package)
        children.add (c.getType().toString());
    EXPECT_EQ (children, juce::StringArray ({ "ExpansionInfo", "HeaderData", "Scripts", "Preset", "UserPresets", "PoolData" }));

    EXPECT_EQ (package.getChildWithName ("ExpansionInfo")["Name"].toString(), "Src");

    juce::MemoryBlock iconBack;
    ASSERT_TRUE (FullInstrumentExpansion::decodeData (package.getChildWithName ("HeaderData").getChildWithName ("Icon"), iconBack));
    EXPECT_EQ (iconBack, icon);

    juce::MemoryBlock presetFrame;
    ASSERT_TRUE (FullInstrumentExpansion::decodeData (package.getChildWithName ("Preset"), presetFrame));
    juce::ValueTree preset;
    // Decoding takes two steps: the text gives a zstd frame, and the frame expands to the tree
    // with the dictionary provider for presets.
    ASSERT_TRUE (zstd::ZCompressor<PresetDictionaryProvider>().expand (presetFrame, preset).wasOk());
    EXPECT_EQ (preset["ID"].toString(), "Exported Chain");
    EXPECT_TRUE (preset.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Exported Sine").isValid());

    juce::StringArray pools;
    for (const auto& c : package.getChildWithName ("PoolData"))
        pools.add (c.getType().toString());
    // Five pools, in the order of the export messages; the samples are not among them.
    EXPECT_EQ (pools, juce::StringArray ({ "AdditionalSourceCode", "AudioFiles", "Images", "MidiFiles", "SampleMaps" }));

    // The export made the folder a packaged library, which reads back.
    EXPECT_EQ (e->getExpansionType(), Expansion::Intermediate);
    ASSERT_TRUE (e->loadContent().wasOk());
    EXPECT_TRUE (e->getPresetCopy().isEquivalentTo (preset));

    juce::StringArray notes;
    for (const auto& ref : e->getPoolCollection()->getAdditionalDataPool()->getDataProvider()->getListOfEmbeddedReferences())
        notes.add (ref.getReferenceString());
    EXPECT_EQ (notes, juce::StringArray ("{EXP::Src}notes.txt"));
}

TEST (FullInstrumentPackage, AnExportThatCannotReplaceThePackageReportsItAndKeepsWhatWasThere)
{
    test::FreshMachine machine;
    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (EmbeddedProject::open()));
    auto& handler = processor->getExpansionHandler();

    // "info.vxi" is a folder with content here: the written package cannot
    // take its place.
    const auto folder = test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Src", "Src");
    const auto target = folder.getChildFile ("info.vxi");
    // create() also makes the folders above the file, so this line is what turns "info.vxi" into a
    // folder.
    target.getChildFile ("keep.txt").create();

    handler.scanExpansionFolder();
    auto* e = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName ("Src"));
    ASSERT_NE (e, nullptr);

    // The failure comes at the replacing step, when a file would have to take the place of a
    // folder that is not empty.
    const auto result = e->writeInfoFile();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("The package file could not replace")) << result.getErrorMessage();
    EXPECT_TRUE (target.getChildFile ("keep.txt").existsAsFile());

    // No temporary file is left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);
}

} // namespace
} // namespace vantor
